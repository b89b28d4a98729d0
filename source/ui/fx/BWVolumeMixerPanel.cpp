/*
 * Builds the mixer page from eight track strips, a master strip and a reset button. A moved
 * control writes to the controls manager, and notices from the model set the controls again
 * without notifying, so a change doesn't circle back. Fader and pan drags are bracketed by a
 * shared drag step, and in a plug-in the fader also holds a host gesture for the drag. A master
 * strip has no solo, mute or pan controls, so code that touches those must check first.
 */
#include "ui/fx/BWVolumeMixerPanel.h"

#include "foundation/BWUiTexts.h"
#include "manager/BWControlsManager.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"
#include "ui/kit/BWSequencerWidgets.h"
#include "ui/kit/BWTrackStepView.h"

namespace
{
constexpr float defaultVolume = 0.9f;

} // namespace

// Reads the digits at the end of the text and takes the sign from what precedes them: "R10" gives
// 10, "L25" and "-25" give -25, and "C" or text without trailing digits gives 0.
int panValueFromText (const juce::String& text)
{
    const auto t = text.trim();
    if (t.equalsIgnoreCase ("C"))
        return 0;
    int digitsStart = t.length();
    while (digitsStart > 0 && juce::CharacterFunctions::isDigit (t[digitsStart - 1]))
        --digitsStart;
    // More digits than any pan needs would only overflow: the value is limited anyway.
    const auto digits = t.substring (digitsStart);
    // Seven or more digits become 999999 instead of being parsed; the slider's range of -50 to 50
    // then limits the value.
    int amount = digits.isEmpty() ? 0 : (digits.length() > 6 ? 999999 : digits.getIntValue());
    if (digitsStart > 0 && t[digitsStart - 1] == '-')
        amount = -amount;
    // Applied on top of a minus sign, so "L-5" comes out as 5.
    if (t.startsWithIgnoreCase ("L"))
        amount = -amount;
    return amount;
}

//==============================================================================
juce::Rectangle<int> BWVolumeSliderLAF::valueTextArea (float W, float H, double value)
{
    const int p = (int) (value * 100.0);
    // The thumb's top edge, and the same formula as in drawLinearSlider; the two must change
    // together or the percentage drifts away from the thumb. At a height of 200 it runs from 2 at
    // full volume to 185 at zero, leaving 2 pixels below the 13 pixel thumb.
    const float thumbY = (float) (1.0 - value) * (H - H * 6.5f / 100.0f - H * 2.0f / 100.0f) + H / 100.0f;
    // Near the ends the text leaves the thumb: at 3 percent or less it sits at 96 percent of the
    // height, and at 100 it moves to the very top.
    const float ty = p <= 3 ? H * 96.0f / 100.0f : (p == 100 ? 0.0f : thumbY);
    return { juce::roundToInt (W * 18.2f / 100.0f), juce::roundToInt (ty),
             juce::roundToInt (juce::jmax (0.0f, W * 84.2f / 100.0f)),
             juce::roundToInt (juce::jmax (0.0f, H * 10.0f / 100.0f)) };
}

// Ignores the passed area and slider position and works from the slider's full size and value, so
// that the drawing matches valueTextArea.
void BWVolumeSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                          juce::Slider::SliderStyle, juce::Slider& slider)
{
    slider.setColour (juce::Slider::textBoxOutlineColourId, uiColour::transparent);
    const float W = (float) slider.getWidth(), H = (float) slider.getHeight();
    const double v = juce::jlimit (0.0, 1.0, slider.getValue());

    const float tw = juce::jmax (0.0f, W - 2.0f * W * 42.5f / 100.0f);
    // The track is centred at 41.25 percent of the width, the same axis that resized uses for the
    // buttons and labels. At a width of 80 it is 12 wide and starts at 27.
    const float tx = W * 41.25f / 100.0f - tw / 2.0f;
    g.setColour (uiColour::faderTrack);
    g.fillRoundedRectangle (tx, 0.0f, tw, H, tw * 45.0f / 100.0f);

    const float thumbX = tx + W * 5.0f / 100.0f;
    const float thumbW = juce::jmax (0.0f, tw - 2.0f * W * 5.0f / 100.0f);
    const float thumbH = juce::jmax (0.0f, H * 6.5f / 100.0f);
    const float thumbY = (float) (1.0 - v) * (H - H * 6.5f / 100.0f - H * 2.0f / 100.0f) + H / 100.0f;
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillRoundedRectangle (thumbX, thumbY, thumbW, thumbH, thumbW / 2.0f);

    g.setColour (uiColour::text);
    g.setFont (BWFonts::getSansFont (H * 4.0f / 100.0f, 0.1f));
    // The percentage is cut off, not rounded, so 0.999 shows 99% and only a full fader shows 100%.
    g.drawFittedText (juce::String ((int) (v * 100.0)) + "%", valueTextArea (W, H, v), juce::Justification::topRight,
                      1);
}

//==============================================================================
void BWTextButtonResetLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    g.setColour (uiColour::controlGrey);
    g.fillRoundedRectangle (b.getLocalBounds().toFloat(), (float) b.getHeight() / 2.0f);
}

juce::Font BWTextButtonResetLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return BWFonts::getSansFont ((float) buttonHeight * 38.0f / 100.0f, 0.1f);
}

// Only the text reacts to a press; the background is painted the same in every state.
void BWTextButtonResetLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool down)
{
    g.setFont (getTextButtonFont (b, b.getHeight()));
    g.setColour (down ? uiColour::accent : uiColour::lightGrey);
    const auto area = juce::Rectangle<int> (2, 2, juce::jmax (0, b.getWidth() - 4), juce::jmax (0, b.getHeight() - 4));
    g.drawFittedText (b.getButtonText(), area, juce::Justification::centred, 1, 0.8f);
}

//==============================================================================
BWVolumeChannelView::BWVolumeChannelView (BWManager& m, uint8_t i) : manager (m), index (i), isMaster (i == masterIndex)
{
    manager.addListener (this);

    volumeSlider = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    volumeSlider->setLookAndFeel (&volumeSliderLAF);
    volumeSlider->setColour (juce::Slider::thumbColourId, thumbColour());
    volumeSlider->setRange (0.0, 1.0, 0.001);
    // Set silently, so that building the strip writes nothing back to the model.
    volumeSlider->setValue (isMaster ? (double) manager.getMasterVolume() : (double) track()->getVolume(),
                            juce::dontSendNotification);
    // A click on the fader doesn't make it jump to the pointer; only dragging moves it.
    volumeSlider->setSliderSnapsToMousePosition (false);
    volumeSlider->addListener (this);
    // A double click on the fader sets the default volume, as one on the strip does.
    volumeSlider->addMouseListener (this, false);
    volumeSlider->setComponentID (isMaster ? uiTexts::volumeMaster
                                           : uiTexts::volumeTrackPrefix + juce::String (index + 1));
    addAndMakeVisible (*volumeSlider);

    meter = std::make_unique<BWVolumeMeterView> (manager, index, true);
    addAndMakeVisible (*meter);

    // The master strip ends here, leaving the solo, mute and pan pointers null and the strip
    // unregistered with the tracks.
    if (isMaster)
        return;

    auto makeButton = [this] (const juce::String& text, bool on, juce::Colour onColour, juce::Colour textOn) {
        auto b = std::make_unique<BWTextButton> (uiColour::transparent);
        b->setButtonText (text);
        // The button flips its state before onClick runs, so the handlers below read the new state
        // from it.
        b->setClickingTogglesState (true);
        b->setToggleState (on, juce::dontSendNotification);
        b->backgroundEnabled = true;
        b->squircleShape = true;
        b->offColour = uiColour::controlGrey;
        b->onColour = onColour;
        b->textColour = uiColour::captionText;
        b->textOnColour = textOn;
        b->fontHeightPercent = 60.0f;
        addAndMakeVisible (*b);
        return b;
    };
    auto& t = *track();
    soloButton = makeButton ("S", t.isSoloed(), uiColour::soloOn, uiColour::soloTextOn);
    muteButton = makeButton ("M", t.isMuted(), uiColour::muteOn, uiColour::muteTextOn);
    soloButton->onClick = [this] { manager.getControlsManager().setSolo (index, soloButton->getToggleState()); };
    muteButton->onClick = [this] { manager.getControlsManager().setMute (index, muteButton->getToggleState()); };

    panSliderLAF.drawSquircle = true;
    panSliderLAF.trackColour = uiColour::controlGrey;
    panSliderLAF.valueTextColour = uiColour::captionText;
    panSliderLAF.labelFontPercent = 45.0f;
    panSlider = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow);
    panSlider->setColour (juce::Slider::textBoxTextColourId, uiColour::captionText);
    panSlider->setLookAndFeel (&panSliderLAF);
    panSlider->setSliderSnapsToMousePosition (false);
    panSlider->setRange (-50.0, 50.0, 1.0);
    panSlider->textFromValueFunction = [] (double v) { return panValueToText ((int8_t) juce::roundToInt (v)); };
    panSlider->valueFromTextFunction = [] (const juce::String& text) { return (double) panValueFromText (text); };
    panSlider->setTextBoxIsEditable (true);
    panSlider->setValue ((double) t.getPan(), juce::dontSendNotification);
    panSlider->addListener (this);
    panSlider->setComponentID (uiTexts::panTrackPrefix + juce::String (index + 1));
    // Setting an unchanged value doesn't rewrite the text box, so a centred pan would otherwise
    // keep the text made before the conversion functions were set.
    panSlider->updateText();
    addAndMakeVisible (*panSlider);

    // Every strip follows all eight tracks (a swap brings another track's values here);
    // the callbacks keep to the strip's own track.
    t.addListener (this);
    for (auto* other : manager.getTracks())
        if (other != nullptr)
            other->addListener (this);
}

BWVolumeChannelView::~BWVolumeChannelView()
{
    manager.removeListener (this);
    for (auto* t : manager.getTracks())
        if (t != nullptr)
            t->removeListener (this);
    // A look-and-feel must not be destroyed while a component still uses it, so the sliders let go
    // first. The pan slider is null on the master strip.
    if (panSlider != nullptr)
        panSlider->setLookAndFeel (nullptr);
    volumeSlider->setLookAndFeel (nullptr);
}

// Falls back to light grey when the strip has no track to take a colour from.
juce::Colour BWVolumeChannelView::thumbColour() const
{
    if (auto* t = track())
        return trackColourAt (trackColours, t->getColourIndex());
    return uiColour::lightGrey;
}

// Returns nullptr outside a plug-in, so callers must test it before making a gesture. The strip
// with index 2 gets the parameter two after firstVolumeParameter.
BWControlsManager::ExposedParameter* BWVolumeChannelView::faderParameter() const
{
    auto& controls = manager.getControlsManager();
    if (! controls.isPlugin())
        return nullptr;
    return controls.getParameter (isMaster ? (int) BWControlsManager::masterVolumeParameter
                                           : (int) BWControlsManager::firstVolumeParameter + index);
}

// Compares with the model before writing, so a slider notice that brings no new value opens no
// undo step and no gesture.
void BWVolumeChannelView::sliderValueChanged (juce::Slider* s)
{
    auto& controls = manager.getControlsManager();
    if (s == volumeSlider.get())
    {
        const auto v = (float) s->getValue();
        if (isMaster)
        {
            if (v != manager.getMasterVolume())
            {
                // Comes before the write, so that the undo step and the host gesture are already
                // open when the value changes.
                startFaderChange();
                controls.setMasterVolume (v);
            }
        }
        else if (v != track()->getVolume())
        {
            startFaderChange();
            controls.setVolume (index, v);
        }
    }
    else if (s == panSlider.get())
    {
        // The slider's range of -50 to 50 in whole steps fits an int8_t without loss.
        const auto pan = (int8_t) s->getValue();
        if (pan != track()->getPan())
        {
            dragStep.change();
            controls.setPan (index, pan);
        }
    }
}

// Shared by track and master faders. The gesture begun here is ended in sliderDragEnded, and both
// ask dragStep whether to act, which keeps the calls paired.
void BWVolumeChannelView::startFaderChange()
{
    // The fader holds one host gesture over the drag, from its first change; each pan
    // step makes its own.
    if (dragStep.change())
        if (auto* p = faderParameter())
            p->beginGesture();
}

void BWVolumeChannelView::sliderDragStarted (juce::Slider* s)
{
    if (s == volumeSlider.get() || s == panSlider.get())
        dragStep.begin();
}

void BWVolumeChannelView::sliderDragEnded (juce::Slider* s)
{
    if (s != volumeSlider.get() && s != panSlider.get())
        return;
    // end() has to stand first in the condition: it must run for a pan drag too, and with the
    // operands swapped that drag's step would not be ended here.
    if (dragStep.end() && s == volumeSlider.get())
        if (auto* p = faderParameter())
            p->endGesture();
}

void BWVolumeChannelView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Events arrive both from the strip itself and from the fader, where the constructor
    // registered the strip as a mouse listener.
    if (e.eventComponent != this && e.eventComponent != volumeSlider.get())
        return;
    // One undo step each (the operations open it), even when the volume already is the default.
    if (isMaster)
        manager.getControlsManager().setMasterVolume (defaultVolume);
    else
        manager.getControlsManager().setVolume (index, defaultVolume);
}

// Every track strip hears of every track, so the index decides whose fader moves. Updating
// silently keeps sliderValueChanged from writing the value again.
void BWVolumeChannelView::volumeChanged (uint8_t t, double volume)
{
    if (! isMaster && t == index)
        volumeSlider->setValue (volume, juce::dontSendNotification);
}

void BWVolumeChannelView::masterVolumeChanged (float volume)
{
    if (isMaster)
        volumeSlider->setValue ((double) volume, juce::dontSendNotification);
}

void BWVolumeChannelView::panChanged (uint8_t t, double pan)
{
    // The null test keeps the master strip out, which has no pan slider.
    if (panSlider != nullptr && t == index)
        panSlider->setValue (pan, juce::dontSendNotification);
}

void BWVolumeChannelView::soloChanged (uint8_t t, bool on)
{
    if (soloButton != nullptr && t == index)
        soloButton->setToggleState (on, juce::dontSendNotification);
}

void BWVolumeChannelView::muteChanged (uint8_t t, bool on)
{
    if (muteButton != nullptr && t == index)
        muteButton->setToggleState (on, juce::dontSendNotification);
}

// Ignores the indices it is given and reads the colour from the track, which lets tracksSwapped
// call it with zeros.
void BWVolumeChannelView::colourIndexChanged (uint8_t t, uint8_t, uint8_t)
{
    if (t == index)
        volumeSlider->setColour (juce::Slider::thumbColourId, thumbColour());
}

// Acts only if the strip's own row is one of the two, then reloads every control from the track
// now at that index, silently, so the swap isn't written back as edits.
void BWVolumeChannelView::tracksSwapped (uint8_t a, uint8_t b)
{
    if (isMaster || (a != index && b != index))
        return;
    colourIndexChanged (index, 0, 0);
    // The row now holds the other track's values.
    auto& t = *track();
    volumeSlider->setValue ((double) t.getVolume(), juce::dontSendNotification);
    panSlider->setValue ((double) t.getPan(), juce::dontSendNotification);
    soloButton->setToggleState (t.isSoloed(), juce::dontSendNotification);
    muteButton->setToggleState (t.isMuted(), juce::dontSendNotification);
    // The icon is painted by the strip itself, so the updated child controls alone would not
    // refresh it.
    repaint();
}

void BWVolumeChannelView::resized()
{
    const int W = getWidth(), H = getHeight();
    if (! isMaster)
    {
        const int side = juce::jmax (0, pct (H, 4.4f));
        // Centres the square buttons on the fader's axis at 41.25 percent of the width, not on the
        // middle of the strip.
        const int sx = pct (W, 41.25f) - pct (H, 4.4f) / 2;
        soloButton->setBounds (sx, 0, side, side);
        muteButton->setBounds (sx, pct (H, 6.6f), side, side);
        panSlider->setBounds (sx, pct (H, 6.6f) + pct (H, 7.95f), side, side);
    }
    const int fy = pct (H, 23.82f), fh = juce::jmax (0, pct (H, 63.18f));
    volumeSlider->setBounds (0, fy, W, fh);
    // Covers the same height as the fader, so the meter lines up with it, and lies over the left
    // part of the fader's bounds.
    meter->setBounds (0, fy, juce::jmin (W, pct (W, 13.75f)), fh);
    // As wide as the strip but centred on the fader's axis, so it starts left of the strip: at a
    // width of 80, roughly 33 - 40 = -7.
    labelArea = { pct (W, 41.25f) - W / 2, fy + fh + pct (H, 2.707f), W, pct (H, 2.35f) };
    const int top = labelArea.getY() + pct (H, 6.4f);
    // The icon gets whatever height is left below the number. In a very short strip the limits
    // make the area empty instead of negative.
    iconArea = { labelArea.getX(), juce::jmin (H, top), W, juce::jmax (0, H - top) };
}

void BWVolumeChannelView::paint (juce::Graphics& g)
{
    const float H = (float) getHeight();
    g.setColour (uiColour::labelText);
    g.setFont (BWFonts::getSansFont (H * (isMaster ? 2.2f : 2.7f) / 100.0f, 0.1f));
    g.drawFittedText (isMaster ? juce::String ("MASTER") : juce::String (index + 1), labelArea,
                      juce::Justification::centred, 1);
    // A strip without a track shows just its caption.
    if (auto* t = track())
    {
        try
        {
            if (auto* icon = BWResources::getInstance().getTrackIcon (t->getIconName()))
                BWResources::fillDrawable (g, *icon, iconArea.toFloat(),
                                           trackColourAt (trackColours, t->getColourIndex()));
        }
        catch (const std::exception&)
        {
            // An icon name from an old or damaged preset that no drawable has: no icon.
        }
    }
}

//==============================================================================
BWVolumeMixerPanel::BWVolumeMixerPanel (BWManager& m) : manager (m)
{
    for (uint8_t i = 0; i < 8; ++i)
    {
        strips[i] = std::make_unique<BWVolumeChannelView> (manager, i);
        addAndMakeVisible (*strips[i]);
    }
    masterStrip = std::make_unique<BWVolumeChannelView> (manager, BWVolumeChannelView::masterIndex);
    masterStrip->setComponentID (uiTexts::volumeMaster);
    addAndMakeVisible (*masterStrip);

    resetButton = std::make_unique<juce::TextButton> ("RESET");
    resetButton->setButtonText ("RESET");
    resetButton->setComponentID (uiTexts::resetMixer);
    resetButton->setLookAndFeel (&resetLAF);
    resetButton->onClick = [this] { manager.getControlsManager().resetMixerAsOneStep(); };
    addAndMakeVisible (*resetButton);
}

// The button must drop resetLAF before that member is destroyed along with the panel.
BWVolumeMixerPanel::~BWVolumeMixerPanel() { resetButton->setLookAndFeel (nullptr); }

void BWVolumeMixerPanel::paint (juce::Graphics& g)
{
    g.fillAll (uiColour::background);
    g.setColour (uiColour::field);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getWidth() * 0.4f / 100.0f);
}

// At a width of 1000 the strips are about 63 wide and fill 188 to 692, the master strip ends at
// 820 and the reset button starts at 831.
void BWVolumeMixerPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int sw = pct (W, 6.3f);
    const int y = pct (H, 13.69f), h = pct (H, 80.0f);
    // Each position is a multiple of the whole-pixel strip width, so neighbouring strips touch
    // without gaps or overlaps from rounding.
    for (int i = 0; i < 8; ++i)
        strips[i]->setBounds (pct (W, 18.8f) + i * sw, y, sw, h);
    masterStrip->setBounds (pct (W, 82.0f) - sw, y, sw, h);
    resetButton->setBounds (pct (W, 83.1f), pct (H, 83.5f), juce::jmax (0, pct (W, 7.0f)),
                            juce::jmax (0, pct (H, 5.0f)));
}
