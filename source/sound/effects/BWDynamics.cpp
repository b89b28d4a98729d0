#include "sound/effects/BWDynamics.h"

#include "foundation/BWEffectIds.h"

#include <bit>
#include <cmath>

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
float BWCompressorStage::powerAbove1 (float x, float e) noexcept
{
    // log2 x: the exponent bits, and the mantissa brought to [sqrt 0.5, sqrt 2) for
    // the series of 2 atanh (s), s = (m - 1) / (m + 1), |s| < 0.172.
    const auto bits = std::bit_cast<uint32_t> (x);
    int exponentBits = (int) ((bits >> 23) & 0xFF) - 127;
    float m = std::bit_cast<float> ((bits & 0x7FFFFFu) | 0x3F800000u);
    if (m > 1.41421356f)
    {
        m *= 0.5f;
        ++exponentBits;
    }
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float series = s * (2.0f + s2 * (2.0f / 3.0f + s2 * (2.0f / 5.0f + s2 * (2.0f / 7.0f + s2 * (2.0f / 9.0f)))));
    const float y = e * ((float) exponentBits + series * 1.44269504f);

    // 2^y = 2^n 2^f with f in [-0.5, 0.5): a Taylor series of e^(f ln 2).
    if (y < -126.0f)
        return 0.0f;
    const float n = std::floor (y + 0.5f);
    const float t = (y - n) * 0.69314718f;
    const float p = 1.0f + t * (1.0f + t * (0.5f + t * (1.0f / 6.0f + t * (1.0f / 24.0f + t * (1.0f / 120.0f + t * (1.0f / 720.0f))))));
    return p * std::bit_cast<float> ((uint32_t) ((int) n + 127) << 23);
}

void BWCompressorStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    envelope.prepare (spec);
    update();
    reset();
}

void BWCompressorStage::reset() { envelope.reset(); }
void BWCompressorStage::setThreshold (float dB) { thresholddB = dB; update(); }
void BWCompressorStage::setRatio (float newRatio) { ratio = newRatio; update(); }
void BWCompressorStage::setAttack (float ms) { attackTime = ms; update(); }
void BWCompressorStage::setRelease (float ms) { releaseTime = ms; update(); }

void BWCompressorStage::update()
{
    threshold = juce::Decibels::decibelsToGain (thresholddB, -200.0f);
    thresholdInverse = 1.0f / threshold;
    exponent = 1.0f / ratio - 1.0f;
    envelope.setAttackTime (attackTime);
    envelope.setReleaseTime (releaseTime);
}

void BWCompressorStage::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto n = block.getNumSamples();
    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getChannelPointer (channel);
        for (size_t i = 0; i < n; ++i)
        {
            const float x = samples[i];
            const float env = envelope.processSample ((int) channel, x);
            if (! (env < threshold))
                samples[i] = powerAbove1 (env * thresholdInverse, exponent) * x;
        }
    }
}

void BWLimiterStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    first.prepare (spec);
    second.prepare (spec);
    update();
    reset();
}

void BWLimiterStage::reset()
{
    first.reset();
    second.reset();
    outputVolume.reset (sampleRate, 0.001);
}

void BWLimiterStage::setThreshold (float dB) { thresholddB = dB; update(); }
void BWLimiterStage::setRelease (float ms) { releaseTime = ms; update(); }

void BWLimiterStage::update()
{
    first.setThreshold (-10.0f);
    first.setRatio (4.0f);
    first.setAttack (2.0f);
    first.setRelease (200.0f);
    second.setThreshold (thresholddB);
    second.setRatio (1000.0f);
    second.setAttack (0.001f);
    second.setRelease (releaseTime);
    // The make-up gain of the first stage and of the threshold.
    auto gain = (float) std::pow (10.0, 10.0 * (1.0 - 1.0 / 4.0) / 40.0);
    gain *= juce::Decibels::decibelsToGain (-thresholddB, -100.0f);
    outputVolume.setTargetValue (gain);
}

void BWLimiterStage::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    first.process (block);
    second.process (block);
    auto out = block;
    out.multiplyBy (outputVolume);
    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        juce::FloatVectorOperations::clip (block.getChannelPointer (channel), block.getChannelPointer (channel), -1.0f, 1.0f,
                                           (int) block.getNumSamples());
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
    compressor.process (block);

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

    limiter.process (block);
    if (! compensateGain.get())
        thresholdGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    mixWetSamples (buffer);
}

void BWLimiter::reset()
{
    limiter.reset();
}
