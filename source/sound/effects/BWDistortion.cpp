#include "sound/effects/BWDistortion.h"

#include "foundation/BWEffectIds.h"
#include "sound/effects/BWVectors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace ids = effectParameterIds;

// 32-byte vectors as arguments change the calling convention where AVX is off: the
// functions below that take them are always inlined, so no call passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
// 32-bit multiplication that wraps like two's-complement hardware. Done on
// unsigned values (where wrapping is defined) and turned back into a signed value.
inline std::int32_t wrappingSquare (std::int32_t v) noexcept
{
    const auto u = (std::uint32_t) v;
    return (std::int32_t) (u * u);
}

constexpr double halfPi = 1.57079633;

// Both polynomials take t = angle / (pi / 2) in 0..1: a Taylor series to the
// 15th (sine) and 16th (cosine) power of the angle, whose error at a quarter
// turn is below 1e-11. One form serves a sample and a register of samples.
template <typename T>
[[gnu::always_inline]] inline T sinePolynomial (T t) noexcept
{
    const T x = t * halfPi;
    const T x2 = x * x;
    T p = x2 * (-1.0 / 1307674368000.0);
    p = (p + 1.0 / 6227020800.0) * x2;
    p = (p + -1.0 / 39916800.0) * x2;
    p = (p + 1.0 / 362880.0) * x2;
    p = (p + -1.0 / 5040.0) * x2;
    p = (p + 1.0 / 120.0) * x2;
    p = (p + -1.0 / 6.0) * x2;
    return x * (p + 1.0);
}

template <typename T>
[[gnu::always_inline]] inline T cosinePolynomial (T t) noexcept
{
    const T x = t * halfPi;
    const T x2 = x * x;
    T p = x2 * (1.0 / 20922789888000.0);
    p = (p + -1.0 / 87178291200.0) * x2;
    p = (p + 1.0 / 479001600.0) * x2;
    p = (p + -1.0 / 3628800.0) * x2;
    p = (p + 1.0 / 40320.0) * x2;
    p = (p + -1.0 / 720.0) * x2;
    p = (p + 1.0 / 24.0) * x2;
    p = (p + -1.0 / 2.0) * x2;
    return p + 1.0;
}
}

BWDistortion::Shaper::Shaper() : ditherRandom (juce::Random::getSystemRandom().nextInt64()) {}

double BWDistortion::Shaper::denormalReplacement (std::int32_t& n) noexcept
{
    // "%" on signed values keeps the sign of the left operand, as required.
    n = (n % 1700021) + 1;
    std::int32_t r = wrappingSquare (n);
    r = r % 170003;
    r = wrappingSquare (r);
    r = r % 17011;
    r = wrappingSquare (r);
    r = r % 1709;
    r = wrappingSquare (r);
    r = r % 173;
    r = wrappingSquare (r);
    r = r % 17;
    return (double) r * 1.0e-8 * 1.0e-8;
}

void BWDistortion::Shaper::setDrive (float a) noexcept
{
    drive = a;
    outputLevel = 1.0f - 0.65f * a;
    curve = curveFor (a);
}

BWDistortion::Shaper::Curve BWDistortion::Shaper::curveFor (float a) noexcept
{
    const double d = 5.0 * (double) a - 1.0;
    const double s = d * std::abs (d);
    double f = std::abs (d);
    while (f > 1.0)
        f -= 1.0;
    Curve c;
    for (double rounds = s; rounds > 1.0; rounds -= 1.0)
        ++c.rounds;
    c.blend = f;
    c.sineCurve = s > 0.0;
    return c;
}

double BWDistortion::Shaper::sine (double t) noexcept { return sinePolynomial (t); }
double BWDistortion::Shaper::cosine (double t) noexcept { return cosinePolynomial (t); }

double BWDistortion::Shaper::shape (double x, const Curve& c) noexcept
{
    for (int r = 0; r < c.rounds; ++r)
    {
        const double y = sine (std::min (std::abs (x), 1.0));
        x = x > 0.0 ? y : -y;
    }
    const double t = std::min (std::abs (x), 1.0);
    const double shaped = c.sineCurve ? sine (t) : 1.0 - cosine (t);
    const double f = c.blend;
    return x > 0.0 ? x * (1.0 - f) + shaped * f : x * (1.0 - f) - shaped * f;
}

float BWDistortion::Shaper::process (float input, int k) noexcept
{
    double x = input;

    if (std::abs (x) < 1.2e-38)
        x = denormalReplacement (counter[k]);

    return finish (shape (x, curve), k);
}

namespace
{
// The dither: about one step of the float's last bit, from its binary exponent, with
// the draw of juce::Random::nextInt (32768) worked out here from its seed so that a
// block's draws run without a call each. For a normal float the exponent is read from
// its bits, and 2^(e + 62) is always a normal double: the same values as frexp and
// ldexp give.
[[gnu::always_inline]] inline double dither (double x, double& last, std::uint64_t& seed) noexcept
{
    const auto rounded = (float) x;
    const auto exponentBits = (int) ((std::bit_cast<std::uint32_t> (rounded) >> 23) & 0xFF);
    int e = exponentBits - 126;
    if (exponentBits == 0 || exponentBits == 0xFF)
        std::frexp (rounded, &e);
    const auto scale = std::bit_cast<double> ((std::uint64_t) (e + 62 + 1023) << 52);
    seed = (seed * 0x5deece66dull + 11) & 0xffffffffffffull;
    const auto draw = (int) (((std::uint64_t) (std::uint32_t) (int) (seed >> 16) * 32768ull) >> 32);
    const double v = (double) draw / (32767.0 * 77371252455336267181195264.0 /* 2^86 */) * scale;
    x = x + v - last;
    last = v;
    return x;
}

// Steps 3 to 5 of shape() for a chunk of samples, a register at a time: a sign-bit
// flip is the negation, a + -b is a - b and the minimum keeps its operand order, so
// every sample gets the same arithmetic as in shape(). Vectors of `lanes` doubles.
// Helpers of the wide loops are functions, never lambdas: a lambda is compiled for the
// default processor, and where it is not inlined (debug builds) it would get its
// vector arguments in another calling convention than the wide caller passes them.
constexpr std::int64_t signBit = std::numeric_limits<std::int64_t>::min();

// |v| clipped to 1: the minimum as std::min (|v|, 1.0) takes it.
template <typename D, typename B>
[[gnu::always_inline]] inline D clippedMagnitude (D v) noexcept
{
    const D one = D {} + 1.0;
    const D a = bwBitsAs<D> (bwBitsAs<B> (v) & ~signBit);
    return one < a ? one : a;
}

// The sign bit in the lanes where v > 0 does not hold (x > 0 ? y : -y).
template <typename D, typename B>
[[gnu::always_inline]] inline B negativeUnlessPositive (D v) noexcept
{
    return ~(B) (v > D {}) & signBit;
}

template <int lanes>
[[gnu::always_inline]] inline void shapeChunk (double* x, int count, const BWDistortion::Shaper::Curve& c) noexcept
{
    using D = typename BWVectors<double, lanes>::Value;
    using B = typename BWVectors<double, lanes>::Bits;
    const D one = D {} + 1.0;
    const double f = c.blend;

    for (int r = 0; r < c.rounds; ++r)
        for (int i = 0; i < count; i += lanes)
        {
            D v;
            std::memcpy (&v, x + i, sizeof (v));
            const D y = sinePolynomial (clippedMagnitude<D, B> (v));
            v = bwBitsAs<D> (bwBitsAs<B> (y) ^ negativeUnlessPositive<D, B> (v));
            std::memcpy (x + i, &v, sizeof (v));
        }
    for (int i = 0; i < count; i += lanes)
    {
        D v;
        std::memcpy (&v, x + i, sizeof (v));
        const D t = clippedMagnitude<D, B> (v);
        const D shaped = c.sineCurve ? sinePolynomial (t) : one - cosinePolynomial (t);
        v = v * (1.0 - f) + bwBitsAs<D> (bwBitsAs<B> (shaped * f) ^ negativeUnlessPositive<D, B> (v));
        std::memcpy (x + i, &v, sizeof (v));
    }
}

// The dither's generator (juce::Random: seed = seed * a + 11, 48 bits) taken k steps at
// once: seed_k = a^k seed + c_k, so the draws of a register come from one seed by
// products that do not wait on each other.
struct DitherSteps
{
    std::uint64_t factor[9] {}, offset[9] {};
};

constexpr DitherSteps ditherSteps()
{
    constexpr std::uint64_t mask = 0xffffffffffffull;
    DitherSteps s;
    s.factor[0] = 1;
    for (int k = 1; k <= 8; ++k)
    {
        s.factor[k] = (s.factor[k - 1] * 0x5deece66dull) & mask;
        s.offset[k] = (s.offset[k - 1] * 0x5deece66dull + 11) & mask;
    }
    return s;
}

constexpr DitherSteps steps = ditherSteps();

// What a channel's block carries from chunk to chunk.
struct BlockState
{
    std::uint64_t seed;
    double last; // the dither value of the previous sample
    std::int32_t& counter;
    double level;
    bool scaled;
};

constexpr int chunkLength = 64;

// The level and the dither of a chunk of shaped samples x[0, m) into d, `lanes` at a
// time, as finish() has them one by one.
template <int lanes>
[[gnu::always_inline]] inline void ditherChunk (float* d, double* x, int m, BlockState& s) noexcept
{
    using D = typename BWVectors<double, lanes>::Value;
    using L = typename BWVectors<double, lanes>::Bits;
    using F = typename BWVectors<float, lanes>::Value;
    using I = typename BWVectors<float, lanes>::Bits;
    typedef std::uint64_t U __attribute__ ((vector_size (sizeof (double) * lanes)));
    constexpr std::uint64_t mask = 0xffffffffffffull;
    constexpr double drawScale = 32767.0 * 77371252455336267181195264.0; // 2^86
    const int count = (m + lanes - 1) / lanes * lanes;
    alignas (64) double values[chunkLength + 1]; // the dither values; [0] is the previous sample's
    alignas (64) std::uint64_t seeds[chunkLength];
    alignas (64) std::int32_t exponents[(std::size_t) lanes];
    alignas (64) float out[chunkLength];
    int i = 0;

    // The draws in order, `lanes` at a time from one seed (the lanes past the block's
    // end are worked out but not used).
    U factors, offsets;
    std::memcpy (&factors, steps.factor + 1, sizeof (U));
    std::memcpy (&offsets, steps.offset + 1, sizeof (U));
    for (i = 0; i < m; i += lanes)
    {
        const U next = (factors * s.seed + offsets) & mask;
        std::memcpy (seeds + i, &next, sizeof (next));
        s.seed = seeds[i + std::min (lanes, m - i) - 1];
    }

    values[0] = s.last;
    for (i = 0; i < count; i += lanes)
    {
        D v;
        std::memcpy (&v, x + i, sizeof (v));
        if (s.scaled)
        {
            v = v * s.level;
            std::memcpy (x + i, &v, sizeof (v));
        }
        // The exponent of the sample rounded to a float; 2^(e + 62) as a double.
        const F rounded = __builtin_convertvector (v, F);
        const I exponentBits = (bwBitsAs<I> (rounded) >> 23) & 0xFF;
        I e = exponentBits - 126;
        const I special = (exponentBits == 0) | (exponentBits == 0xFF);
        if (bwAnyLane (special))
        {
            std::memcpy (exponents, &e, sizeof (e));
            for (int k = 0; k < lanes; ++k)
                if (special[k] != 0)
                    std::frexp (rounded[k], exponents + k);
            std::memcpy (&e, exponents, sizeof (e));
        }
        const D scale = bwBitsAs<D> ((__builtin_convertvector (e, L) + (62 + 1023)) << 52);

        U seed;
        std::memcpy (&seed, seeds + i, sizeof (seed));
        // The draw of nextInt (32768): the top 15 of the seed's 48 bits.
        const D draw = __builtin_convertvector (__builtin_convertvector (seed >> 33u, I), D);
        const D value = draw / drawScale * scale;
        std::memcpy (values + i + 1, &value, sizeof (value));
    }

    for (i = 0; i < count; i += lanes)
    {
        D v, value, previous;
        std::memcpy (&v, x + i, sizeof (v));
        std::memcpy (&value, values + i + 1, sizeof (value));
        std::memcpy (&previous, values + i, sizeof (previous));
        const F r = __builtin_convertvector (v + value - previous, F);
        std::memcpy (out + i, &r, sizeof (r));
    }
    std::memcpy (d, out, sizeof (float) * (size_t) m);
    s.last = values[m];
}

// A block through the shaper, `lanes` doubles at a time: the denormal guard, the
// curve, the level and the dither (the last two as finish() has them). Registers in
// which a sample needs the guard, or the dither's exponent a float that is 0,
// subnormal, infinite or NaN, take those lanes one by one as the scalar form does.
template <int lanes>
[[gnu::always_inline]] inline void shapeBlock (float* data, int numSamples, const BWDistortion::Shaper::Curve& c,
                                               BlockState& s) noexcept
{
    using D = typename BWVectors<double, lanes>::Value;
    using L = typename BWVectors<double, lanes>::Bits;
    using F = typename BWVectors<float, lanes>::Value;
    constexpr int chunk = chunkLength;
    static_assert (chunk % lanes == 0);
    alignas (64) double x[chunk];

    for (int done = 0; done < numSamples; done += chunk)
    {
        float* d = data + done;
        const int m = std::min (chunk, numSamples - done);
        const int count = (m + lanes - 1) / lanes * lanes; // whole registers

        // The guard's counter steps once per replaced sample, in order. With 128-bit
        // registers (two samples) the guard and the dither go sample by sample: there
        // the vector forms cost more than they save.
        constexpr bool wholeVectors = lanes > 2;
        int i = 0;
        for (; wholeVectors && i + lanes <= m; i += lanes)
        {
            const D w = __builtin_convertvector (bwLoadLanes<F> (d + i), D);
            const auto tiny = bwBitsAs<D> (bwBitsAs<L> (w) & ~signBit) < 1.2e-38;
            if (! bwAnyLane (tiny))
                std::memcpy (x + i, &w, sizeof (w));
            else
                for (int k = 0; k < lanes; ++k)
                    x[i + k] = tiny[k] != 0 ? BWDistortion::Shaper::denormalReplacement (s.counter) : w[k];
        }
        for (; i < m; ++i)
            x[i] = std::abs ((double) d[i]) < 1.2e-38 ? BWDistortion::Shaper::denormalReplacement (s.counter)
                                                      : (double) d[i];
        std::fill (x + m, x + count, 0.0);

        shapeChunk<lanes> (x, count, c);

        if constexpr (wholeVectors)
            ditherChunk<lanes> (d, x, m, s);
        else
            for (i = 0; i < m; ++i)
                d[i] = (float) dither (s.scaled ? x[i] * s.level : x[i], s.last, s.seed);
    }
}

void shapeNarrow (float* data, int n, const BWDistortion::Shaper::Curve& c, BlockState& s) noexcept
{
    shapeBlock<2> (data, n, c, s);
}
// Wide vectors without fused multiply-add (this file is built without contraction):
// each operation rounds as in the narrow form.
[[gnu::target ("avx2")]] void shapeWide (float* data, int n, const BWDistortion::Shaper::Curve& c,
                                         BlockState& s) noexcept
{
    shapeBlock<4> (data, n, c, s);
}
[[gnu::target ("avx512f")]] void shapeWidest (float* data, int n, const BWDistortion::Shaper::Curve& c,
                                              BlockState& s) noexcept
{
    shapeBlock<8> (data, n, c, s);
}
} // namespace

float BWDistortion::Shaper::finish (double x, int k) noexcept
{
    if (outputLevel < 1.0f)
        x *= (double) outputLevel;

    auto seed = (std::uint64_t) ditherRandom.getSeed();
    x = dither (x, lastDither[k], seed);
    ditherRandom.setSeed ((juce::int64) seed);
    return (float) x;
}

void BWDistortion::Shaper::processBlock (float* data, int numSamples, int k, BWVectorWidth widest) noexcept
{
    // The samples' curves do not depend on each other: each step runs over a whole
    // chunk, several samples per instruction, instead of each sample's rounds
    // waiting on the previous round. The arithmetic per sample is that of process(),
    // so the result is the same bit for bit.
    BlockState s { (std::uint64_t) ditherRandom.getSeed(), lastDither[k], counter[k], (double) outputLevel,
                   outputLevel < 1.0f };
    const Curve c = curve;
    switch (std::min (widest, bwWidestVectors()))
    {
        case BWVectorWidth::bits512: shapeWidest (data, numSamples, c, s); break;
        case BWVectorWidth::bits256: shapeWide (data, numSamples, c, s); break;
        case BWVectorWidth::bits128: shapeNarrow (data, numSamples, c, s); break;
    }
    ditherRandom.setSeed ((juce::int64) s.seed);
    lastDither[k] = s.last;
}

BWDistortion::BWDistortion() { setWetProportion (0.15f); }

BWEffectType BWDistortion::getEffectType() const { return (BWEffectType) effectType; }

void BWDistortion::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    const juce::ScopedLock sl (effectLock);
    driveTarget.set (readParameter (slot, ids::distortion::drive));
    setWetProportion (readParameter (slot, ids::dryWet));
}

void BWDistortion::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    shaper.sampleRate = sampleRate;

    // The drive returns to its construction value until the slot element is applied again.
    driveTarget.set (defaultDrive);
    drive.reset ((int) std::floor (sampleRate * 0.05f));
    drive.setCurrentAndTargetValue (defaultDrive);

    prepareDryWet (sampleRate, maximumBlockSize);
}

void BWDistortion::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();
    juce::dsp::AudioBlock<float> block (buffer);
    pushDrySamples (buffer);

    if (const auto t = driveTarget.get(); t != drive.getTargetValue())
        drive.setTargetValue (t);
    shaper.setDrive (drive.skip (n));

    for (int k = 0; k < juce::jmin (2, buffer.getNumChannels()); ++k)
        shaper.processBlock (buffer.getWritePointer (k), n, k);

    mixWetSamples (buffer);
}

void BWDistortion::reset()
{
    shaper.drive = 0.2f;
    shaper.curve = Shaper::curveFor (0.2f);
    shaper.outputLevel = 1.0f;
    shaper.lastDither[0] = shaper.lastDither[1] = 0.0;
}
