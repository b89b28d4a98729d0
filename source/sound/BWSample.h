#pragma once

#include "foundation/zib_File.h"
#include "foundation/zib_ListenerList.h"
#include "foundation/zib_MessageThreadQueue.h"
#include "foundation/zib_NotificationBatch.h"
#include "foundation/zib_ThreadPool.h"
#include "sound/BWAudioSource.h"
#include "sound/BWSampleBase.h"
#include "sound/BWSampleZoom.h"

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <memory>

class BWManager;
class BWTrack;
class BWUserNotifier;

// A track's sample: the voice's file with its background loading, the settings
// the sample editor changes (range, fades, reverse, lock), its zoom window and the
// listeners that keep the views in step.
//
// A file is never read on the caller's thread: setFile queues a LoadFileJob on
// the worker pool, the job opens and installs the file, and the load is finished
// on the message thread. Each request carries a generation number, so a job or
// finish that a newer request (or clearFile) overtook changes nothing.
//
// The views draw the waveform from the file the sample tells them is loaded, on the
// message thread: a host's state load or a pool job queues the unload's notice there,
// in order with the finish of every load, so the last notice names the file that is
// loaded.
class BWSample : public BWSampleBase
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void sampleChanged (BWSample*) {}
        virtual void startPositionChanged (BWSample*) {}
        virtual void endPositionChanged (BWSample*) {}
        virtual void fadeInChanged (BWSample*) {}
        virtual void fadeOutChanged (BWSample*) {}
        virtual void lockParamsChanged (BWSample*) {}
        virtual void reverseChanged (BWSample*) {}
        // Message thread: the file now loaded (before the load's sampleChanged), or an
        // empty one after an unload (before its zoom reset).
        virtual void loadedFileChanged (BWSample*, const zib::File&) {}
    };

    // What the sample reaches through its owners: the worker pool its loads run
    // on, the popup channel for missing files, and the track whose tune goes
    // back to 0 with the sample settings.
    struct Services
    {
        std::shared_ptr<zib::ThreadPool> pool;
        BWUserNotifier* popupController = nullptr;
        std::function<void()> resetTrackTune;
    };

    BWSample (juce::AudioFormatManager&, uint8_t trackIndex, BWTrack*, BWManager*, Services);
    ~BWSample() override;

    // Requests a file. One that is missing or no regular file leaves the track
    // silent but still referring to it (and is reported when reportMissing is set).
    void setFile (const zib::File& file, bool callOnLoaded, bool reportMissing);
    // The same with the file's openability found beforehand, by the caller, outside
    // the locks it holds now.
    void setFile (const zib::File& file, bool callOnLoaded, bool reportMissing, bool openable);
    // Unloads the file and drops the reference.
    void clearFile();
    // The loaded file was moved on disk (the sample library moved): the sample
    // keeps what it loaded and names the new place from now on. False when it
    // holds another file.
    bool fileMoved (const juce::File& from, const juce::File& to);
    void resetRangeAndFades();

    void setStartPosition (double, juce::NotificationType = juce::sendNotification);
    void setEndPosition (double, juce::NotificationType = juce::sendNotification);
    // Sets both ends in the order that keeps both (each end is clamped against the other).
    void setStartAndEndPosition (double start, double end);
    void setFadeIn (double);
    void setFadeOut (double);
    void setReverse (bool);
    void setLockParams (bool);

    // A swap of track rows moves the sample to another index.
    void setTrackIndex (uint8_t newIndex) noexcept
    {
        trackIndex = newIndex;
        zoom.setTrackIndex (newIndex);
    }

    bool isLoaded() const;
    juce::String getName() const;
    // The loaded file; empty while loading and after a load failed.
    zib::File getFile() const;
    // The file the track refers to: the last one requested, loaded or not, so that
    // a state saved while a sample drive is away keeps naming it.
    zib::File getReferencedFile() const;
    double getStartPosition() const;
    double getEndPosition() const;
    double getFadeIn() const;
    double getFadeOut() const;
    bool isReversed() const;
    bool getLockParams() const;
    int getNumChannels() const;
    int64_t getLengthInSamples() const;
    double getFileSampleRate() const;
    BWSampleZoom& getZoom() noexcept { return zoom; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    // What a load job reaches of its sample. A job that runs on after the sample
    // (or its whole instance) is gone finds the link detached and changes nothing;
    // it opens files with the link's own formats, which live as long as the job.
    struct LoadLink
    {
        LoadLink();
        juce::CriticalSection lock;
        BWSample* sample = nullptr;
        juce::AudioFormatManager formats;
    };

    class LoadFileJob : public juce::ThreadPoolJob
    {
    public:
        LoadFileJob (std::shared_ptr<LoadLink>, const zib::File&, bool callOnLoaded, uint64_t generation);
        JobStatus runJob() override;

    private:
        std::shared_ptr<LoadLink> link;
        zib::File file;
        bool callOnLoaded;
        uint64_t generation;
    };

    bool callOnLoaded = false;
    std::function<void (const zib::File&)> onFileLoaded;
    uint8_t trackIndex;
    BWTrack* track;
    BWManager* manager;
    juce::String name;
    BWSampleZoom zoom;
    bool lockParams = false;
    zib::ListenerList<Listener> listeners;

private:
    void unloadSource();
    // Message thread: the job of `generation` has installed its file (or failed).
    void finishLoad (uint64_t generation);
    // Runs `work` now, or, inside a restore that holds the audio callback lock
    // (a collecting zib::NotificationBatch), once the lock is released.
    template <class Work>
    void whenUnlocked (Work&& work);
    void removePendingLoads();
    void resetTuneOfTrack();
    void reportMissingFile (const juce::String& path);
    juce::String jobName() const;

    Services services;
    std::shared_ptr<LoadLink> loadLink = std::make_shared<LoadLink>();
    zib::File referencedFile; // under sampleLock
    // Raised by every setFile and clearFile; a job or message of an older
    // generation is stale.
    std::atomic<uint64_t> loadGeneration { 0 };
    // The unload's notices and the finish of each load, on the message thread.
    // After the zoom, so that it goes first.
    zib::MessageThreadQueue messageThreadCalls;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWSample)
};
