#pragma once

#include <JuceHeader.h>

#include "foundation/zib_File.h"
#include "foundation/zib_ListenerList.h"
#include "foundation/zib_ThreadPool.h"

#include <atomic>
#include <memory>

namespace zib
{
/*  The preview player: plays one audio file at a time for auditioning samples.
    The file is opened on the process-wide preview pool and played through the
    transport, which the processor mixes into its output.

    play() and stop() belong to the message thread, getNextAudioBlock() to the audio
    thread. Notifications from the worker and the audio thread reach the listeners
    later, on the message thread.
*/
class SamplePlayer : public juce::AudioTransportSource
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void previewStarted (const juce::String& /*name*/) {}
        virtual void previewStopped (const juce::String& /*name*/) {}
    };

    static constexpr const char* jobName = "zib_SamplePlayerJob";

    explicit SamplePlayer (float playbackGain);
    ~SamplePlayer() override;

    // Stops what is playing, cancels any preview still loading in the shared pool and
    // starts loading this file. An empty name shows the file's full path instead.
    void play (const zib::File& file, const juce::String& name);

    // Cancels this player's loading preview, stops playback and reports previewStopped.
    void stop();

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    // The name of the preview now playing; empty when none.
    juce::String getNowPlayingName() const;

private:
    class PlaySampleJob;

    void removeOwnJobs();
    void startSource (std::unique_ptr<juce::AudioFormatReader> reader, const juce::String& name);
    juce::String takeNowPlayingName();

    std::shared_ptr<ThreadPool> pool;
    juce::OwnedArray<juce::AudioFormat> formats;
    std::unique_ptr<juce::AudioFormatReaderSource> currentSource;

    mutable juce::SpinLock nameLock;
    juce::String nowPlaying;
    std::atomic<bool> stopRequested { false };

    ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayer)
};
}
