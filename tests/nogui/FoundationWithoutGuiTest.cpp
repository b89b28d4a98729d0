// The foundation built against the toolkit without its GUI modules, run with no
// GUI initialiser and no display: samples load and play through the preview player
// (its loading job on the worker pool, its notices through the message loop), and
// an archive of them is written and read back.
#include <JuceHeader.h>

#include "foundation/zib_File.h"
#include "foundation/zib_SamplePlayer.h"
#include "foundation/zib_ThreadPool.h"
#include "foundation/zib_ZipReader.h"
#include "foundation/zib_ZipWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

#if JUCE_MODULE_AVAILABLE_juce_gui_basics || JUCE_MODULE_AVAILABLE_juce_gui_extra || JUCE_MODULE_AVAILABLE_juce_audio_utils
    #error "This program must build without the toolkit's GUI modules"
#endif

namespace
{
constexpr double rate = 44100.0;
constexpr float amplitude = 0.5f;

// Writes a mono 16-bit tone of 441 Hz, which is 100 samples per cycle, so sample 25 already
// reaches the full amplitude. On failure it returns an empty File, which the callers catch with
// existsAsFile.
juce::File writeTone (const juce::File& file, int numSamples)
{
    juce::AudioBuffer<float> tone (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        tone.setSample (0, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / rate));
    // A JUCE file stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0)
                                                                        : nullptr);
    if (writer == nullptr)
        return {};
    // The writer owns the stream from here on. When it could not be created, the unique_ptr above
    // still frees the stream.
    stream.release();
    writer->writeFromAudioSampleBuffer (tone, 0, numSamples);
    return file;
}

// Runs the message loop in slices of 5 ms until the condition holds. It must be called on the
// message thread. At the deadline the condition is tested once more, so a late success still
// counts.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

struct Notices : zib::SamplePlayer::Listener
{
    void previewStarted (const juce::String& name) override { log.add ("started " + name); }
    void previewStopped (const juce::String& name) override { log.add ("stopped " + name); }
    juce::StringArray log;
};

class TempFolder
{
public:
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    // Although declared last, the folder's path is set before the constructor body runs and
    // creates it.
    const juce::File folder = juce::File::createTempFile ("nogui");
};
} // namespace

TEST (WithoutGui, NoDisplayIsNeeded)
{
    const char* display = std::getenv ("DISPLAY");
    EXPECT_TRUE (display == nullptr || *display == 0) << display;
    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
}

TEST (WithoutGui, ASampleLoadsOnThePoolAndPlaysAtTheGain)
{
    TempFolder tmp;
    const auto file = writeTone (tmp.folder.getChildFile ("Tone.wav"), 4410);
    ASSERT_TRUE (file.existsAsFile());

    constexpr float gain = 0.708f;
    Notices notices;
    zib::SamplePlayer player (gain);
    player.addListener (&notices);
    player.prepareToPlay (512, rate);

    std::atomic<bool> quit { false };
    std::atomic<float> peak { 0.0f };
    // This thread plays the part of the audio device: the sample only advances, and so only ends,
    // while blocks are being fetched.
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 512);
        while (! quit)
        {
            // Clearing makes a block the player leaves alone count as silence, not as the previous
            // block's peak.
            block.clear();
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));
            peak = juce::jmax (peak.load(), block.getMagnitude (0, 0, 512));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    player.play (zib::File (file), "Tone");
    const bool ended = pumpUntil ([&] { return notices.log.size() == 2; });
    // The thread uses the player and the block loop's flags, so it is stopped and joined before
    // the resources are released. The assertion waits until after the join as well, since
    // returning with a joinable std::thread ends the program.
    quit = true;
    audio.join();
    player.releaseResources();
    player.removeListener (&notices);

    ASSERT_TRUE (ended) << notices.log.joinIntoString (", ");
    EXPECT_EQ (notices.log, juce::StringArray ({ "started Tone", "stopped Tone" }));
    // The expected peak is 0.5 * 0.708 = 0.354.
    EXPECT_NEAR (peak.load(), amplitude * gain, 0.005f);
}

TEST (WithoutGui, AnArchiveOfSamplesIsWrittenAndReadBack)
{
    TempFolder tmp;
    const auto kick = writeTone (tmp.folder.getChildFile ("Kick.wav"), 2048);
    const auto snare = writeTone (tmp.folder.getChildFile ("Snare.wav"), 1024);
    ASSERT_TRUE (kick.existsAsFile() && snare.existsAsFile());

    zib::ZipWriter writer;
    writer.addFile (kick, "Samples/Kick.wav");
    writer.addFile (snare, "Samples/Snare.wav");
    const auto archive = tmp.folder.getChildFile ("Kit.zip");
    ASSERT_TRUE (writer.writeToFile (archive));

    zib::ZipReader reader (new juce::FileInputStream (archive), true);
    ASSERT_EQ (reader.getNumEntries(), 2);
    const int index = reader.findEntry ("Samples/Snare.wav");
    ASSERT_GE (index, 0);
    // A separate name keeps the original intact, so the comparison below is between two files,
    // byte by byte.
    const auto extracted = tmp.folder.getChildFile ("Snare copy.wav");
    ASSERT_TRUE (reader.extractEntry (index, extracted));
    juce::MemoryBlock copied, original;
    ASSERT_TRUE (extracted.loadFileAsData (copied) && snare.loadFileAsData (original));
    EXPECT_EQ (copied, original);
}

int main (int argc, char** argv)
{
    // A home of its own, as every test program has, so that no user file is touched.
    char templ[] = "/tmp/tamborix-home-XXXXXX";
    // mkdtemp fills in the X characters in place and returns the same buffer, so home stays valid
    // as long as templ does.
    const char* home = ::mkdtemp (templ);
    if (home == nullptr)
        return 2;
    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_DATA_HOME");

    testing::InitGoogleTest (&argc, argv);
    // The message loop without any GUI initialiser: the calling thread becomes the
    // message thread.
    juce::MessageManager::getInstance();
    const int result = RUN_ALL_TESTS();
    // Jobs left on the shared pool get up to 2 seconds to finish while the message manager still
    // exists.
    pumpUntil ([] { return zib::ThreadPool::getShared()->getNumJobs() == 0; }, 2000);
    juce::MessageManager::deleteInstance();
    juce::File (home).deleteRecursively();
    return result;
}
