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
[[gnu::target ("avx512f")]] void gainsWidest (float* env, int n, float th, float thInverse, float e) noexcept
{
    gainsFor<16> (env, n, th, thInverse, e);
}
} // namespace

void BWCompressorStage::gainsInPlace (float* env, int n, float th, float thInverse, float e,
                                      BWVectorWidth widest) noexcept
{
    static_assert (vectorSize % 16 == 0);
    switch (std::min (widest, bwWidestVectors()))
    {
        case BWVectorWidth::bits512: gainsWidest (env, n, th, thInverse, e); break;
        case BWVectorWidth::bits256: gainsWide (env, n, th, thInverse, e); break;
        case BWVectorWidth::bits128: gainsNarrow (env, n, th, thInverse, e); break;
    }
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

namespace
{
constexpr int envelopeChunk = 256;

// One channel's envelope over a run: y = a + (a > y ? attack : release) (y - a) per
// sample (JUCE's peak follower), each value kept for the gains; `reaches` says whether
// any of them is not below the threshold (NaN included).
struct Chain
{
    const float* x;
    float* env;
    float y, attack, release, threshold;
    bool reaches;
};

// `count` chains side by side over samples [from, to), one to a lane: each lane
// waits only on itself, so the serial recursions of two channels, or of two stages,
// overlap, and the time constant is picked by a mask, not a jump (the comparison
// goes either way at random on noise). The arithmetic per lane is the scalar one.
template <int count>
[[gnu::always_inline]] inline void advance (Chain* chains, int from, int to) noexcept
{
    using V = typename BWVectors<float, count>::Value;
    using M = typename BWVectors<float, count>::Bits;
    const float* x[(std::size_t) count];
    float* env[(std::size_t) count];
    V y, at, rl, th;
    M reaches {};
    for (int k = 0; k < count; ++k)
    {
        x[k] = chains[k].x;
        env[k] = chains[k].env;
        y[k] = chains[k].y;
        at[k] = chains[k].attack;
        rl[k] = chains[k].release;
        th[k] = chains[k].threshold;
    }
    const M magnitude = M {} + 0x7FFFFFFF;
    for (int i = from; i < to; ++i)
    {
        V a;
#pragma GCC unroll 4
        for (int k = 0; k < count; ++k)
            a[k] = x[k][i];
        a = bwBitsAs<V> (bwBitsAs<M> (a) & magnitude);
        const M up = a > y;
        const V c = bwBitsAs<V> ((bwBitsAs<M> (at) & up) | (bwBitsAs<M> (rl) & ~up));
        y = a + c * (y - a);
#pragma GCC unroll 4
        for (int k = 0; k < count; ++k)
            env[k][i] = y[k];
        reaches |= ~(y < th);
    }
    for (int k = 0; k < count; ++k)
    {
        chains[k].y = y[k];
        chains[k].reaches |= reaches[k] != 0;
    }
}

void advanceTwo (Chain* chains, int from, int to) noexcept { advance<2> (chains, from, to); }
void advanceFour (Chain* chains, int from, int to) noexcept { advance<4> (chains, from, to); }
} // namespace

// A stage's work on one run of a pair of channels (the second the same as the first
// for a single channel): the envelopes, then the gains applied.
struct BWCompressorStage::Run
{
    BWCompressorStage* stage = nullptr;
    float* samples[2] {};
    int pair = 0, first = 0, length = 0;
    Chain chains[2] {};
    alignas (32) float env[2][envelopeChunk];

    void begin (BWCompressorStage& s, const juce::dsp::AudioBlock<float>& block, int c0, int start,
                int runLength = envelopeChunk) noexcept
    {
        stage = &s;
        pair = juce::jmin (2, juce::jmin (s.numChannels, (int) block.getNumChannels()) - c0);
        first = c0;
        length = juce::jmin (runLength, (int) block.getNumSamples() - start);
        for (int k = 0; k < 2; ++k)
        {
            const int c = c0 + juce::jmin (k, pair - 1);
            samples[k] = block.getChannelPointer ((size_t) c) + start;
            chains[k] = { samples[k], env[k], s.envelope[c], s.attackCte, s.releaseCte, s.threshold, false };
        }
    }

    void finish() noexcept
    {
        stage->envelope[first] = chains[0].y;
        stage->envelope[first + pair - 1] = chains[1].y;
        const int padded = (length + vectorSize - 1) / vectorSize * vectorSize;
        for (int k = 0; k < pair; ++k)
        {
            // Below the threshold throughout, every gain is 1 and leaves the samples as they are.
            if (! chains[k].reaches)
                continue;
            std::fill (env[k] + length, env[k] + padded, 0.0f);
            gainsInPlace (env[k], padded, stage->threshold, stage->thresholdInverse, stage->exponent);
            juce::FloatVectorOperations::multiply (samples[k], env[k], length);
        }
    }
};

void BWCompressorStage::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto total = (int) block.getNumSamples();
    const auto channels = juce::jmin (numChannels, (int) block.getNumChannels());
    Run run;
    for (int c0 = 0; c0 < channels; c0 += 2)
        for (int start = 0; start < total; start += envelopeChunk)
        {
            run.begin (*this, block, c0, start);
            advanceTwo (run.chains, 0, run.length);
            run.finish();
        }
}

void BWCompressorStage::processInSeries (BWCompressorStage& first, BWCompressorStage& second,
                                         const juce::dsp::AudioBlock<float>& block) noexcept
{
    // The second stage follows the first one run behind: while the first stage's
    // envelopes go through a run, the second's go through the run before, which the
    // first has finished. Every recursion sees the same values in the same order as
    // first.process (block) followed by second.process (block).
    jassert (first.numChannels == second.numChannels);
    const auto total = (int) block.getNumSamples();
    const auto channels = juce::jmin (first.numChannels, (int) block.getNumChannels());
    // Short runs, so that most of a block has both stages going (the first run has
    // only the first stage, the last only the second).
    constexpr int runLength = 64;
    const int runs = (total + runLength - 1) / runLength;
    Run ahead, behind;
    for (int c0 = 0; c0 < channels; c0 += 2)
        for (int r = 0; r <= runs; ++r)
        {
            const bool firstRuns = r < runs, secondRuns = r > 0;
            if (firstRuns)
                ahead.begin (first, block, c0, r * runLength, runLength);
            if (secondRuns)
                behind.begin (second, block, c0, (r - 1) * runLength, runLength);
            if (firstRuns && secondRuns)
            {
                // Only the last run can be shorter, and it is the first stage's.
                Chain both[4] = { ahead.chains[0], ahead.chains[1], behind.chains[0], behind.chains[1] };
                advanceFour (both, 0, ahead.length);
                std::copy (both, both + 2, ahead.chains);
                std::copy (both + 2, both + 4, behind.chains);
                advanceTwo (behind.chains, ahead.length, behind.length);
            }
            else if (firstRuns)
                advanceTwo (ahead.chains, 0, ahead.length);
            else
                advanceTwo (behind.chains, 0, behind.length);
            if (firstRuns)
                ahead.finish();
            if (secondRuns)
                behind.finish();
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
    BWCompressorStage::processInSeries (first, second, block);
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
