#include "sound/effects/BWFilter.h"

#include "foundation/BWEffectIds.h"

namespace ids = effectParameterIds;

namespace
{
juce::dsp::StateVariableTPTFilterType filterTypeFor (int type)
{
    switch (type)
    {
        case 1:  return juce::dsp::StateVariableTPTFilterType::bandpass;
        case 2:  return juce::dsp::StateVariableTPTFilterType::highpass;
        default: return juce::dsp::StateVariableTPTFilterType::lowpass; // any other value too
    }
}

// A resonance of 0 or below (an unreadable attribute) would divide by zero.
constexpr float minimumResonance = 0.01f;
constexpr float minimumCutoff = 1.0f;
}

BWFilter::BWFilter()
{
    filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
}

BWEffectType BWFilter::getEffectType() const { return (BWEffectType) effectType; }

void BWFilter::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    const juce::ScopedLock sl (filterLock);
    typeTarget.set (bwfx::toInt (readUnclampedParameter (slot, ids::filter::type)));
    // Stored values keep their meaning beyond the editor's ranges; processBlock keeps
    // only what the filter needs to stay stable (a cutoff below Nyquist, a resonance above 0).
    cutoffTarget.set (readUnclampedParameter (slot, ids::filter::frequency));
    resonanceTarget.set (readUnclampedParameter (slot, ids::filter::resonance));
}

void BWFilter::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    spec = { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) juce::jmax (1, getTotalNumOutputChannels()) };

    // Cutoff and resonance go back to their construction values until the slot
    // element is handed over again; the type stays.
    const juce::ScopedLock sl (filterLock);
    cutoffTarget.set (defaultCutoff);
    resonanceTarget.set (defaultResonance);

    const auto ramp = (int) std::floor (sampleRate * 0.05f);
    cutoff.reset (ramp);
    resonance.reset (ramp);
    cutoff.setCurrentAndTargetValue (juce::jlimit (minimumCutoff, maximumCutoff (sampleRate), defaultCutoff));
    resonance.setCurrentAndTargetValue (defaultResonance);

    filter.setType (filterTypeFor (typeTarget.get()));
    filter.prepare (spec);
    filter.setCutoffFrequency (cutoff.getCurrentValue());
    filter.setResonance (resonance.getCurrentValue());
}

void BWFilter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = buffer.getNumSamples();

    const auto c = juce::jlimit (minimumCutoff, maximumCutoff (spec.sampleRate), cutoffTarget.get());
    if (c != cutoff.getTargetValue())
        cutoff.setTargetValue (c);
    const auto r = juce::jmax (minimumResonance, resonanceTarget.get());
    if (r != resonance.getTargetValue())
        resonance.setTargetValue (r);

    filter.setType (filterTypeFor (typeTarget.get()));
    filter.setCutoffFrequency (cutoff.skip (n));
    filter.setResonance (resonance.skip (n));

    juce::dsp::AudioBlock<float> block (buffer);
    block = block.getSubsetChannelBlock (0, juce::jmin ((size_t) spec.numChannels, block.getNumChannels()));
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void BWFilter::reset()
{
    filter.reset();
}
