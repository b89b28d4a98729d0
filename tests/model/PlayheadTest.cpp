/*
 * Checks the playhead's tempo arithmetic, the rules for who owns the position, and the listener
 * calls its setters raise. Each test builds its own processor and playhead, drives the setters,
 * then compares public fields or a recorded list of calls. With host sync on, a tempo change or a
 * start leaves the position alone; with it off, the playhead rescales or restarts the position
 * itself. Listeners live on the test's stack, so they are removed before the test returns.
 */
#include "TrackTestSupport.h"

#include <gtest/gtest.h>

using namespace tamborix::test;

namespace
{
// Writes each callback as text, so one vector comparison checks which calls came, in what order
// and with which value. A bool prints as 1 or 0; the tempo is cut to a whole number because
// std::to_string would give 60.000000.
struct RecordingPlayheadListener : BWPlayhead::Listener
{
    std::vector<std::string> calls;
    void syncToHostChanged (bool v) override { calls.push_back ("sync " + std::to_string (v)); }
    void performanceModeChanged (bool v) override { calls.push_back ("performance " + std::to_string (v)); }
    void playingChanged (bool v) override { calls.push_back ("playing " + std::to_string (v)); }
    void tempoChanged (double v) override { calls.push_back ("tempo " + std::to_string ((int) v)); }
};
}

TEST (Playhead, StepLengthsFollowTempoAndRate)
{
    TrackTestProcessor processor;
    BWPlayhead playhead (processor);
    // The defaults amount to 120 bpm at 44.1 kHz: a bar of four quarters lasts 2 s, so 88200
    // samples, and a sixteenth is 88200 / 16 = 5512.5. Step lengths stay fractional.
    EXPECT_DOUBLE_EQ (playhead.samplesPerBar, 88200.0);
    EXPECT_DOUBLE_EQ (playhead.stepLengths[BWNoteLength_1_16], 5512.5);
    EXPECT_DOUBLE_EQ (playhead.stepPairLengths[BWNoteLength_1_16], 11025.0);
    EXPECT_DOUBLE_EQ (playhead.stepLengths[BWNoteLength_1_2T], 88200.0 / 3.0);
    EXPECT_DOUBLE_EQ (playhead.stepLengths[BWNoteLength_1_64], 88200.0 / 64.0);

    playhead.setSampleRate (48000.0);
    EXPECT_DOUBLE_EQ (playhead.samplesPerBar, 96000.0);
    EXPECT_DOUBLE_EQ (playhead.stepLengths[BWNoteLength_1_16], 6000.0);
}

TEST (Playhead, TempoChangeWhileFreeRunningKeepsTheMusicalPlace)
{
    TrackTestProcessor processor;
    BWPlayhead playhead (processor);
    playhead.setSyncToHost (false);
    RecordingPlayheadListener l;
    playhead.addListener (&l);

    // Half of an 88200-sample bar. At 60 bpm the bar has 176400 samples, so the same musical place
    // is sample 88200.
    playhead.position = 44100;
    playhead.setTempo (60.0);
    EXPECT_EQ (playhead.position, 88200);
    EXPECT_DOUBLE_EQ (playhead.stepLengths[BWNoteLength_1_16], 11025.0);

    // Setting the tempo it already has raises no second call.
    playhead.setTempo (60.0);
    EXPECT_EQ (l.calls, (std::vector<std::string> { "tempo 60" }));

    // A tempo that is not positive would make every step length zero.
    playhead.setTempo (0.0);
    playhead.setTempo (-5.0);
    EXPECT_DOUBLE_EQ (playhead.bpm, 60.0);
    playhead.removeListener (&l);
}

TEST (Playhead, SynchronisedTempoChangeLeavesThePositionToTheHost)
{
    TrackTestProcessor processor;
    BWPlayhead playhead (processor);
    playhead.setSyncToHost (true);
    playhead.position = 44100;
    playhead.setTempo (60.0);
    EXPECT_EQ (playhead.position, 44100);
}

TEST (Playhead, StartingPlaybackRestartsOnlyTheOwnClock)
{
    TrackTestProcessor processor;
    BWPlayhead playhead (processor);

    playhead.setSyncToHost (true);
    playhead.position = 1000;
    playhead.setPlaying (true);
    EXPECT_TRUE (playhead.playing);
    EXPECT_EQ (playhead.position, 1000);
    playhead.setPlaying (false);

    playhead.setSyncToHost (false);
    playhead.position = 1000;
    playhead.setPlaying (true);
    EXPECT_EQ (playhead.position, 0);

    // Performance mode runs on the own clock even while synchronised.
    playhead.setPlaying (false);
    playhead.setSyncToHost (true);
    playhead.setPerformanceMode (true);
    playhead.position = 500;
    playhead.setPlaying (true);
    EXPECT_EQ (playhead.position, 0);
}

TEST (Playhead, PerformanceModeStopsTheTransportFirst)
{
    TrackTestProcessor processor;
    BWPlayhead playhead (processor);
    playhead.setSyncToHost (false);
    playhead.setPlaying (true);
    RecordingPlayheadListener l;
    // Added after playback starts, so the list holds only what the two performance mode calls
    // raise: the first stops playback and then reports the mode, the second changes nothing and
    // stays silent.
    playhead.addListener (&l);
    playhead.setPerformanceMode (true);
    playhead.setPerformanceMode (true);
    EXPECT_EQ (l.calls, (std::vector<std::string> { "playing 0", "performance 1" }));
    EXPECT_FALSE (playhead.playing);
    playhead.removeListener (&l);
}

TEST (Playhead, NotificationsFromAnotherThreadArriveInOrder)
{
    TrackTestProcessor processor;
    BWPlayhead playhead (processor);
    playhead.setSyncToHost (false);
    RecordingPlayheadListener l;
    playhead.addListener (&l);

    std::thread t ([&] {
        playhead.setPlaying (true);
        playhead.setTempo (90.0);
        playhead.setPlaying (false);
    });
    t.join();
    // The setters ran on another thread, so their calls are awaited here; the tests above find
    // them recorded as soon as the setter returns.
    ASSERT_TRUE (pumpUntil ([&] { return l.calls.size() == 3; }));
    EXPECT_EQ (l.calls, (std::vector<std::string> { "playing 1", "tempo 90", "playing 0" }));
    playhead.removeListener (&l);
}
