#pragma once

#include "sound/BWProcessorBase.h"
#include "sound/effects/BWEffectParameters.h"
#include "sound/effects/BWVectors.h"

#include <atomic>

// Thresholds are stored as linear gains and handed over in decibels, never below -100 dB.
float thresholdToDecibels (float gain) noexcept;

// A hard-knee compressor as JUCE's: a peak envelope (the same recursion, bit for
// bit), then (envelope / threshold) to the power 1 / ratio - 1 above the threshold.
// The envelope runs sample by sample; the power is then taken for a run of samples
// at once by vector arithmetic instead of powf per sample, and stays within 2e-6
// of powf's gain, relative to it.
class BWCompressorStage
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void setThreshold (float dB);
    void setRatio (float newRatio);
    void setAttack (float ms);
    void setRelease (float ms);
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;
    // first.process (block), then second.process (block), with the same values: the
    // two stages' serial envelopes advance side by side. Both have the same channels.
    static void processInSeries (BWCompressorStage& first, BWCompressorStage& second,
                                 const juce::dsp::AudioBlock<float>& block) noexcept;
    // Every envelope below the level.
    bool isQuiet (float level) const noexcept;

    // Replaces each envelope value by its gain: 1 below the threshold, otherwise
    // (envelope * thresholdInverse) to the power `exponent` (-1 <= exponent <= 0).
    // `n` is rounded up to a whole number of vectors (`vectorSize`): the array
    // must hold that many values. It uses vectors up to `widest` bits (the same
    // values at every width).
    static constexpr int vectorSize = 16;
    static void gainsInPlace (float* envelope, int n, float threshold, float thresholdInverse, float exponent,
                              BWVectorWidth widest = BWVectorWidth::bits512) noexcept;

private:
    struct Run;
    void update();
    float timeConstant (float ms) const noexcept;

    static constexpr int maxChannels = 8;
    float envelope[maxChannels] {};
    double expFactor = -0.142;
    int numChannels = 2;
    float thresholddB = 0.0f, ratio = 1.0f, attackTime = 1.0f, releaseTime = 100.0f;
    float threshold = 1.0f, thresholdInverse = 1.0f, exponent = 0.0f, attackCte = 0.0f, releaseCte = 0.0f;
};

// JUCE's two-stage limiter built from the stage above.
class BWLimiterStage
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void setThreshold (float dB);
    void setRelease (float ms);
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;
    bool isQuiet (float level) const noexcept
    {
        return first.isQuiet (level) && second.isQuiet (level) && ! outputVolume.isSmoothing();
    }

private:
    void update();

    BWCompressorStage first, second;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputVolume;
    double sampleRate = 44100.0;
    float thresholddB = -10.0f, releaseTime = 100.0f;
};

// Type 9: compressor; measures the block peaks for the gain-reduction meter.
class BWCompressor : public BWProcessorBase
{
public:
    static constexpr int effectType = 9;

    BWCompressor();

    BWEffectType getEffectType() const override;
    void setParameter (const juce::XmlElement& slot) override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;
    bool isQuiet() const noexcept override { return dryWetSettled() && compressor.isQuiet (quietLevel); }

    // Peaks of the last block per channel (0 and 1): before compression and right
    // after it, before the dry signal is mixed back. Written by the audio thread,
    // read by the meter without a lock.
    float getInputPeak (int channel) const noexcept
    {
        return inputPeaks[(size_t) channel & 1].load (std::memory_order_relaxed);
    }
    float getOutputPeak (int channel) const noexcept
    {
        return outputPeaks[(size_t) channel & 1].load (std::memory_order_relaxed);
    }

private:
    void applyParameters (bool force) noexcept;

    std::array<std::atomic<float>, 2> inputPeaks {}, outputPeaks {};
    BWCompressorStage compressor;
    bwfx::Shared<float> threshold { 0.2238721f }, ratio { 2.0f }, attack { 2.0f }, release { 300.0f };
    float applied[4] { -1.0f, -1.0f, -1.0f, -1.0f };
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWCompressor)
};

// Type 10: limiter, optionally taking its make-up gain back.
class BWLimiter : public BWProcessorBase
{
public:
    static constexpr int effectType = 10;

    BWLimiter();

    BWEffectType getEffectType() const override;
    void setParameter (const juce::XmlElement& slot) override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;
    bool isQuiet() const noexcept override
    {
        return dryWetSettled() && limiter.isQuiet (quietLevel) && ! thresholdGain.isSmoothing();
    }

    bool getCompensateGain() const noexcept { return compensateGain.get(); }

    // The gain that takes the make-up back: 0 at -100 dB, otherwise the threshold itself.
    static float thresholdGainFor (float thresholdGain) noexcept;

private:
    void applyParameters (bool force) noexcept;

    BWLimiterStage limiter;
    juce::dsp::Gain<float> thresholdGain;
    bwfx::Shared<bool> compensateGain { true };
    bwfx::Shared<float> threshold { 1.0f }, release { 100.0f };
    float applied[2] { -1.0f, -1.0f };
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWLimiter)
};
