#pragma once

#include <JuceHeader.h>

#include "foundation/zib_ListenerList.h"
#include "foundation/zib_RelaxedAtomic.h"
#include "model/BWTrackTypes.h"
#include "sound/BWTempoSource.h"

#include <atomic>
#include <cstdint>

// The transport of one instance: tempo, play state, position and the length of
// every step length in samples. The processor owns it and drives it; the tracks
// read it while rendering. Every setter takes the processor's callback lock so no
// change lands inside an audio block.
class BWPlayhead : public BWTempoSource
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void syncToHostChanged (bool) {}
        virtual void performanceModeChanged (bool) {}
        virtual void playingChanged (bool) {}
        virtual void tempoChanged (double) {}
    };

    explicit BWPlayhead (juce::AudioProcessor& processor);

    // The bar length the tempo-synced effects follow.
    double getSamplesPerBar() const noexcept override { return samplesPerBar; }
    void refreshBarLength() override { updateStepLengths(); }
    void addTempoListener (BWTempoSource::Listener* l) override { tempoListeners.add (l); }
    void removeTempoListener (BWTempoSource::Listener* l) override { tempoListeners.remove (l); }

    void updateStepLengths();
    void setSampleRate (double rate);

    void setTempo (double newBpm, bool fromHost = false);
    void setPlaying (bool shouldPlay, bool fromHost = false, bool notify = true);
    // The play button: starting always begins at the pattern's first step.
    void startOrStopFromTop (bool shouldPlay);
    void setSyncToHost (bool sync, bool notify = true);
    void setPerformanceMode (bool on);

    // True when the position advances by the processor's own clock.
    bool runsOnOwnClock() const noexcept { return ! syncToHost || performanceMode; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    double sampleRate = 44100.0;
    // Moved on by the block (and set under the callback lock); the views read it.
    zib::RelaxedAtomic<int64_t> position { 0 };
    // Recomputed when the rate, tempo or play state changes, and when a tempo-synced
    // effect is prepared on the message thread while blocks read them: whole values.
    zib::RelaxedAtomic<double> samplesPerBar { 0.0 };
    zib::RelaxedAtomic<double> stepLengths[numNoteLengths] {};
    zib::RelaxedAtomic<double> stepPairLengths[numNoteLengths] {};
    double beatPhase = 0.0;
    juce::AudioProcessor& processor;
    bool syncToHost = true;
    // Written on the audio thread when the host's tempo changes, read by views and saves.
    std::atomic<double> bpm { 120.0 };
    // Set by the block when it follows the host's transport; the views read it.
    zib::RelaxedAtomic<bool> playing { false };
    bool performanceMode = false;
    // Set while an audio export renders, with the samples it has rendered so far;
    // the export thread writes them and the views poll them.
    std::atomic<bool> rendering { false };
    std::atomic<int64_t> renderPosition { 0 };
    zib::ListenerList<Listener> listeners;
    zib::ListenerList<BWTempoSource::Listener> tempoListeners;

private:
    // Changes are stored under the audio callback lock; listeners hear of them after it is let go.
    bool storePlaying (bool shouldPlay);
    void notifyPlaying (bool shouldPlay);

    JUCE_DECLARE_NON_COPYABLE (BWPlayhead)
};
