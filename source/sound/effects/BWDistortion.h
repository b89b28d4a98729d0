#pragma once

#include "sound/BWProcessorBase.h"
#include "sound/effects/BWEffectParameters.h"
#include "sound/effects/BWVectors.h"

#include <cstdint>

// Type 5: a sine-curve saturator with level compensation and a small dither.
class BWDistortion : public BWProcessorBase
{
public:
    static constexpr int effectType = 5;
    static constexpr float defaultDrive = 0.7f;

    // The per-sample shaper. Everything it keeps (the denormal-guard counters,
    // the dither generator and the last dither values) belongs to one instance.
    struct Shaper
    {
        double sampleRate = 44100.0;
        float drive = 0.0f; // A
        float outputLevel = 1.0f; // C
        double lastDither[2] {};
        std::int32_t counter[2] {};
        juce::Random ditherRandom;

        // What the drive fixes for a block: the number of sine rounds, the blend
        // of the last curve and whether that curve is a sine or 1 - cos.
        struct Curve
        {
            int rounds = 0;
            double blend = 0.0;
            bool sineCurve = false;
        };

        Shaper();
        void setDrive (float a) noexcept;
        float process (float x, int channel) noexcept;
        // The same as process() on each sample in turn, faster. It uses vectors up to
        // `widest` bits (the same values at every width).
        void processBlock (float* samples, int numSamples, int channel,
                           BWVectorWidth widest = BWVectorWidth::bits512) noexcept;
        // Output level and dither of a shaped sample.
        float finish (double shaped, int channel) noexcept;

        // The curve for a drive, and the shaped value of one sample (steps 3 to 5):
        // the sines come from a polynomial whose error stays near 1e-11.
        static Curve curveFor (float drive) noexcept;
        static double shape (double x, const Curve& curve) noexcept;
        static double sine (double quarterTurnFraction) noexcept; // sin (t * pi / 2) on 0..1
        static double cosine (double quarterTurnFraction) noexcept;

        Curve curve;

        // The tiny stand-in for a denormal input, from the channel's counter.
        static double denormalReplacement (std::int32_t& counter) noexcept;
    };

    BWDistortion();

    BWEffectType getEffectType() const override;
    void setParameter (const juce::XmlElement& slot) override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

    const Shaper& getShaper() const noexcept { return shaper; }
    // Renders that must repeat exactly (the golden renders) fix the dither's generator.
    void seedDither (juce::int64 seed) noexcept { shaper.ditherRandom.setSeed (seed); }

private:
    Shaper shaper;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> drive { 0.0f };
    bwfx::Shared<float> driveTarget { defaultDrive };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWDistortion)
};
