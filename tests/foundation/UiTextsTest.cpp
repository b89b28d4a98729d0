/*
 * These tests pin down the fixed text and command tables that the interface and the MIDI mapping
 * depend on. Texts are compared by position and by named constant, and lane texts are rebuilt from
 * a lane name and a control name. The MIDI commands are compared with a full literal list of ids
 * and names in table order. Later tests look up positions from ids, then take lane and track ids
 * apart and put them together again. Adding, moving or renaming an entry therefore means changing
 * the expectations here as well.
 */
#include "foundation/BWMidiCommands.h"
#include "foundation/BWUiTexts.h"

#include <gtest/gtest.h>

#include <set>

TEST (UiTexts, HoldsTheShippedTextsInOrder)
{
    ASSERT_EQ (uiTexts::inOrder.size(), 105u);
    for (const auto* text : uiTexts::inOrder)
        ASSERT_NE (text, nullptr);

    // A sample by position, with the odd spellings and blanks kept.
    struct Case
    {
        // Counts from 1, unlike the index into inOrder.
        size_t position;
        const char* text;
    };
    const Case cases[] = {
        { 1,
          "Enable or Disable the A.I.Randomization.While disabled Tamborix will generate patterns randomly and when enabled Tamborix will generate Patterns based on your selected genres(up to 3)" },
        { 6, "Undo" },
        { 10, "Quantization" },
        { 18,
          "With these controls you can choose what Tamborix will generate for you next . A new pattern, a new set of sounds, or a pattern + sounds.This can be combined with our A.I.mode." },
        { 19,
          "This randomizes all setting for the selected tab. The amount of randomization by default is determied by the main complexity slider, or can be set to custom value(s) from the controls inside the tab" },
        { 30,
          "Here you can configure the MIDI mapping for importing MIDI files into the Tamborix sequencer. Assign each note from your MIDI file to its corresponding track in Tamborix. This mapping will be applied to all imported MIDI files until you modify this configuraiton." },
        { 31, "Next Preset" },
        { 57, "Infinity On / Off" },
        { 60, "Quantization" },
        { 81, "FX Panel Button" },
        { 82, "Select Track " },
        { 88, "Volume Master " },
        { 89, "Pan Track " },
        { 105, "Performance Retrigger" },
    };
    // Position 6, for example, reads inOrder[5] and expects "Undo". The entries are pointers, so
    // they are dereferenced to compare the text itself.
    for (const auto& c : cases)
        EXPECT_EQ (*uiTexts::inOrder[c.position - 1], juce::String (c.text)) << "entry " << c.position;

    EXPECT_EQ (uiTexts::shiftLeft, "Shift Left");
    EXPECT_EQ (uiTexts::shiftRight, "Shift Right");
    EXPECT_EQ (uiTexts::lockTrack, "Lock Track");
    EXPECT_EQ (uiTexts::lockTrackPrefix, "Lock Track ");
    // Positions 10 and 60 hold the same word, "Quantization", so comparing text could not tell the
    // two constants apart. Comparing addresses shows that each constant is the very object listed:
    // index 59 for position 60 and index 9 for position 10.
    EXPECT_EQ (&uiTexts::quantization, uiTexts::inOrder[59]);
    EXPECT_EQ (&uiTexts::quantizationTooltip, uiTexts::inOrder[9]);
}

TEST (UiTexts, LaneControlTable)
{
    const char* lanes[] = { "Steps", "Density", "Pitch", "Volume", "Pan" };
    const char* controls[] = { "Dice", "Reset", "Active", "Editor", "Bypass" };
    for (int lane = 0; lane < 5; ++lane)
    {
        // Stops before the bypass column, because not every lane has a bypass text. The other
        // columns follow one pattern: lane 0 with column 0 must give "Steps Dice".
        for (int column = 0; column < (int) laneControl::Column::bypass; ++column)
            EXPECT_EQ (laneControlTexts[(size_t) lane][(size_t) column],
                       juce::String (lanes[lane]) + " " + controls[column]);

        // Only Density (1) and Pan (4) have a bypass. For the other three lanes the lookup has to
        // return an empty string, not a text such as "Pitch Bypass".
        const bool hasBypass = lane == 1 || lane == 4;
        EXPECT_EQ (laneControlText ((size_t) lane, laneControl::Column::bypass),
                   hasBypass ? juce::String (lanes[lane]) + " Bypass" : juce::String());
    }
}

// The stored MIDI-learn mappings are read back by position in this table.
TEST (MidiCommands, IdsNamesAndOrderAreFixed)
{
    struct Expected
    {
        int id;
        const char* name;
    };
    // The order is table order, not id order: ids 11, 208 and 209 come last, after 901. A position
    // can therefore not be worked out from an id, and sorting this list by id would shift the
    // entries that stored mappings refer to.
    const Expected expected[] = { { 0, "Global Dice" },
                                  { 1, "Infinity On / Off" },
                                  { 2, "Infinity Step" },
                                  { 3, "Reset All" },
                                  { 4, "Dice Remix Mode" },
                                  { 5, "Dice Random Mode" },
                                  { 6, "Mixer" },
                                  { 7, "Temporarily Random" },
                                  { 8, "Change performance mode" },
                                  { 9, "Lock" },
                                  { 10, "Reset Lock" },
                                  { 20, "Steps Editor" },
                                  { 21, "Density Editor" },
                                  { 22, "Pitch Editor" },
                                  { 23, "Flam Editor" },
                                  { 24, "Volume Editor" },
                                  { 25, "Pan Editor" },
                                  { 30, "Steps Dice" },
                                  { 31, "Steps Active" },
                                  { 32, "Steps Reset" },
                                  { 40, "Density Dice" },
                                  { 41, "Density Active" },
                                  { 42, "Density Reset" },
                                  { 50, "Pitch Dice" },
                                  { 51, "Pitch Active" },
                                  { 52, "Pitch Reset" },
                                  { 60, "Volume Dice" },
                                  { 61, "Volume Active" },
                                  { 62, "Volume Reset" },
                                  { 70, "Pan Dice" },
                                  { 71, "Pan Active" },
                                  { 72, "Pan Reset" },
                                  { 200, "Select All Tracks" },
                                  { 201, "Random Sample" },
                                  { 202, "Sample Editor" },
                                  { 203, "Quantization" },
                                  { 204, "Shift Left" },
                                  { 205, "Shift Right" },
                                  { 206, "Track Delay" },
                                  { 207, "Shuffle" },
                                  { 290, "First Step" },
                                  { 291, "Last Step" },
                                  { 300, "Select Track 1" },
                                  { 301, "Select Track 2" },
                                  { 302, "Select Track 3" },
                                  { 303, "Select Track 4" },
                                  { 304, "Select Track 5" },
                                  { 305, "Select Track 6" },
                                  { 306, "Select Track 7" },
                                  { 307, "Select Track 8" },
                                  { 310, "Track Solo 1" },
                                  { 311, "Track Solo 2" },
                                  { 312, "Track Solo 3" },
                                  { 313, "Track Solo 4" },
                                  { 314, "Track Solo 5" },
                                  { 315, "Track Solo 6" },
                                  { 316, "Track Solo 7" },
                                  { 317, "Track Solo 8" },
                                  { 320, "Track Mute 1" },
                                  { 321, "Track Mute 2" },
                                  { 322, "Track Mute 3" },
                                  { 323, "Track Mute 4" },
                                  { 324, "Track Mute 5" },
                                  { 325, "Track Mute 6" },
                                  { 326, "Track Mute 7" },
                                  { 327, "Track Mute 8" },
                                  { 330, "Lock Track 1" },
                                  { 331, "Lock Track 2" },
                                  { 332, "Lock Track 3" },
                                  { 333, "Lock Track 4" },
                                  { 334, "Lock Track 5" },
                                  { 335, "Lock Track 6" },
                                  { 336, "Lock Track 7" },
                                  { 337, "Lock Track 8" },
                                  { 340, "Erase Track 1" },
                                  { 341, "Erase Track 2" },
                                  { 342, "Erase Track 3" },
                                  { 343, "Erase Track 4" },
                                  { 344, "Erase Track 5" },
                                  { 345, "Erase Track 6" },
                                  { 346, "Erase Track 7" },
                                  { 347, "Erase Track 8" },
                                  { 600, "Pan Track 1" },
                                  { 601, "Pan Track 2" },
                                  { 602, "Pan Track 3" },
                                  { 603, "Pan Track 4" },
                                  { 604, "Pan Track 5" },
                                  { 605, "Pan Track 6" },
                                  { 606, "Pan Track 7" },
                                  { 607, "Pan Track 8" },
                                  { 610, "Volume Track 1" },
                                  { 611, "Volume Track 2" },
                                  { 612, "Volume Track 3" },
                                  { 613, "Volume Track 4" },
                                  { 614, "Volume Track 5" },
                                  { 615, "Volume Track 6" },
                                  { 616, "Volume Track 7" },
                                  { 617, "Volume Track 8" },
                                  { 620, "Volume Master " },
                                  { 630, "Reset Mixer" },
                                  { 700, "Start Sample" },
                                  { 701, "End Sample" },
                                  { 702, "Filter Active" },
                                  { 703, "Filter Frequency" },
                                  { 704, "Filter Resonance" },
                                  { 705, "Filter Type LP" },
                                  { 706, "Filter Type BP" },
                                  { 707, "Filter Type HP" },
                                  { 800, "Cue Hold" },
                                  { 801, "Solo Hold" },
                                  { 802, "Snapshot Generate" },
                                  { 803, "Snapshot Clear All" },
                                  { 804, "Snapshot Hold" },
                                  { 805, "Performance Quantization" },
                                  { 900, "Next Preset" },
                                  { 901, "Previous Preset" },
                                  { 11, "Complexity" },
                                  { 208, "Transpose Pitch Down" },
                                  { 209, "Transpose Pitch Up" }

    };
    // Both sizes are asserted before the loop, because it runs over midiCommands and uses the same
    // index in expected. A longer table would otherwise read past the end of the array.
    ASSERT_EQ (std::size (expected), 119u);
    ASSERT_EQ (midiCommands.size(), 119u);
    for (size_t i = 0; i < midiCommands.size(); ++i)
    {
        EXPECT_EQ ((int) midiCommands[i].id, expected[i].id) << "entry " << i;
        EXPECT_EQ (midiCommands[i].name, juce::String (expected[i].name)) << "entry " << i;
    }

    // insert() returns false in second when the id is already in the set, so a repeated id is
    // reported by its number. Lookups by id need this, since a second entry with the same id could
    // not be told from the first.
    std::set<uint16_t> ids;
    for (const auto& command : midiCommands)
        EXPECT_TRUE (ids.insert ((uint16_t) command.id).second) << "duplicate id " << (int) command.id;

    EXPECT_EQ (midiCommands.front().name, "Global Dice");
    EXPECT_EQ (midiCommands.back().id, BWMidiCommandId::transposeUp);
    // Track indexes count from 0 while the names count from 1: index 3 gives id 303, which is
    // "Select Track 4".
    EXPECT_EQ (midiCommands[(size_t) midiCommandIndexOf (trackCommand (BWMidiCommandId::selectTrack, 3))].name,
               "Select Track 4");
    // The trailing blank belongs to the stored name.
    EXPECT_EQ (midiCommands[(size_t) midiCommandIndexOf (BWMidiCommandId::masterVolume)].name, "Volume Master ");
}

TEST (MidiCommands, IndexLookup)
{
    EXPECT_EQ (midiCommandIndexOf (BWMidiCommandId::globalDice), 0);
    // Id 11 sits at index 116, the first of the three entries that follow id 901, which shows that
    // the lookup searches by id and does not use the id as an index.
    EXPECT_EQ (midiCommandIndexOf (BWMidiCommandId::complexity), 116);
    EXPECT_EQ (midiCommandIndexOf (BWMidiCommandId::transposeUp), 118);
    // Ids that are not in the table give -1. Here 12 falls in the gap between 11 and 20, and 65535
    // is the largest value that 16 bits can hold. Callers have to test for -1 before they index
    // the table, since a cast to size_t would turn it into a huge index.
    EXPECT_EQ (midiCommandIndexOf ((BWMidiCommandId) 12), -1);
    EXPECT_EQ (midiCommandIndexOf ((BWMidiCommandId) 65535), -1);
}

// The dispatch reads a lane's or a track's command back into its parts: every
// command of the table splits into the parts it was made of, and no other does.
TEST (MidiCommands, LaneAndTrackCommandsSplitIntoTheirParts)
{
    // The totals keep the loop from passing without checking anything: if the split functions
    // returned nothing for every command, the checks inside the ifs would not run at all.
    int lanes = 0, perTrack = 0;
    for (const auto& command : midiCommands)
    {
        const int id = (int) command.id;
        if (const auto lane = splitLaneCommand (command.id))
        {
            ++lanes;
            // Splitting and joining must be exact inverses, so the parts have to rebuild the same
            // id.
            EXPECT_EQ (laneCommand (lane->lane, lane->what), command.id) << id;
            // The names guard the ranges from the other side. "Steps Editor" (20) starts with a
            // lane name too, but it is not a lane command, and it would fail here if the split
            // accepted it.
            EXPECT_TRUE (command.name.endsWith ("Dice") || command.name.endsWith ("Active")
                         || command.name.endsWith ("Reset"))
                << id;
        }
        if (const auto track = splitTrackCommand (command.id))
        {
            ++perTrack;
            EXPECT_EQ (trackCommand (track->group, track->trackIndex), command.id) << id;
            // The index counts from 0 and the number in the name from 1, so id 617 must split into
            // index 7 to match "Volume Track 8".
            EXPECT_TRUE (command.name.endsWith (juce::String (track->trackIndex + 1))) << id;
            // A command belongs to a lane or to a track, never to both, so the order in which a
            // dispatcher tries the two splits does not matter.
            EXPECT_FALSE (splitLaneCommand (command.id).has_value()) << id;
        }
    }
    // Five lanes with three commands each: ids 30 to 32, 40 to 42, 50 to 52, 60 to 62 and 70 to
    // 72.
    EXPECT_EQ (lanes, 15);
    // Seven groups of eight tracks, starting at ids 300, 310, 320, 330, 340, 600 and 610.
    EXPECT_EQ (perTrack, 7 * 8);

    // Ids between the groups belong to none.
    for (int id : { 23, 29, 33, 39, 73, 299, 308, 309, 348, 608, 618, 620 })
    {
        // The ids lie mostly just outside a range, where an off-by-one would show: 29 and 33
        // enclose the first lane's 30 to 32, and 308 and 309 fill the gap between the tracks of
        // 300 and 310. 23 and 620 are real commands ("Flam Editor" and "Volume Master ") that
        // still have no lane or track part.
        EXPECT_FALSE (splitLaneCommand ((BWMidiCommandId) id).has_value()) << id;
        EXPECT_FALSE (splitTrackCommand ((BWMidiCommandId) id).has_value()) << id;
    }
}
