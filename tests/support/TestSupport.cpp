/*
 * Gives tests control of the message loop, temporary folders, WAV files, child processes and
 * gallery images. The pump functions run the dispatch loop on the calling thread, so that must be
 * the message thread; flushMessages builds on pumpUntil. PluginMessageThread moves the message
 * thread role to its own thread and gives it back when destroyed. Helpers that read, write or run
 * something report failure through their result.
 */
#include "support/TestSupport.h"

#include "foundation/zib_RealtimeUpdater.h"

namespace juce
{
// The toolkit's own loop step on Linux, which the plug-in wrapper's message thread runs.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tamborix::test
{
bool pumpUntil (const std::function<bool()>& pred, int timeoutMs)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    // The condition is tested before any pumping, then after each slice of about 5 ms. At the
    // timeout it is evaluated twice in a row, so it should have no side effects. A single slow
    // message can overrun the timeout, as time is checked only between slices.
    while (! pred())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return pred();
        mm->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

void flushMessages()
{
    // A posted marker arrives after everything posted before it, including what
    // blocks rendered so far have asked the message thread for.
    zib::RealtimeUpdater::postPending();
    // Messages posted by the delivered ones queue up behind the marker and may still be pending on
    // return.
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });
    pumpUntil ([&done] { return done; }, 10000);
}

PluginMessageThread::PluginMessageThread()
{
    juce::WaitableEvent running;
    thread = std::thread ([this, &running] {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        running.signal();
        // Dispatching without blocking lets the loop look at the stop flag between messages; it
        // sleeps only when the queue was empty.
        while (! stop.load())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    });
    // Returns only once the new thread has taken the role, so the maker is already an ordinary
    // thread when the constructor ends.
    running.wait();
}

PluginMessageThread::~PluginMessageThread()
{
    stop = true;
    // Joining comes first: the role may be taken back only when the other thread has finished its
    // last message and dispatches no more.
    thread.join();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

TempDir::TempDir()
{
    // A number is added when "tmp" exists, so folders alive at the same time stay apart. Creating
    // the folder is what claims the name.
    dir = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("tmp", "", false);
    dir.createDirectory();
}

TempDir::~TempDir() { dir.deleteRecursively(); }

bool writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate, int bits)
{
    if (channels.empty())
        return false;
    // JUCE opens an existing file for appending, so old content has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels.size(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream only once it exists. Until then the unique_ptr keeps it, so the
    // failure return above frees it.
    stream.release();
    // The first channel's length sizes the buffer, so no other channel may be longer.
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
    for (size_t c = 0; c < channels.size(); ++c)
        for (size_t i = 0; i < channels[c].size(); ++i)
            buffer.setSample ((int) c, (int) i, channels[c][i]);
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

WavFile readWav (const juce::File& file)
{
    WavFile w;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return w;
    w.sampleRate = reader->sampleRate;
    w.bits = (int) reader->bitsPerSample;
    w.channels = (int) reader->numChannels;
    w.metadata = reader->metadataValues;
    w.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&w.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return w;
}

juce::MemoryBlock wavClaimingMoreThanItHolds()
{
    juce::MemoryOutputStream out;
    const auto u32 = [&out] (juce::uint32 v) { out.writeInt ((int) v); };
    const auto u16 = [&out] (juce::uint16 v) { out.writeShort ((short) v); };
    out.write ("RIFF", 4);
    // This size is true: 44 header bytes and 25 frames of 4 bytes make 144, less the 8 bytes of
    // the RIFF tag and this field.
    u32 (136);
    out.write ("WAVEfmt ", 8);
    u32 (16);
    u16 (1); // PCM
    u16 (2); // channels
    u32 (44100);
    u32 (44100 * 4); // bytes per second
    u16 (4); // bytes per frame
    u16 (16);
    out.write ("data", 4);
    // The top bit is set, so the size turns negative if taken as a signed 32-bit number.
    u32 (0x80000000u);
    for (int i = 0; i < 25; ++i)
    {
        u16 (8000);
        u16 ((juce::uint16) -8000);
    }
    return out.getMemoryBlock();
}

ProcessResult runProcess (const juce::StringArray& args, int timeoutMs)
{
    ProcessResult result;
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    // Output is drained before the wait, since a child facing a full pipe would block and never
    // exit.
    result.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (timeoutMs))
        result.exitCode = (int) process.getExitCode();
    else
        process.kill();
    return result;
}

juce::String findTool (const juce::String& name)
{
    // System tools first: shims found through PATH may depend on the real HOME.
    for (auto dir : { "/usr/bin", "/bin", "/usr/local/bin" })
        if (juce::File (dir).getChildFile (name).existsAsFile())
            return juce::File (dir).getChildFile (name).getFullPathName();

    for (const auto& dir :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (dir.isNotEmpty() && juce::File (dir).getChildFile (name).existsAsFile())
            return juce::File (dir).getChildFile (name).getFullPathName();
    return {};
}

bool writeGalleryImage (const juce::String& name, const juce::Image& image)
{
    const juce::File folder (TAMBORIX_GALLERY_DIR);
    if (! folder.createDirectory())
        return false;
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.failedToOpen())
        return false;
    juce::PNGImageFormat png;
    // The flush must precede the status check, because a write error can surface only when
    // buffered bytes reach the disk.
    return png.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}
}
