/*
 * Packs one sound pack into a zip archive on a worker thread. The request copies the pack's record
 * under the content lock and hands it to a job, which walks the presets, resolves the samples
 * their tracks name, gives each distinct sample file one number and queues the archive entries.
 * Queued files are opened only when the zip writer asks for them, so FLAC conversion, progress and
 * cancelling all take place inside the entries' stream factories. The manifest is queued last,
 * because its sample list is complete only once the presets have been walked.
 */
#include "library/BWPackFormat.h"
#include "foundation/BWUserNotifier.h"
#include "library/BWPresetManager.h"

#include "foundation/BWFileNames.h"
#include "foundation/BWLibraryConstants.h"
#include "foundation/BWStateIds.h"
#include "foundation/zib_File.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_SafeFile.h"
#include "foundation/zib_ThreadPool.h"
#include "foundation/zib_ZipWriter.h"
#include "library/BWLibraryContext.h"
#include "library/BWSampleManager.h"

#include <map>

using namespace zib::literals;

namespace
{
constexpr uint32_t sampleId = "sample"_id;

// A converted sample's stream; the temporary file goes with it.
class TemporaryFileInputStream final : public juce::InputStream
{
public:
    // The stream opens the path held by the member declared before it, so the two initialisers
    // depend on the declaration order below.
    explicit TemporaryFileInputStream (std::unique_ptr<juce::TemporaryFile> f)
        : file (std::move (f)), in (file->getFile())
    {
    }

    bool openedOk() const { return in.openedOk(); }
    juce::int64 getTotalLength() override { return in.getTotalLength(); }
    bool isExhausted() override { return in.isExhausted(); }
    int read (void* dest, int bytes) override { return in.read (dest, bytes); }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition (juce::int64 pos) override { return in.setPosition (pos); }

private:
    // Declared before the stream on purpose: members are destroyed in reverse, so the stream
    // closes its handle first and the temporary file is deleted after that.
    std::unique_ptr<juce::TemporaryFile> file;
    juce::FileInputStream in;
};
} // namespace

//==============================================================================
// Writes one pack, from a copy of its record taken when the export began, into
// an archive that replaces the target only once it is complete.
class BWPresetManager::ExportPackJob final : public juce::ThreadPoolJob
{
public:
    ExportPackJob (BWPresetManager& m, Pack copy, juce::File targetFile, std::function<void (bool)> done, bool flac)
        : juce::ThreadPoolJob (exportJobName), presets (m), pack (std::move (copy)), target (std::move (targetFile)),
          onDone (std::move (done)), convertToFlac (flac)
    {
    }

    // Runs on a pool thread, and so does the onDone callback, which gets false for a cancel as
    // well as for a failure.
    JobStatus runJob() override
    {
        setProgress (0.0);
        auto& popups = presets.context.userNotifier();
        popups.addPopupMessage (
            BWPopupType::exporting, {},
            [&m = presets] (int result) {
                // A negative result is taken as the user's cancel. It only flags the job; the
                // queued factories and the zip writer notice the flag and end the archive.
                if (result < 0)
                    m.cancelPackExport();
            },
            &presets.exportProgress);

        const bool ok = writeArchive();
        if (! missing.isEmpty())
            popups.addPopupMessage (BWPopupType::packExportedWithoutSamples, missing.joinIntoString ("\n"));
        // A cancelled export also comes back as not ok, but the user asked for it, so no failure
        // is announced.
        if (! ok && ! shouldExit())
            popups.addPopupMessage (BWPopupType::packExportFailed);
        popups.removePopupMessage (BWPopupType::exporting, 0);
        if (ok)
            setProgress (1.0);
        if (onDone)
            onDone (ok);
        return jobHasFinished;
    }

private:
    void setProgress (double v)
    {
        // The popup was given a pointer to this plain double and may read it from another thread,
        // hence the atomic access.
        std::atomic_ref<double> (presets.exportProgress).store (v, std::memory_order_relaxed);
    }

    // Every entry's stream is opened only when the writer reaches it; that is
    // where the progress moves and where a cancel stops the archive.
    void queue (const juce::String& entryName, juce::int64 timeMs, zib::ZipWriter::StreamFactory factory)
    {
        // The position is fixed now, while the total in the progress formula is read when the
        // factory runs, after the whole queue has been built. With 4 entries the third one,
        // position 2, sets 0.99 * 2 / 4 = 0.495; the full 1.0 is left for runJob to set after
        // success.
        const auto position = entries.size();
        entries.push_back (
            { entryName, timeMs, [this, position, f = std::move (factory)]() -> std::unique_ptr<juce::InputStream> {
                 if (shouldExit())
                     return nullptr;
                 setProgress (0.99 * (double) position / (double) entries.size());
                 return f();
             } });
    }

    void queueFile (const juce::File& file, const juce::String& entryName)
    {
        queue (entryName, file.getLastModificationTime().toMilliseconds(),
               [file]() -> std::unique_ptr<juce::InputStream> { return zib::openRegularFile (file); });
    }

    // Creates a reader and drops it at once: a null reader means that no registered format
    // recognises the content, whatever the file's extension says.
    bool opensAsAudio (const juce::File& file) const
    {
        return std::unique_ptr<juce::AudioFormatReader> (presets.context.audioFormats().createReaderFor (file))
            != nullptr;
    }

    // The sample as FLAC; an empty entry when it cannot be read or converted
    // (the export goes on), nothing when the export is cancelled meanwhile.
    std::unique_ptr<juce::InputStream> convertToFlacStream (const juce::File& file) const
    {
        auto converted = convertedToFlac (file);
        if (converted == nullptr && ! shouldExit())
            return std::make_unique<juce::MemoryInputStream> (nullptr, 0, false);
        return converted;
    }

    // Gives null both for a failure and for a cancel; convertToFlacStream tells them apart by
    // asking shouldExit again.
    std::unique_ptr<juce::InputStream> convertedToFlac (const juce::File& file) const
    {
        auto source = zib::openRegularFile (file);
        if (source == nullptr)
            return nullptr;
        const auto fileBytes = source->getTotalLength();
        std::unique_ptr<juce::AudioFormatReader> reader;
        for (int i = 0; i < presets.context.audioFormats().getNumKnownFormats() && reader == nullptr; ++i)
        {
            auto* format = presets.context.audioFormats().getKnownFormat (i);
            // An earlier format may have read part of the stream, so each attempt starts from the
            // beginning again.
            if (! format->canHandleFile (file) || ! source->setPosition (0))
                continue;
            // The false keeps the stream alive when a format rejects it, so the next one can try;
            // ownership passes on only after a reader exists.
            reader.reset (format->createReaderFor (source.get(), false));
        }
        if (reader == nullptr)
            return nullptr;
        source.release(); // the reader owns it from here
        // A header may claim far more than the file holds.
        zib::trustLengthOnlyAsFarAsData (*reader, fileBytes);

        // The nearer of 16 and 24 bits, 16 on a tie.
        const int bits = reader->bitsPerSample <= 20 ? 16 : 24;
        auto temp = std::make_unique<juce::TemporaryFile> (".flac");
        {
            // The enclosing block matters: the writer is destroyed at its end, which completes the
            // FLAC data and closes the file before it is opened again for reading below.
            auto out = std::make_unique<juce::FileOutputStream> (temp->getFile(), 16384);
            if (! out->openedOk())
                return nullptr;
            juce::FlacAudioFormat flac;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                flac.createWriterFor (out.get(), reader->sampleRate, reader->numChannels, bits, {}, 5));
            // A failed createWriterFor does not take the stream, so it is still owned here and is
            // freed on return.
            if (writer == nullptr)
                return nullptr;
            out.release(); // the writer owns it now
            // In blocks, so that a cancel never waits for a long sample.
            constexpr int block = 65536;
            // The last block is shortened to what is left: 150000 samples are written as 65536,
            // 65536 and 18928.
            for (juce::int64 done = 0; done < reader->lengthInSamples; done += block)
            {
                if (shouldExit())
                    return nullptr;
                if (! writer->writeFromAudioReader (
                        *reader, done, (int) std::min<juce::int64> (block, reader->lengthInSamples - done)))
                    return nullptr;
            }
        }
        auto stream = std::make_unique<TemporaryFileInputStream> (std::move (temp));
        if (! stream->openedOk())
            return nullptr;
        return stream;
    }

    // The preset's sample numbers; new samples join the table and the queue.
    std::optional<std::array<uint16_t, 8>> collectSamples (const juce::MemoryBlock& data)
    {
        // Zero stands for a track without a sample, so a track skipped below needs no further
        // handling.
        std::array<uint16_t, 8> indexes {};
        std::array<juce::String, 8> stored;
        try
        {
            // All eight paths are read before the sample table is touched. A preset that throws
            // halfway therefore leaves no samples behind in the manifest or the queue.
            juce::MemoryInputStream in (data, false);
            zib::Reader reader (in);
            for (int k = 0; k < 8; ++k)
                stored[(size_t) k] =
                    reader.getChild (BWStateIds::trackElement (k)).readString (sampleId, juce::String());
        }
        catch (const std::exception&)
        {
            return std::nullopt; // a damaged preset is left out
        }

        for (size_t k = 0; k < 8; ++k)
        {
            if (stored[k].isEmpty())
                continue;
            const auto file = presets.sampleManager.resolveSamplePath (stored[k]).file;
            // Only files that open as audio go into an archive.
            if (! zib::isRegularFile (file) || ! opensAsAudio (file))
            {
                // Recorded as the preset stores it and once per path, for the popup at the end of
                // runJob; the track keeps 0 and the preset is still exported.
                missing.addIfNotAlreadyThere (stored[k]);
                continue;
            }
            const auto path = file.getFullPathName();
            // Keyed by the resolved full path, so a sample shared by several tracks or presets is
            // archived once and they all get the same number.
            auto it = sampleNumbers.find (path);
            if (it == sampleNumbers.end())
            {
                // With the table full, samples already in it still get their number; a new one
                // leaves its track at 0.
                if (manifest.samples.size() >= BWPackFormat::maxSamples)
                    continue;
                // Entry names count from 0 and track numbers from 1: the first sample is stored as
                // "_samples/s0" and presets refer to it as 1. The cap of 16384 keeps the number
                // within 16 bits.
                const auto j = manifest.samples.size();
                it = sampleNumbers.emplace (path, (uint16_t) (j + 1)).first;
                if (convertToFlac)
                {
                    // The listed name must carry the new extension, since the import names the
                    // extracted file after it. Two sources that differ only in extension may list
                    // the same name; their entries stay apart by position.
                    manifest.samples.push_back (file.withFileExtension (".flac").getFileName());
                    // The conversion waits until the writer reaches this entry, so collecting the
                    // samples stays quick and a cancel saves the remaining conversions.
                    queue (BWPackFormat::sampleEntryName (j), file.getLastModificationTime().toMilliseconds(),
                           [this, file] { return convertToFlacStream (file); });
                }
                else
                {
                    manifest.samples.push_back (file.getFileName());
                    queueFile (file, BWPackFormat::sampleEntryName (j));
                }
            }
            indexes[k] = it->second;
        }
        return indexes;
    }

    bool writeArchive()
    {
        manifest.name = pack.name;
        manifest.author = pack.author;
        manifest.description = pack.description;
        // Announces the record's count, which can exceed the list when presets are skipped below.
        // With 10 in the record and 2 unreadable, it says 10 beside 8 entries; the import uses it
        // only to size its progress steps.
        manifest.numOfPresets = (uint16_t) std::min<size_t> (pack.presets.size(), BWPackFormat::maxPresets);

        // The picture's name becomes part of a path, so it has to be a single legal file name and
        // the result has to lie in the cache folder.
        if (BWFileNames::isLegalSingleName (pack.image.first + ".png"))
        {
            const auto picture = presets.imageCacheFolder.getChildFile (pack.image.first + ".png");
            if (picture.existsAsFile() && picture.isAChildOf (presets.imageCacheFolder))
            {
                manifest.image = pack.image.first;
                queueFile (picture, picture.getFileName());
            }
        }

        for (const auto& id : pack.presets)
        {
            if (shouldExit() || manifest.presets.size() >= BWPackFormat::maxPresets)
                break;
            const auto file = presets.getPresetFile (id);
            const auto data = zib::readRegularFile (file, BWPackFormat::maxPresetBytes);
            if (! data)
                continue;
            const auto indexes = collectSamples (*data);
            if (! indexes)
                continue;
            // Counts the presets kept, not those visited, so entry names have no gaps: if the
            // second of three is damaged, the others become p0 and p1, matching their places in
            // the manifest.
            const auto position = manifest.presets.size();
            manifest.presets.push_back ({ file.getFileNameWithoutExtension(), *indexes });
            queueFile (file, BWPackFormat::presetEntryName (position));
        }
        if (shouldExit())
            return false;

        // The manifest is built in memory: no file of a name anybody could guess.
        auto manifestData = std::make_shared<juce::MemoryBlock> (BWPackFormat::writeManifest (manifest));
        // The stream refers to the block without copying it. The factory's shared pointer keeps
        // the block alive, as the factory stays in the queue until the job is destroyed.
        queue (BWPackFormat::manifestEntry, juce::Time::currentTimeMillis(),
               [manifestData] { return std::make_unique<juce::MemoryInputStream> (*manifestData, false); });

        zib::ZipWriter zip;
        for (auto& e : entries)
            zip.addEntry (e.factory, e.name, e.timeMs);
        // A cancel, or the instance closing, stops a long entry between two blocks.
        zip.setKeepGoing ([this] { return ! shouldExit(); });
        return zip.writeToFile (target);
    }

    struct Queued
    {
        juce::String name;
        juce::int64 timeMs;
        zib::ZipWriter::StreamFactory factory;
    };

    BWPresetManager& presets;
    // The job's own copy: changes to the manager's pack list during the export do not reach it,
    // and it can be read without the content lock.
    Pack pack;
    juce::File target;
    std::function<void (bool)> onDone;
    bool convertToFlac;

    BWPackFormat::Manifest manifest;
    // Full path of a source file to its number in the manifest, counted from 1.
    std::map<juce::String, uint16_t> sampleNumbers;
    std::vector<Queued> entries;
    juce::StringArray missing;
};

void BWPresetManager::exportPack (int16_t packIndex, const juce::File& target, std::function<void (bool)> onDone,
                                  bool convertToFlac)
{
    // Copied under the lock and used after it is released, so the slow work never holds up other
    // users of the pack list. An index out of range leaves it empty and is reported as a failed
    // export.
    std::optional<Pack> copy;
    {
        const juce::ScopedLock sl (contentLock);
        if (packIndex >= 0 && (size_t) packIndex < packs.size())
            copy = *packs[(size_t) packIndex];
    }

    // The old file stays until the new archive is complete; a device, FIFO or
    // socket in the target's place is never replaced.
    if (! copy || target == juce::File() || ! zib::canReplace (target)
        || ! target.getParentDirectory().createDirectory().wasOk())
    {
        context.userNotifier().addPopupMessage (BWPopupType::packExportFailed);
        if (onDone)
            onDone (false);
        return;
    }
    context.workerPool()->addJob (new ExportPackJob (*this, std::move (*copy), target, std::move (onDone), convertToFlac),
                          true);
}

void BWPresetManager::cancelPackExport()
{
    zib::ThreadPool::JobSelectorByName selector (exportJobName);
    // The timeout of 0 means that the caller does not wait for the job to stop.
    context.workerPool()->removeAllJobs (true, 0, &selector);
}
