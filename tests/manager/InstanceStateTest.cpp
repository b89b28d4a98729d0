/*
 * Saves whole instances to memory, loads the bytes into others and checks what is carried over,
 * kept, corrected or refused. The host form restores instance values such as the selected track,
 * editor size and MIDI channels; the preset form leaves those alone and can be narrowed by a
 * loading mode. Valid states come from randomly configured instances, while faulty ones are made
 * by overriding single values, by writing a stream by hand or by damaging bytes. Comparing a
 * second save with the first catches differences that single getters would miss. A refused load
 * has to leave the receiving instance as it was.
 */
#include "ManagerTestSupport.h"
#include "support/Notices.h"

#include "foundation/BWStateIds.h"

#include <gtest/gtest.h>

using namespace tamborix::test;
using namespace zib::literals;

namespace
{
// The reference m is bound to the manager inside processor, so processor has to be declared first.
// Every Instance owns its own processor, which lets a test hold a source and a target side by
// side.
struct Instance
{
    std::unique_ptr<BWProcessor> processor = std::make_unique<BWProcessor>();
    BWManager& m = processor->manager;
    BWTrack& track (int i) { return *m.getTrack (i); }
};
} // namespace

// Other tests lean on these values: the preset form test, for instance, takes a width of 1024 and
// random dice as proof that a load left them alone.
TEST (InstanceState, NewInstanceDefaults)
{
    Instance a;
    EXPECT_FLOAT_EQ (a.m.getMasterVolume(), 0.9f);
    EXPECT_EQ (a.m.complexityPercentage(), 40);
    EXPECT_EQ (a.m.getDiceMode(), BWDiceMode_Random);
    EXPECT_EQ (a.m.getGenerationSelection(), BWGenerationSelection_All);
    EXPECT_EQ (a.m.getSelectedTrack(), 0);
    EXPECT_EQ (a.m.getEditorWidth(), 1024);
    EXPECT_EQ (a.m.getEditorHeight(), 768);
    EXPECT_NE (a.m.getMasterChain(), nullptr);
    // Without the views the instance still has a notifier, the headless one.
    EXPECT_NE (dynamic_cast<BWHeadlessNotifier*> (&a.m.userNotifier()), nullptr);
    // The eight tracks get colours 2 to 9, which stays inside the limit of 10 that loading
    // enforces on a stored colour.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (a.track (i).getIndex(), i);
        EXPECT_EQ (a.track (i).getColourIndex(), i + 2);
    }
    // Without a preset library the first generation opens no undo action.
    EXPECT_FALSE (a.m.getActionManager().canUndo());
}

TEST (InstanceState, RandomInstancesRoundTripByteIdentical)
{
    // The seeds are fixed so that a failure can be repeated; the failing one is printed with the
    // message.
    for (uint32_t seed : { 1u, 7u, 42u, 1234u })
    {
        Instance a;
        configureRandomly (*a.processor, seed);
        const auto first = hostState (*a.processor);

        // The target is a fresh instance, so a value that is not saved or not read falls back to
        // its default and changes the second set of bytes.
        Instance b;
        loadHost (*b.processor, first);
        const auto second = hostState (*b.processor);
        EXPECT_EQ (first, second) << "seed " << seed;

        // Preset form likewise.
        const auto presetA = presetState (a.m);
        Instance c;
        loadPreset (c.m, presetA, LoadingMode_All);
        EXPECT_EQ (presetA, presetState (c.m)) << "seed " << seed;
    }
}

TEST (InstanceState, PluginHostFormCarriesSyncAndLockedNotes)
{
    const auto makePlugin = [] {
        // JUCE hands this type to the next processor constructed, so it must be set just before
        // make_unique. It is put back to undefined afterwards, or the standalone instance at the
        // end of the test would also count as a plugin.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto p = std::make_unique<BWProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    };
    auto a = makePlugin();
    ASSERT_TRUE (a->manager.getControlsManager().isPlugin());
    configureRandomly (*a, 31);
    a->manager.transport().setSyncToHost (false);
    a->manager.transport().setTempo (101.0);
    a->manager.setLockMidiOutputNotes (true);
    const auto first = hostState (*a);

    auto b = makePlugin();
    loadHost (*b, first);
    EXPECT_FALSE (b->manager.transport().syncToHost);
    EXPECT_DOUBLE_EQ (b->manager.transport().bpm, 101.0);
    EXPECT_TRUE (b->manager.midiOutputNotesLocked());
    EXPECT_EQ (hostState (*b), first);

    // The standalone form holds neither value.
    Instance standalone;
    loadHost (*standalone.processor, first);
    EXPECT_FALSE (standalone.m.midiOutputNotesLocked());
}

TEST (InstanceState, HostFormRestoresInstanceValues)
{
    Instance a;
    configureRandomly (*a.processor, 5);
    a.m.setDiceMode (BWDiceMode_Smart);
    a.m.setGenerationSelection (BWGenerationSelection_Sounds);
    a.m.transport().setTempo (133.0);
    a.m.getMidiManager().setOutputChannel (3, 9);
    a.m.getMidiManager().setImportNote (2, 40);

    Instance b;
    loadHost (*b.processor, hostState (*a.processor));
    EXPECT_EQ (b.m.getSelectedTrack(), a.m.getSelectedTrack());
    EXPECT_EQ (b.m.getSequencerMode(), a.m.getSequencerMode());
    EXPECT_EQ (b.m.getDiceMode(), BWDiceMode_Smart);
    EXPECT_EQ (b.m.getGenerationSelection(), BWGenerationSelection_Sounds);
    // The test sets neither the editor size nor the performance values checked below; they come
    // from configureRandomly. A fresh instance starts at 1024 by 768, so 1200 by 900 can only have
    // arrived with the state.
    EXPECT_EQ (b.m.getEditorWidth(), 1200);
    EXPECT_EQ (b.m.getEditorHeight(), 900);
    EXPECT_DOUBLE_EQ (b.m.transport().bpm, 133.0);
    EXPECT_EQ (b.m.getMidiManager().getOutputChannel (3), 9);
    EXPECT_EQ (b.m.getMidiManager().getImportNote (2), 40);
    EXPECT_TRUE (b.m.getPerformanceManager().getQuantMode());
    EXPECT_EQ (b.m.getPerformanceManager().getSnapshotAction(), BWSnapshotAction_Lock);
    // Only the filled and locked flags of the 24 snapshot slots are compared here, not their
    // contents.
    for (uint8_t s = 0; s < 24; ++s)
    {
        EXPECT_EQ (b.m.getActionManager().isSnapshotFilled (s), a.m.getActionManager().isSnapshotFilled (s)) << (int) s;
        EXPECT_EQ (b.m.getActionManager().isSnapshotLocked (s), a.m.getActionManager().isSnapshotLocked (s)) << (int) s;
    }
    // Snapshots travel with the state, but which one is current does not: after a load none is.
    EXPECT_EQ (b.m.getActionManager().getCurrentSnapshot(), BWActionManager::noSnapshot);
}

TEST (InstanceState, PresetFormLeavesInstanceValuesAlone)
{
    Instance a;
    configureRandomly (*a.processor, 9);
    a.m.setDiceMode (BWDiceMode_Smart);
    const auto hostForm = hostState (*a.processor);

    Instance b;
    // Both values differ from those in a new instance, so a load that resets them to defaults
    // fails as surely as one that copies them from the file.
    b.m.setSelectedTrack (2);
    b.m.getMidiManager().setOutputChannel (0, 5);
    // A file in host form loaded as a preset: the host-form values are ignored.
    loadPreset (b.m, hostForm, LoadingMode_All);
    EXPECT_EQ (b.m.getSelectedTrack(), 2);
    EXPECT_EQ (b.m.getDiceMode(), BWDiceMode_Random);
    EXPECT_EQ (b.m.getEditorWidth(), 1024);
    EXPECT_EQ (b.m.getMidiManager().getOutputChannel (0), 5);
    // Shows that the load did take place; without it the checks above would also hold for a file
    // that was refused.
    EXPECT_EQ (b.track (4).getPattern(), a.track (4).getPattern());
}

TEST (InstanceState, LoadingModesLimitWhatIsApplied)
{
    Instance a;
    configureRandomly (*a.processor, 11);
    const auto preset = presetState (a.m);

    struct Case
    {
        LoadingMode mode;
        bool pattern, filter, master;
    };
    // The three flags say which groups should come from the preset. SoundOnly, for example,
    // expects the filter frequency of a, while steps, master volume and snapshots stay as they
    // were in b.
    for (const auto& c :
         { Case { LoadingMode_All, true, true, true }, Case { LoadingMode_SoundOnly, false, true, false },
           Case { LoadingMode_AllButSound, true, false, false }, Case { LoadingMode_Preview, true, true, true } })
    {
        Instance b;
        // Plain auto takes a copy, so this stays the pattern from before the load even if the
        // getter returns a reference.
        const auto defaultSteps = b.track (3).getPattern();
        const float defaultFreq = b.track (3).getFilterFrequency();
        loadPreset (b.m, preset, c.mode);
        EXPECT_EQ (b.track (3).getPattern() == a.track (3).getPattern(), c.pattern) << (int) c.mode;
        // Checked from both sides: a group is either equal to the source or equal to the default,
        // never both. This needs a seed whose track 3 differs from the defaults in pattern and
        // filter frequency, so changing the seed can break the test.
        EXPECT_EQ (b.track (3).getPattern() == defaultSteps, ! c.pattern) << (int) c.mode;
        EXPECT_EQ (b.track (3).getFilterFrequency() == a.track (3).getFilterFrequency(), c.filter) << (int) c.mode;
        EXPECT_EQ (b.track (3).getFilterFrequency() == defaultFreq, ! c.filter) << (int) c.mode;
        EXPECT_EQ (b.m.getMasterVolume() == a.m.getMasterVolume(), c.master) << (int) c.mode;
        EXPECT_EQ (b.m.getActionManager().isSnapshotFilled (0), c.master) << (int) c.mode;
    }
}

TEST (InstanceState, NewerStateVersionIsRefusedAndChangesNothing)
{
    Instance a;
    configureRandomly (*a.processor, 3);
    Instance b;
    const auto before = hostState (*b.processor);
    // The hand-written streams in these tests carry version 3, so 4 stands for a state from a
    // later program.
    const auto newer = stateWithOverrides (a.m, [] (zib::Writer& w) { w.writeUInt8 ("stateVersion"_id, 4); });
    loadHost (*b.processor, newer);
    EXPECT_EQ (hostState (*b.processor), before);
    // A refusal is not silent: the latest notice of the receiving instance has to name the newer
    // version as the cause.
    const auto told = noticesOf (b.m);
    ASSERT_FALSE (told.empty());
    EXPECT_EQ (told.back().type, BWPopupType::newerVersion);
}

TEST (InstanceState, DamagedHostStateLeavesInstanceHistoryAndSnapshots)
{
    Instance a;
    configureRandomly (*a.processor, 21);
    const auto good = hostState (*a.processor);

    Instance b;
    // The target has contents from another seed, so even a partly applied state of a would show in
    // its saved bytes.
    configureRandomly (*b.processor, 22);
    // The step change is wrapped in an action so that there is an undo entry for the failed loads
    // to preserve.
    b.m.getActionManager().startAction();
    b.track (0).setStepActive (5, ! b.track (0).getStep (5).active);
    b.m.getActionManager().endAction();
    const auto before = hostState (*b.processor);
    ASSERT_TRUE (b.m.getActionManager().canUndo());

    // Missing track element: found by the checks before anything changes.
    juce::MemoryBlock missingTrack;
    {
        // The stream trims the block to the written length when it is destroyed, so the inner
        // scope has to end before missingTrack is used.
        juce::MemoryOutputStream out (missingTrack, false);
        auto root = zib::Writer::startStream (out);
        for (int t = 0; t < 8; ++t)
            if (t != 5)
            {
                auto w = root.beginElement (zib::fnv1a32 ("track-" + std::to_string (t)));
                a.track (t).saveState (w);
                w.endElement();
            }
        auto w = root.beginElement ("midi"_id);
        a.m.getMidiManager().saveState (w);
        w.endElement();
        root.writeUInt8 ("stateVersion"_id, 3);
        root.endElement();
    }
    // A value of a wrong size inside the dice: found only while applying.
    const auto badDice = stateWithOverrides (a.m, [&a] (zib::Writer& root) {
        writeTrackWithOverrides (root, a.track (0), 0, [] (zib::Writer& w) {
            auto d = w.beginElement ("dice"_id);
            d.writeValueElement ("pitchScaleId"_id, zib::ElementType::smallValue, zib::ValueKind::unsignedInteger,
                                 "\x01\x02\x03\x04", 4);
            d.endElement();
        });
    });

    // The cast gives both pointers the same type, which the braced list needs: missingTrack is not
    // const, badDice is.
    for (const juce::MemoryBlock* damaged : { (const juce::MemoryBlock*) &missingTrack, &badDice })
    {
        loadHost (*b.processor, *damaged);
        EXPECT_EQ (hostState (*b.processor), before);
        EXPECT_TRUE (b.m.getActionManager().canUndo());
        EXPECT_TRUE (b.m.getActionManager().isSnapshotFilled (0));
    }
    // Asks the manager directly for its verdict. The last line shows that an instance that has
    // refused several states still accepts a sound one.
    EXPECT_FALSE (b.m.loadHostState (missingTrack.getData(), missingTrack.getSize()));
    EXPECT_TRUE (b.m.loadHostState (good.getData(), good.getSize()));
}

TEST (InstanceState, ReadDefaultsThatStoredStatesRelyOn)
{
    Instance a;
    // Switched off first, so that the value found after the load can only come from the read
    // default.
    a.m.transport().setPerformanceMode (false);
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        auto root = zib::Writer::startStream (out);
        for (int t = 0; t < 8; ++t)
        {
            // The pattern, dice and midi elements are present although the last two are empty: a
            // state that lacks single values is accepted, while the test above shows that one
            // lacking a whole track is refused.
            auto w = root.beginElement (zib::fnv1a32 ("track-" + std::to_string (t)));
            auto p = w.beginElement ("pattern"_id);
            BWTrack::writeSteps (p, BWTrackBase::defaultPattern());
            p.endElement();
            auto d = w.beginElement ("dice"_id);
            d.endElement();
            w.endElement();
        }
        auto w = root.beginElement ("midi"_id);
        w.endElement();
        root.writeUInt8 ("stateVersion"_id, 3);
        root.endElement();
    }
    // Fills a slot before the load, so that clearing it becomes visible.
    a.m.getActionManager().saveSnapshot (3);
    loadHost (*a.processor, block);
    EXPECT_TRUE (a.m.transport().performanceMode); // absent performance mode means on
    EXPECT_EQ (a.track (0).getInfinityTimes(), 2); // absent infinity times means 2
    EXPECT_FALSE (a.m.getActionManager().isSnapshotFilled (3)); // absent snapshots clear every slot
}

TEST (InstanceState, RemixWithAllSelectionEndsRandom)
{
    Instance a;
    const auto s = stateWithOverrides (a.m, [] (zib::Writer& w) {
        // Remix together with the selection of everything is a pair that loading does not keep. It
        // is resolved by changing the dice mode to random; the selection stays.
        w.writeEnum ("dice-mode"_id, (uint8_t) BWDiceMode_Remix);
        w.writeEnum ("generation-selection"_id, (uint8_t) BWGenerationSelection_All);
    });
    Instance b;
    loadHost (*b.processor, s);
    EXPECT_EQ (b.m.getDiceMode(), BWDiceMode_Random);
    EXPECT_EQ (b.m.getGenerationSelection(), BWGenerationSelection_All);
}

TEST (InstanceState, OutOfRangeValuesAreBroughtIntoRange)
{
    Instance a;
    auto bad = BWTrackBase::defaultPattern();
    // The values are placed by position, so reordering the members of a step would change what is
    // tested without an error from the compiler.
    bad[0] = { 7, 200, 250, 255, 255, 120, 9, 0, 0 };
    bad[4].joinStart = 9; // a group that does not hold its step
    bad[4].joinEnd = 2;
    const auto s = stateWithOverrides (a.m, [&] (zib::Writer& root) {
        root.writeUInt8 ("selected-track"_id, 200);
        root.writeEnum ("sequencer-mode"_id, (uint8_t) 77);
        root.writeEnum ("dice-mode"_id, (uint8_t) 9);
        root.writeEnum ("generation-selection"_id, (uint8_t) 9);
        root.writeUInt8 ("global-complexity-percentage"_id, 250);
        // Ordered comparisons with NaN are false, so a range check built from two comparisons can
        // let it through; the value needs a test of its own.
        root.writeFloat ("master-Volume"_id, std::numeric_limits<float>::quiet_NaN());
        root.writeInt ("editor-width"_id, -5);
        writeTrackWithOverrides (root, a.track (2), 2, [&] (zib::Writer& w) {
            w.writeEnum ("quantization"_id, (uint8_t) 50);
            w.writeUInt8 ("start"_id, 99);
            w.writeUInt8 ("end"_id, 200);
            w.writeUInt8 ("colour"_id, 200);
            w.writeEnum ("filterType"_id, (uint8_t) 9);
            w.writeDouble ("shuffle"_id, std::numeric_limits<double>::infinity());
            w.writeInt8 ("pan"_id, -128);
            w.writeUInt8 ("infinity-times"_id, 0);
            // The first eight entries may be 1 to 4 and the last eight 1 or 3. Here 0 and 9 break
            // the first rule, and the 2 at index 8 and the 7 at index 15 break the second.
            const uint8_t divisions[16] { 0, 9, 2, 4, 4, 4, 4, 4, 2, 3, 3, 3, 3, 3, 3, 7 };
            w.writeTrivial (BWStateIds::track::beatDivisions, divisions);
            auto p = w.beginElement ("pattern"_id);
            BWTrack::writeSteps (p, bad);
            p.endElement();
        });
    });

    Instance b;
    loadHost (*b.processor, s);
    // The checks are bounds and not exact results, so clamping a value and falling back to a
    // default both pass.
    EXPECT_LE (b.m.getSelectedTrack(), 8);
    EXPECT_LE ((int) b.m.getSequencerMode(), 4);
    EXPECT_LE ((int) b.m.getDiceMode(), 2);
    EXPECT_LE ((int) b.m.getGenerationSelection(), 2);
    EXPECT_LE (b.m.complexityPercentage(), 100);
    EXPECT_TRUE (std::isfinite (b.m.getMasterVolume()));
    EXPECT_GT (b.m.getEditorWidth(), 0);

    auto& t = b.track (2);
    EXPECT_LT ((int) t.getQuantization(), numNoteLengths);
    EXPECT_LE (t.getRange().start, t.getRange().end);
    // The upper limit depends on the step length, itself stored out of range here, so the range
    // has to fit the corrected length.
    EXPECT_LE (t.getRange().end, t.lastGridStep());
    EXPECT_LT (t.getColourIndex(), 10);
    EXPECT_LE ((int) t.getFilterType(), 2);
    EXPECT_TRUE (std::isfinite (t.getShuffle()));
    EXPECT_GE (t.getPan(), -50);
    EXPECT_GE (t.getInfinityTimes(), 1);
    const auto& s0 = t.getStep (0);
    EXPECT_LE (s0.active, 1);
    EXPECT_LE (s0.density, 5);
    EXPECT_LE (s0.pitch, 127);
    EXPECT_LE (s0.volume, 127);
    EXPECT_LE (s0.pan, 50);
    EXPECT_LE (s0.lock, 1);
    EXPECT_TRUE (BWTrack::joinsAreConsistent (t.getPattern()));
    // One pass covers both halves of the table, k for the first eight beats and 8 + k for the
    // second eight entries.
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_GE (t.getBeatDivision (k), 1);
        EXPECT_LE (t.getBeatDivision (k), 4);
        EXPECT_TRUE (t.getBeatDivision (8 + k) == 1 || t.getBeatDivision (8 + k) == 3);
    }
}

TEST (InstanceState, ContradictoryJoinsAreRebuiltFromBeatDivisions)
{
    BWTrackBase::Pattern p = BWTrackBase::defaultPattern();
    p[1].joinStart = 0; // step 1 claims a group 0..3 that steps 0, 2 and 3 do not share
    p[1].joinEnd = 3;
    // An entry tells into how many equal groups the four steps of a beat are divided. Beat 0 has
    // 2, giving steps 0 to 1 and 2 to 3; beat 1 has 4, so step 5 stands alone; beat 2 has 1,
    // joining steps 8 to 11. With false as the last argument the first eight entries count.
    const uint8_t divisions[16] { 2, 4, 1, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3 };
    ASSERT_FALSE (BWTrack::joinsAreConsistent (p));
    BWTrack::sanitizePattern (p, divisions, false);
    ASSERT_TRUE (BWTrack::joinsAreConsistent (p));
    EXPECT_EQ (p[0].joinEnd, 1);
    EXPECT_EQ (p[2].joinStart, 2);
    EXPECT_EQ (p[3].joinEnd, 3);
    EXPECT_EQ (p[8].joinStart, 8);
    EXPECT_EQ (p[11].joinEnd, 11);
    EXPECT_EQ (p[5].joinStart, 5);
    EXPECT_EQ (p[5].joinEnd, 5);
}

TEST (InstanceState, LockedTrackKeepsItsStoredStepLengthShuffleAndDelay)
{
    Instance a;
    auto& src = a.track (1);
    src.setQuantization (BWNoteLength_1_8T);
    src.setShuffle (30.0);
    src.setDelay (120.0);
    src.setLockTrack (true);
    const auto preset = presetState (a.m);

    // The lock stored in the preset and the lock already on the target must both leave the stored
    // values in place. If loading obeyed either one, the target would keep its own step length,
    // shuffle and delay.
    for (bool targetLocked : { false, true })
    {
        Instance b;
        b.track (1).setLockTrack (targetLocked);
        loadPreset (b.m, preset, LoadingMode_All);
        auto& t = b.track (1);
        EXPECT_TRUE (t.isTrackLocked());
        EXPECT_EQ (t.getQuantization(), BWNoteLength_1_8T) << targetLocked;
        EXPECT_TRUE (t.isTripletMode());
        EXPECT_DOUBLE_EQ (t.getShuffle(), 30.0);
        EXPECT_EQ (t.getDelay(), 120);
    }
}

TEST (InstanceState, TrackRangeIsClampedToTripletGrid)
{
    Instance a;
    a.track (0).setQuantization (BWNoteLength_1_16T);
    const auto preset = stateWithOverrides (a.m, [&a] (zib::Writer& root) {
        writeTrackWithOverrides (root, a.track (0), 0, [] (zib::Writer& w) {
            w.writeUInt8 ("start"_id, 0);
            w.writeUInt8 ("end"_id, 31);
        });
    });
    Instance b;
    loadHost (*b.processor, preset);
    EXPECT_EQ (b.track (0).getRange().start, 0);
    // With triplets each of the eight beats has three steps, so the grid holds 24 and ends at
    // index 23; the stored end of 31 belongs to the grid of 32.
    EXPECT_EQ (b.track (0).getRange().end, 23);
}

TEST (InstanceState, StepsRecordDefaultsAndExtraRecords)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        auto root = zib::Writer::startStream (out);
        // Writes 40 records for a pattern of 32 steps, with only two fields in each. Reading has
        // to drop the last eight and fill in every field left out.
        root.writeRecordArray ("steps"_id, 40, [] (uint64_t i, zib::Writer::RecordWriter& r) {
            r.writeBool ("active"_id, i % 2 == 0);
            r.writeUInt8 ("density"_id, (uint8_t) (i % 6));
        });
        root.endElement();
    }
    // The stream reads from block without copying it, so block has to outlive both the stream and
    // the reader.
    juce::MemoryInputStream in (block, false);
    zib::Reader reader (in);
    auto p = BWTrackBase::defaultPattern();
    // A leftover value that must not survive: a pitch missing from the record becomes 60 and does
    // not stay at 1.
    p[3].pitch = 1;
    BWTrack::readSteps (reader, p);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (p[(size_t) i].active, i % 2 == 0 ? 1 : 0);
        EXPECT_EQ (p[(size_t) i].density, i % 6);
        EXPECT_EQ (p[(size_t) i].pitch, 60);
        EXPECT_EQ (p[(size_t) i].volume, 100);
        EXPECT_EQ (p[(size_t) i].joinStart, i);
        EXPECT_EQ (p[(size_t) i].joinEnd, i);
    }
}

// Truncated and bit-flipped states: every load either applies or refuses the
// state; nothing crashes, hangs or leaves the instance unable to save.
TEST (InstanceState, FuzzedHostStatesNeverCrash)
{
    Instance a;
    configureRandomly (*a.processor, 77);
    const auto good = hostState (*a.processor);
    const auto* bytes = static_cast<const uint8_t*> (good.getData());

    // One target takes all 300 loads, so trouble left behind by one round can surface in a later
    // one.
    Instance b;
    // The seed makes a run repeatable. The engine's numbers are fixed by the standard, but those
    // of uniform_int_distribution are not, so the truncated lengths can differ between standard
    // libraries.
    std::mt19937 rng (1234);
    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock damaged (bytes, good.getSize());
        auto* d = static_cast<uint8_t*> (damaged.getData());
        if (round % 3 == 0)
        {
            // The new length is between 0 and one byte less than the full state, so an empty block
            // is among the cases. Resizing may move the data, so d must not be used after this.
            damaged.setSize (std::uniform_int_distribution<size_t> (0, good.getSize() - 1) (rng));
        }
        else
        {
            // One to eight bits are flipped in 200 of the 300 rounds. The same bit can be hit
            // twice and so be restored, which means a round may also load an intact state.
            const int flips = 1 + (int) (rng() % 8);
            for (int f = 0; f < flips; ++f)
                d[rng() % good.getSize()] ^= (uint8_t) (1u << (rng() % 8));
        }
        b.processor->setStateInformation (damaged.getData(), (int) damaged.getSize());
        const auto after = hostState (*b.processor);
        ASSERT_GT (after.getSize(), 0u);
        // These rules hold whether the state was applied or refused, so the loop does not need to
        // know which happened.
        for (int t = 0; t < 8; ++t)
        {
            auto& tr = b.track (t);
            ASSERT_LT ((int) tr.getQuantization(), numNoteLengths);
            ASSERT_LE (tr.getRange().end, 31);
            ASSERT_TRUE (BWTrack::joinsAreConsistent (tr.getPattern()));
            for (const auto& s : tr.getPattern())
                ASSERT_LE (s.density, 5);
        }
    }
}
