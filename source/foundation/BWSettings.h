#pragma once

#include <JuceHeader.h>

#include <atomic>

// The process-wide settings record. So far it holds the values the model reads;
// the settings file and the settings overlay fill it.
class BWSettings
{
public:
    static BWSettings& getInstance();

    // An edit made while a snapshot is current is saved into that snapshot.
    std::atomic<bool> autosaveRemix { false };

private:
    BWSettings() = default;
};
