/*
 * Checks the dice settings of a track: lane locks, scale and root, fixed values and the fixed
 * pitch range. A recorder listens to the dice of track 2 and turns callbacks into strings, so a
 * test can compare what was announced and in which order, clearing the list before the part it is
 * about. Saving and loading go through a small in-memory container with one dice element, which
 * lets tests feed an empty or altered element to the normal loading code. Where fixed values reach
 * the steps, the result is read back from the track's pattern.
 */
#include "support/ModelFixture.h"
#include "support/TrackScenes.h"

#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"

#include <algorithm>
#include <cstring>

using namespace tamborix::test;

namespace
{
// Records dice notifications as short strings, in order.
struct DiceRecorder : BWDice::Listener
{
    // Lanes appear as the number of their enum value: 0 steps, 1 density, 2 pitch, 3 volume, 4
    // pan. So "lock 2 3 1" reads as track 2, volume lane, locked.
    juce::StringArray events;
    static juce::String laneName (BWSequencerMode lane) { return juce::String ((int) lane); }

    void pitchScaleChanged (uint8_t t, ScaleDefinition s) override
    {
        events.add ("scale " + juce::String (t) + " " + juce::String (s.id));
    }
    void scaleRootChanged (uint8_t t, uint8_t r) override
    {
        events.add ("root " + juce::String (t) + " " + juce::String (r));
    }
    void lockChanged (uint8_t t, BWSequencerMode l, bool v) override
    {
        events.add ("lock " + juce::String (t) + " " + laneName (l) + " " + juce::String ((int) v));
    }
    // The last flag adds a trailing " fno" only when it is set, so an expectation without that
    // suffix also proves the flag was false.
    void fixedValueActiveChanged (uint8_t t, BWSequencerMode l, bool v, bool f) override
    {
        events.add ("active " + juce::String (t) + " " + laneName (l) + " " + juce::String ((int) v)
                    + (f ? " fno" : ""));
    }
    void fixedValueStepperChanged (uint8_t t, BWSequencerMode l, int v, bool f) override
    {
        events.add ("value " + juce::String (t) + " " + laneName (l) + " " + juce::String (v) + (f ? " fno" : ""));
    }
    // The second flag stays out of the string here and in the range callback below, so
    // expectations on range events say nothing about it.
    void fixedPitchRangeActiveChanged (uint8_t t, bool v, bool) override
    {
        events.add ("rangeActive " + juce::String (t) + " " + juce::String ((int) v));
    }
    void fixedPitchRangeStepperChanged (uint8_t t, juce::Range<int> r, bool) override
    {
        events.add ("range " + juce::String (t) + " " + juce::String (r.getStart()) + " " + juce::String (r.getEnd()));
    }
};

struct DiceTest : ManagerFixture
{
    // Destroyed before the base fixture, because it belongs to the derived struct. TearDown
    // therefore takes it off the listener list first, so the dice never hold a pointer to a dead
    // recorder.
    DiceRecorder recorder;
    void SetUp() override { dice (2).addListener (&recorder); }
    void TearDown() override { dice (2).removeListener (&recorder); }

    // Builds the container that load() reads: four tag bytes, then a root writer with a single
    // dice element. The inner block ends the child before the root, and both before the bytes are
    // taken from the stream, so the writers are done by then.
    juce::MemoryBlock save (BWDice& d)
    {
        juce::MemoryOutputStream out;
        out.write ("bwst", 4);
        {
            zib::Writer root (out);
            auto child = root.beginElement (zib::elementId ("dice"));
            d.saveState (child);
        }
        return out.getMemoryBlock();
    }

    // The stream reads the block in place without copying it, so the block must outlive the
    // stream, the reader and the child. With lockMidiOutputNotes set, the dice keep their own
    // fixed pitch and its active flag instead of taking them from the element.
    void load (BWDice& d, const juce::MemoryBlock& block, bool lockMidiOutputNotes)
    {
        juce::MemoryInputStream in (block, false);
        zib::Reader reader (in);
        auto child = reader.getChild (zib::elementId ("dice"));
        d.loadState (child, lockMidiOutputNotes);
    }
};
} // namespace

// Other tests lean on these numbers: reset() goes back to the same five fixed values, and loading
// an empty element also brings back the Chromatic scale and the range 52..67.
TEST_F (DiceTest, DefaultsOfEveryTrack)
{
    for (int t = 0; t < 8; ++t)
    {
        const auto& d = dice (t);
        EXPECT_EQ (d.getTrackIndex(), t);
        EXPECT_FALSE (d.isLaneLocked (BWSequencerMode_Steps) || d.isLaneLocked (BWSequencerMode_Density)
                      || d.isLaneLocked (BWSequencerMode_Pitch) || d.isLaneLocked (BWSequencerMode_Volume)
                      || d.isLaneLocked (BWSequencerMode_Pan));
        EXPECT_EQ (d.getScaleRoot(), 0);
        EXPECT_EQ (d.getScale().id, 1);
        EXPECT_EQ (d.getScale().name, "Chromatic");
        EXPECT_EQ (d.getFixedValue (BWSequencerMode_Steps), 3);
        EXPECT_EQ (d.getFixedValue (BWSequencerMode_Density), 2);
        EXPECT_EQ (d.getFixedValue (BWSequencerMode_Pitch), 60);
        EXPECT_EQ (d.getFixedValue (BWSequencerMode_Volume), 100);
        EXPECT_EQ (d.getFixedValue (BWSequencerMode_Pan), 0);
        EXPECT_FALSE (d.isFixedValueActive (BWSequencerMode_Steps) || d.isFixedValueActive (BWSequencerMode_Density)
                      || d.isFixedValueActive (BWSequencerMode_Pitch) || d.isFixedValueActive (BWSequencerMode_Volume)
                      || d.isFixedValueActive (BWSequencerMode_Pan) || d.isFixedPitchRangeActive());
        EXPECT_EQ (d.getFixedPitchRange(), juce::Range<int> (52, 67));
    }
}

// The two setters follow different rules. setLockUnit announces even when the value stays the
// same, and once more when it really changes, while setLockPan speaks only on a change. Listeners
// must therefore cope with repeated lock events.
TEST_F (DiceTest, LockUnitAnnouncesAChangeTwiceAndARepeatOnce)
{
    dice (2).setLockUnit (BWSequencerMode_Pitch, true);
    EXPECT_EQ (recorder.events, juce::StringArray ({ "lock 2 2 1", "lock 2 2 1" }));
    EXPECT_TRUE (dice (2).isLaneLocked (BWSequencerMode_Pitch));

    recorder.events.clear();
    dice (2).setLockUnit (BWSequencerMode_Pitch, true);
    EXPECT_EQ (recorder.events, juce::StringArray ({ "lock 2 2 1" }));

    recorder.events.clear();
    dice (2).setLockPan (false); // unchanged: silent
    dice (2).setLockPan (true);
    EXPECT_EQ (recorder.events, juce::StringArray ({ "lock 2 4 1" }));
}

TEST_F (DiceTest, ScaleAndRoot)
{
    dice (2).setPitchScaleId (1); // current: nothing
    EXPECT_TRUE (recorder.events.isEmpty());

    dice (2).setPitchScaleId (3);
    EXPECT_EQ (dice (2).getScale().name, "Major");
    // Ids 0 and 68 lie just outside the accepted 1..67. A refused id announces the scale that
    // stays in force, so one real change and two refusals give three events with id 3.
    dice (2).setPitchScaleId (0); // no such scale: kept, still announced
    dice (2).setPitchScaleId (68);
    EXPECT_EQ (dice (2).getScale().id, 3);
    EXPECT_EQ (recorder.events, juce::StringArray ({ "scale 2 3", "scale 2 3", "scale 2 3" }));

    recorder.events.clear();
    dice (2).setScaleRoot (0);
    dice (2).setScaleRoot (7);
    EXPECT_EQ (recorder.events, juce::StringArray ({ "root 2 7" }));
}

TEST_F (DiceTest, FixedValuesAreWrittenOnlyWhenActiveAndInRange)
{
    auto& t = track (2);
    // Step 5 is locked with density 1, a value other than the fixed 4 used below, so a write that
    // ignored the step lock would show.
    editStep (t, 5)->lock = 1;
    editStep (t, 5)->density = 1;

    // While the lane is inactive the stepper only stores its value. It is the activation below
    // that copies the stored 4 into the unlocked steps.
    dice (2).setFixedValueStepper (BWSequencerMode_Density, 4, true, false);
    EXPECT_EQ (dice (2).getFixedValue (BWSequencerMode_Density), 4);
    for (const auto& s : t.getPattern())
        EXPECT_NE (s.density, 4);

    dice (2).setFixedValueActive (BWSequencerMode_Density, true, true, false);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (t.getStep (i).density, i == 5 ? 1 : 4) << i;

    // Out of the lanes' ranges: stored and announced, never written.
    const auto before = t.getPattern();
    // Both lanes are enabled before their steppers move, so the stored defaults, volume 100 and
    // pan 0, are written first. The steppers then go one past the top of each range, 0..127 for
    // volume and -50..50 for pan, and the steps stay as they were.
    dice (2).setFixedValueActive (BWSequencerMode_Volume, true, true, false);
    dice (2).setFixedValueStepper (BWSequencerMode_Volume, 128, true, false);
    dice (2).setFixedValueActive (BWSequencerMode_Pan, true, true, false);
    dice (2).setFixedValueStepper (BWSequencerMode_Pan, 51, true, false);
    EXPECT_EQ (dice (2).getFixedValue (BWSequencerMode_Volume), 128);
    EXPECT_EQ (dice (2).getFixedValue (BWSequencerMode_Pan), 51);
    for (int i = 0; i < 32; ++i)
    {
        // The activation wrote pan 0, which the steps already held, so the pattern must still
        // match the snapshot taken before it.
        EXPECT_EQ (t.getStep (i).pan, before[(size_t) i].pan);
        // Enabling the volume lane wrote the old value 100 first.
        EXPECT_EQ (t.getStep (i).volume, i == 5 ? before[5].volume : 100);
    }

    // The lane is still active, so a value back inside the range is written at once, without a new
    // activation. Step 5 is locked and keeps 0.
    dice (2).setFixedValueStepper (BWSequencerMode_Pan, -20, true, false);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (t.getStep (i).pan, i == 5 ? 0 : -20);

    EXPECT_TRUE (recorder.events.contains ("active 2 1 1"));
    EXPECT_TRUE (recorder.events.contains ("value 2 3 128"));
}

// Both tracks get the same calls and differ only in the track lock, so track 3 proves that the
// calls do write. The steppers run while the lanes are inactive and leave the patterns alone;
// otherwise the snapshot of track 2 would already hold 40 and 72 and the comparison would prove
// nothing.
TEST_F (DiceTest, ALockedTrackReceivesNoFixedValues)
{
    // Values away from the step defaults, so that applying them would show.
    for (int t : { 2, 3 })
    {
        dice (t).setFixedValueStepper (BWSequencerMode_Volume, 40, true, false);
        dice (t).setFixedValueStepper (BWSequencerMode_Pitch, 72, true, false);
    }
    track (2).setLockTrack (true);
    const auto before = track (2).getPattern();
    for (int t : { 2, 3 })
    {
        dice (t).setFixedValueActive (BWSequencerMode_Volume, true, true, false);
        dice (t).setFixedValueActive (BWSequencerMode_Pitch, true, true, false);
    }
    EXPECT_EQ (track (2).getPattern(), before);
    // The unlocked track beside it takes them.
    for (const auto& s : track (3).getPattern())
    {
        EXPECT_EQ (s.volume, 40);
        EXPECT_EQ (s.pitch, 72);
    }
}

// With MIDI output notes locked, activating the fixed pitch sets the flag but leaves the steps at
// 60. Passing true as the last argument lets the write through, even though the lane is already
// active by then, and shows as "fno" in the event.
TEST_F (DiceTest, FixedPitchHonoursTheMidiNoteLock)
{
    manager->setLockMidiOutputNotes (true);
    dice (2).setFixedValueStepper (BWSequencerMode_Pitch, 72, true, false);
    dice (2).setFixedValueActive (BWSequencerMode_Pitch, true, true, false);
    EXPECT_TRUE (dice (2).isFixedValueActive (BWSequencerMode_Pitch));
    for (const auto& s : track (2).getPattern())
        EXPECT_EQ (s.pitch, 60);

    dice (2).setFixedValueActive (BWSequencerMode_Pitch, true, true, true);
    for (const auto& s : track (2).getPattern())
        EXPECT_EQ (s.pitch, 72);
    EXPECT_EQ (recorder.events.strings.getLast(), "active 2 2 1 fno");
}

// Locks two of the five lanes and activates two, so the expected list can tell apart what reset()
// announces for every lane and what only for those that change.
TEST_F (DiceTest, ResetRestoresFixedValuesAndUnlocksInOrder)
{
    auto& d = dice (2);
    d.setLockUnit (BWSequencerMode_Steps, true);
    d.setLockUnit (BWSequencerMode_Volume, true);
    d.setPitchScaleId (5);
    d.setScaleRoot (3);
    d.setFixedPitchRangeStepper ({ 40, 50 }, false);
    d.setFixedValueStepper (BWSequencerMode_Pitch, 70, false, false);
    d.setFixedValueActive (BWSequencerMode_Pitch, true, false, false);
    d.setFixedValueActive (BWSequencerMode_Pan, true, false, false);
    recorder.events.clear();

    d.reset();
    // Values come first, then active flags, then locks, each group in its own lane order. All five
    // values and flags are announced, even for density, which was never touched, but only the two
    // lanes that were locked announce an unlock. Scale, root and pitch range give no event because
    // reset() leaves them alone.
    EXPECT_EQ (recorder.events,
               juce::StringArray ({ "value 2 1 2", "value 2 0 3", "value 2 3 100", "value 2 4 0", "value 2 2 60",
                                    "active 2 2 0", "active 2 1 0", "active 2 4 0", "active 2 0 0", "active 2 3 0",
                                    "lock 2 0 0", "lock 2 3 0" }));
    EXPECT_FALSE (d.isLaneLocked (BWSequencerMode_Steps) || d.isLaneLocked (BWSequencerMode_Volume)
                  || d.isFixedValueActive (BWSequencerMode_Pan) || d.isFixedValueActive (BWSequencerMode_Pitch));
    EXPECT_EQ (d.getScale().id, 5);
    EXPECT_EQ (d.getScaleRoot(), 3);
    EXPECT_EQ (d.getFixedPitchRange(), juce::Range<int> (40, 50));

    // With MIDI output notes locked the fixed pitch stays.
    d.setFixedValueStepper (BWSequencerMode_Pitch, 70, false, false);
    // Value and flag are set up again because the first reset() cleared both. The second one has
    // to keep them as a pair.
    d.setFixedValueActive (BWSequencerMode_Pitch, true, false, false);
    manager->setLockMidiOutputNotes (true);
    d.reset();
    EXPECT_EQ (d.getFixedValue (BWSequencerMode_Pitch), 70);
    EXPECT_TRUE (d.isFixedValueActive (BWSequencerMode_Pitch));
}

TEST_F (DiceTest, SavesAndLoadsEveryField)
{
    auto& d = dice (2);
    d.setLockUnit (BWSequencerMode_Density, true);
    d.setLockUnit (BWSequencerMode_Pan, true);
    d.setScaleRoot (9);
    d.setPitchScaleId (13);
    d.setFixedValueActive (BWSequencerMode_Steps, true, false, false);
    d.setFixedValueActive (BWSequencerMode_Volume, true, false, false);
    d.setFixedValueActive (BWSequencerMode_Pitch, true, false, false);
    d.setFixedValueStepper (BWSequencerMode_Steps, 12, false, false);
    d.setFixedValueStepper (BWSequencerMode_Density, 5, false, false);
    // Pitch 300, volume -7 and pan 40000 are outside what a step can take, on purpose: fixed
    // values must survive the round trip as plain ints, with no clamping and no narrowing to 8 or
    // 16 bits.
    d.setFixedValueStepper (BWSequencerMode_Pitch, 300, false, false);
    d.setFixedValueStepper (BWSequencerMode_Volume, -7, false, false);
    d.setFixedValueStepper (BWSequencerMode_Pan, 40000, false, false);
    d.setFixedPitchRangeActive (true, false);
    d.setFixedPitchRangeStepper ({ 36, 84 }, false);

    const auto saved = save (d);

    // Loading into the dice of another track shows that the values come from the element and not
    // from leftovers. As the bytes saved from track 5 equal those from track 2, the element does
    // not depend on the track index.
    auto& other = dice (5);
    load (other, saved, false);
    EXPECT_TRUE (other.isLaneLocked (BWSequencerMode_Density) && other.isLaneLocked (BWSequencerMode_Pan)
                 && ! other.isLaneLocked (BWSequencerMode_Steps));
    EXPECT_EQ (other.getScaleRoot(), 9);
    EXPECT_EQ (other.getScale().id, 13);
    EXPECT_EQ (other.getScale().name, "Pentatonic Minor");
    EXPECT_TRUE (other.isFixedValueActive (BWSequencerMode_Steps) && other.isFixedValueActive (BWSequencerMode_Volume)
                 && other.isFixedValueActive (BWSequencerMode_Pitch));
    EXPECT_FALSE (other.isFixedValueActive (BWSequencerMode_Density) || other.isFixedValueActive (BWSequencerMode_Pan));
    EXPECT_EQ (other.getFixedValue (BWSequencerMode_Steps), 12);
    EXPECT_EQ (other.getFixedValue (BWSequencerMode_Density), 5);
    EXPECT_EQ (other.getFixedValue (BWSequencerMode_Pitch), 300);
    EXPECT_EQ (other.getFixedValue (BWSequencerMode_Volume), -7);
    EXPECT_EQ (other.getFixedValue (BWSequencerMode_Pan), 40000);
    EXPECT_TRUE (other.isFixedPitchRangeActive());
    EXPECT_EQ (other.getFixedPitchRange(), juce::Range<int> (36, 84));

    // Saving what was loaded gives the same bytes.
    EXPECT_EQ (save (other), saved);
}

// Ids are written as literals instead of elementId calls, so renaming an element or changing how
// ids are made fails here, before it can make stored presets unreadable. The typed reads pin the
// kind of each value as well.
TEST_F (DiceTest, ElementIdsAndValueKindsOnDisk)
{
    // Read back the saved element with the plain reader, id by id.
    auto& d = dice (2);
    d.setScaleRoot (4);
    d.setPitchScaleId (60);
    d.setFixedPitchRangeStepper ({ 10, 20 }, false);
    const auto saved = save (d);

    juce::MemoryInputStream in (saved, false);
    zib::Reader reader (in);
    auto child = reader.getChild (0x5B37C0D6);
    EXPECT_EQ (child.readUInt8 (0x29944119), 4);
    EXPECT_EQ (child.readUInt16 (0x4AF0C580, 0), 60);
    EXPECT_EQ (child.readInt (0x00121325, 0), 3);
    EXPECT_EQ (child.readInt (0x9E476814, 0), 60);
    EXPECT_EQ (child.readRangeElement (0xD75C6752, {}), juce::Range<int> (10, 20));
    // The fallback is the opposite of the expected value, so an element that was not found could
    // not pass as false. The reads above with a fallback of 0 work the same way.
    EXPECT_FALSE (child.readBool (0xF91D85E9, true));
}

TEST_F (DiceTest, AnEmptyElementRestoresDefaultsButKeepsLockedNotes)
{
    auto& d = dice (2);
    d.setLockUnit (BWSequencerMode_Steps, true);
    d.setFixedValueStepper (BWSequencerMode_Volume, 90, false, false);
    d.setFixedValueStepper (BWSequencerMode_Pitch, 72, false, false);
    d.setFixedValueActive (BWSequencerMode_Pitch, true, false, false);
    d.setPitchScaleId (4);

    // Same envelope as save(), but the dice element is closed without any field, so each field has
    // to take its default on loading.
    juce::MemoryOutputStream out;
    out.write ("bwst", 4);
    {
        zib::Writer root (out);
        auto child = root.beginElement (zib::elementId ("dice"));
    }

    load (d, out.getMemoryBlock(), true);
    EXPECT_FALSE (d.isLaneLocked (BWSequencerMode_Steps));
    EXPECT_EQ (d.getFixedValue (BWSequencerMode_Volume), 100);
    EXPECT_EQ (d.getScale().id, 1);
    EXPECT_EQ (d.getFixedPitchRange(), juce::Range<int> (52, 67));
    EXPECT_EQ (d.getFixedValue (BWSequencerMode_Pitch), 72); // kept: notes are locked
    EXPECT_TRUE (d.isFixedValueActive (BWSequencerMode_Pitch));

    // The same bytes without the note lock now reset the pitch too, which shows that the flag
    // alone made the difference above.
    load (d, out.getMemoryBlock(), false);
    EXPECT_EQ (d.getFixedValue (BWSequencerMode_Pitch), 60);
    EXPECT_FALSE (d.isFixedValueActive (BWSequencerMode_Pitch));
}

TEST_F (DiceTest, OutOfRangeValuesFromAFileAreClamped)
{
    struct Case
    {
        int root;
        int start, end;
        int expectedRoot, expectedStart, expectedEnd;
    };
    // The root is capped at 11. Start and end are brought into 0..127 and an end below the start
    // is raised to it: 70 and 60 give 70..70, 130 and 140 give 127..127. The last row spans more
    // than an int can hold, which would trip clamping that works with the length of the range.
    const Case cases[] = {
        { 200, 70, 60, 11, 70, 70 },
        { 12, -5, 300, 11, 0, 127 },
        { 5, 130, 140, 5, 127, 127 },
        { 0, -20, -10, 0, 0, 0 },
        { 255, -2147483647, 2147483647, 11, 0, 127 },
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream out;
        out.write ("bwst", 4);
        {
            zib::Writer root (out);
            auto child = root.beginElement (zib::elementId ("dice"));
            child.writeUInt8 (zib::elementId ("scaleRoot"), (uint8_t) c.root);
            // The marker is written as both start and end, giving eight bytes that can be found
            // again in the payload. Its four bytes all differ, so the search also confirms the
            // little-endian order.
            child.writeRangeElement (zib::elementId ("fixedPitchRange"), { 0x11223344, 0x11223344 });
        }

        // A range can't hold an end below its start, so the pair is patched into
        // the payload as a damaged or foreign file would carry it.
        auto block = out.getMemoryBlock();
        auto* bytes = static_cast<uint8_t*> (block.getData());
        const uint8_t marker[] = { 0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11 };
        auto* found = std::search (bytes, bytes + block.getSize(), std::begin (marker), std::end (marker));
        ASSERT_NE (found, bytes + block.getSize());
        const auto swapped = [] (int v) { return juce::ByteOrder::swapIfBigEndian ((juce::uint32) v); };
        const auto start = swapped (c.start), end = swapped (c.end);
        // Copied bytewise because the place found may not be aligned for an int. Both numbers are
        // in little-endian order already, so the patch reads the same on any host.
        std::memcpy (found, &start, 4);
        std::memcpy (found + 4, &end, 4);

        auto& d = dice (2);
        load (d, block, false);
        EXPECT_EQ (d.getScaleRoot(), c.expectedRoot) << c.root;
        EXPECT_EQ (d.getFixedPitchRange().getStart(), c.expectedStart) << c.start;
        EXPECT_EQ (d.getFixedPitchRange().getEnd(), c.expectedEnd) << c.end;

        // Snapping and generating with what was loaded always end.
        d.setPitchScaleId (42);
        track (2).fitPitchToScale();
        d.setFixedPitchRangeActive (true, false);
        // Starts at zero because generatePitches can end without a pitch, for instance when a
        // one-note range such as 70..70 is outside the scale. The check below then still reads
        // defined values.
        uint8_t pitches[32] = {};
        d.generatePitches (pitches);
        for (auto p : pitches)
            EXPECT_LE (p, 127);
    }
}

TEST_F (DiceTest, LoadAnnouncesInItsOrder)
{
    auto& source = dice (6);
    source.setLockUnit (BWSequencerMode_Volume, true);
    source.setScaleRoot (2);
    source.setPitchScaleId (7);
    const auto saved = save (source);

    recorder.events.clear();
    load (dice (2), saved, false);
    // Only the volume lane announces a lock, since the other lanes were unlocked already. Flags
    // and values follow for lanes 0, 1, 3 and 4, then the range. Pitch comes last and on its own,
    // being the pair that a load with locked notes skips.
    EXPECT_EQ (
        recorder.events,
        juce::StringArray ({ "lock 2 3 1", "root 2 2", "scale 2 7", "active 2 0 0", "active 2 1 0", "active 2 3 0",
                             "active 2 4 0", "value 2 0 3", "value 2 1 2", "value 2 3 100", "value 2 4 0",
                             "rangeActive 2 0", "range 2 52 67", "active 2 2 0", "value 2 2 60" }));
}
