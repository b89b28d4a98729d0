#pragma once

#include "sound/BWProcessorBase.h"
#include "sound/effects/BWEffectParameters.h"

// Type 1: JUCE's reverb with four room presets, fully wet, blended by the dry/wet stage.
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

    // Room size and damping of a preset; its low byte selects it.
    static juce::Reverb::Parameters presetParameters (int preset);

    // For tests and views: what the message thread last asked for.
    int getPreset() const noexcept { return preset.get(); }

private:
    juce::Reverb reverb;
    juce::Reverb::Parameters parameters;
    bwfx::Shared<int> preset { 0 };
    int appliedPreset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWReverb)
};
