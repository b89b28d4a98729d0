#pragma once

#include <JuceHeader.h>

#include "foundation/zib_ListenerList.h"
#include "foundation/zib_RelaxedAtomic.h"
#include "foundation/zib_RealtimeUpdater.h"
#include "model/BWTrack.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class BWManager;

namespace zib
{
class Writer;
class Reader;
template <typename Record, typename Owner>
class FieldTable;
}

// What a click on a snapshot key of the performance keyboard does: 0 store or
// recall, 1 move, 2 lock, 3 clear. The engine only keeps it; the keyboard view acts.
enum BWSnapshotAction : uint8_t
{
    BWSnapshotAction_StoreRecall = 0,
    BWSnapshotAction_Move = 1,
    BWSnapshotAction_Lock = 2,
    BWSnapshotAction_Clear = 3,
};

// The performance engine: 48 keys that cue tracks (0..7), solo them (12..20) and
// store and recall the 24 snapshots (24..47). Both the on-screen keyboard and the
// MIDI zones press keys on `keyboardState`; presses turn into the processor's cue
// and solo flags, track previews and transport changes, or wait in a queue for the
// next sixteenth note while quantised mode is on and the transport plays.
//
// Threads: keys arrive on the message thread (on-screen keyboard) and on the audio
// thread (MIDI zones, the queue applied at a boundary). On the audio thread the
// engine never allocates: the held keys and the queue have fixed storage, and
// snapshot stores and recalls go through the slots' audio-thread forms (see
// BWActionManager::recallSnapshotRealtime), so a recall sounds in the block of its
// key or boundary, before the keys queued with it.
class BWPerformanceManager
    : private juce::MidiKeyboardState::Listener
    , public BWTrack::Listener
    , private zib::RealtimeUpdater
{
public:
    // What the engine drives. The manager's binding reaches the processor, the
    // transport, the tracks and the snapshot slots; tests give their own.
    struct Context
    {
        virtual ~Context() = default;

        // The processor's audio callback lock (re-entrant).
        virtual juce::CriticalSection& callbackLock() = 0;

        // The processor's performance flags: 8 cue flags, 9 solo flags, the flag
        // lock that guards their writes, and the key-state notifications.
        virtual juce::CriticalSection& flagLock() = 0;
        virtual uint8_t* cueFlags() = 0;
        virtual uint8_t* soloFlags() = 0;
        virtual void soundKeyStateChanged (uint8_t key, bool value) = 0;
        virtual void sequencerKeyStateChanged (uint8_t index, bool value) = 0;

        // The transport.
        virtual bool isPlaying() = 0;
        virtual bool isPerformanceMode() = 0;
        virtual bool isSyncedToHost() = 0;
        virtual void setPlaying (bool playing) = 0;

        // The tracks.
        virtual bool isSampleLoaded (int track) = 0;
        virtual void setPreviewed (int track, bool previewed, uint8_t pitch, float gain) = 0;
        // Every track's pattern starts again from its first step.
        virtual void restartPatterns() = 0;

        // The snapshot slots (message thread only: these capture or restore state).
        virtual bool isSnapshotFilled (int slot) = 0;
        virtual bool isSnapshotLocked (int slot) = 0;
        virtual void getSnapshotFlags (int slot, uint8_t (&cue)[8], uint8_t (&solo)[9]) = 0;
        virtual void saveSnapshot (int slot) = 0;
        virtual void loadSnapshot (int slot) = 0;
        virtual void resetSnapshot (int slot) = 0;
        virtual bool wasModifiedSinceRecall() = 0;
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void snapshotCleared() {}
        virtual void snapshotActionChanged (BWSnapshotAction) {}
        virtual void holdCueChanged (bool) {}
        virtual void holdSoloChanged (bool) {}
        virtual void holdSnapshotChanged (bool) {}
        virtual void quantModeChanged (bool) {}
        virtual void retriggerModeChanged (bool) {}
        // A key or the queue changed: the keyboard view repaints.
        virtual void keysChanged() {}
    };

    struct PendingKeyEvent
    {
        float velocity = 1.0f;
        bool on = false;
        int32_t note = 0;
    };

    static constexpr int numKeys = 48;
    static constexpr int firstSequencerKey = 12;
    static constexpr int firstSnapshotKey = 24;
    static constexpr int32_t noPendingSlot = 4096;
    // Each key has at most one event waiting (a press and a release of one key
    // cancel out); repeated presses of one key can add a few more.
    static constexpr int maxPendingEvents = 64;

    // The manager's engine: reaches everything through the manager.
    explicit BWPerformanceManager (BWManager& manager);
    // An engine over a context the caller keeps alive.
    explicit BWPerformanceManager (Context& context);
    ~BWPerformanceManager() override;

    // Apply one press or release now. `force` releases a key a hold option would keep.
    void performNoteOn (int note, float velocity);
    void performNoteOff (int note, bool force);

    // Lets go of every key still held (the current snapshot's first) and drops what
    // waits in the queue: the transport mode is about to change under them.
    void releaseHeldKeys();

    // Applies the quantised queue. Without `force` nothing happens while quantised
    // mode is off or nothing waits.
    void applyPendingEvents (bool force = false);

    // A track's sample ended (the manager registers the engine with every track):
    // a held cue ends with it.
    void sampleFinished (uint8_t track) override;

    void clearSnapshot (uint8_t slot);
    void clearAllSnapshots();

    void setHoldCue (bool on);
    void setHoldSolo (bool on);
    void setHoldSnapshot (bool on);
    void setQuantMode (bool on);
    void setRetriggerMode (bool on);
    void setSnapshotAction (BWSnapshotAction action);

    // Read by the track renderers on the audio thread.
    bool getHoldCue() const noexcept { return holdCue.load (std::memory_order_relaxed); }
    bool getHoldSolo() const noexcept { return holdSolo; }
    bool getHoldSnapshot() const noexcept { return holdSnapshot; }
    bool getQuantMode() const noexcept { return quantMode; }
    bool getRetriggerMode() const noexcept { return retriggerMode; }
    BWSnapshotAction getSnapshotAction() const noexcept { return snapshotAction; }

    int getCurrentSlot() const noexcept { return currentSlot; }
    int getPendingSlot() const noexcept { return pendingSlot; }
    bool isKeyHeld (int note) const noexcept;
    int getNumHeldKeys() const noexcept { return numHeldKeys; }
    // A copy of the queue, for the views and tests (takes the performance lock).
    std::vector<PendingKeyEvent> getPendingEvents() const;
    bool hasPendingWork() const noexcept { return numPendingEvents > 0 || pendingSlot != noPendingSlot; }

    // The "performance" element of the instance state: the six options.
    void saveState (zib::Writer& element) const;
    void loadState (zib::Reader& element);

    // The six options as one record.
    struct StoredOptions
    {
        bool holdCue = false, holdSolo = false, holdSnapshot = false, quant = false, retrigger = false;
        BWSnapshotAction snapshotAction = BWSnapshotAction_StoreRecall;
    };
    // The stored options, each with the setter a load applies it through.
    static const zib::FieldTable<StoredOptions, BWPerformanceManager>& storedFields();
    // loadState in two steps: reading changes nothing, applying reads nothing.
    static StoredOptions readOptions (zib::Reader& element);
    void applyOptions (const StoredOptions& options);

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    juce::CriticalSection& getLock() noexcept { return lock; }

    zib::ListenerList<Listener> listeners;

private:
    std::unique_ptr<Context> ownContext;

public:
    Context& context;
    // Written under the performance lock (on the audio thread too); the keyboard
    // view reads them without it.
    std::atomic<int32_t> currentSlot { -1 };
    std::atomic<int32_t> pendingSlot { noPendingSlot };
    // The 48 performance keys, always on channel 1.
    juce::MidiKeyboardState keyboardState;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleAsyncUpdate() override;

    void snapshotKeyOn (int note, float velocity, bool storeBecauseHeld);
    void snapshotKeyOff (int note);
    void queueKeyEvent (int note, float velocity, bool on);
    bool heldKeysStore() const noexcept;
    void setCueFlag (int key, bool value);
    void setSoloFlag (int index, bool value);
    void addHeldKey (int note) noexcept;
    void removeHeldKey (int note) noexcept;
    void notifyKeysChanged();
    static bool onMessageThread();

    std::array<bool, numKeys> heldKeys {};
    // The cue and solo flags of the current snapshot, kept at its recall.
    std::array<uint8_t, 8> currentSlotCue {};
    std::array<uint8_t, 9> currentSlotSolo {};
    int numHeldKeys = 0;
    std::array<PendingKeyEvent, maxPendingEvents> pendingEvents {};
    int numPendingEvents = 0;
    std::atomic<bool> keysChangedPending { false };

    std::atomic<bool> holdCue { false };
    bool holdSolo = false;
    bool holdSnapshot = false;
    // A host's state load sets it on the host's thread while the views read it.
    zib::RelaxedAtomic<BWSnapshotAction> snapshotAction { BWSnapshotAction_StoreRecall };
    bool quantMode = false;
    bool retriggerMode = false;
    mutable juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (BWPerformanceManager)
};
