// The effects inside the chain: each saves and restores its slot through the
// chain's XML and sounds the same afterwards; a bypassed slot and neutral
// settings leave the audio as it is.
#include "ChainTestSupport.h"
#include "EffectTestSupport.h"
#include "model/BWPlayhead.h"
#include "sound/BWAudioProcessorGraph.h"
#include "sound/effects/BWDelay.h"
#include "sound/effects/BWNoiseSampler.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
// A graph on the shared test playhead that can build its own effects: the factory is in place when
// the constructor ends, before a test gives a slot its type.
struct Chain : BWAudioProcessorGraph
{
    explicit Chain (juce::uint8 chainIndex) : BWAudioProcessorGraph (testPlayhead(), chainIndex)
    {
        // The delay is built here on the same playhead as the graph; other types go on to
        // createEffect with the tempo source the graph passes in.
        setEffectFactory ([] (int type, BWTempoSource& m) -> std::unique_ptr<BWProcessorBase> {
            if (type == BWEffectDelay)
                return std::make_unique<BWDelay> (testPlayhead());
            return createEffect (type, m);
        });
    }
};

struct Parameters
{
    int type;
    std::vector<std::pair<const char*, float>> values;
};

// Settings away from the defaults, for every type.
const std::vector<Parameters>& nonDefaultSettings()
{
    // Built once, on the first call, and shared by reference between the tests. The two times of
    // type 2 differ, so a left/right swap on restoring would show.
    static const std::vector<Parameters> s {
        { 2,
          { { "SYNC", 0.0f },
            { "TIME_LEFT", 120.0f },
            { "TIME_RIGHT", 45.0f },
            { "FEEDBACK", 0.6f },
            { "SPREAD", 0.5f },
            { "DRY_WET", 0.6f } } },
        { 1, { { "PRESET_SELECTED", 2.0f }, { "DRY_WET", 0.6f } } },
        { 3,
          { { "HIGH_GAIN", 1.7f },
            { "MID_GAIN", 0.2f },
            { "LOW_GAIN", 1.3f },
            { "FREQUENCY_1", 8000.0f },
            { "FREQUENCY_2", 700.0f },
            { "FREQUENCY_3", 300.0f } } },
        { 4, { { "TYPE", 2.0f }, { "FREQ.", 700.0f }, { "RESONANCE", 3.0f } } },
        { 5, { { "DRIVE", 0.9f }, { "DRY_WET", 0.8f } } },
        { 6, { { "RATE", 3.0f }, { "DEPTH", 0.4f }, { "DRY_WET", 0.9f } } },
        { 7, { { "RATE", 1.5f }, { "DEPTH", 0.3f }, { "FREQ.", 900.0f }, { "FEEDBACK", -0.5f }, { "DRY_WET", 0.7f } } },
        { 8, { { "NOISE", 0.0f }, { "BIT", 6.0f }, { "DRY_WET", 0.9f } } },
        { 9,
          { { "THRESHOLD", 0.3f }, { "RATIO", 8.0f }, { "ATTACK", 5.0f }, { "RELEASE", 80.0f }, { "DRY_WET", 0.8f } } },
        { 10, { { "THRESHOLD", 0.4f }, { "RELEASE", 30.0f }, { "COMPENSATE_GAIN", 0.0f }, { "DRY_WET", 0.9f } } },
        { 11, { { "NOISE", 6.0f }, { "TUNE", 5.0f }, { "VOLUME", 0.8f }, { "SUSTAIN", 0.6f } } },
    };
    return s;
}

// Works on a copy, so the caller can still compare with the untouched input. The last block may be
// short: 24000 samples in blocks of 256 make 93 full blocks and one of 192.
juce::AudioBuffer<float> process (BWAudioProcessorGraph& chain, const juce::AudioBuffer<float>& input, int block)
{
    auto audio = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        const auto n = juce::jmin (block, audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        // A noise sampler in slot 0 or 1 gets position 10 in every eighth block and -1 in the
        // others, set before the block is processed. With blocks of 480 those starts are 0, 3840,
        // 7680 and so on. For other effects the cast gives null and nothing is set.
        for (int s = 0; s < 2; ++s)
            if (auto* noise = dynamic_cast<BWNoiseSampler*> (chain.getSlotEffect ((juce::uint8) s)))
                noise->setNotePositions (start % (block * 8) == 0 ? 10 : -1, -1);
        chain.process (view, midi);
    }
    return audio;
}

}

TEST (EffectsInChain, EachEffectSavesAndRestoresItsSlotAndSoundsTheSame)
{
    const auto input = sine (330, 48000, 48000, 2, 0.4f);
    for (const auto& p : nonDefaultSettings())
        for (juce::uint8 s : { 0, 1 })
        {
            Chain original (0);
            original.setSlotEffectType (s, (juce::uint8) p.type, true);
            for (const auto& [id, v] : p.values)
                original.setEffectParameter (s, id, v);
            // Here type and values are set before preparing, while the restored chain is prepared
            // first and loaded afterwards, so both orders must lead to the same sound.
            original.prepareToPlay (48000, 480, 2);
            ASSERT_NE (original.getSlotEffect (s), nullptr);
            EXPECT_EQ (original.getSlotEffect (s)->getName(), getEffectTypeName (p.type));

            juce::XmlElement saved ("Track");
            original.saveState (&saved);
            // Going through text makes number formatting and parsing part of the check.
            const auto text = saved.toString();

            Chain restored (0);
            restored.prepareToPlay (48000, 480, 2);
            auto parsed = juce::parseXML (text);
            ASSERT_NE (parsed, nullptr);
            restored.loadState (parsed.get());

            // A loaded effect glides from its construction values to the stored ones
            // (50 ms); let both chains settle on silence, then clear their tails.
            for (auto* chain : { &original, &restored })
            {
                juce::AudioBuffer<float> silence (2, 480);
                juce::MidiBuffer midi;
                // 20 blocks of 480 samples are 200 ms at 48 kHz, four times the glide.
                for (int i = 0; i < 20; ++i)
                {
                    // The chain writes into this buffer, so without clearing it a tail would be
                    // fed back in as input.
                    silence.clear();
                    chain->process (silence, midi);
                }
                chain->resetEffects();
            }

            ASSERT_EQ (restored.getSlotType (s), p.type);
            const auto* slotXml = restored.getSlotElement (s);
            ASSERT_NE (slotXml, nullptr);
            // Compared exactly: the text read as a double and narrowed must give back the very
            // float that was set.
            for (const auto& [id, v] : p.values)
                EXPECT_EQ ((float) slotXml->getStringAttribute (id).getDoubleValue(), v) << p.type << " " << id;

            const auto a = process (original, input, 480);
            const auto b = process (restored, input, 480);
            // The distortion's dither is random by design; it stays below 1e-6.
            EXPECT_LT (maxDifference (a, b), 1.0e-5f) << "type " << p.type << " in slot " << (int) s;
            // Guards against an empty success: two chains that both passed the input through would
            // also match each other.
            EXPECT_GT (maxDifference (a, input), 1.0e-3f) << "type " << p.type << " changed nothing";
        }
}

TEST (EffectsInChain, BypassedSlotsAndStackOffAreTransparent)
{
    const auto input = sine (440, 48000, 24000, 2, 0.6f);
    for (const auto& p : nonDefaultSettings())
    {
        Chain chain (3);
        chain.setSlotEffectType (0, (juce::uint8) p.type, false);
        for (const auto& [id, v] : p.values)
            chain.setEffectParameter (0, id, v);
        chain.setSlotBypassed (0, true);
        chain.prepareToPlay (48000, 256, 2);
        EXPECT_EQ (maxDifference (process (chain, input, 256), input), 0.0f) << "type " << p.type;

        // The slot is switched on again so that only the stack switch can keep the second pass
        // unchanged.
        chain.setSlotBypassed (0, false);
        chain.setStackEffectActive (false);
        // Handles pending messages first, so nothing the two switches may have posted is still
        // waiting when the audio runs.
        tamborix::test::flushMessages();
        EXPECT_EQ (maxDifference (process (chain, input, 256), input), 0.0f) << "type " << p.type;
    }
}

TEST (EffectsInChain, NeutralSettingsAreTransparent)
{
    // Type 4 has no entry, and 11 is checked on its own below. Ratio 1 is neutral for type 9
    // because the gain exponent 1 / ratio - 1 is then 0, which gives a gain of 1 at any threshold.
    const std::vector<Parameters> neutral {
        { 1, { { "DRY_WET", 0.0f } } },
        { 2, { { "DRY_WET", 0.0f } } },
        { 3, {} }, // all gains at 1
        { 5, { { "DRY_WET", 0.0f } } },
        { 6, { { "DRY_WET", 0.0f } } },
        { 7, { { "DRY_WET", 0.0f } } },
        { 8, { { "BIT", 33.0f }, { "NOISE", 0.0f } } },
        { 9, { { "RATIO", 1.0f } } },
        { 10, { { "DRY_WET", 0.0f } } },
    };
    for (int channels : { 2, 1 })
    {
        const auto input = sine (523, 44100, 22050, channels, 0.5f);
        for (const auto& p : neutral)
        {
            Chain chain (255);
            chain.setSlotEffectType (1, (juce::uint8) p.type, false);
            for (const auto& [id, v] : p.values)
                chain.setEffectParameter (1, id, v);
            chain.prepareToPlay (44100, 441, channels);
            // A tolerance instead of equality, since mixing and gain stages may round; 1e-5 is
            // -100 dB of full scale.
            EXPECT_LT (maxDifference (process (chain, input, 441), input), 1.0e-5f)
                << "type " << p.type << ", " << channels << " channel(s)";
        }

        // A noise sampler that is given no note adds nothing.
        Chain chain (0);
        chain.setSlotEffectType (0, 11, false);
        chain.prepareToPlay (44100, 441, channels);
        // Calls the chain directly, because the process helper above would set position 10 in the
        // first block.
        auto audio = input;
        juce::MidiBuffer midi;
        chain.process (audio, midi);
        EXPECT_EQ (maxDifference (audio, input), 0.0f);
    }
}
