#pragma once

#include <JuceHeader.h>

#include "foundation/zib_RelaxedAtomic.h"
#include "model/BWPlayhead.h"
#include "model/BWTrackTypes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class BWSampleBase;
class BWAudioSource;
class BWAudioProcessorGraph;

// The pattern and playback part shared by a model track and an export render track.
class BWTrackBase
{
public:
    // One step of the pattern: nine one-byte fields.
    struct Step
    {
        uint8_t active = 0;
        uint8_t density = 0;
        uint8_t pitch = 60;
        uint8_t flam = 0;
        uint8_t volume = 100;
        int8_t pan = 0;
        uint8_t lock = 0;
        uint8_t joinStart = 0;
        uint8_t joinEnd = 0;

        bool operator== (const Step&) const = default;

        static Step defaultFor (int index) noexcept
        {
            Step s;
            s.joinStart = s.joinEnd = (uint8_t) index;
            return s;
        }
    };

    using Pattern = std::array<Step, numSteps>;

    static Pattern defaultPattern() noexcept
    {
        Pattern p;
        for (int i = 0; i < numSteps; ++i)
            p[(size_t) i] = Step::defaultFor (i);
        return p;
    }

    // The per-track filter: a state-variable filter blended in over 5 ms. Switched off
    // and faded out, it is skipped; switched on again, it starts from a clean state.
    struct FilterStage
    {
        juce::SpinLock spinLock;
        float sampleRate = 44100.0f;
        int32_t blockSize = 0;
        int32_t numChannels = 2;
        bool prepared = false;
        juce::dsp::StateVariableTPTFilter<float> svf;
        // Written under the spin lock; MIDI commands and host parameters set them in the
        // audio callback while the views read them.
        zib::RelaxedAtomic<BWFilterType> type { BWFilterType_LowPass };
        zib::RelaxedAtomic<float> frequency { 150.0f };
        zib::RelaxedAtomic<float> resonance { 1.0f };
        zib::RelaxedAtomic<bool> active { false };
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> smoothedCutoff { 150.0f };
        juce::SmoothedValue<float> smoothedResonance { 1.0f };
        juce::SmoothedValue<float> smoothedMix { 0.0f };
        // True while the filter is skipped: its state is stale and is cleared on the way back.
        bool idle = false;
        // The values last handed to the filter, so unchanged ones cost no recomputation.
        float appliedCutoff = -1.0f, appliedResonance = -1.0f;
        int appliedType = -1;

        float clampedCutoff (float hz) const noexcept;
    };

    explicit BWTrackBase (BWPlayhead* playhead);
    virtual ~BWTrackBase();

    virtual void prepareToPlay (int samplesPerBlock);
    virtual void releaseResources();

    // The fade a hit of another track of the choke group starts: linear from the gain
    // it starts at to 0 over `length` samples; when it is complete the voice stops.
    struct ChokeFade
    {
        int length = 0;
        int left = 0; // samples of the fade still to come; 0 while none runs
        float gain = 1.0f;
        float step = 0.0f;

        bool running() const noexcept { return left > 0; }
        void start() noexcept
        {
            if (left > 0)
                return;
            left = std::max (1, length);
            step = -gain / (float) left;
        }
        float next() noexcept
        {
            if (--left > 0)
                gain += step;
            else
                left = 0, gain = 0.0f;
            return gain;
        }
        void reset() noexcept { left = 0, gain = 1.0f, step = 0.0f; }
    };

    // One hit as the step engine decided it: where, and the step values it sounds with.
    struct PlannedHit
    {
        int32_t offset = 0;
        uint8_t volumeShift = 0;
        uint8_t pitch = 60;
        uint8_t volume = 100;
        int8_t pan = 0;
        float previewVolume = 1.0f;
        bool preview = false;
        bool record = false;
        // A group start: it ends this track's own choke fade.
        bool groupStart = false;
    };

    // Starts one hit at block position offset and renders its first (up to 16)
    // samples with the cross-fade. Returns the output samples until the hit's sound
    // stops (exact up to the block's end, beyond it some later value), 0 for a ratio
    // that is not positive, -1 without a loaded sample. chokeTail: the choke fade in
    // progress, which goes on over the cut hit's tail (null: the tail is not choked).
    int startVoice (const juce::AudioSourceChannelInfo& info, const PlannedHit& hit, bool fadeIn,
                    const ChokeFade* chokeTail = nullptr);

    // A hit of another track of this one's choke group at `time` (transport samples):
    // this track's sound fades out from there. Audio thread.
    void chokeAt (int64_t time) noexcept;

    // The group that holds step idx, as the renderer plays it. Joins that do not hold
    // idx, or reach past the last step, count as a single step.
    void groupOf (int idx, int& first, int& last) const noexcept;

    // The range the renderer plays: the stored range brought inside the grid, with an
    // end that is never before the start.
    BWTrackRange playableRange() const noexcept;
    int lastGridStep() const noexcept { return tripletGrid() ? 23 : 31; }
    virtual bool tripletGrid() const noexcept { return isTripletLength (quantization); }

    // Delay in samples for the given rate, in the integer arithmetic the stored
    // files and the views rely on.
    static int32_t delayToSamples (int32_t delayMs, double sampleRate) noexcept;

    // Sample helpers used by the renderer; all take the sample's own lock.
    bool sampleLoaded() const;
    // Whether the hit's sound goes on: its voice has output still to give.
    bool sampleSounding() const;
    void stopVoice();

    void prepareFilter (double sampleRate, int blockSize);
    void processFilter (juce::AudioBuffer<float>& buffer);

    // Fades out the other tracks of this track's choke group from block position pos.
    virtual void chokeOtherTracks (int /*pos*/) {}
    uint8_t getChokeGroup() const noexcept { return chokeGroup; }
    virtual uint8_t midiChannelIndex() const { return 0; }

    BWPlayhead* playhead = nullptr;
    BWSampleBase* sample = nullptr;
    // The step engine's place, written by the render under the track lock; the
    // sequencer's playing highlight reads it without the lock.
    bool isStarted() const noexcept { return started; }
    uint8_t getCurrentStep() const noexcept { return currentStep; }
    // Whether the render leaves a lane's values out (the density and pan lanes only).
    bool isBypassed (BWSequencerMode lane) const noexcept
    {
        return lane == BWSequencerMode_Density ? bypassDensity : lane == BWSequencerMode_Pan && bypassPan;
    }
    // The filter's settings as set (the cutoff before the render clamps it to the rate).
    float getFilterFrequency() const noexcept { return filter.frequency; }
    float getFilterResonance() const noexcept { return filter.resonance; }
    BWFilterType getFilterType() const noexcept { return filter.type; }
    bool isFilterActive() const noexcept { return filter.active; }

    // The settings the views show. The atomic ones are whole values that host
    // automation and MIDI commands write in the audio callback (under the track's
    // lock) and that the views read without it.
    float getVolume() const noexcept { return volume; }
    int8_t getPan() const noexcept { return pan; }
    double getShuffle() const noexcept { return shuffle; }
    int32_t getDelay() const noexcept { return delay; }
    int32_t getTune() const noexcept { return tune; }
    // The stored quantisation; a value past the last note length only from a damaged state.
    uint8_t getQuantization() const noexcept { return quantization; }
    bool isTripletMode() const noexcept { return tripletMode; }
    // What the renderer derives from them: the share of a step pair its first step
    // takes, and the delay in samples at the transport's rate.
    double getShuffleSplit() const noexcept { return shuffleSplit; }
    // Which steps are on (step s at bit s), read without the track's lock: the members
    // of a linear group read each other's while they hold their own.
    uint32_t activeStepBits() const noexcept
    {
        uint32_t bits = 0;
        for (size_t s = 0; s < (size_t) numSteps; ++s)
            if (steps[s].active != 0)
                bits |= 1u << s;
        return bits;
    }
    int32_t getDelaySamples() const noexcept { return delaySamples; }

    // What the block just rendered tells the noise samplers' gate: whether the sound
    // went on from the block before, and where the first hit starts and the sound
    // first stops (block positions, -1 none). Audio thread, after the render.
    struct BlockEvents
    {
        bool soundingAtStart = false;
        int32_t firstHit = -1;
        int32_t firstEnd = -1;
    };
    BlockEvents lastBlockEvents() const noexcept
    {
        return { render.soundingAtBlockStart, render.firstHitPosition, render.firstEndPosition };
    }

    // The renderer's defences are tested with values that no operation or load lets
    // through; such a test places them through this one door.
    friend struct BWTrackDamage;
    // A view's test or benchmark draws a playing step with no blocks running; it places
    // the step engine's place through this door.
    friend struct BWTrackPlayingStep;

protected:
    // A host's state load sets it on its thread while the settings view reads it.
    zib::RelaxedAtomic<uint8_t> chokeGroup { 0 };

    // Changed by the track's filter setters; the render reads it.
    FilterStage filter;
    // The preview hit asked for (setPreviewed), planned by the next block.
    uint8_t previewPitch = 60;
    float previewVolume = 1.0f;

    zib::RelaxedAtomic<bool> started { false };
    zib::RelaxedAtomic<uint8_t> currentStep { 0 };
    // Set by BWTrack::setBypass, read by the render.
    bool bypassDensity = false;
    bool bypassPan = false;

    // The pattern, changed and read under the track's lock (BWTrack::getStep and
    // getPattern give copies).
    Pattern steps = defaultPattern();
    // The settings behind the getters above; the range and the divisions are changed
    // and read under the track's lock.
    BWTrackRange range;
    zib::RelaxedAtomic<uint8_t> quantization { BWNoteLength_1_16 };
    zib::RelaxedAtomic<double> shuffle { 0.0 };
    zib::RelaxedAtomic<float> volume { 0.9f };
    zib::RelaxedAtomic<int8_t> pan { 0 };
    double shuffleSplit = 0.5;
    zib::RelaxedAtomic<int32_t> delay { 0 };
    int32_t delaySamples = 0;
    zib::RelaxedAtomic<int32_t> tune { 0 };
    zib::RelaxedAtomic<bool> tripletMode { false };
    uint8_t beatDivisions[16] { 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3 };

    // What only the render works with: the voice, the step engine's phases, the fades,
    // the declick tail and the note left sounding. Written and read by the block under
    // the track's lock; a reset, a stop or a new preparation clears parts of it under
    // the same lock. Nothing outside the track and its renderers reaches it.
    struct RenderState
    {
        std::unique_ptr<BWAudioSource> voice;
        int32_t blockSize = 0;
        ChokeFade chokeFade;
        double lastGroupPhase = 0.0;
        double lastStepPhase = 0.0;
        uint64_t lastStepNumber = 0;
        uint8_t groupSubStep = 0;
        juce::AudioBuffer<float> declickBuffer;
        int64_t declickPosition = 16;
        juce::SmoothedValue<float> muteGain { 1.0f };
        bool previewing = false;
        bool noteOffPending = false;
        juce::MidiMessage lastNoteOn;
        int64_t samplesSinceStart = 0;
        int32_t firstHitPosition = -1;
        int32_t firstEndPosition = -1;
        bool soundingAtBlockStart = false;
        int16_t stepOffset = 0;
    };
    RenderState render;

    // Buffer positions collected while a block renders: where the first hit starts and
    // where the sample first stops sounding; -1 means none.
    struct BlockResults
    {
        int firstHit = -1;
        int firstEnd = -1;
        int cap = 0;

        void offerHit (int p) noexcept
        {
            p = std::min (p, cap);
            if (firstHit < 0 || p < firstHit)
                firstHit = p;
        }
        void offerEnd (int p) noexcept
        {
            p = std::min (p, cap);
            if (firstEnd < 0 || p < firstEnd)
                firstEnd = p;
        }
    };

    // A block goes in two passes. The plan runs the step engine: it sends the notes,
    // lists the hits and tells the other tracks of the choke group where they are
    // choked. The render then plays the hits, the cross-fades and the choke fades at
    // their samples. A renderer that plans every track before it renders any lets a
    // choke start at its hit's sample whichever track renders first.
    //
    // Starts the plan of a block: the hits and choke reset of the previous one go.
    void beginPlan (const juce::AudioSourceChannelInfo& info);
    // Whether the plan in hand was made for this block.
    bool planMatches (const juce::AudioSourceChannelInfo& info) const noexcept;
    // The step engine over the block, the pattern placed at `position` (samples).
    void renderSteps (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut, int64_t position);
    void planPreviewHit();

    // Notes what sounds and builds a voice for a newly loaded file; false when there
    // is nothing to render.
    bool beginBlock (const juce::AudioSourceChannelInfo& info, BlockResults& results);
    // The voice over the block: the hit already sounding, the end of a cross-fade left
    // by the previous block, the planned hits and the choke fades, each at its sample.
    // The plan is used up.
    void playPlan (const juce::AudioSourceChannelInfo& info, BlockResults& results);
    void muteFade (const juce::AudioSourceChannelInfo& info, BlockResults& results);
    // Filter (unless skipped), the effect chain with its noise samplers gated by the
    // block's first hit and end, then the block results.
    void finishBlock (juce::AudioBuffer<float>& buffer, BWAudioProcessorGraph* chain, juce::MidiBuffer& emptyMidi,
                      bool runFilter, BlockResults& results);
    void sendNoteOff (juce::MidiBuffer& midiOut, int pos);
    // A new pass over the range has begun.
    virtual void cycleStarted() {}
    // Chokes every track in `tracks` that shares this one's group, at block position pos.
    template <typename Tracks>
    void chokeAmong (const Tracks& tracks, int pos)
    {
        const int64_t time = planPosition + pos;
        for (auto* other : tracks)
            if (other != nullptr && other != this && other->chokeGroup == chokeGroup && other->sampleLoaded())
                other->chokeAt (time);
    }

    // False for a renderer that sends no notes.
    bool producesMidi = true;
    // Step numbers (counted from the pattern start) at or beyond this start no hit.
    int64_t hitStepLimit = INT64_MAX;

    void createVoice();
    // What the renderer reads of its sample, under one hold of the sample's lock.
    struct SampleState
    {
        bool loaded = false, prepared = false, playing = false;
        int64_t played = 0;
        int64_t rangeLength = 0; // the play range in file samples
        double fileRate = 44100.0;
    };
    SampleState sampleState() const;
    // Output samples until the sound of the hit playing stops (0: none sounds); exact
    // up to `horizon`. The state is the sample's as the voice left it.
    int64_t soundLeft (const SampleState&, int64_t horizon) const;
    int64_t soundLeft (int64_t horizon) const { return soundLeft (sampleState(), horizon); }
    // Sizes the plan's storage for blocks of `samples`.
    void reservePlan (int samples);

    // The plan of the block in hand.
    std::vector<PlannedHit> plannedHits;
    // The first group start since the transport started (a choke fade from before it
    // is dropped there); -1 none.
    int chokeResetOffset = -1;
    bool planInHand = false;
    int planStart = 0, planLength = 0;
    int64_t planPosition = 0;
    // Chokes from other tracks, in transport samples, until the render uses them.
    static constexpr int maxChokes = 256;
    std::array<int64_t, maxChokes> chokeTimes {};
    int numChokes = 0;
    double outputSampleRate() const noexcept { return playhead != nullptr ? playhead->sampleRate : 44100.0; }

private:
    // Where one output sample falls in the pattern: x in step pairs, the fraction f
    // within the pair, the start s and length L of its half, and the step number.
    struct StepPoint
    {
        double x = 0.0, f = 0.0, s = 0.0, L = 1.0;
        int64_t number = 0;
    };
    StepPoint stepAt (int64_t position, int pos, double pairLength) const noexcept;

    // Phase within the group of the sample at p, in a group of g steps.
    double groupPhaseAt (const StepPoint& p, int g) const noexcept
    {
        return (p.f - p.s) / ((double) g * p.L) + (double) render.groupSubStep / (double) g;
    }

    // What the last evaluated sample leaves for the samples after it. A quiet step has
    // no density, triplet or flam hits: up to the next step number the samples only
    // move the phases. A busy step hits again where the group phase passes a multiple
    // of hitInterval, or flamPoint within one.
    enum class StepKind : uint8_t
    {
        unknown,
        quiet,
        busy
    };
    StepKind stepKind = StepKind::unknown;
    int stepGroupSize = 1;
    double hitInterval = 1.0, flamPoint = 0.0;

    // The spacing of a step's extra hits and where its flam lands within one.
    struct HitTiming
    {
        double interval, flamPoint;
    };
    HitTiming hitTiming (int density, bool tripletBeat, int flam, int q) const noexcept;

    void stepEngine (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut, int i, int64_t position);
    // Skips the samples from `from` on that would do nothing but move the phases;
    // returns the first one that has to be evaluated (or the block's end).
    int nextStepEvent (const juce::AudioSourceChannelInfo& info, int64_t position, int from);
    void groupStart (juce::MidiBuffer& midiOut, int i, int pos, int idx, double groupPhase, double partLength,
                     bool sounds);
    void planHit (int offset, uint8_t volumeShift, bool record, bool groupStart);
    // Renders one planned hit over the tail of the one it cuts; the voice's output is
    // in the buffer up to the hit. Returns where the new sound stops (block position).
    int playHit (const juce::AudioSourceChannelInfo& info, const PlannedHit& hit, bool cutsChokeFade, int soundEnd,
                 BlockResults& results);
    void sendNoteOn (juce::MidiBuffer& midiOut, int pos, uint8_t volumeShift);

    JUCE_DECLARE_NON_COPYABLE (BWTrackBase)
};
