#pragma once

#include <JuceHeader.h>

#include "engine/BWProcessor.h"
#include "support/TestSupport.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class BWPresetManager;

namespace tamborix::test
{
// The host's transport as a plug-in host reports it.
struct SyntheticPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! answers)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        if (givesTime)
            info.setTimeInSamples (position);
        info.setPpqPosition ((double) position / sampleRate * bpm / 60.0);
        return info;
    }

    bool answers = true;
    bool givesTime = true;
    bool playing = true;
    double bpm = 120.0;
    int64_t position = 0;
    double sampleRate = 48000.0;
};

struct MidiEvent
{
    int64_t position;
    std::vector<uint8_t> bytes;
    bool operator== (const MidiEvent&) const = default;
};

struct Rendered
{
    juce::AudioBuffer<float> audio;
    std::vector<MidiEvent> midi;
};

// A processor driven block by block as a host drives it: its own play head, the
// callback lock held around each block, MIDI in at absolute sample positions.
// Removes, when it goes, the preset library a test filled. A new instance dices its
// first kit from the library it finds, so the tests after it in the same program
// would otherwise start from a drawn pattern instead of the empty one a fresh home gives.
struct PresetLibraryRemover
{
    PresetLibraryRemover() = default;
    PresetLibraryRemover (const PresetLibraryRemover&) = delete;
    PresetLibraryRemover& operator= (const PresetLibraryRemover&) = delete;
    ~PresetLibraryRemover();
};

struct Host
{
    explicit Host (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3);
    ~Host();

    BWProcessor& operator*() { return *processor; }
    BWProcessor* operator->() { return processor.get(); }

    void prepare (double rate = 48000.0, int maxBlock = 1024);
    // Renders `total` samples in blocks whose sizes cycle through `blockSizes`; the
    // play head advances while it plays. MIDI events are given at absolute positions
    // from the start of this call.
    Rendered render (int total, const std::vector<int>& blockSizes, const std::vector<MidiEvent>& midiIn = {});
    juce::MemoryBlock state();

    std::unique_ptr<BWProcessor> processor;
    SyntheticPlayHead playHead;
    double sampleRate = 48000.0;
    int maxBlock = 1024;
};

// A WAV file of a short decaying tone, different for every seed.
juce::File writeToneSample (const juce::File& folder, const juce::String& name, int length, float level, int seed);
// Loads the file into the track and waits for the load to finish.
bool loadSample (BWProcessor& processor, int track, const juce::File& file);
bool waitForSample (BWProcessor& processor, int track, int timeoutMs = 5000);
// Installs the factory soundset from the pack file through the factory download, as
// a user does; false when it did not finish or did not install.
bool installFactorySoundset (BWPresetManager& presets, const juce::File& pack);
// Activates the given steps of a track.
void activateSteps (BWProcessor& processor, int track, std::initializer_list<int> steps);

// Values for the 84 host parameters as a validator writes them: any value for the
// faders, 0 or 1 for the switches. With `final` a muted track is never also soloed,
// so the model ends the same whatever order a host delivers them in.
std::array<float, 84> randomParameterValues (juce::Random& random, bool final);
// Expects the model to hold the values last written to the faders and switches.
void expectModelHolds (BWManager& manager, const std::array<float, 84>& values);

std::vector<MidiEvent> noteOnsOf (const std::vector<MidiEvent>& events);
float peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int length);
// Largest difference between two channels of two buffers over a range.
float maxDifference (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB,
                     int start, int length);
}
