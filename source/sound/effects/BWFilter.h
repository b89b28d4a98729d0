#pragma once

#include "sound/BWProcessorBase.h"
#include "sound/effects/BWEffectParameters.h"

// Type 4: a state-variable filter (low-pass, band-pass or high-pass) whose
// cutoff glides geometrically and resonance linearly over 50 ms, one step per block.
class BWFilter : public BWProcessorBase
{
public:
    static constexpr int effectType = 4;
    static constexpr float defaultCutoff = 15000.0f;
    static constexpr float defaultResonance = 0.707f;

    BWFilter();

    BWEffectType getEffectType() const override;
    void setParameter (const juce::XmlElement& slot) override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

    // What the filter ran at in its last block.
    float getCurrentCutoff() const noexcept { return filter.getCutoffFrequency(); }
    float getCurrentResonance() const noexcept { return filter.getResonance(); }
    juce::dsp::StateVariableTPTFilterType getCurrentType() const noexcept { return filter.getType(); }

    // Highest cutoff the filter runs at, safely below Nyquist.
    static float maximumCutoff (double sampleRate) noexcept { return (float) (sampleRate * 0.49); }

private:
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    juce::dsp::StateVariableTPTFilter<float> filter;
    juce::CriticalSection filterLock;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoff { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> resonance { 0.0f };
    bwfx::Shared<int> typeTarget { 0 };
    bwfx::Shared<float> cutoffTarget { defaultCutoff };
    bwfx::Shared<float> resonanceTarget { defaultResonance };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWFilter)
};
