/*
 * Keeps the sample library's root folder, the user samples, favourites and added browser folders,
 * and loads samples into tracks. Each change to the lists or the root is made in memory on the
 * message thread, then snapshotted and written to an index file by a pool job. Moving the library
 * runs in two phases: a background job copies the files and records what it wrote, then the
 * message thread either applies the move (switch root, retarget references, delete originals) or
 * rolls it back. The Transfer object and its lock decide which of the two happens, and the job
 * reaches the manager through messages and a weak reference.
 */
#include "library/BWSampleManager.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWUserNotifier.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_SafeFile.h"
#include "foundation/zib_Writer.h"
#include "library/BWLibraryContext.h"
#include "model/BWTrack.h"

#include <filesystem>
#include <map>
#include <optional>

using namespace zib::literals;

namespace
{
namespace ids
{
// Keys of the values in the index. writeLibraryFile and updateContent share them, so a value is
// looked up under the key it was written with.
constexpr uint32_t stateVersion = "stateVersion"_id;
constexpr uint32_t path = "path"_id;
constexpr uint32_t user = "user"_id;
constexpr uint32_t favorites = "favorites"_id;
constexpr uint32_t directories = "directories"_id;
} // namespace ids

constexpr uint8_t indexVersion = 1;
// Paths of a large library, with room to spare; anything larger is no index of ours.
constexpr juce::int64 maxIndexFileBytes = juce::int64 (256) << 20;

// Popup results. A negative result means no choice was made and answerRelocation then does
// nothing; transferFinished is passed by the copy job itself when it closes the progress popup.
constexpr int answerYes = 1;
constexpr int answerNo = 0;
constexpr int transferFinished = 1;

// Whether two paths name one file on disk (links, letter case on file systems
// that ignore it). False when either is missing.
bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    // The error_code overload reports a missing or unreadable path through ec instead of throwing,
    // and an error counts as "not the same file".
    std::error_code ec;
    const auto same = std::filesystem::equivalent (std::filesystem::path (a.getFullPathName().toStdString()),
                                                   std::filesystem::path (b.getFullPathName().toStdString()), ec);
    return ! ec && same;
}

// Creates a folder and the parents it lacks, remembering each one it made.
bool createFolder (const juce::File& folder, std::vector<juce::File>& created)
{
    if (folder.isDirectory())
        return true;
    // A plain file in the way cannot become a folder, and a folder that is its own parent is the
    // file system root, where the recursion has to stop.
    if (folder.exists() || folder.getParentDirectory() == folder)
        return false;
    if (! createFolder (folder.getParentDirectory(), created))
        return false;
    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return false;
    // Parents are recorded before their children: asking for a/b/c where just a exists gives {a/b,
    // a/b/c}. After a failure the list still holds what was made up to then, so the caller can
    // undo it.
    created.push_back (folder);
    return true;
}

// Removes the folders a step created, newest first, as long as they are empty.
void removeCreatedFolders (const std::vector<juce::File>& created)
{
    // Walking backwards reaches children before their parents, so a parent is already empty when
    // its turn comes. A folder that has gained other content is left in place.
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        if (it->isDirectory() && it->getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
            it->deleteFile();
}

std::vector<juce::String> pathsOf (const BWSampleManager::FileSet& files)
{
    std::vector<juce::String> paths;
    paths.reserve (files.size());
    for (const auto& f : files)
        paths.push_back (f.file.getFullPathName());
    return paths;
}

void writePathList (zib::Writer& root, uint32_t id, const std::vector<juce::String>& paths)
{
    size_t next = 0;
    // The callback is asked for one entry at a time and returns whether it supplied one and
    // whether more follow. Two paths give {true, true} then {true, false}; an empty list gives
    // {false, false} at once.
    root.writeStringList (id, [&] (juce::String& entry) -> std::tuple<bool, bool> {
        if (next >= paths.size())
            return { false, false };
        entry = paths[next++];
        return { true, next < paths.size() };
    });
}
} // namespace

//==============================================================================
// What one index write stores, taken on the message thread.
struct BWSampleManager::IndexContent
{
    juce::String libraryPath;
    // False while the library is at its default place; the path is then left out of the index and
    // updateContent falls back to the default.
    bool writePath = false;
    std::vector<juce::String> user, favorites, directories;
};

// Serialises the index writes: one write at a time, and a write always takes
// the newest content, so quick successive changes never race on the file.
class BWSampleManager::IndexWriter : public std::enable_shared_from_this<IndexWriter>
{
public:
    explicit IndexWriter (juce::File f) : file (std::move (f)) {}

    // Replaces any content still waiting and adds a pool job when none is scheduled. Three changes
    // made during a running write therefore cost one more write, holding the third.
    void queue (IndexContent content, juce::ThreadPool& pool)
    {
        bool start;
        {
            const juce::ScopedLock sl (pendingLock);
            pending = std::move (content);
            start = ! scheduled;
            scheduled = true;
        }
        // The job holds a shared pointer to the writer, so the writer stays alive until the job is
        // done even if the manager is gone.
        if (start)
            pool.addJob ([self = shared_from_this()] { self->drain(); });
    }

    // Writes whatever is waiting; returns false when a write failed.
    bool drain()
    {
        // Held for the whole loop, so a drain on the calling thread waits for one running in the
        // pool and the file has one writer at a time. queue takes just pendingLock and is not held
        // up by disk work.
        const juce::ScopedLock wl (writeLock);
        for (;;)
        {
            std::optional<IndexContent> next;
            {
                const juce::ScopedLock sl (pendingLock);
                next.swap (pending);
                if (! next.has_value())
                {
                    // Cleared in the same locked section that finds nothing waiting. Were the lock
                    // released in between, queue could still see a scheduled job, add none, and
                    // leave its content unwritten.
                    scheduled = false;
                    return lastWriteOk;
                }
            }
            lastWriteOk = writeLibraryFile (file, *next).wasOk();
        }
    }

private:
    const juce::File file;
    juce::CriticalSection writeLock, pendingLock;
    std::optional<IndexContent> pending;
    bool scheduled = false;
    // Result of the latest write. It is kept between drains, so a drain with nothing waiting
    // returns the result of the write before it, or true if there was none.
    bool lastWriteOk = true;
};

//==============================================================================
// One move of the library, shared by the copy job and the message thread.
struct BWSampleManager::Transfer
{
    juce::File oldRoot, newRoot;
    // The roots and this list are filled in before the job is added to the pool and not changed
    // afterwards, which is why the job reads them without the lock.
    juce::Array<juce::File> sources;
    std::atomic<double> progress { 0.0 };

    juce::CriticalSection lock;
    std::vector<juce::File> createdFolders; // by the move, oldest first
    std::vector<std::pair<juce::File, juce::File>> copied; // source, the target written for it
    // Guarded by lock. finished is not set once cancelled is, but a finished move can still be
    // cancelled until it is applied. ended marks that rollBack or applyTransfer has claimed the
    // lists; whichever comes second does nothing.
    bool started = false, finished = false, cancelled = false, ended = false;

    // Deletes what the move wrote; never anything that was there before.
    void rollBack()
    {
        std::vector<std::pair<juce::File, juce::File>> written;
        std::vector<juce::File> folders;
        {
            const juce::ScopedLock sl (lock);
            if (ended)
                return;
            ended = true;
            // The lists are taken out under the lock and the disk work is done after it is
            // released, so another thread asking for the state does not wait for the deletions.
            written.swap (copied);
            folders.swap (createdFolders);
        }
        for (const auto& [source, target] : written)
            if (target.existsAsFile())
                target.deleteFile();
        // Has to follow the file deletions, since a folder that still holds a copy is not empty
        // and would be kept.
        removeCreatedFolders (folders);
    }
};

class BWSampleManager::LibraryTransferJob : public juce::ThreadPoolJob
{
public:
    LibraryTransferJob (std::shared_ptr<Transfer> t, juce::WeakReference<BWSampleManager> o)
        : juce::ThreadPoolJob (transferJobName), transfer (std::move (t)), owner (std::move (o))
    {
    }

    // Copies the sources one by one, then closes the progress popup with transferFinished, which
    // leads to applyTransfer. On cancel or failure it rolls back its own work before returning.
    JobStatus runJob() override
    {
        auto& t = *transfer;
        {
            // Testing cancelled and setting started under one lock leaves cancelLibraryTransfer
            // two clear cases: a job not started, which it undoes itself, or a started one, which
            // undoes its own work.
            const juce::ScopedLock sl (t.lock);
            if (t.cancelled)
                return stop();
            t.started = true;
        }
        t.progress = 0.0;

        const auto count = t.sources.size();
        // Each file counts the same whatever its size: with 4 files every one adds 0.25.
        const double step = count > 0 ? 1.0 / count : 1.0;
        double shown = 0.0;

        for (const auto& source : t.sources)
        {
            if (shouldExit() || isCancelled())
                return stop();

            // A copy that cannot be made whole (a full disk) ends the move: the
            // library stays where it was, with every file, and the user is told.
            if (! moveOne (source))
            {
                // Has to be read before stop(), which sets cancelled itself; afterwards a full
                // disk would look like a cancel and the user would not be told.
                const bool byCancel = shouldExit() || isCancelled();
                stop();
                if (! byCancel)
                    juce::MessageManager::callAsync ([o = owner, which = transfer.get()] {
                        if (auto* m = o.get())
                            m->transferFailed (which);
                    });
                return jobHasFinished;
            }

            t.progress = t.progress + step;
            // Limits the messages to steps of at least one percent: with 1000 files, roughly every
            // tenth one posts.
            if (t.progress - shown >= 0.01)
            {
                shown = t.progress;
                postProgress (shown);
            }
        }

        {
            // Last point at which a cancel is handled by the job. Once finished is set under this
            // lock, cancelLibraryTransfer does the rollback instead.
            const juce::ScopedLock sl (t.lock);
            if (t.cancelled)
                return stop();
            t.finished = true;
        }
        t.progress = 1.0;
        postProgress (1.0);

        // The path switches, and the sources go, only through the popup's
        // answer on the message thread.
        juce::MessageManager::callAsync ([o = owner] {
            if (auto* m = o.get())
                m->context.userNotifier().removePopupMessage (BWPopupType::libraryTransfer, transferFinished);
        });
        return jobHasFinished;
    }

private:
    bool isCancelled()
    {
        const juce::ScopedLock sl (transfer->lock);
        return transfer->cancelled;
    }

    // Setting cancelled first keeps applyTransfer from accepting the move; rollBack takes the lock
    // itself, so it is called after this one is released.
    JobStatus stop()
    {
        {
            const juce::ScopedLock sl (transfer->lock);
            transfer->cancelled = true;
        }
        transfer->rollBack();
        return jobHasFinished;
    }

    // False when the file could not be copied whole.
    bool moveOne (const juce::File& source)
    {
        auto& t = *transfer;
        const auto target = t.newRoot.getChildFile (source.getRelativePathFrom (t.oldRoot));

        // Collected locally so that the lock is not held during disk work, then recorded before
        // the result is tested: parents made ahead of a failure are rolled back too.
        std::vector<juce::File> made;
        const bool folderOk = createFolder (target.getParentDirectory(), made);
        {
            const juce::ScopedLock sl (t.lock);
            t.createdFolders.insert (t.createdFolders.end(), made.begin(), made.end());
        }
        if (! folderOk)
            return false;
        // Counts as done without an entry in copied. applyTransfer deletes just the sources listed
        // there, so a file that is already its own target is not removed.
        if (isSameFile (source, target) || ! source.existsAsFile())
            return true;
        // Something appeared at the target since the move was checked: it is
        // the user's, so this file stays where it is.
        if (target.exists())
            return true;

        // Every write checked, the copy synced and its size compared: only a
        // verified copy lets its original be deleted later.
        if (! zib::copyFileVerified (source, target, [this] { return ! shouldExit() && ! isCancelled(); }))
            return false;
        const juce::ScopedLock sl (t.lock);
        t.copied.emplace_back (source, target);
        return true;
    }

    // transferProgress is a plain double that the popup is given a pointer to, so it is set on the
    // message thread instead of from the job.
    void postProgress (double value)
    {
        juce::MessageManager::callAsync ([o = owner, value] {
            if (auto* m = o.get())
                m->transferProgress = value;
        });
    }

    std::shared_ptr<Transfer> transfer;
    juce::WeakReference<BWSampleManager> owner;
};

//==============================================================================
bool BWSampleManager::NaturalPathOrder::operator() (const juce::File& a, const juce::File& b) const
{
    // Ignores letter case and compares digit runs as numbers, so "kick2.wav" sorts before
    // "kick10.wav". Paths that tie, such as some differing just in case, fall through to File's
    // own order.
    const auto c = a.getFullPathName().compareNatural (b.getFullPathName(), false);
    if (c != 0)
        return c < 0;
    return a < b;
}

//==============================================================================
BWSampleManager::BWSampleManager (BWLibraryContext& c)
    : context (c), indexFile (appDataFolder.getChildFile ("slibrary.bwx")),
      audioWildcard (c.audioFormats().getWildcardForAllFormats()), libraryPath (getDefaultLibraryRoot())
{
    // Has to exist before anything can call saveContent, including the onFileLoaded callbacks
    // installed below.
    indexWriter = std::make_shared<IndexWriter> (indexFile);

    for (auto* t : context.allTracks())
    {
        if (t == nullptr)
            continue;
        // Both callbacks capture this, so the destructor has to clear them on the same tracks.
        t->setSamplePathResolver ([this] (const juce::String& stored, uint8_t) { return resolveSamplePath (stored); });
        t->sample.onFileLoaded = [this] (const zib::File& file) { addToUserSamples (file); };
    }

    // Prepares the default root. updateContent may then replace it with the path stored in the
    // index.
    createLibraryFolders (libraryPath, nullptr);
    updateContent();
}

BWSampleManager::~BWSampleManager()
{
    // The manager has stopped every job by now: a move still waiting for its
    // answer is undone, and an index write still waiting is made.
    if (auto t = std::exchange (transfer, nullptr))
    {
        {
            const juce::ScopedLock sl (t->lock);
            t->cancelled = true;
        }
        t->rollBack();
    }
    for (auto* t : context.allTracks())
    {
        if (t == nullptr)
            continue;
        t->setSamplePathResolver (nullptr);
        t->sample.onFileLoaded = nullptr;
    }
    // Runs on this thread and returns once nothing is waiting, including content whose pool job
    // was removed before it ran.
    indexWriter->drain();
}

juce::File BWSampleManager::getDefaultLibraryRoot()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Brindlewood")
        .getChildFile (packConstants::productName);
}

// Returns a copy, so callers work on a stable path without holding pathLock. A method that needs
// the root more than once takes it once into a local.
juce::File BWSampleManager::getLibraryRoot() const
{
    const juce::ScopedLock sl (pathLock);
    return libraryPath;
}

void BWSampleManager::setLibraryRoot (const juce::File& root)
{
    const juce::ScopedLock sl (pathLock);
    libraryPath = root;
}

bool BWSampleManager::createLibraryFolders (const juce::File& root, std::vector<juce::File>* created) const
{
    std::vector<juce::File> made;
    bool ok = true;
    // After a failure the second folder is not tried. The folders made so far are still handed to
    // created, so the caller can remove them; nullptr means the caller will not undo.
    for (const auto& name : { importedSamplesName, exportedLoopsName })
        ok = ok && createFolder (root.getChildFile (name), made);
    if (created != nullptr)
        created->insert (created->end(), made.begin(), made.end());
    return ok;
}

//==============================================================================
zib::File BWSampleManager::resolveSamplePath (const juce::String& storedPath, uint8_t) const
{
    if (storedPath.isEmpty())
        return {};
    // Both slash styles are accepted, so "Drums\kick.wav" becomes "Drums/kick.wav" where the
    // separator is a slash.
    const auto native = storedPath.replaceCharacter ('\\', '/').replaceCharacter ('/', juce::File::getSeparatorChar());
    if (juce::File::isAbsolutePath (native))
        return zib::File (native);

    const auto root = getLibraryRoot();
    const auto file = root.getChildFile (native);
    // getChildFile resolves "..", so "../other.wav" lands outside the root and yields an empty
    // file.
    if (! file.isAChildOf (root))
        return {};
    return zib::File (file);
}

// Counterpart of resolveSamplePath. With the root at /Lib, /Lib/Drums/kick.wav is stored as
// "Drums/kick.wav", which still resolves after the library moves; files outside keep their full
// path.
juce::String BWSampleManager::getStoredPath (const juce::File& file) const
{
    const auto root = getLibraryRoot();
    if (file.isAChildOf (root))
        return file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
    return file.getFullPathName();
}

bool BWSampleManager::isInLibraryOrAddedFolder (const juce::File& file) const
{
    if (file.isAChildOf (getLibraryRoot()))
        return true;
    for (const auto& folder : addedFolders)
        if (file.isAChildOf (folder.file))
            return true;
    return false;
}

// Looks at the folder itself, not its subfolders, and returns files in the iterator's order; a
// caller that needs a fixed order sorts them, as stepTrackSample does.
juce::Array<juce::File> BWSampleManager::listAudioFiles (const juce::File& folder) const
{
    // Matched by extension without regard to letter case, so "KICK.WAV" from
    // a pack made elsewhere is listed beside "snare.wav".
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto& f = entry.getFile();
        if (f.getFileExtension().isNotEmpty()
            && context.audioFormats().findFormatForFileExtension (f.getFileExtension()) != nullptr)
            files.add (f);
    }
    return files;
}

//==============================================================================
BWSampleManager::IndexContent BWSampleManager::snapshotContent() const
{
    IndexContent c;
    const auto root = getLibraryRoot();
    c.libraryPath = root.getFullPathName();
    c.writePath = c.libraryPath != getDefaultLibraryRoot().getFullPathName();
    c.user = pathsOf (userSamples);
    c.favorites = pathsOf (favoriteSamples);
    for (const auto& f : addedFolders)
        c.directories.push_back (f.file.getFullPathName());
    return c;
}

juce::Result BWSampleManager::writeLibraryFile (const juce::File& file, const IndexContent& content)
{
    file.getParentDirectory().createDirectory();
    return zib::writeStreamToFile (file, [&content] (zib::Writer& root) {
        root.writeUInt8 (ids::stateVersion, indexVersion);
        if (content.writePath)
            root.writeString (ids::path, content.libraryPath);
        writePathList (root, ids::user, content.user);
        writePathList (root, ids::favorites, content.favorites);
        writePathList (root, ids::directories, content.directories);
    });
}

// Takes the snapshot now and writes it later in the pool; a change made after this call needs its
// own call to be stored.
void BWSampleManager::saveContent() { indexWriter->queue (snapshotContent(), *context.workerPool()); }

// Writes waiting content on the calling thread before returning, and reports whether the latest
// write succeeded.
bool BWSampleManager::flushContent() { return indexWriter->drain(); }

void BWSampleManager::updateContent()
{
    // Only a regular file is read, and only so much: a FIFO or a device in its
    // place keeps every list as it is.
    const auto data = zib::readRegularFile (indexFile, maxIndexFileBytes);
    if (! data)
        return;
    juce::MemoryInputStream in (*data, false);

    // A damaged index ends the reading where the damage is: the list being
    // read stays empty, the ones after it keep what they held.
    try
    {
        zib::Reader reader (in);
        reader.readUInt8 (ids::stateVersion);

        // A missing path means the default root, matching writePath; a relative one is replaced by
        // the default as well.
        auto path = reader.readString (ids::path, getDefaultLibraryRoot().getFullPathName());
        if (! juce::File::isAbsolutePath (path))
            path = getDefaultLibraryRoot().getFullPathName();
        setLibraryRoot (juce::File (path));

        auto readFiles = [&reader] (uint32_t id, FileSet& set) {
            set.clear();
            reader.readStringList (id, [&set] (uint64_t, const juce::String& p) {
                // Entries that are relative or no longer on disk are not taken into the set. Added
                // folders below are checked for an absolute path but may be missing.
                if (juce::File::isAbsolutePath (p) && juce::File (p).existsAsFile())
                    set.insert (zib::File (p));
            });
        };
        readFiles (ids::user, userSamples);
        readFiles (ids::favorites, favoriteSamples);

        addedFolders.clear();
        reader.readStringList (ids::directories, [this] (uint64_t, const juce::String& p) {
            if (p.isNotEmpty() && juce::File::isAbsolutePath (p))
                addedFolders.push_back (zib::File (p));
        });
    }
    catch (const zib::SerializationError&)
    {
    }
}

//==============================================================================
void BWSampleManager::addListener (Listener* l)
{
    if (l != nullptr)
        listeners.add (l);
}

// The browser position is kept in memory and is not part of the index, so nothing is saved here.
void BWSampleManager::setBrowserFolder (FolderId id, const zib::File& folder)
{
    browserFolderId = id;
    browserFolder = folder;
    notify ([] (Listener& l) { l.browserFolderChanged(); });
}

void BWSampleManager::setFavorite (const zib::File& file, bool favorite)
{
    if (file.file == juce::File() || isFavorite (file) == favorite)
        return;
    if (favorite)
        favoriteSamples.insert (file);
    else
        favoriteSamples.erase (file);
    notify ([] (Listener& l) { l.favoriteSamplesUpdated(); });
    saveContent();
}

// Records a file the browser could not otherwise reach: anything below the library root or an
// added folder is ignored, as are files already listed.
void BWSampleManager::addToUserSamples (const zib::File& file)
{
    if (file.file == juce::File() || userSamples.count (file) > 0 || isInLibraryOrAddedFolder (file.file))
        return;
    userSamples.insert (file);
    saveContent();
    notify ([] (Listener& l) { l.userSamplesUpdated(); });
}

void BWSampleManager::removeFromUserSamples (const zib::File& file)
{
    if (userSamples.erase (file) == 0)
        return;
    favoriteSamples.erase (file);
    saveContent();
    notify ([] (Listener& l) { l.userSamplesUpdated(); });
}

// Deletes from disk just files below the exported loops folder; for any other path it drops the
// favourite and notifies.
void BWSampleManager::removeExportedSample (const zib::File& file)
{
    if (file.file.isAChildOf (getExportedLoopsFolder()) && file.file.existsAsFile())
        file.file.deleteFile();
    if (favoriteSamples.erase (file) > 0)
        saveContent();
    notify ([] (Listener& l) { l.exportedSamplesUpdated(); });
}

void BWSampleManager::clearExportedSamples()
{
    const auto folder = getExportedLoopsFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    // Has to come before saveContent, so the index no longer lists favourites whose files were
    // just deleted.
    removeSamplesInFolder (folder);
    saveContent();
    notify ([] (Listener& l) { l.favoriteSamplesUpdated(); });
    notify ([] (Listener& l) { l.exportedSamplesUpdated(); });
}

// Drops the favourites below a folder and returns whether there were any. It neither saves nor
// notifies; that is left to the caller.
bool BWSampleManager::removeSamplesInFolder (const juce::File& folder)
{
    const auto before = favoriteSamples.size();
    std::erase_if (favoriteSamples, [&folder] (const zib::File& f) { return f.file.isAChildOf (folder); });
    return favoriteSamples.size() != before;
}

void BWSampleManager::addDirectory (const zib::File& folder)
{
    if (folder.file == juce::File())
        return;
    for (const auto& f : addedFolders)
        if (f.file == folder.file)
            return;
    addedFolders.push_back (folder);
    saveContent();
    browserFolderId = addedFolder;
    browserFolder = folder;
    notify ([] (Listener& l) { l.foldersUpdated(); });
    notify ([] (Listener& l) { l.browserFolderChanged(); });
}

void BWSampleManager::removeDirectory (const zib::File& folder)
{
    const auto it = std::find_if (addedFolders.begin(), addedFolders.end(),
                                  [&folder] (const zib::File& f) { return f.file == folder.file; });
    if (it == addedFolders.end())
        return;
    addedFolders.erase (it);
    saveContent();
    browserFolderId = allSamples;
    browserFolder = {};
    notify ([] (Listener& l) { l.foldersUpdated(); });
    notify ([] (Listener& l) { l.browserFolderChanged(); });
}

//==============================================================================
void BWSampleManager::report (BWPopupType popupType, const juce::String& text, std::function<void (int)> callback,
                              double* progress)
{
    context.userNotifier().addPopupMessage (popupType, text, std::move (callback), progress);
}

bool BWSampleManager::loadTrackSample (const zib::File& file, uint8_t trackIndex, bool registerUserSample)
{
    const BWLibraryContext::UndoStep action (context);
    return setTrackSample (file, trackIndex, registerUserSample, true);
}

bool BWSampleManager::loadDroppedAudioFile (const juce::File& file, uint8_t trackIndex)
{
    if (context.trackAt (trackIndex) == nullptr)
        return false;
    // Judged before anything changes: a file the load job would refuse later would
    // already have taken the track's sample away.
    bool usable = false;
    // Opening the file first confirms that it is a regular file; the stream is then closed before
    // the format reader opens the file itself.
    if (auto stream = zib::openRegularFile (file))
    {
        stream.reset();
        std::unique_ptr<juce::AudioFormatReader> reader (context.audioFormats().createReaderFor (file));
        usable = reader != nullptr && reader->lengthInSamples > 0 && reader->numChannels > 0;
    }
    if (! usable)
    {
        report (BWPopupType::missingSamples, file.getFullPathName());
        return false;
    }
    // Begun after the checks, so a refused file does not open an undo step.
    const BWLibraryContext::UndoStep action (context);
    return setTrackSample (zib::File (file), trackIndex, true, true);
}

bool BWSampleManager::setTrackSample (const zib::File& file, uint8_t trackIndex, bool registerUserSample,
                                      bool reportErrors)
{
    auto* track = context.trackAt (trackIndex);
    // The disk is checked before the audio callback lock is taken, so the lock covers just the
    // change of file.
    if (track != nullptr && file.file.getFullPathName().isNotEmpty() && file.file.existsAsFile())
    {
        const juce::ScopedLock cl (context.audioCallbackLock());
        track->sample.setFile (file, registerUserSample, true);
        return true;
    }
    if (reportErrors)
        report (BWPopupType::missingSamples, file.file.getFullPathName());
    return false;
}

// Picks another audio file from the current sample's folder. A locked track, a missing current
// file or a folder with fewer than two audio files leaves the sample as it is.
void BWSampleManager::randomizeTrackSample (uint8_t trackIndex)
{
    const BWLibraryContext::UndoStep action (context);
    auto* track = context.trackAt (trackIndex);
    if (track == nullptr)
        return;
    if (track->isSampleLocked())
        return;
    const auto current = track->sample.getReferencedFile().file;
    if (current.getFullPathName().isEmpty() || ! current.exists())
        return;

    const auto files = listAudioFiles (current.getParentDirectory());
    const int count = files.size();
    if (count < 2)
        return;

    const int n = files.indexOf (current);
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const int r = context.nextRandomInt (count - 1);
        // With r from 0 to count - 2, the added 1 skips the current file: with 5 files, n = 3 and
        // r = 2, the index is 6 % 5 = 1, and no r leads back to 3.
        const int index = ((n + r + 1) % count + count) % count;
        // A listed file may vanish before it is loaded, so up to three picks are tried and just
        // the last one reports a failure.
        if (setTrackSample (files[index], trackIndex, true, attempt == 2))
            return;
    }
}

// Moves through the current folder in natural name order, wrapping at both ends.
void BWSampleManager::stepTrackSample (uint8_t trackIndex, int16_t step)
{
    const BWLibraryContext::UndoStep action (context);
    auto* track = context.trackAt (trackIndex);
    if (track == nullptr)
        return;
    const auto current = track->sample.getReferencedFile().file;
    if (current.getFullPathName().isEmpty() || ! current.exists())
        return;

    auto files = listAudioFiles (current.getParentDirectory());
    const int count = files.size();
    if (count < 2)
        return;
    std::sort (files.begin(), files.end(), NaturalPathOrder());

    const int n = files.indexOf (current);
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // Each retry goes one file further in the direction of the step, so an unloadable
        // neighbour is passed over.
        const int offset = step <= 0 ? -attempt : attempt;
        // The second modulo lifts negative remainders: with 4 files, n = 0 and step = -1, -1 % 4
        // is -1, plus 4 gives 3, the last file. If the current file is not listed, n is -1 and a
        // step of 1 gives the first.
        const int index = ((n + step + offset) % count + count) % count;
        if (setTrackSample (files[index], trackIndex, true, attempt == 2))
            return;
    }
}

void BWSampleManager::loadBrowserSample (const juce::File& folder, uint8_t trackIndex)
{
    const BWLibraryContext::UndoStep action (context);
    const auto files = listAudioFiles (folder);
    const int count = files.size();
    if (count == 0)
        return;
    const int k = context.nextRandomInt (count);
    setTrackSample (files[k], trackIndex, true, true);
}

void BWSampleManager::clearTrackSample (uint8_t trackIndex)
{
    if (auto* track = context.trackAt (trackIndex))
    {
        const BWLibraryContext::UndoStep action (context);
        track->sample.clearFile();
    }
}

void BWSampleManager::loadDroppedSample (const juce::StringArray& paths, uint8_t trackIndex)
{
    const BWLibraryContext::UndoStep action (context);
    const juce::ScopedLock cl (context.audioCallbackLock());
    for (int i = 0; i < paths.size(); ++i)
    {
        if (! juce::File::isAbsolutePath (paths[i]))
            continue;
        // Several files spread over consecutive tracks and wrap after the eighth: four files
        // dropped on index 6 go to 6, 7, 0 and 1. A skipped path still uses up its place.
        if (auto* track = context.trackAt ((trackIndex + i) % 8))
            track->sample.setFile (zib::File (paths[i]), true, true);
    }
}

//==============================================================================
void BWSampleManager::setLibraryPath (zib::File&& newFolder)
{
    const auto current = getLibraryRoot();
    const auto target = newFolder.file;
    if (transfer != nullptr || target.getFullPathName().isEmpty()
        || target.getFullPathName() == current.getFullPathName() || ! target.exists())
        return;

    const auto text = "Old sample library location:\r\n" + current.getFullPathName()
        + "\r\n\r\nNew sample library location:\r\n" + target.getFullPathName();
    juce::WeakReference<BWSampleManager> self (this);
    report (BWPopupType::moveLibrary, text, [self, target] (int result) {
        if (auto* m = self.get())
            m->answerRelocation (result, target);
    });
}

void BWSampleManager::answerRelocation (int result, const juce::File& newFolder)
{
    // Tested again because another move may have begun while the question was open.
    if (result < 0 || transfer != nullptr)
        return;

    const auto oldRoot = getLibraryRoot();
    juce::Array<juce::File> sources;
    if (result == answerYes)
    {
        // Nothing of the user's at the new place is ever replaced: the move is
        // refused, before anything is copied, when one of its targets is taken.
        for (const auto& entry : juce::RangedDirectoryIterator (oldRoot, true, "*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::noCycles))
        {
            const auto& f = entry.getFile();
            if (context.audioFormats().findFormatForFileExtension (f.getFileExtension()) == nullptr)
                continue;
            const auto target = newFolder.getChildFile (f.getRelativePathFrom (oldRoot));
            // A target that is the source itself, for instance when the new folder links to the
            // old one, does not count as taken.
            if (target.exists() && ! isSameFile (f, target))
            {
                report (BWPopupType::libraryTargetOccupied, target.getFullPathName());
                return;
            }
            sources.add (f);
        }
    }

    std::vector<juce::File> created;
    // Also shows that the new place can be written to before the root changes. On failure the
    // folders just made are removed and the old root stays.
    if (! createLibraryFolders (newFolder, &created))
    {
        removeCreatedFolders (created);
        report (BWPopupType::libraryLocationFailed, {});
        return;
    }

    // The user chose to switch without moving: the root changes, while files and references stay
    // where they are.
    if (result == answerNo)
    {
        setLibraryRoot (newFolder);
        saveContent();
        notify ([] (Listener& l) { l.libraryPathChanged(); });
        return;
    }

    transfer = std::make_shared<Transfer>();
    transfer->oldRoot = oldRoot;
    transfer->newRoot = newFolder;
    transfer->sources = std::move (sources);
    // Hands the new library folders to the move, so that a rollback removes them along with those
    // the job makes.
    transfer->createdFolders = std::move (created);
    transferProgress = 0.0;

    // The pool owns and deletes the job. Even if the job ends before the popup below is added, its
    // closing message waits in the message queue until this method has returned.
    context.workerPool()->addJob (new LibraryTransferJob (transfer, this), true);
    juce::WeakReference<BWSampleManager> self (this);
    report (
        BWPopupType::libraryTransfer, {},
        [self] (int r) {
            if (auto* m = self.get())
                m->cancelLibraryTransfer (r);
        },
        &transferProgress);
}

// Receives the progress popup's result, either from the job's normal end or from the user. Later
// calls find no transfer and do nothing.
void BWSampleManager::cancelLibraryTransfer (int result)
{
    if (transfer == nullptr)
        return;
    if (result == transferFinished)
    {
        applyTransfer();
        return;
    }

    // The job stops before its next file and undoes its own copies; a job that
    // has finished, or never started, is undone here. Nothing waits for it.
    const auto t = std::exchange (transfer, nullptr);
    bool undoHere;
    {
        const juce::ScopedLock sl (t->lock);
        t->cancelled = true;
        undoHere = t->finished || ! t->started;
    }
    // Selecting by name leaves waiting index writes in the pool, and the zero timeout keeps the
    // message thread from waiting for the copy to stop.
    zib::ThreadPool::JobSelectorByName selector (transferJobName);
    context.workerPool()->removeAllJobs (true, 0, &selector);
    if (undoHere)
        t->rollBack();
}

void BWSampleManager::transferFailed (const Transfer* which)
{
    // The pointer is compared and not dereferenced: by the time the message arrives, that move may
    // be gone or a new one may have begun.
    if (transfer.get() != which)
        return; // answered meanwhile
    // The job has undone its copies; the progress popup goes and the reason comes.
    context.userNotifier().removePopupMessage (BWPopupType::libraryTransfer, -1);
    // Leaves no move pending whether or not removing the popup ran its callback, so the user can
    // start another.
    transfer = nullptr;
    report (BWPopupType::libraryLocationFailed, {});
}

void BWSampleManager::applyTransfer()
{
    const auto t = std::exchange (transfer, nullptr);
    std::vector<std::pair<juce::File, juce::File>> moved;
    {
        const juce::ScopedLock sl (t->lock);
        // A move that was cancelled, is incomplete or has been rolled back must not switch the
        // root, as its copies may be gone.
        if (t->cancelled || ! t->finished || t->ended)
            return;
        t->ended = true;
        moved.swap (t->copied);
    }

    setLibraryRoot (t->newRoot);

    // Favourites, user samples and track samples of the old library follow
    // their files, so nothing that pointed at them is dropped or saved empty.
    std::map<juce::File, juce::File> movedTo (moved.begin(), moved.end());
    auto follow = [&movedTo] (FileSet& set) {
        // Changes are collected first because erasing and inserting while walking the set would
        // disturb the iteration.
        std::vector<std::pair<juce::File, juce::File>> changes;
        for (const auto& f : set)
            if (const auto found = movedTo.find (f.file); found != movedTo.end())
                changes.push_back (*found);
        for (const auto& [from, to] : changes)
        {
            set.erase (zib::File (from));
            set.insert (zib::File (to));
        }
        return ! changes.empty();
    };
    const bool favouritesMoved = follow (favoriteSamples);
    const bool userMoved = follow (userSamples);
    for (auto* track : context.allTracks())
    {
        if (track == nullptr)
            continue;
        const auto found = movedTo.find (track->sample.getReferencedFile().file);
        if (found != movedTo.end())
            track->sample.fileMoved (found->first, found->second);
    }

    // Comes after the lists and tracks point to the new files, so no reference is left on a
    // deleted original. Files the job skipped are not in moved and stay in the old folder.
    for (const auto& [source, target] : moved)
        if (source.existsAsFile() && ! isSameFile (source, target))
            source.deleteFile();

    transferProgress = 1.0;
    // Stores the new root and the retargeted lists in one snapshot, before listeners are told.
    saveContent();
    if (favouritesMoved)
        notify ([] (Listener& l) { l.favoriteSamplesUpdated(); });
    if (userMoved)
        notify ([] (Listener& l) { l.userSamplesUpdated(); });
    notify ([] (Listener& l) { l.libraryPathChanged(); });
}
