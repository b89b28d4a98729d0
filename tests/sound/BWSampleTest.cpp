/*
 * Drives a sample through loading, clearing, playing and editing, and checks both its state and
 * the notices it raises. A file request runs as a job on a thread pool, which installs the audio;
 * a message then tells the listeners on the message thread, here the test's own thread. Nothing is
 * delivered until a test pumps or flushes messages, and several tests use that gap to let a newer
 * request, a clear or a deletion overtake a load. A recorder writes the sample's and the zoom's
 * notices into one list, so tests can check their order as well as their number.
 */
#include "foundation/BWUserNotifier.h"
#include "sound/BWSample.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using tamborix::test::flushMessages;
using tamborix::test::pumpUntil;
using tamborix::test::TempDir;
using tamborix::test::writeWav;

namespace
{
// Listens to both the sample and its zoom with a single log, which makes the order between the two
// kinds of notice visible.
struct Recorder
    : BWSample::Listener
    , BWSampleZoom::Listener
{
    std::vector<std::string> events;
    void sampleChanged (BWSample*) override { events.push_back ("sample"); }
    void startPositionChanged (BWSample*) override { events.push_back ("start"); }
    void endPositionChanged (BWSample*) override { events.push_back ("end"); }
    // The value is read from the sample during the call, so the log also shows that the field was
    // already updated when the notice went out.
    void fadeInChanged (BWSample* s) override { events.push_back ("fadeIn " + juce::String (s->fadeIn).toStdString()); }
    void fadeOutChanged (BWSample* s) override
    {
        events.push_back ("fadeOut " + juce::String (s->fadeOut).toStdString());
    }
    void lockParamsChanged (BWSample*) override { events.push_back ("lock"); }
    void reverseChanged (BWSample*) override { events.push_back ("reverse"); }
    void zoomChanged (uint8_t track) override { events.push_back ("zoom " + std::to_string (track)); }
    void loadedFileChanged (BWSample*, const zib::File& f) override
    {
        events.push_back (f.file == juce::File() ? "no file" : "file " + f.file.getFileName().toStdString());
    }
    // Compares the whole text, so "sample" or "zoom 3" must match exactly.
    int count (const std::string& e) const { return (int) std::count (events.begin(), events.end(), e); }
    // An event that never came gets the index just past the end and so counts as later than any
    // real one; an order check needs a count check beside it.
    int indexOf (const std::string& e) const
    {
        return (int) (std::find (events.begin(), events.end(), e) - events.begin());
    }
    // The file the views were last told is loaded ("none" when never told).
    std::string lastFile() const
    {
        // Searches from the newest event back, since an earlier load may have named another file.
        for (auto e = events.rbegin(); e != events.rend(); ++e)
            if (*e == "no file" || e->rfind ("file ", 0) == 0)
                return *e;
        return "none";
    }
};

// Writes a mono 24-bit FLAC at 44100 Hz. The writer is destroyed on return, which finishes the
// file before the caller opens it.
bool writeFlac (const juce::File& file, const std::vector<float>& samples)
{
    // An output stream on an existing file appends to it, so an old file has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), 44100.0, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream once it has been created; without this release both would delete
    // it. If creation failed, the early return leaves the stream with its unique_ptr.
    stream.release();
    juce::AudioBuffer<float> b (1, (int) samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        b.setSample (0, (int) i, samples[i]);
    return writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

// Gives each test a fresh sample, with its own folder, thread pool and popup recorder, and the
// event recorder already attached.
struct SampleFixture : ::testing::Test
{
    TempDir dir;
    juce::AudioFormatManager formats;
    BWHeadlessNotifier popups;
    std::shared_ptr<zib::ThreadPool> pool = std::make_shared<zib::ThreadPool>();
    int tuneResets = 0;
    std::unique_ptr<BWSample> sample;
    Recorder rec;

    SampleFixture()
    {
        formats.registerBasicFormats();
        sample = makeSample();
        sample->addListener (&rec);
        sample->getZoom().addListener (&rec);
    }

    // The recorder is declared after the sample and would be destroyed before it while still
    // registered. Dropping the sample here, and then the pool, ends both while the recorder, the
    // formats and the notifier still exist.
    ~SampleFixture() override
    {
        sample.reset();
        pool.reset();
    }

    std::unique_ptr<BWSample> makeSample()
    {
        // The sample is built for track 3, which is why its zoom notices read "zoom 3".
        BWSample::Services s;
        s.pool = pool;
        s.popupController = &popups;
        s.resetTrackTune = [this] { ++tuneResets; };
        return std::make_unique<BWSample> (formats, (uint8_t) 3, nullptr, nullptr, s);
    }

    // Writes a constant-value file. The length serves as the mark by which tests tell one loaded
    // file from another.
    juce::File wav (const char* name, int length, int channels = 1, float value = 0.5f)
    {
        auto f = dir / name;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE (writeWav (
            f, std::vector<std::vector<float>> ((size_t) channels, std::vector<float> ((size_t) length, value))));
        return f;
    }

    // Waits for one more "sample" notice than before the request. A file that fails to decode
    // raises that notice too, so true means the load has ended, not that it succeeded.
    bool loadAndWait (const juce::File& f, bool callOnLoaded = false)
    {
        const auto before = rec.count ("sample");
        sample->setFile (zib::File (f), callOnLoaded, true);
        return pumpUntil ([&] { return rec.count ("sample") > before; });
    }
};
} // namespace

TEST_F (SampleFixture, LoadsInTheBackgroundAndTellsListenersOnTheMessageThread)
{
    const auto f = wav ("Kick 01.wav", 1234, 6); // six channels count as two
    std::vector<juce::String> registered;
    // Set before the request; the first flag of setFile asks for this call.
    sample->onFileLoaded = [&] (const zib::File& loadedFile) {
        registered.push_back (loadedFile.file.getFullPathName());
    };

    sample->setFile (zib::File (f), true, true);
    // The job may already have installed the audio by now, so isLoaded alone proves nothing. The
    // notice cannot have come yet, because this thread has not handled messages since the request.
    EXPECT_FALSE (sample->isLoaded() && rec.count ("sample") == 1); // not finished on the caller's thread
    ASSERT_TRUE (pumpUntil ([&] { return rec.count ("sample") == 1; }));

    EXPECT_TRUE (sample->isLoaded());
    EXPECT_EQ (sample->getName(), "Kick 01");
    EXPECT_EQ (sample->getNumChannels(), 2);
    EXPECT_EQ (sample->getLengthInSamples(), 1234);
    EXPECT_EQ (sample->getFile().file, f);
    EXPECT_EQ (registered, std::vector<juce::String> { f.getFullPathName() });
    // The views were told which file to draw, before the load's own notice.
    EXPECT_EQ (rec.events, (std::vector<std::string> { "file Kick 01.wav", "sample" }));
    EXPECT_TRUE (popups.messages().empty());

    // The same file again does nothing.
    sample->setFile (zib::File (f), true, true);
    flushMessages();
    EXPECT_EQ (rec.count ("sample"), 1);
}

TEST_F (SampleFixture, PathsFollowThePlatformRulesNotLetterCase)
{
    // The lengths 100 and 300 show which of the two files was really read, even though the names
    // differ only in case.
    const auto upper = wav ("Kick.wav", 100);
    const auto lower = wav ("kick.wav", 300);
    ASSERT_TRUE (loadAndWait (upper));
    EXPECT_EQ (sample->getLengthInSamples(), 100);
    // On this platform the two names are two files: the second one loads.
    ASSERT_TRUE (loadAndWait (lower));
    EXPECT_EQ (sample->getLengthInSamples(), 300);
    EXPECT_EQ (sample->getName(), "kick");
}

TEST_F (SampleFixture, MissingFileIsReportedWithItsPathOnlyWhenAsked)
{
    const auto missing = dir / "gone.wav";
    // The last flag asks for a report; without it a missing file passes in silence.
    sample->setFile (zib::File (missing), false, false);
    flushMessages();
    EXPECT_TRUE (popups.messages().empty());

    // Two requests in a row must give two popups in the order asked: the newer request does not
    // swallow the report of the older.
    sample->setFile (zib::File (missing), false, true);
    sample->setFile (zib::File (dir / "also gone.wav"), false, true);
    flushMessages();
    const auto told = popups.messages();
    ASSERT_EQ (told.size(), 2u);
    for (size_t i = 0; i < told.size(); ++i)
    {
        EXPECT_EQ (told[i].type, BWPopupType::missingSamples);
        EXPECT_EQ (told[i].text, (i == 0 ? missing : dir / "also gone.wav").getFullPathName());
    }
    EXPECT_FALSE (sample->isLoaded());
    // Unlike a file that cannot be decoded, a missing one raises no notice to the listeners.
    EXPECT_TRUE (rec.events.empty());
}

TEST_F (SampleFixture, UndecodableFileEndsEmptyWithPopupAndNotification)
{
    // Loaded first so that audio or a name left over from it would show after the failed load.
    const auto good = wav ("good.wav", 500);
    ASSERT_TRUE (loadAndWait (good));
    const auto bad = dir / "text.wav";
    bad.replaceWithText ("this is not audio");
    // The wait succeeds because the failed load still tells its listeners that the sample changed.
    ASSERT_TRUE (loadAndWait (bad));
    flushMessages();

    EXPECT_FALSE (sample->isLoaded()); // not the previous file either
    EXPECT_EQ (sample->getFile().file, juce::File());
    EXPECT_EQ (rec.lastFile(), "no file"); // nor do the views draw it
    const auto told = popups.messages();
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0].text, bad.getFullPathName());
}

TEST_F (SampleFixture, LoadOvertakenByClearChangesNothing)
{
    const auto f = wav ("a.wav", 500);
    sample->setFile (zib::File (f), false, true);
    // Let the job finish without delivering its message, then clear.
    while (pool->getNumJobs() > 0)
        juce::Thread::sleep (1);
    // The job itself installs the audio, so the sample counts as loaded while its message is still
    // waiting.
    ASSERT_TRUE (sample->isLoaded());
    sample->clearFile();
    // This one notice comes from the clear, which tells listeners directly; no message has been
    // delivered yet.
    EXPECT_EQ (rec.count ("sample"), 1);
    flushMessages();
    EXPECT_FALSE (sample->isLoaded());
    EXPECT_EQ (sample->getFile().file, juce::File());
    // The stale message named no file to the views; the clear told them none is loaded.
    EXPECT_EQ (rec.count ("file a.wav"), 0);
    EXPECT_EQ (rec.lastFile(), "no file");
    EXPECT_EQ (rec.count ("sample"), 1); // nothing more from the overtaken load
}

TEST_F (SampleFixture, NewerLoadWinsAndMessagesNeverReachADestroyedSample)
{
    const auto a = wav ("a.wav", 400);
    const auto b = wav ("b.wav", 800);
    // Both requests are made before any message is handled, so the result of the first is out of
    // date by the time its message could arrive.
    sample->setFile (zib::File (a), false, true);
    sample->setFile (zib::File (b), false, true);
    ASSERT_TRUE (pumpUntil ([&] { return sample->isLoaded() && rec.count ("sample") >= 1; }));
    flushMessages();
    EXPECT_EQ (sample->getName(), "b");
    EXPECT_EQ (sample->getLengthInSamples(), 800);
    // Two requests, one notice: the overtaken load stays silent.
    EXPECT_EQ (rec.count ("sample"), 1);

    // A load whose message is still queued when the sample goes.
    auto other = makeSample();
    other->setFile (zib::File (a), false, true);
    while (pool->getNumJobs() > 0)
        juce::Thread::sleep (1);
    // Deletes the sample after its job has ended but before its message is delivered, so the flush
    // below meets a message whose target is gone.
    other.reset();
    flushMessages(); // must not touch the deleted sample
}

TEST_F (SampleFixture, RunningLoadOvertakenByNewerRequestInstallsNothing)
{
    // A long FLAC takes a while to decode, so its job is still running when the
    // next request comes; that request does not wait for it.
    std::vector<float> data (44100 * 40);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = std::sin ((float) i * 0.01f) * 0.3f;
    const auto slow = dir / "slow.flac";
    ASSERT_TRUE (writeFlac (slow, data));
    const auto quick = wav ("quick.wav", 321);

    sample->setFile (zib::File (slow), true, true);
    // The sample names the slow file once its job runs. Asking for the next file sooner could
    // overtake a job still in the queue, which is a different case.
    while (sample->getFile().file != slow) // the job has started
        juce::Thread::yield();
    // Taken before the second request, since afterwards the pool may also hold the quick file's
    // job.
    const bool slowStillRunning = pool->getNumJobs() > 0;
    sample->setFile (zib::File (quick), false, true);

    // Installing the callback this late loses no call, as no message is handled before the flush
    // below.
    int loadedCallbacks = 0;
    sample->onFileLoaded = [&] (const zib::File&) { ++loadedCallbacks; };
    while (pool->getNumJobs() > 0)
        juce::Thread::sleep (1);
    flushMessages();

    EXPECT_EQ (sample->getName(), "quick");
    EXPECT_EQ (sample->getLengthInSamples(), 321);
    EXPECT_EQ (rec.count ("sample"), 1);
    EXPECT_EQ (loadedCallbacks, 0); // only the overtaken request asked for it
    // The checks above hold on either path, since a finished slow load would still have its
    // message overtaken. The log entry only tells which path this run took.
    if (! slowStillRunning)
    {
        GTEST_LOG_ (INFO) << "the slow load finished before the second request";
    }
}

TEST_F (SampleFixture, FlacPlaysLikeTheSameWav)
{
    std::vector<float> data (2000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = std::sin ((float) i * 0.05f) * 0.5f;
    const auto flacFile = dir / "s.flac";
    ASSERT_TRUE (writeFlac (flacFile, data));
    ASSERT_TRUE (loadAndWait (flacFile));
    ASSERT_TRUE (sample->isLoaded());
    EXPECT_EQ (sample->getLengthInSamples(), 2000);

    // Set on the field directly, since no notice is wanted. Played backwards, output sample 0 is
    // data[1999] and sample 255 is data[1744].
    sample->reverse = true;
    // The playback rate equals the file's, so each output sample can be compared with one stored
    // sample. The hit starts only after preparing.
    sample->prepareToPlay (256, 44100.0);
    sample->startHit();
    juce::AudioBuffer<float> out (2, 256);
    sample->getNextAudioBlock ({ &out, 0, 256 });
    // One 24-bit step is about 1.2e-7, so the tolerance covers the rounding in the file but not a
    // shift by a sample.
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR (out.getSample (0, i), data[(size_t) (1999 - i)], 1.0e-6) << i;
}

TEST_F (SampleFixture, FadeSettersKeepTheirSumAndNotifyInOrder)
{
    sample->setFadeOut (0.5);
    rec.events.clear();
    // 0.5 and 0.7 would add up to more than 1, so the fade-out is first cut to 1 - 0.7 = 0.3, and
    // its notice comes before that of the fade-in.
    sample->setFadeIn (0.7);
    EXPECT_EQ (rec.events, (std::vector<std::string> { "fadeOut 0.3", "fadeIn 0.7" }));
    EXPECT_NEAR (sample->getFadeOut(), 0.3, 1e-12);

    rec.events.clear();
    sample->resetRangeAndFades();
    EXPECT_EQ (rec.events, (std::vector<std::string> { "start", "end", "fadeIn 0", "fadeOut 0" }));
    EXPECT_EQ (tuneResets, 1);

    // NaN fails ordinary comparisons, so a plain range check could let it through; it has to end
    // as 0.
    sample->setFadeIn (std::numeric_limits<double>::quiet_NaN()); // stored states are outside input
    EXPECT_EQ (sample->getFadeIn(), 0.0);
    // 7 is limited to 1, which leaves 1 - 1 = 0 for the fade-out.
    sample->setFadeIn (7.0);
    EXPECT_EQ (sample->getFadeIn(), 1.0);
    EXPECT_EQ (sample->getFadeOut(), 0.0);
}

TEST_F (SampleFixture, RangeClampsAndLockKeepsFades)
{
    sample->setEndPosition (0.6);
    // Each edge stops at the other and does not push it: a start of 0.8 becomes the end's 0.6, and
    // below an end of 0.2 becomes the start's 0.4.
    sample->setStartPosition (0.8);
    EXPECT_EQ (sample->getStartPosition(), 0.6);
    sample->setStartPosition (0.4);
    sample->setEndPosition (0.2);
    EXPECT_EQ (sample->getEndPosition(), 0.4);
    sample->setStartPosition (-1.0);
    EXPECT_EQ (sample->getStartPosition(), 0.0);

    rec.events.clear();
    // Only the notice is suppressed; the 0.1 is stored and checked again after the loads below.
    sample->setStartPosition (0.1, juce::dontSendNotification);
    EXPECT_TRUE (rec.events.empty());

    sample->setReverse (true);
    // Setting the same direction again raises no second notice.
    sample->setReverse (true);
    EXPECT_EQ (rec.count ("reverse"), 1);

    sample->setFadeIn (0.2);
    sample->setLockParams (true);
    rec.events.clear();
    sample->setFadeIn (0.5);
    sample->setFadeOut (0.5);
    // Under the lock the reset skips the range and the tune as well as the fades, hence no "start"
    // or "end" event.
    sample->resetRangeAndFades();
    EXPECT_TRUE (rec.events.empty());
    EXPECT_EQ (sample->getFadeIn(), 0.2);
    sample->setEndPosition (0.9); // range and reverse still act
    EXPECT_EQ (sample->getEndPosition(), 0.9);

    // Loading another file keeps locked range, fades and tune.
    ASSERT_TRUE (loadAndWait (wav ("x.wav", 100)));
    // The first load fills an empty sample and this one replaces a loaded file; the lock must hold
    // in both cases.
    ASSERT_TRUE (loadAndWait (wav ("y.wav", 100)));
    EXPECT_EQ (sample->getFadeIn(), 0.2);
    EXPECT_EQ (sample->getStartPosition(), 0.1);
    EXPECT_EQ (tuneResets, 0);
    EXPECT_TRUE (sample->isReversed());

    // Unlocked, a new file resets them.
    sample->setLockParams (false);
    ASSERT_TRUE (loadAndWait (wav ("z.wav", 100)));
    EXPECT_EQ (sample->getFadeIn(), 0.0);
    EXPECT_EQ (sample->getStartPosition(), 0.0);
    EXPECT_EQ (tuneResets, 1);
}

TEST_F (SampleFixture, ClearFileAndWaveformZoom)
{
    // Clearing an empty sample must not make listeners redraw.
    sample->clearFile(); // nothing loaded: nothing raised
    EXPECT_TRUE (rec.events.empty());

    ASSERT_TRUE (loadAndWait (wav ("k.wav", 100)));
    rec.events.clear();
    sample->clearFile();
    EXPECT_FALSE (sample->isLoaded());
    EXPECT_EQ (sample->getName(), "");
    EXPECT_EQ (rec.events.back(), "sample");
    // The count also guards the order check that follows, which would pass if the zoom notice were
    // missing.
    EXPECT_EQ (rec.count ("zoom 3"), 1); // the unload resets the zoom
    EXPECT_LT (rec.indexOf ("no file"), rec.indexOf ("zoom 3")); // after telling the views

    rec.events.clear();
    // False as the second argument keeps this change silent, so only the two calls after it add up
    // to the 2 notices expected.
    sample->getZoom().setZoomLeft (20, false);
    sample->getZoom().setZoomRight (70);
    sample->getZoom().setZoomLeft (90, true); // not checked against the right edge
    EXPECT_EQ (sample->getZoom().getZoomLeft(), 90);
    EXPECT_EQ (rec.count ("zoom 3"), 2);
    // The left edge stands at 90, beyond the right one at 70; the reset brings both back to the
    // full 0 to 100.
    sample->getZoom().resetZoom();
    EXPECT_EQ (sample->getZoom().getZoomLeft(), 0);
    EXPECT_EQ (sample->getZoom().getZoomRight(), 100);
}
