#pragma once

#include "sound/BWProcessorBase.h"
#include "sound/effects/BWEffectParameters.h"

#include <algorithm>
#include <vector>

// JUCE's reverb (eight combs and four all-passes per channel, smoothed gains), the
// same arithmetic in the same order, so the output is the same bit for bit. The
// delay lines step their positions by comparison instead of a division per filter
// and sample, and stereo blocks whose gains stand still run eight samples at a time
// in vectors where the processor has AVX2.
class BWReverbCore
{
public:
    BWReverbCore();

    void setParameters (const juce::Reverb::Parameters& newParameters);
    // Sizes the delay lines (allocates: not on the audio thread) and clears them.
    void setSampleRate (double sampleRate);
    void reset();
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;
    // Without, stereo blocks keep to the sample by sample form, as on a processor
    // without AVX2 (same output). For tests; all instances.
    static void allowWideVectors (bool allowed) noexcept;
    // Every filter memory below `level` and no gain gliding.
    bool isQuiet (float level) const noexcept;

private:
    struct Line
    {
        std::vector<float> buffer;
        int index = 0;

        void setSize (int size);
        void clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }
        float* data() noexcept { return buffer.data(); }
    };
    struct Comb : Line
    {
        float last = 0.0f;
    };

    static constexpr int numCombs = 8, numAllPasses = 4, numChannels = 2;

    juce::Reverb::Parameters parameters;
    float gain = 0.015f;
    Comb comb[numChannels][numCombs];
    Line allPass[numChannels][numAllPasses];
    int shortestLine = 0;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};

// Type 1: the reverb above with four room presets, fully wet, blended by the dry/wet stage.
class BWReverb : public BWProcessorBase
{
public:
    static constexpr int effectType = 1;

    BWReverb();

    BWEffectType getEffectType() const override;
    void setParameter (const juce::XmlElement& slot) override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;
    bool isQuiet() const noexcept override;

    // Room size and damping of a preset; its low byte selects it.
    static juce::Reverb::Parameters presetParameters (int preset);

    // For tests and views: what the message thread last asked for.
    int getPreset() const noexcept { return preset.get(); }

private:
    BWReverbCore reverb;
    juce::Reverb::Parameters parameters;
    bwfx::Shared<int> preset { 0 };
    int appliedPreset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWReverb)
};
