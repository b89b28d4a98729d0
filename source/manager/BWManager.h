#pragma once

#include <JuceHeader.h>

#include "manager/BWControlsManager.h"
#include "manager/BWMidiManager.h"
#include "foundation/zib_ListenerList.h"
#include "foundation/zib_RelaxedAtomic.h"
#include "foundation/zib_SamplePlayer.h"
#include "library/BWLibraryContext.h"
#include "manager/BWActionManager.h"
#include "manager/BWMidiLearnManager.h"
#include "manager/BWPerformanceFlags.h"
#include "manager/BWPerformanceManager.h"
#include "model/BWDice.h"
#include "model/BWTrackContext.h"
#include "model/BWTrackTypes.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class BWTrack;
class BWAudioProcessorGraph;
class BWPlayhead;
class BWUserNotifier;
class BWSampleManager;
class BWPresetManager;
class BWOfflineProcessor;

namespace zib
{
class Writer;
class Reader;
class ThreadPool;
template <typename Record, typename Owner>
class FieldTable;
}

// Which panel fills the lower editor area.
enum BWEditorPanel : uint8_t
{
    BWEditorPanel_None = 0,
    BWEditorPanel_Mixer = 1,
    BWEditorPanel_SampleEditor = 2,
};

// The per-instance root of the model: owns the eight tracks, the master chain, the
// undo history and snapshots, the performance engine and the services the tracks
// reach through it, and keeps the instance-wide values the views share.
class BWManager : public BWTrackContext, public BWLibraryContext
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void generationSelectionChanged (BWGenerationSelection) {}
        virtual void sequencerModeChanged (BWSequencerMode) {}
        virtual void flamViewActiveChanged (bool) {}
        virtual void selectedTrackChanged (uint8_t /*trackNumber*/) {}
        virtual void wasRandomized() {}
        virtual void toggleDefaultSize() {}
        virtual void currentEditorPanelChanged (BWEditorPanel) {}
        virtual void masterVolumeChanged (float) {}
        virtual void diceModeChanged (BWDiceMode) {}
        virtual void aiActiveChanged (bool) {}
        virtual void lockMidiOutputNotesChanged (bool) {}
        virtual void globalComplexityPercentageChanged (uint8_t) {}
        virtual void tracksSwapped (uint8_t /*a*/, uint8_t /*b*/) {}
    };

    // What only the views keep for the instance's lifetime; the ui layer defines it and
    // makes it on first use, so the manager owns it without knowing its members.
    struct ViewState
    {
        virtual ~ViewState() = default;
    };

    // The instance's own values of its stored element (BWManagerStoredState.h).
    struct StoredState;
    // The stored fields, each with the setter a load applies it through.
    static const zib::FieldTable<StoredState, BWManager>& storedFields();

    BWManager (juce::AudioProcessor& processor, BWPlayhead& playhead);
    ~BWManager() override;

    BWTrack* getTrack (int index) const noexcept
    {
        return (index >= 0 && index < 8) ? trackPointers[(size_t) index] : nullptr;
    }
    const std::array<BWTrack*, 8>& getTracks() const noexcept { return trackPointers; }

    // Setters of the instance-wide values.
    void setMasterVolume (float volume, bool fromHost);
    void setSelectedTrack (uint8_t trackNumber);
    void setDiceMode (BWDiceMode mode);
    void setGenerationSelection (BWGenerationSelection selection);
    void setAiActive (bool active) override;
    void setSequencerMode (BWSequencerMode mode);
    void setFlamViewActive (bool active);
    void setCurrentEditorPanel (BWEditorPanel panel);
    void setLockMidiOutputNotes (bool locked);
    void setGlobalComplexityPercentage (uint8_t percent, bool updateHost, bool notify);
    // Swaps two rows (track, sample, dice, chain), as one undo step.
    void swapTracks (uint8_t a, uint8_t b);
    // The lock-steps editing mode of the sequencer, for every track. Any thread (MIDI
    // learn switches it in the block); no undo step, as a view mode.
    void setLockStepsModeActive (bool active);
    bool isLockStepsModeActive() const noexcept { return values.lockStepsModeActive.load(); }
    // What the editor keeps in the instance state: its size and whether the effects
    // panel shows. Message thread, and a host's state load.
    void setEditorSize (int width, int height) noexcept;
    int getEditorWidth() const noexcept { return editorSizeWidth (values.editorSize); }
    int getEditorHeight() const noexcept { return editorSizeHeight (values.editorSize); }
    // Whether an audio export lets the sounds that still ring at the loop's end run
    // out. Message thread; read when an export starts.
    void setKeepTails (bool keep) noexcept { values.keepTails = keep; }
    bool getKeepTails() const noexcept { return values.keepTails; }
    void setFxPanelVisible (bool visible) noexcept { values.fxPanelVisible = visible; }
    bool isFxPanelVisible() const noexcept { return values.fxPanelVisible; }

    // The instance-wide values. Any thread (a host's state load and MIDI learn in the
    // block write them while the views read them).
    uint8_t getSelectedTrack() const noexcept { return values.selectedTrack; }
    BWSequencerMode getSequencerMode() const noexcept { return values.sequencerMode; }
    bool isFlamViewActive() const noexcept { return values.flamViewActive; }
    BWEditorPanel getCurrentEditorPanel() const noexcept { return values.currentEditorPanel; }
    float getMasterVolume() const noexcept { return values.masterVolume; }
    BWDiceMode getDiceMode() const noexcept { return values.diceMode; }
    BWGenerationSelection getGenerationSelection() const noexcept { return values.generationSelection; }
    // The views' own values (BWEditorViewState), made by the ui on first use.
    ViewState* getViewState() const noexcept { return viewState.get(); }
    void setViewState (std::unique_ptr<ViewState> state) noexcept { viewState = std::move (state); }
    // In one undo action, another sample from its folder for every track whose
    // sample is not locked; then wasRandomized. Message thread.
    void randomizeSamples();

    // The instance state tree (host form or preset form).
    void saveState (zib::Writer& writer, bool forPreset) override;
    void loadState (zib::Reader& reader, bool forPreset, LoadingMode mode) override;

    // The host's state: a whole "bwst" stream in host form. Loading never throws;
    // a state that cannot be read is refused as a whole and reported by the result.
    juce::MemoryBlock saveHostState();
    bool loadHostState (const void* data, size_t size);

    // Renders the loop to a WAV file in the background: track 0 the mix, 1..8 one
    // track. onFinished runs on the message thread, true when the file is complete;
    // a failure is reported with the export-failed popup as well. The destination is replaced only
    // by a complete file.
    void exportAudio (uint8_t track, const juce::File& destination, std::function<void (bool)> onFinished);

    bool convertLegacyPreset (const juce::XmlElement& legacyPreset, const juce::File& destination,
                              std::array<uint8_t, 3>& genreTags, uint8_t& complexity) override;
    uint8_t convertLegacyTrack (zib::Writer& writer, const juce::XmlElement* track, int index, int version,
                                const juce::String& samplePath, int sequenceLength);

    // MIDI files. The export writes one track at 960 ticks per quarter: track 0 every
    // track that is not muted (solo is ignored), 1..8 that track. The pattern is copied
    // under the callback lock and the file written after it; false, with popup 15, when
    // the file cannot be written (a folder or device at the destination stays).
    bool exportMidiFile (const juce::File& destination, uint8_t track);
    bool importDroppedFile (const juce::File& file);

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    static constexpr int32_t pluginVersion = 0x040202;

    // The processor that owns the instance, and what the instance owns.
    juce::AudioProcessor& getProcessor() noexcept { return processor; }
    const juce::AudioProcessor& getProcessor() const noexcept { return processor; }
    BWAudioProcessorGraph* getMasterChain() const noexcept { return masterChain.get(); }
    BWPresetManager* getPresetManager() const noexcept { return presetManager.get(); }
    BWSampleManager* getSampleManager() const noexcept { return sampleManager.get(); }
    // Audio export; read by the export views for its progress.
    BWOfflineProcessor* getOfflineProcessor() const noexcept { return offlineProcessor.get(); }
    // The preview player of the library views; the processor mixes it into its output.
    zib::SamplePlayer& getSamplePlayer() noexcept { return samplePlayer; }
    const zib::SamplePlayer& getSamplePlayer() const noexcept { return samplePlayer; }
    BWPerformanceFlags& getPerformanceFlags() noexcept { return performanceFlags; }
    const BWPerformanceFlags& getPerformanceFlags() const noexcept { return performanceFlags; }
    BWActionManager& getActionManager() noexcept { return actionManager; }
    const BWActionManager& getActionManager() const noexcept { return actionManager; }
    BWPerformanceManager& getPerformanceManager() noexcept { return performanceManager; }
    const BWPerformanceManager& getPerformanceManager() const noexcept { return performanceManager; }
    BWMidiManager& getMidiManager() noexcept { return midiManager; }
    const BWMidiManager& getMidiManager() const noexcept { return midiManager; }
    BWControlsManager& getControlsManager() noexcept { return controlsManager; }
    const BWControlsManager& getControlsManager() const noexcept { return controlsManager; }
    BWMidiLearnManager& getMidiLearnManager() noexcept { return midiLearnManager; }
    const BWMidiLearnManager& getMidiLearnManager() const noexcept { return midiLearnManager; }
    const BWPlayhead& transport() const noexcept { return playhead; }

private:
    // The worker pool "Pool" for file jobs (sample loads among them).
    std::shared_ptr<zib::ThreadPool> pool;
    juce::AudioProcessor& processor;
    BWPlayhead& playhead;
    std::vector<std::unique_ptr<BWTrack>> tracks;
    std::array<BWTrack*, 8> trackPointers {};
    std::unique_ptr<BWAudioProcessorGraph> masterChain;
    std::unique_ptr<BWPresetManager> presetManager;
    std::unique_ptr<BWSampleManager> sampleManager;
    // Audio export; read by the export views for its progress.
    std::unique_ptr<BWOfflineProcessor> offlineProcessor;
    // The preview player of the library views; the processor mixes it into its output.
    zib::SamplePlayer samplePlayer { 0.708f };
    // The one channel for errors, questions and progress. It exists without an editor;
    // the editor places it (a popup controller of the views) over its panels.
    std::unique_ptr<BWUserNotifier> ownedPopupController;
    BWUserNotifier& popupController = *ownedPopupController;
    // Before the engines that write them.
    BWPerformanceFlags performanceFlags;
    BWActionManager actionManager;
    BWPerformanceManager performanceManager;
    BWMidiManager midiManager;
    BWControlsManager controlsManager;
    BWMidiLearnManager midiLearnManager;
    juce::AudioFormatManager formatManager;
    juce::CriticalSection lock;
    // Room for the master volume and complexity a host automates from its audio thread.
    zib::ListenerList<Listener> listeners { 64 };
    // The shared generator: the dice run on the message, host and audio threads, so
    // each run of draws that belongs together goes through withRandom.
    juce::Random random;

public:
    //==============================================================================
    // What the tracks reach through their context.
    const std::array<BWTrack*, 8>& allTracks() const noexcept override { return trackPointers; }
    bool midiOutputNotesLocked() const noexcept override { return values.lockMidiOutputNotes; }
    uint8_t midiChannelIndex (uint8_t track) const noexcept override;
    BWTrack* trackAt (int index) const noexcept override { return getTrack (index); }
    uint8_t selectedTrackNumber() const noexcept override { return values.selectedTrack; }
    uint8_t complexityPercentage() const noexcept override { return values.globalComplexityPercentage; }
    juce::Random& sharedRandom() noexcept override { return random; }
    juce::SpinLock& sharedRandomLock() noexcept override { return randomLock; }
    const juce::CriticalSection& audioCallbackLock() const noexcept override { return processor.getCallbackLock(); }
    bool isPluginBuild() const noexcept override;
    void notifyHost (int parameterIndex, float value) override;
    juce::String nextGenerationPreset (BWDiceMode mode) override;
    bool fewGenerationCandidates() override;
    juce::File generationPresetFile (const juce::String& presetId) override;
    juce::String generationPresetName (const juce::String& presetId) override;
    juce::String storedSamplePath (const juce::File& file) override;
    BWUserNotifier& userNotifier() noexcept override { return popupController; }
    std::shared_ptr<zib::ThreadPool> workerPool() override { return pool; }
    BWTempoSource& tempoSource() noexcept override;
    void remixAtCycleStart (uint8_t trackNumber) override;
    bool holdCueActive() const noexcept override { return performanceManager.getHoldCue(); }

    //==============================================================================
    // What the preset and sample libraries reach through their context (the rest is
    // shared with the tracks' context above).
    juce::AudioFormatManager& audioFormats() noexcept override { return formatManager; }
    BWPlayhead& transport() noexcept override { return playhead; }
    int nextRandomInt (int bound) override
    {
        return withRandom ([bound] (juce::Random& r) { return r.nextInt (bound); });
    }
    bool isAiActive() const noexcept override { return values.aiActive; }

private:
    bool openUndoStep() override
    {
        if (actionManager.isActionOpen())
            return false;
        actionManager.startAction();
        return true;
    }
    void closeUndoStep() override { actionManager.endAction(); }

    juce::SpinLock randomLock;

    static constexpr uint64_t packEditorSize (int32_t width, int32_t height) noexcept
    {
        return ((uint64_t) (uint32_t) width << 32) | (uint64_t) (uint32_t) height;
    }
    static constexpr int32_t editorSizeWidth (uint64_t size) noexcept { return (int32_t) (uint32_t) (size >> 32); }
    static constexpr int32_t editorSizeHeight (uint64_t size) noexcept { return (int32_t) (uint32_t) size; }

    // The instance-wide values the views share. A host's state load writes them on the
    // host's thread, and MIDI learn and automation in the block, while the views read
    // them on the message thread: each is read and written whole. Where a change sets
    // several (a dice mode that moves the generation selection), the setters do it.
    struct InstanceValues
    {
        // MIDI commands in the block and a host's automation read it.
        std::atomic<uint8_t> selectedTrack { 0 };
        zib::RelaxedAtomic<BWSequencerMode> sequencerMode { BWSequencerMode_Steps };
        zib::RelaxedAtomic<bool> flamViewActive { false };
        zib::RelaxedAtomic<BWEditorPanel> currentEditorPanel { BWEditorPanel_None };
        // Written under the lock, read by the block without it.
        std::atomic<float> masterVolume { 0.9f };
        // Switched by the views and by MIDI commands in the block; the views draw them.
        std::atomic<BWDiceMode> diceMode { BWDiceMode_Random };
        std::atomic<bool> aiActive { false };
        // Changed with the dice mode, also by MIDI commands in the block.
        std::atomic<BWGenerationSelection> generationSelection { BWGenerationSelection_All };
        // While on, the MIDI notes a track sends keep the dice's fixed pitch (read by the block).
        std::atomic<bool> lockMidiOutputNotes { false };
        // Written by host automation on its own thread, read by the dice on the message thread.
        std::atomic<uint8_t> globalComplexityPercentage { 40 };
        // Written by the views and by MIDI learn in the block.
        std::atomic<bool> lockStepsModeActive { false };
        zib::RelaxedAtomic<bool> fxPanelVisible { false };
        zib::RelaxedAtomic<bool> keepTails { false };
        // Width and height in one value, so that a reader never takes one side from
        // before a change and the other from after it.
        zib::RelaxedAtomic<uint64_t> editorSize { packEditorSize (1024, 768) };
    };

    InstanceValues values;
    std::unique_ptr<ViewState> viewState;
    // What a load reads and builds before it takes the audio callback lock.
    struct PreparedState;
    void prepareState (zib::Reader& reader, bool forPreset, LoadingMode mode, PreparedState& prepared);
    // Reads nothing: everything it applies was read and built by prepareState.
    void applyPreparedState (bool forPreset, LoadingMode mode, PreparedState& prepared);
    static std::vector<uint8_t> readGenreChoice (zib::Reader& reader);
    void restoreGenreChoice (const std::vector<uint8_t>& genres);

    JUCE_DECLARE_NON_COPYABLE (BWManager)
};
