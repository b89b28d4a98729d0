/*
 * Builds a new zip archive from queued entries by giving libzip callbacks for both ends. Queuing
 * stores a name, a time, a compression level and a factory. writeToStream registers one callback
 * source per entry, and the copying happens inside zip_close, which pulls entry bytes through
 * EntryContext and pushes archive bytes through OutputContext. A shared WriteRun carries
 * cancellation, progress and the failure flag between the entries and the final decision on the
 * queue. Both kinds of context must stay alive until libzip has closed or discarded the archive.
 */
#include "foundation/zib_ZipWriter.h"
#include "foundation/zib_File.h"
#include "foundation/zib_SafeFile.h"

#include <zip.h>

#include <cerrno>

namespace zib
{
namespace
{
constexpr zip_uint16_t extendedTimestampId = 0x5455;

// The archive as libzip sees it: a new, empty file written through the
// caller's output stream. Offsets count from where the stream stood when the
// write began.
struct OutputContext
{
    juce::OutputStream& output;
    // Added to each libzip offset, so an archive can follow data already in the stream: with base
    // 100, archive offset 30 is stream position 130.
    juce::int64 base;
    juce::int64 offset = 0;
    // Highest offset written so far; seeks relative to the end are computed from it, since offset
    // may have moved back.
    juce::int64 end = 0;
    zip_error_t error {};

    explicit OutputContext (juce::OutputStream& out) : output (out), base (out.getPosition())
    {
        zip_error_init (&error);
    }
    ~OutputContext() { zip_error_fini (&error); }

    static zip_int64_t callback (void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto& c = *static_cast<OutputContext*> (userdata);

        switch ((int) cmd)
        {
            case ZIP_SOURCE_STAT:
                // No archive exists yet: libzip starts a new one.
                zip_error_set (&c.error, ZIP_ER_READ, ENOENT);
                return -1;

            // Resets both counters and returns to base, so a write begins at the same place even
            // if the stream has moved since construction.
            case ZIP_SOURCE_BEGIN_WRITE: c.offset = c.end = 0; return c.seekOutput() ? 0 : -1;

            case ZIP_SOURCE_WRITE:
                if (! c.output.write (data, (size_t) len))
                {
                    zip_error_set (&c.error, ZIP_ER_WRITE, EIO);
                    return -1;
                }
                c.offset += (juce::int64) len;
                c.end = std::max (c.end, c.offset);
                return (zip_int64_t) len;

            case ZIP_SOURCE_SEEK_WRITE:
            {
                // libzip goes back to complete headers once sizes and checksums are known, so the
                // output has to support setPosition. The helper resolves the request against
                // offset and end and rejects results that are out of range.
                const auto newOffset =
                    zip_source_seek_compute_offset ((zip_uint64_t) c.offset, (zip_uint64_t) c.end, data, len, &c.error);
                if (newOffset < 0)
                    return -1;
                c.offset = newOffset;
                return c.seekOutput() ? 0 : -1;
            }

            case ZIP_SOURCE_TELL_WRITE: return c.offset;

            case ZIP_SOURCE_COMMIT_WRITE:
                // flush() returns nothing, and a file stream may hold buffered bytes whose write
                // fails only now. Its status is therefore checked before the commit is reported as
                // good.
                c.output.flush();
                if (auto* file = dynamic_cast<juce::FileOutputStream*> (&c.output);
                    file != nullptr && file->getStatus().failed())
                {
                    zip_error_set (&c.error, ZIP_ER_WRITE, EIO);
                    return -1;
                }
                return 0;

            // None of these needs work: the caller owns the stream, and a rollback leaves the
            // bytes already written in it.
            case ZIP_SOURCE_ROLLBACK_WRITE:
            case ZIP_SOURCE_REMOVE:
            case ZIP_SOURCE_FREE:
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE: return 0;

            case ZIP_SOURCE_ERROR: return zip_error_to_data (&c.error, data, len);

            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap (
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                    ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                    ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                    ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);

            default:
                // Reading back is never needed: the archive is always new.
                zip_error_set (&c.error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    bool seekOutput()
    {
        // Moves the stream only when it is not already in place, so a stream that cannot seek
        // fails only when a real jump is needed.
        if (output.getPosition() == base + offset || output.setPosition (base + offset))
            return true;
        zip_error_set (&error, ZIP_ER_SEEK, EIO);
        return false;
    }
};

// State of one writeToStream call, shared by its EntryContexts. progress may be null, and
// keepGoing may point to an empty function, so both are tested before use.
struct WriteRun
{
    const std::function<bool()>* keepGoing = nullptr;
    std::atomic<double>* progress = nullptr;
    double step = 0.0;
    int entriesDone = 0;
    bool entryFailed = false;
};

// One queued entry as a libzip source: the factory runs when libzip first asks
// about the entry, which it does right before copying it, so streams open one
// at a time in queue order and each is closed once copied.
struct EntryContext
{
    // Points into the writer's queue, so neither a factory nor the keepGoing check may add entries
    // during a write: growing the vector would leave this dangling.
    const ZipWriter::Entry* entry = nullptr;
    WriteRun* run = nullptr;
    std::unique_ptr<juce::InputStream> stream;
    // Stays -1 when the stream cannot tell its length; READ then takes an empty read as the end.
    juce::int64 length = -1;
    juce::int64 delivered = 0;
    bool opened = false;
    bool done = false;
    zip_error_t error {};

    EntryContext() { zip_error_init (&error); }
    ~EntryContext() { zip_error_fini (&error); }
    EntryContext (const EntryContext&) = delete;
    EntryContext& operator= (const EntryContext&) = delete;

    // Records the error for libzip's later ERROR query, marks the whole run as failed and releases
    // the stream at once. It returns -1 so that callback cases can return its result directly.
    zip_int64_t fail (int zipError, int systemError)
    {
        zip_error_set (&error, zipError, systemError);
        run->entryFailed = true;
        stream.reset();
        return -1;
    }

    static zip_int64_t callback (void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto& c = *static_cast<EntryContext*> (userdata);

        switch ((int) cmd)
        {
            case ZIP_SOURCE_STAT:
            {
                auto* st = ZIP_SOURCE_GET_ARGS (zip_stat_t, data, len, &c.error);
                if (st == nullptr)
                    return -1;

                // The factory runs once per context. Later STAT calls answer from the saved
                // length, even after CLOSE has released the stream.
                if (! c.opened)
                {
                    c.opened = true;
                    if (c.entry->streamFactory)
                        c.stream = c.entry->streamFactory();
                    if (c.stream == nullptr)
                        return c.fail (ZIP_ER_OPEN, ENOENT);
                    c.length = c.stream->getTotalLength();
                }

                zip_stat_init (st);
                // The size is marked valid only when known; an unknown length must not be passed
                // on as a huge unsigned value.
                if (c.length >= 0)
                {
                    st->size = (zip_uint64_t) c.length;
                    st->valid |= ZIP_STAT_SIZE;
                }
                return sizeof (zip_stat_t);
            }

            case ZIP_SOURCE_OPEN:
                if (c.stream == nullptr)
                    return c.fail (ZIP_ER_OPEN, ENOENT);
                c.delivered = 0;
                return 0;

            case ZIP_SOURCE_READ:
            {
                if (c.stream == nullptr)
                    return c.fail (ZIP_ER_READ, EIO);
                if (*c.run->keepGoing && ! (*c.run->keepGoing)())
                    return c.fail (ZIP_ER_CANCELLED, ECANCELED);

                // The cap of 1 GiB keeps the later cast to int in range. A known length limits the
                // request further: with length 10 and 8 delivered, at most 2 bytes are read, and
                // the next call returns 0 as the end. Bytes beyond the stated length are never
                // taken.
                auto wanted = (juce::int64) std::min<zip_uint64_t> (len, 0x40000000);
                if (c.length >= 0)
                    wanted = std::min (wanted, c.length - c.delivered);
                if (wanted <= 0)
                    return 0;

                const auto got = c.stream->read (data, (int) wanted);
                if (got < 0 || (got == 0 && c.length >= 0))
                    return c.fail (ZIP_ER_READ, EIO); // shorter than it said

                c.delivered += got;
                return got;
            }

            case ZIP_SOURCE_CLOSE:
                c.stream.reset();
                // Counts an entry once, and only if no entry has failed, because libzip also
                // closes a source after a read error.
                if (! c.done && ! c.run->entryFailed)
                {
                    c.done = true;
                    ++c.run->entriesDone;
                    if (c.run->progress != nullptr)
                        c.run->progress->store (c.run->step * c.run->entriesDone);
                }
                return 0;

            case ZIP_SOURCE_FREE: return 0;

            case ZIP_SOURCE_ERROR: return zip_error_to_data (&c.error, data, len);

            case ZIP_SOURCE_SUPPORTS:
                // The list ends with -1, as the variadic helper requires. Without seek among the
                // commands, libzip has to read an entry from front to back.
                return zip_source_make_command_bitmap (ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                       ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                       ZIP_SOURCE_SUPPORTS, -1);

            default: zip_error_set (&c.error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }
};

// Adds the time as whole seconds in UTC to both the local and the central header, next to the
// coarser DOS time. Values that are not positive or exceed a signed 32-bit number are skipped and
// still count as success, so the entry keeps just its DOS time.
bool addExtendedTime (zip_t* za, zip_uint64_t index, juce::int64 seconds)
{
    if (seconds <= 0 || seconds > std::numeric_limits<std::int32_t>::max())
        return true;

    const auto s = (std::uint32_t) seconds;
    // The seconds follow the leading byte, lowest byte first: 1000000000 is 0x3B9ACA00 and gives
    // 01 00 CA 9A 3B.
    const zip_uint8_t field[5] = { 1, (zip_uint8_t) s, (zip_uint8_t) (s >> 8), (zip_uint8_t) (s >> 16),
                                   (zip_uint8_t) (s >> 24) };
    return zip_file_extra_field_set (za, index, extendedTimestampId, ZIP_EXTRA_FIELD_NEW, field, sizeof (field),
                                     ZIP_FL_LOCAL | ZIP_FL_CENTRAL)
        == 0;
}
} // namespace

// The time is taken now but the content is opened during the write. A missing file is still
// queued, with time 0, and makes the write fail if it cannot be opened then.
void ZipWriter::addFile (const juce::File& file, const juce::String& archivePath)
{
    juce::int64 timeMs = 0;
    if (file.existsAsFile())
        timeMs = std::max<juce::int64> (0, file.getLastModificationTime().toMilliseconds());

    addEntry ([file]() -> std::unique_ptr<juce::InputStream> { return openRegularFile (file); }, archivePath, timeMs);
}

void ZipWriter::addEntry (StreamFactory streamFactory, const juce::String& archivePath, juce::int64 timeMs,
                          int compressionLevel)
{
    Entry e;
    // Out-of-range levels are clamped, so 12 becomes 9 and -1 becomes 0, which stores the entry.
    e.compressionLevel = juce::jlimit (0, 9, compressionLevel);
    e.streamFactory = std::move (streamFactory);
    e.archivePath = archivePath.replaceCharacter ('\\', '/');
    e.timeMs = timeMs;
    entries.push_back (std::move (e));
}

bool ZipWriter::writeToStream (juce::OutputStream& output, std::atomic<double>* progress)
{
    if (entries.empty())
        return false;

    OutputContext out (output);
    zip_error_t error;
    zip_error_init (&error);

    auto* outSource = zip_source_function_create (&OutputContext::callback, &out, &error);
    if (outSource == nullptr)
    {
        zip_error_fini (&error);
        return false;
    }

    auto* za = zip_open_from_source (outSource, ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_error_fini (&error);
    if (za == nullptr)
    {
        // libzip takes over the source only when opening succeeds; on failure it still belongs to
        // this function.
        zip_source_free (outSource);
        return false;
    }

    WriteRun run;
    run.keepGoing = &keepGoing;
    run.progress = progress;
    // The last hundredth is kept for finishing the archive: with four entries each adds 0.2475,
    // ending at 0.99.
    run.step = 0.99 / (double) entries.size();
    if (progress != nullptr)
        progress->store (0.0);

    std::vector<std::unique_ptr<EntryContext>> contexts;
    contexts.reserve (entries.size());

    // For failures before zip_close: nothing has been copied yet and the queue stays untouched.
    auto abandon = [&] {
        zip_discard (za); // frees every source added so far
        return false;
    };

    for (const auto& entry : entries)
    {
        auto ctx = std::make_unique<EntryContext>();
        ctx->entry = &entry;
        ctx->run = &run;

        auto* src = zip_source_function_create (&EntryContext::callback, ctx.get(), nullptr);
        if (src == nullptr)
            return abandon();
        // Stored before the source is added, since libzip keeps the raw pointer; moving the
        // unique_ptr does not move the context itself.
        contexts.push_back (std::move (ctx));

        // Without an overwrite flag a name already in the archive is refused, which is how
        // duplicates fail. The source is then still ours to free.
        const auto index = zip_file_add (za, entry.archivePath.toRawUTF8(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0)
        {
            zip_source_free (src);
            return abandon();
        }

        const auto method = entry.compressionLevel > 0 ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
        if (zip_set_file_compression (za, (zip_uint64_t) index, method,
                                      (zip_uint32_t) juce::jlimit (0, 9, entry.compressionLevel))
            != 0)
            return abandon();

        // Whole seconds only: 1999 ms becomes 1, and anything below 1000 ms counts as no time.
        const auto seconds = entry.timeMs / 1000;
        if (seconds > 0)
        {
            if (zip_file_set_mtime (za, (zip_uint64_t) index, (time_t) seconds, 0) != 0
                || ! addExtendedTime (za, (zip_uint64_t) index, seconds))
                return abandon();
        }
    }

    // Entry streams are opened, read and closed within this call. When it fails, the archive
    // handle remains valid and has to be discarded.
    if (zip_close (za) != 0)
    {
        zip_discard (za);
        // A failed entry leaves the queue for another attempt; a failure while
        // finishing the archive consumed it.
        if (! run.entryFailed && run.entriesDone == (int) entries.size())
            entries.clear();
        return false;
    }

    entries.clear();
    if (progress != nullptr)
        progress->store (1.0);
    return true;
}
bool ZipWriter::writeToFile (const juce::File& destination, std::atomic<double>* progress)
{
    // The parent folder is created last, so a call rejected for another reason creates no folders.
    if (entries.empty() || destination == juce::File() || destination.isDirectory()
        || ! destination.getParentDirectory().createDirectory())
        return false;
    return writeFileSafely (
        destination, [this, progress] (juce::OutputStream& out) { return writeToStream (out, progress); }, 65536);
}
} // namespace zib
