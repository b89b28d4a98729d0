#pragma once

#include "sound/BWProcessorBase.h"
#include "sound/effects/BWEffectParameters.h"

// Type 6: JUCE's chorus, fully wet, blended by the dry/wet stage.
class BWChorus : public BWProcessorBase
{
public:
    static constexpr int effectType = 6;

    BWChorus();

    BWEffectType getEffectType() const override;
    void setParameter (const juce::XmlElement& slot) override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

    float getRate() const noexcept { return rate.get(); }
    float getDepth() const noexcept { return depth.get(); }

private:
    void applyParameters() noexcept;

    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    juce::dsp::Chorus<float> chorus;
    bwfx::Shared<float> rate { 1.0f }, depth { 0.7f };
    float appliedRate = -1.0f, appliedDepth = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWChorus)
};

// Type 7: JUCE's phaser, blended by the dry/wet stage.
class BWPhaser : public BWProcessorBase
{
public:
    static constexpr int effectType = 7;

    BWPhaser();

    BWEffectType getEffectType() const override;
    void setParameter (const juce::XmlElement& slot) override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

    // Position of a centre frequency on the phaser's logarithmic scale at a sample rate.
    static float centrePosition (float frequency, double sampleRate) noexcept;

private:
    void applyParameters (bool force) noexcept;

    struct Values
    {
        float rate = 0.1f, depth = 0.7f, frequency = 500.0f, feedback = 0.7f, mix = 1.0f;
        bool operator== (const Values&) const = default;
    };

    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    juce::dsp::Phaser<float> phaser;
    bwfx::Shared<float> rate { 0.1f }, depth { 0.7f }, frequency { 500.0f }, feedback { 0.7f }, mix { 1.0f };
    Values applied;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWPhaser)
};
