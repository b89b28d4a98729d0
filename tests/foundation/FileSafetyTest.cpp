// What the file layer refuses to open, how it shows long paths, and that files of
// ours reach the disk before they replace the old ones.

#include "foundation/zib_File.h"
#include "foundation/zib_Writer.h"
#include "foundation/zib_ZipReader.h"
#include "foundation/zib_ZipWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <dlfcn.h>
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
        { "element stream", [] (const juce::File& f) {
              return zib::writeStreamToFile (f, [] (zib::Writer& w) { w.writeString (1, "new"); }).wasOk();
          } },
        { "zip archive", [] (const juce::File& f) {
              zib::ZipWriter w;
              w.addEntry ([] { return std::make_unique<juce::MemoryInputStream> ("new", 3, true); }, "n.txt", 0);
              return w.writeToFile (f);
          } },
        { "zip entry", [archive] (const juce::File& f) {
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
            return e.rfind ("rename ", 0) == 0 && e.size() > to.size() && e.compare (e.size() - to.size(), to.size(), to) == 0;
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
    const auto temporary = tmp / "new.tmp";
    ASSERT_TRUE (temporary.replaceWithText ("new"));

    EXPECT_FALSE (zib::replaceWithTemporary (temporary, folder));
    EXPECT_EQ (folder.getChildFile ("inside").loadFileAsString(), "kept");
    EXPECT_FALSE (zib::replaceWithTemporary (tmp / "never-written.tmp", tmp / "target"));
    EXPECT_FALSE ((tmp / "target").exists());
}
