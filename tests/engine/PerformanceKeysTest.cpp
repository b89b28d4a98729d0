// Performance keys played as a musician plays them: MIDI notes from the host reach
// the processor, its zones press the performance keys, and what sounds changes on
// the buses — at once, or at the next sixteenth note in quantised mode.
#include "EngineTestSupport.h"

#include "manager/BWPerformanceManager.h"
#include "model/BWTrack.h"
#include "sound/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tamborix::test;

namespace
{
constexpr int sixteenth = 6000; // 120 bpm at 48 kHz
constexpr int block = 480;
constexpr int fade = 2400;      // the 50 ms gain ramp of a track

// Default zones: notes 36..47 are the sound keys, 48..59 the sequencer keys,
// 60..83 the snapshot keys.
constexpr int cueNote (int track) { return 36 + track; }
constexpr int soloNote (int track) { return 49 + track; }
constexpr int snapshotNote (int slot) { return 60 + slot; }

MidiEvent noteOn (int64_t position, int note) { return { position, { 0x90, (uint8_t) note, 100 } }; }
MidiEvent noteOff (int64_t position, int note) { return { position, { 0x80, (uint8_t) note, 0 } }; }

int trackLeft (int t) { return 2 + 2 * t; }

// Tracks 0 and 1 play on every sixteenth; track 2 has a sample and no pattern, so
// it sounds only when cued. The transport follows a playing host.
struct Stage
{
    Stage()
    {
        host->playhead.setSyncToHost (true);
        EXPECT_TRUE (loadSample (*host, 0, writeToneSample (dir.dir, "kick", 3000, 0.8f, 1)));
        EXPECT_TRUE (loadSample (*host, 1, writeToneSample (dir.dir, "hat", 1500, 0.5f, 4)));
        EXPECT_TRUE (loadSample (*host, 2, writeToneSample (dir.dir, "clap", 4000, 0.6f, 7)));
        activateSteps (*host, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
        activateSteps (*host, 1, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
        host.prepare (48000.0, 1024);
        // One stopped block so the ramps of a fresh instance are behind.
        host.playHead.playing = false;
        host.render (1024, { 1024 });
        host.playHead.playing = true;
        host.playHead.position = 0;
    }

    BWPerformanceManager& engine() { return host->manager.performanceManager; }
    uint8_t solo (int i) { const juce::ScopedLock sl (host->flagLock); return host->soloFlags[i]; }
    uint8_t cue (int i) { const juce::ScopedLock sl (host->flagLock); return host->cueFlags[i]; }

    TempDir dir;
    Host host;
};

// Renders [from, to) of a longer run whose MIDI is given at absolute positions.
Rendered renderSpan (Host& host, int64_t from, int64_t to, const std::vector<MidiEvent>& midi)
{
    std::vector<MidiEvent> shifted;
    for (const auto& e : midi)
        if (e.position >= from && e.position < to)
            shifted.push_back ({ e.position - from, e.bytes });
    return host.render ((int) (to - from), { block }, shifted);
}
} // namespace

//==============================================================================
TEST (PerformanceKeys, ZonesSoloAndCueTracksFromTheBlockTheNoteArrivesIn)
{
    Stage stage, reference;
    const std::vector<MidiEvent> midi = { noteOn (1500, soloNote (1)), noteOff (30000, soloNote (1)),
                                          noteOn (40100, cueNote (2)), noteOff (41000, cueNote (2)) };
    const int total = 48000;
    const auto r = stage.host.render (total, { block }, midi);
    const auto ref = reference.host.render (total, { block });

    // Before the key: the same as without it.
    EXPECT_EQ (maxDifference (r.audio, trackLeft (0), ref.audio, trackLeft (0), 0, 1440), 0.0f);
    // Track 1 alone: track 0 fades out from the start of the key's block, track 1 plays on.
    EXPECT_EQ (peak (r.audio, trackLeft (0), 1440 + fade, 30000 - 1440 - fade), 0.0f);
    EXPECT_EQ (maxDifference (r.audio, trackLeft (1), ref.audio, trackLeft (1), 0, 30000), 0.0f);
    // The main mix holds only track 1 meanwhile.
    EXPECT_LT (peak (r.audio, 0, 1440 + fade, 30000 - 1440 - fade), peak (ref.audio, 0, 1440 + fade, 30000 - 1440 - fade));
    // Released at 30000: track 0 is back for the hit at 36000.
    EXPECT_GT (peak (r.audio, trackLeft (0), 36000, 3000), 0.1f);
    EXPECT_EQ (stage.solo (2), 0);

    // Track 2 has no pattern: silent until its cue, then its sample once.
    EXPECT_EQ (peak (r.audio, trackLeft (2), 0, 39840), 0.0f);
    EXPECT_GT (peak (r.audio, trackLeft (2), 39840, 4000), 0.1f);
    EXPECT_EQ (peak (ref.audio, trackLeft (2), 0, total), 0.0f);
    // Released, without hold: the cue flag is gone.
    EXPECT_EQ (stage.cue (2), 0);
}

TEST (PerformanceKeys, QuantisedKeysWaitForTheNextSixteenthOfTheRunningTransport)
{
    Stage stage, reference;
    stage.engine().setQuantMode (true);
    const std::vector<MidiEvent> midi = { noteOn (1500, soloNote (1)), noteOff (7000, soloNote (1)),
                                          // pressed and released within one sixteenth: nothing happens
                                          noteOn (25000, soloNote (0)), noteOff (26000, soloNote (0)) };

    // The key waits: the flag is not set and nothing changes while the first
    // sixteenth runs.
    auto first = renderSpan (stage.host, 0, 5280, midi);
    auto refFirst = renderSpan (reference.host, 0, 5280, {});
    EXPECT_EQ (stage.solo (2), 0);
    ASSERT_EQ (stage.engine().getPendingEvents().size(), 1u);
    EXPECT_TRUE (stage.engine().getPendingEvents()[0].on);
    EXPECT_EQ (maxDifference (first.audio, trackLeft (0), refFirst.audio, trackLeft (0), 0, 5280), 0.0f);

    // Applied at the end of the block before the one that holds the boundary at 6000.
    renderSpan (stage.host, 5280, 5760, midi);
    EXPECT_EQ (stage.solo (2), 1);
    EXPECT_TRUE (stage.engine().getPendingEvents().empty());

    // Track 0's hit at 12000 is silent; the release at 7000 waits for 12000 too.
    auto rest = renderSpan (stage.host, 5760, 11040, midi);
    EXPECT_EQ (stage.solo (2), 1);
    EXPECT_EQ (peak (rest.audio, trackLeft (0), 5760 + fade - 5760, 11040 - 5760 - fade), 0.0f);
    renderSpan (stage.host, 11040, 11520, midi);
    EXPECT_EQ (stage.solo (2), 0);

    // Key 13 pressed and released between two boundaries cancels out.
    renderSpan (stage.host, 11520, 25440, midi);
    EXPECT_EQ (stage.engine().getPendingEvents().size(), 1u);
    renderSpan (stage.host, 25440, 26400, midi);
    EXPECT_TRUE (stage.engine().getPendingEvents().empty());
    renderSpan (stage.host, 26400, 36000, midi);
    EXPECT_EQ (stage.solo (1), 0);

    // Stopped, the transport lets keys through at once.
    stage.host.playHead.playing = false;
    renderSpan (stage.host, 0, block, { noteOn (100, soloNote (3)) });
    EXPECT_EQ (stage.solo (4), 1);
}

TEST (PerformanceKeys, AHeldCueEndsWhenItsSampleFinishes)
{
    Stage stage;
    stage.engine().setHoldCue (true);
    // Pressed and released at once: hold keeps the cue.
    auto r = stage.host.render (2 * block, { block }, { noteOn (10, cueNote (2)), noteOff (block + 10, cueNote (2)) });
    EXPECT_EQ (stage.cue (2), 1);
    EXPECT_TRUE (stage.engine().isKeyHeld (2));
    EXPECT_GT (peak (r.audio, trackLeft (2), 0, 2 * block), 0.1f);

    // The 4000-sample clap ends; the track tells the engine on the message thread.
    stage.host.render (12 * block, { block });
    ASSERT_TRUE (pumpUntil ([&] { return stage.cue (2) == 0; }));
    EXPECT_FALSE (stage.engine().isKeyHeld (2));
    EXPECT_EQ (stage.engine().getNumHeldKeys(), 0);
}

// From a real audio thread: snapshot keys store and recall on the message thread,
// and a quantised recall lands at its boundary.
TEST (PerformanceKeys, SnapshotKeysFromTheAudioThreadStoreAndRecallTheInstance)
{
    Stage stage;
    auto& track = *stage.host->manager.getTrack (3);
    auto& actions = stage.host->manager.actionManager;
    const auto renderOnAudioThread = [&] (int total, std::vector<MidiEvent> midi) {
        std::thread audio ([&] { stage.host.render (total, { block }, midi); });
        audio.join();
    };

    // An empty slot stores the live state (track 3: steps 0 and 5).
    activateSteps (*stage.host, 3, { 0, 5 });
    renderOnAudioThread (block, { noteOn (0, snapshotNote (4)), noteOff (100, snapshotNote (4)) });
    ASSERT_TRUE (pumpUntil ([&] { return actions.isSnapshotFilled (4); }));

    // Edit, then recall: the stored pattern is back.
    track.setStepActive (5, false);
    track.setStepActive (9, true);
    renderOnAudioThread (block, { noteOn (0, snapshotNote (4)) });
    ASSERT_TRUE (pumpUntil ([&] { return track.steps[5].active != 0 && track.steps[9].active == 0; }));
    EXPECT_EQ (stage.engine().getCurrentSlot(), 4);
    renderOnAudioThread (block, { noteOff (0, snapshotNote (4)) });
    ASSERT_TRUE (pumpUntil ([&] { return stage.engine().getCurrentSlot() == -1; }));

    // Quantised: the recall waits for the boundary, then the message thread applies it.
    track.setStepActive (5, false);
    stage.engine().setQuantMode (true);
    stage.host.playHead.position = 7000;
    renderOnAudioThread (block, { noteOn (0, snapshotNote (4)) });
    flushMessages();
    EXPECT_EQ (stage.engine().getPendingSlot(), 4);
    EXPECT_EQ (track.steps[5].active, 0);
    stage.host.playHead.position = 11000;
    renderOnAudioThread (2 * block, {});
    ASSERT_TRUE (pumpUntil ([&] { return track.steps[5].active != 0; }));
    EXPECT_EQ (stage.engine().getCurrentSlot(), 4);
    EXPECT_EQ (stage.engine().getPendingSlot(), BWPerformanceManager::noPendingSlot);
}

// Keys from the host's MIDI land on the audio thread: cueing, soloing, holding and
// queueing them allocates nothing there once each key has been used.
TEST (PerformanceKeys, KeysOnTheAudioThreadAllocateNothing)
{
    if (! allocationCountingAvailable())
        GTEST_SKIP() << "no allocation counting in this build";
    Stage stage;
    juce::AudioBuffer<float> buffer (stage.host->getTotalNumOutputChannels(), block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const int notes[] = { cueNote (0), cueNote (1), cueNote (2), cueNote (3), soloNote (-1), soloNote (0), soloNote (1), soloNote (2) };

    // Every key pressed and released, a round at a time, with one key per block.
    const auto run = [&] (int rounds) {
        long allocations = 0;
        for (int r = 0; r < rounds; ++r)
            for (int n = 0; n < 2 * (int) std::size (notes); ++n)
            {
                const int note = notes[(size_t) (n / 2)];
                midi.clear();
                midi.addEvent (n % 2 == 0 ? juce::MidiMessage::noteOn (1, note, (uint8_t) 100) : juce::MidiMessage::noteOff (1, note), 7);
                AllocationCounter counter;
                {
                    const juce::ScopedLock sl (stage.host->getCallbackLock());
                    stage.host->processBlock (buffer, midi);
                }
                stage.host.playHead.position += block;
                allocations += counter.count();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        return allocations;
    };

    // Each phase on an audio thread while this thread delivers messages, as in a host;
    // the options change here, between phases.
    const auto onAudioThread = [&] (int rounds) {
        std::atomic<long> allocations { -1 };
        std::thread audio ([&] { allocations = run (rounds); });
        while (! pumpUntil ([&] { return allocations.load() >= 0; }, 1000)) {}
        audio.join();
        flushMessages();
        return allocations.load();
    };

    onAudioThread (2); // the notification queues reach their working size
    long allocations = 0;
    for (bool quantised : { false, true, false })
    {
        stage.engine().setQuantMode (quantised);
        stage.engine().setHoldCue (quantised);
        allocations += onAudioThread (6);
    }

    EXPECT_EQ (allocations, 0);
    // The keys did what keys do: the last round left nothing held or waiting.
    EXPECT_EQ (stage.engine().getNumHeldKeys(), 0);
    EXPECT_FALSE (stage.engine().hasPendingWork());
}
