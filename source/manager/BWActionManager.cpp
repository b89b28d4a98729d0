#include "manager/BWActionManager.h"

#include "manager/BWManager.h"
#include "sound/BWStateText.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"
#include "foundation/BWSettings.h"

namespace
{
int wrap (int i) noexcept { return ((i % BWActionManager::historySize) + BWActionManager::historySize) % BWActionManager::historySize; }

void captureChain (const BWAudioProcessorGraph* chain, bool& has, juce::String& text, uint8_t (&bypass)[2])
{
    if (chain == nullptr)
    {
        has = false;
        text = {};
        bypass[0] = bypass[1] = 0;
        return;
    }
    has = true;
    text = BWStateText::chainToText (chain);
    bypass[0] = chain->isSlotBypassed (0) ? 1 : 0;
    bypass[1] = chain->isSlotBypassed (1) ? 1 : 0;
}

void restoreChain (BWAudioProcessorGraph* chain, bool has, const juce::String& text, const uint8_t (&bypass)[2])
{
    if (chain == nullptr || ! has)
        return;
    BWStateText::applyChainText (*chain, text);
    chain->setSlotBypassed (0, bypass[0] != 0);
    chain->setSlotBypassed (1, bypass[1] != 0);
    chain->updateGraph();
}
} // namespace

BWActionManager::BWActionManager (juce::AudioProcessor& p, BWManager& m, const std::array<BWTrack*, 8>& t)
    : processor (p), manager (m), tracks (t)
{
    // The settings file is read here, while the instance is built, so that the
    // first edit on the audio thread finds the record loaded instead of reading disk.
    BWSettings::getInstance();
}

bool BWActionManager::autosaveRemix() const { return BWSettings::getInstance().autosaveRemix.load(); }

void BWActionManager::notifyCurrentSnapshotChanged()
{
    listeners.call ([] (Listener& l) { l.currentSnapshotChanged(); });
}

void BWActionManager::notifySnapshotChanged (uint8_t slot)
{
    listeners.call ([slot] (Listener& l) { l.snapshotChanged (slot); });
}

//==============================================================================
void BWActionManager::startAction()
{
    const juce::ScopedLock hl (historyLock);
    if (actionOpen)
        return;
    actionOpen = true;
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
    captureState (false, (uint8_t) head);
}

void BWActionManager::endAction()
{
    const juce::ScopedLock hl (historyLock);
    if (! actionOpen)
        return;
    actionOpen = false;

    if (currentSnapshot < 128 && autosaveRemix())
        storeSnapshot (currentSnapshot);

    head = (int8_t) wrap (head + 1);
}

void BWActionManager::undo()
{
    const juce::ScopedLock cl (processor.getCallbackLock());
    const juce::ScopedLock hl (historyLock);
    endAction();
    const int target = wrap (head - redoCount - 1);
    if (history[(size_t) target].initialized && redoCount < historySize - 1)
    {
        if (redoCount == 0)
            captureState (false, (uint8_t) head);
        ++redoCount;
        restoreState (false, (uint8_t) target);
    }
}

void BWActionManager::redo()
{
    const juce::ScopedLock cl (processor.getCallbackLock());
    const juce::ScopedLock hl (historyLock);
    endAction();
    if (redoCount > 0)
    {
        --redoCount;
        restoreState (false, (uint8_t) wrap (head - redoCount));
    }
}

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
    if (toSnapshot ? index >= numSnapshots : index >= historySize)
        return;
    captureInto (toSnapshot ? snapshots[index] : history[index], toSnapshot);
}

void BWActionManager::captureInto (StateImage& image, bool toSnapshot)
{
    image.masterVolume = manager.masterVolume;

    if (! toSnapshot)
    {
        // Synced to the host, the tempo belongs to the host: the image holds none.
        image.hasTempo = ! manager.playhead.syncToHost;
        if (image.hasTempo)
            image.tempo = manager.playhead.bpm;
        image.performanceMode = manager.playhead.performanceMode;
    }

    for (size_t t = 0; t < 8; ++t)
    {
        auto* track = tracks[t];
        if (track == nullptr)
            continue;
        auto& ti = image.tracks[t];
        {
            const juce::ScopedLock sl (track->lock);
            ti.steps = track->steps;
            ti.quantization = track->quantization;
            ti.shuffle = track->shuffle;
            ti.volume = track->volume;
            ti.pan = track->pan;
            ti.range = track->range;
            ti.infinity = track->infinity;
            ti.infinityTimes = track->infinityTimes;
            ti.lockTrack = track->lockTrack;
            ti.solo = track->solo;
            ti.mute = track->mute;
            ti.delay = track->delay;
            ti.tune = track->tune;
            std::copy (std::begin (track->beatDivisions), std::end (track->beatDivisions), std::begin (ti.beatDivisions));
            ti.lockSteps = track->dice.lockSteps;
            ti.lockDensity = track->dice.lockDensity;
            ti.lockPitch = track->dice.lockPitch;
            ti.lockVolume = track->dice.lockVolume;
            ti.lockPan = track->dice.lockPan;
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
            ti.sampleFile = track->sample.getReferencedFile();
        }
        captureChain (track->effects.get(), ti.hasEffects, ti.effects, ti.slotBypass);
    }

    captureChain (manager.masterChain.get(), image.hasMasterEffects, image.masterEffects, image.masterSlotBypass);

    if (toSnapshot)
    {
        const auto& flags = manager.performanceFlags;
        std::copy (std::begin (flags.cueFlags), std::end (flags.cueFlags), std::begin (image.cueFlags));
        std::copy (std::begin (flags.soloFlags), std::end (flags.soloFlags), std::begin (image.soloFlags));
    }

    image.initialized = true;
}

//==============================================================================
void BWActionManager::restoreState (bool fromSnapshot, uint8_t index)
{
    const juce::ScopedLock cl (processor.getCallbackLock());
    const juce::ScopedLock hl (historyLock);
    if (fromSnapshot ? index >= numSnapshots : index >= historySize)
        return;
    const auto& image = fromSnapshot ? snapshots[index] : history[index];
    if (! image.initialized)
        return;
    restoreFrom (image, fromSnapshot);
}

void BWActionManager::restoreFrom (const StateImage& image, bool fromSnapshot)
{
    // Marks an action as open so that a bracket raised by a notification during the
    // restore does nothing; the mark is cleared, not put back, at the end.
    actionOpen = true;

    if (! fromSnapshot && image.hasTempo && ! manager.playhead.syncToHost)
        manager.playhead.setTempo (image.tempo);

    if (image.masterVolume != manager.masterVolume)
        manager.setMasterVolume (image.masterVolume, false);

    if (! fromSnapshot)
        manager.playhead.setPerformanceMode (image.performanceMode);

    for (size_t t = 0; t < 8; ++t)
        if (auto* track = tracks[t])
            restoreTrack (*track, image.tracks[t], fromSnapshot);

    actionOpen = false;

    restoreChain (manager.masterChain.get(), image.hasMasterEffects, image.masterEffects, image.masterSlotBypass);
}

void BWActionManager::restoreTrack (BWTrack& track, const TrackImage& ti, bool fromSnapshot)
{
    if (! fromSnapshot)
    {
        const auto& file = ti.sampleFile.file;
        if (file.getFullPathName().isEmpty())
            track.sample.clearFile();
        else
            track.sample.setFile (ti.sampleFile, false, true); // a missing one stays referred to

        if (ti.startPosition > track.sample.endPosition)
        {
            track.sample.setEndPosition (ti.endPosition, juce::sendNotification);
            track.sample.setStartPosition (ti.startPosition, juce::sendNotification);
        }
        else
        {
            track.sample.setStartPosition (ti.startPosition, juce::sendNotification);
            track.sample.setEndPosition (ti.endPosition, juce::sendNotification);
        }
        track.sample.setFadeIn (ti.fadeIn);
        track.sample.setFadeOut (ti.fadeOut);
        track.sample.setReverse (ti.reverse);
        track.sample.setLockParams (ti.lockSampleParams);

        track.setTune (ti.tune);
        track.setInfinity (ti.infinity);
        if (ti.infinityTimes != track.infinityTimes)
            track.setInfinityTimes (ti.infinityTimes);
    }

    {
        const juce::ScopedLock sl (track.lock);
        std::copy (std::begin (ti.beatDivisions), std::end (ti.beatDivisions), std::begin (track.beatDivisions));
    }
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

    restoreChain (track.effects.get(), ti.hasEffects, ti.effects, ti.slotBypass);

    auto& dice = track.dice;
    if (dice.lockSteps != ti.lockSteps)
        dice.setLockSteps (ti.lockSteps);
    if (dice.lockDensity != ti.lockDensity)
        dice.setLockDensity (ti.lockDensity);
    if (dice.lockPitch != ti.lockPitch)
        dice.setLockPitch (ti.lockPitch);
    if (dice.lockVolume != ti.lockVolume)
        dice.setLockVolume (ti.lockVolume);
    if (dice.lockPan != ti.lockPan)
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
    }
    for (uint8_t slot = 0; slot < numSnapshots; ++slot)
        notifySnapshotChanged (slot);
    notifyCurrentSnapshotChanged();
}

//==============================================================================
BWActionManager::StateImage BWActionManager::getSnapshot (uint8_t slot) const
{
    const juce::ScopedLock hl (historyLock);
    return snapshots[(size_t) std::min<int> (slot, numSnapshots - 1)];
}

BWActionManager::StateImage BWActionManager::getHistoryImage (uint8_t index) const
{
    const juce::ScopedLock hl (historyLock);
    return history[(size_t) std::min<int> (index, historySize - 1)];
}

bool BWActionManager::isSnapshotFilled (uint8_t slot) const
{
    const juce::ScopedLock hl (historyLock);
    return slot < numSnapshots && snapshots[slot].initialized;
}

bool BWActionManager::isSnapshotLocked (uint8_t slot) const
{
    const juce::ScopedLock hl (historyLock);
    return slot < numSnapshots && snapshots[slot].lock;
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

bool BWActionManager::wasModifiedSinceRecall() const
{
    const juce::ScopedLock hl (historyLock);
    return modifiedSinceRecall;
}

void BWActionManager::setModifiedSinceRecall (bool modified)
{
    const juce::ScopedLock hl (historyLock);
    modifiedSinceRecall = modified;
}
