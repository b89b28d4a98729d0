#pragma once

#include <JuceHeader.h>

#include "foundation/zib_File.h"
#include "foundation/zib_ListenerList.h"
#include "model/BWTrackBase.h"

#include <array>
#include <cstdint>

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
class BWActionManager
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

    BWActionManager (juce::AudioProcessor& processor, BWManager& manager, const std::array<BWTrack*, 8>& tracks);

    // Undo brackets. Nested brackets collapse into the outermost one.
    void startAction();
    void endAction();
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

    // Copies of the slots and the history, for a load that must be undone when it fails.
    struct Backup
    {
        std::array<StateImage, historySize> history;
        std::array<StateImage, numSnapshots> snapshots;
        int8_t head = 0, redoCount = 0;
        uint8_t currentSnapshot = noSnapshot;
    };
    std::unique_ptr<Backup> makeBackup() const;
    void restoreBackup (const Backup& backup);

    // Read access, each under the history lock.
    StateImage getSnapshot (uint8_t slot) const;
    StateImage getHistoryImage (uint8_t index) const;
    bool isSnapshotFilled (uint8_t slot) const;
    bool isSnapshotLocked (uint8_t slot) const;
    uint8_t getCurrentSnapshot() const;
    int getHead() const;
    int getRedoCount() const;
    bool isActionOpen() const;
    bool wasModifiedSinceRecall() const;
    void setModifiedSinceRecall (bool modified);

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    juce::CriticalSection& getLock() const noexcept { return historyLock; }

private:
    void captureInto (StateImage& image, bool toSnapshot);
    void restoreFrom (const StateImage& image, bool fromSnapshot);
    void restoreTrack (BWTrack& track, const TrackImage& image, bool fromSnapshot);
    void storeSnapshot (uint8_t slot);
    void notifyCurrentSnapshotChanged();
    void notifySnapshotChanged (uint8_t slot);
    bool autosaveRemix() const;

    bool modifiedSinceRecall = false;
    juce::AudioProcessor& processor;
    BWManager& manager;
    const std::array<BWTrack*, 8>& tracks;
    std::array<StateImage, historySize> history;
    std::array<StateImage, numSnapshots> snapshots;
    int8_t head = 0;
    int8_t redoCount = 0;
    bool actionOpen = false;
    uint8_t currentSnapshot = noSnapshot;
    zib::ListenerList<Listener> listeners;
    mutable juce::CriticalSection historyLock;

    JUCE_DECLARE_NON_COPYABLE (BWActionManager)
};
