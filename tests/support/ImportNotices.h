#pragma once

#include "library/BWPresetManager.h"

#include <functional>
#include <vector>

// What a preset manager tells its listeners about imports and the factory download,
// in the order it arrives on the message thread. Whoever adds it removes it again.
struct ImportNotices : BWPresetManager::Listener
{
    void importStarted() override
    {
        ++started;
        if (onStarted)
            onStarted();
    }
    void importEnded() override { ++ended; }
    void factoryImportFinished (bool installed) override { finished.push_back (installed); }

    int started = 0, ended = 0;
    std::vector<bool> finished;
    std::function<void()> onStarted;
};

// Registered while it lives.
struct ScopedImportNotices : ImportNotices
{
    explicit ScopedImportNotices (BWPresetManager& p) : presets (p) { presets.addListener (this); }
    ~ScopedImportNotices() override { presets.removeListener (this); }
    ScopedImportNotices (const ScopedImportNotices&) = delete;
    ScopedImportNotices& operator= (const ScopedImportNotices&) = delete;

    BWPresetManager& presets;
};
