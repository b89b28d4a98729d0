#pragma once

#include "EngineTestSupport.h"

#include <JuceHeader.h>

namespace tamborix::test
{
// A rich, valid instance for damage tests and fuzzing seeds: its own sample on
// every track (written into sampleFolder), each of the eleven effect types in
// some chain slot, patterns, mixes, locks and snapshots.
void makeRichInstance (Host& host, const juce::File& sampleFolder, uint32_t seed = 5);

// What a host does with a state it hands back: load it, render a block, save.
struct LoadOutcome
{
    bool finite = true; // every rendered sample is a finite number
    juce::MemoryBlock saved;
};
LoadOutcome loadRenderSave (Host& host, const void* data, size_t size, int samplesToRender = 2048);
}
