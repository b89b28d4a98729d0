// Hostile files in the library, round two: deeply nested XML, FIFOs and devices
// where the library keeps its files, picture bombs, names of a megabyte, an
// instance closed in the middle of a job, and what killed imports leave behind.

#include "LibraryInstanceFixture.h"

#include "foundation/BWFileNames.h"
#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_SafeFile.h"
#include "foundation/zib_ZipReader.h"
#include "foundation/zib_ZipWriter.h"
#include "library/BWPackFormat.h"
#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "manager/BWManager.h"

#include <atomic>
#include <csignal>
#include <thread>
#include <zlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tamborix::test;

namespace
{
juce::File presetsRoot() { return appDataFolder.getChildFile ("Presets"); }

juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

// Opens all levels before closing any, so depth 2 gives "<a><a></a></a>". A parser that recurses
// once per level needs a stack as deep as the text.
juce::String nestedXml (int depth)
{
    juce::String s;
    // A level costs 7 bytes, 3 for "<a>" and 4 for "</a>", so 40000 levels come to 280000 bytes,
    // reserved once instead of growing the string again and again.
    s.preallocateBytes ((size_t) depth * 7);
    for (int i = 0; i < depth; ++i)
        s << "<a>";
    for (int i = 0; i < depth; ++i)
        s << "</a>";
    return s;
}

// lstat reads only the metadata: it does not open the file, which could block on a FIFO, and does
// not follow a link, so a link to a FIFO counts as a link. A missing file gives false.
bool isFifo (const juce::File& f)
{
    struct stat info
    {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
}

void makeFifo (const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    // mkfifo fails if anything already lies at the path, so an old file has to go first.
    f.deleteFile();
    // A fatal assertion returns from this helper only; the calling test runs on and fails at the
    // end.
    ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0) << f.getFullPathName();
}

// The process id of a process that has ended.
int deadProcessId()
{
    // The child leaves through _exit, so it neither runs the test program's exit handlers nor
    // flushes its buffered output a second time. The parent must reap it with waitpid: until then
    // the id still belongs to a zombie and would look alive to a probe.
    const auto pid = ::fork();
    if (pid == 0)
        ::_exit (0);
    ::waitpid (pid, nullptr, 0);
    return (int) pid;
}

// A zip archive written by hand, whose first entry is `zeroMegabytes` MiB of zeros
// deflated (a few megabytes of archive, built in moments: the deflate stream of
// one megabyte, flushed so that it stands alone, repeated) and the others stored.
bool writeZerosArchive (const juce::File& file, const juce::String& zerosName, int zeroMegabytes,
                        const std::vector<std::pair<juce::String, juce::MemoryBlock>>& stored)
{
    // One MiB of input, 2 MiB of room for its compressed form, which is far more than zeros need,
    // and 64 bytes for the closing block of the stream.
    std::vector<unsigned char> zeros (1 << 20), chunk (1 << 21), end (64);
    z_stream z {};
    // Negative window bits ask for a raw deflate stream without the zlib header and trailer, which
    // is the form a zip entry holds.
    if (deflateInit2 (&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    z.next_in = zeros.data();
    z.avail_in = (uInt) zeros.size();
    z.next_out = chunk.data();
    z.avail_out = (uInt) chunk.size();
    // A full flush ends the output on a byte boundary and forgets the window, so the chunk refers
    // to nothing before it. Without that, writing the same bytes over and over would not give a
    // valid stream.
    deflate (&z, Z_FULL_FLUSH);
    // avail_out is the room left over, so the difference is what deflate produced.
    chunk.resize (chunk.size() - z.avail_out);
    z.next_out = end.data();
    z.avail_out = (uInt) end.size();
    // No input is left, so this yields only the end of the stream. It goes into its own buffer
    // because it must follow the last repetition once, not each of them.
    deflate (&z, Z_FINISH);
    end.resize (end.size() - z.avail_out);
    deflateEnd (&z);

    // The checksum of n megabytes of zeros, by doubling.
    const auto one = crc32 (0, zeros.data(), (uInt) zeros.size());
    uLong crc = 0;
    // crc32_combine joins the checksums of two neighbouring pieces from the length of the second,
    // without reading the zeros again. The start value 0 is the checksum of no data.
    for (int i = 0; i < zeroMegabytes; ++i)
        crc = crc32_combine (crc, one, (z_off_t) zeros.size());

    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    // A FileOutputStream on an existing file starts at its end; going back to 0 and truncating
    // makes this a fresh archive rather than an appended one.
    out.setPosition (0);
    out.truncate();
    // What has to be remembered of each entry until the central directory is written after all the
    // data. The offset is the position of the entry's local header in the file.
    struct Central
    {
        juce::String name;
        juce::uint32 crc, compressed, size, offset;
        int method;
    };
    std::vector<Central> central;
    // What the local and the central header of an entry share: method, time,
    // checksum, sizes, name length and an empty extra field.
    const auto shared = [&out] (const Central& c) {
        out.writeShort ((short) c.method);
        out.writeInt (0);
        out.writeInt ((int) c.crc);
        out.writeInt ((int) c.compressed);
        out.writeInt ((int) c.size);
        out.writeShort ((short) c.name.getNumBytesAsUTF8());
        out.writeShort (0);
    };
    // Writes signature, needed version and flags, then the shared fields and the name. The entry's
    // data must follow directly, since a reader finds it by skipping exactly this header.
    const auto local = [&out, &shared] (const Central& c) {
        out.writeInt (0x04034b50);
        out.writeShort (20);
        out.writeShort (0);
        shared (c);
        out.write (c.name.toRawUTF8(), c.name.getNumBytesAsUTF8());
    };
    // Zip size fields are 32 bits wide. The shift is done in 64 bits: 2047 MiB gives 2146435072,
    // just below 2 GiB, where an int shift could overflow for larger counts. Offset 0 holds
    // because this entry comes first, and method 8 is deflate.
    Central bomb { zerosName,
                   (juce::uint32) crc,
                   (juce::uint32) (chunk.size() * (size_t) zeroMegabytes + end.size()),
                   (juce::uint32) ((juce::uint64) zeroMegabytes << 20),
                   0,
                   8 };
    local (bomb);
    // The sum of these writes and the closing block must equal the compressed size already
    // promised in the local header.
    for (int i = 0; i < zeroMegabytes; ++i)
        out.write (chunk.data(), chunk.size());
    out.write (end.data(), end.size());
    central.push_back (bomb);
    for (const auto& [name, data] : stored)
    {
        // Method 0 means stored, so compressed and full size are the same. The position is taken
        // before local() writes, which makes it the start of the header and not of the data.
        Central c { name,
                    (juce::uint32) crc32 (0, (const Bytef*) data.getData(), (uInt) data.getSize()),
                    (juce::uint32) data.getSize(),
                    (juce::uint32) data.getSize(),
                    (juce::uint32) out.getPosition(),
                    0 };
        local (c);
        out.write (data.getData(), data.getSize());
        central.push_back (c);
    }
    // The end record needs the start and the length of the central directory, so the position is
    // noted on both sides of the loop.
    const auto directory = out.getPosition();
    for (const auto& c : central)
    {
        // The central header has two version fields, made by and needed, where the local one has
        // only the second; after the flags the layouts agree again, which is why shared() serves
        // both.
        out.writeInt (0x02014b50);
        out.writeShort (20);
        out.writeShort (20);
        out.writeShort (0);
        shared (c);
        out.writeShort (0); // comment
        out.writeShort (0); // disk
        out.writeShort (0); // internal attributes
        out.writeInt (0); // external attributes
        out.writeInt ((int) c.offset);
        out.write (c.name.toRawUTF8(), c.name.getNumBytesAsUTF8());
    }
    const auto directorySize = out.getPosition() - directory;
    // The end record: signature, two disk numbers, the entry count for this disk and in total, the
    // directory's size and offset, and an empty archive comment. Readers start from here, so it
    // has to come last.
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) central.size());
    out.writeShort ((short) central.size());
    out.writeInt ((int) directorySize);
    out.writeInt ((int) directory);
    out.writeShort (0);
    // Flushing first pushes the buffered bytes out, so that a write failing only now still shows
    // in the status returned.
    out.flush();
    return out.getStatus().wasOk();
}

// A small PNG whose header claims a picture of side x side pixels.
juce::MemoryBlock pictureClaiming (int side)
{
    // Starts from a real 4 by 4 picture, so everything but the claimed size is what a PNG writer
    // produces, and the data stays tiny.
    juce::Image small (juce::Image::ARGB, 4, 4, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (small, out);
    auto block = out.getMemoryBlock();
    auto* b = static_cast<unsigned char*> (block.getData());
    // Width and height sit at bytes 16 and 20, behind the 8 byte signature and the length and type
    // of the header chunk. They are big-endian: 46000 is 0xB3B0 and becomes 00 00 B3 B0.
    for (int at : { 16, 20 })
        for (int k = 0; k < 4; ++k)
            b[at + k] = (unsigned char) ((juce::uint32) side >> (24 - 8 * k));
    return block;
}

// Adds the building of packs to the library fixture: bytes() wraps content, writePack() adds the
// manifest, writeArchive() makes the file and importPack() feeds it to the current instance.
struct HostileLibraryTest : LibraryInstanceTest
{
    // The import runs as a job, so the wait belongs to it: without it the checks that follow would
    // look at a library still being changed.
    void importPack (const juce::File& archive)
    {
        presets().importPack (juce::URL (archive), {}, {});
        waitForJobs();
    }

    // An archive of the given entries (name, content, deflate level).
    static juce::File writeArchive (
        const juce::File& file,
        const std::vector<std::tuple<juce::String, std::function<std::unique_ptr<juce::InputStream>()>, int>>& entries)
    {
        zib::ZipWriter zip;
        for (const auto& [name, factory, level] : entries)
            zip.addEntry (factory, name, 0, level);
        // A failed write is recorded without ending the test, because a function that returns a
        // value cannot use a fatal assertion.
        EXPECT_TRUE (zip.writeToFile (file));
        return file;
    }

    // The shared pointer keeps the data alive as long as any copy of the factory, and makes the
    // lambda cheap to copy, as std::function requires. The streams read the block in place (false
    // means no copy), so a stream must not outlive the factory it came from.
    static std::function<std::unique_ptr<juce::InputStream>()> bytes (juce::MemoryBlock data)
    {
        auto shared = std::make_shared<juce::MemoryBlock> (std::move (data));
        return [shared] { return std::make_unique<juce::MemoryInputStream> (*shared, false); };
    }

    // A preset file of the current instance, as a pack carries it.
    juce::MemoryBlock presetData() { return presets().createPresetData ({ 1, 0, 0 }); }

    // Takes the entries by value because it appends the manifest to them. The caller lists only
    // samples, pictures and presets, under the entry names BWPackFormat gives them.
    juce::File
    writePack (const juce::File& file, const BWPackFormat::Manifest& m,
               std::vector<std::tuple<juce::String, std::function<std::unique_ptr<juce::InputStream>()>, int>> entries)
    {
        entries.emplace_back (BWPackFormat::manifestEntry, bytes (BWPackFormat::writeManifest (m)), 0);
        return writeArchive (file, entries);
    }
};
} // namespace

//==============================================================================
TEST_F (HostileLibraryTest, DeeplyNestedLegacyXmlIsTreatedAsDamage)
{
    // The smallest legacy preset used here: the right tag, a version and an empty track list. It
    // differs from the deep one in the nesting, so the nesting decides which of the two is
    // refused.
    const auto legacyPreset =
        "<" + packConstants::legacyPresetTag + " v=\"1\"><Tracks/></" + packConstants::legacyPresetTag + ">";
    const auto deepPreset = "<" + packConstants::legacyPresetTag + " v=\"1\">" + nestedXml (40000) + "</"
        + packConstants::legacyPresetTag + ">";
    // The names belong to the entries by position: "Deep" is preset entry 0 and "Fine" is entry 1.
    // Leaving out the first must not shift the name of the second.
    const auto manifest = "<" + packConstants::legacyPackTag
        + " name=\"Old\"><Samples/><Presets><p name=\"Deep\"/><p name=\"Fine\"/></Presets></"
        + packConstants::legacyPackTag + ">";

    // The manifest itself nested 40000 levels deep: the import-failed popup, nothing imported.
    writeArchive (temp / "deep-manifest.txpack",
                  { { "pack.bwx",
                      bytes (bytesOf ("<" + packConstants::legacyPackTag + " name=\"Deep\">" + nestedXml (40000) + "</"
                                      + packConstants::legacyPackTag + ">")),
                      9 } });
    importPack (temp / "deep-manifest.txpack");
    EXPECT_EQ (popupTypes(), std::vector<BWPopupType> { BWPopupType::packImportFailed });
    EXPECT_EQ (presets().getNumPacks(), 0u);
    // Clears the popup of the first import, so that the empty list expected below speaks for the
    // second import alone.
    closeAllPopups (*manager);

    // One preset entry nested deep: that preset is left out, the other imports.
    writeArchive (temp / "deep-preset.txpack",
                  { { BWPackFormat::presetEntryName (0), bytes (bytesOf (deepPreset)), 9 },
                    { BWPackFormat::presetEntryName (1), bytes (bytesOf (legacyPreset)), 0 },
                    { "pack.bwx", bytes (bytesOf (manifest)), 0 } });
    importPack (temp / "deep-preset.txpack");
    EXPECT_TRUE (popupTypes().empty());
    ASSERT_EQ (presets().getNumPacks(), 1u);
    // An imported preset's id is "I", the pack's name, a slash and the preset's name.
    EXPECT_EQ (presets().getPack (0)->presets, BWPresetManager::IdSet { "IOld/Fine" });
}

// Plants FIFOs and endless devices under names the library reads at its start, starts an instance
// on them, then changes, saves and rescues nothing over them. A regression shows as a hang or as
// exhausted memory rather than as a failed check.
TEST_F (HostileLibraryTest, FifosAndDevicesWhereTheLibraryKeepsItsFilesNeverBlockAStart)
{
    // A kit saved before, to see that the rest of the library still works.
    ASSERT_TRUE (presets().savePreset ("UKept", { 0, 0, 0 }, false));
    waitForJobs();
    // The instance has to be gone before the files are planted: the test is about what a start
    // finds, and a running instance could still write its own index there.
    manager.reset();

    const auto user = presetsRoot().getChildFile ("User");
    for (const auto& f :
         { user.getChildFile ("Fifo.bwp"), presetsRoot().getChildFile ("Factory/Fifo.bwp"),
           presetsRoot().getChildFile ("library.bwx"), appDataFolder.getChildFile ("MidiMappings.bwx") })
        makeFifo (f);
    // These links lead to devices that deliver bytes without end, so a check of the name alone, or
    // a read up to the end of the file, would not be enough.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (user.getChildFile ("Zero.bwp"), true));
    ASSERT_TRUE (juce::File ("/dev/urandom").createSymbolicLink (appDataFolder.getChildFile ("slibrary.bwx"), true));

    // Would block here for ever, or read until memory runs out.
    manager = std::make_unique<BWManager> (processor, playhead);
    // Comparing the whole set also proves that neither "UFifo" nor "UZero" was listed. "U" marks
    // user presets and "F" factory ones.
    EXPECT_EQ (presets().getUserPresets(), BWPresetManager::IdSet { "UKept" });
    EXPECT_EQ (presets().getFactoryPresets().count ("FFifo"), 0u);
    EXPECT_TRUE (popupTypes().empty());

    // A change of the index or the mappings writes nothing over them.
    presets().setFavorite ("UKept", true);
    manager->getMidiLearnManager().writeStateToFile();
    waitForJobs();
    EXPECT_TRUE (isFifo (presetsRoot().getChildFile ("library.bwx")));
    EXPECT_TRUE (isFifo (appDataFolder.getChildFile ("MidiMappings.bwx")));
    // Still a link means that the file was not replaced by a regular one under the same name.
    EXPECT_TRUE (appDataFolder.getChildFile ("slibrary.bwx").isSymbolicLink());

    // Saving a preset where a FIFO lies fails and leaves it.
    EXPECT_FALSE (presets().savePreset ("UFifo", { 0, 0, 0 }, true));
    EXPECT_TRUE (isFifo (user.getChildFile ("Fifo.bwp")));

    // Deleting a link removes the link itself and not the device behind it.
    for (const auto& f : { user.getChildFile ("Fifo.bwp"), presetsRoot().getChildFile ("Factory/Fifo.bwp"),
                           presetsRoot().getChildFile ("library.bwx"), appDataFolder.getChildFile ("MidiMappings.bwx"),
                           user.getChildFile ("Zero.bwp"), appDataFolder.getChildFile ("slibrary.bwx") })
        f.deleteFile();
}

// A picture of 46000 by 46000 has 2116000000 pixels, which still fits a signed 32 bit int, but at
// 4 bytes each it needs about 8.5 GB. The pack has to import all the same, only without its
// picture.
TEST_F (HostileLibraryTest, PackPicturesTooLargeToDecodeLeaveThePackWithoutOne)
{
    BWPackFormat::Manifest m;
    m.name = "Bomb";
    // The manifest names the picture without its extension; the archive entry is "huge.png".
    m.image = "huge";
    m.presets = { { "one", {} } };
    m.numOfPresets = 1;
    writePack (temp / "bomb.txpack", m,
               { { "huge.png", bytes (pictureClaiming (46000)), 0 },
                 { BWPackFormat::presetEntryName (0), bytes (presetData()), 0 } });
    importPack (temp / "bomb.txpack");
    EXPECT_TRUE (popupTypes().empty());
    ASSERT_EQ (presets().getNumPacks(), 1u);
    // The pack's image is a pair of name and picture. Both must be empty and no file may lie in
    // the cache folder, or a later start would meet the same picture again.
    EXPECT_FALSE (presets().getPack (0)->image.second.isValid());
    EXPECT_TRUE (presets().getPack (0)->image.first.isEmpty());
    EXPECT_FALSE (presets().getImageCacheFolder().getChildFile ("huge.png").exists());
    EXPECT_EQ (presets().getPack (0)->presets, BWPresetManager::IdSet { "IBomb/one" });
}

// Tells a kept picture from a decoded one by swapping the file's bytes for garbage behind the
// library's back: if the width is still 50, nothing was decoded.
TEST_F (HostileLibraryTest, APackPictureIsDecodedOncePerInstance)
{
    juce::Image picture (juce::Image::ARGB, 50, 40, true);
    juce::Graphics (picture).fillAll (juce::Colours::orange);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));
    BWPackFormat::Manifest m;
    m.name = "Pic";
    m.image = "pic";
    m.presets = { { "one", {} } };
    writePack (temp / "pic.txpack", m,
               { { "pic.png", bytes (png.getMemoryBlock()), 0 },
                 { BWPackFormat::presetEntryName (0), bytes (presetData()), 0 } });
    importPack (temp / "pic.txpack");
    // After the restart the picture has to come from the cache folder, not from what the import
    // had in memory.
    restart();
    ASSERT_EQ (presets().getNumPacks(), 1u);
    ASSERT_EQ (presets().getPack (0)->image.second.getWidth(), 50);

    // The file's bytes change but not its size or time: a rescan does not decode it again.
    const auto file = presets().getImageCacheFolder().getChildFile (presets().getPack (0)->image.first + ".png");
    const auto time = file.getLastModificationTime();
    const auto size = file.getSize();
    // Zeros of the same length are no PNG, so decoding them would leave an invalid image and the
    // width check below would fail.
    juce::MemoryBlock garbage ((size_t) size, true);
    ASSERT_TRUE (file.replaceWithData (garbage.getData(), garbage.getSize()));
    // Writing the file gave it a new modification time; putting the old one back leaves the
    // content as the only difference.
    ASSERT_TRUE (file.setLastModificationTime (time));
    presets().updateContent();
    presets().updateContent();
    EXPECT_EQ (presets().getPack (0)->image.second.getWidth(), 50);

    // A changed file is read again.
    ASSERT_TRUE (file.setLastModificationTime (time + juce::RelativeTime::seconds (10)));
    presets().updateContent();
    EXPECT_FALSE (presets().getPack (0)->image.second.isValid());
}

// Feeds names of 1048576 characters through every place a manifest has for one: pack, picture,
// sample and preset. They must be shortened to something the file system accepts, and the import
// must still succeed.
TEST_F (HostileLibraryTest, NamesOfAMegabyteAreCutBeforeTheyAreSanitised)
{
    const auto huge = juce::String::repeatedString ("n", 1 << 20);
    BWPackFormat::Manifest m;
    m.name = huge;
    m.image = huge;
    m.samples = { huge + ".wav" };
    // The second preset's name begins with two dots. Used as it stands it would make a hidden
    // file, so its first dot is expected to become an underscore.
    m.presets = { { huge, { 1 } }, { "..hidden", {} } };
    juce::MemoryBlock wav;
    {
        // The sample goes through a temporary file because writeWav writes to disk, while the
        // archive wants bytes.
        const auto f = temp / "s.wav";
        ASSERT_TRUE (writeWav (f, { { 0.1f, 0.2f, 0.3f } }));
        f.loadFileAsData (wav);
    }
    writePack (temp / "long.txpack", m,
               { { BWPackFormat::sampleEntryName (0), bytes (wav), 0 },
                 { BWPackFormat::presetEntryName (0), bytes (presetData()), 0 },
                 { BWPackFormat::presetEntryName (1), bytes (presetData()), 0 } });
    importPack (temp / "long.txpack");
    EXPECT_TRUE (popupTypes().empty());
    ASSERT_EQ (presets().getNumPacks(), 1u);
    // A copy, so the checks below do not depend on the manager's own object.
    const auto pack = *presets().getPack (0);
    // The name is all "n", one byte each in UTF-8, so the cut lands exactly on the limit. With
    // wider characters it could end a few bytes short.
    EXPECT_EQ (pack.name.getNumBytesAsUTF8(), BWFileNames::maxNameBytes);
    EXPECT_LE (pack.storedName.length(), BWFileNames::maxNameLength);
    // Nothing the import wrote is hidden.
    for (const auto& root :
         { presets().getPackPresetFolder (pack), samples().getImportedSamplesFolder().getChildFile (pack.storedName) })
    {
        ASSERT_TRUE (root.isDirectory());
        for (const auto& e : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
            EXPECT_FALSE (e.getFile().getFileName().startsWithChar ('.')) << e.getFile().getFullPathName();
    }
    EXPECT_EQ (pack.presets.count ("I" + pack.storedName + "/_.hidden"), 1u);
}

namespace
{
// A user preset cut to a third of its length, "Cut", and an empty one, "Nothing".
void writeDamagedPresets (BWPresetManager& presets)
{
    // A real save first, so that the cut file begins with genuine content and breaks off in the
    // middle, unlike "Nothing", which has no content at all.
    ASSERT_TRUE (presets.savePreset ("UCut", { 0, 0, 0 }, false));
    const auto file = presets.getPresetFile ("UCut");
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize() / 3));
    ASSERT_TRUE (presets.getUserFolder().getChildFile ("Nothing.bwp").create().wasOk());
}
} // namespace

// Two damaged files and three rescans must give two popups, not six: a report is remembered for as
// long as the instance lives.
TEST_F (HostileLibraryTest, ADamagedPresetIsReportedOncePerSession)
{
    writeDamagedPresets (presets());
    // A fatal assertion in writeDamagedPresets returns only from that function, so the test has to
    // stop itself if the files were not made.
    ASSERT_FALSE (HasFatalFailure());

    presets().updateContent();
    presets().updateContent();
    presets().updateContent();
    EXPECT_EQ (popupTypes(),
               (std::vector<BWPopupType> { BWPopupType::presetLoadFailed, BWPopupType::presetLoadFailed }));
}

// The rescan on the worker pool says what the one on the calling thread says: a
// damaged and an empty preset once each, named, however often it runs; a FIFO in
// a preset's place is never opened; a pack whose folder cannot be listed (a file
// in its place) loses its presets without a word, as when they are missing.
TEST_F (HostileLibraryTest, ABackgroundRescanReportsWhatTheSynchronousOneReports)
{
    writeDamagedPresets (presets());
    ASSERT_FALSE (HasFatalFailure());
    makeFifo (presets().getUserFolder().getChildFile ("Fifo.bwp"));

    BWPresetManager::LibrarySnapshot library;
    library.shouldDownloadFactory = false;
    // The index lists a pack with the single preset "IListed/One", while the path of its folder
    // gets a plain text file below, so listing that folder fails.
    library.packs.push_back ({ "Listed", "", "", "", { "IListed/One" } });
    ASSERT_TRUE (presets().getImportedFolder().getChildFile ("Listed").replaceWithText ("no folder"));
    // A write of the index still under way could otherwise land after this one and replace the
    // prepared file.
    ASSERT_TRUE (presets().waitForContentWrites (5000));
    ASSERT_TRUE (BWPresetManager::writeLibraryFile (presets().getLibraryFile(), library));

    for (int round = 0; round < 3; ++round)
    {
        // Each round waits until no rescan is pending, so three separate rescans run instead of
        // requests that might merge into one.
        presets().updateContentInBackground();
        ASSERT_TRUE (tamborix::test::pumpUntil ([this] { return ! presets().isRescanPending(); }));
    }
    EXPECT_EQ (popupTypes(),
               (std::vector<BWPopupType> { BWPopupType::presetLoadFailed, BWPopupType::presetLoadFailed }));
    juce::StringArray said, expected;
    for (int i = 0; i < popupsOf (*manager).getNumPopups(); ++i)
        said.add (popupsOf (*manager).getPopup (i)->getMessage());
    for (const auto* name : { "Cut", "Nothing" })
        expected.add (BWPopupController::getMessageForType (BWPopupType::presetLoadFailed, name));
    // Sorting both lists takes the order in which the two files were reported out of the
    // comparison; false makes the sort case-sensitive.
    said.sort (false);
    expected.sort (false);
    EXPECT_EQ (said, expected);
    // The cut preset stays listed, since its file exists, but is not indexed, since its content
    // could not be read. The FIFO is not even listed.
    EXPECT_EQ (presets().getUserPresets().count ("UCut"), 1u);
    EXPECT_FALSE (presets().isIndexed ("UCut"));
    EXPECT_EQ (presets().getUserPresets().count ("UFifo"), 0u);
    // With its only preset gone the pack goes too. The flag from the written index, in contrast,
    // survives the rescans.
    EXPECT_EQ (presets().getNumPacks(), 0u);
    EXPECT_FALSE (presets().getShouldDownloadFactory());

    // The synchronous rescan shares the memory of what was reported, so the count stays at 2.
    presets().updateContent();
    EXPECT_EQ (popupTypes().size(), 2u);
}

//==============================================================================
// Closing an instance while its jobs run: the instance waits for them, and they
// stop within moments, so nothing of theirs runs once it is gone.
TEST_F (HostileLibraryTest, ClosingAnInstanceDuringALongImportStopsAndWaitsForIt)
{
    BWPackFormat::Manifest m;
    m.name = "Slow";
    m.samples = { "long.wav" };
    m.presets = { { "one", { 1 } } };
    // Two gigabytes of sample take the import many seconds to write out.
    ASSERT_TRUE (writeZerosArchive (temp / "slow.txpack", BWPackFormat::sampleEntryName (0), 2047,
                                    { { BWPackFormat::presetEntryName (0), presetData() },
                                      { BWPackFormat::manifestEntry, BWPackFormat::writeManifest (m) } }));

    presets().importPack (juce::URL (temp / "slow.txpack"), {}, {});
    // The import writes the samples into a folder named after the pack, so its growth can be
    // watched from outside.
    const auto folder = samples().getImportedSamplesFolder().getChildFile ("Slow");
    // Waits for more than 1 MiB in one file: a file that merely exists might have been created
    // before any of the long copy had begun.
    const auto extracting = [&folder] {
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
            if (f.getSize() > (1 << 20))
                return true;
        return false;
    };
    // A sanitizer build on a busy machine can take minutes to get this far.
    ASSERT_TRUE (pumpUntil (extracting, 180000));

    // How far the extraction gets while the instance closes.
    std::atomic<bool> closed { false };
    // Shared between the watching thread and this one, hence atomic. Only the watcher stores into
    // it, so loading and storing in two steps loses nothing.
    std::atomic<juce::int64> largest { 0 };
    // The largest size has to be caught while the instance closes, because the folder is removed
    // at the end and there is nothing left to measure.
    std::thread watch ([&] {
        while (! closed)
        {
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
                largest = std::max (largest.load(), f.getSize());
            juce::Thread::sleep (2);
        }
    });
    // Destroying the manager blocks until its jobs have ended. The flag is set only afterwards, so
    // the watcher covers the whole of the closing, and the join comes before its result is read.
    manager.reset();
    closed = true;
    watch.join();
    // The entry would reach 2146435072 bytes if written in full; staying below 1073741824, about
    // half, shows that the job was cut short and not just waited for.
    EXPECT_LT (largest.load(), juce::int64 (1) << 30) << "the extraction went on after the instance was asked to close";

    // Nothing of the import goes on: what it wrote is gone and stays gone.
    EXPECT_FALSE (folder.exists());
    // A second look after a pause catches a job that outlived the instance and would create the
    // folder anew.
    juce::Thread::sleep (300);
    EXPECT_FALSE (folder.exists());
    EXPECT_FALSE (presetsRoot().getChildFile ("Imported/Slow").exists());
}

//==============================================================================
TEST_F (HostileLibraryTest, WhatAKilledImportLeftIsRemovedOnlyOnceItsProcessHasGone)
{
    const auto samplesRoot = samples().getImportedSamplesFolder();
    const auto importedPresets = presets().getImportedFolder();
    // Builds what an import leaves when it dies midway: an incoming folder with a lock file
    // holding the process id, a staged sample, a sample already in place and a preset. A fatal
    // assertion inside returns only from this lambda.
    const auto leaveImport = [&] (const juce::String& folder, int pid) {
        const auto incoming = samplesRoot.getChildFile (folder).getChildFile (BWPresetManager::incomingFolderName);
        ASSERT_TRUE (incoming.createDirectory().wasOk());
        ASSERT_TRUE (
            incoming.getChildFile (BWPresetManager::incomingLockName).replaceWithText (juce::String (pid) + "\n"));
        ASSERT_TRUE (incoming.getChildFile ("_samples/s1").create().wasOk());
        ASSERT_TRUE (writeWav (samplesRoot.getChildFile (folder).getChildFile ("kick.wav"), { { 0.5f } }));
        ASSERT_TRUE (importedPresets.getChildFile (folder).createDirectory().wasOk());
        ASSERT_TRUE (importedPresets.getChildFile (folder).getChildFile ("one.bwp").replaceWithData (
            presetData().getData(), presetData().getSize()));
    };
    leaveImport ("Killed", deadProcessId());
    // The test's own id is certain to be running, so it plays another instance that is still at
    // work.
    leaveImport ("Running", (int) ::getpid());
    // A day-old import of a process id that runs again.
    leaveImport ("Stale", (int) ::getpid());
    const auto staleLock = samplesRoot.getChildFile ("Stale")
                               .getChildFile (BWPresetManager::incomingFolderName)
                               .getChildFile (BWPresetManager::incomingLockName);
    // "Stale" and "Running" hold the same process id, so only the age of the lock file can tell
    // them apart.
    ASSERT_TRUE (staleLock.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (2)));
    // The factory install killed in its staging folders.
    const auto staging =
        samples().getFactorySamplesFolder().getSiblingFile (BWPresetManager::factoryStagingSamplesName);
    ASSERT_TRUE (staging.getChildFile (BWPresetManager::incomingFolderName).createDirectory().wasOk());
    // This lock has no line break after the id, unlike those written above; both forms have to be
    // understood.
    ASSERT_TRUE (staging.getChildFile (BWPresetManager::incomingFolderName)
                     .getChildFile (BWPresetManager::incomingLockName)
                     .replaceWithText (juce::String (deadProcessId())));
    // The staged presets get no lock of their own and are expected to go together with the staged
    // samples.
    const auto stagedPresets = presets().getFactoryFolder().getSiblingFile (BWPresetManager::factoryStagingPresetsName);
    ASSERT_TRUE (stagedPresets.getChildFile ("x.bwp").create().wasOk());

    // The cleaning up happens when an instance starts.
    restart();
    EXPECT_FALSE (samplesRoot.getChildFile ("Killed").exists());
    EXPECT_FALSE (importedPresets.getChildFile ("Killed").exists());
    EXPECT_FALSE (samplesRoot.getChildFile ("Stale").exists());
    EXPECT_FALSE (staging.exists());
    EXPECT_FALSE (stagedPresets.exists());
    // Another instance's import still runs.
    EXPECT_TRUE (samplesRoot.getChildFile ("Running").getChildFile ("kick.wav").existsAsFile());
    EXPECT_TRUE (importedPresets.getChildFile ("Running").getChildFile ("one.bwp").existsAsFile());
    // None of the leftovers may turn up as a pack, not even the one whose import is still running.
    EXPECT_EQ (presets().getNumPacks(), 0u);
}

//==============================================================================
TEST_F (HostileLibraryTest, FlacExportGoesOnPastASampleItCannotConvertAndTrustsOnlyRealData)
{
    const auto src = samples().getLibraryRoot().getChildFile ("Source");
    src.createDirectory();
    // FLAC holds no rate this high; the WAV format does.
    const auto unconvertible = src.getChildFile ("ultrasonic.wav");
    ASSERT_TRUE (writeWav (unconvertible, { std::vector<float> (1000, 0.25f) }, 700000.0));
    const auto fine = src.getChildFile ("fine.wav");
    ASSERT_TRUE (writeWav (fine, { std::vector<float> (1000, 0.25f) }));
    // 144 bytes whose header claims 2 GiB of data.
    const auto liar = src.getChildFile ("liar.wav");
    {
        const auto b = wavClaimingMoreThanItHolds();
        ASSERT_TRUE (liar.replaceWithData (b.getData(), b.getSize()));
    }

    // Empties every track first, so that the preset saved below refers to exactly the three
    // samples of this test.
    for (int t = 0; t < 8; ++t)
        manager->getTrack (t)->sample.clearFile();
    int t = 0;
    // The order matters: tracks 0, 1 and 2 get the files in turn, and the exported sample entries
    // 0, 1 and 2 are checked in that order.
    for (const auto& f : { unconvertible, fine, liar })
        ASSERT_TRUE (samples().setTrackSample (f, (uint8_t) t++, false, false));
    ASSERT_TRUE (presets().savePreset ("UMixed", { 1, 0, 0 }, false));
    auto pack = std::make_unique<BWPresetManager::Pack>();
    pack->name = "Mixed";
    pack->presets.insert ("UMixed");
    ASSERT_TRUE (presets().addPack (std::move (pack)));

    const auto archive = temp / "Mixed.txpack";
    // -1 means that the callback has not run, which keeps "not called" apart from "failed" (0).
    // The callback holds a reference to this local, so the jobs must end before it goes out of
    // scope.
    std::atomic<int> result { -1 };
    presets().exportPack (
        0, archive, [&result] (bool ok) { result = ok ? 1 : 0; }, true);
    waitForJobs();
    EXPECT_EQ (result.load(), 1);
    EXPECT_TRUE (popupTypes().empty());

    zib::ZipReader zip (new juce::FileInputStream (archive), true);
    ASSERT_TRUE (zip.isOpen());
    // The sample that cannot be converted keeps its number with an empty entry, so the entries
    // after it are still the ones the manifest means.
    EXPECT_EQ (zip.getEntrySize (zip.findEntry (BWPackFormat::sampleEntryName (0))), 0);
    juce::FlacAudioFormat flac;
    for (const auto& [j, frames] : { std::pair<size_t, juce::int64> { 1, 1000 }, { 2, 36 } })
    {
        // The stream's ownership passes to the format here: true has it deleted if no reader can
        // be made, and otherwise the reader owns it.
        std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (
            zip.createEntryStream (zip.findEntry (BWPackFormat::sampleEntryName (j))).release(), true));
        ASSERT_NE (reader, nullptr) << j;
        // For "fine" both bounds are 1000, so the length is exact. For the file with the false
        // header anything from 25 to 36 frames passes: only what its 144 bytes can hold, not the
        // claimed 2 GiB.
        EXPECT_LE (reader->lengthInSamples, frames) << j;
        EXPECT_GE (reader->lengthInSamples, j == 1 ? 1000 : 25) << j;
    }
}

// Opening a FIFO for writing blocks while nobody reads from it, so the export has to look at the
// target before opening it. A device would take the data and lose it, which must not count as
// success.
TEST_F (HostileLibraryTest, AnExportOntoADeviceOrFifoIsRefusedAndLeavesIt)
{
    auto pack = std::make_unique<BWPresetManager::Pack>();
    pack->name = "Any";
    ASSERT_TRUE (presets().savePreset ("UAny", { 1, 0, 0 }, false));
    pack->presets.insert ("UAny");
    ASSERT_TRUE (presets().addPack (std::move (pack)));

    const auto fifo = temp / "export.txpack";
    makeFifo (fifo);
    for (const auto& target : { fifo, juce::File ("/dev/null") })
    {
        std::atomic<int> result { -1 };
        presets().exportPack (
            0, target, [&result] (bool ok) { result = ok ? 1 : 0; }, false);
        waitForJobs();
        EXPECT_EQ (result.load(), 0) << target.getFullPathName();
        EXPECT_EQ (popupTypes(), std::vector<BWPopupType> { BWPopupType::packExportFailed })
            << target.getFullPathName();
        // The next round expects exactly one popup again, so this one must go.
        closeAllPopups (*manager);
    }
    EXPECT_TRUE (isFifo (fifo));

    // The MIDI export the same way.
    EXPECT_FALSE (manager->exportMidiFile (fifo, 0));
    EXPECT_TRUE (isFifo (fifo));
}

//==============================================================================
// Moving the library onto a disk that fills up: no copy is counted as done
// unless it is whole, and a move that cannot finish keeps every sample where it was.
TEST_F (HostileLibraryTest, AMoveOntoAFullDiskKeepsEverySampleWhereItWas)
{
    const auto root = samples().getLibraryRoot();
    std::vector<std::pair<juce::File, juce::int64>> originals;
    // Even at two bytes a frame the long file has 1.7 million bytes, above the limit set below,
    // while the two short ones stay far under it. So some copies succeed before or after the one
    // that fails.
    for (const auto& [name, frames] : { std::pair<const char*, int> { "Factory Samples/Long.wav", 850000 },
                                        { "Factory Samples/Short.wav", 1000 },
                                        { "Imported Samples/P/Hat.wav", 2000 } })
    {
        const auto f = root.getChildFile (name);
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (writeWav (f, { std::vector<float> ((size_t) frames, 0.1f) }));
        originals.emplace_back (f, f.getSize());
    }
    // Makes sure the long file really exceeds the limit; otherwise the move would simply succeed.
    ASSERT_GT (originals[0].second, 1 << 20);

    const auto target = temp / "Full";
    target.createDirectory();
    // This only asks: the move starts once the popup's question is answered, which leaves time to
    // set the limit in between.
    samples().setLibraryPath (zib::File (target));
    auto* question = popupsOf (*manager).getNewestPopup();
    ASSERT_NE (question, nullptr);

    // The disk holds no file above a megabyte from here on (this process only).
    rlimit before {};
    ::getrlimit (RLIMIT_FSIZE, &before);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, the write
    // fails with an error instead, much as on a full disk, so this must come before the limit is
    // lowered.
    const auto oldHandler = ::signal (SIGXFSZ, SIG_IGN);
    // Lowers only the soft limit and keeps the hard one, so that the old value can be restored
    // without special rights. It applies to all threads of the process, the workers included.
    rlimit limit { 1 << 20, before.rlim_max };
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limit), 0);
    ASSERT_TRUE (question->pressButton ("YES"));
    // The outcome is kept rather than asserted on the spot, because leaving the test here would
    // keep the limit in force for the tests after it. The comparison also requires the question
    // itself to have closed.
    const bool ended = pumpUntil (
        [this] {
            return manager->workerPool()->getNumJobs() == 0
                && popupTypes() == std::vector<BWPopupType> { BWPopupType::libraryLocationFailed };
        },
        20000);
    ::setrlimit (RLIMIT_FSIZE, &before);
    ::signal (SIGXFSZ, oldHandler);

    EXPECT_TRUE (ended) << "popups: " << popupTypes().size();
    EXPECT_EQ (samples().getLibraryRoot(), root);
    for (const auto& [file, size] : originals)
        EXPECT_EQ (file.getSize(), size) << file.getFullPathName();
    // Copies that had succeeded are removed as well as the broken one, so a later attempt finds an
    // empty target.
    EXPECT_TRUE (target.findChildFiles (juce::File::findFiles, true, "*").isEmpty());
}
