/*
 * Drives zib::SamplePlayer from file to output. A test writes a fixture into a temporary directory
 * and calls play(); an AudioThread pulls blocks from the player on a second thread, while
 * pumpUntil waits for the counts kept by an Events listener. Levels and block counts are read from
 * AudioThread, the order of notifications from the Events log. Where a preview has to stay queued,
 * a PoolBlocker first occupies the shared thread pool. The AudioThread is declared after its
 * player, so it is joined before that player is destroyed.
 */
#include "foundation/zib_SamplePlayer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using tamborix::test::flushMessages;
using tamborix::test::pumpUntil;

namespace
{
constexpr double rate = 44100.0;
constexpr float amplitude = 0.5f;

// At 441 Hz and 44100 samples a second one period is exactly 100 samples, so sample 25 lands on
// sin(pi/2) and equals amp. Any fixture longer than a quarter period therefore has a known peak to
// compare the output with.
std::vector<float> sine (int numSamples, float amp = amplitude)
{
    std::vector<float> s ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        s[(size_t) i] = amp * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / rate);
    return s;
}

bool writeWith (juce::AudioFormat& format, const juce::File& file, const std::vector<float>& samples)
{
    // JUCE's file output stream appends to an existing file, so an old fixture has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream from here on. Released only after the null check, because a
    // failed createWriterFor leaves the stream with the caller.
    stream.release();
    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}

// JUCE only decodes MP3, so the fixture is encoded by the lame tool from a WAV we write.
bool writeMp3 (const juce::File& file, const std::vector<float>& samples, juce::String& error)
{
    // Turns tone.mp3 into tone.source.wav, which cannot collide with the tone.wav of the WAV case
    // in the same directory.
    const auto wav = file.withFileExtension ("source.wav");
    if (! tamborix::test::writeWav (wav, { samples }))
        return false;
    juce::ChildProcess lame;
    if (! lame.start (
            juce::StringArray { "lame", "--quiet", "-b", "192", wav.getFullPathName(), file.getFullPathName() }))
    {
        error = "the lame encoder is missing (scripts/setup.sh installs it)";
        return false;
    }
    // Reads until the tool closes its output, before waiting for its exit: a tool blocked on a
    // full output pipe would not finish. What it printed becomes the failure text of the caller's
    // assertion.
    error = lame.readAllProcessOutput();
    return lame.waitForProcessToFinish (30000) && lame.getExitCode() == 0 && file.getSize() > 0;
}

bool writeFixture (const juce::String& format, const juce::File& file, const std::vector<float>& samples,
                   juce::String& error)
{
    if (format == "WAV")
        return tamborix::test::writeWav (file, { samples });
    if (format == "AIFF")
    {
        juce::AiffAudioFormat f;
        return writeWith (f, file, samples);
    }
    if (format == "FLAC")
    {
        juce::FlacAudioFormat f;
        return writeWith (f, file, samples);
    }
    if (format == "MP3")
        return writeMp3 (file, samples, error);
    // An unknown format name fails with error left as it was, so the assertion then prints no
    // reason.
    return false;
}

// Records notifications in arrival order. The counters and the log are plain members without a
// lock, so they depend on callbacks arriving on the thread that reads them; onMessageThread turns
// false at the first callback from elsewhere and stays false.
struct Events : zib::SamplePlayer::Listener
{
    void previewStarted (const juce::String& name) override
    {
        log.push_back ("started " + name);
        ++started;
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
    void previewStopped (const juce::String& name) override
    {
        log.push_back ("stopped " + name);
        ++stopped;
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
    std::vector<juce::String> log;
    int started = 0, stopped = 0;
    bool onMessageThread = true;
};

// Plays the part of the audio device: renders blocks on its own thread and keeps
// the loudest sample and the number of blocks that were not silent.
class AudioThread
{
public:
    // The player is prepared before the thread exists, so no block is requested from an unprepared
    // player. The thread starts in the constructor body, when every member it uses has been
    // initialised.
    explicit AudioThread (zib::SamplePlayer& p, int blockSize = 512) : player (p), block (blockSize)
    {
        player.prepareToPlay (block, rate);
        thread = std::thread ([this] { run(); });
    }

    // The join has to come before releaseResources(), otherwise a block could still be rendering
    // while the player lets its resources go.
    ~AudioThread()
    {
        quit = true;
        thread.join();
        player.releaseResources();
    }

    std::atomic<float> peak { 0.0f };
    std::atomic<int> soundingBlocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        while (! quit)
        {
            // Cleared each round, so that samples left from the previous block are not counted as
            // sound if the player writes nothing.
            buffer.clear();
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));
            // Only the left channel is measured; the right one is rendered but not checked.
            const auto p = buffer.getMagnitude (0, 0, block);
            if (p > 0.0f)
                ++soundingBlocks;
            // Compare and store are separate steps, which is enough because this thread is the
            // only writer of peak.
            if (p > peak)
                peak = p;
            // A block of 512 samples is about 11.6 ms of audio but is requested after little more
            // than 1 ms, so previews run faster than real time and the tests stay short.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    zib::SamplePlayer& player;
    const int block;
    std::atomic<bool> quit { false };
    std::thread thread;
};

// Keeps every thread of the shared preview pool busy, so that preview jobs stay queued.
class PoolBlocker
{
public:
    PoolBlocker() : pool (zib::ThreadPool::getShared())
    {
        for (int i = 0; i < pool->getNumThreads(); ++i)
            pool->addJob ([this] {
                ++running;
                // The time limit, 20 seconds, lets the pool's threads go even if a failing test
                // does not reach release().
                gate.wait (20000);
            });
        // Returns once each blocking job holds a thread; before that, a thread could still be free
        // to pick up a preview.
        pumpUntil ([this] { return running == pool->getNumThreads(); });
    }

    ~PoolBlocker() { release(); }

    // Waits for the pool to empty because the blocking jobs use this object's members. Previews
    // still queued count too, so they have run by the time this returns. A second call, from the
    // destructor after an explicit release, finds the gate open and no blocking jobs left.
    void release()
    {
        gate.signal();
        pumpUntil ([this] { return pool->getNumJobs() == 0; });
    }

    std::shared_ptr<zib::ThreadPool> pool;
    // Manual reset: one signal lets all waiting jobs through, and the gate stays open for a job
    // that reaches it later.
    juce::WaitableEvent gate { true };
    std::atomic<int> running { 0 };
};

// For previews that are expected to fail or be cancelled: they send no notification to wait for,
// so the empty pool is the sign that their jobs are done.
bool poolIdle()
{
    auto pool = zib::ThreadPool::getShared();
    return pumpUntil ([&] { return pool->getNumJobs() == 0; });
}

// GoogleTest builds a new fixture for each test, so the log and counters start empty. Both members
// outlive the players declared in a test's body.
class SamplePlayerTest : public ::testing::Test
{
protected:
    tamborix::test::TempDir tmp;
    Events events;
};
}

TEST_F (SamplePlayerTest, PlaysEachFormatToItsEndAtTheOwnersGain)
{
    struct Case
    {
        const char* format;
        const char* fileName;
        // Allowed error relative to the expected peak of 0.5 * 0.708 = 0.354: about 0.0035 for the
        // lossless formats and 0.021 for MP3, whose lossy coding shifts the peak.
        float tolerance;
    };
    const Case cases[] = {
        { "WAV", "tone.wav", 0.01f },
        { "AIFF", "tone.aiff", 0.01f },
        { "FLAC", "tone.flac", 0.01f },
        { "MP3", "tone.mp3", 0.06f },
    };
    constexpr float gain = 0.708f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        const auto file = tmp / c.fileName;
        juce::String error;
        ASSERT_TRUE (writeFixture (c.format, file, sine (11025), error)) << error;

        Events ev;
        zib::SamplePlayer player (gain);
        player.addListener (&ev);
        AudioThread audio (player);

        player.play (zib::File (file), "Tone");
        ASSERT_TRUE (pumpUntil ([&] { return ev.stopped == 1; }));
        // Delivers whatever is still queued after the stop, so a repeated notification would show
        // up in the log comparison.
        flushMessages();

        EXPECT_EQ (ev.log, (std::vector<juce::String> { "started Tone", "stopped Tone" }));
        EXPECT_TRUE (ev.onMessageThread);
        EXPECT_FALSE (player.isPlaying());
        EXPECT_TRUE (player.getNowPlayingName().isEmpty());
        EXPECT_NEAR (audio.peak.load(), amplitude * gain, amplitude * gain * c.tolerance);
        // A quarter of a second in blocks of 512 samples is 22 blocks; the MP3 encoder
        // adds a few blocks of delay and padding.
        EXPECT_GE (audio.soundingBlocks.load(), 21);
        // 11025 / 512 is 21.5, hence 22 blocks; the lower bound leaves room for one block less,
        // the upper for five more.
        EXPECT_LE (audio.soundingBlocks.load(), 27);
        player.removeListener (&ev);
    }
}

TEST_F (SamplePlayerTest, OutputLevelFollowsTheGain)
{
    const auto file = tmp / "tone.wav";
    ASSERT_TRUE (tamborix::test::writeWav (file, { sine (4410) }));

    for (const float gain : { 1.0f, 0.708f, 0.25f })
    {
        SCOPED_TRACE (gain);
        Events ev;
        zib::SamplePlayer player (gain);
        player.addListener (&ev);
        AudioThread audio (player);
        player.play (zib::File (file), {});
        ASSERT_TRUE (pumpUntil ([&] { return ev.stopped == 1; }));
        // The tolerance is absolute here, against expected peaks of 0.5, 0.354 and 0.125.
        EXPECT_NEAR (audio.peak.load(), amplitude * gain, 0.005f);
        player.removeListener (&ev);
    }
}

TEST_F (SamplePlayerTest, EmptyNameReportsTheFullPath)
{
    const auto file = tmp / "Snare 02.wav";
    ASSERT_TRUE (tamborix::test::writeWav (file, { sine (2048) }));

    zib::SamplePlayer player (0.708f);
    player.addListener (&events);
    AudioThread audio (player);
    player.play (zib::File (file), {});
    ASSERT_TRUE (pumpUntil ([&] { return events.stopped == 1; }));
    flushMessages();

    const auto path = file.getFullPathName();
    EXPECT_EQ (events.log, (std::vector<juce::String> { "started " + path, "stopped " + path }));
    player.removeListener (&events);
}

TEST_F (SamplePlayerTest, UnplayableFilesYieldSilenceAndNoNotification)
{
    const auto text = tmp / "notes.wav";
    ASSERT_TRUE (text.replaceWithText ("These are not audio samples, just words.\n"));
    const auto truncated = tmp / "truncated.wav";
    // The length is given because the data contains zero bytes. The 16 bytes end right after the
    // "fmt " chunk's name, before its size or any format data.
    ASSERT_TRUE (truncated.replaceWithData ("RIFF\x10\0\0\0WAVEfmt ", 16));
    const auto empty = tmp / "empty.flac";
    ASSERT_TRUE (empty.create());

    // In order: words under a .wav name, a header cut short, an empty file, a missing file, a
    // directory and a default-constructed File.
    const zib::File cases[] = { zib::File (text),    zib::File (truncated),
                                zib::File (empty),   zib::File (tmp / "missing.wav"),
                                zib::File (tmp.dir), zib::File() };
    zib::SamplePlayer player (0.708f);
    player.addListener (&events);
    AudioThread audio (player);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        player.play (c, "Bad");
        // The job has to finish before the flush; the other way round, a notification it posted
        // late would escape the checks below.
        ASSERT_TRUE (poolIdle());
        flushMessages();
        EXPECT_FALSE (player.isPlaying());
        EXPECT_EQ (events.started, 0);
        EXPECT_EQ (events.stopped, 0);
    }
    EXPECT_EQ (audio.soundingBlocks.load(), 0);
    player.removeListener (&events);
}

TEST_F (SamplePlayerTest, SecondPlayCancelsTheFirstStillWaitingInThePool)
{
    const auto first = tmp / "first.wav";
    const auto second = tmp / "second.wav";
    ASSERT_TRUE (tamborix::test::writeWav (first, { sine (2048) }));
    ASSERT_TRUE (tamborix::test::writeWav (second, { sine (2048) }));

    // Two players share the pool and the job name: the other player's waiting
    // preview is cancelled as well.
    Events otherEvents;
    zib::SamplePlayer other (0.708f), player (0.708f);
    other.addListener (&otherEvents);
    player.addListener (&events);
    AudioThread audio (player), otherAudio (other);

    {
        PoolBlocker blocker;
        other.play (zib::File (first), "other");
        player.play (zib::File (first), "first");
        player.play (zib::File (second), "second");
        // Of three plays only the last is still queued: with four pool threads the count is 5, not
        // 7. The blocker's destructor at the end of this scope then lets that one run.
        EXPECT_EQ (blocker.pool->getNumJobs(), blocker.pool->getNumThreads() + 1);
    }

    ASSERT_TRUE (pumpUntil ([&] { return events.stopped == 1; }));
    flushMessages();
    // The cancelled "first" leaves no trace, neither a start nor a stop.
    EXPECT_EQ (events.log, (std::vector<juce::String> { "started second", "stopped second" }));
    EXPECT_TRUE (otherEvents.log.empty());
    other.removeListener (&otherEvents);
    player.removeListener (&events);
}

TEST_F (SamplePlayerTest, PlayWhilePlayingStopsTheFirstPreview)
{
    const auto longFile = tmp / "long.wav";
    const auto shortFile = tmp / "short.wav";
    // Twenty seconds are about 1723 blocks, at least 1.7 seconds of rendering at the AudioThread's
    // pace, so the preview should still be sounding when the second play interrupts it.
    ASSERT_TRUE (tamborix::test::writeWav (longFile, { sine (44100 * 20) }));
    ASSERT_TRUE (tamborix::test::writeWav (shortFile, { sine (2048) }));

    zib::SamplePlayer player (0.708f);
    player.addListener (&events);
    AudioThread audio (player);
    player.play (zib::File (longFile), "long");
    // Waiting for sounding blocks as well as the start notification makes sure that the first
    // preview has reached the output before it is replaced.
    ASSERT_TRUE (pumpUntil ([&] { return events.started == 1 && audio.soundingBlocks > 2; }));
    player.play (zib::File (shortFile), "short");
    ASSERT_TRUE (pumpUntil ([&] { return events.stopped == 2; }));
    flushMessages();

    // The replaced preview reports its stop before the new one reports its start.
    EXPECT_EQ (events.log,
               (std::vector<juce::String> { "started long", "stopped long", "started short", "stopped short" }));
    player.removeListener (&events);
}

TEST_F (SamplePlayerTest, StopReportsOnceAndSilencesTheOutput)
{
    const auto file = tmp / "long.wav";
    ASSERT_TRUE (tamborix::test::writeWav (file, { sine (44100 * 20) }));

    zib::SamplePlayer player (0.708f);
    player.addListener (&events);
    AudioThread audio (player);
    player.play (zib::File (file), "long");
    ASSERT_TRUE (pumpUntil ([&] { return events.started == 1 && audio.soundingBlocks > 2; }));

    player.stop();
    // Checked before any messages are pumped: the state changes within stop() itself, while the
    // notification may come later.
    EXPECT_FALSE (player.isPlaying());
    const int blocksAtStop = audio.soundingBlocks;
    tamborix::test::pumpFor (50);
    flushMessages();
    EXPECT_LE (audio.soundingBlocks.load(), blocksAtStop + 1) << "at most the fade-out block after stop";
    EXPECT_EQ (events.log, (std::vector<juce::String> { "started long", "stopped long" }));

    // Stopping an idle player still reports, with no name.
    player.stop();
    flushMessages();
    // The trailing space comes from Events, which joins "stopped " and an empty name.
    EXPECT_EQ (events.log.back(), "stopped ");
    EXPECT_EQ (events.stopped, 2);
    player.removeListener (&events);
}

TEST_F (SamplePlayerTest, StopCancelsAPreviewStillLoading)
{
    const auto file = tmp / "tone.wav";
    ASSERT_TRUE (tamborix::test::writeWav (file, { sine (2048) }));

    zib::SamplePlayer player (0.708f);
    player.addListener (&events);
    AudioThread audio (player);
    {
        PoolBlocker blocker;
        player.play (zib::File (file), "tone");
        player.stop();
    }
    ASSERT_TRUE (poolIdle());
    flushMessages();
    // The preview had not started, so there is no start, and the stop carries an empty name
    // although play() was given one.
    EXPECT_EQ (events.log, (std::vector<juce::String> { "stopped " }));
    EXPECT_EQ (audio.soundingBlocks.load(), 0);
    player.removeListener (&events);
}

TEST_F (SamplePlayerTest, DestroyingThePlayerRemovesItsQueuedJob)
{
    const auto file = tmp / "tone.wav";
    ASSERT_TRUE (tamborix::test::writeWav (file, { sine (2048) }));

    PoolBlocker blocker;
    auto player = std::make_unique<zib::SamplePlayer> (0.708f);
    player->addListener (&events);
    player->play (zib::File (file), "tone");
    EXPECT_EQ (blocker.pool->getNumJobs(), blocker.pool->getNumThreads() + 1);

    player.reset();
    // Compared straight after the reset, with the blocking jobs still in place, so the job was
    // removed by the destructor and did not simply run.
    EXPECT_EQ (blocker.pool->getNumJobs(), blocker.pool->getNumThreads()) << "the queued job must go with its player";
    // Now that threads are free, a job left behind would get its turn, and the check below would
    // see its start.
    blocker.release();
    flushMessages();
    EXPECT_EQ (events.started, 0);
}

// A named pipe would hold the job inside its open() until a writer shows up, and
// the player's owner with it: the player never opens one.
TEST_F (SamplePlayerTest, NamedPipeIsNeverOpened)
{
    const auto pipe = tmp / "held.wav";
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const auto pool = zib::ThreadPool::getShared();
    auto player = std::make_unique<zib::SamplePlayer> (0.708f);
    player->addListener (&events);
    player->play (zib::File (pipe), "held");
    // A job held inside open() would keep the pool busy and fail here, before the pipe itself is
    // probed.
    ASSERT_TRUE (poolIdle());

    // With no reader on the pipe, a writer that does not wait is refused.
    const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    EXPECT_LT (fd, 0) << "somebody opened the pipe for reading";
    EXPECT_EQ (errno, ENXIO);
    if (fd >= 0)
        ::close (fd);

    player.reset();
    flushMessages();
    EXPECT_EQ (events.started, 0);
}

TEST_F (SamplePlayerTest, SharedPoolIsCreatedAgainAfterEveryPlayerIsGone)
{
    std::weak_ptr<zib::ThreadPool> firstPool;
    {
        zib::SamplePlayer a (1.0f), b (1.0f);
        // A weak pointer, so the test itself does not keep the pool alive; after this line only
        // the players can.
        firstPool = zib::ThreadPool::getShared();
        EXPECT_FALSE (firstPool.expired());
    }
    EXPECT_TRUE (firstPool.expired());

    const auto file = tmp / "tone.wav";
    ASSERT_TRUE (tamborix::test::writeWav (file, { sine (2048) }));
    zib::SamplePlayer player (0.708f);
    player.addListener (&events);
    AudioThread audio (player);
    // Playing to the end shows that the pool made after the first one expired runs jobs too.
    player.play (zib::File (file), "again");
    EXPECT_TRUE (pumpUntil ([&] { return events.stopped == 1; }));
    EXPECT_EQ (events.started, 1);
    player.removeListener (&events);
}
