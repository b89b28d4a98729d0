/*
 * Turns a percentage, a range row and a random generator into step patterns, density codes and
 * pitches, keeping no state between calls. The percentage becomes a level, the level becomes a row
 * index, and the row found there bounds the draws. Results are written into the caller's buffers;
 * the two step fillers only add set flags, while the density and pitch generators overwrite the 32
 * entries.
 */
#include "model/BWDiceGenerators.h"

#include <cmath>

namespace BWDiceGenerators
{
int complexityLevel (int percent) noexcept
{
    // Rounds up, so 1 % already gives level 1 and 41 % (4.1) gives level 5.
    const auto level = (int) std::ceil ((float) percent * 10.0f / 100.0f);
    return juce::jlimit (0, 10, level);
}

int rowIndex (int rows, int level) noexcept
{
    // With 8 rows, level 5 gives 7 * 5 / 10 = 3 and level 10 gives the last row, 7. Zero rows
    // still give index 0.
    return juce::jlimit (0, juce::jmax (0, rows - 1), ((rows - 1) * juce::jlimit (0, 10, level)) / 10);
}

int randomInRange (juce::Random& random, int min, int max) noexcept
{
    if (max <= min)
        return min;

    // The end of a juce::Range is exclusive, so max itself needs the + 1 to be drawn.
    return random.nextInt (juce::Range<int> (min, max + 1));
}

int drawStepCount (juce::Random& random, Row row, bool fixedActive, std::int32_t fixedValue) noexcept
{
    // The low byte is read as unsigned: a fixed value of -1 becomes 255 and ends up as 32.
    const int n = fixedActive ? (int) (std::uint8_t) fixedValue : randomInRange (random, row.first, row.second);
    return juce::jlimit (0, 32, n);
}

void fillSteps (std::vector<bool>& out, juce::Random& random, int count)
{
    // Flags already set in the first 32 entries survive the resize and count towards the target.
    out.resize (32, false);
    // There are only 32 entries to set, so a larger count would keep the loop below running
    // forever.
    count = juce::jlimit (0, 32, count);

    for (;;)
    {
        const auto set = (int) std::count (out.begin(), out.end(), true);
        if (set >= count)
            return;

        // A draw may hit a step that is already set. The count then stays the same and the loop
        // draws again, so the number of draws varies.
        out[(size_t) random.nextInt (32)] = true;
    }
}

void fillLinearSteps (std::vector<bool>& out, juce::Random& random, int count, const std::array<bool, 32>& used,
                      int members, bool limitToShare)
{
    out.resize (32, false);

    std::vector<int> freeSteps;
    for (int i = 0; i < 32; ++i)
        if (! used[(size_t) i])
            freeSteps.push_back (i);

    // This takes its one draw even when no step is free, so the generator moves on by the same
    // amount either way.
    seededShuffle (freeSteps, random);

    // With 3 members the share is 32 / 3 = 10 steps, whatever larger count was drawn.
    if (limitToShare)
        count = juce::jmin (count, 32 / juce::jmax (1, members));

    const auto n = (size_t) juce::jlimit (0, (int) freeSteps.size(), count);
    for (size_t i = 0; i < n; ++i)
        out[(size_t) freeSteps[i]] = true;
}

void generateDensities (std::uint8_t out[32], juce::Random& random, int densityRowIndex, Row row, bool fixedActive,
                        std::int32_t fixedValue)
{
    std::fill (out, out + 32, (std::uint8_t) 0);

    // A row whose upper end is 0 leaves all codes at 0 and draws nothing, even with a fixed value
    // active.
    if (row.second == 0)
        return;

    const int picks =
        densityChangeCounts[(size_t) juce::jlimit (0, (int) densityChangeCounts.size() - 1, densityRowIndex)];

    std::vector<int> candidates (32);
    for (int i = 0; i < 32; ++i)
        candidates[(size_t) i] = i;

    for (int pick = 0; pick < picks && ! candidates.empty(); ++pick)
    {
        const auto position = random.nextInt ((int) candidates.size());
        const auto value =
            fixedActive ? (std::uint8_t) fixedValue : (std::uint8_t) randomInRange (random, row.first, row.second);
        out[candidates[(size_t) position]] = value;
        // A used position leaves the list, so the picks fall on different steps and the next
        // position draw has a smaller bound: 32, then 31, and so on.
        candidates.erase (candidates.begin() + position);
    }
}

bool isInScale (int pitch, const std::set<std::uint8_t>& scale, int root) noexcept
{
    // Written so that any root, also one far outside 0..11, gives a class 0..11.
    const auto pitchClass = ((pitch - root) % 12 + 12) % 12;
    return scale.count ((std::uint8_t) pitchClass) != 0;
}

int snapToScale (int pitch, int lo, int hi, const std::set<std::uint8_t>& scale, int root) noexcept
{
    if (hi < lo)
        return -1;

    pitch = juce::jlimit (lo, hi, pitch);
    if (isInScale (pitch, scale, root))
        return pitch;

    // Beyond this distance every candidate is clamped onto a bound already tested.
    const int maxDistance = hi - lo;
    for (int d = 1; d <= maxDistance; ++d)
    {
        // With lo 60, hi 64 and pitch 63, d = 2 tests 64 again and then 61. Clamping repeats a
        // bound instead of leaving the range.
        const auto up = juce::jlimit (lo, hi, pitch + d);
        if (isInScale (up, scale, root))
            return up;

        const auto down = juce::jlimit (lo, hi, pitch - d);
        if (isInScale (down, scale, root))
            return down;
    }

    return -1;
}

bool generatePitches (std::uint8_t out[32], juce::Random& random, int lo, int hi, bool fixedActive,
                      std::int32_t fixedValue, const std::set<std::uint8_t>& scale, int root)
{
    // A fixed pitch skips the range and scale checks and takes no draw.
    if (fixedActive)
    {
        std::fill (out, out + 32, (std::uint8_t) fixedValue);
        return true;
    }

    if (hi < lo)
        return false;

    // Checked before anything is written: with one pitch in scale snapToScale cannot return -1,
    // which would be stored as 255.
    bool anyInScale = false;
    for (int p = lo; p <= hi && ! anyInScale; ++p)
        anyInScale = isInScale (p, scale, root);

    if (! anyInScale)
        return false;

    for (int j = 0; j < 32; ++j)
    {
        const auto p = hi == lo ? lo : randomInRange (random, lo, hi);
        out[j] = (std::uint8_t) snapToScale (p, lo, hi, scale, root);
    }

    return true;
}
} // namespace BWDiceGenerators
