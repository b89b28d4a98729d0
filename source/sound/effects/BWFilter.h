#pragma once

#include "sound/BWProcessorBase.h"
#include "sound/effects/BWEffectParameters.h"

#include <cmath>

// JUCE's state-variable filter (topology-preserving transform), the same arithmetic
// in the same order, so the same output bit for bit; a block runs both channels side
// by side, each waiting only on its own recursion, with the type chosen once.
class BWStateVariableFilter
{
public:
    using Type = juce::dsp::StateVariableTPTFilterType;

    BWStateVariableFilter() { update(); }

    void setType (Type t) noexcept { type = t; }
    void setCutoffFrequency (float hz) noexcept;
    void setResonance (float r) noexcept;
    Type getType() const noexcept { return type; }
    float getCutoffFrequency() const noexcept { return cutoffFrequency; }
    float getResonance() const noexcept { return resonance; }

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    void reset() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;
    // Both memories of every channel below the level.
    bool isQuiet (float level) const noexcept
    {
        for (int c = 0; c < numChannels && c < maxChannels; ++c)
            if (! (std::abs (s1[c]) < level && std::abs (s2[c]) < level))
                return false;
        return true;
    }

private:
    static constexpr int maxChannels = 8;

    void update() noexcept;
    template <Type filterType, int numChannels>
    void run (float* const* x, int first, int n) noexcept;

    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    float s1[maxChannels] {}, s2[maxChannels] {};
    int numChannels = 2;
    double sampleRate = 44100.0;
    Type type = Type::lowpass;
    float cutoffFrequency = 1000.0f, resonance = (float) (1.0 / std::sqrt (2.0));
};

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
    bool isQuiet() const noexcept override
    {
        return ! cutoff.isSmoothing() && ! resonance.isSmoothing() && filter.isQuiet (quietLevel);
    }

    // What the filter ran at in its last block.
    float getCurrentCutoff() const noexcept { return filter.getCutoffFrequency(); }
    float getCurrentResonance() const noexcept { return filter.getResonance(); }
    juce::dsp::StateVariableTPTFilterType getCurrentType() const noexcept { return filter.getType(); }

    // Highest cutoff the filter runs at, safely below Nyquist.
    static float maximumCutoff (double sampleRate) noexcept { return (float) (sampleRate * 0.49); }

private:
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    BWStateVariableFilter filter;
    juce::CriticalSection filterLock;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoff { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> resonance { 0.0f };
    bwfx::Shared<int> typeTarget { 0 };
    bwfx::Shared<float> cutoffTarget { defaultCutoff };
    bwfx::Shared<float> resonanceTarget { defaultResonance };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWFilter)
};
