#include "AllocationCounter.h"
#include "EffectTestSupport.h"
#include "model/BWPlayhead.h"
#include "sound/effects/BWDelay.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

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

TEST (Delay, TempoChangesResizeWithoutAllocatingOnTheAudioThread)
{
    Transport t (120, 48000);
    BWDelay fx (t.playhead);
    fx.setParameter (slot (2, { { "RATE_LEFT", "0" }, { "FEEDBACK", "0.8" } }));
    prepare (fx, 48000, 256);

    auto input = sine (220, 48000, 256);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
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
