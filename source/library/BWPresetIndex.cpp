// The preset manager's ids and index: what file an id names, the rescan of the
// library (on the calling thread, or on the worker pool with its result
// swapped in on the message thread), and the complexity-and-genre index.

#include "library/BWPresetFiles.h"

#include "foundation/BWFileNames.h"
#include "foundation/BWUserNotifier.h"
#include "foundation/zib_File.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_SafeFile.h"
#include "foundation/zib_ThreadPool.h"
#include "library/BWLibraryContext.h"

#include <algorithm>
#include <unordered_set>

using namespace BWPresetFiles;
using BWStateIds::trackElement;

namespace
{
constexpr int64_t maxLibraryFileBytes = 256 * 1024 * 1024;
// A pack picture is stored at 200 x 200; a file far larger is no picture of ours.
constexpr int64_t maxPictureFileBytes = 32 * 1024 * 1024;
// How long a rescan waits for index writes queued before it, and how often a
// background rescan that edits overtook is read again.
constexpr int contentWriteWaitMs = 2000;
constexpr int maxRescanRetries = 8;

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
} // namespace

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
    rescan (true, true, true);
}

void BWPresetManager::scanUserPresets() { rescan (false, true, false); }
void BWPresetManager::scanFactoryPresets() { rescan (false, false, true); }

void BWPresetManager::rescan (bool library, bool user, bool factory)
{
    const juce::ScopedLock sl (contentLock);
    auto in = takeScanInput (false);
    in.library = library;
    in.user = user;
    in.factory = factory;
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
