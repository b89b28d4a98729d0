#pragma once

#include "sound/BWSampleBase.h"

#include <JuceHeader.h>

// A track's pitched voice: resamples the sample by the ratio (input samples per
// output sample; 1 plays the file at its own rate) and applies a voice gain and
// a balance pan. Always renders into a two-channel buffer.
class BWAudioSource : public juce::ResamplingAudioSource
{
public:
    explicit BWAudioSource (BWSampleBase* input);

    // Sizes the resampler for the highest ratio a hit can ask for, so that pitching
    // up does not grow buffers on the audio thread.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

    static constexpr double maxPreparedRatio = 16.0;

    float gain = 1.0f;
    float pan = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWAudioSource)
};
