#include "library/BWPresetManager.h"

#include "foundation/BWFileNames.h"
#include "foundation/BWLibraryConstants.h"
#include "foundation/BWStateIds.h"
#include "foundation/BWUserNotifier.h"
#include "foundation/zib_File.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_SafeFile.h"
#include "foundation/zib_ThreadPool.h"
#include "foundation/zib_TreeReader.h"
#include "foundation/zib_Writer.h"
#include "library/BWLibraryContext.h"
#include "library/BWSampleManager.h"
#include "model/BWPatternComplexity.h"
#include "model/BWTrack.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_set>

using namespace zib::literals;

namespace
{
constexpr size_t maxCachedSelections = 100;
constexpr size_t fewCandidatesBelow = 4;
constexpr size_t enoughCandidates = 6;
constexpr int historyTries = 10;
constexpr int maxChosenGenres = 3;
// A preset holds eight tracks and their effects; anything far larger is no preset.
constexpr int64_t maxPresetFileBytes = 64 * 1024 * 1024;
constexpr int64_t maxLibraryFileBytes = 256 * 1024 * 1024;
// A pack picture is stored at 200 x 200; a file far larger is no picture of ours.
constexpr int64_t maxPictureFileBytes = 32 * 1024 * 1024;
// How long a rescan waits for index writes queued before it, and how often a
// background rescan that edits overtook is read again.
constexpr int contentWriteWaitMs = 2000;
constexpr int maxRescanRetries = 8;

namespace ids
{
constexpr uint32_t genreTags = BWStateIds::instance::genreTags;
constexpr uint32_t complexity = BWStateIds::instance::presetComplexity;
constexpr uint32_t sample = BWStateIds::track::sample;
constexpr uint32_t stateVersion = BWStateIds::instance::stateVersion;
constexpr uint32_t shouldDownloadFactory = "shouldDownloadFactory"_id;
constexpr uint32_t favorite = "favorite"_id;
constexpr uint32_t smart = "smart"_id;
constexpr uint32_t packs = "packs"_id;
constexpr uint32_t name = "name"_id;
constexpr uint32_t author = "author"_id;
constexpr uint32_t description = "description"_id;
constexpr uint32_t image = "image"_id;
constexpr uint32_t presets = "presets"_id;
} // namespace ids

using BWStateIds::trackElement;

juce::File presetsRoot() { return appDataFolder.getChildFile ("Presets"); }

// Genre bytes from a file: anything beyond the genre table means no genre.
BWPresetManager::Tags checkedTags (BWPresetManager::Tags t)
{
    for (auto& g : t)
        if (g >= numGenres)
            g = 0;
    return t;
}

// The child of a folder whose name matches ignoring case, for file systems that
// tell letter case apart: a name the user typed in another case is the same preset.
juce::File findCaseVariant (const juce::File& parent, const juce::String& childName, bool wantFolder)
{
    if (! parent.isDirectory())
        return {};
    for (const auto& entry : juce::RangedDirectoryIterator (
             parent, false, "*", wantFolder ? juce::File::findDirectories : juce::File::findFiles))
        if (entry.getFile().getFileName().equalsIgnoreCase (childName))
            return entry.getFile();
    return {};
}

bool isPackPresetId (const juce::String& id) { return id.startsWithChar ('I'); }
} // namespace

//==============================================================================
// The index file is written by one job at a time from the newest snapshot.
struct BWPresetManager::ContentWriter
{
    std::mutex mutex;
    std::condition_variable idle;
    std::optional<std::pair<juce::File, LibrarySnapshot>> pending;
    bool running = false;

    void run()
    {
        for (;;)
        {
            std::pair<juce::File, LibrarySnapshot> job;
            {
                std::unique_lock<std::mutex> sl (mutex);
                if (! pending.has_value())
                {
                    running = false;
                    idle.notify_all();
                    return;
                }
                job = std::move (*pending);
                pending.reset();
            }
            writeLibraryFile (job.first, job.second);
        }
    }

    bool waitUntilIdle (int timeoutMs)
    {
        std::unique_lock<std::mutex> sl (mutex);
        return idle.wait_for (sl, std::chrono::milliseconds (timeoutMs),
                              [this] { return ! running && ! pending.has_value(); });
    }
};

//==============================================================================
BWPresetManager::BWPresetManager (BWLibraryContext& c, BWSampleManager& samples)
    : currentPresetId ("F" + packConstants::emptyPresetName), context (c), sampleManager (samples),
      contentWriter (std::make_shared<ContentWriter>())
{
    weakThis = this;
    const auto root = presetsRoot();
    factoryFolder = root.getChildFile ("Factory");
    userFolder = root.getChildFile ("User");
    importedFolder = root.getChildFile ("Imported");
    imageCacheFolder = root.getChildFile ("ImageCache");
    libraryFile = root.getChildFile ("library.bwx");

    for (const auto& folder : { factoryFolder, userFolder, imageCacheFolder, importedFolder })
    {
        if (! folder.createDirectory().wasOk())
        {
            context.userNotifier().addPopupMessage (BWPopupType::presetSystemFailed);
            break;
        }
    }

    // Leftovers of writers and imports that were killed; several programs share
    // these folders, so only what a process that has gone left is removed.
    zib::removeAbandonedTemporaries();
    ensureEmptyPreset();
    updateContent();
    removeAbandonedImports();
}

BWPresetManager::~BWPresetManager() = default;

//==============================================================================
juce::String BWPresetManager::getPresetNameFromId (const juce::String& id)
{
    if (isPackPresetId (id))
    {
        const auto slash = id.lastIndexOfChar ('/');
        return slash < 0 ? id : id.substring (slash + 1);
    }
    return id.substring (1);
}

juce::File BWPresetManager::getPresetFile (const juce::String& id) const
{
    if (id.isEmpty())
        return {};

    const auto rest = id.substring (1);
    juce::File folder, root;
    juce::String name;

    if (isPackPresetId (id))
    {
        const auto slash = rest.indexOfChar ('/');
        if (slash < 0)
            return {};
        const auto packFolder = rest.substring (0, slash);
        name = rest.substring (slash + 1);
        if (! BWFileNames::isLegalSingleName (packFolder))
            return {};
        root = importedFolder;
        folder = importedFolder.getChildFile (packFolder);
        if (! folder.isDirectory())
            if (auto variant = findCaseVariant (importedFolder, packFolder, true); variant != juce::File())
                folder = variant;
    }
    else
    {
        name = rest;
        root = folder = id.startsWithChar ('F') ? factoryFolder : userFolder;
    }

    if (! BWFileNames::isLegalSingleName (name))
        return {};

    auto file = folder.getChildFile (name + packConstants::presetExtension);
    if (! file.exists())
        if (auto variant = findCaseVariant (folder, file.getFileName(), false); variant != juce::File())
            file = variant;

    if (! file.isAChildOf (root))
        return {};
    return file;
}

juce::String BWPresetManager::canonicalId (const juce::String& id) const
{
    const auto file = getPresetFile (id);
    if (file == juce::File() || ! file.exists())
        return id;
    const auto name = file.getFileNameWithoutExtension();
    if (isPackPresetId (id))
        return "I" + file.getParentDirectory().getFileName() + "/" + name;
    return id.substring (0, 1) + name;
}

int16_t BWPresetManager::getPackIndexForPreset (const juce::String& id) const
{
    if (! isPackPresetId (id))
        return -1;
    const auto rest = id.substring (1);
    const auto slash = rest.indexOfChar ('/');
    const auto packName = slash < 0 ? rest : rest.substring (0, slash);

    const juce::ScopedLock sl (contentLock);
    for (size_t i = 0; i < packs.size() && i < 32768; ++i)
        if (packs[i]->storedName == packName)
            return (int16_t) i;
    return -1;
}

//==============================================================================
std::optional<juce::MemoryBlock> BWPresetManager::readWholeFile (const juce::File& file, int64_t maxBytes)
{
    // Regular files only, and only as much as is read: a FIFO or a device in a
    // preset's or the index's place is never waited on or read without end.
    return zib::readRegularFile (file, maxBytes);
}

std::optional<juce::MemoryBlock> BWPresetManager::readPresetBytes (const juce::String& id) const
{
    return readWholeFile (getPresetFile (id), maxPresetFileBytes);
}

void BWPresetManager::rememberPackPicture (const juce::File& file, const juce::Image& image)
{
    const auto stamp = zib::stampOf (file);
    const juce::ScopedLock sl (contentLock);
    pictureCache[file.getFullPathName()] = { stamp, image };
}

std::optional<BWPresetManager::PresetDetails> BWPresetManager::readDetailsOf (const juce::File& file)
{
    try
    {
        if (auto data = readWholeFile (file, maxPresetFileBytes))
            return readPresetDetails (*data);
    }
    catch (const std::exception&)
    {
    }
    return std::nullopt;
}

bool BWPresetManager::fileScannedPreset (const juce::String& id, IndexedFile file,
                                         const std::optional<PresetDetails>& details)
{
    unindexPreset (id);
    if (details)
    {
        indexPreset (id, details->complexity, details->tags);
        indexedFiles[id] = std::move (file);
        return true;
    }
    // Left out of the index rather than filed under another preset's values;
    // told once per file and session, not at every rescan.
    if (reportedDamagedPresets.insert (file.path).second)
        context.userNotifier().addPopupMessage (BWPopupType::presetLoadFailed, getPresetNameFromId (id));
    return false;
}

bool BWPresetManager::reindexFromFile (const juce::String& id, const juce::File& file)
{
    const ContentEdit edit (*this);
    const juce::ScopedLock sl (contentLock);
    IndexedFile now { file.getFullPathName(), zib::stampOf (file) };
    if (auto known = indexedFiles.find (id);
        known != indexedFiles.end() && known->second.stamp == now.stamp && known->second.path == now.path)
        return true;
    return fileScannedPreset (id, std::move (now), readDetailsOf (file));
}

BWPresetManager::PresetDetails BWPresetManager::readPresetDetails (const juce::MemoryBlock& data)
{
    juce::MemoryInputStream in (data, false);
    zib::Reader reader (in);
    PresetDetails d;
    d.hasTags = reader.tryReadTrivial (ids::genreTags, d.tags);
    d.tags = checkedTags (d.tags);
    d.complexity = (uint8_t) std::min<int> (reader.readUInt8OrDefault (ids::complexity, 5), 5);
    for (int t = 0; t < 8; ++t)
    {
        auto track = reader.getChild (trackElement (t));
        d.samplePaths[(size_t) t] = track.readString (ids::sample, juce::String());
    }
    return d;
}

//==============================================================================
void BWPresetManager::ensureEmptyPreset()
{
    const auto id = "F" + packConstants::emptyPresetName;
    const auto data = createPresetData ({ 0, 0, 0 });
    emptyPresetData = data;
    const auto file = factoryFolder.getChildFile (packConstants::emptyPresetName + packConstants::presetExtension);

    // Every instance builds the same state, so the file is only written when it
    // is missing or differs; instances starting together do not rewrite it.
    const auto existing = readWholeFile (file, (int64_t) data.getSize());
    if (! existing || *existing != data)
    {
        if (! writePresetFile (file, data))
        {
            context.userNotifier().addPopupMessage (BWPopupType::presetSystemFailed);
            return;
        }
    }

    const juce::ScopedLock sl (contentLock);
    factoryPresets.insert (id);
}

bool BWPresetManager::writePresetFile (const juce::File& file, const juce::MemoryBlock& data) const
{
    if (file == juce::File() || file.isDirectory())
        return false;
    return zib::writeFileSafely (file, data.getData(), data.getSize());
}

juce::MemoryBlock BWPresetManager::createPresetData (const Tags& genreTags)
{
    std::array<uint8_t, 8> scores {};
    for (int t = 0; t < 8; ++t)
    {
        if (auto* track = context.trackAt (t))
        {
            const juce::ScopedLock sl (track->lock);
            scores[(size_t) t] = computePatternComplexity (track->steps.data(), track->range);
        }
    }

    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        auto root = zib::Writer::startStream (out);
        root.writeTrivial (ids::genreTags, genreTags);
        root.writeUInt8 (ids::complexity, computePresetComplexity (scores));
        context.saveState (root, true);
        root.endElement();
    }
    return block;
}

//==============================================================================
namespace
{
// A folder's entries by name, and the first of each name's letter-case forms
// (in listing order, as a search of the folder finds it), so that ids resolve
// to files without a stat of their own.
struct Listing
{
    juce::String path;
    std::vector<zib::FolderEntry> entries;
    std::unordered_map<juce::String, size_t> byName;
    // Made on the first name not found as it is spelt.
    mutable std::optional<std::unordered_map<juce::String, size_t>> fileByLowerName, folderByLowerName;

    Listing() = default;
    explicit Listing (const juce::File& folder)
        : path (folder.getFullPathName()), entries (zib::listFolder (folder, true))
    {
        byName.reserve (entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            byName.emplace (entries[i].name, i);
    }

    const zib::FolderEntry* exact (const juce::String& name) const
    {
        const auto it = byName.find (name);
        return it == byName.end() ? nullptr : &entries[it->second];
    }

    // The first folder or non-folder whose name differs from this one only in case.
    const zib::FolderEntry* variant (const juce::String& name, bool wantFolder) const
    {
        auto& variants = wantFolder ? folderByLowerName : fileByLowerName;
        if (! variants)
        {
            variants.emplace();
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].stamp.isFolder == wantFolder)
                    variants->emplace (entries[i].name.toLowerCase(), i);
        }
        const auto it = variants->find (name.toLowerCase());
        return it == variants->end() ? nullptr : &entries[it->second];
    }

    juce::String pathOf (const juce::String& name) const { return path + "/" + name; }
};
} // namespace

struct BWPresetManager::ScanInput
{
    juce::File libraryFile, userFolder, factoryFolder, importedFolder, imageCacheFolder;
    bool library = true, user = true, factory = true;
    // What the index knew: its own map while the content lock is held
    // throughout, else (null) the copy.
    const std::unordered_map<juce::String, IndexedFile>* known = nullptr;
    std::unordered_map<juce::String, IndexedFile> knownCopy;
    std::map<juce::String, CachedPicture> pictures;
    uint64_t edits = 0;
};

struct BWPresetManager::ScannedPreset
{
    juce::String id;
    IndexedFile file;
    // None when it could not be read.
    std::optional<PresetDetails> details;
};

struct BWPresetManager::ScanResult
{
    uint64_t edits = 0;
    bool complete = false;
    bool libraryWritesDone = true;
    // Each collection the index file replaces, as far as its reading got.
    std::optional<bool> shouldDownloadFactory;
    std::optional<IdSet> favorites, smart;
    std::optional<std::vector<std::unique_ptr<Pack>>> packs;
    std::optional<IdSet> userPresets, factoryPresets;
    // The files that changed since they were filed, in the order they were
    // found: the packs' presets, then User, then Factory.
    std::vector<ScannedPreset> presets;
    std::map<juce::String, CachedPicture> pictures;
};

BWPresetManager::ScanInput BWPresetManager::takeScanInput (bool copyKnown) const
{
    const juce::ScopedLock sl (contentLock);
    ScanInput in;
    in.libraryFile = libraryFile;
    in.userFolder = userFolder;
    in.factoryFolder = factoryFolder;
    in.importedFolder = importedFolder;
    in.imageCacheFolder = imageCacheFolder;
    if (copyKnown)
        in.knownCopy = indexedFiles;
    else
        in.known = &indexedFiles;
    in.pictures = pictureCache;
    in.edits = contentEdits.load();
    return in;
}

BWPresetManager::ScanResult BWPresetManager::scanDisk (const ScanInput& in)
{
    ScanResult r;
    r.edits = in.edits;
    r.complete = in.library && in.user && in.factory;

    // One listing (one stat per entry) of each folder a preset can live in.
    const Listing userListing (in.userFolder), factoryListing (in.factoryFolder);
    std::optional<Listing> importedListing;
    std::map<juce::String, Listing> packListings;

    const auto& knownFiles = in.known != nullptr ? *in.known : in.knownCopy;
    // Only files that changed since they were filed are read. An id met twice
    // (a user preset in a pack) is filed twice the same way.
    const auto consider = [&] (const juce::String& id, juce::String path, const zib::FileStamp& stamp) {
        if (const auto known = knownFiles.find (id);
            known != knownFiles.end() && known->second.stamp == stamp && known->second.path == path)
            return;
        ScannedPreset p { id, { std::move (path), stamp }, std::nullopt };
        if (stamp.isRegular)
            p.details = readDetailsOf (juce::File (p.file.path));
        r.presets.push_back (std::move (p));
    };

    // What getPresetFile and an existence check give, from the listings: the
    // file's path and stamp, none when it is missing or a folder.
    const auto findPresetFile = [&] (const juce::String& id) -> std::optional<std::pair<juce::String, zib::FileStamp>> {
        if (id.isEmpty())
            return std::nullopt;
        const auto rest = id.substring (1);
        const Listing* listing = nullptr;
        juce::String name;
        if (isPackPresetId (id))
        {
            const auto slash = rest.indexOfChar ('/');
            if (slash < 0)
                return std::nullopt;
            auto packFolder = rest.substring (0, slash);
            name = rest.substring (slash + 1);
            if (! BWFileNames::isLegalSingleName (packFolder))
                return std::nullopt;
            auto it = packListings.find (packFolder);
            if (it == packListings.end())
            {
                if (! importedListing)
                    importedListing.emplace (in.importedFolder);
                auto folderName = packFolder;
                if (const auto* e = importedListing->exact (packFolder); e == nullptr || ! e->stamp.isFolder)
                    if (const auto* v = importedListing->variant (packFolder, true))
                        folderName = v->name;
                it = packListings.emplace (packFolder, Listing (in.importedFolder.getChildFile (folderName))).first;
            }
            listing = &it->second;
        }
        else
        {
            name = rest;
            listing = id.startsWithChar ('F') ? &factoryListing : &userListing;
        }
        if (! BWFileNames::isLegalSingleName (name))
            return std::nullopt;
        const auto fileName = name + packConstants::presetExtension;
        const auto* e = listing->exact (fileName);
        if (e == nullptr)
            e = listing->variant (fileName, false);
        if (e == nullptr || e->stamp.isFolder)
            return std::nullopt;
        return std::make_pair (listing->pathOf (e->name), e->stamp);
    };

    if (in.library)
        if (auto data = readWholeFile (in.libraryFile, maxLibraryFileBytes))
        {
            try
            {
                juce::MemoryInputStream stream (*data, false);
                zib::Reader reader (stream);
                reader.readUInt8 (ids::stateVersion);
                if (reader.findElement (ids::shouldDownloadFactory).has_value())
                    r.shouldDownloadFactory = reader.readBool (ids::shouldDownloadFactory);

                // The writer lists each set in its order: appended at the end, each
                // insert costs one comparison.
                const auto readIds = [&reader] (uint32_t element, std::optional<IdSet>& target) {
                    target.emplace();
                    reader.readStringList (element, [&target] (uint64_t, const juce::String& id) {
                        if (id.isNotEmpty())
                            target->insert (target->end(), id);
                    });
                };
                readIds (ids::favorite, r.favorites);
                readIds (ids::smart, r.smart);

                r.packs.emplace();
                auto& packs = *r.packs;
                reader.readRecordArray (ids::packs, [&] (uint64_t, const zib::Reader::RecordFields& f) {
                    auto pack = std::make_unique<Pack>();
                    pack->name = BWFileNames::capNameBytes (f.readString (ids::name));
                    if (pack->name.isEmpty())
                        return;
                    pack->author = f.readString (ids::author);
                    pack->description = f.readString (ids::description);
                    pack->storedName = pack->name;
                    pack->image.first = f.readString (ids::image);

                    const auto imageFile = BWFileNames::isLegalSingleName (pack->image.first)
                        ? in.imageCacheFolder.getChildFile (pack->image.first + ".png")
                        : juce::File();
                    const auto imageStamp = imageFile != juce::File() ? zib::stampOf (imageFile) : zib::FileStamp();
                    if (imageStamp.exists && ! imageStamp.isFolder)
                    {
                        const auto path = imageFile.getFullPathName();
                        if (auto it = r.pictures.find (path); it != r.pictures.end() && it->second.stamp == imageStamp)
                            pack->image.second = it->second.image;
                        else if (auto old = in.pictures.find (path);
                                 old != in.pictures.end() && old->second.stamp == imageStamp)
                            pack->image.second = old->second.image;
                        else
                        {
                            // Its size is checked from the header first: a picture too large
                            // to decode leaves the pack without one, and is not looked at again.
                            pack->image.second = zib::loadPicture (imageFile, maxPictureFileBytes);
                            r.pictures[path] = { imageStamp, pack->image.second };
                        }
                    }
                    else
                        pack->image.first.clear();

                    for (const auto& id : f.readStringArray (ids::presets))
                        if (id.isNotEmpty())
                            pack->presets.insert (pack->presets.end(), id);

                    for (auto it = pack->presets.begin(); it != pack->presets.end();)
                    {
                        const auto found = findPresetFile (*it);
                        if (! found)
                        {
                            it = pack->presets.erase (it);
                            continue;
                        }
                        consider (*it, found->first, found->second);
                        ++it;
                    }

                    if (pack->presets.empty())
                        return;

                    // The folder the pack's presets were imported into; a pack that holds
                    // only user presets has none yet and gets the legal form of its name.
                    pack->storedName = storedNameFromIds (pack->presets);
                    if (pack->storedName.isEmpty())
                        pack->storedName = BWFileNames::makeLegalSingleName (pack->name);

                    const auto pos =
                        std::upper_bound (packs.begin(), packs.end(), pack, [] (const auto& a, const auto& b) {
                            return a->name.compareIgnoreCase (b->name) < 0;
                        });
                    packs.insert (pos, std::move (pack));
                });
            }
            catch (const std::exception&)
            {
                // Damage ends the reading; what was read stays, the rest keeps its contents.
            }
        }

    const auto scanFolder = [&] (const Listing& listing, const juce::String& prefix, std::optional<IdSet>& target) {
        target.emplace();
        for (const auto& e : listing.entries)
        {
            // Hidden files are temporary files of writes in progress; a FIFO, a
            // device or a link to one is no preset, and is never opened.
            if (e.name.startsWithChar ('.') || ! e.stamp.isRegular
                || ! e.name.endsWith (packConstants::presetExtension))
                continue;
            const auto name = e.name.dropLastCharacters (packConstants::presetExtension.length());
            if (! BWFileNames::isLegalSingleName (name))
                continue;
            const auto id = prefix + name;
            target->insert (id);
            consider (id, listing.pathOf (e.name), e.stamp);
        }
    };
    if (in.user)
        scanFolder (userListing, "U", r.userPresets);
    if (in.factory)
        scanFolder (factoryListing, "F", r.factoryPresets);
    return r;
}

void BWPresetManager::applyScan (ScanResult& r)
{
    const ContentEdit edit (*this);
    const juce::ScopedLock sl (contentLock);
    const auto oldGenres = genreMap;

    if (r.shouldDownloadFactory)
        shouldDownloadFactory = *r.shouldDownloadFactory;
    if (r.favorites)
        favoritePresets = std::move (*r.favorites);
    if (r.smart)
        smartPresets = std::move (*r.smart);
    if (r.packs)
        packs = std::move (*r.packs);
    if (r.userPresets)
        userPresets = std::move (*r.userPresets);
    if (r.factoryPresets)
        factoryPresets = std::move (*r.factoryPresets);
    for (auto& [path, picture] : r.pictures)
        pictureCache[path] = std::move (picture);

    // The index is as the scan found it (the content lock was held, or no edit
    // ran since): only the changed files are filed again.
    for (auto& p : r.presets)
        fileScannedPreset (p.id, std::move (p.file), p.details);

    if (! r.complete)
        return;

    // Presets whose files went away since the last scan leave the index.
    // One hashed set of every present id, instead of a lookup in each pack's
    // ordered set per preset.
    std::unordered_set<juce::String> present;
    present.reserve (presetTags.size());
    present.insert (factoryPresets.begin(), factoryPresets.end());
    present.insert (userPresets.begin(), userPresets.end());
    for (const auto& pack : packs)
        present.insert (pack->presets.begin(), pack->presets.end());
    std::vector<juce::String> gone;
    for (const auto& [id, tags] : presetTags)
    {
        juce::ignoreUnused (tags);
        if (present.count (id) == 0)
            gone.push_back (id);
    }
    for (const auto& id : gone)
        unindexPreset (id);

    // The genre map holds the index's genres; a genre chosen before stays chosen.
    std::map<uint8_t, bool> fresh;
    for (const auto& level : complexityIndex)
        for (const auto& entry : level.second)
            fresh.emplace (entry.first, false);
    for (auto& [genre, chosen] : fresh)
        if (auto it = oldGenres.find (genre); it != oldGenres.end())
            chosen = it->second;
    genreMap = std::move (fresh);

    if (genreMap != oldGenres)
        listeners.call ([] (Listener& l) { l.contentUpdated(); });
}

void BWPresetManager::updateContent()
{
    // The index file is read once the writes queued before are on disk.
    contentWriter->waitUntilIdle (contentWriteWaitMs);
    const juce::ScopedLock sl (contentLock);
    auto result = scanDisk (takeScanInput (false));
    applyScan (result);
}

void BWPresetManager::scanUserPresets()
{
    const juce::ScopedLock sl (contentLock);
    auto in = takeScanInput (false);
    in.library = in.factory = false;
    auto result = scanDisk (in);
    applyScan (result);
}

void BWPresetManager::scanFactoryPresets()
{
    const juce::ScopedLock sl (contentLock);
    auto in = takeScanInput (false);
    in.library = in.user = false;
    auto result = scanDisk (in);
    applyScan (result);
}

void BWPresetManager::updateContentInBackground()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (rescanRunning)
    {
        rescanWanted = true;
        return;
    }
    rescanRunning = true;
    rescanWanted = false;

    auto input = std::make_shared<const ScanInput> (takeScanInput (true));
    context.workerPool()->addJob ([input, writer = contentWriter, weak = weakThis] {
        const bool written = writer->waitUntilIdle (contentWriteWaitMs);
        auto result = std::make_shared<ScanResult> (scanDisk (*input));
        result->libraryWritesDone = written;
        juce::MessageManager::callAsync ([weak, result] {
            if (auto* self = weak.get())
                self->finishBackgroundRescan (result);
        });
    });
}

void BWPresetManager::finishBackgroundRescan (std::shared_ptr<ScanResult> result)
{
    bool applied = false;
    {
        // An edit that ran or still runs since the disk was read may be missing
        // from what was read: that result is dropped and the disk read again.
        const juce::ScopedLock sl (contentLock);
        if (result->libraryWritesDone && editsRunning.load() == 0 && contentEdits.load() == result->edits)
        {
            applyScan (*result);
            applied = true;
        }
    }
    rescanRunning = false;
    if (applied)
    {
        rescanRetries = 0;
        listeners.call ([] (Listener& l) { l.libraryRescanned(); });
    }
    else if (++rescanRetries <= maxRescanRetries)
        rescanWanted = true;
    else
        rescanRetries = 0; // the edits themselves keep the index current meanwhile

    if (rescanWanted)
        updateContentInBackground();
}

//==============================================================================
std::vector<uint8_t> BWPresetManager::genresOf (const Tags& t)
{
    std::vector<uint8_t> genres;
    bool anyTag = false;
    for (size_t i = 0; i < 3; ++i)
    {
        if (t[i] == 255)
            continue;
        if (t[i] != 0)
        {
            anyTag = true;
            if (std::find (genres.begin(), genres.end(), t[i]) == genres.end())
                genres.push_back (t[i]);
        }
        else if (i == 2 && ! anyTag)
        {
            genres.push_back (0);
        }
    }
    return genres;
}

bool BWPresetManager::sameTags (Tags a, Tags b)
{
    std::sort (a.begin(), a.end());
    std::sort (b.begin(), b.end());
    return a == b;
}

void BWPresetManager::indexPreset (const juce::String& id, int complexity, const Tags& genreTags)
{
    const ContentEdit edit (*this);
    if (id.isEmpty())
        return;

    const juce::ScopedLock sl (contentLock);
    indexedFiles.erase (id);
    // The browser's tag filter reads these instead of the files.
    presetTags[id] = genreTags;
    if (complexity == 0)
        return;

    auto& level = complexityIndex[complexity];
    for (auto g : genresOf (genreTags))
    {
        if (level[g].insert (id).second)
            indexPlaces[id].emplace_back (complexity, g);
        genreMap.emplace (g, false);
    }
    if (level.empty())
        complexityIndex.erase (complexity);

    selectionCache.clear();
}

void BWPresetManager::eraseFromIndex (const juce::String& id, int complexity, uint8_t g)
{
    auto levelIt = complexityIndex.find (complexity);
    if (levelIt == complexityIndex.end())
        return;
    auto& sets = levelIt->second;
    auto it = sets.find (g);
    if (it == sets.end() || it->second.erase (id) == 0 || ! it->second.empty())
        return;
    sets.erase (it);
    if (sets.empty())
        complexityIndex.erase (levelIt);
    const bool elsewhere = std::any_of (complexityIndex.begin(), complexityIndex.end(),
                                        [g] (const auto& level) { return level.second.count (g) != 0; });
    if (! elsewhere)
        genreMap.erase (g);
}

void BWPresetManager::unindexPreset (const juce::String& id, int complexity, const Tags& genreTags)
{
    const ContentEdit edit (*this);
    const juce::ScopedLock sl (contentLock);
    indexedFiles.erase (id);
    presetTags.erase (id);
    if (complexity == 0 || complexityIndex.find (complexity) == complexityIndex.end())
        return;

    for (auto g : genresOf (genreTags))
    {
        auto places = indexPlaces.find (id);
        if (places == indexPlaces.end())
            break;
        auto& list = places->second;
        const auto place = std::find (list.begin(), list.end(), std::pair<int, uint8_t> (complexity, g));
        if (place == list.end())
            continue;
        list.erase (place);
        if (list.empty())
            indexPlaces.erase (places);
        eraseFromIndex (id, complexity, g);
    }

    selectionCache.clear();
}

void BWPresetManager::unindexPreset (const juce::String& id)
{
    const ContentEdit edit (*this);
    const juce::ScopedLock sl (contentLock);
    indexedFiles.erase (id);
    presetTags.erase (id);
    auto places = indexPlaces.find (id);
    if (places == indexPlaces.end())
        return;

    const auto list = std::move (places->second);
    indexPlaces.erase (places);
    for (const auto& [complexity, genre] : list)
        eraseFromIndex (id, complexity, genre);
    selectionCache.clear();
}

bool BWPresetManager::isIndexed (const juce::String& id) const
{
    const juce::ScopedLock sl (contentLock);
    return indexPlaces.find (id) != indexPlaces.end();
}

//==============================================================================
void BWPresetManager::setFavorite (const juce::String& id, bool marked)
{
    const ContentEdit edit (*this);
    {
        const juce::ScopedLock sl (contentLock);
        if ((favoritePresets.count (id) != 0) == marked)
            return;
        if (marked)
            favoritePresets.insert (id);
        else
            favoritePresets.erase (id);
    }
    listeners.call ([] (Listener& l) { l.favoritePresetsUpdated(); });
    saveContent (libraryFile);
}

void BWPresetManager::setSmart (const juce::String& id, bool marked)
{
    const ContentEdit edit (*this);
    {
        const juce::ScopedLock sl (contentLock);
        if ((smartPresets.count (id) != 0) == marked)
            return;
        if (marked)
            smartPresets.insert (id);
        else
            smartPresets.erase (id);
    }
    listeners.call ([] (Listener& l) { l.smartPresetsUpdated(); });
    saveContent (libraryFile);
}

BWPresetManager::LibrarySnapshot BWPresetManager::takeLibrarySnapshot() const
{
    const juce::ScopedLock sl (contentLock);
    LibrarySnapshot s;
    s.shouldDownloadFactory = shouldDownloadFactory;
    s.favorites.assign (favoritePresets.begin(), favoritePresets.end());
    s.smart.assign (smartPresets.begin(), smartPresets.end());
    for (const auto& p : packs)
        s.packs.push_back (
            { p->name, p->author, p->description, p->image.first, { p->presets.begin(), p->presets.end() } });
    return s;
}

void BWPresetManager::saveContent (const juce::File& file)
{
    const ContentEdit edit (*this);
    auto snapshot = takeLibrarySnapshot();
    const std::lock_guard<std::mutex> sl (contentWriter->mutex);
    contentWriter->pending.emplace (file, std::move (snapshot));
    if (contentWriter->running)
        return;
    contentWriter->running = true;
    context.workerPool()->addJob ([writer = contentWriter] { writer->run(); });
}

bool BWPresetManager::waitForContentWrites (int timeoutMs) const { return contentWriter->waitUntilIdle (timeoutMs); }

void BWPresetManager::writeLibraryStream (zib::Writer& root, const LibrarySnapshot& s)
{
    const auto writeIds = [&root] (uint32_t id, const std::vector<juce::String>& items) {
        size_t next = 0;
        root.writeStringList (id, [&] (juce::String& entry) -> std::tuple<bool, bool> {
            if (next >= items.size())
                return { false, false };
            entry = items[next++];
            return { true, next < items.size() };
        });
    };

    root.writeUInt8 (ids::stateVersion, 1);
    root.writeBool (ids::shouldDownloadFactory, s.shouldDownloadFactory);
    writeIds (ids::favorite, s.favorites);
    writeIds (ids::smart, s.smart);
    root.writeRecordArray (ids::packs, s.packs.size(), [&s] (uint64_t i, zib::Writer::RecordWriter& w) {
        const auto& p = s.packs[(size_t) i];
        w.writeString (ids::name, p.name);
        w.writeString (ids::author, p.author);
        w.writeString (ids::description, p.description);
        w.writeString (ids::image, p.image);
        w.writeStringArray (ids::presets, p.presets);
    });
}

bool BWPresetManager::writeLibraryFile (const juce::File& file, const LibrarySnapshot& snapshot)
{
    return zib::writeStreamToFile (file, [&snapshot] (zib::Writer& root) { writeLibraryStream (root, snapshot); })
        .wasOk();
}

//==============================================================================
bool BWPresetManager::loadPresetData (const juce::String& id, const juce::MemoryBlock& data, LoadingMode mode)
{
    try
    {
        juce::MemoryInputStream in (data, false);
        zib::Reader reader (in);

        // A preset of a newer version is refused by the load itself, which says so.
        if (reader.readUInt8OrDefault (ids::stateVersion, 0) > BWLibraryContext::stateVersion)
        {
            context.loadState (reader, true, mode);
            return false;
        }

        Tags tags {};
        const bool hasTags = reader.tryReadTrivial (ids::genreTags, tags);
        context.loadState (reader, true, mode);

        if (mode == LoadingMode_All)
        {
            currentPresetId = id;
            if (hasTags)
                currentGenreTags = checkedTags (tags);
            previewedPresetId.clear();
            previewRunning = false;
            listeners.call ([this] (Listener& l) { l.currentPresetChanged (currentPresetId); });
            listeners.call ([this] (Listener& l) { l.previewPresetChanged (previewedPresetId); });
        }
        else if (mode == LoadingMode_Preview)
        {
            previewedPresetId = id;
            previewRunning = true;
            if (! context.transport().playing)
                context.transport().setPlaying (true);
        }
        return true;
    }
    catch (const std::exception&)
    {
        context.userNotifier().addPopupMessage (BWPopupType::presetLoadFailed, getPresetNameFromId (id));
        return false;
    }
}

void BWPresetManager::loadPreset (const juce::String& id, LoadingMode mode)
{
    if (auto data = readPresetBytes (id))
        loadPresetData (id, *data, mode);
}

bool BWPresetManager::isFavorite (const juce::String& id) const
{
    const juce::ScopedLock sl (contentLock);
    return favoritePresets.count (id) != 0;
}

bool BWPresetManager::isSmart (const juce::String& id) const
{
    const juce::ScopedLock sl (contentLock);
    return smartPresets.count (id) != 0;
}

bool BWPresetManager::hasSmartPresets() const
{
    const juce::ScopedLock sl (contentLock);
    return ! smartPresets.empty();
}

bool BWPresetManager::hasPreset (const juce::String& id) const
{
    const juce::ScopedLock sl (contentLock);
    return factoryPresets.count (id) != 0 || userPresets.count (id) != 0;
}

void BWPresetManager::removePresetFromPack (int16_t packIndex, const juce::String& id)
{
    const ContentEdit edit (*this);
    const juce::ScopedLock sl (contentLock);
    if (packIndex >= 0 && packIndex < (int16_t) packs.size())
        packs[(size_t) packIndex]->presets.erase (id);
}

void BWPresetManager::setPackText (Pack& pack, juce::String Pack::*field, const juce::String& text)
{
    const ContentEdit edit (*this);
    {
        // The index writer reads the packs under this lock.
        const juce::ScopedLock sl (contentLock);
        pack.*field = text;
    }
    saveContent();
}

void BWPresetManager::loadNeighbourPreset (int delta)
{
    const auto id = getNeighbourPreset (delta);
    if (id.isEmpty())
        return;
    const BWLibraryContext::UndoStep action (context);
    loadPreset (id, LoadingMode_All);
}

bool BWPresetManager::restorePreviewSnapshot()
{
    if (transportWasStopped && context.transport().playing)
        context.transport().setPlaying (false);
    try
    {
        juce::MemoryInputStream in (previewSnapshot, false);
        zib::Reader reader (in);
        context.loadState (reader, true, LoadingMode_All);
    }
    catch (const std::exception&)
    {
        jassertfalse; // our own state always reads back
    }
    previewedPresetId.clear();
    previewRunning = false;
    return true;
}

void BWPresetManager::previewPreset (const juce::String& id)
{
    if (id == previewedPresetId)
        return;

    const bool wasPreviewing = previewedPresetId.isNotEmpty();
    std::optional<juce::MemoryBlock> data;
    if (id.isNotEmpty())
    {
        // A preset that cannot be read at all changes nothing.
        data = readPresetBytes (id);
        if (! data)
            return;
    }

    if (! wasPreviewing)
    {
        previewSnapshot.reset();
        juce::MemoryOutputStream out (previewSnapshot, false);
        auto root = zib::Writer::startStream (out);
        context.saveState (root, true);
        root.endElement();
        out.flush();
        transportWasStopped = ! context.transport().playing;
    }

    if (id.isNotEmpty())
    {
        if (! loadPresetData (id, *data, LoadingMode_Preview))
        {
            // Back to the kit as it was before the preview, whatever the load touched.
            restorePreviewSnapshot();
            if (wasPreviewing)
                listeners.call ([] (Listener& l) { l.previewPresetChanged ({}); });
            return;
        }
    }
    else
    {
        restorePreviewSnapshot();
    }

    if (previewedPresetId == id)
        listeners.call ([id] (Listener& l) { l.previewPresetChanged (id); });
}

bool BWPresetManager::preloadPreset (const juce::String& id)
{
    auto data = readPresetBytes (id);
    if (! data)
        return false;

    try
    {
        const auto d = readPresetDetails (*data);
        preloadedPresetId = id;
        preloadedGenreTags = d.tags;
        preloadedComplexity = d.complexity;
        for (size_t t = 0; t < 8; ++t)
            preloadedSamples[t] = sampleManager.resolveSamplePath (d.samplePaths[t], BWLibraryContext::stateVersion);
        listeners.call ([this] (Listener& l) { l.presetPreloaded (preloadedPresetId); });
        return true;
    }
    catch (const std::exception&)
    {
        context.userNotifier().addPopupMessage (BWPopupType::presetLoadFailed, getPresetNameFromId (id));
        return false;
    }
}

//==============================================================================
bool BWPresetManager::savePreset (const juce::String& requestedId, const Tags& genreTags, bool overwrite)
{
    const ContentEdit edit (*this);
    if (requestedId.isEmpty())
        return false;

    const auto file = getPresetFile (requestedId);
    if (file == juce::File() || file.isDirectory())
        return false;

    if (! requestedId.startsWithChar ('F'))
    {
        const juce::ScopedLock sl (contentLock);
        if (factoryPresets.count ("F" + requestedId.substring (1)) != 0)
            return false;
    }

    // A name that differs from an existing preset's only in case is that preset.
    const auto id = canonicalId (requestedId);
    const bool existed = file.existsAsFile();
    if (existed && ! overwrite)
        return false;

    std::optional<PresetDetails> old;
    if (existed)
    {
        if (auto oldData = readWholeFile (file, maxPresetFileBytes))
        {
            try
            {
                old = readPresetDetails (*oldData);
            }
            catch (const std::exception&)
            {
            }
        }
    }

    const auto tags = checkedTags (genreTags);
    const auto data = createPresetData (tags);
    if (! writePresetFile (file, data))
        return false;

    const auto fresh = readPresetDetails (data);
    currentPresetId = id;
    currentGenreTags = tags;
    if (id.startsWithChar ('U'))
    {
        const juce::ScopedLock sl (contentLock);
        userPresets.insert (id);
    }

    if (! old || old->complexity != fresh.complexity || ! sameTags (old->tags, fresh.tags) || ! isIndexed (id))
    {
        unindexPreset (id);
        indexPreset (id, fresh.complexity, fresh.tags);
    }
    preloadPreset (id);

    listeners.call ([this] (Listener& l) { l.currentPresetChanged (currentPresetId); });
    if (previewedPresetId.isNotEmpty())
    {
        // The previewed sound is now the saved one: the preview ends without going back.
        previewedPresetId.clear();
        previewRunning = false;
        listeners.call ([this] (Listener& l) { l.previewPresetChanged (previewedPresetId); });
    }
    return true;
}

bool BWPresetManager::renamePreset (const juce::String& oldId, const juce::String& requestedNewId)
{
    const ContentEdit edit (*this);
    const auto newName = requestedNewId.substring (1);
    const auto source = getPresetFile (oldId);
    const auto target = getPresetFile (requestedNewId);

    bool taken = false;
    {
        const juce::ScopedLock sl (contentLock);
        taken = factoryPresets.count ("F" + newName) != 0 || userPresets.count (requestedNewId) != 0;
    }
    // Never over another preset: a file already there, in any letter case, is taken.
    if (! taken && target != juce::File() && target.exists() && target != source)
        taken = true;
    if (taken)
    {
        context.userNotifier().addPopupMessage (BWPopupType::presetNameExists, newName);
        return false;
    }

    if (source == juce::File() || target == juce::File() || ! source.existsAsFile() || ! source.moveFileTo (target))
    {
        context.userNotifier().addPopupMessage (BWPopupType::presetSaveFailed, getPresetNameFromId (oldId));
        return false;
    }

    const auto newId = requestedNewId;
    bool libraryChanged = false;
    {
        const juce::ScopedLock sl (contentLock);
        if (oldId.startsWithChar ('U'))
        {
            userPresets.erase (oldId);
            userPresets.insert (newId);
            for (auto& p : packs)
            {
                if (p->presets.erase (oldId) != 0)
                {
                    p->presets.insert (newId);
                    libraryChanged = true;
                    break;
                }
            }
        }
        else if (const auto pi = getPackIndexForPreset (oldId); pi >= 0)
        {
            auto& set = packs[(size_t) pi]->presets;
            set.erase (oldId);
            set.insert (newId);
            libraryChanged = true;
        }
    }

    unindexPreset (oldId);
    reindexFromFile (newId, target);
    preloadPreset (newId);

    if (oldId == currentPresetId)
    {
        currentPresetId = newId;
        listeners.call ([this] (Listener& l) { l.currentPresetChanged (currentPresetId); });
    }
    else if (oldId == previewedPresetId)
    {
        previewedPresetId = newId;
    }
    if (oldId == preloadedPresetId)
        preloadedPresetId = newId;

    {
        const juce::ScopedLock sl (contentLock);
        for (auto* set : { &favoritePresets, &smartPresets })
        {
            if (set->erase (oldId) != 0)
            {
                set->insert (newId);
                libraryChanged = true;
            }
        }
    }

    if (libraryChanged)
        saveContent (libraryFile);
    return true;
}

void BWPresetManager::deletePreset (const juce::String& id, bool keepPacks, bool saveLibrary)
{
    const ContentEdit edit (*this);
    const auto file = getPresetFile (id);
    if (file == juce::File())
        return;
    preloadPreset (id);

    if (id == previewedPresetId)
        previewPreset ({});

    if (file.exists() && ! file.deleteRecursively())
        return;

    bool libraryChanged = false;
    {
        const juce::ScopedLock sl (contentLock);
        if (id.startsWithChar ('U'))
            userPresets.erase (id);
        libraryChanged = favoritePresets.erase (id) != 0;
        libraryChanged = smartPresets.erase (id) != 0 || libraryChanged;

        if (! keepPacks)
        {
            if (isPackPresetId (id))
            {
                if (const auto pi = getPackIndexForPreset (id); pi >= 0)
                {
                    packs[(size_t) pi]->presets.erase (id);
                    libraryChanged = true;
                }
            }
            else
            {
                for (auto& p : packs)
                {
                    if (p->presets.erase (id) != 0)
                    {
                        libraryChanged = true;
                        break;
                    }
                }
            }
        }
    }

    unindexPreset (id);

    if (saveLibrary && libraryChanged)
        saveContent (libraryFile);
}

bool BWPresetManager::updatePresetTags (const juce::String& id, const Tags& genreTags)
{
    const ContentEdit edit (*this);
    const auto file = getPresetFile (id);
    auto data = readWholeFile (file, maxPresetFileBytes);
    if (! data)
        return false;

    const auto tags = checkedTags (genreTags);
    Tags oldTags {};
    uint8_t complexity = 0;
    juce::MemoryBlock rewritten;
    try
    {
        juce::MemoryInputStream in (*data, false);
        zib::TreeReader tree (in);
        // Both must be there, as the values they were written as.
        const auto* tagsNode = tree.getRoot().findChild (ids::genreTags);
        const auto* complexityNode = tree.getRoot().findChild (ids::complexity);
        if (tagsNode == nullptr || complexityNode == nullptr || tagsNode->getPayload().getSize() != oldTags.size()
            || complexityNode->getPayload().getSize() != 1)
            return false;
        std::memcpy (oldTags.data(), tagsNode->getPayload().getData(), oldTags.size());
        oldTags = checkedTags (oldTags);
        complexity =
            (uint8_t) std::min<int> (static_cast<const uint8_t*> (complexityNode->getPayload().getData())[0], 5);

        tree.setTrivial (ids::genreTags, tags);
        juce::MemoryOutputStream out (rewritten, false);
        tree.writeStream (out);
    }
    catch (const std::exception&)
    {
        return false;
    }

    if (! writePresetFile (file, rewritten))
        return false;

    if (id == preloadedPresetId)
    {
        preloadedGenreTags = tags;
        listeners.call ([id] (Listener& l) { l.presetPreloaded (id); });
    }
    if (id == currentPresetId)
        currentGenreTags = tags;

    if (! sameTags (oldTags, tags))
    {
        unindexPreset (id, complexity, oldTags);
        indexPreset (id, complexity, tags);
    }
    return true;
}

void BWPresetManager::readCurrentPresetInfo (const juce::String& id)
{
    auto data = readPresetBytes (id);
    if (! data)
        return;

    Tags tags {};
    try
    {
        juce::MemoryInputStream in (*data, false);
        zib::Reader reader (in);
        reader.tryReadTrivial (ids::genreTags, tags);
    }
    catch (const std::exception&)
    {
        return;
    }

    currentGenreTags = checkedTags (tags);
    currentPresetId = id;
    previewedPresetId.clear();
    previewRunning = false;
    listeners.call ([this] (Listener& l) { l.currentPresetChanged (currentPresetId); });
    listeners.call ([] (Listener& l) { l.previewPresetChanged ({}); });
}

void BWPresetManager::restoreCurrentPreset (const juce::String& id, const Tags& genreTags)
{
    if (id == currentPresetId && sameTags (genreTags, currentGenreTags))
        return;
    currentPresetId = id;
    currentGenreTags = checkedTags (genreTags);
    listeners.call ([this] (Listener& l) { l.currentPresetChanged (currentPresetId); });
}

//==============================================================================
void BWPresetManager::setBrowserFolder (FolderId folder, int16_t packIndex)
{
    browserFolder = folder;
    browserPackIndex = packIndex;
    listeners.call ([] (Listener& l) { l.browserContentChanged(); });
}

void BWPresetManager::setPresetFilterWildcard (const juce::String& text)
{
    if (text == filterWildcard)
        return;
    filterWildcard = text;
    listeners.call ([] (Listener& l) { l.presetFilterChanged(); });
}

void BWPresetManager::setPresetFilterTags (const Tags& tags)
{
    if (tags == filterTags)
        return;
    filterTags = tags;
    listeners.call ([] (Listener& l) { l.presetFilterChanged(); });
}

bool BWPresetManager::presetMatchesFilter (const juce::String& id) const
{
    if (filterWildcard.isNotEmpty() && ! id.containsIgnoreCase (filterWildcard))
        return false;
    if (filterTags == Tags {})
        return true;

    // The tags of the preset's file as the index read it; a file that could not
    // be read is not in the index and passes no tag filter.
    const juce::ScopedLock sl (contentLock);
    const auto it = presetTags.find (id);
    if (it == presetTags.end())
        return false;
    const auto& tags = it->second;
    // Any chosen tag among the preset's tags lets it through.
    for (auto wanted : filterTags)
        if (wanted != 0 && std::find (tags.begin(), tags.end(), wanted) != tags.end())
            return true;
    return false;
}

std::vector<juce::String> BWPresetManager::getFilteredPresets() const
{
    const juce::ScopedLock sl (contentLock);
    std::vector<juce::String> list;
    const auto take = [&] (const IdSet& set, bool packPresetsOnly) {
        for (const auto& id : set)
            if ((! packPresetsOnly || isPackPresetId (id)) && presetMatchesFilter (id))
                list.push_back (id);
    };

    switch (browserFolder)
    {
        case FolderId_All:
            take (factoryPresets, false);
            take (userPresets, false);
            for (const auto& p : packs)
                take (p->presets, true);
            break;
        case FolderId_Factory: take (factoryPresets, false); break;
        case FolderId_User: take (userPresets, false); break;
        case FolderId_Favorites: take (favoritePresets, false); break;
        case FolderId_Smart: take (smartPresets, false); break;
        case FolderId_Pack:
            if (browserPackIndex >= 0 && (size_t) browserPackIndex < packs.size())
                take (packs[(size_t) browserPackIndex]->presets, false);
            break;
        default: break;
    }
    return list;
}

juce::String BWPresetManager::getNeighbourPreset (int step) const
{
    const auto list = getFilteredPresets();
    if (list.empty())
        return {};

    const auto it = std::find (list.begin(), list.end(), currentPresetId);
    if (it == list.end())
        return list.front();

    const auto n = (int64_t) list.size();
    auto k = ((int64_t) (it - list.begin()) + step) % n;
    if (k < 0)
        k += n;
    return list[(size_t) k];
}

//==============================================================================
juce::String BWPresetManager::takeNextQueuedPreset()
{
    const juce::ScopedLock sl (selectionLock);
    while (! generationQueue.empty())
    {
        auto id = generationQueue.front();
        generationQueue.pop_front();
        // A preset deleted or rescanned away since it was queued is passed over.
        if (isIndexed (id))
            return id;
    }
    return {};
}

size_t BWPresetManager::getGenerationQueueSize() const
{
    const juce::ScopedLock sl (selectionLock);
    return generationQueue.size();
}

std::vector<juce::String> BWPresetManager::getGenerationQueue() const
{
    const juce::ScopedLock sl (selectionLock);
    return { generationQueue.begin(), generationQueue.end() };
}

juce::String BWPresetManager::getRandomSmartPreset()
{
    std::vector<juce::String> smart;
    {
        const juce::ScopedLock sl (contentLock);
        smart.assign (smartPresets.begin(), smartPresets.end());
    }

    if (smart.empty())
        return {};

    const auto k = context.nextRandomInt ((int) smart.size());
    return smart[(size_t) k];
}

void BWPresetManager::toggleGenreRandomTag (uint8_t genre, bool selected)
{
    if (selected)
    {
        int chosen = 0;
        {
            const juce::ScopedLock sl (contentLock);
            for (const auto& entry : genreMap)
                chosen += entry.second ? 1 : 0;
        }
        if (chosen >= maxChosenGenres && lastSelectedGenre != genre)
            toggleGenreRandomTag (lastSelectedGenre, false);
        lastSelectedGenre = genre;
        if (! context.isAiActive())
            context.setAiActive (true);
    }

    bool anyLeft = false;
    {
        const juce::ScopedLock sl (contentLock);
        if (auto it = genreMap.find (genre); it != genreMap.end())
            it->second = selected;
        for (const auto& entry : genreMap)
            anyLeft = anyLeft || entry.second;
    }

    if (! selected && ! anyLeft && context.isAiActive())
        context.setAiActive (false);

    listeners.call ([genre, selected] (Listener& l) { l.genreRandomTagToggled (genre, selected); });
}

void BWPresetManager::clearGenreRandomTags()
{
    {
        const juce::ScopedLock sl (contentLock);
        for (auto& entry : genreMap)
            entry.second = false;
    }
    if (context.isAiActive())
        context.setAiActive (false);
    listeners.call ([] (Listener& l) { l.genreRandomTagsCleared(); });
}

std::vector<uint8_t> BWPresetManager::getSelectedGenres() const
{
    const juce::ScopedLock sl (contentLock);
    std::vector<uint8_t> genres;
    for (const auto& [genre, chosen] : genreMap)
        if (chosen)
            genres.push_back (genre);
    return genres;
}

bool BWPresetManager::anyGenreChosen() const
{
    const juce::ScopedLock sl (contentLock);
    return std::any_of (genreMap.begin(), genreMap.end(), [] (const auto& g) { return g.second; });
}

std::map<uint8_t, bool> BWPresetManager::getGenreMap() const
{
    const juce::ScopedLock sl (contentLock);
    return genreMap;
}

//==============================================================================
std::vector<juce::String> BWPresetManager::buildCandidates (const SelectionKey& key) const
{
    std::vector<const std::set<juce::String>*> gathered;
    size_t total = 0;
    const auto add = [&] (const std::set<juce::String>& s) {
        gathered.push_back (&s);
        total += s.size();
    };
    const auto addLevelSets = [&] (const GenreSets& sets) {
        if (key.useGenres)
        {
            for (auto g : key.genres)
                if (auto it = sets.find (g); it != sets.end())
                    add (it->second);
        }
        else
        {
            for (const auto& entry : sets)
                add (entry.second);
        }
    };

    const int L = key.level;

    if (key.soundsOnly && key.useGenres)
    {
        for (const auto& level : complexityIndex)
            for (auto g : key.genres)
                if (auto it = level.second.find (g); it != level.second.end())
                    add (it->second);
    }
    else if (key.useGenres)
    {
        const auto x = complexityIndex.lower_bound (L);
        for (auto g : key.genres)
        {
            const auto holds = [g] (const auto& levelIt) { return levelIt->second.count (g) != 0; };

            if (x != complexityIndex.end() && holds (x))
            {
                add (x->second.at (g));
                continue;
            }

            // Outward from X: below first, then above, alternating; only
            // downward from the highest level when no level reaches L.
            auto below = x;
            auto above = x == complexityIndex.end() ? x : std::next (x);
            for (;;)
            {
                const bool canGoDown = below != complexityIndex.begin();
                if (canGoDown)
                {
                    --below;
                    if (holds (below))
                    {
                        add (below->second.at (g));
                        break;
                    }
                }
                const bool canGoUp = above != complexityIndex.end();
                if (canGoUp)
                {
                    if (holds (above))
                    {
                        add (above->second.at (g));
                        break;
                    }
                    ++above;
                }
                if (! canGoDown && ! canGoUp)
                    break;
            }
        }
    }
    else
    {
        auto chosen = complexityIndex.lower_bound (L);
        if (chosen == complexityIndex.end())
            chosen = std::prev (complexityIndex.end());
        else if (chosen != complexityIndex.begin())
        {
            const auto b = std::prev (chosen);
            if (b->first != 0 && L - b->first < chosen->first - L)
                chosen = b;
        }
        addLevelSets (chosen->second);
    }

    if (! key.soundsOnly && total < enoughCandidates && ! complexityIndex.empty())
    {
        const int lo = complexityIndex.begin()->first;
        const int hi = std::prev (complexityIndex.end())->first;
        for (int i = 1;; ++i)
        {
            if (L - i >= lo)
                if (auto it = complexityIndex.find (L - i); it != complexityIndex.end())
                    addLevelSets (it->second);
            if (L + i <= hi)
                if (auto it = complexityIndex.find (L + i); it != complexityIndex.end())
                    addLevelSets (it->second);
            if (total >= enoughCandidates || (L - i <= lo && L + i >= hi))
                break;
        }
    }

    std::vector<juce::String> candidates;
    candidates.reserve (total);
    for (const auto* s : gathered)
        candidates.insert (candidates.end(), s->begin(), s->end());
    return candidates;
}

void BWPresetManager::appendPick (const juce::String& id, size_t historyLimit)
{
    generationQueue.push_back (id);
    while (generationQueue.size() > maxQueuedPresets)
        generationQueue.pop_front();
    recentSelections.push_back (id);
    while (recentSelections.size() > historyLimit)
        recentSelections.pop_front();
}

void BWPresetManager::generatePresetSelection (uint8_t count, bool useGenres, bool soundsOnly, uint8_t level)
{
    const juce::ScopedLock sl (selectionLock);

    std::vector<juce::String> candidates;
    {
        // The index and the cache do not change while the candidates are found.
        const juce::ScopedLock cl (contentLock);
        if (complexityIndex.empty())
            return;

        SelectionKey key { level, useGenres, soundsOnly, {} };
        if (useGenres)
            for (const auto& [genre, chosen] : genreMap)
                if (chosen)
                    key.genres.insert (genre);

        if (auto cached = selectionCache.find (key); cached != selectionCache.end())
        {
            candidates = cached->second;
        }
        else
        {
            candidates = buildCandidates (key);
            if (selectionCache.size() >= maxCachedSelections)
                selectionCache.clear();
            selectionCache[key] = candidates;
        }
    }
    fewCandidates = candidates.size() < fewCandidatesBelow;

    const size_t historyLimit = 2 * (size_t) count;
    while (recentSelections.size() > historyLimit)
        recentSelections.pop_front();

    if (candidates.empty())
        return;

    // The picks have their own generator, so they leave the shared sequence alone.
    juce::Random picker;
    const int n = (int) candidates.size();
    const auto inHistory = [this] (const juce::String& id) {
        return std::find (recentSelections.begin(), recentSelections.end(), id) != recentSelections.end();
    };

    for (int pick = 0; pick < count; ++pick)
    {
        for (int tries = 0;;)
        {
            const auto& candidate = candidates[(size_t) picker.nextInt (n)];
            if (! inHistory (candidate))
            {
                if (candidate.isNotEmpty())
                    appendPick (candidate, historyLimit);
                break;
            }

            if (++tries < historyTries)
                continue;

            const auto& last = candidates[(size_t) picker.nextInt (n)];
            if (last.isNotEmpty())
                appendPick (last, historyLimit);
            break;
        }
    }
}
