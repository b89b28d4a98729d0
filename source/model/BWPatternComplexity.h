#pragma once

#include "model/BWTrackBase.h"

#include <array>
#include <cstdint>

// A pattern's complexity, 0 to 5: how busy and how varied one track's steps are
// over its played range. Presets store the complexity derived from their two
// busiest tracks so that generation can pick presets for a complexity level.
std::uint8_t computePatternComplexity (const BWTrackBase::Step steps[32], BWTrackRange range);

// The preset's complexity, 0 to 5, from the eight track scores.
std::uint8_t computePresetComplexity (const std::array<std::uint8_t, 8>& trackScores);
