#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

namespace zib
{
class ZipReader;

// A forward-only stream over one entry of an open archive. It delivers at most
// the entry's declared uncompressed size; data that is damaged (checksum
// mismatch, shorter or longer than declared) makes hasFailed() true.
// It keeps the archive open, so it may outlive the reader that created it.
class ZipInputStream final : public juce::InputStream
{
public:
    ~ZipInputStream() override;

    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override { return position >= totalLength; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

    // True once a read met damaged data.
    bool hasFailed() const noexcept { return failed; }

private:
    friend class ZipReader;
    ZipInputStream (std::shared_ptr<void> archive, void* zipFile, juce::int64 totalLength);
    void checkEnd();

    std::shared_ptr<void> archive; // the reader's state, closed after this stream
    void* file; // zip_file_t*
    juce::int64 totalLength;
    juce::int64 position = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipInputStream)
};

// Reads a zip archive from any seekable input stream: entry lookup, entry
// streams (stored or deflated) and extraction to files with the entry's time.
// Every failure is reported by the result (-1, false or no stream); nothing
// is thrown. Not shared between threads.
class ZipReader
{
public:
    // Upper bounds on what extraction and entry streams produce, so that a
    // crafted archive cannot fill the disk. Checked against the entry's header
    // and again while copying.
    struct Limits
    {
        juce::int64 maxEntrySize = juce::int64 (8) << 30; // 8 GiB
        juce::int64 maxArchiveSize = juce::int64 (64) << 30; // 64 GiB over all extractions
    };

    // Opens the archive at once; on failure the reader holds no archive.
    // An owned source is deleted with the reader.
    ZipReader (juce::InputStream* source, bool ownsSource);
    ~ZipReader();

    bool isOpen() const noexcept;
    int getNumEntries() const;

    // Entry index of a name, or -1. "\" is read as "/"; letter case is ignored.
    int findEntry (const juce::String& name) const;

    // The stored name of an entry (empty for an invalid index).
    juce::String getEntryName (int index) const;
    bool isDirectory (int index) const;
    // Uncompressed size, or -1 for an invalid index.
    juce::int64 getEntrySize (int index) const;
    // Modification time in milliseconds since 1970 (0 when the archive has none).
    juce::int64 getEntryTime (int index) const;

    // A new stream over a file entry; nothing for an invalid index, a directory
    // entry or an entry above the size limit.
    std::unique_ptr<ZipInputStream> createEntryStream (int index);

    // Extracts a file entry to the given file, replacing an existing file only
    // once the new content is complete. The destination is the caller's choice:
    // for paths taken from the archive use extractEntryInto.
    bool extractEntry (int index, const juce::File& destination);

    // Extracts an entry below root at the path stored in the archive. Refuses
    // names that could leave root (absolute, drive or UNC prefixes, "." or ".."
    // components, empty components, control characters), checks the resolved
    // destination lies inside root before touching anything, and never
    // replaces a folder. A directory entry creates its folder. On success the
    // written file or folder is stored in *written when given.
    bool extractEntryInto (int index, const juce::File& root, juce::File* written = nullptr);

    // Whether an archive name is acceptable as a path below an extraction root.
    static bool isSafeEntryName (const juce::String& name);

    void setLimits (Limits newLimits) noexcept { limits = newLimits; }

    // Asked between blocks while an entry is extracted; false stops the
    // extraction (which then fails, leaving nothing behind).
    void setKeepGoing (std::function<bool()> check) { keepGoing = std::move (check); }
    Limits getLimits() const noexcept { return limits; }

private:
    struct State;
    bool open();
    bool copyEntryToFile (int index, const juce::File& destination);

    std::shared_ptr<State> state;
    Limits limits;
    std::function<bool()> keepGoing;
    juce::int64 bytesExtracted = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipReader)
};
} // namespace zib
