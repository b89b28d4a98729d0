/*
 * Builds the controls of eleven effects once, shows those of one effect at a time and lays them
 * out for a track's page or the master's. Sliders pass through bind, which turns user changes into
 * writes to the effect chain and lists them so that loadValues can set them from XML without
 * writing back. setEffectType chooses the visible set and runs the layout, which places only the
 * current effect's controls. loadValues fills the effect its element names, on view or not. A
 * negative owner, read as a signed byte, means the master throughout.
 */
#include "ui/fx/BWEffectParameters.h"

#include "foundation/BWEffectIds.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"
#include "ui/kit/BWViewRefresh.h"

namespace ids = effectParameterIds;
namespace targets = modulationTargetNames;

namespace
{
// p % of x: the product in single precision, the division in double, truncated.
int pc (int x, double p) { return (int) ((double) ((float) x * (float) p) / 100.0); }

// The stored identifier doubles as the caption, so renaming one changes both the text on the
// slider and the attribute that is read and written.
juce::String titleOf (const juce::String& identifier) { return identifier.replaceCharacter ('_', ' '); }

// Rows taken off a column from the top and from the bottom.
struct Column
{
    // top moves down as rows are taken, while bottom stays put. A row taken from the bottom
    // therefore does not reduce what later rows from the top may use.
    int x, w, top, bottom;
    int remaining() const { return juce::jmax (0, bottom - top); }
    juce::Rectangle<int> fromTop (int h)
    {
        // A row that does not fit is cut to what is left, down to height 0: with top 90 and bottom
        // 100, a request for 13 gives 10.
        const int hh = juce::jmin (remaining(), h);
        const juce::Rectangle<int> r (x, top, w, hh);
        top += hh;
        return r;
    }
    juce::Rectangle<int> fromBottom (int h, int below = 0)
    {
        // below lets the row reach that far past the column's end: bottom 200, h 27 and below 1
        // give y 174 and an end at 201.
        const int hh = juce::jmin (remaining() + below, h);
        return { x, bottom + below - hh, w, hh };
    }
};

void place (juce::Component* c, juce::Rectangle<int> r)
{
    if (c != nullptr)
        c->setBounds (r);
}
} // namespace

//==============================================================================
BWEffectParameters::BWFilterTypeSelector::BWFilterTypeSelector()
{
    // The order is the stored filter type, because filter() writes a button's index: LP is 0, BP
    // is 1, HP is 2.
    const char* names[] = { "LP", "BP", "HP" };
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i] = std::make_unique<BWTextButton> (uiColour::transparent);
        buttons[i]->setButtonText (names[i]);
        // A radio group works among the children of one parent, so this number need only be unique
        // inside this selector.
        buttons[i]->setRadioGroupId (1234);
        buttons[i]->setClickingTogglesState (true);
        addAndMakeVisible (*buttons[i]);
    }
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void BWEffectParameters::BWFilterTypeSelector::paint (juce::Graphics& g)
{
    g.setColour (uiColour::fxControlWell);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() * 15.0f / 100.0f);
}

void BWEffectParameters::BWFilterTypeSelector::resized()
{
    const int W = getWidth(), H = getHeight();
    // Both widths are truncated and the third button takes the rest, so no gap is left at the
    // right: a width of 100 gives 33, 33 and 34.
    const int a = juce::jmin (W, (int) ((float) W * 33.3f / 100.0f));
    const int b = juce::jmin (W - a, (int) ((float) W * 33.3f / 100.0f));
    buttons[0]->setBounds (0, 0, a, H);
    buttons[1]->setBounds (a, 0, b, H);
    buttons[2]->setBounds (a + b, 0, W - a - b, H);
}

BWEffectParameters::BWNoiseTypeSelector::BWNoiseTypeSelector()
{
    auto& res = BWResources::getInstance();
    leftButton = std::make_unique<BWDrawableButton> (uiColour::transparent);
    leftButton->setImages (res.getDrawable ("arrowdullleft"), res.getDrawable ("arrowdullleft"),
                           res.getDrawable ("arrowdarkleft"));
    leftButton->imageOffsetXPercent = -23.0f;
    rightButton = std::make_unique<BWDrawableButton> (uiColour::transparent);
    rightButton->setImages (res.getDrawable ("arrowdullright"), res.getDrawable ("arrowdullright"),
                            res.getDrawable ("arrowdarkright"));
    rightButton->imageOffsetXPercent = 23.0f;
    leftButton->onClick = [this] { step (-1); };
    rightButton->onClick = [this] { step (1); };
    label.setJustificationType (juce::Justification::centred);
    // The caption is display only, so a click on it changes nothing; the arrows alone step the
    // type.
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::textColourId, uiColour::text);
    label.setText ("NOISE " + juce::String (1), juce::dontSendNotification);
    addAndMakeVisible (*leftButton);
    addAndMakeVisible (*rightButton);
    addAndMakeVisible (label);
}

void BWEffectParameters::BWNoiseTypeSelector::step (int delta)
{
    // The callback is what updates the caption, so without one the type must not move either, or
    // the two would disagree.
    if (! onNoiseTypeChanged)
        return;
    noiseType += delta;
    // The remainder keeps the sign of the dividend in C++, hence the correction below: stepping
    // back from 0 gives -1, which becomes 14, and stepping on from 14 gives 15, which becomes 0.
    // noiseType itself is still unwrapped here; setNoiseType stores the wrapped value through the
    // callback.
    int wrapped = noiseType % 15;
    if (wrapped < 0)
        wrapped += 15;
    onNoiseTypeChanged (wrapped);
}

void BWEffectParameters::BWNoiseTypeSelector::paint (juce::Graphics& g)
{
    g.setColour (uiColour::fxControlWell);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() * 15.0f / 100.0f);
}

void BWEffectParameters::BWNoiseTypeSelector::resized()
{
    const int W = getWidth(), H = getHeight();
    // One margin, taken from the height, serves both axes. At 200 by 40 it is 4, each arrow gets
    // 40 of the width and ends up 32 by 32, and the caption keeps the middle 120.
    const int c = H * 12 / 100;
    const int s = juce::jmin (W, W * 20 / 100);
    const int r = juce::jmin (W - s, W * 20 / 100);
    leftButton->setBounds (c, c, juce::jmax (0, s - 2 * c), juce::jmax (0, H - 2 * c));
    rightButton->setBounds (W - r + c, c, juce::jmax (0, r - 2 * c), juce::jmax (0, H - 2 * c));
    label.setBounds (s, 0, W - s - r, H);
    label.setFont (BWFonts::getBoldFont ((float) H * 33.0f / 100.0f, 0.1f));
}

//==============================================================================
BWEffectParameters::BWEffectParameters (BWManager& m, uint8_t o)
    : manager (m), owner (o), idSuffix ((int8_t) o < 0 ? juce::String (" Master") : " " + juce::String ((int) o + 1)),
      standalone (juce::JUCEApplicationBase::getInstance() != nullptr)
{
    // owner is unsigned, so the cast tells the two cases apart: 255 reads as -1, the master, while
    // 0 stays 0 and has the ID suffix " 1".
    const bool master = (int8_t) owner < 0;
    // These figures must be in place before the effects are built, because addDryWetSlider copies
    // plainLook's into wetLook. frequencyLook is cast so that the list has a single pointer type.
    for (auto* look : { &plainLook, &gainLook, static_cast<BWHorizontalSliderLAF*> (&frequencyLook) })
    {
        look->trackTopPercent = master ? 46.0f : 46.2f;
        look->fontHeightPercent = master ? 31.0f : 26.0f;
        look->textTopPercent = master ? -6.7f : 1.45722f;
        look->trackColour = uiColour::fxControlWell;
    }

    // This promises that paint covers the whole area, which holds as long as it fills the bounds
    // with a solid colour.
    setOpaque (true);
    setComponentID ("FxParameters");

    // From here on the controls of each effect exist, whichever one is shown. setEffectType,
    // loadValues and the layouts rely on that and use them without a null check.
    eq();
    reverb();
    delay();
    filter();
    distortion();
    chorus();
    phaser();
    lofi();
    compressor();
    limiter();
    noise();

    // The meter and the filter type selector are added visible, unlike the sliders, and stay so
    // until setEffectType picks the set to show.
    meter = std::make_unique<BWMeter> (manager, owner);
    addAndMakeVisible (*meter);
    // About 24 calls a second, to keep the meter on the selected slot.
    startTimer (41);
}

BWEffectParameters::~BWEffectParameters()
{
    // The controls, declared after the looks, go before them.
    stopTimer();
}

// Fills slot with a hidden slider that has the common settings: 0 to 1 in steps of 0.001, shown as
// a percentage, with the plain look. Callers then replace the range, unit or look where an effect
// differs. Use each slot once: filling it again would destroy a slider that bindings still points
// to.
BWSlider& BWEffectParameters::addSlider (std::unique_ptr<BWSlider>& slot, const juce::String& title, bool horizontal)
{
    const bool master = (int8_t) owner < 0;
    slot = std::make_unique<BWSlider> (title, (int) (int8_t) owner, horizontal);
    // Track sliders take their thumb colour from the palette starting at entry 2, so track 0 uses
    // entry 2 and track 3 uses entry 5.
    slot->setColour (juce::Slider::thumbColourId,
                     master ? uiColour::text : trackColourAt (trackColours, 2 + (int) owner));
    slot->setLookAndFeel (&plainLook);
    slot->setRange (0.0, 1.0, 0.001);
    slot->setUnitType (BWSliderUnit_Percent);
    addChildComponent (*slot);
    return *slot;
}

// Sets the component ID here, from the effect's name, because the identifier dryWet is the same
// for each effect. That is why callers pass bind an empty idBase. A double-click returns to full
// wet unless the caller changes it, as reverb and delay do; the value loaded for a missing
// attribute is given to bind separately.
BWSlider& BWEffectParameters::addDryWetSlider (const juce::String& effectName, std::unique_ptr<BWSlider>& slot)
{
    auto& s = addSlider (slot, "WET", true);
    s.setComponentID (effectName + " " + ids::dryWet + idSuffix);
    s.setDoubleClickReturnValue (true, 1.0);
    s.setValue (1.0, juce::dontSendNotification);
    s.setUnitType (BWSliderUnit_Percent);
    // The same figures are copied on each call, so the order in which the effects are built makes
    // no difference.
    wetLook.trackTopPercent = plainLook.trackTopPercent;
    wetLook.fontHeightPercent = plainLook.fontHeightPercent;
    wetLook.textTopPercent = plainLook.textTopPercent;
    wetLook.trackColour = plainLook.trackColour;
    s.setLookAndFeel (&wetLook);
    return s;
}

// Returns a hidden toggle with neither a component ID nor a click handler; the caller supplies
// both. Callers set the first state without notification, before the handler is attached, so that
// building the panel writes nothing.
BWTextButton& BWEffectParameters::addToggleButton (std::unique_ptr<BWTextButton>& slot, const juce::String& caption)
{
    slot = std::make_unique<BWTextButton> (uiColour::transparent);
    slot->setButtonText (caption);
    slot->setClickingTogglesState (true);
    slot->drawShape = true;
    slot->cornerSizePercent = 50.0f;
    slot->offColour = uiColour::fxDeepWell;
    slot->onColour = uiColour::accent;
    slot->downColour = uiColour::accent;
    slot->textOnColour = uiColour::text;
    addChildComponent (*slot);
    return *slot;
}

// Connects a slider to one attribute of one effect. loadDefault is only recorded here: the slider
// takes it in loadValues when the stored element lacks the attribute. Range and unit are left to
// the caller.
BWSlider& BWEffectParameters::bind (int type, BWSlider& s, const juce::String& identifier, const juce::String& idBase,
                                    double loadDefault)
{
    // An empty base keeps the ID the slider already has, which the wet sliders need.
    if (idBase.isNotEmpty())
        s.setComponentID (idBase + idSuffix);
    // The type is stored with the identifier because dryWet occurs in several effects; the pair is
    // what makes an entry unique.
    bindings.push_back ({ type, &s, identifier, loadDefault });
    auto* slider = &s;
    // The closure outlives this call, so it holds the slider's pointer and its own copy of the
    // identifier rather than the reference parameters.
    s.onValueChange = [this, slider, identifier] { write (identifier, slider->getValue()); };
    // A whole drag, and a double-click reset, is one undo step.
    s.onDragStart = [this] { manager.getActionManager().startAction(); };
    s.onDragEnd = [this] { manager.getActionManager().endAction(); };
    return s;
}

void BWEffectParameters::write (const juce::String& identifier, double value)
{
    // Without a chain the change is dropped, not kept for later; the control still shows it until
    // the next load.
    if (chain() == nullptr)
        return;
    // Choices travel as numbers too: room C goes out as 2.0 and a toggle as 0.0 or 1.0.
    manager.getControlsManager().setEffectParameter (owner, identifier, (float) value);
}

//==============================================================================
void BWEffectParameters::eq()
{
    const auto gain = [this] (std::unique_ptr<BWSlider>& slot, const juce::String& id, const juce::String& idBase) {
        auto& s = bind (BWEffectEQ, addSlider (slot, titleOf (id), false), id, idBase, 1.0);
        s.setLookAndFeel (&gainLook);
        s.setRange (ids::eqGainRange.getStart(), ids::eqGainRange.getEnd(), 0.001);
        // The slider holds linear gain and only displays decibels. The skew puts -6 dB, a gain of
        // about 0.5, at the middle of the travel. It is worked out from the ends of the range, so
        // it must come after setRange.
        s.setSkewFactorFromMidPoint ((double) (float) ids::decibelsToLinear (-6.0));
        s.setUnitType (BWSliderUnit_Decibels);
        // A linear gain of 1.0 is 0 dB, so a double-click leaves the band unchanged.
        s.setDoubleClickReturnValue (true, 1.0);
    };
    const auto freq = [this] (std::unique_ptr<BWSlider>& slot, const juce::String& id, const juce::String& idBase,
                              double lo, double hi, double def) {
        // Frequency sliders have no title of their own; each is placed directly under the gain of
        // its band. They move in whole hertz, and a double-click gives the same value as a missing
        // attribute.
        auto& s = bind (BWEffectEQ, addSlider (slot, {}, true), id, idBase, def);
        s.setLookAndFeel (&frequencyLook);
        s.setRange (lo, hi, 1.0);
        s.setUnitType (BWSliderUnit_Hertz);
        s.setDoubleClickReturnValue (true, def);
    };
    gain (highGain, ids::eq::highGain, targets::eq::highGain);
    gain (midGain, ids::eq::midGain, targets::eq::midGain);
    gain (lowGain, ids::eq::lowGain, targets::eq::lowGain);
    // The numbering runs from the top down: frequency1 belongs to the high band and frequency3 to
    // the low one. The ranges meet at 6000 and 600 Hz, so the bands can touch but not cross.
    freq (frequency1, ids::eq::frequency1, targets::eq::frequency1, 6000.0, 20000.0, 10000.0);
    freq (frequency2, ids::eq::frequency2, targets::eq::frequency2, 600.0, 6000.0, 1000.0);
    freq (frequency3, ids::eq::frequency3, targets::eq::frequency3, 20.0, 600.0, 100.0);
}

void BWEffectParameters::reverb()
{
    // The index is the stored room: A is 0, B is 1, C is 2 and Z is 3. The letters also name the
    // images.
    const char* names[] = { "A", "B", "C", "Z" };
    auto& res = BWResources::getInstance();
    for (size_t i = 0; i < roomButtons.size(); ++i)
    {
        auto b = std::make_unique<BWDrawableButton> (uiColour::transparent);
        b->setImages (res.getDrawable (juce::String (names[i]) + "_Off"), nullptr, nullptr, nullptr,
                      res.getDrawable (juce::String (names[i]) + "_On"));
        b->setClickingTogglesState (true);
        // The rooms are children of the panel itself, so another radio group added directly to the
        // panel needs a different number.
        b->setRadioGroupId (20);
        b->drawShape = true;
        b->marginXPercent = b->marginYPercent = 4.9f;
        b->onColour = uiColour::fxRoomOn;
        b->offColour = uiColour::transparent;
        b->imageInsetPercent = 18.0f;
        b->setOpaque (false);
        // b is moved into roomButtons below, so the handler keeps the raw pointer; the button
        // itself does not move and lives as long as its handler.
        auto* raw = b.get();
        // The radio group's notices to the buttons it turns off write nothing.
        b->onClick = [this, raw, i] {
            if (raw->getToggleState())
                write (ids::reverb::presetSelected, (double) i);
        };
        addChildComponent (*b);
        roomButtons[i] = std::move (b);
    }
    // Room A is also what loadValues assumes when the attribute is missing. No notification is
    // sent, so building the panel does not write it.
    roomButtons[0]->setToggleState (true, juce::dontSendNotification);

    const double wet = (double) 0.1f;
    // Reverb departs from the full-wet setting of addDryWetSlider: it starts at 10 percent, loads
    // that when nothing is stored and returns there on a double-click.
    auto& s = bind (BWEffectReverb, addDryWetSlider (ids::reverb::name, reverbWet), ids::dryWet, {}, wet);
    s.setDoubleClickReturnValue (true, wet);
    s.setValue (wet, juce::dontSendNotification);
}

void BWEffectParameters::delay()
{
    auto& wet = bind (BWEffectDelay, addDryWetSlider (ids::delay::name, delayWet), ids::dryWet, {}, (double) 0.3f);
    wet.setDoubleClickReturnValue (true, (double) 0.3f);
    const auto bar = [this] (std::unique_ptr<BWSlider>& slot, const juce::String& id, const juce::String& idBase,
                             double lo, double hi, double step, int unit, double def) {
        auto& s = bind (BWEffectDelay, addSlider (slot, titleOf (id), false), id, idBase, def);
        s.setRange (lo, hi, step);
        s.setUnitType (unit);
    };
    // Times and rates are two ways of setting the same two delays. Both pairs are kept, the sync
    // state decides which one is visible, and each layout gives a side's time and rate the same
    // bounds.
    bar (timeLeft, ids::delay::timeLeft, targets::delay::timeLeft, 0.1, 1000.0, 0.001, BWSliderUnit_Milliseconds,
         500.0);
    bar (timeRight, ids::delay::timeRight, targets::delay::timeRight, 0.1, 1000.0, 0.001, BWSliderUnit_Milliseconds,
         500.0);
    // A rate is a whole index from 0 to 11, twelve choices, that the slider's unit turns into
    // text. It is not a time and must not be mixed with the millisecond values.
    bar (rateLeft, ids::delay::rateLeft, targets::delay::rateLeft, 0.0, 11.0, 1.0, BWSliderUnit_SyncDivision, 3.0);
    bar (rateRight, ids::delay::rateRight, targets::delay::rateRight, 0.0, 11.0, 1.0, BWSliderUnit_SyncDivision, 1.0);
    auto& sync = addToggleButton (syncToggle, "SYNC");
    sync.setComponentID (targets::delay::sync + idSuffix);
    // On matches what loadValues assumes when no sync state is stored.
    sync.setToggleState (true, juce::dontSendNotification);
    sync.onClick = [this] { updateDelaySync(); };
    // The limit of 0.8 keeps the feedback below 1, the point from which the repeats of a feedback
    // loop no longer die away.
    bar (delayFeedback, ids::delay::feedback, targets::delay::feedback, 0.0, 0.8, 0.001, BWSliderUnit_Percent, 0.5);
    bar (spread, ids::delay::spread, targets::delay::spread, 0.0, 1.0, 0.001, BWSliderUnit_Percent, 0.75);
}

void BWEffectParameters::filter()
{
    auto& f = bind (BWEffectFilter, addSlider (filterFrequency, ids::filter::frequency, false), ids::filter::frequency,
                    targets::filter::frequency, 15000.0);
    f.setRange (50.0, 15000.0, (double) 0.001f);
    // Puts 2000 Hz at half travel. On a straight scale it would sit at 13 percent, since 1950 /
    // 14950 is about 0.13, and the lower range would be hard to set.
    f.setSkewFactorFromMidPoint (2000.0);
    f.setUnitType (BWSliderUnit_Hertz);
    auto& r = bind (BWEffectFilter, addSlider (resonance, ids::filter::resonance, false), ids::filter::resonance,
                    targets::filter::resonance, (double) 0.707f);
    r.setRange (0.5, 8.0, (double) 0.001f);
    // A skew of 0.5 squares the position: half travel gives 0.5 + 7.5 * 0.25 = 2.375, which leaves
    // more room for the low values.
    r.setSkewFactor (0.5);

    filterTypeSelector = std::make_unique<BWFilterTypeSelector>();
    for (size_t i = 0; i < filterTypeSelector->buttons.size(); ++i)
    {
        auto* b = filterTypeSelector->buttons[i].get();
        // Choosing one type also notifies the button that goes off, so only the button that is now
        // on may write its index.
        b->onClick = [this, b, i] {
            if (b->getToggleState())
                write (ids::filter::type, (double) i);
        };
    }
    addAndMakeVisible (*filterTypeSelector);
}

void BWEffectParameters::distortion()
{
    // Both distortion sliders keep the percentage range from addSlider. The wet value of 0.15 is
    // for an element without the attribute; a double-click still goes to 1.0.
    bind (BWEffectDistortion, addDryWetSlider (ids::distortion::name, distortionWet), ids::dryWet, {}, (double) 0.15f);
    bind (BWEffectDistortion, addSlider (drive, ids::distortion::drive, false), ids::distortion::drive,
          targets::distortion::drive, (double) 0.7f);
}

void BWEffectParameters::chorus()
{
    bind (BWEffectChorus, addDryWetSlider (ids::chorus::name, chorusWet), ids::dryWet, {}, (double) 0.3f);
    auto& r = bind (BWEffectChorus, addSlider (chorusRate, ids::chorus::rate, false), ids::chorus::rate,
                    targets::chorus::rate, 1.0);
    r.setRange (0.1, 8.0, 0.001);
    // Half travel gives 0.1 + 7.9 * 0.25, about 2.1, so the slow rates take up most of the slider.
    r.setSkewFactor (0.5);
    r.setUnitType (BWSliderUnit_Rate);
    bind (BWEffectChorus, addSlider (chorusDepth, ids::chorus::depth, false), ids::chorus::depth,
          targets::chorus::depth, (double) 0.7f);
}

void BWEffectParameters::phaser()
{
    bind (BWEffectPhaser, addDryWetSlider (ids::phaser::name, phaserWet), ids::dryWet, {}, 0.5);
    auto& r = bind (BWEffectPhaser, addSlider (phaserRate, ids::phaser::rate, false), ids::phaser::rate,
                    targets::phaser::rate, (double) 0.1f);
    r.setRange (0.01, 2.0, 0.001);
    // Milder than the chorus skew: half travel gives about 0.75, where a straight scale would give
    // about 1.0.
    r.setSkewFactor (0.7);
    r.setUnitType (BWSliderUnit_Rate);
    bind (BWEffectPhaser, addSlider (phaserDepth, ids::phaser::depth, false), ids::phaser::depth,
          targets::phaser::depth, (double) 0.7f);
    auto& f = bind (BWEffectPhaser, addSlider (phaserFrequency, ids::phaser::frequency, false), ids::phaser::frequency,
                    targets::phaser::frequency, 500.0);
    f.setRange (20.0, 4000.0, 0.001);
    f.setUnitType (BWSliderUnit_Hertz);
    auto& fb = bind (BWEffectPhaser, addSlider (phaserFeedback, ids::phaser::feedback, false), ids::phaser::feedback,
                     targets::phaser::feedback, (double) 0.7f);
    // The range is symmetrical about 0, so feedback can be negative, and its size stays below 1 at
    // both ends.
    fb.setRange (-0.9, 0.9, 0.001);
}

void BWEffectParameters::lofi()
{
    bind (BWEffectLoFi, addDryWetSlider (ids::lofi::name, lofiWet), ids::dryWet, {}, 0.5);
    bind (BWEffectLoFi, addSlider (lofiNoise, ids::lofi::noise, false), ids::lofi::noise, targets::lofi::noise, 0.0);
    auto& b = bind (BWEffectLoFi, addSlider (bit, ids::lofi::bit, false), ids::lofi::bit, targets::lofi::bit, 32.0);
    // Whole steps only, and the top of the range is one above the 32 that a missing attribute
    // loads.
    b.setRange (1.0, 33.0, 1.0);
    b.setUnitType (BWSliderUnit_Integer);
}

void BWEffectParameters::compressor()
{
    bind (BWEffectCompressor, addDryWetSlider (ids::compressor::name, compressorWet), ids::dryWet, {}, 1.0);
    auto& t =
        bind (BWEffectCompressor, addSlider (threshold, ids::compressor::threshold, false), ids::compressor::threshold,
              targets::compressor::threshold, (double) ids::compressorThresholdDefault);
    // The threshold is a linear level displayed in decibels, so 1.0 is 0 dB and 0.1 is -20 dB. The
    // range must not start at 0, which has no decibel value.
    t.setRange (0.1, 1.0, 0.001);
    t.setUnitType (BWSliderUnit_Decibels);
    auto& r = bind (BWEffectCompressor, addSlider (ratio, ids::compressor::ratio, false), ids::compressor::ratio,
                    targets::compressor::ratio, 2.0);
    r.setRange (1.0, 20.0, 0.001);
    r.setUnitType (BWSliderUnit_Ratio);
    auto& a = bind (BWEffectCompressor, addSlider (attack, ids::compressor::attack, false), ids::compressor::attack,
                    targets::compressor::attack, 2.0);
    a.setRange (0.1, 1000.0, 0.001);
    a.setUnitType (BWSliderUnit_Milliseconds);
    auto& rel = bind (BWEffectCompressor, addSlider (compressorRelease, ids::compressor::release, false),
                      ids::compressor::release, targets::compressor::release, 300.0);
    rel.setRange (0.1, 1000.0, 0.001);
    rel.setUnitType (BWSliderUnit_Milliseconds);
}

void BWEffectParameters::limiter()
{
    bind (BWEffectLimiter, addDryWetSlider (ids::limiter::name, limiterWet), ids::dryWet, {}, 1.0);
    // Unlike the compressor's threshold, this one keeps the 0 to 1 percentage scale from
    // addSlider.
    bind (BWEffectLimiter, addSlider (limiterThreshold, ids::limiter::threshold, false), ids::limiter::threshold,
          targets::limiter::threshold, 1.0);
    auto& r = bind (BWEffectLimiter, addSlider (limiterRelease, ids::limiter::release, false), ids::limiter::release,
                    targets::limiter::release, 100.0);
    r.setRange (0.1, 1000.0, 0.001);
    r.setUnitType (BWSliderUnit_Milliseconds);
    auto& g = addToggleButton (compensateGain, "COMPENSATE GAIN");
    g.setComponentID (targets::limiter::compensateGain + idSuffix);
    // On is also the state loadValues assumes when the attribute is missing.
    g.setToggleState (true, juce::dontSendNotification);
    auto* raw = &g;
    // The state goes out as a number, because the chain takes float parameters, and comes back in
    // loadValues as a boolean attribute.
    g.onClick = [this, raw] { write (ids::limiter::compensateGain, raw->getToggleState() ? 1.0 : 0.0); };
}

void BWEffectParameters::noise()
{
    noiseTypeSelector = std::make_unique<BWNoiseTypeSelector>();
    // Going through setNoiseType keeps the selector's number, its caption and the chain in step.
    noiseTypeSelector->onNoiseTypeChanged = [this] (int type) { setNoiseType (type); };
    addChildComponent (*noiseTypeSelector);

    // thumb is passed on as addSlider's horizontal flag. Among the noise sliders only tune sets
    // it, the one whose range runs to both sides of 0.
    const auto bar = [this] (std::unique_ptr<BWSlider>& slot, const juce::String& id, const juce::String& idBase,
                             double lo, double hi, double step, int unit, double def, bool thumb) {
        auto& s = bind (BWEffectNoise, addSlider (slot, titleOf (id), thumb), id, idBase, def);
        s.setRange (lo, hi, step);
        s.setUnitType (unit);
    };
    bar (volume, ids::noise::volume, targets::noise::volume, 0.0, 1.0, 0.01, BWSliderUnit_Percent, (double) 0.3f,
         false);
    bar (tune, ids::noise::tune, targets::noise::tune, -24.0, 24.0, 1.0, BWSliderUnit_Integer, 0.0, true);
    // Envelope times are held in seconds and displayed in milliseconds: this range is 1 to 5000
    // ms, in steps of 0.1 ms.
    bar (noiseAttack, ids::noise::attack, targets::noise::attack, (double) 0.001f, 5.0, 0.0001,
         BWSliderUnit_SecondsAsMilliseconds, (double) 0.001f, false);
    bar (decay, ids::noise::decay, targets::noise::decay, (double) 0.001f, 5.0, 0.0001,
         BWSliderUnit_SecondsAsMilliseconds, (double) 0.03f, false);
    bar (sustain, ids::noise::sustain, targets::noise::sustain, 0.0, 1.0, 0.01, BWSliderUnit_Percent, (double) 0.3f,
         false);
    bar (noiseRelease, ids::noise::release, targets::noise::release, (double) 0.01f, 10.0, 0.001,
         BWSliderUnit_SecondsAsMilliseconds, (double) 0.01f, false);
}

//==============================================================================
void BWEffectParameters::updateDelaySync()
{
    // Standalone uses the millisecond times alone, so there is no sync state to change there.
    // Without a chain the visible pair stays as it was too.
    if (chain() == nullptr || standalone)
        return;
    const bool on = syncToggle->getToggleState();
    write (ids::delay::sync, on ? 1.0 : 0.0);
    // This answers a click on SYNC, which is visible only on the delay page, so unlike loadValues
    // it need not ask which effect is shown.
    rateLeft->setVisible (on);
    rateRight->setVisible (on);
    timeLeft->setVisible (! on);
    timeRight->setVisible (! on);
    resized();
}

// Expects a type already wrapped to 0 to 14, as step() passes it. Types count from 0 in the chain
// and from 1 in the caption, so type 14 reads NOISE 15.
void BWEffectParameters::setNoiseType (int type)
{
    noiseTypeSelector->noiseType = type;
    noiseTypeSelector->label.setText ("NOISE " + juce::String (type + 1), juce::dontSendNotification);
    write (ids::noise::noise, (double) type);
}

// The toggle starts on even in standalone, where it is hidden, so its state alone would give the
// wrong answer.
bool BWEffectParameters::delaySyncShown() const { return ! standalone && syncToggle->getToggleState(); }

// The one list of what belongs to which effect: setEffectType shows and hides by it and
// setSlotBypassed dims by it. A new control left out of it would not follow its effect. The delay
// returns both its times and its rates, and an unknown type or 0 returns nothing.
std::vector<juce::Component*> BWEffectParameters::controlsOf (int type) const
{
    switch (type)
    {
        case BWEffectEQ:
            return {
                highGain.get(), midGain.get(), lowGain.get(), frequency1.get(), frequency2.get(), frequency3.get()
            };
        case BWEffectReverb:
            return { roomButtons[0].get(), roomButtons[1].get(), roomButtons[2].get(), roomButtons[3].get(),
                     reverbWet.get() };
        case BWEffectDelay:
            return { delayWet.get(), timeLeft.get(),   timeRight.get(), delayFeedback.get(),
                     spread.get(),   syncToggle.get(), rateLeft.get(),  rateRight.get() };
        case BWEffectFilter: return { filterFrequency.get(), resonance.get(), filterTypeSelector.get() };
        case BWEffectDistortion: return { distortionWet.get(), drive.get() };
        case BWEffectChorus: return { chorusWet.get(), chorusRate.get(), chorusDepth.get() };
        case BWEffectPhaser:
            return { phaserWet.get(), phaserRate.get(), phaserDepth.get(), phaserFrequency.get(),
                     phaserFeedback.get() };
        case BWEffectLoFi: return { lofiWet.get(), lofiNoise.get(), bit.get() };
        case BWEffectCompressor:
            return { compressorWet.get(), threshold.get(),         ratio.get(),
                     attack.get(),        compressorRelease.get(), meter.get() };
        case BWEffectLimiter:
            return { limiterWet.get(), limiterThreshold.get(), limiterRelease.get(), compensateGain.get() };
        case BWEffectNoise:
            return { volume.get(),  tune.get(),         noiseAttack.get(),      decay.get(),
                     sustain.get(), noiseRelease.get(), noiseTypeSelector.get() };
        default: return {};
    }
}

void BWEffectParameters::setEffectType (BWEffectType type)
{
    currentType = type;
    // Counting starts at 1 because type 0 has no controls; passing 0 therefore hides those of
    // every effect.
    for (int t = 1; t < numEffectTypes; ++t)
        for (auto* c : controlsOf (t))
            c->setVisible (t == (int) type);
    // The loop has just shown all of the delay's controls, so the pair not in use is hidden again
    // here, and in standalone the sync button as well.
    if (type == BWEffectDelay)
    {
        const bool rates = delaySyncShown();
        syncToggle->setVisible (! standalone);
        rateLeft->setVisible (rates);
        rateRight->setVisible (rates);
        timeLeft->setVisible (! rates);
        timeRight->setVisible (! rates);
    }
    // The layouts place only the current effect's controls, so those just shown may still have
    // bounds from an earlier panel size, or none.
    resized();
}

// The opacity stays on the controls when another effect is chosen, and only the current effect's
// are touched. Call this after setEffectType, again for each slot shown. Dimmed controls still
// react to the mouse.
void BWEffectParameters::setSlotBypassed (bool bypassed)
{
    for (auto* c : controlsOf (currentType))
        c->setAlpha (bypassed ? 0.3f : 1.0f);
}

// Copies a stored effect into the controls of its type. Nothing here sends a notification, so
// loading neither writes back to the chain nor creates an undo step.
void BWEffectParameters::loadValues (const juce::XmlElement* e)
{
    if (e == nullptr)
        return;
    // A missing type reads as 0, which the range check below turns away together with unknown
    // numbers, leaving the controls as they were.
    const int type = e->getIntAttribute ("type", 0);
    if (type <= 0 || type >= numEffectTypes)
        return;
    // The controls are shared by all slots with the same effect. A missing attribute therefore has
    // to set the default, or the value of the slot loaded before would remain.
    for (const auto& b : bindings)
        if (b.type == type)
            b.slider->setValue (e->hasAttribute (b.identifier) ? e->getDoubleAttribute (b.identifier) : b.loadDefault,
                                juce::dontSendNotification);

    // The sliders are done; what follows are the choices and toggles, which are not in bindings.
    switch (type)
    {
        case BWEffectReverb:
        {
            // A stored room outside the four selects none.
            const int room = e->getIntAttribute (ids::reverb::presetSelected, 0);
            for (int i = 0; i < 4; ++i)
                roomButtons[(size_t) i]->setToggleState (i == room, juce::dontSendNotification);
            break;
        }
        case BWEffectDelay:
        {
            const bool sync = e->getBoolAttribute (ids::delay::sync, true);
            if (! standalone)
                syncToggle->setToggleState (sync, juce::dontSendNotification);
            const bool rates = sync && ! standalone;
            // Showing these while another effect is on view would put delay sliders on its page.
            // If the delay is chosen later, setEffectType works out the pair from the toggle set
            // above.
            if (currentType == BWEffectDelay)
            {
                timeLeft->setVisible (! rates);
                timeRight->setVisible (! rates);
                rateLeft->setVisible (rates);
                rateRight->setVisible (rates);
            }
            break;
        }
        case BWEffectFilter:
        {
            // A missing type gives 0, LP. A number outside 0 to 2 leaves none of the three buttons
            // on.
            const int t = e->getIntAttribute (ids::filter::type, 0);
            for (int i = 0; i < 3; ++i)
                filterTypeSelector->buttons[(size_t) i]->setToggleState (i == t, juce::dontSendNotification);
            break;
        }
        case BWEffectCompressor:
            // The XML element does not say which slot it came from as far as the meter is
            // concerned, so the slot is taken from the chain's selection.
            if (chain() != nullptr)
                meter->slot = chain()->getSelectedSlot();
            break;
        case BWEffectLimiter:
            compensateGain->setToggleState (e->getBoolAttribute (ids::limiter::compensateGain, true),
                                            juce::dontSendNotification);
            break;
        case BWEffectNoise:
        {
            const int n = e->getIntAttribute (ids::noise::noise, 0);
            // Set directly and not through setNoiseType, which would write the loaded value back
            // to the chain.
            noiseTypeSelector->noiseType = n;
            noiseTypeSelector->label.setText ("NOISE " + juce::String (n + 1), juce::dontSendNotification);
            break;
        }
        default: break;
    }
}

// Looked up afresh on each use instead of being kept, and null when there is none, so callers
// check before using it.
BWAudioProcessorGraph* BWEffectParameters::chain() const { return manager.getControlsManager().getEffectChain (owner); }

void BWEffectParameters::paint (juce::Graphics& g) { g.fillAll (uiColour::field); }

void BWEffectParameters::timerCallback()
{
    // Follows a change of the selected slot that comes without a load. The chain is tested before
    // it is used, and nothing is done while the compressor page is out of view.
    if (currentType == BWEffectCompressor && chain() != nullptr && BWViewRefresh::isShowing (*this)
        && meter->slot != chain()->getSelectedSlot())
        meter->slot = chain()->getSelectedSlot();
    // The meter it feeds shows nothing new until the audio wakes, which wakes this too.
    if (BWViewRefresh::audioResting (manager))
        sleepUntilWoken();
}

void BWEffectParameters::resized()
{
    // A track page is a single column of rows; the master page is a grid of four columns and two
    // rows.
    if ((int8_t) owner < 0)
        layoutMasterPage();
    else
        layoutTrackPage();
}

void BWEffectParameters::layoutRooms (juce::Rectangle<int> area, bool master)
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = master ? juce::FlexBox::Wrap::noWrap : juce::FlexBox::Wrap::wrap;
    box.alignContent = juce::FlexBox::AlignContent::flexStart;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = master ? juce::FlexBox::JustifyContent::flexStart : juce::FlexBox::JustifyContent::center;
    // Half the width is the smallest size of a button, and the wrap setting does the rest. For a
    // width of 100 the buttons are 50 wide: on a track page they wrap into two rows of two, on the
    // master page they form one row of 200, which runs past the area on the right.
    const float half = (float) area.getWidth() / 2.0f;
    for (auto& b : roomButtons)
        box.items.add (juce::FlexItem (*b)
                           .withMinWidth (half)
                           .withMinHeight (half)
                           .withMaxWidth ((float) area.getWidth())
                           .withFlex (0.0f, 1.0f, 0.0f));
    box.performLayout (area.toFloat());
}

void BWEffectParameters::layoutTrackPage()
{
    const int W = getWidth(), H = getHeight();
    const int x = pc (W, 8.57), w = juce::jmax (0, pc (W, 85.8));
    // The column starts above the panel's top edge. At a height of 500, t is -30, R is 530 and B
    // is 500, the panel's own bottom. A head of 53 then puts the first row at 23, and each row is
    // 65 high.
    const int t = pc (H, -6.184);
    const int R = juce::jmax (0, H - t);
    const int B = t + R;
    const int head = pc (H, 10.66), row = pc (H, 13.09), wet = pc (H, 13.6066);
    // Seventy percent of the row height before truncation, then rounded: at a height of 500, 0.7 *
    // 65.45 gives 46.
    const int toggle = juce::roundToInt (0.7f * ((float) H * 13.09f / 100.0f));
    const int widen = pc (W, 1.0);

    Column col { x, w, t, B };
    const auto skipHead = [&] { col.fromTop (head); };

    switch ((int) currentType)
    {
        case BWEffectReverb:
        {
            // The room area is worked out from the band and R rather than taken from the column,
            // because it reaches c beyond it on each side. The wet row is then taken from the
            // bottom as on other pages.
            const int band = col.fromTop (pc (H, 11.76)).getHeight();
            const int c = (int) ((float) w * 5.07f / 100.0f);
            layoutRooms (
                { x - pc (W, 1.1) - c, t + band - c, juce::jmax (0, w + 2 * c), juce::jmax (0, R - band + 2 * c) },
                false);
            place (reverbWet.get(), col.fromBottom (wet));
            break;
        }
        case BWEffectDelay:
        {
            skipHead();
            const auto tl = col.fromTop (row), tr = col.fromTop (row);
            place (timeLeft.get(), tl);
            place (timeRight.get(), tr);
            place (rateLeft.get(), tl);
            place (rateRight.get(), tr);
            place (spread.get(), col.fromTop (row));
            const auto fb = col.fromTop (row);
            place (delayFeedback.get(), fb);
            // fromTop supplies the height, cut to the space left. The y is then set from the
            // feedback row, because the button needs a gap that the rows do not have.
            if (! standalone)
                place (syncToggle.get(), col.fromTop (toggle).withY (fb.getBottom() + pc (H, 1.84)));
            place (delayWet.get(), col.fromBottom (wet));
            break;
        }
        case BWEffectEQ:
        {
            // The EQ skips no head; its rows are moved down after they are cut from the column. At
            // a height of 500 the first row goes from -30 to 25. Gain bars are one percent of the
            // panel width wider on each side than the frequency sliders.
            const int shift = pc (H, 11);
            const auto down = [shift] (juce::Rectangle<int> r) { return r.translated (0, shift); };
            const auto gainRow = [&] { return down (col.fromTop (row)).expanded (widen, 0); };
            place (lowGain.get(), gainRow());
            place (frequency3.get(), down (col.fromTop (row)));
            // Half a row is taken and left empty to separate this band from the next.
            col.fromTop (row / 2);
            place (midGain.get(), gainRow());
            place (frequency2.get(), down (col.fromTop (row)));
            col.fromTop (row / 2);
            place (highGain.get(), gainRow());
            place (frequency1.get(), down (col.fromTop (row)));
            break;
        }
        case BWEffectFilter:
        {
            skipHead();
            place (filterFrequency.get(), col.fromTop (row));
            const auto res = col.fromTop (row);
            place (resonance.get(), res);
            // The selector has the height of a row less a margin at top and bottom, and sticks out
            // by three percent of the width on both sides.
            const int m = pc (H, 1.57);
            place (filterTypeSelector.get(),
                   { x - pc (W, 3), res.getBottom() + pc (H, 2) + m, w + 2 * pc (W, 3),
                     juce::jmax (0, juce::jmin (col.remaining(), row) - 2 * m) });
            break;
        }
        case BWEffectDistortion:
            skipHead();
            place (drive.get(), col.fromTop (row));
            // The second argument lets this wet row end slightly below the column: 1 pixel at a
            // height of 500.
            place (distortionWet.get(), col.fromBottom (wet, pc (H, 0.26)));
            break;
        case BWEffectChorus:
            skipHead();
            place (chorusRate.get(), col.fromTop (row));
            place (chorusDepth.get(), col.fromTop (row));
            place (chorusWet.get(), col.fromBottom (wet));
            break;
        case BWEffectPhaser:
            skipHead();
            place (phaserRate.get(), col.fromTop (row));
            place (phaserDepth.get(), col.fromTop (row));
            place (phaserFrequency.get(), col.fromTop (row));
            place (phaserFeedback.get(), col.fromTop (row));
            place (phaserWet.get(), col.fromBottom (wet));
            break;
        case BWEffectLoFi:
            skipHead();
            place (lofiNoise.get(), col.fromTop (row));
            place (bit.get(), col.fromTop (row));
            place (lofiWet.get(), col.fromBottom (wet));
            break;
        case BWEffectCompressor:
        {
            skipHead();
            place (threshold.get(), col.fromTop (row));
            place (ratio.get(), col.fromTop (row));
            place (attack.get(), col.fromTop (row));
            place (compressorRelease.get(), col.fromTop (row));
            // The meter takes a whole row but fills only its middle: at a height of 500 the row is
            // 65 and 25 comes off each end, leaving a strip of 15.
            const auto m = col.fromTop (row);
            place (meter.get(), { x, m.getY() + pc (H, 5), w, juce::jmax (0, m.getHeight() - 2 * pc (H, 5)) });
            place (compressorWet.get(), col.fromBottom (wet));
            break;
        }
        case BWEffectLimiter:
        {
            skipHead();
            place (limiterThreshold.get(), col.fromTop (row));
            const auto rel = col.fromTop (row);
            place (limiterRelease.get(), rel);
            place (compensateGain.get(), col.fromTop (toggle).withY (rel.getBottom() + pc (H, 1.84)));
            place (limiterWet.get(), col.fromBottom (wet));
            break;
        }
        case BWEffectNoise:
        {
            skipHead();
            place (volume.get(), col.fromTop (row));
            place (tune.get(), col.fromTop (row).expanded (widen, 0));
            // The row's top and height must be read before the row is taken, since the selector is
            // placed from them by hand. At a height of 500 the selector is 49 high and starts 7
            // above the row's top.
            const int rowTop = col.top;
            const int m = pc (H, 1.65);
            const int h = juce::jmax (0, juce::jmin (col.remaining(), row) - 2 * m);
            col.fromTop (row);
            place (noiseTypeSelector.get(), { x - pc (W, 3), rowTop - pc (H, 3) + m, w + 2 * pc (W, 3), h });
            place (noiseAttack.get(), col.fromTop (row));
            place (decay.get(), col.fromTop (row));
            place (sustain.get(), col.fromTop (row));
            place (noiseRelease.get(), col.fromTop (row));
            break;
        }
        default: break;
    }
}

void BWEffectParameters::layoutMasterPage()
{
    const int W = getWidth(), H = getHeight();
    // The step is truncated before it is multiplied, so the columns are evenly spaced: a width of
    // 1000 gives 20, 196, 372 and 548, each column 129 wide.
    int xs[4];
    for (int k = 0; k < 4; ++k)
        xs[k] = pc (W, 2) + k * pc (W, 17.69);
    const int c = juce::jmax (0, pc (W, 12.9));
    // Head, upper row, gap and lower row are each limited to what is left, so a small panel gives
    // heights of 0 and not negative ones. At a height of 200, t is -9, the upper row runs from 20
    // to 83 and the lower one from 103 to 166.
    const int t = pc (H, -4.8);
    const int R = juce::jmax (0, H - t);
    const int hd = juce::jmin (R, pc (H, 14.5));
    const int yA = t + hd;
    const int hA = juce::jmin (R - hd, pc (H, 31.98));
    int remaining = R - hd - hA;
    const int gap = juce::jmin (remaining, pc (H, 10));
    remaining -= gap;
    const int yB = yA + hA + gap;
    const int hB = juce::jmax (0, juce::jmin (remaining, pc (H, 31.98)));
    // A (k) is the upper cell of column k and Bc (k) the lower one, with columns counted from 0.
    const auto A = [&] (int k) { return juce::Rectangle<int> (xs[k], yA, c, hA); };
    const auto Bc = [&] (int k) { return juce::Rectangle<int> (xs[k], yB, c, hB); };

    switch ((int) currentType)
    {
        case BWEffectReverb:
            // The offsets add up to a start three percent of the height above the upper row. The
            // four buttons extend beyond the first column, so the second is left free and the wet
            // slider goes to the third.
            layoutRooms ({ xs[0] + pc (W, 0.5) - pc (W, 1), yA - pc (H, 19) + pc (H, 16),
                           juce::jmax (0, c + 2 * pc (W, 1)), juce::jmax (0, R - hd - 2 * pc (H, 16)) },
                         true);
            place (reverbWet.get(), { xs[2], yA + pc (H, 18), c, hA });
            break;
        case BWEffectDelay:
            place (timeLeft.get(), A (0));
            place (timeRight.get(), Bc (0));
            place (rateLeft.get(), A (0));
            place (rateRight.get(), Bc (0));
            place (spread.get(), A (1));
            place (delayFeedback.get(), Bc (1));
            // SYNC takes the third column and moves the wet slider to the fourth. In standalone
            // there is no button, so the wet slider goes to the third column's lower cell.
            if (! standalone)
            {
                const int toggleHeight = juce::roundToInt (0.7f * ((float) H * 31.98f / 100.0f));
                place (syncToggle.get(), { xs[2], yA + pc (H, 21), c, juce::jmin (R - hd, toggleHeight) });
                place (delayWet.get(), A (3));
            }
            else
            {
                place (delayWet.get(), Bc (2));
            }
            break;
        case BWEffectEQ:
            // One column for each band, low to high, with the gain above its frequency.
            place (lowGain.get(), A (0));
            place (frequency3.get(), Bc (0));
            place (midGain.get(), A (1));
            place (frequency2.get(), Bc (1));
            place (highGain.get(), A (2));
            place (frequency1.get(), Bc (2));
            break;
        case BWEffectFilter:
            place (filterFrequency.get(), A (0));
            place (resonance.get(), Bc (0));
            // Starts partway down the upper row, so it lies across the gap beside the two sliders:
            // at a height of 200 it runs from 53 to 110.
            place (filterTypeSelector.get(),
                   { xs[1] - pc (W, 0.6), yA + pc (H, 15) + pc (H, 1.5), c + 2 * pc (W, 0.6),
                     juce::jmax (0, hA - 2 * pc (H, 1.5)) });
            break;
        case BWEffectDistortion:
            place (drive.get(), A (0));
            place (distortionWet.get(), A (1));
            break;
        case BWEffectChorus:
            place (chorusRate.get(), A (0));
            place (chorusDepth.get(), Bc (0));
            place (chorusWet.get(), Bc (1));
            break;
        case BWEffectPhaser:
            place (phaserRate.get(), A (0));
            place (phaserDepth.get(), Bc (0));
            place (phaserFrequency.get(), A (1));
            place (phaserFeedback.get(), Bc (1));
            place (phaserWet.get(), Bc (2));
            break;
        case BWEffectLoFi:
            place (lofiNoise.get(), A (0));
            place (bit.get(), Bc (0));
            place (lofiWet.get(), Bc (1));
            break;
        case BWEffectCompressor:
            place (threshold.get(), A (0));
            place (ratio.get(), Bc (0));
            place (attack.get(), A (1));
            place (compressorRelease.get(), Bc (1));
            // The upper cell with ten percent of the panel height taken off both ends: at a height
            // of 200, 23 of the 63 pixels remain.
            place (meter.get(),
                   { xs[2] - pc (W, 0.2), yA + pc (H, 10), c + 2 * pc (W, 0.2), juce::jmax (0, hA - 2 * pc (H, 10)) });
            place (compressorWet.get(), Bc (2));
            break;
        case BWEffectLimiter:
            place (limiterThreshold.get(), A (0));
            place (limiterRelease.get(), Bc (0));
            // Keeps the full height of a cell but sits higher than the sliders beside it, by 16 at
            // a height of 200.
            place (compensateGain.get(), { xs[1], yA - pc (H, 8), c, hA });
            place (limiterWet.get(), Bc (1));
            break;
        case BWEffectNoise:
            place (volume.get(), A (0));
            place (tune.get(), Bc (0));
            place (noiseAttack.get(), A (1));
            place (decay.get(), Bc (1));
            place (sustain.get(), A (2));
            place (noiseRelease.get(), Bc (2));
            // The six sliders fill three columns, so the selector has the fourth to itself, across
            // the gap between the rows: from 59 to 110 at a height of 200.
            place (noiseTypeSelector.get(),
                   { xs[3] - pc (W, 0.5), yA + pc (H, 16.5) + pc (H, 3), c + 2 * pc (W, 0.5),
                     juce::jmax (0, hA - 2 * pc (H, 3)) });
            break;
        default: break;
    }
}
