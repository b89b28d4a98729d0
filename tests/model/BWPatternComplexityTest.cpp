/*
 * Checks how a pattern of 32 steps is scored for complexity within a played range, and how eight
 * track scores become one preset score.
 */
#include <gtest/gtest.h>

#include "model/BWPatternComplexity.h"

#include <cmath>

namespace
{
BWTrackBase::Pattern emptyPattern()
{
    BWTrackBase::Pattern p {};
    for (int i = 0; i < 32; ++i)
    {
        p[(size_t) i] = BWTrackBase::Step {};
        // Each step starts and ends its own join, so no step counts as joined to another. Left at
        // zero, they would all point to step 0.
        p[(size_t) i].joinStart = p[(size_t) i].joinEnd = (uint8_t) i;
    }
    return p;
}

// Both ends are inclusive, so 0..31 is the whole grid.
BWTrackRange fullRange() { return { 0, 31 }; }
} // namespace

TEST (PatternComplexity, TrackScores)
{
    auto p = emptyPattern();
    EXPECT_EQ (computePatternComplexity (p.data(), fullRange()), 0); // nothing active

    // Activity is measured against half the range: 1 / 16 * 8 = 0.5, and it stops at 8 once half
    // the steps are active. The sum is rounded to nearest, so 0.54 gives 1 and 4.29 gives 4.
    p[5].active = 1;
    EXPECT_EQ (computePatternComplexity (p.data(), fullRange()), 1); // (0.5 + 1/3 + 0.25) / 2 = 0.54

    for (auto& s : p)
        s.active = 1;
    EXPECT_EQ (computePatternComplexity (p.data(), fullRange()), 4); // (8 + 1/3 + 0.25) / 2 = 4.29

    p[1].density = 3;
    p[2].pitch = 61;
    p[3].pitch = 62;
    p[4].volume = 90;
    p[6].pan = -10;
    EXPECT_EQ (computePatternComplexity (p.data(), fullRange()), 5); // (0.25 + 8 + 1 + 0.5 + 0.25) / 2 = 5

    // Only the played range counts: eight active steps in 0..15 of a 0..15 range
    // fill it (8 / 8 * 8), outside steps are ignored.
    auto q = emptyPattern();
    for (int i = 0; i < 8; ++i)
        q[(size_t) i].active = 1;
    for (int i = 20; i < 32; ++i)
        q[(size_t) i].active = 1, q[(size_t) i].pitch = (uint8_t) (30 + i);
    EXPECT_EQ (computePatternComplexity (q.data(), { 0, 15 }), 4); // (8 + 1/3 + 0.25) / 2
    EXPECT_EQ (computePatternComplexity (q.data(), { 0, 31 }), 5); // 20 active of half 16, 3 pitches
}

TEST (PatternComplexity, ASingleStepRangeScoresZero)
{
    auto p = emptyPattern();
    for (auto& s : p)
        s.active = 1;
    p[7].pitch = 70;

    for (uint8_t i : { 0, 7, 31 })
    {
        const auto score = computePatternComplexity (p.data(), { i, i });
        EXPECT_EQ (score, 0) << (int) i;
    }

    // Damaged ranges (end before start, beyond the grid) give a score, never a crash.
    EXPECT_LE (computePatternComplexity (p.data(), { 20, 3 }), 5);
    EXPECT_LE (computePatternComplexity (p.data(), { 200, 250 }), 5);
}

TEST (PatternComplexity, PresetComplexityFromTheTwoHighestScores)
{
    // Half the sum of the two highest scores, rounded up: s = 7 splits into 3 and 4 and gives 4.
    const int expected[] = { 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5 };
    for (int s = 0; s <= 10; ++s)
    {
        std::array<uint8_t, 8> scores {};
        scores[3] = (uint8_t) (s / 2);
        scores[6] = (uint8_t) (s - s / 2);
        EXPECT_EQ (computePresetComplexity (scores), expected[s]) << "s = " << s;
    }

    EXPECT_EQ (computePresetComplexity ({ 0, 3, 0, 5, 0, 3, 0, 0 }), 4); // 5 + 3 = 8
    EXPECT_EQ (computePresetComplexity ({ 0, 0, 1, 0, 0, 0, 0, 0 }), 1); // 1 + 0
    // Only two of the eight fives count: 5 + 5 = 10 gives 5.
    EXPECT_EQ (computePresetComplexity ({ 5, 5, 5, 5, 5, 5, 5, 5 }), 5);
}
