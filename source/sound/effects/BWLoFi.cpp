#include "sound/effects/BWLoFi.h"

#include "foundation/BWEffectIds.h"
#include "foundation/zib_WrittenMemory.h"

#include <cmath>
#include <cstdint>

namespace ids = effectParameterIds;

namespace
{
// A stored number as an integer, rounded, kept inside the int range.
int storedInteger (float v) noexcept { return (int) juce::jlimit (-1.0e9f, 1.0e9f, std::round (v)); }
} // namespace

BWLoFi::BWLoFi() : random (juce::Random::getSystemRandom().nextInt64()) { setWetProportion (0.5f); }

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
    zib::writeEverySample (workBuffer);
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

float BWLoFi::quantised (float w, float step) noexcept
{
    // fmod is exact, so w - fmod (w, step) is the whole number of steps k in w (towards
    // zero) times the step, rounded to float once. k comes from a double division,
    // corrected by the exact remainder w - k step (k below 2^24: the product is exact).
    const double q = (double) w / (double) step;
    if (! (std::abs (q) < 16777216.0))
        return w - std::fmod (w, step); // huge steps counts, infinities, NaN
    auto k = (double) (std::int64_t) q;
    const double r = (double) w - k * (double) step;
    if (w >= 0.0f)
        k += r < 0.0 ? -1.0 : (r >= (double) step ? 1.0 : 0.0);
    else
        k += r > 0.0 ? 1.0 : (r <= -(double) step ? -1.0 : 0.0);
    return (float) (k * (double) step);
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
            if (steps > 0)
                for (int j = 0; j < n; ++j)
                    w[j] = quantised (w[j], step);
            // Each sample past the start of its run of `hold` takes the run's first.
            if (hold > 1)
                for (int j = 0, phase = 0; j < n; ++j)
                {
                    if (phase != 0)
                        w[j] = w[j - phase];
                    if (++phase == hold)
                        phase = 0;
                }
        }
    }

    buffer.copyFrom (0, start, workBuffer, 0, 0, n);
    if (channels >= 2)
        buffer.copyFrom (1, start, workBuffer, 1, 0, n);

    mixWetSamples (piece);
}
