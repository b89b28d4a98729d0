#include "foundation/zib_SamplePlayer.h"

#include "foundation/zib_SafeFile.h"

namespace zib
{
class SamplePlayer::PlaySampleJob final : public juce::ThreadPoolJob
{
public:
    PlaySampleJob (SamplePlayer& p, const zib::File& f, const juce::String& displayName)
        : juce::ThreadPoolJob (SamplePlayer::jobName), player (p), file (f), name (displayName)
    {
    }

    JobStatus runJob() override
    {
        // A FIFO or device would block the open for ever and the player's owner with it.
        auto stream = openRegularFile (file.file);
        if (stream == nullptr)
            return jobHasFinished;

        for (auto* format : player.formats)
        {
            if (shouldExit())
                return jobHasFinished;

            // The stream stays ours unless a format accepts it.
            std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.get(), false));
            if (reader != nullptr)
            {
                stream.release();
                if (! shouldExit())
                    player.startSource (std::move (reader), name);
                return jobHasFinished;
            }
            if (! stream->setPosition (0))
                return jobHasFinished;
        }
        return jobHasFinished;
    }

    const SamplePlayer& getPlayer() const noexcept { return player; }

private:
    SamplePlayer& player;
    const zib::File file;
    const juce::String name;
};

SamplePlayer::SamplePlayer (float playbackGain) : pool (ThreadPool::getShared())
{
    formats.add (new juce::WavAudioFormat());
    formats.add (new juce::AiffAudioFormat());
    formats.add (new juce::FlacAudioFormat());
    formats.add (new juce::MP3AudioFormat());
    setGain (playbackGain);

    // The transport ramps each block from the previous block's gain, which starts at
    // unity: render one empty block so that a first preview starting before the audio
    // callback has run does not begin louder than asked.
    juce::AudioBuffer<float> none;
    AudioTransportSource::getNextAudioBlock (juce::AudioSourceChannelInfo (&none, 0, 0));
}

SamplePlayer::~SamplePlayer()
{
    // A job still waiting or running would reach this player after it is gone.
    removeOwnJobs();

    setSource (nullptr);
    currentSource.reset();
    formats.clear();
    pool.reset();
    // The listener list, destroyed with us, drops the notifications still queued.
}

void SamplePlayer::play (const zib::File& file, const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isPlaying())
        stop();

    // Every preview job of the process carries the same name: a new preview cancels
    // all that are still loading, whichever player started them.
    if (pool->getNumJobs() > 0)
    {
        ThreadPool::JobSelectorByName selector (jobName);
        while (! pool->removeAllJobs (true, 1000, &selector))
        {
        }
    }

    pool->addJob (new PlaySampleJob (*this, file, name.isNotEmpty() ? name : file.file.getFullPathName()), true);
}

void SamplePlayer::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A preview still loading would otherwise start after the user pressed stop.
    removeOwnJobs();

    stopRequested = true;
    AudioTransportSource::stop();

    const auto name = takeNowPlayingName();
    listeners.call ([name] (Listener& l) { l.previewStopped (name); });
}

void SamplePlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const bool wasPlaying = isPlaying();
    AudioTransportSource::getNextAudioBlock (info);

    // Playback that ends without stop() having asked for it reached the end of the file.
    if (wasPlaying && ! isPlaying() && ! stopRequested)
    {
        const auto name = takeNowPlayingName();
        if (name.isNotEmpty())
            listeners.call ([name] (Listener& l) { l.previewStopped (name); });
    }
}

juce::String SamplePlayer::getNowPlayingName() const
{
    const juce::SpinLock::ScopedLockType sl (nameLock);
    return nowPlaying;
}

juce::String SamplePlayer::takeNowPlayingName()
{
    juce::String name;
    const juce::SpinLock::ScopedLockType sl (nameLock);
    name.swapWith (nowPlaying);
    return name;
}

void SamplePlayer::startSource (std::unique_ptr<juce::AudioFormatReader> reader, const juce::String& name)
{
    const auto sourceRate = reader->sampleRate;
    auto newSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    setSource (newSource.get(), 0, nullptr, sourceRate);
    currentSource = std::move (newSource); // the previous one is detached by now

    // Held while starting so that the end of a very short file cannot be reported
    // before its start.
    const juce::SpinLock::ScopedLockType sl (nameLock);
    nowPlaying = name;
    stopRequested = false;
    start();
    listeners.call ([name] (Listener& l) { l.previewStarted (name); });
}

void SamplePlayer::removeOwnJobs()
{
    struct OwnJobs final : juce::ThreadPool::JobSelector
    {
        explicit OwnJobs (const SamplePlayer& p) : player (p) {}
        bool isJobSuitable (juce::ThreadPoolJob* job) override
        {
            auto* j = dynamic_cast<PlaySampleJob*> (job);
            return j != nullptr && &j->getPlayer() == &player;
        }
        const SamplePlayer& player;
    };

    OwnJobs selector (*this);
    while (! pool->removeAllJobs (true, 1000, &selector))
    {
    }
}
}
