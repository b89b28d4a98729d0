/*
 * Provides the tools beside a sequencer lane: one fixed value for all steps, a custom pitch range,
 * and scale and root. Edits go from a control's callback through the controls manager, while the
 * values shown are read from the dice of the shown track. The fixed-value and pitch-range tools
 * also listen to the manager and to each track's dice, and keep the shown track's index to tell
 * which changes concern them. Steppers need care with order: a new limit that excludes the present
 * value clamps it and comes back as an edit, so values are set before limits.
 */
#include "ui/sequencer/BWLaneValueTools.h"

#include "manager/BWMidiManager.h"
#include "model/BWTrack.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWUiColours.h"
#include "ui/sequencer/BWTargetTracks.h"
#include "ui/kit/BWTrackStepView.h"

// Turns a lane's raw value into the text shown for it. Density appears as a number of hits and
// pitch as a note name; steps, volume and unlisted modes show the plain number.
juce::String laneValueText (BWSequencerMode lane, int value)
{
    switch (lane)
    {
        case BWSequencerMode_Density: return juce::String (hitsForDensity (value));
        case BWSequencerMode_Pitch: return pitchToNoteName (value);
        // Limited before the cast to int8_t: 200 is shown as 127, where a bare cast would wrap it
        // to -56.
        case BWSequencerMode_Pan: return panValueToText ((int8_t) juce::jlimit (-128, 127, value));
        case BWSequencerMode_Steps:
        case BWSequencerMode_Volume:
        default: return juce::String (value);
    }
}

void paintLaneToolBackground (juce::Graphics& g) { g.fillAll (uiColour::field); }

namespace
{
const juce::Range<int>& rangeOf (BWSequencerMode lane)
{
    // The mode serves as the index into the table, so the enum and the table must keep the same
    // order. A mode outside 0 to 4 gets the nearest end of the table instead of reading past it.
    return laneValueRanges[(size_t) juce::jlimit (0, 4, (int) lane)];
}

// Adds or removes through the same loop, so the destructor undoes just what the constructor did.
// Owner must be a listener of both the manager and the dice. The constructors call it last, when
// the controls that the callbacks use exist.
template <typename Owner>
void listenToModel (BWManager& m, Owner* owner, bool add)
{
    if (add)
        m.addListener (owner);
    else
        m.removeListener (owner);
    for (auto* t : m.getTracks())
        if (t != nullptr)
        {
            if (add)
                t->dice.addListener (owner);
            else
                t->dice.removeListener (owner);
        }
}
} // namespace

BWStepsActiveButton::BWStepsActiveButton (const juce::String& l) : juce::Button ("StepsActiveButton"), label (l)
{
    // The state flips before onClick runs, so the handlers below read the new state from the
    // button.
    setClickingTogglesState (true);
}

void BWStepsActiveButton::paintButton (juce::Graphics& g, bool, bool)
{
    const float h = (float) getHeight(), w = (float) getWidth();
    // The ring is 44 percent of the height with 28 percent above it, which leaves 28 below and
    // centres it. At a height of 100 the ring is 44 across and the lit dot, inset by 15 percent a
    // side, about 31.
    const float c = juce::jmax (0.0f, h * 44.0f / 100.0f);
    const juce::Rectangle<float> circle (0.0f, h * 28.0f / 100.0f, c, c);
    g.setColour (uiColour::valueDotRing);
    g.fillEllipse (circle);
    if (getToggleState())
    {
        g.setColour (uiColour::accent);
        g.fillEllipse (circle.reduced (c * 15.0f / 100.0f));
    }
    g.setColour (uiColour::valueDotText);
    g.setFont (BWFonts::getBoldFont (c * 80.0f / 100.0f, 0.1f));
    g.drawText (label, juce::Rectangle<float> (c, circle.getY(), juce::jmax (0.0f, w - c), c),
                juce::Justification::centred, false);
}

//==============================================================================
BWFixedStepsComponent::BWFixedStepsComponent (BWManager& m) : trackIndex (shownTrackIndex (m)), manager (m)
{
    const auto lane = manager.getSequencerMode();
    toggle = std::make_unique<BWStepsActiveButton> ("ALL STEPS");
    toggle->setToggleState (isFixedValueActive (lane), juce::dontSendNotification);
    toggle->onClick = [this] {
        const bool state = toggle->getToggleState();
        // The lane is asked for at the moment of the click, not kept from construction, so the
        // write goes to the lane then on show. The stepper's callbacks do the same.
        manager.getControlsManager().setFixedValueActive (manager.getSequencerMode(), state);
    };
    stepper = std::make_unique<BWStepper> (manager, rangeOf (lane), true, 2, "0123456789");
    stepper->dragHorizontally = false;
    stepper->undoStepPerValue = true;
    stepper->cornerSizePercent = 50.0f;
    stepper->fontHeightPercent = 49.0f;
    stepper->backgroundColour = uiColour::stepper;
    // Set before onValueChange is assigned, so the starting value is not written back to the
    // model.
    stepper->setValue (manager.getTrack (trackIndex)->dice.getFixedValue (lane), false);
    stepper->valueToText = [this] (int v) { return laneValueText (manager.getSequencerMode(), v); };
    stepper->onValueChange = [this] (int v) {
        // Each value a drag passes is its own undo step.
        manager.getControlsManager().setFixedValue (manager.getSequencerMode(), v);
    };
    addAndMakeVisible (*toggle);
    addAndMakeVisible (*stepper);
    listenToModel (manager, this, true);
}

BWFixedStepsComponent::~BWFixedStepsComponent() { listenToModel (manager, this, false); }

void BWFixedStepsComponent::paint (juce::Graphics& g) { paintLaneToolBackground (g); }

void BWFixedStepsComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // At 200 by 50 the margins are 20 and 10, leaving 160 by 30. The toggle takes 104 of that
    // width and the stepper 50 of the remaining 56, so a small strip stays free at the right.
    const int mx = (int) (w * 10.0f / 100.0f), my = (int) (h * 20.0f / 100.0f);
    const int iw = juce::jmax (0, w - 2 * mx), ih = juce::jmax (0, h - 2 * my);
    const int tw = juce::jmin (iw, (int) (iw * 65.0f / 100.0f));
    toggle->setBounds (mx, my, tw, ih);
    const int rest = iw - tw;
    stepper->setBounds (mx + tw, my, juce::jmin (rest, (int) (rest * 90.0f / 100.0f)), ih);
}

bool BWFixedStepsComponent::isFixedValueActive (BWSequencerMode lane) const
{
    // Selection counts from 1 and 0 means no track, while getTrack counts from 0. With a track
    // selected, its own flag decides.
    if (const auto selected = manager.getSelectedTrack(); selected >= 1 && selected <= 8)
        return manager.getTrack (selected - 1)->dice.isFixedValueActive (lane);
    // With none selected the toggle is on only if every track has the fixed value active; a single
    // track without it, or a null entry, turns it off.
    for (auto* t : manager.getTracks())
        if (t == nullptr || ! t->dice.isFixedValueActive (lane))
            return false;
    return true;
}

// Works the state out again instead of taking it from a callback, because without a selection one
// track's change does not settle the answer for all of them.
void BWFixedStepsComponent::refreshToggle()
{
    toggle->setToggleState (isFixedValueActive (manager.getSequencerMode()), juce::dontSendNotification);
    repaint();
}

void BWFixedStepsComponent::sequencerModeChanged (BWSequencerMode lane)
{
    toggle->setToggleState (isFixedValueActive (lane), juce::dontSendNotification);
    // The value goes in before the range. The other way round, the previous lane's value could lie
    // outside the new limits, be clamped and get written into the new lane as an edit.
    stepper->setValue (manager.getTrack (trackIndex)->dice.getFixedValue (lane), false);
    stepper->setRange (rangeOf (lane));
    repaint();
}

void BWFixedStepsComponent::selectedTrackChanged (uint8_t)
{
    // The index is updated first, since the lines below and the later callbacks rely on it.
    trackIndex = shownTrackIndex (manager);
    stepper->setValue (manager.getTrack (trackIndex)->dice.getFixedValue (manager.getSequencerMode()), false);
    refreshToggle();
}

void BWFixedStepsComponent::fixedValueActiveChanged (uint8_t track, BWSequencerMode lane, bool, bool)
{
    if (lane != manager.getSequencerMode())
        return;
    const bool selected = manager.getSelectedTrack() != 0;
    // With a selection only the shown track matters. Without one, any track's flag can change the
    // combined state, so none is filtered out.
    if (selected && track != trackIndex)
        return;
    refreshToggle();
}

void BWFixedStepsComponent::fixedValueStepperChanged (uint8_t track, BWSequencerMode lane, int value, bool)
{
    // Unlike the toggle, the stepper shows one track's value even when none is selected, so other
    // tracks are ignored here.
    if (track == trackIndex && lane == manager.getSequencerMode())
        stepper->setValue (value, false);
}

//==============================================================================
BWFixedPitchRangeStepper::BWFixedPitchRangeStepper (BWManager& m, uint8_t& index) : trackIndex (index), manager (m)
{
    const auto r = manager.getTrack (trackIndex)->dice.getFixedPitchRange();
    // Builds both ends alike. The text conversions are set before the value, so the first text
    // shown is already a note name.
    auto make = [this] (juce::Range<int> range, int value) {
        auto s = std::make_unique<BWStepper> (manager, range, true, 4, "1234567890cdefgab#-");
        s->dragHorizontally = false;
        s->drawBackground = false;
        s->fontHeightPercent = 49.0f;
        s->valueToText = [] (int v) { return pitchToNoteName (v); };
        s->textToValue = [] (const juce::String& text) { return BWMidiManager::noteNameToNumber (text); };
        s->setValue (value, false);
        addAndMakeVisible (*s);
        return s;
    };
    // Each end limits the other, so they cannot cross: for a range of 48 to 72 the low stepper may
    // go from 0 to 72 and the high one from 48 to 127.
    lowStepper = make ({ 0, r.getEnd() }, r.getStart());
    highStepper = make ({ r.getStart(), 127 }, r.getEnd());
    // Assigned only once both steppers exist, because each handler reads the other stepper.
    lowStepper->onValueChange = [this] (int v) { lowChanged (v); };
    highStepper->onValueChange = [this] (int v) { highChanged (v); };
}

void BWFixedPitchRangeStepper::lowChanged (int a)
{
    const int b = highStepper->getValue();
    // jmax keeps the range from turning over: a low end of 80 against a high end of 72 gives 80 to
    // 80.
    manager.getControlsManager().setFixedPitchRange ({ a, juce::jmax (a, b) });
    // The high stepper's lower limit follows the new low end, so the next edit up there cannot go
    // below it.
    highStepper->setRange ({ a, juce::jmax (a, 127) });
}

void BWFixedPitchRangeStepper::highChanged (int b)
{
    const int a = lowStepper->getValue();
    manager.getControlsManager().setFixedPitchRange ({ a, juce::jmax (a, b) });
    // A negative high end would make no valid range starting at 0, so the low stepper then keeps
    // its old limits.
    if (b >= 0)
        lowStepper->setRange ({ 0, b });
}

void BWFixedPitchRangeStepper::setPitchRange (juce::Range<int> r)
{
    // The limits from the range shown, not from the dice: a host's load may have moved
    // the dice on since this range was announced, and a limit from that newer range
    // would clamp a stepper, which writes the clamped value back as an edit.
    lowStepper->setValue (r.getStart(), false);
    // The limit follows the value it belongs to. Going from 48-72 to 20-30, the low stepper
    // already holds 20 when its limit drops to 30; the old 48 would have been clamped.
    lowStepper->setRange ({ 0, r.getEnd() });
    highStepper->setValue (r.getEnd(), false);
    highStepper->setRange ({ r.getStart(), 127 });
}

void BWFixedPitchRangeStepper::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (uiColour::pill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), h * 0.5f);
    g.setColour (uiColour::pillDivider);
    // Shifted left by half its width, so the one-pixel divider sits exactly on the middle: 99.5 to
    // 100.5 in a pill 200 wide.
    g.fillRect (w / 2.0f - 0.5f, 0.0f, 1.0f, h);
}

void BWFixedPitchRangeStepper::resized()
{
    const int w = getWidth(), h = getHeight();
    const int lw = juce::jmin (w, (int) (w * 50.0f / 100.0f));
    // The high stepper takes the remainder, so an odd width leaves no gap: 101 is split into 50
    // and 51.
    lowStepper->setBounds (0, 0, lw, h);
    highStepper->setBounds (lw, 0, w - lw, h);
}

//==============================================================================
BWFixedPitchRangeComponent::BWFixedPitchRangeComponent (BWManager& m) : trackIndex (shownTrackIndex (m)), manager (m)
{
    // The index is passed by reference, so it has to be set before this line; the initialiser list
    // sees to that.
    rangeStepper = std::make_unique<BWFixedPitchRangeStepper> (manager, trackIndex);
    toggle = std::make_unique<BWStepsActiveButton> ("CUSTOM RANGE");
    toggle->setToggleState (manager.getTrack (trackIndex)->dice.isFixedPitchRangeActive(), juce::dontSendNotification);
    toggle->onClick = [this] { manager.getControlsManager().setFixedPitchRangeActive (toggle->getToggleState()); };
    addAndMakeVisible (*toggle);
    addAndMakeVisible (*rangeStepper);
    listenToModel (manager, this, true);
}

BWFixedPitchRangeComponent::~BWFixedPitchRangeComponent() { listenToModel (manager, this, false); }

void BWFixedPitchRangeComponent::paint (juce::Graphics& g) { paintLaneToolBackground (g); }

void BWFixedPitchRangeComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The stepper is placed against the right margin and the toggle fills what is left. At 1000
    // wide the margins are 84 and 69, the toggle runs from 84 to 543 and the stepper from 543 to
    // 931.
    const int l = juce::jmin (w, (int) (w * 8.42f / 100.0f));
    const int r = juce::jmin (w - l, (int) (w * 6.94f / 100.0f));
    const int iw = w - l - r;
    const int y = (int) (h * 20.0f / 100.0f), ih = juce::jmax (0, h - 2 * y);
    const int sw = juce::jmin (iw, (int) (w * 38.82f / 100.0f));
    rangeStepper->setBounds (l + iw - sw, y, sw, ih);
    toggle->setBounds (l, y, iw - sw, ih);
}

void BWFixedPitchRangeComponent::selectedTrackChanged (uint8_t)
{
    // The new index comes first, so that the range and the flag are read from the same, newly
    // shown track.
    trackIndex = shownTrackIndex (manager);
    const auto& dice = manager.getTrack (trackIndex)->dice;
    rangeStepper->setPitchRange (dice.getFixedPitchRange());
    toggle->setToggleState (dice.isFixedPitchRangeActive(), juce::dontSendNotification);
}

void BWFixedPitchRangeComponent::fixedPitchRangeActiveChanged (uint8_t track, bool, bool)
{
    // Only the shown track's flag is shown; the others' changes pass by.
    if (track != trackIndex)
        return;
    toggle->setToggleState (manager.getTrack (trackIndex)->dice.isFixedPitchRangeActive(), juce::dontSendNotification);
    repaint();
}

void BWFixedPitchRangeComponent::fixedPitchRangeStepperChanged (uint8_t track, juce::Range<int> range, bool)
{
    // The announced range is handed on as it came, which is what setPitchRange needs to keep
    // values and limits consistent.
    if (track == trackIndex)
        rangeStepper->setPitchRange (range);
}

//==============================================================================
BWPitchScaleComponent::BWPitchScaleComponent (BWManager& m) : manager (m)
{
    scaleButton = std::make_unique<BWTextButton> (uiColour::transparent);
    scaleButton->setClickingTogglesState (true);
    scaleButton->drawShape = true;
    scaleButton->cornerSizePercent = 50.0f;
    scaleButton->offColour = scaleButton->onColour = uiColour::pillButton;
    scaleButton->textColour = scaleButton->textOnColour = uiColour::text;
    scaleButton->fontHeightPercent = 42.0f;

    rootLabel = std::make_unique<juce::Label> ("RootLabel", "ROOT");
    scaleLabel = std::make_unique<juce::Label> ("ScaleLabel", "SCALE");
    for (auto* l : { rootLabel.get(), scaleLabel.get() })
    {
        l->setJustificationType (juce::Justification::centred);
        l->setColour (juce::Label::textColourId, uiColour::textDim);
        l->setBorderSize ({});
        addAndMakeVisible (*l);
    }

    rootCombo = std::make_unique<juce::ComboBox>();
    rootCombo->setLookAndFeel (&comboLook);
    // Item ids start at 1 because a combo box uses 0 for no selection. Root 7 is therefore id 8,
    // and both onChange and showTrack shift by one.
    for (int i = 0; i < 12; ++i)
        rootCombo->addItem (noteNames[i], i + 1);
    rootCombo->onChange = [this] {
        const int root = rootCombo->getSelectedId() - 1;
        // With nothing selected the root would be -1, which the cast to uint8_t would turn into
        // 255.
        if (root < 0)
            return;
        manager.getControlsManager().setScaleRoot ((uint8_t) root);
    };

    snapButton = std::make_unique<BWTextButton> (uiColour::transparent);
    snapButton->setButtonText ("SNAP TO SCALE");
    snapButton->fontHeightPercent = 35.0f;
    snapButton->onClick = [this] { manager.getControlsManager().fitPitchToScale(); };

    addAndMakeVisible (*scaleButton);
    addAndMakeVisible (*rootCombo);
    addAndMakeVisible (*snapButton);
    showTrack (*manager.getTrack (shownTrackIndex (manager)));
}

// The combo box must let go of the look and feel before the members are destroyed, whatever their
// order.
BWPitchScaleComponent::~BWPitchScaleComponent() { rootCombo->setLookAndFeel (nullptr); }

void BWPitchScaleComponent::showTrack (const BWTrack& t)
{
    scaleButton->setButtonText (t.dice.getScale().name);
    // Sent without notification, so showing a track's root does not run onChange and write it
    // back.
    rootCombo->setSelectedId (t.dice.getScaleRoot() + 1, juce::dontSendNotification);
}

void BWPitchScaleComponent::paint (juce::Graphics& g) { paintLaneToolBackground (g); }

void BWPitchScaleComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // Widths are given out from both ends and the scale button takes what remains. At 1000 wide
    // the root pair runs from 41 to 246, the scale label to 348, the scale button to 754 and the
    // snap button to 959.
    const int m = (int) (w * 4.11f / 100.0f);
    const int inner = juce::jmax (0, w - 2 * m);
    const int y = (int) (h * 20.0f / 100.0f), ih = juce::jmax (0, h - 2 * y);
    const int b = juce::jmin (inner, (int) (w * 20.55f / 100.0f));
    const int lw = juce::jmin (b, (int) (b * 50.0f / 100.0f));
    rootLabel->setBounds (m, y, lw, ih);
    rootCombo->setBounds (m + lw, y, b - lw, ih);
    const int rest = inner - b;
    const int sw = juce::jmin (rest, (int) (w * 20.55f / 100.0f));
    snapButton->setBounds (m + inner - sw, y, sw, ih);
    const int gap = rest - sw;
    // The scale label is as wide as the root label, but gives way when the gap is narrower, so the
    // scale button's width cannot fall below zero.
    const int slw = juce::jmin (lw, gap);
    scaleLabel->setBounds (m + b, y, slw, ih);
    scaleButton->setBounds (m + b + slw, y, gap - slw, ih);
    // The label font depends on the height, so it is made again on each resize.
    const auto font = BWFonts::getBoldFont (h * 25.0f / 100.0f, 0.0f);
    rootLabel->setFont (font);
    scaleLabel->setFont (font);
}
