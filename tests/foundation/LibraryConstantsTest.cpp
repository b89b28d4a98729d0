#include "foundation/BWConstants.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (LibraryConstants, PackAndPresetNames)
{
    using namespace packConstants;
    EXPECT_EQ (packExtension, "txpack");
    EXPECT_EQ (factorySoundsetName, "Tamborix 4 - Factory Soundset");
    EXPECT_EQ (presetExtension, ".bwp");
    EXPECT_EQ (emptyPresetName, "Empty");
    EXPECT_EQ (legacyIdentifier, "Brindlewood.Tamborix3");
    EXPECT_EQ (legacyPresetTag, "Brindlewood.Tamborix3_Preset");
    EXPECT_EQ (legacyPackTag, "Brindlewood.Tamborix3_Pack");

    // The downloaded pack file lies directly in the application data folder.
    const auto packFile = appDataFolder.getChildFile (factorySoundsetName + "." + packExtension);
    EXPECT_EQ (packFile.getFileName(), "Tamborix 4 - Factory Soundset.txpack");
    EXPECT_EQ (packFile.getParentDirectory(), appDataFolder.get());
}

// Genre bytes are stored in presets: the index of every name is fixed.
TEST (LibraryConstants, GenreNamesByStoredByte)
{
    ASSERT_EQ (genreNames.size(), numGenres);
    ASSERT_EQ (genreNames.size(), 68);
    struct Case
    {
        int index;
        const char* name;
    };
    const Case cases[] = { { 0, "-" },      { 1, "Afro" },         { 4, "Balkan Music" }, { 18, "Dubstep" },
                           { 19, "Disco" }, { 22, "Drum & Bass" }, { 37, "Hip Hop" },     { 45, "Lo-Fi" },
                           { 54, "R&B" },   { 64, "Trip Hop" },    { 67, "World" } };
    for (const auto& c : cases)
        EXPECT_EQ (genreNames[c.index], juce::String (c.name)) << c.index;

    // No duplicates: a tag byte names one genre.
    auto sorted = genreNames;
    sorted.removeDuplicates (false);
    EXPECT_EQ (sorted.size(), genreNames.size());
}

TEST (LibraryConstants, DefaultTrackIcons)
{
    const char* expected[] = { "nounbassdrum1201764",           "nounsnare1917617", "nounhihatcymbal393108",
                               "nounhihatcymbal393108",         "noundrum886859",   "nountambourine2600570",
                               "nounmusicsoundwaveline1309232", "nounspark667684" };
    for (size_t i = 0; i < defaultTrackIcons.size(); ++i)
        EXPECT_EQ (defaultTrackIcons[i], juce::String (expected[i])) << i;
    EXPECT_EQ (defaultTrackIcons[2], defaultTrackIcons[3]);
}

// The test main gives every program a fresh HOME before anything runs; the
// folder must follow it rather than the HOME the process started with.
TEST (LibraryConstants, AppDataFolderUnderTheUsersConfigFolder)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Brindlewood")
                              .getChildFile ("Tamborix 4");
    EXPECT_EQ (appDataFolder.get(), expected);
    EXPECT_TRUE (appDataFolder.get().isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
    EXPECT_EQ (appDataFolder.getFullPathName(), expected.getFullPathName());
    EXPECT_EQ (appDataFolder->getFileName(), "Tamborix 4");
    const juce::File asFile = appDataFolder;
    EXPECT_EQ (asFile.getParentDirectory().getFileName(), "Brindlewood");

    // Built once: the same object on every use, from any thread.
    std::atomic<const juce::File*> seen { nullptr };
    std::thread other ([&] { seen = &appDataFolder.get(); });
    other.join();
    EXPECT_EQ (seen.load(), &appDataFolder.get());
}

TEST (LibraryConstants, FactorySoundsetUrlIsASettingWithADefault)
{
    using namespace packConstants;
    const auto defaultUrl = getFactorySoundsetUrl();
    EXPECT_EQ (defaultUrl.getScheme(), "https");
    EXPECT_TRUE (defaultUrl.toString (false).endsWith ("/Tamborix_4/Tamborix+4+-+Factory+Soundset.txpack"));

    struct Case
    {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        { "https://example.org/Tamborix_4/pack.txpack", true },
        { "http://127.0.0.1:8123/Tamborix_4/Tamborix+4+-+Factory+Soundset.txpack", true },
        { "http://localhost:8123/x.txpack", true },
        { "http://127.45.6.7:8123/x.txpack", true }, // all of 127.0.0.0/8 is this machine
        { "http://127.0.0.256/x.txpack", false },
        { "http://128.0.0.1/x.txpack", false },
        { "http://192.0.2.1:8123/x.txpack", false },
        { "http://127.0.0.1.example.org/x.txpack", false },
        { "http://example.org/x.txpack", false }, // unencrypted over the network
        { "http://127.0.0.1@example.org/x.txpack", false }, // loopback only in appearance
        { "http://127.0.0.1:1@example.org/x.txpack", false },
        { "ftp://127.0.0.1/x.txpack", false },
        { "file:///etc/passwd", false },
        { "not a url", false },
        { "https://", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (isAcceptableFactorySoundsetUrl (c.url), c.accepted) << c.url;
        // Redirect targets follow the same rule.
        EXPECT_EQ (isAllowedDownloadAddress (juce::URL (c.url)), c.accepted) << c.url;
    }

    // A refused address changes nothing.
    EXPECT_FALSE (setFactorySoundsetUrl ("http://example.org/x.txpack"));
    EXPECT_EQ (getFactorySoundsetUrl(), defaultUrl);

    EXPECT_TRUE (setFactorySoundsetUrl ("http://127.0.0.1:8123/Tamborix_4/Tamborix+4+-+Factory+Soundset.txpack"));
    EXPECT_EQ (getFactorySoundsetUrl().toString (true),
               "http://127.0.0.1:8123/Tamborix_4/Tamborix+4+-+Factory+Soundset.txpack");

    // An empty text restores the default.
    EXPECT_TRUE (setFactorySoundsetUrl (""));
    EXPECT_EQ (getFactorySoundsetUrl(), defaultUrl);
}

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
    EXPECT_EQ (shadowBlack.getAlpha(), 128);
}

TEST (Colours, TrackColourTables)
{
    struct Case
    {
        const char* name;
        const TrackColourTable& table;
        std::array<juce::uint32, 8> tracks;
    };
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
        EXPECT_EQ (c.table[0].getARGB(), 0xff000000u) << c.name;
        EXPECT_EQ (c.table[1].getARGB(), 0xffff6e81u) << c.name;
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ (c.table[i + 2].getARGB(), c.tracks[i]) << c.name << " index " << i + 2;
    }

    // The views' other names are the same tables, not copies.
    EXPECT_EQ (&trackColoursMuted, &trackColoursDim);
    EXPECT_EQ (&trackColoursMedium, &trackColoursSoft);
    EXPECT_EQ (&trackTextColours, &trackContrastColours);
    EXPECT_EQ (&performanceKeyColours, &trackColoursMid);
}
