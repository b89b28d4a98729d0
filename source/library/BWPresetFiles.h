#pragma once

// What the preset manager's sources share: the element ids of its files, the
// cap on what a preset file may hold, and the one writer of the index file.

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWStateIds.h"
#include "foundation/zib_Serialization.h"
#include "library/BWPresetManager.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace BWPresetFiles
{
using namespace zib::literals;

// A preset holds eight tracks and their effects; anything far larger is no preset.
constexpr int64_t maxPresetFileBytes = 64 * 1024 * 1024;

namespace ids
{
constexpr uint32_t genreTags = BWStateIds::instance::genreTags;
constexpr uint32_t complexity = BWStateIds::instance::presetComplexity;
constexpr uint32_t sample = BWStateIds::track::sample;
constexpr uint32_t stateVersion = BWStateIds::instance::stateVersion;
constexpr uint32_t shouldDownloadFactory = "shouldDownloadFactory"_id;
constexpr uint32_t favorite = "favorite"_id;
constexpr uint32_t smart = "smart"_id;
constexpr uint32_t packs = "packs"_id;
constexpr uint32_t name = "name"_id;
constexpr uint32_t author = "author"_id;
constexpr uint32_t description = "description"_id;
constexpr uint32_t image = "image"_id;
constexpr uint32_t presets = "presets"_id;
} // namespace ids

// Genre bytes from a file: anything beyond the genre table means no genre.
inline BWPresetManager::Tags checkedTags (BWPresetManager::Tags t)
{
    for (auto& g : t)
        if (g >= numGenres)
            g = 0;
    return t;
}

inline bool isPackPresetId (const juce::String& id) { return id.startsWithChar ('I'); }
} // namespace BWPresetFiles

// The index file is written by one job at a time from the newest snapshot.
struct BWPresetManager::ContentWriter
{
    std::mutex mutex;
    std::condition_variable idle;
    std::optional<std::pair<juce::File, LibrarySnapshot>> pending;
    bool running = false;

    void run()
    {
        for (;;)
        {
            std::pair<juce::File, LibrarySnapshot> job;
            {
                std::unique_lock<std::mutex> sl (mutex);
                if (! pending.has_value())
                {
                    running = false;
                    idle.notify_all();
                    return;
                }
                job = std::move (*pending);
                pending.reset();
            }
            writeLibraryFile (job.first, job.second);
        }
    }

    bool waitUntilIdle (int timeoutMs)
    {
        std::unique_lock<std::mutex> sl (mutex);
        return idle.wait_for (sl, std::chrono::milliseconds (timeoutMs),
                              [this] { return ! running && ! pending.has_value(); });
    }
};
