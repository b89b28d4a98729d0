/*
 * Runs the sample library against real files, in a temporary folder and under the default library
 * root, and checks its lists, its index file, the loading of track samples and the move to another
 * root. A test calls start() to build a manager and attach an event log, then calls the library,
 * answers popups by their button caption and pumps messages until the work of the loads and copies
 * has arrived. Calling stop() and then start() stands for a restart, so what the second manager
 * still knows was read from disk. The index file and the default root are shared by the tests,
 * which is why the fixture deletes both before each one.
 */
#include "support/ModelFixture.h"
#include "support/Popups.h"
#include "support/TestSupport.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_Serialization.h"
#include "foundation/zib_Writer.h"
#include "library/BWSampleManager.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace tamborix::test;

namespace
{
using Bytes = std::vector<uint8_t>;

// Records the library's notifications in the order they arrive.
struct Events : BWSampleManager::Listener
{
    // Tests compare the whole vector, so a missing, extra or swapped notification fails. They
    // clear it just before the step they look at.
    std::vector<std::string> log;
    void browserFolderChanged() override { log.push_back ("browser"); }
    void userSamplesUpdated() override { log.push_back ("user"); }
    void favoriteSamplesUpdated() override { log.push_back ("favorites"); }
    void exportedSamplesUpdated() override { log.push_back ("exported"); }
    void foldersUpdated() override { log.push_back ("folders"); }
    void libraryPathChanged() override { log.push_back ("path"); }
};

// The index stream assembled by hand from the format's rules, independently of
// the writer: little-endian headers, counted strings, root length and check byte.
struct StreamBuilder
{
    // Elements are appended in the order of the calls, and that order counts, because the result
    // is compared byte for byte. The header waits for stream(), as it needs the final length.
    Bytes payload;

    void put (const void* d, size_t n) { payload.insert (payload.end(), (const uint8_t*) d, (const uint8_t*) d + n); }
    // Copies the value as it lies in memory, which is little-endian on a little-endian machine.
    // The type decides how many bytes go out, hence the explicit le<uint8_t> calls: a bare literal
    // would be an int and take four bytes.
    template <typename T>
    void le (T v)
    {
        put (&v, sizeof (T));
    }
    // Appends a byte 1, the number of UTF-8 bytes and the text without a terminator: "kick"
    // becomes 01 04 6B 69 63 6B. The count has a single byte here, so a path of 256 bytes or more
    // cannot be expressed; the assertion stops on one in a debug build.
    static void counted (Bytes& b, const juce::String& s)
    {
        const auto n = s.getNumBytesAsUTF8();
        jassert (n < 256);
        b.push_back (1);
        b.push_back ((uint8_t) n);
        b.insert (b.end(), (const uint8_t*) s.toRawUTF8(), (const uint8_t*) s.toRawUTF8() + n);
    }
    // The name goes in as its hash and not as text, so a value takes eight bytes whatever its
    // name: four of hash, three fixed ones and the value.
    void uint8Value (const char* name, uint8_t v)
    {
        le (zib::fnv1a32 (name));
        le<uint8_t> (0x10);
        le<uint8_t> (1);
        le<uint8_t> (0x02);
        le (v);
    }
    // The body is built first because its size stands ahead of it. The size covers the counted
    // string but not the 0x10 after it: a path of 20 bytes gives 22, in four bytes.
    void string (const char* name, const juce::String& s)
    {
        Bytes body;
        counted (body, s);
        le (zib::fnv1a32 (name));
        le<uint8_t> (0x11);
        le ((uint32_t) body.size());
        le<uint8_t> (0x10);
        put (body.data(), body.size());
    }
    // The items stand back to back under one length of eight bytes. No number of items is stored,
    // so the end of the list follows from that length alone.
    void stringList (const char* name, const std::vector<juce::String>& items)
    {
        Bytes body;
        for (const auto& s : items)
            counted (body, s);
        le (zib::fnv1a32 (name));
        le<uint8_t> (0x20);
        le ((uint64_t) body.size());
        put (body.data(), body.size());
    }
    // Puts 18 bytes ahead of the payload: four of signature, four of id, one 0x00, eight of length
    // and the check byte. The length counts the payload only. The check byte is computed from the
    // same id, 0x00 and length that are written before it, so these have to change together.
    Bytes stream() const
    {
        Bytes out { 'b', 'w', 's', 't' };
        const uint32_t id = 0;
        const auto length = (uint64_t) payload.size();
        out.insert (out.end(), (const uint8_t*) &id, (const uint8_t*) &id + 4);
        out.push_back (0x00);
        out.insert (out.end(), (const uint8_t*) &length, (const uint8_t*) &length + 8);
        out.push_back (zib::SerializationV2Detail::checkByte (0, 0x00, length));
        out.insert (out.end(), payload.begin(), payload.end());
        return out;
    }
};

struct SampleLibraryTest : ::testing::Test
{
    TempDir temp;
    SilentProcessor processor;
    // Built from processor, so it has to be declared after it. start() hands both to the manager.
    BWPlayhead playhead { processor };
    std::unique_ptr<BWManager> manager;
    Events events;

    SampleLibraryTest()
    {
        // Every test starts from no library and no index, also when one
        // program runs them all under one HOME.
        indexFile().deleteFile();
        BWSampleManager::getDefaultLibraryRoot().deleteRecursively();
    }

    // The members go in reverse order, events before manager, so without stop() the manager would
    // still hold a listener that is already gone.
    ~SampleLibraryTest() override { stop(); }

    void start()
    {
        manager = std::make_unique<BWManager> (processor, playhead);
        // Forgets what an earlier instance logged. The listener is added once the manager stands,
        // so the log begins after the construction.
        events.log.clear();
        lib().addListener (&events);
    }
    void stop()
    {
        // Lets the destructor call stop() again after a test that has stopped already. The
        // listener comes off while the library still exists.
        if (manager != nullptr)
        {
            lib().removeListener (&events);
            manager.reset();
        }
    }

    // Usable only between start() and stop(), since the manager is null outside them. The
    // reference goes stale with a restart, so tests call lib() anew each time.
    BWSampleManager& lib() { return *manager->getSampleManager(); }
    BWTrack& track (int i) { return *manager->getTrack (i); }
    static juce::File indexFile() { return appDataFolder.getChildFile ("slibrary.bwx"); }
    static juce::File root() { return BWSampleManager::getDefaultLibraryRoot(); }

    // A short WAV; `seed` makes the content of two files differ.
    static juce::File wav (const juce::File& f, float seed = 0.25f)
    {
        // Makes the missing parent folders too, so a test can name a nested file without preparing
        // its place.
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (writeWav (f, { { seed, -seed, seed * 0.5f, 0.0f } }));
        return f;
    }

    Bytes indexBytes()
    {
        // Flushed before the file is read, so that the bytes show the state of this moment and not
        // that of an earlier write.
        EXPECT_TRUE (lib().flushContent());
        juce::MemoryBlock b;
        EXPECT_TRUE (indexFile().loadFileAsData (b));
        return Bytes ((const uint8_t*) b.getData(), (const uint8_t*) b.getData() + b.getSize());
    }

    BWPopupController::Popup* popup() { return popupsOf (*manager).getNewestPopup(); }
    // Presses a button of the newest popup. The result is false when no popup is open as well as
    // when the press is not accepted, so a true also proves that the question was asked.
    bool answer (const juce::String& caption)
    {
        auto* p = popup();
        return p != nullptr && p->pressButton (caption);
    }

    // Loads a file on a track and waits until the track holds it.
    void loadOn (int t, const juce::File& f, bool registerUser = true)
    {
        ASSERT_TRUE (lib().setTrackSample (f, (uint8_t) t, registerUser, true));
        // Being loaded is not enough, as the sample the track held before may meet that; the file
        // has to match as well. A failed ASSERT in this helper ends the helper only, and the
        // calling test goes on.
        ASSERT_TRUE (pumpUntil ([&] { return track (t).sample.isLoaded() && track (t).sample.getFile().file == f; }));
    }
    juce::File fileOn (int t) { return track (t).sample.getFile().file; }
    bool poolIdle() { return manager->workerPool()->getNumJobs() == 0; }

    // Asks to move the library to temp/"New" and gives the answer.
    juce::File moveLibrary (const juce::String& answerCaption)
    {
        const auto target = temp / "New";
        // The folder has to exist before the call, because a path to a missing folder is ignored
        // without a question.
        target.createDirectory();
        lib().setLibraryPath (zib::File (target));
        // The answer starts the move but does not wait for it. After "YES" the copy may still be
        // running when the target is returned, so the caller chooses how to wait.
        EXPECT_TRUE (answer (answerCaption));
        return target;
    }

    // Waits for the workers without delivering messages, so that the end of
    // a copy has not reached the message thread yet.
    void waitForWorkers()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        // The limit of five seconds keeps a stuck worker from hanging the program; the expectation
        // below then reports it.
        while (! poolIdle() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
        EXPECT_TRUE (poolIdle());
    }

    static std::vector<juce::String> paths (const BWSampleManager::FileSet& set)
    {
        // Keeps the order of the set, so comparing the result with a vector checks the sorting as
        // well as the content.
        std::vector<juce::String> out;
        for (const auto& f : set)
            out.push_back (f.file.getFullPathName());
        return out;
    }
};
} // namespace

//==============================================================================
TEST_F (SampleLibraryTest, IndexFileIsWrittenByteExactlyInNaturalOrder)
{
    start();
    const auto ext = temp / "Outside";
    const auto kick10 = wav (ext.getChildFile ("Kick10.wav"));
    const auto kick9 = wav (ext.getChildFile ("kick9.wav"));
    const auto snare = wav (ext.getChildFile ("Snare.wav"));
    // Added in the reverse of the expected order, so insertion order cannot pass for sorting. A
    // plain text comparison would fail too: it puts "Kick10" before "kick9", as 'K' sorts before
    // 'k' and '1' before '9'.
    for (const auto& f : { snare, kick10, kick9 })
        lib().addToUserSamples (f);
    lib().setFavorite (snare, true);
    lib().setFavorite (kick10, true);
    const auto folderZ = temp / "Z folder";
    const auto folderA = temp / "A folder";
    // Z goes in before A, so that the order of adding differs from a sorted one.
    lib().addDirectory (folderZ);
    lib().addDirectory (folderA);

    // At the default place the index names no path; sets in natural order
    // without regard to case, folders in the order added.
    StreamBuilder expected;
    expected.uint8Value ("stateVersion", 1);
    expected.stringList ("user", { kick9.getFullPathName(), kick10.getFullPathName(), snare.getFullPathName() });
    expected.stringList ("favorites", { kick10.getFullPathName(), snare.getFullPathName() });
    expected.stringList ("directories", { folderZ.getFullPathName(), folderA.getFullPathName() });
    EXPECT_EQ (indexBytes(), expected.stream());
    // The expected stream hashes its names with this same function, so a changed hash could alter
    // both sides alike and go unnoticed. The literal values catch that.
    EXPECT_EQ (zib::fnv1a32 ("user"), 0x60785EF2u);
    EXPECT_EQ (zib::fnv1a32 ("favorites"), 0xFFC79A1Au);

    // Elsewhere the path comes second.
    const auto moved = (temp / "Moved library");
    moved.createDirectory();
    lib().setLibraryPath (zib::File (moved));
    // "NO" switches the path and moves no file, so the three lists are expected unchanged below.
    ASSERT_TRUE (answer ("NO"));
    StreamBuilder withPath;
    withPath.uint8Value ("stateVersion", 1);
    withPath.string ("path", moved.getFullPathName());
    withPath.stringList ("user", { kick9.getFullPathName(), kick10.getFullPathName(), snare.getFullPathName() });
    withPath.stringList ("favorites", { kick10.getFullPathName(), snare.getFullPathName() });
    withPath.stringList ("directories", { folderZ.getFullPathName(), folderA.getFullPathName() });
    const auto written = indexBytes();
    EXPECT_EQ (written, withPath.stream());

    // A new instance reads it back and writes the same bytes again.
    stop();
    start();
    EXPECT_EQ (lib().getLibraryRoot(), moved);
    lib().addDirectory (folderA); // already listed: no change, no rewrite
    // A change undone at once: the state ends where it began, so the bytes written after it can be
    // compared with the earlier ones.
    lib().setFavorite (kick9, true);
    lib().setFavorite (kick9, false);
    EXPECT_EQ (indexBytes(), written);
}

TEST_F (SampleLibraryTest, ReadingDropsVanishedSamplesButKeepsFolders)
{
    start();
    const auto a = wav (temp / "x/a.wav");
    const auto b = wav (temp / "x/b.wav");
    const auto gone = temp / "gone folder";
    lib().addToUserSamples (a);
    lib().addToUserSamples (b);
    lib().setFavorite (b, true);
    lib().addDirectory (gone);
    lib().flushContent();
    stop();

    // Deleted while no instance runs, so the next one meets the missing file when it reads the
    // index. b was both a user sample and a favourite and has to go from both lists, while the
    // added folder stays listed although this test never creates it.
    b.deleteFile();
    start();
    EXPECT_EQ (paths (lib().getUserSamples()), std::vector<juce::String> { a.getFullPathName() });
    EXPECT_TRUE (lib().getFavoriteSamples().empty());
    ASSERT_EQ (lib().getAddedFolders().size(), 1u);
    EXPECT_EQ (lib().getAddedFolders()[0].file, gone);
    EXPECT_EQ (lib().getLibraryRoot(), root());
    EXPECT_TRUE (events.log.empty()); // reading raises nothing
}

TEST_F (SampleLibraryTest, DamagedIndexStopsReadingWhereTheDamageIs)
{
    start();
    const auto a = wav (temp / "x/a.wav");
    const auto b = wav (temp / "x/b.wav");
    const auto kept = temp / "kept";
    lib().addToUserSamples (a);
    lib().setFavorite (a, true);
    lib().addDirectory (kept);
    lib().flushContent();

    // No "favorites": the user samples are read, the favourites stay empty and
    // the folders keep what memory held.
    ASSERT_TRUE (zib::writeStreamToFile (indexFile(), [&] (zib::Writer& w) {
                     w.writeUInt8 (zib::elementId ("stateVersion"), 1);
                     w.writeStringList (zib::elementId ("user"), [&] (juce::String& s) -> std::tuple<bool, bool> {
                         // The callback fills s and returns two flags. This pair yields a list of
                         // just b.
                         s = b.getFullPathName();
                         return { true, false };
                     });
                     // Read, this element would replace the folder list with one that lacks the
                     // kept folder. That the folder survives shows that reading ended at the
                     // missing favourites and never came this far.
                     w.writeStringList (zib::elementId ("directories"), [] (juce::String&) -> std::tuple<bool, bool> {
                         return { false, false };
                     });
                 }).wasOk());
    lib().updateContent();
    // Reading replaces the list in memory and does not add to it: a was listed before and is gone.
    EXPECT_EQ (paths (lib().getUserSamples()), std::vector<juce::String> { b.getFullPathName() });
    EXPECT_TRUE (lib().getFavoriteSamples().empty());
    ASSERT_EQ (lib().getAddedFolders().size(), 1u);
    EXPECT_EQ (lib().getAddedFolders()[0].file, kept);

    // A foreign file changes nothing at all.
    lib().setFavorite (b, true);
    ASSERT_TRUE (indexFile().replaceWithText ("not an index of ours"));
    lib().updateContent();
    EXPECT_EQ (paths (lib().getUserSamples()), std::vector<juce::String> { b.getFullPathName() });
    EXPECT_EQ (paths (lib().getFavoriteSamples()), std::vector<juce::String> { b.getFullPathName() });
    EXPECT_EQ (lib().getLibraryRoot(), root());
}

TEST_F (SampleLibraryTest, QuickSuccessiveChangesLeaveTheLastStateOnDisk)
{
    start();
    std::vector<juce::File> files;
    for (int i = 0; i < 40; ++i)
        files.push_back (wav (temp / ("many/s" + juce::String (i) + ".wav")));
    // Makes 120 changes in a row, so that writes can overtake one another. The last round decides:
    // with round = 2 a file is a favourite unless (i + 2) % 3 is 0. File 1 is set in rounds 0 and
    // 1 and cleared in round 2, so an older state that reached the disk last would bring it back.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < files.size(); ++i)
            lib().setFavorite (files[i], (i + (size_t) round) % 3 != 0);

    ASSERT_TRUE (pumpUntil ([&] { return poolIdle(); }));
    const auto onDisk = indexBytes();
    stop();
    start();
    std::vector<juce::String> expected;
    for (size_t i = 0; i < files.size(); ++i)
        if ((i + 2) % 3 != 0)
            expected.push_back (files[i].getFullPathName());
    std::sort (expected.begin(), expected.end(),
               [] (const juce::String& x, const juce::String& y) { return x.compareNatural (y, false) < 0; });
    EXPECT_EQ (paths (lib().getFavoriteSamples()), expected);
    EXPECT_EQ (indexBytes(), onDisk);
    // Nothing but the index itself is left beside it.
    EXPECT_EQ (indexFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*slibrary*"), 1);
}

//==============================================================================
TEST_F (SampleLibraryTest, OnlySamplesFromOutsideBecomeUserSamplesOnceLoaded)
{
    start();
    const auto added = temp / "Added";
    lib().addDirectory (added);

    struct Case
    {
        const char* what;
        juce::File file;
        bool recorded;
    };
    // wav() runs while the table is built, so all five files exist before the first load. Three
    // rows expect a record, which is the size checked after the loop.
    const Case cases[] = {
        { "inside the library", wav (root().getChildFile ("Factory Samples/Kick.wav")), false },
        { "inside an added folder", wav (added.getChildFile ("deep/Hat.wav")), false },
        // Shares the library's path as text, yet lies outside it.
        { "beside the library", wav (root().getSiblingFile ("Tamborix 4 Extra").getChildFile ("Clap.wav")), true },
        { "beside the added folder", wav (temp / "Added more/Tom.wav"), true },
        { "elsewhere", wav (temp / "Elsewhere/Snare.wav"), true },
    };
    int t = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (lib().setTrackSample (c.file, (uint8_t) t, true, true));
        EXPECT_EQ (lib().getUserSamples().count (c.file), 0u); // not before it has loaded
        ASSERT_TRUE (pumpUntil ([&] { return fileOn (t) == c.file && track (t).sample.isLoaded(); }));
        // Delivers what the load may still have queued before the list is checked. In the rows
        // that expect no record, a count of 0 seen too early would prove nothing.
        flushMessages();
        EXPECT_EQ (lib().getUserSamples().count (c.file), c.recorded ? 1u : 0u);
        ++t;
    }
    EXPECT_EQ (lib().getUserSamples().size(), 3u);

    // Loaded again, it is not recorded twice; without registering, never.
    events.log.clear();
    lib().addToUserSamples (cases[4].file);
    const auto other = wav (temp / "Elsewhere/Other.wav");
    loadOn (6, other, false);
    flushMessages();
    EXPECT_EQ (lib().getUserSamples().count (other), 0u);
    // Covers both steps above: neither adding a listed sample again nor loading one without
    // registering may notify anyone.
    EXPECT_TRUE (events.log.empty());
}

TEST_F (SampleLibraryTest, UserSampleAndFavouriteLists)
{
    start();
    const auto a = wav (temp / "x/a.wav");
    lib().addToUserSamples (a);
    lib().setFavorite (a, true);
    events.log.clear();

    lib().setFavorite (a, true); // already a favourite
    EXPECT_TRUE (events.log.empty());

    lib().removeFromUserSamples (a);
    EXPECT_TRUE (lib().getUserSamples().empty());
    EXPECT_FALSE (lib().isFavorite (a));
    EXPECT_TRUE (a.existsAsFile()); // the file itself stays
    // The favourite went along with the user sample, yet a single "user" is raised. A listener
    // that shows favourites learns of the loss from that event alone.
    EXPECT_EQ (events.log, std::vector<std::string> { "user" });

    lib().removeFromUserSamples (a); // no longer listed
    EXPECT_EQ (events.log.size(), 1u);
}

TEST_F (SampleLibraryTest, AddedFolders)
{
    start();
    const auto a = temp / "A";
    const auto b = temp / "B";
    const auto inA = wav (a.getChildFile ("in a.wav"));

    lib().addDirectory (a);
    // Adding a folder also opens it in the browser, hence two events, in this order. Adding it a
    // second time raises neither.
    EXPECT_EQ (events.log, (std::vector<std::string> { "folders", "browser" }));
    EXPECT_EQ (lib().getBrowserFolderId(), BWSampleManager::addedFolder);
    EXPECT_EQ (lib().getBrowserFolder().file, a);

    events.log.clear();
    lib().addDirectory (a);
    EXPECT_TRUE (events.log.empty());
    EXPECT_EQ (lib().getAddedFolders().size(), 1u);

    lib().addDirectory (b);
    lib().setFavorite (inA, true);
    lib().setBrowserFolder (BWSampleManager::addedFolder, b);
    events.log.clear();

    // Removing a folder that is not shown still resets the browser to All.
    lib().removeDirectory (a);
    EXPECT_EQ (events.log, (std::vector<std::string> { "folders", "browser" }));
    EXPECT_EQ (lib().getBrowserFolderId(), BWSampleManager::allSamples);
    EXPECT_EQ (lib().getBrowserFolder().file, juce::File());
    ASSERT_EQ (lib().getAddedFolders().size(), 1u);
    EXPECT_EQ (lib().getAddedFolders()[0].file, b);
    // Removing a folder takes away the listing only; a favourite inside it stays, unlike one
    // removed from the user samples.
    EXPECT_TRUE (lib().isFavorite (inA));

    events.log.clear();
    lib().removeDirectory (a);
    EXPECT_TRUE (events.log.empty());
}

TEST_F (SampleLibraryTest, ExportedLoops)
{
    start();
    const auto loops = lib().getExportedLoopsFolder();
    EXPECT_TRUE (loops.isDirectory());
    EXPECT_TRUE (lib().getImportedSamplesFolder().isDirectory());

    const auto loop1 = wav (loops.getChildFile ("Loop 1.wav"));
    const auto loop2 = wav (loops.getChildFile ("sub/Loop 2.wav"));
    const auto outside = wav (temp / "x/Keep.wav");
    lib().addToUserSamples (outside);
    for (const auto& f : { loop1, loop2, outside })
        lib().setFavorite (f, true);

    // One exported loop goes; a file outside the loops folder is never deleted.
    events.log.clear();
    lib().removeExportedSample (loop1);
    lib().removeExportedSample (outside);
    EXPECT_FALSE (loop1.exists());
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_FALSE (lib().isFavorite (loop1));
    // Both calls raise the event, also the one that deleted nothing, so it is no proof that a file
    // has gone.
    EXPECT_EQ (events.log, (std::vector<std::string> { "exported", "exported" }));
    // Set again so that the clearing below starts from a known state, whatever the refused removal
    // did to this favourite.
    lib().setFavorite (outside, true);

    events.log.clear();
    lib().clearExportedSamples();
    EXPECT_TRUE (loops.isDirectory());
    EXPECT_EQ (loops.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (paths (lib().getFavoriteSamples()), std::vector<juce::String> { outside.getFullPathName() });
    EXPECT_EQ (paths (lib().getUserSamples()), std::vector<juce::String> { outside.getFullPathName() });
    // "favorites" comes first because loop2 was still a favourite when it was deleted. It lay in a
    // subfolder, so the clearing reaches below the top level.
    EXPECT_EQ (events.log, (std::vector<std::string> { "favorites", "exported" }));
}

//==============================================================================
TEST_F (SampleLibraryTest, StoredPathsResolveWithEitherSeparator)
{
    start();
    struct Case
    {
        juce::String stored;
        juce::File expected;
    };
    // None of these samples is written by the test, so a path resolves whether or not its file is
    // there. In the last row one step down and two steps up end beside the library, which gives an
    // empty file and not the place outside.
    const Case cases[] = {
        { "Factory Samples/Kicks/Kick 1.wav",
          root().getChildFile ("Factory Samples").getChildFile ("Kicks").getChildFile ("Kick 1.wav") },
        { "Factory Samples\\Kicks\\Kick 1.wav",
          root().getChildFile ("Factory Samples").getChildFile ("Kicks").getChildFile ("Kick 1.wav") },
        { "/elsewhere/Snare.wav", juce::File ("/elsewhere/Snare.wav") },
        { "", juce::File() },
        // A relative path never leaves the library folder.
        { "../../../etc/passwd", juce::File() },
        { "Factory Samples\\..\\..\\Other\\x.wav", juce::File() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        EXPECT_EQ (lib().resolveSamplePath (c.stored, 0).file, c.expected);
    }

    // Stored relative only when truly inside.
    const auto inside = root().getChildFile ("Factory Samples/Kick.wav");
    const auto beside = root().getSiblingFile ("Tamborix 4 Extra").getChildFile ("Kick.wav");
    EXPECT_EQ (lib().getStoredPath (inside), "Factory Samples/Kick.wav");
    EXPECT_EQ (lib().getStoredPath (beside), beside.getFullPathName());
}

TEST_F (SampleLibraryTest, SettingATrackSampleRefusesMissingFilesAndFolders)
{
    start();
    const auto missing = temp / "missing.wav";
    const auto folder = temp / "a folder.wav";
    // A folder with a sample's extension: neither the name nor mere existence may be enough to
    // accept it.
    folder.createDirectory();

    // The last argument decides about the report: with false the refusal is silent, with true it
    // opens a popup.
    EXPECT_FALSE (lib().setTrackSample (missing, 0, true, false));
    EXPECT_EQ (popupsOf (*manager).getNumPopups(), 0);

    EXPECT_FALSE (lib().setTrackSample (missing, 0, true, true));
    EXPECT_FALSE (lib().setTrackSample (folder, 0, true, true));
    // Two refusals share one popup; the second adds its path to the list of the first.
    ASSERT_EQ (popupsOf (*manager).getNumPopups(), 1);
    EXPECT_EQ (popup()->getType(), BWPopupType::missingSamples);
    EXPECT_EQ (popup()->getListText(), missing.getFullPathName() + "\r\n" + folder.getFullPathName());
    EXPECT_EQ (fileOn (0), juce::File());
}

TEST_F (SampleLibraryTest, RandomSampleNeverRepeatsTheCurrentOne)
{
    start();
    const auto folder = temp / "Kit";
    const juce::File files[] = { wav (folder.getChildFile ("a.wav")), wav (folder.getChildFile ("b.wav")),
                                 wav (folder.getChildFile ("c.WAV")) };
    folder.getChildFile ("notes.txt").replaceWithText ("not audio");
    loadOn (2, files[0]);

    std::set<juce::String> seen;
    for (int i = 0; i < 24; ++i)
    {
        const auto before = fileOn (2);
        lib().randomizeTrackSample (2);
        // Waits for a file other than the one before, so a repeated choice would run into the time
        // limit and fail here.
        ASSERT_TRUE (pumpUntil ([&] { return fileOn (2) != before && track (2).sample.isLoaded(); }));
        EXPECT_EQ (fileOn (2).getParentDirectory(), folder);
        EXPECT_NE (fileOn (2).getFileExtension(), ".txt");
        seen.insert (fileOn (2).getFileName());
    }
    // Rests on chance: with two equally likely candidates at each draw, 24 draws miss one of the
    // three files about once in four million runs.
    EXPECT_EQ (seen.size(), 3u); // the upper-case extension is a sample too

    // A locked sample, and a folder with a single sample, stay as they are.
    track (2).setLockSample (true);
    const auto held = fileOn (2);
    lib().randomizeTrackSample (2);
    // Unlocked before any message is pumped, so the lock has to count at the moment of the call
    // and not when a load would arrive.
    track (2).setLockSample (false);
    const auto lone = wav (temp / "Lone/only.wav");
    loadOn (3, lone);
    lib().randomizeTrackSample (3);
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives an
    // unwanted load the time to show itself.
    pumpFor (100);
    EXPECT_EQ (fileOn (2), held);
    EXPECT_EQ (fileOn (3), lone);
}

TEST_F (SampleLibraryTest, SteppingFollowsNaturalOrderAndWraps)
{
    start();
    const auto folder = temp / "Steps";
    for (const char* n : { "Hit 10.wav", "hit 2.wav", "Hit 9.wav", "Hit 1.wav" })
        wav (folder.getChildFile (n));
    auto f = [&] (const char* n) { return folder.getChildFile (n); };

    struct Step
    {
        const char* from;
        int16_t step;
        const char* to;
    };
    // The natural order is Hit 1, hit 2, Hit 9, Hit 10. Plain text order would put Hit 10 right
    // after Hit 1, and hit 2 last.
    const Step steps[] = {
        { "Hit 9.wav", 1, "Hit 10.wav" }, // 10 follows 9
        { "Hit 10.wav", 1, "Hit 1.wav" }, // wraps to the first
        { "Hit 1.wav", -1, "Hit 10.wav" }, // and back
        { "Hit 1.wav", 1, "hit 2.wav" }, // letter case does not order
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (std::string (s.from) + " " + std::to_string (s.step));
        // Each row loads its own starting file, so it does not depend on where the row before it
        // ended.
        loadOn (0, f (s.from));
        lib().stepTrackSample (0, s.step);
        ASSERT_TRUE (pumpUntil ([&] { return fileOn (0) == f (s.to) && track (0).sample.isLoaded(); }));
    }

    // A listed file that cannot be set (a link to nothing) is skipped in the
    // direction of the step, without a report.
    loadOn (0, f ("Hit 1.wav"));
    f ("hit 2.wav").deleteFile();
    // Creates the link at the path passed in, pointing to nowhere.wav, which does not exist. The
    // name stays in the folder but the file cannot be set, so a step of 1 from Hit 1 has to pass
    // it and end on Hit 9.
    ASSERT_TRUE ((temp / "nowhere.wav").createSymbolicLink (f ("hit 2.wav"), true));
    lib().stepTrackSample (0, 1);
    ASSERT_TRUE (pumpUntil ([&] { return fileOn (0) == f ("Hit 9.wav") && track (0).sample.isLoaded(); }));
    EXPECT_EQ (popupsOf (*manager).getNumPopups(), 0);
}

TEST_F (SampleLibraryTest, DroppedFilesFillTheFollowingTracks)
{
    start();
    juce::StringArray dropped;
    std::vector<juce::File> files;
    for (int i = 0; i < 10; ++i)
    {
        files.push_back (wav (temp / ("Drop/d" + juce::String (i) + ".wav"), 0.1f * (float) (i + 1)));
        dropped.add (files.back().getFullPathName());
    }
    dropped.insert (1, "relative/skipped.wav"); // skipped, yet it counts
    // An empty file keeps this list in step with the dropped paths, so that index i means the same
    // entry in both.
    files.insert (files.begin() + 1, juce::File());

    lib().loadDroppedSample (dropped, 3);
    // Track of each entry: 3, 4, ..., 7, 0, 1, 2, then 3 and 4 again.
    std::map<int, juce::File> expected;
    // A later entry replaces an earlier one on the same track. Track 3 is given d0 at i = 0 and d7
    // at i = 8, so d7 stays; track 4 is passed over at i = 1 and gets d8 at i = 9.
    for (int i = 0; i < (int) files.size(); ++i)
        if (files[(size_t) i] != juce::File())
            expected[(3 + i) % 8] = files[(size_t) i];
    // Looks at the tracks together at each poll, since a track that is given two files may show
    // the first for a while.
    ASSERT_TRUE (pumpUntil ([&] {
        for (const auto& [t, file] : expected)
            if (fileOn (t) != file || ! track (t).sample.isLoaded())
                return false;
        return true;
    }));
}

TEST_F (SampleLibraryTest, BrowserFolderSampleComesFromThatFolder)
{
    start();
    const auto folder = temp / "Browse";
    const auto a = wav (folder.getChildFile ("a.wav"));
    const auto b = wav (folder.getChildFile ("b.wav"));
    folder.getChildFile ("c.txt").replaceWithText ("x");
    (folder.getChildFile ("sub")).createDirectory();
    wav (folder.getChildFile ("sub/deep.wav"));

    lib().loadBrowserSample (folder, 5);
    ASSERT_TRUE (pumpUntil ([&] { return track (5).sample.isLoaded(); }));
    // Either file will do, as the choice between them is open. The text file and the sample in the
    // subfolder must not be taken.
    EXPECT_TRUE (fileOn (5) == a || fileOn (5) == b);

    const auto empty = temp / "Empty";
    empty.createDirectory();
    lib().loadBrowserSample (empty, 6);
    pumpFor (50);
    EXPECT_EQ (fileOn (6), juce::File());
    EXPECT_EQ (popupsOf (*manager).getNumPopups(), 0);
}

//==============================================================================
TEST_F (SampleLibraryTest, RelocationAsksOnlyForAnotherExistingFolder)
{
    start();
    // Three calls that ask nothing: the present root, a folder that does not exist and an empty
    // path.
    lib().setLibraryPath (zib::File (root()));
    lib().setLibraryPath (zib::File (temp / "does not exist"));
    lib().setLibraryPath (zib::File());
    EXPECT_EQ (popupsOf (*manager).getNumPopups(), 0);

    const auto target = temp / "New";
    target.createDirectory();
    lib().setLibraryPath (zib::File (target));
    ASSERT_NE (popup(), nullptr);
    EXPECT_EQ (popup()->getType(), BWPopupType::moveLibrary);
    EXPECT_EQ (popup()->getListText(),
               "Old sample library location:\r\n" + root().getFullPathName()
                   + "\r\n\r\nNew sample library location:\r\n" + target.getFullPathName());
    ASSERT_TRUE (answer ("CANCEL"));
    EXPECT_EQ (lib().getLibraryRoot(), root());
    // Cancelling the question leaves the new folder untouched; its library folders are made only
    // after another answer.
    EXPECT_FALSE (target.getChildFile ("Exported Loops").exists());
}

TEST_F (SampleLibraryTest, AnswerNoSwitchesThePathAndLeavesTheSamples)
{
    start();
    const auto kick = wav (root().getChildFile ("Factory Samples/Kick.wav"));
    lib().setFavorite (kick, true);
    const auto switched = [this] { return std::count (events.log.begin(), events.log.end(), "path"); };

    const auto target = moveLibrary ("NO");

    // No message is pumped between the answer and this check: "NO" switches the path within the
    // button press, and just once.
    EXPECT_EQ (switched(), 1);
    EXPECT_EQ (lib().getLibraryRoot(), target);
    EXPECT_TRUE (target.getChildFile ("Imported Samples").isDirectory());
    EXPECT_TRUE (target.getChildFile ("Exported Loops").isDirectory());
    EXPECT_TRUE (kick.existsAsFile());
    EXPECT_TRUE (lib().isFavorite (kick));
    stop();
    start();
    EXPECT_EQ (lib().getLibraryRoot(), target);
    // The favourite keeps its full path at the old root, which is now outside the library, and
    // survives the restart as well.
    EXPECT_TRUE (lib().isFavorite (kick));
}

TEST_F (SampleLibraryTest, AFolderThatCannotHoldTheLibraryIsReported)
{
    start();
    const auto target = temp / "New";
    target.createDirectory();
    // A file of this name stops the library from making its folder there, so the move fails before
    // a sample is touched.
    target.getChildFile ("Exported Loops").replaceWithText ("a file where a folder must go");
    lib().setLibraryPath (zib::File (target));
    ASSERT_TRUE (answer ("YES"));
    ASSERT_NE (popup(), nullptr);
    EXPECT_EQ (popup()->getType(), BWPopupType::libraryLocationFailed);
    EXPECT_EQ (lib().getLibraryRoot(), root());
    EXPECT_FALSE (target.getChildFile ("Imported Samples").exists()); // what it made is gone again
}

TEST_F (SampleLibraryTest, AnswerYesMovesTheSamplesAndTheirFavourites)
{
    start();
    const auto kick = wav (root().getChildFile ("Factory Samples/Kick.wav"));
    // In a subfolder and with an upper-case extension, so the move has to search deeply and ignore
    // letter case. The text file below is no sample and has to stay behind.
    const auto snare = wav (root().getChildFile ("Imported Samples/Pack/Snare.WAV"));
    const auto readme = root().getChildFile ("Factory Samples/readme.txt");
    readme.replaceWithText ("stays");
    lib().setFavorite (kick, true);
    loadOn (1, kick);
    const auto switched = [this] { return std::count (events.log.begin(), events.log.end(), "path"); };

    const auto target = moveLibrary ("YES");
    // Checked before any message is pumped. A copy that has already ended cannot have closed the
    // popup yet, so this does not race with the worker.
    ASSERT_NE (popup(), nullptr);
    EXPECT_EQ (popup()->getType(), BWPopupType::libraryTransfer);
    EXPECT_TRUE (popup()->hasProgressBar());

    // The path event marks the end of the move, so the root, the files, the favourites and the
    // track are checked after it.
    ASSERT_TRUE (pumpUntil ([&] { return switched() == 1; }));
    EXPECT_EQ (popupsOf (*manager).getNumPopups(), 0);
    EXPECT_EQ (lib().getLibraryRoot(), target);
    EXPECT_DOUBLE_EQ (lib().transferProgress, 1.0);

    const auto newKick = target.getChildFile ("Factory Samples/Kick.wav");
    EXPECT_TRUE (newKick.existsAsFile());
    EXPECT_TRUE (target.getChildFile ("Imported Samples/Pack/Snare.WAV").existsAsFile());
    EXPECT_FALSE (kick.exists());
    EXPECT_FALSE (snare.exists());
    EXPECT_TRUE (readme.existsAsFile());
    EXPECT_TRUE (lib().isFavorite (newKick));
    EXPECT_FALSE (lib().isFavorite (kick));
    // The track keeps its sample, now named at its new place.
    EXPECT_EQ (fileOn (1), newKick);
    EXPECT_TRUE (track (1).sample.isLoaded());

    stop();
    start();
    EXPECT_EQ (lib().getLibraryRoot(), target);
    EXPECT_TRUE (lib().isFavorite (newKick));
}

TEST_F (SampleLibraryTest, AnEmptyLibraryMovesAtOnce)
{
    start();
    const auto target = moveLibrary ("YES");
    ASSERT_TRUE (pumpUntil ([&] { return lib().getLibraryRoot() == target; }));
    EXPECT_EQ (popupsOf (*manager).getNumPopups(), 0);
    // With no sample there is no share of the work to report, yet the progress has to end at 1.
    EXPECT_DOUBLE_EQ (lib().transferProgress, 1.0);
}

TEST_F (SampleLibraryTest, AMoveOntoFilesOfTheUserIsRefusedBeforeAnythingMoves)
{
    start();
    // The clash lies with B Snare, so a move that checked file by file in order of name would have
    // copied A Kick first. Its absence from the target below shows that the whole set is checked
    // before anything is copied.
    const auto kick = wav (root().getChildFile ("Factory Samples/A Kick.wav"), 0.1f);
    const auto snare = wav (root().getChildFile ("Factory Samples/B Snare.wav"), 0.2f);
    const auto target = temp / "New";
    // Its content differs from that of the library's own B Snare, so an overwritten file would
    // show in the byte comparison.
    const auto users = wav (target.getChildFile ("Factory Samples/B Snare.wav"), 0.9f);
    juce::MemoryBlock before;
    users.loadFileAsData (before);

    lib().setLibraryPath (zib::File (target));
    ASSERT_TRUE (answer ("YES"));
    ASSERT_NE (popup(), nullptr);
    EXPECT_EQ (popup()->getType(), BWPopupType::libraryTargetOccupied);
    EXPECT_TRUE (popup()->getMessage().endsWith (users.getFullPathName()));
    // Gives a copy that should not have started the time to leave traces.
    pumpFor (100);

    juce::MemoryBlock after;
    users.loadFileAsData (after);
    EXPECT_EQ (after, before);
    EXPECT_FALSE (target.getChildFile ("Factory Samples/A Kick.wav").exists());
    EXPECT_FALSE (target.getChildFile ("Exported Loops").exists());
    EXPECT_TRUE (kick.existsAsFile());
    EXPECT_TRUE (snare.existsAsFile());
    EXPECT_EQ (lib().getLibraryRoot(), root());
}

TEST_F (SampleLibraryTest, CancelRemovesOnlyWhatTheMoveMade)
{
    start();
    std::vector<juce::File> sources;
    // 300 files in six folders of 50, enough for the cancel to have a chance of falling within the
    // copy.
    for (int i = 0; i < 300; ++i)
        sources.push_back (wav (
            root().getChildFile ("Factory Samples/Set " + juce::String (i / 50) + "/s" + juce::String (i) + ".wav")));
    const auto target = temp / "New";
    // Its name clashes with no sample, so the move may start; the clean-up after the cancel then
    // has to leave this folder alone.
    const auto mine = wav (target.getChildFile ("Mine/keep.wav"));

    lib().setLibraryPath (zib::File (target));
    ASSERT_TRUE (answer ("YES"));
    // Cancelled while the copy runs or after it ended: either way nothing of
    // the move is left and the library stays where it was. The wait delivers no
    // messages: a copy that has ended cannot close the popup before it is answered,
    // however slow the machine.
    const auto deadline = juce::Time::getMillisecondCounter() + 50;
    while (! poolIdle() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
    ASSERT_TRUE (answer ("CANCEL"));
    // The copy may still be running when it is cancelled, so the clean-up is checked once the pool
    // is idle. The pumping after it lets a late message arrive, which must not switch the path.
    ASSERT_TRUE (pumpUntil ([&] { return poolIdle(); }));
    pumpFor (50);

    EXPECT_EQ (lib().getLibraryRoot(), root());
    EXPECT_FALSE (target.getChildFile ("Factory Samples").exists());
    EXPECT_FALSE (target.getChildFile ("Exported Loops").exists());
    EXPECT_TRUE (mine.existsAsFile());
    for (const auto& s : sources)
        ASSERT_TRUE (s.existsAsFile()) << s.getFullPathName();
    EXPECT_EQ (popupsOf (*manager).getNumPopups(), 0);
}

TEST_F (SampleLibraryTest, ACancelAfterTheCopyEndedUndoesIt)
{
    start();
    const auto kick = wav (root().getChildFile ("Factory Samples/Kick.wav"));
    const auto target = moveLibrary ("YES");
    // The copy is complete, but its end is still an undelivered message. The popup is therefore
    // open and can be cancelled, the latest moment at which that is possible.
    waitForWorkers();
    ASSERT_TRUE (target.getChildFile ("Factory Samples/Kick.wav").existsAsFile());
    ASSERT_TRUE (answer ("CANCEL"));
    // Delivers the end of the copy after the cancel, which by now must not switch the library to
    // the target.
    flushMessages();

    EXPECT_EQ (lib().getLibraryRoot(), root());
    EXPECT_FALSE (target.getChildFile ("Factory Samples").exists());
    EXPECT_TRUE (kick.existsAsFile());
}

TEST_F (SampleLibraryTest, ClosingTheInstanceDuringAMoveKeepsEverySample)
{
    start();
    const auto kick = wav (root().getChildFile ("Factory Samples/Kick.wav"));
    const auto target = moveLibrary ("YES");
    waitForWorkers();
    // Closes the instance with the copy complete and its end unhandled. The two checks below run
    // before any message is pumped, so the copies have to be gone by the time the manager is
    // destroyed.
    stop();

    EXPECT_TRUE (kick.existsAsFile());
    EXPECT_FALSE (target.getChildFile ("Factory Samples").exists());
    flushMessages(); // the copy's late answer reaches nobody
    start();
    // The new instance finds the old root, so the unfinished move left no path in the index.
    EXPECT_EQ (lib().getLibraryRoot(), root());
}
