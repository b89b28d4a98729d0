#pragma once

// What the effect chain tests share: one transport for their chains and delays to
// follow, and the largest sample difference of two buffers.
#include "model/BWPlayhead.h"
#include "sound/BWProcessorBase.h"

#include <JuceHeader.h>

#include <cmath>
#include <cstddef>

namespace fxtest
{
inline BWPlayhead& testPlayhead()
{
    static BWProcessorBase processor;
    static BWPlayhead playhead (processor);
    return playhead;
}

inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float d = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            d = juce::jmax (d, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return d;
}
}
