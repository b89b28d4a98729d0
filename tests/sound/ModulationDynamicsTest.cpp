#include "EffectTestSupport.h"
#include "sound/effects/BWDynamics.h"
#include "sound/effects/BWModulation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace fxtest;

TEST (Chorus, DryWetZeroPassesAndOneIsOnlyTheModulatedSignal)
{
    BWChorus dry, wet;
    dry.setParameter (slot (6, { { "DRY_WET", "0" } }));
    wet.setParameter (slot (6, { { "DRY_WET", "1" }, { "DEPTH", "1" } }));
    prepare (dry, 48000, 256);
    prepare (wet, 48000, 256);
    auto a = sine (440, 48000, 24000), b = a;
    const auto input = a;
    render (dry, a, 256);
    render (wet, b, 256);

    float diff = 0.0f;
    for (int i = 0; i < 24000; ++i)
    {
        ASSERT_NEAR (a.getSample (0, i), input.getSample (0, i), 1e-6f);
        diff = juce::jmax (diff, std::abs (b.getSample (0, i) - input.getSample (0, i)));
    }
    EXPECT_GT (diff, 0.05f);
}

TEST (Chorus, FullyWetIsJucesChorusBitForBit)
{
    // The chorus writes its memory once in prepare and resets: what it plays after
    // is what JUCE's chorus, set up the same way, plays.
    struct Case
    {
        const char* rate;
        const char* depth;
        double sampleRate;
        int block;
    };
    for (const auto& c : { Case { "1", "0.7", 48000.0, 256 }, Case { "8", "1", 44100.0, 64 },
                           Case { "0.1", "0", 96000.0, 1024 }, Case { "3", "0.5", 48000.0, 17 } })
    {
        BWChorus fx;
        fx.setParameter (slot (6, { { "DRY_WET", "1" }, { "RATE", c.rate }, { "DEPTH", c.depth } }));
        prepare (fx, c.sampleRate, c.block);

        juce::dsp::Chorus<float> reference;
        reference.setMix (1.0f);
        reference.prepare ({ c.sampleRate, (juce::uint32) c.block, 2 });
        reference.setCentreDelay (10.0f);
        reference.setFeedback (0.35f);
        reference.setRate (fx.getRate());
        reference.setDepth (fx.getDepth());

        auto actual = sine (330, c.sampleRate, (int) c.sampleRate * 2);
        for (int i = 0; i < actual.getNumSamples(); i += 4000) // clicks for the feedback to carry
            actual.setSample (1, i, 0.9f);
        auto expected = actual;
        render (fx, actual, c.block);
        for (int start = 0; start < expected.getNumSamples(); start += c.block)
        {
            auto block = juce::dsp::AudioBlock<float> (expected).getSubBlock (
                (size_t) start, (size_t) juce::jmin (c.block, expected.getNumSamples() - start));
            reference.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (actual.getReadPointer (ch), expected.getReadPointer (ch),
                                    sizeof (float) * (size_t) actual.getNumSamples()),
                       0)
                << "rate " << c.rate << ", depth " << c.depth << ", " << c.sampleRate << " Hz, blocks of " << c.block
                << ", channel " << ch;
    }
}

TEST (Phaser, CentreFrequencyScale)
{
    for (double rate : { 40817.0, 44100.0, 48000.0, 96000.0 })
    {
        EXPECT_NEAR (BWPhaser::centrePosition (20.0f, rate), 0.0f, 1e-6f);
        EXPECT_NEAR (BWPhaser::centrePosition (20000.0f, rate), 1.0f, 1e-4f) << rate;
    }
    EXPECT_GT (BWPhaser::centrePosition (20000.0f, 32000.0), 1.0f); // top of the scale is 0.49 x rate there
}

TEST (Phaser, OwnMixBlendsBeforeTheDryWetStage)
{
    // With its own mix at 0 the phaser passes its input, whatever the dry/wet stage says.
    BWPhaser fx;
    fx.setParameter (slot (7, { { "MIX", "0" }, { "DRY_WET", "1" } }));
    prepare (fx, 48000, 256);
    auto audio = sine (300, 48000, 24000);
    const auto input = audio;
    render (fx, audio, 256);
    for (int i = 12000; i < 24000; ++i)
        ASSERT_NEAR (audio.getSample (0, i), input.getSample (0, i), 1e-4f);

    BWPhaser full;
    full.setParameter (slot (7, { { "DRY_WET", "1" } }));
    prepare (full, 48000, 256);
    auto shifted = sine (300, 48000, 24000);
    render (full, shifted, 256);
    float diff = 0.0f;
    for (int i = 12000; i < 24000; ++i)
        diff = juce::jmax (diff, std::abs (shifted.getSample (0, i) - input.getSample (0, i)));
    EXPECT_GT (diff, 0.05f);
}

TEST (Dynamics, ThresholdGainsInDecibels)
{
    EXPECT_NEAR (thresholdToDecibels (0.1f), -20.0f, 1e-4f);
    EXPECT_EQ (thresholdToDecibels (1.0f), 0.0f);
    EXPECT_EQ (thresholdToDecibels (0.0f), -100.0f);
    EXPECT_EQ (thresholdToDecibels (-1.0f), -100.0f);
    EXPECT_EQ (thresholdToDecibels (1.0e-9f), -100.0f);
    EXPECT_NEAR (BWLimiter::thresholdGainFor (0.5f), 0.5f, 1e-6f);
    EXPECT_EQ (BWLimiter::thresholdGainFor (0.0f), 0.0f);
}

TEST (Compressor, PeaksBeforeAndAfterCompression)
{
    BWCompressor fx;
    fx.setParameter (
        slot (9, { { "THRESHOLD", "0.1" }, { "RATIO", "10" }, { "ATTACK", "0.1" }, { "DRY_WET", "0.5" } }));
    prepare (fx, 48000, 512);

    juce::AudioBuffer<float> silent (2, 512);
    silent.clear();
    juce::MidiBuffer midi;
    fx.processBlock (silent, midi);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (fx.getInputPeak (c), 0.0f);
        EXPECT_EQ (fx.getOutputPeak (c), 0.0f);
    }

    auto loud = sine (1000, 48000, 48000, 2, 0.8f);
    loud.applyGain (1, 0, 48000, 0.5f);
    render (fx, loud, 512);
    EXPECT_NEAR (fx.getInputPeak (0), 0.8f, 0.01f);
    EXPECT_NEAR (fx.getInputPeak (1), 0.4f, 0.01f);
    EXPECT_LT (fx.getOutputPeak (0), 0.4f); // well above -20 dB at 10:1
    EXPECT_LT (fx.getOutputPeak (1), fx.getInputPeak (1));
    // The block itself carries half dry, half compressed signal.
    EXPECT_GT (peakFrom (loud, 0, 47000), fx.getOutputPeak (0));

    // Stored "THRESHOLD" 0 means -100 dB, not the page's lowest value.
    BWCompressor floor;
    floor.setParameter (slot (9, { { "THRESHOLD", "0" }, { "RATIO", "20" } }));
    prepare (floor, 48000, 512);
    auto quiet = sine (1000, 48000, 24000, 2, 0.001f);
    render (floor, quiet, 512);
    EXPECT_LT (floor.getOutputPeak (0), 0.5f * floor.getInputPeak (0));
}

TEST (Limiter, OutputNeverExceedsItsThresholdWithoutMakeUp)
{
    for (const char* threshold : { "0.5", "0.25", "0.9" })
    {
        BWLimiter fx;
        fx.setParameter (slot (10, { { "THRESHOLD", threshold }, { "COMPENSATE_GAIN", "0" }, { "RELEASE", "10" } }));
        prepare (fx, 48000, 256);
        auto audio = sine (220, 48000, 48000, 2, 2.0f); // far above full scale
        for (int i = 0; i < 48000; i += 997)
            audio.setSample (0, i, 4.0f); // and spikes
        render (fx, audio, 256);
        const auto limit = (float) juce::String (threshold).getDoubleValue();
        EXPECT_LE (audio.getMagnitude (0, 0, 48000), limit * 1.00001f) << threshold;
        EXPECT_LE (audio.getMagnitude (1, 0, 48000), limit * 1.00001f) << threshold;
        EXPECT_GT (peakFrom (audio, 1, 24000), limit * 0.8f) << threshold; // loud parts stay near it
    }

    // With the make-up kept, loud parts come up towards full scale and never past it.
    BWLimiter makeUp;
    makeUp.setParameter (slot (10, { { "THRESHOLD", "0.5" } }));
    prepare (makeUp, 48000, 256);
    auto audio = sine (220, 48000, 48000, 2, 2.0f);
    render (makeUp, audio, 256);
    EXPECT_LE (audio.getMagnitude (0, 0, 48000), 1.0f);
    EXPECT_GT (peakFrom (audio, 0, 24000), 0.9f);

    // Threshold 0 with the make-up taken back silences the wet signal.
    BWLimiter silent;
    silent.setParameter (slot (10, { { "THRESHOLD", "0" }, { "COMPENSATE_GAIN", "false" } }));
    prepare (silent, 48000, 256);
    auto s = sine (220, 48000, 4800);
    render (silent, s, 256);
    EXPECT_EQ (s.getMagnitude (0, 0, 4800), 0.0f);
}

// The phaser core must stay within -100 dB of JUCE's phaser: same settings, same
// blocks of varying length, settings changed between blocks (so every smoother and
// the mix ramps run), the strongest feedback of both signs the slot allows, and silences in which the
// all-pass chain rings down.
TEST (Phaser, CoreStaysWithinMinus100DecibelsOfJucePhaser)
{
    constexpr double rate = 48000.0;
    const juce::dsp::ProcessSpec spec { rate, 512, 2 };
    juce::dsp::Phaser<float> reference;
    BWPhaserCore core;
    const auto apply = [&] (float r, float d, float f, float fb, float m) {
        reference.setRate (r), core.setRate (r);
        reference.setDepth (d), core.setDepth (d);
        reference.setCentreFrequency (f), core.setCentreFrequency (f);
        reference.setFeedback (fb), core.setFeedback (fb);
        reference.setMix (m), core.setMix (m);
    };
    reference.prepare (spec);
    core.prepare (spec);

    struct Setting
    {
        float rate, depth, frequency, feedback, mix;
    };
    const Setting settings[] = { { 0.1f, 0.7f, 500.0f, 0.7f, 1.0f },   { 2.0f, 1.0f, 3000.0f, -0.9f, 0.5f },
                                 { 0.5f, 0.2f, 19000.0f, 0.3f, 1.0f }, { 2.0f, 1.0f, 100.0f, 0.9f, 1.0f },
                                 { 8.0f, 1.0f, 1000.0f, -0.9f, 0.8f }, { 0.1f, 0.7f, 500.0f, 0.7f, 1.0f } };
    juce::Random random (7);
    juce::AudioBuffer<float> a (2, 512), b (2, 512);
    const int lengths[] = { 512, 1, 3, 64, 17, 500, 4, 255 };
    float worst = 0.0f;
    for (int round = 0; round < 6 * 64; ++round)
    {
        if (round % 64 == 0)
        {
            const auto& s = settings[round / 64];
            apply (s.rate, s.depth, s.frequency, s.feedback, s.mix);
        }
        const int n = lengths[round % 8];
        const bool silent = round % 64 >= 48;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                a.setSample (c, i, silent ? 0.0f : random.nextFloat() * 1.6f - 0.8f);
        b.makeCopyOf (a);
        auto ra = juce::dsp::AudioBlock<float> (a).getSubBlock (0, (size_t) n);
        auto rb = juce::dsp::AudioBlock<float> (b).getSubBlock (0, (size_t) n);
        reference.process (juce::dsp::ProcessContextReplacing<float> (ra));
        core.process (rb);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        ASSERT_LT (worst, 1.0e-5f) << "round " << round;
    }
}

// A stored "FREQ." reaches the top of the scale (20 kHz), past the editor's 4 kHz.
TEST (Phaser, StoredCentreFrequencyReachesTwentyKilohertz)
{
    constexpr double rate = 48000.0;
    BWPhaser fx;
    fx.setParameter (fxtest::slot (7, { { "FREQ.", "20000" }, { "DRY_WET", "1" } }));
    fxtest::prepare (fx, rate, 256); // applies the stored values; the dry/wet stage starts at 1

    BWPhaserCore core;
    core.prepare ({ rate, 256, 2 });
    const auto apply = [&] (float f) {
        core.setRate (0.1f), core.setDepth (0.7f), core.setCentreFrequency (f), core.setFeedback (0.7f),
            core.setMix (1.0f);
    };
    apply (20000.0f);

    auto a = fxtest::sine (3000, rate, 256 * 8);
    auto b = a;
    fxtest::render (fx, a, 256);
    for (int start = 0; start < b.getNumSamples(); start += 256)
        core.process (juce::dsp::AudioBlock<float> (b).getSubBlock ((size_t) start, 256));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << " " << i;
}

// The gain curve against powf over the whole range the stages use: from the
// threshold up to 10^7 times it (a -100 dB threshold meeting a loud signal), and
// ratios from 1 to 1000 (the limiter's second stage), in vectors of every width
// (which must agree bit for bit). Values below the threshold
// get exactly 1. Above, the gain stays within 2e-6 of powf's relative to itself
// (-114 dB of the signal it multiplies); the tail of the array past `n` rounds up
// to a whole vector.
TEST (Dynamics, GainCurveFollowsPowf)
{
    constexpr int n = 4003;
    constexpr int padded =
        (n + BWCompressorStage::vectorSize - 1) / BWCompressorStage::vectorSize * BWCompressorStage::vectorSize;
    const float threshold = 0.01f, thresholdInverse = 1.0f / threshold;
    for (const float ratio : { 1.0f, 1.5f, 2.0f, 4.0f, 20.0f, 100.0f, 1000.0f })
    {
        const float e = 1.0f / ratio - 1.0f;
        std::vector<float> env (padded, 0.0f);
        for (int i = 0; i < n; ++i)
            env[(size_t) i] = threshold * std::pow (10.0f, -0.3f + 7.3f * (float) i / (float) (n - 1));
        const auto input = env;
        BWCompressorStage::gainsInPlace (env.data(), n, threshold, thresholdInverse, e);
        for (auto width : { BWVectorWidth::bits256, BWVectorWidth::bits128 })
        {
            auto narrower = input;
            BWCompressorStage::gainsInPlace (narrower.data(), n, threshold, thresholdInverse, e, width);
            ASSERT_EQ (0, std::memcmp (env.data(), narrower.data(), sizeof (float) * (size_t) n))
                << "512-bit vectors and " << (width == BWVectorWidth::bits256 ? 256 : 128) << "-bit ones differ";
        }
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float v = input[(size_t) i];
            if (v < threshold)
            {
                ASSERT_EQ (env[(size_t) i], 1.0f) << v;
                continue;
            }
            const double exact = std::pow ((double) (v * thresholdInverse), (double) e);
            worst = std::max (worst, std::abs (env[(size_t) i] - exact) / exact);
        }
        EXPECT_LT (worst, 2.0e-6) << "ratio " << ratio;
    }
}

// The compressor and limiter stages follow JUCE's, whose gain is powf per sample:
// at every setting the output stays within -100 dB of it, sample by sample, whatever
// the block sizes (the stages work in runs of whole vectors with a ragged end).
TEST (Dynamics, StagesStayWithinMinus100DecibelsOfJuces)
{
    juce::AudioBuffer<float> input (2, 90 * 512);
    juce::Random random (3);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const float envelope = 0.5f + 0.5f * std::sin ((float) i * 0.0007f);
        input.setSample (0, i, 1.6f * envelope * (random.nextFloat() * 2.0f - 1.0f));
        input.setSample (1, i, 1.6f * envelope * std::sin ((float) i * 0.05f));
    }
    const juce::dsp::ProcessSpec spec { 48000.0, 512, 2 };
    const auto largestDifference = [&] (auto& ours, auto& theirs) {
        auto a = input, b = input;
        float worst = 0.0f;
        constexpr int blockSizes[] = { 512, 1, 17, 300, 64, 511 };
        for (int start = 0, k = 0; start < input.getNumSamples(); ++k)
        {
            const int n = std::min (blockSizes[k % 6], input.getNumSamples() - start);
            juce::dsp::AudioBlock<float> x (a), y (b);
            ours.process (x.getSubBlock ((size_t) start, (size_t) n));
            auto sub = y.getSubBlock ((size_t) start, (size_t) n);
            theirs.process (juce::dsp::ProcessContextReplacing<float> (sub));
            start += n;
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return worst;
    };

    struct Setting
    {
        float threshold, ratio, attack, release;
    };
    for (const auto& s : { Setting { 0.0f, 1.0f, 1.0f, 100.0f }, Setting { -13.0f, 2.0f, 2.0f, 300.0f },
                           Setting { -40.0f, 20.0f, 0.1f, 50.0f }, Setting { -100.0f, 100.0f, 10.0f, 1000.0f } })
    {
        BWCompressorStage ours;
        juce::dsp::Compressor<float> theirs;
        ours.prepare (spec);
        theirs.prepare (spec);
        ours.setThreshold (s.threshold), theirs.setThreshold (s.threshold);
        ours.setRatio (s.ratio), theirs.setRatio (s.ratio);
        ours.setAttack (s.attack), theirs.setAttack (s.attack);
        ours.setRelease (s.release), theirs.setRelease (s.release);
        EXPECT_LT (largestDifference (ours, theirs), 1.0e-5f)
            << "compressor at " << s.threshold << " dB, ratio " << s.ratio;
    }
    for (float threshold : { 0.0f, -10.0f, -30.0f, -100.0f })
    {
        BWLimiterStage ours;
        juce::dsp::Limiter<float> theirs;
        ours.prepare (spec);
        theirs.prepare (spec);
        ours.setThreshold (threshold), theirs.setThreshold (threshold);
        ours.setRelease (200.0f), theirs.setRelease (200.0f);
        EXPECT_LT (largestDifference (ours, theirs), 1.0e-5f) << "limiter at " << threshold << " dB";
    }
}

namespace
{
// A stage as first written, one sample after the other: JUCE's peak envelope over
// the whole block, the gains of gainsInPlace (checked against powf above), then
// each sample scaled by its gain.
struct PlainStage
{
    float threshold = 1.0f, thresholdInverse = 1.0f, exponent = 0.0f, attack = 0.0f, release = 0.0f;
    float envelope[2] {};

    PlainStage (double rate, float thresholddB, float ratio, float attackMs, float releaseMs)
    {
        const double expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / rate;
        const auto timeConstant = [&] (float ms) { return ms < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / ms); };
        threshold = juce::Decibels::decibelsToGain (thresholddB, -200.0f);
        thresholdInverse = 1.0f / threshold;
        exponent = 1.0f / ratio - 1.0f;
        attack = timeConstant (attackMs);
        release = timeConstant (releaseMs);
    }

    void process (const juce::dsp::AudioBlock<float>& block)
    {
        const auto n = (int) block.getNumSamples();
        std::vector<float> env ((size_t) (n + BWCompressorStage::vectorSize), 0.0f);
        for (size_t c = 0; c < block.getNumChannels(); ++c)
        {
            auto* x = block.getChannelPointer (c);
            float& y = envelope[c];
            for (int i = 0; i < n; ++i)
            {
                const float a = std::abs (x[i]);
                y = a + (a > y ? attack : release) * (y - a);
                env[(size_t) i] = y;
            }
            BWCompressorStage::gainsInPlace (env.data(), n, threshold, thresholdInverse, exponent);
            for (int i = 0; i < n; ++i)
                x[i] = env[(size_t) i] * x[i];
        }
    }
};

// Loud and quiet stretches, silence and a burst far above full scale.
juce::AudioBuffer<float> dynamicsInput (int channels)
{
    juce::AudioBuffer<float> input (channels, 60 * 512);
    juce::Random random (9);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const float envelope = (i / 4000) % 5 == 3 ? 0.0f : ((i / 4000) % 5 == 4 ? 8.0f : 0.5f + 0.5f * std::sin ((float) i * 0.0007f));
        input.setSample (0, i, 1.6f * envelope * (random.nextFloat() * 2.0f - 1.0f));
        if (channels > 1)
            input.setSample (1, i, 1.6f * envelope * std::sin ((float) i * 0.05f));
    }
    return input;
}

// Both sides in blocks of many lengths (runs of the stages' 256 samples, their ragged
// ends, single samples); compared bit for bit.
template <typename Ours, typename Plain>
void expectSameBlocks (const juce::AudioBuffer<float>& input, Ours&& ours, Plain&& plain, const std::string& what)
{
    auto a = input, b = input;
    constexpr int blockSizes[] = { 512, 1, 17, 300, 64, 511, 256, 257, 4096, 255 };
    for (int start = 0, k = 0; start < input.getNumSamples(); ++k)
    {
        const int n = std::min (blockSizes[k % 10], input.getNumSamples() - start);
        ours (juce::dsp::AudioBlock<float> (a).getSubBlock ((size_t) start, (size_t) n));
        plain (juce::dsp::AudioBlock<float> (b).getSubBlock ((size_t) start, (size_t) n));
        start += n;
    }
    for (int c = 0; c < input.getNumChannels(); ++c)
        ASSERT_EQ (0, std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()))
            << what << ", channel " << c;
}
} // namespace

// The stages run their envelopes in runs, two channels side by side, and the
// limiter's second stage one run behind its first, both at once: the output must be
// the plain form's, bit for bit, for mono and stereo, at every setting (the limiter's
// threshold also moves part way, so its make-up gain glides).
TEST (Dynamics, StagesGiveTheirPlainFormBitForBit)
{
    for (int channels : { 1, 2 })
    {
        const auto input = dynamicsInput (channels);
        const juce::dsp::ProcessSpec spec { 48000.0, 4096, (juce::uint32) channels };
        struct Setting
        {
            float threshold, ratio, attack, release;
        };
        for (const auto& s : { Setting { 0.0f, 1.0f, 1.0f, 100.0f }, Setting { -13.0f, 2.0f, 2.0f, 300.0f },
                               Setting { -40.0f, 20.0f, 0.1f, 50.0f }, Setting { -100.0f, 100.0f, 0.0f, 1000.0f } })
        {
            BWCompressorStage ours;
            ours.prepare (spec);
            ours.setThreshold (s.threshold);
            ours.setRatio (s.ratio);
            ours.setAttack (s.attack);
            ours.setRelease (s.release);
            PlainStage plain (spec.sampleRate, s.threshold, s.ratio, s.attack, s.release);
            expectSameBlocks (
                input, [&] (const juce::dsp::AudioBlock<float>& b) { ours.process (b); },
                [&] (const juce::dsp::AudioBlock<float>& b) { plain.process (b); },
                "compressor at " + std::to_string (s.threshold) + " dB, " + std::to_string (channels) + " channels");
        }

        for (const auto& [threshold, release] : { std::pair { 0.0f, 100.0f }, std::pair { -10.0f, 200.0f },
                                                 std::pair { -30.0f, 1.0f }, std::pair { -100.0f, 1000.0f } })
        {
            BWLimiterStage ours;
            ours.prepare (spec);
            ours.setThreshold (threshold);
            ours.setRelease (release);
            // The limiter's own stages and make-up gain, which starts from its
            // construction threshold of -10 dB.
            PlainStage first (spec.sampleRate, -10.0f, 4.0f, 2.0f, 200.0f);
            auto second = std::make_unique<PlainStage> (spec.sampleRate, threshold, 1000.0f, 0.001f, release);
            const auto makeUp = [] (float dB) {
                return (float) std::pow (10.0, 10.0 * (1.0 - 1.0 / 4.0) / 40.0)
                     * juce::Decibels::decibelsToGain (-dB, -100.0f);
            };
            juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> volume;
            volume.reset (spec.sampleRate, 0.001);
            volume.setCurrentAndTargetValue (makeUp (-10.0f));
            volume.setTargetValue (makeUp (threshold));
            int done = 0;
            const int moveAt = 20 * 512;
            const float moved = threshold - 6.0f;
            expectSameBlocks (
                input,
                [&] (const juce::dsp::AudioBlock<float>& b) {
                    if (done < moveAt && done + (int) b.getNumSamples() >= moveAt)
                        ours.setThreshold (moved);
                    ours.process (b);
                },
                [&] (const juce::dsp::AudioBlock<float>& b) {
                    if (done < moveAt && done + (int) b.getNumSamples() >= moveAt)
                    {
                        const float envelope[2] { second->envelope[0], second->envelope[1] };
                        second = std::make_unique<PlainStage> (spec.sampleRate, moved, 1000.0f, 0.001f, release);
                        std::copy (std::begin (envelope), std::end (envelope), second->envelope);
                        volume.setTargetValue (makeUp (moved));
                    }
                    done += (int) b.getNumSamples();
                    first.process (b);
                    second->process (b);
                    auto out = b;
                    out.multiplyBy (volume);
                    for (size_t c = 0; c < b.getNumChannels(); ++c)
                        juce::FloatVectorOperations::clip (b.getChannelPointer (c), b.getChannelPointer (c), -1.0f,
                                                           1.0f, (int) b.getNumSamples());
                },
                "limiter at " + std::to_string (threshold) + " dB, " + std::to_string (channels) + " channels");
        }
    }
}
