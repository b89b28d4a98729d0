#pragma once

#include "foundation/zib_ListenerList.h"

#include <JuceHeader.h>

#include <atomic>
#include <cstdint>

// The part of a track's sample that the sample editor shows: a zoom window in
// percent of the sample's length. The views draw the waveform themselves.
class BWSampleZoom
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void zoomChanged (uint8_t /*trackIndex*/) {}
    };

    explicit BWSampleZoom (uint8_t trackIndex);

    void reset();
    void resetZoom();
    void setZoomLeft (uint8_t percent, bool notify);
    void setZoomRight (uint8_t percent);

    uint8_t getZoomLeft() const;
    uint8_t getZoomRight() const;
    uint8_t getTrackIndex() const noexcept { return trackIndex; }
    // The row moved (a swap): its notices name the row it is on now.
    void setTrackIndex (uint8_t newIndex) noexcept { trackIndex = newIndex; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    void notifyChanged();

    juce::CriticalSection zoomLock;
    uint8_t zoomLeft = 0;
    uint8_t zoomRight = 100;
    std::atomic<uint8_t> trackIndex;
    zib::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWSampleZoom)
};
