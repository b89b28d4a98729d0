/*
 * These tests write archives with ZipWriter and read them back with ZipReader, and they use
 * Python's zipfile and unzip as independent judges of the format. The writer queues entries as
 * stream factories and opens them only while writing; the reader finds entries by name and hands
 * out forward-only streams or extracts to disk. Failure tests check that an existing file survives
 * a write or an extraction that does not complete. Others cover damaged input, size limits and
 * entry names that try to leave the target folder. Tests that need an external tool skip when it
 * is missing.
 */
#include "foundation/zib_ZipReader.h"
#include "foundation/zib_ZipWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using tamborix::test::TempDir;

namespace
{
// The block holds the UTF-8 bytes without a terminating zero, so entry sizes equal the text
// length: "manifest of the pack" gives 20 bytes.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// A fixed seed gives the same bytes on each run, and a different seed gives different content for
// another entry.
juce::MemoryBlock patternBytes (size_t size, int seed)
{
    juce::MemoryBlock block (size);
    juce::Random random (seed);
    for (size_t i = 0; i < size; ++i)
        static_cast<char*> (block.getData())[i] = (char) random.nextInt (256);
    return block;
}

// The lambda keeps its own copy of the data, because callers pass temporaries that are gone by the
// time the writer opens the entry. Each call makes a fresh stream that starts at the beginning.
zib::ZipWriter::StreamFactory memoryFactory (const juce::MemoryBlock& data)
{
    return [data]() -> std::unique_ptr<juce::InputStream> {
        return std::make_unique<juce::MemoryInputStream> (data, true);
    };
}

juce::MemoryBlock readAll (juce::InputStream& in)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    char buffer[3001]; // odd size: reads cross internal buffer boundaries
    for (;;)
    {
        const auto n = in.read (buffer, sizeof (buffer));
        // Zero means the end and a negative value an error. Both end the loop, so a caller that
        // cares has to ask hasFailed() afterwards.
        if (n <= 0)
            break;
        out.write (buffer, (size_t) n);
    }
    // While it is being written, the block may be larger than its content. flush() trims it to the
    // bytes written; without that, comparing blocks would fail on the spare room at the end.
    out.flush();
    return block;
}

// An unknown name gives index -1, for which the reader returns no stream, and the result is then
// an empty block. For a stream that exists, the read must also end without failure and at the
// declared end.
juce::MemoryBlock readEntry (zib::ZipReader& reader, const juce::String& name)
{
    auto stream = reader.createEntryStream (reader.findEntry (name));
    if (stream == nullptr)
        return {};
    auto data = readAll (*stream);
    EXPECT_FALSE (stream->hasFailed()) << name;
    EXPECT_TRUE (stream->isExhausted()) << name;
    return data;
}

// The reader takes ownership of the file stream. A missing file still yields a reader object, so
// tests ask isOpen() before they rely on it.
std::unique_ptr<zib::ZipReader> openReader (const juce::File& file)
{
    return std::make_unique<zib::ZipReader> (new juce::FileInputStream (file), true);
}

bool writeArchive (zib::ZipWriter& writer, const juce::File& file, std::atomic<double>* progress = nullptr)
{
    // FileOutputStream continues at the end of an existing file, so an old archive would otherwise
    // stay in front of the new one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    return writer.writeToStream (out, progress);
}

struct Python
{
    // Empty when the tool is not found; tests check this before they call run().
    juce::String exe = tamborix::test::findTool ("python3");

    // Runs a script with the given arguments; returns its output, failing the
    // test when it does not succeed.
    juce::String run (const juce::String& script, const juce::StringArray& args = {}) const
    {
        // With -c, the arguments after the script reach it as sys.argv[1] and onwards.
        juce::StringArray all { exe, "-c", script };
        all.addArray (args);
        const auto result = tamborix::test::runProcess (all);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return result.output.trim();
    }
};

// Counts the entry streams alive at once, to show that they are opened lazily.
struct CountingStream final : juce::MemoryInputStream
{
    CountingStream (const juce::MemoryBlock& bytes, int& live, int& maxLive)
        : juce::MemoryInputStream (bytes.getData(), bytes.getSize(), true), liveCount (live)
    {
        // Counts this stream first and then updates the peak, so two streams open together would
        // leave maxLive at 2 even after both are closed. Both counters belong to the test and must
        // outlive the stream.
        maxLive = std::max (maxLive, ++liveCount);
    }
    ~CountingStream() override { --liveCount; }
    int& liveCount;
};

// A seekable memory output that notes the progress value at every write.
struct ProgressWatchingStream final : juce::OutputStream
{
    ProgressWatchingStream (std::atomic<double>& p) : progress (p) {}

    bool write (const void* data, size_t n) override
    {
        // Only new values are added, so the many writes of one entry collapse into one value, and
        // the array lists the progress steps in the order they first appeared.
        seen.addIfNotAlreadyThere (progress.load());
        // Grows the block only when the write passes its end. A write after seeking back replaces
        // bytes in place and keeps what follows.
        if (position + (juce::int64) n > (juce::int64) block.getSize())
            block.setSize ((size_t) position + n);
        block.copyFrom (data, (int) position, n);
        position += (juce::int64) n;
        return true;
    }
    void flush() override {}
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        position = p;
        return true;
    }

    std::atomic<double>& progress;
    juce::Array<double> seen;
    juce::MemoryBlock block;
    juce::int64 position = 0;
};
} // namespace

//==============================================================================
TEST (ZipWriter, WritesStoredEntriesInQueueOrderReadableByOtherTools)
{
    TempDir tmp;
    const auto sample = tmp / "Kick 01.wav";
    const auto sampleData = patternBytes (70000, 1);
    ASSERT_TRUE (sample.replaceWithData (sampleData.getData(), sampleData.getSize()));
    // Months count from 0 in juce::Time, so 4 is May. The even second, 44, can be stored exactly
    // in a DOS time.
    const juce::Time sampleTime (2021, 4, 7, 13, 21, 44);
    ASSERT_TRUE (sample.setLastModificationTime (sampleTime));

    const auto manifest = bytesOf ("manifest of the pack");
    // An odd second with 999 ms added: the odd second would be lost in a two-second DOS time, and
    // the milliseconds show whether the stored time is cut or rounded up.
    const juce::int64 manifestTime = juce::int64 (1700000001) * 1000 + 999;

    zib::ZipWriter writer;
    // Notes which factories were called and in what order. The file queued between the two has no
    // such factory, so the expected order is 0, 2.
    std::vector<int> openOrder;
    int live = 0, maxLive = 0;

    writer.addEntry (
        [&] {
            openOrder.push_back (0);
            return std::make_unique<CountingStream> (manifest, live, maxLive);
        },
        "packV4.bwx", manifestTime);
    writer.addFile (sample, "Samples\\Drums\\Kick 01.wav");
    writer.addEntry (
        [&] {
            openOrder.push_back (2);
            return std::make_unique<CountingStream> (juce::MemoryBlock(), live, maxLive);
        },
        "Presets/Empty.bwp", manifestTime);
    ASSERT_EQ (writer.getNumEntries(), 3);
    EXPECT_EQ (writer.getEntries()[1].archivePath, "Samples/Drums/Kick 01.wav");
    EXPECT_EQ (writer.getEntries()[1].timeMs, sampleTime.toMilliseconds());
    EXPECT_TRUE (openOrder.empty()) << "queuing must not open streams";

    std::atomic<double> progress { -1.0 };
    ProgressWatchingStream out (progress);
    ASSERT_TRUE (writer.writeToStream (out, &progress));

    EXPECT_EQ (openOrder, (std::vector<int> { 0, 2 }));
    EXPECT_EQ (maxLive, 1) << "one entry stream open at a time";
    EXPECT_EQ (live, 0);
    EXPECT_EQ (writer.getNumEntries(), 0) << "a successful write empties the queue";
    EXPECT_DOUBLE_EQ (progress.load(), 1.0);

    // Progress moves 0, then 0.33 per entry up to 0.99 before the central
    // directory is written, then 1.0.
    ASSERT_GE (out.seen.size(), 4);
    const double expected[] = { 0.0, 0.33, 0.66, 0.99 };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (out.seen[i], expected[i], 1e-12) << i;
    // Exactly four values: the stream never sees 1.0, because progress reaches it only after the
    // last write.
    EXPECT_EQ (out.seen.size(), 4);

    const auto archive = tmp / "pack.txpack";
    ASSERT_TRUE (archive.replaceWithData (out.block.getData(), out.block.getSize()));

    // Our own reader.
    auto reader = openReader (archive);
    ASSERT_TRUE (reader->isOpen());
    ASSERT_EQ (reader->getNumEntries(), 3);
    EXPECT_EQ (reader->getEntryName (0), "packV4.bwx");
    EXPECT_EQ (reader->getEntryName (1), "Samples/Drums/Kick 01.wav");
    EXPECT_EQ (reader->getEntryName (2), "Presets/Empty.bwp");
    EXPECT_EQ (readEntry (*reader, "packV4.bwx"), manifest);
    // The lookup ignores case and treats a backslash as a slash, so this finds "Samples/Drums/Kick
    // 01.wav".
    EXPECT_EQ (readEntry (*reader, "samples\\drums\\KICK 01.WAV"), sampleData);
    EXPECT_EQ (reader->getEntrySize (2), 0);
    // The 999 ms are cut off, and the odd second survives, so the value did not come from the DOS
    // field alone.
    EXPECT_EQ (reader->getEntryTime (0), juce::int64 (1700000001) * 1000) << "stored to the second";
    EXPECT_EQ (reader->getEntryTime (1), sampleTime.toMilliseconds() / 1000 * 1000);

    // Python's zipfile: names, stored method, checksums, times to DOS precision.
    Python py;
    if (py.exe.isEmpty())
    {
        GTEST_SKIP() << "python3 missing";
    }
    // testzip() reads each entry and compares its checksum, returning None when all match. The
    // script then prints name, method, size and time; the -1 given to mktime lets it work out
    // daylight saving for that date.
    const auto report = py.run (R"(
import sys, zipfile, time
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist():
    print(i.filename, i.compress_type, i.file_size, int(time.mktime(i.date_time + (0, 0, -1))))
)",
                                { archive.getFullPathName() });
    const auto lines = juce::StringArray::fromLines (report);
    ASSERT_EQ (lines.size(), 3) << report;
    // Method 0 means stored without compression; 20 is the length of the manifest text.
    EXPECT_TRUE (lines[0].startsWith ("packV4.bwx 0 20 ")) << report;
    EXPECT_TRUE (lines[1].startsWith ("Samples/Drums/Kick 01.wav 0 70000 ")) << report;
    EXPECT_TRUE (lines[2].startsWith ("Presets/Empty.bwp 0 0 ")) << report;
    // DOS times have two-second steps.
    EXPECT_NEAR (lines[1].fromLastOccurrenceOf (" ", false, false).getLargeIntValue(),
                 sampleTime.toMilliseconds() / 1000, 2);

    const auto unzip = tamborix::test::findTool ("unzip");
    if (unzip.isEmpty())
    {
        GTEST_SKIP() << "unzip missing";
    }
    const auto tested = tamborix::test::runProcess ({ unzip, "-t", archive.getFullPathName() });
    EXPECT_EQ (tested.exitCode, 0) << tested.output;
    EXPECT_TRUE (tested.output.contains ("No errors detected")) << tested.output;
}

TEST (ZipWriter, FailuresReportFalseAndKeepTheQueue)
{
    TempDir tmp;

    {
        zib::ZipWriter writer;
        juce::MemoryOutputStream out;
        std::atomic<double> progress { 0.5 };
        EXPECT_FALSE (writer.writeToStream (out, &progress));
        EXPECT_EQ (out.getDataSize(), 0u) << "nothing queued, nothing written";
        EXPECT_DOUBLE_EQ (progress.load(), 0.5);
    }

    struct Case
    {
        const char* what;
        std::function<void (zib::ZipWriter&)> queue;
    };
    const auto gone = tmp / "deleted after queuing.wav";
    const Case cases[] = {
        { "factory yields nothing",
          [] (zib::ZipWriter& w) { w.addEntry ([] { return std::unique_ptr<juce::InputStream>(); }, "b.bin", 0); } },
        { "file deleted after it was queued",
          [&] (zib::ZipWriter& w) {
              // The file has to exist when it is queued, so that the failure comes only when the
              // writer opens it.
              gone.replaceWithText ("x");
              w.addFile (gone, "b.wav");
              gone.deleteFile();
          } },
        { "stream shorter than its length",
          [] (zib::ZipWriter& w) {
              w.addEntry (
                  [] {
                      struct Short final : juce::MemoryInputStream
                      {
                          Short() : juce::MemoryInputStream ("abc", 3, true) {}
                          // Claims 100 bytes while only 3 can be read, so the length announced for
                          // the entry could not be met.
                          juce::int64 getTotalLength() override { return 100; }
                      };
                      return std::make_unique<Short>();
                  },
                  "b.bin", 0);
          } },
        { "duplicate name", [] (zib::ZipWriter& w) { w.addEntry (memoryFactory (bytesOf ("2")), "A.txt", 0); } },
        { "no factory at all", [] (zib::ZipWriter& w) { w.addEntry ({}, "b.bin", 0); } },
    };

    for (const auto& c : cases)
    {
        zib::ZipWriter writer;
        // The bad entry sits between two good ones. "A.txt" is also the name that the duplicate
        // case collides with.
        writer.addEntry (memoryFactory (bytesOf ("first")), "A.txt", 0);
        c.queue (writer);
        writer.addEntry (memoryFactory (bytesOf ("last")), "c.txt", 0);

        std::atomic<double> progress { 0.0 };
        juce::MemoryOutputStream out;
        EXPECT_FALSE (writer.writeToStream (out, &progress)) << c.what;
        EXPECT_LT (progress.load(), 1.0) << c.what;
        // All three entries remain, the good ones too, so the caller can see what was queued or
        // try again.
        EXPECT_EQ (writer.getNumEntries(), 3) << c.what << ": a failed entry leaves the queue";
    }
}

TEST (ZipWriter, WritingToAFileReplacesItOnlyWhenComplete)
{
    TempDir tmp;
    const auto pack = tmp / "My Pack.txpack";
    ASSERT_TRUE (pack.replaceWithText ("the previous pack"));

    zib::ZipWriter failing;
    // A good entry comes first, so the write gets under way before the second one fails. The old
    // pack must still be intact after that.
    failing.addEntry (memoryFactory (bytesOf ("fine")), "a.txt", 0);
    failing.addEntry ([] { return std::unique_ptr<juce::InputStream>(); }, "b.txt", 0);
    EXPECT_FALSE (failing.writeToFile (pack));
    EXPECT_EQ (pack.loadFileAsString(), "the previous pack");

    zib::ZipWriter writer;
    writer.addEntry (memoryFactory (bytesOf ("fine")), "a.txt", 0);
    std::atomic<double> progress { 0.0 };
    ASSERT_TRUE (writer.writeToFile (pack, &progress));
    EXPECT_DOUBLE_EQ (progress.load(), 1.0);
    auto reader = openReader (pack);
    EXPECT_EQ (readEntry (*reader, "A.TXT"), bytesOf ("fine"));
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left behind";

    zib::ZipWriter intoFolder;
    intoFolder.addEntry (memoryFactory (bytesOf ("x")), "x", 0);
    // The destination is an existing folder that already holds the pack, so it cannot be replaced
    // by a file.
    EXPECT_FALSE (intoFolder.writeToFile (tmp.dir));
}

TEST (ZipWriter, ManyEntriesGoZip64)
{
    // More than 65535 entries need the zip64 end records.
    constexpr int count = 66000;
    zib::ZipWriter writer;
    const auto payload = bytesOf ("x");
    for (int i = 0; i < count; ++i)
        writer.addEntry (memoryFactory (payload), "f/" + juce::String (i), 0);

    TempDir tmp;
    const auto archive = tmp / "many.zip";
    // The plain end record counts entries in 16 bits: 66000 would wrap to 464 there, so the count
    // checked below has to come from the zip64 record.
    ASSERT_TRUE (writeArchive (writer, archive));

    auto reader = openReader (archive);
    ASSERT_TRUE (reader->isOpen());
    EXPECT_EQ (reader->getNumEntries(), count);
    // The last entry queued, so finding it shows that the central directory was read to its end.
    EXPECT_EQ (readEntry (*reader, "F/65999"), payload);

    Python py;
    if (py.exe.isEmpty())
    {
        GTEST_SKIP() << "python3 missing";
    }
    EXPECT_EQ (
        py.run ("import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); print(len(z.infolist()), z.read('f/65999'))",
                { archive.getFullPathName() }),
        "66000 b'x'");
}

//==============================================================================
TEST (ZipReader, ReadsArchivesWrittenByPython)
{
    Python py;
    if (py.exe.isEmpty())
    {
        GTEST_SKIP() << "python3 missing";
    }

    TempDir tmp;
    const auto archive = tmp / "python.zip";
    // Deflated and stored entries, folder entries, mixed case, a forced zip64
    // entry, and the expected local epoch of a known DOS time.
    const auto epoch = py.run (R"(
import sys, zipfile, time
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zipfile.ZipInfo('Presets/'), b'')
    i = zipfile.ZipInfo('Presets/My Kick.BWP', date_time=(2019, 3, 4, 5, 6, 8))
    i.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(i, b'kick ' * 5000)
    i = zipfile.ZipInfo('Samples/Snare.WAV', date_time=(2020, 1, 2, 3, 4, 6))
    i.compress_type = zipfile.ZIP_STORED
    z.writestr(i, bytes(range(256)) * 40)
    with z.open(zipfile.ZipInfo('big/Zip64.bin'), 'w', force_zip64=True) as f:
        f.write(b'z64' * 1000)
print(int(time.mktime((2019, 3, 4, 5, 6, 8, 0, 0, -1))))
)",
                               { archive.getFullPathName() });

    auto reader = openReader (archive);
    ASSERT_TRUE (reader->isOpen());
    // In order: the folder "Presets/", the deflated preset, the stored sample and the zip64 entry.
    EXPECT_EQ (reader->getNumEntries(), 4);

    EXPECT_EQ (reader->findEntry ("presets\\my kick.bwp"), 1);
    EXPECT_EQ (reader->findEntry ("PRESETS/MY KICK.BWP"), 1);
    EXPECT_EQ (reader->findEntry ("My Kick.BWP"), -1) << "full paths are compared";
    EXPECT_EQ (reader->findEntry ("missing"), -1);

    EXPECT_TRUE (reader->isDirectory (0));
    EXPECT_EQ (reader->createEntryStream (0), nullptr) << "no stream over a folder entry";
    // Index 4 is one past the last entry, and -1 is what findEntry() returns for an unknown name,
    // so a failed lookup can be passed on without a check in between.
    EXPECT_EQ (reader->createEntryStream (4), nullptr);
    EXPECT_EQ (reader->createEntryStream (-1), nullptr);

    EXPECT_EQ (readEntry (*reader, "presets/MY KICK.bwp").toString(), juce::String::repeatedString ("kick ", 5000));
    juce::MemoryOutputStream stored;
    for (int i = 0; i < 40; ++i)
        for (int b = 0; b < 256; ++b)
            stored.writeByte ((char) b);
    EXPECT_EQ (readEntry (*reader, "samples/snare.wav"), stored.getMemoryBlock());
    EXPECT_EQ (readEntry (*reader, "big/zip64.bin").toString(), juce::String::repeatedString ("z64", 1000));

    // Streams are forward-only and report their length.
    auto stream = reader->createEntryStream (1);
    ASSERT_NE (stream, nullptr);
    // Five bytes, "kick ", repeated 5000 times: the length is that of the unpacked data, not of
    // the deflated data in the archive.
    EXPECT_EQ (stream->getTotalLength(), 25000);
    char head[5];
    EXPECT_EQ (stream->read (head, 5), 5);
    EXPECT_EQ (stream->getPosition(), 5);
    // Going back is refused, since it would mean unpacking again from the start.
    EXPECT_FALSE (stream->setPosition (0));
    // Skipping forward works: 5 + 24990 = 24995, which leaves five bytes, so the stream is not yet
    // exhausted.
    stream->skipNextBytes (24990);
    EXPECT_EQ (stream->getPosition(), 24995);
    EXPECT_FALSE (stream->isExhausted());
    stream.reset();

    // Extraction carries the entry's time (a DOS time here, read as local time).
    const auto target = tmp / "out/kick.bwp";
    ASSERT_TRUE (reader->extractEntry (1, target));
    const auto expected = epoch.getLargeIntValue() * 1000;
    EXPECT_EQ (target.getLastAccessTime().toMilliseconds(), expected); // before reading it
    EXPECT_EQ (target.getLastModificationTime().toMilliseconds(), expected);
    EXPECT_EQ (target.loadFileAsString(), juce::String::repeatedString ("kick ", 5000));
    EXPECT_FALSE (reader->extractEntry (0, tmp / "out/folder")) << "a folder entry is no file";

    // A stream may outlive its reader (and the reader's owned source).
    auto orphan = reader->createEntryStream (2);
    reader.reset();
    ASSERT_NE (orphan, nullptr);
    EXPECT_EQ (readAll (*orphan), stored.getMemoryBlock());
    EXPECT_FALSE (orphan->hasFailed());
}

TEST (ZipReader, ExtractionSetsTimesAndReplacesOnlyWhenComplete)
{
    TempDir tmp;
    // The odd second could not come from a DOS time with its two-second steps, so the exact match
    // below needs the finer time stored by the writer.
    const juce::int64 when = juce::int64 (1600000123) * 1000;

    zib::ZipWriter writer;
    writer.addEntry (memoryFactory (bytesOf ("new content")), "a.txt", when);
    writer.addEntry (memoryFactory (bytesOf ("no time")), "b.txt", 0);
    const auto archive = tmp / "t.zip";
    ASSERT_TRUE (writeArchive (writer, archive));

    auto reader = openReader (archive);
    const auto dest = tmp / "dest/a.txt";
    ASSERT_TRUE (dest.create());
    // Longer than the new text on purpose: if the file were overwritten in place without being
    // cut, the tail of the old text would remain.
    ASSERT_TRUE (dest.replaceWithText ("old content that is longer"));
    ASSERT_TRUE (reader->extractEntry (0, dest));
    EXPECT_EQ (dest.getLastAccessTime().toMilliseconds(), when); // before reading it
    EXPECT_EQ (dest.getLastModificationTime().toMilliseconds(), when);
    EXPECT_EQ (dest.loadFileAsString(), "new content");
    EXPECT_EQ (dest.getParentDirectory()
                   .findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no)
                   .size(),
               1)
        << "no temporary file left behind";

    // An entry written without a time is stamped when written: the extracted
    // file gets a current time, never 1970.
    const auto other = tmp / "dest/b.txt";
    ASSERT_TRUE (reader->extractEntry (1, other));
    // An hour of leeway is enough to tell a current time from 1970 without depending on the exact
    // moment of writing.
    EXPECT_GT (other.getLastModificationTime().toMilliseconds(), juce::Time::currentTimeMillis() - 3600 * 1000);

    // An empty folder in the way is replaced; a full one is not.
    const auto emptyFolder = tmp / "dest/emptyFolder";
    ASSERT_TRUE (emptyFolder.createDirectory());
    EXPECT_TRUE (reader->extractEntry (0, emptyFolder));
    EXPECT_TRUE (emptyFolder.existsAsFile());
    const auto fullFolder = tmp / "dest/fullFolder";
    ASSERT_TRUE (fullFolder.getChildFile ("keep.txt").create());
    EXPECT_FALSE (reader->extractEntry (0, fullFolder));
    EXPECT_TRUE (fullFolder.getChildFile ("keep.txt").existsAsFile());

    // The archive has two entries, so index 7 is out of range and must not leave even an empty
    // file.
    EXPECT_FALSE (reader->extractEntry (7, tmp / "x"));
    EXPECT_FALSE ((tmp / "x").exists());
}

TEST (ZipReader, DamagedArchivesFailWithoutLosingFiles)
{
    Python py;
    if (py.exe.isEmpty())
    {
        GTEST_SKIP() << "python3 missing";
    }

    TempDir tmp;
    // One deflated entry with a flipped byte in its data, and one deflated
    // "bomb" whose headers claim 1000 bytes for a megabyte of zeros.
    const auto damaged = tmp / "damaged.zip";
    const auto bomb = tmp / "bomb.zip";
    // The data of an entry starts after a local header of 30 bytes plus the name, so the first
    // change hits compressed data, not a header. For the second archive the unpacked size is
    // overwritten in both places that hold it, at offset 22 of the local header and 24 of the
    // central one, so the two agree on 1000 while the data unpacks to 1048576 bytes.
    py.run (R"(
import sys, zipfile, struct
def make(path, name, data):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr(name, data)
    with zipfile.ZipFile(path) as z:
        info = z.infolist()[0]
    return bytearray(open(path, 'rb').read()), info
raw, info = make(sys.argv[1], 'data.bin', bytes(range(256)) * 200)
start = info.header_offset + 30 + len(info.filename)
raw[start + 20] ^= 0x55
open(sys.argv[1], 'wb').write(raw)
raw, info = make(sys.argv[2], 'bomb.bin', bytes(1 << 20))
struct.pack_into('<I', raw, info.header_offset + 22, 1000)
central = raw.rfind(b'PK\x01\x02')
struct.pack_into('<I', raw, central + 24, 1000)
open(sys.argv[2], 'wb').write(raw)
)",
            { damaged.getFullPathName(), bomb.getFullPathName() });

    for (const auto& file : { damaged, bomb })
    {
        auto reader = openReader (file);
        ASSERT_TRUE (reader->isOpen()) << file.getFileName();

        auto stream = reader->createEntryStream (0);
        ASSERT_NE (stream, nullptr);
        // The bytes do not matter here; the stream is drained so that the fault has been reached
        // before hasFailed() is asked.
        readAll (*stream);
        EXPECT_TRUE (stream->hasFailed()) << file.getFileName();
        // Even on bad data no more than the declared size is handed out, so for the second archive
        // the position stays within 1000.
        EXPECT_LE (stream->getPosition(), stream->getTotalLength());
        stream.reset();

        const auto dest = tmp / "keep.bin";
        ASSERT_TRUE (dest.replaceWithText ("precious"));
        EXPECT_FALSE (reader->extractEntry (0, dest)) << file.getFileName();
        EXPECT_EQ (dest.loadFileAsString(), "precious");
        // The three files are the two archives and keep.bin. The next line counts again with
        // hidden files included, so a temporary file with a hidden name would show up as a fourth.
        EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 3);
        EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFiles), 3) << "temporary file removed";
    }

    // Not an archive, a truncated archive, no stream at all.
    const auto text = tmp / "text.zip";
    text.replaceWithText ("this is not a zip archive at all, not even close");
    zib::ZipWriter writer;
    writer.addEntry (memoryFactory (patternBytes (5000, 3)), "a.bin", 0);
    juce::MemoryOutputStream whole;
    ASSERT_TRUE (writer.writeToStream (whole));
    const auto truncated = tmp / "truncated.zip";
    // The end record takes 22 bytes when it has no comment. Cutting 30 removes it and leaves the
    // reader nothing from which to locate the entries.
    truncated.replaceWithData (whole.getData(), whole.getDataSize() - 30);

    for (const auto& file : { text, truncated, tmp / "missing.zip" })
    {
        auto reader = openReader (file);
        EXPECT_FALSE (reader->isOpen()) << file.getFileName();
        EXPECT_EQ (reader->getNumEntries(), 0);
        EXPECT_EQ (reader->findEntry ("a.bin"), -1);
        EXPECT_EQ (reader->createEntryStream (0), nullptr);
        EXPECT_FALSE (reader->extractEntry (0, tmp / "never"));
        EXPECT_FALSE (reader->extractEntryInto (0, tmp.dir));
    }
    // A null source is accepted and gives a reader that is simply not open.
    zib::ZipReader none (nullptr, true);
    EXPECT_FALSE (none.isOpen());
}

TEST (ZipReader, SizeLimitsStopOversizedEntries)
{
    zib::ZipWriter writer;
    writer.addEntry (memoryFactory (patternBytes (600, 1)), "one.bin", 0);
    writer.addEntry (memoryFactory (patternBytes (600, 2)), "two.bin", 0);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (writer.writeToStream (out));

    TempDir tmp;
    {
        zib::ZipReader reader (new juce::MemoryInputStream (out.getMemoryBlock(), true), true);
        // The first limit is for one entry, the second for the whole archive. At 599 the entry of
        // 600 bytes is one too large, while the total is nowhere near its limit.
        reader.setLimits ({ 599, 1 << 20 });
        EXPECT_EQ (reader.createEntryStream (0), nullptr);
        EXPECT_FALSE (reader.extractEntry (0, tmp / "one.bin"));
        EXPECT_FALSE ((tmp / "one.bin").exists());
    }
    {
        zib::ZipReader reader (new juce::MemoryInputStream (out.getMemoryBlock(), true), true);
        // An entry exactly at its limit passes. It uses 600 of the 1000 bytes, which leaves 400,
        // so the second entry fails on the total although its own size is allowed.
        reader.setLimits ({ 600, 1000 });
        EXPECT_TRUE (reader.extractEntry (0, tmp / "one.bin"));
        EXPECT_FALSE (reader.extractEntry (1, tmp / "two.bin")) << "the archive's budget is spent";
        EXPECT_FALSE ((tmp / "two.bin").exists());
    }
}

TEST (ZipReader, ExtractIntoRootRefusesEscapingNames)
{
    TempDir tmp;
    const auto root = tmp / "root";
    const auto outside = tmp / "outside";
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (root.getChildFile ("keep").createDirectory());
    // Gives the folder content, so that replacing "keep" by a file would destroy something the
    // test can notice.
    ASSERT_TRUE (root.getChildFile ("keep/inner.txt").replaceWithText ("inner"));
    ASSERT_EQ (
        ::symlink (outside.getFullPathName().toRawUTF8(), root.getChildFile ("link").getFullPathName().toRawUTF8()), 0);

    struct Case
    {
        juce::String name;
        bool accepted;
    };
    const Case cases[] = {
        { "../escape.txt", false }, { "/abs.txt", false },
        { "a/../../b", false },     { "a/./b.txt", false },
        { "./c.txt", false },       { "C:/drive.txt", false },
        { "c:drive.txt", false },   { "\\\\server\\share\\unc.txt", false },
        { "\\abs2.txt", false },    { "a//b.txt", false },
        { "keep", false }, // a folder is never replaced
        { "link/evil.txt", false }, // a link inside root leads outside
        { "sub\\ok.txt", true },    { "deep/er/ok2.txt", true },
        { "dir/", true },           { "..name.txt", true },
    };

    zib::ZipWriter writer;
    for (const auto& c : cases)
        writer.addEntry (memoryFactory (bytesOf ("content of " + c.name)), c.name, 0);
    const auto archive = tmp / "hostile.zip";
    ASSERT_TRUE (writeArchive (writer, archive));

    auto reader = openReader (archive);
    // Entries keep the order in which they were queued, so entry i belongs to case i in the loop
    // below.
    ASSERT_EQ (reader->getNumEntries(), (int) std::size (cases));

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        juce::File written;
        EXPECT_EQ (reader->extractEntryInto (i, root, &written), c.accepted) << c.name;
        // Separates the two kinds of refusal. "keep" and "link/evil.txt" are acceptable as names
        // and are turned down only because of what already exists under root, which a check of the
        // text cannot know.
        EXPECT_EQ (zib::ZipReader::isSafeEntryName (c.name),
                   c.accepted || c.name == "keep" || c.name == "link/evil.txt")
            << c.name;
        // The resulting path is examined only for accepted entries.
        if (c.accepted)
        {
            EXPECT_TRUE (written.isAChildOf (root)) << c.name;
            EXPECT_TRUE (written.exists()) << c.name;
        }
    }

    // The writer stored this name with a slash, which is why it lands in the folder "sub". The
    // content still shows the backslash, since it was built from the name before that change.
    EXPECT_EQ (root.getChildFile ("sub/ok.txt").loadFileAsString(), "content of sub\\ok.txt");
    EXPECT_EQ (root.getChildFile ("deep/er/ok2.txt").loadFileAsString(), "content of deep/er/ok2.txt");
    // The trailing slash makes this entry a folder, even though bytes were queued for it.
    EXPECT_TRUE (root.getChildFile ("dir").isDirectory());
    EXPECT_EQ (root.getChildFile ("keep/inner.txt").loadFileAsString(), "inner");

    // Nothing anywhere but the accepted names.
    juce::StringArray everything;
    for (const auto& f :
         tmp.dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        everything.add (f.getRelativePathFrom (tmp.dir));
    // The order in which a file system lists its entries is not fixed, so the names are sorted,
    // with case respected, before they are compared as one string.
    everything.sort (false);
    EXPECT_EQ (
        everything.joinIntoString (","),
        "hostile.zip,outside,root,root/..name.txt,root/deep,root/deep/er,root/deep/er/ok2.txt,root/dir,root/keep,"
        "root/keep/inner.txt,root/link,root/sub,root/sub/ok.txt");
    // Links are not followed in the listing above, so the folder behind "link" is checked
    // separately.
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // Control characters (which our writer cannot even store).
    for (const auto* name : { "bell\x07.txt", "tab\t.txt", "new\nline/x.txt", "del\x7f" })
        EXPECT_FALSE (zib::ZipReader::isSafeEntryName (name)) << name;

    Python py;
    if (py.exe.isEmpty())
    {
        GTEST_SKIP() << "python3 missing";
    }
    const auto controls = tmp / "controls.zip";
    py.run ("import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
            "    z.writestr('bell\\x07.txt', b'1')\n"
            "    z.writestr('line\\nbreak.txt', b'2')\n",
            { controls.getFullPathName() });
    // Such names carry no UTF-8 flag and are read as code page 437, whose
    // glyphs replace the control bytes: whatever lands on disk is clean.
    auto controlReader = openReader (controls);
    ASSERT_EQ (controlReader->getNumEntries(), 2);
    for (int i = 0; i < 2; ++i)
    {
        juce::File written;
        // Both outcomes are allowed, refusing the entry or writing it. If a file was written, it
        // has to lie under root and its path must be free of the listed control characters.
        if (controlReader->extractEntryInto (i, root, &written))
        {
            EXPECT_TRUE (written.isAChildOf (root));
            EXPECT_FALSE (written.getFullPathName().containsAnyOf ("\x07\n\r\t"));
        }
    }
}
