/*
 * Draws one step of a track in the form its lane calls for. paint copies the step once, derives
 * the base colour from it and hands both to paintSteps, paintValue or paintPitch. The public
 * fields (range, sample, playing, lane and flam view) are inputs read at paint time, and valueArea
 * is the result left for hit tests.
 */
#include "ui/kit/BWTrackStepView.h"

#include "foundation/BWMusicalTables.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

#include <cmath>

juce::String panValueToText (int8_t pan)
{
    if (pan < 0)
        return "L" + juce::String (-(int) pan);
    if (pan == 0)
        return "C";
    return "R" + juce::String ((int) pan);
}

juce::String pitchToNoteName (int pitch)
{
    // Pitches outside the MIDI range give an empty text; 127 gives note 7 of octave 8.
    if (pitch < 0 || pitch > 127)
        return {};
    return noteNames[pitch % 12] + juce::String (pitch / 12 - 2);
}

BWTrackStepView::BWTrackStepView (BWTrack& t, uint8_t i) : track (t), index (i)
{
    setComponentID ("sw" + juce::String (i));
    setInterceptsMouseClicks (false, false);
    // Steps out of range are filled with translucent colours, so what lies behind has to be
    // painted too.
    setOpaque (false);
}

// Reads the step afresh, while paint passes its own copy to the overload so that one paint cannot
// mix two states.
juce::Colour BWTrackStepView::getStepColour() const { return getStepColour (track.getStep (index)); }

juce::Colour BWTrackStepView::getStepColour (const BWTrackBase::Step& step) const
{
    const float a = inRange ? 1.0f : 0.4f;
    const int ci = track.getColourIndex();
    // An active step takes the bright colour even without a sample. The empty colour at the end is
    // not dimmed out of range.
    if (step.active != 0)
        return trackColourAt (trackColours, ci).withMultipliedAlpha (a);
    if (sampleLoaded)
        return trackColourAt (trackColoursDark, ci).withMultipliedAlpha (a);
    return uiColour::stepEmpty;
}

juce::Colour BWTrackStepView::playingColour (juce::Colour e)
{
    // Keeps a quarter of each channel's distance from white, rounded down: 0 becomes 191, 100
    // becomes 216 and 255 stays. The result is opaque even for a dimmed colour.
    auto mix = [] (int c) { return (juce::uint8) (255 + (int) std::floor ((c - 255) * 64 / 256.0)); };
    return juce::Colour (mix (e.getRed()), mix (e.getGreen()), mix (e.getBlue()), (juce::uint8) 255);
}

void BWTrackStepView::paint (juce::Graphics& g)
{
    // One copy of the step for the whole paint: other threads change it meanwhile.
    const auto s = track.getStep (index);
    const int ci = track.getColourIndex();
    const float a = inRange ? 1.0f : 0.4f;
    const auto e = getStepColour (s);

    // This lane handles the highlight itself, so that the lock and the dividers stay visible on a
    // playing step.
    if (lane == BWSequencerMode_Steps && ! flamView)
    {
        valueArea = {};
        paintSteps (g, s, ci, playing ? playingColour (e) : e);
        return;
    }
    // In the other lanes the highlight replaces the value, and valueArea keeps what the previous
    // paint left.
    if (playing)
    {
        g.fillAll (playingColour (e));
        return;
    }
    if (flamView || lane != BWSequencerMode_Pitch)
        paintValue (g, s, ci, a);
    else
        paintPitch (g, s, ci, a, e);
}

void BWTrackStepView::paintValue (juce::Graphics& g, const BWTrackBase::Step& s, int ci, float a)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (s.active != 0)
        g.fillAll (trackColourAt (trackColoursMedium, ci).withMultipliedAlpha (a));
    else if (sampleLoaded)
        g.fillAll (trackColourAt (trackColoursDark, ci).withMultipliedAlpha (a));
    else
        g.fillAll (uiColour::field);

    // Each lane is scaled to 0 to 1 by its own range, so pan -50, 0 and 50 become 0, 0.5 and 1.
    // Flam view takes precedence over the lane.
    float v = 0.0f;
    juce::String text;
    if (flamView)
    {
        v = s.flam / 120.0f;
        text = juce::String ((int) s.flam);
    }
    else if (lane == BWSequencerMode_Density)
    {
        v = s.density / 5.0f;
        text = juce::String (hitsForDensity (s.density));
    }
    else if (lane == BWSequencerMode_Volume)
    {
        v = s.volume / 127.0f;
        text = juce::String ((int) s.volume);
    }
    else if (lane == BWSequencerMode_Pan)
    {
        v = (s.pan + 50) / 100.0f;
        text = panValueToText (s.pan);
    }
    else
    {
        v = s.active != 0 ? 1.0f : 0.0f;
    }
    v = juce::jlimit (0.0f, 1.0f, v);

    const float markerHeight = 0.25f * h;
    // The marker travels only the height it does not fill, so it stays inside the cell. With a
    // height of 80 it is 20 high, and its top is at 60 for 0, 30 for 0.5 and 0 for 1.
    valueArea = { 0.0f, (h - markerHeight) * (1.0f - v), w, markerHeight };
    g.setColour (trackColourAt (trackColours, ci).withMultipliedAlpha (a));
    g.fillRect (valueArea);

    g.setColour (trackColourAt (trackTextColours, ci));
    g.setFont (BWFonts::getSansFont (0.2f * h, 0.1f));
    g.drawFittedText (text, valueArea.toNearestInt(), juce::Justification::centred, 1);
}

void BWTrackStepView::paintPitch (juce::Graphics& g, const BWTrackBase::Step& s, int ci, float a, juce::Colour e)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // This lane has no marker, and an empty rectangle contains no point to hit.
    valueArea = {};
    // A lock multiplies the opacity already set, so a locked step out of range ends at 0.28.
    g.fillAll (s.lock != 0 ? e.withMultipliedAlpha (0.7f) : e);

    const auto t = (s.active != 0 ? trackColourAt (trackTextColours, ci) : trackColourAt (trackColours, ci))
                       .withMultipliedAlpha (a);
    g.setColour (t);
    g.setFont (BWFonts::getSansFont (0.2f * h, 0.1f));
    g.drawFittedText (pitchToNoteName (s.pitch), getLocalBounds(), juce::Justification::centred, 1);

    auto& res = BWResources::getInstance();
    // The arrows mirror each other: at a height of 200 they span 23 to 37 and 163 to 177.
    BWResources::fillDrawable (g, *res.getDrawable ("arrowwhiteup"), { 0.0f, 0.115f * h, w, 0.07f * h }, t);
    BWResources::fillDrawable (g, *res.getDrawable ("arrowwhitedown"), { 0.0f, 0.815f * h, w, 0.07f * h }, t);
}

void BWTrackStepView::paintSteps (juce::Graphics& g, const BWTrackBase::Step& s, int ci, juce::Colour fill)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (fill);

    if (s.lock != 0)
    {
        const auto c = s.active != 0 ? trackColourAt (trackTextColours, ci) : trackColourAt (trackColours, ci);
        BWResources::fillDrawable (g, *BWResources::getInstance().getDrawable ("lockblack"),
                                   { 0.0f, 0.4f * h, w, 0.2f * h }, c);
    }

    // Four steps make a beat and the beat number wraps at eight, so step 13 asks for beat 3.
    if (! track.isTripletMode() && track.getBeatDivision ((index / 4) & 7) == 3)
    {
        g.setColour (uiColour::stepDivider);
        // Whole pixels keep the lines sharp: a width of 40 puts them at 13 and 26.
        g.fillRect ((float) (int) (w / 3.0f), 0.0f, 1.0f, h);
        g.fillRect ((float) (int) (2.0f * w / 3.0f), 0.0f, 1.0f, h);
    }
}
