/*
 * Checks the stored noise loops and the sampler that plays them, comparing rendered output with
 * the decoded loop data. The playing tests hand over a slot element, prepare the effect for a rate
 * and block size, then render block by block through one helper that sets note positions first.
 * Voice and envelope state carries over from block to block, so a test's successive renders form
 * one continuous performance. Expected samples come from a separately decoded sound of the same
 * table entry, scaled by half.
 */
#include "EffectTestSupport.h"
#include "sound/effects/BWNoiseSampler.h"

#include <gtest/gtest.h>

#include <set>

using namespace fxtest;

namespace
{
// A sampler with a full, instant envelope: attack 0.001 s, sustain 1.
juce::XmlElement steadySlot (std::initializer_list<std::pair<const char*, juce::String>> more = {})
{
    auto e =
        slot (11, { { "VOLUME", "1" }, { "ATTACK", "0" }, { "DECAY", "0" }, { "SUSTAIN", "1" }, { "RELEASE", "0" } });
    // Setting an attribute replaces its earlier value, so a test can override a default such as
    // RELEASE as well as add NOISE or TUNE.
    for (const auto& [k, v] : more)
        e.setAttribute (k, v);
    return e;
}

// Positions are sample offsets into this block, and -1 means no event. They must be set before
// each block because processing consumes them. The buffer starts cleared, so what comes back is
// only what the sampler added.
juce::AudioBuffer<float> run (BWNoiseSampler& fx, int channels, int samples, int on, int off)
{
    juce::AudioBuffer<float> audio (channels, samples);
    audio.clear();
    juce::MidiBuffer midi;
    fx.setNotePositions (on, off);
    fx.processBlock (audio, midi);
    return audio;
}

// Looks at the first and last channel, which are the same one in mono. Returns -1 for a silent
// buffer, so a result of 100 means that samples 0 to 99 were exactly zero in both.
int firstNonZero (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (0, i) != 0.0f || b.getSample (b.getNumChannels() - 1, i) != 0.0f)
            return i;
    return -1;
}
}

TEST (NoiseLoops, FifteenDistinctStereoLoopsAtTheirExactLengths)
{
    // In table order: entry n of the loop table must decode to lengths[n] samples.
    const int lengths[] = { 42480,  60076,  30038,  21240,  23040,  16292,  108000, 216000,
                            322050, 216000, 288000, 264000, 168000, 610941, 426000 };
    std::set<juce::uint64> fingerprints;
    for (int n = 0; n < BWNoiseSampler::numLoops; ++n)
    {
        const auto& loop = BWNoiseSampler::loopTable()[(size_t) n];
        juce::FlacAudioFormat flac;
        // The reader takes ownership of the stream, and the final true deletes the stream if no
        // reader can be made. The stream's false means the bytes are not copied, so they must
        // outlive the reader.
        std::unique_ptr<juce::AudioFormatReader> reader (
            flac.createReaderFor (new juce::MemoryInputStream (loop.data, loop.size, false), true));
        ASSERT_NE (reader, nullptr) << n;
        EXPECT_EQ (reader->lengthInSamples, lengths[n]) << n;
        EXPECT_EQ (reader->sampleRate, 48000.0) << n;
        EXPECT_EQ (reader->numChannels, 2u) << n;
        EXPECT_EQ (reader->bitsPerSample, 24u) << n;

        BWNoiseSound sound (loop.data, loop.size);
        ASSERT_TRUE (sound.hasLoop());
        EXPECT_EQ (sound.getLength(), lengths[n]);
        EXPECT_EQ (sound.getLoopAudio()->getNumSamples(), lengths[n] + 4);
        const auto* audio = sound.getLoopAudio();
        // The lower bound catches a loop that decodes to silence, the upper one a loop that
        // reaches full scale.
        EXPECT_GT (audio->getRMSLevel (0, 0, lengths[n]), 0.001f) << n;
        EXPECT_LT (audio->getMagnitude (0, lengths[n]), 1.0f) << n;
        EXPECT_EQ (audio->getMagnitude (lengths[n], 4), 0.0f); // read beyond the end as silence

        // Seamless: the step across the loop point is no larger than steps inside it.
        for (int c = 0; c < 2; ++c)
        {
            float maxStep = 0.0f;
            for (int i = 1; i < lengths[n]; ++i)
                maxStep = juce::jmax (maxStep, std::abs (audio->getSample (c, i) - audio->getSample (c, i - 1)));
            EXPECT_LE (std::abs (audio->getSample (c, 0) - audio->getSample (c, lengths[n] - 1)), maxStep) << n;
        }

        // Unsigned, so the hash may wrap.
        juce::uint64 fp = 0;
        // Scaling by 2^23 turns 24-bit samples back into integers, so 0.5 becomes 4194304. The
        // cast goes through a signed type because converting a negative float straight to unsigned
        // is undefined. Samples 1000 to 1063 lie inside even the shortest loop, 16292 samples.
        for (int i = 0; i < 64; ++i)
            fp = fp * 31u + (juce::uint64) (juce::int64) (audio->getSample (0, 1000 + i) * 8388608.0f);
        fingerprints.insert (fp);
    }
    // The set drops duplicates, so two loops with equal fingerprints would leave fewer than 15.
    EXPECT_EQ (fingerprints.size(), 15u);
}

TEST (NoiseLoops, UndecodableDataMakesASilentSound)
{
    const char junk[] = "not a flac file at all";
    BWNoiseSound sound (junk, sizeof (junk));
    EXPECT_FALSE (sound.hasLoop());
    EXPECT_FALSE (sound.appliesToNote (60));
}

TEST (NoiseSampler, NoteOnPositionStartsTheEnvelopeAtThatSample)
{
    BWNoiseSampler fx;
    fx.setParameter (steadySlot());
    prepare (fx, 48000, 512);

    EXPECT_EQ (firstNonZero (run (fx, 2, 512, -1, -1)), -1); // silent until a note
    EXPECT_EQ (firstNonZero (run (fx, 2, 512, 100, -1)), 100);
    EXPECT_TRUE (fx.isNoteSounding());
    EXPECT_EQ (fx.getNoteOnPosition(), -1); // read and cleared by the block

    // Beyond the block: the note starts at its end, and sounds from the next block on.
    BWNoiseSampler late;
    late.setParameter (steadySlot());
    prepare (late, 48000, 512);
    EXPECT_EQ (firstNonZero (run (late, 2, 512, 5000, -1)), -1);
    EXPECT_TRUE (late.isNoteSounding());
    EXPECT_EQ (firstNonZero (run (late, 2, 512, -1, -1)), 0);
}

TEST (NoiseSampler, NoteOffBeforeNoteOnInOneBlock)
{
    BWNoiseSampler fx;
    fx.setParameter (steadySlot ({ { "RELEASE", "0" } })); // release 0.01 s
    prepare (fx, 48000, 256);
    run (fx, 2, 256, 0, -1);
    // The block holds the note-off at 32 and a new note-on at 64. Sample 40 is only 8 samples into
    // the release, and the later note-on leaves the note sounding at the block's end.
    auto b = run (fx, 2, 256, 64, 32);
    // Released from 32: the 0.01 s release lasts 480 samples, so sample 33..63 still sound.
    EXPECT_NE (b.getSample (0, 40), 0.0f);
    EXPECT_TRUE (fx.isNoteSounding());
    EXPECT_TRUE (fx.getVoice().isEnvelopeActive());

    // A note-off with nothing after it: silence once the release is over.
    run (fx, 2, 256, -1, 0);
    // The flag drops with the note-off, not with the end of the tail: 256 of the release's 480
    // samples have been rendered here.
    EXPECT_FALSE (fx.isNoteSounding());
    // The remaining 224 release samples fall in this block, so its output is not checked and the
    // next block is the first that must be silent throughout.
    run (fx, 2, 256, -1, -1);
    auto after = run (fx, 2, 256, -1, -1);
    EXPECT_EQ (firstNonZero (after), -1);
}

TEST (NoiseSampler, AddsTheLoopAtHalfLevelAndMonoGetsTheAverage)
{
    BWNoiseSampler stereo, mono;
    for (auto* fx : { &stereo, &mono })
    {
        fx->setParameter (steadySlot ({ { "NOISE", "3" } }));
        prepare (*fx, 48000, 1024, fx == &mono ? 1 : 2);
    }
    const auto s = run (stereo, 2, 1024, 0, -1);
    const auto m = run (mono, 1, 1024, 0, -1);

    BWNoiseSound reference (BWNoiseSampler::loopTable()[3].data, BWNoiseSampler::loopTable()[3].size);
    const auto* loop = reference.getLoopAudio();
    // The attack takes 48 samples at 48 kHz, so from 200 on the envelope is 1 and the output is
    // the loop at half level. The mono output averages the two stereo outputs, which makes each
    // loop channel count for a quarter.
    for (int i = 200; i < 1024; ++i) // after the 0.001 s attack
    {
        ASSERT_NEAR (s.getSample (0, i), loop->getSample (0, i) * 0.5f, 1e-6f) << i;
        ASSERT_NEAR (s.getSample (1, i), loop->getSample (1, i) * 0.5f, 1e-6f) << i;
        ASSERT_NEAR (m.getSample (0, i), (s.getSample (0, i) + s.getSample (1, i)) * 0.5f, 1e-6f) << i;
    }
}

TEST (NoiseSampler, TuneChangesTheReadSpeed)
{
    // The read speed is 2^(TUNE/12) times 48000 over the output rate. Over 4800 samples, +12 reads
    // 9600 loop samples, and 96 kHz without tuning reads 2400. No case reaches the shortest loop's
    // end, so the position never wraps.
    for (auto [tune, rate, expected] : { std::tuple { 0, 48000.0, 4800.0 },
                                         { 12, 48000.0, 9600.0 },
                                         { -12, 48000.0, 2400.0 },
                                         { 0, 96000.0, 2400.0 } })
    {
        BWNoiseSampler fx;
        fx.setParameter (steadySlot ({ { "TUNE", juce::String (tune) } }));
        prepare (fx, rate, 4800);
        run (fx, 2, 4800, 0, -1);
        EXPECT_NEAR (fx.getVoice().getReadPosition(), expected, 1e-6) << tune << " at " << rate;
    }
}

TEST (NoiseSampler, EnvelopeTimesHoldAtEveryOutputRate)
{
    // Attack fraction 0.001: 0.005999 s. At 96 kHz that is about 576 output samples.
    for (double rate : { 48000.0, 96000.0, 44100.0 })
    {
        BWNoiseSampler fx;
        fx.setParameter (slot (11, { { "VOLUME", "1" }, { "ATTACK", "0.001" }, { "SUSTAIN", "1" }, { "NOISE", "2" } }));
        prepare (fx, rate, 4096);
        const auto out = run (fx, 2, 4096, 0, -1);

        BWNoiseSound reference (BWNoiseSampler::loopTable()[2].data, BWNoiseSampler::loopTable()[2].size);
        // Loop samples read per output sample: 0.5 at 96 kHz, about 1.088 at 44.1 kHz.
        const auto increment = 48000.0 / rate;
        // Envelope = output / (loop x 0.5), where the loop value is large enough to tell.
        auto envelopeAt = [&] (int i) {
            // Dividing by a loop value near zero would magnify small errors, so the search moves
            // up to 49 samples on to find a louder one.
            for (int k = i; k < i + 50; ++k)
            {
                const auto l = reference.getLoopAudio()->getSample (0, (int) (k * increment));
                if (std::abs (l) > 0.02f)
                    return out.getSample (0, k) / (l * 0.5f);
            }
            // No expected envelope value is near -1, so a stretch without a usable loop sample
            // fails the test instead of passing unnoticed.
            return -1.0f;
        };
        const auto attackSamples = (int) (0.005999 * rate);
        // Half way through the attack the envelope should be near 0.5. The tolerance is wide
        // because the envelope keeps rising while the search looks for a loud enough sample.
        EXPECT_NEAR (envelopeAt (attackSamples / 2), 0.5f, 0.1f) << rate;
        EXPECT_NEAR (envelopeAt (attackSamples + 100), 1.0f, 0.01f) << rate;
    }
}

TEST (NoiseSampler, NoiseOutsideTheSetKeepsTheCurrentLoop)
{
    BWNoiseSampler fx;
    fx.setParameter (steadySlot ({ { "NOISE", "4" } }));
    EXPECT_EQ (fx.getCurrentNoise(), 4);
    // Valid indices run from 0 to 14, so 15 is the first one outside, and loop 4 must stay
    // selected.
    fx.setParameter (steadySlot ({ { "NOISE", "15" } }));
    prepare (fx, 48000, 512);
    const auto out = run (fx, 2, 512, 0, -1);

    BWNoiseSound loop4 (BWNoiseSampler::loopTable()[4].data, BWNoiseSampler::loopTable()[4].size);
    EXPECT_NEAR (out.getSample (0, 300), loop4.getLoopAudio()->getSample (0, 300) * 0.5f, 1e-6f);
}
