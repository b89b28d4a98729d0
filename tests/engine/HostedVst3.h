#pragma once

#include "EngineTestSupport.h"

#include <memory>
#include <vector>

namespace tamborix::test
{
// The built VST3 bundle's folder.
juce::File vst3Bundle();

// A plug-in instance from the bundle, played through JUCE's own VST3 hosting.
struct HostedVst3
{
    juce::AudioBuffer<float> render (int total, int blockSize, std::vector<MidiEvent>* midiOut = nullptr);

    // Plays from the start of the pattern until the tracks sound (their samples load
    // in the background after a state was set).
    bool waitUntilSounding();

    // Loads the bundle's one plug-in, prepared for blocks of up to maxBlock and
    // following the synthetic transport; what went wrong, or empty.
    juce::String load (int maxBlock);

    // Our 84 parameters among the wrapper's own, in our index order (found by name);
    // empty when one is missing.
    std::vector<juce::AudioProcessorParameter*> ourParameters() const;

    std::unique_ptr<juce::AudioPluginInstance> instance;
    SyntheticPlayHead playHead;
};

// Our state as the VST3 host keeps it, and back.
juce::MemoryBlock asHostedState (const juce::MemoryBlock& componentState);
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostedState);
}
