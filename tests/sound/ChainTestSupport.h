#pragma once

// What the effect chain tests share: a manager reference the chains never use, one
// transport for their delays, and the largest sample difference of two buffers.
#include "model/BWPlayhead.h"
#include "sound/BWProcessorBase.h"

#include <JuceHeader.h>

#include <cmath>
#include <cstddef>

class BWManager;

namespace fxtest
{
// Only the delay reaches the manager (for its playhead). The chains in these tests
// build their delays on testPlayhead() and never touch the manager, so they are
// given a reference that is never used.
inline BWManager& unusedManager()
{
    alignas (std::max_align_t) static unsigned char storage[64] {};
    return *reinterpret_cast<BWManager*> (storage);
}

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
