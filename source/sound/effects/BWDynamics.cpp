#include "sound/effects/BWDynamics.h"

#include "foundation/BWEffectIds.h"

namespace ids = effectParameterIds;

float thresholdToDecibels (float gain) noexcept
{
    if (gain <= 0.0f)
        return -100.0f;
    return juce::jmax (-100.0f, 20.0f * std::log10 (gain));
}

namespace
{
juce::dsp::ProcessSpec specFor (const juce::AudioProcessor& p, double sampleRate, int maximumBlockSize)
{
    return { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) juce::jmax (1, p.getTotalNumOutputChannels()) };
}

juce::dsp::AudioBlock<float> usableBlock (juce::AudioBuffer<float>& buffer, const juce::dsp::ProcessSpec& spec)
{
    juce::dsp::AudioBlock<float> block (buffer);
    return block.getSubsetChannelBlock (0, juce::jmin ((size_t) spec.numChannels, block.getNumChannels()));
}
}

//==============================================================================
BWCompressor::BWCompressor()
{
    setWetProportion (1.0f);
    for (auto& p : inputPeaks) p.store (0.0f);
    for (auto& p : outputPeaks) p.store (0.0f);
    compressor.setThreshold (0.0f);
    compressor.setRatio (1.0f);
    compressor.setAttack (1.0f);
    compressor.setRelease (100.0f);
}

BWEffectType BWCompressor::getEffectType() const { return (BWEffectType) effectType; }

void BWCompressor::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    const juce::ScopedLock sl (effectLock);
    threshold.set (readUnclampedParameter (slot, ids::compressor::threshold));
    ratio.set (readParameter (slot, ids::compressor::ratio));
    attack.set (readParameter (slot, ids::compressor::attack));
    release.set (readParameter (slot, ids::compressor::release));
    setWetProportion (readParameter (slot, ids::dryWet));
}

void BWCompressor::applyParameters (bool force) noexcept
{
    const float v[4] { threshold.get(), ratio.get(), attack.get(), release.get() };
    if (force || v[0] != applied[0]) compressor.setThreshold (thresholdToDecibels (v[0]));
    // A ratio below 1 (an unreadable attribute reads as 0) would divide by zero.
    if (force || v[1] != applied[1]) compressor.setRatio (juce::jmax (1.0f, v[1]));
    if (force || v[2] != applied[2]) compressor.setAttack (v[2]);
    if (force || v[3] != applied[3]) compressor.setRelease (v[3]);
    std::copy (std::begin (v), std::end (v), std::begin (applied));
}

void BWCompressor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    spec = specFor (*this, sampleRate, maximumBlockSize);
    compressor.prepare (spec);
    applyParameters (true);
    prepareDryWet (sampleRate, maximumBlockSize);
}

void BWCompressor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    applyParameters (false);

    const auto n = buffer.getNumSamples();
    const auto metered = juce::jmin (2, buffer.getNumChannels());
    const auto silent = buffer.hasBeenCleared();
    for (int c = 0; c < metered; ++c)
        inputPeaks[(size_t) c].store (silent ? 0.0f : buffer.getMagnitude (c, 0, n), std::memory_order_relaxed);

    auto block = usableBlock (buffer, spec);
    pushDrySamples (buffer);
    compressor.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (int c = 0; c < metered; ++c)
        outputPeaks[(size_t) c].store (buffer.getMagnitude (c, 0, n), std::memory_order_relaxed);

    mixWetSamples (buffer);
}

void BWCompressor::reset()
{
    compressor.reset();
}

//==============================================================================
BWLimiter::BWLimiter()
{
    setWetProportion (1.0f);
    limiter.setThreshold (-10.0f);
    limiter.setRelease (100.0f);
    thresholdGain.setRampDurationSeconds (0.0);
    thresholdGain.setGainLinear (1.0f);
}

BWEffectType BWLimiter::getEffectType() const { return (BWEffectType) effectType; }

float BWLimiter::thresholdGainFor (float gain) noexcept
{
    const auto dB = thresholdToDecibels (gain);
    return dB == -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
}

void BWLimiter::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    const juce::ScopedLock sl (effectLock);
    threshold.set (readParameter (slot, ids::limiter::threshold));
    release.set (readParameter (slot, ids::limiter::release));
    compensateGain.set (readBoolParameter (slot, ids::limiter::compensateGain));
    setWetProportion (readParameter (slot, ids::dryWet));
}

void BWLimiter::applyParameters (bool force) noexcept
{
    const float t = threshold.get(), r = release.get();
    if (force || t != applied[0])
    {
        limiter.setThreshold (thresholdToDecibels (t));
        thresholdGain.setGainLinear (thresholdGainFor (t));
    }
    if (force || r != applied[1])
        limiter.setRelease (r);
    applied[0] = t;
    applied[1] = r;
}

void BWLimiter::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    spec = specFor (*this, sampleRate, maximumBlockSize);
    limiter.prepare (spec);
    thresholdGain.prepare (spec);
    thresholdGain.setRampDurationSeconds (0.0);
    applyParameters (true);
    prepareDryWet (sampleRate, maximumBlockSize);
}

void BWLimiter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    applyParameters (false);

    auto block = usableBlock (buffer, spec);
    pushDrySamples (buffer);

    juce::dsp::ProcessContextReplacing<float> context (block);
    limiter.process (context);
    if (! compensateGain.get())
        thresholdGain.process (context);

    mixWetSamples (buffer);
}

void BWLimiter::reset()
{
    limiter.reset();
}
