// A track keeps naming its sample while the file cannot be read, and an
// instance never waits for ever on a load.

#include "EngineTestSupport.h"

#include "manager/ManagerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace tamborix::test;
using namespace zib::literals;

namespace
{
juce::String savedSamplePath (BWProcessor& p, int track)
{
    const auto state = hostState (p);
    juce::MemoryInputStream in (state, false);
    zib::Reader reader (in);
    return reader.getChild (zib::fnv1a32 ("track-" + std::to_string (track))).readString ("sample"_id, {});
}

juce::MemoryBlock stateWithSample (BWProcessor& p, int track, const juce::String& path)
{
    auto& m = p.manager;
    return stateWithOverrides (m, [&] (zib::Writer& root) {
        writeTrackWithOverrides (root, *m.getTrack (track), track,
                                 [&] (zib::Writer& w) { w.writeString ("sample"_id, path); });
    });
}
} // namespace

// Opening a project while a sample drive is away, saving it, and then editing:
// the path survives every save, the undo history and a reload; only loading
// another file or clearing the track replaces it.
TEST (SampleReference, MissingOrUnreadableSampleKeepsItsPath)
{
    TempDir tmp;
    const auto present = writeToneSample (tmp.dir, "present", 2000, 0.5f, 1);
    const auto unreadable = tmp / "unreadable.wav";
    ASSERT_TRUE (unreadable.replaceWithText ("RIFF but nothing more"));
    const juce::String missing = (tmp / "unplugged").getChildFile ("kick.wav").getFullPathName();

    for (const auto& path : juce::StringArray { missing, unreadable.getFullPathName() })
    {
        Host host;
        host.prepare();
        auto& track = *host->manager.getTrack (2);
        ASSERT_TRUE (loadSample (*host, 2, present));

        loadHost (*host, stateWithSample (*host, 2, path));
        EXPECT_EQ (savedSamplePath (*host, 2), path) << "right after the load";
        ASSERT_TRUE (pumpUntil ([&] { return host->manager.workerPool()->getNumJobs() == 0; }));
        flushMessages();
        EXPECT_FALSE (track.sample.isLoaded());
        EXPECT_EQ (savedSamplePath (*host, 2), path) << "once the load has failed";

        // An undo step captured now, undone after another edit.
        auto& am = host->manager.getActionManager();
        am.startAction();
        track.setVolume (0.3f);
        am.endAction();
        am.undo();
        flushMessages();
        EXPECT_EQ (savedSamplePath (*host, 2), path) << "after undo";

        // Loading the saved state elsewhere keeps it too.
        Host other;
        loadHost (*other, hostState (*host));
        ASSERT_TRUE (pumpUntil ([&] { return other->manager.workerPool()->getNumJobs() == 0; }));
        EXPECT_EQ (savedSamplePath (*other, 2), path);

        ASSERT_TRUE (loadSample (*host, 2, present));
        EXPECT_EQ (savedSamplePath (*host, 2), present.getFullPathName());
        track.sample.clearFile();
        EXPECT_EQ (savedSamplePath (*host, 2), juce::String());
    }
}

// The saved path does not depend on when the save comes: while the sample is
// still loading it is the requested file already.
TEST (SampleReference, SaveDuringALoadNamesTheRequestedFile)
{
    TempDir tmp;
    const auto a = writeToneSample (tmp.dir, "a", 48000, 0.5f, 1);
    Host host;
    host.prepare();
    loadHost (*host, stateWithSample (*host, 0, a.getFullPathName()));
    EXPECT_EQ (savedSamplePath (*host, 0), a.getFullPathName());
    ASSERT_TRUE (waitForSample (*host, 0));
    EXPECT_EQ (savedSamplePath (*host, 0), a.getFullPathName());
}

// A job of the instance's pool never outlives the instance (in a plug-in its code
// may be unloaded right after): destruction asks every job to stop and waits for
// it, and a queued load never starts.
TEST (SampleReference, DestroyingAnInstanceStopsAndWaitsForItsJobs)
{
    struct Busy : juce::ThreadPoolJob
    {
        Busy (std::atomic<int>& f, std::atomic<int>& s)
            : juce::ThreadPoolJob ("LoadFileJob0"), finished (f), started (s)
        {
        }
        JobStatus runJob() override
        {
            ++started;
            while (! shouldExit())
                juce::Thread::sleep (5);
            juce::Thread::sleep (200); // winding down takes a moment
            ++finished;
            return jobHasFinished;
        }
        std::atomic<int>& finished;
        std::atomic<int>& started;
    };

    std::atomic<int> finished { 0 }, started { 0 };
    TempDir tmp;
    const auto sample = writeToneSample (tmp.dir, "s", 2000, 0.5f, 2);
    {
        auto processor = std::make_unique<BWProcessor>();
        const int threads = processor->manager.workerPool()->getNumThreads();
        for (int i = 0; i < threads; ++i)
            processor->manager.workerPool()->addJob (new Busy (finished, started), true);
        ASSERT_TRUE (pumpUntil ([&] { return started.load() == threads; }));
        // A load queued behind them on a busy pool, and the instance goes away.
        processor->manager.getTrack (0)->sample.setFile (zib::File (sample), false, false);
        processor.reset();
        EXPECT_EQ (finished.load(), threads) << "a job was still running when the instance was gone";
    }
}
