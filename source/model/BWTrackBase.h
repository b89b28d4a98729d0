#pragma once

#include <JuceHeader.h>

#include "model/BWPlayhead.h"
#include "model/BWTrackTypes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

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
        BWFilterType type = BWFilterType_LowPass;
        float frequency = 150.0f;
        float resonance = 1.0f;
        bool active = false;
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

    // Starts one hit at block position offset. Returns the output samples until the
    // hit's range ends, 0 for a ratio that is not positive, -1 without a loaded sample.
    // chokeFadeFrom: the block offset from which the choke fade in progress goes on
    // over the cut hit's tail (-1: the tail is not choked).
    int startVoice (const juce::AudioSourceChannelInfo& info, int offset, uint8_t volumeShift,
                    bool preview, uint8_t previewPitch, float previewVolume, bool fadeIn, int chokeFadeFrom = -1);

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
    bool sampleSounding() const;
    void stopVoice();

    void prepareFilter (double sampleRate, int blockSize);
    void processFilter (juce::AudioBuffer<float>& buffer);

    // Fades out the other tracks of this track's choke group.
    virtual void chokeOtherTracks() {}
    virtual uint8_t midiChannelIndex() const { return 0; }

    BWPlayhead* playhead = nullptr;
    BWSampleBase* sample = nullptr;
    std::unique_ptr<BWAudioSource> voice;
    bool started = false;
    int32_t blockSize = 0;
    juce::SmoothedValue<float> chokeGain { 1.0f };
    Pattern steps = defaultPattern();
    BWTrackRange range;
    uint8_t quantization = BWNoteLength_1_16;
    double shuffle = 0.0;
    float volume = 0.9f;
    int8_t pan = 0;
    double shuffleSplit = 0.5;
    int32_t delay = 0;
    int32_t delaySamples = 0;
    int32_t tune = 0;
    uint8_t currentStep = 0;
    double lastGroupPhase = 0.0;
    double lastStepPhase = 0.0;
    uint64_t lastStepNumber = 0;
    uint8_t groupSubStep = 0;
    uint8_t chokeGroup = 0;
    bool bypassDensity = false;
    bool bypassPan = false;
    juce::AudioBuffer<float> declickBuffer;
    int64_t declickPosition = 16;
    FilterStage filter;
    juce::SmoothedValue<float> muteGain { 1.0f };
    bool previewing = false;
    uint8_t previewPitch = 60;
    float previewVolume = 1.0f;
    bool noteOffPending = false;
    juce::MidiMessage lastNoteOn;
    int64_t samplesSinceStart = 0;
    int32_t firstHitPosition = -1;
    int32_t firstEndPosition = -1;
    bool soundingAtBlockStart = false;
    int16_t stepOffset = 0;
    bool tripletMode = false;
    uint8_t beatDivisions[16] { 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3 };

protected:
    // Buffer positions collected while a block renders: where the first hit starts and
    // where the sample first stops sounding; -1 means none.
    struct BlockResults
    {
        int firstHit = -1;
        int firstEnd = -1;
        int cap = 0;
        // Block position of the first hit of this track that cuts a choke fade; -1 none.
        int chokeResetAt = -1;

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

    // The parts of one block, in the order a renderer runs them.
    // Notes what sounds, builds a voice for a newly loaded file, renders the hit
    // already sounding and finishes a cross-fade; false when there is nothing to render.
    bool beginBlock (const juce::AudioSourceChannelInfo& info, BlockResults& results);
    // The step engine over the block, the pattern placed at `position` (samples).
    void renderSteps (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut, int64_t position,
                      BlockResults& results);
    void mutedAndChokeFades (const juce::AudioSourceChannelInfo& info, BlockResults& results);
    // Filter (unless skipped), the effect chain with its noise samplers gated by the
    // block's first hit and end, then the block results.
    void finishBlock (juce::AudioBuffer<float>& buffer, BWAudioProcessorGraph* chain, juce::MidiBuffer& emptyMidi,
                      bool runFilter, BlockResults& results);
    void hit (const juce::AudioSourceChannelInfo& info, int offset, uint8_t volumeShift, bool preview, bool record,
              BlockResults& results, bool cutsChokeFade = false);
    void sendNoteOff (juce::MidiBuffer& midiOut, int pos);
    // A new pass over the range has begun.
    virtual void cycleStarted() {}
    // Sets the choke fade of every track in `tracks` that shares this one's group.
    template <typename Tracks>
    void chokeAmong (const Tracks& tracks)
    {
        for (auto* other : tracks)
        {
            if (other == nullptr || other == this || other->chokeGroup != chokeGroup)
                continue;
            if (! other->sampleLoaded() || other->chokeGain.getTargetValue() == 0.0f)
                continue;
            other->chokeGain.setTargetValue (0.0f);
        }
    }

    // False for a renderer that sends no notes.
    bool producesMidi = true;
    // Step numbers (counted from the pattern start) at or beyond this start no hit.
    int64_t hitStepLimit = INT64_MAX;

    void createVoice();
    int64_t sampleRangeLength() const;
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

    // Set by the last evaluated sample: its step has no density, triplet or flam hits,
    // so the samples up to the next step number only move the phases.
    bool quietStep = false;
    int quietGroupSize = 1;

    void stepEngine (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut, int i, int64_t position,
                     BlockResults& results);
    void groupStart (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut, int i, int pos, int idx,
                     double groupPhase, double partLength, bool sounds, BlockResults& results);
    void sendNoteOn (juce::MidiBuffer& midiOut, int pos, uint8_t volumeShift);

    JUCE_DECLARE_NON_COPYABLE (BWTrackBase)
};
