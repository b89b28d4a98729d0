#pragma once

#include <JuceHeader.h>

// Kind of effect in a chain slot. The values are stored in presets and states.
enum BWEffectType : juce::uint8
{
    BWEffectEmpty = 0,
    BWEffectReverb = 1,
    BWEffectDelay = 2,
    BWEffectEQ = 3,
    BWEffectFilter = 4,
    BWEffectDistortion = 5,
    BWEffectChorus = 6,
    BWEffectPhaser = 7,
    BWEffectLoFi = 8,
    BWEffectCompressor = 9,
    BWEffectLimiter = 10,
    BWEffectNoise = 11,
};

constexpr int numEffectTypes = 12; // including the empty slot
