#include "TrackTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tamborix::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int fade = 239; // 5 ms at 48 kHz, the 5 ms taken as the float 0.005f

juce::AudioBuffer<float> noise (int length, int seed)
{
    juce::AudioBuffer<float> b (2, length);
    juce::Random r (seed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, r.nextFloat() * 1.2f - 0.6f);
    return b;
}

// The wet signal the track filter must give once switched on: a fresh filter at the
// track's settings, run sample by sample.
juce::AudioBuffer<float> freshlyFiltered (const juce::AudioBuffer<float>& in, int from, float cutoff, float q)
{
    juce::dsp::StateVariableTPTFilter<float> f;
    f.prepare ({ rate, 512, 2 });
    f.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    f.setCutoffFrequency (cutoff);
    f.setResonance (q);
    f.reset();
    juce::AudioBuffer<float> out (2, in.getNumSamples() - from);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample (c, i, f.processSample (c, in.getSample (c, from + i)));
    return out;
}
} // namespace

// Off, the filter leaves the signal untouched; switched on after a while off it
// starts from a clean state and fades in over 5 ms (no click); switched off it
// fades out over 5 ms and then passes the signal untouched again.
TEST (TrackFilter, SwitchingStartsCleanAndTakesFiveMilliseconds)
{
    Instance inst;
    auto& t = inst.track (0);
    t.setFilterFrequency (700.0f, false, false);
    t.setFilterResonance (2.5f, false, false);
    t.prepareFilter (rate, 512);

    const int block = 128, blocks = 40, switchOn = 12, switchOff = 28;
    const auto input = noise (block * blocks, 3);
    auto output = input;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == switchOn)
            t.setFilterActive (true, false);
        if (b == switchOff)
            t.setFilterActive (false, false);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, b * block, block);
        t.processFilter (view);
    }

    const int on = switchOn * block, off = switchOff * block;
    const auto wet = freshlyFiltered (input, on, 700.0f, 2.5f);
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < on; ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i)) << "off, sample " << i;
        juce::SmoothedValue<float> ramp (0.0f);
        ramp.reset (fade);
        ramp.setTargetValue (1.0f);
        for (int i = 0; i < fade; ++i)
        {
            const float m = ramp.getNextValue();
            const float expected = wet.getSample (c, i) * m + input.getSample (c, on + i) * (1.0f - m);
            ASSERT_NEAR (output.getSample (c, on + i), expected, 1e-6f) << "fading in, sample " << i;
        }
        for (int i = on + fade; i < off; ++i)
            ASSERT_EQ (output.getSample (c, i), wet.getSample (c, i - on)) << "on, sample " << i;
        ramp.setTargetValue (0.0f);
        for (int i = 0; i < fade; ++i)
        {
            const float m = ramp.getNextValue();
            const float expected = wet.getSample (c, off - on + i) * m + input.getSample (c, off + i) * (1.0f - m);
            ASSERT_NEAR (output.getSample (c, off + i), expected, 1e-6f) << "fading out, sample " << i;
        }
        for (int i = off + fade; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i)) << "off again, sample " << i;
    }
}
