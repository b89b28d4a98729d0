/*
 * Tests the preset library, from the rules for file names to the queue for random generation,
 * against real files in the Presets folder. The fixture deletes that folder, builds a manager over
 * it and adds a recorder for the listener calls. Tests store presets with save, then edit them
 * through the library or change files behind its back and call updateContent, and compare id sets,
 * genre map, index and file bytes. Changes to the index file are written in the background, so
 * waitForContentWrites comes before that file is read or replaced.
 */
#include "support/ModelFixture.h"
#include "support/Popups.h"
#include "support/TestSupport.h"

#include "foundation/BWFileNames.h"
#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"
#include "library/BWPresetManager.h"

using namespace tamborix::test;
using namespace zib::literals;

namespace
{
juce::File presetsRoot() { return appDataFolder.getChildFile ("Presets"); }

// Counts what the library tells its views.
struct LibraryRecorder : BWPresetManager::Listener
{
    // Ids are kept in call order with repeats and empty ones, so a test can compare a whole
    // sequence, including the empty id sent when a preview ends.
    juce::StringArray current, previewed, preloaded;
    int favorites = 0, smart = 0, filter = 0, browser = 0, content = 0;
    // Genre and new state in call order, since one toggle can cause two calls.
    std::vector<std::pair<uint8_t, bool>> genres;
    void currentPresetChanged (juce::String id) override { current.add (id); }
    void previewPresetChanged (juce::String id) override { previewed.add (id); }
    void presetPreloaded (juce::String id) override { preloaded.add (id); }
    void favoritePresetsUpdated() override { ++favorites; }
    void smartPresetsUpdated() override { ++smart; }
    void presetFilterChanged() override { ++filter; }
    void browserContentChanged() override { ++browser; }
    void contentUpdated() override { ++content; }
    void genreRandomTagToggled (uint8_t g, bool on) override { genres.emplace_back (g, on); }
};

// Every test starts from an empty presets root.
struct CleanLibrary
{
    CleanLibrary() { presetsRoot().deleteRecursively(); }
};

struct LibraryTest : ::testing::Test
{
    // Has to stay the first member: members are built in declaration order, and the manager must
    // find the folder already gone.
    CleanLibrary clean;
    SilentProcessor processor;
    BWPlayhead playhead { processor };
    std::unique_ptr<BWManager> manager = std::make_unique<BWManager> (processor, playhead);
    LibraryRecorder recorder;

    // The recorder is added once the manager exists, so calls made during its construction are not
    // counted. The destructor takes it off again while both are alive.
    LibraryTest() { presets().addListener (&recorder); }
    ~LibraryTest() override { presets().removeListener (&recorder); }

    BWPresetManager& presets() { return *manager->getPresetManager(); }
    BWTrack& track (int i) { return *manager->getTrack (i); }

    // A pattern busy enough to score the complexity asked for on tracks 0 and 1.
    void setPattern (int activeEvery, uint8_t pitch)
    {
        // Tracks 0 and 1 play every activeEvery-th step: 3 switches on steps 0, 3 and so on to 30,
        // eleven in all. The other six tracks get no active step. Pitch is set on silent steps
        // too, so step 0 of any track can identify a preset. activeEvery is a divisor and must not
        // be 0.
        for (int t = 0; t < 8; ++t)
            editPattern (track (t), [=] (BWTrackBase::Pattern& steps) {
                for (int s = 0; s < 32; ++s)
                {
                    auto& step = steps[(size_t) s];
                    step.active = (uint8_t) (t < 2 && s % activeEvery == 0);
                    step.pitch = pitch;
                    step.density = (uint8_t) (s % 3);
                }
            });
    }

    // The result of the load is ignored, so a missing file gives an empty block. Comparing two
    // results means something only when the file exists.
    juce::MemoryBlock fileBytes (const juce::String& id) const
    {
        juce::MemoryBlock b;
        manager->getPresetManager()->getPresetFile (id).loadFileAsData (b);
        return b;
    }

    // A saved preset with the given active-step spacing.
    void save (const juce::String& id, BWPresetManager::Tags tags = {}, int activeEvery = 2, uint8_t pitch = 60)
    {
        // The tracks keep this pattern after the save, and the saved preset becomes the current
        // one. Overwriting is off, so using an id twice fails. The ASSERT_TRUE ends this helper
        // only, and the calling test goes on.
        setPattern (activeEvery, pitch);
        ASSERT_TRUE (presets().savePreset (id, tags, false)) << id;
    }
};
} // namespace

TEST (FileNames, OneRuleForNamesThatBecomeFiles)
{
    struct Case
    {
        juce::String name;
        bool legal;
    };
    // The limits are tried from both sides: a name of maxNameLength characters is legal and one
    // more is not. A tilde is refused only at the front, and dots are refused only when they make
    // up the whole name.
    for (const auto& c :
         { Case { "Kick Room", true }, Case { "Preset (2)", true }, Case { "a.b", true }, Case { "", false },
           Case { ".", false }, Case { "..", false }, Case { "a/b", false }, Case { "a\\b", false },
           Case { "~", false }, Case { "~user", false }, Case { "a~", true }, Case { "tab\there", false },
           Case { juce::String ("bell") + juce::String::charToString (7), false },
           Case { juce::String::repeatedString ("x", BWFileNames::maxNameLength), true },
           Case { juce::String::repeatedString ("x", BWFileNames::maxNameLength + 1), false } })
        EXPECT_EQ (BWFileNames::isLegalSingleName (c.name), c.legal) << c.name;

    // Names from outside become the nearest legal name.
    for (const auto& [raw, legal] : std::vector<std::pair<juce::String, juce::String>> {
             { "a/../../b", "a_.._.._b" },
             { "..", "_" },
             { "~", "_" },
             { "~/x", "__x" },
             { " /x ", "_x" },
             { "", "" },
             // No hidden files or folders: a leading dot becomes "_".
             { "..hidden", "_.hidden" },
             { ".x", "_x" },
             { " .x", "_x" },
             { "../x", "_._x" },
             { juce::String::repeatedString ("y", 300),
               juce::String::repeatedString ("y", BWFileNames::maxNameLength) } })
        EXPECT_EQ (BWFileNames::makeLegalSingleName (raw), legal) << raw;

    // A name from an archive counts only up to what a file system keeps, whole
    // characters only, and its legal form is cut to the name length.
    const auto megabyte = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 1 << 19);
    // The character takes two bytes in UTF-8, so 2^19 of them fill a megabyte. 127 characters make
    // the 254 bytes expected here and one more would make 256, so the cut falls between characters
    // and not inside one.
    const auto capped = BWFileNames::capNameBytes (megabyte);
    EXPECT_EQ (capped.getNumBytesAsUTF8(), 254u);
    EXPECT_EQ (capped, juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 127));
    EXPECT_EQ (BWFileNames::makeLegalSingleName (megabyte).length(), BWFileNames::maxNameLength);

    // Typed text loses unwanted characters instead of getting "_" for them: the hash, colon, slash
    // and dot vanish, while spaces, brackets, underscore and hyphen stay. Letters outside ASCII
    // are kept as well.
    EXPECT_EQ (BWFileNames::filterTypedName ("My #1: kick/snare (v2).wav_x-y"), "My 1 kicksnare (v2)wav_x-y");
    EXPECT_EQ (BWFileNames::filterTypedName (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 9"))),
               juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 9")));
}

TEST_F (LibraryTest, AFreshRootGetsItsFoldersAndTheEmptyPresetWrittenOnlyWhenItDiffers)
{
    for (auto name : { "Factory", "User", "Imported", "ImageCache" })
        EXPECT_TRUE (presetsRoot().getChildFile (name).isDirectory()) << name;

    // The leading F of the id stands for the Factory folder, so "FEmpty" and Factory/Empty.bwp are
    // the same preset.
    const auto empty = presetsRoot().getChildFile ("Factory/Empty.bwp");
    ASSERT_TRUE (empty.existsAsFile());
    EXPECT_EQ (presets().getCurrentPresetId(), "FEmpty");
    EXPECT_EQ (presets().getFactoryPresets().count ("FEmpty"), 1u);

    // A second instance with the same state leaves the file alone.
    const auto old = juce::Time (2001, 1, 1, 0, 0);
    // The old time is set by hand, so any rewrite of the file would show as a newer one.
    ASSERT_TRUE (empty.setLastModificationTime (old));
    {
        // Building a manager is enough to run the check of the empty preset, and the block
        // destroys it before the file is looked at.
        BWManager second (processor, playhead);
    }
    EXPECT_EQ (empty.getLastModificationTime(), old);

    // A damaged one is replaced whole.
    ASSERT_TRUE (empty.replaceWithText ("damaged"));
    {
        BWManager third (processor, playhead);
    }
    juce::MemoryBlock bytes;
    ASSERT_TRUE (empty.loadFileAsData (bytes));
    // A whole preset starts with these four letters; the damaged text would give "dama".
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes.getData(), 4), "bwst");
}

TEST_F (LibraryTest, IdsNameFilesOnlyInsideTheirFolders)
{
    const auto root = presetsRoot();
    struct Case
    {
        juce::String id;
        juce::String relative;
        juce::String name;
    };
    for (const auto& c :
         { Case { "Fkick", "Factory/kick.bwp", "kick" }, Case { "Ukick", "User/kick.bwp", "kick" },
           Case { "Xkick", "User/kick.bwp", "kick" }, Case { "Ipack/kick", "Imported/pack/kick.bwp", "kick" },
           Case { "U..", "", ".." }, Case { "U../../etc", "", "../../etc" }, Case { "Ipack", "", "Ipack" },
           Case { "Ia/b/c", "", "c" }, Case { "I../x", "", "x" }, Case { "U", "", "" }, Case { "", "", "" } })
    {
        // An empty relative path stands for a refused id, which getPresetFile answers with an
        // empty juce::File.
        const auto file = presets().getPresetFile (c.id);
        EXPECT_EQ (file, c.relative.isEmpty() ? juce::File() : root.getChildFile (c.relative)) << c.id;
        EXPECT_EQ (BWPresetManager::getPresetNameFromId (c.id), c.name) << c.id;
    }

    // Natural, case-insensitive order: one member for two spellings, 9 before 10.
    BWPresetManager::IdSet set { "UPreset 10", "UPreset 9", "Ufoo", "UFoo" };
    // The spelling inserted first stays: "UFoo" counts as a duplicate of "Ufoo" and is dropped.
    // With case ignored, f sorts before P.
    EXPECT_EQ (std::vector<juce::String> (set.begin(), set.end()),
               (std::vector<juce::String> { "Ufoo", "UPreset 9", "UPreset 10" }));
}

TEST_F (LibraryTest, SavingAPresetWritesIndexesAndReportsIt)
{
    save ("Ubass", { 5, 0, 7 });
    EXPECT_TRUE (presets().getPresetFile ("Ubass").existsAsFile());
    EXPECT_EQ (presets().getUserPresets().count ("Ubass"), 1u);
    EXPECT_EQ (presets().getCurrentPresetId(), "Ubass");
    EXPECT_EQ (recorder.current.strings.getLast(), "Ubass");
    EXPECT_TRUE (presets().isIndexed ("Ubass"));
    // A 0 beside other tags is an unused slot, so { 5, 0, 7 } is filed under 5 and 7 and not under
    // 0.
    const auto genres = presets().getGenreMap();
    EXPECT_EQ (genres.count (5) + genres.count (7), 2u);
    EXPECT_EQ (genres.count (0), 0u);

    // The file: tags, complexity, then the preset form of the state.
    juce::MemoryInputStream in (fileBytes ("Ubass"), true);
    // The stream was told to keep its own copy of the bytes, because fileBytes returns a temporary
    // that no longer exists here.
    zib::Reader reader (in);
    BWPresetManager::Tags tags {};
    ASSERT_TRUE (reader.tryReadTrivial ("genreTags"_id, tags));
    EXPECT_EQ (tags, (BWPresetManager::Tags { 5, 0, 7 }));
    // The stored complexity has to be above 0, since a preset of level 0 does not enter the index.
    EXPECT_GT (reader.readUInt8 ("complexity"_id), 0);
    EXPECT_TRUE (reader.findElement ("track-7"_id).has_value());
    // The "midi" element must be absent from the preset form of the state.
    EXPECT_FALSE (reader.findElement ("midi"_id).has_value());
}

TEST_F (LibraryTest, SavesNeverReplaceWhatTheyMustNot)
{
    save ("Fbass");
    presets().updateContent(); // the factory set learns of it by a scan
    const auto factoryBytes = fileBytes ("Fbass");

    // A user preset never takes a factory name; an empty or illegal id is refused.
    for (auto id : { "Ubass", "", "U", "U../x", "Ua/b" })
        EXPECT_FALSE (presets().savePreset (id, {}, true)) << id;

    save ("Ukeep", {}, 4);
    const auto before = fileBytes ("Ukeep");
    // The tracks change before the refused saves, so a file written in spite of the refusal would
    // differ from the bytes kept above.
    setPattern (3, 70);
    EXPECT_FALSE (presets().savePreset ("Ukeep", {}, false));
    EXPECT_FALSE (presets().savePreset ("UKEEP", {}, false)); // the same preset in other letters
    EXPECT_EQ (fileBytes ("Ukeep"), before);

    // Overwriting in other letters writes into the existing file's spelling.
    ASSERT_TRUE (presets().savePreset ("UKEEP", {}, true));
    EXPECT_EQ (presets().getCurrentPresetId(), "Ukeep");
    EXPECT_NE (fileBytes ("Ukeep"), before);
    // Where a file system tells the two spellings apart, a save under the new one would have left
    // a second file.
    EXPECT_EQ (presets().getUserFolder().findChildFiles (juce::File::findFiles, false, "*.bwp").size(), 1);
    EXPECT_EQ (fileBytes ("Fbass"), factoryBytes);
}

TEST_F (LibraryTest, OverwritingWithTheSameTagsInAnotherOrderLeavesTheIndexAlone)
{
    save ("Ua", { 3, 9, 0 });
    const auto genresBefore = presets().getGenreMap();
    // The order of the slots does not count: { 3, 9, 0 } and { 9, 0, 3 } name the same genres. The
    // tracks have not changed since the first save either, so the complexity is the same and the
    // preset keeps its place.
    ASSERT_TRUE (presets().savePreset ("Ua", { 9, 0, 3 }, true));
    EXPECT_EQ (presets().getGenreMap(), genresBefore);

    // A real change has to take the preset out of genres 3 and 9 as well as file it under 4.
    ASSERT_TRUE (presets().savePreset ("Ua", { 4, 0, 0 }, true));
    const auto genres = presets().getGenreMap();
    EXPECT_EQ (genres.count (4), 1u);
    EXPECT_EQ (genres.count (3) + genres.count (9), 0u);
}

TEST_F (LibraryTest, IndexEntriesAndTheirRemoval)
{
    auto& p = presets();
    // Entries can be made without any file. A preset is filed by its level and by each tag that is
    // not 0; three zeros put it under genre 0, and level 0 files it nowhere.
    p.indexPreset ("Fzero", 3, { 0, 0, 0 });
    p.indexPreset ("Ftwo", 3, { 5, 0, 7 });
    p.indexPreset ("Fnever", 0, { 5, 0, 0 });
    p.indexPreset ("Fother", 4, { 7, 0, 0 });

    EXPECT_TRUE (p.isIndexed ("Fzero"));
    EXPECT_FALSE (p.isIndexed ("Fnever"));
    auto genres = p.getGenreMap();
    EXPECT_EQ (genres.size(), 3u); // 0, 5, 7

    // Removing the last preset of genre 7 at level 3 keeps 7 while level 4 holds it.
    p.unindexPreset ("Ftwo", 3, { 5, 0, 7 });
    genres = p.getGenreMap();
    EXPECT_EQ (genres.count (5), 0u);
    EXPECT_EQ (genres.count (7), 1u);
    // The level and tags passed are those the entry was filed with. "Fother" was the last preset
    // of genre 7, so the genre leaves the map with it.
    p.unindexPreset ("Fother", 4, { 7, 0, 0 });
    EXPECT_EQ (p.getGenreMap().count (7), 0u);
    EXPECT_FALSE (p.isIndexed ("Fother"));
}

TEST_F (LibraryTest, ARescanDropsPresetsDeletedOutsideAndSkipsUnreadableOnes)
{
    save ("Ugone", { 11, 0, 0 });
    save ("Ustays", { 12, 0, 0 });
    ASSERT_TRUE (presets().isIndexed ("Ugone"));

    // Both changes go past the library, so its sets and index stay as they were until the rescan.
    presets().getPresetFile ("Ugone").deleteFile();
    presets().getUserFolder().getChildFile ("broken.bwp").replaceWithText ("not a preset");
    presets().updateContent();

    EXPECT_EQ (presets().getUserPresets().count ("Ugone"), 0u);
    EXPECT_FALSE (presets().isIndexed ("Ugone"));
    EXPECT_EQ (presets().getGenreMap().count (11), 0u);
    EXPECT_TRUE (presets().isIndexed ("Ustays"));
    // Listed, but not filed under the values of the preset read before it.
    EXPECT_EQ (presets().getUserPresets().count ("Ubroken"), 1u);
    EXPECT_FALSE (presets().isIndexed ("Ubroken"));
    // The count runs from the start of the test, so the two saves sent no contentUpdated and the
    // single call belongs to the rescan.
    EXPECT_EQ (recorder.content, 1); // genre 11 left the map
}

// A rescan reads again only the files that changed since the last one: a file
// rewritten outside (other tags, kept length, the time set back or forward) is filed
// under what it says now, an unchanged one keeps its place, and the genres follow.
TEST_F (LibraryTest, ARescanRefilesPresetsWhoseFilesChangedOutside)
{
    save ("Ua", { 21, 0, 0 });
    save ("Ub", { 22, 0, 0 });
    save ("Uc", { 23, 0, 0 });
    // This rescan sees the files as saved, which gives the later ones a state to compare with.
    presets().updateContent();
    ASSERT_EQ (presets().getGenreMap().count (21), 1u);

    // Ua's file gets Uc's bytes (same length, other tags); Ub stays as it is.
    const auto a = presets().getPresetFile ("Ua"), c = presets().getPresetFile ("Uc");
    // Keeps the original bytes of "Ua" beside it, under an extension other than that of a preset.
    const auto own = a.getSiblingFile ("own.copy");
    ASSERT_TRUE (a.copyFileTo (own));
    // Measured from the time of "Uc", the file of "Ua" gets -5, -10, +5 and +10 seconds in turn.
    // The length stays the same throughout, so the size gives nothing away, and a scan that looked
    // only for newer times would miss the steps back.
    for (const auto shift : { -5000, 5000 })
    {
        ASSERT_TRUE (c.copyFileTo (a));
        a.setLastModificationTime (c.getLastModificationTime() + juce::RelativeTime::milliseconds (shift));
        presets().updateContent();
        EXPECT_EQ (presets().getGenreMap().count (21), 0u) << shift; // Ua was its only preset
        EXPECT_EQ (presets().getGenreMap().count (22), 1u) << shift;
        EXPECT_TRUE (presets().isIndexed ("Ua"));
        EXPECT_TRUE (presets().isIndexed ("Ub"));

        // Back to genre 21: its own bytes again.
        ASSERT_TRUE (own.copyFileTo (a));
        a.setLastModificationTime (c.getLastModificationTime() + juce::RelativeTime::milliseconds (2 * shift));
        presets().updateContent();
        EXPECT_EQ (presets().getGenreMap().count (21), 1u) << shift;
    }

    // Gone outside: out of the index and its genre out of the map, at once.
    presets().getPresetFile ("Ub").deleteFile();
    presets().updateContent();
    EXPECT_FALSE (presets().isIndexed ("Ub"));
    EXPECT_EQ (presets().getGenreMap().count (22), 0u);
    EXPECT_EQ (presets().getGenreMap().count (23), 1u);
}

// A rescan in the background that edits overtake: presets saved, renamed, retagged
// and deleted while it reads the disk, or after it read it and before its result
// came in, end in the index as the disk holds them. The synchronous rescan, which
// holds the content lock throughout, is the reference: it finds nothing to change.
TEST_F (LibraryTest, ABackgroundRescanThatEditsOvertakeEndsWithWhatTheDiskHolds)
{
    // The sixty extra files give the scan something to read while the edits below are made.
    for (int i = 0; i < 60; ++i)
        save ("UBase " + juce::String (i), { 3, 0, 0 });
    save ("URenamed", { 4, 0, 0 });
    save ("UDeleted", { 5, 0, 0 });
    save ("URetagged", { 6, 0, 0 });
    presets().setFavorite ("URenamed", true);

    // Collects what the background scan and the reference scan must agree on: the user ids with
    // their indexed flags, the genre map and the favourites.
    const auto indexState = [this] {
        std::vector<std::pair<juce::String, bool>> ids;
        for (const auto& id : presets().getUserPresets())
            ids.emplace_back (id, presets().isIndexed (id));
        return std::make_tuple (ids, presets().getGenreMap(), presets().getFavoritePresets());
    };

    // These carry the outcome of one round into the next. "URenamed" becomes "URenamed 0" and then
    // "URenamed 1", the deleted preset follows the same scheme, and the tag goes from 6 to 8 and
    // back to 6.
    juce::String renamed = "URenamed", deleted = "UDeleted";
    uint8_t retag = 6;
    struct Case
    {
        const char* name;
        bool afterReading;
    };
    for (const auto& c : { Case { "while the disk is read", false }, Case { "after it was read", true } })
    {
        SCOPED_TRACE (c.name);
        recorder.content = 0;
        presets().updateContentInBackground();
        // The result is taken in on the message loop, which has not run since the call, so the
        // rescan is still pending however quickly the disk was read.
        ASSERT_TRUE (presets().isRescanPending());
        if (c.afterReading)
        {
            // The scan has read the disk; its result waits for the message loop.
            const auto end = juce::Time::getMillisecondCounter() + 5000;
            // Sleeping instead of pumping is what makes this case: the pool can finish, but its
            // result cannot be taken in before the edits are made.
            while (manager->workerPool()->getNumJobs() > 0 && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (1);
            ASSERT_EQ (manager->workerPool()->getNumJobs(), 0);
        }

        const auto round = juce::String ((int) c.afterReading);
        // The edits cover a new file, a rename with a favourite mark, a deletion, a new preset
        // that takes over the genre of the deleted one, and a change of tags. A scan result older
        // than these must not undo them.
        save ("UNew " + round, { 7, 0, 0 });
        ASSERT_TRUE (presets().renamePreset (renamed, "URenamed " + round));
        renamed = "URenamed " + round;
        presets().deletePreset (deleted, false, true);
        save ("UDeleted " + round, { 5, 0, 0 });
        deleted = "UDeleted " + round;
        retag = (uint8_t) (retag == 6 ? 8 : 6);
        ASSERT_TRUE (presets().updatePresetTags ("URetagged", { retag, 0, 0 }));

        // The message loop runs from here on, so the result of the scan now meets the edits.
        ASSERT_TRUE (tamborix::test::pumpUntil ([this] { return ! presets().isRescanPending(); }));
        EXPECT_EQ (presets().getUserPresets().count ("UNew " + round), 1u);
        EXPECT_TRUE (presets().isIndexed ("UNew " + round));
        EXPECT_EQ (presets().getUserPresets().count (renamed), 1u);
        EXPECT_EQ (presets().getFavoritePresets().count (renamed), 1u);
        // The name that must be gone is the one the round started with: "URenamed" in the first
        // round, "URenamed 0" in the second.
        EXPECT_EQ (presets().getUserPresets().count (c.afterReading ? "URenamed 0" : "URenamed"), 0u);
        EXPECT_EQ (presets().getUserPresets().count (c.afterReading ? "UDeleted 0" : "UDeleted"), 0u);
        EXPECT_TRUE (presets().isIndexed (deleted));
        EXPECT_EQ (presets().getGenreMap().count (retag), 1u);
        EXPECT_EQ (presets().getGenreMap().count (retag == 6 ? 8 : 6), 0u);
        // The set and the folder must agree in number: 60 base presets and the four edited or new
        // ones make 64 after the first round, and the second adds one more "UNew" for 65.
        EXPECT_EQ (presets().getUserPresets().size(),
                   (size_t) presets().getUserFolder().getNumberOfChildFiles (juce::File::findFiles, "*.bwp"));

        // The rescan below reads the index file too, so the last favourite change has to be on
        // disk before it.
        ASSERT_TRUE (presets().waitForContentWrites (5000));
        const auto background = indexState();
        presets().updateContent();
        EXPECT_EQ (indexState(), background);
    }
}

TEST_F (LibraryTest, LoadingModesAndTheCurrentPreset)
{
    save ("Ua", { 2, 0, 0 }, 2, 50);
    // Step 2 tells the patterns apart: it is active with the spacing of 2 saved in "Ua" and silent
    // with the spacing of 3 set here.
    setPattern (3, 70);

    presets().loadPreset ("Ua", LoadingMode_AllButSound);
    EXPECT_EQ (track (0).getStep (2).active, 1);
    EXPECT_EQ (presets().getCurrentPresetId(), "Ua");
    const auto notified = recorder.current.size();

    setPattern (3, 70);
    // Moving the current preset away shows whether a load sets it: the sound-only load must leave
    // "FEmpty", and the full load must bring back "Ua".
    presets().setCurrentPresetId ("FEmpty");
    presets().loadPreset ("Ua", LoadingMode_SoundOnly);
    EXPECT_EQ (track (0).getStep (2).active, 0); // the pattern stays
    EXPECT_EQ (presets().getCurrentPresetId(), "FEmpty");

    presets().loadPreset ("Ua", LoadingMode_All);
    EXPECT_EQ (track (0).getStep (2).pitch, 50);
    EXPECT_EQ (presets().getCurrentPresetId(), "Ua");
    EXPECT_EQ (presets().getCurrentGenreTags(), (BWPresetManager::Tags { 2, 0, 0 }));
    // Between the two counts stand a direct change of the current preset, a sound-only load and a
    // full load, and together they send one notification.
    EXPECT_EQ (recorder.current.size(), notified + 1);

    // Missing files change nothing and say nothing; damaged ones raise the load popup.
    presets().loadPreset ("Unothere", LoadingMode_All);
    EXPECT_EQ (presets().getCurrentPresetId(), "Ua");
    presets().getUserFolder().getChildFile ("bad.bwp").replaceWithText ("bwst-but-not-really");
    const auto popups = popupsOf (*manager).getNumPopups();
    presets().loadPreset ("Ubad", LoadingMode_All);
    // The message loop gets 20 ms, so a popup that is opened by way of a message is counted too.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (presets().getCurrentPresetId(), "Ua");
    EXPECT_EQ (popupsOf (*manager).getNumPopups(), popups + 1);
}

TEST_F (LibraryTest, PreviewsComeBackToTheStateBeforeTheFirstOne)
{
    save ("Ua", {}, 2, 40);
    save ("Ub", {}, 4, 45);
    setPattern (8, 70); // the state the user had
    const auto own = track (0).getPattern();

    // The round is played once from a stopped and once from a running playhead: a preview starts
    // playback in both, and its end must bring back what was there before.
    for (bool wasPlaying : { false, true })
    {
        playhead.setPlaying (wasPlaying);
        presets().previewPreset ("Ua");
        EXPECT_TRUE (presets().isPreviewRunning());
        EXPECT_TRUE (playhead.playing);
        EXPECT_EQ (track (0).getStep (0).pitch, 40);
        // Going from one preview to the next must not renew the kept state; otherwise the end of
        // the preview would bring back the pattern of "Ua" instead of the user's own.
        presets().previewPreset ("Ub");
        EXPECT_EQ (track (0).getStep (0).pitch, 45);
        EXPECT_EQ (presets().getPreviewedPresetId(), "Ub");
        // An empty id ends the preview.
        presets().previewPreset ({});

        EXPECT_FALSE (presets().isPreviewRunning());
        EXPECT_TRUE (presets().getPreviewedPresetId().isEmpty());
        EXPECT_EQ (track (0).getPattern(), own);
        EXPECT_EQ (playhead.playing, wasPlaying);
    }
    // "Ub" is current because it was saved last.
    EXPECT_EQ (presets().getCurrentPresetId(), "Ub"); // previews never change it
    // No empty id stands between "Ua" and "Ub": a change of preview is not reported as an end.
    EXPECT_EQ (recorder.previewed, juce::StringArray ({ "Ua", "Ub", "", "Ua", "Ub", "" }));
}

TEST_F (LibraryTest, PreviewEndsWithoutRestoreOnLoadAndSaveAndWithRestoreOnFailure)
{
    save ("Ua", {}, 2, 40);
    save ("Ub", {}, 4, 45);
    setPattern (8, 70);
    const auto own = track (0).getPattern();

    presets().previewPreset ("Ua");
    // The load replaces the state for good. Bringing back the kept state afterwards would wipe out
    // the preset just loaded, so step 0 has to show the 45 of "Ub".
    presets().loadPreset ("Ub", LoadingMode_All);
    EXPECT_FALSE (presets().isPreviewRunning());
    EXPECT_EQ (track (0).getStep (0).pitch, 45);
    EXPECT_EQ (recorder.previewed.strings.getLast(), "");

    // A preset that fails part-way brings back the state kept before the preview.
    setPattern (8, 70);
    auto damaged = fileBytes ("Ua");
    // Dropping the last 40 bytes leaves the start of the file readable, so reading begins well and
    // fails later.
    damaged.setSize (damaged.getSize() - 40);
    ASSERT_TRUE (
        presets().getUserFolder().getChildFile ("cut.bwp").replaceWithData (damaged.getData(), damaged.getSize()));
    presets().previewPreset ("Ucut");
    EXPECT_FALSE (presets().isPreviewRunning());
    // The pattern kept at the top still serves for comparison, because setPattern was called again
    // with the same values.
    EXPECT_EQ (track (0).getPattern(), own);

    // Deleting the previewed preset ends the preview first.
    presets().previewPreset ("Ua");
    presets().deletePreset ("Ua", false, true);
    EXPECT_FALSE (presets().getPresetFile ("Ua").exists());
    // Ending the preview has to restore the tracks as well, or they would keep the pattern of a
    // preset that no longer exists.
    EXPECT_EQ (track (0).getPattern(), own);
    EXPECT_EQ (presets().getUserPresets().count ("Ua"), 0u);
    EXPECT_FALSE (presets().isIndexed ("Ua"));
}

TEST_F (LibraryTest, RenamingMovesMarksAndNeverTakesAnotherPreset)
{
    save ("Fkick");
    // The factory set has to know "Fkick" before a rename to "Ukick" can be refused.
    presets().updateContent();
    save ("Uone", { 4, 0, 0 });
    save ("Utwo");
    const auto twoBytes = fileBytes ("Utwo");
    presets().setFavorite ("Uone", true);
    presets().setSmart ("Uone", true);

    // Four ways for a name to be taken: by a factory preset, by a user preset, by that one in
    // other letters, and by the preset itself in other letters. The last means that a rename
    // cannot change case alone.
    for (auto taken : { "Ukick", "Utwo", "UTWO", "UONE" })
    {
        EXPECT_FALSE (presets().renamePreset ("Uone", taken)) << taken;
        EXPECT_TRUE (presets().getPresetFile ("Uone").existsAsFile());
    }
    EXPECT_EQ (fileBytes ("Utwo"), twoBytes);
    EXPECT_FALSE (presets().renamePreset ("Uone", "U../x"));

    // "Utwo" was saved last and is current, so "Uone" has to be chosen for the rename to have a
    // current id to carry along.
    presets().setCurrentPresetId ("Uone");
    ASSERT_TRUE (presets().renamePreset ("Uone", "Urenamed"));
    EXPECT_FALSE (presets().getPresetFile ("Uone").exists());
    EXPECT_TRUE (presets().getPresetFile ("Urenamed").existsAsFile());
    EXPECT_EQ (presets().getFavoritePresets().count ("Urenamed"), 1u);
    EXPECT_EQ (presets().getSmartPresets().count ("Urenamed"), 1u);
    EXPECT_EQ (presets().getFavoritePresets().count ("Uone"), 0u);
    EXPECT_EQ (presets().getCurrentPresetId(), "Urenamed");
    EXPECT_TRUE (presets().isIndexed ("Urenamed"));
    EXPECT_FALSE (presets().isIndexed ("Uone"));

    // The rescan takes the marks from the index file. Without this wait it could read the file
    // from before the rename and lose the mark under the new name.
    ASSERT_TRUE (presets().waitForContentWrites (5000));
    presets().updateContent();
    EXPECT_EQ (presets().getFavoritePresets().count ("Urenamed"), 1u);
}

TEST_F (LibraryTest, MarksNotifyOnceAndTheIndexFileEndsWithTheLastChange)
{
    presets().setFavorite ("Ua", true);
    presets().setFavorite ("Ua", true);
    EXPECT_EQ (recorder.favorites, 1);
    presets().setSmart ("Ub", true);
    presets().setSmart ("Ub", false);
    presets().setSmart ("Uc", true);
    // Setting, clearing and setting again are three real changes, so each counts, unlike the
    // repeated favourite above.
    EXPECT_EQ (recorder.smart, 3);
    // The changes come quickly one after another, and the file counts only once the last of them
    // has been written.
    ASSERT_TRUE (presets().waitForContentWrites (5000));

    // A second instance knows the marks only from the file.
    BWManager other (processor, playhead);
    auto& q = *other.getPresetManager();
    EXPECT_EQ (q.getFavoritePresets(), (BWPresetManager::IdSet { "Ua" })); // kept without a file
    EXPECT_EQ (q.getSmartPresets(), (BWPresetManager::IdSet { "Uc" }));
}

TEST_F (LibraryTest, RetaggingRewritesOnlyTheTagsAndReindexes)
{
    save ("Ua", { 3, 0, 0 });
    // Preloading first lets the test see that a change of tags reaches the preloaded preset as
    // well.
    presets().preloadPreset ("Ua");
    const auto before = fileBytes ("Ua");

    ASSERT_TRUE (presets().updatePresetTags ("Ua", { 8, 0, 0 }));
    const auto after = fileBytes ("Ua");
    // The loop below walks both blocks by the size of one, so unequal sizes have to stop the test
    // here.
    ASSERT_EQ (after.getSize(), before.getSize());
    EXPECT_EQ (presets().getPreloadedGenreTags(), (BWPresetManager::Tags { 8, 0, 0 }));
    EXPECT_EQ (recorder.preloaded.strings.getLast(), "Ua");
    EXPECT_EQ (presets().getGenreMap().count (3), 0u);
    EXPECT_EQ (presets().getGenreMap().count (8), 1u);

    // Only the tag bytes and check bytes differ.
    int differing = 0;
    for (size_t i = 0; i < after.getSize(); ++i)
        differing += before[i] != after[i] ? 1 : 0;
    // One tag byte goes from 3 to 8, which leaves at most three differences for the check bytes.
    EXPECT_LE (differing, 4);
    EXPECT_FALSE (presets().updatePresetTags ("Unothere", { 1, 0, 0 }));
}

TEST_F (LibraryTest, TheIndexFileRoundTripsByteForByte)
{
    // Many presets, packs, favourites, smart marks and tags.
    auto& p = presets();
    // Plain byte order would put "Pack B" before "pack a", and ignoring case gives the reverse, so
    // these names show which order is used.
    p.getImportedFolder().getChildFile ("Pack B").createDirectory();
    p.getImportedFolder().getChildFile ("pack a").createDirectory();
    // Tags and spacing repeat with different periods, which mixes genres with patterns: i = 7
    // gives genre 3 and a spacing of 4.
    for (int i = 0; i < 12; ++i)
        save ("U" + juce::String ("Preset ") + juce::String (i), { (uint8_t) (1 + i % 5), 0, 0 }, 1 + i % 4);
    for (int i = 0; i < 6; ++i)
    {
        save ("IPack B/b" + juce::String (i), { 9, 0, 0 });
        save ("Ipack a/a" + juce::String (i), { 0, 0, 0 });
    }
    // Marks presets 0, 3, 6 and 9, the four that are expected back at the end.
    for (int i = 0; i < 12; i += 3)
        p.setFavorite ("UPreset " + juce::String (i), true);
    p.setSmart ("IPack B/b1", true);
    p.setSmart ("UPreset 10", true);

    for (auto [name, prefix] : { std::pair { "Pack B", "IPack B/b" }, std::pair { "pack a", "Ipack a/a" } })
    {
        auto pack = std::make_unique<BWPresetManager::Pack>();
        pack->name = name;
        pack->storedName = name; // the folder its presets were saved in
        pack->author = "Someone";
        pack->description = juce::String ("About ") + name;
        for (int i = 0; i < 6; ++i)
            pack->presets.insert (prefix + juce::String (i));
        // This makes seven presets in "pack a", one of them from outside its folder, so a reader
        // that rebuilt packs from their folders alone would come up one short.
        if (pack->name == "pack a")
            pack->presets.insert ("UPreset 2"); // a user preset moved into a pack
        ASSERT_TRUE (p.addPack (std::move (pack)));
    }
    p.setShouldDownloadFactory (false);
    // Writes still under way have to finish here, or one of them could replace the file that is
    // written by hand next.
    ASSERT_TRUE (p.waitForContentWrites (5000));
    // A file that lists the packs out of name order: the reader sorts them.
    auto unsorted = p.takeLibrarySnapshot();
    ASSERT_EQ (unsorted.packs.size(), 2u);
    std::swap (unsorted.packs[0], unsorted.packs[1]);
    ASSERT_TRUE (BWPresetManager::writeLibraryFile (p.getLibraryFile(), unsorted));
    juce::MemoryBlock first;
    ASSERT_TRUE (p.getLibraryFile().loadFileAsData (first));

    // A second instance reads it and writes the same bytes.
    BWManager other (processor, playhead);
    auto& q = *other.getPresetManager();
    EXPECT_FALSE (q.getShouldDownloadFactory());
    ASSERT_EQ (q.getNumPacks(), 2u);
    EXPECT_EQ (q.getPack (0)->name, "pack a"); // sorted by name, ignoring case
    EXPECT_EQ (q.getPack (0)->presets.size(), 7u);
    EXPECT_TRUE (q.isIndexed ("IPack B/b3"));
    EXPECT_EQ (q.getFavoritePresets().size(), 4u);
    // Forces a write from what the second instance has in memory, so the bytes compared below have
    // gone through its reader and its writer.
    q.saveContent();
    ASSERT_TRUE (q.waitForContentWrites (5000));
    juce::MemoryBlock second;
    ASSERT_TRUE (q.getLibraryFile().loadFileAsData (second));
    // The packs come back in name order, as the first instance holds them: compare
    // with a file written in that order.
    BWPresetManager::LibrarySnapshot sorted = p.takeLibrarySnapshot();
    ASSERT_TRUE (BWPresetManager::writeLibraryFile (p.getLibraryFile(), sorted));
    juce::MemoryBlock expected;
    ASSERT_TRUE (p.getLibraryFile().loadFileAsData (expected));
    EXPECT_EQ (second, expected);

    // Element order and kinds as the format gives them.
    juce::MemoryInputStream in (second, false);
    zib::Reader reader (in);
    std::vector<uint32_t> order;
    // The ids are collected in file order, so the comparison settles both their sequence and that
    // no further element is there.
    reader.forEachElement ([&order] (const auto& e) { order.push_back (e.id); });
    EXPECT_EQ (order,
               (std::vector<uint32_t> { "stateVersion"_id, "shouldDownloadFactory"_id, "favorite"_id, "smart"_id,
                                        "packs"_id }));
    std::vector<juce::String> favourites;
    reader.readStringList ("favorite"_id, [&] (uint64_t, const juce::String& s) { favourites.push_back (s); });
    EXPECT_EQ (favourites, (std::vector<juce::String> { "UPreset 0", "UPreset 3", "UPreset 6", "UPreset 9" }));
}

TEST_F (LibraryTest, AnIndexFileIsReadUpToItsDamage)
{
    auto& p = presets();
    save ("Ukept", { 1, 0, 0 });
    p.setFavorite ("Uold", true);
    p.setSmart ("Uoldsmart", true);
    ASSERT_TRUE (p.waitForContentWrites (5000)); // the file below replaces what they wrote
    const juce::File pack = p.getImportedFolder().getChildFile ("P");
    pack.createDirectory();
    save ("IP/two", { 2, 0, 0 });

    // No "smart": favourites from the file, no smart marks, the previous packs.
    ASSERT_TRUE (zib::writeStreamToFile (p.getLibraryFile(), [] (zib::Writer& root) {
                     root.writeUInt8 ("stateVersion"_id, 1);
                     root.writeStringArray ("unused"_id, {});
                     root.writeStringList ("favorite"_id, [] (juce::String& s) -> std::tuple<bool, bool> {
                         s = "Unew";
                         return { true, false };
                     });
                 }).wasOk());
    p.updateContent();
    // The favourites in the file replace the old ones instead of joining them, so "Uold" is gone.
    // A missing "smart" clears the smart marks, and the missing download flag reads as true.
    EXPECT_EQ (p.getFavoritePresets(), (BWPresetManager::IdSet { "Unew" }));
    EXPECT_TRUE (p.getSmartPresets().empty());
    EXPECT_TRUE (p.getShouldDownloadFactory());

    // Records: an empty name is ignored, missing files are dropped, names that
    // differ only in case both stay, a pack without presets disappears.
    BWPresetManager::LibrarySnapshot s;
    s.packs.push_back ({ "", "", "", "", { "IP/two" } });
    s.packs.push_back ({ "P", "", "", "../../outside", { "IP/one", "IP/two", "I../x/y" } });
    s.packs.push_back ({ "p", "", "", "", { "IP/two" } });
    s.packs.push_back ({ "Gone", "", "", "", { "IGone/x" } });
    ASSERT_TRUE (BWPresetManager::writeLibraryFile (p.getLibraryFile(), s));
    p.updateContent();
    ASSERT_EQ (p.getNumPacks(), 2u);
    EXPECT_EQ (p.getPack (0)->name, "P");
    EXPECT_EQ (p.getPack (1)->name, "p");
    // "IP/one" has no file and "I../x/y" leads out of the imported folder, which leaves one of the
    // three ids.
    EXPECT_EQ (p.getPack (0)->presets, (BWPresetManager::IdSet { "IP/two" }));
    // The image path of this record leads outside the library and is dropped, while the pack
    // itself stays.
    EXPECT_TRUE (p.getPack (0)->image.first.isEmpty());
    EXPECT_TRUE (p.isIndexed ("IP/two"));
}

TEST_F (LibraryTest, BrowserFilterAndNeighbours)
{
    auto& p = presets();
    save ("Fbeat", { 3, 0, 0 });
    // The tag sits in the second slot, so a filter that looked at the first slot alone would miss
    // this preset.
    save ("Ua", { 0, 9, 0 });
    save ("Ub", { 4, 0, 0 });
    save ("Uc", {});
    p.getUserFolder().getChildFile ("unreadable.bwp").replaceWithText ("x");
    p.updateContent();

    struct Case
    {
        BWPresetManager::FolderId folder;
        int16_t pack;
        juce::String text;
        BWPresetManager::Tags tags;
        std::vector<juce::String> ids;
    };
    // Factory ids come before user ids, and case is ignored within them, so "Fbeat" precedes
    // "FEmpty". The unreadable file is listed as long as no tag is asked for.
    const std::vector<juce::String> all { "Fbeat", "FEmpty", "Ua", "Ub", "Uc", "Uunreadable" };
    // The text is matched against the whole id without regard to case: "f" finds beat and Empty
    // only through their leading F. Text and tags must both fit, but one of the tags is enough,
    // and a 0 among them asks for nothing.
    for (const auto& c :
         { Case { BWPresetManager::FolderId_All, -1, "", {}, all },
           Case { BWPresetManager::FolderId_All, -1, "f", {}, { "Fbeat", "FEmpty" } },
           Case { BWPresetManager::FolderId_All, -1, "", { 3, 0, 0 }, { "Fbeat" } },
           Case { BWPresetManager::FolderId_All, -1, "", { 3, 9, 0 }, { "Fbeat", "Ua" } }, // any of the tags
           Case { BWPresetManager::FolderId_All, -1, "", { 9, 4, 3 }, { "Fbeat", "Ua", "Ub" } },
           Case { BWPresetManager::FolderId_All, -1, "u", { 9, 4, 0 }, { "Ua", "Ub" } },
           Case { BWPresetManager::FolderId_All, -1, "", { 7, 0, 0 }, {} },
           Case { BWPresetManager::FolderId_All, -1, "", { 0, 9, 0 }, { "Ua" } },
           Case { BWPresetManager::FolderId_User, -1, "", {}, { "Ua", "Ub", "Uc", "Uunreadable" } },
           Case { BWPresetManager::FolderId_Pack, -1, "", {}, {} },
           Case { BWPresetManager::FolderId_Pack, 5, "", {}, {} } })
    {
        // A pack index of -1, or one beyond the existing packs such as 5, gives an empty list
        // instead of failing.
        p.setBrowserFolder (c.folder, c.pack);
        p.setPresetFilterWildcard (c.text);
        p.setPresetFilterTags (c.tags);
        EXPECT_EQ (p.getFilteredPresets(), c.ids) << (int) c.folder << " " << c.text;
    }

    p.setBrowserFolder (BWPresetManager::FolderId_User, -1);
    p.setPresetFilterWildcard ({});
    p.setPresetFilterTags ({});
    p.setCurrentPresetId ("Uunreadable"); // last of four
    // The list is a ring: one step forward from the last entry leads to the first, and one step
    // back from the first leads to the last.
    EXPECT_EQ (p.getNeighbourPreset (1), "Ua");
    p.setCurrentPresetId ("Ua");
    EXPECT_EQ (p.getNeighbourPreset (-1), "Uunreadable");
    EXPECT_EQ (p.getNeighbourPreset (2), "Uc");
    p.setCurrentPresetId ("Fbeat"); // not in the list
    // A current preset outside the list has no position to count from, so both directions give the
    // first entry.
    EXPECT_EQ (p.getNeighbourPreset (-1), "Ua");
    EXPECT_EQ (p.getNeighbourPreset (1), "Ua");

    // Previous and next walk the filtered list: presets tagged 3 or 9.
    p.setBrowserFolder (BWPresetManager::FolderId_All, -1);
    p.setPresetFilterTags ({ 3, 9, 0 });
    p.setCurrentPresetId ("Fbeat");
    EXPECT_EQ (p.getNeighbourPreset (1), "Ua");
    // The filtered list has two entries, so two steps forward lead back to the start.
    EXPECT_EQ (p.getNeighbourPreset (2), "Fbeat");
    EXPECT_EQ (p.getNeighbourPreset (-1), "Ua");

    // The tags come from the index the scan built, not from the files at every
    // list: a file rewritten behind the library's back counts from the next scan.
    p.getUserFolder().getChildFile ("a.bwp").replaceWithText ("damaged");
    EXPECT_EQ (p.getFilteredPresets(), (std::vector<juce::String> { "Fbeat", "Ua" }));
    p.updateContent();
    // After the scan the file of "Ua" can no longer be read, so the preset has no tags and drops
    // out of any list filtered by tag.
    EXPECT_EQ (p.getFilteredPresets(), (std::vector<juce::String> { "Fbeat" }));
    p.setPresetFilterTags ({});

    // The same text twice notifies once; the same folder twice notifies twice.
    const int filter = recorder.filter, browser = recorder.browser;
    p.setPresetFilterWildcard ("x");
    p.setPresetFilterWildcard ("x");
    p.setBrowserFolder (BWPresetManager::FolderId_User, -1);
    p.setBrowserFolder (BWPresetManager::FolderId_User, -1);
    EXPECT_EQ (recorder.filter, filter + 1);
    EXPECT_EQ (recorder.browser, browser + 2);
}

TEST_F (LibraryTest, GenreChoiceKeepsAtMostThreeAndDrivesTheAiFlag)
{
    // One indexed preset for each genre puts 1 to 4 into the genre map.
    for (uint8_t g = 1; g <= 4; ++g)
        presets().indexPreset ("Fg" + juce::String (g), 2, { g, 0, 0 });
    // Starting from Remix makes the switch to Random visible when the first genre is chosen.
    manager->setDiceMode (BWDiceMode_Remix);
    ASSERT_FALSE (manager->isAiActive());

    presets().toggleGenreRandomTag (1, true);
    EXPECT_TRUE (manager->isAiActive());
    EXPECT_EQ (manager->getDiceMode(), BWDiceMode_Random);
    presets().toggleGenreRandomTag (2, true);
    presets().toggleGenreRandomTag (3, true);
    // Clearing the record leaves just the calls of the next toggle.
    recorder.genres.clear();
    presets().toggleGenreRandomTag (4, true); // the most recent (3) makes way
    // The genre that makes way is reported as off before the new one is reported as on, so a view
    // that follows the calls does not show four at once.
    EXPECT_EQ (recorder.genres, (std::vector<std::pair<uint8_t, bool>> { { 3, false }, { 4, true } }));
    EXPECT_EQ (presets().getSelectedGenres(), (std::vector<uint8_t> { 1, 2, 4 }));
    EXPECT_TRUE (manager->isAiActive());

    // The flag has to stay on while a genre is still chosen and go off with the last one.
    for (uint8_t g : { 1, 2, 4 })
        presets().toggleGenreRandomTag (g, false);
    EXPECT_FALSE (manager->isAiActive());

    // The host state keeps the choice and the current preset.
    presets().toggleGenreRandomTag (2, true);
    save ("Ucur");
    const auto state = manager->saveHostState();
    // Both values are changed after the state was taken, so finding the old ones again shows that
    // loadHostState restored them.
    presets().toggleGenreRandomTag (2, false);
    presets().setCurrentPresetId ("FEmpty");
    ASSERT_TRUE (manager->loadHostState (state.getData(), state.getSize()));
    EXPECT_EQ (presets().getSelectedGenres(), (std::vector<uint8_t> { 2 }));
    EXPECT_EQ (presets().getCurrentPresetId(), "Ucur");
}

TEST_F (LibraryTest, TheQueueIsBoundedAndPassesOverPresetsThatLeftTheIndex)
{
    auto& p = presets();
    for (int i = 0; i < 20; ++i)
        p.indexPreset ("Fq" + juce::String (i), 2, { 0, 0, 0 });
    // The calls ask for 20 times 8, or 160 presets, and the size has to stop exactly at the limit.
    for (int i = 0; i < 20; ++i)
        p.generatePresetSelection (8, false, false, 2);
    EXPECT_EQ (p.getGenerationQueueSize(), BWPresetManager::maxQueuedPresets);

    for (const auto& id : p.getGenerationQueue())
        if (id != "Fq7")
            p.unindexPreset (id);
    juce::StringArray taken;
    // Ids that have left the index are passed over, and an empty id means that the queue is used
    // up, which ends the loop. The draw is random, so "Fq7" may or may not have been in the queue;
    // it is taken out of the result, and nothing else may remain.
    for (auto id = p.takeNextQueuedPreset(); id.isNotEmpty(); id = p.takeNextQueuedPreset())
        taken.add (id);
    EXPECT_EQ (p.getGenerationQueueSize(), 0u);
    taken.removeString ("Fq7");
    EXPECT_TRUE (taken.isEmpty()) << taken.joinIntoString (",");
}
