#pragma once

// The one way files reach and leave the program: outside files are read only
// when they are regular files and only up to a cap, outside XML is checked
// before the parser sees it, and files of ours replace the old ones only once
// they are complete.

#include <JuceHeader.h>

#include <functional>
#include <optional>

namespace zib
{
//==============================================================================
// Reading what came from outside.

// A stream on a regular file (links followed), for readers that seek (archives).
// The file is opened without waiting and checked on the open descriptor, so a
// FIFO, a device or a socket in its place is never waited on or read: null for
// those, for folders and for missing files.
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File&);

// The whole of a regular file of at most maxBytes. The cap counts the bytes
// actually read, not what the file claims; nothing for a larger file, any file
// openRegularFile refuses, or a read error.
std::optional<juce::MemoryBlock> readRegularFile (const juce::File&, juce::int64 maxBytes);

//==============================================================================
// Pictures from outside. A picture's size is read from its header (PNG, JPEG or
// GIF) before anything is decoded: a small file can describe a picture whose
// pixels fill gigabytes.
inline constexpr int maxPictureSide = 4096;

// Width and height from the header; nothing for another format or a damaged header.
std::optional<std::pair<int, int>> readPictureSize (const void* data, size_t size);

// The decoded picture; an invalid image for anything openRegularFile refuses,
// a file above maxBytes, an unknown format, a side above maxSide, or damage.
juce::Image loadPicture (const juce::File&, juce::int64 maxBytes, int maxSide = maxPictureSide);
juce::Image loadPicture (const juce::MemoryBlock&, int maxSide = maxPictureSide);

//==============================================================================
// Audio from outside: an uncompressed file (WAV, AIFF) holds at most as many
// frames as its bytes make up, whatever its header claims; the reader's length
// is cut to that, so a short file never reads as hours of silence.
void trustLengthOnlyAsFarAsData (juce::AudioFormatReader& reader, juce::int64 fileBytes);

//==============================================================================
// XML from outside. The parser recurses once per level and expands what a DTD
// declares, so text is checked first: at most maxBytes, nested at most
// maxXmlNesting levels, no DTD, entities only of the built-in kinds, and
// nothing the check cannot follow.
inline constexpr int maxXmlNesting = 256;

bool isWithinXmlLimits (const juce::String& text, size_t maxBytes, int maxNesting = maxXmlNesting);

// The document element, or null for text that fails the check or the parser.
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, size_t maxBytes, int maxNesting = maxXmlNesting);
std::unique_ptr<juce::XmlElement> parseXml (const juce::MemoryBlock& utf8, size_t maxBytes);
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File&, size_t maxBytes);

//==============================================================================
// Writing files of ours: to a temporary file in the target's folder, synced,
// then renamed over the target, then the folder synced, so a power cut or a
// kill leaves either the old file or the whole new one.

// Whether a write may replace what is at target: nothing, a regular file, or a
// link to one (the link itself is replaced, as a rename does). A device, FIFO,
// socket or folder is refused: renaming over /dev/null would turn the device
// into a plain file.
bool canReplace (const juce::File& target);

class FileReplacement
{
public:
    // Makes the temporary file in the target's folder, which must exist; check isReady().
    explicit FileReplacement (const juce::File& target);
    // An uncommitted temporary file goes.
    ~FileReplacement();

    bool isReady() const { return temporary != juce::File(); }
    const juce::File& getTarget() const { return target; }
    const juce::File& getTemporaryFile() const { return temporary; }

    // A stream on the temporary file; null when not ready. It must be gone
    // (destroyed or released into something that was destroyed) before commit.
    std::unique_ptr<juce::FileOutputStream> createStream (size_t bufferBytes = 16384) const;

    // Syncs the temporary file and renames it over the target. False, the target
    // untouched and the temporary file removed, when any step fails or the
    // target has turned into something that cannot be replaced.
    bool commit();

    // Removes the temporary file now; commit then fails.
    void abandon();

private:
    juce::File target, temporary, journalEntry;

    JUCE_DECLARE_NON_COPYABLE (FileReplacement)
};

// The whole write: write() fills the stream (false or an exception fails it),
// the stream is flushed and checked, then the file replaces target.
bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                      size_t bufferBytes = 16384);
bool writeFileSafely (const juce::File& target, const void* data, size_t size);

//==============================================================================
// Copies a regular file to target (which is replaced as by a write of ours):
// every write is checked, the copy is synced and its size compared with what
// was read and what the source holds. keepGoing is asked between blocks (at
// least every few megabytes); answering false stops the copy. False leaves no
// copy behind.
bool copyFileVerified (const juce::File& source, const juce::File& target, const std::function<bool()>& keepGoing = {});

//==============================================================================
// Leftovers of writers that were killed: every temporary file is listed in a
// folder of the application data while it exists, under its writer's process
// id. This removes the temporary files whose writer has gone (its process no
// longer runs) or whose entry is older than a day; several programs share the
// folder, so a live writer's files stay.
void removeAbandonedTemporaries();

// Whether a lock file written by writeLockFile belongs to a writer that has
// gone: its process no longer runs, or the file is older than a day. A lock
// that cannot be read (missing, or still being written) is not abandoned; the
// caller judges by the age of what it guards.
bool isAbandonedLock (const juce::File& lockFile);
bool writeLockFile (const juce::File& lockFile);

// The folder that lists the temporary files in use (tests look at it).
juce::File getTemporaryJournalFolder();
} // namespace zib
