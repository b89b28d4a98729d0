#pragma once

#include <JuceHeader.h>

#include <array>
#include <cstddef>
#include <cstdint>

// How many colours a track's colour index chooses from: 0 black, 1 the accent, 2 to 9
// the eight track colours (a new track takes its index + 2). The views hold the
// colours themselves.
inline constexpr size_t numTrackColours = 10;

// Step length of a track; the even values from 2 upward are triplet lengths.
enum BWNoteLength : uint8_t
{
    BWNoteLength_1_1 = 0,
    BWNoteLength_1_2 = 1,
    BWNoteLength_1_2T = 2,
    BWNoteLength_1_4 = 3,
    BWNoteLength_1_4T = 4,
    BWNoteLength_1_8 = 5,
    BWNoteLength_1_8T = 6,
    BWNoteLength_1_16 = 7,
    BWNoteLength_1_16T = 8,
    BWNoteLength_1_32 = 9,
    BWNoteLength_1_32T = 10,
    BWNoteLength_1_64 = 11,
};

constexpr int numNoteLengths = 12;

inline constexpr bool isTripletLength (int length) noexcept
{
    return length >= 2 && length < numNoteLengths && (length % 2) == 0;
}

// Any value read from outside that names a step length is brought into range here
// before it reaches the per-length tables.
inline constexpr uint8_t clampNoteLength (int length) noexcept
{
    return (uint8_t) (length < 0 ? 0 : (length >= numNoteLengths ? numNoteLengths - 1 : length));
}

// Length of each step length in bars.
inline constexpr std::array<double, numNoteLengths> noteLengthInBars { 1.0,        1.0 / 2.0,  1.0 / 3.0,  1.0 / 4.0,
                                                                       1.0 / 6.0,  1.0 / 8.0,  1.0 / 12.0, 1.0 / 16.0,
                                                                       1.0 / 24.0, 1.0 / 32.0, 1.0 / 48.0, 1.0 / 64.0 };

enum BWFilterType : uint8_t
{
    BWFilterType_LowPass = 0,
    BWFilterType_BandPass = 1,
    BWFilterType_HighPass = 2,
};

enum BWSequencerMode : uint8_t
{
    BWSequencerMode_Steps = 0,
    BWSequencerMode_Density = 1,
    BWSequencerMode_Pitch = 2,
    BWSequencerMode_Volume = 3,
    BWSequencerMode_Pan = 4,
};

enum LoadingMode : uint8_t
{
    LoadingMode_All = 0,
    LoadingMode_SoundOnly = 1,
    LoadingMode_AllButSound = 2,
    LoadingMode_Preview = 3,
};

// The played range of a track, both ends inclusive.
struct BWTrackRange
{
    uint8_t start = 0;
    uint8_t end = 31;

    bool operator== (const BWTrackRange&) const = default;
};

constexpr int numSteps = 32;
constexpr int maxDensity = 5;
constexpr int maxFlam = 120;

// Hits per step for density 0..5.
inline constexpr std::array<int, maxDensity + 1> densityHits { 1, 2, 3, 4, 6, 8 };

// Hits of a density value; anything above the largest density counts as the largest.
inline constexpr int hitsForDensity (int density) noexcept
{
    return densityHits[(size_t) (density < 0 ? 0 : (density > maxDensity ? maxDensity : density))];
}
