#include "sound/effects/BWDynamics.h"

#include "foundation/BWEffectIds.h"
#include "sound/effects/BWVectors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ids = effectParameterIds;

// 32-byte vectors as arguments change the calling convention where AVX is off: the
// functions below that take them are always inlined, so no call passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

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
    return { sampleRate, (juce::uint32) maximumBlockSize,
             (juce::uint32) juce::jmax (1, p.getTotalNumOutputChannels()) };
}

juce::dsp::AudioBlock<float> usableBlock (juce::AudioBuffer<float>& buffer, const juce::dsp::ProcessSpec& spec)
{
    juce::dsp::AudioBlock<float> block (buffer);
    return block.getSubsetChannelBlock (0, juce::jmin ((size_t) spec.numChannels, block.getNumChannels()));
}
}

//==============================================================================
namespace
{

template <int lanes>
struct Vectors
{
    using Float = typename BWVectors<float, lanes>::Value;
    using Int = typename BWVectors<float, lanes>::Bits;
};

// x to the power e for x around 1 and above, e in [-1, 0]: log2 x from the exponent
// bits and a series in the mantissa, then 2 to the power e log2 x by a series on the
// fraction. Relative error below 2e-6 (most of it the float rounding of e log2 x),
// no branches.
template <int lanes>
[[gnu::always_inline]] inline typename Vectors<lanes>::Float power (typename Vectors<lanes>::Float x, float e) noexcept
{
    using F = typename Vectors<lanes>::Float;
    using I = typename Vectors<lanes>::Int;
    const auto bits = bwBitsAs<I> (x);
    I exponentBits = ((bits >> 23) & 0xFF) - 127;
    F m = bwBitsAs<F> ((bits & 0x7FFFFF) | 0x3F800000);
    // The mantissa into [sqrt 0.5, sqrt 2), where s = (m - 1) / (m + 1) stays below 0.172
    // and 2 atanh (s) = ln m converges fast.
    const I high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    exponentBits -= high; // true lanes are -1
    const F s = (m - 1.0f) / (m + 1.0f);
    const F s2 = s * s;
    const F series = s * (2.0f + s2 * (2.0f / 3.0f + s2 * (2.0f / 5.0f + s2 * (2.0f / 7.0f + s2 * (2.0f / 9.0f)))));
    F y = e * (__builtin_convertvector(exponentBits, F) + series * 1.44269504f);

    // 2^y = 2^n 2^f, n the nearest whole number (by the float's own rounding), f in
    // [-0.5, 0.5]; below 2^-126 the gain is as good as 0.
    const F lowest = F {} - 126.0f, highest = F {} + 126.0f;
    y = y < lowest ? lowest : y;
    y = y > highest ? highest : y;
    constexpr float roundingShift = 12582912.0f; // 1.5 * 2^23
    const F n = (y + roundingShift) - roundingShift;
    const F t = (y - n) * 0.693147181f;
    const F p = 1.0f
        + t
            * (1.0f
               + t
                   * (0.5f
                      + t
                          * (1.0f / 6.0f
                             + t * (1.0f / 24.0f + t * (1.0f / 120.0f + t * (1.0f / 720.0f + t * (1.0f / 5040.0f)))))));
    return p * bwBitsAs<F> ((__builtin_convertvector(n, I) + 127) << 23);
}

template <int lanes>
[[gnu::always_inline]] inline void gainsFor (float* env, int n, float th, float thInverse, float e) noexcept
{
    using F = typename Vectors<lanes>::Float;
    const F one = F {} + 1.0f;
    for (int i = 0; i < n; i += lanes)
    {
        F v;
        std::memcpy (&v, env + i, sizeof (v));
        const F g = v < th ? one : power<lanes> (v * thInverse, e);
        std::memcpy (env + i, &g, sizeof (g));
    }
}

// The same arithmetic lane by lane, so both give the same values bit for bit; the wide
// form runs where the processor has 256-bit vectors (no fused multiply-add: rounding
// stays that of separate operations).
void gainsNarrow (float* env, int n, float th, float thInverse, float e) noexcept
{
    gainsFor<4> (env, n, th, thInverse, e);
}
[[gnu::target ("avx2")]] void gainsWide (float* env, int n, float th, float thInverse, float e) noexcept
{
    gainsFor<8> (env, n, th, thInverse, e);
}

const bool wideVectors = bwHasWideVectors();
} // namespace

void BWCompressorStage::gainsInPlace (float* env, int n, float th, float thInverse, float e, bool allowWide) noexcept
{
    static_assert (vectorSize % 8 == 0);
    if (allowWide && wideVectors)
        gainsWide (env, n, th, thInverse, e);
    else
        gainsNarrow (env, n, th, thInverse, e);
}

void BWCompressorStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / spec.sampleRate;
    numChannels = (int) juce::jmin ((juce::uint32) maxChannels, spec.numChannels);
    update();
    reset();
}

void BWCompressorStage::reset() { std::fill (std::begin (envelope), std::end (envelope), 0.0f); }
void BWCompressorStage::setThreshold (float dB)
{
    thresholddB = dB;
    update();
}
void BWCompressorStage::setRatio (float newRatio)
{
    ratio = newRatio;
    update();
}
void BWCompressorStage::setAttack (float ms)
{
    attackTime = ms;
    update();
}
void BWCompressorStage::setRelease (float ms)
{
    releaseTime = ms;
    update();
}

float BWCompressorStage::timeConstant (float ms) const noexcept
{
    return ms < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / ms);
}

void BWCompressorStage::update()
{
    threshold = juce::Decibels::decibelsToGain (thresholddB, -200.0f);
    thresholdInverse = 1.0f / threshold;
    exponent = 1.0f / ratio - 1.0f;
    attackCte = timeConstant (attackTime);
    releaseCte = timeConstant (releaseTime);
}

bool BWCompressorStage::isQuiet (float level) const noexcept
{
    for (int c = 0; c < juce::jmin (numChannels, maxChannels); ++c)
        if (! (std::abs (envelope[c]) < level))
            return false;
    return true;
}

void BWCompressorStage::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    constexpr int chunk = 256;
    static_assert (chunk % vectorSize == 0);
    alignas (32) float env[2][chunk];
    const auto total = (int) block.getNumSamples();
    const auto channels = juce::jmin (numChannels, (int) block.getNumChannels());
    const float at = attackCte, rl = releaseCte;

    // Channels in pairs: two envelopes advance side by side, each waiting only on itself.
    for (int c0 = 0; c0 < channels; c0 += 2)
    {
        const int pair = juce::jmin (2, channels - c0);
        float* x[2] = { block.getChannelPointer ((size_t) c0), block.getChannelPointer ((size_t) (c0 + pair - 1)) };
        for (int start = 0; start < total; start += chunk)
        {
            const int m = juce::jmin (chunk, total - start);
            float y0 = envelope[c0], y1 = envelope[c0 + pair - 1];
            // Whether any envelope value is not below the threshold (NaN included).
            bool reaches[2] { false, false };
            for (int i = 0; i < m; ++i)
            {
                const float a0 = std::abs (x[0][start + i]);
                const float a1 = std::abs (x[1][start + i]);
                y0 = a0 + (a0 > y0 ? at : rl) * (y0 - a0);
                y1 = a1 + (a1 > y1 ? at : rl) * (y1 - a1);
                env[0][i] = y0;
                env[1][i] = y1;
                reaches[0] |= ! (y0 < threshold);
                reaches[1] |= ! (y1 < threshold);
            }
            envelope[c0] = y0;
            envelope[c0 + pair - 1] = y1;

            const int padded = (m + vectorSize - 1) / vectorSize * vectorSize;
            for (int k = 0; k < pair; ++k)
            {
                // Below the threshold throughout, every gain is 1 and leaves the samples as they are.
                if (! reaches[k])
                    continue;
                std::fill (env[k] + m, env[k] + padded, 0.0f);
                gainsInPlace (env[k], padded, threshold, thresholdInverse, exponent);
                auto* samples = x[k] + start;
                for (int i = 0; i < m; ++i)
                    samples[i] = env[k][i] * samples[i];
            }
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

void BWLimiterStage::setThreshold (float dB)
{
    thresholddB = dB;
    update();
}
void BWLimiterStage::setRelease (float ms)
{
    releaseTime = ms;
    update();
}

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
        juce::FloatVectorOperations::clip (block.getChannelPointer (channel), block.getChannelPointer (channel), -1.0f,
                                           1.0f, (int) block.getNumSamples());
}

//==============================================================================
BWCompressor::BWCompressor()
{
    setWetProportion (1.0f);
    for (auto& p : inputPeaks)
        p.store (0.0f);
    for (auto& p : outputPeaks)
        p.store (0.0f);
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
    if (force || v[0] != applied[0])
        compressor.setThreshold (thresholdToDecibels (v[0]));
    // A ratio below 1 (an unreadable attribute reads as 0) would divide by zero.
    if (force || v[1] != applied[1])
        compressor.setRatio (juce::jmax (1.0f, v[1]));
    if (force || v[2] != applied[2])
        compressor.setAttack (v[2]);
    if (force || v[3] != applied[3])
        compressor.setRelease (v[3]);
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

void BWCompressor::reset() { compressor.reset(); }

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

void BWLimiter::reset() { limiter.reset(); }
