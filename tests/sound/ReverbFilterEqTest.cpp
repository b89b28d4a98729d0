#include "EffectTestSupport.h"
#include "sound/effects/BW3BandEQ.h"
#include "sound/effects/BWFilter.h"
#include "sound/effects/BWReverb.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fxtest;

TEST (Reverb, PresetsSelectRoomAndDampingByTheLowByte)
{
    struct Case
    {
        int preset;
        float room, damping;
    };
    for (auto k :
         { Case { 0, 0.25f, 0.5f }, Case { 1, 0.55f, 0.5f }, Case { 2, 0.75f, 0.65f }, Case { 3, 0.95f, 0.65f },
           Case { 4, 0.5f, 0.5f }, Case { 256, 0.25f, 0.5f }, Case { 259, 0.95f, 0.65f }, Case { -1, 0.5f, 0.5f } })
    {
        auto p = BWReverb::presetParameters (k.preset);
        EXPECT_EQ (p.roomSize, k.room) << k.preset;
        EXPECT_EQ (p.damping, k.damping) << k.preset;
        EXPECT_EQ (p.wetLevel, 1.0f);
        EXPECT_EQ (p.dryLevel, 0.0f);
        EXPECT_EQ (p.width, 1.0f);
    }

    BWReverb r;
    r.setParameter (slot (1, { { "PRESET_SELECTED", "256" } }));
    EXPECT_EQ (r.getPreset(), 256); // kept as stored, not clamped to the page's range
    r.setParameter (slot (2, { { "PRESET_SELECTED", "3" } })); // another type's element
    EXPECT_EQ (r.getPreset(), 256);
}

TEST (Reverb, StereoAndMonoBlocksMatchTheReverbWithItsPresetFullyWet)
{
    for (int channels : { 1, 2 })
    {
        BWReverb fx;
        fx.setParameter (slot (1, { { "PRESET_SELECTED", "2" }, { "DRY_WET", "1" } }));
        prepare (fx, 48000, 256, channels);

        // The same steps as a new effect: construction preset, then the rate, then the slot's preset.
        juce::Reverb reference;
        reference.setParameters (BWReverb::presetParameters (0));
        reference.setSampleRate (48000);
        reference.setParameters (BWReverb::presetParameters (2));

        juce::AudioBuffer<float> audio (channels, 4096), expected (channels, 4096);
        audio.clear();
        audio.setSample (0, 0, 1.0f);
        if (channels == 2)
            audio.setSample (1, 10, 0.5f);
        expected.makeCopyOf (audio);

        render (fx, audio, 256);
        for (int s = 0; s < 4096; s += 256)
        {
            if (channels == 2)
                reference.processStereo (expected.getWritePointer (0, s), expected.getWritePointer (1, s), 256);
            else
                reference.processMono (expected.getWritePointer (0, s), 256);
        }

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_NEAR (audio.getSample (c, i), expected.getSample (c, i), 1e-6f)
                    << "channels " << channels << " sample " << i;
        EXPECT_GT (rmsFrom (audio, 0, 1000), 1e-4f); // a tail was produced
    }
}

// The reverb core must give JUCE's reverb bit for bit: every sample rate, stereo and
// mono, blocks shorter and longer than its delay lines, settings changed between
// blocks (so the gains glide), freeze, a reset, and silences its tails ring into.
TEST (Reverb, CoreMatchesJuceReverbBitForBit)
{
    juce::Reverb::Parameters settings[4];
    settings[0] = BWReverb::presetParameters (0);
    settings[1] = BWReverb::presetParameters (3);
    settings[2].roomSize = 0.8f, settings[2].damping = 0.1f, settings[2].wetLevel = 0.6f, settings[2].dryLevel = 0.5f,
    settings[2].width = 0.3f;
    settings[3] = settings[2];
    settings[3].freezeMode = 1.0f;

    // Stereo blocks run in vectors where nothing glides, and sample by sample
    // otherwise or without them.
    for (bool wide : { true, false })
        for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
            for (int channels : { 1, 2 })
            {
                BWReverbCore::allowWideVectors (wide);
                juce::Reverb reference;
                BWReverbCore core;
                reference.setSampleRate (rate);
                core.setSampleRate (rate);
                juce::Random random (17);
                const int lengths[] = { 512, 1, 2000, 64, 17, 4096, 3, 700 };
                for (int round = 0; round < 40; ++round)
                {
                    if (round % 8 == 0)
                    {
                        reference.setParameters (settings[(round / 8) % 4]);
                        core.setParameters (settings[(round / 8) % 4]);
                    }
                    if (round == 36)
                    {
                        reference.reset();
                        core.reset();
                    }
                    const int n = lengths[round % 8];
                    juce::AudioBuffer<float> a (channels, n);
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                            a.setSample (c, i, round % 5 == 4 ? 0.0f : random.nextFloat() * 1.6f - 0.8f);
                    auto b = a;
                    if (channels == 2)
                    {
                        reference.processStereo (a.getWritePointer (0), a.getWritePointer (1), n);
                        core.processStereo (b.getWritePointer (0), b.getWritePointer (1), n);
                    }
                    else
                    {
                        reference.processMono (a.getWritePointer (0), n);
                        core.processMono (b.getWritePointer (0), n);
                    }
                    for (int c = 0; c < channels; ++c)
                        ASSERT_EQ (
                            0, std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) n))
                            << rate << " Hz, " << channels << " channels, round " << round << (wide ? ", vectors" : "");
                }
            }
    BWReverbCore::allowWideVectors (true);
}

TEST (Reverb, DryWetZeroIsTransparent)
{
    BWReverb fx;
    fx.setParameter (slot (1, { { "DRY_WET", "0" } }));
    prepare (fx, 44100, 512);
    auto audio = sine (440, 44100, 8192);
    const auto input = audio;
    render (fx, audio, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8192; ++i)
            ASSERT_NEAR (audio.getSample (c, i), input.getSample (c, i), 1e-6f);
}

TEST (Filter, LowPassAttenuatesFarAboveCutoffAndPassesBelow)
{
    struct Case
    {
        int type;
        double sineHz;
        float minDb, maxDb;
    };
    // cutoff 1000 Hz, resonance 0.707
    for (auto k : { Case { 0, 15000, -200.0f, -40.0f }, Case { 0, 100, -0.5f, 0.5f }, Case { 2, 100, -200.0f, -30.0f },
                    Case { 2, 15000, -0.5f, 0.5f }, Case { 1, 1000, -3.5f, -2.5f }, Case { 1, 15000, -200.0f, -20.0f },
                    Case { 7, 15000, -200.0f, -40.0f } }) // any other type filters as low-pass
    {
        BWFilter fx;
        prepare (fx, 48000, 256);
        fx.setParameter (
            slot (4, { { "TYPE", juce::String (k.type) }, { "FREQ.", "1000" }, { "RESONANCE", "0.707" } }));
        auto audio = sine (k.sineHz, 48000, 48000);
        render (fx, audio, 256);
        const auto db = juce::Decibels::gainToDecibels (rmsFrom (audio, 0, 24000) / (0.5f / std::sqrt (2.0f)), -200.0f);
        EXPECT_GE (db, k.minDb) << "type " << k.type << " at " << k.sineHz;
        EXPECT_LE (db, k.maxDb) << "type " << k.type << " at " << k.sineHz;
    }
}

TEST (Filter, CutoffGlidesGeometricallyAndPreparingForgetsIt)
{
    BWFilter fx;
    prepare (fx, 48000, 1200); // ramp of 2400 samples
    EXPECT_EQ (fx.getCurrentCutoff(), 15000.0f);

    juce::AudioBuffer<float> audio (2, 1200);
    audio.clear();
    juce::MidiBuffer midi;
    fx.processBlock (audio, midi);
    fx.setParameter (slot (4, { { "FREQ.", "150" } }));
    fx.processBlock (audio, midi);
    EXPECT_NEAR (fx.getCurrentCutoff(), 1500.0f, 1.0f); // half way, geometrically
    fx.processBlock (audio, midi);
    EXPECT_NEAR (fx.getCurrentCutoff(), 150.0f, 0.01f);

    // Back to the construction values until the element is handed over again.
    prepare (fx, 48000, 1200);
    fx.processBlock (audio, midi);
    EXPECT_EQ (fx.getCurrentCutoff(), 15000.0f);
    EXPECT_NEAR (fx.getCurrentResonance(), 0.707f, 1e-6f);
    EXPECT_EQ (fx.getCurrentType(), juce::dsp::StateVariableTPTFilterType::lowpass);
}

TEST (Filter, CutoffStaysBelowNyquistAtLowSampleRates)
{
    BWFilter fx;
    prepare (fx, 8000, 256);
    fx.setParameter (slot (4, { { "FREQ.", "15000" } }));
    auto audio = sine (1000, 8000, 8000);
    render (fx, audio, 256);
    EXPECT_LT (fx.getCurrentCutoff(), 4000.0f);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (audio.getSample (0, i)));
    EXPECT_NEAR (rmsFrom (audio, 0, 4000), 0.5f / std::sqrt (2.0f), 0.05f);
}

TEST (EQ, NeutralGainsAreTransparent)
{
    BW3BandEQ fx;
    fx.setParameter (slot (3));
    prepare (fx, 44100, 512);
    auto audio = sine (997, 44100, 16384);
    audio.addFrom (0, 0, sine (60, 44100, 16384), 0, 0, 16384);
    const auto input = audio;
    render (fx, audio, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16384; ++i)
            ASSERT_NEAR (audio.getSample (c, i), input.getSample (c, i), 1e-5f);
}

TEST (EQ, GainsAndFrequenciesAreClampedAsStored)
{
    BW3BandEQ fx;
    fx.setParameter (
        slot (3, { { "HIGH_GAIN", "100" }, { "LOW_GAIN", "0" }, { "FREQUENCY_1", "30000" }, { "FREQUENCY_3", "5" } }));
    prepare (fx, 48000, 256);
    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    juce::MidiBuffer midi;
    fx.processBlock (audio, midi);
    EXPECT_FLOAT_EQ (fx.getAppliedGain (BW3BandEQ::Band::high), 15.848932f);
    EXPECT_FLOAT_EQ (fx.getAppliedGain (BW3BandEQ::Band::low), 1.0f / 15.848932f);
    EXPECT_FLOAT_EQ (fx.getAppliedFrequency (BW3BandEQ::Band::high), 20000.0f);
    EXPECT_FLOAT_EQ (fx.getAppliedFrequency (BW3BandEQ::Band::low), 20.0f);

    // At a low rate the top band stays below Nyquist.
    BW3BandEQ slow;
    slow.setParameter (slot (3, { { "FREQUENCY_1", "20000" } }));
    prepare (slow, 22050, 256);
    slow.processBlock (audio, midi);
    EXPECT_LT (slow.getAppliedFrequency (BW3BandEQ::Band::high), 11025.0f);
}

TEST (EQ, BandGainAtItsCentre)
{
    // +24 dB at the middle band's centre: a 1 kHz sine comes out 15.85 times louder.
    BW3BandEQ fx;
    fx.setParameter (slot (3, { { "MID_GAIN", "15.848932" }, { "FREQUENCY_2", "1000" } }));
    prepare (fx, 48000, 480);
    auto audio = sine (1000, 48000, 48000, 2, 0.01f);
    render (fx, audio, 480);
    EXPECT_NEAR (peakFrom (audio, 0, 24000) / 0.01f, 15.85f, 0.3f);
}

// Stored values outside the editor's ranges keep their meaning; only what keeps
// the filter stable is enforced. The type survives preparation.
TEST (Filter, StoredValuesBeyondTheEditorRangesAndTheTypeSurvivePreparing)
{
    BWFilter fx;
    prepare (fx, 48000, 480);
    fx.setParameter (slot (4, { { "TYPE", "2" }, { "FREQ.", "20" }, { "RESONANCE", "12" } }));
    juce::AudioBuffer<float> audio (2, 480);
    audio.clear();
    juce::MidiBuffer midi;
    for (int i = 0; i < 10; ++i)
        fx.processBlock (audio, midi);
    EXPECT_NEAR (fx.getCurrentCutoff(), 20.0f, 0.01f);
    EXPECT_NEAR (fx.getCurrentResonance(), 12.0f, 1e-4f);

    fx.setParameter (slot (4, { { "TYPE", "2" }, { "RESONANCE", "0" } }));
    for (int i = 0; i < 10; ++i)
        fx.processBlock (audio, midi);
    EXPECT_GT (fx.getCurrentResonance(), 0.0f); // a resonance of 0 would divide by zero

    prepare (fx, 48000, 480);
    fx.processBlock (audio, midi);
    EXPECT_EQ (fx.getCurrentType(), juce::dsp::StateVariableTPTFilterType::highpass);
    EXPECT_EQ (fx.getCurrentCutoff(), 15000.0f);
}

// JUCE's peak filters for the three bands, set before each block to the gains and
// frequencies the EQ applied to it.
struct JuceBands
{
    JuceBands (double sampleRate, int channels) : rate (sampleRate)
    {
        for (auto& r : bands)
        {
            r.state = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
            r.prepare ({ rate, 512, (juce::uint32) channels });
        }
    }

    void process (juce::AudioBuffer<float>& audio, const BW3BandEQ& fx)
    {
        juce::dsp::AudioBlock<float> block (audio);
        const juce::dsp::ProcessContextReplacing<float> context (block);
        for (int k = 0; k < 3; ++k)
        {
            const auto band = (BW3BandEQ::Band) k;
            *bands[k].state = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
                rate, fx.getAppliedFrequency (band), BW3BandEQ::quality, fx.getAppliedGain (band));
            bands[k].process (context);
        }
    }

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    double rate;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, Coefficients> bands[3];
};

// The three bands run through JUCE's filters would give the same output bit for bit:
// each block takes the coefficients of the gains and frequencies the EQ applied to
// it, while they glide after a change, at blocks of every length, mono and stereo.
TEST (EQ, BandsMatchJucesFiltersBitForBit)
{
    for (int channels : { 1, 2 })
    {
        constexpr double rate = 48000.0;
        BW3BandEQ fx;
        fx.setParameter (slot (
            3, { { "HIGH_GAIN", "1.99" }, { "MID_GAIN", "0.07" }, { "LOW_GAIN", "4" }, { "FREQUENCY_2", "700" } }));
        prepare (fx, rate, 512, channels);
        JuceBands reference (rate, channels);

        juce::Random random (4);
        juce::MidiBuffer midi;
        const int lengths[] = { 512, 1, 17, 300, 64, 511 };
        for (int round = 0; round < 120; ++round)
        {
            if (round == 40)
                fx.setParameter (slot (
                    3,
                    { { "HIGH_GAIN", "0.2" }, { "MID_GAIN", "12" }, { "LOW_GAIN", "1" }, { "FREQUENCY_1", "15000" } }));
            const int n = lengths[round % 6];
            juce::AudioBuffer<float> a (channels, n);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    a.setSample (c, i, round % 10 == 9 ? 0.0f : random.nextFloat() * 1.6f - 0.8f);
            auto b = a;
            fx.processBlock (a, midi);

            reference.process (b, fx);
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ (0, std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) n))
                    << channels << " channels, round " << round;
        }
    }
}

// An EQ with every band at 0 dB passes its input on, once the tails have died away.
// The output then differs from JUCE's filters (which run every band) by less than
// -120 dBFS: at the defaults, where the input comes out unchanged bit for bit, and
// while the bands glide from 0 dB to the extremes and back, at every block length,
// mono and stereo. While any band is not at 0 dB all three run (bit for bit as JUCE's):
// a +24 dB boost at 20 Hz magnifies the last bits of its input to -90 dBFS, so a
// neutral band before it must not be left out.
TEST (EQ, ANeutralEqPassesItsInputAndDiffersFromJucesFiltersOnlyBelow120dB)
{
    for (int channels : { 1, 2 })
    {
        constexpr double rate = 48000.0;
        BW3BandEQ fx;
        fx.setParameter (slot (3));
        prepare (fx, rate, 512, channels);
        JuceBands reference (rate, channels);

        // Each setting holds for 30 blocks (about 0.2 s, past the glide and the tail).
        const auto setting = [] (int i) {
            switch (i)
            {
                case 1: return slot (3, { { "HIGH_GAIN", "15.848932" }, { "FREQUENCY_1", "20000" } });
                case 2: return slot (3, { { "HIGH_GAIN", "1" }, { "MID_GAIN", "0.0630957" }, { "FREQUENCY_2", "600" } });
                case 3: return slot (3, { { "MID_GAIN", "1" }, { "LOW_GAIN", "15.848932" }, { "FREQUENCY_3", "20" } });
                case 4: return slot (3, { { "LOW_GAIN", "1" }, { "FREQUENCY_1", "6000" }, { "FREQUENCY_3", "600" } });
                default: return slot (3);
            }
        };
        juce::Random random (9);
        juce::MidiBuffer midi;
        const int lengths[] = { 512, 1, 17, 300, 64, 511 };
        float worst = 0.0f;
        for (int round = 0; round < 150; ++round)
        {
            if (round % 30 == 0)
                fx.setParameter (setting (round / 30));
            const int n = lengths[round % 6];
            juce::AudioBuffer<float> a (channels, n);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    a.setSample (c, i, round % 10 == 9 ? 0.0f : (random.nextFloat() * 1.6f - 0.8f) * 0.06f);
            const auto input = a;
            auto b = a;
            fx.processBlock (a, midi);

            reference.process (b, fx);
            for (int c = 0; c < channels; ++c)
            {
                if (round < 30)
                {
                    ASSERT_EQ (0, std::memcmp (a.getReadPointer (c), input.getReadPointer (c), sizeof (float) * (size_t) n))
                        << channels << " channels, round " << round;
                }
                for (int i = 0; i < n; ++i)
                    worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
            }
        }
        EXPECT_LT (worst, 1.0e-6f) << channels << " channels";
    }
}

// The state-variable filter must give JUCE's bit for bit: each type, cutoff and
// resonance changed between blocks of every length, mono and stereo, and silences
// in which the states decay towards the snap to zero.
TEST (Filter, StateVariableFilterMatchesJucesBitForBit)
{
    using Type = juce::dsp::StateVariableTPTFilterType;
    for (int channels : { 1, 2 })
        for (auto type : { Type::lowpass, Type::bandpass, Type::highpass })
        {
            const juce::dsp::ProcessSpec spec { 44100.0, 512, (juce::uint32) channels };
            juce::dsp::StateVariableTPTFilter<float> reference;
            BWStateVariableFilter ours;
            reference.setType (type), ours.setType (type);
            reference.prepare (spec), ours.prepare (spec);

            juce::Random random (12);
            const int lengths[] = { 512, 1, 17, 300, 64, 511 };
            for (int round = 0; round < 90; ++round)
            {
                const float cutoff = 20.0f * std::pow (1000.0f, random.nextFloat()); // 20 Hz .. 20 kHz
                const float resonance = 0.05f + 9.0f * random.nextFloat();
                reference.setCutoffFrequency (cutoff), ours.setCutoffFrequency (cutoff);
                reference.setResonance (resonance), ours.setResonance (resonance);
                const int n = lengths[round % 6];
                juce::AudioBuffer<float> a (channels, n);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        a.setSample (c, i, round % 7 >= 5 ? 0.0f : random.nextFloat() * 1.6f - 0.8f);
                auto b = a;
                juce::dsp::AudioBlock<float> ra (a), rb (b);
                reference.process (juce::dsp::ProcessContextReplacing<float> (ra));
                ours.process (rb);
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ (0, std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) n))
                        << channels << " channels, type " << (int) type << ", round " << round;
            }
        }
}
