/*
 * Declares a thumbnail that also carries the visible part of the sample, in percent of its length,
 * and a listener list. The audio data comes from the base class; the zoom only records which part
 * to show.
 */
#pragma once

#include "foundation/zib_ListenerList.h"

#include <JuceHeader.h>

#include <cstdint>

// The thumbnail of a track's sample and the part of it the sample editor shows.
class BWWaveform : public juce::AudioThumbnail
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void waveformChanged (uint8_t /*trackIndex*/) {}
    };

    BWWaveform (juce::AudioFormatManager& formatManager, uint8_t trackIndex, juce::AudioThumbnailCache& cache);

    void reset();
    void resetZoom();
    void setZoomLeft (uint8_t percent, bool notify);
    void setZoomRight (uint8_t percent);

    uint8_t getZoomLeft() const;
    uint8_t getZoomRight() const;
    uint8_t getTrackIndex() const noexcept { return trackIndex; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    // Guards zoomLeft and zoomRight; code that uses these public fields directly must hold it too.
    juce::CriticalSection zoomLock;
    // Not owned: the manager must outlive this object.
    juce::AudioFormatManager* formatManager;
    uint8_t zoomLeft = 0;
    uint8_t zoomRight = 100;
    uint8_t trackIndex;
    zib::ListenerList<Listener> listeners;

private:
    void notifyChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWWaveform)
};
