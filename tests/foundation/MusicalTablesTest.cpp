/*
 * Holds the musical lookup tables to fixed contents and a fixed order, since other code reaches
 * their entries by position or by id. Short tables are compared whole; the scales get a structural
 * check on every entry and an exact check on a sample. A failure here means that an index or id
 * now leads to something else, even if the table still looks sensible.
 */
#include "foundation/BWMusicalTables.h"

#include <gtest/gtest.h>

#include <iterator>

using randomRangeTables::Table;

TEST (MusicalTables, NoteDivisionNames)
{
    const juce::StringArray expected { "1/1",  "1/2",  "1/2T",  "1/4",  "1/4T",  "1/8",
                                       "1/8T", "1/16", "1/16T", "1/32", "1/32T", "1/64" };
    EXPECT_EQ (noteDivisionNames, expected);
    // The plain divisions from "1/2" on sit at odd indexes with their T forms between them, so
    // "1/16", the fourth of them, is at 1 + 2 * 3 = 7.
    EXPECT_EQ (noteDivisionNames[7], "1/16");
    EXPECT_EQ (noteDivisionNames[11], "1/64");
}

// The generators pick rows by level from these; a wrong row changes every pattern.
TEST (MusicalTables, RandomRangeTablesRowForRow)
{
    struct Case
    {
        const char* name;
        const Table& table;
        Table expected;
    };
    // The tables differ in length: 11 rows for steps and pan, 8 for density, 6 for pitch and 9 for
    // volume, so a level valid for one may lie past the end of another. Row 0 has equal bounds in
    // each, which leaves no spread, and later rows never narrow. Pan row n is -5n to 5n, so row 3
    // is -15 to 15.
    const Case cases[] = {
        { "steps",
          stepCountRanges,
          { { 0, 0 },
            { 0, 2 },
            { 0, 3 },
            { 1, 3 },
            { 1, 5 },
            { 2, 6 },
            { 2, 8 },
            { 3, 10 },
            { 3, 12 },
            { 5, 15 },
            { 6, 16 } } },
        { "density",
          densityRanges,
          { { 0, 0 }, { 0, 1 }, { 0, 3 }, { 0, 4 }, { 0, 5 }, { 0, 5 }, { 0, 5 }, { 0, 5 } } },
        { "pitch", pitchRanges, { { 60, 60 }, { 48, 72 }, { 36, 84 }, { 24, 84 }, { 12, 96 }, { 0, 127 } } },
        { "volume",
          volumeRanges,
          { { 100, 100 },
            { 80, 100 },
            { 70, 105 },
            { 70, 110 },
            { 60, 120 },
            { 40, 120 },
            { 20, 125 },
            { 10, 125 },
            { 0, 127 } } },
        { "pan",
          panRanges,
          { { 0, 0 },
            { -5, 5 },
            { -10, 10 },
            { -15, 15 },
            { -20, 20 },
            { -25, 25 },
            { -30, 30 },
            { -35, 35 },
            { -40, 40 },
            { -45, 45 },
            { -50, 50 } } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.table, c.expected) << c.name;
        for (const auto& [lo, hi] : c.table)
            EXPECT_LE (lo, hi) << c.name;
    }
    // The unqualified name has to be the very same object, not a copy that could come to differ.
    EXPECT_EQ (&randomRangeTables::pitchRanges, &pitchRanges);
}

TEST (MusicalTables, ScalesInIdOrder)
{
    ASSERT_EQ (scaleDefinitions.size(), 67u);
    for (size_t i = 0; i < scaleDefinitions.size(); ++i)
    {
        const auto& scale = scaleDefinitions[i];
        // Ids start at 1 and have no gaps, so id 42 sits at index 41; a scale inserted in the
        // middle would renumber those after it.
        EXPECT_EQ (scale.id, i + 1);
        EXPECT_FALSE (scale.semitones.empty());
        // The set is ordered, so its first element is the lowest semitone and its last the
        // highest; together the two checks keep a scale within one octave, 0 to 11.
        EXPECT_EQ (*scale.semitones.begin(), 0) << scale.name; // every scale holds its root
        EXPECT_LE (*scale.semitones.rbegin(), 11) << scale.name;
    }

    struct Case
    {
        uint16_t id;
        const char* name;
        std::set<uint8_t> semitones;
    };
    const Case cases[] = {
        { 1, "Chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { 2, "Blues", { 0, 3, 5, 6, 7, 10 } },
        { 6, "Mixolydian", { 0, 2, 4, 5, 7, 9, 10 } },
        { 19, "Spanish - Gypsy", { 0, 1, 4, 5, 7, 8, 10 } },
        { 34, "H.Gypsy - Persian", { 0, 1, 4, 5, 7, 8, 11 } },
        { 39, "Six-Tone Symetrical", { 0, 1, 4, 5, 8, 9 } },
        { 42, "Major triad", { 0, 4, 7 } },
        { 50, "Major 6th", { 0, 4, 7, 8 } },
        { 58, "Phrygian Dominant", { 0, 1, 4, 5, 7, 8 } },
        { 64, "Raga Chitthakarshini", { 0, 1, 3, 5, 8 } },
        { 67, "Epacrian", { 0, 3, 5, 7, 8, 9, 10 } },
    };
    for (const auto& c : cases)
    {
        const auto* scale = findScaleById (c.id);
        // Stops the test on a missing scale, because the next lines dereference the pointer.
        ASSERT_NE (scale, nullptr) << c.id;
        EXPECT_EQ (scale->name, juce::String (c.name));
        EXPECT_EQ (scale->semitones, c.semitones) << c.name;
    }

    // Ids just below and just above the valid range, and the largest 16-bit value, give null, so
    // callers must check the result.
    EXPECT_EQ (findScaleById (0), nullptr);
    EXPECT_EQ (findScaleById (68), nullptr);
    EXPECT_EQ (findScaleById (65535), nullptr);

    EXPECT_EQ (defaultScale.id, 1);
    EXPECT_EQ (defaultScale.name, "Chromatic");
    EXPECT_EQ (defaultScale.semitones.size(), 12u);
}

TEST (MusicalTables, NoteNamesLaneNamesAndTrackIndexes)
{
    // Twelve sharp names are followed by eleven flat ones. Semitone 3 is "D#" at index 3 and "Eb"
    // at 12 + 3 = 15.
    ASSERT_EQ (noteNames.size(), 23);
    const char* sharps[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Semitones without a flat name keep an empty slot, so that the offset of 12 holds; the list
    // ends at "Bb", index 22, as B needs no slot.
    const char* flats[] = { "", "Db", "", "Eb", "", "", "Gb", "", "Ab", "", "Bb" };
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ (noteNames[s], juce::String (sharps[s]));
    for (int s = 0; s < 11; ++s)
        EXPECT_EQ (noteNames[12 + s], juce::String (flats[s]));

    EXPECT_EQ (laneNames, juce::StringArray ({ "STEPS", "DENSITY", "PITCH", "VOLUME", "PAN" }));

    // Copied into a vector so that the order and the number of entries are checked in one
    // comparison.
    std::vector<uint8_t> tracks (trackIndexList.begin(), trackIndexList.end());
    EXPECT_EQ (tracks, (std::vector<uint8_t> { 0, 1, 2, 3, 4, 5, 6, 7 }));
}
