#pragma once

#include "sound/BWProcessorBase.h"
#include "sound/effects/BWEffectParameters.h"

#include <vector>

// Type 8: adds Gaussian noise, truncates to coarse steps and holds samples.
class BWLoFi : public BWProcessorBase
{
public:
    static constexpr int effectType = 8;
    static constexpr int noCrushing = 33;

    BWLoFi();

    BWEffectType getEffectType() const override;
    void setParameter (const juce::XmlElement& slot) override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Linear gain of the added noise for a noise amount 0..1 (0 up to 1/6).
    static float noiseGain (float amount) noexcept;
    // w - fmod (w, step) for a step above 0, the same float bit for bit, faster.
    static float quantised (float w, float step) noexcept;

    float getNoiseAmount() const noexcept { return noiseAmount.get(); }
    int getStepsPerUnit() const noexcept { return stepsPerUnit.get(); }
    int getHoldFactor() const noexcept { return holdFactor.get(); }
    // Renders that must repeat exactly (the golden renders) fix the noise generator.
    void seedNoise (juce::int64 seed) noexcept { random.setSeed (seed); }

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int n);
    void fillGaussian (int n) noexcept;

    bwfx::Shared<float> noiseAmount { 0.0f };
    bwfx::Shared<int> stepsPerUnit { 32 };
    bwfx::Shared<int> holdFactor { 1 };

    // Sized for the largest block in prepareToPlay; the audio thread never resizes them.
    juce::AudioBuffer<float> workBuffer;
    std::vector<float> gaussian;
    juce::Random random; // seeded once per instance

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWLoFi)
};
