/*
 * Keeps undo and redo as a ring of state images, beside a set of snapshot slots that hold the same
 * kind of image, and restores either kind to the tracks, the master volume and the effect chains.
 * An edit sits between startAction and endAction; its image is captured before the edit, and undo
 * walks back from the head. Slow work, such as building effects, is done ahead of the locks where
 * possible. Snapshot keys on the audio thread only try the history lock and leave what they cannot
 * finish in atomics, which handleAsyncUpdate works off on the message thread.
 */
#include "manager/BWActionManager.h"

#include <atomic>

#include "manager/BWManager.h"
#include "library/BWPresetManager.h"
#include "sound/BWStateText.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"
#include "foundation/BWSettings.h"
#include "foundation/zib_File.h"

#include <algorithm>

namespace
{
// The manager raising a restore's notices on this thread: brackets its listeners
// open meanwhile make no undo step.
thread_local const BWActionManager* raisingRestoreNotices = nullptr;

// Maps an index that ran past either end back into the ring. The second modulo is needed because
// C++ keeps the sign of the dividend: -1 % historySize is -1, adding historySize gives historySize
// - 1, the last entry, while an index of historySize gives 0.
int wrap (int i) noexcept
{
    return ((i % BWActionManager::historySize) + BWActionManager::historySize) % BWActionManager::historySize;
}

// Without `withText` the text is left for the message thread (a store on the audio thread).
void captureChain (const BWAudioProcessorGraph* chain, bool& has, juce::String& text, uint8_t (&bypass)[2],
                   bool withText)
{
    // With no chain the image is marked as holding none, and a later restore of that image then
    // leaves the chain alone.
    if (chain == nullptr)
    {
        has = false;
        if (withText)
            text = {};
        bypass[0] = bypass[1] = 0;
        return;
    }
    has = true;
    // Without text the image keeps the text it had before. storeSnapshotRealtime marks such a slot
    // in pendingEncode, so refreshRecallChains does not build effects from the outdated text.
    if (withText)
        text = BWStateText::chainToText (chain);
    bypass[0] = chain->isSlotBypassed (0) ? 1 : 0;
    bypass[1] = chain->isSlotBypassed (1) ? 1 : 0;
}

// Puts an image's chain back, from effects built beforehand when prepared is given, else by
// building them from the text on the spot. The bypass flags are held apart from the text, so both
// paths set them after the load, and updateGraph comes last, when slots and flags are final.
void restoreChain (BWAudioProcessorGraph* chain, bool has, const juce::String& text, const uint8_t (&bypass)[2],
                   BWAudioProcessorGraph::PreparedLoad* prepared)
{
    if (chain == nullptr || ! has)
        return;
    if (prepared != nullptr)
        chain->applyLoad (*prepared);
    else
        BWStateText::applyChainText (*chain, text);
    chain->setSlotBypassed (0, bypass[0] != 0);
    chain->setSlotBypassed (1, bypass[1] != 0);
    chain->updateGraph();
}
} // namespace

BWActionManager::BWActionManager (juce::AudioProcessor& p, BWManager& m, const std::array<BWTrack*, 8>& t)
    : processor (p), manager (m), tracks (t)
{
    // -1 means that no chain waits for the message thread; 0 would name the first snapshot slot.
    for (auto& c : deferredChain)
        c.store (-1);
    // The settings file is read here, while the instance is built, so that the
    // first edit on the audio thread finds the record loaded instead of reading disk.
    BWSettings::getInstance();
}

bool BWActionManager::autosaveRemix() const { return BWSettings::getInstance().autosaveRemix.load(); }

namespace
{
std::atomic<int> endedWithAStepOpen { 0 };
}

BWActionManager::~BWActionManager()
{
    stopUpdates();
    // A queued handleAsyncUpdate must not run once the members it uses are being destroyed.
    cancelPendingUpdate();
    // A startAction without its endAction shows up here; the counter is shared by the instances
    // and read through instancesEndedWithAStepOpen.
    if (actionOpen)
        ++endedWithAStepOpen;
}

int BWActionManager::instancesEndedWithAStepOpen() noexcept { return endedWithAStepOpen.load(); }

void BWActionManager::notifyCurrentSnapshotChanged()
{
    // The flags go out before the listeners are called, so a listener that asks isSnapshotFilled
    // or getSnapshotFlags reads the new values.
    publishSlotFlags();
    listeners.call ([] (Listener& l) { l.currentSnapshotChanged(); });
}

void BWActionManager::notifySnapshotChanged (uint8_t slot)
{
    publishSlotFlags();
    listeners.call ([slot] (Listener& l) { l.snapshotChanged (slot); });
}

// Packs what the views ask about a slot into one word that can be read without the history lock.
// Bit 0 is filled, bit 1 locked, bits 2 to 9 the cue flags, bits 10 to 18 the solo flags, and
// userBit must lie outside these. A filled slot with cue 0 and solo 8 set gives 1 + 4 + 262144 =
// 262149. getSnapshotFlags unpacks the same layout, so both must change together.
uint32_t BWActionManager::slotBitsOf (const StateImage& image) noexcept
{
    uint32_t bits = (image.initialized ? 1u : 0u) | (image.lock ? 2u : 0u);
    for (int i = 0; i < 8; ++i)
        bits |= image.cueFlags[i] != 0 ? (1u << (2 + i)) : 0u;
    for (int i = 0; i < 9; ++i)
        bits |= image.soloFlags[i] != 0 ? (1u << (10 + i)) : 0u;
    bits |= image.user ? userBit : 0u;
    return bits;
}

void BWActionManager::publishSlotFlags()
{
    // Several callers hold this lock already; that works because a juce::CriticalSection may be
    // entered again by the thread that owns it.
    const juce::ScopedLock hl (historyLock);
    for (size_t n = 0; n < (size_t) numSnapshots; ++n)
        slotBits[n].store (slotBitsOf (snapshots[n]));
    // Slots changed: the chains their recalls need are built on the message thread.
    triggerAsyncUpdate();
}

// Called with the history lock held after a slot got new contents together with its chain texts.
// The new version makes encodePendingStores and refreshRecallChains discard what they worked out
// from the old contents, and clearing the bit drops a text still owed to an earlier audio thread
// store. The masks shift 1u, so slot numbers must stay below 32.
void BWActionManager::slotRewritten (uint8_t slot)
{
    ++slotVersion[slot];
    pendingEncode.fetch_and (~(1u << slot));
}

// Chain numbers 0 to 7 are the tracks' effects and 8 is the master chain; other numbers, and a
// track that is missing, give null, which callers must check.
BWAudioProcessorGraph* BWActionManager::chainAt (int c) const
{
    if (c >= 0 && c < 8)
        return tracks[(size_t) c] != nullptr ? tracks[(size_t) c]->effects.get() : nullptr;
    return c == 8 ? manager.getMasterChain() : nullptr;
}

//==============================================================================
void BWActionManager::startAction() { openAction (nullptr); }

// Opens an undo step by putting the state before the edit at the head of the ring: the caller's
// image if one is given, else a fresh capture. The head moves on only in endAction, so until then
// the step can be captured over.
void BWActionManager::openAction (const StateImage* captured)
{
    if (raisingRestoreNotices == this)
        return;
    const juce::ScopedLock hl (historyLock);
    // Brackets are not counted: an inner one joins the step already open, and the first endAction
    // closes it.
    if (actionOpen)
        return;
    actionOpen = true;
    modifiedSinceRecall = true;
    ++historyGeneration;

    // Without autosave the live state is about to differ from the recalled slot, so no slot is
    // current any more. With autosave the slot stays current and endAction stores the edit into
    // it.
    if (currentSnapshot < 128 && ! autosaveRemix())
    {
        currentSnapshot = noSnapshot;
        notifyCurrentSnapshotChanged();
    }

    // A new edit drops the steps that could be redone. After three actions and two undos head is 3
    // and redoCount 2: images 3 and 2 are cleared and head ends at 1, where the state before the
    // new edit is captured. Image 0 stays available for a further undo.
    while (redoCount > 0)
    {
        history[(size_t) head].initialized = false;
        head = (int8_t) wrap (head - 1);
        --redoCount;
    }
    if (captured != nullptr)
    {
        // captureState counts its own write to the history; this branch writes the image directly
        // and has to count it here.
        ++historyGeneration;
        history[(size_t) head] = *captured;
    }
    else
    {
        captureState (false, (uint8_t) head);
    }
}

void BWActionManager::endAction()
{
    if (raisingRestoreNotices == this)
        return;
    const juce::ScopedLock hl (historyLock);
    if (! actionOpen)
        return;
    actionOpen = false;
    ++historyGeneration;

    // The slot is stored after the step is closed, so it receives the state that the edit left
    // behind.
    if (currentSnapshot < 128 && autosaveRemix())
        storeSnapshot (currentSnapshot);

    // Moving the head turns the image captured by openAction into the newest undo target. Once the
    // ring is full, the head then rests on the oldest image, which the next capture overwrites.
    head = (int8_t) wrap (head + 1);
    // The edit may have changed an effect chain that a snapshot's recall now needs built.
    triggerAsyncUpdate();
}

void BWActionManager::undo() { stepHistory (true); }

void BWActionManager::redo() { stepHistory (false); }

// Returns the ring index that a step restores, or -1 when there is none. With head 3 and redoCount
// 0, undo goes to 2; with redoCount 1 it goes to 1. From there redoCount is 2, so redo goes to 3 -
// 1 = 2 and the next redo to 3, the live state kept by the first undo.
int BWActionManager::stepTarget (bool back) const
{
    if (back)
    {
        const int target = wrap (head - redoCount - 1);
        // At redoCount historySize - 1 the target would wrap round to the head itself, which holds
        // the live state kept for redo, so undo stops one step earlier.
        return history[(size_t) target].initialized && redoCount < historySize - 1 ? target : -1;
    }
    return redoCount > 0 ? wrap (head - (redoCount - 1)) : -1;
}

// Takes one step in two passes. The first finds the target and builds its effects with the history
// lock released; the second takes the locks and applies them. Since other threads may change the
// history in between, the second pass works out the target again and uses the prepared effects
// only if historyGeneration is still the same.
void BWActionManager::stepHistory (bool back)
{
    PreparedRestore prepared;
    uint32_t preparedGeneration = 0;
    bool isPrepared = false;
    {
        const juce::ScopedLock hl (historyLock);
        // A step left open is closed first, so that its image becomes the one to undo to.
        endAction();
        const int target = stepTarget (back);
        if (target < 0)
            return;
        // The first undo after an action keeps the live state at the head for redo.
        if (back && redoCount == 0)
            captureState (false, (uint8_t) head);
        const auto image = history[(size_t) target];
        // Read after captureState, which raises the generation itself; read earlier, the number
        // could not match in the second pass.
        preparedGeneration = historyGeneration;
        isPrepared = image.initialized;
        if (isPrepared)
        {
            // Building effects and looking for files can take long. The image was copied above, so
            // other threads may change the ring while the lock is open.
            const juce::ScopedUnlock hu (historyLock);
            prepared = prepareRestore (image, false);
        }
    }

    zib::NotificationBatch batch;
    PresetRef preset;
    {
        // The callback lock comes before the history lock here, in restoreState and in
        // applyDeferredChains. Taking them the other way round anywhere could deadlock against
        // these.
        const juce::ScopedLock cl (processor.getCallbackLock());
        const juce::ScopedLock hl (historyLock);
        const zib::NotificationBatch::Collect collect (batch);
        // Another thread changed the history meanwhile: the step is taken from scratch.
        const bool unchanged = isPrepared && preparedGeneration == historyGeneration;
        if (! unchanged)
            endAction();
        const int target = stepTarget (back);
        if (target < 0)
            return;
        // When nothing changed, the first pass has already put the live state at the head; a
        // changed history needs it captured again at the present head.
        if (back && redoCount == 0 && ! unchanged)
            captureState (false, (uint8_t) head);
        redoCount = (int8_t) (redoCount + (back ? 1 : -1));
        // Raised after the comparison above, so that a step another thread is still preparing sees
        // that the history moved.
        ++historyGeneration;
        if (const auto& image = history[(size_t) target]; image.initialized)
        {
            // Without prepared effects the chains are built from their texts while the locks are
            // held: slower, but it restores the image that is the target now.
            restoreFrom (image, false, unchanged ? &prepared : nullptr);
            preset = { image.hasPreset, image.presetId, image.presetTags };
        }
        triggerAsyncUpdate();
    }
    raiseRestoreNotices (batch, preset);
    // The effects the restore replaced are freed with `prepared`, after the lock.
}

// Does the slow part of a restore ahead of the locks. A snapshot recall leaves the tracks' sample
// files alone, so the file check is skipped for it.
BWActionManager::PreparedRestore BWActionManager::prepareRestore (const StateImage& image, bool fromSnapshot) const
{
    PreparedRestore prepared;
    prepared.chains = prepareChains (image);
    // The one look at the disk a restore takes: whether each sample file is there.
    if (! fromSnapshot)
        for (size_t t = 0; t < 8; ++t)
            prepared.openable[t] = zib::isRegularFile (image.tracks[t].sampleFile.file);
    return prepared;
}

// Sends the notifications collected during a restore, once its locks are released. Listeners may
// answer with edits of their own; while the thread's mark is set, startAction and endAction do
// nothing for this manager, so those edits make no undo step. The preset is restored under the
// same mark. The earlier mark is put back at the end, which keeps nested calls right.
void BWActionManager::raiseRestoreNotices (zib::NotificationBatch& batch, const PresetRef& preset)
{
    const auto* outer = raisingRestoreNotices;
    raisingRestoreNotices = this;
    batch.raise();
    if (preset.has && manager.getPresetManager() != nullptr)
        manager.getPresetManager()->restoreCurrentPreset (preset.id, preset.tags);
    raisingRestoreNotices = outer;
}

// Builds effects for the chains that exist now and that the image describes. An entry left null
// makes restoreChain use the text, or do nothing where the image holds no chain.
BWActionManager::PreparedChains BWActionManager::prepareChains (const StateImage& image) const
{
    PreparedChains chains;
    for (size_t t = 0; t < 8; ++t)
        if (auto* track = tracks[t]; track != nullptr && track->effects != nullptr && image.tracks[t].hasEffects)
            chains.tracks[t] = BWStateText::prepareChainText (*track->effects, image.tracks[t].effects);
    if (manager.getMasterChain() != nullptr && image.hasMasterEffects)
        chains.master = BWStateText::prepareChainText (*manager.getMasterChain(), image.masterEffects);
    return chains;
}

// Repeats the test of stepTarget for a step back, without closing an open action or capturing
// anything; the two must agree.
bool BWActionManager::canUndo() const
{
    const juce::ScopedLock hl (historyLock);
    return redoCount < historySize - 1 && history[(size_t) wrap (head - redoCount - 1)].initialized;
}

bool BWActionManager::canRedo() const
{
    const juce::ScopedLock hl (historyLock);
    return redoCount > 0;
}

//==============================================================================
void BWActionManager::captureState (bool toSnapshot, uint8_t index)
{
    const juce::ScopedLock hl (historyLock);
    // An index out of range is ignored, so callers get no capture and no error.
    if (toSnapshot ? index >= numSnapshots : index >= historySize)
        return;
    // An undo that is being prepared on another thread must notice that an image changed under it.
    if (! toSnapshot)
        ++historyGeneration;
    captureInto (toSnapshot ? snapshots[index] : history[index], toSnapshot, true);
    if (toSnapshot)
    {
        // The hashes tell restoreChainRealtime which effects the slot wants without reading its
        // texts. 0 stands for unknown, or for a chain that is not there.
        for (int c = 0; c < numChains; ++c)
            slotChainHash[index][(size_t) c] = chainAt (c) != nullptr ? chainAt (c)->getDescriptionHash() : 0;
        slotRewritten (index);
    }
}

// Reads the live state into an image. A snapshot gets the cue and solo flags, while tempo,
// performance mode and preset go into history images only. The audio thread passes withText false,
// which leaves out the chain texts and the sample files.
void BWActionManager::captureInto (StateImage& image, bool toSnapshot, bool withText)
{
    image.masterVolume = manager.getMasterVolume();

    if (! toSnapshot)
    {
        // Synced to the host, the tempo belongs to the host: the image holds none.
        image.hasTempo = ! manager.transport().syncToHost;
        if (image.hasTempo)
            image.tempo = manager.transport().bpm;
        image.performanceMode = manager.transport().performanceMode;
        image.hasPreset = manager.getPresetManager() != nullptr;
        if (image.hasPreset)
        {
            image.presetId = manager.getPresetManager()->getCurrentPresetId();
            image.presetTags = manager.getPresetManager()->getCurrentGenreTags();
        }
    }

    for (size_t t = 0; t < 8; ++t)
    {
        auto* track = tracks[t];
        if (track == nullptr)
            continue;
        auto& ti = image.tracks[t];
        {
            // The sequencer values are read under one hold of the track's lock, so the image does
            // not mix values from before and after a change made under that lock.
            const auto hold = track->holdLock();
            ti.steps = track->getPattern();
            ti.quantization = track->getQuantization();
            ti.shuffle = track->getShuffle();
            ti.volume = track->getVolume();
            ti.pan = track->getPan();
            ti.range = track->getRange();
            ti.infinity = track->isInfinityOn();
            ti.infinityTimes = track->getInfinityTimes();
            ti.lockTrack = track->isTrackLocked();
            ti.solo = track->isSoloed();
            ti.mute = track->isMuted();
            ti.delay = track->getDelay();
            ti.tune = track->getTune();
            track->copyBeatDivisions (ti.beatDivisions);
            ti.lockSteps = track->dice.isLaneLocked (BWSequencerMode_Steps);
            ti.lockDensity = track->dice.isLaneLocked (BWSequencerMode_Density);
            ti.lockPitch = track->dice.isLaneLocked (BWSequencerMode_Pitch);
            ti.lockVolume = track->dice.isLaneLocked (BWSequencerMode_Volume);
            ti.lockPan = track->dice.isLaneLocked (BWSequencerMode_Pan);
            ti.pitchScaleId = track->dice.getPitchScaleId();
        }
        {
            const juce::ScopedLock ssl (track->sample.sampleLock);
            ti.startPosition = track->sample.startPosition;
            ti.endPosition = track->sample.endPosition;
            ti.fadeIn = track->sample.fadeIn;
            ti.fadeOut = track->sample.fadeOut;
            ti.reverse = track->sample.reverse;
            ti.lockSampleParams = track->sample.lockParams;
            // A slot stored without text may keep an older file reference; that does no harm to a
            // recall, which does not read it.
            if (withText)
                ti.sampleFile = track->sample.getReferencedFile();
        }
        captureChain (track->effects.get(), ti.hasEffects, ti.effects, ti.slotBypass, withText);
    }

    captureChain (manager.getMasterChain(), image.hasMasterEffects, image.masterEffects, image.masterSlotBypass,
                  withText);

    if (toSnapshot)
    {
        // A recall does not write these flags back to the manager; they are read from the slot
        // through getSnapshotFlags.
        const auto& flags = manager.getPerformanceFlags();
        std::copy (std::begin (flags.cueFlags), std::end (flags.cueFlags), std::begin (image.cueFlags));
        std::copy (std::begin (flags.soloFlags), std::end (flags.soloFlags), std::begin (image.soloFlags));
    }

    image.initialized = true;
}

//==============================================================================
void BWActionManager::restoreState (bool fromSnapshot, uint8_t index)
{
    if (fromSnapshot ? index >= numSnapshots : index >= historySize)
        return;
    StateImage image;
    {
        const juce::ScopedLock hl (historyLock);
        // The image is copied so that its effects can be built without the lock; the copy is what
        // gets restored, even if the slot is rewritten meanwhile.
        image = fromSnapshot ? snapshots[index] : history[index];
    }
    if (! image.initialized)
        return;

    auto prepared = prepareRestore (image, fromSnapshot);
    zib::NotificationBatch batch;
    {
        const juce::ScopedLock cl (processor.getCallbackLock());
        const juce::ScopedLock hl (historyLock);
        const zib::NotificationBatch::Collect collect (batch);
        restoreFrom (image, fromSnapshot, &prepared);
    }
    PresetRef preset;
    // Snapshots carry no preset, so the reference stays empty for them and the current preset is
    // kept.
    if (! fromSnapshot)
        preset = { image.hasPreset, image.presetId, image.presetTags };
    raiseRestoreNotices (batch, preset);
}

// Applies an image with the history lock held by the caller. With realtimeSlot at 0 or above the
// chains go through restoreChainRealtime, which uses effects built earlier; otherwise they come
// from prepared or, failing that, from the texts.
void BWActionManager::restoreFrom (const StateImage& image, bool fromSnapshot, PreparedRestore* prepared,
                                   int realtimeSlot)
{
    // Marks an action as open so that a bracket raised by a notification during the
    // restore does nothing; the mark is cleared, not put back, at the end.
    actionOpen = true;

    if (! fromSnapshot && image.hasTempo && ! manager.transport().syncToHost)
        manager.transport().setTempo (image.tempo);

    if (image.masterVolume != manager.getMasterVolume())
        manager.setMasterVolume (image.masterVolume, false);

    if (! fromSnapshot)
        manager.transport().setPerformanceMode (image.performanceMode);

    for (size_t t = 0; t < 8; ++t)
        if (tracks[t] != nullptr)
            restoreTrack ((int) t, image.tracks[t], fromSnapshot, prepared, realtimeSlot);

    actionOpen = false;

    if (realtimeSlot >= 0)
        restoreChainRealtime (8, (uint8_t) realtimeSlot, image.hasMasterEffects, image.masterSlotBypass);
    else
        restoreChain (manager.getMasterChain(), image.hasMasterEffects, image.masterEffects, image.masterSlotBypass,
                      prepared != nullptr ? prepared->chains.master.get() : nullptr);
    // The preset the image belongs to is restored by the caller, after the lock.
}

// Restores one track, which must exist. A snapshot recall changes the pattern, mix values, effects
// and dice locks but keeps the track's sample, its sample settings, tune and infinity settings,
// although the image holds those as well.
void BWActionManager::restoreTrack (int t, const TrackImage& ti, bool fromSnapshot, PreparedRestore* prepared,
                                    int realtimeSlot)
{
    auto& track = *tracks[(size_t) t];
    auto* chain = prepared != nullptr ? prepared->chains.tracks[(size_t) t].get() : nullptr;
    if (! fromSnapshot)
    {
        const auto& file = ti.sampleFile.file;
        // An image taken while the track had no sample empties the track again.
        if (file.getFullPathName().isEmpty())
            track.sample.clearFile();
        else if (prepared != nullptr)
            track.sample.setFile (ti.sampleFile, false, true,
                                  prepared->openable[(size_t) t]); // a missing one stays referred to
        else
            track.sample.setFile (ti.sampleFile, false, true);

        track.sample.setStartAndEndPosition (ti.startPosition, ti.endPosition);
        track.sample.setFadeIn (ti.fadeIn);
        track.sample.setFadeOut (ti.fadeOut);
        track.sample.setReverse (ti.reverse);
        track.sample.setLockParams (ti.lockSampleParams);

        track.setTune (ti.tune);
        track.setInfinity (ti.infinity);
        if (ti.infinityTimes != track.getInfinityTimes())
            track.setInfinityTimes (ti.infinityTimes);
    }

    track.storeBeatDivisions (ti.beatDivisions);
    track.loadPattern (ti.steps, fromSnapshot);

    track.setQuantization ((BWNoteLength) ti.quantization);
    track.setShuffle (ti.shuffle);
    track.setRange (ti.range);
    track.setVolume (ti.volume);
    track.setPan (ti.pan);
    track.setLockTrack (ti.lockTrack);
    track.setSolo (ti.solo);
    track.setMute (ti.mute);
    track.setDelay ((double) ti.delay);

    if (realtimeSlot >= 0)
        restoreChainRealtime (t, (uint8_t) realtimeSlot, ti.hasEffects, ti.slotBypass);
    else
        restoreChain (track.effects.get(), ti.hasEffects, ti.effects, ti.slotBypass, chain);

    auto& dice = track.dice;
    // The lane locks are set only where they differ, so a restore that changes none of them makes
    // no calls here.
    if (dice.isLaneLocked (BWSequencerMode_Steps) != ti.lockSteps)
        dice.setLockSteps (ti.lockSteps);
    if (dice.isLaneLocked (BWSequencerMode_Density) != ti.lockDensity)
        dice.setLockDensity (ti.lockDensity);
    if (dice.isLaneLocked (BWSequencerMode_Pitch) != ti.lockPitch)
        dice.setLockPitch (ti.lockPitch);
    if (dice.isLaneLocked (BWSequencerMode_Volume) != ti.lockVolume)
        dice.setLockVolume (ti.lockVolume);
    if (dice.isLaneLocked (BWSequencerMode_Pan) != ti.lockPan)
        dice.setLockPan (ti.lockPan);
    dice.setPitchScaleId (ti.pitchScaleId);
}

//==============================================================================
void BWActionManager::reset()
{
    {
        const juce::ScopedLock hl (historyLock);
        head = 0;
        redoCount = 0;
        actionOpen = false;
        ++historyGeneration;
        for (auto& image : history)
            image.initialized = false;
        for (auto& image : snapshots)
        {
            image.initialized = false;
            image.lock = false;
        }
        currentSnapshot = noSnapshot;
    }
    notifyCurrentSnapshotChanged();
}

// Copies the ring and the slots under one lock, so head and redoCount fit the images. Chain hashes
// and slot versions are not part of the copy; restoreBackup renews them.
std::unique_ptr<BWActionManager::Backup> BWActionManager::makeBackup() const
{
    const juce::ScopedLock hl (historyLock);
    auto b = std::make_unique<Backup>();
    b->history = history;
    b->snapshots = snapshots;
    b->head = head;
    b->redoCount = redoCount;
    b->currentSnapshot = currentSnapshot;
    return b;
}

void BWActionManager::restoreBackup (const Backup& b)
{
    {
        const juce::ScopedLock hl (historyLock);
        history = b.history;
        snapshots = b.snapshots;
        head = b.head;
        redoCount = b.redoCount;
        currentSnapshot = b.currentSnapshot;
        actionOpen = false;
        ++historyGeneration;
        for (uint8_t slot = 0; slot < numSnapshots; ++slot)
        {
            // The hashes describe the slots being replaced. With 0 they count as unknown, and
            // refreshRecallChains works them out from the restored texts.
            slotChainHash[slot].fill (0);
            slotRewritten (slot);
        }
    }
    // The listeners are called after the lock is released. Each call also asks for an async
    // update, but requests made before it runs collapse into one.
    for (uint8_t slot = 0; slot < numSnapshots; ++slot)
        notifySnapshotChanged (slot);
    notifyCurrentSnapshotChanged();
}

//==============================================================================
BWActionManager::StateImage BWActionManager::getSnapshot (uint8_t slot) const
{
    const juce::ScopedLock hl (historyLock);
    // A slot past the end gives the last slot instead of reading outside the array;
    // getHistoryImage clamps its index in the same way.
    return snapshots[(size_t) std::min<int> (slot, numSnapshots - 1)];
}

BWActionManager::StateImage BWActionManager::getHistoryImage (uint8_t index) const
{
    const juce::ScopedLock hl (historyLock);
    return history[(size_t) std::min<int> (index, historySize - 1)];
}

bool BWActionManager::isSnapshotFilled (uint8_t slot) const
{
    // Reads the published atomic, so a view or the audio thread gets an answer without waiting for
    // the history lock.
    return slot < numSnapshots && (slotBits[slot].load() & 1u) != 0;
}

bool BWActionManager::isSnapshotLocked (uint8_t slot) const
{
    return slot < numSnapshots && (slotBits[slot].load() & 2u) != 0;
}

bool BWActionManager::isSnapshotUserStored (uint8_t slot) const
{
    return slot < numSnapshots && (slotBits[slot].load() & userBit) != 0;
}

void BWActionManager::getSnapshotFlags (uint8_t slot, uint8_t (&cue)[8], uint8_t (&solo)[9]) const
{
    // A slot out of range reads as 0, which clears both arrays.
    const auto bits = slot < numSnapshots ? slotBits[slot].load() : 0u;
    for (int i = 0; i < 8; ++i)
        cue[i] = (bits >> (2 + i)) & 1u;
    for (int i = 0; i < 9; ++i)
        solo[i] = (bits >> (10 + i)) & 1u;
}

uint8_t BWActionManager::getCurrentSnapshot() const
{
    const juce::ScopedLock hl (historyLock);
    return currentSnapshot;
}

int BWActionManager::getHead() const
{
    const juce::ScopedLock hl (historyLock);
    return head;
}

int BWActionManager::getRedoCount() const
{
    const juce::ScopedLock hl (historyLock);
    return redoCount;
}

bool BWActionManager::isActionOpen() const
{
    const juce::ScopedLock hl (historyLock);
    return actionOpen;
}

bool BWActionManager::wasModifiedSinceRecall() const { return modifiedSinceRecall.load(); }

void BWActionManager::setModifiedSinceRecall (bool modified) { modifiedSinceRecall = modified; }

//==============================================================================
// Snapshot keys on the audio thread, and what the message thread builds for them.

bool BWActionManager::recallSnapshotRealtime (uint8_t slot)
{
    if (slot >= numSnapshots)
        return true;
    const juce::ScopedTryLock hl (historyLock);
    if (! hl.isLocked())
    {
        pendingRecalls.fetch_or (1u << slot);
        triggerAsyncUpdate();
        return false;
    }
    // A reference is enough because the history lock is held to the end, and it avoids copying
    // strings on the audio thread.
    auto& image = snapshots[slot];
    if (! image.initialized)
        return true;

    // What the recall's undo bracket leaves behind: the redo steps go. The bracket's
    // capture of the live state is not taken: the next action or undo captures over
    // that image before anything reads it.
    modifiedSinceRecall = true;
    if (currentSnapshot < 128 && ! autosaveRemix())
    {
        currentSnapshot = noSnapshot;
        notifyCurrentSnapshotChanged();
    }
    while (redoCount > 0)
    {
        history[(size_t) head].initialized = false;
        head = (int8_t) wrap (head - 1);
        --redoCount;
    }
    ++historyGeneration;

    restoreFrom (image, true, nullptr, slot);

    // Set after the restore, because the code above clears the current slot the way a new edit
    // does.
    currentSnapshot = slot;
    modifiedSinceRecall = false;
    notifyCurrentSnapshotChanged();
    return true;
}

// Switches one chain to the slot's effects without building anything. If the live chain has the
// wanted hash, just the bypass flags change; else a matching chain from the pool is swapped in;
// failing both, the slot number is left for applyDeferredChains.
void BWActionManager::restoreChainRealtime (int c, uint8_t slot, bool has, const uint8_t (&bypass)[2])
{
    auto* chain = chainAt (c);
    if (chain == nullptr || ! has)
        return;
    const auto want = slotChainHash[slot][(size_t) c];
    if (want != 0 && want == chain->getDescriptionHash())
    {
        // The recalled effects play already; they keep playing, tails and all.
        if (chain->setSlotsBypassedRealtime (bypass))
        {
            // This also cancels an older request for the chain, which would otherwise replace the
            // effects of this newer recall.
            deferredChain[(size_t) c].store (-1);
            return;
        }
    }
    else if (want != 0)
    {
        auto& pool = chainPools[(size_t) c];
        // The message thread may hold the pool; the audio thread then defers the chain instead of
        // spinning.
        const juce::SpinLock::ScopedTryLockType pl (pool.lock);
        if (pl.isLocked())
        {
            for (auto& entry : pool.entries)
            {
                if (entry.load == nullptr || entry.hash != want)
                    continue;
                // A used entry has played before, so its effects still hold old tails and are
                // reset before they sound again.
                if (entry.used)
                    for (auto& effect : entry.load->effect)
                        if (effect != nullptr)
                            effect->reset();
                if (chain->applyLoadRealtime (*entry.load, bypass))
                {
                    // The chain that left waits here for a recall of its own.
                    entry.hash = entry.load->hash;
                    // Say A plays and the entry holds B: after the swap B plays and the entry
                    // holds A. Going straight back finds A by its hash, resets it and swaps again.
                    // refreshRecallChains treats a used entry as not ready and builds a fresh one.
                    entry.used = true;
                    deferredChain[(size_t) c].store (-1);
                    return;
                }
                break;
            }
        }
    }
    // Nothing built for it yet: the message thread applies this chain.
    deferredChain[(size_t) c].store (slot);
    triggerAsyncUpdate();
}

// Stores the live state without writing chain texts. The hashes recorded here identify the chains,
// and the pendingEncode bit asks the message thread for the texts. Returns false when the lock was
// taken and the store is left to prepareRecalls.
bool BWActionManager::storeSnapshotRealtime (uint8_t slot)
{
    if (slot >= numSnapshots)
        return true;
    const juce::ScopedTryLock hl (historyLock);
    if (! hl.isLocked())
    {
        pendingStores.fetch_or (1u << slot);
        triggerAsyncUpdate();
        return false;
    }
    auto& image = snapshots[slot];
    captureInto (image, true, false);
    for (int c = 0; c < numChains; ++c)
        slotChainHash[slot][(size_t) c] = chainAt (c) != nullptr ? chainAt (c)->getDescriptionHash() : 0;
    // slotRewritten is not used here, since it would clear the pendingEncode bit that this store
    // has to set.
    ++slotVersion[slot];
    pendingEncode.fetch_or (1u << slot);
    image.user = true;
    currentSnapshot = slot;
    notifyCurrentSnapshotChanged();
    notifySnapshotChanged (slot);
    return true;
}

//==============================================================================
void BWActionManager::watchChains()
{
    for (int c = 0; c < numChains; ++c)
        if (auto* chain = chainAt (c))
            chain->addListener (this);
}

void BWActionManager::releaseRecallChains()
{
    cancelPendingUpdate();
    for (auto& pool : chainPools)
    {
        // Declared outside the lock's block, so the effects are freed after the spin lock is
        // released and a recall is not kept out meanwhile.
        std::array<RecallChain, numSnapshots + 1> leaving;
        {
            const juce::SpinLock::ScopedLockType pl (pool.lock);
            std::swap (leaving, pool.entries);
        }
    }
}

void BWActionManager::handleAsyncUpdate() { prepareRecalls(); }

// Finishes on the message thread what the audio thread left behind. The order matters: the texts
// are written first because the deferred chains are applied from them, and the pool comes last
// because it depends on the final texts and on which chain is live by then.
void BWActionManager::prepareRecalls()
{
    // Keys the audio thread could not reach the slots for (the history lock was taken).
    const auto stores = pendingStores.exchange (0);
    const auto recalls = pendingRecalls.exchange (0);
    for (uint8_t slot = 0; slot < numSnapshots; ++slot)
    {
        // If both wait for one slot, the store runs first and the recall then brings back what was
        // just stored.
        if ((stores >> slot) & 1u)
            saveSnapshot (slot);
        if ((recalls >> slot) & 1u)
            loadSnapshot (slot);
    }
    encodePendingStores();
    applyDeferredChains();
    refreshRecallChains();
}

// Finds the text of the chain that a store recorded only by its hash: from the live chain while
// the hashes match, else from a pool entry with that hash, where a later recall may have put it.
juce::String BWActionManager::chainTextFor (int c, uint64_t hash)
{
    auto* chain = chainAt (c);
    if (chain == nullptr)
        return {};
    if (chain->getDescriptionHash() != hash)
    {
        // Recalled away since the store: the chain the store captured waits in the pool.
        auto& pool = chainPools[(size_t) c];
        const juce::SpinLock::ScopedLockType pl (pool.lock);
        for (auto& entry : pool.entries)
            if (entry.load != nullptr && entry.hash == hash)
            {
                juce::XmlElement parent ("Effects");
                BWAudioProcessorGraph::saveLoadState (*entry.load, &parent);
                return parent.toString();
            }
    }
    return BWStateText::chainToText (chain);
}

// Writes the texts owed by audio thread stores. Hashes and version are read under the lock and the
// texts are made without it. They are then kept only if the version is unchanged, because a newer
// store would otherwise end up with the texts of an older one.
void BWActionManager::encodePendingStores()
{
    const auto mask = pendingEncode.load();
    for (uint8_t slot = 0; slot < numSnapshots; ++slot)
    {
        if (((mask >> slot) & 1u) == 0)
            continue;
        std::array<uint64_t, numChains> hashes;
        std::array<bool, numChains> has {};
        uint32_t version;
        {
            const juce::ScopedLock hl (historyLock);
            hashes = slotChainHash[slot];
            version = slotVersion[slot];
            for (size_t t = 0; t < 8; ++t)
                has[t] = snapshots[slot].tracks[t].hasEffects;
            has[8] = snapshots[slot].hasMasterEffects;
        }
        std::array<juce::String, numChains> texts;
        for (int c = 0; c < numChains; ++c)
            if (has[(size_t) c])
                texts[(size_t) c] = chainTextFor (c, hashes[(size_t) c]);

        const juce::ScopedLock hl (historyLock);
        if (slotVersion[slot] != version || ((pendingEncode.load() >> slot) & 1u) == 0)
            continue; // written again meanwhile
        auto& image = snapshots[slot];
        for (size_t t = 0; t < 8; ++t)
            image.tracks[t].effects = has[t] ? texts[t] : juce::String();
        image.masterEffects = has[8] ? texts[8] : juce::String();
        pendingEncode.fetch_and (~(1u << slot));
    }
}

void BWActionManager::applyDeferredChains()
{
    for (int c = 0; c < numChains; ++c)
    {
        // A quick look without locks. The value is taken again by exchange under both locks, since
        // a recall may have replaced or cancelled the request in between.
        if (deferredChain[(size_t) c].load() < 0)
            continue;
        const juce::ScopedLock cl (processor.getCallbackLock());
        const juce::ScopedLock hl (historyLock);
        const int slot = deferredChain[(size_t) c].exchange (-1);
        if (slot < 0 || slot >= numSnapshots)
            continue;
        const auto& image = snapshots[(size_t) slot];
        if (c < 8)
            restoreChain (chainAt (c), image.tracks[(size_t) c].hasEffects, image.tracks[(size_t) c].effects,
                          image.tracks[(size_t) c].slotBypass, nullptr);
        else
            restoreChain (chainAt (c), image.hasMasterEffects, image.masterEffects, image.masterSlotBypass, nullptr);
    }
}

// Keeps the pool stocked with built effects, so that a recall on the audio thread can swap them
// in. It first works out hashes that are still unknown, then compares for each chain what the
// slots need with what the pool holds.
void BWActionManager::refreshRecallChains()
{
    // Hashes of slots read from a state (and of stores whose text is pending: known).
    for (uint8_t slot = 0; slot < numSnapshots; ++slot)
    {
        StateImage image;
        uint32_t version;
        {
            const juce::ScopedLock hl (historyLock);
            const auto& live = snapshots[slot];
            bool unknown = false;
            // A hash of 0 matters only where the slot holds a chain; without one there is nothing
            // to build.
            for (size_t t = 0; t < 8; ++t)
                unknown = unknown || (live.tracks[t].hasEffects && slotChainHash[slot][t] == 0);
            unknown = unknown || (live.hasMasterEffects && slotChainHash[slot][8] == 0);
            if (! live.initialized || ! unknown)
                continue;
            image = live;
            version = slotVersion[slot];
        }
        std::array<uint64_t, numChains> hashes {};
        for (size_t t = 0; t < 8; ++t)
            hashes[t] = BWStateText::hashChainText (image.tracks[t].effects);
        hashes[8] = BWStateText::hashChainText (image.masterEffects);
        const juce::ScopedLock hl (historyLock);
        // A slot rewritten while its texts were hashed keeps its new hashes.
        if (slotVersion[slot] == version)
            slotChainHash[slot] = hashes;
    }

    for (int c = 0; c < numChains; ++c)
    {
        auto* chain = chainAt (c);
        if (chain == nullptr)
            continue;
        const auto live = chain->getDescriptionHash();

        // Every description a filled slot holds for this chain, other than the live one.
        std::vector<std::pair<uint64_t, juce::String>> needed;
        {
            const juce::ScopedLock hl (historyLock);
            for (size_t slot = 0; slot < (size_t) numSnapshots; ++slot)
            {
                const auto& image = snapshots[slot];
                const bool has = c < 8 ? image.tracks[(size_t) c].hasEffects : image.hasMasterEffects;
                const auto h = slotChainHash[slot][(size_t) c];
                // With A live, slots 0 and 1 holding A, slot 2 holding B and slots 3 and 4 holding
                // C, the list becomes B and C. Slots whose text is still owed are left out,
                // because their text and hash do not belong together yet.
                if (! image.initialized || ! has || h == 0 || h == live || ((pendingEncode.load() >> slot) & 1u) != 0)
                    continue;
                if (std::none_of (needed.begin(), needed.end(), [h] (const auto& n) { return n.first == h; }))
                    needed.emplace_back (h, c < 8 ? image.tracks[(size_t) c].effects : image.masterEffects);
            }
        }

        auto& pool = chainPools[(size_t) c];
        std::vector<std::pair<uint64_t, juce::String>> toBuild;
        {
            const juce::SpinLock::ScopedLockType pl (pool.lock);
            for (const auto& n : needed)
            {
                const bool ready = std::any_of (pool.entries.begin(), pool.entries.end(), [&] (const RecallChain& e) {
                    // An entry that has played, or whose settings no longer suit the chain, is
                    // built anew even though its hash fits.
                    return e.load != nullptr && e.hash == n.first && ! e.used && chain->matchesSettings (*e.load);
                });
                if (! ready)
                    toBuild.push_back (n);
            }
        }
        // With nothing needed the pass still goes on if the pool holds entries, because those have
        // to leave.
        if (needed.empty() && std::none_of (pool.entries.begin(), pool.entries.end(), [] (const RecallChain& e) {
                return e.load != nullptr;
            }))
            continue;

        // Built without the pool's lock, so recalls can use the present entries in the meantime.
        std::vector<std::pair<uint64_t, std::unique_ptr<BWAudioProcessorGraph::PreparedLoad>>> built;
        for (const auto& n : toBuild)
            built.emplace_back (n.first, BWStateText::prepareChainText (*chain, n.second));

        std::vector<std::unique_ptr<BWAudioProcessorGraph::PreparedLoad>> leaving;
        {
            const juce::SpinLock::ScopedLockType pl (pool.lock);
            // Entries no slot needs any more, and those rebuilt, leave.
            for (auto& e : pool.entries)
            {
                if (e.load == nullptr)
                    continue;
                // The live description is not in the needed list, so an entry that duplicates the
                // playing chain leaves as well.
                const bool stillNeeded =
                    std::any_of (needed.begin(), needed.end(), [&e] (const auto& n) { return n.first == e.hash; });
                const bool rebuilt =
                    std::any_of (built.begin(), built.end(), [&e] (const auto& b) { return b.first == e.hash; });
                if (! stillNeeded || rebuilt)
                {
                    // The load is moved out before the entry is cleared; clearing it first would
                    // free the effects while the spin lock is held.
                    leaving.push_back (std::move (e.load));
                    e = {};
                }
            }
            // One entry per description.
            for (size_t i = 0; i < pool.entries.size(); ++i)
                for (size_t j = i + 1; j < pool.entries.size(); ++j)
                    if (pool.entries[i].load != nullptr && pool.entries[j].load != nullptr
                        && pool.entries[i].hash == pool.entries[j].hash)
                    {
                        leaving.push_back (std::move (pool.entries[j].load));
                        pool.entries[j] = {};
                    }
            for (auto& b : built)
                for (auto& e : pool.entries)
                    if (e.load == nullptr)
                    {
                        // Each new load goes into the first empty entry, with used false because
                        // it has not played yet.
                        e.hash = b.first;
                        e.used = false;
                        e.load = std::move (b.second);
                        break;
                    }
        }
        // `leaving` and what did not fit are freed here, outside the pool's lock.
    }
}
