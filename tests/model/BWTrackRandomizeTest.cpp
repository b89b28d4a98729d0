/*
 * Checks how a track rewrites its own steps: new step positions, densities, pitches, volumes and
 * pans, remixing, snapping to a scale, and taking queued presets. Most tests seed the manager's
 * shared generator, let the track work, and compare the result with the plain generators or with
 * known bounds. Where the number of draws matters, a second generator in the same state repeats
 * them and both must end up equal. A recorder on track 1 counts notifications, so tests also see
 * when a call has to stay silent.
 */
#include "support/ModelFixture.h"
#include "support/TrackScenes.h"

#include "library/BWPresetManager.h"
#include "model/BWDiceGenerators.h"

#include <algorithm>
#include <thread>

using namespace tamborix::test;
namespace G = BWDiceGenerators;

namespace
{
struct RandomizeTest : ManagerFixture
{
    TrackRecorder recorder;
    void SetUp() override { track (1).addListener (&recorder); }
    void TearDown() override { track (1).removeListener (&recorder); }

    // A generator in the state the manager's is in now.
    juce::Random mirror (juce::int64 s)
    {
        seed (s);
        return juce::Random (spread (s));
    }

    // Advances both generators, so neither can be used for further comparison until mirror() sets
    // them up again. One nextInt shows 32 of the 48 bits of state, which is why two in a row are
    // compared.
    static bool sameState (juce::Random& a, juce::Random& b)
    {
        return a.nextInt() == b.nextInt() && a.nextInt() == b.nextInt();
    }

    int activeCount (int t)
    {
        const auto& steps = track (t).getPattern();
        return (int) std::count_if (steps.begin(), steps.end(), [] (const auto& s) { return s.active != 0; });
    }
};
} // namespace

// The track lock stops every entry point before anything is written or announced. The recorder is
// reset after the set-up, so only the calls below could raise its counts.
TEST_F (RandomizeTest, LockedTrackIsLeftAloneInEveryMode)
{
    fillDistinct (1);
    track (1).setLockTrack (true);
    const auto before = track (1).getPattern();
    recorder.reset();

    for (auto mode : { BWDiceMode_Random, BWDiceMode_Remix, BWDiceMode_Smart })
        track (1).randomizeAll (mode, BWGenerationSelection_All);
    track (1).randomizeSteps (true);
    track (1).randomizeDensity (true);
    track (1).randomizePitch (true);
    track (1).randomizeVolume (true);
    track (1).randomizePan (true);

    EXPECT_EQ (track (1).getPattern(), before);
    EXPECT_EQ (recorder.total(), 0);
}

TEST_F (RandomizeTest, RemixRespectsTheStepsLaneLock)
{
    fillDistinct (1);
    const auto before = track (1).getPattern();
    dice (1).setLockSteps (true);
    auto ref = mirror (42);
    recorder.reset();

    track (1).randomizeAll (BWDiceMode_Remix, BWGenerationSelection_All);
    EXPECT_EQ (track (1).getPattern(), before);
    EXPECT_EQ (recorder.total(), 0);
    // The lane lock is checked before any draw: even the two shuffle seeds of a remix would leave
    // the generators apart.
    EXPECT_TRUE (sameState (manager->sharedRandom(), ref));

    dice (1).setLockSteps (false);
    track (1).randomizeAll (BWDiceMode_Remix, BWGenerationSelection_All);
    EXPECT_EQ (recorder.layout, 1);
    EXPECT_EQ (activeCount (1), 11); // steps 0, 3, ..., 30 stay eleven
}

TEST_F (RandomizeTest, RemixKeepsLockedStepsAndEveryOtherField)
{
    for (juce::int64 s = 1; s <= 300; ++s)
    {
        fillDistinct (1);
        // Step 3 is active and step 4 is not, so both kinds of locked step are covered. The remix
        // has to move the other active steps around them and still end with eleven.
        editStep (track (1), 3)->lock = 1;
        editStep (track (1), 4)->lock = 1;
        const auto before = track (1).getPattern();
        seed (s);

        track (1).randomizeAll (BWDiceMode_Remix, BWGenerationSelection_Sounds);

        ASSERT_EQ (activeCount (1), 11);
        for (size_t i = 0; i < 32; ++i)
        {
            auto a = track (1).getStep (i);
            const auto& b = before[i];
            if (b.lock != 0)
            {
                ASSERT_EQ (a, b);
            }
            // Evens out the one field a remix may change, so comparing the whole step covers all
            // the others, including any added later.
            a.active = b.active;
            ASSERT_EQ (a, b) << "only activity may change, step " << i;
        }
    }
}

TEST_F (RandomizeTest, RemixOfALinearMemberStaysOffTheOtherMembersSteps)
{
    // Track 1 and 2 are in the linear group; every inactive step of track 1 is
    // active in track 2, so the remix can only put steps back where they were.
    track (1).setLinearGroupActive (true);
    track (2).setLinearGroupActive (true);
    for (size_t i = 0; i < 32; ++i)
    {
        editStep (track (1), i)->active = i < 6;
        editStep (track (2), i)->active = i >= 6;
    }

    for (juce::int64 s = 1; s <= 200; ++s)
    {
        seed (s);
        // Six active steps have exactly six places that track 2 leaves free, 0..5, so the outcome
        // is the same for each seed.
        track (1).randomizeAll (BWDiceMode_Remix, BWGenerationSelection_All);
        for (size_t i = 0; i < 32; ++i)
            ASSERT_EQ (track (1).getStep (i).active, i < 6 ? 1 : 0);
    }
}

TEST_F (RandomizeTest, StepsFollowTheGeneratorAndKeepLockedSteps)
{
    setComplexity (100);
    fillDistinct (1);
    editStep (track (1), 0)->lock = 1; // active, locked
    editStep (track (1), 1)->lock = 1; // inactive, locked
    auto ref = mirror (9001);
    recorder.reset();

    track (1).randomizeSteps (true);

    std::vector<bool> expected (32, false);
    // The count is an argument, so it is drawn before fillSteps places anything, the same order as
    // in the track. 6..16 is the row for complexity 100, and false means no fixed step count.
    G::fillSteps (expected, ref, G::drawStepCount (ref, { 6, 16 }, false, 0));
    // Steps 0 and 1 are locked and left out here. The generator fills the whole grid as if there
    // were no locks, and the locked steps just don't take the result.
    for (size_t i = 2; i < 32; ++i)
        EXPECT_EQ (track (1).getStep (i).active != 0, expected[i]) << i;
    EXPECT_EQ (track (1).getStep (0).active, 1);
    EXPECT_EQ (track (1).getStep (1).active, 0);
    EXPECT_TRUE (sameState (manager->sharedRandom(), ref));
    EXPECT_EQ (recorder.layout, 1);
    EXPECT_EQ (recorder.steps, 1);

    // Without notify only the pattern notification.
    track (1).randomizeSteps (false);
    EXPECT_EQ (recorder.layout, 2);
    EXPECT_EQ (recorder.steps, 1);
}

TEST_F (RandomizeTest, StepCountsByComplexity)
{
    struct Case
    {
        int percent, min, max;
    };
    // 10 and 11 sit on either side of a row boundary, while 1 and 10 share a row. At 0 no step is
    // ever set.
    const Case cases[] = { { 0, 0, 0 }, { 1, 0, 2 }, { 10, 0, 2 }, { 11, 0, 3 }, { 45, 2, 6 }, { 100, 6, 16 } };

    for (const auto& c : cases)
    {
        setComplexity (c.percent);
        // Start values outside any possible count, so the first seed replaces both. Both ends of
        // each row must really turn up within the 400 seeds, and since the seeds are fixed the
        // result is the same on each run.
        int lowest = 99, highest = -1;
        for (juce::int64 s = 1; s <= 400; ++s)
        {
            seed (s);
            track (1).randomizeSteps (false);
            lowest = std::min (lowest, activeCount (1));
            highest = std::max (highest, activeCount (1));
        }
        EXPECT_EQ (lowest, c.min) << c.percent;
        EXPECT_EQ (highest, c.max) << c.percent;
    }

    // A fixed steps value wins at any complexity.
    setComplexity (0);
    dice (1).setFixedValueStepper (BWSequencerMode_Steps, 12, true, false);
    dice (1).setFixedValueActive (BWSequencerMode_Steps, true, true, false);
    track (1).randomizeSteps (false);
    EXPECT_EQ (activeCount (1), 12);
}

// Four members asking for 12 steps each would need 48 of 32. When all tracks are randomised, each
// is held to an equal share, 32 / 4 = 8, so the later members still find room.
TEST_F (RandomizeTest, LinearGroupOfFourSharesTheGridWhenAllTracksAreRandomised)
{
    for (int t : { 0, 2, 5, 7 })
    {
        track (t).setLinearGroupActive (true);
        dice (t).setFixedValueActive (BWSequencerMode_Steps, true, false, false);
        dice (t).setFixedValueStepper (BWSequencerMode_Steps, 12, false, false);
    }

    for (juce::int64 s = 1; s <= 500; ++s)
    {
        seed (s);
        for (int t : { 0, 2, 5, 7 })
            editPattern (track (t), [] (BWTrackBase::Pattern& steps) {
                // Cleared for each seed, because a member keeps off the steps the others hold and
                // would otherwise work around the patterns of the previous seed.
                for (auto& step : steps)
                    step.active = 0;
            });

        for (int t : { 0, 2, 5, 7 })
            track (t).randomizeSteps (false);

        for (size_t i = 0; i < 32; ++i)
        {
            int owners = 0;
            for (int t : { 0, 2, 5, 7 })
                owners += track (t).getStep (i).active;
            ASSERT_LE (owners, 1) << "seed " << s << " step " << i;
        }
        // Four times 8 steps with at most one owner per step means the whole grid is used exactly
        // once.
        for (int t : { 0, 2, 5, 7 })
            ASSERT_EQ (activeCount (t), 8);
    }

    // With a track selected, that member gets its full count among the free steps.
    editPattern (track (0), [] (BWTrackBase::Pattern& steps) {
        // Only track 0 is emptied. Tracks 5 and 7 still hold 16 steps, which leaves 16 for track
        // 2, enough for its 12. With track 0 still filled, only 8 would be left.
        for (auto& step : steps)
            step.active = 0;
    });
    manager->setSelectedTrack (3);
    track (2).randomizeSteps (false);
    EXPECT_EQ (activeCount (2), 12);
}

TEST_F (RandomizeTest, DensityAndVolumeAndPanRanges)
{
    fillDistinct (1);

    setComplexity (10); // density row (0, 0)
    // The fixed density is active with its default of 2, yet the row (0, 0) caps it, so the steps
    // get 0.
    dice (1).setFixedValueActive (BWSequencerMode_Density, true, false, false);
    track (1).randomizeDensity (true);
    for (const auto& s : track (1).getPattern())
        EXPECT_EQ (s.density, 0);
    EXPECT_EQ (recorder.values, 1);
    EXPECT_EQ (recorder.density, 1);

    setComplexity (45); // volume row 4: 60..120
    for (juce::int64 s = 1; s <= 50; ++s)
    {
        seed (s);
        track (1).randomizeVolume (false);
        for (const auto& step : track (1).getPattern())
            ASSERT_TRUE (step.volume >= 60 && step.volume <= 120);
    }

    setComplexity (0); // pan row (0, 0): no draw
    auto ref = mirror (5);
    track (1).randomizePan (true);
    for (const auto& s : track (1).getPattern())
        EXPECT_EQ (s.pan, 0);
    // A row with equal ends needs no random number, so the shared generator must not have moved.
    EXPECT_TRUE (sameState (manager->sharedRandom(), ref));
    EXPECT_EQ (recorder.pan, 1);

    // Fresh seeds until both limits, -50 and 50, have been seen. 100 seeds with 32 steps give 3200
    // draws over 101 possible values.
    setComplexity (100);
    int lowest = 0, highest = 0;
    for (juce::int64 s = 1; s <= 100; ++s)
    {
        seed (s);
        track (1).randomizePan (false);
        for (const auto& step : track (1).getPattern())
            lowest = std::min<int> (lowest, step.pan), highest = std::max<int> (highest, step.pan);
    }
    EXPECT_EQ (lowest, -50);
    EXPECT_EQ (highest, 50);
}

// One draw per step, locked or not, keeps the sequence independent of the locks: locking one step
// does not change what the steps after it get from the same seed.
TEST_F (RandomizeTest, VolumeDrawsForLockedStepsToo)
{
    setComplexity (100);
    fillDistinct (1);
    editPattern (track (1), [] (BWTrackBase::Pattern& steps) {
        for (auto& s : steps)
            s.lock = 1;
    });
    const auto before = track (1).getPattern();
    auto ref = mirror (77);

    track (1).randomizeVolume (false);

    EXPECT_EQ (track (1).getPattern(), before);
    for (int i = 0; i < 32; ++i)
        ref.nextInt (128);
    EXPECT_TRUE (sameState (manager->sharedRandom(), ref));
    // The pattern notification is sent although no step changed.
    EXPECT_EQ (recorder.values, 1);
}

TEST_F (RandomizeTest, PitchHonoursTheMidiNoteLockAndTheScale)
{
    fillDistinct (1);
    const auto before = track (1).getPattern();
    // Counts from the set-up are dropped, so the total of 0 below stands for randomizePitch alone,
    // which must return before drawing or announcing while notes are locked.
    recorder.reset();
    manager->setLockMidiOutputNotes (true);
    track (1).randomizePitch (true);
    EXPECT_EQ (track (1).getPattern(), before);
    EXPECT_EQ (recorder.total(), 0);

    manager->setLockMidiOutputNotes (false);
    setComplexity (100);
    dice (1).setPitchScaleId (13); // pentatonic minor
    dice (1).setScaleRoot (4);
    editStep (track (1), 7)->lock = 1;
    track (1).randomizePitch (true);
    for (size_t i = 0; i < 32; ++i)
    {
        if (i == 7)
        {
            EXPECT_EQ (track (1).getStep (i).pitch, before[i].pitch);
        }
        else
        {
            EXPECT_TRUE (G::isInScale (track (1).getStep (i).pitch, dice (1).getScale().semitones, 4)) << i;
        }
    }
    EXPECT_EQ (recorder.pitch, 1);

    // No pitch possible (a one-note range outside the scale): pitches stay, notifications still follow.
    const auto kept = track (1).getPattern();
    dice (1).setFixedPitchRangeActive (true, false);
    // 61 is C sharp, pitch class 61 - 60 = 1, which C major lacks, so this range holds no usable
    // note.
    dice (1).setFixedPitchRangeStepper ({ 61, 61 }, false);
    dice (1).setPitchScaleId (3);
    dice (1).setScaleRoot (0);
    track (1).randomizePitch (true);
    EXPECT_EQ (track (1).getPattern(), kept);
    EXPECT_EQ (recorder.pitch, 2);
}

TEST_F (RandomizeTest, FitPitchToScale)
{
    editPattern (track (1), [] (BWTrackBase::Pattern& steps) {
        steps[0].pitch = 61;
        steps[1].pitch = 127;
        steps[2].pitch = 126;
        steps[3].pitch = 61;
        steps[3].lock = 1;
    });
    dice (1).setPitchScaleId (3); // C major
    // In C major 61 has 60 and 62 at the same distance, and 126 has 125 and 127; ties go up, to 62
    // and 127. 127 is a G and already fits. The last 61 belongs to a locked step and stays.
    recorder.reset();

    track (1).setLockTrack (true); // snapping ignores the track lock
    track (1).fitPitchToScale();
    const auto steps = track (1).getPattern();
    EXPECT_EQ (steps[0].pitch, 62);
    EXPECT_EQ (steps[1].pitch, 127);
    EXPECT_EQ (steps[2].pitch, 127);
    EXPECT_EQ (steps[3].pitch, 61);
    EXPECT_EQ (recorder.layout, 1);
}

TEST_F (RandomizeTest, FitPitchPutsEveryUnlockedPitchInScaleAndIsIdempotent)
{
    for (juce::int64 s = 1; s <= 1000; ++s)
    {
        // A local generator picks the inputs, so the shared one plays no part. Each seed gives new
        // pitches, about one locked step in five, a scale id in 1..67 and a root in 0..11.
        juce::Random r (s);
        editPattern (track (1), [&r] (BWTrackBase::Pattern& steps) {
            for (auto& step : steps)
            {
                step.pitch = (uint8_t) r.nextInt (128);
                step.lock = (uint8_t) (r.nextInt (5) == 0);
            }
        });
        dice (1).setPitchScaleId ((uint16_t) (1 + r.nextInt (67)));
        dice (1).setScaleRoot ((uint8_t) r.nextInt (12));

        const auto before = track (1).getPattern();
        track (1).fitPitchToScale();
        const auto once = track (1).getPattern();
        // Snapping again must change nothing, as a pitch that is in the scale has to stay where it
        // is.
        track (1).fitPitchToScale();
        const auto steps = track (1).getPattern();
        ASSERT_EQ (steps, once) << "seed " << s;

        for (size_t i = 0; i < 32; ++i)
        {
            if (before[i].lock != 0)
            {
                ASSERT_EQ (steps[i].pitch, before[i].pitch);
            }
            else
            {
                ASSERT_TRUE (G::isInScale (steps[i].pitch, dice (1).getScale().semitones, dice (1).getScaleRoot()));
            }
        }
    }
}

TEST_F (RandomizeTest, RandomModeTakesQueuedPresetsInTrackOrder)
{
    auto& presets = *manager->getPresetManager();
    for (int i = 0; i < 8; ++i)
        presets.indexPreset ("Fpreset" + juce::String (i), 2, { 1, 0, 0 });

    presets.generatePresetSelection (8, false, false, 2);
    ASSERT_EQ (presets.getGenerationQueueSize(), 8u);
    EXPECT_FALSE (presets.hasFewCandidates());

    // Track 3 returns before it touches the queue, so 8 - 7 = 1 id is left. A locked track that
    // took an id and dropped it would leave none.
    track (3).setLockTrack (true);
    for (int t = 0; t < 8; ++t)
        track (t).randomizeAll (BWDiceMode_Random, BWGenerationSelection_All);

    // Seven unlocked tracks took one id each; the locked one took none.
    EXPECT_EQ (presets.getGenerationQueueSize(), 1u);
    EXPECT_EQ (recorder.layout, 1);
}

TEST_F (RandomizeTest, FewCandidatesAddARemix)
{
    auto& presets = *manager->getPresetManager();
    presets.indexPreset ("Fonly", 3, { 0, 0, 0 });
    // A single indexed preset is enough to raise the few-candidates state. The selection is made
    // before mirror() seeds the generator, so whatever it draws stays out of the comparison.
    presets.generatePresetSelection (1, false, false, 3);
    ASSERT_TRUE (presets.hasFewCandidates());

    fillDistinct (1);
    auto ref = mirror (31337);
    track (1).randomizeAll (BWDiceMode_Random, BWGenerationSelection_Pattern);
    // The remix drew its two shuffle seeds.
    ref.nextInt();
    ref.nextInt();
    EXPECT_TRUE (sameState (manager->sharedRandom(), ref));

    // Selection Sounds never remixes.
    auto ref2 = mirror (31337);
    track (1).randomizeAll (BWDiceMode_Random, BWGenerationSelection_Sounds);
    EXPECT_TRUE (sameState (manager->sharedRandom(), ref2));
}

TEST_F (RandomizeTest, SmartPickDrawsOnceFromTheSharedGenerator)
{
    auto& presets = *manager->getPresetManager();
    EXPECT_TRUE (presets.getRandomSmartPreset().isEmpty());

    // Added out of order, so the pick only matches if it indexes a sorted list. That makes the
    // result depend on the seed and the set of ids, not on the order in which they were marked.
    for (auto id : { "Uc", "Ua", "Ub" })
        presets.setSmart (id, true);

    auto ref = mirror (12);
    const juce::StringArray sorted { "Ua", "Ub", "Uc" };
    EXPECT_EQ (presets.getRandomSmartPreset(), sorted[ref.nextInt (3)]);
    EXPECT_TRUE (sameState (manager->sharedRandom(), ref));
}

// Four threads share the preset queue and the generator but not the tracks: thread t works on
// tracks t and t + 4 only, so all eight are used and none by two threads.
TEST_F (RandomizeTest, SharedGeneratorAndQueueSurviveConcurrentUse)
{
    auto& presets = *manager->getPresetManager();
    for (int i = 0; i < 40; ++i)
        presets.indexPreset ("Fp" + juce::String (i), 1 + i % 5, { (uint8_t) (i % 4), 0, 0 });

    std::atomic<int> taken { 0 }, queued { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back ([&, t] {
            for (int i = 0; i < 300; ++i)
            {
                // The value is of no interest; reading the size while other threads queue and take
                // is part of the load.
                const auto before = presets.getGenerationQueueSize();
                juce::ignoreUnused (before);
                presets.generatePresetSelection (2, false, false, (uint8_t) (i % 6));
                // Counts on exactly two ids being queued per call. Each thread takes two right
                // after, so at most 4 * 2 = 8 ids wait at any time.
                queued += 2;
                // Taken as fast as queued, so the queue stays under its bound.
                for (int k = 0; k < 2; ++k)
                    if (presets.takeNextQueuedPreset().isNotEmpty())
                        ++taken;
                presets.getRandomSmartPreset();
                track (t).randomizeDensity (false);
                track (t + 4).randomizeAll (BWDiceMode_Remix, BWGenerationSelection_All);
            }
        });
    }
    // Joined before anything is checked, since the threads hold references to the counters and the
    // final sum is only stable once they have all stopped.
    for (auto& th : threads)
        th.join();

    // Nothing lost, nothing duplicated: every queued id was taken or is still queued.
    EXPECT_EQ ((int) presets.getGenerationQueueSize() + taken.load(), queued.load());
    for (const auto& id : presets.getGenerationQueue())
        EXPECT_TRUE (id.startsWith ("Fp"));
}

TEST_F (RandomizeTest, DiceGeneratorsPickTheirRowsByComplexity)
{
    // Rows as the tables give them for each level; the draws must match the
    // plain generators fed with those rows.
    struct Case
    {
        int percent;
        int densityRow;
        G::Row density;
        G::Row pitch;
    };
    const Case cases[] = {
        { 0, 0, { 0, 0 }, { 60, 60 } },  { 1, 0, { 0, 0 }, { 60, 60 } },  { 10, 0, { 0, 0 }, { 60, 60 } },
        { 11, 1, { 0, 1 }, { 48, 72 } }, { 45, 3, { 0, 4 }, { 36, 84 } }, { 100, 7, { 0, 5 }, { 0, 127 } },
    };
    // The scale degrees of major, counted from the root. With root 2 this is D major, so a pitch p
    // belongs when (p - 2) mod 12 is in the set.
    const std::set<uint8_t> major { 0, 2, 4, 5, 7, 9, 11 };
    dice (1).setPitchScaleId (3);
    dice (1).setScaleRoot (2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.percent);
        setComplexity (c.percent);

        uint8_t got[32], expected[32];
        // Seeded after setComplexity and anew for each generator, because sameState leaves the
        // pair advanced. The offsets 1000 and 2000 give densities and pitches different seeds.
        auto ref = mirror (c.percent + 1000);
        dice (1).generateDensities (got);
        G::generateDensities (expected, ref, c.densityRow, c.density, false, 0);
        EXPECT_TRUE (std::equal (got, got + 32, expected));
        EXPECT_TRUE (sameState (manager->sharedRandom(), ref));

        // In the row (60, 60) the only candidate is C, ten semitones above D and not in D major,
        // so generatePitches finds nothing and may leave the arrays alone. Clearing both keeps the
        // comparison below valid. That is also why the scale check skips complexities up to 10.
        std::fill (got, got + 32, (uint8_t) 0);
        std::fill (expected, expected + 32, (uint8_t) 0);
        ref = mirror (c.percent + 2000);
        EXPECT_EQ (dice (1).generatePitches (got),
                   G::generatePitches (expected, ref, c.pitch.first, c.pitch.second, false, 0, major, 2));
        EXPECT_TRUE (std::equal (got, got + 32, expected));
        EXPECT_TRUE (sameState (manager->sharedRandom(), ref));
        for (auto p : got)
            if (c.percent > 10)
            {
                EXPECT_TRUE (p >= c.pitch.first && p <= c.pitch.second && G::isInScale (p, major, 2));
            }
    }

    // A fixed pitch range replaces the row; a fixed pitch replaces everything.
    setComplexity (100);
    dice (1).setFixedPitchRangeActive (true, false);
    dice (1).setFixedPitchRangeStepper ({ 61, 64 }, false);
    uint8_t pitches[32];
    ASSERT_TRUE (dice (1).generatePitches (pitches));
    for (auto p : pitches)
        EXPECT_TRUE (p >= 61 && p <= 64 && G::isInScale (p, major, 2)); // D major: C#, D, E
    // 72 lies outside the range 61..64 and, being a C, outside D major too. Getting it for all
    // steps proves that the fixed pitch skips both the range and the scale.
    dice (1).setFixedValueStepper (BWSequencerMode_Pitch, 72, false, false);
    dice (1).setFixedValueActive (BWSequencerMode_Pitch, true, false, false);
    ASSERT_TRUE (dice (1).generatePitches (pitches));
    for (auto p : pitches)
        EXPECT_EQ (p, 72);
}
