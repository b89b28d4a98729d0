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
        bands[i].coefficients = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        bands[i].frequencyTarget.set (defaults[i]);
        bands[i].gainTarget.set (1.0f);
    }
}

BWEffectType BW3BandEQ::getEffectType() const { return (BWEffectType) effectType; }

void BW3BandEQ::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    stateOf (Band::high).gainTarget.set (readUnclampedParameter (slot, ids::eq::highGain));
    stateOf (Band::high).frequencyTarget.set (readUnclampedParameter (slot, ids::eq::frequency1));
    stateOf (Band::middle).gainTarget.set (readUnclampedParameter (slot, ids::eq::midGain));
    stateOf (Band::middle).frequencyTarget.set (readUnclampedParameter (slot, ids::eq::frequency2));
    stateOf (Band::low).gainTarget.set (readUnclampedParameter (slot, ids::eq::lowGain));
    stateOf (Band::low).frequencyTarget.set (readUnclampedParameter (slot, ids::eq::frequency3));
}

void BW3BandEQ::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    spec = { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) juce::jmax (1, getTotalNumOutputChannels()) };
    const auto ramp = (int) std::floor (sampleRate * 0.05f);

    for (auto& band : bands)
    {
        for (auto& channel : band.state)
            channel[0] = channel[1] = 0.0f;
        band.gain.reset (ramp);
        band.frequency.reset (ramp);
        band.computed = false; // the rate may have changed
        // The parameters survive preparation.
        band.gain.setCurrentAndTargetValue (band.gainTarget.get());
        band.frequency.setCurrentAndTargetValue (band.frequencyTarget.get());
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

    // The same gain and frequency give the same coefficients: worked out only when
    // one of them moved.
    if (band.computed && gain == band.appliedGain && frequency == band.appliedFrequency)
        return;
    band.appliedGain = gain;
    band.appliedFrequency = frequency;
    band.computed = true;
    // Computed into an array and copied over the shared set: no allocation here.
    *band.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (spec.sampleRate, frequency, q, gain);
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

    const auto channels = juce::jmin ((int) spec.numChannels, buffer.getNumChannels(), maxChannels);
    // With every band at 0 dB and their states died away the EQ passes its input on:
    // run, it would change it only by the rounding of its coefficients and the rest
    // of its tails (below -120 dB), so it rests with its states held at zero. One band
    // alone is never left out: a boost after it could magnify its rounding.
    if (isPassingThrough (channels))
    {
        reset();
        return;
    }

    auto* const* data = buffer.getArrayOfWritePointers();
    int c = 0;
    for (; c + 2 <= channels; c += 2)
        runBands<2> (data + c, c, n);
    if (c < channels)
        runBands<1> (data + c, c, n);
    for (auto& band : bands)
        for (auto& channel : band.state)
            for (auto& v : channel)
                juce::dsp::util::snapToZero (v);
}

bool BW3BandEQ::isPassingThrough (int numChannels) const noexcept
{
    for (const auto& band : bands)
    {
        if (band.appliedGain != 1.0f || band.gain.isSmoothing())
            return false;
        for (int c = 0; c < numChannels; ++c)
            for (const auto v : band.state[c])
                if (std::abs (v) >= quietLevel * 0.1f)
                    return false;
    }
    return true;
}

bool BW3BandEQ::isQuiet() const noexcept
{
    for (const auto& band : bands)
    {
        if (band.gain.isSmoothing() || band.frequency.isSmoothing() || band.gainTarget.get() != band.gain.getTargetValue()
            || band.frequencyTarget.get() != band.frequency.getTargetValue())
            return false;
        for (const auto& channel : band.state)
            for (const auto v : channel)
                if (std::abs (v) >= quietLevel)
                    return false;
    }
    return true;
}

template <int numChannels>
void BW3BandEQ::runBands (float* const* x, int first, int n) noexcept
{
    // The arithmetic of juce::dsp::IIR::Filter at order 2, in its order, so the output is
    // the same bit for bit; but each sample goes through the three bands before the
    // next, and the channels side by side, so that six recursions overlap instead of
    // each waiting on itself over the whole block.
    constexpr int numBands = 3;
    float b0[numBands], b1[numBands], b2[numBands], a1[numBands], a2[numBands];
    float lv1[numBands][(size_t) numChannels], lv2[numBands][(size_t) numChannels];
    for (int k = 0; k < numBands; ++k)
    {
        const auto* coefficients = bands[(size_t) k].coefficients->getRawCoefficients();
        b0[k] = coefficients[0], b1[k] = coefficients[1], b2[k] = coefficients[2];
        a1[k] = coefficients[3], a2[k] = coefficients[4];
        for (int c = 0; c < numChannels; ++c)
        {
            lv1[k][c] = bands[(size_t) k].state[first + c][0];
            lv2[k][c] = bands[(size_t) k].state[first + c][1];
        }
    }

    for (int i = 0; i < n; ++i)
    {
        float v[(size_t) numChannels];
        for (int c = 0; c < numChannels; ++c)
            v[c] = x[c][i];
        for (int k = 0; k < numBands; ++k)
            for (int c = 0; c < numChannels; ++c)
            {
                const auto input = v[c];
                const auto output = (input * b0[k]) + lv1[k][c];
                lv1[k][c] = (input * b1[k]) - (output * a1[k]) + lv2[k][c];
                lv2[k][c] = (input * b2[k]) - (output * a2[k]);
                v[c] = output;
            }
        for (int c = 0; c < numChannels; ++c)
            x[c][i] = v[c];
    }

    for (int k = 0; k < numBands; ++k)
        for (int c = 0; c < numChannels; ++c)
        {
            bands[(size_t) k].state[first + c][0] = lv1[k][c];
            bands[(size_t) k].state[first + c][1] = lv2[k][c];
        }
}

void BW3BandEQ::reset()
{
    for (auto& band : bands)
        for (auto& channel : band.state)
            channel[0] = channel[1] = 0.0f;
}
