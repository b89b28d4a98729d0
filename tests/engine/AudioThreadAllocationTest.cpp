#include "EngineTestSupport.h"

#include "foundation/BWMidiCommands.h"
#include "model/BWPlayhead.h"
#include "manager/BWPerformanceManager.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"
#include "sound/BWEffectType.h"
#include "sound/AllocationCounter.h"
#include "support/FakeMidiDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace tamborix::test;

namespace
{
constexpr int blockSize = 512;

// What the renderer tells the message thread, counted where it arrives.
struct Arrivals
    : BWTrack::Listener
    , BWPlayhead::Listener
{
    void infinityCounterChanged (uint8_t, uint8_t) override { ++cycleStarts; }
    void sampleFinished (uint8_t) override { ++samplesFinished; }
    void tempoChanged (double) override { ++tempoChanges; }

    int cycleStarts = 0, samplesFinished = 0, tempoChanges = 0;
};

// Eight tracks with short samples on every other step, infinity on half of them: the
// samples end between hits, every cycle start is announced and some re-randomise, so
// the blocks keep telling the message thread things.
struct BusyKit
{
    BusyKit()
    {
        host->playhead.setSyncToHost (true);
        // Finished samples are announced only while a held cue waits for them.
        host->manager.getPerformanceManager().setHoldCue (true);
        for (int t = 0; t < 8; ++t)
        {
            EXPECT_TRUE (
                loadSample (*host, t, writeToneSample (dir.dir, "t" + juce::String (t), 900 + 150 * t, 0.4f, t + 1)));
            activateSteps (*host, t, { 0, 2, 4, 6, 8, 10, 12, 14 });
            auto& track = *host->manager.getTrack (t);
            track.setInfinity (t % 2 == 0);
            track.setInfinityTimes (2);
            track.addListener (&arrivals);
        }
        host->playhead.addListener (&arrivals);
        host.prepare (48000.0, blockSize);
        buffer.setSize (host->getTotalNumOutputChannels(), blockSize);
        midi.ensureSize (4096);
    }

    ~BusyKit()
    {
        flushMessages();
        host->playhead.removeListener (&arrivals);
        for (int t = 0; t < 8; ++t)
            host->manager.getTrack (t)->removeListener (&arrivals);
    }

    // Voices, tails and queues reach their working size in the first blocks.
    void warmUp()
    {
        flushMessages();
        for (int i = 0; i < 16; ++i)
        {
            block();
            flushMessages();
        }
    }

    // One block as the host's audio thread runs it, with the given MIDI in at its
    // start; returns the allocations it made.
    long block (int numSamples = blockSize, const std::vector<juce::MidiMessage>& in = {})
    {
        midi.clear();
        for (const auto& m : in)
            midi.addEvent (m, 0);
        AllocationCounter counter;
        {
            const juce::ScopedLock sl (host->getCallbackLock());
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, numSamples);
            host->processBlock (view, midi);
        }
        host.playHead.position += numSamples;
        return counter.count();
    }

    TempDir dir;
    Host host;
    Arrivals arrivals;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// Twelve seconds of audio: three cycles of the 32-step pattern at 120 bpm.
constexpr int measuredBlocks = 48000 * 12 / blockSize;
}

// A host's message thread empties its queue between blocks, which is when the toolkit's
// queue gives its storage back; what a block posts next must not allocate it again.
TEST (AudioThreadAllocations, BlocksAllocateNothingWhileTheMessageThreadDrainsBetweenThem)
{
    if (! allocationCountingAvailable())
    {
        GTEST_SKIP() << "no allocation counting in this build";
    }
    BusyKit kit;
    kit.warmUp();

    long allocations = 0;
    for (int b = 0; b < measuredBlocks; ++b)
    {
        allocations += kit.block();
        if (b % 8 == 7)
            flushMessages();
    }
    EXPECT_EQ (allocations, 0);

    // The renderer's news still arrives.
    flushMessages();
    EXPECT_GE (kit.arrivals.cycleStarts, 8 * 2);
    EXPECT_GE (kit.arrivals.samplesFinished, 8 * 20);
}

// As a host runs it: audio on its own thread, the host changing tempo now and then,
// and the message thread delivering at the same time.
TEST (AudioThreadAllocations, AnAudioThreadAllocatesNothingWhileTheMessageThreadRunsAlongside)
{
    if (! allocationCountingAvailable())
    {
        GTEST_SKIP() << "no allocation counting in this build";
    }
    BusyKit kit;
    kit.warmUp();

    std::atomic<long> allocations { 0 };
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        for (int b = 0; b < measuredBlocks; ++b)
        {
            if (b % 64 == 32)
                kit.host.playHead.bpm = kit.host.playHead.bpm == 120.0 ? 126.0 : 120.0;
            allocations += kit.block();
            // A few times real time, so the message thread keeps up as in a host.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        done = true;
    });
    pumpUntil ([&] { return done.load(); }, 60000);
    audio.join();

    EXPECT_EQ (allocations.load(), 0);
    flushMessages();
    EXPECT_GE (kit.arrivals.cycleStarts, 8 * 2);
    EXPECT_GE (kit.arrivals.samplesFinished, 8 * 20);
    EXPECT_GE (kit.arrivals.tempoChanges, measuredBlocks / 64 - 1);
}

// Hosts that split their blocks at automation points hand over a different size at
// nearly every callback; with two effects on every track and on the master, none of
// them allocates either.
TEST (AudioThreadAllocations, BlockSizesChangingEveryCallbackAllocateNothing)
{
    if (! allocationCountingAvailable())
    {
        GTEST_SKIP() << "no allocation counting in this build";
    }
    BusyKit kit;
    const int types[][2] = { { BWEffectReverb, BWEffectDelay },      { BWEffectEQ, BWEffectCompressor },
                             { BWEffectChorus, BWEffectLimiter },    { BWEffectPhaser, BWEffectLoFi },
                             { BWEffectFilter, BWEffectDistortion }, { BWEffectNoise, BWEffectEQ },
                             { BWEffectDelay, BWEffectFilter },      { BWEffectCompressor, BWEffectReverb } };
    for (int t = 0; t < 8; ++t)
        for (juce::uint8 s = 0; s < 2; ++s)
            kit.host->manager.getTrack (t)->effects->setSlotEffectType (s, (juce::uint8) types[t][s], false);
    kit.host->manager.getMasterChain()->setSlotEffectType (0, BWEffectCompressor, false);
    kit.host->manager.getMasterChain()->setSlotEffectType (1, BWEffectReverb, false);

    const int sizes[] = { 1, 17, 64, 441, 512, 100, 7 };
    for (int b = 0; b < 64; ++b)
    {
        kit.block (sizes[b % 7]);
        flushMessages();
    }

    long allocations = 0;
    for (int b = 0; b < measuredBlocks; ++b)
    {
        allocations += kit.block (sizes[b % 7]);
        if (b % 8 == 7)
            flushMessages();
    }
    EXPECT_EQ (allocations, 0);
    flushMessages();
    EXPECT_GE (kit.arrivals.samplesFinished, 8 * 5);
}

// A host automating every parameter from its audio thread, between the blocks as the
// plug-in wrappers deliver it: faders, switches, randomise triggers and temporary
// randomisation. The randomisations run on the message thread, and the audio thread
// allocates nothing for any of it.
TEST (AudioThreadAllocations, HostAutomationOfEveryParameterOnTheAudioThreadAllocatesNothing)
{
    if (! allocationCountingAvailable())
    {
        GTEST_SKIP() << "no allocation counting in this build";
    }
    BusyKit kit;
    kit.host->manager.setDiceMode (BWDiceMode_Remix);
    kit.warmUp();
    const auto& params = kit.host->getParameters();

    const auto automate = [&] (int b) {
        AllocationCounter counter;
        const float pulse = (b / 4) % 2 == 0 ? 0.0f : 1.0f;
        for (int i = 0; i < params.size(); ++i)
        {
            const bool isSwitch = params[i]->isBoolean();
            params[i]->setValue (isSwitch ? pulse : std::fmod (0.37f * (float) i + 0.011f * (float) b, 1.0f));
        }
        return counter.count();
    };

    // From an empty history: the ring's head alone can come back to where it was.
    kit.host->manager.getActionManager().reset();
    ASSERT_FALSE (kit.host->manager.getActionManager().canUndo());
    std::atomic<long> allocations { 0 };
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        for (int b = 0; b < 64 + measuredBlocks / 4; ++b)
        {
            const long a = automate (b) + kit.block();
            if (b >= 64)
                allocations += a;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        done = true;
    });
    pumpUntil ([&] { return done.load(); }, 60000);
    audio.join();
    flushMessages();

    EXPECT_EQ (allocations.load(), 0);
    // The triggers did randomise, on the message thread, each as an undo step.
    EXPECT_TRUE (kit.host->manager.getActionManager().canUndo());
}

// Tracks sending to MIDI devices: the block only queues their notes, our sender thread
// delivers them, so the block still allocates nothing and the notes still arrive.
TEST (AudioThreadAllocations, TracksWithMidiOutputsAllocateNothingAndTheirNotesArrive)
{
    if (! allocationCountingAvailable())
    {
        GTEST_SKIP() << "no allocation counting in this build";
    }
    auto devices = std::make_shared<FakeMidiDevices>();
    devices->setOutputs ({ "Synth A" });
    BWMidiDevices::setDefault (devices);
    {
        BusyKit kit;
        auto& midi = kit.host->manager.getMidiManager();
        midi.refreshDevices();
        for (uint8_t t = 0; t < 8; t += 2)
            midi.setTrackMidiOutput (t, 1);
        ASSERT_EQ (devices->opened().size(), 4u);
        kit.warmUp();

        long allocations = 0;
        for (int b = 0; b < measuredBlocks; ++b)
        {
            allocations += kit.block();
            if (b % 8 == 7)
                flushMessages();
        }
        // A panic goes the same way.
        midi.requestPanic();
        allocations += kit.block();
        EXPECT_EQ (allocations, 0);

        // Every opened device gets note-ons on its track's channel and the panic.
        for (size_t d = 0; d < 4; ++d)
        {
            const int channel = midi.getOutputChannel ((int) d * 2) == 0 ? 1 : midi.getOutputChannel ((int) d * 2);
            EXPECT_TRUE (pumpUntil (
                [&] {
                    const auto sent = devices->sentTo (d);
                    return std::any_of (sent.begin(), sent.end(),
                                        [] (const juce::MidiMessage& m) { return m.isAllNotesOff(); });
                },
                5000))
                << "device " << d;
            int noteOns = 0;
            for (const auto& m : devices->sentTo (d))
                if (m.isNoteOn())
                {
                    ++noteOns;
                    EXPECT_EQ (m.getChannel(), channel);
                }
            EXPECT_GE (noteOns, 8 * 2) << "device " << d;
        }
    }
    BWMidiDevices::setDefault (nullptr);
}

// Every learnable command on a controller of its own, moved from the host's audio
// thread while the kit plays and the message thread catches up between blocks: the
// light commands edit the model in the block, the others are handed to the message
// thread, and the blocks allocate nothing for any of them.
TEST (AudioThreadAllocations, EveryMidiLearnCommandAllocatesNothingOnTheAudioThread)
{
    if (! allocationCountingAvailable())
    {
        GTEST_SKIP() << "no allocation counting in this build";
    }
    BusyKit kit;
    auto& m = kit.host->manager;
    m.setDiceMode (BWDiceMode_Remix);
    m.getMidiLearnManager().removeAllMappings();
    for (size_t i = 0; i < (size_t) numMidiCommands; ++i)
        m.getMidiLearnManager().mappings[i].cc = (uint16_t) i;
    kit.warmUp();

    // Each block moves a quarter of the controllers, to values that switch, hold and
    // sweep; four rounds go through every command at every value.
    const int values[] = { 127, 0, 65, 64, 1, 100, 30 };
    const auto messagesFor = [&values] (int b) {
        std::vector<juce::MidiMessage> in;
        for (int i = b % 4; i < numMidiCommands; i += 4)
            in.push_back (juce::MidiMessage::controllerEvent (1, i, values[(size_t) ((b / 4 + i) % 7)]));
        return in;
    };

    constexpr int warmBlocks = 2 * 28;
    constexpr int totalBlocks = warmBlocks + 3 * 28;
    std::atomic<long> allocations { 0 };
    std::atomic<int> blocksDone { 0 }, flushed { 0 };
    std::thread audio ([&] {
        for (int b = 0; b < totalBlocks; ++b)
        {
            const auto in = messagesFor (b);
            while (flushed.load() < b)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            const long a = kit.block (blockSize, in);
            if (b >= warmBlocks)
                allocations += a;
            blocksDone = b + 1;
        }
    });
    for (int b = 0; b < totalBlocks; ++b)
    {
        ASSERT_TRUE (pumpUntil ([&] { return blocksDone.load() > b; }, 60000));
        flushMessages();
        flushed = b + 1;
    }
    audio.join();
    flushMessages();

    EXPECT_EQ (allocations.load(), 0);
    printAllocationTraces();
    // The handed-over commands did run: dice, lane dice and erases made undo steps.
    EXPECT_TRUE (m.getActionManager().canUndo());
}
