/*
 * Checks sample playback, the voice that pitches it and the file reader behind it, by comparing
 * rendered audio with values worked out by formula or with what JUCE's own classes give. The
 * fixture's sample is the shared state: play pulls blocks from it directly, playVoice puts a voice
 * on top, and both need load first and start a new hit on each call. Settings written to the
 * sample stay for later plays until load replaces it. The resampling tests leave the sample out
 * and feed a voice from memory, beside a juce::ResamplingAudioSource on an identical source. The
 * reader tests work on openReader and installReader without playing a hit.
 */
#include "sound/BWAudioSource.h"
#include "sound/BWSampleBase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using tamborix::test::TempDir;
using tamborix::test::writeWav;

namespace
{
// Sample i of the test file holds (i + 1) / 1024 (stored as 32-bit float), so
// every output sample tells which file sample it came from.
float fileValue (int i) { return (float) (i + 1) / 1024.0f; }

// A scale other than 1 gives a second channel values of its own, such as -1 for a negated copy, so
// swapped or duplicated channels fail the comparison.
std::vector<float> ramp (int length, float scale = 1.0f)
{
    std::vector<float> v ((size_t) length);
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = fileValue (i) * scale;
    return v;
}

// Members are destroyed in reverse order, so the sample and the reader it holds go before the
// format manager and the directory with the file.
struct VoiceFixture : ::testing::Test
{
    TempDir dir;
    juce::AudioFormatManager formats;
    std::unique_ptr<BWSampleBase> sample;

    VoiceFixture() { formats.registerBasicFormats(); }

    // Builds a new sample each time, so range, fades and reverse are back at their defaults;
    // several tests count on the default range being the whole file. The ASSERT macros return from
    // this function, which is why it has to return void.
    void load (const std::vector<std::vector<float>>& channels, const char* name = "s.wav")
    {
        const auto f = dir / name;
        ASSERT_TRUE (writeWav (f, channels, 44100.0, 32));
        sample = std::make_unique<BWSampleBase> (formats);
        auto reader = BWSampleBase::openReader (formats, f);
        ASSERT_NE (reader, nullptr);
        sample->installReader (std::move (reader));
    }

    // Plays one hit through the sample alone, in blocks of the given size.
    juce::AudioBuffer<float> play (int total, int block)
    {
        // Preparing comes before the hit, since an unprepared sample gives silence. Calling
        // startHit each time puts playback back at the start of the range, so one test can play
        // the same sample repeatedly.
        sample->prepareToPlay (block, 44100.0);
        sample->startHit();
        juce::AudioBuffer<float> out (2, total);
        juce::AudioBuffer<float> scratch (2, block);
        for (int pos = 0; pos < total; pos += block)
        {
            // The last block may be short: 700 samples in blocks of 512 are asked for as 512 and
            // then 188.
            const int n = juce::jmin (block, total - pos);
            sample->getNextAudioBlock ({ &scratch, 0, n });
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, pos, scratch, c, 0, n);
        }
        return out;
    }

    // Plays one hit through a pitched voice, in blocks of the given size.
    juce::AudioBuffer<float> playVoice (double ratio, int total, int block, float gain = 1, float pan = 0)
    {
        // The voice gets a plain pointer to the fixture's sample, which outlives this local voice.
        BWAudioSource voice (sample.get());
        // The sample is not prepared here directly; that is left to the voice. 4096 is the largest
        // block a test passes in, so smaller blocks run with the same preparation and only the
        // block size differs between renderings.
        voice.prepareToPlay (4096, 44100.0);
        sample->startHit();
        voice.flushBuffers();
        voice.setResamplingRatio (ratio);
        voice.gain = gain;
        voice.pan = pan;
        juce::AudioBuffer<float> out (2, total);
        out.clear();
        juce::AudioBuffer<float> scratch (2, block);
        for (int pos = 0; pos < total; pos += block)
        {
            const int n = juce::jmin (block, total - pos);
            voice.getNextAudioBlock ({ &scratch, 0, n });
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, pos, scratch, c, 0, n);
        }
        voice.releaseResources();
        return out;
    }
};

// The gain expected at sample p of a range of R samples. The last 16 samples fall in equal steps:
// for R = 500, p = 484 still has gain 1, p = 492 has 0.5 and p = 499 has 1/16. The gain would
// reach 0 at p = 500, which is already outside the range.
float declick (int p, int R)
{
    // A range under 16 samples is all ramp: with R = 10 the gain starts at 1 for p = 0 and ends at
    // 0.1 for p = 9.
    const int m = std::min (R, 16);
    return p >= R - m ? 1.0f - (float) (p - (R - m)) / (float) m : 1.0f;
}
} // namespace

TEST_F (VoiceFixture, PlaysTheRangeForwardsWithDeclickThenSilence)
{
    load ({ ramp (1000) });
    sample->startPosition = 0.25;
    sample->endPosition = 0.75;
    // The range has 500 samples, which neither block size divides, so one block must hold both the
    // end of the sound and the silence after it. With 64 the ramp from 484 also starts inside a
    // block, the one from 448 to 511.
    for (int block : { 512, 64 })
    {
        const auto out = play (700, block);
        for (int p = 0; p < 500; ++p)
            for (int c = 0; c < 2; ++c) // mono fills both channels
                ASSERT_FLOAT_EQ (out.getSample (c, p), fileValue (250 + p) * declick (p, 500))
                    << p << " block " << block;
        for (int p = 500; p < 700; ++p)
            ASSERT_EQ (out.getSample (0, p), 0.0f) << p;
    }
}

TEST_F (VoiceFixture, ReversedRangeIsAPositionOnTheReversedFile)
{
    // The right channel is the negated left one, which shows that reversing keeps the channels in
    // place.
    load ({ ramp (1000), ramp (1000, -1.0f) });
    sample->startPosition = 0.1;
    sample->endPosition = 0.4;
    sample->reverse = true;
    const auto out = play (400, 128);
    // Positions 0.1 to 0.4 count from the start of the reversed file, so they cover reversed
    // samples 100 to 399. Reversed sample 100 is file sample 999 - 100 = 899, and playback runs
    // down to file sample 600. The declick still belongs to the end of what is heard, not to the
    // end of the file.
    for (int p = 0; p < 300; ++p)
    {
        ASSERT_FLOAT_EQ (out.getSample (0, p), fileValue (899 - p) * declick (p, 300)) << p;
        ASSERT_FLOAT_EQ (out.getSample (1, p), -fileValue (899 - p) * declick (p, 300)) << p;
    }
    EXPECT_EQ (out.getMagnitude (300, 100), 0.0f);
}

TEST_F (VoiceFixture, FadesReachTheirEndsExactly)
{
    load ({ ramp (1000) });
    sample->fadeIn = 0.5;
    auto out = play (1000, 100);
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    for (int p = 0; p < 1000; ++p)
    {
        // The fade length is a fraction of the range: 0.5 of 1000 is 500 samples. The gain is 0 at
        // p = 0, 0.5 at p = 250 and exactly 1 at p = 500.
        const float g = p < 500 ? (float) p / 500.0f : 1.0f;
        ASSERT_NEAR (out.getSample (0, p), fileValue (p) * g * declick (p, 1000), 1e-6) << p;
    }

    // Fade-in is switched off so that the second pass measures the fade-out alone.
    sample->fadeIn = 0.0;
    sample->fadeOut = 0.5;
    out = play (1000, 100);
    for (int p = 0; p < 1000; ++p)
    {
        // The fade-out has gain 1 at p = 500 and 1/500 at p = 999. The declick multiplies it, so
        // the last sample is scaled by 1/500 * 1/16.
        const float g = p < 500 ? 1.0f : (float) (1000 - p) / 500.0f;
        ASSERT_NEAR (out.getSample (0, p), fileValue (p) * g * declick (p, 1000), 1e-6) << p;
    }
}

TEST_F (VoiceFixture, ShortenedFadeRecoversOverSixteenSamples)
{
    load ({ std::vector<float> (1000, 0.5f) });
    sample->fadeIn = 0.5;
    // The sample is driven by hand because play would start a new hit, and the fade has to change
    // in the middle of one.
    sample->prepareToPlay (100, 44100.0);
    sample->startHit();
    juce::AudioBuffer<float> b (2, 100);
    sample->getNextAudioBlock ({ &b, 0, 100 }); // gain now at 0.2
    sample->fadeIn = 0.0; // the user removes the fade mid-hit
    sample->getNextAudioBlock ({ &b, 0, 100 });
    // After 100 of 500 fade samples the gain is 100 / 500 = 0.2, and without the fade it should be
    // 1. A direct jump would take the output from about 0.1 to 0.5 and click, so the gain climbs
    // from where it stood: 0.2 at i = 0, 0.6 at i = 8 and 1 from i = 16 on.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (b.getSample (0, i), 0.5f * (0.2f + 0.8f * (float) i / 16.0f), 1e-6) << i;
    EXPECT_FLOAT_EQ (b.getSample (0, 16), 0.5f);
    EXPECT_FLOAT_EQ (b.getSample (0, 99), 0.5f);
}

TEST_F (VoiceFixture, SilentWithoutFilePreparationOrHit)
{
    BWSampleBase empty (formats);
    empty.prepareToPlay (64, 44100.0);
    empty.startHit();
    juce::AudioBuffer<float> b (2, 64);
    // The buffer's memory starts undefined, so it is zeroed first. The single 1.0 then proves that
    // a sample without a file overwrites the block with silence instead of leaving it untouched.
    b.applyGain (0.0f);
    b.setSample (0, 3, 1.0f);
    empty.getNextAudioBlock ({ &b, 0, 64 });
    EXPECT_EQ (b.getMagnitude (0, 64), 0.0f);

    load ({ ramp (1000) });
    sample->startHit(); // loaded, but never prepared
    sample->getNextAudioBlock ({ &b, 0, 64 });
    EXPECT_EQ (b.getMagnitude (0, 64), 0.0f);

    // Ends the hit started above, so that the next block really is asked for with no hit running.
    sample->stopHit();
    sample->prepareToPlay (64, 44100.0); // prepared, but no hit
    sample->getNextAudioBlock ({ &b, 0, 64 });
    EXPECT_EQ (b.getMagnitude (0, 64), 0.0f);

    sample->startPosition = sample->endPosition = 0.5; // empty range
    sample->startHit();
    sample->getNextAudioBlock ({ &b, 0, 64 });
    EXPECT_EQ (b.getMagnitude (0, 64), 0.0f);
}

TEST_F (VoiceFixture, RenderingDoesNotDependOnBlockSize)
{
    load ({ ramp (3000), ramp (3000, 0.5f) });
    struct Case
    {
        double start, end, fadeIn, fadeOut;
        bool reverse;
        double ratio;
    };
    // The ratios cover copying at exactly 1, the cubic just below 1 and filtering on both sides,
    // combined with fades and both directions, because each path keeps its own state from block to
    // block.
    const Case cases[] = {
        { 0.0, 1.0, 0.0, 0.0, false, 1.0 },
        { 0.1, 0.83, 0.3, 0.25, false, std::pow (2.0, 7.0 / 12.0) },
        { 0.2, 0.9, 0.1, 0.6, true, 0.25 },
        { 0.0, 0.7, 0.45, 0.55, true, 4.0 },
        { 0.33, 0.34, 0.5, 0.5, false, 0.5 }, // a range shorter than the declick
        { 0.05, 0.95, 0.2, 0.3, false, 44100.0 / 48000.0 }, // the cubic interpolator
        { 0.0, 1.0, 0.0, 0.1, true, 0.8 },
    };
    for (const auto& k : cases)
    {
        sample->startPosition = k.start;
        sample->endPosition = k.end;
        sample->fadeIn = k.fadeIn;
        sample->fadeOut = k.fadeOut;
        sample->reverse = k.reverse;
        // Each output sample moves ratio samples through the range, so the sound lasts about range
        // / ratio samples. For 0.0 to 0.7 at ratio 4 that is 2100 / 4 = 525, and 300 more take in
        // the tail and the silence after it.
        const int total = (int) std::ceil (3000.0 * (k.end - k.start) / k.ratio) + 300;
        const auto reference = playVoice (k.ratio, total, 4096);
        // Without this check two silent renderings would count as equal.
        EXPECT_GT (reference.getMagnitude (0, total), 0.0f);
        // The comparison below is exact, with no tolerance: positions, gains and filter state must
        // carry over between blocks without any rounding that depends on where a block ends.
        for (int block : { 1, 17, 64, 512 })
        {
            const auto out = playVoice (k.ratio, total, block);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < total; ++i)
                    ASSERT_EQ (out.getSample (c, i), reference.getSample (c, i))
                        << "block " << block << " ratio " << k.ratio << " sample " << i;
        }
    }
}

TEST_F (VoiceFixture, PitchChangesTheHitLength)
{
    load ({ std::vector<float> (1000, 0.25f) });
    // Finds the last sample clearly above silence, or -1 if there is none. The declick takes the
    // final input sample to 0.25 / 16, about 0.016, which is under the threshold, so the tests
    // allow a difference of 2 samples.
    auto lastSounding = [] (const juce::AudioBuffer<float>& b) {
        for (int i = b.getNumSamples(); --i >= 0;)
            if (std::abs (b.getSample (0, i)) > 0.02f) // past the resampler's filter ring
                return i;
        return -1;
    };
    // Pitch 72 at equal rates is ratio 2: half the range; pitch 48 twice it.
    EXPECT_NEAR (lastSounding (playVoice (2.0, 3000, 256)), 500, 2);
    EXPECT_NEAR (lastSounding (playVoice (0.5, 3000, 256)), 2000, 2);
    // A ratio of 0 would never move through the input; the voice has to give silence, not a held
    // sample.
    EXPECT_EQ (playVoice (0.0, 3000, 256).getMagnitude (0, 3000), 0.0f);
}

TEST_F (VoiceFixture, VoiceGainAndBalancePan)
{
    load ({ std::vector<float> (1000, 0.5f) });
    // Pan lowers only the side it moves away from. At 0.5 the left is 0.5 * (1 - 0.5) = 0.25 and
    // the right stays at 0.5.
    auto out = playVoice (1.0, 200, 64, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (0, 100), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (1, 100), 0.5f);
    // At full left the right is 0, while the left keeps the plain gain, 0.5 * 0.5 = 0.25.
    out = playVoice (1.0, 200, 64, 0.5f, -1.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 100), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (1, 100), 0.0f);
}

namespace
{
// Plays `input` through a resampler at `ratio` in blocks of 512.
juce::AudioBuffer<float> resample (juce::AudioSource& source, int total)
{
    juce::AudioBuffer<float> out (2, total);
    // 512 is also the block size the sources are prepared with, so a larger block here needs a
    // larger prepareToPlay there.
    juce::AudioBuffer<float> scratch (2, 512);
    for (int pos = 0; pos < total; pos += 512)
    {
        const int n = juce::jmin (512, total - pos);
        source.getNextAudioBlock ({ &scratch, 0, n });
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, pos, scratch, c, 0, n);
    }
    return out;
}

// What is left of a tone of `w` radians per sample once the best-fitting tone of
// that frequency is removed (aliases and images), in dB below the tone.
double residualBelowTone (const juce::AudioBuffer<float>& b, double w, int skip)
{
    // Sums for a least-squares fit of a * sin + bb * cos. With both amplitudes free, a delay or
    // level change made by the resampler is taken into the fit and does not count as error. The
    // first skip samples are left out because the resampler is still settling there.
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    const auto* y = b.getReadPointer (0);
    for (int i = skip; i < b.getNumSamples(); ++i)
    {
        const double s = std::sin (w * i), c = std::cos (w * i);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += y[i] * s;
        yc += y[i] * c;
    }
    // Solves the two normal equations by Cramer's rule. The determinant is 0 if sine and cosine
    // are not independent, as at w = 0, so the tone must lie strictly between 0 and half the
    // sample rate.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, bb = (yc * ss - ys * sc) / det;
    double error = 0, tone = 0;
    for (int i = skip; i < b.getNumSamples(); ++i)
    {
        const double f = a * std::sin (w * i) + bb * std::cos (w * i);
        error += (y[i] - f) * (y[i] - f);
        tone += f * f;
    }
    // A ratio of energies, hence the factor 10: an error with 1/100 of the tone's energy gives
    // -20. Lower is better.
    return 10.0 * std::log10 (error / tone);
}
} // namespace

// At a ratio of exactly 1 the voice copies: the same samples JUCE's resampler gives.
TEST (VoiceResampling, RatioOneCopiesBitForBit)
{
    juce::AudioBuffer<float> source (2, 20000);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    // Each resampler needs a source of its own, since reading moves the source's position. The
    // false below keeps the reference from deleting its input, which lives on the stack.
    juce::MemoryAudioSource a (source, true), b (source, true);
    juce::ResamplingAudioSource reference (&a, false, 2);
    BWAudioSource voice (&b);
    reference.setResamplingRatio (1.0);
    reference.prepareToPlay (512, 48000.0);
    voice.prepareToPlay (512, 48000.0);
    voice.setResamplingRatio (1.0);
    const auto x = resample (reference, 15000), y = resample (voice, 15000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 15000; ++i)
            ASSERT_EQ (x.getSample (c, i), y.getSample (c, i)) << i;
}

// Where the voice interpolates with its cubic, tones from 441 Hz to 17.6 kHz (at
// 44.1 kHz) leave less alias and image energy than JUCE's filtered linear
// interpolation, which the voice used before.
TEST (VoiceResampling, CubicAliasesNoMoreThanTheFilteredLinearOne)
{
    for (double ratio : { BWAudioSource::minCubicRatio, 44100.0 / 48000.0, 0.99 })
        for (double cycles : { 0.01, 0.05, 0.1, 0.2, 0.3, 0.4 })
        {
            const double w = juce::MathConstants<double>::twoPi * cycles;
            juce::AudioBuffer<float> tone (2, 30000);
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (0, i, (float) std::sin (w * i)), tone.setSample (1, i, tone.getSample (0, i));
            juce::MemoryAudioSource a (tone, true), b (tone, true);
            juce::ResamplingAudioSource reference (&a, false, 2);
            BWAudioSource voice (&b);
            reference.setResamplingRatio (ratio);
            reference.prepareToPlay (512, 48000.0);
            // Here the ratio is set before preparing, in the other resampling tests after it; the
            // voice has to accept both orders.
            voice.setResamplingRatio (ratio);
            voice.prepareToPlay (512, 48000.0);
            // At the highest ratio, 0.99, this reads about 23760 input samples, so the tone of
            // 30000 does not run out during the measurement.
            const int total = 24000;
            // One output sample advances ratio input samples, so the tone comes out at w * ratio.
            // At 44100 / 48000 = 0.91875, a tone of 0.1 cycles per sample becomes 0.091875.
            const double before = residualBelowTone (resample (reference, total), w * ratio, 500);
            const double after = residualBelowTone (resample (voice, total), w * ratio, 500);
            EXPECT_LE (after, before) << "ratio " << ratio << " tone " << cycles;
            // A fixed bound as well, so that the voice cannot pass merely because the reference
            // does badly: -19 dB is about 1.3% of the tone's energy.
            EXPECT_LT (after, -19.0) << "ratio " << ratio << " tone " << cycles;
        }
}

// Where the voice filters (ratios below 0.75 and above 1) it gives what JUCE's
// resampler gives, bit for bit, in blocks of any size, also when it is asked in
// between where its sound ends (which may read ahead).
TEST (VoiceResampling, FilteredPathMatchesJuceResampler)
{
    juce::AudioBuffer<float> source (2, 40000);
    juce::Random random (11);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 30000; ++i)
            source.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    // A new AudioBuffer holds undefined memory, so the part after the noise is cleared to give
    // both resamplers the same silence to end on.
    for (int c = 0; c < 2; ++c)
        source.clear (c, 30000, 10000);
    // Seven sizes against a query at every third block: 7 and 3 share no factor, so over 21 blocks
    // each size is rendered both with and without a query before it.
    const int blocks[] = { 512, 1, 17, 333, 64, 2, 200 };
    for (double ratio : { 0.25, 0.5, 0.7, 1.00005, 1.5, 4.0, 16.0 })
    {
        juce::MemoryAudioSource a (source, true), b (source, true);
        juce::ResamplingAudioSource reference (&a, false, 2);
        BWAudioSource voice (&b);
        reference.setResamplingRatio (ratio);
        reference.prepareToPlay (512, 48000.0);
        voice.prepareToPlay (512, 48000.0);
        voice.setResamplingRatio (ratio);
        // The noise lasts 30000 / ratio samples and 400 more cover the tail. At ratio 16 that
        // makes 1875 + 400 = 2275 outputs from about 36400 inputs, still inside the source.
        const int total = (int) (30000.0 / ratio) + 400;
        juce::AudioBuffer<float> x (2, 512), y (2, 512);
        for (int pos = 0, k = 0; pos < total; ++k)
        {
            const int n = std::min (blocks[k % 7], total - pos);
            reference.getNextAudioBlock ({ &x, 0, n });
            // The answer is dropped on purpose. What counts is that asking, even if it reads input
            // early, leaves the samples rendered next unchanged.
            if (k % 3 == 0)
                voice.samplesUntilSilent (30000, n);
            voice.getNextAudioBlock ({ &y, 0, n });
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (x.getSample (c, i), y.getSample (c, i)) << "ratio " << ratio << " sample " << pos + i;
            pos += n;
        }
    }
}

// The voice says how many more output samples its sound lasts: its output is silent
// from exactly there, asked at the start or at any block, for every way it resamples.
TEST_F (VoiceFixture, SoundEndsWhereTheVoiceSaysItDoes)
{
    // Constant non-zero channels leave no zeros in the material itself, so the last non-zero
    // output marks the true end of the sound.
    load ({ std::vector<float> (1000, 0.25f), std::vector<float> (1000, -0.5f) });
    // The ratios stand close to the borders between the ways of resampling: 0.74 and 0.76 around
    // 0.75, and 1.00005 just above the plain copy at 1.
    for (double ratio : { 1.0, 0.9, 0.76, 0.74, 0.3, 1.00005, 1.3, 2.0, 7.5 })
        for (int block : { 64, 5 })
        {
            BWAudioSource voice (sample.get());
            voice.prepareToPlay (block, 44100.0);
            sample->startHit();
            voice.flushBuffers();
            voice.setResamplingRatio (ratio);
            const int total = (int) (1000.0 / ratio) + 600;
            // The first argument is where the sound ends in input samples counted from the start
            // of the hit, so it stays 1000 as playback moves on. The second is how many output
            // samples ahead the caller cares about.
            const auto atStart = voice.samplesUntilSilent (1000, total);
            juce::AudioBuffer<float> out (2, total);
            out.clear();
            int64_t said = -1;
            for (int pos = 0; pos < total; pos += block)
            {
                const int n = std::min (block, total - pos);
                const auto left = voice.samplesUntilSilent (1000, n);
                // An answer above n means that the sound outlasts this block, so only the first
                // answer within the block is kept. With pos = 1024, n = 64 and left = 29, the end
                // is at 1053.
                if (said < 0 && left <= n)
                    said = pos + left;
                voice.getNextAudioBlock ({ &out, pos, n });
            }
            int last = -1;
            for (int i = 0; i < total; ++i)
                if (out.getSample (0, i) != 0.0f || out.getSample (1, i) != 0.0f)
                    last = i;
            // Makes sure the sound lasted for most of its expected length, so that a voice which
            // stops early and says so does not pass.
            ASSERT_GT (last, (int) (900.0 / ratio)) << "ratio " << ratio;
            EXPECT_EQ (atStart, last + 1) << "ratio " << ratio;
            EXPECT_EQ (said, last + 1) << "ratio " << ratio << " block " << block;
        }
}

// Integer files are decoded to float when they are opened; the voice must read the
// very values the file's own mapped reader gives, block by block, past the end too.
TEST (SampleReader, DecodedIntegerFilesReadAsTheirMappedReader)
{
    TempDir dir;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    struct Case
    {
        int bits, channels;
    };
    for (const auto c : { Case { 8, 1 }, Case { 16, 2 }, Case { 24, 1 }, Case { 24, 2 }, Case { 24, 3 } })
    {
        const int length = 5003;
        std::vector<std::vector<float>> data ((size_t) c.channels, std::vector<float> ((size_t) length));
        juce::Random random (c.bits * 10 + c.channels);
        for (auto& ch : data)
            for (auto& v : ch)
                v = random.nextFloat() * 1.8f - 0.9f;
        const auto f = dir / ("i" + juce::String (c.bits) + "x" + juce::String (c.channels) + ".wav");
        ASSERT_TRUE (writeWav (f, data, 44100.0, c.bits));

        auto opened = BWSampleBase::openReader (formats, f);
        ASSERT_NE (opened, nullptr);
        // This flag shows that decoding took place: a mapped integer file would report integer
        // data.
        EXPECT_TRUE (opened->usesFloatingPointData) << c.bits;
        EXPECT_EQ (opened->lengthInSamples, length);
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (
            formats.findFormatForFileExtension ("wav")->createMemoryMappedReader (f));
        ASSERT_NE (mapped, nullptr);
        // A mapped reader can only give samples from the section that is mapped, so this has to
        // come before the reads.
        ASSERT_TRUE (mapped->mapEntireFile());

        constexpr int block = 37;
        // Two channels whatever the file has, so the mono and three-channel files also check how a
        // reader fills a stereo buffer.
        juce::AudioBuffer<float> a (2, block), b (2, block);
        // 5003 is not a multiple of 37: the block at 4995 holds 8 file samples and 29 past the
        // end, and the two blocks after it lie wholly beyond the file.
        for (int64_t pos = 0; pos < length + 2 * block; pos += block)
        {
            a.clear();
            b.clear();
            opened->read (&a, 0, block, pos, true, true);
            mapped->read (&b, 0, block, pos, true, true);
            // Comparing bytes is stricter than comparing floats: it also tells 0 from -0.
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * block), 0)
                    << c.bits << " bits, " << c.channels << " channels, channel " << ch << " at " << pos;
        }
    }
}

// Float files, and integer files longer than the decoding allows, stay mapped.
TEST (SampleReader, FloatAndLongFilesStayMapped)
{
    TempDir dir;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The limit counts decoded bytes, 4 per mono sample, so this is the shortest length that goes
    // over it. The 8-bit file written with it takes only about a quarter of that on disk and must
    // still stay mapped.
    const auto longLength = (int) (BWSampleBase::maxDecodedMappedBytes / (int64_t) sizeof (float)) + 1;
    struct Case
    {
        int bits, length;
    };
    for (const auto c : { Case { 32, 1000 }, Case { 8, longLength } })
    {
        const auto f = dir / ("m" + juce::String (c.bits) + ".wav");
        ASSERT_TRUE (writeWav (f, { std::vector<float> ((size_t) c.length, 0.25f) }, 44100.0, c.bits));
        auto opened = BWSampleBase::openReader (formats, f);
        ASSERT_NE (opened, nullptr);
        EXPECT_NE (dynamic_cast<juce::MemoryMappedAudioFormatReader*> (opened.get()), nullptr) << c.bits;
        EXPECT_EQ (opened->lengthInSamples, c.length);
    }
}

// A new sample replaces the old reader under the sample lock, which the audio thread
// takes every block; freeing the old one (unmapping a long file) happens after it.
TEST (SampleReader, TheReplacedReaderIsFreedOutsideTheSampleLock)
{
    // Reports from its destructor whether the sample lock was free at that moment. It has no
    // stream behind it, so it fills in the format fields itself.
    struct ProbeReader : juce::AudioFormatReader
    {
        ProbeReader (BWSampleBase& s, std::atomic<int>& free)
            : juce::AudioFormatReader (nullptr, "probe"), sample (s), lockFree (free)
        {
            sampleRate = 44100.0;
            numChannels = 2;
            lengthInSamples = 100;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }
        ~ProbeReader() override
        {
            // Another thread stands for the audio thread.
            std::thread ([this] {
                // The try runs on another thread because a lock that its owner may enter again
                // would look free from the thread holding it. It is a try and not a wait, because
                // the destructor joins this thread: if the caller held the lock, waiting would
                // hang both.
                const bool got = sample.sampleLock.tryEnter();
                if (got)
                    sample.sampleLock.exit();
                lockFree = got ? 1 : 0;
            }).join();
        }
        bool readSamples (int* const*, int, int, juce::int64, int) override { return true; }
        BWSampleBase& sample;
        std::atomic<int>& lockFree;
    };

    juce::AudioFormatManager formats;
    BWSampleBase sample (formats);
    std::atomic<int> lockFree { -1 };
    sample.installReader (std::make_unique<ProbeReader> (sample, lockFree));
    // Installing the second reader frees the first, whose destructor turns lockFree from -1 into 1
    // or 0. A value still at -1 would mean that the old reader was not freed by the time this call
    // returned.
    sample.installReader (std::make_unique<ProbeReader> (sample, lockFree));
    EXPECT_EQ (lockFree.load(), 1);
    EXPECT_EQ (sample.lengthInSamples, 100);
}
