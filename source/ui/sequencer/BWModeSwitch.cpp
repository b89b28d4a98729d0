/*
 * Paints the five lane tabs, turns clicks into lane choices and keeps each tab's dice, reset and
 * lock buttons in step with the tracks. A click only asks the manager for a lane; currentLane
 * itself moves in sequencerModeChanged, which also starts the fade that paint reads from
 * highlightProgress. Lock icons follow the dice of the shown track through lockChanged and
 * selectedTrackChanged, while a click on one writes to the selected track or to all of them. The
 * manager, the dice and the animator must outlive this component.
 */
#include "ui/sequencer/BWModeSwitch.h"

#include "foundation/BWMusicalTables.h"
#include "foundation/BWUiTexts.h"
#include "model/BWTrack.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"
#include "ui/sequencer/BWTargetTracks.h"

namespace
{
const char* const editorIds[] = { "Steps Editor", "Density Editor", "Pitch Editor", "Volume Editor", "Pan Editor" };

// Replaces the alpha of the colour instead of scaling it. The clamps keep the cast to uint8 in
// range: 0.12 gives 31, 1.08 gives 255.
juce::Colour withProgress (juce::Colour c, float progress)
{
    const int a = progress <= 0.0f ? 0 : progress >= 1.0f ? 255 : juce::roundToInt (progress * 255.0f);
    return c.withAlpha ((juce::uint8) a);
}
} // namespace

BWModeSwitchButton::BWModeSwitchButton() : BWDrawableButton (uiColour::transparent) { drawShape = false; }

void BWModeSwitchButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The squircle goes first so that the image drawn by the base class lands on top of it.
    BWResources::getInstance()
        .getDrawable ("squircle")
        ->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    BWDrawableButton::paintButton (g, highlighted, down);
}

//==============================================================================
BWModeSwitch::BWModeSwitch (BWManager& m, zib::Animator& a)
    : manager (m), animator (a), currentLane ((uint8_t) m.getSequencerMode()),
      previousLane ((uint8_t) m.getSequencerMode())
{
    setOpaque (true);
    auto& res = BWResources::getInstance();
    // The lock icons start from this one track, even when the selection covers all tracks.
    const auto& shown = manager.getTrack (shownTrackIndex (manager))->dice;

    for (int k = 0; k < numLanes; ++k)
    {
        const auto lane = (BWSequencerMode) k;
        auto& dice = laneDiceButtons[(size_t) k];
        dice = std::make_unique<BWModeSwitchButton>();
        dice->setImages (res.getDrawable ("dicegrey"), nullptr, res.getDrawable ("dicebright"));
        dice->imageMarginPercent = 28.0f;
        dice->setComponentID (laneControlText ((size_t) k, laneControl::Column::dice));
        dice->setTooltip ("This randomizes all setting for the selected tab. The amount of randomization by default is "
                          "determied by the main complexity slider, or can be set to custom value(s) from the controls "
                          "inside the tab");
        dice->onClick = [this, lane] { manager.getControlsManager().randomizeLane (lane, false); };

        auto& reset = laneResetButtons[(size_t) k];
        reset = std::make_unique<BWModeSwitchButton>();
        reset->setImages (res.getDrawable ("resetdice"), nullptr, res.getDrawable ("resetdicedown"));
        reset->imageMarginPercent = 24.0f;
        reset->setComponentID (laneControlText ((size_t) k, laneControl::Column::reset));
        reset->setTooltip ("This resets to default all setting for the selected tab");
        reset->onClick = [this, lane] {
            // resetLane takes no lane argument, so the mode is set first. The dice button above
            // passes its lane and leaves the current tab alone.
            manager.setSequencerMode (lane);
            manager.getControlsManager().resetLane();
        };

        auto& active = laneActiveButtons[(size_t) k];
        active = std::make_unique<BWModeSwitchButton>();
        active->setImages (res.getDrawable ("active_on"), nullptr, nullptr, nullptr, res.getDrawable ("active_off"));
        active->imageMarginPercent = 28.0f;
        // Toggled on means locked, so this state is the inverse of "active".
        active->setClickingTogglesState (true);
        active->backgroundOnColour = active->backgroundColour;
        active->setComponentID (laneControlText ((size_t) k, laneControl::Column::active));
        active->setToggleState (shown.isLaneLocked (lane), juce::dontSendNotification);
        // The raw pointer is good for as long as the lambda runs, because the button it points to
        // owns the lambda.
        active->onClick = [this, lane, b = active.get()] {
            const bool locked = b->getToggleState();
            // Selection 0 means all tracks and 1 upwards means a single one, while i counts from
            // 0. With 3 selected only track index 2 is locked; with 0 every track gets the same
            // state.
            for (auto i : trackIndexList)
                if (manager.getSelectedTrack() == 0 || manager.getSelectedTrack() == i + 1)
                    manager.getTrack (i)->dice.setLockUnit (lane, locked);
        };

        for (auto* b : { dice.get(), reset.get(), active.get() })
            addAndMakeVisible (b);
    }

    for (int k = 0; k < numLanes; ++k)
    {
        // The areas are added without being made visible, yet resized still gives them bounds over
        // the tab icons.
        laneEditorAreas[(size_t) k].setComponentID (editorIds[k]);
        addChildComponent (laneEditorAreas[(size_t) k]);
    }

    // Registration comes last because the callbacks use the lane buttons without a null check.
    manager.addListener (this);
    for (auto i : trackIndexList)
        manager.getTrack (i)->dice.addListener (this);
}

BWModeSwitch::~BWModeSwitch()
{
    for (auto i : trackIndexList)
        manager.getTrack (i)->dice.removeListener (this);
    manager.removeListener (this);
}

void BWModeSwitch::mouseDown (const juce::MouseEvent& e)
{
    // Runs before the width check and before the lane changes, so the listener still sees the old
    // lane.
    if (onModeChange)
        onModeChange (e);
    // tabWidth is 0 until the first resized, and the division below needs it positive.
    if (tabWidth <= 0.0f)
        return;
    // With tabs 200 wide, x = 450 gives 2.25 and so lane 2. A click at x = 1000 would give 5 and
    // is held at 4.
    const int lane = juce::jlimit (0, numLanes - 1, (int) (e.position.x / tabWidth));
    manager.setSequencerMode ((BWSequencerMode) lane);
}

void BWModeSwitch::sequencerModeChanged (BWSequencerMode lane)
{
    // Choosing the current lane again must not restart the fade.
    if ((uint8_t) lane == currentLane)
        return;
    // A change in the middle of a fade drops the older outgoing lane; only the last two lanes take
    // part.
    previousLane = currentLane;
    currentLane = (uint8_t) lane;
    if (! isShowing())
    {
        // Hidden, the lane shows at once when the tabs come back.
        previousLane = currentLane;
        highlightProgress = 1.0f;
        repaint();
        return;
    }
    highlightProgress = 0.0f;
    // The animation step can run after this component is deleted, so it checks a SafePointer
    // instead of using this.
    juce::Component::SafePointer<BWModeSwitch> self (this);
    animator.animate (this, [self] {
        if (self == nullptr)
            return false;
        // A full fade takes nine steps: eight reach 0.96 and the ninth passes 1, where the value
        // is set to exactly 1.
        self->highlightProgress += 0.12f;
        const bool running = self->highlightProgress < 1.0f;
        if (! running)
        {
            // Making both lanes equal ends the fade-out layer in paint.
            self->previousLane = self->currentLane;
            self->highlightProgress = 1.0f;
        }
        self->repaint();
        return running;
    });
}

// Sends no notification, because the onClick of a lock button would write the state back to the
// selected tracks.
void BWModeSwitch::showLocksOf (int trackIndex)
{
    const auto& dice = manager.getTrack (trackIndex)->dice;
    for (int k = 0; k < numLanes; ++k)
        laneActiveButtons[(size_t) k]->setToggleState (dice.isLaneLocked ((BWSequencerMode) k),
                                                       juce::dontSendNotification);
}

void BWModeSwitch::selectedTrackChanged (uint8_t t)
{
    // t counts from 1, so 3 shows track index 2. For 0, all tracks, the icons stay as they are.
    if (t >= 1 && t <= 8)
        showLocksOf (t - 1);
}

void BWModeSwitch::lockChanged (uint8_t trackIndex, BWSequencerMode lane, bool locked)
{
    // Every track's dice reports here, but the icons stand for one track only. The lane check
    // guards the array index.
    if (trackIndex != shownTrackIndex (manager) || (int) lane >= numLanes)
        return;
    laneActiveButtons[(size_t) lane]->setToggleState (locked, juce::dontSendNotification);
}

void BWModeSwitch::resized()
{
    const int W = getWidth(), H = getHeight();
    tabWidth = (float) W / (float) numLanes;
    int x = 0;
    for (int k = 0; k < numLanes; ++k)
    {
        // For a width of 1000 and a height of 40, each tab takes 200 and draws 199, leaving a one
        // pixel gap. The icon part e is 38, the rest f is 161, buttons are s = 14 wide with h = 9
        // between them, and y is 13.
        const int width = juce::jmin (W - x, (int) tabWidth);
        const int d = juce::jmax (0, width - 1);
        const int e = juce::jmin (d, (int) ((float) d * 19.1f / 100.0f));
        const int f = d - e;
        const int s = (int) ((float) f * 9.31f / 100.0f);
        const int h = (int) ((float) f * 5.67f / 100.0f);
        const int y = (H - s) / 2;
        int right = x + d;
        // Placed from the right edge inwards: in the first tab of that example lock starts at 176,
        // reset at 153 and dice at 130.
        for (auto* b : { laneActiveButtons[(size_t) k].get(), laneResetButtons[(size_t) k].get(),
                         laneDiceButtons[(size_t) k].get() })
        {
            right -= h;
            const int bx = juce::jmax (x, right - s);
            b->setBounds (bx, y, right - bx, s);
            right = bx;
        }
        const int inset = (int) ((float) f * 7.0f / 100.0f);
        laneEditorAreas[(size_t) k].setBounds (x + inset, 0, juce::jmax (0, e - 2 * inset), H);
        x += width;
    }
}

void BWModeSwitch::paint (juce::Graphics& g)
{
    // The component is declared opaque, so it has to fill every pixel itself, gaps and rounded
    // corners included.
    g.fillAll (uiColour::background);
    const float W = (float) getWidth(), H = (float) getHeight();
    g.setFont (BWFonts::getBoldFont (H * 22.0f / 100.0f, 0.1f));
    // The radius follows the parent's width, 3 pixels for 1000, and falls back to the own width
    // without a parent.
    const float corner =
        (getParentComponent() != nullptr ? (float) getParentComponent()->getWidth() : W) * 0.3f / 100.0f;
    const juce::Colour textColour (uiColour::tabText);
    auto& res = BWResources::getInstance();

    float x = 0.0f;
    for (int k = 0; k < numLanes; ++k)
    {
        const float t = juce::jmax (0.0f, juce::jmin (W - x, tabWidth) - 1.0f);
        const float e = juce::jmin (t, t * 19.1f / 100.0f), gap = t * 7.0f / 100.0f;
        const juce::Rectangle<float> tab (x, 0.0f, t, H);
        const juce::Rectangle<float> textArea (x + e + t * 5.67f / 100.0f, 0.0f,
                                               juce::jmax (0.0f, tab.getRight() - (x + e + t * 5.67f / 100.0f)), H);
        // Each coloured layer covers the name beneath it, so the name is drawn again after every
        // layer with the same alpha.
        auto drawName = [&] (juce::Colour c) {
            g.setColour (c);
            g.drawText (laneNames[k], textArea, juce::Justification::centredLeft, true);
        };

        g.setColour (uiColour::tab);
        g.fillRoundedRectangle (tab, corner);
        drawName (textColour);

        const juce::Rectangle<float> icon (x + gap, 0.0f, juce::jmax (0.0f, e - 2.0f * gap), H);
        if (k == currentLane)
        {
            // The highlight is laid over the plain tab: at progress 0.36 its alpha is 92. The icon
            // does not fade but switches at once.
            g.setColour (withProgress (uiColour::tabCurrent, highlightProgress));
            g.fillRoundedRectangle (tab, corner);
            drawName (withProgress (textColour, highlightProgress));
            res.getDrawable ("tabon")->drawWithin (g, icon, juce::RectanglePlacement::centred, 1.0f);
        }
        else
        {
            res.getDrawable ("taboff")->drawWithin (g, icon, juce::RectanglePlacement::centred, 1.0f);
        }
        // Skipped when no fade is running. The outgoing layer mirrors the incoming one, so at 0.36
        // it still has alpha 163.
        if (previousLane != currentLane && k == previousLane)
        {
            g.setColour (withProgress (uiColour::tabPrevious, 1.0f - highlightProgress));
            g.fillRoundedRectangle (tab, corner);
            drawName (withProgress (textColour, 1.0f - highlightProgress));
        }
        x += juce::jmin (W - x, tabWidth);
    }
}
