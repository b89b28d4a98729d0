#pragma once

#include <JuceHeader.h>

#include "foundation/zib_File.h"

#include <cstdint>

class BWManager;

// The sample library. So far it knows where the library lives and turns stored
// sample paths into files and back; folders, favourites, imports and the index
// join it with the library views.
class BWSampleManager
{
public:
    explicit BWSampleManager (BWManager& manager);

    // The sample library folder: the program's documents folder by default.
    juce::File getLibraryRoot() const;
    void setLibraryRoot (const juce::File& root);

    // The file of a stored path: "/" or "\" separated, relative to the library
    // folder, or absolute. An empty path gives an empty reference.
    zib::File resolveSamplePath (const juce::String& storedPath, uint8_t stateVersion) const;

    // The path a file is stored under: relative to the library folder ("/"
    // separated) when it lies inside it, else the full path.
    juce::String getStoredPath (const juce::File& file) const;

private:
    BWManager& manager;
    juce::File libraryRoot;

    JUCE_DECLARE_NON_COPYABLE (BWSampleManager)
};
