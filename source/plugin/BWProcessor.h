#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "model/BWPlayhead.h"

#include <cstdint>

class BWPerformanceManager;

// The instrument's audio processor. So far it owns the transport and the manager,
// keeps the performance flags and answers the host's state calls; bus layout and
// block processing join it with the processor's own work.
class BWProcessor : public juce::AudioProcessor
{
public:
    BWProcessor();
    ~BWProcessor() override;

    // Host state: the "bwst" stream of the manager's state in host form.
    void getStateInformation (juce::MemoryBlock& destData) override;
    // Never throws: a state that cannot be read leaves the instance as it was.
    void setStateInformation (const void* data, int sizeInBytes) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    const juce::String getName() const override { return "Tamborix 4"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    BWPlayhead playhead { *this };
    // Written only by the performance engine, each write under flagLock; read
    // without it by the block, the keyboard view and snapshot captures.
    juce::CriticalSection flagLock;
    uint8_t cueFlags[8] {};
    uint8_t soloFlags[9] {};
    BWPerformanceManager* performanceManager = nullptr;
    BWManager manager { *this, playhead };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWProcessor)
};
