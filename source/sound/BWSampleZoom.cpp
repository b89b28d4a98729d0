/*
 * Keeps one track's zoom window as two percentages and tells listeners when it moves. Setters and
 * getters take zoomLock; notices go out after it is released, so listener code never runs with the
 * lock held.
 */
#include "sound/BWSampleZoom.h"

BWSampleZoom::BWSampleZoom (uint8_t index) : trackIndex (index) {}

void BWSampleZoom::reset()
{
    {
        const juce::ScopedLock sl (zoomLock);
        zoomLeft = 0;
        zoomRight = 100;
    }
    notifyChanged();
}

void BWSampleZoom::resetZoom() { reset(); }

void BWSampleZoom::setZoomLeft (uint8_t percent, bool notify)
{
    {
        const juce::ScopedLock sl (zoomLock);
        zoomLeft = percent;
    }
    // With notify false, a caller can move both edges for one notice, as setZoomRight sends its
    // own.
    if (notify)
        notifyChanged();
}

void BWSampleZoom::setZoomRight (uint8_t percent)
{
    {
        const juce::ScopedLock sl (zoomLock);
        zoomRight = percent;
    }
    notifyChanged();
}

uint8_t BWSampleZoom::getZoomLeft() const
{
    const juce::ScopedLock sl (zoomLock);
    return zoomLeft;
}

uint8_t BWSampleZoom::getZoomRight() const
{
    const juce::ScopedLock sl (zoomLock);
    return zoomRight;
}

void BWSampleZoom::notifyChanged()
{
    const auto index = trackIndex.load();
    listeners.call ([index] (Listener& l) { l.zoomChanged (index); });
}
