#pragma once

#include <JuceHeader.h>

#include <algorithm>

// The plug-in's host parameters: the index layout hosts' automation relies on
// (n = track index 0..7) and the conversions between the model's values and the
// host's normalised 0..1 values, written once for the model's pushes to the host and
// the parameters' reads and writes.
namespace hostParameter
{
enum Index : int
{
    masterVolume = 0,
    firstVolume = 1,
    firstPan = 9,
    firstQuantization = 17,
    firstFilterFrequency = 25,
    firstFilterResonance = 33,
    firstMute = 41,
    firstSolo = 49,
    randomizeAll = 57,
    firstRandomizeTrack = 58,
    temporarilyRandomAll = 66,
    firstTemporarilyRandomTrack = 67,
    firstFilterActive = 75,
    complexity = 83,
    count = 84,
};

// The filter's frequency from 20 Hz over this span; its resonance from 1 over this span.
inline constexpr float lowestFrequency = 20.0f, frequencyRange = 19980.0f;
inline constexpr float lowestResonance = 1.0f, resonanceRange = 14.0f;
// Note lengths 0..11.
inline constexpr float lastNoteLength = 11.0f;

inline float fromPan (int pan) noexcept { return (float) (pan + 50) / 100.0f; }
inline int toPan (float x) noexcept { return std::clamp (juce::roundToInt (x * 100.0f - 50.0f), -50, 50); }
inline float fromNoteLength (int length) noexcept { return (float) length / lastNoteLength; }
inline int toNoteLength (float x) noexcept { return juce::roundToInt (x * lastNoteLength); }
inline float fromFrequency (float hz) noexcept { return (hz - lowestFrequency) / frequencyRange; }
inline float toFrequency (float x) noexcept { return lowestFrequency + frequencyRange * x; }
inline float fromResonance (float q) noexcept { return (q - lowestResonance) / resonanceRange; }
inline float toResonance (float x) noexcept { return lowestResonance + resonanceRange * x; }
inline float fromSwitch (bool on) noexcept { return on ? 1.0f : 0.0f; }
} // namespace hostParameter
