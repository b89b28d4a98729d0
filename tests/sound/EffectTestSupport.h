/*
 * Supplies settings, test signals and block-wise rendering for driving a single effect without a
 * chain. A test passes a slot element to the effect's setParameter, calls prepare, then sends a
 * sine through render, which overwrites it, and measures what comes out. The helpers keep no state
 * of their own between calls.
 */
#pragma once

#include "sound/BWProcessorBase.h"

#include <JuceHeader.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace fxtest
{
// A slot element of a type with the given attributes.
inline juce::XmlElement slot (int type, std::initializer_list<std::pair<const char*, juce::String>> attrs = {})
{
    juce::XmlElement e ("S");
    e.setAttribute ("SlotNum", 0);
    e.setAttribute ("type", type);
    // Set last, so a pair named "SlotNum" or "type" replaces the default above.
    for (const auto& [k, v] : attrs)
        e.setAttribute (k, v);
    return e;
}

inline void prepare (juce::AudioProcessor& fx, double rate, int block, int channels = 2)
{
    // JUCE's prepareToPlay does not store the channel counts and rate in the processor, so they
    // are set first.
    fx.setPlayConfigDetails (channels, channels, rate, block);
    fx.prepareToPlay (rate, block);
}

// Runs a whole buffer through an effect in blocks of the given size.
inline void render (juce::AudioProcessor& fx, juce::AudioBuffer<float>& audio, int block)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        const auto n = juce::jmin (block, audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        fx.processBlock (view, midi);
    }
}

// The same signal in every channel, starting at phase 0.
inline juce::AudioBuffer<float> sine (double frequency, double rate, int samples, int channels = 2,
                                      float amplitude = 0.5f)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i,
                         amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
    return b;
}

// Largest absolute value of a channel from a sample on.
inline float peakFrom (const juce::AudioBuffer<float>& b, int channel, int from)
{
    return b.getMagnitude (channel, from, b.getNumSamples() - from);
}

inline float rmsFrom (const juce::AudioBuffer<float>& b, int channel, int from)
{
    return b.getRMSLevel (channel, from, b.getNumSamples() - from);
}
}
