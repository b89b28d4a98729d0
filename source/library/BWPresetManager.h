#pragma once

#include <JuceHeader.h>

#include "foundation/zib_File.h"
#include "foundation/zib_ListenerList.h"
#include "model/BWTrackTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class BWLibraryContext;
class BWSampleManager;

namespace zib
{
class Writer;
class Reader;
}

// Ids in the library's sets compare as the user reads them: case-insensitive,
// runs of digits by value ("Preset 9" before "Preset 10"), so ids that differ
// only in letter case are one preset.
struct BWNaturalIdOrder
{
    bool operator() (const juce::String& a, const juce::String& b) const { return a.compareNatural (b, false) < 0; }
};

// The preset library: the preset folders and files, the favourite and smart
// marks, the packs, the complexity-and-genre index generation draws from, the
// browser's filter and the preset selection for the dice.
//
// A preset is named by an id: "F" + name (Factory folder), "U" + name (User
// folder) or "I" + pack folder + "/" + name (Imported folder). Names that
// become files pass BWFileNames::isLegalSingleName.
//
// Locks: the content lock guards the id sets, the packs, the index, the genre
// map and the candidate cache; the selection lock guards the generation queue
// and its history and is always taken before the content lock.
class BWPresetManager
{
public:
    using Tags = std::array<uint8_t, 3>;
    using IdSet = std::set<juce::String, BWNaturalIdOrder>;

    // What the browser shows.
    enum FolderId : uint8_t
    {
        FolderId_All = 0,
        FolderId_Factory = 1,
        FolderId_User = 2,
        FolderId_Favorites = 3,
        FolderId_Smart = 4,
        FolderId_Pack = 5,
    };

    // A pack's display name is its name; its folders ("Imported"/<stored name>
    // for presets, "Imported Samples"/<stored name> for samples) carry the
    // stored name, a legal single name chosen once when the pack came in. A
    // rename changes only the display name, so preset ids, stored sample paths
    // and the removal keep working.
    struct Pack
    {
        juce::String name, author, description, storedName;
        std::pair<juce::String, juce::Image> image;
        IdSet presets;
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void currentPresetChanged (juce::String) {}
        virtual void previewPresetChanged (juce::String) {}
        virtual void presetPreloaded (juce::String) {}
        virtual void browserContentChanged() {}
        virtual void favoritePresetsUpdated() {}
        virtual void smartPresetsUpdated() {}
        virtual void presetFilterChanged() {}
        virtual void packsUpdated() {}
        virtual void packChanged (int16_t) {}
        virtual void contentUpdated() {}
        virtual void genreRandomTagToggled (uint8_t, bool) {}
        virtual void genreRandomTagsCleared() {}
        // A pack import from the library view began, or one ended (imported, cancelled
        // or rolled back): the progress display shows or hides.
        virtual void importStarted() {}
        virtual void importEnded() {}
        // The factory download ended: true when the soundset was installed, false on
        // skip, cancel or failure.
        virtual void factoryImportFinished (bool /*installed*/) {}
        // A background rescan was swapped in: the sets and packs are as the disk holds them.
        virtual void libraryRescanned() {}
    };

    BWPresetManager (BWLibraryContext& context, BWSampleManager& samples);
    ~BWPresetManager();

    //==============================================================================
    // Ids and files.
    static juce::String getPresetNameFromId (const juce::String& id);
    // The preset file of an id, or an empty juce::File when the id names no
    // legal file inside its folder. When no file of that exact spelling exists
    // but one differing only in letter case does, that one is the preset's.
    juce::File getPresetFile (const juce::String& id) const;
    int16_t getPackIndexForPreset (const juce::String& id) const;

    //==============================================================================
    // The library on disk.
    void updateContent();
    // Message thread: the same rescan, read from disk on the worker pool and
    // swapped in here when it arrives (libraryRescanned follows). Until then the
    // index stays as it is. A rescan that a library edit overtook is read again,
    // so what is swapped in is the disk as the edits left it.
    void updateContentInBackground();
    // Message thread: whether a background rescan is still to arrive.
    bool isRescanPending() const noexcept { return rescanRunning; }
    void scanUserPresets();
    void scanFactoryPresets();
    void indexPreset (const juce::String& id, int complexity, const Tags& genreTags);
    void unindexPreset (const juce::String& id, int complexity, const Tags& genreTags);
    // Takes the id out of every entry of the index, whatever it was indexed with.
    void unindexPreset (const juce::String& id);
    bool isIndexed (const juce::String& id) const;

    void setFavorite (const juce::String& id, bool marked);
    void setSmart (const juce::String& id, bool marked);
    bool isFavorite (const juce::String& id) const;
    bool isSmart (const juce::String& id) const;
    // Whether any preset is marked Smart (what Smart generation draws from).
    bool hasSmartPresets() const;
    // Whether a factory or user preset of this id is in the library.
    bool hasPreset (const juce::String& id) const;
    // Takes a preset out of a pack's list (the preset file stays); saveContent writes it.
    void removePresetFromPack (int16_t packIndex, const juce::String& id);
    // Sets the author or description of the pack at packIndex under the content
    // lock and saves the index; nothing when no pack stands there.
    void setPackText (int16_t packIndex, juce::String Pack::*field, const juce::String& text);

    // Writes the index file in the background from a snapshot of the library
    // taken now. Writes never overlap; a snapshot that arrives while one is
    // written replaces any that waits, so the file ends with the latest.
    void saveContent (const juce::File& file);
    void saveContent() { saveContent (libraryFile); }
    // Waits until no index write is pending or running; false on time-out.
    bool waitForContentWrites (int timeoutMs) const;

    struct LibrarySnapshot
    {
        bool shouldDownloadFactory = true;
        std::vector<juce::String> favorites, smart;
        struct PackRecord
        {
            juce::String name, author, description, image;
            std::vector<juce::String> presets;
        };
        std::vector<PackRecord> packs;
    };
    LibrarySnapshot takeLibrarySnapshot() const;
    // The index file's bytes for a snapshot; true when the file was replaced.
    static void writeLibraryStream (zib::Writer& root, const LibrarySnapshot& snapshot);
    static bool writeLibraryFile (const juce::File& file, const LibrarySnapshot& snapshot);

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    //==============================================================================
    // Single presets.
    void loadPreset (const juce::String& id, LoadingMode mode);
    // The next (delta 1) or previous (-1) preset of the list loaded whole, as one undo step.
    void loadNeighbourPreset (int delta);
    bool savePreset (const juce::String& id, const Tags& genreTags, bool overwrite);
    void previewPreset (const juce::String& id);
    bool preloadPreset (const juce::String& id);
    bool renamePreset (const juce::String& oldId, const juce::String& newId);
    void deletePreset (const juce::String& id, bool keepPacks, bool saveLibrary);
    bool updatePresetTags (const juce::String& id, const Tags& genreTags);
    void readCurrentPresetInfo (const juce::String& id);
    // Undo and redo: the preset a restored state belongs to becomes current again
    // (no file is read); currentPresetChanged when it differs.
    void restoreCurrentPreset (const juce::String& id, const Tags& genreTags);

    // Safe from any thread, the audio thread included.
    bool isPreviewRunning() const noexcept { return previewRunning.load(); }

    // The preset form of the instance with its tags and complexity, as a preset
    // file holds it.
    juce::MemoryBlock createPresetData (const Tags& genreTags);

    //==============================================================================
    // The browser.
    void setBrowserFolder (FolderId folder, int16_t packIndex);
    void setPresetFilterWildcard (const juce::String& text);
    void setPresetFilterTags (const Tags& tags);
    bool presetMatchesFilter (const juce::String& id) const;
    std::vector<juce::String> getFilteredPresets() const;
    juce::String getNeighbourPreset (int step) const;

    //==============================================================================
    // The preset selection for generation.
    void generatePresetSelection (uint8_t count, bool useGenres, bool soundsOnly, uint8_t level);
    // Takes the front of the generation queue, passing over ids that left the
    // index since they were queued; empty when no preset is queued.
    juce::String takeNextQueuedPreset();
    size_t getGenerationQueueSize() const;
    std::vector<juce::String> getGenerationQueue() const;
    bool hasFewCandidates() const noexcept { return fewCandidates.load(); }
    juce::String getRandomSmartPreset();
    void toggleGenreRandomTag (uint8_t genre, bool selected);
    // Unchooses every genre, switches the A.I. off when it is on and tells the
    // listeners (genreRandomTagsCleared).
    void clearGenreRandomTags();
    std::vector<uint8_t> getSelectedGenres() const;
    std::map<uint8_t, bool> getGenreMap() const;

    // Whether any genre is chosen for generation.
    bool anyGenreChosen() const;

    // Ids queued beyond this many push the oldest out: the queue never grows
    // without bound when tracks stay locked.
    static constexpr size_t maxQueuedPresets = 64;

    //==============================================================================
    // Packs (message thread unless said otherwise).
    // The hidden folder a pack import extracts into, inside the pack's sample
    // folder, and the lock file in it that names the importing process.
    static inline const juce::String incomingFolderName { ".incoming" };
    static inline const juce::String incomingLockName { ".owner" };
    static inline const juce::String factoryStagingPresetsName { ".Factory incoming" };
    static inline const juce::String factoryStagingSamplesName { ".Factory Samples incoming" };

    class ImportPackJob;
    class ExportPackJob;
    class ImportFactoryJob;
    class CreatePackImageJob;

    // Queues the import of a local pack archive on the worker pool; true when queued.
    bool importPack (const juce::URL& pack, const juce::String& name, const juce::String& kind);
    // Asks every running or queued pack import started from the library to stop;
    // each one rolls back what it wrote. Never waits.
    void cancelPackImports();
    // Writes the pack at packIndex into target on the worker pool; the exporting popup
    // shows the progress and its CANCEL stops the export. onDone runs on the
    // worker thread with true once the archive is complete.
    void exportPack (int16_t packIndex, const juce::File& target, std::function<void (bool)> onDone,
                     bool convertToFlac);
    void cancelPackExport();

    // Downloads the factory soundset from packConstants::getFactorySoundsetUrl()
    // and installs it as the factory content.
    void importFactory (double* progress = nullptr);
    // byUser: skip or cancel (never waits for the job); otherwise a failed
    // download, reported with the factory-download popup.
    void cancelFactoryImport (bool byUser);

    bool addPack (std::unique_ptr<Pack> pack);
    void removePack (int16_t packIndex, bool deleteUserPresets, bool deleteImportedSamples);
    bool setCurrentPackName (const juce::String& name);
    // A pack's picture, scaled into the pack picture square on the worker pool
    // and stored in the image cache. The result comes back by value on the
    // message thread: for a pack (packIndex >= 0) it becomes the picture of the
    // pack of that name, wherever the pack stands by then (none when it went);
    // for a pack not yet created it is handed to onPrepared. With neither a
    // file nor an image the pack's picture is emptied at once (onPrepared gets
    // an empty one). packChanged follows either way.
    using PackImage = std::pair<juce::String, juce::Image>;
    void setPackImage (int16_t packIndex, const juce::File& file, const juce::Image& image,
                       std::function<void (PackImage)> onPrepared);
    void movePresetsToPack (juce::String presetId, int16_t packIndex);
    // The folder a pack's presets live in (inside importedFolder), or none.
    juce::File getPackPresetFolder (const Pack& pack) const;
    juce::File getPackSampleFolder (const Pack& pack) const;
    // Any thread: the pack list's size under the content lock.
    size_t getNumPacks() const;
    // Any thread, under the content lock (an import adds its pack on the pool): the
    // packs' names in list order, one pack's name and picture (empty when no pack
    // stands there), and the index of the pack of a name (-1 when none).
    std::vector<juce::String> getPackNames() const;
    juce::String getPackName (int16_t packIndex) const;
    juce::Image getPackPicture (int16_t packIndex) const;
    int16_t findPack (const juce::String& name) const;
    // Any thread: copies under the content lock of the pack at packIndex (none when
    // no pack stands there) and of the whole list.
    std::optional<Pack> getPack (int16_t packIndex) const;
    std::vector<Pack> getPacks() const;

    // Written by the pack jobs, read by the progress displays.
    double& importProgressValue() noexcept { return importProgress; }
    static inline const juce::String importJobPrefix { "import-pack_" };
    static inline const juce::String factoryJobName { "import-pack_factory" };
    static inline const juce::String exportJobName { "export-pack" };

    //==============================================================================
    // Any thread: tells the listeners importStarted or importEnded (on the message
    // thread, as every notice).
    void notifyImportStarted();
    void notifyImportEnded();
    // Any thread: posts factoryImportFinished to the listeners, if this manager still
    // exists when the message thread runs it.
    void postFactoryImportFinished (bool success);
    // Any thread: whether the factory soundset is still to be offered (kept in the
    // index file; a set value is written with the next index write).
    bool getShouldDownloadFactory() const;
    void setShouldDownloadFactory (bool offered);

    // Any thread: copies of the id sets under the content lock (the rescan swaps
    // them on the message thread; imports and saves change them).
    IdSet getFactoryPresets() const { return copyUnderContentLock (factoryPresets); }
    IdSet getUserPresets() const { return copyUnderContentLock (userPresets); }
    IdSet getFavoritePresets() const { return copyUnderContentLock (favoritePresets); }
    IdSet getSmartPresets() const { return copyUnderContentLock (smartPresets); }

    static constexpr float packImageSize = 200.0f;

    // Any thread: a host's state load sets the current preset on its own thread while the
    // views read it, so these copy under a lock of their own.
    juce::String getCurrentPresetId() const;
    void setCurrentPresetId (const juce::String& id);

    const juce::File& getFactoryFolder() const noexcept { return factoryFolder; }
    const juce::File& getUserFolder() const noexcept { return userFolder; }
    const juce::File& getImportedFolder() const noexcept { return importedFolder; }
    const juce::File& getImageCacheFolder() const noexcept { return imageCacheFolder; }
    const juce::File& getLibraryFile() const noexcept { return libraryFile; }
    // Message thread: the preset previewed (empty without a preview), the one
    // preloaded with its details, and the current preset's genre tags.
    juce::String getPreviewedPresetId() const;
    const juce::String& getPreloadedPresetId() const noexcept { return preloadedPresetId; }
    const std::array<zib::File, 8>& getPreloadedSamples() const noexcept { return preloadedSamples; }
    const Tags& getPreloadedGenreTags() const noexcept { return preloadedGenreTags; }
    uint8_t getPreloadedComplexity() const noexcept { return preloadedComplexity; }
    Tags getCurrentGenreTags() const;

    juce::String filterWildcard;
    Tags filterTags {};
    FolderId browserFolder = FolderId_All;
    int16_t browserPackIndex = -1;

private:
    mutable juce::CriticalSection contentLock;
    // Sorted by name, ignoring case; an import adds to it on the pool (content lock).
    std::vector<std::unique_ptr<Pack>> packs;
    bool shouldDownloadFactory = true;
    IdSet factoryPresets, userPresets, favoritePresets, smartPresets;
    IdSet copyUnderContentLock (const IdSet& ids) const;

    void setCurrentGenreTags (const Tags& tags);
    void setPreviewedPresetId (const juce::String& id);

    juce::File factoryFolder, userFolder, importedFolder, imageCacheFolder, libraryFile;
    mutable juce::SpinLock currentLock;
    juce::String currentPresetId;
    juce::String previewedPresetId;
    juce::String preloadedPresetId;
    std::array<zib::File, 8> preloadedSamples;
    Tags preloadedGenreTags {};
    uint8_t preloadedComplexity = 0;
    Tags currentGenreTags {}; // under currentLock, as the two ids
    double importProgress = 0.0;
    double exportProgress = 0.0;

    struct SelectionKey
    {
        uint8_t level = 0;
        bool useGenres = false;
        bool soundsOnly = false;
        std::set<uint8_t> genres;

        bool operator<(const SelectionKey& other) const
        {
            return std::tie (level, useGenres, soundsOnly, genres)
                < std::tie (other.level, other.useGenres, other.soundsOnly, other.genres);
        }
    };

    using GenreSets = std::map<uint8_t, std::set<juce::String>>;
    struct ContentWriter;
    struct PresetDetails
    {
        Tags tags {};
        bool hasTags = false;
        uint8_t complexity = 5;
        std::array<juce::String, 8> samplePaths;
    };

    static std::optional<juce::MemoryBlock> readWholeFile (const juce::File& file, int64_t maxBytes);
    std::optional<juce::MemoryBlock> readPresetBytes (const juce::String& id) const;
    // Files the preset under what its file says now; false (and out of the
    // index, with the load popup) when the file cannot be read.
    bool reindexFromFile (const juce::String& id, const juce::File& file);
    static PresetDetails readPresetDetails (const juce::MemoryBlock& data);
    // The details of a preset file; none when it cannot be read.
    static std::optional<PresetDetails> readDetailsOf (const juce::File& file);
    // Files what a scan read of a preset (content lock): in the index with its
    // details, or out of it with the load popup (once per file and session).
    struct IndexedFile;
    bool fileScannedPreset (const juce::String& id, IndexedFile file, const std::optional<PresetDetails>& details);
    void ensureEmptyPreset();
    bool writePresetFile (const juce::File& file, const juce::MemoryBlock& data) const;
    bool loadPresetData (const juce::String& id, const juce::MemoryBlock& data, LoadingMode mode);
    bool restorePreviewSnapshot();
    juce::String canonicalId (const juce::String& id) const;
    static std::vector<uint8_t> genresOf (const Tags& tags);
    static bool sameTags (Tags a, Tags b);

    std::vector<juce::String> buildCandidates (const SelectionKey& key) const;
    void appendPick (const juce::String& id, size_t historyLimit);

    BWLibraryContext& context;
    BWSampleManager& sampleManager;

    std::atomic<bool> fewCandidates { false };
    std::map<int, GenreSets> complexityIndex;
    // The (complexity, genre) sets of the index that hold each id, so that taking
    // an id out visits only its own sets.
    std::unordered_map<juce::String, std::vector<std::pair<int, uint8_t>>> indexPlaces;
    // Takes the id out of one set of the index, and the set, its level and its
    // genre out when nothing is left in them (content lock).
    void eraseFromIndex (const juce::String& id, int complexity, uint8_t genre);
    // The file each id was last filed from, as it stood then: a rescan reads only
    // the files that changed since (content lock). Any other change to an id's
    // place in the index forgets its entry.
    struct IndexedFile
    {
        juce::String path;
        zib::FileStamp stamp;
    };
    std::unordered_map<juce::String, IndexedFile> indexedFiles;

    // A rescan in two halves: reading the disk, which touches nothing of the
    // manager and runs on any thread against a copy of what the index knew, and
    // the swap of what it found, under the content lock.
    struct CachedPicture;
    struct ScanInput;
    struct ScannedPreset;
    struct ScanResult;
    ScanInput takeScanInput (bool copyKnown) const;
    static ScanResult scanDisk (const ScanInput& input);
    // A rescan of these parts on the calling thread, under the content lock throughout.
    void rescan (bool library, bool user, bool factory);
    void applyScan (ScanResult& result);
    void finishBackgroundRescan (std::shared_ptr<ScanResult> result);
    // Every edit of what a rescan reads (files, sets, packs, the index) counts
    // here, so that a background rescan that began before it is not swapped in.
    struct ContentEdit
    {
        explicit ContentEdit (const BWPresetManager& m) : manager (m) { ++manager.editsRunning; }
        ~ContentEdit()
        {
            ++manager.contentEdits;
            --manager.editsRunning;
        }
        const BWPresetManager& manager;
    };
    mutable std::atomic<uint64_t> contentEdits { 0 };
    mutable std::atomic<int> editsRunning { 0 };
    bool rescanRunning = false, rescanWanted = false;
    int rescanRetries = 0;
    // The genre tags of every preset the index read, whatever its complexity.
    std::map<juce::String, Tags, BWNaturalIdOrder> presetTags;
    std::map<uint8_t, bool> genreMap;
    uint8_t lastSelectedGenre = 0;

    juce::MemoryBlock previewSnapshot;
    bool transportWasStopped = false;
    std::atomic<bool> previewRunning { false };

    mutable juce::CriticalSection selectionLock;
    std::deque<juce::String> generationQueue;
    std::deque<juce::String> recentSelections;
    std::map<SelectionKey, std::vector<juce::String>> selectionCache;

    std::shared_ptr<ContentWriter> contentWriter;
    // The "Empty" preset: the kit as every instance starts.
    juce::MemoryBlock emptyPresetData;

    // Pack pictures decoded by this instance, by file: a rescan decodes only a
    // file that changed since (content lock).
    struct CachedPicture
    {
        zib::FileStamp stamp;
        juce::Image image;
    };
    std::map<juce::String, CachedPicture> pictureCache;
    void rememberPackPicture (const juce::File& file, const juce::Image& image);
    // Preset files whose damage was reported this session (content lock): a
    // rescan does not report them again.
    std::set<juce::String> reportedDamagedPresets;

    // Pack names and folders claimed by imports still running (content lock),
    // so that two imports never share a name or a folder.
    std::set<juce::String> reservedPackNames, reservedPackFolders;
    // Claims a display name and a free stored folder name for an import;
    // empty when a pack of that exact name exists or is being imported.
    juce::String reservePackFolder (const juce::String& packName);
    void releasePackReservation (const juce::String& packName, const juce::String& folder);
    // The legal form of a pack's name that its folder is named after; worked
    // out before the content lock is taken (the name came from outside).
    static juce::String packFolderBase (const juce::String& packName);
    // A folder name from that base, used by no pack, reservation or folder on
    // disk yet; empty when none is left. Under the content lock.
    juce::String chooseFreePackFolder (const juce::String& base) const;
    static juce::String storedNameFromIds (const IdSet& ids);
    // Removes what imports killed midway left (their process gone, or a day
    // old): the pack's folders when no record names them, else the hidden folder.
    void removeAbandonedImports();
    void finishPackImport (std::unique_ptr<Pack> pack);
    void applyPackImage (const juce::String& packName, PackImage image,
                         const std::function<void (PackImage)>& onPrepared);

    zib::ListenerList<Listener> listeners;

    // Made on the message thread, copied by jobs that post back to it.
    juce::WeakReference<BWPresetManager> weakThis;
    JUCE_DECLARE_WEAK_REFERENCEABLE (BWPresetManager)
    JUCE_DECLARE_NON_COPYABLE (BWPresetManager)
};
