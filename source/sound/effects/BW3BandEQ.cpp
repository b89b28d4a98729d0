#include "sound/effects/BW3BandEQ.h"

#include "foundation/BWEffectIds.h"

namespace ids = effectParameterIds;

BW3BandEQ::BW3BandEQ()
{
    const float defaults[3] = { 10000.0f, 1000.0f, 100.0f };
    for (size_t i = 0; i < bands.size(); ++i)
    {
        // Second-order coefficients from the start, so that preparing sizes the filter
        // state once and the audio thread only ever overwrites the values.
        bands[i].filter.state = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        bands[i].frequencyTarget.set (defaults[i]);
        bands[i].gainTarget.set (1.0f);
    }
}

BWEffectType BW3BandEQ::getEffectType() const { return (BWEffectType) effectType; }

void BW3BandEQ::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    bands[high].gainTarget.set (readUnclampedParameter (slot, ids::eq::highGain));
    bands[high].frequencyTarget.set (readUnclampedParameter (slot, ids::eq::frequency1));
    bands[middle].gainTarget.set (readUnclampedParameter (slot, ids::eq::midGain));
    bands[middle].frequencyTarget.set (readUnclampedParameter (slot, ids::eq::frequency2));
    bands[low].gainTarget.set (readUnclampedParameter (slot, ids::eq::lowGain));
    bands[low].frequencyTarget.set (readUnclampedParameter (slot, ids::eq::frequency3));
}

void BW3BandEQ::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    spec = { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) juce::jmax (1, getTotalNumOutputChannels()) };
    const auto ramp = (int) std::floor (sampleRate * 0.05f);

    for (auto& band : bands)
    {
        band.filter.prepare (spec);
        band.gain.reset (ramp);
        band.frequency.reset (ramp);
        // The parameters survive preparation.
        band.gain.setCurrentAndTargetValue (band.gainTarget.get());
        band.frequency.setCurrentAndTargetValue (band.frequencyTarget.get());
        band.bypassed = false;
    }
}

void BW3BandEQ::updateBand (BandState& band, int numSamples)
{
    if (const auto g = band.gainTarget.get(); g != band.gain.getTargetValue())
        band.gain.setTargetValue (g);
    if (const auto f = band.frequencyTarget.get(); f != band.frequency.getTargetValue())
        band.frequency.setTargetValue (f);

    const auto gain = juce::jlimit (1.0f / gainLimit, gainLimit, band.gain.skip (numSamples));
    const auto frequency = juce::jlimit (juce::jmin (20.0f, maximumFrequency (spec.sampleRate)),
                                         maximumFrequency (spec.sampleRate), band.frequency.skip (numSamples));
    const auto q = juce::jlimit (0.01f, 10.0f, quality);

    band.appliedGain = gain;
    band.appliedFrequency = frequency;
    // Computed into an array and copied over the shared set: no allocation here.
    *band.filter.state = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (spec.sampleRate, frequency, q, gain);
}

void BW3BandEQ::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = buffer.getNumSamples();

    {
        const juce::ScopedLock sl (getCallbackLock());
        for (auto& band : bands)
            updateBand (band, n);
    }

    juce::dsp::AudioBlock<float> block (buffer);
    block = block.getSubsetChannelBlock (0, juce::jmin ((size_t) spec.numChannels, block.getNumChannels()));
    juce::dsp::ProcessContextReplacing<float> context (block);
    for (auto& band : bands)
        if (! band.bypassed)
            band.filter.process (context);
}

void BW3BandEQ::reset()
{
    for (auto& band : bands)
        band.filter.reset();
}
