#pragma once

#include "sound/BWSampleBase.h"

#include <JuceHeader.h>

// A track's pitched voice: resamples the sample by the ratio (input samples per
// output sample; 1 plays the file at its own rate) and applies a voice gain and
// a balance pan. Always renders into a two-channel buffer.
//
// At a ratio of exactly 1 the samples are copied. From 0.75 up to 1 (the sound
// played slightly slower than the output rate, e.g. a 44.1 kHz file at 48 kHz) a
// four-point cubic interpolator runs in single precision; there it aliases less
// than JUCE's linear interpolation with its low-pass (tested). Elsewhere JUCE's
// resampler's arithmetic runs, written out here so that the voice knows where its
// sound ends (the same output bit for bit, tested).
class BWAudioSource : public juce::AudioSource
{
public:
    explicit BWAudioSource (juce::AudioSource* input);

    // Sizes the buffers for the highest ratio a hit can ask for, so that pitching up
    // does not grow them on the audio thread.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

    void setResamplingRatio (double samplesInPerOutputSample);
    double getResamplingRatio() const noexcept { return ratio; }
    // Forgets everything read ahead; the next block starts at the input's position.
    void flushBuffers();

    // Output samples from now until the sound stops, for an input that carries sound
    // up to `inputEnd` samples after the last flushBuffers() and silence after it.
    // Exact up to `horizon`; a value above `horizon` means later than that.
    // Near the end of the input the filtered path may read ahead to find it.
    int64_t samplesUntilSilent (int64_t inputEnd, int64_t horizon);

    static constexpr double maxPreparedRatio = 16.0;
    static constexpr double minCubicRatio = 0.75;

    float gain = 1.0f;
    float pan = 0.0f;

private:
    enum class Mode : uint8_t
    {
        copy,
        cubic,
        filtered
    };
    Mode modeFor (double r) const noexcept;
    void renderCubic (const juce::AudioSourceChannelInfo& info);

    // Counts what the resampler reads, so that the voice knows how far ahead it is.
    struct CountingInput final : juce::AudioSource
    {
        juce::AudioSource* source = nullptr;
        int64_t read = 0;
        void prepareToPlay (int block, double rate) override { source->prepareToPlay (block, rate); }
        void releaseResources() override { source->releaseResources(); }
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            source->getNextAudioBlock (info);
            read += info.numSamples;
        }
    };

    // Linear interpolation with a second-order low-pass on the input when the ratio
    // is above 1 and on the output when it is below, as JUCE's ResamplingAudioSource
    // computes it; input positions are counted from the flush.
    struct Linear
    {
        struct FilterState
        {
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
            bool settled() const noexcept { return x1 == 0.0 && x2 == 0.0 && y1 == 0.0 && y2 == 0.0; }
        };

        void prepare (int maxOutput);
        void flush() noexcept;
        void setRatio (double r) noexcept;
        void render (juce::AudioSource& input, const juce::AudioSourceChannelInfo& info);
        int64_t samplesUntilSilent (juce::AudioSource& input, int64_t inputEnd, int64_t horizon);

        double ratio = 1.0;

    private:
        double filterSample (double in, FilterState& fs) const noexcept;
        // Reads until `total` input samples since the flush are in the buffer.
        void readUpTo (juce::AudioSource& input, int64_t total);
        void grow (int size);
        // Output steps from the read position until it reaches input sample `target`.
        int64_t stepsTo (int64_t target, int64_t limit) const noexcept;

        juce::AudioBuffer<float> buffer { 2, 0 };
        int bufferPos = 0, sampsInBuffer = 0;
        double subSampleOffset = 0.0;
        double coefficients[6] {};
        double coefficientsRatio = 0.0;
        FilterState states[2];
        int64_t consumed = 0; // input samples the read position has passed
        int64_t lastSound = -1; // the last input sample the pre-filter left non-zero
    };

    juce::AudioSource* input = nullptr;
    CountingInput counted;
    Linear filtered;
    double ratio = 1.0;

    // The cubic interpolator's input: history[0] is the sample before the current
    // one, history[1] the current one; `phase` is the fraction past it.
    juce::AudioBuffer<float> history;
    int available = 0; // samples in history, counted from index 0
    double phase = 0.0;
    // Input samples shifted out of history since the flush: history[1] holds input
    // sample `dropped` (history[0] the one before it).
    int64_t dropped = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWAudioSource)
};
