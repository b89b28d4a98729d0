#pragma once

#include <JuceHeader.h>

#include "foundation/BWUserNotifier.h"
#include "foundation/zib_File.h"
#include "foundation/zib_ListenerList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class BWLibraryContext;

/*  The sample library: where the library folder lives (with its "Factory
    Samples", "Imported Samples" and "Exported Loops"), the samples the user
    loaded from elsewhere, the favourites, the folders added to the browser and
    the folder the browser shows. It also picks the sample file of a track:
    directly, at random or stepping through the current sample's folder, or from
    what was dropped on a track. Its lists live in "slibrary.bwx".

    Lists, notifications and the relocation run on the message thread. The
    library path is also read by track state saves on other threads, so it is
    read and switched under its own lock.
*/
class BWSampleManager
{
public:
    // What the sample browser shows.
    enum FolderId : uint8_t
    {
        allSamples = 0,
        factorySamples = 1,
        userSamplesFolder = 2,
        favorites = 3,
        importedSamples = 4,
        exportedLoops = 5,
        addedFolder = 6,
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void browserFolderChanged() {}
        virtual void userSamplesUpdated() {}
        virtual void favoriteSamplesUpdated() {}
        virtual void exportedSamplesUpdated() {}
        virtual void foldersUpdated() {}
        // A relocation switched the library path.
        virtual void libraryPathChanged() {}
    };

    // Natural order of full paths without regard to letter case; paths that
    // differ only in case stay apart where the file system tells them apart.
    struct NaturalPathOrder
    {
        bool operator() (const juce::File& a, const juce::File& b) const;
        bool operator() (const zib::File& a, const zib::File& b) const { return (*this) (a.file, b.file); }
    };
    using FileSet = std::set<zib::File, NaturalPathOrder>;

    explicit BWSampleManager (BWLibraryContext& context);
    ~BWSampleManager();

    //==============================================================================
    // The sample library folder: the documents folder's "Brindlewood/Tamborix 4"
    // unless the index names another. Any thread.
    juce::File getLibraryRoot() const;
    static juce::File getDefaultLibraryRoot();
    juce::File getFactorySamplesFolder() const { return getLibraryRoot().getChildFile (factorySamplesName); }
    juce::File getImportedSamplesFolder() const { return getLibraryRoot().getChildFile (importedSamplesName); }
    juce::File getExportedLoopsFolder() const { return getLibraryRoot().getChildFile (exportedLoopsName); }
    // Where the lists are kept: the application data folder's "slibrary.bwx".
    const juce::File& getIndexFile() const noexcept { return indexFile; }

    // The file of a stored path: "/" or "\" separated, relative to the library
    // folder, or absolute. An empty path gives an empty reference; a relative
    // path that climbs out of the library folder gives an empty reference too.
    zib::File resolveSamplePath (const juce::String& storedPath, uint8_t track = 0) const;

    // The path a file is stored under: relative to the library folder ("/"
    // separated) when it lies inside it, else the full path. Any thread.
    juce::String getStoredPath (const juce::File& file) const;

    // True when the file lies inside the library folder or an added folder.
    bool isInLibraryOrAddedFolder (const juce::File& file) const;

    // Every "*.ext" pattern the manager's audio formats read, ";" separated.
    const juce::String& getAudioWildcard() const noexcept { return audioWildcard; }
    // The audio files directly inside a folder, in the file system's order.
    juce::Array<juce::File> listAudioFiles (const juce::File& folder) const;

    //==============================================================================
    // Rereads the index file; a missing or foreign file changes nothing.
    void updateContent();
    // Writes the index now if a write is still waiting (the index writes
    // otherwise run on the worker pool); false when the last write failed.
    bool flushContent();

    //==============================================================================
    // Library lists (message thread). Each stored change rewrites the index.
    void setBrowserFolder (FolderId id, const zib::File& folder);
    FolderId getBrowserFolderId() const noexcept { return browserFolderId; }
    const zib::File& getBrowserFolder() const noexcept { return browserFolder; }

    void setFavorite (const zib::File& file, bool favorite);
    bool isFavorite (const zib::File& file) const { return favoriteSamples.count (file) > 0; }
    void addToUserSamples (const zib::File& file);
    void removeFromUserSamples (const zib::File& file);
    // Deletes a file of the exported loops folder (nothing outside it) and
    // drops it from the favourites.
    void removeExportedSample (const zib::File& file);
    void clearExportedSamples();
    void addDirectory (const zib::File& folder);
    void removeDirectory (const zib::File& folder);
    // Drops every favourite inside the folder; true when one was dropped.
    bool removeSamplesInFolder (const juce::File& folder);

    const FileSet& getUserSamples() const noexcept { return userSamples; }
    const FileSet& getFavoriteSamples() const noexcept { return favoriteSamples; }
    const std::vector<zib::File>& getAddedFolders() const noexcept { return addedFolders; }

    void addListener (Listener* l);
    void removeListener (Listener* l) { listeners.remove (l); }

    //==============================================================================
    // Track samples. Each returns once the file is handed to the track; the
    // track's sample loads it in the background.
    // Puts a file on a track, reporting a file that is not there (with reportErrors).
    // setTrackSample opens no undo step (the sample list loads outside undo);
    // loadTrackSample is the same as one undo step (a lane's chooser or drop).
    bool setTrackSample (const zib::File& file, uint8_t track, bool registerUserSample, bool reportErrors);
    bool loadTrackSample (const zib::File& file, uint8_t track, bool registerUserSample);
    // An audio file dropped on a track, as one undo step. A folder, a missing file or one
    // that no format reads is refused with the missing-or-invalid popup and changes
    // nothing: the track keeps its sample and no undo step is made.
    bool loadDroppedAudioFile (const juce::File& file, uint8_t track);
    // The other sample edits of the views and MIDI learn, each one undo step.
    void clearTrackSample (uint8_t track);
    void randomizeTrackSample (uint8_t track);
    void stepTrackSample (uint8_t track, int16_t step);
    void loadBrowserSample (const juce::File& folder, uint8_t track);
    void loadDroppedSample (const juce::StringArray& paths, uint8_t track);

    //==============================================================================
    // Moving the library (message thread): asks whether the samples move along,
    // then only switches the path or copies every audio file to the new folder
    // on the worker pool, with a progress popup that can cancel it.
    void setLibraryPath (zib::File&& newFolder);
    // The progress popup's answer: 1 when the copy finished, else a cancel.
    void cancelLibraryTransfer (int result);
    bool isTransferRunning() const noexcept { return transfer != nullptr; }
    // 0..1 while a move runs; the progress popup shows it.
    double transferProgress = 0.0;

    static inline const juce::String factorySamplesName { "Factory Samples" };
    static inline const juce::String importedSamplesName { "Imported Samples" };
    static inline const juce::String exportedLoopsName { "Exported Loops" };
    static inline const juce::String transferJobName { "LibraryTransferJob" };

private:
    struct IndexContent;
    class IndexWriter;
    struct Transfer;
    class LibraryTransferJob;

    void saveContent();
    IndexContent snapshotContent() const;
    static juce::Result writeLibraryFile (const juce::File& indexFile, const IndexContent& content);
    void setLibraryRoot (const juce::File& root);
    bool createLibraryFolders (const juce::File& root, std::vector<juce::File>* created) const;
    void answerRelocation (int result, const juce::File& newFolder);
    void startTransfer (const juce::File& newFolder, std::vector<juce::File> createdFolders);
    void applyTransfer();
    void transferFailed (const Transfer* which);
    void report (BWPopupType popupType, const juce::String& text, std::function<void (int)> callback = nullptr,
                 double* progress = nullptr);
    template <typename Call>
    void notify (Call&& call)
    {
        listeners.call (std::forward<Call> (call));
    }

    BWLibraryContext& context;
    FileSet favoriteSamples;
    FileSet userSamples;
    std::vector<zib::File> addedFolders;
    juce::File indexFile;
    FolderId browserFolderId = allSamples;
    zib::File browserFolder;
    juce::String audioWildcard;
    mutable juce::CriticalSection pathLock;
    juce::File libraryPath;
    std::shared_ptr<IndexWriter> indexWriter;
    std::shared_ptr<Transfer> transfer;
    zib::ListenerList<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BWSampleManager)
    JUCE_DECLARE_NON_COPYABLE (BWSampleManager)
};
