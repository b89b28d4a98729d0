#include "sound/BWAudioSource.h"

BWAudioSource::BWAudioSource (BWSampleBase* input) : juce::ResamplingAudioSource (input, false, 2)
{
    setResamplingRatio (1.0);
}

void BWAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    const auto ratio = getResamplingRatio();
    setResamplingRatio (maxPreparedRatio);
    juce::ResamplingAudioSource::prepareToPlay (samplesPerBlockExpected, sampleRate);
    setResamplingRatio (ratio > 0.0 ? ratio : 1.0);
}

void BWAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // A ratio of 0 would hold the first sample forever (a constant offset on the
    // output); such a hit lasts no time at all.
    if (getResamplingRatio() <= 0.0)
    {
        info.clearActiveBufferRegion();
        return;
    }

    juce::ResamplingAudioSource::getNextAudioBlock (info);

    auto& buffer = *info.buffer;
    if (buffer.hasBeenCleared())
        return;
    const float left = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
    const float right = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);
    if (buffer.getNumChannels() > 0 && left != 1.0f)
        buffer.applyGain (0, info.startSample, info.numSamples, left);
    if (buffer.getNumChannels() > 1 && right != 1.0f)
        buffer.applyGain (1, info.startSample, info.numSamples, right);
}
