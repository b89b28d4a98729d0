#pragma once

#include <JuceHeader.h>

#include "foundation/BWHostParameterLayout.h"
#include "foundation/zib_RealtimeUpdater.h"
#include "model/BWDice.h"
#include "model/BWTrackTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

class BWManager;
class BWTrack;
class BWAudioProcessorGraph;

// Index 0..83 of a host parameter; hosts address the parameters by it.
using BWExposedParameterId = uint8_t;

// The host parameters of an instance and the multi-track edits that the views, MIDI
// learn, the host parameters and the infinity cycle share, so that every entry point
// randomises, resets and clears the same way.
//
// In the plug-in builds the processor holds 84 parameters that read the model live and
// write host values straight into it; the standalone program has none and every push
// to the host is skipped.
class BWControlsManager : private zib::RealtimeUpdater
{
public:
    static constexpr int numParameters = hostParameter::count;

    // The index layout hosts' automation relies on (foundation/BWHostParameterLayout.h).
    enum ParameterIndex : BWExposedParameterId
    {
        masterVolumeParameter = hostParameter::masterVolume,
        firstVolumeParameter = hostParameter::firstVolume,
        firstPanParameter = hostParameter::firstPan,
        firstQuantizationParameter = hostParameter::firstQuantization,
        firstFilterFrequencyParameter = hostParameter::firstFilterFrequency,
        firstFilterResonanceParameter = hostParameter::firstFilterResonance,
        firstMuteParameter = hostParameter::firstMute,
        firstSoloParameter = hostParameter::firstSolo,
        randomizeAllParameter = hostParameter::randomizeAll,
        firstRandomizeTrackParameter = hostParameter::firstRandomizeTrack,
        temporarilyRandomAllParameter = hostParameter::temporarilyRandomAll,
        firstTemporarilyRandomTrackParameter = hostParameter::firstTemporarilyRandomTrack,
        firstFilterActiveParameter = hostParameter::firstFilterActive,
        complexityParameter = hostParameter::complexity,
    };

    // One host parameter. The value lives in the model, never in the parameter.
    class ExposedParameter : public juce::AudioProcessorParameter
    {
    public:
        ExposedParameter (BWControlsManager& owner, BWExposedParameterId index);

        float getValue() const override;
        // Any thread the host uses.
        void setValue (float newValue) override;
        float getDefaultValue() const override { return defaultValue; }
        juce::String getName (int) const override { return name; }
        juce::String getLabel() const override { return {}; }
        int getNumSteps() const override;
        bool isDiscrete() const override;
        bool isBoolean() const override;
        juce::String getText (float normalisedValue, int) const override;
        float getValueForText (const juce::String& text) const override;
        bool isMetaParameter() const override;

        // Message thread: tells the host the model's value changed, inside a change
        // gesture of its own unless one is open already.
        void notifyHost (float value);

        // Message thread: a view's gesture (a fader drag) around several changes.
        void beginGesture();
        void endGesture();

        BWExposedParameterId getIndex() const noexcept { return index; }
        // What the host last wrote or was told.
        float getHostValue() const noexcept { return hostValue.load(); }

    private:
        // The model's value in the parameter's scale, before it is kept within 0 to 1.
        float modelValue() const;
        friend class BWControlsManager;

        BWControlsManager& owner;
        const BWExposedParameterId index;
        const float defaultValue;
        const juce::String name;
        std::atomic<float> hostValue;
        int openGestures = 0;
    };

    explicit BWControlsManager (BWManager& manager);
    ~BWControlsManager() override;

    // True in the plug-in builds: the processor was created by a plug-in wrapper.
    bool isPlugin() const noexcept { return plugin; }

    // The 84 parameters in index order; empty in the standalone program.
    const std::vector<ExposedParameter*>& getParameters() const noexcept { return parameters; }
    ExposedParameter* getParameter (int index) const noexcept;

    // Tells the host the new normalised value of one parameter. On the message thread
    // at once; from any other thread it is handed over without allocating and the
    // host gets the model's value once the message thread runs.
    void setValueNotifyingHost (int parameterIndex, float value);

    // Applies a value the host wrote to the model; any thread.
    void parameterChanged (BWExposedParameterId index, float value);

    // The host is restoring a state: from its setStateInformation until the next block
    // has been processed, writes to the randomise parameters change nothing, and a
    // randomise asked for before the restore that still waits for the message thread
    // is dropped (a temporary randomisation too), as it was meant for the pattern the
    // restore replaces.
    void stateRestoreStarted() noexcept;
    // The host's state is in place: temporary randomisations end without restoring
    // what they had backed up. Any thread.
    void stateRestored();
    // Audio thread, at the end of every block.
    void blockProcessed() noexcept;
    bool isRestoringState() const noexcept { return restoringState.load(); }

    //==============================================================================
    // Shared operations. Track numbers are 1..8 with 0 for all tracks.

    // Global dice as one undo step. In Random mode the preset selection is prepared
    // first; when it queues nothing, nothing changes and no undo step is made.
    void randomize (uint8_t trackNumber, bool useGenres, std::optional<BWDiceMode> mode,
                    std::optional<BWGenerationSelection> selection, bool resetLinearGroups);

    // The same from a thread that must not read preset files or capture undo images
    // (the host's audio thread, MIDI learn): handed to the message thread without
    // allocating; on the message thread it runs at once. Uses the chosen genres.
    void requestRandomize (uint8_t trackNumber);

    // Lane dice of the selected track (all when none), as one undo step. A track
    // number 0..8 names the tracks instead (a request made earlier, run now).
    void randomizeLane (BWSequencerMode lane, bool notify, int trackNumber = -1);
    // Resets the manager's current lane (or the given one) on the selected track (all
    // when none), or on the given track number 0..8.
    void resetLane (std::optional<BWSequencerMode> lane = std::nullopt, int trackNumber = -1);
    // First or last played step of the selected track, or of every track, converted
    // between the 32-step and the triplet grid.
    void setFirstStep (uint8_t step);
    void setLastStep (uint8_t step);
    // Unlocks one track (0..7), clears its step locks and erases it, as one undo step.
    void clearTrack (uint8_t trackIndex);
    // Volumes, pans and master volume back to their defaults (no undo step of its own:
    // MIDI learn runs it in the block).
    void resetMixer();
    // The same as one undo step (the mixer's reset button).
    void resetMixerAsOneStep();
    // Temporary randomisation: on backs up and randomises, off restores. trackNumber -1
    // is the selected track. Runs on the message thread; called elsewhere it is handed
    // over there. Not re-entrant.
    void setTemporarilyRandomForTrack (bool on, int trackNumber, bool notify, bool fromHost);

    //==============================================================================
    // The views' edits. Each is one model operation: it opens its own undo step, takes
    // the locks its edits need, pushes host values and raises the notices through the
    // track and dice setters it calls. Message thread. "The targets" are the selected
    // track, or all eight when none is selected; track indexes are 0..7.
    // A beat's steps onto another beat of every unlocked track; while the MIDI output
    // notes are locked the destinations keep their pitches.
    void pasteBeat (uint8_t sourceBeat, uint8_t destinationBeat);
    // Every track's step locks cleared.
    void resetStepLocks();
    // The targets' dice settings and patterns back to their defaults.
    void resetDice();
    // The targets' unlocked steps up or down by semitones.
    void transpose (int semitones);
    // The targets' patterns one step (or one beat's group) toward the start or the end.
    void shiftPatterns (bool towardStart);
    // The targets' note length, with the grid (plain or triplet) that length needs;
    // locked tracks keep theirs.
    void setQuantization (BWNoteLength length);
    void setSolo (uint8_t trackIndex, bool solo);
    void setMute (uint8_t trackIndex, bool mute);
    void setLockTrack (uint8_t trackIndex, bool locked);
    // One track's pattern and settings onto another.
    void copyTrack (uint8_t sourceIndex, uint8_t destinationIndex);
    // The played range of the selected track, or of every track (carried over to each
    // track's grid); locked tracks keep theirs. setRangeStart and setRangeEnd are
    // setFirstStep and setLastStep as undo steps.
    void setRange (uint8_t start, uint8_t end);
    void setRangeStart (uint8_t step);
    void setRangeEnd (uint8_t step);
    // The dice's fixed value of a lane, and whether it is used, for the targets.
    void setFixedValueActive (BWSequencerMode lane, bool active);
    void setFixedValue (BWSequencerMode lane, int value);
    // The dice's scale root for the targets, and their pitches fitted to their scales.
    void setScaleRoot (uint8_t root);
    void fitPitchToScale();
    // The dice's own pitch range, and whether it is used, for the targets.
    void setFixedPitchRange (juce::Range<int> range);
    void setFixedPitchRangeActive (bool active);
    // Another sample from its folder for each target whose sample is not locked.
    void randomizeSamples();
    // The targets' delay (milliseconds) and shuffle (percent); locked tracks keep theirs.
    void setDelay (int milliseconds);
    void setShuffle (int percent);
    // The targets' infinity switch (a track switched on starts counting anew) and its
    // number of cycles.
    void setInfinity (bool on);
    void setInfinityTimes (uint8_t times);

    //==============================================================================
    // Effect chains. `owner` names a chain: 0..7 a track's, 255 (any value from 128)
    // the master's. Each edit is one undo step; a chain that does not exist changes
    // nothing and records none. Message thread.
    BWAudioProcessorGraph* getEffectChain (uint8_t owner) const;
    // The slot's type (its values start from the type's defaults); the slot is selected.
    void setSlotEffectType (uint8_t owner, uint8_t slot, uint8_t type);
    void setSlotBypassed (uint8_t owner, uint8_t slot, bool bypassed);
    // A step is recorded even when the slot is selected already, as for any click.
    void selectSlot (uint8_t owner, uint8_t slot);
    void setStackEffectActive (uint8_t owner, bool active);
    // Only when both slots hold an effect (false: nothing done); the selection
    // follows the selected effect.
    bool swapSlots (uint8_t owner);
    // The two slots exchange their effects, values and on/off states, whatever they
    // hold, and `selectAfter` is selected (a reorder of the slot stack).
    void exchangeSlots (uint8_t owner, uint8_t selectAfter);
    // The source slot's effect with every value and its on/off state onto the target
    // slot, which is then selected. False, recording nothing, for the slot itself, a
    // missing chain or an empty source.
    bool copySlot (uint8_t sourceOwner, uint8_t sourceSlot, uint8_t targetOwner, uint8_t targetSlot);
    // One parameter of the chain's selected slot (read now). Inside a drag's step it
    // joins that step.
    void setEffectParameter (uint8_t owner, const juce::String& name, float value);

    // The mixer: one track's volume (0..1) and pan (-50..50), and the master volume.
    void setVolume (uint8_t trackIndex, float volume);
    void setPan (uint8_t trackIndex, int8_t pan);
    void setMasterVolume (float volume);
    // The sample editor's filter of the targets.
    void setFilterActive (bool active);
    void setFilterType (BWFilterType type);
    void setFilterFrequency (float hz);
    void setFilterResonance (float resonance);
    // One track's tune, fades and play range; a locked sample keeps them. A fade
    // shortens the other one so that the two never exceed the range; an end of the
    // range stays on its side of the other.
    void setTune (uint8_t trackIndex, int semitones);
    void setFadeIn (uint8_t trackIndex, double fraction);
    void setFadeOut (uint8_t trackIndex, double fraction);
    void setSampleStart (uint8_t trackIndex, double fraction);
    void setSampleEnd (uint8_t trackIndex, double fraction);
    // The sample editor's RESET of a track with a loaded sample: the lock lifted, then
    // range, fades, tune, filter and zoom back to their defaults, with the filter's
    // host values. An undo step even when there is nothing to reset.
    void resetSample (uint8_t trackIndex);

    // Every unlocked snapshot slot generated anew, stored and empty alike. MIDI learn's
    // command calls it as is, with no undo step.
    void generateUnlockedSnapshots();
    // The keyboard panel's buttons, one undo step each: the generation above, or every
    // slot cleared with its lock.
    void generateSnapshots();
    void clearAllSnapshots();

    // Whether any genre is chosen for generation (the host and MIDI learn randomise
    // within the chosen genres).
    bool anyGenreChosen() const;

    BWManager& manager;

private:
    // Requests handed over to the message thread: one slot per target, the latest
    // request of a slot wins, slots are delivered in the order they were last written.
    enum RequestKind
    {
        randomizeRequest = 0,
        temporarilyRandomRequest = 9,
        numRequestSlots = 18,
    };
    enum RequestFlags : uint32_t
    {
        requestPending = 1,
        requestOn = 2,
        requestNotify = 4,
        requestFromHost = 8,
    };

    void postRequest (int slot, uint32_t flags) noexcept;
    void handleAsyncUpdate() override;

    std::vector<BWTrack*> targetTracks (uint8_t trackNumber) const;
    void resetLinearGroup();
    void changeRange (uint8_t step, bool first);
    void backUpForTemporaryRandom (BWTrack& track);
    bool eligibleForTemporaryRandom (const BWTrack& track, bool on) const;

    bool plugin;
    std::vector<ExposedParameter*> parameters;
    bool temporarilyRandomBusy = false;
    std::atomic<bool> restoringState { false };

    std::array<std::atomic<bool>, numParameters> pushPending {};
    // Set by a write to a randomise trigger (all, tracks 1..8), cleared at each block's end.
    std::array<std::atomic<bool>, 9> triggerWritten {};
    std::array<std::atomic<uint64_t>, numRequestSlots> requests {};
    std::atomic<uint32_t> requestSequence { 0 };

    JUCE_DECLARE_NON_COPYABLE (BWControlsManager)
};
