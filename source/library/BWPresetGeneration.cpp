// The preset manager's generation queue: the presets Random generation draws,
// the genres chosen for it, and the Smart presets.

#include "library/BWPresetFiles.h"

#include "foundation/BWLibraryConstants.h"
#include "library/BWLibraryContext.h"

#include <algorithm>

namespace
{
// Reaching this count empties the whole cache, not just its oldest entry.
constexpr size_t maxCachedSelections = 100;
constexpr size_t fewCandidatesBelow = 4;
// Widening stops at this many gathered entries, counted with duplicates.
constexpr size_t enoughCandidates = 6;
constexpr int historyTries = 10;
constexpr int maxChosenGenres = 3;
} // namespace

// Returns an empty string once the queue runs out. isIndexed takes contentLock while selectionLock
// is held, the same order as in generatePresetSelection; taking them the other way round elsewhere
// could deadlock.
juce::String BWPresetManager::takeNextQueuedPreset()
{
    const juce::ScopedLock sl (selectionLock);
    while (! generationQueue.empty())
    {
        auto id = generationQueue.front();
        generationQueue.pop_front();
        // A preset deleted or rescanned away since it was queued is passed over.
        if (isIndexed (id))
            return id;
    }
    return {};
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

// The set is copied to a vector so that it can be indexed by number, and the draw runs after the
// lock is released.
juce::String BWPresetManager::getRandomSmartPreset()
{
    std::vector<juce::String> smart;
    {
        const juce::ScopedLock sl (contentLock);
        smart.assign (smartPresets.begin(), smartPresets.end());
    }

    if (smart.empty())
        return {};

    const auto k = context.nextRandomInt ((int) smart.size());
    return smart[(size_t) k];
}

// At most three genres stay chosen through here: with A, B and C on and C chosen last, choosing D
// first switches C off by a nested call, leaving A, B and D. That nested call passes false, so it
// goes no deeper.
void BWPresetManager::toggleGenreRandomTag (uint8_t genre, bool selected)
{
    if (selected)
    {
        int chosen = 0;
        {
            const juce::ScopedLock sl (contentLock);
            for (const auto& entry : genreMap)
                chosen += entry.second ? 1 : 0;
        }
        if (chosen >= maxChosenGenres && lastSelectedGenre != genre)
            toggleGenreRandomTag (lastSelectedGenre, false);
        lastSelectedGenre = genre;
        if (! context.isAiActive())
            context.setAiActive (true);
    }

    bool anyLeft = false;
    {
        const juce::ScopedLock sl (contentLock);
        // A genre the index doesn't hold is not added to the map, though listeners are still told
        // of the toggle.
        if (auto it = genreMap.find (genre); it != genreMap.end())
            it->second = selected;
        for (const auto& entry : genreMap)
            anyLeft = anyLeft || entry.second;
    }

    // Switching off the last chosen genre also ends AI mode. The nested call above leaves two
    // others chosen, so it doesn't get here.
    if (! selected && ! anyLeft && context.isAiActive())
        context.setAiActive (false);

    listeners.call ([genre, selected] (Listener& l) { l.genreRandomTagToggled (genre, selected); });
}

// Listeners get one call for the whole clearing, not one toggle per genre.
void BWPresetManager::clearGenreRandomTags()
{
    {
        const juce::ScopedLock sl (contentLock);
        for (auto& entry : genreMap)
            entry.second = false;
    }
    if (context.isAiActive())
        context.setAiActive (false);
    listeners.call ([] (Listener& l) { l.genreRandomTagsCleared(); });
}

std::vector<uint8_t> BWPresetManager::getSelectedGenres() const
{
    const juce::ScopedLock sl (contentLock);
    std::vector<uint8_t> genres;
    for (const auto& [genre, chosen] : genreMap)
        if (chosen)
            genres.push_back (genre);
    return genres;
}

bool BWPresetManager::anyGenreChosen() const
{
    const juce::ScopedLock sl (contentLock);
    return std::any_of (genreMap.begin(), genreMap.end(), [] (const auto& g) { return g.second; });
}

std::map<uint8_t, bool> BWPresetManager::getGenreMap() const
{
    const juce::ScopedLock sl (contentLock);
    return genreMap;
}

//==============================================================================
std::vector<juce::String> BWPresetManager::buildCandidates (const SelectionKey& key) const
{
    // These point into the index's own sets, so the caller must hold contentLock until the ids are
    // copied out below.
    std::vector<const std::set<juce::String>*> gathered;
    size_t total = 0;
    const auto add = [&] (const std::set<juce::String>& s) {
        gathered.push_back (&s);
        total += s.size();
    };
    const auto addLevelSets = [&] (const GenreSets& sets) {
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

    // With sounds only and genres, the level is ignored and each chosen genre is gathered from
    // every level.
    if (key.soundsOnly && key.useGenres)
    {
        for (const auto& level : complexityIndex)
            for (auto g : key.genres)
                if (auto it = level.second.find (g); it != level.second.end())
                    add (it->second);
    }
    else if (key.useGenres)
    {
        // Each genre finds its own level, starting from the first one at or above L. That one wins
        // if it holds the genre, even when a lower level is nearer.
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
            // X itself was tested already, so the upward walk starts one past it; advancing the
            // end iterator would be undefined.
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
                // Both directions are used up, so this genre adds nothing.
                if (! canGoDown && ! canGoUp)
                    break;
            }
        }
    }
    else
    {
        // Without genres a single level is taken, the nearest to L. The index must not be empty
        // here, or std::prev would step before its beginning; the caller checks that.
        auto chosen = complexityIndex.lower_bound (L);
        if (chosen == complexityIndex.end())
            chosen = std::prev (complexityIndex.end());
        else if (chosen != complexityIndex.begin())
        {
            const auto b = std::prev (chosen);
            // With L = 3 and levels 2 and 5, the distances are 1 and 2, so 2 is taken. With levels
            // 2 and 4 the tie goes to 4.
            if (b->first != 0 && L - b->first < chosen->first - L)
                chosen = b;
        }
        addLevelSets (chosen->second);
    }

    // Too few entries: add levels at growing distance from L. With levels 1 to 5 and L = 3, the
    // first round adds 2 and 4 together, the second 1 and 5, and then both ends are reached.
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
    // Duplicates are kept: a preset filed under two gathered genres appears twice and is twice as
    // likely in a draw.
    for (const auto* s : gathered)
        candidates.insert (candidates.end(), s->begin(), s->end());
    return candidates;
}

// Call with selectionLock held. Both queues drop their oldest entries when over their limit, so a
// full generation queue loses presets not yet taken.
void BWPresetManager::appendPick (const juce::String& id, size_t historyLimit)
{
    generationQueue.push_back (id);
    while (generationQueue.size() > maxQueuedPresets)
        generationQueue.pop_front();
    recentSelections.push_back (id);
    while (recentSelections.size() > historyLimit)
        recentSelections.pop_front();
}

// Adds up to count picks behind those already queued. An empty index leaves the queue, the history
// and fewCandidates as they were.
void BWPresetManager::generatePresetSelection (uint8_t count, bool useGenres, bool soundsOnly, uint8_t level)
{
    const juce::ScopedLock sl (selectionLock);

    std::vector<juce::String> candidates;
    {
        // The index and the cache do not change while the candidates are found.
        const juce::ScopedLock cl (contentLock);
        if (complexityIndex.empty())
            return;

        // If genres are wanted but none is chosen, the key's genre set stays empty, no candidates
        // are found and nothing is queued.
        SelectionKey key { level, useGenres, soundsOnly, {} };
        if (useGenres)
            for (const auto& [genre, chosen] : genreMap)
                if (chosen)
                    key.genres.insert (genre);

        // Filing or removing presets in the index clears this cache, so a hit matches the current
        // index.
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
    }
    fewCandidates = candidates.size() < fewCandidatesBelow;

    // A count of 4 remembers the last 8 picks. The history is trimmed here too, since the previous
    // call may have had a larger count.
    const size_t historyLimit = 2 * (size_t) count;
    while (recentSelections.size() > historyLimit)
        recentSelections.pop_front();

    if (candidates.empty())
        return;

    // The picks have their own generator, so they leave the shared sequence alone.
    juce::Random picker;
    const int n = (int) candidates.size();
    const auto inHistory = [this] (const juce::String& id) {
        return std::find (recentSelections.begin(), recentSelections.end(), id) != recentSelections.end();
    };

    for (int pick = 0; pick < count; ++pick)
    {
        // Up to ten draws look for a preset outside the history. If all ten are in it, one more
        // draw is accepted whatever it gives, so a single candidate can still fill every pick.
        for (int tries = 0;;)
        {
            const auto& candidate = candidates[(size_t) picker.nextInt (n)];
            if (! inHistory (candidate))
            {
                // An empty id uses up its pick without queueing anything.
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
