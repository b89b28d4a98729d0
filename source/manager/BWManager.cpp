/*
 * Builds and tears down the model of one instance and changes the values its views share.
 * Construction goes from the tracks and the master chain to the libraries and the export, then
 * generates a first pattern; destruction stops background work before the tracks go. The setters
 * store a value and then tell the listeners, and most return early when nothing changes. Dice
 * mode, generation selection and AI depend on each other, so their setters adjust one another:
 * Remix goes with the Pattern selection, and AI with Random.
 */
#include "manager/BWManager.h"

#include "foundation/BWUserNotifier.h"
#include "foundation/zib_NotificationBatch.h"
#include "foundation/zib_ThreadPool.h"
#include "model/BWPlayhead.h"

#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "manager/BWOfflineProcessor.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"

#include <cmath>

namespace
{
// The views' setters run on the message thread; a state load (a host's among them)
// applies the stored values through them on its own thread, its notices held back.
[[maybe_unused]] bool onMessageThreadOrInLoad()
{
    // Setters that assert this accept another thread only while that thread is collecting its
    // notices in a batch.
    return juce::MessageManager::existsAndIsCurrentThread() || zib::NotificationBatch::collecting() != nullptr;
}
} // namespace

// The managers in this list receive the instance while the track pointers are still null and the
// chain and libraries do not exist, so their constructors must not use them. The body then builds
// those parts in order of need.
BWManager::BWManager (juce::AudioProcessor& p, BWPlayhead& ph)
    : pool (std::make_shared<zib::ThreadPool>()), processor (p), playhead (ph),
      ownedPopupController (BWUserNotifier::create()), actionManager (p, *this, trackPointers),
      performanceManager (*this), midiManager (*this), controlsManager (*this), midiLearnManager (*this)
{
    {
        const juce::ScopedLock sl (midiManager.lock);
        midiManager.midiLearnHandler = [this] (const juce::MidiMessage& m) { midiLearnManager.handleMidiMessage (m); };
    }

    formatManager.registerBasicFormats();

    for (uint8_t i = 0; i < 8; ++i)
    {
        tracks.push_back (std::make_unique<BWTrack> (*this, formatManager, i, &playhead));
        // The raw pointers mirror the owning vector index by index. Code that replaces or moves a
        // track must change both, as swapTracks does.
        trackPointers[i] = tracks.back().get();
        // A held cue ends when its sample does.
        tracks.back()->addListener (&performanceManager);
    }

    masterChain = std::make_unique<BWAudioProcessorGraph> (playhead, BWAudioProcessorGraph::masterIndex);
    // Snapshot recalls on the audio thread need chains built for what differs from these.
    actionManager.watchChains();

    sampleManager = std::make_unique<BWSampleManager> (*this);
    // Takes the sample manager by reference, so that one has to exist first.
    presetManager = std::make_unique<BWPresetManager> (*this, *sampleManager);
    offlineProcessor = std::make_unique<BWOfflineProcessor> (*this, playhead);

    // The first pattern, generated as one undo action; without a preset library the
    // tracks keep the patterns they were built with and no action is opened.
    controlsManager.randomize (0, false, BWDiceMode_Random, BWGenerationSelection_All, true);
}

BWManager::~BWManager()
{
    {
        // Cleared under the lock it was set under, before the parts that a learned command could
        // reach are taken down.
        const juce::ScopedLock sl (midiManager.lock);
        midiManager.midiLearnHandler = nullptr;
    }
    // A running export stops before anything it copied from goes.
    offlineProcessor.reset();

    // Every job is asked to stop and waited for: each looks at the request at
    // least once a second (downloads and copies included), and none may outlive
    // the instance, whose code a host may unload right after.
    while (! pool->removeAllJobs (true, 1000))
    {
    }

    // Done while the tracks still exist, since the next steps destroy them.
    for (auto& t : tracks)
        t->removeListener (&performanceManager);
    // Effects built for snapshot recalls go while everything they refer to is here.
    actionManager.releaseRecallChains();
    for (auto& t : tracks)
        t.reset();
    // From here getTrack returns null for every index, so members destroyed after this body find
    // no track instead of a dangling pointer.
    trackPointers.fill (nullptr);
    tracks.clear();
}

//==============================================================================
void BWManager::setMasterVolume (float volume, bool fromHost)
{
    if (volume == values.masterVolume)
        return;
    const juce::ScopedLock sl (lock);
    values.masterVolume = volume;
    // A change that came from the host is not sent back to it, which would echo its own
    // automation.
    if (controlsManager.isPlugin() && ! fromHost)
        controlsManager.setValueNotifyingHost (0, volume);
    // The value is captured once, so the listeners of this call all get the same number even if
    // another thread changes it meanwhile.
    listeners.call ([v = values.masterVolume.load()] (Listener& l) { l.masterVolumeChanged (v); });
}

void BWManager::setSelectedTrack (uint8_t trackNumber)
{
    jassert (onMessageThreadOrInLoad());
    // 1 to 8 stand for tracks 0 to 7, and 0 is accepted as well; anything higher is refused.
    if (trackNumber == values.selectedTrack || trackNumber > 8)
        return;
    const juce::ScopedLock sl (lock);
    values.selectedTrack = trackNumber;
    listeners.call ([v = values.selectedTrack.load()] (Listener& l) { l.selectedTrackChanged (v); });
}

void BWManager::randomizeSamples()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (sampleManager == nullptr)
        return;
    {
        // The inner braces end the action before the listeners hear of the change, so the notice
        // comes after all eight tracks are done.
        const BWActionManager::ScopedAction action (actionManager);
        for (uint8_t t = 0; t < 8; ++t)
            sampleManager->randomizeTrackSample (t);
    }
    const juce::ScopedLock sl (lock);
    listeners.call ([] (Listener& l) { l.wasRandomized(); });
}

void BWManager::setDiceMode (BWDiceMode mode)
{
    if (mode == values.diceMode || (int) mode > (int) BWDiceMode_Smart)
        return;
    if (mode != BWDiceMode_Random)
    {
        // Remix works with the Pattern selection only. The selection is moved before the mode is
        // stored, so the views never read Remix together with another selection from this call.
        if (mode == BWDiceMode_Remix && values.generationSelection != BWGenerationSelection_Pattern)
        {
            values.generationSelection = BWGenerationSelection_Pattern;
            const juce::ScopedLock sl (lock);
            listeners.call (
                [v = values.generationSelection.load()] (Listener& l) { l.generationSelectionChanged (v); });
        }
        // AI goes with Random alone, so any other mode switches it off. Its listeners are told
        // only if it was on.
        if (values.aiActive)
        {
            values.aiActive = false;
            listeners.call ([v = values.aiActive.load()] (Listener& l) { l.aiActiveChanged (v); });
        }
    }
    values.diceMode = mode;
    listeners.call ([v = values.diceMode.load()] (Listener& l) { l.diceModeChanged (v); });
}

void BWManager::setGenerationSelection (BWGenerationSelection selection)
{
    if (selection == values.generationSelection || (int) selection > (int) BWGenerationSelection_Sounds)
        return;
    values.generationSelection = selection;
    // The other side of the rule in setDiceMode: leaving the Pattern selection ends Remix. Random
    // does not touch the selection, so the value just stored stays.
    if (selection != BWGenerationSelection_Pattern && values.diceMode == BWDiceMode_Remix)
        setDiceMode (BWDiceMode_Random);
    const juce::ScopedLock sl (lock);
    listeners.call ([v = values.generationSelection.load()] (Listener& l) { l.generationSelectionChanged (v); });
}

void BWManager::setAiActive (bool active)
{
    if (active == values.aiActive)
        return;
    values.aiActive = active;
    // Random skips the branch of setDiceMode that turns AI off, so this call cannot undo the value
    // set above. Switching AI off leaves the mode alone.
    if (active)
        setDiceMode (BWDiceMode_Random);
    listeners.call ([v = values.aiActive.load()] (Listener& l) { l.aiActiveChanged (v); });
}

// There is no early return for an unchanged mode: choosing the current one again still closes the
// flam view and the editor panel and sends the notice.
void BWManager::setSequencerMode (BWSequencerMode mode)
{
    jassert (onMessageThreadOrInLoad());
    if ((int) mode > (int) BWSequencerMode_Pan)
        return;
    if (values.flamViewActive)
    {
        values.flamViewActive = false;
        listeners.call ([v = values.flamViewActive.load()] (Listener& l) { l.flamViewActiveChanged (v); });
    }
    values.sequencerMode = mode;
    // The mode is already stored here, so a listener that reads it when the panel closes gets the
    // new one.
    if (values.currentEditorPanel != BWEditorPanel_None)
    {
        values.currentEditorPanel = BWEditorPanel_None;
        listeners.call ([v = values.currentEditorPanel.load()] (Listener& l) { l.currentEditorPanelChanged (v); });
    }
    listeners.call ([v = values.sequencerMode.load()] (Listener& l) { l.sequencerModeChanged (v); });
}

void BWManager::setFlamViewActive (bool active)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (active == values.flamViewActive)
        return;
    values.flamViewActive = active;
    listeners.call ([v = values.flamViewActive.load()] (Listener& l) { l.flamViewActiveChanged (v); });
}

void BWManager::setCurrentEditorPanel (BWEditorPanel panel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (panel == values.currentEditorPanel)
        return;
    values.currentEditorPanel = panel;
    listeners.call ([v = values.currentEditorPanel.load()] (Listener& l) { l.currentEditorPanelChanged (v); });
}

void BWManager::setLockMidiOutputNotes (bool locked)
{
    if (locked == values.lockMidiOutputNotes)
        return;
    const juce::ScopedLock sl (lock);
    values.lockMidiOutputNotes = locked;
    listeners.call ([v = values.lockMidiOutputNotes.load()] (Listener& l) { l.lockMidiOutputNotesChanged (v); });
}

void BWManager::setGlobalComplexityPercentage (uint8_t percent, bool updateHost, bool notify)
{
    if (percent == values.globalComplexityPercentage)
        return;
    // Values above 100 are stored as 100. The host gets the stored value as a fraction, so 40 is
    // sent as 0.4.
    values.globalComplexityPercentage = (uint8_t) std::min<int> (percent, 100);
    if (controlsManager.isPlugin() && updateHost)
        controlsManager.setValueNotifyingHost (83, (float) values.globalComplexityPercentage / 100.0f);
    if (notify)
        listeners.call (
            [v = values.globalComplexityPercentage.load()] (Listener& l) { l.globalComplexityPercentageChanged (v); });
}

//==============================================================================
void BWManager::setEditorSize (int width, int height) noexcept { values.editorSize = packEditorSize (width, height); }

void BWManager::setLockStepsModeActive (bool active)
{
    values.lockStepsModeActive.store (active);
    for (auto* t : trackPointers)
        if (t != nullptr)
            t->setLockStepsModeActive (active);
}

void BWManager::swapTracks (uint8_t a, uint8_t b)
{
    if (a > 7 || b > 7 || a == b)
        return;
    const BWActionManager::ScopedAction action (actionManager);

    {
        // Owners, pointers and indexes change under one callback lock, so an audio block sees
        // either the old rows or the new ones. The indexes are set after the swap, when each
        // pointer already stands at its new row.
        const juce::ScopedLock cl (processor.getCallbackLock());
        std::swap (tracks[a], tracks[b]);
        std::swap (trackPointers[a], trackPointers[b]);
        trackPointers[a]->setIndex (a);
        trackPointers[b]->setIndex (b);
    }
    // Runs after the swap, so the arguments are the tracks now at rows a and b.
    BWTrack::exchangeRowValues (*trackPointers[a], *trackPointers[b], values.lockMidiOutputNotes);

    listeners.call ([a, b] (Listener& l) { l.tracksSwapped (a, b); });

    // The selection follows the track, not the row: with a = 2 and b = 5, a selected number 3
    // becomes 6, and 6 becomes 3.
    if (values.selectedTrack == a + 1)
    {
        const juce::ScopedLock sl (lock);
        values.selectedTrack = (uint8_t) (b + 1);
        listeners.call ([v = values.selectedTrack.load()] (Listener& l) { l.selectedTrackChanged (v); });
    }
    else if (values.selectedTrack == b + 1)
    {
        const juce::ScopedLock sl (lock);
        values.selectedTrack = (uint8_t) (a + 1);
        listeners.call ([v = values.selectedTrack.load()] (Listener& l) { l.selectedTrackChanged (v); });
    }
    else if (values.selectedTrack == 0 && (a == 0 || b == 0))
    {
        // The number stays 0, but the listeners are told again because row 0 now holds a different
        // track.
        listeners.call ([] (Listener& l) { l.selectedTrackChanged (0); });
    }
}
