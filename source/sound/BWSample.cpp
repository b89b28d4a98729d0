/*
 * Carries a file request through unload, background open and install to the notices that update
 * the views. setFile and clearFile raise loadGeneration before they look at the state under
 * sampleLock, and the job compares its number under that same lock: either the request sees the
 * installed file and unloads it, or the job sees that it was overtaken. Code that needs both locks
 * takes the link's lock first, then sampleLock. setFile and clearFile reach the pool through
 * whenUnlocked, which a restore can delay. The range setters clamp each end against the other, so
 * their order matters.
 */
#include "sound/BWSample.h"

#include "foundation/BWUserNotifier.h"

#include <cmath>

namespace
{

// NaN and infinities give the fallback instead of reaching jlimit, whose comparisons would let a
// NaN through. With the limits 0 and 0.4, 0.7 becomes 0.4.
double clampFraction (double x, double lo, double hi, double fallback)
{
    return std::isfinite (x) ? juce::jlimit (lo, hi, x) : fallback;
}
} // namespace

BWSample::BWSample (juce::AudioFormatManager& fm, uint8_t index, BWTrack* owner, BWManager* m, Services s)
    : BWSampleBase (fm), trackIndex (index), track (owner), manager (m), zoom (index), services (std::move (s))
{
    // Has to be set before the first LoadFileJob is built, because its constructor reads the job
    // name through link->sample.
    loadLink->sample = this;
}

BWSample::~BWSample()
{
    // Raised first, so that a job between its two generation checks installs nothing while the
    // destructor waits for the link's lock.
    ++loadGeneration;
    {
        // Waits at most for a running job's install; after this no job reaches us.
        const juce::ScopedLock ll (loadLink->lock);
        loadLink->sample = nullptr;
    }
    removePendingLoads();
}

BWSample::LoadLink::LoadLink() { formats.registerBasicFormats(); }

// LoadFileJob takes this name when it is built and removePendingLoads selects by it, so both must
// go on using this one function.
juce::String BWSample::jobName() const { return "LoadFileJob" + juce::String ((int) trackIndex); }

void BWSample::removePendingLoads()
{
    // Never waits: callers may hold the processor's audio callback lock, and a load
    // that is already running is stale by its generation and installs nothing.
    auto& pool = services.pool;
    if (pool == nullptr || pool->getNumJobs() == 0)
        return;
    zib::ThreadPool::JobSelectorByName selector (jobName());
    pool->removeAllJobs (false, 0, &selector);
}

void BWSample::reportMissingFile (const juce::String& path)
{
    if (services.popupController != nullptr)
        services.popupController->addPopupMessage (BWPopupType::missingSamples, path);
}

void BWSample::resetTuneOfTrack()
{
    if (services.resetTrackTune)
        services.resetTrackTune();
}

//==============================================================================
void BWSample::setFile (const zib::File& newFile, bool shouldCallOnLoaded, bool reportMissing)
{
    // This check asks the file system on the calling thread, before sampleLock is taken.
    setFile (newFile, shouldCallOnLoaded, reportMissing, zib::isRegularFile (newFile.file));
}

void BWSample::setFile (const zib::File& newFile, bool shouldCallOnLoaded, bool reportMissing, bool openable)
{
    {
        // juce::File compares paths by the platform's rules: on Linux "Kick.wav"
        // and "kick.wav" are two files.
        const juce::ScopedLock sl (sampleLock);
        // A request for the file already loaded ends here: the generation stays as it is, and
        // neither onFileLoaded nor the listeners are called again.
        if (loaded && file.file == newFile.file)
            return;
    }

    const auto generation = ++loadGeneration;

    bool unload;
    {
        const juce::ScopedLock sl (sampleLock);
        // A request still on its way counts too. With nothing loaded or requested before,
        // unloadSource is skipped, so range, fades and tune set ahead of the first file survive
        // it.
        unload = loaded || fileRequested;
    }
    if (unload)
        unloadSource();

    {
        const juce::ScopedLock sl (sampleLock);
        referencedFile = newFile;
        fileRequested = fileRequested || openable;
    }

    // The pool, the popups and the views are reached after a restore's lock.
    whenUnlocked ([this, newFile, shouldCallOnLoaded, reportMissing, openable, unload, generation] {
        removePendingLoads();
        if (! openable)
        {
            // No job runs for such a file, so finishLoad will not follow; sampleChanged has to be
            // sent from here, and only if something was unloaded.
            if (reportMissing)
                reportMissingFile (newFile.file.getFullPathName());
            if (unload)
                listeners.call ([this] (Listener& l) { l.sampleChanged (this); });
            return;
        }
        // The job gets the number captured when the request was made, not the current one. If a
        // restore delayed this work and a newer request came in meanwhile, the job is stale from
        // the start.
        if (services.pool != nullptr)
            services.pool->addJob (new LoadFileJob (loadLink, newFile, shouldCallOnLoaded, generation), true);
    });
}

void BWSample::clearFile()
{
    ++loadGeneration; // a load still on its way is now stale
    whenUnlocked ([this] { removePendingLoads(); });

    bool wasLoaded;
    {
        const juce::ScopedLock sl (sampleLock);
        wasLoaded = loaded;
        referencedFile = zib::File();
    }
    // Only a loaded file has settings to reset and views to tell. A load that was merely pending
    // is already cancelled by the raised generation.
    if (! wasLoaded)
        return;

    resetRangeAndFades();
    unloadSource();
    listeners.call ([this] (Listener& l) { l.sampleChanged (this); });
}

bool BWSample::fileMoved (const juce::File& from, const juce::File& to)
{
    const juce::ScopedLock sl (sampleLock);
    // An unloaded sample holds an empty file, which an empty `from` would match and then replace
    // with `to`.
    if (from == juce::File() || (file.file != from && referencedFile.file != from))
        return false;
    // Checked apart from referencedFile, since after a failed load only the reference names the
    // file. The reader stays open and playback goes on.
    if (file.file == from)
        file = zib::File (to);
    if (referencedFile.file == from)
        referencedFile = zib::File (to);
    return true;
}

void BWSample::unloadSource()
{
    bool resetTune;
    {
        const juce::ScopedLock sl (sampleLock);
        removeReader();
        file = zib::File();
        name = {};
        // With the parameters locked, range, fades and tune all carry over to the next file.
        resetTune = ! lockParams;
        if (resetTune)
        {
            // Written directly, because the setters would call the listeners at once, even inside
            // a restore; the four notices follow below through whenUnlocked.
            startPosition = 0.0;
            endPosition = 1.0;
            fadeIn = 0.0;
            fadeOut = 0.0;
        }
    }
    if (resetTune)
    {
        resetTuneOfTrack();
        // The editors showing the range and fades must not keep the old values.
        whenUnlocked ([this] {
            listeners.call ([this] (Listener& l) {
                l.startPositionChanged (this);
                l.endPositionChanged (this);
                l.fadeInChanged (this);
                l.fadeOutChanged (this);
            });
        });
    }
    // An empty or failed track must not keep drawing the previous file.
    whenUnlocked ([this] {
        messageThreadCalls.call ([this] {
            listeners.call ([this] (Listener& l) { l.loadedFileChanged (this, zib::File()); });
            zoom.reset();
        });
    });
}

template <class Work>
void BWSample::whenUnlocked (Work&& work)
{
    // A collecting batch may run the work after the caller has returned, so the work must capture
    // locals by value.
    if (auto* batch = zib::NotificationBatch::collecting())
        batch->add (std::forward<Work> (work));
    else
        work();
}

void BWSample::resetRangeAndFades()
{
    {
        const juce::ScopedLock sl (sampleLock);
        // The fade setters refuse by themselves while locked, but the range setters do not, so
        // this check is what protects the range. It also keeps the tune.
        if (lockParams)
            return;
        setStartPosition (0.0);
        setEndPosition (1.0);
        setFadeIn (0.0);
        setFadeOut (0.0);
    }
    resetTuneOfTrack();
}

//==============================================================================
void BWSample::setStartPosition (double x, juce::NotificationType notification)
{
    {
        const juce::ScopedLock sl (sampleLock);
        // Zero is a valid fallback whatever the end is. A start past the end stops at the end,
        // which gives an empty range rather than an inverted one.
        startPosition = clampFraction (x, 0.0, endPosition, 0.0);
    }
    if (notification != juce::dontSendNotification)
        listeners.call ([this] (Listener& l) { l.startPositionChanged (this); });
}

void BWSample::setStartAndEndPosition (double start, double end)
{
    // Going from 0.1-0.3 to 0.5-0.8, setting the start first would clamp it to 0.3, so the end
    // goes first. Going back, 0.1 is not above 0.8 and the start goes first; otherwise the end
    // would stop at 0.5.
    if (start > endPosition)
    {
        setEndPosition (end, juce::sendNotification);
        setStartPosition (start, juce::sendNotification);
    }
    else
    {
        setStartPosition (start, juce::sendNotification);
        setEndPosition (end, juce::sendNotification);
    }
}

void BWSample::setEndPosition (double x, juce::NotificationType notification)
{
    {
        const juce::ScopedLock sl (sampleLock);
        endPosition = clampFraction (x, startPosition, 1.0, 1.0);
    }
    if (notification != juce::dontSendNotification)
        listeners.call ([this] (Listener& l) { l.endPositionChanged (this); });
}

void BWSample::setFadeIn (double x)
{
    const juce::ScopedLock sl (sampleLock);
    if (lockParams)
        return;
    x = clampFraction (x, 0.0, 1.0, 0.0); // stored states are outside input
    // Keeps the two fades from overlapping: with a fade-out of 0.6, a fade-in of 0.7 cuts the
    // fade-out to 0.3. The nested call does not come back here, because the smaller fade-out still
    // fits beside the old fade-in. It locks sampleLock again, which works because the lock is
    // re-entrant.
    if (x > 1.0 - fadeOut)
        setFadeOut (1.0 - x);
    fadeIn = x;
    listeners.call ([this] (Listener& l) { l.fadeInChanged (this); });
}

void BWSample::setFadeOut (double y)
{
    const juce::ScopedLock sl (sampleLock);
    if (lockParams)
        return;
    y = clampFraction (y, 0.0, 1.0, 0.0);
    // Mirror of setFadeIn: the fade set last wins and the other one gives way, so their sum stays
    // at 1 or less.
    if (y > 1.0 - fadeIn)
        setFadeIn (1.0 - y);
    fadeOut = y;
    listeners.call ([this] (Listener& l) { l.fadeOutChanged (this); });
}

void BWSample::setReverse (bool b)
{
    {
        const juce::ScopedLock sl (sampleLock);
        // Setting the same value again sends no notice, so a listener that writes the value back
        // does not start a loop.
        if (reverse == b)
            return;
        reverse = b;
    }
    listeners.call ([this] (Listener& l) { l.reverseChanged (this); });
}

void BWSample::setLockParams (bool b)
{
    {
        const juce::ScopedLock sl (sampleLock);
        if (lockParams == b)
            return;
        lockParams = b;
    }
    listeners.call ([this] (Listener& l) { l.lockParamsChanged (this); });
}

//==============================================================================
bool BWSample::isLoaded() const
{
    // The getters from here on lock for one field each, so two calls in a row can straddle a load
    // or unload. Values that belong together need one lock around them, as in finishLoad.
    const juce::ScopedLock sl (sampleLock);
    return loaded;
}
juce::String BWSample::getName() const
{
    const juce::ScopedLock sl (sampleLock);
    return name;
}
zib::File BWSample::getFile() const
{
    const juce::ScopedLock sl (sampleLock);
    return file;
}
zib::File BWSample::getReferencedFile() const
{
    const juce::ScopedLock sl (sampleLock);
    return referencedFile;
}
double BWSample::getStartPosition() const
{
    const juce::ScopedLock sl (sampleLock);
    return startPosition;
}
double BWSample::getEndPosition() const
{
    const juce::ScopedLock sl (sampleLock);
    return endPosition;
}
double BWSample::getFadeIn() const
{
    const juce::ScopedLock sl (sampleLock);
    return fadeIn;
}
double BWSample::getFadeOut() const
{
    const juce::ScopedLock sl (sampleLock);
    return fadeOut;
}
bool BWSample::isReversed() const
{
    const juce::ScopedLock sl (sampleLock);
    return reverse;
}
bool BWSample::getLockParams() const
{
    const juce::ScopedLock sl (sampleLock);
    return lockParams;
}
int BWSample::getNumChannels() const
{
    const juce::ScopedLock sl (sampleLock);
    return numChannels;
}
int64_t BWSample::getLengthInSamples() const
{
    const juce::ScopedLock sl (sampleLock);
    return lengthInSamples;
}
double BWSample::getFileSampleRate() const
{
    const juce::ScopedLock sl (sampleLock);
    return fileSampleRate;
}

//==============================================================================
BWSample::LoadFileJob::LoadFileJob (std::shared_ptr<LoadLink> l, const zib::File& f, bool onLoaded, uint64_t gen)
    : juce::ThreadPoolJob (l->sample->jobName()), link (std::move (l)), file (f), callOnLoaded (onLoaded),
      generation (gen)
{
}

juce::ThreadPoolJob::JobStatus BWSample::LoadFileJob::runJob()
{
    {
        const juce::ScopedLock ll (link->lock);
        // Spares the disk a file that nobody wants any more; the check that counts comes after the
        // open.
        if (link->sample == nullptr || link->sample->loadGeneration.load() != generation)
            return jobHasFinished;
    }

    // No lock is held here: this is where a slow or hung file system keeps the job.
    auto reader = BWSampleBase::openReader (link->formats, file.file, [this] { return ! shouldExit(); });
    // A load that was called off also yields a null reader, and without this exit it would be
    // reported below as a missing file.
    if (shouldExit())
        return jobHasFinished;

    // Held to the end of the job, so the destructor cannot finish while the sample pointer is in
    // use.
    const juce::ScopedLock ll (link->lock);
    auto* sample = link->sample;
    if (sample == nullptr)
        return jobHasFinished;

    bool current, installed = false;
    {
        const juce::ScopedLock sl (sample->sampleLock);
        current = sample->loadGeneration.load() == generation;
        if (current && reader != nullptr)
        {
            // Reader, file and name change under one lock, so no getter sees the new audio with
            // the old name. installReader takes the same lock again.
            sample->installReader (std::move (reader));
            sample->file = file;
            sample->name = file.file.getFileNameWithoutExtension();
            sample->callOnLoaded = callOnLoaded;
            installed = true;
        }
    }
    if (! current)
        return jobHasFinished;

    // Here the current request has failed to open or decode. file stays empty while referencedFile
    // still names what was asked for.
    if (! installed)
        sample->reportMissingFile (file.file.getFullPathName());

    // Queued behind any unload's notices asked for before; the queue goes with the sample.
    sample->messageThreadCalls.post ([sample, g = generation] { sample->finishLoad (g); });
    return jobHasFinished;
}

void BWSample::finishLoad (uint64_t generation)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (loadGeneration.load() != generation)
        return; // a newer request took over

    // Copied under the lock and used after it, so that the callbacks below run without sampleLock.
    bool isLoadedNow, tellOwner;
    zib::File loadedFile;
    {
        // The job wrote these under the lock.
        const juce::ScopedLock sl (sampleLock);
        isLoadedNow = loaded;
        tellOwner = callOnLoaded;
        loadedFile = file;
    }
    // A failed load skips the owner and the waveform notice and sends only sampleChanged.
    if (isLoadedNow)
    {
        if (tellOwner && onFileLoaded)
            onFileLoaded (loadedFile);
        listeners.call ([this, &loadedFile] (Listener& l) { l.loadedFileChanged (this, loadedFile); });
    }

    listeners.call ([this] (Listener& l) { l.sampleChanged (this); });
}
