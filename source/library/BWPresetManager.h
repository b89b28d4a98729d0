#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

class BWManager;

// Presets and the preset selection that feeds generation. So far this holds
// what the dice need: the complexity index and smart set the selection draws
// from, the generation queue that Random mode consumes, the few-candidates
// flag and the Smart pick.
//
// The queue is filled and emptied from several threads (views, host
// parameters, MIDI learn, infinity), so every access to it, to the history and
// to the candidate cache holds the selection lock; draws from the manager's
// shared generator go through the manager's random lock.
class BWPresetManager
{
public:
    explicit BWPresetManager (BWManager& manager);

    // Appends up to `count` preset ids picked for complexity level 0..5 (and,
    // with useGenres, for the chosen genres) to the generation queue, and
    // records whether the candidates were fewer than 4.
    void generatePresetSelection (uint8_t count, bool useGenres, bool soundsOnly, uint8_t level);

    // Takes the front of the generation queue; empty when no preset is queued.
    juce::String takeNextQueuedPreset();
    size_t getGenerationQueueSize() const;
    std::vector<juce::String> getGenerationQueue() const;

    // True when the last selection had fewer than 4 candidates.
    bool hasFewCandidates() const noexcept { return fewCandidates.load(); }

    // One id of the smart set, drawn from the manager's generator; empty when the set is empty.
    juce::String getRandomSmartPreset();

    // The library index's entries for generation: a preset under its complexity
    // and each of its non-zero genre tags (genre 0 when it has none).
    void indexPreset (const juce::String& id, int complexity, const std::array<uint8_t, 3>& genreTags);
    void unindexPreset (const juce::String& id);
    void setSmartPreset (const juce::String& id, bool smart);
    // Whether a genre of the library is chosen for generation.
    void setGenreSelected (uint8_t genre, bool selected);
    bool anyGenreChosen() const;

private:
    struct SelectionKey
    {
        uint8_t level = 0;
        bool useGenres = false;
        bool soundsOnly = false;
        std::set<uint8_t> genres;

        bool operator< (const SelectionKey& other) const
        {
            return std::tie (level, useGenres, soundsOnly, genres)
                 < std::tie (other.level, other.useGenres, other.soundsOnly, other.genres);
        }
    };

    using GenreSets = std::map<uint8_t, std::set<juce::String>>;

    std::vector<juce::String> buildCandidates (const SelectionKey& key) const;
    void appendPick (const juce::String& id, size_t historyLimit);

    BWManager& manager;

    mutable juce::CriticalSection selectionLock;
    std::map<int, GenreSets> complexityIndex;
    std::map<uint8_t, bool> genreMap;
    std::set<juce::String> smartPresets;
    std::deque<juce::String> generationQueue;
    std::deque<juce::String> recentSelections;
    std::map<SelectionKey, std::vector<juce::String>> selectionCache;
    std::atomic<bool> fewCandidates { false };

    JUCE_DECLARE_NON_COPYABLE (BWPresetManager)
};
