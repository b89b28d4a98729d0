/*
 * Plays notes into a BWPerformanceManager and checks what it asks of its context and tells its
 * listener. A note sent through keyboardState reaches the engine before the call returns, so the
 * tests read the context's flags and call lists straight afterwards. The key number picks the
 * zone: 0 to 7 are cues, 12 to 20 solos and 24 to 47 snapshot slots. While quantising is on and
 * the transport plays, key events wait in a queue, and the tests call applyPendingEvents
 * themselves to mark the boundary.
 */
#include "PerformanceTestContext.h"
#include "sound/AllocationCounter.h"
#include "support/TestSupport.h"

#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zib::literals;
using tamborix::test::PerformanceTestContext;

namespace
{
// Keeps callbacks as counts or ordered lists. Actions are stored as int so that a test can compare
// them with plain numbers.
struct RecordingListener : BWPerformanceManager::Listener
{
    void snapshotCleared() override { ++cleared; }
    void snapshotActionChanged (BWSnapshotAction a) override { actions.push_back ((int) a); }
    void holdCueChanged (bool v) override { holdCue.push_back (v); }
    void quantModeChanged (bool v) override { quant.push_back (v); }
    void keysChanged() override { ++keys; }
    int cleared = 0, keys = 0;
    std::vector<int> actions;
    std::vector<bool> holdCue, quant;
};

class PerformanceEngine : public ::testing::Test
{
protected:
    PerformanceEngine() { engine.addListener (&listener); }
    // The listener is declared after the engine and so destroyed before it; it has to be taken off
    // while both still exist.
    ~PerformanceEngine() override { engine.removeListener (&listener); }

    void press (int key, float velocity = 1.0f) { engine.keyboardState.noteOn (1, key, velocity); }
    void release (int key) { engine.keyboardState.noteOff (1, key, 0.0f); }

    // Runs `fn` on a thread of its own, as the audio thread or a MIDI callback would.
    template <class Fn>
    static void onOtherThread (Fn&& fn)
    {
        // Joining before returning lets `fn` capture locals by reference and makes its writes
        // visible to the checks that follow.
        std::thread t (std::forward<Fn> (fn));
        t.join();
    }

    // Writes the slot directly, not through saveSnapshot, so no 's' call is counted. Solo index 3
    // belongs to key 15, as the solo keys start at 12. Flags already in the slot stay set.
    void fillSlot (int slot, std::initializer_list<int> cueKeys, std::initializer_list<int> soloIndexes)
    {
        auto& s = context.slots[slot];
        s.filled = true;
        for (int k : cueKeys)
            s.cue[k] = 1;
        for (int i : soloIndexes)
            s.solo[i] = 1;
    }

    PerformanceTestContext context;
    BWPerformanceManager engine { context };
    RecordingListener listener;
};
} // namespace

TEST_F (PerformanceEngine, EmptySlotStoresThenRecalls)
{
    // Key 29 is slot 5. The press finds it empty, so it stores at once and makes no slot current;
    // the release adds no second store.
    press (24 + 5);
    release (24 + 5);
    EXPECT_EQ (context.countCalls ('s'), 1);
    EXPECT_EQ (context.countCalls ('l'), 0);
    EXPECT_EQ (engine.getCurrentSlot(), -1);

    press (24 + 5);
    EXPECT_EQ (context.countCalls ('s'), 1);
    ASSERT_EQ (context.countCalls ('l'), 1);
    EXPECT_EQ (context.snapshotCalls.back().slot, 5);
    EXPECT_EQ (engine.getCurrentSlot(), 5);
    release (24 + 5);
    EXPECT_EQ (engine.getCurrentSlot(), -1);
}

TEST_F (PerformanceEngine, HeldKeysDecideBetweenStoreAndRecall)
{
    fillSlot (3, {}, {});

    // Sound key 2 held: the press stores into the filled slot.
    press (2);
    // The slot holds no flags beforehand, so a 1 in its cue[2] can come only from capturing the
    // live flags.
    press (24 + 3);
    EXPECT_EQ (context.countCalls ('s'), 1);
    EXPECT_EQ (context.countCalls ('l'), 0);
    EXPECT_EQ (context.slots[3].cue[2], 1) << "the capture saw the held cue";
    release (24 + 3);
    release (2);

    // Key 12 alone held: the press recalls.
    press (12);
    // Key 2 had to be released first, since a held sound key would turn this press into a second
    // store.
    press (24 + 3);
    EXPECT_EQ (context.countCalls ('s'), 1);
    EXPECT_EQ (context.countCalls ('l'), 1);
    EXPECT_EQ (engine.getCurrentSlot(), 3);
}

TEST_F (PerformanceEngine, RecallSetsSnapshotFlagsAndReleaseKeepsHeldKeys)
{
    fillSlot (0, { 1, 4 }, { 3 });
    press (12); // solo flag 0 held by its key (key 12 alone still recalls)
    // The recall adds to the live flags and does not replace them: solo 3 from the slot joins solo
    // 0 from key 12.
    press (24);
    EXPECT_EQ (context.countCalls ('l'), 1);
    EXPECT_EQ (context.cue[1], 1);
    EXPECT_EQ (context.cue[4], 1);
    EXPECT_EQ (context.solo[3], 1);
    EXPECT_EQ (context.solo[0], 1);

    release (24);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (context.cue[i], 0) << i;
    EXPECT_EQ (context.solo[3], 0);
    EXPECT_EQ (context.solo[0], 1) << "the held key stays";
}

TEST_F (PerformanceEngine, ReleasingARecalledSnapshotStoresEditsUnlessLocked)
{
    struct Case
    {
        bool modified, locked;
        int expectedStores;
    };
    for (const auto& c : { Case { true, false, 1 }, Case { true, true, 0 }, Case { false, false, 0 } })
    {
        PerformanceTestContext ctx;
        BWPerformanceManager eng (ctx);
        ctx.slots[7].filled = true;
        ctx.slots[7].locked = c.locked;
        eng.keyboardState.noteOn (1, 24 + 7, 1.0f);
        // Has to follow the press: the recall goes through loadSnapshot, which sets modified back
        // to false.
        ctx.modified = c.modified; // an edit while the key is down
        eng.keyboardState.noteOff (1, 24 + 7, 0.0f);
        EXPECT_EQ (ctx.countCalls ('s'), c.expectedStores) << c.modified << c.locked;
    }
}

TEST_F (PerformanceEngine, SoundKeyCuesTrackWithVelocity)
{
    press (3, 0.5f);
    EXPECT_EQ (context.cue[3], 1);
    ASSERT_EQ (context.previews.size(), 1u);
    EXPECT_TRUE (context.previews[0].previewed);
    EXPECT_EQ (context.previews[0].pitch, 60);
    EXPECT_FLOAT_EQ (context.previews[0].gain, 0.5f);
    ASSERT_EQ (context.keyEvents.size(), 1u);
    EXPECT_EQ (context.keyEvents[0].kind, 'c');

    release (3);
    EXPECT_EQ (context.cue[3], 0);
    EXPECT_FALSE (context.previews.back().previewed);
    EXPECT_FALSE (engine.isKeyHeld (3));
}

TEST_F (PerformanceEngine, HoldCueWithoutSampleEndsAtOnce)
{
    engine.setHoldCue (true);
    // Must be set before the press. A held cue ends when its sample finishes, which cannot happen
    // without a sample, so the engine drops the cue within the press itself.
    context.sampleLoaded[4] = false;
    press (4);
    EXPECT_EQ (context.cue[4], 0);
    EXPECT_FALSE (engine.isKeyHeld (4));

    // With a sample the cue stays after release until the sample finishes.
    press (5);
    release (5);
    EXPECT_EQ (context.cue[5], 1);
    EXPECT_TRUE (engine.isKeyHeld (5));
    engine.sampleFinished (5);
    EXPECT_EQ (context.cue[5], 0);
    EXPECT_FALSE (engine.isKeyHeld (5));
}

TEST_F (PerformanceEngine, HoldSoloSecondPressReleasesAndSwitchingOffReleasesKeysNoLongerDown)
{
    engine.setHoldSolo (true);
    press (15);
    release (15);
    EXPECT_EQ (context.solo[3], 1);
    press (15);
    EXPECT_EQ (context.solo[3], 0);
    release (15);

    // Key 16 (solo 4) is held only by the hold option, while key 17 (solo 5) is also physically
    // down. Switching hold off therefore drops solo 4 and keeps solo 5.
    press (16);
    release (16);
    press (17); // still down when hold goes off
    EXPECT_EQ (context.solo[4], 1);
    engine.setHoldSolo (false);
    EXPECT_EQ (context.solo[4], 0);
    EXPECT_EQ (context.solo[5], 1);
}

TEST_F (PerformanceEngine, PerformanceModeSequencerKeyStartsAndStopsTransport)
{
    context.performanceMode = true;
    press (12);
    EXPECT_TRUE (context.playing);
    ASSERT_EQ (context.playCalls.size(), 1u);
    release (12);
    EXPECT_FALSE (context.playing);

    // Outside performance mode keys leave the transport alone.
    context.performanceMode = false;
    context.playCalls.clear();
    press (12);
    release (12);
    EXPECT_TRUE (context.playCalls.empty());
}

TEST_F (PerformanceEngine, RetriggerRestartsOnRecallOnlyWhenRunningOnOwnClock)
{
    struct Case
    {
        bool retrigger, synced, performance;
        int restarts;
    };
    // A restart needs retrigger on and either no host sync or performance mode. Row two has
    // retrigger but follows the host, so 0; row three adds performance mode, so 1.
    for (const auto& c : { Case { true, false, false, 1 }, Case { true, true, false, 0 }, Case { true, true, true, 1 },
                           Case { false, false, false, 0 } })
    {
        PerformanceTestContext ctx;
        BWPerformanceManager eng (ctx);
        ctx.playing = true;
        ctx.syncedToHost = c.synced;
        ctx.performanceMode = c.performance;
        ctx.slots[2].filled = true;
        eng.setRetriggerMode (c.retrigger);
        eng.performNoteOn (24 + 2, 1.0f);
        EXPECT_EQ (ctx.restarts, c.restarts) << c.retrigger << c.synced << c.performance;
        EXPECT_EQ (ctx.playCalls.size(), (size_t) c.restarts);
    }
}

TEST_F (PerformanceEngine, QuantisedPressAndReleaseWithinOneSixteenthCancel)
{
    engine.setQuantMode (true);
    context.playing = true;

    press (2);
    EXPECT_EQ (engine.getPendingEvents().size(), 1u);
    EXPECT_EQ (context.cue[2], 0) << "nothing happens before the boundary";
    // The release takes the waiting press out of the queue and adds nothing of its own, so the
    // boundary has nothing to play.
    release (2);
    EXPECT_TRUE (engine.getPendingEvents().empty());

    // Events of two zones wait together, and the velocity travels with its event: 0.25 here is the
    // preview gain after the boundary. Key 13 is solo index 1.
    press (3, 0.25f);
    press (13);
    ASSERT_EQ (engine.getPendingEvents().size(), 2u);
    engine.applyPendingEvents();
    EXPECT_EQ (context.cue[3], 1);
    EXPECT_FLOAT_EQ (context.previews.back().gain, 0.25f);
    EXPECT_EQ (context.solo[1], 1);
    EXPECT_FALSE (engine.hasPendingWork());
    EXPECT_GT (listener.keys, 0);
}

TEST_F (PerformanceEngine, QuantisedSnapshotKeysOnlyTheLastRecalls)
{
    fillSlot (1, {}, {});
    fillSlot (2, {}, {});
    engine.setQuantMode (true);
    context.playing = true;

    press (24 + 1);
    press (24 + 2);
    EXPECT_EQ (engine.getPendingSlot(), 2);
    EXPECT_EQ (context.countCalls ('l'), 0);
    engine.applyPendingEvents();
    ASSERT_EQ (context.countCalls ('l'), 1);
    EXPECT_EQ (context.snapshotCalls.back().slot, 2);
    EXPECT_EQ (engine.getCurrentSlot(), 2);

    // Releasing the current key queues its release for the next boundary.
    release (24 + 2);
    // A waiting release does not count as a pending slot, so this is -1 although slot 2 has not
    // been let go yet.
    EXPECT_EQ (engine.getPendingSlot(), -1);
    engine.applyPendingEvents();
    EXPECT_EQ (engine.getCurrentSlot(), -1);
}

TEST_F (PerformanceEngine, QuantisedModeWaitsOnlyWhilePlayingAndSwitchingOffAppliesQueue)
{
    engine.setQuantMode (true);
    press (1); // stopped: at once
    EXPECT_EQ (context.cue[1], 1);
    release (1);

    context.playing = true;
    press (6);
    EXPECT_EQ (context.cue[6], 0);
    // Turning quantising off has to empty the queue, or the press of key 6 could be left waiting
    // for a boundary.
    engine.setQuantMode (false);
    EXPECT_EQ (context.cue[6], 1);
    EXPECT_FALSE (engine.hasPendingWork());
    EXPECT_EQ (listener.quant, (std::vector<bool> { true, false }));
}

TEST_F (PerformanceEngine, ClearingTheCurrentSnapshotDropsItsFlags)
{
    fillSlot (4, { 0 }, { 2 });
    context.performanceMode = true;
    press (24 + 4);
    EXPECT_TRUE (context.playing);
    EXPECT_EQ (context.cue[0], 1);

    // Key 28 is still down here. Clearing undoes what its press did: the flags, the transport
    // start and the current slot.
    engine.clearSnapshot (4);
    EXPECT_EQ (engine.getCurrentSlot(), -1);
    EXPECT_EQ (context.cue[0], 0);
    EXPECT_EQ (context.solo[2], 0);
    EXPECT_FALSE (context.playing);
    EXPECT_EQ (listener.cleared, 1);
    EXPECT_FALSE (context.slots[4].filled);

    engine.clearAllSnapshots();
    // One reset from clearSnapshot above plus one for each of the 24 slots, empty ones included.
    EXPECT_EQ (context.countCalls ('r'), 25);
    EXPECT_EQ (listener.cleared, 1) << "no current slot any more";
}

TEST_F (PerformanceEngine, KeysOutsideTheZonesDoNothing)
{
    // These sit just outside the zone edges: 8 after the cues, 11 and 21 around the solos, 23 and
    // 48 around the snapshots. 100 is far beyond them.
    for (int key : { 8, 11, 21, 23, 48, 100 })
    {
        press (key);
        release (key);
    }
    EXPECT_TRUE (context.keyEvents.empty());
    EXPECT_TRUE (context.snapshotCalls.empty());
    EXPECT_EQ (engine.getNumHeldKeys(), 0);
}

// Keys from the audio thread: held keys and the queue use fixed storage, and no
// snapshot is captured or restored there; the message thread does it.
TEST_F (PerformanceEngine, AudioThreadKeysAllocateNothingAndActOnSnapshotsThere)
{
    if (! tamborix::test::allocationCountingAvailable())
    {
        GTEST_SKIP() << "allocation counting unavailable in this build";
    }

    // The context's own lists must not grow while allocations are counted. 50 rounds of 8 keys
    // down and up make about 800 key events, well under 4096. snapshotCalls needs no room, as no
    // snapshot key is played in the counted part.
    context.keyEvents.reserve (4096);
    context.previews.reserve (4096);
    context.playCalls.reserve (64);
    engine.setQuantMode (true);
    context.playing = true;

    // The cast picks the noteOn overload that takes a velocity from 0 to 127; a plain int would
    // match that one and the float one equally well.
    auto midi = [this] (int key, bool on) {
        engine.keyboardState.processNextMidiEvent (on ? juce::MidiMessage::noteOn (1, key, (uint8_t) 100)
                                                      : juce::MidiMessage::noteOff (1, key));
    };

    // Starts at -1 so that a thread body that did not store its count fails the check for 0.
    long allocations = -1;
    onOtherThread ([&] {
        // Warm-up: the first post to the message queue may size it.
        midi (0, true);
        midi (0, false);
        // Started after the warm-up and read before the thread body ends, so starting and ending
        // the thread is not counted. The warm-up press and release cancel each other and leave the
        // queue empty.
        tamborix::test::AllocationCounter counter;
        for (int round = 0; round < 50; ++round)
        {
            for (int key : { 0, 1, 2, 3, 12, 13, 14, 20 })
                midi (key, true);
            // Applied between the downs and the ups, or each release would just cancel its press
            // and no flag would change.
            engine.applyPendingEvents();
            for (int key : { 0, 1, 2, 3, 12, 13, 14, 20 })
                midi (key, false);
            engine.applyPendingEvents();
        }
        // Repeated presses of a key that is already waiting fill the queue to its end.
        for (int i = 0; i < 200; ++i)
            midi (5, true);
        engine.applyPendingEvents();
        allocations = counter.count();
    });
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (context.cue[5], 1);
    // Key 5 is still down from the repeated presses. Its release waits for a boundary too, so the
    // queue is applied before held keys are counted.
    onOtherThread ([&] { midi (5, false); });
    engine.applyPendingEvents();
    EXPECT_EQ (engine.getNumHeldKeys(), 0);

    // Snapshot keys from the audio thread act there and then: a recall, a store into
    // an empty slot, and a quantised recall where the queue is applied.
    const auto here = std::this_thread::get_id();
    fillSlot (9, {}, {});
    // Quantising is still on; stopping the transport makes the next snapshot key act at once, on
    // the thread that played it.
    context.playing = false;
    onOtherThread ([&] { midi (24 + 9, true); });
    EXPECT_EQ (context.countCalls ('l'), 1);
    EXPECT_NE (context.snapshotCalls.back().thread, here);
    EXPECT_EQ (engine.getCurrentSlot(), 9);

    onOtherThread ([&] { midi (24 + 10, true); }); // empty slot: a store
    EXPECT_EQ (context.countCalls ('s'), 1);
    EXPECT_NE (context.snapshotCalls.back().thread, here);
    EXPECT_EQ (context.snapshotCalls.back().slot, 10);

    fillSlot (11, {}, {});
    context.playing = true;
    onOtherThread ([&] { midi (24 + 11, true); });
    EXPECT_EQ (engine.getPendingSlot(), 11);
    EXPECT_EQ (context.countCalls ('l'), 1);
    onOtherThread ([&] { engine.applyPendingEvents(); });
    EXPECT_EQ (context.countCalls ('l'), 2);
    EXPECT_EQ (context.snapshotCalls.back().slot, 11);
    EXPECT_NE (context.snapshotCalls.back().thread, here);
    EXPECT_EQ (engine.getCurrentSlot(), 11);
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return listener.keys > 0; }));
}

TEST_F (PerformanceEngine, StateRoundTripsEveryOption)
{
    engine.setHoldCue (true);
    engine.setHoldSolo (true);
    engine.setHoldSnapshot (true);
    engine.setQuantMode (true);
    engine.setRetriggerMode (true);
    engine.setSnapshotAction (BWSnapshotAction_Lock);

    juce::MemoryOutputStream out;
    {
        auto root = zib::Writer::startStream (out);
        {
            auto perf = root.beginElement ("performance"_id);
            engine.saveState (perf);
        }
        root.endElement();
    }

    PerformanceTestContext ctx;
    BWPerformanceManager fresh (ctx);
    RecordingListener l;
    fresh.addListener (&l);
    // The false makes the stream read out's memory without a copy, so out must stay alive and
    // unchanged while the reader is in use.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    zib::Reader reader (in);
    auto perf = reader.getChild ("performance"_id);
    fresh.loadState (perf);
    EXPECT_TRUE (fresh.getHoldCue());
    EXPECT_TRUE (fresh.getHoldSolo());
    EXPECT_TRUE (fresh.getHoldSnapshot());
    EXPECT_TRUE (fresh.getQuantMode());
    EXPECT_TRUE (fresh.getRetriggerMode());
    // The listener was added before the load to catch this: one report, with 2 as the value of
    // BWSnapshotAction_Lock.
    EXPECT_EQ (l.actions, (std::vector<int> { 2 }));
    fresh.removeListener (&l);
}

TEST_F (PerformanceEngine, StateWithOnlyQuantLeavesOtherOptionsOff)
{
    // Moved off their defaults so the test shows that loading resets options the state does not
    // contain, rather than leaving them as they were.
    engine.setHoldCue (true);
    engine.setSnapshotAction (BWSnapshotAction_Clear);
    juce::MemoryOutputStream out;
    {
        auto root = zib::Writer::startStream (out);
        {
            auto perf = root.beginElement ("performance"_id);
            perf.writeBool ("quant"_id, true);
            perf.writeInt ("hold-solo"_id, 7); // wrong type: default
        }
        root.endElement();
    }
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    zib::Reader reader (in);
    auto perf = reader.getChild ("performance"_id);
    engine.loadState (perf);
    EXPECT_TRUE (engine.getQuantMode());
    EXPECT_FALSE (engine.getHoldCue());
    EXPECT_FALSE (engine.getHoldSolo());
    EXPECT_FALSE (engine.getHoldSnapshot());
    EXPECT_FALSE (engine.getRetriggerMode());
    EXPECT_EQ (engine.getSnapshotAction(), BWSnapshotAction_StoreRecall);
}
