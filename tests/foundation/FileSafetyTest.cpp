// What the file layer refuses to open, how it shows long paths, and that files of
// ours reach the disk before they replace the old ones.

#include "foundation/zib_File.h"
#include "foundation/zib_SafeFile.h"
#include "foundation/zib_Writer.h"
#include "foundation/zib_ZipReader.h"
#include "foundation/zib_ZipWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <csignal>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using tamborix::test::TempDir;

namespace
{
// fsync and rename of the whole program pass through here, so a test can see the
// order in which a write reached the disk.
std::atomic<bool> recording { false };
std::mutex eventLock;
std::vector<std::string> events;

std::string pathOfDescriptor (int fd)
{
    char link[64], target[4096];
    snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    const auto n = readlink (link, target, sizeof (target) - 1);
    return n > 0 ? std::string (target, (size_t) n) : std::string();
}

void noteEvent (const std::string& e)
{
    const std::lock_guard<std::mutex> g (eventLock);
    events.push_back (e);
}

struct Recording
{
    Recording()
    {
        const std::lock_guard<std::mutex> g (eventLock);
        events.clear();
        recording = true;
    }
    ~Recording() { recording = false; }
    std::vector<std::string> taken() const
    {
        const std::lock_guard<std::mutex> g (eventLock);
        return events;
    }
};
} // namespace

extern "C" int fsync (int fd)
{
    static const auto real = (int (*) (int)) dlsym (RTLD_NEXT, "fsync");
    if (recording)
        noteEvent ("fsync " + pathOfDescriptor (fd));
    return real (fd);
}

extern "C" int rename (const char* from, const char* to) noexcept
{
    static const auto real = (int (*) (const char*, const char*)) dlsym (RTLD_NEXT, "rename");
    if (recording)
        noteEvent (std::string ("rename ") + from + " > " + to);
    return real (from, to);
}

TEST (FileSafety, OnlyRegularFilesCountAsSampleFiles)
{
    TempDir tmp;
    const auto regular = tmp / "kick.wav";
    ASSERT_TRUE (regular.replaceWithText ("RIFF"));
    const auto fifo = tmp / "fifo.wav";
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = tmp / "folder.wav";
    ASSERT_TRUE (folder.createDirectory());
    const auto link = tmp / "link.wav";
    ASSERT_TRUE (regular.createSymbolicLink (link, true));

    const struct
    {
        juce::File file;
        bool regular;
    } cases[] = {
        { regular, true },
        { link, true },
        { fifo, false },
        { folder, false },
        { tmp / "missing.wav", false },
        { juce::File ("/dev/zero"), false },
        { juce::File ("/dev/null"), false },
        { juce::File(), false },
        { juce::File ("/" + juce::String::repeatedString ("a", 5000) + ".wav"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (zib::isRegularFile (c.file), c.regular) << c.file.getFullPathName().substring (0, 80);
}

TEST (FileSafety, PathLimitIsTheSystemsInBytes)
{
    EXPECT_TRUE (zib::fitsPathLimit ("/" + juce::String::repeatedString ("a", 4094)));
    EXPECT_FALSE (zib::fitsPathLimit ("/" + juce::String::repeatedString ("a", 4095)));
    // Counted in UTF-8 bytes: 2100 two-byte letters are over the limit.
    EXPECT_FALSE (zib::fitsPathLimit ("/" + juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 2100)));
}

TEST (FileSafety, LongPathsKeepTheirStartAndFileNameForDisplay)
{
    const auto folder = "/media/drive/" + juce::String::repeatedString ("sub/", 4000);
    const auto withName = folder + "Kick 01.wav";
    const auto shown = zib::shortenForDisplay (withName);
    EXPECT_LE (shown.length(), 160);
    EXPECT_TRUE (shown.startsWith ("/media/drive/sub/"));
    EXPECT_TRUE (shown.endsWith ("/Kick 01.wav"));
    EXPECT_TRUE (shown.contains ("..."));

    // One word of 64 KiB without separators: start and end survive.
    const auto word = "/" + juce::String::repeatedString ("x", 65536) + "end.wav";
    const auto shownWord = zib::shortenForDisplay (word);
    EXPECT_LE (shownWord.length(), 160);
    EXPECT_TRUE (shownWord.startsWith ("/xxx"));
    EXPECT_TRUE (shownWord.endsWith ("xend.wav"));

    EXPECT_EQ (zib::shortenForDisplay ("/a/Kick.wav"), "/a/Kick.wav");
    EXPECT_EQ (zib::shortenForDisplay (juce::String()), juce::String());
}

// Each writer of our files: the new content is synced while it is still the
// temporary file, then renamed over the old file, then the folder is synced.
TEST (FileSafety, WritersFlushToDiskBeforeTheRename)
{
    TempDir tmp;
    const auto archive = tmp / "source.zip";
    {
        zib::ZipWriter w;
        w.addEntry ([] { return std::make_unique<juce::MemoryInputStream> ("entry", 5, true); }, "e.txt", 0);
        ASSERT_TRUE (w.writeToFile (archive));
    }

    const struct
    {
        const char* name;
        std::function<bool (const juce::File&)> write;
    } writers[] = {
        { "element stream",
          [] (const juce::File& f) {
              return zib::writeStreamToFile (f, [] (zib::Writer& w) { w.writeString (1, "new"); }).wasOk();
          } },
        { "zip archive",
          [] (const juce::File& f) {
              zib::ZipWriter w;
              w.addEntry ([] { return std::make_unique<juce::MemoryInputStream> ("new", 3, true); }, "n.txt", 0);
              return w.writeToFile (f);
          } },
        { "zip entry",
          [archive] (const juce::File& f) {
              zib::ZipReader r (new juce::FileInputStream (archive), true);
              return r.extractEntry (0, f);
          } },
    };

    for (const auto& w : writers)
    {
        const auto target = tmp / (juce::String (w.name).replaceCharacter (' ', '_') + ".out");
        ASSERT_TRUE (target.replaceWithText ("old"));
        std::vector<std::string> seen;
        {
            Recording r;
            ASSERT_TRUE (w.write (target)) << w.name;
            seen = r.taken();
        }
        EXPECT_NE (target.loadFileAsString(), "old") << w.name;

        const auto to = " > " + target.getFullPathName().toStdString();
        auto renamed = std::find_if (seen.begin(), seen.end(), [&] (const std::string& e) {
            return e.rfind ("rename ", 0) == 0 && e.size() > to.size()
                && e.compare (e.size() - to.size(), to.size(), to) == 0;
        });
        ASSERT_NE (renamed, seen.end()) << w.name;
        const auto temporary = renamed->substr (7, renamed->size() - 7 - to.size());
        const auto synced = std::find (seen.begin(), renamed, "fsync " + temporary);
        EXPECT_NE (synced, renamed) << w.name << ": " << temporary << " was not synced before the rename";
        EXPECT_NE (std::find (renamed, seen.end(), "fsync " + tmp.dir.getFullPathName().toStdString()), seen.end())
            << w.name << ": the folder was not synced after the rename";
    }
}

TEST (FileSafety, FailedReplaceLeavesTheTargetAndReportsIt)
{
    TempDir tmp;
    const auto folder = tmp / "taken";
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("inside").replaceWithText ("kept"));

    zib::FileReplacement replacement (folder);
    EXPECT_FALSE (replacement.isReady());
    EXPECT_FALSE (replacement.commit());
    EXPECT_EQ (folder.getChildFile ("inside").loadFileAsString(), "kept");
    EXPECT_FALSE (zib::writeFileSafely (folder, "new", 3));
    EXPECT_TRUE (folder.isDirectory());

    // A write that fails midway leaves neither the target nor a temporary file.
    EXPECT_FALSE (zib::writeFileSafely (tmp / "target", [] (juce::OutputStream& out) {
        out.writeText ("half", false, false, nullptr);
        return false;
    }));
    EXPECT_FALSE (
        zib::writeFileSafely (tmp / "target", [] (juce::OutputStream&) -> bool { throw std::runtime_error ("no"); }));
    EXPECT_FALSE ((tmp / "target").exists());
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}

namespace
{
// A listening UNIX socket at path, closed with the object (the file stays).
struct Socket
{
    explicit Socket (const juce::File& path)
    {
        fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, path.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
        ok = fd >= 0 && ::bind (fd, (sockaddr*) &address, sizeof (address)) == 0;
    }
    ~Socket()
    {
        if (fd >= 0)
            ::close (fd);
    }
    int fd = -1;
    bool ok = false;
};

juce::File makeFifo (const juce::File& f)
{
    EXPECT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0) << f.getFullPathName();
    return f;
}

bool isFifo (const juce::File& f)
{
    struct stat info
    {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
}
} // namespace

// Outside files are read only when they are regular files, and never beyond the
// cap: a FIFO would block the reader for ever, a device never ends.
TEST (FileSafety, OutsideFilesAreReadOnlyWhenRegularAndOnlyUpToTheCap)
{
    TempDir tmp;
    const auto regular = tmp / "preset.bwp";
    ASSERT_TRUE (regular.replaceWithText ("0123456789"));
    const auto link = tmp / "link.bwp";
    ASSERT_TRUE (regular.createSymbolicLink (link, true));
    const auto zeroLink = tmp / "zero.bwp";
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeroLink, true));
    const auto randomLink = tmp / "random.bwp";
    ASSERT_TRUE (juce::File ("/dev/urandom").createSymbolicLink (randomLink, true));
    const auto fifo = makeFifo (tmp / "fifo.bwp");
    Socket socket (tmp / "socket.bwp");
    ASSERT_TRUE (socket.ok);

    const struct
    {
        juce::File file;
        juce::int64 cap;
        const char* expected; // nullptr: refused
    } cases[] = {
        { regular, 64, "0123456789" },
        { regular, 10, "0123456789" },
        { regular, 9, nullptr },
        { link, 64, "0123456789" },
        { zeroLink, 1 << 20, nullptr },
        { randomLink, 1 << 20, nullptr },
        { fifo, 1 << 20, nullptr },
        { tmp / "socket.bwp", 1 << 20, nullptr },
        { tmp.dir, 1 << 20, nullptr },
        { tmp / "missing.bwp", 1 << 20, nullptr },
        { juce::File(), 1 << 20, nullptr },
    };
    for (const auto& c : cases)
    {
        const auto data = zib::readRegularFile (c.file, c.cap);
        EXPECT_EQ (data.has_value(), c.expected != nullptr) << c.file.getFullPathName();
        if (data && c.expected != nullptr)
        {
            EXPECT_EQ (data->toString(), juce::String (c.expected));
        }
        EXPECT_EQ (zib::openRegularFile (c.file) != nullptr, c.file == regular || c.file == link)
            << c.file.getFullPathName();
    }

    // The stream of a regular file seeks, as archives need.
    auto in = zib::openRegularFile (regular);
    ASSERT_NE (in, nullptr);
    EXPECT_EQ (in->getTotalLength(), 10);
    EXPECT_TRUE (in->setPosition (7));
    EXPECT_EQ (in->readEntireStreamAsString(), "789");
    EXPECT_TRUE (in->isExhausted());
}

// The write routine never turns a device, FIFO or socket into a plain file; a
// link to a regular file is replaced as a rename replaces it.
TEST (FileSafety, WritesRefuseDestinationsThatAreNotRegularFiles)
{
    TempDir tmp;
    const auto fifo = makeFifo (tmp / "fifo.wav");
    Socket socket (tmp / "socket.wav");
    ASSERT_TRUE (socket.ok);
    for (const auto& target : { fifo, tmp / "socket.wav", juce::File ("/dev/null"), tmp.dir })
    {
        EXPECT_FALSE (zib::canReplace (target)) << target.getFullPathName();
        EXPECT_FALSE (zib::writeFileSafely (target, "new", 3)) << target.getFullPathName();
        zib::FileReplacement r (target);
        EXPECT_FALSE (r.isReady());
    }
    EXPECT_TRUE (isFifo (fifo));
    struct stat info
    {};
    ASSERT_EQ (::lstat ((tmp / "socket.wav").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISSOCK (info.st_mode));
    ASSERT_EQ (::stat ("/dev/null", &info), 0);
    EXPECT_TRUE (S_ISCHR (info.st_mode));

    // A link to a regular file: the link is replaced, the file it named is kept.
    const auto linked = tmp / "linked.txt";
    ASSERT_TRUE (linked.replaceWithText ("old"));
    const auto link = tmp / "link.txt";
    ASSERT_TRUE (linked.createSymbolicLink (link, true));
    EXPECT_TRUE (zib::writeFileSafely (link, "new", 3));
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (link.loadFileAsString(), "new");
    EXPECT_EQ (linked.loadFileAsString(), "old");
    // A link to a device is refused like the device.
    const auto deviceLink = tmp / "device.txt";
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (deviceLink, true));
    EXPECT_FALSE (zib::writeFileSafely (deviceLink, "new", 3));
    EXPECT_TRUE (deviceLink.isSymbolicLink());

    // Something that turns into a FIFO while the new content is written is not replaced.
    const auto late = tmp / "late.txt";
    zib::FileReplacement r (late);
    ASSERT_TRUE (r.isReady());
    makeFifo (late);
    EXPECT_FALSE (r.commit());
    EXPECT_TRUE (isFifo (late));
    EXPECT_FALSE (r.getTemporaryFile().exists());
}

namespace
{
juce::String nested (int depth, const juce::String& inner = {})
{
    juce::String open, close;
    open.preallocateBytes ((size_t) depth * 3);
    close.preallocateBytes ((size_t) depth * 4);
    for (int i = 0; i < depth; ++i)
    {
        open << "<a>";
        close << "</a>";
    }
    return open + inner + close;
}
} // namespace

// Outside XML is checked before the parser, which recurses once per level and
// would follow a DTD; what passes parses as before.
TEST (FileSafety, OutsideXmlIsCheckedForNestingSizeAndDeclarationsBeforeParsing)
{
    juce::XmlElement own ("TamborixSettings");
    own.setAttribute ("text", "a < b & \"c\" > 'd'\n\ttabbed");
    own.createNewChildElement ("Child")->addTextElement ("some <text> & more");
    own.createNewChildElement ("Empty");
    const auto ownText = own.toString();

    const struct
    {
        const char* name;
        juce::String text;
        bool accepted;
    } cases[] = {
        { "written by the XML writer", ownText, true },
        { "256 levels", nested (256), true },
        { "257 levels", nested (257), false },
        { "40000 levels", nested (40000), false },
        { "1000000 levels", juce::String::repeatedString ("<a>", 1000000), false },
        { "comments and a declaration", "<?xml version=\"1.0\"?><!-- hi --><r><!-- <a><a> --><b/></r>", true },
        { "character data", "<r><![CDATA[<a><a><a>]]></r>", true },
        { "built-in entities", "<r v=\"&lt;&amp;&#60;&#x3c;\">&gt;&quot;</r>", true },
        { "a DTD", "<!DOCTYPE r [<!ENTITY e \"<a><a>\">]><r>&e;</r>", false },
        { "an entity only a DTD could name", "<r>&e;</r>", false },
        { "an entity name holding markup", "<r>&<a><a><a>;</r>", false },
        { "a quote outside a value", "<r><a \"><a><a><a></a></a></a></r>", false },
        { "a stray less-than in a value", "<r v=\"<a>\"/>", false },
        { "text before the document", "x<r/>", false },
        { "a close before anything opened", "</a></a><r/>", false },
        { "unclosed", "<r><a>", false },
        { "empty", "", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (zib::isWithinXmlLimits (c.text, 1 << 24), c.accepted) << c.name;
        const auto parsed = zib::parseXml (c.text, 1 << 24);
        if (c.accepted)
        {
            EXPECT_NE (parsed, nullptr) << c.name;
        }
        else
        {
            EXPECT_EQ (parsed, nullptr) << c.name;
        }
    }
    // The size cap counts bytes.
    const auto large = "<r>" + juce::String::repeatedString ("x", 2000) + "</r>";
    EXPECT_TRUE (zib::isWithinXmlLimits (large, 2007));
    EXPECT_FALSE (zib::isWithinXmlLimits (large, 2006));
    const auto back = zib::parseXml (ownText, 1000);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (&own, false));
    EXPECT_TRUE (zib::isWithinXmlLimits (nested (10), 1000, 10));
    EXPECT_FALSE (zib::isWithinXmlLimits (nested (11), 1000, 10));

    // From a file: regular files only, the cap applied to the bytes.
    TempDir tmp;
    const auto file = tmp / "settings.bwx";
    ASSERT_TRUE (file.replaceWithText (ownText));
    EXPECT_NE (zib::readXmlFile (file, 1000), nullptr);
    EXPECT_EQ (zib::readXmlFile (file, 10), nullptr);
    ASSERT_TRUE (file.replaceWithText (nested (27000)));
    EXPECT_EQ (zib::readXmlFile (file, 1 << 20), nullptr);
    EXPECT_EQ (zib::readXmlFile (makeFifo (tmp / "fifo.bwx"), 1 << 20), nullptr);
}

// A picture's size is judged from its header: a few hundred bytes can describe
// gigabytes of pixels.
TEST (FileSafety, PicturesLargerThanTheLimitAreRefusedBeforeDecoding)
{
    juce::Image small (juce::Image::ARGB, 30, 20, true);
    juce::MemoryOutputStream png, jpeg;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (small, png));
    ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (small, jpeg));
    for (auto* encoded : { &png, &jpeg })
    {
        const auto size = zib::readPictureSize (encoded->getData(), encoded->getDataSize());
        ASSERT_TRUE (size.has_value());
        EXPECT_EQ (*size, std::make_pair (30, 20));
        EXPECT_TRUE (zib::loadPicture (encoded->getMemoryBlock()).isValid());
        EXPECT_FALSE (zib::loadPicture (encoded->getMemoryBlock(), 25).isValid());
    }
    const unsigned char gif[] = { 'G', 'I', 'F', '8', '9', 'a', 0x20, 0x4e, 0x10, 0x27 };
    EXPECT_EQ (zib::readPictureSize (gif, sizeof (gif)), std::make_pair (20000, 10000));

    // The header of a 46000 x 46000 PNG, with its size patched into a small one.
    auto block = png.getMemoryBlock();
    auto* bytes = static_cast<unsigned char*> (block.getData());
    for (int at : { 16, 20 })
    {
        bytes[at] = 0;
        bytes[at + 1] = 0;
        bytes[at + 2] = 0xb3;
        bytes[at + 3] = 0xb0;
    }
    EXPECT_EQ (zib::readPictureSize (block.getData(), block.getSize()), std::make_pair (46000, 46000));
    EXPECT_FALSE (zib::loadPicture (block).isValid());

    EXPECT_FALSE (zib::readPictureSize ("not a picture", 13).has_value());
    EXPECT_FALSE (zib::loadPicture (juce::MemoryBlock ("BM not supported", 16)).isValid());
}

namespace
{
// Runs body in a child process and gives its exit status (-1 when it died).
int inChild (const std::function<int()>& body)
{
    const auto pid = ::fork();
    if (pid == 0)
        ::_exit (body());
    int status = 0;
    ::waitpid (pid, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

// A copy onto a full disk (here: a file size limit) is never counted as done.
TEST (FileSafety, VerifiedCopiesCheckEveryWriteAndTheSize)
{
    TempDir tmp;
    const auto source = tmp / "long.wav";
    {
        juce::MemoryBlock data (1700 * 1024);
        for (size_t i = 0; i < data.getSize(); ++i)
            data[i] = (char) (i * 7);
        ASSERT_TRUE (source.replaceWithData (data.getData(), data.getSize()));
    }
    const auto target = tmp / "copy/long.wav";
    ASSERT_TRUE (target.getParentDirectory().createDirectory());

    const int status = inChild ([&] {
        rlimit limit { 1 << 20, 1 << 20 };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        ::signal (SIGXFSZ, SIG_IGN);
        return zib::copyFileVerified (source, target) ? 0 : 1;
    });
    EXPECT_EQ (status, 1) << "a copy cut short by the limit was counted as done";
    EXPECT_FALSE (target.exists());
    EXPECT_EQ ((tmp / "copy").getNumberOfChildFiles (juce::File::findFiles, "*"), 0) << "a partial copy was left";
    EXPECT_EQ (source.getSize(), 1700 * 1024);

    EXPECT_TRUE (zib::copyFileVerified (source, target));
    EXPECT_TRUE (target.hasIdenticalContentTo (source));
    // Stopped between blocks: nothing is left.
    int asked = 0;
    const auto other = tmp / "copy/other.wav";
    EXPECT_FALSE (zib::copyFileVerified (source, other, [&asked] { return ++asked < 2; }));
    EXPECT_FALSE (other.exists());
    // Only regular files are copied.
    EXPECT_FALSE (zib::copyFileVerified (makeFifo (tmp / "fifo.wav"), tmp / "copy/fifo.wav"));
    EXPECT_FALSE (zib::copyFileVerified (juce::File ("/dev/zero"), tmp / "copy/zero.wav"));
}

// Temporary files of writers that were killed are removed at a later start; those
// of a writer that still runs stay, since several programs share the folders.
TEST (FileSafety, TemporaryFilesOfKilledWritersAreRemovedLater)
{
    TempDir tmp;
    const auto journal = zib::getTemporaryJournalFolder();
    const auto target = tmp / "Loop.wav";
    const auto leftBehind = [&] { return tmp.dir.findChildFiles (juce::File::findFiles, false, ".Loop.wav.*.tmp"); };

    // A child starts a write and dies without finishing it.
    EXPECT_EQ (inChild ([&] {
                   auto* r = new zib::FileReplacement (target);
                   return r->isReady() ? 0 : 1;
               }),
               0);
    ASSERT_EQ (leftBehind().size(), 1);
    const auto orphan = leftBehind()[0];

    // This process's own write in progress.
    zib::FileReplacement mine (tmp / "Mine.wav");
    ASSERT_TRUE (mine.isReady());

    // An entry of a gone process that names a file which is no temporary file.
    const auto victim = tmp / "victim.wav";
    ASSERT_TRUE (victim.replaceWithText ("keep"));
    const auto forged = journal.getChildFile ("999999999-forged");
    ASSERT_TRUE (forged.replaceWithText (victim.getFullPathName()));

    zib::removeAbandonedTemporaries();
    EXPECT_FALSE (orphan.exists());
    EXPECT_TRUE (mine.getTemporaryFile().exists());
    EXPECT_TRUE (victim.existsAsFile());
    EXPECT_FALSE (forged.exists());

    // An entry older than a day goes even when its process id is taken again.
    zib::FileReplacement stale (tmp / "Stale.wav");
    for (const auto& entry : journal.findChildFiles (juce::File::findFiles, false))
        if (entry.loadFileAsString() == stale.getTemporaryFile().getFullPathName())
            entry.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (2));
    zib::removeAbandonedTemporaries();
    EXPECT_FALSE (stale.getTemporaryFile().exists());
    EXPECT_TRUE (mine.getTemporaryFile().exists());
    EXPECT_TRUE (mine.commit());
    EXPECT_TRUE ((tmp / "Mine.wav").existsAsFile());
}

// A WAV header may claim far more data than the file holds.
TEST (FileSafety, AnAudioFileIsTrustedOnlyAsFarAsItsDataGoes)
{
    TempDir tmp;
    const auto wav = tmp / "short.wav";
    const auto bytes = tamborix::test::wavClaimingMoreThanItHolds();
    ASSERT_EQ (bytes.getSize(), 144u);
    ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
    ASSERT_NE (reader, nullptr);
    EXPECT_GT (reader->lengthInSamples, 500000000);
    zib::trustLengthOnlyAsFarAsData (*reader, wav.getSize());
    EXPECT_LE (reader->lengthInSamples, 36);
    EXPECT_GE (reader->lengthInSamples, 25);
}
