/*
 * Compares the palette, the track colour tables and the two shade functions with ARGB values
 * written out as literals, so a changed colour fails here whatever draws with it. Each test loops
 * over a local table of cases with non-fatal checks, so one run reports each row that differs. The
 * tests share no state and can run in any order.
 */
#include "ui/kit/BWColours.h"
#include "ui/kit/BWShades.h"

#include <gtest/gtest.h>

#include <ios>

TEST (Colours, PaletteEntries)
{
    using namespace uiColourPalette;
    struct Case
    {
        const juce::Colour& colour;
        juce::uint32 argb;
    };
    const Case cases[] = {
        { pinkAccent, 0xffff6e81 },       { darkPinkAccent, 0xff6c495f }, { buttonPink, 0xffff6e81 },
        { slateGrey, 0xff585c72 },        { lavenderGrey, 0xff9398b7 },   { slateBlue, 0xff5a5c7c },
        { panelDark, 0xff3b3c53 },        { steelGrey, 0xff858aab },      { keyboardPink, 0xffff6e81 },
        { keyboardDarkPink, 0xff6c495f }, { shadowBlack, 0x80000000 },    { fieldDark, 0xff343548 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.colour.getARGB(), c.argb) << std::hex << c.argb;
    // The top byte 0x80 is 128: this is the one entry in the list that is not opaque.
    EXPECT_EQ (shadowBlack.getAlpha(), 128);
}

TEST (Colours, TrackColourTables)
{
    struct Case
    {
        const char* name;
        const TrackColourTable& table;
        // These sit at indices 2 to 9 of the table under test: tracks[0] is compared with
        // table[2], tracks[7] with table[9].
        std::array<juce::uint32, 8> tracks;
    };
    // The contrast row is white except at indices 4, 5 and 6, where it repeats the values of the
    // dark row; a change to those dark entries has to be made in both.
    const Case cases[] = {
        { "trackColours",
          trackColours,
          { 0xffdb5288, 0xffffa374, 0xfff8f47c, 0xff74ffac, 0xff5cffe8, 0xff8bc5ff, 0xff9f92ff, 0xffd86ce4 } },
        { "trackColoursSoft",
          trackColoursSoft,
          { 0xff974168, 0xff926454, 0xff8f8d58, 0xff4d9270, 0xff41928e, 0xff587599, 0xff625c99, 0xff7f498c } },
        { "trackColoursMid",
          trackColoursMid,
          { 0xff7f5176, 0xff8c6d6f, 0xff898972, 0xff5b8d82, 0xff538d97, 0xff63799f, 0xff6a679f, 0xff7e5a96 } },
        { "trackColoursDim",
          trackColoursDim,
          { 0xff5b405e, 0xff62515a, 0xff61615b, 0xff466365, 0xff426371, 0xff4b5775, 0xff4f4d75, 0xff5a4670 } },
        { "trackColoursDark",
          trackColoursDark,
          { 0xff533048, 0xff5c4543, 0xff5a5945, 0xff395c51, 0xff335c60, 0xff3f4d66, 0xff444066, 0xff52375f } },
        { "trackContrastColours",
          trackContrastColours,
          { 0xffffffff, 0xffffffff, 0xff5a5945, 0xff395c51, 0xff335c60, 0xffffffff, 0xffffffff, 0xffffffff } },
    };
    for (const auto& c : cases)
    {
        // Indices 0 and 1 hold the same black and pink in each table, so the rows leave them out.
        EXPECT_EQ (c.table[0].getARGB(), 0xff000000u) << c.name;
        EXPECT_EQ (c.table[1].getARGB(), 0xffff6e81u) << c.name;
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ (c.table[i + 2].getARGB(), c.tracks[i]) << c.name << " index " << i + 2;
    }

    // The views' other names are the same tables, not copies.
    EXPECT_EQ (&trackColoursMuted, &trackColoursDim);
    // Addresses are compared because a copy with equal entries would pass any check of values.
    EXPECT_EQ (&trackColoursMedium, &trackColoursSoft);
    EXPECT_EQ (&trackTextColours, &trackContrastColours);
    EXPECT_EQ (&performanceKeyColours, &trackColoursMid);
}

// Worked by hand: whole channels, truncated, alpha kept (the views' pixels are
// these numbers, so a shade computed in another way shows up in their pictures).
TEST (Colours, ShadesAreWholeChannelsTruncatedWithTheAlphaKept)
{
    struct Case
    {
        const char* name;
        juce::Colour shaded;
        juce::uint32 argb;
    };
    // Truncation acts differently in the two directions. A darker channel loses its fraction: in
    // the 5 / 7 row, 95 gives 67.86 and so 67. A lighter one truncates its distance to 255, which
    // moves the result up: in the last row 20 is 235 away, 223.8 becomes 223, and 255 - 223 is 32.
    const Case cases[] = {
        // 48, 58, 75 -> 32, 38, 50; 2 / 3 of 1 is 0.
        { "two thirds", shadeDarker (juce::Colour (0x80303a4b), 2, 3), 0x80202632 },
        { "two thirds of the ends", shadeDarker (juce::Colour (0xff0001ff), 2, 3), 0xff0000aa },
        { "five sevenths", shadeDarker (juce::Colour (0xff6c495f), 5, 7), 0xff4d3443 },
        // 255 - (int) (255 * 0.8) = 51; 100 -> 255 - 124; 254 keeps 0.8 of 1, which is 0.
        { "four fifths of the distance", shadeLighter (juce::Colour (0x400064fe), 0.8), 0x403383ff },
        // 255 - (int) (255 / 1.1) = 24; 245 -> 255 - (int) 9.09 = 246.
        { "one in 1.1", shadeLighter (juce::Colour (0xff00f5ff), 1.0 / 1.1), 0xff18f6ff },
        { "nearly all", shadeLighter (juce::Colour (0xff000a14), 0.952381), 0xff0d1620 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.shaded.getARGB(), c.argb) << c.name << std::hex << ": " << c.shaded.getARGB();
}
