/*
 * Checks the edits that BWControlsManager makes across tracks: randomising, lane resets, range
 * ends, clearing, the mixer reset and temporary randomisation. Tests typically put known values on
 * some tracks, call one action, then compare patterns, locks or parameters and how far the head of
 * the undo history moved. Table tests run their rows on one host, so a row must refill what the
 * previous one changed or build on it. Tests that call from a second thread pump messages before
 * they check the outcome.
 */
#include "EngineTestSupport.h"
#include "support/TrackScenes.h"

#include "manager/BWControlsManager.h"
#include "library/BWPresetManager.h"
#include "model/BWTrack.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tamborix::test;

namespace
{
// Every test gets a fresh fixture and so its own instance. The members initialise in the order
// they are declared: host must stay first because m refers into it, and controls is fetched
// through m.
struct SharedControls : ::testing::Test
{
    Host host;
    BWManager& m = host->manager;
    BWControlsManager& controls = m.getControlsManager();

    BWTrack& track (int i) { return *m.getTrack (i); }
    int head() const { return m.getActionManager().getHead(); }
    // Undo steps made since `before` (the ring is far from wrapping in these tests).
    int stepsSince (int before) const
    {
        // Adding historySize keeps the difference from going negative when the head passes the end
        // of the ring: from historySize - 1 to 0 gives 1 step.
        return (head() - before + BWActionManager::historySize) % BWActionManager::historySize;
    }

    // Gives each step values that follow from its index and the seed, so tests can work them out
    // again. With seed 1, step 4 is active (21 divides by 3) and has density 1, pitch 50, volume
    // 44 and pan -12. Step locks and joins are not written; a test that needs a lock sets it after
    // this.
    void fill (int t, int seed)
    {
        editPattern (track (t), [seed] (BWTrackBase::Pattern& p) {
            for (int i = 0; i < 32; ++i)
            {
                auto& s = p[(size_t) i];
                s.active = (uint8_t) ((i * 5 + seed) % 3 == 0);
                s.density = (uint8_t) ((i + seed) % 4);
                s.pitch = (uint8_t) (45 + (i + seed) % 20);
                s.volume = (uint8_t) (40 + i);
                s.pan = (int8_t) (i - 16);
            }
        });
    }

    void indexLibrary (int count)
    {
        // The second argument runs through 1 to 5, so 15 entries use each value three times.
        for (int i = 0; i < count; ++i)
            m.getPresetManager()->indexPreset ("Fkit " + juce::String (i), 1 + i % 5, { 0, 0, 0 });
    }
};

// Counts the callbacks a track sends. A patternChanged call counts only when its argument is true.
struct Recorder : BWTrack::Listener
{
    int layout = 0, stepChanges = 0, ranges = 0, locks = 0;
    void patternChanged (bool l) override { layout += l ? 1 : 0; }
    void stepChanged (uint8_t, uint8_t) override { ++stepChanges; }
    void rangeChanged (uint8_t, const BWTrackRange&) override { ++ranges; }
    void lockTrackChanged (uint8_t, bool) override { ++locks; }
};
} // namespace

TEST_F (SharedControls, RandomModeWithAnEmptyLibraryChangesNothingAndMakesNoUndoStep)
{
    fill (0, 1);
    const auto steps = track (0).getPattern();
    const int before = head();
    // Track numbers here start at 1 and 0 stands for all tracks, so both calls address track (0),
    // whose pattern is compared below.
    controls.randomize (0, false, BWDiceMode_Random, std::nullopt, true);
    controls.randomize (1, false, std::nullopt, std::nullopt, true);
    EXPECT_EQ (head(), before);
    EXPECT_EQ (track (0).getPattern(), steps);
}

TEST_F (SharedControls, RandomiseTakesOnePresetPerTrackAsOneUndoStep)
{
    indexLibrary (15);
    track (6).setLockTrack (true);

    int before = head();
    controls.randomize (0, false, BWDiceMode_Random, BWGenerationSelection_All, true);
    EXPECT_EQ (stepsSince (before), 1);
    // Eight chosen, seven taken: the locked track leaves its preset for the next time.
    EXPECT_EQ (m.getPresetManager()->getGenerationQueueSize(), 1u);

    // The count starts afresh here. The queue holds one preset, gains one and gives one up, so its
    // size is 1 again.
    before = head();
    controls.randomize (3, false, BWDiceMode_Random, BWGenerationSelection_Pattern, true);
    EXPECT_EQ (stepsSince (before), 1);
    // One more chosen for track 3, which took the one left over first.
    EXPECT_EQ (m.getPresetManager()->getGenerationQueueSize(), 1u);

    // Out of range: nothing.
    before = head();
    controls.randomize (9, false, BWDiceMode_Remix, std::nullopt, true);
    EXPECT_EQ (head(), before);
}

TEST_F (SharedControls, RandomiseResetsTheLinearGroupOnlyWhereItReplacesPatternsOfAllTracks)
{
    indexLibrary (15);
    // The group is reset only if four conditions meet: Random mode, a selection that includes
    // patterns, resetGroups set and no track selected. The first two rows meet them all; each of
    // the other four breaks exactly one.
    struct Row
    {
        BWDiceMode mode;
        BWGenerationSelection selection;
        bool resetGroups;
        uint8_t selected;
        bool groupReset;
    };
    const Row rows[] = {
        { BWDiceMode_Random, BWGenerationSelection_All, true, 0, true },
        { BWDiceMode_Random, BWGenerationSelection_Pattern, true, 0, true },
        { BWDiceMode_Random, BWGenerationSelection_Sounds, true, 0, false },
        { BWDiceMode_Random, BWGenerationSelection_All, false, 0, false },
        { BWDiceMode_Random, BWGenerationSelection_All, true, 3, false },
        { BWDiceMode_Remix, BWGenerationSelection_Pattern, true, 0, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE ((int) r.mode * 100 + (int) r.selection * 10 + (int) r.selected);
        // Track 6 is in the group and not randomised itself (only track 3 is).
        track (5).setLinearGroupActive (true);
        track (5).setLockTrack (false);
        // Refilled for each row, since a reset in an earlier row leaves the default pattern, and a
        // row that expects no reset would then find it.
        fill (5, 3);
        editStep (track (5), 4)->lock = 1; // reset clears step locks too
        m.setSelectedTrack (r.selected);
        controls.randomize (3, false, r.mode, r.selection, r.resetGroups);
        EXPECT_EQ (track (5).getPattern() == BWTrackBase::defaultPattern(), r.groupReset);
    }
}

TEST_F (SharedControls, LaneDiceWithNoTrackSelectedResetsTheGroupThenRandomisesEveryTrackInOneStep)
{
    track (2).setLinearGroupActive (true);
    fill (2, 4);
    // Step locks of the dice are switched off on all tracks, so that none is left out of the Steps
    // lane.
    for (int t = 0; t < 8; ++t)
        track (t).dice.setLockSteps (false);
    const int before = head();
    controls.randomizeLane (BWSequencerMode_Steps, true);
    EXPECT_EQ (stepsSince (before), 1);

    // Undo brings the group member's pattern back whole.
    m.getActionManager().undo();
    // Step 0 must read 45 + 4 = 49 again, where a default step has pitch 60.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (track (2).getStep (i).pitch, 45 + (i + 4) % 20);
}

TEST_F (SharedControls, LaneDiceSkipLockedTracksAndLockedNotes)
{
    fill (0, 1);
    fill (1, 2);
    track (1).setLockTrack (true);
    m.setLockMidiOutputNotes (true);
    const auto locked = track (1).getPattern();
    const auto pitches = track (0).getPattern();

    controls.randomizeLane (BWSequencerMode_Pitch, true);
    // Locked notes hold back the pitch dice alone. This check has to come before the density and
    // volume dice, because it compares the whole pattern and those two do change it.
    EXPECT_EQ (track (0).getPattern(), pitches);
    controls.randomizeLane (BWSequencerMode_Density, true);
    controls.randomizeLane (BWSequencerMode_Volume, true);
    EXPECT_EQ (track (1).getPattern(), locked);
    EXPECT_NE (track (0).getPattern(), pitches);

    // With a track selected only that track is touched.
    m.setSelectedTrack (4);
    // Selection counts from 1, so 4 selects track (3) and track (2) is a bystander. It is filled
    // again because the dice above may have changed it.
    fill (2, 5);
    const auto other = track (2).getPattern();
    controls.randomizeLane (BWSequencerMode_Pan, true);
    EXPECT_EQ (track (2).getPattern(), other);
}

TEST_F (SharedControls, ResetLaneRestoresDefaultsOfTheCurrentLane)
{
    struct Row
    {
        BWSequencerMode lane;
        // Tells whether a step holds the default of the row's lane; the other fields are not
        // looked at.
        std::function<bool (const BWTrackBase::Step&)> isDefault;
    };
    const Row rows[] = {
        { BWSequencerMode_Steps, [] (const auto& s) { return s.active == 0; } },
        { BWSequencerMode_Density, [] (const auto& s) { return s.density == 0; } },
        { BWSequencerMode_Pitch, [] (const auto& s) { return s.pitch == 60; } },
        { BWSequencerMode_Volume, [] (const auto& s) { return s.volume == 100; } },
        { BWSequencerMode_Pan, [] (const auto& s) { return s.pan == 0; } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE ((int) r.lane);
        fill (0, 1);
        fill (1, 2);
        // Set again for each row: fill leaves locks alone, and the Steps row removes them.
        editStep (track (0), 3)->lock = 1;
        track (1).setLockTrack (true);
        const auto lockedTrack = track (1).getPattern();
        // resetLane takes no lane of its own and works on the current one, so the mode has to be
        // set before it, unlike randomizeLane, which is told its lane.
        m.setSequencerMode (r.lane);
        const int before = head();
        controls.resetLane();
        EXPECT_EQ (stepsSince (before), 1);
        for (int i = 0; i < 32; ++i)
        {
            // A locked step keeps its value, except in the Steps lane, which splits
            // every join and with it the step locks.
            const bool keeps = i == 3 && r.lane != BWSequencerMode_Steps;
            EXPECT_EQ (r.isDefault (track (0).getStep (i)) || keeps, true) << i;
        }
        // The Steps lane is left out because its reset reaches locked tracks too, which the next
        // test covers.
        if (r.lane != BWSequencerMode_Steps)
        {
            EXPECT_EQ (track (1).getPattern(), lockedTrack);
        }
        track (1).setLockTrack (false);
    }
}

TEST_F (SharedControls, ResetOfTheStepsLaneGivesEvenALockedTrackItsGridBackUnderItsLockAndTellsTheViews)
{
    auto& t = track (4);
    t.setLockTrack (true);
    // Entries 0 to 7 and 8 to 15 have different defaults, 4 and 3. One of each is changed here, so
    // the loop at the end shows that both halves are restored.
    tamborix::test::storeBeatDivision (t, 1, 2);
    tamborix::test::storeBeatDivision (t, 9, 1);
    t.setJoined (4, 5);
    Recorder rec;
    t.addListener (&rec);
    m.setSequencerMode (BWSequencerMode_Steps);

    // The audio thread renders under the track lock: the reset waits for it.
    std::atomic<bool> holding { false }, release { false };
    std::thread renderer ([&] {
        const auto hold = t.holdLock();
        holding = true;
        while (! release.load())
            std::this_thread::yield();
        EXPECT_EQ (t.getBeatDivision (1), 2); // untouched while the block runs
    });
    // The reset may start only once the renderer really holds the lock; otherwise it could finish
    // first and the check inside the renderer would find 4 instead of 2.
    while (! holding.load())
        std::this_thread::yield();
    std::thread resetter ([&] { controls.resetLane(); });
    // Gives the reset time to run into the lock. One that did not wait would have changed the
    // division before release is set.
    juce::Thread::sleep (50);
    release = true;
    renderer.join();
    resetter.join();
    // The reset ran on another thread, so messages are pumped before the listener's count is read.
    pumpFor (20);

    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ (t.getBeatDivision (k), 4);
        EXPECT_EQ (t.getBeatDivision (8 + k), 3);
    }
    // A step whose joinEnd is its own index is not joined; setJoined had tied step 4 to step 5.
    EXPECT_EQ (t.getStep (4).joinEnd, 4);
    EXPECT_GE (rec.layout, 1);
    // The recorder is a local and dies before the fixture's host, so it must be taken off the
    // track first.
    t.removeListener (&rec);
}

// The lane reset still adds its undo step although locked notes leave it nothing to change; the
// pattern must stay equal as a whole.
TEST_F (SharedControls, ResetOfThePitchLaneWhileNotesAreLockedIsAnEmptyUndoStep)
{
    fill (0, 1);
    const auto steps = track (0).getPattern();
    m.setLockMidiOutputNotes (true);
    m.setSequencerMode (BWSequencerMode_Pitch);
    const int before = head();
    controls.resetLane();
    EXPECT_EQ (stepsSince (before), 1);
    EXPECT_EQ (track (0).getPattern(), steps);
}

TEST_F (SharedControls, FirstAndLastStepFollowEachTracksGrid)
{
    track (1).setQuantization (BWNoteLength_1_16T); // triplet grid
    ASSERT_TRUE (track (1).isTripletMode());
    ASSERT_FALSE (track (0).isTripletMode());
    track (2).setLockTrack (true);

    struct Row
    {
        uint8_t selected;
        bool first;
        uint8_t step;
        int t1, t2, t3; // range end or start expected on tracks 1, 2 and (locked) 3
    };
    // The rows build on each other, as ranges are not restored in between. The third leaves the
    // ends at 14 and 11, which is why the fourth is refused: 20, or 15 on the triplet grid, lies
    // beyond them and the starts stay at 8 and 6. In the fifth, selection 2 means track (1), which
    // takes 3 as it is.
    const Row rows[] = {
        { 0, true, 8, 8, 6, 0 }, // 8 × 3/4 on the triplet grid
        { 0, false, 32, 31, 23, 31 }, // capped at each grid's last step
        { 0, false, 14, 14, 11, 31 }, // 10.5 rounds away from zero
        { 0, true, 20, 8, 6, 0 }, // past the end: refused
        { 2, true, 3, 8, 3, 0 }, // the selected track alone, no conversion
        { 1, false, 40, 31, 11, 31 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.step);
        m.setSelectedTrack (r.selected);
        if (r.first)
            controls.setFirstStep (r.step);
        else
            controls.setLastStep (r.step);
        const auto value = [&] (int t) { return r.first ? track (t).getRange().start : track (t).getRange().end; };
        EXPECT_EQ (value (0), r.t1);
        EXPECT_EQ (value (1), r.t2);
        EXPECT_EQ (value (2), r.t3);
    }
}

TEST_F (SharedControls, ClearTrackUnlocksAndErasesEvenLockedStepsInOneStep)
{
    auto& t = track (3);
    fill (3, 2);
    // Every fourth step is made active and locked, so clearing has locked content to erase. The
    // right side is evaluated first: it copies the step, changes two fields and the whole is
    // written back.
    for (int i = 0; i < 32; i += 4)
        *editStep (t, i) = [&] {
            auto s = t.getStep (i);
            s.active = 1;
            s.lock = 1;
            return s;
        }();
    t.setLockTrack (true);
    Recorder rec;
    // Added after the track was locked, so the one lock change counted below is the unlocking by
    // clearTrack.
    t.addListener (&rec);

    const int before = head();
    controls.clearTrack (3);
    EXPECT_EQ (stepsSince (before), 1);
    EXPECT_FALSE (t.isTrackLocked());
    EXPECT_EQ (rec.locks, 1);
    for (const auto& s : t.getPattern())
    {
        EXPECT_EQ (s.active, 0);
        EXPECT_EQ (s.lock, 0);
    }
    t.removeListener (&rec);

    // clearTrack counts from 0, unlike randomize: 3 above is track (3), and 8 is already one past
    // the last.
    controls.clearTrack (8); // no such track
    EXPECT_EQ (stepsSince (before), 1);
}

TEST_F (SharedControls, ResetMixerPushesOnlyWhatChanges)
{
    // Keeps each parameter change the host is told of, in order, as index and normalised value.
    struct Pushes : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            values.push_back ({ index, value });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<std::pair<int, float>> values;
    } pushes;
    host->addListener (&pushes);

    controls.resetMixer();
    EXPECT_TRUE (pushes.values.empty());

    track (2).setVolume (0.3f);
    track (5).setPan (-20);
    track (5).setMute (true);
    m.setMasterVolume (0.5f, false);
    // Drops what the setters above may have pushed themselves, so only the reset's own pushes
    // remain.
    pushes.values.clear();
    const int before = head();
    controls.resetMixer();
    EXPECT_EQ (head(), before); // MIDI learn runs it in the block: no step of its own
    // Track (2)'s volume is parameter 3, track (5)'s pan is 14 and the master volume is 0, pushed
    // last. Pan 0 is the middle of its range and reaches the host as 0.5. The mute that is set
    // causes no push.
    const std::vector<std::pair<int, float>> expected { { 3, 0.9f }, { 14, 0.5f }, { 0, 0.9f } };
    EXPECT_EQ (pushes.values, expected);
    EXPECT_FLOAT_EQ (track (2).getVolume(), 0.9f);
    EXPECT_EQ (track (5).getPan(), 0);
    EXPECT_TRUE (track (5).isMuted()); // mute and solo stay
    EXPECT_FLOAT_EQ (m.getMasterVolume(), 0.9f);

    // The reset button's form is one step, also when nothing moves.
    track (2).setVolume (0.3f);
    controls.resetMixerAsOneStep();
    EXPECT_EQ (stepsSince (before), 1);
    EXPECT_FLOAT_EQ (track (2).getVolume(), 0.9f);
    controls.resetMixerAsOneStep();
    EXPECT_EQ (stepsSince (before), 2);
    // The host outlives this local listener, so it has to be removed before the test returns.
    host->removeListener (&pushes);
}

TEST_F (SharedControls, InstantWithNoTrackSelectedRandomisesEveryEligibleTrackAndReleasingRestoresThemAll)
{
    // Remix works without presets. This test indexes none, and Random mode with an empty library
    // changes nothing.
    m.setDiceMode (BWDiceMode_Remix);
    std::array<BWTrackBase::Pattern, 8> original;
    for (int t = 0; t < 8; ++t)
    {
        fill (t, t);
        original[(size_t) t] = track (t).getPattern();
    }
    track (1).setLockTrack (true);
    track (2).dice.setLockSteps (true);

    const int before = head();
    // With -1 the selected track decides, and with none selected all eight are meant. Track (1) is
    // locked and track (2) locks its steps against the dice, which leaves six.
    controls.setTemporarilyRandomForTrack (true, -1, true, false);
    // One undo step per randomised track.
    EXPECT_EQ (stepsSince (before), 6);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (track (t).isTemporarilyRandom(), t != 1 && t != 2) << t;
    EXPECT_FLOAT_EQ (controls.getParameter (66)->getHostValue(), 1.0f);

    // Locked while held: it still comes back.
    track (4).setLockTrack (true);
    // fill gave step 7 a pan of 7 - 16 = -9, so 42 afterwards shows a track that was left alone
    // and -9 one that was restored.
    for (int t = 0; t < 8; ++t)
        editStep (track (t), 7)->pan = 42;
    controls.setTemporarilyRandomForTrack (false, -1, true, false);
    for (int t = 0; t < 8; ++t)
    {
        EXPECT_FALSE (track (t).isTemporarilyRandom());
        // Tracks that were not temporarily random keep what happened to them.
        if (t == 1 || t == 2)
        {
            EXPECT_EQ (track (t).getStep (7).pan, 42);
        }
        else
        {
            EXPECT_EQ (track (t).getPattern(), original[(size_t) t]) << t;
        }
    }
    EXPECT_FLOAT_EQ (controls.getParameter (66)->getHostValue(), 0.0f);
    EXPECT_EQ (stepsSince (before), 6); // restoring makes none
}

TEST_F (SharedControls, TemporaryRandomisationCalledOffTheMessageThreadMovesItselfThere)
{
    m.setDiceMode (BWDiceMode_Remix);
    m.setSelectedTrack (6);
    fill (5, 9);
    const auto steps = track (5).getPattern();
    // join returns once the call is over, yet the track is unchanged until this thread, which runs
    // the messages, pumps them.
    std::thread ([this] { controls.setTemporarilyRandomForTrack (true, -1, true, false); }).join();
    EXPECT_FALSE (track (5).isTemporarilyRandom());
    ASSERT_TRUE (pumpUntil ([&] { return track (5).isTemporarilyRandom(); }));
    EXPECT_EQ (track (5).getRandomBackupPattern(), steps);
    // The selected track at the time of the call, not at the time it runs.
    std::thread ([this] { controls.setTemporarilyRandomForTrack (false, -1, true, false); }).join();
    // The selection moves after the call but before its message runs, so the release must have
    // noted track (5) when it was called.
    m.setSelectedTrack (1);
    ASSERT_TRUE (pumpUntil ([&] { return ! track (5).isTemporarilyRandom(); }));
    EXPECT_EQ (track (5).getPattern(), steps);
}
