#pragma once

#include <JuceHeader.h>

#include "model/BWTrack.h"

#include <cstdint>

// The text of a pan value: "L50", "C", "R12".
juce::String panValueToText (int8_t pan);

// The note name of a MIDI pitch: "C3" for 60, "C-2" for 0.
juce::String pitchToNoteName (int pitch);

// One step cell of a track row: draws the step in the current lane with its
// value, lock, the track's colour and the playing highlight. The row does all
// the editing, so the cell lets every click through to it.
class BWTrackStepView : public juce::Component
{
public:
    BWTrackStepView (BWTrack& track, uint8_t index);

    void paint (juce::Graphics&) override;

    // The colour of the step itself (before the playing highlight).
    juce::Colour getStepColour() const;
    juce::Colour getStepColour (const BWTrackBase::Step&) const;
    // White mixed a quarter of the way toward the colour, opaque.
    static juce::Colour playingColour (juce::Colour stepColour);

    BWTrack& track;
    const uint8_t index;
    bool inRange = true;
    bool sampleLoaded = false;
    bool playing = false;
    BWSequencerMode lane = BWSequencerMode_Steps;
    bool flamView = false;
    // The value marker of the last paint; the row's double-click reset hits it.
    juce::Rectangle<float> valueArea;

private:
    void paintValue (juce::Graphics&, const BWTrackBase::Step&, int colourIndex, float alpha);
    void paintPitch (juce::Graphics&, const BWTrackBase::Step&, int colourIndex, float alpha, juce::Colour stepColour);
    void paintSteps (juce::Graphics&, const BWTrackBase::Step&, int colourIndex, juce::Colour stepColour);
};
