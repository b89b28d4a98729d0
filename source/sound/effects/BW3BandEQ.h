#pragma once

#include "sound/BWProcessorBase.h"
#include "sound/effects/BWEffectParameters.h"

// Type 3: three peak filters (high, middle, low band) with gains and centre
// frequencies that glide linearly over 50 ms, one coefficient set per band per block.
class BW3BandEQ : public BWProcessorBase
{
public:
    static constexpr int effectType = 3;
    static constexpr float quality = 1.0f;
    static constexpr float gainLimit = 15.848932f; // 24 dB

    enum class Band : uint8_t
    {
        high = 0,
        middle = 1,
        low = 2
    };

    BW3BandEQ();

    BWEffectType getEffectType() const override;
    void setParameter (const juce::XmlElement& slot) override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;
    bool isQuiet() const noexcept override;

    // The gain and frequency a band's coefficients were last computed for (after clamping).
    float getAppliedGain (Band b) const noexcept { return bands[(size_t) b].appliedGain; }
    float getAppliedFrequency (Band b) const noexcept { return bands[(size_t) b].appliedFrequency; }

    // Highest centre frequency the EQ uses: 20 kHz, or just below Nyquist at low rates.
    static float maximumFrequency (double sampleRate) noexcept
    {
        return (float) juce::jmin (20000.0, sampleRate * 0.49);
    }

private:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    static constexpr int maxChannels = 8;

    struct BandState
    {
        // JUCE's second-order filter per channel (transposed direct form II), kept here
        // so that the three bands and both channels run side by side.
        Coefficients::Ptr coefficients;
        float state[maxChannels][2] {};
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain { 0.0f }, frequency { 0.0f };
        bwfx::Shared<float> gainTarget { 1.0f }, frequencyTarget { 1000.0f };
        float appliedGain = 1.0f, appliedFrequency = 1000.0f;
        // The coefficients hold those of the applied gain and frequency.
        bool computed = false;
    };

    BandState& stateOf (Band b) noexcept { return bands[(size_t) b]; }
    void updateBand (BandState& band, int numSamples);
    // Every band at 0 dB, not gliding, and its state on every channel 20 dB below the
    // quiet level.
    bool isPassingThrough (int numChannels) const noexcept;
    template <int numChannels>
    void runBands (float* const* channels, int firstChannel, int numSamples) noexcept;

    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    std::array<BandState, 3> bands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BW3BandEQ)
};
