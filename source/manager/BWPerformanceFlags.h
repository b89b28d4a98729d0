#pragma once

#include <JuceHeader.h>

#include "foundation/zib_ListenerList.h"

#include <cstdint>

// Performance key states for the keyboard views. Raised by the performance engine,
// under the flag lock, through the instance's listener list.
struct BWProcessorListener
{
    virtual ~BWProcessorListener() = default;
    // Key 0..7 of the cue zone.
    virtual void soundKeyStateChanged (uint8_t /*key*/, bool /*held*/) {}
    // Index 0..8 of the solo zone (keys 12 + index).
    virtual void sequencerKeyStateChanged (uint8_t /*index*/, bool /*held*/) {}
};

// The performance keys' cue and solo flags that the block reads. Kept with the
// manager (the performance engine and snapshots write and capture them); the
// processor reads them and hands out the same objects under its own names.
struct BWPerformanceFlags
{
    // Written only by the performance engine, each write under flagLock; read
    // without it by the block, the keyboard views and snapshot captures.
    juce::CriticalSection flagLock;
    uint8_t cueFlags[8] {};
    // Flag 0 lets every track through, flag 1 + t lets track t through.
    uint8_t soloFlags[9] {};
    // The views' reads: under the flag lock, since keys from MIDI write on the audio thread.
    bool isCueOn (int track) const
    {
        const juce::ScopedLock fl (flagLock);
        return track >= 0 && track < 8 && cueFlags[track] != 0;
    }
    bool isSoloOn (int index) const
    {
        const juce::ScopedLock fl (flagLock);
        return index >= 0 && index < 9 && soloFlags[index] != 0;
    }
    // Key states are raised on the audio thread, one per key press or release.
    zib::ListenerList<BWProcessorListener> listeners { 256 };
};
