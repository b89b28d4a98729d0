/*
 * Turns presses and releases on the 48-key keyboard state into cue and solo flags, track previews,
 * snapshot stores and recalls, and transport starts and stops. The keyboard callbacks act at once
 * through performNoteOn and performNoteOff or, with quantised mode on and the transport playing,
 * leave the work waiting until applyPendingEvents runs it through the same two methods. The flags
 * come from two sources, the held keys and the current snapshot, so letting go of one leaves what
 * the other still asks for. Where both locks are needed, the callback lock is taken before the
 * performance lock. The option setters also settle what their option had kept back, and a state
 * load goes through them.
 */
#include "manager/BWPerformanceManager.h"

#include "foundation/zib_FieldTable.h"

#include <algorithm>

#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"

using namespace zib::literals;

namespace
{
constexpr uint32_t idHoldCue = "hold-cue"_id;
constexpr uint32_t idHoldSolo = "hold-solo"_id;
constexpr uint32_t idHoldSnapshot = "hold-snapshot"_id;
constexpr uint32_t idQuant = "quant"_id;
constexpr uint32_t idRetrigger = "retrigger"_id;
constexpr uint32_t idSnapshotAction = "snapshot-action"_id;

// The three zones leave gaps: notes 8 to 11 and 21 to 23 belong to none of them, so pressing or
// releasing one changes no flag and is not counted as held.
constexpr bool isSoundKey (int note) noexcept { return note >= 0 && note < 8; }
constexpr bool isSequencerKey (int note) noexcept { return note >= 12 && note <= 20; }
constexpr bool isSnapshotKey (int note) noexcept { return note >= 24 && note < 48; }
} // namespace

// ownContext stays null here; only the constructor that takes a manager fills it.
BWPerformanceManager::BWPerformanceManager (Context& c) : context (c) { keyboardState.addListener (this); }

BWPerformanceManager::~BWPerformanceManager()
{
    // Updates end before the members are destroyed, since a late handleAsyncUpdate would reach
    // listeners that are gone.
    stopUpdates();
    cancelPendingUpdate();
    keyboardState.removeListener (this);
}

bool BWPerformanceManager::onMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

// A key can count as held with no finger on it, because a hold option keeps its entry after the
// release. A note outside 0 to 47 reads as not held.
bool BWPerformanceManager::isKeyHeld (int note) const noexcept
{
    return note >= 0 && note < numKeys && heldKeys[(size_t) note];
}

// Building the vector allocates, so this is not for the audio thread.
std::vector<BWPerformanceManager::PendingKeyEvent> BWPerformanceManager::getPendingEvents() const
{
    const juce::ScopedLock pl (lock);
    return { pendingEvents.begin(), pendingEvents.begin() + numPendingEvents };
}

// The test keeps numHeldKeys equal to the number of true entries when a held key is pressed again.
// The note is not range-checked; callers pass only cue and solo keys, so snapshot keys never enter
// the count.
void BWPerformanceManager::addHeldKey (int note) noexcept
{
    if (! heldKeys[(size_t) note])
    {
        heldKeys[(size_t) note] = true;
        ++numHeldKeys;
    }
}

void BWPerformanceManager::removeHeldKey (int note) noexcept
{
    if (heldKeys[(size_t) note])
    {
        heldKeys[(size_t) note] = false;
        --numHeldKeys;
    }
}

// A snapshot press stores instead of recalling while other keys are held, unless
// the only one is key 12 (every track audible).
bool BWPerformanceManager::heldKeysStore() const noexcept
{
    // Key 12 alone gives false and the snapshot is recalled; key 3 alone, or 12 together with 14,
    // gives true and it is stored.
    return numHeldKeys > 0 && ! (numHeldKeys == 1 && heldKeys[(size_t) firstSequencerKey]);
}

// Returns early when the flag already has the value, so listeners hear real changes only. That
// first read needs no flag lock: the engine is the only writer, and the callers hold the
// performance lock.
void BWPerformanceManager::setCueFlag (int key, bool value)
{
    auto* flags = context.cueFlags();
    if ((flags[key] != 0) == value)
        return;
    const juce::ScopedLock fl (context.flagLock());
    flags[key] = value ? 1 : 0;
    context.soundKeyStateChanged ((uint8_t) key, value);
}

void BWPerformanceManager::setSoloFlag (int index, bool value)
{
    auto* flags = context.soloFlags();
    if ((flags[index] != 0) == value)
        return;
    const juce::ScopedLock fl (context.flagLock());
    flags[index] = value ? 1 : 0;
    context.sequencerKeyStateChanged ((uint8_t) index, value);
}

// On the message thread at once; elsewhere through one flag and one pre-allocated
// update, so the audio thread queues nothing.
void BWPerformanceManager::notifyKeysChanged()
{
    if (onMessageThread())
    {
        listeners.call ([] (Listener& l) { l.keysChanged(); });
        return;
    }
    // The flag is raised before the update is triggered, so the handler finds it set.
    keysChangedPending.store (true);
    triggerAsyncUpdate();
}

void BWPerformanceManager::handleAsyncUpdate()
{
    // The exchange folds several changes made since the last update into one keysChanged call.
    if (keysChangedPending.exchange (false))
        listeners.call ([] (Listener& l) { l.keysChanged(); });
}

//==============================================================================
// Keyboard-state callbacks: every press and release of a key.

void BWPerformanceManager::handleNoteOn (juce::MidiKeyboardState*, int, int note, float velocity)
{
    if (note < 0 || note >= numKeys)
        return;

    if (isSnapshotKey (note))
    {
        // Whether to store is decided from the keys held at the moment of the press, not at the
        // later boundary.
        snapshotKeyOn (note, velocity, heldKeysStore());
        return;
    }

    // Only a playing transport brings the next sixteenth, so with it stopped the key acts at once
    // even in quantised mode.
    if (quantMode && context.isPlaying())
        queueKeyEvent (note, velocity, true);
    else
        performNoteOn (note, velocity);
}

void BWPerformanceManager::handleNoteOff (juce::MidiKeyboardState*, int, int note, float)
{
    if (note < 0 || note >= numKeys)
        return;

    if (isSnapshotKey (note))
    {
        snapshotKeyOff (note);
        return;
    }

    if (quantMode && context.isPlaying())
        queueKeyEvent (note, 1.0f, false);
    else
        performNoteOff (note, false);
}

// A store happens at once, even in quantised mode; only a recall waits for the boundary. A store
// does not make the slot current, so releasing the key of a slot that was merely stored changes
// nothing.
void BWPerformanceManager::snapshotKeyOn (int note, float velocity, bool storeBecauseHeld)
{
    const int slot = note - firstSnapshotKey;
    if (! context.isSnapshotFilled (slot) || storeBecauseHeld)
    {
        context.saveSnapshot (slot);
        return;
    }

    if (quantMode && context.isPlaying())
    {
        {
            const juce::ScopedLock pl (lock);
            pendingSlot = slot; // a later key replaces an earlier one
        }
        notifyKeysChanged();
        return;
    }
    performNoteOn (note, velocity);
}

// In quantised mode the value -1 asks for the current snapshot to be released at the boundary.
// With slot 2 current and slot 5 waiting, releasing key 29 gives slot 5, which matches the waiting
// one: its recall is dropped and slot 2 is released instead. With no slot current, the -1 leads to
// nothing.
void BWPerformanceManager::snapshotKeyOff (int note)
{
    const int slot = note - firstSnapshotKey;
    if (quantMode && context.isPlaying())
    {
        {
            const juce::ScopedLock pl (lock);
            if (slot == currentSlot || slot == pendingSlot)
                pendingSlot = -1;
        }
        notifyKeysChanged();
        return;
    }
    performNoteOff (note, false);
}

// A press and a release of one key within the same sixteenth cancel out.
void BWPerformanceManager::queueKeyEvent (int note, float velocity, bool on)
{
    {
        const juce::ScopedLock pl (lock);
        int opposite = -1;
        for (int i = 0; i < numPendingEvents; ++i)
        {
            // For a key not yet held the pair means it never sounds; for a held key, a release
            // followed by a press leaves it held without a break.
            if (pendingEvents[(size_t) i].note == note && pendingEvents[(size_t) i].on != on)
            {
                opposite = i;
                break;
            }
        }
        if (opposite >= 0)
        {
            // Closing the gap keeps the remaining events in the order they were played. With
            // presses of 3 and 12 waiting, a release of 3 leaves only the press of 12.
            std::move (pendingEvents.begin() + opposite + 1, pendingEvents.begin() + numPendingEvents,
                       pendingEvents.begin() + opposite);
            --numPendingEvents;
        }
        else if (numPendingEvents < maxPendingEvents)
        {
            pendingEvents[(size_t) numPendingEvents++] = { on ? velocity : 1.0f, on, note };
        }
        // A full queue only happens under repeated presses of keys already waiting;
        // the extra press is dropped rather than storage grown on the audio thread.
    }
    notifyKeysChanged();
}

//==============================================================================

void BWPerformanceManager::performNoteOn (int note, float velocity)
{
    if (note < 0 || note >= numKeys)
        return;

    // Both locks are re-entrant, which lets applyPendingEvents and releaseHeldKeys call in while
    // holding them. Taking them in the opposite order anywhere could deadlock with the audio
    // thread, which already holds the callback lock.
    const juce::ScopedLock cl (context.callbackLock());
    const juce::ScopedLock pl (lock);

    if (isSnapshotKey (note))
    {
        const int slot = note - firstSnapshotKey;
        uint8_t cue[8] {}, solo[9] {};
        if (context.isSnapshotFilled (slot))
        {
            context.loadSnapshot (slot);
            context.getSnapshotFlags (slot, cue, solo);
        }
        else
        {
            // Emptied after its key was queued: its flags still apply, nothing is restored.
            context.getSnapshotFlags (slot, cue, solo);
        }
        // The slot's flags are copied so that a later key release can tell what the snapshot still
        // wants without reading the slot.
        currentSlot = slot;
        std::copy (std::begin (cue), std::end (cue), currentSlotCue.begin());
        std::copy (std::begin (solo), std::end (solo), currentSlotSolo.begin());
        for (int i = 0; i < 9; ++i)
        {
            // A flag is on if the snapshot or a held key asks for it. With key 12 held and a slot
            // that solos only flag 3, flags 0 and 3 both end up on.
            if (i < 8)
                setCueFlag (i, cue[i] != 0 || heldKeys[(size_t) i]);
            setSoloFlag (i, solo[i] != 0 || heldKeys[(size_t) (firstSequencerKey + i)]);
        }

        const bool performanceMode = context.isPerformanceMode();
        const bool playing = context.isPlaying();
        const bool shouldPlay = playing || performanceMode;
        // Following the host outside performance mode rules out a restart, since the host then
        // sets the position. With retrigger on, a playing transport in that state is left alone;
        // in performance mode setPlaying (true) is sent again and the patterns restart.
        const bool restart = retriggerMode && (! context.isSyncedToHost() || performanceMode);
        if (! playing || restart)
            context.setPlaying (shouldPlay);
        if (restart)
            context.restartPatterns();

        notifyKeysChanged();
        return;
    }

    if (isSoundKey (note))
    {
        // The key is counted before the checks below, because performNoteOff returns early when no
        // key is held.
        addHeldKey (note);
        if (holdCue && ! context.isSampleLoaded (note))
        {
            // A held cue ends when its sample finishes; without audio that is now.
            performNoteOff (note, true);
            return;
        }
        setCueFlag (note, true);
        context.setPreviewed (note, true, 60, velocity);
        return;
    }

    if (isSequencerKey (note))
    {
        const int index = note - firstSequencerKey;
        addHeldKey (note);
        if (holdSolo && context.soloFlags()[index] != 0)
        {
            performNoteOff (note, true); // a second press releases a held solo
            return;
        }
        setSoloFlag (index, true);
        // In performance mode a solo key starts the transport, and it runs until the last key is
        // up and no snapshot is current. A cue key does not start it.
        if (context.isPerformanceMode() && ! context.isPlaying())
            context.setPlaying (true);
    }
}

void BWPerformanceManager::releaseHeldKeys()
{
    {
        const juce::ScopedLock cl (context.callbackLock());
        const juce::ScopedLock pl (lock);
        // With the snapshot gone first, its kept flags no longer protect the cue and solo flags of
        // the keys released next. The release is forced, so the snapshot hold option cannot keep
        // it.
        if (currentSlot >= 0)
            performNoteOff (firstSnapshotKey + currentSlot, true);
        // Each pass clears one entry, so 48 passes are enough for any set of held keys.
        for (int guard = 0; numHeldKeys > 0 && guard < numKeys; ++guard)
        {
            const auto first = std::find (heldKeys.begin(), heldKeys.end(), true);
            if (first == heldKeys.end())
                break;
            const int note = (int) std::distance (heldKeys.begin(), first);
            performNoteOff (note, true);
            removeHeldKey (note); // a key the release kept (a snapshot off the current one) goes all the same
        }
        // Waiting presses are dropped, not played, so none of them can bring a key back after
        // this.
        numPendingEvents = 0;
        pendingSlot = noPendingSlot;
    }
    notifyKeysChanged();
}

void BWPerformanceManager::performNoteOff (int note, bool force)
{
    if (note < 0 || note >= numKeys)
        return;

    const juce::ScopedLock cl (context.callbackLock());
    const juce::ScopedLock pl (lock);

    if (isSnapshotKey (note))
    {
        if (holdSnapshot && ! force)
            return;
        // When another snapshot has been recalled meanwhile, the late release of the earlier key
        // must not end the new one.
        if (note != currentSlot + firstSnapshotKey)
            return;
        // The save comes before the flags below are rewritten, because a capture reads them.
        if (context.wasModifiedSinceRecall() && ! context.isSnapshotLocked (currentSlot))
            context.saveSnapshot (currentSlot); // edits made while the key was down stay in the slot
        // The flags fall back to the held keys alone: if the snapshot cued 0 and 2 and key 2 is
        // held, cue 2 stays on and cue 0 goes off.
        for (int i = 0; i < 9; ++i)
        {
            if (i < 8)
                setCueFlag (i, heldKeys[(size_t) i]);
            setSoloFlag (i, heldKeys[(size_t) (firstSequencerKey + i)]);
        }
        currentSlot = -1;
        if (context.isPerformanceMode() && numHeldKeys == 0 && context.isPlaying())
            context.setPlaying (false);
        notifyKeysChanged();
        return;
    }

    if (! isSoundKey (note) && ! isSequencerKey (note))
        return;
    if (numHeldKeys == 0)
        return;

    // Folds both zones onto flag indices: keys 0 to 7 keep their number, and keys 12 to 20 become
    // 0 to 8, so note 15 is solo flag 3.
    const int i = note % 12;
    // The flags of the snapshot that is down were kept at its recall, so no slot
    // is read here (this runs on the audio thread too).
    const bool keptBySnapshot =
        currentSlot >= 0 && (isSoundKey (note) ? currentSlotCue[(size_t) i] != 0 : currentSlotSolo[(size_t) i] != 0);

    // When the snapshot wants the flag too, the key is only taken off the held list; flag and
    // preview carry on until the snapshot ends.
    if (! keptBySnapshot)
    {
        if (isSoundKey (note))
        {
            // Returning before removeHeldKey leaves the key counted as held, which is how
            // setHoldCue later finds it.
            if (holdCue && ! force)
                return;
            context.setPreviewed (note, false, 60, 100.0f);
            setCueFlag (i, false);
        }
        else
        {
            if (holdSolo && ! force)
                return;
            setSoloFlag (i, false);
        }
    }

    removeHeldKey (note);

    if (context.isPerformanceMode() && numHeldKeys == 0 && currentSlot < 0 && context.isPlaying())
        context.setPlaying (false);
}

void BWPerformanceManager::applyPendingEvents (bool force)
{
    // Without force this returns before taking a lock when nothing waits. The setters pass force
    // because quantised mode may already be off when they flush the queue.
    if (! force && (! quantMode || (numPendingEvents == 0 && pendingSlot == noPendingSlot)))
        return;

    {
        // The keys below take the callback lock: it comes first here too (on the
        // audio thread it is already held, so this never waits there).
        const juce::ScopedLock cl (context.callbackLock());
        const juce::ScopedLock pl (lock);
        // pendingSlot has three states: 0 to 23 recalls that slot, -1 releases the current one,
        // and noPendingSlot does neither. The snapshot goes before the queued keys, so their
        // presses and releases act on top of the recalled flags.
        if (pendingSlot >= 0 && pendingSlot < 24)
            performNoteOn (pendingSlot + firstSnapshotKey, 1.0f);
        else if (pendingSlot == -1 && currentSlot >= 0)
            performNoteOff (currentSlot + firstSnapshotKey, false);

        for (int e = 0; e < numPendingEvents; ++e)
        {
            const auto event = pendingEvents[(size_t) e];
            if (event.on)
                performNoteOn (event.note, event.velocity);
            else
                performNoteOff (event.note, false);
        }
        numPendingEvents = 0;
        pendingSlot = noPendingSlot;
    }
    notifyKeysChanged();
}

void BWPerformanceManager::sampleFinished (uint8_t track)
{
    // Delivered on the message thread, possibly after hold was switched off: then
    // the key's own release ends the cue, and a key still down stays held.
    if (! getHoldCue())
        return;
    // The release is forced because hold is on, and an unforced one would be ignored.
    performNoteOff ((int) track, true);
}

//==============================================================================

void BWPerformanceManager::clearSnapshot (uint8_t slot)
{
    if (slot >= 24)
        return;
    bool cleared = false;
    {
        const juce::ScopedLock cl (context.callbackLock());
        const juce::ScopedLock pl (lock);
        context.resetSnapshot (slot);
        // Only clearing the current slot touches flags and transport and tells the listeners;
        // clearing another slot just resets it.
        if ((int) slot == currentSlot)
        {
            if (numHeldKeys == 0)
            {
                for (int i = 0; i < 9; ++i)
                {
                    if (i < 8)
                        setCueFlag (i, false);
                    setSoloFlag (i, false);
                }
                if (context.isPerformanceMode() && context.isPlaying())
                    context.setPlaying (false);
            }
            currentSlot = -1;
            cleared = true;
        }
    }
    if (cleared)
        listeners.call ([] (Listener& l) { l.snapshotCleared(); });
}

// The locks are held across the whole loop, so no key can recall a slot halfway through. At most
// one slot is current, so snapshotCleared is raised once at most.
void BWPerformanceManager::clearAllSnapshots()
{
    const juce::ScopedLock cl (context.callbackLock());
    const juce::ScopedLock pl (lock);
    for (uint8_t slot = 0; slot < 24; ++slot)
        clearSnapshot (slot);
}

//==============================================================================
// Options.

void BWPerformanceManager::setHoldCue (bool on)
{
    if (on == holdCue)
        return;
    // The option is switched off first, or the unforced releases below would be ignored. They go
    // to keys that are listed as held but up on the keyboard, the ones hold was keeping; a key
    // still pressed waits for its own release.
    holdCue = on;
    if (! on)
        for (int key = 0; key < 8; ++key)
            if (heldKeys[(size_t) key] && ! keyboardState.isNoteOn (1, key))
                performNoteOff (key, false);
    listeners.call ([on] (Listener& l) { l.holdCueChanged (on); });
}

void BWPerformanceManager::setHoldSolo (bool on)
{
    if (on == holdSolo)
        return;
    holdSolo = on;
    if (! on)
        for (int key = 12; key <= 20; ++key)
            if (heldKeys[(size_t) key] && ! keyboardState.isNoteOn (1, key))
                performNoteOff (key, false);
    listeners.call ([on] (Listener& l) { l.holdSoloChanged (on); });
}

void BWPerformanceManager::setHoldSnapshot (bool on)
{
    if (on == holdSnapshot)
        return;
    holdSnapshot = on;
    // Only a snapshot whose key is already up is released here; one still pressed ends with its
    // own release.
    if (! on && currentSlot >= 0 && ! keyboardState.isNoteOn (1, currentSlot + firstSnapshotKey))
        performNoteOff (currentSlot + firstSnapshotKey, false);
    listeners.call ([on] (Listener& l) { l.holdSnapshotChanged (on); });
}

void BWPerformanceManager::setQuantMode (bool on)
{
    if (on == quantMode)
        return;
    {
        const juce::ScopedLock cl (context.callbackLock());
        const juce::ScopedLock pl (lock);
        // With the mode already off, the flush below depends on force to get past the early
        // return.
        quantMode = on;
        if (! on)
            applyPendingEvents (true); // everything waiting applies at once
    }
    listeners.call ([on] (Listener& l) { l.quantModeChanged (on); });
}

void BWPerformanceManager::setRetriggerMode (bool on)
{
    if (on == retriggerMode)
        return;
    {
        const juce::ScopedLock cl (context.callbackLock());
        const juce::ScopedLock pl (lock);
        retriggerMode = on;
        // Turning retrigger off also applies what is waiting, even if quantised mode stays on. The
        // mode is already off by then, so a waiting recall does not restart the patterns.
        if (! on)
            applyPendingEvents (true);
    }
    listeners.call ([on] (Listener& l) { l.retriggerModeChanged (on); });
}

void BWPerformanceManager::setSnapshotAction (BWSnapshotAction action)
{
    // A value above the last action falls back to store and recall.
    snapshotAction = action <= BWSnapshotAction_Clear ? action : BWSnapshotAction_StoreRecall;
    const BWSnapshotAction value = snapshotAction;
    listeners.call ([value] (Listener& l) { l.snapshotActionChanged (value); });
}

//==============================================================================
// The "performance" element.

// The table lists each field once, in the order written; a load applies them in the
// same order.
const zib::FieldTable<BWPerformanceManager::StoredOptions, BWPerformanceManager>& BWPerformanceManager::storedFields()
{
    using S = StoredOptions;
    using P = BWPerformanceManager;
    using zib::field;
    using zib::Stored;
    // Built once, on first use, and shared by saving, reading and applying, so the three cannot
    // disagree about the fields.
    static const zib::FieldTable<S, P> fields {
        { field<Stored::boolean, &S::holdCue> (idHoldCue, 1), 0, [] (P& p, const S& s) { p.setHoldCue (s.holdCue); } },
        { field<Stored::boolean, &S::holdSolo> (idHoldSolo, 1), 0,
          [] (P& p, const S& s) { p.setHoldSolo (s.holdSolo); } },
        { field<Stored::boolean, &S::holdSnapshot> (idHoldSnapshot, 1), 0,
          [] (P& p, const S& s) { p.setHoldSnapshot (s.holdSnapshot); } },
        { field<Stored::boolean, &S::quant> (idQuant, 1), 0, [] (P& p, const S& s) { p.setQuantMode (s.quant); } },
        { field<Stored::boolean, &S::retrigger> (idRetrigger, 1), 0,
          [] (P& p, const S& s) { p.setRetriggerMode (s.retrigger); } },
        // An action this version does not know reads as the default.
        { field<Stored::int32, &S::snapshotAction, 0.0, (double) BWSnapshotAction_Clear, zib::OutOfRange::fallBack> (
              idSnapshotAction, 1),
          0, [] (P& p, const S& s) { p.setSnapshotAction (s.snapshotAction); } },
    };
    return fields;
}

void BWPerformanceManager::saveState (zib::Writer& w) const
{
    StoredOptions st;
    st.holdCue = holdCue;
    st.holdSolo = holdSolo;
    st.holdSnapshot = holdSnapshot;
    st.quant = quantMode;
    st.retrigger = retriggerMode;
    st.snapshotAction = snapshotAction;
    zib::writeFields (w, storedFields(), st);
}

void BWPerformanceManager::loadState (zib::Reader& r) { applyOptions (readOptions (r)); }

BWPerformanceManager::StoredOptions BWPerformanceManager::readOptions (zib::Reader& r)
{
    // Starts from the defaults of StoredOptions, with every option off and the action at store and
    // recall.
    StoredOptions st;
    zib::readFields (r, storedFields(), st, 1);
    return st;
}

// Going through the setters means a load that switches an option off also releases the keys it
// kept or applies the waiting queue. Options that already match change nothing, except that the
// snapshot action is announced each time.
void BWPerformanceManager::applyOptions (const StoredOptions& st) { zib::applyFields (storedFields(), *this, st, 1); }
