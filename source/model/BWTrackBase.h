#pragma once

#include <JuceHeader.h>

#include "model/BWPlayhead.h"
#include "model/BWTrackTypes.h"

#include <array>
#include <cstdint>
#include <memory>

class BWSampleBase;
class BWAudioSource;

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

    explicit BWTrackBase (BWPlayhead* playhead);
    virtual ~BWTrackBase();

    virtual void prepareToPlay (int samplesPerBlock);
    virtual void releaseResources();

    // Starts one hit at block position offset. Returns the output samples until the
    // hit's range ends, 0 for a ratio that is not positive, -1 without a loaded sample.
    int startVoice (const juce::AudioSourceChannelInfo& info, int offset, uint8_t volumeShift,
                    bool preview, uint8_t previewPitch, float previewVolume, bool fadeIn);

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

protected:
    void createVoice();
    int64_t sampleRangeLength() const;
    double outputSampleRate() const noexcept { return playhead != nullptr ? playhead->sampleRate : 44100.0; }

private:
    JUCE_DECLARE_NON_COPYABLE (BWTrackBase)
};
