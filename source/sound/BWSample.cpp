#include "sound/BWSample.h"

#include "ui/kit/BWPopupController.h"

#include <cmath>

namespace
{
constexpr BWPopupType missingSamplesPopup = 12;

double clampFraction (double x, double lo, double hi, double fallback)
{
    return std::isfinite (x) ? juce::jlimit (lo, hi, x) : fallback;
}
} // namespace

BWSample::BWSample (juce::AudioFormatManager& fm, uint8_t index, BWTrack* owner, BWManager* m, Services s)
    : BWSampleBase (fm),
      trackIndex (index),
      track (owner),
      manager (m),
      waveform (fm, index, *s.thumbnailCache),
      services (std::move (s))
{
    jassert (services.thumbnailCache != nullptr);
    // Create the weak-reference master here, on the owner's thread, so that load
    // jobs only ever copy it.
    juce::WeakReference<BWSample> ref (this);
}

BWSample::~BWSample()
{
    ++loadGeneration;
    removePendingLoads (true); // a running job still refers to this sample
    waveform.setSource (nullptr);
}

juce::String BWSample::jobName() const { return "LoadFileJob" + juce::String ((int) trackIndex); }

void BWSample::removePendingLoads (bool waitForRunning)
{
    auto& pool = services.pool;
    if (pool == nullptr || pool->getNumJobs() == 0)
        return;
    zib::ThreadPool::JobSelectorByName selector (jobName());
    if (! waitForRunning)
    {
        // Callers may hold the processor's audio callback lock, so this never waits:
        // a load that is already running is stale by its generation and installs nothing.
        pool->removeAllJobs (false, 0, &selector);
        return;
    }
    while (! pool->removeAllJobs (true, 1000, &selector))
    {
    }
}

void BWSample::reportMissingFile (const juce::String& path)
{
    if (services.popupController != nullptr)
        services.popupController->addPopupMessage (missingSamplesPopup, path);
}

void BWSample::resetTuneOfTrack()
{
    if (services.resetTrackTune)
        services.resetTrackTune();
}

//==============================================================================
void BWSample::setFile (const zib::File& newFile, bool shouldCallOnLoaded, bool reportMissing)
{
    {
        // juce::File compares paths by the platform's rules: on Linux "Kick.wav"
        // and "kick.wav" are two files.
        const juce::ScopedLock sl (sampleLock);
        if (loaded && file.file == newFile.file)
            return;
    }

    const auto path = newFile.file.getFullPathName();
    if (path.isEmpty() || ! newFile.file.exists())
    {
        if (reportMissing)
            reportMissingFile (path);
        return;
    }

    ++loadGeneration;
    removePendingLoads (false);

    bool unload;
    {
        const juce::ScopedLock sl (sampleLock);
        unload = loaded || fileRequested;
    }
    if (unload)
        unloadSource();

    {
        const juce::ScopedLock sl (sampleLock);
        fileRequested = true;
    }

    if (services.pool != nullptr)
        services.pool->addJob (new LoadFileJob (*this, newFile, shouldCallOnLoaded, loadGeneration.load()), true);
}

void BWSample::clearFile()
{
    ++loadGeneration; // a load still on its way is now stale
    removePendingLoads (false);

    bool wasLoaded;
    {
        const juce::ScopedLock sl (sampleLock);
        wasLoaded = loaded;
    }
    if (! wasLoaded)
        return;

    resetRangeAndFades();
    unloadSource();
    listeners.call ([this] (Listener& l) { l.sampleChanged (this); });
}

bool BWSample::fileMoved (const juce::File& from, const juce::File& to)
{
    const juce::ScopedLock sl (sampleLock);
    if (file.file != from || from == juce::File())
        return false;
    file = zib::File (to);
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
        resetTune = ! lockParams;
        if (resetTune)
        {
            startPosition = 0.0;
            endPosition = 1.0;
            fadeIn = 0.0;
            fadeOut = 0.0;
        }
    }
    if (resetTune)
        resetTuneOfTrack();
    // An empty or failed track must not keep drawing the previous file.
    waveform.clear();
    waveform.reset();
}

void BWSample::resetRangeAndFades()
{
    {
        const juce::ScopedLock sl (sampleLock);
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
        startPosition = clampFraction (x, 0.0, endPosition, 0.0);
    }
    if (notification != juce::dontSendNotification)
        listeners.call ([this] (Listener& l) { l.startPositionChanged (this); });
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
    if (y > 1.0 - fadeIn)
        setFadeIn (1.0 - y);
    fadeOut = y;
    listeners.call ([this] (Listener& l) { l.fadeOutChanged (this); });
}

void BWSample::setReverse (bool b)
{
    {
        const juce::ScopedLock sl (sampleLock);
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
bool BWSample::isLoaded() const { const juce::ScopedLock sl (sampleLock); return loaded; }
juce::String BWSample::getName() const { const juce::ScopedLock sl (sampleLock); return name; }
zib::File BWSample::getFile() const { const juce::ScopedLock sl (sampleLock); return file; }
double BWSample::getStartPosition() const { const juce::ScopedLock sl (sampleLock); return startPosition; }
double BWSample::getEndPosition() const { const juce::ScopedLock sl (sampleLock); return endPosition; }
double BWSample::getFadeIn() const { const juce::ScopedLock sl (sampleLock); return fadeIn; }
double BWSample::getFadeOut() const { const juce::ScopedLock sl (sampleLock); return fadeOut; }
bool BWSample::isReversed() const { const juce::ScopedLock sl (sampleLock); return reverse; }
bool BWSample::getLockParams() const { const juce::ScopedLock sl (sampleLock); return lockParams; }
int BWSample::getNumChannels() const { const juce::ScopedLock sl (sampleLock); return numChannels; }
int64_t BWSample::getLengthInSamples() const { const juce::ScopedLock sl (sampleLock); return lengthInSamples; }
double BWSample::getFileSampleRate() const { const juce::ScopedLock sl (sampleLock); return fileSampleRate; }

//==============================================================================
BWSample::LoadFileJob::LoadFileJob (BWSample& s, const zib::File& f, bool onLoaded, uint64_t gen)
    : juce::ThreadPoolJob (s.jobName()), sample (s), file (f), callOnLoaded (onLoaded), generation (gen)
{
}

juce::ThreadPoolJob::JobStatus BWSample::LoadFileJob::runJob()
{
    {
        const juce::ScopedLock sl (sample.sampleLock);
        if (sample.loadGeneration.load() != generation)
            return jobHasFinished;
        sample.file = file;
    }

    auto reader = BWSampleBase::openReader (sample.formatManager, file.file);

    bool current;
    {
        const juce::ScopedLock sl (sample.sampleLock);
        current = sample.loadGeneration.load() == generation;
        if (current && reader != nullptr)
        {
            sample.installReader (std::move (reader));
            sample.name = file.file.getFileNameWithoutExtension();
            sample.callOnLoaded = callOnLoaded;
        }
    }
    if (! current)
        return jobHasFinished;

    if (! sample.isLoaded())
        sample.reportMissingFile (file.file.getFullPathName());

    (new FileLoadMessage (sample, generation))->post();
    return jobHasFinished;
}

BWSample::FileLoadMessage::FileLoadMessage (BWSample& s, uint64_t gen) : sample (&s), generation (gen) {}

void BWSample::FileLoadMessage::messageCallback()
{
    auto* s = sample.get();
    if (s == nullptr || s->loadGeneration.load() != generation)
        return; // the sample is gone, or a newer request took over

    const bool isLoaded = s->isLoaded();
    if (isLoaded)
    {
        if (s->callOnLoaded && s->onFileLoaded)
            s->onFileLoaded (s->getFile());
        s->waveform.setSource (new juce::FileInputSource (s->getFile().file, false));
    }

    s->listeners.call ([s] (Listener& l) { l.sampleChanged (s); });

    if (sample.get() == nullptr)
        return; // a listener deleted it
    if (! isLoaded)
    {
        const juce::ScopedLock sl (s->sampleLock);
        s->file = zib::File();
    }
}
