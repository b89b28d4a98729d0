#include "sound/effects/BWLoFi.h"

#include "foundation/BWEffectIds.h"

#include <cmath>

namespace ids = effectParameterIds;

namespace
{
// A stored number as an integer, rounded, kept inside the int range.
int storedInteger (float v) noexcept
{
    return (int) juce::jlimit (-1.0e9f, 1.0e9f, std::round (v));
}
} // namespace

BWLoFi::BWLoFi()
    : random (juce::Random::getSystemRandom().nextInt64())
{
    setWetProportion (0.5f);
}

BWEffectType BWLoFi::getEffectType() const { return (BWEffectType) effectType; }

void BWLoFi::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    const juce::ScopedLock sl (effectLock);
    noiseAmount.set (readParameter (slot, ids::lofi::noise));
    // A stored step count below 1 means no quantisation, not the editor's lowest.
    stepsPerUnit.set (storedInteger (readUnclampedParameter (slot, ids::lofi::bit)));
    holdFactor.set (readIntParameter (slot, ids::lofi::rate));
    setWetProportion (readParameter (slot, ids::dryWet));
}

void BWLoFi::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const auto maxBlock = juce::jmax (1, maximumBlockSize);
    prepareDryWet (sampleRate, maxBlock);
    workBuffer.setSize (2, maxBlock, false, true, false);
    gaussian.assign ((size_t) maxBlock + 1, 0.0f);
}

float BWLoFi::noiseGain (float amount) noexcept
{
    const float level = amount * 120.0f - 120.0f;
    float gain = 0.0f;
    if (! (level < -120.0f || level <= -100.0f))
        gain = std::pow (10.0f, juce::jmin (level, 0.0f) / 20.0f);
    return juce::jlimit (0.0f, 1.0f, gain);
}

void BWLoFi::fillGaussian (int n) noexcept
{
    for (int i = 0; i < n; i += 2)
    {
        float u1, u2;
        do
        {
            u1 = random.nextFloat();
            u2 = random.nextFloat();
        } while (u1 <= 1.1754944e-38f);

        const float m = std::sqrt (-2.0f * std::log (u1));
        gaussian[(size_t) i] = m * std::cos (6.2831855f * u2);
        gaussian[(size_t) i + 1] = m * std::sin (6.2831855f * u2); // the spare slot takes an odd block's extra value
    }
}

void BWLoFi::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto total = buffer.getNumSamples();
    const auto capacity = workBuffer.getNumSamples();

    if (capacity == 0)
        return; // not prepared: pass through

    // A host that sends more than it announced gets the block in prepared-size pieces.
    for (int start = 0; start < total; start += capacity)
        processChunk (buffer, start, juce::jmin (capacity, total - start));
}

void BWLoFi::processChunk (juce::AudioBuffer<float>& buffer, int start, int n)
{
    const auto channels = buffer.getNumChannels();
    // A view of this piece of the block; no copy, no allocation.
    juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), channels, start, n);
    pushDrySamples (piece);

    const auto gain = noiseGain (noiseAmount.get());
    const auto steps = stepsPerUnit.get();
    const auto hold = holdFactor.get();

    workBuffer.copyFrom (0, 0, buffer, 0, start, n);
    if (channels >= 2)
        workBuffer.copyFrom (1, 0, buffer, 1, start, n);

    if (gain > 0.0f)
    {
        fillGaussian (n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::addWithMultiply (workBuffer.getWritePointer (c), gaussian.data(), gain, n);
    }

    if (steps != noCrushing)
    {
        const float step = steps > 0 ? 1.0f / (float) steps : 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            auto* w = workBuffer.getWritePointer (c);
            for (int j = 0; j < n; ++j)
            {
                if (steps > 0)
                    w[j] = w[j] - std::fmod (w[j], step);
                if (hold > 1 && j % hold != 0)
                    w[j] = w[j - (j % hold)];
            }
        }
    }

    buffer.copyFrom (0, start, workBuffer, 0, 0, n);
    if (channels >= 2)
        buffer.copyFrom (1, start, workBuffer, 1, 0, n);

    mixWetSamples (piece);
}
