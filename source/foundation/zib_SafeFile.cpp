/*
 * Reads outside files through descriptors checked to be regular files, and replaces files by way
 * of a temporary neighbour that is renamed over the target. Pictures, XML and locks are read
 * through readRegularFile, which caps the bytes; picture headers and XML text are then judged
 * before the JUCE decoder or parser runs. Writers share FileReplacement, whose order is fixed:
 * create the temporary, list it in the journal folder, fill and close it, then commit. The journal
 * is the state shared between processes: removeAbandonedTemporaries reads it to delete what a
 * killed writer left, recognising files by the name pattern that temporaryNameFor builds.
 */
#include "foundation/zib_SafeFile.h"

#include "foundation/BWFileNames.h"
#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_File.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zib
{
namespace
{
//==============================================================================
int openNoWait (const juce::File& f, int flags)
{
    const auto path = f.getFullPathName();
    if (path.isEmpty() || ! fitsPathLimit (path))
        return -1;
    // Without O_NONBLOCK, opening a FIFO for reading would wait until some process opens its other
    // end. An EINTR failure only means that a signal arrived, so the call is repeated; O_CLOEXEC
    // keeps the descriptor out of programs started by exec.
    int fd;
    do
        fd = ::open (path.toRawUTF8(), flags | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A descriptor of a regular file, back in blocking mode; -1 for anything else.
// Anything else is not even opened (opening some devices does something), and
// what was opened is checked again, in case it changed in between.
int openRegularDescriptor (const juce::File& f)
{
    if (! isRegularFile (f))
        return -1;
    const int fd = openNoWait (f, O_RDONLY);
    if (fd < 0)
        return -1;
    struct stat info
    {};
    // fstat looks at the file that is really open, so a path swapped after the first check cannot
    // change this answer.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return -1;
    }
    const int flags = ::fcntl (fd, F_GETFL);
    if (flags >= 0)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Returns 0 at the end of the file and -1 on an error. The count may be smaller than asked for, so
// callers loop until they see 0.
ssize_t readSome (int fd, void* buffer, size_t bytes)
{
    ssize_t got;
    do
        got = ::read (fd, buffer, bytes);
    while (got < 0 && errno == EINTR);
    return got;
}

// One write may take only part of the data: if 600 of 1000 bytes are taken, p moves on by 600 and
// the next call offers the other 400. With zero bytes nothing is called and the result is true.
bool writeAll (int fd, const void* data, size_t bytes)
{
    auto* p = static_cast<const char*> (data);
    while (bytes > 0)
    {
        const auto done = ::write (fd, p, bytes);
        if (done < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too, since repeating a write that makes no progress
        // could loop forever.
        if (done <= 0)
            return false;
        p += done;
        bytes -= (size_t) done;
    }
    return true;
}

bool syncDescriptor (int fd)
{
    int result;
    do
        result = ::fsync (fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// fsync works on a descriptor opened for reading and covers data written through other descriptors
// of the same file. That lets commit sync the temporary file after its stream has closed, and sync
// a folder, which cannot be opened for writing.
bool syncPath (const juce::String& path, int flags)
{
    const int fd = ::open (path.toRawUTF8(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = syncDescriptor (fd);
    ::close (fd);
    return ok;
}

// A seekable stream over a descriptor that openRegularDescriptor gave.
class RegularFileInputStream final : public juce::InputStream
{
public:
    // The stream owns the descriptor from here on and closes it when destroyed. The length is
    // fixed at the size found when the file was opened.
    RegularFileInputStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}
    ~RegularFileInputStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    int read (void* dest, int bytes) override
    {
        if (bytes <= 0)
            return 0;
        // pread takes the offset as an argument and leaves the descriptor's own offset alone, so
        // position is the one record of where the stream stands. An error reads as 0 bytes, just
        // as the end does.
        ssize_t got;
        do
            got = ::pread (fd, dest, (size_t) bytes, (off_t) position);
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            return 0;
        position += got;
        return (int) got;
    }

    // Clamps to the ends and reports whether the exact place was reached: with a length of 100,
    // asking for 150 leaves the position at 100 and returns false.
    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, length, newPosition);
        return position == newPosition;
    }

private:
    int fd;
    juce::int64 length, position = 0;
};

//==============================================================================
// Walks XML text the way the parser will, without building anything, and
// refuses what it cannot follow exactly: the parser then sees only documents
// whose nesting this walk counted.
class XmlWalk
{
public:
    // Keeps a pointer into the text, not a copy, so the string must outlive the walk.
    XmlWalk (const juce::String& text, int maxNesting) : p (text.getCharPointer()), limit (maxNesting) {}

    bool run()
    {
        if (! skipProlog() || *p != '<')
            return false;
        // Counts the open elements. For <a><b/></a> it goes to 1 at <a>, stays 1 at the
        // self-closing <b/>, and returns to 0 at </a>, which ends the walk with success.
        int depth = 0;
        for (;;)
        {
            if (p.isEmpty())
                return false; // unclosed elements
            if (*p != '<')
            {
                if (! skipText())
                    return false;
                continue;
            }
            if (startsWith ("</"))
            {
                if (depth == 0)
                    return false; // nothing open to close
                p += 2;
                if (! skipName())
                    return false;
                skipSpace();
                if (*p != '>')
                    return false;
                ++p;
                if (--depth == 0)
                    return true; // the parser reads nothing after the document element
                continue;
            }
            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->", 4))
                    return false;
                continue;
            }
            if (startsWith ("<![CDATA["))
            {
                if (depth == 0 || ! skipPast ("]]>", 9))
                    return false;
                continue;
            }
            if (startsWith ("<?"))
            {
                if (! skipPast ("?>", 2))
                    return false;
                continue;
            }
            // What is left must be an element. Any other "<!" form, such as a DOCTYPE further
            // down, also arrives here and is refused because '!' cannot start a name. The limit
            // counts a self-closing element as a level as well, so with a limit of 2 an empty
            // element inside two open ones fails.
            bool selfClosing = false;
            if (! skipTag (selfClosing) || depth + 1 > limit)
                return false;
            if (! selfClosing)
                ++depth;
            else if (depth == 0)
                return true;
        }
    }

private:
    static bool isSpace (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static bool isNameChar (juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == ':' || c == '.';
    }

    // Cannot run past the end: the text's closing null differs from every remaining character of
    // s, so the comparison stops there.
    bool startsWith (const char* s) const
    {
        auto q = p;
        for (; *s != 0; ++s, ++q)
            if (*q != (juce::juce_wchar) (unsigned char) *s)
                return false;
        return true;
    }

    void skipSpace()
    {
        while (isSpace (*p))
            ++p;
    }

    bool skipName()
    {
        if (! isNameChar (*p))
            return false;
        while (isNameChar (*p))
            ++p;
        return true;
    }

    // Steps over the opening before it searches, so that the opening's own characters cannot serve
    // as the end: in "<!-->" the two dashes are already used, and the comment is still open. The
    // caller must have matched the opening first. False means the text ended without the
    // terminator.
    bool skipPast (const char* terminator, int opening)
    {
        p += opening;
        for (; ! p.isEmpty(); ++p)
            if (startsWith (terminator))
            {
                p += (int) std::strlen (terminator);
                return true;
            }
        return false;
    }

    // Whitespace, the declaration, comments and processing instructions; no DTD.
    bool skipProlog()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith ("<?"))
            {
                if (! skipPast ("?>", 2))
                    return false;
            }
            else if (startsWith ("<!--"))
            {
                if (! skipPast ("-->", 4))
                    return false;
            }
            else
            {
                // Anything else ends the prolog. At this point "<!" can only begin a declaration
                // such as DOCTYPE, because comments were taken above.
                return ! startsWith ("<!");
            }
        }
    }

    // Only the built-in entities and character references; a named one the
    // parser does not know it would look up in a DTD, whose text may hold
    // elements it then parses.
    bool skipEntity()
    {
        // Starts on the '&' and, on success, leaves p just behind the ';'.
        ++p;
        juce::String name;
        auto start = p;
        int n = 0;
        while (((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '#')
               && n < 16)
        {
            ++p;
            ++n;
        }
        // A bare '&' gives n == 0. A name longer than 16 characters stops the loop early, finds no
        // ';' and is refused, so a stray '&' never causes a long scan.
        if (n == 0 || *p != ';')
            return false;
        name = juce::String (start, p);
        ++p;
        // A character reference needs something after the '#', so "&#;" fails while "&#65;"
        // passes.
        if (name.startsWithChar ('#'))
            return name.length() > 1;
        for (auto* known : { "amp", "lt", "gt", "quot", "apos" })
            if (name.equalsIgnoreCase (known))
                return true;
        return false;
    }

    // Stops at '<' or at the end and returns true for both; run() then sees an empty rest and
    // refuses it as unclosed.
    bool skipText()
    {
        while (! p.isEmpty() && *p != '<')
        {
            if (*p == '&')
            {
                if (! skipEntity())
                    return false;
            }
            else
            {
                ++p;
            }
        }
        return true;
    }

    // Starts on the '<' and, on success, ends behind the '>'. selfClosing is only ever set to
    // true, so the caller must pass it in as false.
    bool skipTag (bool& selfClosing)
    {
        ++p;
        if (! skipName())
            return false;
        for (;;)
        {
            // Remembered before the space is skipped, because an attribute needs space in front of
            // it while "/>" and '>' do not: <a b="1"c="2"> is refused at the c.
            const bool spaced = isSpace (*p);
            skipSpace();
            if (startsWith ("/>"))
            {
                p += 2;
                selfClosing = true;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                return true;
            }
            if (! spaced || ! skipName())
                return false;
            skipSpace();
            if (*p != '=')
                return false;
            ++p;
            skipSpace();
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            ++p;
            while (*p != quote)
            {
                // The test for the end keeps a missing closing quote from running past the text. A
                // '<' inside a value is refused, as XML itself forbids it there.
                if (p.isEmpty() || *p == '<')
                    return false;
                if (*p == '&')
                {
                    if (! skipEntity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
            ++p;
        }
    }

    juce::String::CharPointerType p;
    int limit;
};

//==============================================================================
juce::String randomTag()
{
    // The counter is shared by all threads and the generator belongs to one. Clock, address and
    // thread id go into the seed so that threads and processes are unlikely to start with the same
    // sequence.
    static std::atomic<juce::uint32> counter { 0 };
    thread_local juce::Random random ((juce::int64) juce::Time::getHighResolutionTicks()
                                      ^ (juce::int64) (juce::pointer_sized_int) &counter
                                      ^ (juce::int64) std::hash<std::thread::id>() (std::this_thread::get_id()));
    // fetch_add hands concurrent callers different numbers, so even two generators in the same
    // state give different tags here.
    const auto value = (juce::uint32) random.nextInt() ^ (counter.fetch_add (0x9e3779b9u));
    // The value is widened from 32 unsigned bits, so it is never negative and has at most 8 hex
    // digits; padding makes it exactly 8, which isTemporaryName insists on.
    return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 8);
}

const juce::String temporarySuffix { ".tmp" };

juce::String temporaryNameFor (const juce::File& target)
{
    // Hidden, and within the 255 bytes of one name however long the target's is.
    return "." + BWFileNames::cutToBytes (target.getFileName(), 200) + "." + juce::String ((int) ::getpid()) + "-"
        + randomTag() + temporarySuffix;
}

// Whether a name is one of our temporary files, made by process pid.
bool isTemporaryName (const juce::String& name, int pid)
{
    // Must match what temporaryNameFor builds. With pid 412, ".song.xml.412-0a1b2c3d.tmp" loses
    // its suffix, ".412-" is found at index 9, and the remaining "0a1b2c3d" is 8 hex digits. The
    // last occurrence is used because the target's own name may contain the same characters.
    const auto tail = "." + juce::String (pid) + "-";
    if (! name.startsWithChar ('.') || ! name.endsWith (temporarySuffix))
        return false;
    const auto stem = name.dropLastCharacters (temporarySuffix.length());
    const auto at = stem.lastIndexOf (tail);
    if (at <= 0)
        return false;
    const auto hex = stem.substring (at + tail.length());
    return hex.length() == 8 && hex.containsOnly ("0123456789abcdef");
}

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means that it does
// but belongs to another user. Zero and negative numbers must be kept out, as kill takes them for
// process groups.
bool processRuns (int pid) { return pid > 0 && (::kill ((pid_t) pid, 0) == 0 || errno == EPERM); }

constexpr juce::int64 abandonedAfterMs = 24 * 60 * 60 * 1000;

// A missing file has modification time 0 and so does not count as old, nor does one dated in the
// future.
bool olderThanADay (const juce::File& f)
{
    const auto modified = f.getLastModificationTime().toMilliseconds();
    return modified > 0 && juce::Time::currentTimeMillis() - modified > abandonedAfterMs;
}

// Lists a temporary file under this process's id; removed when the file goes.
juce::File addJournalEntry (const juce::File& temporary)
{
    const auto folder = getTemporaryJournalFolder();
    if (! folder.createDirectory())
        return {};
    // The pid in front of the first '-' is what removeAbandonedTemporaries reads back. The content
    // is the bare path, without a line end, and is later taken whole as the file's name.
    const auto entry = folder.getChildFile (juce::String ((int) ::getpid()) + "-" + randomTag() + randomTag());
    const int fd = ::open (entry.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return {};
    const auto path = temporary.getFullPathName();
    const bool ok = writeAll (fd, path.toRawUTF8(), path.getNumBytesAsUTF8());
    ::close (fd);
    if (! ok)
    {
        entry.deleteFile();
        return {};
    }
    return entry;
}

// unlink removes a link itself, not what it points to. An empty File means that there is nothing
// to remove, which lets abandon() run more than once.
void removeFile (const juce::File& f)
{
    if (f != juce::File())
        ::unlink (f.getFullPathName().toRawUTF8());
}

// Makes a new, empty temporary file for target; its name is unique.
juce::File createTemporaryFor (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto candidate = folder.getChildFile (temporaryNameFor (target));
        if (! fitsPathLimit (candidate.getFullPathName()))
            return {};
        // O_EXCL makes the check and the creation one step, so two writers cannot both get the
        // same name. The file is closed at once; its existence reserves the name.
        const int fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            ::close (fd);
            return candidate;
        }
        // Only a name already taken is worth another attempt; a missing permission or a full disk
        // would fail the same way each time.
        if (errno != EEXIST)
            return {};
    }
    return {};
}
} // namespace

//==============================================================================
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& f)
{
    const int fd = openRegularDescriptor (f);
    if (fd < 0)
        return nullptr;
    struct stat info
    {};
    if (::fstat (fd, &info) != 0)
    {
        ::close (fd);
        return nullptr;
    }
    // The descriptor passes to the stream here; the failure path above has to close it itself.
    return std::make_unique<RegularFileInputStream> (fd, (juce::int64) info.st_size);
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& f, juce::int64 maxBytes)
{
    const int fd = openRegularDescriptor (f);
    if (fd < 0)
        return std::nullopt;

    // Room for what the file says it holds, and one byte more to see that it
    // holds no more than the cap; the buffer grows only as far as the cap.
    const auto limit = std::max<juce::int64> (0, maxBytes) + 1;
    struct stat info
    {};
    const auto announced = ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : 0;
    // A file that already announces too much is refused before a buffer is made for it. The
    // announced size is only a first guess, since a file can grow while it is read.
    if (announced > maxBytes)
    {
        ::close (fd);
        return std::nullopt;
    }
    juce::MemoryBlock data ((size_t) juce::jlimit ((juce::int64) 4096, limit, announced + 1));
    juce::int64 total = 0;
    bool ok = true;
    for (;;)
    {
        // A full buffer does not yet mean the end. A file of 10000 bytes under a larger cap gets
        // 10001, so the read after the last byte has room to return 0 and nothing grows. Otherwise
        // the size doubles, up to one byte above the cap.
        if (total == (juce::int64) data.getSize())
        {
            if (total >= limit)
            {
                ok = false;
                break;
            }
            data.setSize ((size_t) std::min (limit, total * 2));
        }
        const auto got =
            readSome (fd, static_cast<char*> (data.getData()) + total, (size_t) ((juce::int64) data.getSize() - total));
        if (got < 0)
        {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        total += got;
    }
    ::close (fd);
    // The bytes counted decide, whatever the buffer had room for.
    if (! ok || total > maxBytes)
        return std::nullopt;
    data.setSize ((size_t) total);
    return data;
}

//==============================================================================
std::optional<std::pair<int, int>> readPictureSize (const void* data, size_t size)
{
    const auto* b = static_cast<const juce::uint8*> (data);
    // PNG and JPEG store the high byte first. GIF stores the low byte first and is put together in
    // place below: 0x40 0x01 there means 0x0140, a width of 320.
    const auto be16 = [b] (size_t at) { return (int) ((b[at] << 8) | b[at + 1]); };
    const auto be32 = [b] (size_t at) {
        return ((juce::uint32) b[at] << 24) | ((juce::uint32) b[at + 1] << 16) | ((juce::uint32) b[at + 2] << 8)
            | b[at + 3];
    };
    // Zero sides are refused, and so are those above the largest int, which would turn negative in
    // the returned pair.
    const auto sized = [] (juce::uint32 w, juce::uint32 h) -> std::optional<std::pair<int, int>> {
        if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff)
            return std::nullopt;
        return std::make_pair ((int) w, (int) h);
    };

    // PNG: the signature, then the IHDR chunk with width and height.
    static const juce::uint8 png[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // The size is tested first, so a short or empty block is never read past its end. The
    // signature fills bytes 0 to 7, the chunk length 8 to 11 and its type 12 to 15; width and
    // height follow at 16 and 20.
    if (size >= 24 && std::memcmp (b, png, sizeof (png)) == 0)
    {
        if (std::memcmp (b + 12, "IHDR", 4) != 0)
            return std::nullopt;
        return sized (be32 (16), be32 (20));
    }

    // GIF: the logical screen, which every frame is drawn into.
    if (size >= 10 && (std::memcmp (b, "GIF87a", 6) == 0 || std::memcmp (b, "GIF89a", 6) == 0))
        return sized ((juce::uint32) (b[6] | (b[7] << 8)), (juce::uint32) (b[8] | (b[9] << 8)));

    // JPEG: the first start-of-frame marker after the segments before it.
    if (size >= 4 && b[0] == 0xff && b[1] == 0xd8)
    {
        size_t at = 2;
        // Four bytes cover a marker and its length, so both can be read inside the loop without
        // another check. A segment that claims to reach past the end simply ends the loop, with no
        // size found.
        while (at + 4 <= size)
        {
            if (b[at] != 0xff)
                return std::nullopt;
            const auto marker = b[at + 1];
            if (marker == 0xff)
            {
                ++at; // padding
                continue;
            }
            // These markers stand alone, with no length behind them; reading one would take the
            // next marker for a number.
            if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            {
                at += 2;
                continue;
            }
            // The length counts its own two bytes but not the marker, so anything below 2 is
            // damage. A segment at 2 with length 16 puts the next marker at 2 + 2 + 16 = 20.
            const auto length = (size_t) be16 (at + 2);
            if (length < 2)
                return std::nullopt;
            // The three exceptions lie in the same range but are no frame headers: 0xc4 holds
            // Huffman tables, 0xc8 is reserved and 0xcc sets arithmetic coding.
            const bool startOfFrame =
                marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (startOfFrame)
            {
                // After marker and length come one byte of precision, the height at +5 and the
                // width at +7, so 9 bytes are needed. Height is stored first, hence the swapped
                // order in the call.
                if (at + 9 > size)
                    return std::nullopt;
                return sized ((juce::uint32) be16 (at + 7), (juce::uint32) be16 (at + 5));
            }
            if (marker == 0xd9 || marker == 0xda)
                return std::nullopt; // image data before any frame header
            at += 2 + length;
        }
    }
    return std::nullopt;
}

juce::Image loadPicture (const juce::MemoryBlock& data, int maxSide)
{
    const auto dimensions = readPictureSize (data.getData(), data.getSize());
    // Judged before decoding, because the decoder allocates memory for the pixels. A side of
    // exactly maxSide is accepted.
    if (! dimensions || dimensions->first > maxSide || dimensions->second > maxSide)
        return {};
    auto image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
    // The decoder must agree with the header it was judged by.
    if (! image.isValid() || image.getWidth() > maxSide || image.getHeight() > maxSide)
        return {};
    return image;
}

juce::Image loadPicture (const juce::File& f, juce::int64 maxBytes, int maxSide)
{
    const auto data = readRegularFile (f, maxBytes);
    return data ? loadPicture (*data, maxSide) : juce::Image();
}

//==============================================================================
void trustLengthOnlyAsFarAsData (juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    const auto format = reader.getFormatName();
    const bool uncompressed = format.startsWithIgnoreCase ("WAV") || format.startsWithIgnoreCase ("AIFF");
    // Sixteen-bit stereo gives 2 * 2 = 4 bytes a frame, so a file of 4044 bytes is held to 1011
    // frames. The file's header is counted in, which makes this an upper bound rather than the
    // exact length. Samples of fewer than 8 bits give 0 here, and the reader is left as it is.
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    if (! uncompressed || bytesPerFrame <= 0 || fileBytes < 0)
        return;
    reader.lengthInSamples = juce::jlimit ((juce::int64) 0, fileBytes / bytesPerFrame, reader.lengthInSamples);
}

//==============================================================================
bool isWithinXmlLimits (const juce::String& text, size_t maxBytes, int maxNesting)
{
    if (text.getNumBytesAsUTF8() > maxBytes)
        return false;
    return XmlWalk (text, maxNesting).run();
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, size_t maxBytes, int maxNesting)
{
    if (! isWithinXmlLimits (text, maxBytes, maxNesting))
        return nullptr;
    // Parsed from text alone, so nothing it names is ever opened.
    return juce::XmlDocument (text).getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::MemoryBlock& utf8, size_t maxBytes)
{
    // Checked before the conversion, so an oversized block is never turned into a string. The text
    // is measured again afterwards, since JUCE also accepts UTF-16 here, whose UTF-8 form can be
    // longer.
    if (utf8.getSize() > maxBytes)
        return nullptr;
    return parseXml (juce::String::createStringFromData (utf8.getData(), (int) utf8.getSize()), maxBytes);
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& f, size_t maxBytes)
{
    const auto data = readRegularFile (f, (juce::int64) maxBytes);
    return data ? parseXml (*data, maxBytes) : nullptr;
}

//==============================================================================
bool canReplace (const juce::File& target)
{
    const auto path = target.getFullPathName();
    if (path.isEmpty() || ! fitsPathLimit (path))
        return false;
    struct stat info
    {};
    // lstat describes a link itself rather than its destination. Only ENOENT proves that nothing
    // is there; any other error leaves the question open and counts as a refusal.
    if (::lstat (path.toRawUTF8(), &info) != 0)
        return errno == ENOENT;
    if (S_ISLNK (info.st_mode))
    {
        // A link is replaced itself; one that leads nowhere as well.
        struct stat linked
        {};
        if (::stat (path.toRawUTF8(), &linked) != 0)
            return errno == ENOENT;
        return S_ISREG (linked.st_mode);
    }
    return S_ISREG (info.st_mode);
}

FileReplacement::FileReplacement (const juce::File& t) : target (t)
{
    // Returning early leaves temporary empty, which is how isReady() reports the failure.
    if (! canReplace (target) || ! target.getParentDirectory().isDirectory())
        return;
    temporary = createTemporaryFor (target);
    // A failed journal entry does not stop the write: isReady() looks at the temporary file alone.
    if (temporary != juce::File())
        journalEntry = addJournalEntry (temporary);
}

FileReplacement::~FileReplacement() { abandon(); }

void FileReplacement::abandon()
{
    // The file goes before its entry. If the process is killed between the two, the entry merely
    // names a file that is gone; the other way round, the file would remain with nothing listing
    // it.
    removeFile (temporary);
    temporary = juce::File();
    removeFile (journalEntry);
    journalEntry = juce::File();
}

std::unique_ptr<juce::FileOutputStream> FileReplacement::createStream (size_t bufferBytes) const
{
    if (! isReady())
        return nullptr;
    // JUCE appends to a file that exists. The temporary one starts empty, so the first stream
    // writes from byte 0, while a second would continue behind it.
    auto out = std::make_unique<juce::FileOutputStream> (temporary, bufferBytes);
    if (! out->openedOk())
        return nullptr;
    return out;
}

bool FileReplacement::commit()
{
    if (! isReady())
        return false;
    const auto from = temporary.getFullPathName(), to = target.getFullPathName();
    // The order matters: the data must be on disk before the rename makes it visible under the
    // target's name. The target is checked again because it may have changed while the file was
    // being written.
    if (! syncPath (from, O_RDONLY) || ! canReplace (target) || ::rename (from.toRawUTF8(), to.toRawUTF8()) != 0)
    {
        abandon();
        return false;
    }
    // The temporary name no longer exists after the rename. Clearing it keeps the destructor from
    // unlinking that path and makes a second commit return false.
    temporary = juce::File();
    removeFile (journalEntry);
    journalEntry = juce::File();
    // The rename itself lives in the folder; some file systems lose it without this.
    // The new file is in place either way, so a folder that cannot be synced is no failure.
    syncPath (target.getParentDirectory().getFullPathName(), O_RDONLY | O_DIRECTORY);
    return true;
}

bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                      size_t bufferBytes)
{
    FileReplacement replacement (target);
    {
        // The inner block destroys the stream, and so closes the file, before commit. On an early
        // return the stream goes first as well, then replacement removes the temporary file.
        auto out = replacement.createStream (bufferBytes);
        if (out == nullptr)
            return false;
        try
        {
            if (! write (*out))
                return false;
        }
        catch (...)
        {
            return false;
        }
        // Data may still sit in the stream's buffer, so the status says nothing final until it has
        // been flushed.
        out->flush();
        if (out->getStatus().failed())
            return false;
    }
    return replacement.commit();
}

bool writeFileSafely (const juce::File& target, const void* data, size_t size)
{
    // An empty write skips the stream, so data may be null when size is 0; the target then becomes
    // an empty file.
    return writeFileSafely (target,
                            [data, size] (juce::OutputStream& out) { return size == 0 || out.write (data, size); });
}

//==============================================================================
bool copyFileVerified (const juce::File& source, const juce::File& target, const std::function<bool()>& keepGoing)
{
    const int in = openRegularDescriptor (source);
    if (in < 0)
        return false;
    struct stat before
    {};
    // The size is taken before the first block, so a source that grows or shrinks during the copy
    // is noticed at the end.
    if (::fstat (in, &before) != 0)
    {
        ::close (in);
        return false;
    }

    FileReplacement replacement (target);
    if (! replacement.isReady())
    {
        ::close (in);
        return false;
    }
    const int out =
        ::open (replacement.getTemporaryFile().getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0)
    {
        ::close (in);
        return false;
    }

    // Blocks of a megabyte: a cancel is seen well within a second on any disk.
    constexpr size_t blockBytes = 1 << 20;
    juce::HeapBlock<char> buffer (blockBytes);
    juce::int64 copied = 0;
    bool ok = true;
    for (;;)
    {
        // An empty keepGoing means that the copy cannot be cancelled. A source of 3000000 bytes is
        // asked about before blocks of 1048576, 1048576 and 902848 bytes, and once more before the
        // read that finds the end.
        if (keepGoing && ! keepGoing())
        {
            ok = false;
            break;
        }
        const auto got = readSome (in, buffer.get(), blockBytes);
        if (got < 0)
        {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // A full disk or a size limit shows here, as a short or failed write.
        if (! writeAll (out, buffer.get(), (size_t) got))
        {
            ok = false;
            break;
        }
        copied += got;
    }

    struct stat written
    {};
    // Three numbers must agree: the bytes counted, the size of the copy and the size the source
    // had at the start.
    ok = ok && syncDescriptor (out) && ::fstat (out, &written) == 0 && written.st_size == copied
        && copied == (juce::int64) before.st_size;
    // close stands on the left so that it runs even when ok is already false; some file systems
    // report a failed write only here.
    ok = (::close (out) == 0) && ok;
    ::close (in);
    return ok && replacement.commit();
}

//==============================================================================
juce::File getTemporaryJournalFolder() { return appDataFolder.getChildFile (".pending-writes"); }

void removeAbandonedTemporaries()
{
    const auto folder = getTemporaryJournalFolder();
    if (! folder.isDirectory())
        return;
    for (const auto& item :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        const auto entry = item.getFile();
        // A name without a leading number gives 0, which processRuns reports as not running, so
        // such an entry is treated as abandoned.
        const auto pid = entry.getFileName().upToFirstOccurrenceOf ("-", false, false).getIntValue();
        // The age limit covers a pid that has meanwhile passed to another process, which would
        // otherwise keep the entry forever.
        if (processRuns (pid) && ! olderThanADay (entry))
            continue;
        // Only a file that carries the writer's own name pattern is removed, so an
        // entry can never name anything else.
        if (const auto named = readRegularFile (entry, 8192))
        {
            const juce::File temporary (named->toString());
            struct stat info
            {};
            // The name must carry the same pid as the entry, and lstat makes sure that a link put
            // in the file's place is left alone.
            if (juce::File::isAbsolutePath (temporary.getFullPathName())
                && isTemporaryName (temporary.getFileName(), pid)
                && ::lstat (temporary.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
                removeFile (temporary);
        }
        // The entry goes even when its content could not be read or did not match, so it is not
        // examined again on the next run.
        removeFile (entry);
    }
}

bool writeLockFile (const juce::File& lockFile)
{
    // The pid and a line end, such as "412\n"; isAbandonedLock trims the end before it checks the
    // digits.
    const auto text = juce::String ((int) ::getpid()) + "\n";
    return writeFileSafely (lockFile, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool isAbandonedLock (const juce::File& lockFile)
{
    // Age is tested first, so an old lock counts as abandoned even if its content is unreadable or
    // its pid is running again.
    if (olderThanADay (lockFile))
        return true;
    const auto data = readRegularFile (lockFile, 64);
    if (! data)
        return false;
    const auto text = data->toString().trim();
    // Without a plain number there is no process to ask about, so the lock is taken to be still
    // held.
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return false;
    return ! processRuns (text.getIntValue());
}
} // namespace zib
