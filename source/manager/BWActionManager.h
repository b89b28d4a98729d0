#pragma once

#include <JuceHeader.h>

#include "foundation/zib_File.h"
#include "foundation/zib_ListenerList.h"
#include "foundation/zib_NotificationBatch.h"
#include "foundation/zib_RealtimeUpdater.h"
#include "model/BWTrackBase.h"
#include "sound/BWAudioProcessorGraph.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class BWManager;
class BWTrack;

namespace zib
{
class Writer;
class Reader;
}

// Undo and redo over a ring of 40 full-state images, and the 24 snapshot slots of
// the performance mode, which use the same image.
//
// The history and the slots are reached from the message thread, the host's
// thread, MIDI learn and the performance engine. Every operation holds
// historyLock for its whole run. Operations that restore an image (undo, redo,
// a snapshot recall) take the processor's callback lock first, so the order is
// always: callback lock, history lock, then the locks of tracks, samples and
// chains.
//
// A restore on the message thread (or the host's) runs in three steps: what can be
// built without the callback lock is built first (effect chains, a look at the
// sample files), the lock is held while the values are written, and the notices
// the setters raised meanwhile (listeners, host values, sample loads) are held back
// in a zib::NotificationBatch and raised once the lock is released.
class BWActionManager
    : private zib::RealtimeUpdater
    , private BWAudioProcessorGraph::Listener
{
public:
    // One track's part of an image.
    struct TrackImage
    {
        BWTrackBase::Pattern steps = defaultImageSteps();
        BWTrackRange range;
        uint8_t quantization = 7;
        double shuffle = 0.0;
        float volume = 0.9f;
        int8_t pan = 0;
        bool infinity = false;
        uint8_t infinityTimes = 2;
        uint16_t pitchScaleId = 1;
        double startPosition = 0.0, endPosition = 1.0, fadeIn = 0.0, fadeOut = 0.0;
        bool reverse = false;
        bool lockSteps = false, lockDensity = false, lockPitch = false, lockVolume = false, lockPan = false;
        bool lockTrack = false, solo = false, mute = false;
        bool lockSampleParams = false;
        int32_t delay = 0;
        int32_t tune = 0;
        bool hasEffects = false;
        juce::String effects;
        uint8_t slotBypass[2] {};
        uint8_t beatDivisions[16] { 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3 };
        zib::File sampleFile;

        static BWTrackBase::Pattern defaultImageSteps() noexcept
        {
            BWTrackBase::Pattern p;
            for (auto& s : p)
                s = BWTrackBase::Step {};
            return p;
        }
    };

    // One full-state image: a history entry or a snapshot slot.
    struct StateImage
    {
        bool initialized = false;
        bool user = false;
        bool lock = false;
        std::array<TrackImage, 8> tracks;
        // The tempo is only held by images captured while the transport ran on its
        // own tempo; hasTempo says whether tempo is such a value.
        double tempo = 120.0;
        bool hasTempo = false;
        bool performanceMode = false;
        float masterVolume = 0.9f;
        bool hasMasterEffects = false;
        juce::String masterEffects;
        uint8_t masterSlotBypass[2] {};
        uint8_t cueFlags[8] {};
        uint8_t soloFlags[9] {};
        // History images only: the preset the state belonged to, so that undo and
        // redo show the right one.
        bool hasPreset = false;
        juce::String presetId;
        std::array<uint8_t, 3> presetTags {};
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void snapshotChanged (uint8_t /*slot*/) {}
        virtual void currentSnapshotChanged() {}
    };

    static constexpr int historySize = 40;
    static constexpr int numSnapshots = 24;
    static constexpr uint8_t noSnapshot = 255;

    // The 24 slot images in storage of their own, so that a load exchanges a whole
    // set read beforehand for the live one without copying an image.
    class SlotImages
    {
    public:
        SlotImages() : images (std::make_unique<Images>()) {}
        SlotImages (const SlotImages& other) : images (std::make_unique<Images> (*other.images)) {}
        SlotImages& operator= (const SlotImages& other)
        {
            *images = *other.images;
            return *this;
        }
        void swap (SlotImages& other) noexcept { std::swap (images, other.images); }

        StateImage& operator[] (size_t slot) noexcept { return (*images)[slot]; }
        const StateImage& operator[] (size_t slot) const noexcept { return (*images)[slot]; }
        auto begin() noexcept { return images->begin(); }
        auto end() noexcept { return images->end(); }
        auto begin() const noexcept { return images->cbegin(); }
        auto end() const noexcept { return images->cend(); }

    private:
        using Images = std::array<StateImage, numSnapshots>;
        std::unique_ptr<Images> images;
    };

    BWActionManager (juce::AudioProcessor& processor, BWManager& manager, const std::array<BWTrack*, 8>& tracks);
    ~BWActionManager() override;

    // Undo brackets. Nested brackets collapse into the outermost one.
    void startAction();
    void endAction();

    // One model operation's undo step: opened with the operation and closed when it
    // returns, however it returns. Inside a step already open (an operation made of
    // other operations, a drag's step) it opens and closes nothing.
    class ScopedAction
    {
    public:
        explicit ScopedAction (BWActionManager& a) : actions (a), opens (! a.isActionOpen())
        {
            if (opens)
                actions.startAction();
        }
        ~ScopedAction()
        {
            if (opens)
                actions.endAction();
        }

    private:
        BWActionManager& actions;
        const bool opens;
        JUCE_DECLARE_NON_COPYABLE (ScopedAction)
    };
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;

    void captureState (bool toSnapshot, uint8_t index);
    void restoreState (bool fromSnapshot, uint8_t index);

    // Forgets the history and every snapshot (a host state is being loaded).
    void reset();

    // Snapshot slots 0..23.
    void saveSnapshot (uint8_t slot);
    void loadSnapshot (uint8_t slot);
    void generateSnapshot (uint8_t slot);
    void moveSnapshot (uint8_t from, uint8_t to);
    void resetSnapshot (uint8_t slot);
    void setSnapshotLocked (uint8_t slot, bool locked);
    void serializeSnapshots (zib::Writer& element) const;
    void deserializeSnapshots (zib::Reader& element);

    // deserializeSnapshots in two steps, for a load that reads before it takes the
    // audio callback lock: readSnapshots reads the 24 slots into images of their
    // own (as they will be after reset() when `afterReset`), applySnapshots swaps
    // them in and raises the notifications the reading would have raised.
    struct SnapshotLoad
    {
        SlotImages images;
        // In order: a slot whose snapshotChanged is due, or -1 for currentSnapshotChanged.
        std::vector<int> events;
        // What the audio thread reads of each slot, worked out from `images` beforehand.
        std::array<uint32_t, numSnapshots> slotBits {};
    };
    std::unique_ptr<SnapshotLoad> readSnapshots (zib::Reader& element, bool afterReset) const;
    void applySnapshots (SnapshotLoad& load);

    // Copies of the slots and the history, for a load that must be undone when it fails.
    struct Backup
    {
        std::array<StateImage, historySize> history;
        SlotImages snapshots;
        int8_t head = 0, redoCount = 0;
        uint8_t currentSnapshot = noSnapshot;
    };
    std::unique_ptr<Backup> makeBackup() const;
    void restoreBackup (const Backup& backup);

    // Snapshot keys played on the audio thread. A recall copies the slot's image into
    // the live kit and swaps in effect chains built beforehand on the message thread;
    // a store captures the live kit into the slot and leaves the text of its effect
    // chains to the message thread. Neither allocates nor waits: when the history
    // lock is taken the key is handed to the message thread instead (false).
    bool recallSnapshotRealtime (uint8_t slot);
    bool storeSnapshotRealtime (uint8_t slot);
    // Message thread: builds what recalls on the audio thread need (the slots'
    // effect chains) and finishes stores made there. It runs by itself after every
    // change; calling it does the outstanding work now.
    void prepareRecalls();
    // Asks for prepareRecalls on the message thread (any thread; never allocates on
    // the audio thread).
    void schedulePrepareRecalls() { triggerAsyncUpdate(); }
    // Message thread: follows the tracks' and the master's chains from now on (a
    // change may call for a chain to be built), and lets the built ones go.
    void watchChains();
    void releaseRecallChains();
    // Writes the effect texts of stores made on the audio thread (before a save).
    void encodePendingStores();

    // Read access, each under the history lock.
    StateImage getSnapshot (uint8_t slot) const;
    StateImage getHistoryImage (uint8_t index) const;
    // These never wait: the audio thread and the keyboard's painting read them.
    bool isSnapshotFilled (uint8_t slot) const;
    bool isSnapshotLocked (uint8_t slot) const;
    // Stored by the user rather than generated.
    bool isSnapshotUserStored (uint8_t slot) const;
    void getSnapshotFlags (uint8_t slot, uint8_t (&cue)[8], uint8_t (&solo)[9]) const;
    uint8_t getCurrentSnapshot() const;
    int getHead() const;
    int getRedoCount() const;
    bool isActionOpen() const;
    // How many instances went away with an undo step still open (a bracket that was
    // never closed, which the next edit would have joined): for the views' tests.
    static int instancesEndedWithAStepOpen() noexcept;
    bool wasModifiedSinceRecall() const;
    void setModifiedSinceRecall (bool modified);

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    juce::CriticalSection& getLock() const noexcept { return historyLock; }

private:
    // The effect chains of an image, built ahead of a restore (nullptr: not built,
    // the restore builds it under the lock as before).
    struct PreparedChains
    {
        std::unique_ptr<BWAudioProcessorGraph::PreparedLoad> tracks[8];
        std::unique_ptr<BWAudioProcessorGraph::PreparedLoad> master;
    };
    PreparedChains prepareChains (const StateImage& image) const;
    // What a restore builds before it takes the callback lock.
    struct PreparedRestore
    {
        PreparedChains chains;
        // Per track, whether the image's sample file can be opened (history images only).
        std::array<bool, 8> openable {};
    };
    PreparedRestore prepareRestore (const StateImage& image, bool fromSnapshot) const;
    // The preset a history image belongs to, copied out for after the lock.
    struct PresetRef
    {
        bool has = false;
        juce::String id;
        std::array<uint8_t, 3> tags {};
    };
    // The last step of a restore, with no lock held: the notices held in `batch`,
    // then the preset the image belongs to. Brackets opened meanwhile on this
    // thread (by listeners) make no undo step, as during the swap itself.
    void raiseRestoreNotices (zib::NotificationBatch& batch, const PresetRef& preset);
    // startAction, with the image of the live state captured beforehand (or not: nullptr).
    void openAction (const StateImage* captured);
    // Undo (back) and redo. What can be built before the restore (the capture that
    // keeps the live state for redo, the target's effect chains) is built without
    // the callback lock; the lock is held for the restore itself.
    void stepHistory (bool back);
    // The history image an undo (back) or redo would restore, or -1.
    int stepTarget (bool back) const;

    void captureInto (StateImage& image, bool toSnapshot, bool withText);
    // Writes an image into the live kit (the caller holds the callback lock).
    // `prepared`: what was built for it beforehand (nullptr: built here).
    // `realtimeSlot`: a recall of that slot on the audio thread, whose chains come
    // from the built ones.
    void restoreFrom (const StateImage& image, bool fromSnapshot, PreparedRestore* prepared = nullptr,
                      int realtimeSlot = -1);
    void restoreTrack (int t, const TrackImage& image, bool fromSnapshot, PreparedRestore* prepared, int realtimeSlot);
    void storeSnapshot (uint8_t slot);
    // A generated slot: the live kit captured with every pattern remixed (history lock held).
    void generateInto (uint8_t slot);
    void notifyCurrentSnapshotChanged();
    void notifySnapshotChanged (uint8_t slot);
    bool autosaveRemix() const;

    static constexpr int numChains = 9; // eight tracks, then the master
    BWAudioProcessorGraph* chainAt (int c) const;
    void restoreChainRealtime (int c, uint8_t slot, bool has, const uint8_t (&bypass)[2]);
    // Mirrors the slots' flags into the atomics the audio thread reads (history lock held).
    void publishSlotFlags();
    static uint32_t slotBitsOf (const StateImage& image) noexcept;
    void slotRewritten (uint8_t slot);
    void handleAsyncUpdate() override;
    void effectChainChanged (BWAudioProcessorGraph*) override { triggerAsyncUpdate(); }
    void applyDeferredChains();
    void refreshRecallChains();
    juce::String chainTextFor (int c, uint64_t hash);

    std::atomic<bool> modifiedSinceRecall { false };
    juce::AudioProcessor& processor;
    BWManager& manager;
    const std::array<BWTrack*, 8>& tracks;
    std::array<StateImage, historySize> history;
    SlotImages snapshots;
    int8_t head = 0;
    int8_t redoCount = 0;
    bool actionOpen = false;
    // Counts changes of the history (captures, steps, resets), so that a restore
    // prepared outside the callback lock knows whether it still applies.
    uint32_t historyGeneration = 0;
    uint8_t currentSnapshot = noSnapshot;
    // Room for what recalls and stores on the audio thread announce.
    zib::ListenerList<Listener> listeners { 128 };
    mutable juce::CriticalSection historyLock;

    // Per slot, for the audio thread: bit 0 filled, bit 1 locked, bits 2..9 the cue
    // flags, bits 10..18 the solo flags, bit 19 stored by the user.
    static constexpr uint32_t userBit = 1u << 19;
    std::array<std::atomic<uint32_t>, numSnapshots> slotBits {};
    // Per slot and chain, the description hash of the slot's chain (0: not known yet).
    // Under the history lock; slotVersion counts every rewrite of a slot.
    std::array<std::array<uint64_t, numChains>, numSnapshots> slotChainHash {};
    std::array<uint32_t, numSnapshots> slotVersion {};
    // Slots stored on the audio thread whose chain texts are still to be written,
    // and keys the audio thread handed over (one bit per slot).
    std::atomic<uint32_t> pendingEncode { 0 }, pendingStores { 0 }, pendingRecalls { 0 };
    // A chain whose recall found nothing built for it: the slot to apply it from, or -1.
    std::array<std::atomic<int>, numChains> deferredChain;

    // Chains built for recalls on the audio thread, one per description a filled
    // slot holds that differs from what the chain plays. A recall swaps the built
    // chain in, and the chain that leaves takes its place here.
    struct RecallChain
    {
        uint64_t hash = 0;
        bool used = false; // has played: its effects carry a tail
        std::unique_ptr<BWAudioProcessorGraph::PreparedLoad> load;
    };
    struct ChainPool
    {
        std::array<RecallChain, numSnapshots + 1> entries;
        juce::SpinLock lock;
    };
    std::array<ChainPool, numChains> chainPools;

    JUCE_DECLARE_NON_COPYABLE (BWActionManager)
};
