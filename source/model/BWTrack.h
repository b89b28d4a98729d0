#pragma once

#include <JuceHeader.h>

#include "foundation/zib_File.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"
#include "foundation/zib_ListenerList.h"
#include "foundation/zib_RealtimeUpdater.h"
#include "model/BWDice.h"
#include "model/BWTrackBase.h"
#include "sound/BWAudioProcessorGraph.h"
#include "sound/BWSample.h"

#include <atomic>
#include <functional>
#include <memory>

class BWTrackContext;

// One of the eight tracks of an instance: the pattern and playback of the base, plus
// the sample, dice, filter, effect chain, mixing and lock flags, listeners and lock.
class BWTrack : public BWTrackBase
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void stepChanged (uint8_t /*index*/, uint8_t /*step*/) {}
        virtual void patternChanged (bool /*layoutChanged*/) {}
        virtual void rangeChanged (uint8_t /*index*/, const BWTrackRange&) {}
        virtual void quantizationChanged (uint8_t /*index*/, BWNoteLength) {}
        virtual void shuffleChanged (uint8_t /*index*/, double) {}
        virtual void volumeChanged (uint8_t /*index*/, double) {}
        virtual void panChanged (uint8_t /*index*/, double) {}
        virtual void infinityChanged (uint8_t /*index*/, bool) {}
        virtual void infinityTimesChanged (uint8_t /*index*/, uint8_t) {}
        virtual void infinityCounterChanged (uint8_t /*index*/, uint8_t) {}
        virtual void stepsRandomized (uint8_t /*index*/) {}
        virtual void densityRandomized (uint8_t /*index*/) {}
        virtual void pitchRandomized (uint8_t /*index*/) {}
        virtual void volumeRandomized (uint8_t /*index*/) {}
        virtual void panRandomized (uint8_t /*index*/) {}
        virtual void soloChanged (uint8_t /*index*/, bool) {}
        virtual void muteChanged (uint8_t /*index*/, bool) {}
        virtual void lockTrackChanged (uint8_t /*index*/, bool) {}
        virtual void lockStepsModeChanged (uint8_t /*index*/, bool) {}
        virtual void linearGroupActiveChanged (uint8_t /*index*/, bool) {}
        virtual void chokeGroupChanged (uint8_t /*index*/, uint8_t) {}
        virtual void sampleLockChanged (uint8_t /*index*/, bool) {}
        virtual void temporarilyRandomChanged (uint8_t /*trackNumber*/, bool) {}
        virtual void previewedChanged (uint8_t /*index*/, bool) {}
        virtual void delayChanged (uint8_t /*index*/, double) {}
        virtual void tuneChanged (uint8_t /*index*/, int) {}
        virtual void bypassChanged (uint8_t /*index*/, BWSequencerMode, bool) {}
        virtual void colourIndexChanged (uint8_t /*index*/, uint8_t /*colourIndex*/, uint8_t /*previous*/) {}
        virtual void iconNameChanged (uint8_t /*index*/, juce::String) {}
        virtual void tripletModeChanged (uint8_t /*index*/, bool) {}
        virtual void sampleFinished (uint8_t /*index*/) {}
        virtual void filterFrequencyChanged (uint8_t /*index*/, float) {}
        virtual void filterResonanceChanged (uint8_t /*index*/, float) {}
        virtual void filterTypeChanged (uint8_t /*index*/, BWFilterType) {}
        virtual void filterActiveChanged (uint8_t /*index*/, bool) {}
    };

    // The context is what the track reaches above itself (choke, MIDI settings, host
    // parameters, the shared generator); its owner implements it.
    BWTrack (BWTrackContext& context, juce::AudioFormatManager& formatManager, uint8_t index, BWPlayhead* playhead);
    ~BWTrack() override;

    void prepareToPlay (int samplesPerBlock) override;
    bool tripletGrid() const noexcept override { return tripletMode; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    // Rendering (audio thread). planBlock runs the step engine (notes, hits and chokes
    // of other tracks) for the block that getNextAudioBlock then renders; a renderer
    // that plans all tracks first gets chokes at their samples whatever the order it
    // renders them in. getNextAudioBlock plans a block that was not planned.
    void planBlock (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut);
    // The same, with the gain the mute fade heads for (1 plays, 0 mutes) set first; a
    // block of no samples only sets the gain.
    void planBlock (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut, float muteTarget);
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut);
    // Audio thread, with the transport stopped. At rest, the track's blocks add nothing
    // until something asks it to sound: no voice, hit, fade or glide under way, its
    // output below -120 dBFS for the last 100 ms and every effect of its chain quiet.
    bool isAtRest();
    // Audio thread, while the instance rests: nothing has asked the track to sound or
    // moved a value that glides.
    bool staysAtRest();
    void chokeOtherTracks (int pos) override;

    // Pattern editing.
    void reset();
    // The dice's settings and the pattern back to their defaults.
    void resetDiceAndPattern();
    void copyFromOther (BWTrack* other, uint8_t sourceBeat, uint8_t destinationBeat, uint8_t beatCount,
                        bool wholeTrack);
    void separeAllSteps();
    void setTripletMode (bool on);
    void applyBeatDivision (uint8_t beat, bool cycle);
    void shiftPattern (bool towardStart);
    // Copies one beat's steps onto another (a column's paste). A destination beat with
    // a locked step keeps its locked steps and its grouping, the others take the source's
    // values; any other destination takes the source's steps, groups and division. With
    // keepPitch the destination keeps its pitches. Nothing on a locked track.
    void pasteBeat (uint8_t sourceBeat, uint8_t destinationBeat, bool keepPitch);
    // Every unlocked step's pitch up or down by semitones, where it stays within 0..127;
    // nothing on a locked track or while the dice keep the steps.
    void transposeSteps (int semitones);
    void loadPattern (const Pattern& pattern, bool applyPitchLock);
    void setFilterFrequency (float hz, bool notify, bool fromHost);
    void setFilterResonance (float q, bool notify, bool fromHost);
    void resetFilter();
    // Mute and solo always tell the listeners and the host.
    void setSolo (bool solo);

    // MIDI export of one pass over the range.
    void exportMidiSequence (juce::MidiMessageSequence& sequence);

    // Randomisation (BWTrackRandomize.cpp). A linear mask is empty outside a
    // linear group; a set flag marks a step free of the other members.
    void randomizeAll (BWDiceMode mode, BWGenerationSelection selection);
    void randomizeSteps (bool notify);
    void randomizeDensity (bool notify);
    void randomizePitch (bool notify);
    void randomizeVolume (bool notify);
    void randomizePan (bool notify);
    void fitPitchToScale();
    void remixPattern (Pattern& pattern, const std::vector<bool>& mask);
    void generateFromPreset (Pattern& pattern, BWGenerationSelection selection, BWDiceMode mode,
                             const std::vector<bool>& mask);
    // One of the built-in triplet patterns of a template row (track 0 or 1).
    void generateTripletPattern (Pattern& pattern, uint8_t row);
    // Loads a randomly chosen audio file of the folder; false when none loads.
    bool loadRandomSampleFromFolder (const juce::File& folder);
    std::vector<bool> buildLinearMask() const;

    // Step and settings operations.
    void setStep (uint8_t step, const Step& values);
    void setStepActive (uint8_t step, bool active);
    void setStepDensity (uint8_t step, uint8_t density);
    void setStepPitch (uint8_t step, uint8_t pitch);
    void setStepVolume (uint8_t step, uint8_t volume);
    void setStepPan (uint8_t step, int8_t pan);
    void setStepFlam (uint8_t step, uint8_t flam);
    void setStepLock (uint8_t step, bool locked);
    void resetStep (uint8_t step);
    bool setJoined (uint8_t first, uint8_t last);
    bool separeSteps (uint8_t step);
    void erase();
    void resetLockSteps();
    void setLockStepsModeActive (bool active);
    void restoreTemporarilyRandomState();
    void setTemporarilyRandomActiveFlag (bool active, bool notify);
    void setRange (const BWTrackRange& newRange, bool notify = true);
    void setRangeStart (uint8_t start, bool notify = true, bool fromHost = false);
    void setRangeEnd (uint8_t end, bool notify = true, bool fromHost = false);
    void setQuantization (BWNoteLength length, bool notify = true, bool fromHost = false);
    void setShuffle (double newShuffle, bool notify = true);
    void setDelay (double newDelay);
    void setVolume (float newVolume, bool notify = true, bool fromHost = false);
    void setPan (int8_t newPan, bool notify = true, bool fromHost = false);
    void setMute (bool shouldMute);
    void setLockTrack (bool locked, bool notify = true);
    void setTune (int semitones);
    void setFilterType (BWFilterType type, bool notify = true);
    void setFilterActive (bool active, bool notify = true, bool fromHost = false);
    void setInfinity (bool on, bool notify = true, bool fromHost = false);
    void setInfinityTimes (uint8_t times, bool notify = true);
    void setBypass (BWSequencerMode lane, bool bypassed);
    void setLinearGroupActive (bool active);
    void setChokeGroup (uint8_t group, bool notify = true);
    void setColourIndex (uint8_t colour);
    void setIconName (juce::String name);
    void setPreviewed (bool previewed, uint8_t pitch, float gain);

    // Recomputes the delay in samples from the stored milliseconds at the transport's
    // current rate (after a rate change or a state load before preparation).
    void updateDelaySamples();

    int stepsPerBeat() const noexcept { return tripletMode ? 3 : 4; }
    uint8_t midiChannelIndex() const override;

    //==============================================================================
    // The track's element of the instance state.
    struct StoredState
    {
        juce::String samplePath;
        double startPosition = 0.0, endPosition = 1.0, fadeIn = 0.0, fadeOut = 0.0;
        bool reverse = false, lockSampleParams = false;
        float filterFrequency = 150.0f, filterResonance = 1.0f;
        bool filterActive = false;
        BWFilterType filterType = BWFilterType_LowPass;
        int32_t tune = 0;
        juce::String effectsText;
        bool mute = false, solo = false, lockTrack = false;
        BWNoteLength quantization = BWNoteLength_1_16;
        double shuffle = 0.0;
        float volume = 0.9f;
        int8_t pan = 0;
        bool linearGroup = false;
        int32_t delay = 0;
        uint8_t chokeGroup = 0;
        bool infinity = false;
        uint8_t infinityTimes = 2;
        bool bypassDensity = false, bypassPan = false;
        juce::String iconName;
        uint8_t colourIndex = 0;
        uint8_t rangeStart = 0, rangeEnd = 31;
        uint8_t divisions[16] { 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3 };
        Pattern pattern = defaultPattern();
        // The effect chain built from effectsText ahead of the apply (prepareApply);
        // after the apply it holds the effects that left, freed with the state.
        std::shared_ptr<BWAudioProcessorGraph::PreparedLoad> preparedEffects;
        // The version of the state it was read from: older states store sample paths
        // in another form.
        uint8_t stateVersion = 0;
        // The dice element's values (modes All and Preview), read with the parts the
        // MIDI output lock called for when the element was read.
        BWDice::StoredState dice;
        bool diceNotesLocked = false;
        // The sample file samplePath names, resolved and looked at on disk ahead of
        // the apply (prepareApply), so that the apply touches no file.
        struct SampleFile
        {
            bool prepared = false;
            bool named = false; // a path within the limits that names a file
            bool openable = false; // and that file is there to be read
            zib::File file;
        } sampleFile;
    };

    // The stored fields, each with the setter a load applies it through.
    static const zib::FieldTable<StoredState, BWTrack>& storedFields();

    void saveState (zib::Writer& writer);
    // Reads everything first (raising on damage before anything changes), then
    // applies the parts the mode asks for.
    void loadState (zib::Reader& reader, LoadingMode mode, uint8_t stateVersion);
    // The element's values, checked and brought into range; changes nothing.
    StoredState readStoredState (zib::Reader& reader, LoadingMode mode, uint8_t stateVersion) const;
    // Builds the stored effect chain and finds the stored sample file without
    // touching the live track; a load that does this outside the audio callback lock
    // holds the lock only to swap.
    void prepareApply (StoredState& state, LoadingMode mode) const;
    // The second half of loadState: applies a state read (and perhaps prepared).
    void applyStoredState (const StoredState& state, LoadingMode mode);

    // The "steps" record array of every stored pattern.
    static void writeSteps (zib::Writer& writer, const Pattern& pattern);
    static void readSteps (zib::Reader& reader, Pattern& pattern);

    // Stored patterns are outside input: fields into range, groups checked.
    static void sanitizeDivisions (uint8_t (&divisions)[16]);
    static bool joinsAreConsistent (const Pattern& pattern);
    static void rebuildJoins (Pattern& pattern, const uint8_t (&divisions)[16], bool triplet);
    static void sanitizePattern (Pattern& pattern, const uint8_t (&divisions)[16], bool triplet);

    // A swap of rows moves the track, its sample and its dice to a new index.
    void setIndex (uint8_t newIndex);
    // The row the track sits in (0..7).
    uint8_t getIndex() const noexcept { return index; }
    // Finds the file a stored sample path names (the sample library sets it while it
    // lives); without one, stored paths are resolved as they are.
    using SamplePathResolver = std::function<zib::File (const juce::String& storedPath, uint8_t stateVersion)>;
    void setSamplePathResolver (SamplePathResolver resolver) { samplePathResolver = std::move (resolver); }
    juce::AudioFormatManager& getFormatManager() const noexcept { return formatManager; }

    // Declared in the order they are built: the sample is built with the track's index.
private:
    SamplePathResolver samplePathResolver;

public:
    BWTrackContext& context;
    std::unique_ptr<BWAudioProcessorGraph> effects;

private:
    juce::AudioFormatManager& formatManager;
    uint8_t index;

public:
    BWSample sample;
    BWDice dice;
    // Infinity: whether the track remixes itself, after how many passes, and the passes
    // since the last variation (counted by the render). The infinity view reads them
    // without the lock.
    bool isInfinityOn() const noexcept { return infinity; }
    uint8_t getInfinityTimes() const noexcept { return infinityTimes; }
    uint8_t getInfinityCounter() const noexcept { return infinityCounter; }
    // The level of the last block on channel 0 or 1, as the meters draw it; the render
    // writes it, the views read it without the lock.
    float getPeakLevel (int channel) const noexcept
    {
        return peakLevel[channel == 0 ? 0 : 1].load (std::memory_order_relaxed);
    }
    // The meters fall to nothing (the instance comes to rest).
    void clearPeakLevels() noexcept
    {
        for (auto& level : peakLevel)
            level.store (0.0f);
    }
    // The mixer's switches: setMute and setSolo change them under the lock (a track
    // soloed is unmuted, one muted unsoloed), the block reads them without it.
    bool isMuted() const noexcept { return mute; }
    bool isSoloed() const noexcept { return solo; }
    // Whether the track keeps its pattern and settings against edits and the dice.
    bool isTrackLocked() const noexcept { return lockTrack; }
    // Whether the dice keep the locked steps (the control panel's switch).
    bool isLockStepsModeActive() const noexcept { return lockStepsMode; }
    bool isLinearGroupActive() const noexcept { return linearGroupActive; }
    // Whether the pattern is a temporary random one that restoreTemporarilyRandomState
    // takes back; host parameters read it on the audio thread.
    bool isTemporarilyRandom() const noexcept { return temporarilyRandom; }
    // The pattern backUpTemporarilyRandomState kept, a copy under the lock.
    const Pattern getRandomBackupPattern() const;
    // The row's colour (an index into the palettes) and icon.
    uint8_t getColourIndex() const noexcept { return colourIndex; }
    juce::String getIconName() const { return iconName; }

    // While set, generation and the sample dice keep the track's sample.
    void setLockSample (bool locked);
    bool isSampleLocked() const;
    // The range as it stands; MIDI commands and host automation move it in the audio
    // callback, under the track lock.
    BWTrackRange getRange() const;
    // A copy of one step, of the whole pattern or of one beat's division, read under the
    // lock: a host's thread and the audio thread change them while the views draw.
    // The copies are const, so that a write meant for the track does not compile.
    const Step getStep (int step) const;
    const Pattern getPattern() const;
    uint8_t getBeatDivision (int beat) const;
    void copyBeatDivisions (uint8_t (&divisions)[16]) const;

    // Holds the track's lock for a caller that must read or change several values as
    // one (a snapshot's image, an export's copy, a MIDI command on the dice's locks).
    // The render takes it for each block: hold it only briefly.
    [[nodiscard]] juce::ScopedLock holdLock() const noexcept { return juce::ScopedLock (lock); }

    // The pattern's complexity over the range, read under the lock.
    uint8_t patternComplexity() const;
    // Every join split and the divisions back to four and three steps a beat, even on a
    // locked track; the listeners hear of a new layout.
    void resetGrid();
    // Keeps the pattern and its divisions for restoreTemporarilyRandomState.
    void backUpTemporarilyRandomState();
    // The divisions of a stored image, quietly (a pattern load that tells follows).
    void storeBeatDivisions (const uint8_t (&divisions)[16]);
    // The next block starts its pattern from its first step.
    void restartPattern();
    // A swap of rows: each row keeps its colour and icon, and, with the MIDI output
    // notes locked, its pitches and fixed pitch; the two tracks exchange them.
    static void exchangeRowValues (BWTrack& a, BWTrack& b, bool notesLocked);
    // The note the track left sounding, if any: it is no longer pending.
    bool takeSoundingNote (juce::MidiMessage& noteOn);

    // A view's test draws meters and pass counts with no blocks running; it places what
    // the render leaves there through these doors.
    friend struct BWTrackPeaks;
    friend struct BWTrackPassCount;
    // A test of the setters reads the targets they set for the preview fade and the
    // filter's glides, which only the render plays, through this door.
    friend struct BWTrackTargets;
    // The processor's mix is tested with a track both muted and soloed, which no setter
    // or load leaves; the test places it through this door.
    friend struct BWTrackMuteAndSolo;

private:
    juce::CriticalSection lock;
    // Switched under the lock by the views and by MIDI commands in the block.
    zib::RelaxedAtomic<bool> infinity { false };
    zib::RelaxedAtomic<uint8_t> infinityTimes { 1 };
    zib::RelaxedAtomic<uint8_t> infinityCounter { 0 };
    uint8_t nextStep = 0;
    std::atomic<float> peakLevel[2] { 0.0f, 0.0f };
    // Switched by the control panel and by a MIDI command on the audio thread.
    std::atomic<bool> lockStepsMode { false };
    zib::RelaxedAtomic<bool> linearGroupActive { false };
    float lastVolume = 0.0f;
    // Written under the lock, read by the block without it.
    std::atomic<bool> solo { false };
    std::atomic<bool> mute { false };
    // The preview asked for (setPreviewed) and its fade, played by the next blocks.
    bool previewRequested = false;
    juce::SmoothedValue<float> previewGain { 1.0f };
    std::atomic<bool> temporarilyRandom { false };
    Pattern randomBackupSteps = defaultPattern();
    uint8_t randomBackupDivisions[16] { 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3 };
    uint8_t colourIndex;
    juce::String iconName;
    // Host automation raises several notifications per track and block on the audio
    // thread; room for what piles up while the message thread is busy.
    zib::ListenerList<Listener> listeners { 256 };
    bool lockSample = false;
    // Written under the lock, read without it (the views, the block).
    zib::RelaxedAtomic<bool> lockTrack { false };
    // The stored lock protects the stored settings from edits, not from a load: the
    // values stored with a locked track are applied with the lock lifted, quietly.
    template <typename Apply>
    static void withLockLifted (BWTrack& t, Apply&& apply)
    {
        const bool wasLocked = t.lockTrack;
        t.lockTrack = false;
        apply();
        t.lockTrack = wasLocked;
    }
    // One field of one step, stored unless the step is locked or (skipUnchanged) equal;
    // true when stored.
    template <typename Field, typename Value>
    bool storeStepValue (uint8_t step, Field Step::*field, Value value, bool skipUnchanged = true);
    // Samples the track has rendered below -120 dBFS since its last louder one, with
    // the transport stopped (audio thread, under the lock).
    int64_t quietRun = 0;
    // The chain and its description when the track came to rest.
    const BWAudioProcessorGraph* restChain = nullptr;
    uint64_t restChainHash = 0;
    bool glidesSettled();
    // The stored sample file, resolved for the state's version; a refused path is reported.
    StoredState::SampleFile findSampleFile (const StoredState& state) const;
    void applySampleFile (const StoredState& state);

    // Notifications the renderer raises once per pattern cycle or per finished sample
    // reach the message thread through flags and one update that the audio thread can
    // raise without allocating.
    class AudioThreadNotifier : private zib::RealtimeUpdater
    {
    public:
        explicit AudioThreadNotifier (BWTrack& t) : track (t) {}
        ~AudioThreadNotifier() override
        {
            stopUpdates();
            cancelPendingUpdate();
        }
        void post() { triggerAsyncUpdate(); }
        void flush() { handleUpdateNowIfNeeded(); }

        std::atomic<uint32_t> infinityCounterEvents { 0 };
        std::atomic<uint32_t> infinityDue { 0 };
        std::atomic<uint32_t> sampleFinishedEvents { 0 };

    private:
        void handleAsyncUpdate() override;
        BWTrack& track;
    };

    void cycleStarted() override;
    void planLocked (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut);
    void lookAhead();
    void stopPlayback (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut, BlockResults& results);
    void previewFade (const juce::AudioSourceChannelInfo& info, BlockResults& results);
    void volumePanAndMeters (const juce::AudioSourceChannelInfo& info);
    void applyRange (int start, int end, bool notify);
    static BWSample::Services sampleServices (BWTrackContext& c, BWTrack& t);
    void splitGroupAt (int step);
    bool pluginBuild() const;
    void pushHost (int parameterIndex, float value) const;
    uint8_t fixedPitchForLockedNotes() const;
    bool lockMidiOutputNotes() const;

    AudioThreadNotifier audioNotifier { *this };
    // The effect chain runs with no MIDI; kept here so no block creates one.
    juce::MidiBuffer emptyMidi;

    JUCE_DECLARE_NON_COPYABLE (BWTrack)
};
