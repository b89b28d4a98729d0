/*
 * Checks the edits that reshape a pattern: grouping beats, rescaling the range, resetting,
 * shifting, copying and loading. Steps sit in beats of four, or of three in triplet mode. A beat's
 * division number and the joinStart and joinEnd of its steps together describe its grouping, so an
 * edit that moves a beat has to carry both. Several tests also compare the listener's recorded
 * calls, clearing the list first where their setup raises calls of its own.
 */
#include "TrackTestSupport.h"

#include <gtest/gtest.h>

using namespace tamborix::test;
using Strings = std::vector<std::string>;

namespace
{
// GoogleTest builds a new fixture for each test, so every test starts from a fresh instance. The
// listener hears track 0 only. It is declared after the instance and so destroyed before it, which
// is why TearDown takes it off the track first.
struct PatternFixture : ::testing::Test
{
    void SetUp() override { track().addListener (&listener); }
    void TearDown() override { track().removeListener (&listener); }
    BWTrack& track (int i = 0) { return instance.track (i); }

    // Gives the first and last step of the group each step belongs to, for steps from to to
    // inclusive. A step on its own gives its own index twice.
    std::vector<std::pair<int, int>> groups (int from, int to)
    {
        std::vector<std::pair<int, int>> g;
        for (int i = from; i <= to; ++i)
            g.emplace_back (track().getStep (i).joinStart, track().getStep (i).joinEnd);
        return g;
    }

    Instance instance;
    RecordingTrackListener listener;
};

using G = std::vector<std::pair<int, int>>;
}

TEST_F (PatternFixture, BeatDivisionCyclesThroughItsGroupings)
{
    auto& t = track();
    // A beat starts at division 4, four single steps, so the first call wraps round to 1.
    t.applyBeatDivision (0, true);
    EXPECT_EQ (t.getBeatDivision (0), 1);
    EXPECT_EQ (groups (0, 3), (G { { 0, 3 }, { 0, 3 }, { 0, 3 }, { 0, 3 } }));
    t.applyBeatDivision (0, true);
    EXPECT_EQ (t.getBeatDivision (0), 2);
    EXPECT_EQ (groups (0, 3), (G { { 0, 1 }, { 0, 1 }, { 2, 3 }, { 2, 3 } }));
    t.applyBeatDivision (0, true);
    EXPECT_EQ (t.getBeatDivision (0), 3);
    // Divisions 1 and 3 join the same four steps; only the division number tells one long step
    // from three hits over the beat.
    EXPECT_EQ (groups (0, 3), (G { { 0, 3 }, { 0, 3 }, { 0, 3 }, { 0, 3 } }));
    t.applyBeatDivision (0, true);
    EXPECT_EQ (t.getBeatDivision (0), 4);
    EXPECT_EQ (groups (0, 3), (G { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } }));

    // 32 steps in fours make beats 0 to 7. Beat 8 has to be ignored, leaving the last real beat as
    // it was.
    t.applyBeatDivision (8, true); // no such beat
    EXPECT_EQ (groups (28, 31), (G { { 28, 28 }, { 29, 29 }, { 30, 30 }, { 31, 31 } }));
}

TEST_F (PatternFixture, TripletBeatDivisionToggles)
{
    auto& t = track();
    t.setQuantization (BWNoteLength_1_8T);
    t.applyBeatDivision (2, true);
    EXPECT_EQ (groups (6, 8), (G { { 6, 8 }, { 6, 8 }, { 6, 8 } }));
    t.applyBeatDivision (2, true);
    EXPECT_EQ (groups (6, 8), (G { { 6, 6 }, { 7, 7 }, { 8, 8 } }));
}

TEST_F (PatternFixture, TripletModeRescalesTheRange)
{
    auto& t = track();
    t.setTripletMode (true);
    EXPECT_EQ (t.getRange(), (BWTrackRange { 0, 23 }));
    t.setTripletMode (false);
    EXPECT_EQ (t.getRange(), (BWTrackRange { 0, 31 }));

    // The range scales by 3/4 and back by 4/3, to the nearest step: 5 and 10 give 3.75 and 7.5, so
    // 4 and 8; those give 5.33 and 10.67, so 5 and 11. The round trip can therefore move an end by
    // a step.
    t.setRange ({ 5, 10 });
    t.setTripletMode (true);
    EXPECT_EQ (t.getRange(), (BWTrackRange { 4, 8 }));
    t.setTripletMode (false);
    EXPECT_EQ (t.getRange(), (BWTrackRange { 5, 11 }));
}

TEST_F (PatternFixture, ResetRestoresDefaultsUnlessLocked)
{
    auto& t = track();
    t.setQuantization (BWNoteLength_1_16T);
    t.applyBeatDivision (1, true);
    t.setStepActive (2, true);
    t.setStepLock (2, true);

    t.setLockTrack (true);
    listener.calls.clear();
    t.reset();
    EXPECT_TRUE (listener.calls.empty());
    EXPECT_EQ (t.getStep (2).active, 1);

    t.setLockTrack (false);
    listener.calls.clear();
    // Only the track lock holds off a reset: the lock on step 2 does not keep that step from
    // returning to its default.
    t.reset();
    EXPECT_EQ (t.getPattern(), BWTrackBase::defaultPattern());
    EXPECT_EQ (beatDivisionsOf (t),
               (std::vector<int> { 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3 }));
    // Stops the test on an empty list, where front() and back() would be undefined.
    ASSERT_FALSE (listener.calls.empty());
    EXPECT_EQ (listener.calls.front(), "lockStepsModeChanged 0 0");
    EXPECT_EQ (listener.calls.back(), "patternChanged 1");
}

TEST_F (PatternFixture, ShiftRotatesUnlockedStepsAroundLockedOnes)
{
    auto& t = track();
    t.setRange ({ 0, 3 });
    const uint8_t pitches[] = { 61, 62, 63, 64 }; // A B C D
    for (uint8_t s = 0; s < 4; ++s)
        t.setStepPitch (s, pitches[s]);
    t.setStepLock (2, true);

    // True moves contents one step earlier, with the first wrapping to the end. Locked step 2 is
    // skipped over: A B D becomes B D A around C, so 62 64 63 61.
    t.shiftPattern (true);
    EXPECT_EQ (t.getStep (0).pitch, 62);
    EXPECT_EQ (t.getStep (1).pitch, 64);
    EXPECT_EQ (t.getStep (2).pitch, 63);
    EXPECT_EQ (t.getStep (3).pitch, 61);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (t.getStep (s).joinStart, s);

    t.shiftPattern (false);
    EXPECT_EQ (t.getStep (0).pitch, 61);
    EXPECT_EQ (t.getStep (3).pitch, 64);

    // With the dice's step lock on, a shift changes nothing and raises no call.
    t.dice.setLockSteps (true);
    listener.calls.clear();
    t.shiftPattern (true);
    EXPECT_TRUE (listener.calls.empty());
    EXPECT_EQ (t.getStep (0).pitch, 61);
}

TEST_F (PatternFixture, ShiftMovesWholeBeatsWhenDivisionsDiffer)
{
    auto& t = track();
    t.setRange ({ 0, 7 });
    t.applyBeatDivision (0, true); // beat 0: division 1, one group 0..3
    t.setStepActive (0, true);
    t.setStepPitch (0, 70);
    t.setStepActive (5, true);

    // The two beats are grouped differently, so a shift by one step would tear the long step
    // apart. The beats trade places instead: step 5 goes to 1 and step 0 to 4.
    t.shiftPattern (true);
    // Beat 0 now holds beat 1's four single steps; beat 1 the single long step.
    EXPECT_EQ (t.getBeatDivision (0), 4);
    EXPECT_EQ (t.getBeatDivision (1), 1);
    EXPECT_EQ (t.getStep (1).active, 1);
    EXPECT_EQ (t.getStep (4).active, 1);
    EXPECT_EQ (t.getStep (4).pitch, 70);
    EXPECT_EQ (groups (4, 7), (G { { 4, 7 }, { 4, 7 }, { 4, 7 }, { 4, 7 } }));
    EXPECT_EQ (groups (0, 3), (G { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } }));
}

TEST_F (PatternFixture, CopyWholeTrackTakesSettingsAndNotifiesInOrder)
{
    auto& src = track (1);
    src.setStepActive (3, true);
    src.setRange ({ 2, 9 });
    src.setVolume (0.5f);
    src.setPan (-20);
    src.setShuffle (40);
    src.setDelay (20);
    src.setQuantization (BWNoteLength_1_8);

    auto& t = track();
    listener.calls.clear();
    // Source beat 0, target beat 0, eight beats; the final true brings the track settings along
    // with the steps.
    t.copyFromOther (&src, 0, 0, 8, true);
    EXPECT_EQ (t.getStep (3).active, 1);
    EXPECT_EQ (t.getQuantization(), BWNoteLength_1_8);
    EXPECT_EQ (t.getRange(), (BWTrackRange { 2, 9 }));
    // Shuffle 40 moves the split from 0.5 by 0.4 * 0.25 to 0.6; 20 ms at 44.1 kHz is 882 samples.
    EXPECT_DOUBLE_EQ (t.getShuffleSplit(), 0.6);
    EXPECT_EQ (t.getDelaySamples(), 882);
    // Guards the end() - 6 below. Only the last six calls are compared, so earlier ones may vary.
    ASSERT_GE (listener.calls.size(), 6u);
    const Strings tail (listener.calls.end() - 6, listener.calls.end());
    EXPECT_EQ (tail,
               (Strings { "quantizationChanged 0 5", "rangeChanged 0 2..9", "volumeChanged 0 0.500", "panChanged 0 -20",
                          "shuffleChanged 0 40", "delayChanged 0 20" }));
}

TEST_F (PatternFixture, CopyOneBeatWithinTheTrack)
{
    auto& t = track();
    t.applyBeatDivision (0, true); // division 1
    t.setStepActive (0, true);
    // The track is both source and target. Group bounds are step indexes, so they must move with
    // the beat: 0..3 becomes 12..15.
    t.copyFromOther (&t, 0, 3, 1, false);
    EXPECT_EQ (t.getBeatDivision (3), 1);
    EXPECT_EQ (t.getStep (12).active, 1);
    EXPECT_EQ (groups (12, 15), (G { { 12, 15 }, { 12, 15 }, { 12, 15 }, { 12, 15 } }));
}

TEST_F (PatternFixture, LoadPatternAppliesThePitchLockOnlyWhenAsked)
{
    auto& t = track();
    auto p = BWTrackBase::defaultPattern();
    p[0].active = 1;
    p[0].pitch = 40;
    instance.manager->setLockMidiOutputNotes (true);
    t.dice.storeFixedValue (BWSequencerMode_Pitch, 72);
    t.loadPattern (p, false);
    EXPECT_EQ (t.getStep (0).pitch, 40);
    t.loadPattern (p, true);
    EXPECT_EQ (t.getStep (0).pitch, 72);
    // Exactly two calls, one per load: setting the note lock and storing the fixed pitch raise
    // none on this listener.
    EXPECT_EQ (listener.calls, (Strings { "patternChanged 1", "patternChanged 1" }));
}
