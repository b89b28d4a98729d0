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
    void writeChorusMemory();

    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    juce::dsp::Chorus<float> chorus;
    bwfx::Shared<float> rate { 1.0f }, depth { 0.7f };
    float appliedRate = -1.0f, appliedDepth = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWChorus)
};

// JUCE's phaser (oscillator every fourth sample, six first-order all-pass stages,
// feedback, its own mix), except that the all-pass coefficient is worked out once
// per update for every stage and both channels instead of once per stage and
// channel (a tan per four samples rather than twelve), and that each stage is
// written in a form with a shorter chain of operations from input to output. The
// output stays within -100 dB of JUCE's.
class BWPhaserCore
{
public:
    BWPhaserCore();

    void setRate (float hz);
    void setDepth (float depth);
    void setCentreFrequency (float hz);
    void setFeedback (float feedback);
    void setMix (float mix);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (juce::dsp::AudioBlock<float> block) noexcept;

private:
    static constexpr int numStages = 6;
    static constexpr int maxUpdateCounter = 4;
    static constexpr int maxChannels = 2;

    void update();
    float coefficientFor (float cutoff) const noexcept;
    template <int numChannels>
    void allPassStages (float* const* samples, int numSamples, float startCoefficient, const float* coefficient,
                        int numSamplesDown) noexcept;
    float topFrequency() const noexcept;

    juce::dsp::Oscillator<float> osc;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> oscVolume;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedbackVolume[maxChannels];
    juce::dsp::DryWetMixer<float> dryWet;
    juce::AudioBuffer<float> bufferFrequency, bufferCoefficient;
    float state[numStages][maxChannels] {};
    float lastOutput[maxChannels] {};
    float cutoff = 1000.0f;
    float normCentreFrequency = 0.5f;
    double sampleRate = 44100.0;
    int updateCounter = 0;
    int mixRampLeft = 0; // samples until the mixer's gains settle
    float rate = 1.0f, depth = 0.5f, feedback = 0.0f, mix = 0.5f, centreFrequency = 1300.0f;
};

// Type 7: the phaser above, blended by the dry/wet stage.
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
    BWPhaserCore phaser;
    bwfx::Shared<float> rate { 0.1f }, depth { 0.7f }, frequency { 500.0f }, feedback { 0.7f }, mix { 1.0f };
    Values applied;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWPhaser)
};
