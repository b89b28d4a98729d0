/*
 * Pins the exact names, icons, folder and download address that the rest of the program takes from
 * the library constants. Most tests compare literals with the tables, so an edit to a constant has
 * to be repeated here. The folder test works out the same path on its own and compares the two.
 * The last test is the only one that changes shared state: it reads the default address first,
 * tries others, and puts the default back at the end.
 */
#include "foundation/BWConstants.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (LibraryConstants, PackAndPresetNames)
{
    using namespace packConstants;
    // The pack extension carries no dot while the preset extension does, so code that builds a
    // pack file name has to add the dot itself, as the join below does.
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
    // Asserted rather than expected, because the cases below index up to 67: 68 names give the
    // indexes 0 to 67.
    ASSERT_EQ (genreNames.size(), numGenres);
    ASSERT_EQ (genreNames.size(), 68);
    struct Case
    {
        int index;
        const char* name;
    };
    // A sample across the table is enough to catch a shift: a name inserted after 18 would move
    // "Disco" from 19 to 20 and fail here. The table is not in strict alphabetical order
    // ("Dubstep" comes before "Disco"), so sorting it would change stored meanings.
    const Case cases[] = { { 0, "-" },      { 1, "Afro" },         { 4, "Balkan Music" }, { 18, "Dubstep" },
                           { 19, "Disco" }, { 22, "Drum & Bass" }, { 37, "Hip Hop" },     { 45, "Lo-Fi" },
                           { 54, "R&B" },   { 64, "Trip Hop" },    { 67, "World" } };
    for (const auto& c : cases)
        EXPECT_EQ (genreNames[c.index], juce::String (c.name)) << c.index;

    // No duplicates: a tag byte names one genre.
    auto sorted = genreNames;
    // Works on a copy and compares case-sensitively, so names that differ only in case count as
    // distinct.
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
    // Tracks 2 and 3 share one icon on purpose, so an icon name does not identify a track.
    EXPECT_EQ (defaultTrackIcons[2], defaultTrackIcons[3]);
}

// The test main gives every program a fresh HOME before anything runs; the
// folder must follow it rather than the HOME the process started with.
TEST (LibraryConstants, AppDataFolderUnderTheUsersConfigFolder)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Brindlewood")
                              .getChildFile ("Tamborix 4");
    // The folder object is read through get(), getFullPathName(), the arrow and a conversion to
    // juce::File; each has to lead to the same path.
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
    // Compares addresses, not paths: a second File with an equal path would fail. The join comes
    // first, so the other thread has stored its pointer by now.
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
    // Encrypted addresses pass for a remote host, plain ones only for this machine. The host must
    // be judged after parsing, not by how the text begins: a number above 255 is no valid address
    // part, a longer host name may start with loopback digits, and whatever stands before an @ is
    // user information, with the real host after it.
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
        // One check takes the raw text and the other a parsed URL; running both on each case keeps
        // them from drifting apart.
        EXPECT_EQ (isAcceptableFactorySoundsetUrl (c.url), c.accepted) << c.url;
        // Redirect targets follow the same rule.
        EXPECT_EQ (isAllowedDownloadAddress (juce::URL (c.url)), c.accepted) << c.url;
    }

    // A refused address changes nothing.
    EXPECT_FALSE (setFactorySoundsetUrl ("http://example.org/x.txpack"));
    EXPECT_EQ (getFactorySoundsetUrl(), defaultUrl);

    EXPECT_TRUE (setFactorySoundsetUrl ("http://127.0.0.1:8123/Tamborix_4/Tamborix+4+-+Factory+Soundset.txpack"));
    // Passing true includes any query parameters, so this compares the whole address as it was
    // set.
    EXPECT_EQ (getFactorySoundsetUrl().toString (true),
               "http://127.0.0.1:8123/Tamborix_4/Tamborix+4+-+Factory+Soundset.txpack");

    // An empty text restores the default.
    EXPECT_TRUE (setFactorySoundsetUrl (""));
    EXPECT_EQ (getFactorySoundsetUrl(), defaultUrl);
}
