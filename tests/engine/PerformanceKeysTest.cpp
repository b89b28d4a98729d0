// Performance keys played as a musician plays them: MIDI notes from the host reach
// the processor, its zones press the performance keys, and what sounds changes on
// the buses — at once, or at the next sixteenth note in quantised mode.
#include "EngineTestSupport.h"

#include "manager/BWPerformanceManager.h"
#include "sound/BWStateText.h"
#include "sound/BWAudioProcessorGraph.h"
#include "sound/BWEffectType.h"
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
constexpr int fade = 2400; // the 50 ms gain ramp of a track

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

    BWPerformanceManager& engine() { return host->manager.getPerformanceManager(); }
    uint8_t solo (int i)
    {
        const juce::ScopedLock sl (host->manager.getPerformanceFlags().flagLock);
        return host->manager.getPerformanceFlags().soloFlags[i];
    }
    uint8_t cue (int i)
    {
        const juce::ScopedLock sl (host->manager.getPerformanceFlags().flagLock);
        return host->manager.getPerformanceFlags().cueFlags[i];
    }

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
    EXPECT_LT (peak (r.audio, 0, 1440 + fade, 30000 - 1440 - fade),
               peak (ref.audio, 0, 1440 + fade, 30000 - 1440 - fade));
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

// Without hold a cue lasts as long as its key: a key held down past the end of its
// sample keeps its cue, and in performance mode keeps the transport running.
TEST (PerformanceKeys, ACueKeyHeldDownOutlivesItsSampleWithoutHold)
{
    struct SampleEnds : BWTrack::Listener
    {
        void sampleFinished (uint8_t) override { ++count; }
        int count = 0;
    } ends;
    Stage stage;
    auto& clap = *stage.host->manager.getTrack (2);
    clap.addListener (&ends);
    stage.host->playhead.setPerformanceMode (true);

    // Key 12 starts the transport and is let go; the cue key stays down.
    stage.host.render (2 * block, { block },
                       { noteOn (10, cueNote (2)), noteOn (20, soloNote (-1)), noteOff (block + 20, soloNote (-1)) });
    ASSERT_TRUE (stage.host->playhead.playing);
    // Far past the 4000-sample clap.
    stage.host.render (20 * block, { block });
    flushMessages();
    EXPECT_EQ (ends.count, 0);
    EXPECT_EQ (stage.cue (2), 1);
    EXPECT_TRUE (stage.engine().isKeyHeld (2));
    EXPECT_TRUE (stage.host->playhead.playing);

    // Its release ends the cue and, as the last key, the pattern.
    stage.host.render (block, { block }, { noteOff (10, cueNote (2)) });
    EXPECT_EQ (stage.cue (2), 0);
    EXPECT_EQ (stage.engine().getNumHeldKeys(), 0);
    EXPECT_FALSE (stage.host->playhead.playing);

    // With hold the end of the sample is announced and ends the cue.
    stage.engine().setHoldCue (true);
    stage.host.render (2 * block, { block }, { noteOn (10, cueNote (2)), noteOff (block, cueNote (2)) });
    stage.host.render (12 * block, { block });
    ASSERT_TRUE (pumpUntil ([&] { return stage.cue (2) == 0; }));
    EXPECT_GE (ends.count, 1);
    clap.removeListener (&ends);
}

// From a real audio thread: snapshot keys store and recall the instance, and a
// quantised recall lands at its boundary.
TEST (PerformanceKeys, SnapshotKeysFromTheAudioThreadStoreAndRecallTheInstance)
{
    Stage stage;
    auto& track = *stage.host->manager.getTrack (3);
    auto& actions = stage.host->manager.getActionManager();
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
    ASSERT_TRUE (pumpUntil ([&] { return track.getStep (5).active != 0 && track.getStep (9).active == 0; }));
    EXPECT_EQ (stage.engine().getCurrentSlot(), 4);
    renderOnAudioThread (block, { noteOff (0, snapshotNote (4)) });
    ASSERT_TRUE (pumpUntil ([&] { return stage.engine().getCurrentSlot() == -1; }));

    // Quantised: the recall waits for the boundary and is applied there.
    track.setStepActive (5, false);
    stage.engine().setQuantMode (true);
    stage.host.playHead.position = 7000;
    renderOnAudioThread (block, {});
    renderOnAudioThread (block, { noteOn (0, snapshotNote (4)) });
    flushMessages();
    EXPECT_EQ (stage.engine().getPendingSlot(), 4);
    EXPECT_EQ (track.getStep (5).active, 0);
    stage.host.playHead.position = 11000;
    renderOnAudioThread (2 * block, {});
    ASSERT_TRUE (pumpUntil ([&] { return track.getStep (5).active != 0; }));
    EXPECT_EQ (stage.engine().getCurrentSlot(), 4);
    EXPECT_EQ (stage.engine().getPendingSlot(), BWPerformanceManager::noPendingSlot);
}

// Renders on an audio thread of its own while this (the message) thread waits for it
// and delivers nothing: what the keys do must happen inside the blocks. Returns the
// audio and the allocations the blocks made.
std::pair<Rendered, long> renderWhileMessageThreadBusy (Host& host, int total, const std::vector<MidiEvent>& midiIn)
{
    const int channels = host->getTotalNumOutputChannels();
    Rendered rendered;
    rendered.audio.setSize (channels, total);
    rendered.audio.clear();
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    long allocations = 0;
    std::thread audio ([&] {
        for (int done = 0; done < total; done += block)
        {
            const int n = std::min (block, total - done);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, n);
            midi.clear();
            for (const auto& e : midiIn)
                if (e.position >= done && e.position < done + n)
                    midi.addEvent (e.bytes.data(), (int) e.bytes.size(), (int) (e.position - done));
            {
                AllocationCounter counter;
                const juce::ScopedLock sl (host->getCallbackLock());
                host->processBlock (view, midi);
                allocations += counter.count();
            }
            for (int c = 0; c < channels; ++c)
                rendered.audio.copyFrom (c, done, view, c, 0, n);
            if (host.playHead.playing)
                host.playHead.position += n;
        }
    });
    audio.join();
    return { std::move (rendered), allocations };
}

// The case: in performance mode a recall and the release of the only held
// sequencer key wait for the same sixteenth. The recall comes first, so its key is
// down when the release is applied and the pattern plays on, now with the recalled
// track; all of it in the block at the boundary, with no help from the message thread.
TEST (PerformanceKeys, AQuantisedRecallSoundsAtItsBoundaryBeforeTheKeysQueuedWithIt)
{
    Stage stage;
    auto& actions = stage.host->manager.getActionManager();
    auto& clap = *stage.host->manager.getTrack (2);
    stage.host->playhead.setPerformanceMode (true);
    // Slot 4 has the clap on every sixteenth; the live kit has it silent.
    activateSteps (*stage.host, 2, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
    actions.saveSnapshot (4);
    for (uint8_t s = 0; s < 16; ++s)
        clap.setStepActive (s, false);
    stage.engine().setQuantMode (true);
    flushMessages();

    // Key 12 starts the pattern at 0; the snapshot key and the release of key 12
    // both arrive within the second sixteenth, so both wait for 12000.
    const auto [r, allocations] = renderWhileMessageThreadBusy (
        stage.host, 24000,
        { noteOn (0, soloNote (-1)), noteOn (7000, snapshotNote (4)), noteOff (7100, soloNote (-1)) });

    EXPECT_EQ (peak (r.audio, trackLeft (2), 0, 12000), 0.0f);
    EXPECT_GT (peak (r.audio, trackLeft (2), 12000, 3000), 0.1f);
    EXPECT_GT (peak (r.audio, trackLeft (2), 18000, 3000), 0.1f);
    // The transport runs on: the recalled snapshot's key is down.
    EXPECT_GT (peak (r.audio, trackLeft (0), 18000, 3000), 0.1f);
    EXPECT_TRUE (stage.host->playhead.playing);
    EXPECT_EQ (stage.engine().getCurrentSlot(), 4);
    EXPECT_FALSE (stage.engine().isKeyHeld (12));
    if (allocationCountingAvailable())
    {
        EXPECT_EQ (allocations, 0);
    }

    // The views hear of it once the message thread runs.
    flushMessages();
    EXPECT_EQ (actions.getCurrentSnapshot(), 4);
}

// Stores and recalls from MIDI while the message thread is busy, with effect chains:
// the store is a snapshot at once and its chains' text follows on the message
// thread; the recall swaps in the stored chain within its block.
TEST (PerformanceKeys, SnapshotKeysStoreAndRecallEffectChainsWithinTheirBlocks)
{
    Stage stage;
    auto& actions = stage.host->manager.getActionManager();
    auto& chain = *stage.host->manager.getTrack (0)->effects;
    chain.setSlotEffectType (0, BWEffectEQ, false);
    chain.setEffectParameter (0, "FREQUENCY_2", 2500.0f);
    const auto storedText = BWStateText::chainToText (&chain);
    activateSteps (*stage.host, 3, { 0, 5 });
    flushMessages();

    // Slot 7 is empty: the key stores.
    const auto stored = renderWhileMessageThreadBusy (
        stage.host, block, { noteOn (0, snapshotNote (7)), noteOff (100, snapshotNote (7)) });
    EXPECT_TRUE (actions.isSnapshotFilled (7));
    EXPECT_EQ (actions.getSnapshot (7).tracks[3].steps[5].active, 1);
    flushMessages();
    EXPECT_EQ (actions.getSnapshot (7).tracks[0].effects, storedText);

    // Another effect and pattern, then the recall: both are back when the block ends.
    chain.setSlotEffectType (0, BWEffectDelay, false);
    stage.host->manager.getTrack (3)->setStepActive (5, false);
    flushMessages();
    const auto recalled = renderWhileMessageThreadBusy (stage.host, block, { noteOn (10, snapshotNote (7)) });
    EXPECT_EQ (chain.getSlotType (0), BWEffectEQ);
    EXPECT_EQ (BWStateText::chainToText (&chain), storedText);
    if (allocationCountingAvailable())
    {
        EXPECT_EQ (stored.second, 0);
        EXPECT_EQ (recalled.second, 0);
    }
    EXPECT_EQ (stage.host->manager.getTrack (3)->getStep (5).active, 1);
    EXPECT_EQ (stage.engine().getCurrentSlot(), 7);

    // Released and recalled again after another change: the chain it left is back in
    // the stock, so the second recall swaps as well.
    renderWhileMessageThreadBusy (stage.host, block, { noteOff (10, snapshotNote (7)) });
    flushMessages();
    chain.setSlotEffectType (1, BWEffectReverb, false);
    flushMessages();
    renderWhileMessageThreadBusy (stage.host, block, { noteOn (10, snapshotNote (7)) });
    EXPECT_EQ (chain.getSlotType (0), BWEffectEQ);
    EXPECT_EQ (chain.getSlotType (1), BWEffectEmpty);
    flushMessages();
    EXPECT_EQ (actions.getCurrentSnapshot(), 7);
}

// Keys from the host's MIDI land on the audio thread: cueing, soloing, holding and
// queueing them allocates nothing there once each key has been used.
TEST (PerformanceKeys, KeysOnTheAudioThreadAllocateNothing)
{
    if (! allocationCountingAvailable())
    {
        GTEST_SKIP() << "no allocation counting in this build";
    }
    Stage stage;
    juce::AudioBuffer<float> buffer (stage.host->getTotalNumOutputChannels(), block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const int notes[] = { cueNote (0),   cueNote (1),  cueNote (2),  cueNote (3),
                          soloNote (-1), soloNote (0), soloNote (1), soloNote (2) };

    // Every key pressed and released, a round at a time, with one key per block.
    const auto run = [&] (int rounds) {
        long allocations = 0;
        for (int r = 0; r < rounds; ++r)
            for (int n = 0; n < 2 * (int) std::size (notes); ++n)
            {
                const int note = notes[(size_t) (n / 2)];
                midi.clear();
                midi.addEvent (n % 2 == 0 ? juce::MidiMessage::noteOn (1, note, (uint8_t) 100)
                                          : juce::MidiMessage::noteOff (1, note),
                               7);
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
        while (! pumpUntil ([&] { return allocations.load() >= 0; }, 1000))
        {
        }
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
