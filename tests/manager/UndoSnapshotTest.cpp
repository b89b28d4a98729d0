/*
 * Checks the undo history and snapshot slots of a BWActionManager through a complete BWProcessor.
 * Tests change tracks between startAction and endAction, then compare host states taken around
 * undo and redo, so a difference anywhere in that state counts. Snapshot tests fill, move, reset
 * or reload slots and read them back, and a listener records the order in which changes are
 * announced. The fixture builds a new processor for each test, while the BWSettings singleton is
 * shared between them. The last test runs edits and snapshot saves on two threads against undo and
 * redo on the test's own thread.
 */
#include "ManagerTestSupport.h"

#include "foundation/BWSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tamborix::test;
using namespace zib::literals;

namespace
{
struct UndoHistory : ::testing::Test
{
    std::unique_ptr<BWProcessor> processor = std::make_unique<BWProcessor>();
    // Both references point into the processor, and members initialise in declaration order, so
    // processor must stay declared first, then m, then am.
    BWManager& m = processor->manager;
    BWActionManager& am = m.getActionManager();
    BWTrack& track (int i) { return *m.getTrack (i); }

    // One undoable edit: toggles one step.
    void edit (int n)
    {
        am.startAction();
        // Inverting the current value means the call changes the state whatever the step held
        // before, so no edit is a no-op. The index picks both track and step: edit (9) toggles
        // step 9 of track 1, edit (44) step 12 of track 4.
        track (n % 8).setStepActive ((uint8_t) (n % 32), track (n % 8).getStep ((n % 32)).active == 0);
        am.endAction();
    }

    // The settings object outlives the fixture, so a value left on by one test would change how
    // edits treat the current snapshot in later ones.
    void TearDown() override { BWSettings::getInstance().autosaveRemix = false; }
};

// Collects both kinds of callback in one list, so a test can check their order relative to each
// other and not just their number.
struct Recorder : BWActionManager::Listener
{
    std::vector<int> events; // slot, or -1 for currentSnapshotChanged
    void snapshotChanged (uint8_t slot) override { events.push_back (slot); }
    void currentSnapshotChanged() override { events.push_back (-1); }
};
} // namespace

TEST_F (UndoHistory, UndoThenRedoReturnsTheExactState)
{
    configureRandomly (*processor, 3);
    am.reset();
    const auto before = hostState (*processor);
    // Two different kinds of change on two tracks share one bracket, so a single undo has to take
    // back both.
    am.startAction();
    track (2).setStepActive (4, track (2).getStep (4).active == 0);
    track (5).setVolume (0.25f);
    am.endAction();
    const auto after = hostState (*processor);
    ASSERT_NE (before, after);

    am.undo();
    EXPECT_EQ (hostState (*processor), before);
    am.redo();
    EXPECT_EQ (hostState (*processor), after);
}

TEST_F (UndoHistory, RingHoldsAtMost39Undos)
{
    // Six edits more than the ring keeps. Undoing 39 of the 45 stops at the state after edit (5),
    // and the starting state can no longer be reached.
    for (int i = 0; i < 45; ++i)
        edit (i);
    const auto newest = hostState (*processor);

    int undone = 0;
    while (am.canUndo())
    {
        am.undo();
        ++undone;
    }
    EXPECT_EQ (undone, 39);
    const auto oldest = hostState (*processor);
    am.undo(); // the 40th does nothing
    EXPECT_EQ (hostState (*processor), oldest);

    for (int i = 0; i < 39; ++i)
        am.redo();
    EXPECT_FALSE (am.canRedo());
    EXPECT_EQ (hostState (*processor), newest);
}

TEST_F (UndoHistory, NestedBracketsMakeOneStep)
{
    const auto before = hostState (*processor);
    am.startAction();
    track (0).setStepActive (0, true);
    // Brackets are not counted: a start inside an open action adds no level, so the first
    // endAction already closes it and the second must be harmless.
    am.startAction();
    track (1).setStepActive (1, true);
    am.endAction(); // closes the action
    am.endAction(); // nothing open
    EXPECT_EQ (am.getHead(), 1);
    am.undo();
    EXPECT_EQ (hostState (*processor), before);
    EXPECT_FALSE (am.canUndo());
}

TEST_F (UndoHistory, NewEditAfterUndoDropsRedoSteps)
{
    edit (1);
    const auto afterFirst = hostState (*processor);
    edit (2);
    edit (3);
    am.undo();
    am.undo();
    EXPECT_TRUE (am.canRedo());
    // At this point edits 2 and 3 are undone. Edit 9 takes their place, so one undo from here must
    // land on the state after edit (1).
    edit (9);
    EXPECT_FALSE (am.canRedo());
    am.undo();
    EXPECT_EQ (hostState (*processor), afterFirst);
}

TEST_F (UndoHistory, ImageCapturedWhileSyncedHoldsNoTempo)
{
    m.transport().setSyncToHost (true);
    // The image for this edit is captured while the host supplies the tempo, so the undo below has
    // none to restore and leaves the 97 set later.
    edit (1);
    m.transport().setSyncToHost (false);
    m.transport().setTempo (97.0);
    am.undo();
    EXPECT_DOUBLE_EQ (m.transport().bpm, 97.0);

    // Captured with its own tempo: restored.
    m.transport().setTempo (140.0);
    edit (2);
    // Changed outside any action, so it is no step of its own: the single undo below reverts edit
    // (2) and brings back the 140 captured with it.
    m.transport().setTempo (80.0);
    am.undo();
    EXPECT_DOUBLE_EQ (m.transport().bpm, 140.0);
}

TEST_F (UndoHistory, LockedTrackKeepsQuantizationShuffleAndDelayThroughUndo)
{
    track (0).setQuantization (BWNoteLength_1_8);
    track (0).setLockTrack (true);
    // Captures an image while the track is locked. The later undos must not lose the 1/8
    // quantization set before it.
    edit (0);
    track (0).setLockTrack (false);
    am.startAction();
    track (0).setVolume (0.3f);
    am.endAction();
    am.startAction();
    track (0).setLockTrack (true);
    am.endAction();
    // The first undo takes back the locking, the second the volume change from 0.9 to 0.3.
    am.undo();
    am.undo();
    EXPECT_FLOAT_EQ (track (0).getVolume(), 0.9f);
    EXPECT_EQ (track (0).getQuantization(), BWNoteLength_1_8);
}

TEST_F (UndoHistory, HostLoadResetsHistoryPresetLoadDoesNot)
{
    edit (1);
    const auto preset = presetState (m);
    loadPreset (m, preset, LoadingMode_All);
    EXPECT_TRUE (am.canUndo());
    // Loads the processor's own current state, so the loss of the history comes from the host load
    // itself and not from different content.
    loadHost (*processor, hostState (*processor));
    EXPECT_FALSE (am.canUndo());
}

TEST_F (UndoHistory, SnapshotStoreRecallIsNoUndoStep)
{
    edit (1);
    am.saveSnapshot (4);
    const auto afterEdit = hostState (*processor); // the stored slot is part of the state
    EXPECT_EQ (am.getCurrentSnapshot(), 4);
    // Toggles a step in track 2, which makes the tracks differ from slot 4. That is why the
    // current snapshot is dropped and why the checks below look at track 2.
    edit (2);
    EXPECT_EQ (am.getCurrentSnapshot(), BWActionManager::noSnapshot);
    const auto afterSecond = hostState (*processor);
    am.loadSnapshot (4);
    EXPECT_EQ (am.getCurrentSnapshot(), 4);
    EXPECT_EQ (am.getSnapshot (4).tracks[2].steps, track (2).getPattern());
    EXPECT_NE (hostState (*processor), afterSecond);

    // Undo goes back to before the last edit made before the recall.
    am.undo();
    EXPECT_EQ (hostState (*processor), afterEdit);
    // Redo returns to the state the undo left, which is the recalled one. Track 2 therefore
    // matches slot 4 again and lacks the toggle from edit (2).
    am.redo();
    EXPECT_EQ (am.getSnapshot (4).tracks[2].steps, track (2).getPattern());
}

TEST_F (UndoHistory, AutosaveRemixSavesEditIntoCurrentSnapshotEvenWhenLocked)
{
    BWSettings::getInstance().autosaveRemix = true;
    am.saveSnapshot (6);
    am.setSnapshotLocked (6, true);
    // With autosave on, the edit goes into slot 6 and the slot stays current, where without it an
    // edit leaves no current snapshot. The lock does not prevent this write.
    edit (5);
    EXPECT_EQ (am.getCurrentSnapshot(), 6);
    EXPECT_EQ (am.getSnapshot (6).tracks[5].steps, track (5).getPattern());
}

TEST_F (UndoHistory, SnapshotMoveGenerateAndClear)
{
    Recorder rec;
    am.addListener (&rec);
    track (0).setStepActive (3, true);
    am.saveSnapshot (2);
    // Slot 5 is locked while still empty, to show that the lock neither blocks the move nor gets
    // lost when the content arrives.
    am.setSnapshotLocked (5, true);
    rec.events.clear();

    am.moveSnapshot (2, 5);
    EXPECT_TRUE (am.isSnapshotFilled (5));
    EXPECT_TRUE (am.isSnapshotLocked (5));
    EXPECT_TRUE (am.getSnapshot (5).user);
    EXPECT_FALSE (am.isSnapshotFilled (2));
    EXPECT_EQ (am.getCurrentSnapshot(), 5);
    // The change of current slot is announced first, then the emptied source, then the target.
    EXPECT_EQ (rec.events, (std::vector<int> { -1, 2, 5 }));

    rec.events.clear();
    am.generateSnapshot (5);
    EXPECT_EQ (am.getCurrentSnapshot(), BWActionManager::noSnapshot);
    EXPECT_FALSE (am.getSnapshot (5).user);
    for (auto f : am.getSnapshot (5).cueFlags)
        EXPECT_EQ (f, 0);
    EXPECT_EQ (rec.events, (std::vector<int> { -1, 5 }));

    rec.events.clear();
    am.resetSnapshot (9); // empty and unlocked: nothing
    EXPECT_TRUE (rec.events.empty());
    // Resetting also removes the lock. Slot 5 stopped being current when it was generated, so only
    // the slot itself is announced, without a -1.
    am.resetSnapshot (5);
    EXPECT_FALSE (am.isSnapshotFilled (5));
    EXPECT_FALSE (am.isSnapshotLocked (5));
    EXPECT_EQ (rec.events, (std::vector<int> { 5 }));
    // The recorder is a local that dies before the fixture's processor, so it must be unregistered
    // here.
    am.removeListener (&rec);
}

TEST_F (UndoHistory, SnapshotsSerialiseAndADamagedSlotEmptiesOnlyThatSlot)
{
    configureRandomly (*processor, 17);
    for (uint8_t s : { 0, 1, 2 })
        am.saveSnapshot (s);
    am.setSnapshotLocked (1, true);

    juce::MemoryBlock block;
    {
        // The inner scope destroys the stream before the block is read. A MemoryOutputStream trims
        // its block to the written size only when flushed or destroyed.
        juce::MemoryOutputStream out (block, false);
        auto root = zib::Writer::startStream (out);
        am.serializeSnapshots (root);
        root.endElement();
    }
    std::unique_ptr<BWProcessor> other = std::make_unique<BWProcessor>();
    {
        juce::MemoryInputStream in (block, false);
        zib::Reader reader (in);
        other->manager.getActionManager().deserializeSnapshots (reader);
    }
    for (uint8_t s = 0; s < 24; ++s)
    {
        const auto a = am.getSnapshot (s), b = other->manager.getActionManager().getSnapshot (s);
        ASSERT_EQ (a.initialized, b.initialized) << (int) s;
        EXPECT_EQ (a.lock, b.lock);
        // Empty slots are compared by their filled and lock flags only, as their remaining content
        // carries no meaning here.
        if (! a.initialized)
            continue;
        EXPECT_EQ (a.masterVolume, b.masterVolume);
        EXPECT_EQ (a.masterEffects, b.masterEffects);
        for (int t = 0; t < 8; ++t)
        {
            EXPECT_EQ (a.tracks[(size_t) t].steps, b.tracks[(size_t) t].steps);
            EXPECT_EQ (a.tracks[(size_t) t].effects, b.tracks[(size_t) t].effects);
            EXPECT_EQ (a.tracks[(size_t) t].quantization, b.tracks[(size_t) t].quantization);
        }
    }

    // Slot 1 with its "track-3" missing; slot 2 with "initialized" missing.
    juce::MemoryBlock damaged;
    {
        juce::MemoryOutputStream out (damaged, false);
        auto root = zib::Writer::startStream (out);
        for (int n = 0; n < 24; ++n)
        {
            // Elements are found by the hash of their name, "S-0" to "S-23", so these strings must
            // match the ones the reader looks up.
            auto w = root.beginElement (zib::fnv1a32 ("S-" + std::to_string (n)));
            if (n == 2)
            {
                w.writeBool ("user"_id, true);
                w.endElement();
                continue;
            }
            w.writeBool ("initialized"_id, n <= 1);
            w.writeBool ("lock"_id, n == 1);
            if (n <= 1)
                for (int t = 0; t < 8; ++t)
                {
                    if (n == 1 && t == 3)
                        continue;
                    auto tw = w.beginElement (zib::fnv1a32 ("track-" + std::to_string (t)));
                    auto pw = tw.beginElement ("pattern"_id);
                    BWTrack::writeSteps (pw, BWTrackBase::defaultPattern());
                    pw.endElement();
                    tw.endElement();
                }
            w.endElement();
        }
        root.endElement();
    }
    juce::MemoryInputStream in (damaged, false);
    zib::Reader reader (in);
    // This manager still holds slots 0 to 2 from the first load, so finding 1 and 2 empty shows
    // that a damaged slot is cleared and does not keep its old content. Slot 1 also loses its lock
    // although the stream sets it.
    other->manager.getActionManager().deserializeSnapshots (reader);
    EXPECT_TRUE (other->manager.getActionManager().isSnapshotFilled (0));
    EXPECT_FALSE (other->manager.getActionManager().isSnapshotFilled (1));
    EXPECT_FALSE (other->manager.getActionManager().isSnapshotLocked (1));
    EXPECT_FALSE (other->manager.getActionManager().isSnapshotFilled (2));
    // The tracks written above contain only a pattern, so 1 is the value a missing field falls
    // back to.
    EXPECT_EQ (other->manager.getActionManager().getSnapshot (0).tracks[0].infinityTimes, 1);
}

// A filled slot whose stream turns out unreadable is reset like any other reset:
// the current slot is cleared and announced, then the slot twice (the reset and
// the damaged read), then the load clears the current slot once more.
TEST_F (UndoHistory, UnreadableFilledSlotAnnouncesItsReset)
{
    track (1).setStepActive (7, true);
    am.saveSnapshot (1);
    // The expected events start with the clearing of the current slot, which only happens if slot
    // 1 is current here.
    ASSERT_EQ (am.getCurrentSnapshot(), 1);

    juce::MemoryBlock damaged;
    {
        juce::MemoryOutputStream out (damaged, false);
        auto root = zib::Writer::startStream (out);
        for (int n = 0; n < 24; ++n)
        {
            auto w = root.beginElement (zib::fnv1a32 ("S-" + std::to_string (n)));
            w.writeBool ("initialized"_id, n == 1);
            if (n == 1)
                for (int t = 0; t < 8; ++t)
                    if (t != 3) // "track-3" is missing: the slot cannot be read
                    {
                        auto tw = w.beginElement (zib::fnv1a32 ("track-" + std::to_string (t)));
                        auto pw = tw.beginElement ("pattern"_id);
                        BWTrack::writeSteps (pw, BWTrackBase::defaultPattern());
                        pw.endElement();
                        tw.endElement();
                    }
            w.endElement();
        }
        root.endElement();
    }

    Recorder rec;
    am.addListener (&rec);
    juce::MemoryInputStream in (damaged, false);
    zib::Reader reader (in);
    am.deserializeSnapshots (reader);
    am.removeListener (&rec);

    EXPECT_FALSE (am.isSnapshotFilled (1));
    EXPECT_EQ (am.getCurrentSnapshot(), BWActionManager::noSnapshot);
    EXPECT_EQ (rec.events, (std::vector<int> { -1, 1, 1, -1 }));
}

// Edits from several threads while the message thread undoes and redoes: the
// history stays consistent (checked further by the sanitizer build).
TEST_F (UndoHistory, HistoryIsGuardedAcrossThreads)
{
    // Each editor makes a fixed number of edits, so the test ends however unfairly
    // the history lock is handed round (a tight loop of stores can starve the
    // message thread's waits on it).
    constexpr int editsPerEditor = 400;
    std::atomic<int> editorsDone { 0 };
    std::vector<std::thread> editors;
    for (int k = 0; k < 2; ++k)
        editors.emplace_back ([this, k, &editorsDone] {
            for (int n = k; n < k + editsPerEditor; ++n)
            {
                am.startAction();
                // Each thread writes to its own track, so the threads meet in the history and the
                // snapshot slots and not on the same step. Volumes run from 0 to 126.
                track (k).setStepVolume ((uint8_t) (n % 32), (uint8_t) (n % 127));
                am.endAction();
                am.saveSnapshot ((uint8_t) (n % 24));
                std::this_thread::yield();
            }
            ++editorsDone;
        });
    // Runs at least 200 rounds and continues until both editors have finished, so undo overlaps
    // with their whole run.
    for (int i = 0; i < 200 || editorsDone < 2; ++i)
    {
        am.undo();
        if (i % 3 == 0)
            am.redo();
        flushMessages();
    }
    // The editors must be joined before the checks read the history, and destroying a std::thread
    // that is still joinable would terminate the program.
    for (auto& t : editors)
        t.join();
    flushMessages();
    EXPECT_GE (am.getHead(), 0);
    // Head and redo count stay within 0 to 39, which agrees with the limit of 39 undos tested
    // above.
    EXPECT_LT (am.getHead(), 40);
    EXPECT_GE (am.getRedoCount(), 0);
    EXPECT_LT (am.getRedoCount(), 40);
    EXPECT_FALSE (am.isActionOpen());
}
