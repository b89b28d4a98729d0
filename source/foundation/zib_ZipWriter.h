#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace zib
{
// Queues files and streams as entries and writes the whole archive in one pass.
// Entries are stored (not compressed), in queue order; each entry's stream is
// opened only when its turn comes. Archives grow to zip64 where needed.
class ZipWriter
{
public:
    using StreamFactory = std::function<std::unique_ptr<juce::InputStream>()>;

    struct Entry
    {
        StreamFactory streamFactory;
        int compressionLevel = 0; // 0: stored
        juce::String archivePath; // "/"-separated
        juce::int64 timeMs = 0; // modification time, ms since 1970; 0 when unknown
    };

    ZipWriter() = default;

    // Queues a file; it is opened when the archive is written.
    void addFile (const juce::File& file, const juce::String& archivePath);

    // Queues an entry whose content the factory delivers when the archive is written
    // (deflated at compressionLevel 1 to 9; 0 stores it).
    void addEntry (StreamFactory streamFactory, const juce::String& archivePath, juce::int64 timeMs,
                   int compressionLevel = 0);

    // Writes every queued entry. progress, when given, goes from 0 to 0.99 in
    // equal steps per entry and becomes 1.0 once the archive is complete; it
    // may be read from another thread. Fails with nothing queued, when an
    // entry's factory yields no stream or its stream delivers less than its
    // length, on duplicate names, or when the output fails. A failed entry
    // leaves the queue as it was; otherwise the queue is emptied.
    bool writeToStream (juce::OutputStream& output, std::atomic<double>* progress = nullptr);

    // Writes the archive to a temporary file beside destination and renames it
    // over destination only when complete; on failure any old file survives.
    bool writeToFile (const juce::File& destination, std::atomic<double>* progress = nullptr);

    // Asked while entries are copied; false stops the write, which then fails.
    void setKeepGoing (std::function<bool()> check) { keepGoing = std::move (check); }

    int getNumEntries() const noexcept { return (int) entries.size(); }
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

private:
    std::vector<Entry> entries;
    std::function<bool()> keepGoing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipWriter)
};
} // namespace zib
