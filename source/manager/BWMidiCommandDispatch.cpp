/*
 * Turns a matched MIDI message into a value from 0 to 127 and carries out the command bound to it.
 * The lane commands are split off first, then the per-track ones, and a switch handles the rest.
 * Light edits go straight to the tracks and managers, while heavier ones become small requests
 * that pass through a fixed queue to the message thread, where perform carries them out. A
 * selection still waiting in that queue is held in an atomic, so that messages after it already
 * act on the newly chosen track.
 */
#include "manager/BWMidiCommandDispatch.h"

#include "foundation/BWMidiCommands.h"
#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "manager/BWManager.h"
#include "manager/BWMidiLearnManager.h"
#include "model/BWTrack.h"

#include <optional>

namespace
{
// What a switch becomes: a controller (or a key that is held, not toggled) sets it,
// on above 64; a toggling key flips it when pressed and leaves it on release.
std::optional<bool> switchState (bool current, int v, bool fromKey, bool toggles)
{
    // A held key arrives as 127 or 0, so it is on while down and off on release. A controller at
    // exactly 64 still counts as off.
    if (! fromKey || ! toggles)
        return v > 64;
    // The empty result tells the caller to leave the state alone; without it the release would
    // undo the flip made by the press.
    if (v == 0)
        return std::nullopt;
    return ! current;
}

// A controller or key value 0..127 scaled to 0..range, truncated.
int scaled (int v, int range) { return range * v / 127; }

// Both tests must hold: a thread that counts as the audio thread is refused even if it is the
// message thread too, so defer queues there instead of performing.
bool onMessageThread() { return juce::MessageManager::existsAndIsCurrentThread() && ! zib::isAudioThread(); }
} // namespace

BWMidiCommandDispatch::BWMidiCommandDispatch (BWManager& m, BWMidiLearnManager& l) : manager (m), learn (l) {}

BWMidiCommandDispatch::~BWMidiCommandDispatch()
{
    // Updates are ended in this destructor's body, while the queue that handleAsyncUpdate reads
    // still exists; the base class is destroyed only after those members.
    stopUpdates();
    cancelPendingUpdate();
}

uint8_t BWMidiCommandDispatch::selected() const
{
    // Loaded once so that the test and the result agree. Zero is a real pending value, the choice
    // of all tracks, hence the test against -1 by sign.
    const int pending = pendingSelection.load();
    return pending >= 0 ? (uint8_t) pending : manager.getSelectedTrack();
}

BWTrack* BWMidiCommandDispatch::referenceTrack() const
{
    // Track numbers start at 1 and indexes at 0, so selection 5 reads index 4. With all tracks
    // selected, the first one stands for them.
    const auto s = selected();
    return manager.getTrack (s == 0 ? 0 : s - 1);
}

template <typename F>
void BWMidiCommandDispatch::forTargets (F&& f)
{
    // Read once before the loop, so a selection that changes meanwhile cannot split the command
    // between two sets of tracks. Selection 3 reaches index 2 only; 0 reaches each track that
    // exists.
    const auto s = selected();
    for (int i = 0; i < 8; ++i)
        if (s == 0 || s == i + 1)
            if (auto* t = manager.getTrack (i))
                f (*t);
}

//==============================================================================
void BWMidiCommandDispatch::run (int index, const juce::MidiMessage& message)
{
    // The index is used below for both the command table and the learned mappings, so it is
    // checked before either is touched.
    if (index < 0 || index >= numMidiCommands)
        return;
    // Whatever is not a controller is treated as a key, and its velocity is dropped: a soft and a
    // hard press both give 127.
    const bool fromKey = ! message.isController();
    // A key gives the top of the range while it is down and 0 when it is released.
    const int v = fromKey ? (message.isNoteOn() ? 127 : 0) : message.getControllerValue();
    runCommand (midiCommands[(size_t) index].id, v, fromKey, learn.mappings[(size_t) index].mode);
}

void BWMidiCommandDispatch::runCommand (BWMidiCommandId id, int v, bool fromKey, bool toggleMode)
{
    const bool pressed = v != 0;
    auto& controls = manager.getControlsManager();
    auto& performance = manager.getPerformanceManager();

    using Id = BWMidiCommandId;

    // Each lane command returns from inside this block, so it never reaches the track commands or
    // the switch below.
    if (const auto onLane = splitLaneCommand (id))
    {
        const auto lane = (BWSequencerMode) onLane->lane;
        switch (onLane->what)
        {
            case BWLaneCommand::dice:
                // A lane with an active fixed value is not diced. When all tracks are selected,
                // the first track alone decides this for the whole request.
                if (pressed)
                    if (auto* r = referenceTrack(); r != nullptr && ! r->dice.isFixedValueActive (lane))
                        defer ({ Deferred::laneDice, selected(), (uint8_t) lane });
                return;
            case BWLaneCommand::active:
                forTargets ([&] (BWTrack& t) {
                    // Held over both the read and the write, so the flag cannot change between
                    // them. Each track flips its own flag: tracks that differed before a key press
                    // still differ after it.
                    const auto hold = t.holdLock();
                    if (const auto s = switchState (t.dice.isLaneLocked (lane), v, fromKey, true))
                        t.dice.setLockUnit (lane, *s);
                });
                return;
            case BWLaneCommand::reset:
                if (pressed)
                {
                    // The lane is brought into view before it is reset; both requests go through
                    // defer, which keeps them in this order.
                    defer ({ Deferred::sequencerMode, 0, (uint8_t) lane });
                    defer ({ Deferred::laneReset, selected(), (uint8_t) lane });
                }
                return;
        }
    }

    if (const auto onTrack = splitTrackCommand (id))
    {
        const int trackIndex = onTrack->trackIndex;
        auto* t = manager.getTrack (trackIndex);
        // The command belongs to this track, so with no such track there is nothing further to
        // try.
        if (t == nullptr)
            return;
        const auto group = onTrack->group;
        if (group == Id::selectTrack)
        {
            // Selection uses track numbers, where 0 means all, so index 0 is sent as 1.
            if (pressed)
                selectTrack ((uint8_t) (trackIndex + 1));
        }
        else if (group == Id::trackSolo)
        {
            // Solo, mute and lock follow the mapping's own mode: a key either flips the state at
            // each press or holds it only while down.
            if (const auto s = switchState (t->isSoloed(), v, fromKey, toggleMode))
                t->setSolo (*s);
        }
        else if (group == Id::trackMute)
        {
            if (const auto s = switchState (t->isMuted(), v, fromKey, toggleMode))
                t->setMute (*s);
        }
        else if (group == Id::lockTrack)
        {
            if (const auto s = switchState (t->isTrackLocked(), v, fromKey, toggleMode))
                t->setLockTrack (*s);
        }
        else if (group == Id::eraseTrack)
        {
            // This request carries the track index, 0 to 7, not the track number that the dice and
            // sample requests carry.
            if (pressed)
                defer ({ Deferred::clearTrack, (uint8_t) trackIndex, 0 });
        }
        else if (group == Id::trackPan)
        {
            // Gives -50 to 50. The middle controller value 64 scales to 6400 / 127, truncated to
            // 50, and so lands on 0.
            t->setPan ((int8_t) (-50 + scaled (v, 100)));
        }
        else if (group == Id::trackVolume)
        {
            t->setVolume ((float) v / 127.0f);
        }
        return;
    }

    switch (id)
    {
        case Id::globalDice:
            // The selection is stored in the request now, so a selection change that arrives
            // before it is performed does not redirect the dice.
            if (pressed)
                defer ({ Deferred::globalDice, selected(), 0 });
            return;
        case Id::infinityOnOff:
            // The new state is worked out once, from the reference track, and given to all
            // targets. If track 1 is on and track 2 off, a key press with all selected turns both
            // off.
            if (auto* r = referenceTrack())
                if (const auto s = switchState (r->isInfinityOn(), v, fromKey, true))
                    forTargets ([on = *s] (BWTrack& t) { t.setInfinity (on); });
            return;
        case Id::infinityStep:
            // Gives 1 to 32 and never 0: value 64 scales to 15 and becomes 16.
            forTargets ([times = (uint8_t) (1 + scaled (v, 31))] (BWTrack& t) { t.setInfinityTimes (times); });
            return;
        case Id::resetAll:
            if (pressed)
                forTargets ([] (BWTrack& t) { t.resetDiceAndPattern(); });
            return;
        case Id::diceRemixMode:
            if (pressed)
                manager.setDiceMode (BWDiceMode_Remix);
            return;
        case Id::diceRandomMode:
            if (pressed)
                manager.setDiceMode (BWDiceMode_Random);
            return;
        // Sent without a check for a press, because perform decides whether to flip by looking at
        // the panel open at that moment. The release is queued as well and has no effect there.
        case Id::mixer: defer ({ Deferred::mixerPanel, 0, 0, (uint8_t) v, fromKey }); return;
        // Uses the plain threshold instead of switchState, so a key turns this on while held and
        // off when released, whatever its mapping's mode.
        case Id::temporarilyRandom: controls.setTemporarilyRandomForTrack (v > 64, -1, false, false); return;
        case Id::changePerformanceMode:
            if (const auto s = switchState (manager.transport().performanceMode, v, fromKey, true))
                manager.transport().setPerformanceMode (*s);
            return;
        case Id::lockSteps:
            if (const auto s = switchState (manager.isLockStepsModeActive(), v, fromKey, true))
                manager.setLockStepsModeActive (*s);
            return;
        case Id::resetLocks:
            // Works on all of the manager's tracks, whatever is selected.
            if (pressed)
                for (auto* t : manager.getTracks())
                    if (t != nullptr)
                        t->resetLockSteps();
            return;
        case Id::complexity: manager.setGlobalComplexityPercentage ((uint8_t) scaled (v, 100), true, true); return;
        case Id::stepsEditor:
        case Id::densityEditor:
        case Id::pitchEditor:
        case Id::volumeEditor:
        case Id::panEditor:
            if (pressed)
            {
                // The lane views in lane order, with the flam view (not a lane) between Pitch and Volume.
                const int view = (int) id - (int) Id::stepsEditor;
                // Steps, Density and Pitch keep their offsets 0, 1 and 2. Volume and Pan sit at 4
                // and 5 after the flam view, so one is taken off to give lanes 3 and 4.
                defer ({ Deferred::sequencerMode, 0, (uint8_t) (id < Id::flamEditor ? view : view - 1) });
            }
            return;
        case Id::flamEditor:
            if (pressed)
                defer ({ Deferred::flamView, 0, 0 });
            return;
        case Id::selectAllTracks:
            if (pressed)
                selectTrack (0);
            return;
        case Id::randomSample:
            if (pressed)
                defer ({ Deferred::randomSample, selected(), 0 });
            return;
        case Id::sampleEditor:
            // The sample editor needs one chosen track, so the command is ignored while all are
            // selected.
            if (selected() == 0)
                return;
            defer ({ Deferred::sampleEditorPanel, 0, 0, (uint8_t) v, fromKey });
            return;
        case Id::quantization:
            // Truncation means that the last note length, 11, is reached only at 127; 126 still
            // gives 10.
            forTargets ([q = (BWNoteLength) scaled (v, 11)] (BWTrack& t) { t.setQuantization (q); });
            return;
        case Id::shiftLeft:
        case Id::shiftRight:
            if (pressed)
                forTargets ([towardStart = id == Id::shiftLeft] (BWTrack& t) { t.shiftPattern (towardStart); });
            return;
        case Id::trackDelay: forTargets ([delay = scaled (v, 250)] (BWTrack& t) { t.setDelay (delay); }); return;
        case Id::shuffle: forTargets ([shuffle = scaled (v, 100)] (BWTrack& t) { t.setShuffle (shuffle); }); return;
        case Id::transposeDown:
        case Id::transposeUp:
            if (pressed)
                forTargets ([delta = id == Id::transposeDown ? -1 : 1] (BWTrack& t) { t.transposeSteps (delta); });
            return;
        // Both step commands can give 0 to 32, and they go through the controls manager rather
        // than through forTargets.
        case Id::firstStep: controls.setFirstStep ((uint8_t) scaled (v, 32)); return;
        case Id::lastStep: controls.setLastStep ((uint8_t) scaled (v, 32)); return;
        case Id::masterVolume: manager.setMasterVolume ((float) v / 127.0f, false); return;
        case Id::resetMixer:
            if (pressed)
                controls.resetMixer();
            return;
        case Id::sampleStart:
        case Id::sampleEnd:
            if (auto* t = manager.getTrack (selected() - 1); t != nullptr && selected() != 0)
            {
                // Either end is set as a fraction from 0.0 to 1.0. Nothing is changed while all
                // tracks are selected.
                if (id == Id::sampleStart)
                    t->sample.setStartPosition ((double) v / 127.0);
                else
                    t->sample.setEndPosition ((double) v / 127.0);
            }
            return;
        case Id::filterActive:
            forTargets ([&] (BWTrack& t) {
                if (const auto s = switchState (t.isFilterActive(), v, fromKey, toggleMode))
                    t.setFilterActive (*s);
            });
            return;
        case Id::filterFrequency:
            // The sweep is linear in hertz, from 20 at value 0 to 20000 at 127, so value 64
            // already gives about 10089.
            forTargets (
                [hz = (float) (20.0 + 19980.0 * v / 127.0)] (BWTrack& t) { t.setFilterFrequency (hz, true, false); });
            return;
        case Id::filterResonance:
            // Runs from 1 to 15; value 64 gives about 8.06.
            forTargets (
                [q = 1.0f + 14.0f * (float) v / 127.0f] (BWTrack& t) { t.setFilterResonance (q, true, false); });
            return;
        case Id::filterLowPass:
        case Id::filterBandPass:
        case Id::filterHighPass:
            // Only the on side acts, so releasing a key leaves the type as it is. The type is the
            // command's distance from filterLowPass, which ties the order of these three ids to
            // the order of BWFilterType.
            if (v > 64)
                forTargets ([type = (BWFilterType) ((int) id - (int) Id::filterLowPass)] (BWTrack& t) {
                    t.setFilterType (type);
                });
            return;
        case Id::cueHold:
            if (const auto s = switchState (performance.getHoldCue(), v, fromKey, true))
                performance.setHoldCue (*s);
            return;
        case Id::soloHold:
            if (const auto s = switchState (performance.getHoldSolo(), v, fromKey, true))
                performance.setHoldSolo (*s);
            return;
        case Id::snapshotGenerate:
            if (pressed)
                defer ({ Deferred::generateSnapshots, 0, 0 });
            return;
        case Id::snapshotClearAll:
            // Clearing takes the history lock and frees the images: not on the audio thread.
            if (pressed)
                defer ({ Deferred::clearSnapshots, 0, 0 });
            return;
        case Id::snapshotHold:
            if (const auto s = switchState (performance.getHoldSnapshot(), v, fromKey, true))
                performance.setHoldSnapshot (*s);
            return;
        case Id::nextPreset:
        case Id::previousPreset:
            if (pressed)
                defer ({ id == Id::nextPreset ? Deferred::nextPreset : Deferred::previousPreset, 0, 0 });
            return;
        case Id::performanceQuantization:
            // Learnable, and does nothing.
            return;
        case Id::firstLaneCommand:
        case Id::lastLaneCommand:
        case Id::selectTrack:
        case Id::trackSolo:
        case Id::trackMute:
        case Id::lockTrack:
        case Id::eraseTrack:
        case Id::trackPan:
        case Id::trackVolume:
            // The lanes' and the tracks' commands, run above.
            return;
    }
}

//==============================================================================
void BWMidiCommandDispatch::selectTrack (uint8_t trackNumber)
{
    // Kept so that a selection which finds the queue full can be taken back.
    const int before = pendingSelection.load();
    // Stored before the request is queued: the message thread could otherwise perform it and try
    // the clear first, leaving this value set for good. On the message thread the selection is
    // performed at once, so nothing is pending.
    if (! onMessageThread())
        pendingSelection.store (trackNumber);
    if (! defer ({ Deferred::selectTrack, trackNumber, 0 }))
        pendingSelection.store (before);
}

bool BWMidiCommandDispatch::defer (Request request)
{
    // Here the request is carried out before the call returns and does not pass through the queue.
    if (onMessageThread())
    {
        perform (request);
        return true;
    }
    bool queued = false;
    {
        // A full queue drops the gesture rather than grow on the audio thread.
        const auto scope = fifo.write (1);
        if (scope.blockSize1 > 0)
        {
            queue[(size_t) scope.startIndex1] = request;
            queued = true;
        }
    }
    // Comes after the write scope has closed, since closing it is what makes the request visible
    // to the reader. It is called for a full queue too, so that the queue gets emptied.
    triggerAsyncUpdate();
    return queued;
}

void BWMidiCommandDispatch::handleAsyncUpdate()
{
    // Empties the queue in one go, as several requests may stand behind a single update.
    while (fifo.getNumReady() > 0)
    {
        Request request;
        {
            // The request is copied out and its slot given back before it is performed, so a slow
            // command does not keep the slot from the writer.
            const auto scope = fifo.read (1);
            request = queue[(size_t) scope.startIndex1];
        }
        perform (request);
    }
}

void BWMidiCommandDispatch::perform (const Request& r)
{
    auto& controls = manager.getControlsManager();
    switch (r.kind)
    {
        case Deferred::globalDice: controls.requestRandomize (r.track); return;
        case Deferred::laneDice: controls.randomizeLane ((BWSequencerMode) r.lane, true, r.track); return;
        case Deferred::laneReset: controls.resetLane ((BWSequencerMode) r.lane, r.track); return;
        case Deferred::randomSample:
            if (manager.getSampleManager() != nullptr)
            {
                // A single action spans the loop, so the new samples of all eight tracks belong
                // together.
                const BWActionManager::ScopedAction action (manager.getActionManager());
                for (uint8_t i = 0; i < 8; ++i)
                    if (r.track == 0 || r.track == i + 1)
                        manager.getSampleManager()->randomizeTrackSample (i);
            }
            return;
        case Deferred::clearTrack: controls.clearTrack (r.track); return;
        case Deferred::generateSnapshots: controls.generateUnlockedSnapshots(); return;
        case Deferred::clearSnapshots: manager.getPerformanceManager().clearAllSnapshots(); return;
        case Deferred::selectTrack:
        {
            manager.setSelectedTrack (r.track);
            // Later messages read the manager again once the last queued selection is in.
            int expected = r.track;
            // Cleared only if no later selection has replaced it. With 3 and then 5 queued,
            // performing 3 finds 5 and leaves it; performing 5 sets -1. The manager is updated
            // first, so selected() does not fall back to the old track in between.
            pendingSelection.compare_exchange_strong (expected, -1);
            return;
        }
        case Deferred::sequencerMode: manager.setSequencerMode ((BWSequencerMode) r.lane); return;
        case Deferred::flamView: manager.setFlamViewActive (true); return;
        case Deferred::mixerPanel:
        case Deferred::sampleEditorPanel:
        {
            const auto panel = r.kind == Deferred::mixerPanel ? BWEditorPanel_Mixer : BWEditorPanel_SampleEditor;
            // With the mixer open, a key press flips it to closed and the release then changes
            // nothing. Two quick presses are judged one after the other, each against the panel
            // left by the one before.
            if (const auto s = switchState (manager.getCurrentEditorPanel() == panel, r.value, r.fromKey, true))
                manager.setCurrentEditorPanel (*s ? panel : BWEditorPanel_None);
            return;
        }
        case Deferred::nextPreset:
        case Deferred::previousPreset:
        {
            if (manager.getPresetManager() != nullptr)
                manager.getPresetManager()->loadNeighbourPreset (r.kind == Deferred::nextPreset ? 1 : -1);
            return;
        }
    }
}
