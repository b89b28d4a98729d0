/*
 * Adds a zoom window and change notices to a JUCE thumbnail. Each change is stored under zoomLock
 * and announced after the lock is released, so a slow listener does not keep other threads waiting
 * for the zoom.
 */
#include "sound/BWWaveform.h"

// One thumbnail point covers 1024 source samples, so 44100 samples give about 43 points; a finer
// zoom shows no more detail.
BWWaveform::BWWaveform (juce::AudioFormatManager& fm, uint8_t index, juce::AudioThumbnailCache& thumbnails)
    : juce::AudioThumbnail (1024, fm, thumbnails), formatManager (&fm), trackIndex (index)
{
}

void BWWaveform::reset()
{
    {
        const juce::ScopedLock sl (zoomLock);
        zoomLeft = 0;
        zoomRight = 100;
    }
    notifyChanged();
}

void BWWaveform::resetZoom() { reset(); }

void BWWaveform::setZoomLeft (uint8_t percent, bool notify)
{
    {
        const juce::ScopedLock sl (zoomLock);
        zoomLeft = percent;
    }
    if (notify)
        notifyChanged();
}

void BWWaveform::setZoomRight (uint8_t percent)
{
    {
        const juce::ScopedLock sl (zoomLock);
        zoomRight = percent;
    }
    notifyChanged();
}

uint8_t BWWaveform::getZoomLeft() const
{
    const juce::ScopedLock sl (zoomLock);
    return zoomLeft;
}

uint8_t BWWaveform::getZoomRight() const
{
    const juce::ScopedLock sl (zoomLock);
    return zoomRight;
}

void BWWaveform::notifyChanged()
{
    const auto index = trackIndex;
    listeners.call ([index] (Listener& l) { l.waveformChanged (index); });
}
