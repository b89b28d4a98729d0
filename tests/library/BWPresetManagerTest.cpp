/*
 * Fills a preset index by hand and checks which presets a random selection queues for a wanted
 * level, with and without genres. Each test gives its groups of presets a two-letter prefix, so
 * that select() can reduce the queue of ids to the set of groups they came from. The index lives
 * in the preset manager and grows with each addLevel() call of a test, while select() drains the
 * queue before it asks for a new selection.
 */
#include "support/ModelFixture.h"

#include "library/BWPresetManager.h"

using namespace tamborix::test;

namespace
{
struct PresetSelectionTest : ManagerFixture
{
    BWPresetManager& presets() { return *manager->getPresetManager(); }

    // n presets named <prefix>0.. at a level, each under the given genre.
    void addLevel (int level, const juce::String& prefix, int n, uint8_t genre = 0)
    {
        for (int i = 0; i < n; ++i)
            presets().indexPreset (prefix + juce::String (i), level, { genre, 0, 0 });
    }

    // The prefixes of the ids queued by one selection.
    std::set<juce::String> select (uint8_t level, bool useGenres = false, bool soundsOnly = false, uint8_t count = 8)
    {
        // Drains what an earlier selection left, so that the set returned below comes from this
        // call alone.
        while (presets().takeNextQueuedPreset().isNotEmpty())
        {
        }
        presets().generatePresetSelection (count, useGenres, soundsOnly, level);
        std::set<juce::String> prefixes;
        // Two characters are the whole prefix: "Fb0" gives "Fb". A longer prefix would be cut here
        // and could merge two groups.
        for (const auto& id : presets().getGenerationQueue())
            prefixes.insert (id.substring (0, 2));
        return prefixes;
    }
};
} // namespace

TEST_F (PresetSelectionTest, AnEmptyIndexQueuesNothing)
{
    presets().generatePresetSelection (8, false, false, 2);
    EXPECT_EQ (presets().getGenerationQueueSize(), 0u);
    EXPECT_FALSE (presets().hasFewCandidates());
    EXPECT_TRUE (presets().takeNextQueuedPreset().isEmpty());
}

TEST_F (PresetSelectionTest, NearestLevelWithoutGenres)
{
    addLevel (1, "Fa", 6);
    addLevel (2, "Fb", 6);
    addLevel (5, "Fe", 6);

    EXPECT_EQ (select (3), std::set<juce::String> { "Fb" }); // 1 below beats 2 above
    EXPECT_EQ (select (4), std::set<juce::String> { "Fe" });
    // Nothing is indexed at level 0, so the search can only go upwards and meets level 1 first.
    EXPECT_EQ (select (0), std::set<juce::String> { "Fa" });
    EXPECT_EQ (select (2), std::set<juce::String> { "Fb" });
    EXPECT_EQ (presets().getGenerationQueueSize(), 8u);
    EXPECT_FALSE (presets().hasFewCandidates());
}

TEST_F (PresetSelectionTest, EqualDistanceTakesTheHigherLevelAndWidensWhenShort)
{
    addLevel (1, "Fa", 6);
    addLevel (2, "Fb", 6);
    addLevel (4, "Fd", 6);
    addLevel (5, "Fe", 6);
    EXPECT_EQ (select (3), std::set<juce::String> { "Fd" });

    // A level with too few presets widens to its neighbours.
    presets().unindexPreset ("Fd0");
    presets().unindexPreset ("Fd1");
    presets().unindexPreset ("Fd2");
    presets().unindexPreset ("Fd3");
    const auto widened = select (3);
    // Which of the two groups at distance 1 turns up is left open; the next line rules out the
    // levels at distance 2.
    EXPECT_TRUE (widened.count ("Fb") == 1 || widened.count ("Fd") == 1);
    EXPECT_EQ (widened.count ("Fa") + widened.count ("Fe"), 0u); // 2 + 6 + 2 reached six at distance 1
}

TEST_F (PresetSelectionTest, FewCandidatesStillFillTheQueue)
{
    addLevel (2, "Fb", 3);
    presets().generatePresetSelection (8, false, false, 2);
    EXPECT_TRUE (presets().hasFewCandidates());
    // Three presets for eight places: the queue has to hold some id more than once.
    EXPECT_EQ (presets().getGenerationQueueSize(), 8u);
}

TEST_F (PresetSelectionTest, GenresRestrictTheChoice)
{
    addLevel (2, "Fr", 6, 10); // genre 10
    addLevel (2, "Fj", 6, 20); // genre 20
    addLevel (4, "Fk", 6, 20);
    presets().toggleGenreRandomTag (20, true);

    EXPECT_EQ (select (2, true), std::set<juce::String> { "Fj" });
    EXPECT_EQ (select (4, true), std::set<juce::String> { "Fk" });
    // Levels 2 and 4 are both one away from 3, so the higher one wins, and the genre tag set above
    // plays no part.
    EXPECT_EQ (select (3, false), std::set<juce::String> { "Fk" }); // all genres of level 4
    // Sounds only with genres: the chosen genre at every level.
    EXPECT_EQ (select (2, true, true, 30), (std::set<juce::String> { "Fj", "Fk" }));
}
