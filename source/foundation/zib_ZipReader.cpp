/*
 * Reads a zip archive through libzip from a juce::InputStream and extracts its entries under size
 * limits. A heap-held state joins the two: libzip calls back into it for bytes, and the reader and
 * its entry streams own it jointly, so the archive closes when the last of them is gone. If
 * opening fails the reader drops the state, and its queries then answer with empty, zero or -1.
 * Extracting below a root checks the name and resolves links, copies into a temporary file, and
 * replaces the destination once the stream has ended without failure.
 */
#include "foundation/zib_ZipReader.h"
#include "foundation/zib_File.h"
#include "foundation/zib_SafeFile.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace zib
{
namespace
{
// Extended timestamp extra field: exact UTC seconds, preferred over the
// two-second local DOS time when an archive carries it.
constexpr zip_uint16_t extendedTimestampId = 0x5455;

// Returns UTC seconds, or 0 when neither header has a usable field. The central directory is asked
// before the local header.
juce::int64 readExtendedTime (zip_t* za, zip_uint64_t index)
{
    for (auto where : { ZIP_FL_CENTRAL, ZIP_FL_LOCAL })
    {
        zip_uint16_t length = 0;
        const auto* data = zip_file_extra_field_get_by_id (za, index, extendedTimestampId, 0, &length, where);

        // The field needs its flag byte plus four time bytes, and bit 0 of the flags says that the
        // modification time is present.
        if (data != nullptr && length >= 5 && (data[0] & 1) != 0)
        {
            // Assembled as little-endian and then taken as signed: 80 51 01 00 gives 86400.
            const auto seconds = (std::int32_t) ((std::uint32_t) data[1] | ((std::uint32_t) data[2] << 8)
                                                 | ((std::uint32_t) data[3] << 16) | ((std::uint32_t) data[4] << 24));
            return (juce::int64) seconds;
        }
    }
    return 0;
}

std::filesystem::path toPath (const juce::File& f) { return std::filesystem::path (f.getFullPathName().toStdString()); }

juce::File fromPath (const std::filesystem::path& p) { return juce::File (juce::String (p.string())); }
} // namespace

//==============================================================================
ZipInputStream::ZipInputStream (std::shared_ptr<void> owner, void* zipFile, juce::int64 total)
    : archive (std::move (owner)), file (zipFile), totalLength (total)
{
}

// Runs before the archive member is released, so the entry is closed while its archive is still
// open.
ZipInputStream::~ZipInputStream() { zip_fclose (static_cast<zip_file_t*> (file)); }

// Gives 0 at the end and after a failure alike, so callers must ask hasFailed() once reading
// stops.
int ZipInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (failed || maxBytesToRead <= 0 || position >= totalLength)
        return 0;

    // Capped at the declared size, which leaves surplus data for checkEnd to find.
    const auto wanted = (zip_uint64_t) std::min ((juce::int64) maxBytesToRead, totalLength - position);
    const auto got = zip_fread (static_cast<zip_file_t*> (file), destBuffer, wanted);

    if (got <= 0)
    {
        // An error, or the data ends before the size its header declares.
        failed = true;
        return 0;
    }

    position += got;

    // The last bytes are returned even if this check fails; only the flag shows it.
    if (position >= totalLength)
        checkEnd();

    return (int) got;
}

void ZipInputStream::checkEnd()
{
    // The checksum is verified when the end of the data is read; data beyond
    // the declared size is damage too.
    char extra = 0;
    // Only 0 is a good answer: a negative result is an error such as a checksum mismatch, and 1 is
    // a byte too many.
    if (zip_fread (static_cast<zip_file_t*> (file), &extra, 1) != 0)
        failed = true;
}

//==============================================================================
struct ZipReader::State
{
    // The reader and its entry streams share this source and offset without a lock, so they must
    // not be used from several threads at once.
    juce::InputStream* source = nullptr;
    bool ownsSource = false;
    zip_t* archive = nullptr;
    // Filled by the callback when a command fails and fetched by libzip through ZIP_SOURCE_ERROR.
    zip_error_t error {};
    juce::int64 size = 0;
    juce::int64 offset = 0;

    ~State()
    {
        // Discarding the archive can still call back into this state, so it comes first and the
        // source is deleted last.
        if (archive != nullptr)
            zip_discard (archive);
        zip_error_fini (&error);
        if (ownsSource)
            delete source;
    }

    static zip_int64_t callback (void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto& s = *static_cast<State*> (userdata);

        switch ((int) cmd)
        {
            case ZIP_SOURCE_OPEN: s.offset = 0; return 0;

            case ZIP_SOURCE_READ: return s.readAt (data, len);

            // Nothing is released here, because the State belongs to its shared pointers and not
            // to libzip.
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE: return 0;

            case ZIP_SOURCE_STAT:
            {
                auto* st = ZIP_SOURCE_GET_ARGS (zip_stat_t, data, len, &s.error);
                if (st == nullptr)
                    return -1;
                zip_stat_init (st);
                st->size = (zip_uint64_t) s.size;
                st->valid |= ZIP_STAT_SIZE;
                return sizeof (zip_stat_t);
            }

            case ZIP_SOURCE_ERROR: return zip_error_to_data (&s.error, data, len);

            case ZIP_SOURCE_SEEK:
            {
                // Refuses a position outside the source. Only the number changes here; readAt
                // moves the stream when bytes are needed.
                const auto newOffset = zip_source_seek_compute_offset ((zip_uint64_t) s.offset, (zip_uint64_t) s.size,
                                                                       data, len, &s.error);
                if (newOffset < 0)
                    return -1;
                s.offset = newOffset;
                return 0;
            }

            case ZIP_SOURCE_TELL: return s.offset;

            case ZIP_SOURCE_SUPPORTS:
                // Seek and tell must be listed because the directory of a zip archive lies at its
                // end. The variable argument list is closed by -1.
                return zip_source_make_command_bitmap (ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                       ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                       ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);

            default: zip_error_set (&s.error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }

    // Seeks the source to the current offset and reads until len bytes have
    // arrived or the source delivers nothing more.
    zip_int64_t readAt (void* data, zip_uint64_t len)
    {
        // Consecutive reads find the stream already in place and skip the seek.
        if (source->getPosition() != offset && ! source->setPosition (offset))
        {
            zip_error_set (&error, ZIP_ER_SEEK, EIO);
            return -1;
        }

        auto* dest = static_cast<char*> (data);
        zip_uint64_t done = 0;

        while (done < len)
        {
            // InputStream::read takes an int, so a larger request is split into pieces that fit.
            const auto piece = (int) std::min<zip_uint64_t> (len - done, 0x70000000);
            const auto got = source->read (dest + done, piece);

            if (got < 0)
            {
                zip_error_set (&error, ZIP_ER_READ, EIO);
                return -1;
            }
            if (got == 0)
                break;

            done += (zip_uint64_t) got;
        }

        // Advances by what arrived, which may be less than len; after an error above, the offset
        // is unchanged.
        offset += (juce::int64) done;
        return (zip_int64_t) done;
    }
};

//==============================================================================
ZipReader::ZipReader (juce::InputStream* source, bool ownsSource) : state (std::make_shared<State>())
{
    state->source = source;
    state->ownsSource = ownsSource && source != nullptr;
    // Done before open() because the State destructor finishes this error even when opening fails.
    zip_error_init (&state->error);

    if (! open())
        state.reset(); // also deletes an owned source
}

ZipReader::~ZipReader() = default;

bool ZipReader::open()
{
    if (state->source == nullptr)
        return false;

    // JUCE reports an unknown length as -1; it is refused like an empty source, since seeking from
    // the end needs the size.
    state->size = state->source->getTotalLength();
    if (state->size <= 0)
        return false;

    zip_error_t error;
    zip_error_init (&error);
    // libzip keeps this raw State pointer, which stays valid because State is on the heap and
    // outlasts the archive.
    auto* src = zip_source_function_create (&State::callback, state.get(), &error);

    if (src == nullptr)
    {
        zip_error_fini (&error);
        return false;
    }

    state->archive = zip_open_from_source (src, ZIP_RDONLY, &error);
    zip_error_fini (&error);

    if (state->archive == nullptr)
    {
        // The archive takes over src only on success. It is freed here while State still exists,
        // since freeing calls back into it.
        zip_source_free (src);
        return false;
    }
    return true;
}

bool ZipReader::isOpen() const noexcept { return state != nullptr; }

int ZipReader::getNumEntries() const
{
    if (! isOpen())
        return 0;
    return (int) std::min<zip_int64_t> (zip_get_num_entries (state->archive, 0), std::numeric_limits<int>::max());
}

int ZipReader::findEntry (const juce::String& name) const
{
    if (! isOpen())
        return -1;

    const auto wanted = name.replaceCharacter ('\\', '/');
    // Matches without regard to case, after the wanted name has been given forward slashes.
    const auto index = zip_name_locate (state->archive, wanted.toRawUTF8(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);

    if (index < 0 || index > std::numeric_limits<int>::max())
        return -1;
    return (int) index;
}

juce::String ZipReader::getEntryName (int index) const
{
    if (! isOpen() || index < 0 || index >= getNumEntries())
        return {};

    const auto* name = zip_get_name (state->archive, (zip_uint64_t) index, ZIP_FL_ENC_GUESS);
    return name != nullptr ? juce::String::fromUTF8 (name) : juce::String();
}

bool ZipReader::isDirectory (int index) const
{
    // An invalid index yields an empty name and so counts as no directory.
    const auto name = getEntryName (index);
    return name.endsWithChar ('/') || name.endsWithChar ('\\');
}

// An unknown size is -1, which keeps 0 for an empty entry.
juce::int64 ZipReader::getEntrySize (int index) const
{
    if (! isOpen() || index < 0 || index >= getNumEntries())
        return -1;

    zip_stat_t st;
    if (zip_stat_index (state->archive, (zip_uint64_t) index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
        return -1;
    return st.size > (zip_uint64_t) std::numeric_limits<juce::int64>::max() ? -1 : (juce::int64) st.size;
}

juce::int64 ZipReader::getEntryTime (int index) const
{
    if (! isOpen() || index < 0 || index >= getNumEntries())
        return 0;

    // Seconds become milliseconds, so 86400 gives 86400000. A zero or negative value falls back to
    // the entry's ordinary time.
    if (const auto exact = readExtendedTime (state->archive, (zip_uint64_t) index); exact > 0)
        return exact * 1000;

    zip_stat_t st;
    if (zip_stat_index (state->archive, (zip_uint64_t) index, 0, &st) != 0 || (st.valid & ZIP_STAT_MTIME) == 0)
        return 0;
    return st.mtime > 0 ? (juce::int64) st.mtime * 1000 : 0;
}

std::unique_ptr<ZipInputStream> ZipReader::createEntryStream (int index)
{
    if (! isOpen() || index < 0 || index >= getNumEntries() || isDirectory (index))
        return {};

    const auto size = getEntrySize (index);
    // The stream delivers no more than the declared size, so this limit also bounds what can be
    // read from it.
    if (size < 0 || size > limits.maxEntrySize)
        return {};

    auto* file = zip_fopen_index (state->archive, (zip_uint64_t) index, 0);
    if (file == nullptr)
        return {};

    // Passing the state makes the stream a co-owner of the archive, so it may outlive this reader.
    return std::unique_ptr<ZipInputStream> (new ZipInputStream (state, file, size));
}

bool ZipReader::copyEntryToFile (int index, const juce::File& destination)
{
    const auto size = getEntrySize (index);
    // Subtracting avoids the overflow that adding the sizes could cause. With a limit of 100 and
    // 70 already extracted, an entry of 40 is refused because 40 > 30.
    if (size < 0 || size > limits.maxEntrySize || size > limits.maxArchiveSize - bytesExtracted)
        return false;

    auto in = createEntryStream (index);
    if (in == nullptr)
        return false;

    if (! destination.getParentDirectory().createDirectory())
        return false;

    // An empty folder in the way is removed as a folder; anything else in the
    // way that cannot be replaced fails the extraction.
    if (destination.isDirectory() && ! destination.deleteFile())
        return false;

    // The new content goes to a temporary file beside the destination and
    // replaces it only when complete, so a damaged entry never costs the old file.
    FileReplacement replacement (destination);
    {
        // The enclosing block closes this stream before commit() replaces the destination.
        auto out = replacement.createStream (16384);
        if (out == nullptr)
            return false;

        juce::HeapBlock<char> buffer (65536);
        juce::int64 copied = 0;

        for (;;)
        {
            // Asked before each piece of up to 64 KiB; a stop returns before commit().
            if (keepGoing && ! keepGoing())
                return false;
            const auto got = in->read (buffer.get(), 65536);
            if (got <= 0)
                break;

            copied += got;
            if (copied > limits.maxEntrySize || copied > limits.maxArchiveSize - bytesExtracted)
                return false;

            if (! out->write (buffer.get(), (size_t) got))
                return false;
        }

        // The loop ends the same way for complete and damaged data, so the flag and the byte count
        // decide. A checksum mismatch shows up only at the last read, when the bytes are already
        // in the temporary file.
        if (in->hasFailed() || copied != size)
            return false;

        out->flush();
        // Buffered bytes may fail only when they are flushed, so the status is read after that.
        if (out->getStatus().failed())
            return false;
    }
    in.reset();

    if (! replacement.commit())
        return false;

    // Added after the commit, so failed extractions do not use up the archive limit.
    bytesExtracted += size;

    if (const auto timeMs = getEntryTime (index); timeMs > 0)
    {
        // The times go on after the commit, when the new file is in place.
        const juce::Time t (timeMs);
        // Creation times cannot be set on every system; these failures do not
        // change the result.
        destination.setCreationTime (t);
        destination.setLastModificationTime (t);
        destination.setLastAccessTime (t);
    }
    return true;
}

// Writes to exactly the path given. The entry's name only decides whether it is a folder, so the
// path checks of extractEntryInto play no part here.
bool ZipReader::extractEntry (int index, const juce::File& destination)
{
    if (! isOpen() || index < 0 || index >= getNumEntries() || isDirectory (index) || destination == juce::File())
        return false;

    return copyEntryToFile (index, destination);
}

// Judges the text alone, without looking at the disk. "a/b.txt" and "dir/" pass; "/a", "a//b",
// "a/../b" and "C:x" do not. Backslashes are converted first, so they separate parts too.
bool ZipReader::isSafeEntryName (const juce::String& name)
{
    auto path = name.replaceCharacter ('\\', '/');

    if (path.isEmpty() || path.startsWithChar ('/'))
        return false;

    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    if (path.length() >= 2 && path[1] == ':' && juce::CharacterFunctions::isLetter (path[0]))
        return false;

    // One trailing slash marks a folder and is allowed. In "dir//" a slash remains and yields an
    // empty part, which is refused below.
    if (path.endsWithChar ('/'))
        path = path.dropLastCharacters (1);

    juce::StringArray parts;
    parts.addTokens (path, "/", {});

    if (parts.isEmpty())
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return false;

    return true;
}

bool ZipReader::extractEntryInto (int index, const juce::File& root, juce::File* written)
{
    if (! isOpen() || index < 0 || index >= getNumEntries() || root == juce::File())
        return false;

    const auto name = getEntryName (index);
    if (! isSafeEntryName (name))
        return false;

    auto relative = name.replaceCharacter ('\\', '/');
    const bool directory = relative.endsWithChar ('/');
    if (directory)
        relative = relative.dropLastCharacters (1);

    const auto target = root.getChildFile (relative);
    if (! target.isAChildOf (root))
        return false;

    // The root must exist before canonical() can resolve it.
    if (! root.createDirectory())
        return false;

    // Resolve links on both sides so that a link inside root cannot steer the
    // write elsewhere.
    std::error_code ec;
    const auto realRoot = std::filesystem::canonical (toPath (root), ec);
    if (ec)
        return false;
    // The target may not exist yet, so only its existing leading part is resolved. If root/link
    // leads to /other, root/link/x becomes /other/x and the test below refuses it.
    const auto realTarget = std::filesystem::weakly_canonical (toPath (target), ec);
    if (ec)
        return false;

    // Used from here on instead of target, so the path that was tested is the path that is
    // written.
    const auto resolved = fromPath (realTarget);
    if (! resolved.isAChildOf (fromPath (realRoot)))
        return false;

    if (directory)
    {
        if (resolved.existsAsFile() || ! resolved.createDirectory())
            return false;
    }
    else
    {
        // An existing folder is refused here because copyEntryToFile would try to delete it to
        // make room.
        if (resolved.isDirectory() || ! copyEntryToFile (index, resolved))
            return false;
    }

    // Set only on success, and to the resolved path, which can differ from the spelling under
    // root.
    if (written != nullptr)
        *written = resolved;
    return true;
}
} // namespace zib
