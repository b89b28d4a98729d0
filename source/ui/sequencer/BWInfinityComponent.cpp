/*
 * Shows and edits the infinity settings of one track, with the toggle and the pass count written
 * through the controls manager and read back from the track. Model changes arrive as listener
 * callbacks, which ignore tracks other than the shown one or simply repaint. A change of selected
 * track refills everything through showTrack. The countdown is not stored: each paint works it out
 * anew from the track and the transport, so a callback that affects it has only to ask for a
 * repaint.
 */
#include "ui/sequencer/BWInfinityComponent.h"

#include "foundation/BWMusicalTables.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"
#include "ui/sequencer/BWTargetTracks.h"

namespace
{
std::unique_ptr<BWDrawableButton> arrow (const char* normal, const char* down)
{
    return makeImageButton (normal, down, false, 41.0f);
}
} // namespace

BWInfinityComponent::BWInfinityComponent (BWManager& m) : manager (m)
{
    // The limits 1 and 32 are repeated in timesChosen and stepBy, and the three places must agree.
    repeatStepper = std::make_unique<BWStepper> (manager, juce::Range<int> (1, 32), false);
    repeatStepper->drawBackground = false;
    repeatStepper->fontHeightPercent = 65.0f;
    upArrow = arrow ("arrowdullright", "arrowwhiteright");
    downArrow = arrow ("arrowdullleft", "arrowwhiteleft");

    auto& res = BWResources::getInstance();
    infinityToggle =
        std::make_unique<juce::DrawableButton> ("infinityButton", juce::DrawableButton::ImageOnButtonBackground);
    infinityToggle->setImages (res.getDrawable ("infinityinactive"), nullptr, nullptr, nullptr,
                               res.getDrawable ("infinityactive"));
    // The kit's field under the symbol, lit or not; no outline of the default look.
    infinityToggle->setColour (juce::DrawableButton::backgroundColourId, uiColourPalette::fieldDark);
    infinityToggle->setColour (juce::DrawableButton::backgroundOnColourId, uiColourPalette::fieldDark);
    infinityToggle->setColour (juce::ComboBox::outlineColourId, uiColour::transparent);
    infinityToggle->setClickingTogglesState (true);
    infinityToggle->setTooltip (
        "Activating the infinity mode will cause a new pattern variation to be created each time "
        "the sequencer completes a loop.You can set the number of passes before a new variation "
        "is generated.");

    for (juce::Component* c : std::initializer_list<juce::Component*> { repeatStepper.get(), upArrow.get(),
                                                                        downArrow.get(), infinityToggle.get() })
        addAndMakeVisible (c);

    // Filled before the callbacks below are set, so showing the track's values cannot write them
    // back.
    showTrack();

    repeatStepper->onValueChange = [this] (int v) { timesChosen (v); };
    upArrow->onClick = [this] { stepBy (1); };
    downArrow->onClick = [this] { stepBy (-1); };
    infinityToggle->onClick = [this] {
        manager.getControlsManager().setInfinity (infinityToggle->getToggleState());
        repaint();
    };

    manager.addListener (this);
    manager.transport().addListener (this);
    // Listens to the whole list of tracks, not just the shown one, so a new selection needs no
    // change of listeners; the callbacks sort by index.
    for (auto i : trackIndexList)
        manager.getTrack (i)->addListener (this);
}

BWInfinityComponent::~BWInfinityComponent()
{
    for (auto i : trackIndexList)
        manager.getTrack (i)->removeListener (this);
    manager.transport().removeListener (this);
    manager.removeListener (this);
}

// Looked up afresh on each call, so it follows the selection. The result is dereferenced
// unchecked: the shown index must name an existing track.
BWTrack& BWInfinityComponent::shownTrack() const { return *manager.getTrack (shownTrackIndex (manager)); }

void BWInfinityComponent::showTrack()
{
    auto& t = shownTrack();
    infinityToggle->setToggleState (t.isInfinityOn(), juce::dontSendNotification);
    repeatStepper->setValue (t.getInfinityTimes(), false);
    repaint();
}

void BWInfinityComponent::timesChosen (int value)
{
    // The limit comes before the cast: 300 becomes 32, where a bare cast to uint8_t would give 44.
    const auto times = (uint8_t) juce::jlimit (1, 32, value);
    manager.getControlsManager().setInfinityTimes (times);
    repaint();
}

void BWInfinityComponent::stepBy (int delta)
{
    // A step past either end is dropped, not wrapped: at 32 the up arrow does nothing, and so does
    // the down arrow at 1.
    const int v = repeatStepper->getValue() + delta;
    if (v < 1 || v > 32)
        return;
    repeatStepper->setValue (v, false);
    // The write is made here directly, so the arrows and the stepper's own edits reach the model
    // by the same method.
    timesChosen (v);
}

void BWInfinityComponent::infinityChanged (uint8_t trackIndex, bool on)
{
    if (trackIndex != shownTrackIndex (manager))
        return;
    infinityToggle->setToggleState (on, juce::dontSendNotification);
    repaint();
}

void BWInfinityComponent::infinityTimesChanged (uint8_t trackIndex, uint8_t times)
{
    if (trackIndex != shownTrackIndex (manager))
        return;
    repeatStepper->setValue (times, false);
    repaint();
}

// The track index is not checked here: the text is taken from the shown track anyway, so another
// track's count costs only a repaint.
void BWInfinityComponent::infinityCounterChanged (uint8_t, uint8_t) { repaint(); }
void BWInfinityComponent::selectedTrackChanged (uint8_t) { showTrack(); }
void BWInfinityComponent::playingChanged (bool) { repaint(); }

// Empty when infinity is off or the transport stands still, which is also how paint knows to draw
// nothing. With 4 passes set and a counter of 1 the text is "3".
juce::String BWInfinityComponent::remainingPassesText() const
{
    const auto& t = shownTrack();
    if (! t.isInfinityOn() || ! manager.transport().playing)
        return {};
    return juce::String ((int) t.getInfinityTimes() - (int) t.getInfinityCounter());
}

void BWInfinityComponent::paint (juce::Graphics& g)
{
    const auto text = remainingPassesText();
    if (text.isEmpty())
        return;
    const float W = (float) getWidth(), H = (float) getHeight();
    g.setFont (BWFonts::getBoldFont (H * 25.66f / 100.0f, 0.1f));
    g.setColour (uiColour::accent);
    // The count stands beside the stepper's number and moves right when that number has two
    // digits. At a width of 200 it starts at 110 for 9 passes and at 115 for 10.
    const float x = W * (repeatStepper->getValue() >= 10 ? 57.5f : 55.0f) / 100.0f;
    g.drawText (text, juce::Rectangle<float> (x, H * 58.0f / 100.0f, W * 10.0f / 100.0f, H * 25.66f / 100.0f),
                juce::Justification::centredLeft, false);
}

void BWInfinityComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    // The arrows take the sides at full height, with the toggle above the stepper between them. At
    // 100 by 100 each arrow is 9 wide, the toggle runs from y = 18 to 56 and the stepper from 60
    // to 100. The jmin and jmax calls keep the sizes from going negative in a tiny component.
    const int c = juce::jmin (W, (int) ((float) W * 9.34f / 100.0f));
    const int c2 = juce::jmin (W - c, c);
    downArrow->setBounds (0, 0, c, H);
    upArrow->setBounds (W - c2, 0, c2, H);
    const int m = W - c - c2;
    const int g = juce::jmin (H, (int) ((float) H * 60.0f / 100.0f));
    const int a = (int) ((float) H * 14.0f / 100.0f), b = (int) ((float) H * 4.1f / 100.0f);
    infinityToggle->setBounds (c, a + b, m, juce::jmax (0, juce::jmax (0, g - a) - 2 * b));
    repeatStepper->setBounds (c, g, m, H - g);
}
