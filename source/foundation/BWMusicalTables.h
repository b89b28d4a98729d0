#pragma once

// The sequencer's musical vocabulary: note divisions, the ranges the
// randomisers draw from, scales, note names, lane names and the track indexes.
//
// Scale ids are stored in users' dice settings, so ids and contents never change.

#include <JuceHeader.h>

#include <array>
#include <cstdint>
#include <forward_list>
#include <set>
#include <utility>
#include <vector>

// Names of the note divisions, indexed by BWNoteLength. The even indexes 2 to
// 10 are the triplets; 7 ("1/16") is the default quantization. The delay's
// synchronised rates use the same indexes.
inline const juce::StringArray noteDivisionNames { "1/1",  "1/2",  "1/2T",  "1/4",  "1/4T",  "1/8",
                                                   "1/8T", "1/16", "1/16T", "1/32", "1/32T", "1/64" };

// Ranges the randomisers draw from, one row per complexity step, each row an
// inclusive (minimum, maximum). A row whose ends are equal gives its value
// without a draw. The tables differ in length on purpose.
namespace randomRangeTables
{
using Row = std::pair<int32_t, int32_t>;
using Table = std::vector<Row>;

// Steps lane: how many steps to switch on.
inline const Table stepCountRanges { { 0, 0 }, { 0, 2 },  { 0, 3 },  { 1, 3 },  { 1, 5 }, { 2, 6 },
                                     { 2, 8 }, { 3, 10 }, { 3, 12 }, { 5, 15 }, { 6, 16 } };
// Density lane: density value 0 to 5.
inline const Table densityRanges { { 0, 0 }, { 0, 1 }, { 0, 3 }, { 0, 4 }, { 0, 5 }, { 0, 5 }, { 0, 5 }, { 0, 5 } };
// Pitch lane: MIDI note number. The fourth row really stops at 84.
inline const Table pitchRanges { { 60, 60 }, { 48, 72 }, { 36, 84 }, { 24, 84 }, { 12, 96 }, { 0, 127 } };
// Volume lane: step volume 0 to 127.
inline const Table volumeRanges { { 100, 100 }, { 80, 100 }, { 70, 105 }, { 70, 110 }, { 60, 120 },
                                  { 40, 120 },  { 20, 125 }, { 10, 125 }, { 0, 127 } };
// Pan lane: step pan -50 to 50.
inline const Table panRanges { { 0, 0 },    { -5, 5 },   { -10, 10 }, { -15, 15 }, { -20, 20 }, { -25, 25 },
                               { -30, 30 }, { -35, 35 }, { -40, 40 }, { -45, 45 }, { -50, 50 } };
} // namespace randomRangeTables

using randomRangeTables::stepCountRanges;
using randomRangeTables::densityRanges;
using randomRangeTables::pitchRanges;
using randomRangeTables::volumeRanges;
using randomRangeTables::panRanges;

// One scale: its pitch classes as semitone offsets 0 to 11 above the root, and
// the id stored with the dice settings.
struct ScaleDefinition
{
    juce::String name;
    std::set<uint8_t> semitones;
    uint16_t id = 0;
};

inline constexpr int numScales = 67;

// Every scale in id order; entry i has id i + 1. Names and sets are kept as
// shipped ("Six-Tone Symetrical", "Major 6th" with 8, "Phrygian Dominant" without 10).
inline const std::vector<ScaleDefinition> scaleDefinitions {
    { "Chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 1 },
    { "Blues", { 0, 3, 5, 6, 7, 10 }, 2 },
    { "Major", { 0, 2, 4, 5, 7, 9, 11 }, 3 },
    { "Minor", { 0, 2, 3, 5, 7, 8, 10 }, 4 },
    { "Dorian", { 0, 2, 3, 5, 7, 9, 10 }, 5 },
    { "Mixolydian", { 0, 2, 4, 5, 7, 9, 10 }, 6 },
    { "Phrygian", { 0, 1, 3, 5, 7, 8, 10 }, 7 },
    { "Lydian", { 0, 2, 4, 6, 7, 9, 11 }, 8 },
    { "Locrian", { 0, 1, 3, 5, 6, 8, 10 }, 9 },
    { "Harmonic Minor", { 0, 2, 3, 5, 7, 8, 11 }, 10 },
    { "Melodic Minor", { 0, 2, 3, 5, 7, 9, 11 }, 11 },
    { "Pentatonic Neutral", { 0, 2, 5, 7, 10 }, 12 },
    { "Pentatonic Minor", { 0, 3, 5, 7, 10 }, 13 },
    { "Pentatonic Major", { 0, 2, 4, 7, 9 }, 14 },
    { "Dim Half", { 0, 1, 3, 4, 6, 7, 10 }, 15 },
    { "Dim Whole", { 0, 2, 3, 5, 6, 8, 9, 11 }, 16 },
    { "Augmented", { 0, 3, 4, 6, 8, 11 }, 17 },
    { "Roumanian Minor", { 0, 2, 3, 6, 7, 9, 10 }, 18 },
    { "Spanish - Gypsy", { 0, 1, 4, 5, 7, 8, 10 }, 19 },
    { "Diatonic", { 0, 2, 4, 5, 7, 9 }, 20 },
    { "Double Harmonic", { 0, 1, 4, 5, 7, 8, 10 }, 21 },
    { "Eight-Tone Spanish", { 0, 1, 3, 4, 5, 6, 8, 10 }, 22 },
    { "Enigmatic", { 0, 1, 4, 6, 8, 10, 11 }, 23 },
    { "Algerian", { 0, 2, 3, 5, 6, 7, 8, 11 }, 24 },
    { "Arabian A", { 0, 2, 3, 5, 6, 8, 9, 11 }, 25 },
    { "Arabian B", { 0, 2, 4, 5, 6, 8, 10 }, 26 },
    { "Balinese", { 0, 1, 3, 7, 8 }, 27 },
    { "Byzantine", { 0, 1, 4, 5, 7, 8, 11 }, 28 },
    { "Chinese", { 0, 4, 6, 7, 11 }, 29 },
    { "Egyptian", { 0, 2, 5, 7, 10 }, 30 },
    { "Hindu", { 0, 2, 4, 5, 7, 8, 10 }, 31 },
    { "Hirajoshi", { 0, 2, 3, 7, 8 }, 32 },
    { "Hungarian Gypsy", { 0, 2, 3, 6, 7, 8, 11 }, 33 },
    { "H.Gypsy - Persian", { 0, 1, 4, 5, 7, 8, 11 }, 34 },
    { "Japanese A", { 0, 1, 5, 7, 8 }, 35 },
    { "Japanese B", { 0, 2, 5, 7, 8 }, 36 },
    { "Persian", { 0, 1, 4, 5, 6, 8, 11 }, 37 },
    { "Prometheus", { 0, 2, 4, 6, 9, 10 }, 38 },
    { "Six-Tone Symetrical", { 0, 1, 4, 5, 8, 9 }, 39 },
    { "Super Locrian", { 0, 1, 3, 4, 6, 8, 10 }, 40 },
    { "Wholetone", { 0, 2, 4, 6, 8, 10 }, 41 },
    { "Major triad", { 0, 4, 7 }, 42 },
    { "Minor triad", { 0, 3, 7 }, 43 },
    { "Major 7th", { 0, 4, 7, 11 }, 44 },
    { "Minor 7th", { 0, 3, 7, 10 }, 45 },
    { "Major Dominant", { 0, 4, 7, 10 }, 46 },
    { "Minor Major 7th", { 0, 3, 7, 11 }, 47 },
    { "Diminished", { 0, 3, 6, 9 }, 48 },
    { "Half Diminished", { 0, 3, 6, 10 }, 49 },
    { "Major 6th", { 0, 4, 7, 8 }, 50 },
    { "Minor 6th", { 0, 3, 7, 8 }, 51 },
    { "Major 9th", { 0, 2, 4, 7, 11 }, 52 },
    { "Minor 9th", { 0, 2, 3, 7, 10 }, 53 },
    { "Major Add 9", { 0, 2, 4, 7 }, 54 },
    { "Minor Add 9", { 0, 2, 3, 7 }, 55 },
    { "Major Augmented", { 0, 4, 8, 11 }, 56 },
    { "Minor Augmented", { 0, 3, 8, 10 }, 57 },
    { "Phrygian Dominant", { 0, 1, 4, 5, 7, 8 }, 58 },
    { "Hexatonic", { 0, 2, 4, 6, 8, 10 }, 59 },
    { "Tritone", { 0, 1, 4, 6, 7, 10 }, 60 },
    { "Two-Semitone Tritone", { 0, 1, 2, 6, 7, 8 }, 61 },
    { "Ultraphrygian", { 0, 1, 3, 4, 7, 8, 9 }, 62 },
    { "Kung", { 0, 2, 4, 6, 9 }, 63 },
    { "Raga Chitthakarshini", { 0, 1, 3, 5, 8 }, 64 },
    { "Mixolimic", { 0, 3, 5, 8, 11 }, 65 },
    { "Phradimic", { 0, 2, 3, 5, 8, 10 }, 66 },
    { "Epacrian", { 0, 3, 5, 7, 8, 9, 10 }, 67 },
};

// The scale of a new or reset dice setting: "Chromatic".
inline const ScaleDefinition defaultScale = scaleDefinitions.front();

// The scale with the given id, or nullptr when no scale has it.
inline const ScaleDefinition* findScaleById (uint16_t id) noexcept
{
    if (id >= 1 && id <= scaleDefinitions.size() && scaleDefinitions[id - 1u].id == id)
        return &scaleDefinitions[id - 1u];
    return nullptr;
}

// Index s (0 to 11) is the sharp name of pitch class s; index 12 + s (s 0 to
// 10) its flat name, empty where the pitch class has none. B has no flat entry.
inline const juce::StringArray noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
                                           "",  "Db", "",  "Eb", "",  "",  "Gb", "",  "Ab", "",  "Bb" };

// Lane names, indexed by BWSequencerMode.
inline const juce::StringArray laneNames { "STEPS", "DENSITY", "PITCH", "VOLUME", "PAN" };

// The eight track indexes in ascending order; code that visits every track iterates this.
inline const std::forward_list<uint8_t> trackIndexList { 0, 1, 2, 3, 4, 5, 6, 7 };
