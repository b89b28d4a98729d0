/*
 * Keeps two settings for each of eight tracks in atomics, readable and writable from different
 * threads without a lock. Setters ignore a track outside 0 to 7, and getters return 0 for it.
 * Values are limited when stored.
 */
#include "engine/BWMidiManager.h"

#include <algorithm>

BWMidiManager::BWMidiManager (BWManager& m) : manager (m)
{
    for (int i = 0; i < 8; ++i)
    {
        outputChannels[(size_t) i] = 0;
        importNotes[(size_t) i] = (uint8_t) (24 + i);
    }
}

void BWMidiManager::setOutputChannel (int track, uint8_t v)
{
    if (track >= 0 && track < 8)
        outputChannels[(size_t) track] = std::min<uint8_t> (v, 16);
}

uint8_t BWMidiManager::getOutputChannel (int track) const
{
    return (track >= 0 && track < 8) ? outputChannels[(size_t) track].load() : 0;
}

uint8_t BWMidiManager::getChannelIndex (int track) const
{
    const auto v = getOutputChannel (track);
    // Settings 0 and 1 both give index 0; 16 gives 15.
    return v == 0 ? 0 : (uint8_t) std::min (v - 1, 15);
}

void BWMidiManager::setImportNote (int track, uint8_t note)
{
    // Keeps the low seven bits: 130 is stored as 2.
    if (track >= 0 && track < 8)
        importNotes[(size_t) track] = (uint8_t) (note & 0x7F);
}

uint8_t BWMidiManager::getImportNote (int track) const
{
    return (track >= 0 && track < 8) ? importNotes[(size_t) track].load() : 0;
}
