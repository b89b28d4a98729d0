#pragma once

#include <JuceHeader.h>

#include "foundation/zib_ListenerList.h"
#include "manager/BWManager.h"
#include "model/BWPlayhead.h"
#include "sound/BWNoteGate.h"

#include <array>
#include <atomic>
#include <cstdint>

// The instrument's audio processor: one per plug-in instance and one in the
// standalone program. Owns the transport and the model, declares the buses, renders
// the blocks and answers the host's state calls.
class BWProcessor : public juce::AudioProcessor
{
public:
    BWProcessor();
    ~BWProcessor() override;

    const juce::String getName() const override { return "Tamborix 4"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }

    // The editor is a view, above this layer: it is made by the factory that the top
    // layer (plug-in, standalone program, test program) installs before it makes a
    // processor. Without one the processor has no editor (a headless render).
    using EditorFactory = juce::AudioProcessorEditor* (*) (BWProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // The host state: "bwst" and the instance state tree.
    void getStateInformation (juce::MemoryBlock& destData) override;
    // Never lets an error reach the host. A state that cannot be read leaves the
    // instance as it was.
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    void reset() override {}
    void memoryWarningReceived() override {}

    // Wrapper types whose hosts take the tracks' MIDI: VST, VST3, AUv3, AAX.
    bool isMidiOutBuild() const noexcept;

    static BusesProperties makeBusesProperties();

    BWPlayhead playhead { *this };
    BWManager manager { *this, playhead };

    // Peak of the main output of the last non-empty block, left and right.
    std::atomic<float> outputLevels[2] { 0.0f, 0.0f };

    // True while a preset preview sounds: the transport then runs on its own
    // clock whatever the host does. Safe on the audio thread.
    bool presetPreviewRunning() const;

    // Whether the last block rested: transport stopped, nothing sounding (every tail
    // below -120 dBFS) and nothing pending, so that it cost a clear and a check. The
    // first block that has anything to do renders in full again. Any thread.
    bool isResting() const noexcept { return resting.load (std::memory_order_relaxed); }
    // Off, every block renders in full (a reference to compare with). Set before playing.
    bool restAllowed = true;
    // Told, on the message thread, when a block renders again after resting: views that
    // stopped polling levels while nothing could change start again.
    struct RestListener
    {
        virtual ~RestListener() = default;
        virtual void restEnded() = 0;
    };
    zib::ListenerList<RestListener> restListeners { 64 };

private:
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples);
    // After a rendered block: whether the instance may rest from the next one.
    void updateRest (int numSamples);
    // Before a block while resting: whether it may rest on.
    bool restHolds (const juce::MidiBuffer& midi);
    bool nothingPlays() const;
    void syncWithHostPlayHead();
    void mixTrackInto (juce::AudioBuffer<float>& destination, int destinationChannels, int start, int count);
    void renderTracks (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& mainBus, juce::MidiBuffer& midi,
                       int start, int count, int numSamples);
    void finishMaster (juce::AudioBuffer<float>& mainBus, int count, int numSamples);
    void handlePanic (juce::MidiBuffer& midi, int numSamples);
    void applyQuantisedPerformanceEvents (int numSamples, int64_t positionAfterBlock);
    // The channels of output bus `bus` inside the host's buffer (fewer, or none, when
    // the host hands over fewer channels than the layout has).
    juce::AudioBuffer<float> busView (juce::AudioBuffer<float>& buffer, int bus);

    juce::AudioBuffer<float> scratch;
    juce::AudioBuffer<float> scratchView;
    juce::MidiBuffer incomingMidi;
    juce::MidiBuffer emptyMidi;
    std::array<juce::MidiBuffer, 8> trackMidi;
    BWNoteGate masterGate;
    const bool wrapperIsAUv3;
    float previousMasterGain = 1.0f;
    // Set when the host answered this block's position request with a position.
    bool positionFromHost = false;
    std::atomic<bool> resting { false };
    // The blocks may rest from the next one on (audio thread).
    bool restReady = false;
    // Samples rendered since the transport stopped with nothing playing (audio thread).
    int64_t quietRun = 0;
    uint64_t restMasterHash = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWProcessor)
};
