#include "model/BWPlayhead.h"

#include <cmath>

BWPlayhead::BWPlayhead (juce::AudioProcessor& p)
    : processor (p),
      syncToHost (! juce::JUCEApplicationBase::isStandaloneApp())
{
    updateStepLengths();
}

void BWPlayhead::updateStepLengths()
{
    // A tempo or rate that is not positive would give zero-length steps, which the
    // renderer divides by; keep the last sound values instead.
    const double tempo = bpm.load();
    const double safeBpm = (std::isfinite (tempo) && tempo > 0.0) ? tempo : 120.0;
    const double safeRate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 44100.0;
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

    const juce::ScopedLock sl (processor.getCallbackLock());
    if (runsOnOwnClock())
        position = (int64_t) std::floor (bpm / newBpm * (double) position);
    bpm = newBpm;
    updateStepLengths();
    // The value goes with the call: a queued delivery must not read the field later.
    listeners.call ([b = newBpm] (Listener& l) { l.tempoChanged (b); });
    tempoListeners.call ([b = newBpm] (BWTempoSource::Listener& l) { l.tempoChanged (b); });
}

void BWPlayhead::applyPlaying (bool shouldPlay)
{
    if (shouldPlay == playing)
        return;
    playing = shouldPlay;
    listeners.call ([shouldPlay] (Listener& l) { l.playingChanged (shouldPlay); });
    updateStepLengths();
}

void BWPlayhead::setPlaying (bool shouldPlay, bool, bool)
{
    const juce::ScopedLock sl (processor.getCallbackLock());
    if (shouldPlay && runsOnOwnClock())
        position = 0;
    applyPlaying (shouldPlay);
}

void BWPlayhead::setSyncToHost (bool sync, bool)
{
    if (sync == syncToHost)
        return;
    const juce::ScopedLock sl (processor.getCallbackLock());
    syncToHost = sync;
    listeners.call ([this] (Listener& l) { l.syncToHostChanged (syncToHost); });
}

void BWPlayhead::setPerformanceMode (bool on)
{
    if (on == performanceMode)
        return;
    const juce::ScopedLock sl (processor.getCallbackLock());
    if (on && playing)
        applyPlaying (false);
    performanceMode = on;
    listeners.call ([this] (Listener& l) { l.performanceModeChanged (performanceMode); });
}
