/*
 * Installs pack archives into the library on worker threads. An import reads the manifest, checks
 * the declared sizes, reserves a name and folder, extracts the samples through a hidden folder,
 * rewrites the presets to point at them and finally publishes the pack. Whatever it adds is noted
 * as it goes, so a failure or cancel can be rolled back. The factory soundset takes the same path
 * after a download, but into staging folders that then replace the live ones. The pack list and
 * the reservations are shared between threads and guarded by the content lock.
 */
#include "library/BWPackJobs.h"

#include "foundation/BWFileNames.h"
#include "foundation/BWLibraryConstants.h"
#include "foundation/BWStateIds.h"
#include "foundation/BWUserNotifier.h"
#include "foundation/zib_Download.h"
#include "foundation/zib_SafeFile.h"
#include "foundation/zib_ThreadPool.h"
#include "foundation/zib_TreeReader.h"
#include "foundation/zib_ZipReader.h"
#include "library/BWLibraryContext.h"
#include "library/BWSampleManager.h"

#include <cstring>

using namespace zib::literals;

namespace
{
namespace ids
{
constexpr uint32_t genreTags = "genreTags"_id;
constexpr uint32_t complexity = "complexity"_id;
constexpr uint32_t sample = "sample"_id;
} // namespace ids

// A folder that this import creates: the list remembers it so that a rollback
// removes what the import added and nothing that was there before.
bool createFolder (const juce::File& folder, std::vector<juce::File>& created)
{
    // A folder that is already there is not noted, so a rollback leaves it alone.
    if (folder.isDirectory())
        return true;
    // The missing levels have to be gathered before the folder is created; afterwards they would
    // all exist and could not be told from older ones.
    std::vector<juce::File> missing;
    for (auto f = folder; f != juce::File() && ! f.exists(); f = f.getParentDirectory())
        missing.push_back (f);
    if (! folder.createDirectory().wasOk())
        return false;
    created.insert (created.end(), missing.begin(), missing.end());
    return true;
}
} // namespace

//==============================================================================
// Reads a whole entry into memory, refusing one above maxBytes.
std::optional<juce::MemoryBlock> BWPresetManager::ImportPackJob::readEntry (zib::ZipReader& zip, int index,
                                                                            juce::int64 maxBytes)
{
    // A negative index is what a failed findEntry gives, so callers can pass its result straight
    // in. The size is tested before memory is allocated for the entry.
    if (index < 0 || zip.getEntrySize (index) > maxBytes)
        return std::nullopt;
    auto in = zip.createEntryStream (index);
    if (in == nullptr)
        return std::nullopt;
    juce::MemoryBlock data;
    if (in->getTotalLength() > 0)
        in->readIntoMemoryBlock (data, (ssize_t) in->getTotalLength());
    // A stream may end early without reporting an error, so the byte count is compared with the
    // declared size as well.
    if (in->hasFailed() || (juce::int64) data.getSize() != (juce::int64) zip.getEntrySize (index))
        return std::nullopt;
    return data;
}

BWPresetManager::ImportPackJob::ImportPackJob (BWPresetManager& m, juce::URL url, juce::String givenName,
                                               juce::String givenKind, double* progressValue)
    : juce::ThreadPoolJob (importJobPrefix + givenName), presets (m), source (std::move (url)),
      name (std::move (givenName)), kind (std::move (givenKind)), progress (progressValue)
{
    isRemote = ! source.isLocalFile() && name.isNotEmpty();
    setProgress (0.0);
}

BWPresetManager::ImportPackJob::~ImportPackJob() = default;

void BWPresetManager::ImportPackJob::setProgress (double value)
{
    // The double belongs to the caller and may be read by other threads meanwhile, hence the
    // atomic access; a null pointer means that nobody follows the progress.
    if (progress != nullptr)
        std::atomic_ref<double> (*progress).store (value, std::memory_order_relaxed);
}

double BWPresetManager::ImportPackJob::getProgress() const
{
    return progress != nullptr ? std::atomic_ref<double> (*progress).load (std::memory_order_relaxed) : 0.0;
}

void BWPresetManager::ImportPackJob::addProgress (double step)
{
    // The clamp keeps rounding errors summed over many small steps from carrying the value past 1.
    setProgress (juce::jlimit (0.0, 1.0, getProgress() + step));
}

juce::ThreadPoolJob::JobStatus BWPresetManager::ImportPackJob::runJob()
{
    // A quiet import neither announces its start nor jumps to 0.1.
    const bool quiet = isRemote || name == "factory" || kind == "factory";
    if (! quiet)
    {
        setProgress (0.1);
        presets.notifyImportStarted();
    }

    // Without staging folders this is an ordinary pack, even if its manifest claims to be the
    // factory one.
    const auto outcome = importArchive (source, nullptr);
    // Success has already been announced by finalizePackImport. A refusal has shown its own popup
    // and a cancel needs none, so only a failure is reported here.
    if (outcome != Outcome::imported)
    {
        if (outcome == Outcome::failed)
            presets.context.userNotifier().addPopupMessage (BWPopupType::packImportFailed);
        presets.notifyImportEnded();
    }
    return jobHasFinished;
}

BWPresetManager::ImportPackJob::Outcome BWPresetManager::ImportPackJob::importArchive (const juce::URL& url,
                                                                                       const Staging* staging)
{
    // Only local archives: a remote pack is downloaded first (the factory job does).
    if (! url.isLocalFile())
        return Outcome::failed;
    auto archive = zib::openRegularFile (url.getLocalFile());
    if (archive == nullptr)
        return Outcome::failed;

    zib::ZipReader zip (archive.release(), true);
    if (! zip.isOpen())
        return Outcome::failed;
    zip.setLimits ({ BWPackFormat::maxSampleBytes, BWPackFormat::maxPackBytes });
    // A long sample is extracted in blocks; a cancel (or the instance closing)
    // stops it between two.
    zip.setKeepGoing ([this] { return ! shouldExit(); });

    Contents contents;
    try
    {
        // The current manifest wins when an archive holds both. The older form is accepted only
        // for ordinary packs, as the factory install passes staging folders.
        if (const auto v4 = zip.findEntry (BWPackFormat::manifestEntry); v4 >= 0)
        {
            auto data = readEntry (zip, v4, BWPackFormat::maxManifestBytes);
            if (! data)
                return Outcome::failed;
            contents.manifest = BWPackFormat::readManifest (*data);
        }
        else if (const auto legacy = zip.findEntry (BWPackFormat::legacyManifestEntry);
                 legacy >= 0 && staging == nullptr)
        {
            if (! readLegacyManifest (zip, legacy, contents))
                return Outcome::failed;
        }
        else
        {
            return Outcome::failed;
        }
    }
    catch (const std::exception&)
    {
        // Nothing has been reserved or created up to this point, so a plain return is enough; from
        // importContents on, failures go through rollBack.
        return Outcome::failed;
    }

    // Only the factory download installs factory content; a pack the user picks
    // that claims the factory name is a pack like any other.
    isFactoryPack = staging != nullptr && contents.manifest.isFactoryPack();
    if (staging != nullptr && ! isFactoryPack)
        return Outcome::failed;

    // Judged from the sizes the archive declares, before any sample or preset is extracted.
    if (! checkEntrySizes (zip, contents))
        return Outcome::failed;

    return importContents (zip, contents, staging);
}

//==============================================================================
bool BWPresetManager::ImportPackJob::checkEntrySizes (zib::ZipReader& zip, const Contents& contents) const
{
    juce::int64 total = 0;
    // Adds one entry's size to the total and says whether the archive is still acceptable. The
    // total is tested after each addition, and one entry adds at most 2 GiB to at most 32 GiB, so
    // the sum cannot overflow 64 bits.
    const auto add = [&] (const juce::String& entry, juce::int64 cap) {
        const auto index = zip.findEntry (entry);
        if (index < 0)
            return true; // missing entries are left out later
        const auto size = zip.getEntrySize (index);
        if (size < 0 || size > cap)
            return false;
        total += size;
        return total <= BWPackFormat::maxPackBytes;
    };

    for (size_t j = 0; j < contents.manifest.samples.size(); ++j)
        if (! add (BWPackFormat::sampleEntryName (j), BWPackFormat::maxSampleBytes))
            return false;
    for (size_t i = 0; i < contents.manifest.presets.size(); ++i)
        if (! add (BWPackFormat::presetEntryName (i), BWPackFormat::maxPresetBytes))
            return false;

    // What the pack unpacks to must fit on the disk with room to spare.
    const auto root = presets.sampleManager.getLibraryRoot();
    // A value of 0 or less means that the free space could not be determined; the import then goes
    // ahead and a full disk shows up as failed writes.
    const auto free = root.getBytesFreeOnVolume();
    return free <= 0 || total < free;
}

//==============================================================================
BWPresetManager::ImportPackJob::Outcome
BWPresetManager::ImportPackJob::importContents (zib::ZipReader& zip, Contents& contents, const Staging* staging)
{
    const auto& manifest = contents.manifest;
    kind = manifest.name;

    pack = std::make_unique<Pack>();
    pack->name = manifest.name;
    pack->author = manifest.author;
    pack->description = contents.legacy && isFactoryPack ? juce::String() : manifest.description;

    juce::File presetFolder, sampleFolder, finalSampleFolder;
    // Factory content is written to the staging folders, but its presets must name the samples'
    // final folder, so the two are kept apart. For other packs they are the same.
    if (isFactoryPack)
    {
        presetFolder = staging->presets;
        sampleFolder = staging->samples;
        finalSampleFolder = staging->finalSamples;
    }
    else
    {
        if (manifest.name.isEmpty())
            return Outcome::failed;
        // Holds both the name and the folder against other imports until the reservation is
        // released. An empty result means that the name is in use or no folder name was free.
        reservedFolder = presets.reservePackFolder (manifest.name);
        if (reservedFolder.isEmpty())
        {
            presets.context.userNotifier().addPopupMessage (BWPopupType::packNameExists, manifest.name);
            return Outcome::refused;
        }
        // Set only once the reservation is ours, so that a refused import cannot release the one
        // held by another job.
        reservedName = manifest.name;
        pack->storedName = reservedFolder;
        presetFolder = presets.importedFolder.getChildFile (reservedFolder);
        sampleFolder = finalSampleFolder =
            presets.sampleManager.getImportedSamplesFolder().getChildFile (reservedFolder);
        // The folder name derives from the archive's manifest, so both results are checked to lie
        // below their parent folders.
        if (! presetFolder.isAChildOf (presets.importedFolder)
            || ! sampleFolder.isAChildOf (presets.sampleManager.getImportedSamplesFolder()))
            return rollBack (Outcome::failed);
    }

    if (! createFolder (presetFolder, createdFolders) || ! createFolder (sampleFolder, createdFolders))
        return rollBack (Outcome::failed);

    // Everything taken from the archive lands in a hidden folder inside the
    // sample folder first; the zip layer checks every path stays inside it.
    incoming = sampleFolder.getNonexistentChildFile (incomingFolderName, {}, false);
    if (! createFolder (incoming, createdFolders))
        return rollBack (Outcome::failed);
    // Marks the import as this process's: a later start removes what an import
    // left only once its process has gone.
    zib::writeLockFile (incoming.getChildFile (incomingLockName));

    if (! isFactoryPack)
        importPackImage (zip, manifest.image);

    // The two phases below return false only for a cancel; a single sample or preset that cannot
    // be read is skipped and the rest still imports.
    if (! importSamples (zip, contents, sampleFolder, finalSampleFolder))
        return rollBack (shouldExit() ? Outcome::cancelled : Outcome::failed);
    if (! importPresets (zip, contents, presetFolder))
        return rollBack (shouldExit() ? Outcome::cancelled : Outcome::failed);

    // Also removes the lock file and anything extracted but not moved to its place.
    incoming.deleteRecursively();
    finalizePackImport();
    return Outcome::imported;
}

// The picture is optional: each failure in here simply returns, and the pack goes on without one.
void BWPresetManager::ImportPackJob::importPackImage (zib::ZipReader& zip, const juce::String& imageName)
{
    const auto picture = BWFileNames::makeLegalSingleName (imageName);
    if (picture.isEmpty())
        return;
    // Looks for the name after it was made legal, which is also the name under which the export
    // stores a picture.
    const auto index = zip.findEntry (picture + ".png");
    juce::File written;
    if (index < 0 || zip.getEntrySize (index) > BWPackFormat::maxPresetBytes
        || ! zip.extractEntryInto (index, incoming, &written) || ! written.existsAsFile())
        return;

    // A picture too large to decode (judged from its header) is like one that
    // cannot be loaded: the pack has none and the import goes on.
    auto image = zib::loadPicture (written, BWPackFormat::maxPresetBytes);
    if (! image.isValid())
    {
        written.deleteFile();
        return;
    }

    if (! presets.imageCacheFolder.createDirectory().wasOk())
        return;
    auto target = presets.imageCacheFolder.getChildFile (picture + ".png");
    // A picture of another pack may have the same name. It is left untouched, and the pack records
    // the name finally chosen.
    if (target.exists())
        target = target.getNonexistentSibling();
    if (! target.isAChildOf (presets.imageCacheFolder) || ! written.moveFileTo (target))
        return;

    written = target;
    // Noted as soon as the file is in the shared cache folder, since deleting the hidden folder no
    // longer reaches it.
    rollback.push_back (target);
    presets.rememberPackPicture (target, image);
    pack->image = { target.getFileNameWithoutExtension(), image };
    juce::ImageCache::addImageToCache (image, target.getFileNameWithoutExtension().hashCode64());
}

bool BWPresetManager::ImportPackJob::importSamples (zib::ZipReader& zip, Contents& contents,
                                                    const juce::File& sampleFolder, const juce::File& finalSampleFolder)
{
    const auto& listed = contents.manifest.samples;
    // One slot per listed sample, so a preset's sample number can be used as an index later. A
    // slot that stays an empty File marks a sample that could not be imported.
    extracted.assign (listed.size(), juce::File());
    if (listed.empty())
        return true;

    // Samples share half of the progress still open. From 0.1 with 10 samples each step is 0.9 *
    // 0.5 / 10 = 0.045, which ends at 0.55; a factory install starts at 0.8 and ends at 0.9.
    const auto step = (1.0 - getProgress()) * 0.5 / (double) listed.size();
    for (size_t j = 0; j < listed.size(); ++j)
    {
        if (shouldExit())
            return false;
        importSample (zip, j, listed[j], sampleFolder, finalSampleFolder);
        addProgress (step);
    }
    return true;
}

// An early return leaves the sample's slot empty, and the tracks that use it are then written
// without a sample.
void BWPresetManager::ImportPackJob::importSample (zib::ZipReader& zip, size_t j, const juce::String& listedName,
                                                   const juce::File& sampleFolder, const juce::File& finalSampleFolder)
{
    auto fileName = BWFileNames::makeLegalSingleName (listedName);
    // A name with nothing usable in it is replaced by one from the position: the third entry, j =
    // 2, becomes "sample 3".
    if (fileName.isEmpty())
        fileName = "sample " + juce::String ((juce::uint64) j + 1);

    const auto index = zip.findEntry (BWPackFormat::sampleEntryName (j));
    juce::File written;
    if (index < 0 || ! zip.extractEntryInto (index, incoming, &written) || ! written.existsAsFile())
        return;

    auto target = sampleFolder.getChildFile (fileName);
    // Different entries may list the same file name. The second "kick.wav" gets a free name such
    // as "kick (2).wav", and the slot filled below takes that final name.
    if (target.exists())
        target = target.getNonexistentSibling();
    // The hidden folder lies inside the sample folder, so the move stays within one directory tree
    // and need not copy a long sample.
    if (! target.isAChildOf (sampleFolder) || ! written.moveFileTo (target))
    {
        written.deleteFile();
        return;
    }
    rollback.push_back (target);
    // Presets name the sample where it will live, which differs from here only
    // while the factory content is installed into its staging folder.
    extracted[j] = finalSampleFolder.getChildFile (target.getFileName());
}

bool BWPresetManager::ImportPackJob::importPresets (zib::ZipReader& zip, Contents& contents,
                                                    const juce::File& presetFolder)
{
    const auto& entries = contents.manifest.presets;
    // The announced count only sizes the steps; it may be 0 or wrong.
    const auto steps = std::max<size_t> ({ (size_t) contents.manifest.numOfPresets, entries.size(), (size_t) 1 });
    // At least one step is assumed, which avoids a division by zero for a pack without presets. If
    // 100 presets are announced and 8 listed, the bar moves by 8 small steps and is then set to 1.
    const auto step = (1.0 - getProgress()) / (double) steps;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Checked here too, so that a cancel never waits for the whole preset phase.
        if (shouldExit())
            return false;
        addProgress (step);
        importPreset (zip, contents, i, presetFolder);
    }
    setProgress (1.0);
    return true;
}

// Installs one preset or silently leaves it out. The order matters: the name is settled first, the
// data is checked and rewritten in memory, and only then is the file written and noted for
// rollback.
void BWPresetManager::ImportPackJob::importPreset (zib::ZipReader& zip, Contents& contents, size_t i,
                                                   const juce::File& presetFolder)
{
    const auto& entry = contents.manifest.presets[i];
    const auto presetName = BWFileNames::makeLegalSingleName (entry.name);
    // Tested again with the extension, because the longer name is the one the file system has to
    // accept.
    if (presetName.isEmpty() || ! BWFileNames::isLegalSingleName (presetName + packConstants::presetExtension))
        return;

    // The id carries the origin: "F" and the name for factory presets, or for a pack stored in
    // "Kit" a preset "Intro" becomes "IKit/Intro". The stored folder is used, not the pack's name.
    const auto id = isFactoryPack ? "F" + presetName : "I" + pack->storedName + "/" + presetName;
    // Names that differ in the manifest can become equal once they are made legal. Factory ids are
    // kept in a set of their own, as they do not enter the pack's record.
    if (pack->presets.count (id) != 0 || (isFactoryPack && factoryIds.count (id) != 0))
        return; // a second entry of the same name: the first one stays

    // An older pack may carry presets under factory names; those are left out. The factory index
    // is shared with other threads, hence the lock.
    if (contents.legacy && ! isFactoryPack)
    {
        const juce::ScopedLock sl (presets.contentLock);
        if (presetName == packConstants::emptyPresetName || presets.factoryPresets.count ("F" + presetName) != 0)
            return;
    }

    const auto target = presetFolder.getChildFile (presetName + packConstants::presetExtension);
    if (! target.isAChildOf (presetFolder))
        return;

    std::optional<juce::MemoryBlock> data;
    if (contents.legacy)
        data = convertLegacyPresetEntry (zip, i);
    else
        data = readEntry (zip, zip.findEntry (BWPackFormat::presetEntryName (i)), BWPackFormat::maxPresetBytes);
    if (! data)
        return;

    Tags tags {};
    uint8_t complexity = 0;
    juce::MemoryBlock rewritten;
    try
    {
        juce::MemoryInputStream in (*data, false);
        zib::TreeReader tree (in);
        auto& root = tree.getRoot();
        const auto* tagsNode = root.findChild (ids::genreTags);
        const auto* complexityNode = root.findChild (ids::complexity);
        // The copy and the byte access below rely on these exact payload sizes, so a preset with
        // other sizes is left out before either is reached.
        if (tagsNode == nullptr || complexityNode == nullptr || tagsNode->getPayload().getSize() != tags.size()
            || complexityNode->getPayload().getSize() != 1)
            return;
        std::memcpy (tags.data(), tagsNode->getPayload().getData(), tags.size());
        // An unknown genre falls back to 0 and the complexity is limited to 5, so a stored 9 is
        // indexed as 5.
        for (auto& g : tags)
            if (g >= numGenres)
                g = 0;
        complexity =
            (uint8_t) std::min<int> (static_cast<const uint8_t*> (complexityNode->getPayload().getData())[0], 5);

        // The new stream goes to memory first; if the tree throws at any point, no file has been
        // written yet.
        rewritePresetSamples (tree, entry.samples);
        juce::MemoryOutputStream out (rewritten, false);
        tree.writeStream (out);
    }
    catch (const std::exception&)
    {
        return; // a damaged preset is left out; the rest imports
    }

    // A folder sitting at the target path is not replaced; the preset is skipped.
    if (target.isDirectory() || ! presets.writePresetFile (target, rewritten))
        return;
    rollback.push_back (target);

    if (isFactoryPack)
    {
        factoryIds.insert (id);
        return; // indexed by the factory scan once installed
    }
    {
        const juce::ScopedLock sl (presets.contentLock);
        pack->presets.insert (id);
    }
    presets.indexPreset (id, complexity, tags);
    // Remembered so that a rollback can take the preset out of the index again.
    indexed.push_back (id);
}

// Gives each of the eight tracks its new sample path. It relies on importSamples having filled the
// slots before the first preset is handled.
void BWPresetManager::ImportPackJob::rewritePresetSamples (zib::TreeReader& tree,
                                                           const std::array<uint16_t, 8>& indexes)
{
    for (int k = 0; k < 8; ++k)
    {
        auto& track = tree.getRoot().getChild (BWStateIds::trackElement (k));
        // A track without the element makes the whole preset count as damaged: importPreset
        // catches the exception and skips it.
        if (track.findChild (ids::sample) == nullptr)
            throw zib::SerializationElementNotFoundError();

        const auto s = (size_t) indexes[(size_t) k];
        juce::String stored;
        // Numbers come from the manifest and may lie outside the list. With 3 samples, 3 uses slot
        // 2, while 0 and 4 leave the path empty, as does a slot whose sample failed.
        if (s >= 1 && s <= extracted.size() && extracted[s - 1] != juce::File())
            stored = presets.sampleManager.getStoredPath (extracted[s - 1]);
        // Written even when empty, so the path from the machine that made the pack never stays in
        // the preset.
        track.setString (ids::sample, stored);
    }
}

//==============================================================================
BWPresetManager::ImportPackJob::Outcome BWPresetManager::ImportPackJob::rollBack (Outcome outcome)
{
    // Undoes the import and passes the outcome through, so callers can return it directly. The
    // lists are cleared on the way, so a second call, as the factory install may make, finds
    // nothing left to undo.
    for (auto it = rollback.rbegin(); it != rollback.rend(); ++it)
        it->deleteRecursively();
    rollback.clear();
    for (const auto& id : indexed)
        presets.unindexPreset (id);
    indexed.clear();
    if (incoming != juce::File())
        incoming.deleteRecursively();
    // Folders this import created, newest first; only when nothing else got in.
    for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it)
        if (it->isDirectory()
            && juce::RangedDirectoryIterator (*it, false, "*",
                                              juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles)
                == juce::RangedDirectoryIterator())
            it->deleteRecursively();
    createdFolders.clear();
    releaseReservation();
    pack.reset();
    return outcome;
}

void BWPresetManager::ImportPackJob::releaseReservation()
{
    // Does nothing when no reservation is held, which makes it harmless after a release or for a
    // factory install.
    if (reservedFolder.isNotEmpty() || reservedName.isNotEmpty())
        presets.releasePackReservation (reservedName, reservedFolder);
    reservedFolder.clear();
    reservedName.clear();
}

void BWPresetManager::ImportPackJob::finalizePackImport()
{
    if (isFactoryPack)
        return; // the factory job installs the staged content itself

    // From here on the files belong to the pack, so the lists that a rollback would work through
    // are emptied first.
    rollback.clear();
    indexed.clear();
    presets.finishPackImport (std::move (pack));
    // Released only after the pack is in the list. The other way round, another import could claim
    // the same name in the moment between.
    releaseReservation();
    presets.notifyImportEnded();
}

//==============================================================================
juce::String BWPresetManager::reservePackFolder (const juce::String& packName)
{
    const auto base = packFolderBase (packName);
    // The check and the entry into the reserved sets happen under one lock, so two imports running
    // at once cannot both get the same name or folder.
    const juce::ScopedLock sl (contentLock);
    if (reservedPackNames.count (packName) != 0)
        return {};
    for (const auto& p : packs)
        if (p->name == packName)
            return {};

    // Packs with different names can share the same legal base, so the folder has to be made
    // unique separately from the name.
    const auto folder = chooseFreePackFolder (base);
    if (folder.isEmpty())
        return {};
    reservedPackNames.insert (packName);
    reservedPackFolders.insert (folder);
    return folder;
}

juce::String BWPresetManager::packFolderBase (const juce::String& packName)
{
    auto base = BWFileNames::makeLegalSingleName (packName);
    if (base.isEmpty())
        base = "Pack";
    // Leaves 8 characters for the suffix that chooseFreePackFolder may add; the longest, "
    // (9999)", takes 7. The trim removes a space that the cut may leave at the end.
    return base.substring (0, BWFileNames::maxNameLength - 8).trimEnd();
}

// Reads the pack list and the reserved folders without locking, so the caller must hold the
// content lock.
juce::String BWPresetManager::chooseFreePackFolder (const juce::String& base) const
{
    const auto samplesRoot = sampleManager.getImportedSamplesFolder();
    const auto taken = [&] (const juce::String& folder) {
        if (reservedPackFolders.count (folder) != 0 || importedFolder.getChildFile (folder).exists()
            || samplesRoot.getChildFile (folder).exists())
            return true;
        return std::any_of (packs.begin(), packs.end(), [&folder] (const auto& p) { return p->storedName == folder; });
    };

    auto folder = base;
    // Tries "Kit", "Kit (2)", "Kit (3)" and so on up to "Kit (9999)", then gives up with an empty
    // string, which the import treats as a refusal.
    for (int n = 2; taken (folder); ++n)
    {
        if (n > 9999)
            return {};
        folder = base + " (" + juce::String (n) + ")";
    }
    return folder;
}

namespace
{
// Whether every ".incoming" folder in a folder was left by an import whose
// process has gone (or that is older than a day); false when there is none.
bool onlyAbandonedImportsIn (const juce::File& folder)
{
    // Stays false when no hidden folder is found, so an ordinary sample folder is not mistaken for
    // the remains of an import.
    bool any = false;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, BWPresetManager::incomingFolderName + "*",
                                                            juce::File::findDirectories))
    {
        const auto incoming = entry.getFile();
        const auto lock = incoming.getChildFile (BWPresetManager::incomingLockName);
        // The lock file tells whether the process that wrote it is gone. A process may have died
        // before writing it; then the folder's age has to decide, with a limit of 24 hours.
        const bool abandoned = lock.exists()
            ? zib::isAbandonedLock (lock)
            : juce::Time::currentTimeMillis() - incoming.getLastModificationTime().toMilliseconds()
                > juce::int64 (24) * 60 * 60 * 1000;
        // One import still running is enough to keep the folder out of the cleanup.
        if (! abandoned)
            return false;
        any = true;
    }
    return any;
}
} // namespace

void BWPresetManager::removeAbandonedImports()
{
    // A pack import killed midway: its sample folder still holds the hidden
    // folder it extracted into, and no pack record names its folder.
    const auto samplesRoot = sampleManager.getImportedSamplesFolder();
    // Paths are collected first and deleted after the loops, so folders do not vanish under the
    // iterator and slow deletions do not hold the content lock.
    std::vector<juce::File> orphans;
    if (samplesRoot.isDirectory())
    {
        for (const auto& entry : juce::RangedDirectoryIterator (samplesRoot, false, "*", juce::File::findDirectories))
        {
            const auto folder = entry.getFile();
            if (! onlyAbandonedImportsIn (folder))
                continue;
            const auto name = folder.getFileName();
            const juce::ScopedLock sl (contentLock);
            const bool recorded = reservedPackFolders.count (name) != 0
                || std::any_of (packs.begin(), packs.end(), [&name] (const auto& p) { return p->storedName == name; });
            // The folder belongs to a pack in the list or to a running import, so only the hidden
            // folders inside it go. Without a record, the whole sample folder goes together with
            // the preset folder of the same name.
            if (recorded)
            {
                for (const auto& incoming : juce::RangedDirectoryIterator (folder, false, incomingFolderName + "*",
                                                                           juce::File::findDirectories))
                    orphans.push_back (incoming.getFile());
            }
            else
            {
                orphans.push_back (folder);
                // The preset folder's path is built from a directory name found on disk, so it is
                // checked before it is marked for deletion.
                if (BWFileNames::isLegalSingleName (name)
                    && importedFolder.getChildFile (name).isAChildOf (importedFolder))
                    orphans.push_back (importedFolder.getChildFile (name));
            }
        }
    }

    // The factory install stages its content beside the live folders.
    const auto factoryStaging = sampleManager.getFactorySamplesFolder().getSiblingFile (factoryStagingSamplesName);
    // The hidden folder and its lock lie in the staged samples only, so these decide for the
    // staged presets too.
    if (factoryStaging.isDirectory() && onlyAbandonedImportsIn (factoryStaging))
    {
        orphans.push_back (factoryStaging);
        orphans.push_back (factoryFolder.getSiblingFile (factoryStagingPresetsName));
    }

    for (const auto& f : orphans)
        f.deleteRecursively();
}

void BWPresetManager::releasePackReservation (const juce::String& packName, const juce::String& folder)
{
    const juce::ScopedLock sl (contentLock);
    reservedPackNames.erase (packName);
    reservedPackFolders.erase (folder);
}

void BWPresetManager::finishPackImport (std::unique_ptr<Pack> pack)
{
    const ContentEdit edit (*this);
    {
        const juce::ScopedLock sl (contentLock);
        // Keeps the list sorted by name without regard to case, which requires that it was sorted
        // before: "beta" goes between "Alpha" and "Delta" at index 1. Equal names are placed after
        // the ones already there.
        const auto pos = std::upper_bound (packs.begin(), packs.end(), pack, [] (const auto& a, const auto& b) {
            return a->name.compareIgnoreCase (b->name) < 0;
        });
        // Taken before the insertion, which invalidates the iterator.
        const auto index = (int16_t) (pos - packs.begin());
        packs.insert (pos, std::move (pack));
        // Points the browser at the new pack, within the same lock so that its index matches the
        // list.
        browserFolder = FolderId_Pack;
        browserPackIndex = index;
    }
    // Saving and the listener calls come after the lock is released, so a listener may call back
    // into the manager without it being held.
    saveContent();
    listeners.call ([] (Listener& l) { l.packsUpdated(); });
    listeners.call ([] (Listener& l) { l.browserContentChanged(); });
}

// True only means that the job was queued; how the import went is told through the listeners and
// popups.
bool BWPresetManager::importPack (const juce::URL& packUrl, const juce::String& jobName, const juce::String& kind)
{
    context.workerPool()->addJob (new ImportPackJob (*this, packUrl, jobName, kind, &importProgress), true);
    return true;
}

void BWPresetManager::cancelPackImports()
{
    zib::ThreadPool::JobSelectorByName selector (importJobPrefix);
    context.workerPool()->removeAllJobs (true, 0, &selector);
}

//==============================================================================
// The factory soundset: downloaded to a file, checked, installed into staging
// folders, and only then put in the place of the old factory content.
class BWPresetManager::ImportFactoryJob final : public BWPresetManager::ImportPackJob
{
public:
    // The base class gets an empty address, since install passes the downloaded file to
    // importArchive itself.
    ImportFactoryJob (BWPresetManager& m, double* progressValue)
        : ImportPackJob (m, {}, "factory", "factory", progressValue),
          downloadFile (
              appDataFolder.getChildFile (packConstants::factorySoundsetName + "." + packConstants::packExtension))
    {
    }

    // Replaces the base class's sequence: the download fills the bar to 0.8, and the import phases
    // share what remains.
    JobStatus runJob() override
    {
        setProgress (0.0);
        zib::DownloadOptions options;
        options.progress = [this] (juce::int64 done, juce::int64 total) {
            // A server may not announce a size; the bar then stays where it is. Half of the bytes
            // gives 0.4.
            if (total > 0)
                setProgress (0.8 * (double) done / (double) total);
        };
        // A cancel reaches a download that waits for its server within moments.
        options.shouldStop = [this] { return shouldExit(); };
        options.isAllowed = packConstants::isAllowedDownloadAddress;

        const auto result = zib::downloadToFile (packConstants::getFactorySoundsetUrl(), downloadFile, options);
        if (! result.ok)
        {
            DBG ("factory download: " + result.error);
            // A cancel was answered by whoever asked for it; a failure is told here, once.
            if (! result.cancelled && ! shouldExit())
                presets.cancelFactoryImport (false);
            return jobHasFinished;
        }
        setProgress (0.8);

        const auto installed = install();
        // The download is removed whatever the outcome, so a later attempt fetches it again.
        downloadFile.deleteFile();
        if (installed == Outcome::imported)
        {
            // importPreset leaves factory presets out of the index, so they become visible through
            // this scan, once the staged folders are in place.
            presets.scanFactoryPresets();
            setProgress (1.0);
            presets.postFactoryImportFinished (true);
        }
        else if (installed == Outcome::failed)
        {
            presets.context.userNotifier().addPopupMessage (BWPopupType::packImportFailed);
            presets.cancelFactoryImport (false);
        }
        return jobHasFinished;
    }

private:
    // Leftovers of an earlier run are cleared before staging starts, as they would mix with the
    // new content. The live folders are not touched until the whole archive is staged and the
    // empty preset has been written.
    Outcome install()
    {
        const auto samplesFinal = presets.sampleManager.getFactorySamplesFolder();
        Staging staging;
        // Staged beside the live folder, so putting it in place is a rename next door rather than
        // a copy.
        staging.presets = presets.factoryFolder.getSiblingFile (factoryStagingPresetsName);
        staging.samples = samplesFinal.getSiblingFile (factoryStagingSamplesName);
        staging.finalSamples = samplesFinal;
        for (const auto& f : { staging.presets, staging.samples })
            f.deleteRecursively();

        auto outcome = importArchive (juce::URL (downloadFile), &staging);
        if (outcome == Outcome::imported)
        {
            // The preset of the initial kit, which every factory folder holds.
            const auto empty =
                staging.presets.getChildFile (packConstants::emptyPresetName + packConstants::presetExtension);
            if (! presets.writePresetFile (empty, presets.emptyPresetData))
            {
                presets.context.userNotifier().addPopupMessage (BWPopupType::presetSystemFailed);
                outcome = Outcome::refused;
            }
            else if (! swapIn (staging.presets, presets.factoryFolder) || ! swapIn (staging.samples, samplesFinal))
            {
                outcome = Outcome::failed;
            }
        }
        // An import that failed by itself has already been rolled back; the call matters for
        // failures after it, because a successful factory import keeps its rollback list.
        if (outcome != Outcome::imported)
            rollBack (outcome);
        for (const auto& f : { staging.presets, staging.samples })
            f.deleteRecursively();
        return outcome;
    }

    // Puts a staged folder in the place of the live one: the old one moves
    // aside, the new one in, and only then is the old one deleted.
    static bool swapIn (const juce::File& staged, const juce::File& live)
    {
        // For a live folder "Factory" the old content waits in ".Factory old".
        const auto aside = live.getSiblingFile ("." + live.getFileName() + " old");
        // A folder left from an interrupted swap would stand in the way of the move below.
        aside.deleteRecursively();
        // On a first install there is no live folder and nothing to move aside.
        if (live.exists() && ! live.moveFileTo (aside))
            return false;
        if (! staged.moveFileTo (live))
        {
            // Brings the old content back, so a failed move does not leave the library without
            // this folder.
            aside.moveFileTo (live);
            return false;
        }
        aside.deleteRecursively();
        return true;
    }

    juce::File downloadFile;
};

void BWPresetManager::importFactory (double* progressValue)
{
    // Without a progress value from the caller, the manager's own is used, which is shared with
    // ordinary imports.
    context.workerPool()->addJob (
        new ImportFactoryJob (*this, progressValue != nullptr ? progressValue : &importProgress), true);
}

// Calls the listeners on the calling thread, which is a pool thread when an import job announces
// itself; notifyImportEnded does the same.
void BWPresetManager::notifyImportStarted()
{
    listeners.call ([] (Listener& l) { l.importStarted(); });
}

void BWPresetManager::notifyImportEnded()
{
    listeners.call ([] (Listener& l) { l.importEnded(); });
}

void BWPresetManager::postFactoryImportFinished (bool success)
{
    // Posted even from the message thread: the skip button that cancels the download
    // must not see its panel change under its own click.
    juce::MessageManager::callAsync ([self = weakThis, success] {
        // The manager may have been destroyed before the message is delivered; the weak reference
        // then gives null and nothing is called.
        if (auto* presets = self.get())
            presets->listeners.call ([success] (Listener& l) { l.factoryImportFinished (success); });
    });
}

// Serves both endings without success: the user's cancel, which stops the job and drops the wish
// to download, and a failure reported by the job, which shows a popup. Both reset the progress and
// post the finish.
void BWPresetManager::cancelFactoryImport (bool byUser)
{
    if (byUser)
    {
        // The job sees the request at its next block or preset and rolls back on
        // its own; nobody waits for it here.
        zib::ThreadPool::JobSelectorByName selector (factoryJobName);
        context.workerPool()->removeAllJobs (true, 0, &selector);
        {
            const juce::ScopedLock sl (contentLock);
            shouldDownloadFactory = false;
        }
        // Called after the lock is released, so the flag is saved without holding up other
        // threads.
        saveContent();
    }
    else
    {
        context.userNotifier().addPopupMessage (BWPopupType::factoryDownloadFailed);
    }

    std::atomic_ref<double> (importProgress).store (0.0, std::memory_order_relaxed);
    postFactoryImportFinished (false);
}
