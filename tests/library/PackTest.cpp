/*
 * Drives packs through a real instance: builds them from saved presets or writes archives by hand,
 * exports and imports them, then compares the manifest, preset ids, sample files, pack list and
 * popups with what is expected. Exports, imports and picture changes can run as background jobs,
 * so a result is read only after waitForJobs has let the jobs end and their messages arrive.
 * Presets and samples live on the real disk and the base fixture clears them before the manager is
 * built, so each test starts with no packs. Tests that say nothing must change take a listTree
 * snapshot before the step and compare it afterwards.
 */
#include "LibraryInstanceFixture.h"
#include "support/TrackScenes.h"

#include "foundation/BWFileNames.h"
#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_TreeReader.h"
#include "foundation/zib_ZipReader.h"
#include "foundation/zib_ZipWriter.h"
#include "library/BWPackFormat.h"
#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "manager/BWManager.h"
#include "support/ImportNotices.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace tamborix::test;
using namespace zib::literals;

namespace
{
juce::File presetsRoot() { return appDataFolder.getChildFile ("Presets"); }
// Hashes names such as "track-0" to "track-7" into the keys under which trackSamples finds each
// track's node in a preset file. A different spelling would give another key, and each path would
// read back as empty.
uint32_t trackId (int t) { return zib::fnv1a32 ("track-" + std::to_string (t)); }

// The default depth stands on this declaration alone, because C++ does not let the definition
// below repeat it.
bool writeTone (const juce::File& file, double hz, int bits = 16);

// Gives one channel of a sine at half of full scale. The default 4410 samples are a tenth of a
// second at 44100 Hz, and the FLAC test relies on that length.
std::vector<std::vector<float>> tone (double hz, int length = 4410)
{
    std::vector<float> s ((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / 44100.0);
    return { s };
}

// The parent folder is created first because tests write into folders such as Source/other that do
// not exist yet. If that fails, the && stops before the file is tried.
bool writeTone (const juce::File& file, double hz, int bits)
{
    return file.getParentDirectory().createDirectory().wasOk() && writeWav (file, tone (hz), 44100.0, bits);
}

// Everything under a folder: relative path -> size, for "nothing else changed".
std::map<juce::String, juce::int64> listTree (const juce::File& root)
{
    std::map<juce::String, juce::int64> out;
    // Folders are recorded as -1, so an empty folder cannot pass for an empty file and a leftover
    // folder shows up in a comparison. Files are compared by path and size, not by content.
    for (const auto& e : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        out[e.getFile().getRelativePathFrom (root)] = e.getFile().isDirectory() ? -1 : e.getFile().getSize();
    return out;
}

// Reads the sample path of each track straight from the preset file, so a test sees what was
// stored on disk and not what a loaded track resolved it to. A track without a stored path gives
// an empty string.
std::array<juce::String, 8> trackSamples (const juce::File& preset)
{
    juce::MemoryBlock data;
    preset.loadFileAsData (data);
    // The stream refers to the block without copying it, so data has to stay alive for as long as
    // the reader is used.
    juce::MemoryInputStream in (data, false);
    zib::Reader reader (in);
    std::array<juce::String, 8> out;
    for (int t = 0; t < 8; ++t)
        out[(size_t) t] = reader.getChild (trackId (t)).readString ("sample"_id, juce::String());
    return out;
}

// An archive put together by hand, for packs no export of ours would write.
juce::File writeArchive (const juce::File& file, const BWPackFormat::Manifest& manifest,
                         const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
{
    zib::ZipWriter zip;
    // The zip writer takes a function that opens the entry, and that function may run after add
    // has returned. The shared pointer keeps the bytes alive until then, which the stream needs
    // because it does not copy them.
    auto add = [&zip] (const juce::String& name, juce::MemoryBlock data) {
        auto shared = std::make_shared<juce::MemoryBlock> (std::move (data));
        zip.addEntry ([shared] { return std::make_unique<juce::MemoryInputStream> (*shared, false); }, name, 0);
    };
    for (const auto& [name, data] : entries)
        add (name, data);
    // The manifest is added whatever the entries are, so an empty list gives an archive that names
    // presets and samples but holds none of them.
    add (BWPackFormat::manifestEntry, BWPackFormat::writeManifest (manifest));
    EXPECT_TRUE (zip.writeToFile (file));
    return file;
}

// Adds pack building and waiting versions of export and import to the instance fixture. Each inner
// list given to makePack is one preset, so { {} } means one preset without samples, not a pack
// without presets.
struct PackTest : LibraryInstanceTest
{
    // User presets playing the given files on tracks 0.., gathered in one pack.
    void makePack (const juce::String& name, const std::vector<std::vector<juce::File>>& presetSamples)
    {
        // The pack is filled here but handed over only at the end, once the presets it names have
        // been saved. A failed ASSERT in this method returns from makePack alone, and the calling
        // test carries on.
        auto pack = std::make_unique<BWPresetManager::Pack>();
        pack->name = name;
        pack->author = "Tester";
        pack->description = "made by a test";
        int n = 0;
        // A pattern busy enough to be indexed for generation.
        for (int s = 0; s < 32; ++s)
            editStep (*manager->getTrack (0), s)->active = (uint8_t) (s % 2 == 0);
        for (const auto& files : presetSamples)
        {
            // All eight tracks are set for each preset. Without clearing the tracks beyond the
            // list, a preset with one sample would be saved with samples left over from the preset
            // before it.
            for (int t = 0; t < 8; ++t)
            {
                if ((size_t) t < files.size())
                {
                    ASSERT_TRUE (samples().setTrackSample (files[(size_t) t], (uint8_t) t, false, false));
                }
                else
                    manager->getTrack (t)->sample.clearFile();
            }
            // User presets have ids that start with "U", and the count starts at 1: a pack "Drums"
            // with two lists gives "UDrums 1" and "UDrums 2". Tests spell these ids out, so the
            // pattern must stay as it is.
            const auto id = "U" + name + " " + juce::String (++n);
            ASSERT_TRUE (presets().savePreset (id, { 1, 0, 0 }, true));
            pack->presets.insert (id);
        }
        ASSERT_TRUE (presets().addPack (std::move (pack)));
    }

    bool exportPack (int16_t index, const juce::File& target, bool flac = false)
    {
        // Starts at -1 so that a callback that never came differs from one that reported failure,
        // though both make this method return false. The callback writes to this local variable,
        // so waitForJobs has to come before the return.
        std::atomic<int> result { -1 };
        presets().exportPack (
            index, target, [&result] (bool ok) { result = ok ? 1 : 0; }, flac);
        waitForJobs();
        return result == 1;
    }

    void importPack (const juce::File& archive)
    {
        // Nothing is returned here. Callers judge the import by the popups and the pack list.
        presets().importPack (juce::URL (archive), {}, {});
        waitForJobs();
    }
};

//==============================================================================
TEST_F (PackTest, ExportedPackImportsIntoAFreshInstanceWithTheSamePresetsAndSamples)
{
    // Two different files share the name kick.wav, which forces the import to tell them apart.
    // Their pitches differ, so the byte comparisons further down would catch a swap.
    const auto src = samples().getLibraryRoot().getChildFile ("Source");
    const auto kick = src.getChildFile ("kick.wav"), snare = src.getChildFile ("snare.wav"),
               otherKick = src.getChildFile ("other/kick.wav");
    ASSERT_TRUE (writeTone (kick, 60));
    ASSERT_TRUE (writeTone (snare, 200));
    ASSERT_TRUE (writeTone (otherKick, 80));
    // Preset 1: kick on two tracks; preset 2: kick again, the other kick and snare.
    makePack ("Drums", { { kick, kick }, { kick, otherKick, snare } });

    const auto archive = temp / "Drums.txpack";
    ASSERT_TRUE (exportPack (0, archive));
    EXPECT_TRUE (popupTypes().empty());

    // The archive as Python's zipfile reads it.
    const auto python = findTool ("python3");
    ASSERT_TRUE (python.isNotEmpty());
    const auto script = temp / "check.py";
    // The presets use samples five times but only three distinct files, so exactly s0 to s2 may
    // appear. The script also checks the entries' checksums, that they are stored without
    // compression, and that the manifest begins with its four marker bytes.
    script.replaceWithText (R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
names = sorted(z.namelist())
assert names == ['_presets/p0.bwp', '_presets/p1.bwp', '_samples/s0', '_samples/s1', '_samples/s2', 'packV4.bwx'], names
assert all(i.compress_type == zipfile.ZIP_STORED for i in z.infolist())
assert z.read('packV4.bwx')[:4] == b'bwst'
print('ok')
)");
    const auto checked = runProcess ({ python, script.getFullPathName(), archive.getFullPathName() });
    EXPECT_EQ (checked.exitCode, 0) << checked.output;

    // The manifest links tracks to the three distinct files.
    {
        zib::ZipReader zip (new juce::FileInputStream (archive), true);
        auto in = zip.createEntryStream (zip.findEntry ("packV4.bwx"));
        juce::MemoryBlock data;
        in->readIntoMemoryBlock (data);
        const auto m = BWPackFormat::readManifest (data);
        EXPECT_EQ (m.name, "Drums");
        EXPECT_EQ (m.author, "Tester");
        ASSERT_EQ (m.samples.size(), 3u);
        EXPECT_EQ (m.samples[0], "kick.wav");
        EXPECT_EQ (m.samples[1], "kick.wav");
        ASSERT_EQ (m.presets.size(), 2u);
        // Sample numbers in the manifest count from 1, and 0 means the track has none. Preset 2
        // holds 1, 2, 3: the first kick.wav, the other kick.wav and snare.wav. Equal names are
        // therefore told apart by their position in the list.
        EXPECT_EQ (m.presets[0].samples[0], 1);
        EXPECT_EQ (m.presets[0].samples[1], 1);
        EXPECT_EQ (m.presets[0].samples[2], 0);
        EXPECT_EQ (m.presets[1].samples[0], 1);
        EXPECT_EQ (m.presets[1].samples[1], 2);
        EXPECT_EQ (m.presets[1].samples[2], 3);
        EXPECT_EQ (m.numOfPresets, 2);
    }

    // A fresh library on the same machine.
    const auto sourceBytes = [] (const juce::File& f) {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    };
    // The bytes are read now because the lines below delete the library that holds the source
    // files.
    const auto kickData = sourceBytes (kick), otherData = sourceBytes (otherKick), snareData = sourceBytes (snare);
    presetsRoot().deleteRecursively();
    samples().getLibraryRoot().deleteRecursively();
    restart();
    ASSERT_EQ (presets().getNumPacks(), 0u);

    importPack (archive);
    EXPECT_TRUE (popupTypes().empty());
    ASSERT_EQ (presets().getNumPacks(), 1u);
    const auto pack = *presets().getPack (0);
    EXPECT_EQ (pack.name, "Drums");
    EXPECT_EQ (pack.description, "made by a test");
    // Imported ids are "I", the pack's stored folder, a slash and the preset name, so "UDrums 1"
    // comes back as "IDrums/Drums 1".
    ASSERT_EQ (pack.presets, (BWPresetManager::IdSet { "IDrums/Drums 1", "IDrums/Drums 2" }));
    EXPECT_EQ (presets().browserFolder, BWPresetManager::FolderId_Pack);
    EXPECT_EQ (presets().browserPackIndex, 0);
    EXPECT_TRUE (presets().isIndexed ("IDrums/Drums 2"));

    const auto folder = samples().getImportedSamplesFolder().getChildFile ("Drums");
    const auto second = trackSamples (presets().getPresetFile ("IDrums/Drums 2"));
    // The stored paths point into the pack's own import folder and no longer to Source. The second
    // kick.wav gets "(2)" because the first has taken the name.
    EXPECT_EQ (second[0], "Imported Samples/Drums/kick.wav");
    EXPECT_EQ (second[1], "Imported Samples/Drums/kick(2).wav");
    EXPECT_EQ (second[2], "Imported Samples/Drums/snare.wav");
    EXPECT_EQ (second[3], "");
    EXPECT_EQ (sourceBytes (folder.getChildFile ("kick.wav")), kickData);
    EXPECT_EQ (sourceBytes (folder.getChildFile ("kick(2).wav")), otherData);
    EXPECT_EQ (sourceBytes (folder.getChildFile ("snare.wav")), snareData);

    // Loading the imported preset puts the imported files on the tracks.
    presets().loadPreset ("IDrums/Drums 2", LoadingMode_All);
    EXPECT_EQ (manager->getTrack (1)->sample.getReferencedFile().file, folder.getChildFile ("kick(2).wav"));

    // The pack survives a restart, and importing it again is refused.
    restart();
    ASSERT_EQ (presets().getNumPacks(), 1u);
    EXPECT_EQ (presets().getPack (0)->storedName, "Drums");
    // Taken after the restart, so the comparison shows that the refused import left no folder,
    // preset or index change in the app data folder.
    const auto before = listTree (appDataFolder);
    importPack (archive);
    EXPECT_EQ (popupTypes(), std::vector<BWPopupType> { BWPopupType::packNameExists });
    EXPECT_EQ (presets().getNumPacks(), 1u);
    EXPECT_EQ (listTree (appDataFolder), before);
}

TEST_F (PackTest, FlacExportConvertsToTheNearestDepthAndMissingSamplesAreReported)
{
    const auto src = samples().getLibraryRoot().getChildFile ("Source");
    struct Case
    {
        const char* name;
        int bits;
        int expected;
    };
    // FLAC files are written here with 16 or 24 bits. So 8 goes up to 16, 32 comes down to 24, and
    // the other two stay as they are.
    const Case cases[] = { { "a16.wav", 16, 16 }, { "a24.wav", 24, 24 }, { "a32.wav", 32, 24 }, { "a8.wav", 8, 16 } };
    std::vector<juce::File> files;
    for (const auto& c : cases)
    {
        files.push_back (src.getChildFile (c.name));
        ASSERT_TRUE (writeTone (files.back(), 100, c.bits));
    }
    const auto gone = src.getChildFile ("gone.wav");
    ASSERT_TRUE (writeTone (gone, 300));
    auto withGone = files;
    withGone.push_back (gone);
    makePack ("Flac", { withGone });
    // The file has to exist while makePack puts it on a track and saves the preset. Deleting it
    // afterwards leaves a preset that names a sample the export cannot find.
    ASSERT_TRUE (gone.deleteFile());

    const auto archive = temp / "Flac.txpack";
    ASSERT_TRUE (exportPack (0, archive, true));
    EXPECT_EQ (popupTypes(), std::vector<BWPopupType> { BWPopupType::packExportedWithoutSamples });
    EXPECT_TRUE (popupsOf (*manager).getPopup (0)->getListText().contains ("gone.wav"));

    zib::ZipReader zip (new juce::FileInputStream (archive), true);
    juce::FlacAudioFormat flac;
    // Entries are numbered in the order in which the tracks use the files, so entry j belongs to
    // cases[j].
    for (size_t j = 0; j < std::size (cases); ++j)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (
            zip.createEntryStream (zip.findEntry (BWPackFormat::sampleEntryName (j))).release(), true));
        ASSERT_NE (reader, nullptr) << cases[j].name;
        EXPECT_EQ ((int) reader->bitsPerSample, cases[j].expected) << cases[j].name;
        EXPECT_EQ (reader->lengthInSamples, 4410);
    }
    // The four files that were found take numbers 0 to 3. The missing one must not leave an entry
    // at 4, and a negative index means no entry was found.
    EXPECT_LT (zip.findEntry (BWPackFormat::sampleEntryName (std::size (cases))), 0);
}

TEST_F (PackTest, FailedExportIsReportedAndKeepsTheOldFile)
{
    makePack ("Any", { {} });
    const auto archive = temp / "Any.txpack";
    archive.replaceWithText ("old archive");

    // A pack index that names no pack, and a folder in the target's place.
    presets().exportPack (5, archive, nullptr, false);
    // temp.dir is an existing folder, so no archive can be written at that path. No callback is
    // passed in either call, so the two popups are the only report.
    presets().exportPack (0, temp.dir, nullptr, false);
    waitForJobs();
    EXPECT_EQ (popupTypes(),
               (std::vector<BWPopupType> { BWPopupType::packExportFailed, BWPopupType::packExportFailed }));
    EXPECT_EQ (archive.loadFileAsString(), "old archive");

    // The two failure popups have to go first. Otherwise the wait below, which looks for more than
    // zero popups, would end before the progress popup appears.
    closeAllPopups (*manager);

    // CANCEL on the progress popup stops a running export (long samples to
    // convert keep it running) and writes nothing over the old file.
    std::vector<juce::File> files;
    // Eight files of 20 seconds are 882000 samples each. Each has its own name and pitch, so each
    // needs its own conversion.
    for (int i = 0; i < 8; ++i)
    {
        files.push_back (temp / ("long" + juce::String (i) + ".wav"));
        ASSERT_TRUE (writeWav (files.back(), tone (40.0 + i, 44100 * 20), 44100.0, 24));
    }
    makePack ("Long", { files });
    // Checked against 0 below, not merely against 1: the cancelled export must call back with
    // false, and a callback that never ran would leave -1.
    std::atomic<int> result { -1 };
    presets().exportPack (
        1, archive, [&result] (bool ok) { result = ok; }, true);
    ASSERT_TRUE (pumpUntil ([this] { return popupsOf (*manager).getNumPopups() > 0; }));
    // This pointer is used only up to the button press, since the press may close the popup it
    // points to.
    auto* progress = popupsOf (*manager).getNewestPopup();
    ASSERT_EQ (progress->getType(), BWPopupType::exporting);
    EXPECT_TRUE (progress->hasProgressBar());
    EXPECT_TRUE (progress->pressButton ("CANCEL"));
    waitForJobs();
    EXPECT_EQ (result.load(), 0);
    EXPECT_TRUE (popupTypes().empty());
    EXPECT_EQ (archive.loadFileAsString(), "old archive");
}

//==============================================================================
TEST_F (PackTest, HostilePackNamesStayInsideTheLibrary)
{
    // The parent of Documents is the home folder itself, so everything under it is listed. The
    // second listing is compared with this one to find what the imports added.
    const auto outside = listTree (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Documents").getParentDirectory());
    const juce::String names[] = { "~", "..", "/x", "a/../../b", "~/evil", "." };
    int n = 0;
    for (const auto& name : names)
    {
        BWPackFormat::Manifest m;
        m.name = name;
        // The picture, sample and preset names try to leave their folders as well, not just the
        // pack name. The archive holds only the manifest, so none of the named samples or presets
        // has an entry.
        m.image = "../../../pic";
        m.samples = { "../../escaped.wav", "/abs.wav", "~" };
        m.presets.push_back ({ "../../../p", { 1, 2, 3 } });
        m.numOfPresets = 0; // no division by zero
        writeArchive (temp / ("hostile" + juce::String (++n) + ".txpack"), m, {});
        importPack (temp / ("hostile" + juce::String (n) + ".txpack"));
    }
    EXPECT_TRUE (popupTypes().empty());
    // Such names do not make an import fail. Each of the six archives becomes a pack, but its
    // files go under a stored name that is legal as a single folder name.
    ASSERT_EQ (presets().getNumPacks(), std::size (names));
    for (const auto& p : presets().getPacks())
    {
        EXPECT_TRUE (BWFileNames::isLegalSingleName (p.storedName)) << p.storedName;
        EXPECT_TRUE (presets().getPackPresetFolder (p).isAChildOf (presets().getImportedFolder())) << p.name;
    }
    // Every pack has a folder of its own.
    std::set<juce::String> folders;
    // A set drops duplicates, so a count equal to the number of names shows that no two packs were
    // given the same folder.
    for (const auto& p : presets().getPacks())
        folders.insert (p.storedName);
    EXPECT_EQ (folders.size(), std::size (names));

    // Nothing appeared beside the library's own folders.
    auto now = listTree (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Documents").getParentDirectory());
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto tempFolder = temp.dir.getRelativePathFrom (home);
    // Removes what may be there: the test's temp folder, the application's own folders and
    // whatever the first listing already held. Erasing from a map invalidates the iterator, so the
    // loop goes on from the one erase returns.
    for (auto it = now.begin(); it != now.end();)
        it = (it->first.startsWith (tempFolder) || it->first.startsWith (".config/Brindlewood")
              || it->first.startsWith ("Documents/Brindlewood") || outside.count (it->first))
            ? now.erase (it)
            : std::next (it);
    // The streamed text is evaluated only when the check fails, which is when the map has a first
    // element to name.
    EXPECT_TRUE (now.empty()) << now.begin()->first;
}

TEST_F (PackTest, DamagedAndOversizedArchivesAreRefusedAndNothingStoredIsLost)
{
    makePack ("Kept", { {} });
    // The pack's index writes have to be finished before the snapshot, or they would show up later
    // as changes made by a refused import.
    waitForJobs();
    const auto before = listTree (presetsRoot());

    // Each case writes one unusable archive to the path it is given, and what names the case in a
    // failure message.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    const Case cases[] = {
        { "not a zip", [] (const juce::File& f) { f.replaceWithText ("PK but not really"); } },
        { "no manifest",
          [] (const juce::File& f) {
              zib::ZipWriter z;
              z.addEntry ([] { return std::make_unique<juce::MemoryInputStream> ("x", 1, true); }, "other", 0);
              z.writeToFile (f);
          } },
        { "damaged manifest",
          [] (const juce::File& f) {
              // The length is passed explicitly because the text contains a zero byte, where a
              // string length would stop: four marker bytes and three more make 7. The marker is
              // right, so the damage lies in what follows it.
              juce::MemoryBlock bad ("bwst\x00\x01\x02", 7);
              zib::ZipWriter z;
              z.addEntry ([bad] { return std::make_unique<juce::MemoryInputStream> (bad, true); }, "packV4.bwx", 0);
              z.writeToFile (f);
          } },
        { "too many presets",
          [] (const juce::File& f) {
              BWPackFormat::Manifest m;
              m.name = "Huge";
              // One more than the limit is enough to be refused. The presets have no entries, so
              // the count in the manifest is what the case turns on.
              m.presets.resize (BWPackFormat::maxPresets + 1, { "p", {} });
              writeArchive (f, m, {});
          } },
        { "a sample entry above the size cap",
          [] (const juce::File& f) {
              BWPackFormat::Manifest m;
              m.name = "Big";
              m.samples = { "big.wav" };
              // The entry's header claims more than any sample may be.
              juce::MemoryBlock small (16, true);
              writeArchive (f, m, { { BWPackFormat::sampleEntryName (0), small } });
              juce::MemoryBlock bytes;
              f.loadFileAsData (bytes);
              auto* b = static_cast<uint8_t*> (bytes.getData());
              // Looks for the two zip headers that carry an entry's size. In a local header (PK 3
              // 4) the unpacked size is at offset 22 and the name at 30; in the central directory
              // (PK 1 2) they are at 24 and 46. The sizes are patched in both places so that they
              // agree.
              for (size_t i = 0; i + 46 < bytes.getSize(); ++i)
              {
                  const bool local = b[i] == 'P' && b[i + 1] == 'K' && b[i + 2] == 3 && b[i + 3] == 4;
                  const bool central = b[i] == 'P' && b[i + 1] == 'K' && b[i + 2] == 1 && b[i + 3] == 2;
                  const size_t sizeAt = local ? 22 : central ? 24 : 0;
                  // Zero means no header starts here. Only names beginning with "_samples" are
                  // changed, so the manifest stays readable. Four bytes of 0xff claim 4294967295
                  // bytes for an entry that really holds 16.
                  if (sizeAt != 0)
                      for (int k = 0; k < 4; ++k)
                          if (juce::String (juce::CharPointer_UTF8 ((const char*) b + i + (local ? 30 : 46)))
                                  .startsWith ("_samples"))
                              b[i + sizeAt + (size_t) k] = 0xff;
              }
              f.replaceWithData (bytes.getData(), bytes.getSize());
          } },
    };
    for (const auto& c : cases)
    {
        const auto file = temp / "bad.txpack";
        // The cases share one file name, so the last archive is removed first and cannot stand in
        // for a case that failed to write its own.
        file.deleteFile();
        c.make (file);
        importPack (file);
        const auto types = popupTypes();
        EXPECT_EQ (types, std::vector<BWPopupType> { BWPopupType::packImportFailed }) << c.what;
        // Each case expects exactly one popup, so the one just checked must not remain for the
        // next.
        closeAllPopups (*manager);
        EXPECT_EQ (presets().getNumPacks(), 1u) << c.what;
        EXPECT_EQ (listTree (presetsRoot()), before) << c.what;
        EXPECT_FALSE (samples().getImportedSamplesFolder().getChildFile ("Big").exists()) << c.what;
    }
}

TEST_F (PackTest, DamagedPresetsAndBadSampleNumbersAreLeftOutOfAnOtherwiseGoodPack)
{
    const auto src = samples().getLibraryRoot().getChildFile ("Source");
    ASSERT_TRUE (writeTone (src.getChildFile ("kick.wav"), 60));
    makePack ("Good", { { src.getChildFile ("kick.wav") } });
    juce::MemoryBlock preset;
    presets().getPresetFile ("UGood 1").loadFileAsData (preset);
    juce::MemoryBlock wav;
    src.getChildFile ("kick.wav").loadFileAsData (wav);

    BWPackFormat::Manifest m;
    m.name = "Mixed";
    m.samples = { "kick.wav", "missing.wav" };
    // Position is the track, value the sample number counted from 1. Track 0 gets kick.wav, track
    // 2 asks for sample 3 of 2, and track 3 asks for missing.wav, which has no entry in the
    // archive. "absent" has no preset entry at all.
    m.presets = { { "fine", { 1, 0, 3, 2, 0, 0, 0, 0 } }, { "damaged", { 1 } }, { "absent", {} } };
    const juce::MemoryBlock damaged (preset.getData(), preset.getSize() / 2); // cut off
    writeArchive (temp / "mixed.txpack", m,
                  { { BWPackFormat::sampleEntryName (0), wav },
                    { BWPackFormat::presetEntryName (0), preset },
                    { BWPackFormat::presetEntryName (1), damaged } });
    importPack (temp / "mixed.txpack");

    EXPECT_TRUE (popupTypes().empty());
    ASSERT_EQ (presets().getNumPacks(), 2u);
    // Packs are kept in name order, so the index is looked up through a preset id rather than
    // assumed. The result is negative when no pack holds the preset, hence the check before it is
    // used.
    const auto mixed = presets().getPackIndexForPreset ("IMixed/fine");
    ASSERT_GE (mixed, 0);
    EXPECT_EQ (presets().getPack (mixed)->presets, BWPresetManager::IdSet { "IMixed/fine" });
    const auto paths = trackSamples (presets().getPresetFile ("IMixed/fine"));
    // 1: the first sample; 3: beyond the list; 2: a sample whose entry is missing.
    EXPECT_EQ (paths[0], "Imported Samples/Mixed/kick.wav");
    EXPECT_EQ (paths[2], "");
    EXPECT_EQ (paths[3], "");
    // The damaged preset must leave no file behind either, not just be missing from the pack's
    // list.
    EXPECT_FALSE (presets().getPresetFile ("IMixed/damaged").exists());
}

TEST_F (PackTest, ACancelledImportRollsBackWhatItWroteAndIndexed)
{
    const auto src = samples().getLibraryRoot().getChildFile ("Source");
    std::vector<juce::File> files;
    for (int i = 0; i < 8; ++i)
    {
        files.push_back (src.getChildFile ("s" + juce::String (i) + ".wav"));
        ASSERT_TRUE (writeTone (files.back(), 50 + i * 20));
    }
    makePack ("Big", { files, files });
    ASSERT_TRUE (exportPack (0, temp / "Big.txpack"));
    presets().removePack (0, true, true);
    waitForJobs();
    ASSERT_EQ (presets().getNumPacks(), 0u);
    // Taken once the original pack is gone and its jobs are done, so any difference later comes
    // from the cancelled import.
    const auto before = listTree (presetsRoot());
    const auto samplesBefore = listTree (samples().getLibraryRoot());

    // Cancelled as soon as the job starts: it sets its progress first thing.
    {
        const ScopedImportNotices notices (presets());
        // The job writes this double from another thread, so both sides need atomic access. It is
        // set to zero before the import starts: an old value would end the wait too early, and a
        // later store could wipe out the job's first one.
        std::atomic_ref<double> progress (presets().importProgressValue());
        progress.store (0.0);
        presets().importPack (juce::URL (temp / "Big.txpack"), {}, {});
        while (progress.load() == 0.0)
            std::this_thread::yield();
        presets().cancelPackImports();
        waitForJobs();
        EXPECT_EQ (notices.started, 1);
        // A cancelled import still has to send its end notice, so that each start is matched by
        // one end.
        EXPECT_EQ (notices.ended, 1);
    }
    EXPECT_EQ (presets().getNumPacks(), 0u);
    EXPECT_EQ (listTree (presetsRoot()), before);
    EXPECT_EQ (listTree (samples().getLibraryRoot()), samplesBefore);
    EXPECT_FALSE (presets().isIndexed ("IBig/Big 1"));

    // The same pack imports afterwards, into the folder the cancelled one let go.
    importPack (temp / "Big.txpack");
    ASSERT_EQ (presets().getNumPacks(), 1u);
    EXPECT_EQ (presets().getPack (0)->storedName, "Big");
    EXPECT_TRUE (presets().isIndexed ("IBig/Big 1"));
}

TEST_F (PackTest, TwoImportsOfOnePackNeverShareAFolder)
{
    makePack ("Twin", { {} });
    ASSERT_TRUE (exportPack (0, temp / "Twin.txpack"));
    presets().removePack (0, true, true);
    waitForJobs();

    // The second import is started without waiting for the first, so the name may still be free
    // when both begin. One of them must win and the other must be refused, without leaving a "Twin
    // (2)" folder.
    for (int i = 0; i < 2; ++i)
        presets().importPack (juce::URL (temp / "Twin.txpack"), {}, {});
    waitForJobs();
    EXPECT_EQ (presets().getNumPacks(), 1u);
    EXPECT_EQ (popupTypes(), std::vector<BWPopupType> { BWPopupType::packNameExists });
    EXPECT_TRUE (presets().getImportedFolder().getChildFile ("Twin").isDirectory());
    EXPECT_FALSE (presets().getImportedFolder().getChildFile ("Twin (2)").exists());
}

//==============================================================================
TEST_F (PackTest, RenameKeepsPresetsFoldersAndRemovalWorking)
{
    const auto src = samples().getLibraryRoot().getChildFile ("Source");
    ASSERT_TRUE (writeTone (src.getChildFile ("kick.wav"), 60));
    makePack ("Alpha", { { src.getChildFile ("kick.wav") } });
    ASSERT_TRUE (exportPack (0, temp / "Alpha.txpack"));
    // The false keeps the user preset "UAlpha 1", which Beta and Gamma refer to below and which
    // must still exist at the end.
    presets().removePack (0, false, true);
    importPack (temp / "Alpha.txpack");
    ASSERT_EQ (presets().getNumPacks(), 1u);
    for (const auto* name : { "Beta", "Gamma" })
    {
        auto p = std::make_unique<BWPresetManager::Pack>();
        p->name = name;
        p->presets.insert ("UAlpha 1");
        ASSERT_TRUE (presets().addPack (std::move (p)));
    }
    // Alpha, Beta, Gamma: Alpha becomes Zeta and moves to the end.
    presets().setBrowserFolder (BWPresetManager::FolderId_Pack, 0);
    // A new name is compared without regard to case, so "BETA" clashes with Beta. findPack below
    // is stricter and does not find Zeta as "zeta".
    EXPECT_FALSE (presets().setCurrentPackName ("BETA"));
    ASSERT_TRUE (presets().setCurrentPackName ("Zeta"));
    // The list is sorted by name, so the renamed pack goes from index 0 to 2, and the browser's
    // selection has to follow it.
    EXPECT_EQ (presets().browserPackIndex, 2);
    EXPECT_EQ (presets().getPack (2)->name, "Zeta");
    // What the views read, by index and by name; nothing outside the list.
    EXPECT_EQ (presets().getPackNames(), (std::vector<juce::String> { "Beta", "Gamma", "Zeta" }));
    EXPECT_EQ (presets().getPackName (2), "Zeta");
    EXPECT_EQ (presets().findPack ("Zeta"), 2);
    EXPECT_EQ (presets().findPack ("Alpha"), -1);
    EXPECT_EQ (presets().findPack ("zeta"), -1); // a name is matched exactly, as the removal asked
    // The header's text edit by index: the pack there changes, one outside the list is none.
    presets().setPackText (2, &BWPresetManager::Pack::description, "Renamed kit");
    EXPECT_EQ (presets().getPack (2)->description, "Renamed kit");
    // These are the indexes just before and just after a list of three.
    for (const int16_t outside : { (int16_t) -1, (int16_t) 3 })
    {
        EXPECT_TRUE (presets().getPackName (outside).isEmpty()) << outside;
        EXPECT_FALSE (presets().getPackPicture (outside).isValid()) << outside;
        EXPECT_FALSE (presets().getPack (outside).has_value()) << outside;
        presets().setPackText (outside, &BWPresetManager::Pack::author, "Nobody");
    }
    for (const auto& p : presets().getPacks())
        EXPECT_NE (p.author, "Nobody") << p.name;

    // After a restart the renamed pack still finds its presets and folders.
    restart();
    ASSERT_EQ (presets().getNumPacks(), 3u);
    // Renaming changes the shown name only. The stored folder stays Alpha, so the preset keeps its
    // id "IAlpha/Alpha 1" and leads to Zeta.
    const auto zeta = presets().getPackIndexForPreset ("IAlpha/Alpha 1");
    ASSERT_EQ (zeta, 2);
    EXPECT_EQ (presets().getPack (2)->name, "Zeta");
    EXPECT_EQ (presets().getPack (2)->storedName, "Alpha");
    EXPECT_EQ (presets().getPack (2)->description, "Renamed kit");
    EXPECT_TRUE (presets().isIndexed ("IAlpha/Alpha 1"));

    // A new pack called Alpha gets a folder of its own.
    auto fresh = std::make_unique<BWPresetManager::Pack>();
    fresh->name = "Alpha";
    ASSERT_TRUE (presets().addPack (std::move (fresh)));
    // No pack is called Alpha any more, so the name is accepted, but Zeta still holds that folder.
    // Sharing it would let the removal below take the new pack's files too.
    EXPECT_EQ (presets().getPack (0)->storedName, "Alpha (2)");

    // Removing Zeta with its samples takes its folders and nothing else.
    const auto zetaIndex = presets().getPackIndexForPreset ("IAlpha/Alpha 1");
    presets().removePack (zetaIndex, false, true);
    waitForJobs();
    EXPECT_FALSE (presets().getImportedFolder().getChildFile ("Alpha").exists());
    EXPECT_FALSE (samples().getImportedSamplesFolder().getChildFile ("Alpha").exists());
    EXPECT_TRUE (src.getChildFile ("kick.wav").existsAsFile());
    EXPECT_TRUE (presets().getPresetFile ("UAlpha 1").existsAsFile()); // user presets stay
    EXPECT_EQ (presets().getNumPacks(), 3u);
}

TEST_F (PackTest, PackPicturesAreScaledIntoTheSquareAndTravelWithThePack)
{
    makePack ("Pic", { {} });
    struct Case
    {
        int w, h, ew, eh;
    };
    // The longer side becomes 200 and the proportions stay: 100 x 50 is doubled to 200 x 100, and
    // 1000 x 400 is divided by five to 200 x 80. Small pictures are therefore enlarged.
    for (const auto& c : { Case { 100, 50, 200, 100 }, Case { 1000, 400, 200, 80 } })
    {
        juce::Image image (juce::Image::ARGB, c.w, c.h, true);
        juce::Graphics (image).fillAll (juce::Colours::red);
        presets().setPackImage (0, {}, image, nullptr);
        waitForJobs();
        EXPECT_EQ (presets().getPack (0)->image.second.getWidth(), c.ew);
        EXPECT_EQ (presets().getPack (0)->image.second.getHeight(), c.eh);
    }
    EXPECT_EQ (presets().getPack (0)->image.first, "img(2)");

    ASSERT_TRUE (exportPack (0, temp / "Pic.txpack"));
    presets().removePack (0, true, true);
    // With the cached picture gone, the one seen after the import can only have come from the
    // archive.
    EXPECT_FALSE (presets().getImageCacheFolder().getChildFile ("img(2).png").exists());
    importPack (temp / "Pic.txpack");
    ASSERT_EQ (presets().getNumPacks(), 1u);
    EXPECT_EQ (presets().getPack (0)->image.second.getWidth(), 200);
    EXPECT_TRUE (
        presets().getImageCacheFolder().getChildFile (presets().getPack (0)->image.first + ".png").existsAsFile());

    // A file that is no picture is reported and changes nothing.
    const auto notPicture = temp / "no.png";
    notPicture.replaceWithText ("text");
    // The name is read from the pack instead of being written out, because the import may choose
    // another one.
    const auto kept = presets().getPack (0)->image.first;
    presets().setPackImage (0, notPicture, {}, nullptr);
    waitForJobs();
    EXPECT_EQ (popupTypes(), std::vector<BWPopupType> { BWPopupType::imageLoadFailed });
    EXPECT_EQ (presets().getPack (0)->image.first, kept);
}

TEST_F (PackTest, LegacyPacksImportThroughTheirXmlManifest)
{
    const auto src = samples().getLibraryRoot().getChildFile ("Source");
    ASSERT_TRUE (writeTone (src.getChildFile ("a.wav"), 60));
    ASSERT_TRUE (writeTone (src.getChildFile ("b.wav"), 90));
    juce::MemoryBlock a, b;
    src.getChildFile ("a.wav").loadFileAsData (a);
    src.getChildFile ("b.wav").loadFileAsData (b);

    const auto legacyPreset = juce::String ("<" + packConstants::legacyPresetTag + " v=\"1\"><Tracks/></"
                                            + packConstants::legacyPresetTag + ">");
    // Here s0 is track 0 and its value counts samples from 0, unlike the newer manifest. In
    // "First", s0="1" gives b.wav and s2="0" gives a.wav; a track without an attribute has no
    // sample. In "Third", 7 lies beyond the two samples and is ignored.
    const auto manifest = "<" + packConstants::legacyPackTag.toLowerCase()
        + R"( name="Old Kit" author="Someone" description="from before">
  <SAMPLES><s>a.wav</s><s>b.wav</s></SAMPLES>
  <presets>
    <p name="First" s0="1" s2="0"/>
    <p name="Empty" s0="0"/>
    <p name="Third" s1="7"/>
  </presets>
</)" + packConstants::legacyPackTag.toLowerCase()
        + ">";

    zib::ZipWriter zip;
    const auto add = [&zip] (const juce::String& name, juce::MemoryBlock data) {
        zip.addEntry ([data] { return std::make_unique<juce::MemoryInputStream> (data, true); }, name, 0);
    };
    add ("_samples/s0", a);
    add ("_samples/s1", b);
    for (int i = 0; i < 3; ++i)
        add (BWPackFormat::presetEntryName ((size_t) i),
             juce::MemoryBlock (legacyPreset.toRawUTF8(), legacyPreset.getNumBytesAsUTF8()));
    // The manifest goes in as pack.bwx and there is no packV4.bwx, so the import has to take the
    // XML route.
    add ("pack.bwx", juce::MemoryBlock (manifest.toRawUTF8(), manifest.getNumBytesAsUTF8()));
    ASSERT_TRUE (zip.writeToFile (temp / "old.txpack"));

    importPack (temp / "old.txpack");
    EXPECT_TRUE (popupTypes().empty());
    ASSERT_EQ (presets().getNumPacks(), 1u);
    const auto pack = *presets().getPack (0);
    EXPECT_EQ (pack.name, "Old Kit");
    EXPECT_EQ (pack.description, "from before");
    // "Empty" is the factory's own preset and is left out.
    EXPECT_EQ (pack.presets, (BWPresetManager::IdSet { "IOld Kit/First", "IOld Kit/Third" }));
    const auto first = trackSamples (presets().getPresetFile ("IOld Kit/First"));
    EXPECT_EQ (first[0], "Imported Samples/Old Kit/b.wav");
    EXPECT_EQ (first[1], "");
    EXPECT_EQ (first[2], "Imported Samples/Old Kit/a.wav");
    EXPECT_EQ (trackSamples (presets().getPresetFile ("IOld Kit/Third"))[1], "");
}
} // namespace

TEST_F (PackTest, DroppedPresetsMoveIntoTheTargetPack)
{
    makePack ("Source", { {}, {} });
    ASSERT_TRUE (exportPack (0, temp / "Source.txpack"));
    // The user presets stay because of the false, and "USource 2" is needed further down. After
    // the import each preset exists twice, as a user preset and as an imported one.
    presets().removePack (0, false, true);
    importPack (temp / "Source.txpack");
    auto target = std::make_unique<BWPresetManager::Pack>();
    target->name = "Target";
    ASSERT_TRUE (presets().addPack (std::move (target)));
    ASSERT_EQ (presets().getNumPacks(), 2u);
    // Marked before the move, to show that the favourite follows the preset from its old id to
    // "ITarget/Source 1".
    presets().setFavorite ("ISource/Source 1", true);

    // An imported preset moves its file and takes the target's folder in its id;
    // a user preset is only referred to.
    presets().movePresetsToPack ("ISource/Source 1", 1);
    // Index 1 is Target, since Source sorts before it.
    presets().movePresetsToPack ("USource 2", 1);
    presets().saveContent();
    const auto packB = *presets().getPack (1);
    EXPECT_EQ (packB.presets, (BWPresetManager::IdSet { "ITarget/Source 1", "USource 2" }));
    EXPECT_EQ (presets().getPack (0)->presets, BWPresetManager::IdSet { "ISource/Source 2" });
    EXPECT_TRUE (presets().getPresetFile ("ITarget/Source 1").existsAsFile());
    EXPECT_FALSE (presets().getImportedFolder().getChildFile ("Source/Source 1.bwp").exists());
    EXPECT_TRUE (presets().getPresetFile ("USource 2").existsAsFile());
    EXPECT_EQ (presets().getFavoritePresets().count ("ITarget/Source 1"), 1u);
    EXPECT_TRUE (presets().isIndexed ("ITarget/Source 1"));

    // The new instance knows only what was written to disk, so this shows that the move was saved
    // and not merely made in memory.
    restart();
    ASSERT_EQ (presets().getNumPacks(), 2u);
    EXPECT_EQ (presets().getPack (1)->presets, (BWPresetManager::IdSet { "ITarget/Source 1", "USource 2" }));
}
