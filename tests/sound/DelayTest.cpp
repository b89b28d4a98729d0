#include "AllocationCounter.h"
#include "EffectTestSupport.h"
#include "model/BWPlayhead.h"
#include "sound/effects/BWDelay.h"

#include <gtest/gtest.h>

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

TEST (Delay, SyncedRateIndexesAt120BpmAnd48kHz)
{
    // One bar is 96000 samples; each index is its fraction of the bar.
    const int expected[] = { 144000, 96000, 64000, 72000, 48000, 32000, 36000, 24000, 16000, 18000, 12000, 8000 };
    for (int index = 0; index < 12; ++index)
    {
        Transport t (120, 48000);
        BWDelay fx (t.playhead);
        fx.setParameter (slot (2, { { "RATE_LEFT", juce::String (index) }, { "SPREAD", "1" }, { "FEEDBACK", "0" }, { "DRY_WET", "1" } }));
        prepare (fx, 48000, 1000);
        EXPECT_EQ (fx.getMaximumDelay(), 192000);

        auto audio = impulse (2, 150000);
        render (fx, audio, 1000);
        const auto left = echoes (audio, 0);
        ASSERT_EQ (left.size(), 2u) << index;
        EXPECT_EQ (left[1].first, expected[index]) << index;
        EXPECT_NEAR (left[1].second, 1.0f, 1e-5f) << index;
    }
}

TEST (Delay, NoteLengthsAreRoundedAndClampedToTheWholeTable)
{
    Transport t (120, 48000);
    BWDelay fx (t.playhead);
    for (auto [text, samples] : { std::pair { "2.6", 72000.0f }, { "25", 1000.0f }, { "-3", 144000.0f }, { "20", 1000.0f }, { "13", 6000.0f } })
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

TEST (Delay, UnsyncedTimesInMilliseconds)
{
    Transport t (120, 44100);
    BWDelay fx (t.playhead);
    fx.setParameter (slot (2, { { "SYNC", "0" }, { "TIME_LEFT", "250" }, { "TIME_RIGHT", "100" }, { "SPREAD", "1" }, { "FEEDBACK", "0" }, { "DRY_WET", "1" } }));
    prepare (fx, 44100, 441);
    auto audio = impulse (2, 20000);
    render (fx, audio, 441);
    const auto left = echoes (audio, 0), right = echoes (audio, 1);
    ASSERT_EQ (left.size(), 2u);
    ASSERT_EQ (right.size(), 2u);
    EXPECT_EQ (left[1].first, 11025);
    EXPECT_EQ (right[1].first, 4410);
}

TEST (Delay, SpreadFeedbackAndMono)
{
    Transport t (120, 48000);

    // Spread 0: both channels carry only the first delay.
    {
        BWDelay fx (t.playhead);
        fx.setParameter (slot (2, { { "SYNC", "0" }, { "TIME_LEFT", "100" }, { "TIME_RIGHT", "30" }, { "SPREAD", "0" }, { "FEEDBACK", "0" }, { "DRY_WET", "1" } }));
        prepare (fx, 48000, 480);
        auto audio = impulse (2, 9600);
        render (fx, audio, 480);
        for (int c = 0; c < 2; ++c)
        {
            const auto e = echoes (audio, c);
            ASSERT_EQ (e.size(), 2u);
            EXPECT_EQ (e[1].first, 4800);
        }
    }

    // Feedback 0.8: each echo is 0.8 of the one before.
    {
        BWDelay fx (t.playhead);
        fx.setParameter (slot (2, { { "SYNC", "0" }, { "TIME_LEFT", "10" }, { "SPREAD", "0" }, { "FEEDBACK", "0.8" }, { "DRY_WET", "1" } }));
        prepare (fx, 48000, 480);
        auto audio = impulse (2, 2400);
        render (fx, audio, 480);
        const auto e = echoes (audio, 0);
        ASSERT_GE (e.size(), 4u);
        for (size_t k = 1; k < 4; ++k)
        {
            EXPECT_EQ (e[k].first, 480 * (int) k);
            EXPECT_NEAR (e[k].second, std::pow (0.8f, (float) k - 1.0f), 1e-4f);
        }
    }

    // Mono: the full first delay and (1 - spread) of the second, which also echoes the first.
    {
        BWDelay fx (t.playhead);
        fx.setParameter (slot (2, { { "SYNC", "0" }, { "TIME_LEFT", "20" }, { "TIME_RIGHT", "50" }, { "SPREAD", "0.75" }, { "FEEDBACK", "0" }, { "DRY_WET", "1" } }));
        prepare (fx, 48000, 480, 1);
        auto audio = impulse (1, 9600);
        render (fx, audio, 480);
        const auto e = echoes (audio, 0);
        ASSERT_EQ (e.size(), 4u);
        EXPECT_EQ (e[1].first, 960);
        EXPECT_NEAR (e[1].second, 1.0f, 1e-5f);
        EXPECT_EQ (e[2].first, 2400);
        EXPECT_NEAR (e[2].second, 0.25f, 1e-5f);
        EXPECT_EQ (e[3].first, 3360);
        EXPECT_NEAR (e[3].second, 0.25f, 1e-5f);
    }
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
