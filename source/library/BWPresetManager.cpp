#include "library/BWPresetManager.h"

#include "manager/BWManager.h"

#include <algorithm>

namespace
{
constexpr size_t maxCachedSelections = 100;
constexpr size_t fewCandidatesBelow = 4;
constexpr size_t enoughCandidates = 6;
constexpr int historyTries = 10;
} // namespace

BWPresetManager::BWPresetManager (BWManager& m) : manager (m) {}

juce::String BWPresetManager::takeNextQueuedPreset()
{
    const juce::ScopedLock sl (selectionLock);
    if (generationQueue.empty())
        return {};

    auto id = generationQueue.front();
    generationQueue.pop_front();
    return id;
}

size_t BWPresetManager::getGenerationQueueSize() const
{
    const juce::ScopedLock sl (selectionLock);
    return generationQueue.size();
}

std::vector<juce::String> BWPresetManager::getGenerationQueue() const
{
    const juce::ScopedLock sl (selectionLock);
    return { generationQueue.begin(), generationQueue.end() };
}

juce::String BWPresetManager::getRandomSmartPreset()
{
    std::vector<juce::String> smart;
    {
        const juce::ScopedLock sl (selectionLock);
        smart.assign (smartPresets.begin(), smartPresets.end());
    }

    if (smart.empty())
        return {};

    const auto k = manager.withRandom ([n = (int) smart.size()] (juce::Random& r) { return r.nextInt (n); });
    return smart[(size_t) k];
}

void BWPresetManager::indexPreset (const juce::String& id, int complexity, const std::array<uint8_t, 3>& genreTags)
{
    const juce::ScopedLock sl (selectionLock);
    auto& level = complexityIndex[complexity];
    bool tagged = false;
    for (auto g : genreTags)
    {
        if (g == 0)
            continue;
        level[g].insert (id);
        genreMap.emplace (g, false);
        tagged = true;
    }
    if (! tagged)
        level[0].insert (id);

    selectionCache.clear();
}

void BWPresetManager::unindexPreset (const juce::String& id)
{
    const juce::ScopedLock sl (selectionLock);
    for (auto levelIt = complexityIndex.begin(); levelIt != complexityIndex.end();)
    {
        auto& sets = levelIt->second;
        for (auto it = sets.begin(); it != sets.end();)
        {
            it->second.erase (id);
            it = it->second.empty() ? sets.erase (it) : std::next (it);
        }
        levelIt = sets.empty() ? complexityIndex.erase (levelIt) : std::next (levelIt);
    }
    smartPresets.erase (id);
    selectionCache.clear();
}

void BWPresetManager::setSmartPreset (const juce::String& id, bool smart)
{
    const juce::ScopedLock sl (selectionLock);
    if (smart)
        smartPresets.insert (id);
    else
        smartPresets.erase (id);
}

void BWPresetManager::setGenreSelected (uint8_t genre, bool selected)
{
    const juce::ScopedLock sl (selectionLock);
    if (auto it = genreMap.find (genre); it != genreMap.end())
        it->second = selected;
}

bool BWPresetManager::anyGenreChosen() const
{
    const juce::ScopedLock sl (selectionLock);
    return std::any_of (genreMap.begin(), genreMap.end(), [] (const auto& g) { return g.second; });
}

std::vector<juce::String> BWPresetManager::buildCandidates (const SelectionKey& key) const
{
    std::vector<const std::set<juce::String>*> gathered;
    size_t total = 0;
    const auto add = [&] (const std::set<juce::String>& s)
    {
        gathered.push_back (&s);
        total += s.size();
    };
    const auto addLevelSets = [&] (const GenreSets& sets)
    {
        if (key.useGenres)
        {
            for (auto g : key.genres)
                if (auto it = sets.find (g); it != sets.end())
                    add (it->second);
        }
        else
        {
            for (const auto& entry : sets)
                add (entry.second);
        }
    };

    const int L = key.level;

    if (key.soundsOnly && key.useGenres)
    {
        for (const auto& level : complexityIndex)
            for (auto g : key.genres)
                if (auto it = level.second.find (g); it != level.second.end())
                    add (it->second);
    }
    else if (key.useGenres)
    {
        const auto x = complexityIndex.lower_bound (L);
        for (auto g : key.genres)
        {
            const auto holds = [g] (const auto& levelIt) { return levelIt->second.count (g) != 0; };

            if (x != complexityIndex.end() && holds (x))
            {
                add (x->second.at (g));
                continue;
            }

            // Outward from X: below first, then above, alternating; only
            // downward from the highest level when no level reaches L.
            auto below = x;
            auto above = x == complexityIndex.end() ? x : std::next (x);
            for (;;)
            {
                const bool canGoDown = below != complexityIndex.begin();
                if (canGoDown)
                {
                    --below;
                    if (holds (below))
                    {
                        add (below->second.at (g));
                        break;
                    }
                }
                const bool canGoUp = above != complexityIndex.end();
                if (canGoUp)
                {
                    if (holds (above))
                    {
                        add (above->second.at (g));
                        break;
                    }
                    ++above;
                }
                if (! canGoDown && ! canGoUp)
                    break;
            }
        }
    }
    else
    {
        auto chosen = complexityIndex.lower_bound (L);
        if (chosen == complexityIndex.end())
            chosen = std::prev (complexityIndex.end());
        else if (chosen != complexityIndex.begin())
        {
            const auto b = std::prev (chosen);
            if (b->first != 0 && L - b->first < chosen->first - L)
                chosen = b;
        }
        addLevelSets (chosen->second);
    }

    if (! key.soundsOnly && total < enoughCandidates && ! complexityIndex.empty())
    {
        const int lo = complexityIndex.begin()->first;
        const int hi = std::prev (complexityIndex.end())->first;
        for (int i = 1;; ++i)
        {
            if (L - i >= lo)
                if (auto it = complexityIndex.find (L - i); it != complexityIndex.end())
                    addLevelSets (it->second);
            if (L + i <= hi)
                if (auto it = complexityIndex.find (L + i); it != complexityIndex.end())
                    addLevelSets (it->second);
            if (total >= enoughCandidates || (L - i <= lo && L + i >= hi))
                break;
        }
    }

    std::vector<juce::String> candidates;
    candidates.reserve (total);
    for (const auto* s : gathered)
        candidates.insert (candidates.end(), s->begin(), s->end());
    return candidates;
}

void BWPresetManager::appendPick (const juce::String& id, size_t historyLimit)
{
    generationQueue.push_back (id);
    recentSelections.push_back (id);
    while (recentSelections.size() > historyLimit)
        recentSelections.pop_front();
}

void BWPresetManager::generatePresetSelection (uint8_t count, bool useGenres, bool soundsOnly, uint8_t level)
{
    const juce::ScopedLock sl (selectionLock);

    if (complexityIndex.empty())
        return;

    SelectionKey key { level, useGenres, soundsOnly, {} };
    if (useGenres)
        for (const auto& [genre, chosen] : genreMap)
            if (chosen)
                key.genres.insert (genre);

    std::vector<juce::String> candidates;
    if (auto cached = selectionCache.find (key); cached != selectionCache.end())
    {
        candidates = cached->second;
    }
    else
    {
        candidates = buildCandidates (key);
        if (selectionCache.size() >= maxCachedSelections)
            selectionCache.clear();
        selectionCache[key] = candidates;
    }
    fewCandidates = candidates.size() < fewCandidatesBelow;

    const size_t historyLimit = 2 * (size_t) count;
    while (recentSelections.size() > historyLimit)
        recentSelections.pop_front();

    if (candidates.empty())
        return;

    // The picks have their own generator, so they leave the shared sequence alone.
    juce::Random picker;
    const int n = (int) candidates.size();
    const auto inHistory = [this] (const juce::String& id)
    { return std::find (recentSelections.begin(), recentSelections.end(), id) != recentSelections.end(); };

    for (int pick = 0; pick < count; ++pick)
    {
        for (int tries = 0;; )
        {
            const auto& candidate = candidates[(size_t) picker.nextInt (n)];
            if (! inHistory (candidate))
            {
                if (candidate.isNotEmpty())
                    appendPick (candidate, historyLimit);
                break;
            }

            if (++tries < historyTries)
                continue;

            const auto& last = candidates[(size_t) picker.nextInt (n)];
            if (last.isNotEmpty())
                appendPick (last, historyLimit);
            break;
        }
    }
}
