#include "AllocationCounter.h"
#include "EffectTestSupport.h"
#include "model/BWPlayhead.h"
#include "sound/effects/BWDelay.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <sys/resource.h>

using namespace fxtest;

namespace
{
// A transport needs a processor for its lock; any processor will do here.
struct Transport
{
    BWProcessorBase processor;
    BWPlayhead playhead { processor };

    Transport (double bpm, double rate)
    {
        playhead.sampleRate = rate;
        playhead.setTempo (bpm);
        playhead.updateStepLengths();
    }
};

juce::AudioBuffer<float> impulse (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    b.clear();
    for (int c = 0; c < channels; ++c)
        b.setSample (c, 0, 1.0f);
    return b;
}

// Positions (and values) of every sample above a small level.
std::vector<std::pair<int, float>> echoes (const juce::AudioBuffer<float>& b, int channel)
{
    std::vector<std::pair<int, float>> e;
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > 1.0e-3f)
            e.emplace_back (i, b.getSample (channel, i));
    return e;
}
}

namespace
{
constexpr float anyLevel = -1.0f;

// One impulse through a delay set up by the slot's values; the echoes after the dry
// impulse are checked channel by channel (position, level or anyLevel).
struct EchoCase
{
    std::string name;
    double bpm, rate;
    int channels, block, length;
    std::vector<std::pair<const char*, juce::String>> values;
    std::vector<std::vector<std::pair<int, float>>> echoes; // per channel
    bool onlyThese = true; // no echo beyond the listed ones (feedback off)
};

juce::XmlElement slotOf (const std::vector<std::pair<const char*, juce::String>>& values)
{
    auto x = slot (2);
    for (const auto& [name, value] : values)
        x.setAttribute (name, value);
    return x;
}

std::vector<EchoCase> echoCases()
{
    std::vector<EchoCase> cases;
    // Synced, 120 bpm at 48 kHz: one bar is 96000 samples and each rate index is
    // its fraction of the bar.
    const int barFractions[] = { 144000, 96000, 64000, 72000, 48000, 32000, 36000, 24000, 16000, 18000, 12000, 8000 };
    for (int index = 0; index < 12; ++index)
        cases.push_back (
            { "synced rate " + std::to_string (index),
              120,
              48000,
              2,
              1000,
              150000,
              { { "RATE_LEFT", juce::String (index) }, { "SPREAD", "1" }, { "FEEDBACK", "0" }, { "DRY_WET", "1" } },
              { { { barFractions[index], 1.0f } } } });
    cases.push_back ({ "milliseconds at 44.1 kHz",
                       120,
                       44100,
                       2,
                       441,
                       20000,
                       { { "SYNC", "0" },
                         { "TIME_LEFT", "250" },
                         { "TIME_RIGHT", "100" },
                         { "SPREAD", "1" },
                         { "FEEDBACK", "0" },
                         { "DRY_WET", "1" } },
                       { { { 11025, anyLevel } }, { { 4410, anyLevel } } } });
    // Spread 0: both channels carry only the first delay.
    cases.push_back ({ "spread 0",
                       120,
                       48000,
                       2,
                       480,
                       9600,
                       { { "SYNC", "0" },
                         { "TIME_LEFT", "100" },
                         { "TIME_RIGHT", "30" },
                         { "SPREAD", "0" },
                         { "FEEDBACK", "0" },
                         { "DRY_WET", "1" } },
                       { { { 4800, anyLevel } }, { { 4800, anyLevel } } } });
    // Feedback 0.8: each echo is 0.8 of the one before.
    cases.push_back (
        { "feedback 0.8",
          120,
          48000,
          2,
          480,
          2400,
          { { "SYNC", "0" }, { "TIME_LEFT", "10" }, { "SPREAD", "0" }, { "FEEDBACK", "0.8" }, { "DRY_WET", "1" } },
          { { { 480, 1.0f }, { 960, 0.8f }, { 1440, 0.64f } } },
          false });
    // Mono: the full first delay and (1 - spread) of the second, which also echoes the first.
    cases.push_back ({ "mono",
                       120,
                       48000,
                       1,
                       480,
                       9600,
                       { { "SYNC", "0" },
                         { "TIME_LEFT", "20" },
                         { "TIME_RIGHT", "50" },
                         { "SPREAD", "0.75" },
                         { "FEEDBACK", "0" },
                         { "DRY_WET", "1" } },
                       { { { 960, 1.0f }, { 2400, 0.25f }, { 3360, 0.25f } } } });
    return cases;
}
} // namespace

TEST (Delay, EchoesLandWhereTheSettingsPutThem)
{
    for (const auto& c : echoCases())
    {
        SCOPED_TRACE (c.name);
        Transport t (c.bpm, c.rate);
        BWDelay fx (t.playhead);
        fx.setParameter (slotOf (c.values));
        prepare (fx, c.rate, c.block, c.channels);
        if (c.rate == 48000 && c.bpm == 120)
        {
            EXPECT_EQ (fx.getMaximumDelay(), 192000);
        }

        auto audio = impulse (c.channels, c.length);
        render (fx, audio, c.block);
        for (size_t ch = 0; ch < c.echoes.size(); ++ch)
        {
            const auto found = echoes (audio, (int) ch);
            const auto& wanted = c.echoes[ch];
            if (c.onlyThese)
            {
                ASSERT_EQ (found.size(), wanted.size() + 1) << "channel " << ch;
            }
            else
            {
                ASSERT_GT (found.size(), wanted.size()) << "channel " << ch;
            }
            for (size_t k = 0; k < wanted.size(); ++k)
            {
                EXPECT_EQ (found[k + 1].first, wanted[k].first) << "channel " << ch << ", echo " << k;
                if (wanted[k].second != anyLevel)
                {
                    EXPECT_NEAR (found[k + 1].second, wanted[k].second, 1e-4f) << "channel " << ch << ", echo " << k;
                }
            }
        }
    }
}

TEST (Delay, NoteLengthsAreRoundedAndClampedToTheWholeTable)
{
    Transport t (120, 48000);
    BWDelay fx (t.playhead);
    for (auto [text, samples] : { std::pair { "2.6", 72000.0f },
                                  { "25", 1000.0f },
                                  { "-3", 144000.0f },
                                  { "20", 1000.0f },
                                  { "13", 6000.0f } })
    {
        fx.setParameter (slot (2, { { "RATE_LEFT", text }, { "RATE_RIGHT", text } }));
        EXPECT_FLOAT_EQ (fx.getFirstLength(), samples) << text;
        EXPECT_FLOAT_EQ (fx.getSecondLength(), samples) << text;
    }
}

TEST (Delay, MaximumFollowsTheTempo)
{
    Transport t (60, 48000);
    BWDelay fx (t.playhead);
    prepare (fx, 48000, 512);
    EXPECT_EQ (fx.getMaximumDelay(), 288000);
    t.playhead.setTempo (120);
    EXPECT_EQ (fx.getMaximumDelay(), 192000);
    t.playhead.setTempo (40);
    EXPECT_EQ (fx.getMaximumDelay(), 432000);
}

TEST (Delay, SyncedLengthsFollowATempoChange)
{
    Transport t (120, 48000);
    BWDelay fx (t.playhead);
    fx.setParameter (slot (2, { { "RATE_LEFT", "7" }, { "SPREAD", "1" }, { "FEEDBACK", "0" }, { "DRY_WET", "1" } }));
    prepare (fx, 48000, 500);
    EXPECT_FLOAT_EQ (fx.getFirstLength(), 24000.0f);

    t.playhead.setTempo (60); // a quarter note is now 48000 samples, and the lines grow
    EXPECT_FLOAT_EQ (fx.getFirstLength(), 48000.0f);

    // Let the 10 ms glide finish, then send an impulse.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    render (fx, silence, 500);
    auto audio = impulse (2, 60000);
    render (fx, audio, 500);
    const auto left = echoes (audio, 0);
    ASSERT_EQ (left.size(), 2u);
    EXPECT_EQ (left[1].first, 48000);
}

// A long echo with strong feedback, fed a sine block by block.
struct LongEchoScene
{
    Transport t { 120, 48000 };
    BWDelay fx { t.playhead };
    juce::AudioBuffer<float> input = sine (220, 48000, 256);
    juce::AudioBuffer<float> audio { 2, 256 };
    juce::MidiBuffer midi;

    LongEchoScene()
    {
        fx.setParameter (slot (2, { { "RATE_LEFT", "0" }, { "FEEDBACK", "0.8" } }));
        prepare (fx, 48000, 256);
    }
};

TEST (Delay, TempoChangesResizeWithoutAllocatingOnTheAudioThread)
{
    LongEchoScene scene;
    auto& [t, fx, input, audio, midi] = scene;
    long allocations = 0;
    const double tempos[] = { 60, 200, 45, 120, 30 };
    for (int i = 0; i < 500; ++i)
    {
        if (i % 100 == 50)
            t.playhead.setTempo (tempos[(i / 100) % 5]); // the message thread builds the new lines

        audio.makeCopyOf (input, true);
        tamborix::test::AllocationCounter counter;
        fx.processBlock (audio, midi);
        allocations += counter.count();
        for (int s = 0; s < 256; ++s)
            ASSERT_TRUE (std::isfinite (audio.getSample (0, s)));
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (fx.getMaximumDelay(), BWDelay::maximumDelayFor (t.playhead.samplesPerBar));
}

TEST (Delay, APreparedDelayTakesNoPageFaultsOnTheAudioThread)
{
    // A line comes from calloc's zero pages, which the system maps only when first
    // written: the preparing thread writes them, so that the audio thread's first
    // pass through the line takes no page fault.
    LongEchoScene scene;
    auto& [t, fx, input, audio, midi] = scene;
    const auto faults = [] {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    };
    long taken = 0;
    // Past the end of the longest line, so every place of it is written once.
    const int blocks = fx.getMaximumDelay() / 256 + 8;
    for (int i = 0; i < blocks; ++i)
    {
        audio.makeCopyOf (input, true);
        const auto before = faults();
        fx.processBlock (audio, midi);
        taken += faults() - before;
    }
    // Without the writes: about one per 4 KiB page of the two stereo lines (hundreds).
    EXPECT_LT (taken, 16);
}

// The delay line must give JUCE's Lagrange delay line bit for bit: two channels,
// lines from the shortest to a long one, delays of 0, whole, fractional, at the
// maximum and beyond it, gliding and jumping, with the positions wrapping round.
TEST (Delay, LineMatchesJucesLagrangeLineBitForBit)
{
    for (int maximum : { 0, 3, 10, 1000 })
    {
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> reference;
        BWLagrangeDelayLine line;
        const juce::dsp::ProcessSpec spec { 48000.0, 512, 2 };
        line.setMaximumDelayInSamples (maximum);
        line.prepare (spec);
        reference.setMaximumDelayInSamples (maximum);
        reference.prepare (spec);

        juce::Random random (maximum + 1);
        float glide = 0.0f;
        for (int i = 0; i < 20000; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const float x = random.nextFloat() * 2.0f - 1.0f;
                float delay = 0.0f;
                switch ((i / 997) % 4)
                {
                    case 0: delay = (float) random.nextInt (maximum + 3); break; // whole, up to beyond the maximum
                    case 1: delay = random.nextFloat() * (float) (maximum + 2); break;
                    case 2: delay = glide = std::fmod (glide + 0.37f, (float) maximum + 1.5f); break;
                    default: delay = 0.5f; break;
                }
                const auto expected =
                    reference.popSample (c, juce::jmin (delay, (float) reference.getMaximumDelayInSamples()));
                const auto actual = line.popSample (c, delay);
                ASSERT_EQ (std::bit_cast<uint32_t> (expected), std::bit_cast<uint32_t> (actual))
                    << "maximum " << maximum << " sample " << i << " channel " << c << " delay " << delay;
                reference.pushSample (c, x * 0.5f + expected * 0.5f);
                line.pushSample (c, x * 0.5f + actual * 0.5f);
            }
    }
}

namespace
{
// The delay as it ran before it had a steady loop: every value advances per sample
// and every sample goes through popSample and pushSample, and a blend that is not
// fully wet goes through JUCE's mixer. Unsynced, with the values the slot sets (all
// within their ranges).
struct PerSampleDelay
{
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    std::array<Smoothed, 2> firstTimes, secondTimes, feedbacks, spreads;
    BWLagrangeDelayLine first, second;
    juce::dsp::DryWetMixer<float> mixer;
    int rate = 0;
    float maximum = 0.0f, spread = 0.0f;
    bool blended = false;

    PerSampleDelay (double sampleRate, int maximumDelay, int channels, float t1, float t2, float fb, float sp, float dw)
        : rate ((int) sampleRate), maximum ((float) maximumDelay), blended (dw != 1.0f)
    {
        mixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
        mixer.setWetLatency (0.0f);
        mixer.setWetMixProportion (dw);
        mixer.prepare ({ sampleRate, 700, (juce::uint32) channels });
        for (auto* line : { &first, &second })
        {
            line->setMaximumDelayInSamples (maximumDelay);
            line->prepare ({ sampleRate, 512, 2 });
        }
        for (int c = 0; c < 2; ++c)
        {
            firstTimes[(size_t) c].reset ((int) std::floor (sampleRate * 0.01));
            secondTimes[(size_t) c].reset ((int) std::floor (sampleRate * 0.01));
            feedbacks[(size_t) c].reset ((int) std::floor (sampleRate * 0.05f));
            spreads[(size_t) c].reset ((int) std::floor (sampleRate * 0.05f));
            firstTimes[(size_t) c].setCurrentAndTargetValue (length (t1));
            secondTimes[(size_t) c].setCurrentAndTargetValue (length (t2));
            feedbacks[(size_t) c].setCurrentAndTargetValue (fb);
            spreads[(size_t) c].setCurrentAndTargetValue (sp);
        }
        spread = sp;
    }

    float length (float ms) const { return (float) (ms * 0.001 * rate); }

    void set (float t1, float t2, float fb, float sp, float dw)
    {
        mixer.setWetMixProportion (dw);
        for (int c = 0; c < 2; ++c)
        {
            if (length (t1) != firstTimes[(size_t) c].getTargetValue())
                firstTimes[(size_t) c].setTargetValue (length (t1));
            if (length (t2) != secondTimes[(size_t) c].getTargetValue())
                secondTimes[(size_t) c].setTargetValue (length (t2));
            if (fb != feedbacks[(size_t) c].getTargetValue())
                feedbacks[(size_t) c].setTargetValue (fb);
            if (sp != spreads[(size_t) c].getTargetValue())
                spreads[(size_t) c].setTargetValue (sp);
        }
        spread = sp;
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::ScopedNoDenormals noDenormals; // as the delay runs
        const auto n = buffer.getNumSamples();
        const auto channels = juce::jmin (2, buffer.getNumChannels());
        juce::dsp::AudioBlock<float> block (buffer);
        if (blended)
            mixer.pushDrySamples (block);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
            {
                auto* x = buffer.getWritePointer (c);
                const auto t = juce::jlimit (0.0f, maximum, firstTimes[(size_t) c].getNextValue());
                const auto y = first.popSample (c, t);
                first.pushSample (c, feedbacks[(size_t) c].getNextValue() * y + x[i]);
                x[i] += (c == 0 ? 1.0f : 1.0f - spreads[1].getNextValue()) * y;
            }
        if (spread > 0.0f)
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                {
                    auto* x = buffer.getWritePointer (c);
                    const auto t = juce::jlimit (0.0f, maximum, secondTimes[(size_t) c].getNextValue());
                    const auto y = second.popSample (c, t);
                    second.pushSample (c, feedbacks[(size_t) c].getNextValue() * y + x[i]);
                    x[i] += (c == 1 ? 1.0f : 1.0f - spreads[0].getNextValue()) * y;
                }
        if (blended)
            mixer.mixWetSamples (block);
    }
};
} // namespace

// Null test: the delay gives the per-sample form bit for bit, at its defaults and at
// its extremes (the longest feedback, spread 0 and 1, times of 0, whole and
// fractional, beyond the maximum), fully wet and blended (its own 30 %, fully dry,
// and the blend gliding between changes), holding still and gliding between
// changes made at random blocks of random lengths, mono and stereo, with silent
// stretches and negative zeros in the input, with 256-bit and with 128-bit vectors.
TEST (Delay, SteadyBlocksGiveThePerSampleFormBitForBit)
{
    struct RestoreWide
    {
        ~RestoreWide() { BWLagrangeDelayLine::allowWideVectors (true); }
    } restoreWide;
    for (bool wide : { true, false })
    {
        BWLagrangeDelayLine::allowWideVectors (wide);
        struct Values
        {
            float t1, t2, fb, sp, dw = 1.0f;
        };
        // A scene is either fully wet throughout or blended throughout.
        const std::vector<std::vector<Values>> scenes {
            { { 500.0f, 500.0f, 0.5f, 0.75f } }, // the defaults, fully wet
            { { 0.1f, 1000.0f, 0.8f, 1.0f },
              { 5000.0f, 0.0f, 0.8f, 0.0f },
              { 12.5f, 7.0f, 0.0f, 0.5f },
              { 3999.99f, 4000.0f, 0.8f, 0.75f } }, // just inside and at the maximum
            { { 20.0f, 30.0f, 0.5f, 0.75f },
              { 20.0f, 31.3f, 0.5f, 0.75f },
              { 20.0f, 31.3f, 0.7f, 0.0f },
              { 1.0f / 48.0f, 2.0f / 48.0f, 0.8f, 0.25f },
              { 3.3f, 1.7f, 0.3f, 1.0f } },
            { { 500.0f, 500.0f, 0.5f, 0.75f, 0.3f } }, // the defaults with the delay's own blend
            { { 0.1f, 1000.0f, 0.8f, 1.0f, 0.0f },
              { 5000.0f, 0.0f, 0.8f, 0.0f, 0.3f },
              { 20.0f, 31.3f, 0.7f, 0.75f, 0.6f },
              { 3999.99f, 4000.0f, 0.8f, 0.75f, 0.3f },
              { 1.0f / 48.0f, 2.0f / 48.0f, 0.8f, 0.25f, 0.0f } },
        };
        constexpr double rate = 48000.0;
        Transport t (120, rate);
        for (int channels : { 1, 2 })
            for (size_t scene = 0; scene < scenes.size(); ++scene)
            {
                const auto& values = scenes[scene];
                const auto slotFor = [] (const Values& v) {
                    return slot (2, { { "SYNC", "0" },
                                      { "TIME_LEFT", juce::String (v.t1, 6) },
                                      { "TIME_RIGHT", juce::String (v.t2, 6) },
                                      { "FEEDBACK", juce::String (v.fb, 6) },
                                      { "SPREAD", juce::String (v.sp, 6) },
                                      { "DRY_WET", juce::String (v.dw, 6) } });
                };
                const auto read = [&] (const Values& v) {
                    // The values as the slot's text gives them back.
                    const auto s = slotFor (v);
                    return Values { (float) s.getDoubleAttribute ("TIME_LEFT"), (float) s.getDoubleAttribute ("TIME_RIGHT"),
                                    (float) s.getDoubleAttribute ("FEEDBACK"), (float) s.getDoubleAttribute ("SPREAD"),
                                    (float) s.getDoubleAttribute ("DRY_WET") };
                };

                BWDelay fx (t.playhead);
                fx.setParameter (slotFor (values[0]));
                prepare (fx, rate, 700, channels);
                const auto v0 = read (values[0]);
                PerSampleDelay reference (rate, fx.getMaximumDelay(), channels, v0.t1, v0.t2, v0.fb, v0.sp, v0.dw);

                juce::Random random ((juce::int64) scene * 7 + channels);
                juce::MidiBuffer midi;
                size_t next = 1;
                for (int block = 0, done = 0; done < 6 * 48000; ++block)
                {
                    if (next < values.size() && random.nextInt (12) == 0)
                    {
                        fx.setParameter (slotFor (values[next]));
                        const auto v = read (values[next]);
                        reference.set (v.t1, v.t2, v.fb, v.sp, v.dw);
                        ++next;
                    }
                    const int n = 1 + random.nextInt (700);
                    juce::AudioBuffer<float> audio (channels, n), expected (channels, n);
                    const bool silent = (block / 16) % 3 == 2;
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                            audio.setSample (c, i,
                                             silent ? (random.nextBool() ? -0.0f : 0.0f)
                                                    : random.nextFloat() * 1.6f - 0.8f);
                    expected.makeCopyOf (audio);
                    fx.processBlock (audio, midi);
                    reference.process (expected);
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                            ASSERT_EQ (std::bit_cast<uint32_t> (expected.getSample (c, i)),
                                       std::bit_cast<uint32_t> (audio.getSample (c, i)))
                                << "scene " << scene << " channels " << channels << " block " << block << " sample "
                                << i << " channel " << c << (wide ? " wide" : " narrow");
                    done += n;
                }
                EXPECT_EQ (next, values.size()) << "every change was made";
            }
    }
}

// The delay says it is quiet only once every sample its lines hold was pushed below
// the level, in steady blocks (where the block's loop finds the loud pushes) and in
// gliding ones (where the pushes are read back after the block); a push that is not
// a number never counts as quiet, since it sounds for as long as the line holds it.
TEST (Delay, QuietOnlyOnceEveryHeldSampleIsBelowTheLevel)
{
    struct Case
    {
        const char* name;
        float pulse;
        bool glideFirst; // the left time glides for the first 100 blocks
        bool becomesQuiet;
    };
    const Case cases[] = {
        { "steady, loud pulse", 1.0f, false, true },
        { "gliding, loud pulse", 1.0f, true, true },
        { "steady, pulse just below the level", 0.9e-6f, false, true },
        { "steady, not a number", std::numeric_limits<float>::quiet_NaN(), false, false },
        { "gliding, not a number", std::numeric_limits<float>::quiet_NaN(), true, false },
    };
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    for (const auto& test : cases)
    {
        Transport t (120, rate);
        BWDelay fx (t.playhead);
        const auto slotFor = [] (const char* left) {
            return slotOf ({ { "SYNC", "0" },
                             { "TIME_LEFT", left },
                             { "TIME_RIGHT", "50" },
                             { "FEEDBACK", "0" },
                             { "SPREAD", "0.75" },
                             { "DRY_WET", "0.3" } });
        };
        fx.setParameter (slotFor ("100"));
        prepare (fx, rate, block);
        ASSERT_TRUE (fx.isQuiet()) << test.name;
        const int held = fx.getMaximumDelay() + 1;

        juce::AudioBuffer<float> audio (2, block);
        juce::MidiBuffer midi;
        int quietFrom = -1;
        for (int b = 0, end = block; end < held + 60000; ++b, end += block)
        {
            if (test.glideFirst && b < 100)
                fx.setParameter (slotFor (b % 2 == 0 ? "100.5" : "100"));
            audio.clear();
            if (b == 0)
                for (int c = 0; c < 2; ++c)
                    audio.setSample (c, 10, test.pulse);
            fx.processBlock (audio, midi);
            if (fx.isQuiet() && quietFrom < 0)
                quietFrom = end;
            if (! fx.isQuiet())
                quietFrom = -1;
        }
        if (test.pulse < BWProcessorBase::quietLevel)
            EXPECT_EQ (quietFrom, block) << test.name;
        else if (test.becomesQuiet)
        {
            // The second line holds the first line's echo (100 ms after the pulse, up
            // to 100.5 ms while gliding) until a whole line of pushes has followed it.
            EXPECT_GT (quietFrom, 10 + 4800 + held) << test.name;
            EXPECT_LE (quietFrom, 10 + 4824 + held + 2 * block) << test.name; // counted by whole blocks
        }
        else
            EXPECT_EQ (quietFrom, -1) << test.name;
    }
}
