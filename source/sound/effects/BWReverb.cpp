#include "sound/effects/BWReverb.h"

#include "foundation/BWEffectIds.h"

namespace ids = effectParameterIds;

BWReverb::BWReverb()
{
    setWetProportion (0.1f);
    parameters = presetParameters (0);
    reverb.setParameters (parameters);
}

BWEffectType BWReverb::getEffectType() const { return (BWEffectType) effectType; }

juce::Reverb::Parameters BWReverb::presetParameters (int presetIndex)
{
    juce::Reverb::Parameters p;
    switch (presetIndex & 0xff)
    {
        case 0:  p.roomSize = 0.25f; p.damping = 0.5f;  break;
        case 1:  p.roomSize = 0.55f; p.damping = 0.5f;  break;
        case 2:  p.roomSize = 0.75f; p.damping = 0.65f; break;
        case 3:  p.roomSize = 0.95f; p.damping = 0.65f; break;
        default: p.roomSize = 0.5f;  p.damping = 0.5f;  break;
    }
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    return p;
}

void BWReverb::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    const juce::ScopedLock sl (effectLock);
    preset.set (bwfx::toInt (readUnclampedParameter (slot, ids::reverb::presetSelected)));
    setWetProportion (readParameter (slot, ids::dryWet));
}

void BWReverb::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    reverb.setSampleRate (sampleRate);
    prepareDryWet (sampleRate, maximumBlockSize);
    appliedPreset = preset.get();
    parameters = presetParameters (appliedPreset);
    reverb.setParameters (parameters);
}

void BWReverb::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // A preset change only moves room size and damping; the tail carries on.
    if (const auto p = preset.get(); p != appliedPreset)
    {
        appliedPreset = p;
        parameters = presetParameters (p);
        reverb.setParameters (parameters);
    }

    juce::dsp::AudioBlock<float> block (buffer);
    pushDrySamples (buffer);

    const auto n = buffer.getNumSamples();
    if (buffer.getNumChannels() == 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), n);
    else if (buffer.getNumChannels() == 1)
        reverb.processMono (buffer.getWritePointer (0), n);

    mixWetSamples (buffer);
}

void BWReverb::reset()
{
    reverb.reset();
    dryWet.reset();
}
