// The one helper of the engine tests that asserts: kept apart so that programs
// without GoogleTest (the host-state fuzz target) can link the rest of the support.

#include "EngineTestSupport.h"

#include "model/BWTrack.h"

#include <gtest/gtest.h>

namespace tamborix::test
{
void expectModelHolds (BWManager& m, const std::array<float, 84>& x)
{
    const auto at = [&x] (int i) { return x[(size_t) i]; };
    EXPECT_FLOAT_EQ (m.getMasterVolume(), at (0));
    for (int t = 0; t < 8; ++t)
    {
        SCOPED_TRACE (t);
        const auto& tr = *m.getTrack (t);
        EXPECT_FLOAT_EQ (tr.getVolume(), at (1 + t));
        EXPECT_EQ (tr.getPan(), juce::roundToInt (at (9 + t) * 100.0f - 50.0f));
        EXPECT_EQ (tr.getQuantization(), juce::roundToInt (at (17 + t) * 11.0f));
        EXPECT_NEAR (tr.getFilterFrequency(), 20.0f + 19980.0f * at (25 + t), 0.01f);
        EXPECT_NEAR (tr.getFilterResonance(), 1.0f + 14.0f * at (33 + t), 1.0e-4f);
        EXPECT_EQ (tr.isMuted(), at (41 + t) != 0.0f);
        EXPECT_EQ (tr.isSoloed(), at (49 + t) != 0.0f);
        EXPECT_EQ (tr.isFilterActive(), at (75 + t) > 0.5f);
    }
    EXPECT_EQ (m.complexityPercentage(), juce::roundToInt (at (83) * 100.0f));
}
} // namespace tamborix::test
