// The performance engine of an instance, bound to its manager: the processor's
// callback lock and performance flags, the transport, the tracks and the snapshot
// slots of the action manager.

#include "manager/BWManager.h"
#include "manager/BWPerformanceManager.h"
#include "model/BWTrack.h"

namespace
{
class ManagerContext final : public BWPerformanceManager::Context
{
public:
    explicit ManagerContext (BWManager& m) : manager (m), flags (m.getPerformanceFlags()) {}

    // JUCE hands the lock out const; entering it is a const operation all the same.
    juce::CriticalSection& callbackLock() override
    {
        return const_cast<juce::CriticalSection&> (manager.getProcessor().getCallbackLock());
    }

    juce::CriticalSection& flagLock() override { return flags.flagLock; }
    uint8_t* cueFlags() override { return flags.cueFlags; }
    uint8_t* soloFlags() override { return flags.soloFlags; }
    void soundKeyStateChanged (uint8_t key, bool value) override
    {
        flags.listeners.call ([key, value] (BWProcessorListener& l) { l.soundKeyStateChanged (key, value); });
    }
    void sequencerKeyStateChanged (uint8_t index, bool value) override
    {
        flags.listeners.call ([index, value] (BWProcessorListener& l) { l.sequencerKeyStateChanged (index, value); });
    }

    bool isPlaying() override { return manager.transport().playing; }
    bool isPerformanceMode() override { return manager.transport().performanceMode; }
    bool isSyncedToHost() override { return manager.transport().syncToHost; }
    void setPlaying (bool playing) override { manager.transport().setPlaying (playing); }

    bool isSampleLoaded (int track) override
    {
        auto* t = manager.getTrack (track);
        return t != nullptr && t->sample.isLoaded();
    }
    void setPreviewed (int track, bool previewed, uint8_t pitch, float gain) override
    {
        if (auto* t = manager.getTrack (track))
            t->setPreviewed (previewed, pitch, gain);
    }
    void restartPatterns() override
    {
        for (auto* t : manager.getTracks())
            if (t != nullptr)
                t->restartPattern();
    }

    bool isSnapshotFilled (int slot) override { return manager.getActionManager().isSnapshotFilled ((uint8_t) slot); }
    bool isSnapshotLocked (int slot) override { return manager.getActionManager().isSnapshotLocked ((uint8_t) slot); }
    void getSnapshotFlags (int slot, uint8_t (&cue)[8], uint8_t (&solo)[9]) override
    {
        manager.getActionManager().getSnapshotFlags ((uint8_t) slot, cue, solo);
    }
    // Keys from MIDI arrive on the audio thread: there the slots' audio-thread forms
    // store and recall, so the result is heard in the block the key acts in.
    void saveSnapshot (int slot) override
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            manager.getActionManager().saveSnapshot ((uint8_t) slot);
        else
            manager.getActionManager().storeSnapshotRealtime ((uint8_t) slot);
    }
    void loadSnapshot (int slot) override
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            manager.getActionManager().loadSnapshot ((uint8_t) slot);
        else
            manager.getActionManager().recallSnapshotRealtime ((uint8_t) slot);
    }
    void resetSnapshot (int slot) override { manager.getActionManager().resetSnapshot ((uint8_t) slot); }
    bool wasModifiedSinceRecall() override { return manager.getActionManager().wasModifiedSinceRecall(); }

private:
    BWManager& manager;
    BWPerformanceFlags& flags;
};
} // namespace

BWPerformanceManager::BWPerformanceManager (BWManager& m)
    : ownContext (std::make_unique<ManagerContext> (m)), context (*ownContext)
{
    keyboardState.addListener (this);
}
