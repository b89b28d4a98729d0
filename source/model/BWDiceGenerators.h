#pragma once

#include <JuceHeader.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

// The raw draws behind every dice of the instrument. They take the random
// generator and the settings they need explicitly, so a seeded juce::Random
// reproduces a result exactly; BWDice and the track randomisers gather those
// inputs from the manager and hold the generator's lock around each call.
// The order of draws below is part of the behaviour: presets, snapshots and
// tests depend on the same seed giving the same pattern.
namespace BWDiceGenerators
{
using Row = std::pair<int, int>; // (min, max), both inclusive

// Complexity level 0..10 from a percentage: ceil (c * 10 / 100), single precision.
int complexityLevel (int percent) noexcept;

// Row of a range table of `rows` rows for a level: ((rows - 1) * level) / 10.
int rowIndex (int rows, int level) noexcept;

// min when max <= min (no draw), otherwise one draw in [min, max].
int randomInRange (juce::Random& random, int min, int max) noexcept;

// One draw of the generator seeds a fresh MT19937 engine which then shuffles.
template <typename T>
void seededShuffle (std::vector<T>& items, juce::Random& random)
{
    std::mt19937 engine ((std::uint32_t) random.nextInt());
    std::shuffle (items.begin(), items.end(), engine);
}

// How many steps get a roll, by density row (7 * level) / 10.
inline constexpr std::array<int, 8> densityChangeCounts { 1, 1, 1, 2, 2, 3, 4, 5 };

// Target number of active steps: the fixed value's low byte when active,
// otherwise one draw from the row; anything above 32 counts as 32.
int drawStepCount (juce::Random& random, Row row, bool fixedActive, std::int32_t fixedValue) noexcept;

// Sets random entries of `out` (32 entries) until exactly `count` are set.
void fillSteps (std::vector<bool>& out, juce::Random& random, int count);

// Linear-group variant: `used` marks the steps active in other members,
// `members` counts this track too. When `limitToShare` is set (randomising
// all tracks), the count is cut so that every member fits.
void fillLinearSteps (std::vector<bool>& out, juce::Random& random, int count, const std::array<bool, 32>& used,
                      int members, bool limitToShare);

// Density codes: all 0, then `densityChangeCounts[row]` picks, each a position
// draw followed (unless fixed) by a value draw.
void generateDensities (std::uint8_t out[32], juce::Random& random, int densityRowIndex, Row row, bool fixedActive,
                        std::int32_t fixedValue);

// Pitch class test against a scale whose root may be any value.
bool isInScale (int pitch, const std::set<std::uint8_t>& scale, int root) noexcept;

// First of p, p+1, p-1, p+2, p-2, ... (each clamped into [lo, hi]) that is in
// scale; -1 when none is. Never tests more candidates than the range holds.
int snapToScale (int pitch, int lo, int hi, const std::set<std::uint8_t>& scale, int root) noexcept;

// Pitches for 32 steps. Returns false and leaves `out` untouched when no pitch
// is possible (an empty or inverted range, or no pitch of it in scale).
bool generatePitches (std::uint8_t out[32], juce::Random& random, int lo, int hi, bool fixedActive,
                      std::int32_t fixedValue, const std::set<std::uint8_t>& scale, int root);

// Moves about a fifth of the active, unlocked steps of a 32-step array to
// other unlocked places. `mask` is empty outside a linear group; a set flag
// means the step is free of the other members. Only `active` is changed.
template <typename StepArray>
void remixSteps (StepArray& steps, const std::vector<bool>& mask, bool linearActive, juce::Random& random)
{
    std::vector<int> activeSteps;
    for (int i = 0; i < 32; ++i)
        if (steps[(size_t) i].active != 0 && steps[(size_t) i].lock == 0)
            activeSteps.push_back (i);

    if (activeSteps.empty())
        return;

    seededShuffle (activeSteps, random);
    const auto k = std::max<size_t> (1, activeSteps.size() / 5);

    for (size_t i = 0; i < k; ++i)
        steps[(size_t) activeSteps[i]].active = 0;

    const bool useMask = linearActive && mask.size() >= 32;
    std::vector<int> freeSteps;
    for (int i = 0; i < 32; ++i)
        if (steps[(size_t) i].active == 0 && steps[(size_t) i].lock == 0 && (! useMask || mask[(size_t) i]))
            freeSteps.push_back (i);

    seededShuffle (freeSteps, random);
    for (size_t i = 0; i < std::min (k, freeSteps.size()); ++i)
        steps[(size_t) freeSteps[i]].active = 1;
}
} // namespace BWDiceGenerators
