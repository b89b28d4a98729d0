/*
 * Keeps the library's list of packs and the files that belong to them. The list stays sorted by
 * name, ignoring case, so adding or renaming a pack shifts the positions of others; an index is
 * good only until the next such change, while names and copies outlive it. List access happens
 * under contentLock, and the code here calls listeners and saves after letting it go. Pictures are
 * prepared on a worker thread and come back to the message thread, where the pack is looked up
 * again by name.
 */
#include "library/BWPresetManager.h"

#include "foundation/BWFileNames.h"
#include "foundation/BWLibraryConstants.h"
#include "foundation/BWUserNotifier.h"
#include "foundation/zib_SafeFile.h"
#include "foundation/zib_ThreadPool.h"
#include "library/BWLibraryContext.h"
#include "library/BWSampleManager.h"

namespace
{
// Ordering for the sorted list. Both pointers must be non-null, as they are dereferenced
// unchecked. Names differing only in case count as equal, and upper_bound then puts the newcomer
// after those already there.
bool byNameIgnoringCase (const std::unique_ptr<BWPresetManager::Pack>& a,
                         const std::unique_ptr<BWPresetManager::Pack>& b)
{
    return a->name.compareIgnoreCase (b->name) < 0;
}
} // namespace

//==============================================================================
juce::String BWPresetManager::storedNameFromIds (const IdSet& ids)
{
    for (const auto& id : ids)
    {
        if (! id.startsWithChar ('I'))
            continue;
        const auto folder = id.substring (1).upToFirstOccurrenceOf ("/", false, false);
        if (BWFileNames::isLegalSingleName (folder))
            return folder;
    }
    return {};
}

// An empty File means the pack has no usable folder. Callers must test for it before deleting or
// moving anything. The child check comes on top of the name rule, so the result can't be the
// imported folder itself or lie outside it.
juce::File BWPresetManager::getPackPresetFolder (const Pack& pack) const
{
    if (! BWFileNames::isLegalSingleName (pack.storedName))
        return {};
    const auto folder = importedFolder.getChildFile (pack.storedName);
    return folder.isAChildOf (importedFolder) ? folder : juce::File();
}

// Same contract as the preset folder, but rooted in the sample manager's folder: one storedName
// names both places.
juce::File BWPresetManager::getPackSampleFolder (const Pack& pack) const
{
    const auto root = sampleManager.getImportedSamplesFolder();
    if (! BWFileNames::isLegalSingleName (pack.storedName))
        return {};
    const auto folder = root.getChildFile (pack.storedName);
    return folder.isAChildOf (root) ? folder : juce::File();
}

size_t BWPresetManager::getNumPacks() const
{
    const juce::ScopedLock sl (contentLock);
    return packs.size();
}

std::vector<juce::String> BWPresetManager::getPackNames() const
{
    const juce::ScopedLock sl (contentLock);
    std::vector<juce::String> names;
    names.reserve (packs.size());
    for (const auto& p : packs)
        names.push_back (p->name);
    return names;
}

// An index out of range gives an empty string, so a position gone stale after a removal is
// harmless here.
juce::String BWPresetManager::getPackName (int16_t packIndex) const
{
    const juce::ScopedLock sl (contentLock);
    return packIndex >= 0 && (size_t) packIndex < packs.size() ? packs[(size_t) packIndex]->name : juce::String();
}

juce::Image BWPresetManager::getPackPicture (int16_t packIndex) const
{
    const juce::ScopedLock sl (contentLock);
    return packIndex >= 0 && (size_t) packIndex < packs.size() ? packs[(size_t) packIndex]->image.second
                                                               : juce::Image();
}

// The match is exact, including case, unlike the sort order. The result is a position at the time
// of the call, with -1 for no match.
int16_t BWPresetManager::findPack (const juce::String& name) const
{
    const juce::ScopedLock sl (contentLock);
    for (size_t i = 0; i < packs.size(); ++i)
        if (packs[i]->name == name)
            return (int16_t) i;
    return -1;
}

// Hands out a copy, since a reference into the list could dangle once the lock is released and the
// pack is removed.
std::optional<BWPresetManager::Pack> BWPresetManager::getPack (int16_t packIndex) const
{
    const juce::ScopedLock sl (contentLock);
    if (packIndex < 0 || (size_t) packIndex >= packs.size())
        return std::nullopt;
    return *packs[(size_t) packIndex];
}

std::vector<BWPresetManager::Pack> BWPresetManager::getPacks() const
{
    const juce::ScopedLock sl (contentLock);
    std::vector<Pack> copies;
    copies.reserve (packs.size());
    for (const auto& p : packs)
        copies.push_back (*p);
    return copies;
}

//==============================================================================
bool BWPresetManager::addPack (std::unique_ptr<Pack> pack)
{
    const ContentEdit edit (*this);
    if (pack == nullptr || pack->name.isEmpty())
        return false;
    const auto folderBase = packFolderBase (pack->name);
    {
        const juce::ScopedLock sl (contentLock);
        for (const auto& p : packs)
            if (p->name == pack->name)
                return false;

        // A pack that arrives with a legal folder name keeps it, so files already stored there
        // stay reachable. Only the others get a new one, chosen under the same lock as the
        // insertion.
        if (! BWFileNames::isLegalSingleName (pack->storedName))
        {
            // A folder name of its own, never one another pack's files live in.
            const auto folder = chooseFreePackFolder (folderBase);
            if (folder.isEmpty())
                return false;
            pack->storedName = folder;
        }

        // The position is worked out before the pointer is moved, because the comparison needs the
        // new pack's name. With "Alpha" and "delta" in the list, "Bass" gets index 1, and that
        // becomes the browser's selection.
        const auto index =
            (int16_t) (std::upper_bound (packs.begin(), packs.end(), pack, byNameIgnoringCase) - packs.begin());
        packs.insert (packs.begin() + index, std::move (pack));
        browserPackIndex = index;
    }
    saveContent();
    return true;
}

void BWPresetManager::removePack (int16_t packIndex, bool deleteUserPresets, bool deleteImportedSamples)
{
    const ContentEdit edit (*this);
    Pack removed;
    bool folderShared = false, imageShared = false;
    {
        const juce::ScopedLock sl (contentLock);
        if (packIndex < 0 || (size_t) packIndex >= packs.size())
            return;
        // Works from a copy, so the file deletion below can run without the lock and doesn't
        // depend on the live entry staying where it was.
        removed = *packs[(size_t) packIndex];
        for (size_t i = 0; i < packs.size(); ++i)
        {
            if (i == (size_t) packIndex)
                continue;
            folderShared = folderShared || packs[i]->storedName == removed.storedName;
            imageShared =
                imageShared || (removed.image.first.isNotEmpty() && packs[i]->image.first == removed.image.first);
        }
    }

    // Imported presets go with their pack in every case; user presets only on request. Other ids
    // are left alone.
    for (const auto& id : removed.presets)
        if (id.startsWithChar ('I') || (deleteUserPresets && id.startsWithChar ('U')))
            deletePreset (id, true, false);

    // Only the folders the program made for this pack, and none that another
    // pack's files live in.
    if (! folderShared)
    {
        if (const auto folder = getPackPresetFolder (removed); folder != juce::File())
            folder.deleteRecursively();
        if (deleteImportedSamples)
            if (const auto folder = getPackSampleFolder (removed); folder != juce::File())
                folder.deleteRecursively();
    }
    // The pack stores the picture's name without extension, so ".png" is added back to find the
    // cached file.
    if (! imageShared && BWFileNames::isLegalSingleName (removed.image.first + ".png"))
    {
        const auto picture = imageCacheFolder.getChildFile (removed.image.first + ".png");
        if (picture.existsAsFile() && picture.isAChildOf (imageCacheFolder))
            picture.deleteFile();
    }

    {
        const juce::ScopedLock sl (contentLock);
        // Found again: the list may have changed while the files went.
        for (auto it = packs.begin(); it != packs.end(); ++it)
        {
            if ((*it)->name == removed.name && (*it)->storedName == removed.storedName)
            {
                packs.erase (it);
                break;
            }
        }
        // A selection past the new end is cleared: with three packs and index 2 selected, removing
        // one leaves size 2 and the index becomes -1. A smaller index stays and may now mean the
        // next pack.
        if (browserPackIndex >= (int16_t) packs.size())
            browserPackIndex = -1;
    }
    listeners.call ([] (Listener& l) { l.browserContentChanged(); });
    listeners.call ([] (Listener& l) { l.packsUpdated(); });
    saveContent();
}

bool BWPresetManager::setCurrentPackName (const juce::String& requested)
{
    const ContentEdit edit (*this);
    const auto newName = requested.trim();
    if (newName.isEmpty())
        return false;
    {
        const juce::ScopedLock sl (contentLock);
        if (browserPackIndex < 0 || (size_t) browserPackIndex >= packs.size())
            return false;
        // The selected pack is compared too, so a new name that differs from its present one only
        // in case is refused.
        for (const auto& p : packs)
            if (p->name.equalsIgnoreCase (newName))
                return false;
        // A reserved name is refused even when no pack in the list bears it.
        if (reservedPackNames.count (newName) != 0)
            return false;

        // The record is taken out and its emptied slot erased before the search; otherwise the
        // comparison would meet a null pointer, and the renamed entry would break the sort order.
        // The selection then follows the pack to its new place.
        auto record = std::move (packs[(size_t) browserPackIndex]);
        packs.erase (packs.begin() + browserPackIndex);
        record->name = newName;
        const auto pos = std::upper_bound (packs.begin(), packs.end(), record, byNameIgnoringCase);
        browserPackIndex = (int16_t) (pos - packs.begin());
        packs.insert (pos, std::move (record));
    }
    listeners.call ([] (Listener& l) { l.browserContentChanged(); });
    saveContent();
    return true;
}

//==============================================================================
// Scales a picture into the pack picture square and stores it in the cache.
class BWPresetManager::CreatePackImageJob final : public juce::ThreadPoolJob
{
public:
    CreatePackImageJob (BWPresetManager& m, juce::String pack, juce::File file, juce::Image image,
                        std::function<void (PackImage)> prepared)
        : juce::ThreadPoolJob ("create-pack-image"), presets (m), packName (std::move (pack)),
          source (std::move (file)), sourceImage (std::move (image)), onPrepared (std::move (prepared))
    {
    }

    // Runs on a worker thread. A picture passed in directly takes precedence over the file, which
    // is read only when that picture is invalid.
    JobStatus runJob() override
    {
        auto image = sourceImage;
        if (! image.isValid())
            image = zib::loadPicture (source, juce::int64 (256) << 20);
        if (! image.isValid() || image.getWidth() <= 0 || image.getHeight() <= 0)
            return fail();

        // The smaller ratio makes both sides fit while keeping the proportions. If packImageSize
        // were 100, a 400 by 200 picture would get min(0.5, 0.25) = 0.25 and become 100 by 50.
        // Smaller pictures are enlarged the same way.
        const auto scale = std::min (presets.packImageSize / (float) image.getHeight(),
                                     presets.packImageSize / (float) image.getWidth());
        auto baseName = BWFileNames::makeLegalSingleName (source.getFileNameWithoutExtension());
        if (baseName.isEmpty() || ! BWFileNames::isLegalSingleName (baseName + ".png"))
            baseName = "img";

        auto file = presets.imageCacheFolder.getChildFile (baseName + ".png");
        // An existing file may be another pack's picture, so a free sibling name is taken instead
        // of overwriting it.
        if (file.exists())
            file = file.getNonexistentSibling();
        if (! file.isAChildOf (presets.imageCacheFolder) || ! presets.imageCacheFolder.createDirectory().wasOk())
            return fail();

        // Very narrow pictures could round down to zero on one side; at least one pixel is kept.
        const auto scaled = image.rescaled (std::max (1, (int) ((float) image.getWidth() * scale)),
                                            std::max (1, (int) ((float) image.getHeight() * scale)));
        if (! zib::writeFileSafely (
                file,
                [&scaled] (juce::OutputStream& out) { return juce::PNGImageFormat().writeImageToStream (scaled, out); },
                32768))
            return fail();
        presets.rememberPackPicture (file, scaled);

        // Read from the final file, not from baseName, which lacks any suffix added to make the
        // name free.
        const auto pictureName = file.getFileNameWithoutExtension();
        juce::ImageCache::addImageToCache (scaled, pictureName.hashCode64());

        // Handed over by value: nothing here points into a pack or a view that
        // a re-sort or a closed editor may have moved or deleted meanwhile.
        juce::MessageManager::callAsync ([self = presets.weakThis, name = packName,
                                          picture = PackImage { pictureName, scaled },
                                          callback = onPrepared]() mutable {
            // The manager may have been destroyed while the call was queued; the weak reference is
            // then null and the picture is dropped.
            if (self != nullptr)
                self->applyPackImage (name, std::move (picture), callback);
        });
        return jobHasFinished;
    }

private:
    // Tells the user and ends the job. It reports finished, not needing another run, so a bad
    // picture isn't tried over and over.
    JobStatus fail()
    {
        presets.context.userNotifier().addPopupMessage (BWPopupType::imageLoadFailed);
        return jobHasFinished;
    }

    BWPresetManager& presets;
    juce::String packName;
    juce::File source;
    juce::Image sourceImage;
    std::function<void (PackImage)> onPrepared;
};

// An empty pack name means the picture is for no listed pack: it goes to the callback and
// listeners get index -1. With a name, the picture is stored in that pack and the callback isn't
// used.
void BWPresetManager::applyPackImage (const juce::String& packName, PackImage image,
                                      const std::function<void (PackImage)>& onPrepared)
{
    const ContentEdit edit (*this);
    JUCE_ASSERT_MESSAGE_THREAD
    if (packName.isEmpty())
    {
        if (onPrepared)
            onPrepared (std::move (image));
        listeners.call ([] (Listener& l) { l.packChanged (-1); });
        return;
    }

    int16_t index = -1;
    {
        const juce::ScopedLock sl (contentLock);
        for (size_t i = 0; i < packs.size(); ++i)
            if (packs[i]->name == packName)
            {
                packs[i]->image = std::move (image);
                index = (int16_t) i;
                break;
            }
    }
    if (index < 0)
        return; // the pack went meanwhile
    listeners.call ([index] (Listener& l) { l.packChanged (index); });
    saveContent();
}

void BWPresetManager::setPackImage (int16_t packIndex, const juce::File& file, const juce::Image& image,
                                    std::function<void (PackImage)> onPrepared)
{
    const ContentEdit edit (*this);
    JUCE_ASSERT_MESSAGE_THREAD
    juce::String packName;
    // A negative index leaves packName empty, which applyPackImage later takes as the case without
    // a pack.
    if (packIndex >= 0)
    {
        const juce::ScopedLock sl (contentLock);
        if ((size_t) packIndex >= packs.size())
            return;
        packName = packs[(size_t) packIndex]->name;
    }

    // With a file or picture to work on, the result arrives later through the job. With neither,
    // the call clears the picture at once, by applying an empty one.
    if (file.existsAsFile() || image.isValid())
    {
        context.workerPool()->addJob (new CreatePackImageJob (*this, packName, file, image, std::move (onPrepared)),
                                      true);
        return;
    }

    if (packIndex >= 0)
        applyPackImage (packName, {}, nullptr);
    else
        applyPackImage ({}, {}, onPrepared);
}

void BWPresetManager::movePresetsToPack (juce::String presetId, int16_t packIndex)
{
    const ContentEdit edit (*this);
    juce::String newId = presetId;
    juce::File from, to;
    {
        const juce::ScopedLock sl (contentLock);
        if (packIndex < 0 || (size_t) packIndex >= packs.size())
            return;
        auto& pack = *packs[(size_t) packIndex];
        // A preset belongs to one pack at a time, so it is taken out of the others first.
        for (auto& p : packs)
            if (p.get() != &pack)
                p->presets.erase (presetId);

        // An imported preset's id contains its pack's folder, so changing packs means a new file
        // location and a new id: "IOld/Kick" moved to a pack stored as "Drums" becomes
        // "IDrums/Kick". Other ids stay as they are.
        if (presetId.startsWithChar ('I'))
        {
            const auto folder = getPackPresetFolder (pack);
            const auto presetName = getPresetNameFromId (presetId);
            from = getPresetFile (presetId);
            if (folder == juce::File() || from == juce::File() || ! BWFileNames::isLegalSingleName (presetName))
                return;
            to = folder.getChildFile (presetName + packConstants::presetExtension);
            newId = "I" + pack.storedName + "/" + presetName;
        }
    }

    // Equal ids mean there is no file to move, as when an imported preset already lies in the
    // target pack's folder.
    if (newId != presetId)
    {
        if (! to.getParentDirectory().createDirectory().wasOk() || ! from.moveFileTo (to))
            return;
        // The index is touched only after the file has moved, so a failed move leaves the old
        // entry pointing at the old file.
        unindexPreset (presetId);
        reindexFromFile (newId, to);
        const juce::ScopedLock sl (contentLock);
        // Favourite and smart marks are kept by id, so they must be carried over to the new one,
        // but only where the old id was present.
        for (auto* set : { &favoritePresets, &smartPresets })
            if (set->erase (presetId) != 0)
                set->insert (newId);
        if (getCurrentPresetId() == presetId)
            setCurrentPresetId (newId);
    }

    // The lock was released during the file move, so the index is checked against the list again
    // before use.
    const juce::ScopedLock sl (contentLock);
    if (packIndex < (int16_t) packs.size())
    {
        packs[(size_t) packIndex]->presets.erase (presetId);
        packs[(size_t) packIndex]->presets.insert (newId);
    }
}
