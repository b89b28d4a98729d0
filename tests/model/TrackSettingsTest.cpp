/*
 * Drives the setters of BWTrack and compares three results: what the getters return, the text log
 * of the recording listener and, in plug-in instances, the value each host parameter holds. Tests
 * work on track index 2 unless they name another, hence the 2 in the log texts and in parameter
 * indices such as 2 + 17. A log comparison checks order and count as well as content, so a test
 * clears the log before the part it is about. Tests that set values on another thread join it and
 * then pump the message loop before looking at the result.
 */
#include "TrackTestSupport.h"
#include "support/TrackScenes.h"

#include <gtest/gtest.h>

// What the setters leave for the render to play: the preview's volume and fade target,
// the filter's cutoff and resonance targets.
struct BWTrackTargets
{
    static float previewVolume (const BWTrack& t) { return t.previewVolume; }
    // This is the value the ramp is heading for, not the one it has reached, so a setter's effect
    // can be checked without rendering audio.
    static float previewFade (const BWTrack& t) { return t.previewGain.getTargetValue(); }
    static float cutoff (const BWTrack& t) { return t.filter.smoothedCutoff.getTargetValue(); }
    static float resonance (const BWTrack& t) { return t.filter.smoothedResonance.getTargetValue(); }
};

using namespace tamborix::test;
using Strings = std::vector<std::string>;

namespace
{
struct TrackFixture : ::testing::Test
{
    // Google Test builds a new fixture for each test, so no track state carries over. Tests that
    // name this fixture directly get a standalone instance.
    explicit TrackFixture (bool plugin = false) : instance (plugin) {}
    // Registered after the instance is complete, so nothing raised during construction is in the
    // log. Only the default track is listened to.
    void SetUp() override { track().addListener (&listener); }
    // Members are destroyed in reverse order, the listener before the instance. Without this call
    // the track would be left pointing at a dead listener.
    void TearDown() override { track().removeListener (&listener); }
    BWTrack& track (int i = 2) { return instance.track (i); }

    Instance instance;
    RecordingTrackListener listener;
};

struct PluginTrackFixture : TrackFixture
{
    PluginTrackFixture() : TrackFixture (true) {}
};
}

TEST_F (TrackFixture, NewTrackDefaults)
{
    for (int i = 0; i < 8; ++i)
    {
        auto& t = instance.track (i);
        // Track 2 therefore starts with colour 4, which reappears as the previous colour in
        // SmallSettingsNotifyAsTheyShould.
        EXPECT_EQ (t.getColourIndex(), i + 2);
        EXPECT_EQ (t.getRange(), (BWTrackRange { 0, 31 }));
        EXPECT_EQ (t.getQuantization(), BWNoteLength_1_16);
        EXPECT_FLOAT_EQ (t.getVolume(), 0.9f);
        EXPECT_FALSE (t.getIconName().isEmpty());
        for (int s = 0; s < 32; ++s)
        {
            const auto& st = t.getStep (s);
            EXPECT_EQ (st.active, 0);
            EXPECT_EQ (st.pitch, 60);
            EXPECT_EQ (st.volume, 100);
            // A step that is not joined is a group of one: both ends are its own index.
            EXPECT_EQ (st.joinStart, s);
            EXPECT_EQ (st.joinEnd, s);
        }
    }
    // The first eight entries add up to 32 and the last eight to 24, matching ranges that end at
    // 31 in straight mode and at 23 in triplet mode.
    EXPECT_EQ (beatDivisionsOf (track()),
               (std::vector<int> { 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3 }));
}

TEST_F (TrackFixture, StepSettersRefuseOutOfRangeAndLockedValues)
{
    auto& t = track();
    // Density 6 is just past 5, which is accepted below. A refused value is dropped, not clamped:
    // the step stays at its default and no listener is called.
    t.setStepDensity (3, 6);
    t.setStepVolume (3, 128);
    t.setStepFlam (3, 121);
    t.setStepPan (3, 51);
    t.setStepPan (3, -51);
    t.setStepPitch (3, 128);
    EXPECT_EQ (t.getStep (3), BWTrackBase::Step::defaultFor (3));
    EXPECT_TRUE (listener.calls.empty());

    t.setStepDensity (3, 5);
    EXPECT_EQ (t.getStep (3).density, 5);
    t.setStepPitch (3, 60); // an equal pitch is stored again and notified
    EXPECT_EQ (listener.calls, (Strings { "stepChanged 2 3", "stepChanged 2 3" }));

    // A locked step refuses every value setter; the lock itself and resetStep still act.
    listener.calls.clear();
    t.setStepLock (4, true);
    t.setStepActive (4, true);
    t.setStepDensity (4, 2);
    t.setStepPitch (4, 70);
    t.setStepVolume (4, 10);
    t.setStepPan (4, 10);
    t.setStepFlam (4, 10);
    EXPECT_EQ (t.getStep (4).active, 0);
    EXPECT_EQ (t.getStep (4).pitch, 60);
    // The single entry comes from setStepLock. The six value setters after it were refused without
    // notifying.
    EXPECT_EQ (listener.calls, (Strings { "stepChanged 2 4" }));
    t.resetStep (4);
    EXPECT_EQ (t.getStep (4), BWTrackBase::Step::defaultFor (4));

    // A locked track refuses the value setters, erase, range, length, shuffle and delay.
    listener.calls.clear();
    t.setLockTrack (true);
    t.setStepActive (5, true);
    t.resetStep (3);
    t.erase();
    t.setRangeStart (2);
    t.setRangeEnd (20);
    t.setQuantization (BWNoteLength_1_8);
    t.setShuffle (30);
    t.setDelay (50);
    EXPECT_EQ (t.getStep (5).active, 0);
    // Density 5 was stored before the track was locked, so neither resetStep nor erase got
    // through.
    EXPECT_EQ (t.getStep (3).density, 5);
    EXPECT_EQ (t.getRange(), (BWTrackRange { 0, 31 }));
    EXPECT_EQ (t.getQuantization(), BWNoteLength_1_16);
    EXPECT_EQ (t.getDelay(), 0);
    // Shuffle has no getter check here. Its refusal shows in the log, which holds nothing but the
    // lock change.
    EXPECT_EQ (listener.calls, (Strings { "lockTrackChanged 2 1" }));

    // ... while volume, pan, mute, range and tune still act.
    t.setVolume (0.5f);
    t.setPan (10);
    t.setMute (true);
    // setRange passes the track lock, unlike setRangeStart and setRangeEnd above.
    t.setRange ({ 1, 5 });
    t.setTune (3);
    EXPECT_EQ (listener.calls,
               (Strings { "lockTrackChanged 2 1", "volumeChanged 2 0.500", "panChanged 2 10", "muteChanged 2 1",
                          "rangeChanged 2 1..5", "tuneChanged 2 3" }));
}

TEST_F (TrackFixture, SetStepIgnoresJoinsAndRefusesDamagedValues)
{
    auto& t = track();
    auto v = t.getStep (6);
    v.joinStart = 4;
    v.joinEnd = 7;
    t.setStep (6, v);
    // With the joins left out, the value equals the stored step, so there is no change to report.
    EXPECT_TRUE (listener.calls.empty());

    v.active = 1;
    v.density = 9; // would index past the density table
    t.setStep (6, v);
    // One bad field refuses the whole step: active was valid, yet it is not taken over.
    EXPECT_EQ (t.getStep (6).active, 0);

    v.density = 4;
    t.setStep (6, v);
    EXPECT_EQ (t.getStep (6).active, 1);
    EXPECT_EQ (t.getStep (6).density, 4);
    // The value still carries joins 4 and 7, but the step keeps its own index.
    EXPECT_EQ (t.getStep (6).joinStart, 6);
    EXPECT_EQ (listener.calls, (Strings { "stepChanged 2 6" }));
}

TEST_F (TrackFixture, JoiningAndSplittingClearStepLocks)
{
    auto& t = track();
    t.setStepLock (3, true);
    listener.calls.clear();
    // The ends may come in either order: 5 and 2 join steps 2 to 5. Step 3 was locked, and the
    // loop shows that its lock is gone.
    EXPECT_TRUE (t.setJoined (5, 2));
    for (int s = 2; s <= 5; ++s)
    {
        EXPECT_EQ (t.getStep (s).joinStart, 2);
        EXPECT_EQ (t.getStep (s).joinEnd, 5);
        EXPECT_EQ (t.getStep (s).lock, 0);
    }
    // Naming any step inside the group is enough: 4 splits all of 2 to 5.
    EXPECT_TRUE (t.separeSteps (4));
    for (int s = 2; s <= 5; ++s)
        EXPECT_EQ (t.getStep (s).joinStart, s);
    // Step 4 now stands alone, so there is nothing to split. The call returns false and adds no
    // third entry to the log.
    EXPECT_FALSE (t.separeSteps (4));
    EXPECT_EQ (listener.calls, (Strings { "patternChanged 1", "patternChanged 1" }));
}

TEST_F (TrackFixture, EraseKeepsLockedStepsAndStillNotifies)
{
    auto& t = track();
    for (uint8_t s = 0; s < 4; ++s)
        t.setStepActive (s, true);
    t.setStepLock (1, true);
    listener.calls.clear();
    t.erase();
    EXPECT_EQ (t.getStep (0).active, 0);
    EXPECT_EQ (t.getStep (1).active, 1);
    // Erasing raises one notification for the whole pattern, not one for each step.
    EXPECT_EQ (listener.calls, (Strings { "patternChanged 1" }));
}

TEST_F (TrackFixture, RangeClampsToTheGridAndRefusesCrossedEnds)
{
    auto& t = track();
    t.setRangeEnd (8);
    t.setRangeStart (10);
    // A start of 10 would pass the end at 8, so it is refused and stays 0 instead of being clamped
    // to 8.
    EXPECT_EQ (t.getRange(), (BWTrackRange { 0, 8 }));
    // The end goes back to 31 first, so that the switch to triplets has something to cut down to
    // 23.
    t.setRangeEnd (31);

    t.setQuantization (BWNoteLength_1_16T);
    ASSERT_TRUE (t.isTripletMode());
    EXPECT_EQ (t.getRange(), (BWTrackRange { 0, 23 }));
    t.setRangeEnd (30);
    EXPECT_EQ (t.getRange().end, 23);
    t.setRange ({ 0, 31 });
    EXPECT_EQ (t.getRange(), (BWTrackRange { 0, 23 }));

    // setRange does not order its ends; playback treats such a range as its start step.
    t.setRange ({ 20, 3 });
    EXPECT_EQ (t.playableRange(), (BWTrackRange { 20, 20 }));
}

TEST_F (PluginTrackFixture, QuantizationSwitchesTripletModeAndTellsTheHost)
{
    auto& t = track();
    t.setQuantization (BWNoteLength_1_16T);
    EXPECT_TRUE (t.isTripletMode());
    // The host sees a normalised value: index 8 on a scale from 0 to 11 gives 8 / 11. The same 8
    // appears in the log below.
    EXPECT_NEAR (instance.processor->parameterValue (2 + 17), 8.0f / 11.0f, 1e-6);
    // Guards the index size() - 2 on the next line. The checks then fix the order at both ends:
    // the range first, then quantization and pattern last. Where the triplet notice falls in
    // between is left open.
    ASSERT_GE (listener.calls.size(), 2u);
    EXPECT_EQ (listener.calls[listener.calls.size() - 2], "quantizationChanged 2 8");
    EXPECT_EQ (listener.calls.back(), "patternChanged 1");
    EXPECT_EQ (listener.calls.front(), "rangeChanged 2 0..23");
    EXPECT_NE (std::find (listener.calls.begin(), listener.calls.end(), "tripletModeChanged 2 1"),
               listener.calls.end());

    listener.calls.clear();
    t.setQuantization (BWNoteLength_1_8);
    EXPECT_FALSE (t.isTripletMode());
    listener.calls.clear();
    t.setQuantization (BWNoteLength_1_16);
    // Both lengths are straight, so neither range nor triplet mode changes and a single
    // notification remains.
    EXPECT_EQ (listener.calls, (Strings { "quantizationChanged 2 7" }));

    // Values that would index past the step length tables are refused.
    t.setQuantization ((BWNoteLength) 12);
    t.setQuantization ((BWNoteLength) 200);
    EXPECT_EQ (t.getQuantization(), BWNoteLength_1_16);
}

TEST_F (PluginTrackFixture, HostParametersArePushedUnlessTheChangeCameFromTheHost)
{
    auto& t = track();
    auto& p = *instance.processor;
    t.setVolume (0.5f, true, true);
    // Parameters of one kind lie in runs of eight, one per track: volume starts at 1 and pan at 9,
    // so track 2 has its volume at 3 and its pan at 11. The third argument marks the change as
    // coming from the host, which is why nothing is pushed back although listeners are told.
    EXPECT_FLOAT_EQ (p.parameterValue (2 + 1), 0.9f); // still the default it was told
    EXPECT_EQ (listener.calls, (Strings { "volumeChanged 2 0.500" }));

    t.setVolume (0.25f);
    EXPECT_FLOAT_EQ (p.parameterValue (2 + 1), 0.25f);
    t.setPan (25);
    // Pan runs from -50 to 50, so 25 becomes (25 + 50) / 100 = 0.75.
    EXPECT_FLOAT_EQ (p.parameterValue (2 + 9), 0.75f);
    t.setFilterFrequency (10000.0f, true, false);
    // 20 to 20000 Hz is mapped linearly onto 0 to 1, which puts 10000 Hz at about 0.4995.
    EXPECT_NEAR (p.parameterValue (2 + 25), (10000.0f - 20.0f) / 19980.0f, 1e-6);
    t.setFilterResonance (8.0f, true, false);
    EXPECT_NEAR (p.parameterValue (2 + 33), 0.5f, 1e-6);
    t.setFilterActive (true);
    EXPECT_FLOAT_EQ (p.parameterValue (2 + 75), 1.0f);

    // Mute and solo always push, also from the host.
    t.setSolo (true);
    EXPECT_FLOAT_EQ (p.parameterValue (2 + 49), 1.0f);
    t.setMute (true);
    EXPECT_FLOAT_EQ (p.parameterValue (2 + 41), 1.0f);
    // Muting cleared the solo set above, and that side effect has to reach the host as well.
    EXPECT_FLOAT_EQ (p.parameterValue (2 + 49), 0.0f);
}

TEST_F (PluginTrackFixture, ValuesChangedOnAnotherThreadReachTheHostOnTheMessageThread)
{
    auto& t = track();
    std::thread th ([&] { t.setVolume (0.3f); });
    th.join();
    // After the join the value is stored in the track, but the push to the host waits for the
    // message loop, so it has to be pumped.
    ASSERT_TRUE (pumpUntil ([&] { return instance.processor->parameterValue (2 + 1) == 0.3f; }));
}

TEST_F (TrackFixture, StandaloneBuildPushesNothing)
{
    auto& t = track();
    EXPECT_FALSE (instance.manager->getControlsManager().isPlugin());
    t.setVolume (0.4f); // no parameters exist; nothing may be looked up
    EXPECT_EQ (instance.processor->getParameters().size(), 0);
}

TEST_F (TrackFixture, MuteAndSoloExcludeEachOther)
{
    auto& t = track();
    t.setSolo (true);
    listener.calls.clear();
    t.setMute (true);
    // The flag that was asked for is reported first, then the one it switched off.
    EXPECT_EQ (listener.calls, (Strings { "muteChanged 2 1", "soloChanged 2 0" }));
    EXPECT_FALSE (t.isSoloed());

    listener.calls.clear();
    t.setSolo (true);
    EXPECT_EQ (listener.calls, (Strings { "soloChanged 2 1", "muteChanged 2 0" }));
    EXPECT_FALSE (t.isMuted());
}

TEST_F (TrackFixture, ShuffleAndDelayKeepTheirDerivedValues)
{
    auto& t = track();
    t.setShuffle (50);
    EXPECT_DOUBLE_EQ (t.getShuffleSplit(), 0.625);
    t.setDelay (100);
    // 100 ms at 44100 Hz is 4410 samples.
    EXPECT_EQ (t.getDelaySamples(), 4410);
    t.setDelay (100.7); // compared as a double: not equal, so stored (as 100) and notified
    EXPECT_EQ (t.getDelay(), 100);
    // This equals the stored 100, so the log ends with two delay entries and not three.
    t.setDelay (100.0);
    EXPECT_EQ (listener.calls, (Strings { "shuffleChanged 2 50", "delayChanged 2 100", "delayChanged 2 100" }));

    // The delay follows the rate: a state set before preparation, then a new rate.
    instance.playhead->setSampleRate (48000.0);
    t.prepareToPlay (512);
    // prepareToPlay derives the samples again from the kept 100 ms: 0.1 * 48000 = 4800.
    EXPECT_EQ (t.getDelaySamples(), 4800);

    // A shuffle far outside its range must not leave a step of no length.
    t.setShuffle (1000);
    EXPECT_GT (t.getShuffleSplit(), 0.0);
    EXPECT_LT (t.getShuffleSplit(), 1.0);
}

TEST_F (TrackFixture, SmallSettingsNotifyAsTheyShould)
{
    auto& t = track();
    t.setBypass (BWSequencerMode_Pitch, true);
    t.setBypass (BWSequencerMode_Pan, true);
    EXPECT_TRUE (t.isBypassed (BWSequencerMode_Pan));
    t.setColourIndex (5);
    // An equal colour is silent, while setInfinityTimes below notifies even when the value is the
    // same.
    t.setColourIndex (5);
    // This notification carries 3 for track index 2, one more than the index the others use.
    t.setTemporarilyRandomActiveFlag (true, true);
    t.setInfinity (true);
    BWTrackPassCount::place (t, 3);
    // Switching on what is already on keeps the counter at 3 and notifies nobody.
    t.setInfinity (true);
    EXPECT_EQ (t.getInfinityCounter(), 3);
    t.setInfinityTimes (2);
    t.setInfinityTimes (2);
    t.setInfinityTimes (0); // 0 would never match the cycle counter
    EXPECT_EQ (t.getInfinityTimes(), 1);
    t.setIconName ("Kick");
    t.setPreviewed (false, 60, 100.0f);
    // Stopping the preview silences it whatever volume is passed: the 100.0f is not stored.
    EXPECT_FLOAT_EQ (BWTrackTargets::previewVolume (t), 0.0f);
    EXPECT_FLOAT_EQ (BWTrackTargets::previewFade (t), 0.0f);
    EXPECT_EQ (listener.calls,
               (Strings { "bypassChanged 2 2 1", "bypassChanged 2 4 1", "colourIndexChanged 2 5 4",
                          "temporarilyRandomChanged 3 1", "infinityChanged 2 1", "infinityTimesChanged 2 2",
                          "infinityTimesChanged 2 2", "infinityTimesChanged 2 1", "iconNameChanged 2 Kick",
                          "previewedChanged 2 0" }));
}

TEST_F (TrackFixture, NotificationsFromAnotherThreadReadTheLatestValue)
{
    auto& t = track();
    std::thread th ([&] {
        t.setVolume (0.3f);
        t.setVolume (0.7f);
        t.setStepActive (5, true);
    });
    th.join();
    ASSERT_TRUE (pumpUntil ([&] { return listener.calls.size() == 3; }));
    // Both volume entries say 0.700 because the value is read when the notification is delivered,
    // and by then the thread has finished. The two notifications are not merged into one.
    EXPECT_EQ (listener.calls, (Strings { "volumeChanged 2 0.700", "volumeChanged 2 0.700", "stepChanged 2 5" }));
}

TEST_F (TrackFixture, FilterSettersStoreAsSetAndClampTheCutoff)
{
    auto& t = track();
    // The upper cutoff limit depends on the sample rate, so the track is prepared before the
    // filter is set.
    t.prepareToPlay (512);
    t.setFilterFrequency (10.0f, true, false);
    EXPECT_FLOAT_EQ (t.getFilterFrequency(), 10.0f);
    EXPECT_FLOAT_EQ (BWTrackTargets::cutoff (t), 20.0f);
    t.setFilterFrequency (30000.0f, true, false);
    // The target stops 1 Hz below half the sample rate: 44100 / 2 - 1 = 22049.
    EXPECT_FLOAT_EQ (BWTrackTargets::cutoff (t), 22049.0f);
    t.setFilterResonance (0.2f, false, false);
    EXPECT_FLOAT_EQ (BWTrackTargets::resonance (t), 1.0f);

    t.setFilterActive (true);
    t.setFilterType (BWFilterType_HighPass);
    listener.calls.clear();
    t.resetFilter();
    EXPECT_FALSE (t.isFilterActive());
    EXPECT_FLOAT_EQ (t.getFilterFrequency(), 150.0f);
    EXPECT_EQ (t.getFilterType(), BWFilterType_LowPass);
    // Each of the four filter settings is reported once, the switch first and the type last.
    EXPECT_EQ (listener.calls,
               (Strings { "filterActiveChanged 2 0", "filterFrequencyChanged 2 150", "filterResonanceChanged 2 1",
                          "filterTypeChanged 2 0" }));
}
