#include <gtest/gtest.h>

#include "model/BWDiceGenerators.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace G = BWDiceGenerators;

namespace
{
const std::set<std::uint8_t> chromatic { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
const std::set<std::uint8_t> major { 0, 2, 4, 5, 7, 9, 11 };
const std::set<std::uint8_t> pentatonicMinor { 0, 3, 5, 7, 10 };
const std::set<std::uint8_t> majorTriad { 0, 4, 7 };

// Small seeds give the generator tiny first outputs; spread them so that a
// loop over seeds covers different patterns.
juce::int64 spread (juce::int64 s) { return (juce::int64) ((juce::uint64) s * 0x9E3779B97F4A7C15ull); }

int countSet (const std::vector<bool>& v) { return (int) std::count (v.begin(), v.end(), true); }

// True when both generators will produce the same next values, i.e. both
// consumed the same number of draws.
bool sameState (juce::Random& a, juce::Random& b) { return a.nextInt() == b.nextInt() && a.nextInt() == b.nextInt(); }
} // namespace

TEST (DiceGenerators, ComplexityLevelAndRows)
{
    struct Case
    {
        int percent, level, stepRow, densityRow, pitchRow, volumeRow;
    };
    const Case cases[] = {
        { 0, 0, 0, 0, 0, 0 },  { 1, 1, 1, 0, 0, 0 },  { 10, 1, 1, 0, 0, 0 },   { 11, 2, 2, 1, 1, 1 },
        { 25, 3, 3, 2, 1, 2 }, { 45, 5, 5, 3, 2, 4 }, { 91, 10, 10, 7, 5, 8 }, { 100, 10, 10, 7, 5, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.percent);
        const auto level = G::complexityLevel (c.percent);
        EXPECT_EQ (level, c.level);
        EXPECT_EQ (G::rowIndex (11, level), c.stepRow);
        EXPECT_EQ (G::rowIndex (8, level), c.densityRow);
        EXPECT_EQ (G::rowIndex (6, level), c.pitchRow);
        EXPECT_EQ (G::rowIndex (9, level), c.volumeRow);
    }

    // Every percentage gives ceil (c / 10).
    for (int c = 0; c <= 100; ++c)
        EXPECT_EQ (G::complexityLevel (c), (c + 9) / 10) << c;
}

TEST (DiceGenerators, RandomInRangeDrawsOnlyForARealRange)
{
    juce::Random r (1234), ref (1234);

    EXPECT_EQ (G::randomInRange (r, 60, 60), 60);
    EXPECT_EQ (G::randomInRange (r, 70, 10), 70);
    EXPECT_TRUE (sameState (r, ref)); // nothing drawn

    juce::Random r2 (99), ref2 (99);
    for (int i = 0; i < 200; ++i)
    {
        const auto v = G::randomInRange (r2, -50, 50);
        EXPECT_EQ (v, -50 + ref2.nextInt (101));
        EXPECT_GE (v, -50);
        EXPECT_LE (v, 50);
    }
}

// One draw from the shared generator (the other dice keep their sequence), a
// permutation, the same order for the same seed and different orders across seeds.
TEST (DiceGenerators, SeededShuffleIsARepeatablePermutationFromOneDraw)
{
    std::vector<int> items (32);
    std::iota (items.begin(), items.end(), 0);
    std::set<std::vector<int>> orders;
    for (juce::int64 seed = 1; seed <= 20; ++seed)
    {
        juce::Random r (spread (seed)), again (spread (seed)), ref (spread (seed));
        auto a = items, b = items;
        G::seededShuffle (a, r);
        G::seededShuffle (b, again);
        EXPECT_EQ (a, b) << "seed " << seed;
        EXPECT_TRUE (std::is_permutation (a.begin(), a.end(), items.begin())) << "seed " << seed;
        ref.nextInt();
        EXPECT_TRUE (sameState (r, ref)) << "seed " << seed << " took more than one draw";
        orders.insert (a);
    }
    EXPECT_GT (orders.size(), 15u);
}

TEST (DiceGenerators, StepCountComesFromTheRowOrTheFixedValue)
{
    juce::Random r (5), ref (5);

    // Level 0: row (0, 0), no draw.
    EXPECT_EQ (G::drawStepCount (r, { 0, 0 }, false, 3), 0);
    EXPECT_TRUE (sameState (r, ref));

    // Level 10: row (6, 16), one draw.
    juce::Random a (77), b (77);
    EXPECT_EQ (G::drawStepCount (a, { 6, 16 }, false, 3), 6 + b.nextInt (11));

    // Fixed values use the low byte, limited to 32; no draw.
    juce::Random c (3), d (3);
    EXPECT_EQ (G::drawStepCount (c, { 6, 16 }, true, 12), 12);
    EXPECT_EQ (G::drawStepCount (c, { 6, 16 }, true, 40), 32);
    EXPECT_EQ (G::drawStepCount (c, { 6, 16 }, true, -1), 32); // low byte 255
    EXPECT_EQ (G::drawStepCount (c, { 6, 16 }, true, 256 + 5), 5);
    EXPECT_TRUE (sameState (c, d));
}

// The same steps for the same seed, and over many seeds every step of the grid is
// chosen (the exact count is checked below).
TEST (DiceGenerators, FillStepsRepeatsForASeedAndReachesEveryStep)
{
    std::vector<int> chosen (32, 0);
    for (juce::int64 seed = 1; seed <= 200; ++seed)
    {
        juce::Random a (spread (seed)), b (spread (seed));
        std::vector<bool> x (32, false), y (32, false);
        G::fillSteps (x, a, 10);
        G::fillSteps (y, b, 10);
        EXPECT_EQ (x, y) << "seed " << seed;
        EXPECT_TRUE (sameState (a, b)) << "seed " << seed;
        for (size_t i = 0; i < 32; ++i)
            chosen[i] += x[i] ? 1 : 0;
    }
    for (size_t i = 0; i < 32; ++i)
        EXPECT_GT (chosen[i], 0) << "step " << i;
}

TEST (DiceGenerators, FillStepsYieldsExactlyTheAskedNumberForManySeeds)
{
    for (juce::int64 seed = 1; seed <= 4000; ++seed)
    {
        juce::Random r (spread (seed));
        const int n = (int) (seed % 33);
        std::vector<bool> out (32, false);
        G::fillSteps (out, r, n);
        ASSERT_EQ (countSet (out), n) << "seed " << seed;
    }
}

TEST (DiceGenerators, LinearStepsAvoidOtherMembersAndShareTheGrid)
{
    // Four members randomised in turn, nothing selected, fixed count 12: each
    // member gets at most 32 / 4 = 8 steps and no member shares a step.
    for (juce::int64 seed = 1; seed <= 3000; ++seed)
    {
        juce::Random r (spread (seed));
        std::array<std::vector<bool>, 4> members;

        for (int m = 0; m < 4; ++m)
        {
            std::array<bool, 32> used {};
            for (int o = 0; o < 4; ++o)
                if (o != m && ! members[(size_t) o].empty())
                    for (int s = 0; s < 32; ++s)
                        used[(size_t) s] = used[(size_t) s] || members[(size_t) o][(size_t) s];

            members[(size_t) m].assign (32, false);
            G::fillLinearSteps (members[(size_t) m], r, 12, used, 4, true);
            ASSERT_EQ (countSet (members[(size_t) m]), 8) << "seed " << seed;
        }

        for (int s = 0; s < 32; ++s)
        {
            int owners = 0;
            for (const auto& m : members)
                owners += m[(size_t) s] ? 1 : 0;
            ASSERT_LE (owners, 1) << "seed " << seed << " step " << s;
        }
    }
}

TEST (DiceGenerators, LinearStepsOfASelectedTrackAreNotLimited)
{
    std::array<bool, 32> used {};
    for (int s = 0; s < 8; ++s)
        used[(size_t) s] = true; // another member holds steps 0..7

    juce::Random r (11), ref (11);
    std::vector<bool> out (32, false);
    G::fillLinearSteps (out, r, 12, used, 4, false);
    EXPECT_EQ (countSet (out), 12);
    for (int s = 0; s < 8; ++s)
        EXPECT_FALSE (out[(size_t) s]);

    // The free steps, ascending, shuffled with one seed draw; the first 12 win.
    std::vector<int> freeSteps;
    for (int s = 8; s < 32; ++s)
        freeSteps.push_back (s);
    std::mt19937 engine ((std::uint32_t) ref.nextInt());
    std::shuffle (freeSteps.begin(), freeSteps.end(), engine);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE (out[(size_t) freeSteps[(size_t) i]]);

    // Fewer free steps than asked: all of them.
    std::array<bool, 32> crowded {};
    crowded.fill (true);
    crowded[3] = crowded[30] = false;
    std::vector<bool> few (32, false);
    G::fillLinearSteps (few, r, 12, crowded, 2, false);
    EXPECT_EQ (countSet (few), 2);
    EXPECT_TRUE (few[3] && few[30]);
}

TEST (DiceGenerators, DensitiesByLevel)
{
    std::uint8_t out[32];

    // Levels 0 and 1: row (0, 0), all zero, no draw, even with a fixed density.
    {
        std::fill (out, out + 32, (std::uint8_t) 9);
        juce::Random r (1), ref (1);
        G::generateDensities (out, r, 0, { 0, 0 }, true, 4);
        EXPECT_TRUE (std::all_of (out, out + 32, [] (auto v) { return v == 0; }));
        EXPECT_TRUE (sameState (r, ref));
    }

    // Level 10: row 7 (0, 5), five picks, each a position draw then a value draw.
    {
        juce::Random r (4242), ref (4242);
        G::generateDensities (out, r, 7, { 0, 5 }, false, 2);

        std::uint8_t expected[32] = {};
        std::vector<int> candidates (32);
        std::iota (candidates.begin(), candidates.end(), 0);
        for (int pick = 0; pick < 5; ++pick)
        {
            const auto pos = ref.nextInt ((int) candidates.size());
            expected[candidates[(size_t) pos]] = (std::uint8_t) ref.nextInt (6);
            candidates.erase (candidates.begin() + pos);
        }
        EXPECT_TRUE (std::equal (out, out + 32, expected));
        EXPECT_TRUE (sameState (r, ref));
    }

    // Level 2 (row 1, (0, 1)) with a fixed density: one pick, position draw only.
    {
        juce::Random r (31), ref (31);
        G::generateDensities (out, r, 1, { 0, 1 }, true, 256 + 4);
        const auto pos = ref.nextInt (32);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (out[i], i == pos ? 4 : 0);
        EXPECT_TRUE (sameState (r, ref));
    }
}

TEST (DiceGenerators, SnappingPrefersUpwardAndStaysInTheRange)
{
    EXPECT_EQ (G::snapToScale (61, 0, 127, major, 0), 62);
    EXPECT_EQ (G::snapToScale (127, 0, 127, major, 0), 127); // G
    EXPECT_EQ (G::snapToScale (126, 0, 127, major, 0), 127); // F# -> G
    EXPECT_EQ (G::snapToScale (0, 0, 127, majorTriad, 1), 1); // C# triad: C -> C#
    EXPECT_EQ (G::snapToScale (3, 0, 127, majorTriad, 1), 5); // D# -> F, the nearer one
    EXPECT_EQ (G::snapToScale (70, 60, 64, major, 0), 64); // clamped into the range first

    // No candidate in scale: the search ends and reports it.
    EXPECT_EQ (G::snapToScale (61, 61, 61, major, 0), -1);
    EXPECT_EQ (G::snapToScale (61, 70, 60, major, 0), -1);
    EXPECT_EQ (G::snapToScale (64, 0, 127, {}, 0), -1);

    // A root far outside 0..11 still gives a pitch class.
    EXPECT_TRUE (G::isInScale (62, major, 200 * 12));
    EXPECT_EQ (G::snapToScale (61, 0, 127, major, 12 * 20), 62);
    EXPECT_TRUE (G::isInScale (0, majorTriad, -12));
}

TEST (DiceGenerators, PitchesFromTheFixedValueOrTheRow)
{
    std::uint8_t out[32];

    // Fixed pitch 72 wins over any scale, no draw.
    {
        juce::Random r (8), ref (8);
        G::generatePitches (out, r, 0, 127, true, 72, majorTriad, 1);
        EXPECT_TRUE (std::all_of (out, out + 32, [] (auto v) { return v == 72; }));
        EXPECT_TRUE (sameState (r, ref));
    }

    // Level 0: (60, 60) every pitch 60 without a draw; with a scale that lacks
    // C the buffer stays untouched.
    {
        juce::Random r (8), ref (8);
        std::fill (out, out + 32, (std::uint8_t) 33);
        EXPECT_TRUE (G::generatePitches (out, r, 60, 60, false, 0, chromatic, 0));
        EXPECT_TRUE (std::all_of (out, out + 32, [] (auto v) { return v == 60; }));

        std::fill (out, out + 32, (std::uint8_t) 33);
        EXPECT_FALSE (G::generatePitches (out, r, 60, 60, false, 0, majorTriad, 1));
        EXPECT_FALSE (G::generatePitches (out, r, 61, 61, false, 0, major, 0));
        EXPECT_FALSE (G::generatePitches (out, r, 70, 60, false, 0, major, 0));
        EXPECT_TRUE (std::all_of (out, out + 32, [] (auto v) { return v == 33; }));
        EXPECT_TRUE (sameState (r, ref));
    }

    // Level 10: (0, 127), one draw per step, then snapped.
    {
        juce::Random r (555), ref (555);
        ASSERT_TRUE (G::generatePitches (out, r, 0, 127, false, 0, pentatonicMinor, 9));
        for (int j = 0; j < 32; ++j)
        {
            const auto drawn = ref.nextInt (128);
            EXPECT_EQ (out[j], G::snapToScale (drawn, 0, 127, pentatonicMinor, 9));
            EXPECT_TRUE (G::isInScale (out[j], pentatonicMinor, 9));
        }
        EXPECT_TRUE (sameState (r, ref));
    }
}

TEST (DiceGenerators, SnappingIsIdempotentForManySeeds)
{
    const std::set<std::uint8_t> scales[] = { major, pentatonicMinor, majorTriad, { 6 } };
    for (juce::int64 seed = 1; seed <= 2000; ++seed)
    {
        juce::Random r (spread (seed));
        const auto& scale = scales[seed % 4];
        const int root = (int) (seed % 12);
        std::uint8_t out[32];
        ASSERT_TRUE (G::generatePitches (out, r, 0, 127, false, 0, scale, root));
        for (auto p : out)
        {
            ASSERT_TRUE (G::isInScale (p, scale, root));
            ASSERT_EQ (G::snapToScale (p, 0, 127, scale, root), p);
        }
    }
}

namespace
{
struct TestStep
{
    std::uint8_t active = 0, density = 0, pitch = 60, flam = 0, volume = 100;
    std::int8_t pan = 0;
    std::uint8_t lock = 0, joinStart = 0, joinEnd = 0;
};
using Steps = std::array<TestStep, 32>;

Steps makeSteps (std::initializer_list<int> active, std::initializer_list<int> locked = {})
{
    Steps s;
    for (int i = 0; i < 32; ++i)
    {
        s[(size_t) i].joinStart = s[(size_t) i].joinEnd = (std::uint8_t) i;
        s[(size_t) i].pitch = (std::uint8_t) (40 + i);
        s[(size_t) i].volume = (std::uint8_t) (90 + i);
    }
    for (auto i : active)
        s[(size_t) i].active = 1;
    for (auto i : locked)
        s[(size_t) i].lock = 1;
    return s;
}

int activeCount (const Steps& s)
{
    return (int) std::count_if (s.begin(), s.end(), [] (const TestStep& x) { return x.active != 0; });
}
} // namespace

TEST (DiceGenerators, RemixMovesAFifthAndKeepsEverythingElse)
{
    for (juce::int64 seed = 1; seed <= 2000; ++seed)
    {
        juce::Random r (spread (seed));
        const auto before = makeSteps ({ 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20 }, { 4, 5 });
        auto after = before;
        G::remixSteps (after, {}, false, r);

        ASSERT_EQ (activeCount (after), activeCount (before));
        int moved = 0;
        for (int i = 0; i < 32; ++i)
        {
            const auto& a = after[(size_t) i];
            const auto& b = before[(size_t) i];
            ASSERT_EQ (a.pitch, b.pitch);
            ASSERT_EQ (a.volume, b.volume);
            ASSERT_EQ (a.lock, b.lock);
            ASSERT_EQ (a.joinStart, b.joinStart);
            if (b.lock != 0)
            {
                ASSERT_EQ (a.active, b.active) << "locked step " << i;
            }
            moved += (a.active != 0 && b.active == 0) ? 1 : 0;
        }
        // 10 active unlocked steps: two switched off, two switched on (possibly the same).
        ASSERT_LE (moved, 2);
    }
}

TEST (DiceGenerators, RemixEdgeCases)
{
    // All active steps locked: nothing changes, nothing drawn.
    {
        juce::Random r (3), ref (3);
        auto steps = makeSteps ({ 1, 2 }, { 1, 2 });
        const auto before = steps;
        G::remixSteps (steps, {}, false, r);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (steps[(size_t) i].active, before[(size_t) i].active);
        EXPECT_TRUE (sameState (r, ref));
    }

    // 32 active unlocked steps: six go off and come back on.
    {
        juce::Random r (3), ref (3);
        Steps steps;
        for (auto& s : steps)
            s.active = 1;
        G::remixSteps (steps, {}, false, r);
        EXPECT_EQ (activeCount (steps), 32);
        ref.nextInt();
        ref.nextInt();
        EXPECT_TRUE (sameState (r, ref)); // exactly two seed draws
    }

    // Linear member whose inactive steps all belong to other members: ends unchanged.
    for (juce::int64 seed = 1; seed <= 200; ++seed)
    {
        juce::Random r (spread (seed));
        auto steps = makeSteps ({ 0, 1, 2, 3, 4 });
        std::vector<bool> mask (32, false);
        for (int i = 0; i < 5; ++i)
            mask[(size_t) i] = true;
        G::remixSteps (steps, mask, true, r);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (steps[(size_t) i].active, i < 5 ? 1 : 0);
    }

    // One active step moves somewhere unlocked or stays.
    for (juce::int64 seed = 1; seed <= 200; ++seed)
    {
        juce::Random r (spread (seed));
        auto steps = makeSteps ({ 7 }, { 0, 1 });
        G::remixSteps (steps, {}, false, r);
        ASSERT_EQ (activeCount (steps), 1);
        ASSERT_EQ (steps[0].active + steps[1].active, 0);
    }
}
