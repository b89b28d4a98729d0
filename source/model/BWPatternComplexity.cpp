/*
 * Scores a pattern by how full and how varied it is, and combines track scores into one preset
 * score. Active steps bring up to 8 of 10 points; differences in density, pitch, volume and pan
 * share the other 2. Both results are rounded and clamped to 0..5.
 */
#include "model/BWPatternComplexity.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

std::uint8_t computePatternComplexity (const BWTrackBase::Step steps[32], BWTrackRange range)
{
    const int first = juce::jlimit (0, 31, (int) range.start);
    const int last = juce::jlimit (0, 31, (int) range.end);

    // A one-step range has no room to be busy; without this the active term is 0/0.
    const int half = (last - first + 1) / 2;
    if (half <= 0)
        return 0;

    // Inactive steps add nothing to the count or the sets, so a range without active steps scores
    // 0.
    int active = 0;
    std::set<int> densities, pitches, volumes, pans;

    for (int i = first; i <= last; ++i)
    {
        const auto& step = steps[i];
        if (step.active == 0)
            continue;

        ++active;
        densities.insert ((int) step.density);
        pitches.insert ((int) step.pitch);
        volumes.insert ((int) step.volume);
        pans.insert ((int) step.pan);
    }

    const float densityTerm = densities.size() > 1 ? 0.25f : 0.0f;
    // Half the range active is already full marks. In 16 steps, 4 active ones give 4 / 8 * 8 = 4;
    // if they are all alike, pitch adds 0.33 and volume 0.25, and 4.58 / 10 * 5 = 2.29 rounds to
    // 2.
    const float activeTerm = (float) std::min (active, half) / (float) half * 8.0f;
    const float pitchTerm = (float) std::min<size_t> (pitches.size(), 3) / 3.0f;
    const float volumeTerm = (float) std::min<size_t> (volumes.size(), 2) * 0.5f * 0.5f;
    const float panTerm = pans.size() > 1 ? 0.25f : 0.0f;

    const float score = (densityTerm + activeTerm + pitchTerm + volumeTerm + panTerm) / 10.0f * 5.0f;
    return (std::uint8_t) juce::jlimit (0, 5, (int) std::round (score));
}

std::uint8_t computePresetComplexity (const std::array<std::uint8_t, 8>& trackScores)
{
    auto sorted = trackScores;
    std::sort (sorted.begin(), sorted.end(), std::greater<>());

    // Only the two highest scores count. With 5 and 2, s is 7: 3.5 minus floor (0.58), which is 0,
    // rounds to 4.
    const double s = (double) sorted[0] + (double) sorted[1];
    // s / 6 in floating point: integer division would change the result for s >= 6.
    const double complexity = s * 0.5 - std::floor ((s * 0.5 - s / 6.0) * 0.25);
    return (std::uint8_t) juce::jlimit (0, 5, (int) std::round (complexity));
}
