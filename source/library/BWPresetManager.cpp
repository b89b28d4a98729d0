/*
 * Reads, loads, previews, saves, renames and deletes presets, addressing each by a string id whose
 * first character gives its kind: 'F' for factory, 'U' for user. Loads and previews meet in
 * loadPresetData, which puts the bytes into the library context; saving runs the other way through
 * createPresetData and writePresetFile. The id sets, packs and tag index are shared under
 * contentLock, the current and previewed ids and tags under the spin lock currentLock, and
 * listeners are called once these locks are released. Library changes are made in memory first,
 * then copied into a snapshot that a pool job writes to the index file.
 */
#include "library/BWPresetManager.h"
#include "library/BWPresetFiles.h"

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

using namespace BWPresetFiles;

namespace
{
juce::File presetsRoot() { return appDataFolder.getChildFile ("Presets"); }
} // namespace

//==============================================================================
BWPresetManager::BWPresetManager (BWLibraryContext& c, BWSampleManager& samples)
    : context (c), sampleManager (samples),
      contentWriter (std::make_shared<ContentWriter>())
{
    weakThis = this;
    // Until something is loaded the current preset is the empty one, under the same id that
    // ensureEmptyPreset() registers.
    currentPresetId = "F" + packConstants::emptyPresetName;
    const auto root = presetsRoot();
    factoryFolder = root.getChildFile ("Factory");
    userFolder = root.getChildFile ("User");
    importedFolder = root.getChildFile ("Imported");
    imageCacheFolder = root.getChildFile ("ImageCache");
    libraryFile = root.getChildFile ("library.bwx");

    // The loop stops at the first folder that fails, so a missing parent gives one popup instead
    // of four. Construction still carries on afterwards.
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
    // Needs the factory folder from the loop above, because the empty preset is written there as a
    // file.
    ensureEmptyPreset();
    updateContent();
    removeAbandonedImports();
}

BWPresetManager::~BWPresetManager() = default;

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
    // The stamp is taken before locking, so that threads waiting for contentLock do not also wait
    // for the file.
    const auto stamp = zib::stampOf (file);
    const juce::ScopedLock sl (contentLock);
    pictureCache[file.getFullPathName()] = { stamp, image };
}

//==============================================================================
void BWPresetManager::ensureEmptyPreset()
{
    const auto id = "F" + packConstants::emptyPresetName;
    // createPresetData saves whatever the context holds at this moment, so this has to run before
    // any preset is loaded; later the result would no longer be the empty state.
    const auto data = createPresetData ({ 0, 0, 0 });
    // Kept in memory before the file is touched, so it is available even when the write below
    // fails.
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

    // The id is listed only once its file is known to hold the right bytes; a failed write has
    // already returned.
    const juce::ScopedLock sl (contentLock);
    factoryPresets.insert (id);
}

bool BWPresetManager::writePresetFile (const juce::File& file, const juce::MemoryBlock& data) const
{
    // A default File is what callers treat as an id without a file, and a directory must not be
    // replaced by a preset.
    if (file == juce::File() || file.isDirectory())
        return false;
    return zib::writeFileSafely (file, data.getData(), data.getSize());
}

juce::MemoryBlock BWPresetManager::createPresetData (const Tags& genreTags)
{
    // A track that does not exist keeps the score 0, so the complexity is always computed from
    // eight values.
    std::array<uint8_t, 8> scores {};
    for (int t = 0; t < 8; ++t)
    {
        if (auto* track = context.trackAt (t))
            scores[(size_t) t] = track->patternComplexity();
    }

    // The inner scope destroys the stream before the block is returned. JUCE may grow the block
    // beyond the data while writing and trims it to the written size when the stream is flushed or
    // destroyed; returned earlier, it could carry extra bytes and fail the comparison in
    // ensureEmptyPreset().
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
void BWPresetManager::setFavorite (const juce::String& id, bool marked)
{
    const ContentEdit edit (*this);
    {
        const juce::ScopedLock sl (contentLock);
        // A mark that is already as asked ends here, with no callback and no write. For example,
        // marking a present favourite compares true with true and returns.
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

// Follows the same steps as setFavorite on the other set: change under the lock, then notify, then
// queue the index write.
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

// Copies all that the index file holds during one hold of contentLock. The file therefore shows a
// single moment of the library, and the slow writing needs no lock on it.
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
    // Callers such as setFavorite already hold a ContentEdit when they get here, so these objects
    // have to be able to nest.
    const ContentEdit edit (*this);
    // Taken before the writer's mutex is locked, so this method never holds contentLock and that
    // mutex together and sets up no lock order between them.
    auto snapshot = takeLibrarySnapshot();
    const std::lock_guard<std::mutex> sl (contentWriter->mutex);
    contentWriter->pending.emplace (file, std::move (snapshot));
    // One job at a time: with a writer already marked as running, the queued snapshot is left to
    // it. The flag is tested and set under the mutex, so two threads saving together cannot both
    // start a job.
    if (contentWriter->running)
        return;
    contentWriter->running = true;
    // The job captures the shared pointer and not this, so the writer outlives the manager if the
    // job is still waiting or running when the manager is destroyed.
    context.workerPool()->addJob ([writer = contentWriter] { writer->run(); });
}

bool BWPresetManager::waitForContentWrites (int timeoutMs) const { return contentWriter->waitUntilIdle (timeoutMs); }

void BWPresetManager::writeLibraryStream (zib::Writer& root, const LibrarySnapshot& s)
{
    // The callback returns whether it delivered an entry and whether another follows. Two items
    // give {true, true} and then {true, false}; an empty list gives {false, false} on the first
    // call.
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
        // A preset without genre tags still loads. In LoadingMode_All the current tags then stay
        // as they were instead of being cleared.
        const bool hasTags = reader.tryReadTrivial (ids::genreTags, tags);
        context.loadState (reader, true, mode);

        if (mode == LoadingMode_All)
        {
            // The ids change after loadState has returned, so a load that throws leaves the
            // current preset's name alone. A full load also ends a running preview without
            // restoring its snapshot, since the new sound replaces both.
            setCurrentPresetId (id);
            if (hasTags)
                setCurrentGenreTags (checkedTags (tags));
            setPreviewedPresetId ({});
            previewRunning = false;
            listeners.call ([this] (Listener& l) { l.currentPresetChanged (getCurrentPresetId()); });
            listeners.call ([this] (Listener& l) { l.previewPresetChanged (getPreviewedPresetId()); });
        }
        else if (mode == LoadingMode_Preview)
        {
            // The current id is left alone during a preview. Listeners are not told here;
            // previewPreset does that once it knows how the load ended.
            setPreviewedPresetId (id);
            previewRunning = true;
            // Starts playback so the preview can be heard. restorePreviewSnapshot() stops it again
            // if the transport was still when previewing began.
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
    // A file that cannot be read is passed over without a popup; one that is read but cannot be
    // parsed is reported by loadPresetData.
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

BWPresetManager::IdSet BWPresetManager::copyUnderContentLock (const IdSet& ids) const
{
    const juce::ScopedLock sl (contentLock);
    // The return value is copied while the lock is still held, because locals are destroyed after
    // it is built. The argument should be one of the sets guarded by contentLock; the caller gets
    // a copy that later edits do not touch.
    return ids;
}

bool BWPresetManager::getShouldDownloadFactory() const
{
    const juce::ScopedLock sl (contentLock);
    return shouldDownloadFactory;
}

void BWPresetManager::setShouldDownloadFactory (bool offered)
{
    const juce::ScopedLock sl (contentLock);
    shouldDownloadFactory = offered;
}

// Asks the factory and user sets and does not search the packs.
bool BWPresetManager::hasPreset (const juce::String& id) const
{
    const juce::ScopedLock sl (contentLock);
    return factoryPresets.count (id) != 0 || userPresets.count (id) != 0;
}

// Changes the pack in memory and queues no index write, so a caller that wants the change kept has
// to follow with saveContent. An index out of range does nothing.
void BWPresetManager::removePresetFromPack (int16_t packIndex, const juce::String& id)
{
    const ContentEdit edit (*this);
    const juce::ScopedLock sl (contentLock);
    if (packIndex >= 0 && packIndex < (int16_t) packs.size())
        packs[(size_t) packIndex]->presets.erase (id);
}

// The member pointer lets one method serve any of the pack's text fields. A bad index returns
// before anything is changed or saved.
void BWPresetManager::setPackText (int16_t packIndex, juce::String Pack::*field, const juce::String& text)
{
    const ContentEdit edit (*this);
    {
        // The index writer reads the packs under this lock.
        const juce::ScopedLock sl (contentLock);
        if (packIndex < 0 || (size_t) packIndex >= packs.size())
            return;
        // The smart pointer has no ->* operator of its own, so the raw pointer is taken to apply
        // the member pointer.
        packs[(size_t) packIndex].get()->*field = text;
    }
    saveContent();
}

void BWPresetManager::loadNeighbourPreset (int delta)
{
    const auto id = getNeighbourPreset (delta);
    if (id.isEmpty())
        return;
    // Opened after the check for an empty id, so a browser list without presets starts no undo
    // step.
    const BWLibraryContext::UndoStep action (context);
    loadPreset (id, LoadingMode_All);
}

bool BWPresetManager::restorePreviewSnapshot()
{
    // Stops the transport only if it was stopped when the preview began; playback the user had
    // already started goes on.
    if (transportWasStopped && context.transport().playing)
        context.transport().setPlaying (false);
    try
    {
        juce::MemoryInputStream in (previewSnapshot, false);
        zib::Reader reader (in);
        // Loads straight through the context and not through loadPresetData, which would set a
        // current id and notify listeners. The preview never changed the current id, so restoring
        // the sound is enough.
        context.loadState (reader, true, LoadingMode_All);
    }
    catch (const std::exception&)
    {
        jassertfalse; // our own state always reads back
    }
    setPreviewedPresetId ({});
    previewRunning = false;
    return true;
}

void BWPresetManager::previewPreset (const juce::String& id)
{
    // An empty id means ending the preview, so this also covers ending one when none is running.
    if (id == getPreviewedPresetId())
        return;

    const bool wasPreviewing = getPreviewedPresetId().isNotEmpty();
    std::optional<juce::MemoryBlock> data;
    if (id.isNotEmpty())
    {
        // A preset that cannot be read at all changes nothing.
        data = readPresetBytes (id);
        if (! data)
            return;
    }

    // The snapshot is taken when previewing starts and not when moving from one preview to the
    // next. Previewing A, then B, then the empty id returns to the sound before A, not to A.
    if (! wasPreviewing)
    {
        previewSnapshot.reset();
        juce::MemoryOutputStream out (previewSnapshot, false);
        auto root = zib::Writer::startStream (out);
        context.saveState (root, true);
        root.endElement();
        out.flush();
        // Must be recorded before the load below, which may start the transport itself.
        transportWasStopped = ! context.transport().playing;
    }

    if (id.isNotEmpty())
    {
        if (! loadPresetData (id, *data, LoadingMode_Preview))
        {
            // Back to the kit as it was before the preview, whatever the load touched.
            restorePreviewSnapshot();
            // With no earlier preview, listeners were never told of one and need no message.
            // Otherwise they still show the previous id, which the restore has just cleared.
            if (wasPreviewing)
                listeners.call ([] (Listener& l) { l.previewPresetChanged ({}); });
            return;
        }
    }
    else
    {
        restorePreviewSnapshot();
    }

    // By now the load has set the previewed id or the restore has cleared it, so one check serves
    // both starting and ending a preview.
    if (getPreviewedPresetId() == id)
        listeners.call ([id] (Listener& l) { l.previewPresetChanged (id); });
}

bool BWPresetManager::preloadPreset (const juce::String& id)
{
    auto data = readPresetBytes (id);
    if (! data)
        return false;

    try
    {
        // Parsed into a local first, so a file that cannot be parsed leaves the earlier preloaded
        // values in place. The context's own state is not touched by preloading.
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

    // A preset of another kind may not take a factory preset's name: "UKick" is refused when
    // "FKick" exists, because both leave "Kick" once the first character is dropped.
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

    // The old tags and complexity have to be read before the file is overwritten. If the old file
    // cannot be parsed this stays empty, which does not stop the save but forces the index entry
    // to be rebuilt below.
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

    // Read back from the bytes just written, so the index gets the same values that a later scan
    // of the file would find.
    const auto fresh = readPresetDetails (data);
    setCurrentPresetId (id);
    setCurrentGenreTags (tags);
    if (id.startsWithChar ('U'))
    {
        const juce::ScopedLock sl (contentLock);
        userPresets.insert (id);
    }

    // The index is touched only when it would change. Saving a new sound with equal tags and equal
    // complexity over an indexed preset skips this block.
    if (! old || old->complexity != fresh.complexity || ! sameTags (old->tags, fresh.tags) || ! isIndexed (id))
    {
        unindexPreset (id);
        indexPreset (id, fresh.complexity, fresh.tags);
    }
    // Refreshes the preloaded details and tells listeners, as the same id may now stand for other
    // samples and tags.
    preloadPreset (id);

    listeners.call ([this] (Listener& l) { l.currentPresetChanged (getCurrentPresetId()); });
    if (getPreviewedPresetId().isNotEmpty())
    {
        // The previewed sound is now the saved one: the preview ends without going back.
        setPreviewedPresetId ({});
        previewRunning = false;
        listeners.call ([this] (Listener& l) { l.previewPresetChanged (getPreviewedPresetId()); });
    }
    return true;
}

bool BWPresetManager::renamePreset (const juce::String& oldId, const juce::String& requestedNewId)
{
    const ContentEdit edit (*this);
    const auto newName = requestedNewId.substring (1);
    const auto source = getPresetFile (oldId);
    const auto target = getPresetFile (requestedNewId);

    // Both the sets and the disk are asked, since a file may exist that no set lists. The
    // comparison with source exempts the preset's own file from counting as taken.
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

    // The file moves first and the sets follow, so a failed move leaves the library as it was.
    if (source == juce::File() || target == juce::File() || ! source.existsAsFile() || ! source.moveFileTo (target))
    {
        context.userNotifier().addPopupMessage (BWPopupType::presetSaveFailed, getPresetNameFromId (oldId));
        return false;
    }

    const auto newId = requestedNewId;
    // Tracks changes to what the index file stores: favourites, smart presets and packs. User
    // presets are not part of it, so renaming one that is in none of these needs no write.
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

    // The old entry goes by its id, then the new one is built from the moved file, which is why
    // this follows the move.
    unindexPreset (oldId);
    reindexFromFile (newId, target);
    preloadPreset (newId);

    if (oldId == getCurrentPresetId())
    {
        setCurrentPresetId (newId);
        listeners.call ([this] (Listener& l) { l.currentPresetChanged (getCurrentPresetId()); });
    }
    else if (oldId == getPreviewedPresetId())
    {
        setPreviewedPresetId (newId);
    }
    // A successful preload has already set the new id. This covers a preload that failed while the
    // old id was still the preloaded one.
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
    // Runs while the file still exists, since its details cannot be read after deletion. A failed
    // preload does not stop the delete.
    preloadPreset (id);

    // Ends the preview first, bringing back the sound from before it, so a deleted preset is not
    // left as the previewed one.
    if (id == getPreviewedPresetId())
        previewPreset ({});

    // A file that is already gone counts as deleted, so its ids are still cleared below. If the
    // deletion fails, the sets and the index stay unchanged.
    if (file.exists() && ! file.deleteRecursively())
        return;

    bool libraryChanged = false;
    {
        const juce::ScopedLock sl (contentLock);
        if (id.startsWithChar ('U'))
            userPresets.erase (id);
        libraryChanged = favoritePresets.erase (id) != 0;
        // The erase stands on the left of || so that it runs every time. The other way round, a
        // preset that was also a favourite would stay in the smart set.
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

    // With saveLibrary false the write is left to the caller, for instance to delete several
    // presets and save once.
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
        // The sizes were checked above, so the copy fills oldTags exactly. The old values come
        // from the file and are needed to find the index entry to remove.
        std::memcpy (oldTags.data(), tagsNode->getPayload().getData(), oldTags.size());
        oldTags = checkedTags (oldTags);
        // Limits the stored complexity to 5 before it is used for the index: 9 becomes 5, while 3
        // stays 3.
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

    // The whole stream is rebuilt in memory first, so a parse error leaves the file untouched.
    // Apart from the tags, the tree is written back as it was read, without using the context's
    // present state.
    if (! writePresetFile (file, rewritten))
        return false;

    if (id == preloadedPresetId)
    {
        preloadedGenreTags = tags;
        listeners.call ([id] (Listener& l) { l.presetPreloaded (id); });
    }
    if (id == getCurrentPresetId())
        setCurrentGenreTags (tags);

    // Equal tags leave the index alone. Otherwise the entry is removed under its old tags before
    // it is added under the new ones.
    if (! sameTags (oldTags, tags))
    {
        unindexPreset (id, complexity, oldTags);
        indexPreset (id, complexity, tags);
    }
    return true;
}

// Takes over a preset's id and tags as current without loading its sound into the context, and
// ends any preview without restoring its snapshot.
void BWPresetManager::readCurrentPresetInfo (const juce::String& id)
{
    auto data = readPresetBytes (id);
    if (! data)
        return;

    // Stays all zero when the file has no tags, so the current tags are then replaced here,
    // whereas loadPresetData keeps them.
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

    setCurrentGenreTags (checkedTags (tags));
    setCurrentPresetId (id);
    setPreviewedPresetId ({});
    previewRunning = false;
    listeners.call ([this] (Listener& l) { l.currentPresetChanged (getCurrentPresetId()); });
    listeners.call ([] (Listener& l) { l.previewPresetChanged ({}); });
}

// Returns a copy, so the spin lock is held just for the copying. JUCE's SpinLock is not
// re-entrant: code holding currentLock must not call these getters and setters, or it waits for
// itself.
juce::String BWPresetManager::getCurrentPresetId() const
{
    const juce::SpinLock::ScopedLockType sl (currentLock);
    return currentPresetId;
}

void BWPresetManager::setCurrentPresetId (const juce::String& id)
{
    const juce::SpinLock::ScopedLockType sl (currentLock);
    currentPresetId = id;
}

juce::String BWPresetManager::getPreviewedPresetId() const
{
    const juce::SpinLock::ScopedLockType sl (currentLock);
    return previewedPresetId;
}

void BWPresetManager::setPreviewedPresetId (const juce::String& id)
{
    const juce::SpinLock::ScopedLockType sl (currentLock);
    previewedPresetId = id;
}

BWPresetManager::Tags BWPresetManager::getCurrentGenreTags() const
{
    const juce::SpinLock::ScopedLockType sl (currentLock);
    return currentGenreTags;
}

void BWPresetManager::setCurrentGenreTags (const Tags& tags)
{
    const juce::SpinLock::ScopedLockType sl (currentLock);
    currentGenreTags = tags;
}

// Sets the id and tags alone, for state that is already in place. Equal values return early, so
// repeated restores do not notify listeners again.
void BWPresetManager::restoreCurrentPreset (const juce::String& id, const Tags& genreTags)
{
    if (id == getCurrentPresetId() && sameTags (genreTags, getCurrentGenreTags()))
        return;
    setCurrentPresetId (id);
    setCurrentGenreTags (checkedTags (genreTags));
    listeners.call ([this] (Listener& l) { l.currentPresetChanged (getCurrentPresetId()); });
}

//==============================================================================
void BWPresetManager::setBrowserFolder (FolderId folder, int16_t packIndex)
{
    // The pack index matters only for FolderId_Pack and is stored unchecked; getFilteredPresets
    // checks its range when it is used.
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
    // The text is matched as a plain part of the id, ignoring letter case. Characters such as *
    // have no special meaning.
    if (filterWildcard.isNotEmpty() && ! id.containsIgnoreCase (filterWildcard))
        return false;
    // All zeros means that no tag was chosen, so the text alone decides.
    if (filterTags == Tags {})
        return true;

    // The tags of the preset's file as the index read it; a file that could not
    // be read is not in the index and passes no tag filter.
    const juce::ScopedLock sl (contentLock);
    const auto it = presetTags.find (id);
    if (it == presetTags.end())
        return false;
    // Zero marks an unused slot and is skipped, or it would match the empty slots of other
    // presets. A filter of {3, 0, 0} passes tags {5, 3, 0} and rejects {5, 0, 0}.
    const auto& tags = it->second;
    // Any chosen tag among the preset's tags lets it through.
    for (auto wanted : filterTags)
        if (wanted != 0 && std::find (tags.begin(), tags.end(), wanted) != tags.end())
            return true;
    return false;
}

std::vector<juce::String> BWPresetManager::getFilteredPresets() const
{
    // Held over the whole walk so the sets and packs cannot change under it. presetMatchesFilter
    // takes the same lock again, which works because JUCE's CriticalSection is re-entrant.
    const juce::ScopedLock sl (contentLock);
    std::vector<juce::String> list;
    // A pack can also list user presets, which FolderId_All has already taken from the user set.
    // The flag keeps just the pack's own presets there, so those do not appear twice; the view of
    // a single pack shows them all.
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

    const auto it = std::find (list.begin(), list.end(), getCurrentPresetId());
    // When the filter hides the current preset there is no position to step from, so either
    // direction starts at the first entry.
    if (it == list.end())
        return list.front();

    // Signed arithmetic, so that a step back can go below zero and wrap. With 5 presets, index 0
    // and step -1 give -1, then 4; index 4 and step 1 give 0.
    const auto n = (int64_t) list.size();
    auto k = ((int64_t) (it - list.begin()) + step) % n;
    if (k < 0)
        k += n;
    return list[(size_t) k];
}
