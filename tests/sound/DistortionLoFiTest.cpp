#include "EffectTestSupport.h"
#include "sound/effects/BWDistortion.h"
#include "sound/effects/BWLoFi.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace fxtest;

namespace
{
// Reference for the denormal guard: 32-bit two's-complement products worked out
// in 64 bits and wrapped by hand.
std::int32_t wrap (std::int64_t v)
{
    v &= 0xffffffffLL;
    return (std::int32_t) (v >= 0x80000000LL ? v - 0x100000000LL : v);
}

double guardReference (std::int32_t& n)
{
    n = (n % 1700021) + 1;
    std::int64_t r = wrap ((std::int64_t) n * n);
    for (std::int64_t m : { 170003, 17011, 1709, 173 })
    {
        r = r % m; // C++ keeps the sign of the left operand
        r = wrap (r * r);
    }
    r = r % 17;
    return (double) r * 1.0e-8 * 1.0e-8;
}

float shape (float drive, float x)
{
    BWDistortion::Shaper s;
    s.setDrive (drive);
    return s.process (x, 0);
}
}

TEST (Distortion, ShaperKnownValues)
{
    struct Case
    {
        float drive, x, expected;
    };
    // drive 0.2: d = 0, the sample passes steps 2 to 5 and is scaled by C = 0.87.
    // drive 0:   d = -1, a softening curve 1 - cos(x * pi/2), no level change.
    // drive 0.7: six rounds of the sine curve, f = 0.5, C = 0.545.
    for (auto k : { Case { 0.2f, 0.5f, 0.435f }, Case { 0.2f, -0.25f, -0.2175f },
                    Case { 0.0f, 0.5f, (float) (1.0 - std::cos (0.5 * 1.57079633)) },
                    Case { 0.0f, -0.5f, (float) -(1.0 - std::cos (0.5 * 1.57079633)) }, Case { 0.7f, 1.0f, 0.545f } })
        EXPECT_NEAR (shape (k.drive, k.x), k.expected, 1e-5f) << "drive " << k.drive << " x " << k.x;

    BWDistortion::Shaper s;
    s.setDrive (0.7f);
    EXPECT_FLOAT_EQ (s.outputLevel, 0.545f);
}

TEST (Distortion, DenormalGuardWrapsLikeThirtyTwoBitHardware)
{
    std::int32_t ours = 0, reference = 0;
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (BWDistortion::Shaper::denormalReplacement (ours), guardReference (reference)) << i;

    // Counters far enough along that the squares overflow and turn negative.
    for (std::int32_t start : { 46340, 46341, 65536, 100000, 1234567, 1700020, 1700021 })
    {
        ours = reference = start;
        const auto v = BWDistortion::Shaper::denormalReplacement (ours);
        EXPECT_EQ (v, guardReference (reference)) << start;
        EXPECT_EQ (ours, reference);
    }
    EXPECT_EQ (ours, 1); // 1700021 % 1700021 + 1
}

TEST (Distortion, SilenceBecomesTinyNoiseAndCountersArePerInstance)
{
    BWDistortion a, b;
    a.setParameter (slot (5, { { "DRY_WET", "1" } }));
    prepare (a, 44100, 512);
    prepare (b, 44100, 512);

    juce::AudioBuffer<float> audio (2, 512);
    audio.clear();
    render (a, audio, 512);
    int nonZero = 0;
    for (int i = 0; i < 512; ++i)
    {
        EXPECT_LT (std::abs (audio.getSample (0, i)), 1.0e-6f);
        nonZero += audio.getSample (0, i) != 0.0f;
    }
    EXPECT_GT (nonZero, 0);
    EXPECT_EQ (a.getShaper().counter[0], 512);
    EXPECT_EQ (a.getShaper().counter[1], 512);
    EXPECT_EQ (b.getShaper().counter[0], 0); // another instance is untouched
}

TEST (Distortion, PreparingReturnsTheDriveToItsConstructionValue)
{
    BWDistortion fx;
    fx.setParameter (slot (5, { { "DRIVE", "0.2" }, { "DRY_WET", "1" } }));
    prepare (fx, 44100, 1102); // the drive ramp is 2205 samples
    juce::AudioBuffer<float> audio (2, 1102);
    audio.clear();
    juce::MidiBuffer midi;
    fx.processBlock (audio, midi);
    EXPECT_FLOAT_EQ (fx.getShaper().drive, 0.7f); // until the element is applied again
    fx.setParameter (slot (5, { { "DRIVE", "0.2" }, { "DRY_WET", "1" } }));
    fx.processBlock (audio, midi); // half of the 50 ms ramp
    EXPECT_NEAR (fx.getShaper().drive, 0.45f, 1e-3f);
    fx.processBlock (audio, midi);
    fx.processBlock (audio, midi);
    EXPECT_NEAR (fx.getShaper().drive, 0.2f, 1e-6f);
}

TEST (LoFi, NoiseGainCurve)
{
    EXPECT_EQ (BWLoFi::noiseGain (0.0f), 0.0f);
    EXPECT_EQ (BWLoFi::noiseGain (0.1f), 0.0f); // -108 dB is below the floor
    EXPECT_EQ (BWLoFi::noiseGain (1.0f / 6.0f), 0.0f); // exactly -100 dB
    EXPECT_NEAR (BWLoFi::noiseGain (0.5f), 0.001f, 1e-6f);
    EXPECT_EQ (BWLoFi::noiseGain (1.0f), 1.0f);
}

TEST (LoFi, QuantisesTowardsZeroAndHoldsWithinEachBlock)
{
    struct Case
    {
        const char* bit;
        const char* rate;
        std::vector<float> in, out;
    };
    const Case cases[] = {
        { "4", "1", { 0.3f, -0.3f, 0.9f, 0.25f, -0.99f }, { 0.25f, -0.25f, 0.75f, 0.25f, -0.75f } },
        { "2", "1", { 0.49f, 0.51f, -0.51f, 1.0f, 0.0f }, { 0.0f, 0.5f, -0.5f, 1.0f, 0.0f } },
        // hold of 3 in a block of 5: q0 q0 q0 q3 q3
        { "4", "3", { 0.3f, 0.6f, 0.9f, -0.3f, 0.1f }, { 0.25f, 0.25f, 0.25f, -0.25f, -0.25f } },
        // no crushing at 33: the hold is skipped as well
        { "33", "3", { 0.3f, 0.6f, 0.9f, -0.3f, 0.1f }, { 0.3f, 0.6f, 0.9f, -0.3f, 0.1f } },
    };
    for (const auto& k : cases)
    {
        BWLoFi fx;
        fx.setParameter (slot (8, { { "BIT", k.bit }, { "RATE", k.rate }, { "NOISE", "0" }, { "DRY_WET", "1" } }));
        prepare (fx, 44100, 5);
        for (int block = 0; block < 2; ++block) // the next block starts a new hold group
        {
            juce::AudioBuffer<float> audio (2, 5);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 5; ++i)
                    audio.setSample (c, i, k.in[(size_t) i]);
            juce::MidiBuffer midi;
            fx.processBlock (audio, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 5; ++i)
                    EXPECT_FLOAT_EQ (audio.getSample (c, i), k.out[(size_t) i])
                        << "BIT " << k.bit << " RATE " << k.rate << " i " << i;
        }
    }
}

TEST (LoFi, FullNoiseIsUnitGaussianSeededPerInstance)
{
    BWLoFi a, b;
    for (auto* fx : { &a, &b })
    {
        fx->setParameter (slot (8, { { "BIT", "33" }, { "NOISE", "1" }, { "DRY_WET", "1" } }));
        prepare (*fx, 48000, 511); // odd blocks
    }
    juce::AudioBuffer<float> x (2, 511 * 40), y (2, 511 * 40);
    x.clear();
    y.clear();
    render (a, x, 511);
    render (b, y, 511);

    double sum = 0, sumSq = 0;
    for (int i = 0; i < x.getNumSamples(); ++i)
    {
        sum += x.getSample (0, i);
        sumSq += x.getSample (0, i) * x.getSample (0, i);
        ASSERT_EQ (x.getSample (0, i), x.getSample (1, i)); // the same noise on both channels
    }
    const auto n = x.getNumSamples();
    EXPECT_NEAR (sum / n, 0.0, 0.03);
    EXPECT_NEAR (std::sqrt (sumSq / n), 1.0, 0.03);

    // Two instances do not share one noise sequence, and blocks do not repeat.
    int same = 0, repeated = 0;
    for (int i = 0; i < 511; ++i)
    {
        same += x.getSample (0, i) == y.getSample (0, i);
        repeated += x.getSample (0, i) == x.getSample (0, i + 511);
    }
    EXPECT_LT (same, 5);
    EXPECT_LT (repeated, 5);
}

TEST (LoFi, BlocksLongerThanPreparedAreProcessedInPieces)
{
    BWLoFi fx;
    fx.setParameter (slot (8, { { "BIT", "4" }, { "RATE", "1" }, { "DRY_WET", "1" } }));
    prepare (fx, 44100, 64);
    juce::AudioBuffer<float> audio (2, 200);
    for (int i = 0; i < 200; ++i)
        audio.setSample (0, i, 0.3f), audio.setSample (1, i, -0.6f);
    juce::MidiBuffer midi;
    fx.processBlock (audio, midi);
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_FLOAT_EQ (audio.getSample (0, i), 0.25f);
        ASSERT_FLOAT_EQ (audio.getSample (1, i), -0.5f);
    }
}

namespace
{
// The shaper as first written: nested library sines and cosines, sample by sample.
struct ExactShaper
{
    double lastDither = 0.0;
    juce::Random random;

    float process (double x, float drive)
    {
        constexpr double halfPi = 1.57079633;
        const double d = 5.0 * (double) drive - 1.0;
        const double s = d * std::abs (d);
        double f = std::abs (d);
        while (f > 1.0)
            f -= 1.0;
        for (double rounds = s; rounds > 1.0; rounds -= 1.0)
        {
            const double y = std::sin (std::min (std::abs (x) * halfPi, halfPi));
            x = x > 0.0 ? y : -y;
        }
        const double b = std::min (std::abs (x) * halfPi, halfPi);
        const double shaped = s > 0.0 ? std::sin (b) : 1.0 - std::cos (b);
        x = x > 0.0 ? x * (1.0 - f) + shaped * f : x * (1.0 - f) - shaped * f;
        const float level = 1.0f - 0.65f * drive;
        if (level < 1.0f)
            x *= (double) level;
        int e = 0;
        std::frexp ((float) x, &e);
        const double v = (double) random.nextInt (32768) / (32767.0 * std::ldexp (1.0, 86)) * std::ldexp (1.0, e + 62);
        x = x + v - lastDither;
        lastDither = v;
        return (float) x;
    }
};
} // namespace

// The polynomial sines must stay below -100 dB of full scale from the library's,
// over the whole drive range and inputs beyond full scale; with the same dither
// draws the whole shaper output does too.
TEST (Distortion, FastShaperStaysWithinAHundredDecibelsOfTheExactForm)
{
    for (float drive : { 0.0f, 0.1f, 0.2f, 0.35f, 0.5f, 0.7f, 0.85f, 1.0f })
    {
        BWDistortion::Shaper fast;
        fast.setDrive (drive);
        fast.ditherRandom.setSeed (11);
        ExactShaper exact;
        exact.random.setSeed (11);
        double worst = 0.0;
        for (int i = -3000; i <= 3000; ++i)
        {
            const float x = (float) i / 2000.0f; // -1.5 .. 1.5
            if (std::abs (x) < 1.2e-38f)
                continue; // the guard's counter is the fast shaper's own
            worst = std::max (worst, (double) std::abs (fast.process (x, 0) - exact.process (x, drive)));
        }
        EXPECT_LT (worst, 1.0e-5) << "drive " << drive; // -100 dB
    }
}

// A stored "BIT" below the editor's range means no quantisation: the signal
// passes (the hold still applies), where the editor's floor of 1 would silence it.
TEST (LoFi, StoredBitZeroPassesTheSignalUnquantised)
{
    BWLoFi fx;
    fx.setParameter (slot (8, { { "BIT", "0" }, { "RATE", "1" }, { "NOISE", "0" }, { "DRY_WET", "1" } }));
    prepare (fx, 48000, 64); // the dry/wet stage starts at the stored proportion
    auto audio = sine (440, 48000, 64);
    const auto input = audio;
    juce::MidiBuffer midi;
    fx.processBlock (audio, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (audio.getSample (0, i), input.getSample (0, i)) << i;
}

// The block form shapes whole chunks step by step; it must give what the shaper
// gives sample by sample, bit for bit, dither and denormal guard included, for
// any block length and drive, in vectors of every width.
TEST (Distortion, BlockFormMatchesTheSampleBySampleShaper)
{
    juce::Random random (5);
    for (auto width : { BWVectorWidth::bits512, BWVectorWidth::bits256, BWVectorWidth::bits128 })
        for (float drive : { 0.0f, 0.2f, 0.45f, 0.7f, 1.0f })
            for (int length : { 1, 63, 64, 65, 200, 512 })
            {
                BWDistortion::Shaper one, block;
                one.setDrive (drive);
                block.setDrive (drive);
                one.ditherRandom.setSeed (21);
                block.ditherRandom.setSeed (21);
                for (int pass = 0; pass < 3; ++pass)
                    for (int k = 0; k < 2; ++k)
                    {
                        std::vector<float> samples ((size_t) length);
                        for (auto& s : samples)
                        {
                            const int kind = random.nextInt (8);
                            s = kind == 0 ? 0.0f : (kind == 1 ? 1.0e-40f : random.nextFloat() * 3.0f - 1.5f);
                        }
                        auto expected = samples;
                        for (auto& s : expected)
                            s = one.process (s, k);
                        block.processBlock (samples.data(), length, k, width);
                        for (int i = 0; i < length; ++i)
                            ASSERT_EQ (std::bit_cast<uint32_t> (samples[(size_t) i]),
                                       std::bit_cast<uint32_t> (expected[(size_t) i]))
                                << "width " << (int) width << " drive " << drive << " length " << length
                                << " channel " << k << " sample " << i;
                    }
            }
}

// The dither's scale comes from the float's exponent bits: the same as frexp and
// ldexp give, for zero, subnormal, normal, huge and infinite samples.
TEST (Distortion, DitherScaleMatchesTheLibrarysExponent)
{
    BWDistortion::Shaper s;
    s.setDrive (0.0f); // output level 1: finish adds only the dither
    s.ditherRandom.setSeed (8);
    juce::Random reference (8);
    double last = 0.0;
    for (double x : { 0.0, -0.0, 1.0e-40, -3.0e-42, 1.17549435e-38, 0.5, -0.75, 1.0, 3.0e-20, 1.0e30, -3.0e38,
                      (double) std::numeric_limits<float>::infinity() })
    {
        int e = 0;
        std::frexp ((float) x, &e);
        const double v =
            (double) reference.nextInt (32768) / (32767.0 * std::ldexp (1.0, 86)) * std::ldexp (1.0, e + 62);
        const auto expected = (float) (x + v - last);
        last = v;
        EXPECT_EQ (std::bit_cast<uint32_t> (s.finish (x, 0)), std::bit_cast<uint32_t> (expected)) << x;
    }
}

// The quantiser gives w - fmod (w, step) bit for bit: every step count, values on,
// just beside and between the steps, both signs and zeros, tiny and huge values,
// infinities and NaN.
TEST (LoFi, QuantiserMatchesTheRemainderForm)
{
    juce::Random random (9);
    std::vector<float> values { 0.0f,
                                -0.0f,
                                1.0e-40f,
                                -1.0e-38f,
                                1.0f,
                                -1.0f,
                                3.0e38f,
                                -2.5e30f,
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN() };
    for (int i = 0; i < 20000; ++i)
        values.push_back ((random.nextFloat() * 2.0f - 1.0f) * (i % 3 == 0 ? 1.5f : (i % 3 == 1 ? 40.0f : 1.0e-3f)));
    for (int steps : { 1, 2, 3, 7, 10, 16, 31, 32, 1000, 1000000000 })
    {
        const float step = 1.0f / (float) steps;
        auto probes = values;
        for (int m = -40; m <= 40; ++m)
        {
            const float onStep = (float) m * step;
            probes.insert (probes.end(), { onStep, std::nextafter (onStep, 2.0f), std::nextafter (onStep, -2.0f) });
        }
        for (float w : probes)
        {
            const float expected = w - std::fmod (w, step);
            const float actual = BWLoFi::quantised (w, step);
            ASSERT_EQ (std::bit_cast<uint32_t> (expected), std::bit_cast<uint32_t> (actual))
                << "steps " << steps << " value " << w;
        }
    }
}
