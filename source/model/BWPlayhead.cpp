/*
 * Keeps the transport state and derives the bar and step lengths in samples from tempo and sample
 * rate. Changes are stored under the processor's callback lock, and listeners are called after it
 * is released. Play state changes go through storePlaying, which reports whether anything changed,
 * so that notifyPlaying runs only for a real change.
 */
#include "model/BWPlayhead.h"

#include <cmath>

BWPlayhead::BWPlayhead (juce::AudioProcessor& p)
    : processor (p), syncToHost (! juce::JUCEApplicationBase::isStandaloneApp())
{
    // Gives the lengths usable values before a sample rate or tempo has been set.
    updateStepLengths();
}

void BWPlayhead::updateStepLengths()
{
    // A tempo or rate that is not positive would give zero-length steps, which the
    // renderer divides by; keep the last sound values instead.
    const double tempo = bpm.load();
    const double safeBpm = (std::isfinite (tempo) && tempo > 0.0) ? tempo : 120.0;
    const double safeRate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 44100.0;
    // A bar is four beats, or 240 / tempo seconds: at 120 and 44100 Hz that is 2 s, or 88200
    // samples.
    samplesPerBar = 240.0 / safeBpm * safeRate;
    for (int i = 0; i < numNoteLengths; ++i)
    {
        stepLengths[i] = noteLengthInBars[(size_t) i] * samplesPerBar;
        stepPairLengths[i] = 2.0 * stepLengths[i];
    }
}

void BWPlayhead::setSampleRate (double rate)
{
    const juce::ScopedLock sl (processor.getCallbackLock());
    if (std::isfinite (rate) && rate > 0.0)
        sampleRate = rate;
    updateStepLengths();
}

void BWPlayhead::setTempo (double newBpm, bool)
{
    if (newBpm == bpm)
        return;
    if (! std::isfinite (newBpm) || newBpm <= 0.0)
        return;

    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        // Keeps the same musical place: from 120 to 60 a bar doubles in length, so position 1000
        // becomes 2000. This needs the old tempo, so it comes before the store.
        if (runsOnOwnClock())
            position = (int64_t) std::floor (bpm / newBpm * (double) position);
        bpm = newBpm;
        updateStepLengths();
    }
    // Listeners run after the block may go on: a view's repaint never holds up the audio.
    // The value goes with the call: a queued delivery must not read the field later.
    listeners.call ([b = newBpm] (Listener& l) { l.tempoChanged (b); });
    tempoListeners.call ([b = newBpm] (BWTempoSource::Listener& l) { l.tempoChanged (b); });
}

bool BWPlayhead::storePlaying (bool shouldPlay)
{
    // Callers hold the callback lock, and call notifyPlaying themselves once they have let it go.
    if (shouldPlay == playing)
        return false;
    playing = shouldPlay;
    updateStepLengths();
    return true;
}

void BWPlayhead::notifyPlaying (bool shouldPlay)
{
    listeners.call ([shouldPlay] (Listener& l) { l.playingChanged (shouldPlay); });
}

void BWPlayhead::setPlaying (bool shouldPlay, bool, bool)
{
    bool changed = false;
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        // Starting on the own clock rewinds even when already playing. When following the host,
        // the position is left alone.
        if (shouldPlay && runsOnOwnClock())
            position = 0;
        changed = storePlaying (shouldPlay);
    }
    if (changed)
        notifyPlaying (shouldPlay);
}

void BWPlayhead::startOrStopFromTop (bool shouldPlay)
{
    bool changed = false;
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        // Unlike setPlaying, this rewinds even while following the host.
        if (shouldPlay)
            position = 0;
        changed = storePlaying (shouldPlay);
    }
    if (changed)
        notifyPlaying (shouldPlay);
}

void BWPlayhead::setSyncToHost (bool sync, bool)
{
    if (sync == syncToHost)
        return;
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        syncToHost = sync;
    }
    listeners.call ([sync] (Listener& l) { l.syncToHostChanged (sync); });
}

void BWPlayhead::setPerformanceMode (bool on)
{
    if (on == performanceMode)
        return;
    bool stopped = false;
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        // Switching the mode on stops playback first. storePlaying is used directly so that the
        // stop and the new mode land under one lock, with the notification kept for later.
        if (on && playing)
            stopped = storePlaying (false);
        performanceMode = on;
    }
    // Listeners hear of the stop before they hear of the mode.
    if (stopped)
        notifyPlaying (false);
    listeners.call ([on] (Listener& l) { l.performanceModeChanged (on); });
}
