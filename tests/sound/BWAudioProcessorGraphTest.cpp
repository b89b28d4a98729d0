// The two-slot chain: building, wiring, bypass, swapping and its "Effects" XML.
// Audio checks run on probe effects that scale by a known factor, so that what a
// test sees comes from the chain's wiring and never from an effect that happens
// to leave the audio alone.
#include "ChainTestSupport.h"
#include "foundation/BWEffectIds.h"
#include "model/BWPlayhead.h"
#include "sound/BWAudioProcessorGraph.h"
#include "sound/effects/BW3BandEQ.h"
#include "sound/effects/BWDelay.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using fxtest::testPlayhead;

namespace
{
// Scales the audio by a factor that depends on its type and on the "DRY_WET"
// value of its slot element (1 + type + 10 x wet), so the output shows which
// effects ran, in which order is irrelevant, and with which parameters.
struct Probe : BWProcessorBase
{
    explicit Probe (int t) : type ((BWEffectType) t) {}
    BWEffectType getEffectType() const override { return type; }
    void setParameter (const juce::XmlElement& e) override
    {
        if (! isOwnElement (e))
            return;
        ++applied;
        factor = 1.0f + (float) type + 10.0f * (float) e.getDoubleAttribute ("DRY_WET", 0.0);
    }
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        for (int c = 0; c < getTotalNumOutputChannels(); ++c)
            b.applyGain (c, 0, b.getNumSamples(), factor);
    }
    const BWEffectType type;
    float factor = 1.0f;
    int applied = 0;
};

struct Recorder : BWAudioProcessorGraph::Listener
{
    int chainChanges = 0;
    std::vector<int> selections;
    void effectChainChanged (BWAudioProcessorGraph*) override { ++chainChanges; }
    void selectedSlotChanged (BWAudioProcessorGraph* g, juce::uint8) override
    {
        selections.push_back (g->getSelectedSlot());
    }
};

struct ChainFixture : ::testing::Test
{
    std::unique_ptr<BWAudioProcessorGraph> chain = make();
    Recorder rec;
    ChainFixture() { chain->addListener (&rec); }
    ~ChainFixture() override { chain->removeListener (&rec); }

    static std::unique_ptr<BWAudioProcessorGraph> make (int channels = 2, bool probes = true)
    {
        auto c = std::make_unique<BWAudioProcessorGraph> (testPlayhead(), (juce::uint8) 0);
        if (probes)
            c->setEffectFactory ([] (int type, BWTempoSource&) { return std::make_unique<Probe> (type); });
        else
            c->setEffectFactory ([] (int type, BWTempoSource& m) -> std::unique_ptr<BWProcessorBase> {
                if (type == BWEffectDelay)
                    return std::make_unique<BWDelay> (testPlayhead());
                return createEffect (type, m);
            });
        c->prepareToPlay (44100.0, 64, channels);
        return c;
    }

    Probe* probe (juce::uint8 slot) const { return dynamic_cast<Probe*> (chain->getSlotEffect (slot)); }

    static juce::AudioBuffer<float> input (int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, 64);
        juce::Random r (7);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 64; ++i)
                b.setSample (c, i, r.nextFloat() - 0.5f);
        return b;
    }

    static juce::AudioBuffer<float> run (BWAudioProcessorGraph& c, const juce::AudioBuffer<float>& in)
    {
        auto b = in;
        juce::MidiBuffer midi;
        c.process (b, midi);
        return b;
    }

    // The factor by which the chain scaled the input (checked to be the same everywhere).
    static float gainOf (BWAudioProcessorGraph& c)
    {
        const auto in = input();
        const auto out = run (c, in);
        const float g = out.getSample (0, 5) / in.getSample (0, 5);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                EXPECT_FLOAT_EQ (out.getSample (ch, i), in.getSample (ch, i) * g) << ch << " " << i;
        return g;
    }

    static bool bitExact (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples())
                != 0)
                return false;
        return true;
    }
};
} // namespace

TEST_F (ChainFixture, EveryTypeBuildsInEitherSlotWithItsName)
{
    auto real = make (2, false); // the chain's own effect set
    for (int type = 1; type < numEffectTypes; ++type)
        for (juce::uint8 slot : { (juce::uint8) 0, (juce::uint8) 1 })
        {
            real->setSlotEffectType (slot, (juce::uint8) type, false);
            ASSERT_NE (real->getSlotEffect (slot), nullptr) << type;
            EXPECT_EQ (real->getSlotEffect (slot)->getName(), getEffectTypeName (type));
            EXPECT_EQ (real->getSlotType (slot), type);
        }
    real->setSlotEffectType (0, 0, false);
    EXPECT_EQ (real->getSlotEffect (0), nullptr);
    EXPECT_EQ (real->getSlotEffect (1)->getName(), "NOISE");
}

TEST_F (ChainFixture, WiringFollowsTheSlots)
{
    EXPECT_EQ (gainOf (*chain), 1.0f); // both empty: input to output
    chain->setSlotEffectType (1, 3, false);
    EXPECT_EQ (gainOf (*chain), 4.0f); // only slot 1: straight through it
    chain->setSlotEffectType (0, 1, false);
    EXPECT_EQ (gainOf (*chain), 8.0f); // both in series
    chain->setSlotEffectType (1, 0, false);
    EXPECT_EQ (gainOf (*chain), 2.0f);
    chain->setEffectParameter (0, "DRY_WET", 0.5f);
    EXPECT_EQ (gainOf (*chain), 7.0f);
}

TEST_F (ChainFixture, BypassAndStackSwitchPassTheInputBitExactly)
{
    chain->setSlotEffectType (0, 2, false);
    chain->setSlotEffectType (1, 5, false);
    const auto in = input();
    EXPECT_FALSE (bitExact (run (*chain, in), in));

    chain->setSlotBypassed (0, true);
    EXPECT_EQ (gainOf (*chain), 6.0f);
    chain->setSlotBypassed (1, true);
    EXPECT_TRUE (bitExact (run (*chain, in), in));

    chain->setSlotBypassed (0, false);
    chain->setSlotBypassed (1, false);
    chain->setStackEffectActive (false);
    EXPECT_TRUE (bitExact (run (*chain, in), in));
    chain->setStackEffectActive (true);
    EXPECT_EQ (gainOf (*chain), 18.0f);

    chain->setSlotEffectType (0, 0, false);
    chain->setSlotEffectType (1, 0, false);
    EXPECT_TRUE (bitExact (run (*chain, in), in));
}

TEST_F (ChainFixture, RewiresOnlyOnStructuralChange)
{
    chain->setSlotEffectType (0, 4, false);
    chain->setSlotEffectType (1, 6, false);
    auto* kept = probe (0);
    const int rewires = chain->getRewireCount();

    chain->setEffectParameter (0, "DRY_WET", 0.25f);
    chain->setSlotBypassed (1, true);
    chain->setStackEffectActive (false);
    chain->setStackEffectActive (true);
    chain->setSlotBypassed (1, false);
    chain->setSlotEffectType (0, 4, true); // the same type: nothing at all
    EXPECT_EQ (chain->getRewireCount(), rewires);
    EXPECT_EQ (probe (0), kept);
    EXPECT_FLOAT_EQ (probe (0)->factor, 7.5f); // its parameter stayed

    chain->setSlotEffectType (1, 9, false); // the other slot changes
    EXPECT_EQ (chain->getRewireCount(), rewires + 1);
    EXPECT_EQ (probe (0), kept); // this one keeps its object and state
}

TEST_F (ChainFixture, SameTypeNotifiesNobodyAndNewTypeGetsDefaults)
{
    chain->setSlotEffectType (0, 7, true);
    chain->setEffectParameter (0, "DRY_WET", 0.5f);
    rec.chainChanges = 0;
    rec.selections.clear();
    chain->setSlotEffectType (0, 7, true);
    EXPECT_EQ (rec.chainChanges, 0);
    EXPECT_TRUE (rec.selections.empty());
    EXPECT_TRUE (chain->getSlotElement (0)->hasAttribute ("DRY_WET"));

    chain->setSlotEffectType (0, 8, false);
    EXPECT_FALSE (chain->getSlotElement (0)->hasAttribute ("DRY_WET"));
    EXPECT_EQ (probe (0)->factor, 9.0f);
    EXPECT_EQ (probe (0)->applied, 1); // handed its (empty) element at once
}

// What the audio thread renders from the moment a new effect is in the chain: the chain
// is played from inside the change notice that publishing it raises.
TEST_F (ChainFixture, ANewEffectSoundsWithItsStoredValuesFromItsFirstBlock)
{
    struct PlaysOnChange : BWAudioProcessorGraph::Listener
    {
        std::vector<float> gains;
        void effectChainChanged (BWAudioProcessorGraph* c) override { gains.push_back (gainOf (*c)); }
    } player;

    juce::XmlElement distortion ("S");
    distortion.setAttribute ("type", 5);
    distortion.setAttribute ("DRY_WET", 0.4);
    const struct
    {
        const char* how;
        std::function<void()> setUp;
    } cases[] {
        { "into an empty slot", [&] { chain->setSlotEffectType (0, 0, false); } },
        { "over another type",
          [&] {
              chain->setSlotEffectType (0, 7, false);
              chain->setEffectParameter (0, "DRY_WET", 0.3f);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        c.setUp();
        chain->addListener (&player);
        player.gains.clear();
        chain->loadSlotState (&distortion, 0);
        chain->removeListener (&player);
        ASSERT_FALSE (player.gains.empty());
        for (auto g : player.gains)
            EXPECT_FLOAT_EQ (g, 1.0f + 5.0f + 4.0f);
    }
}

TEST_F (ChainFixture, SwapMovesEffectsParametersBypassAndSelection)
{
    chain->setSlotEffectType (0, 1, true);
    chain->setEffectParameter (0, "DRY_WET", 0.2f);
    chain->setSlotEffectType (1, 3, false);
    chain->setSlotBypassed (0, true);
    rec.selections.clear();

    chain->swapSlots();
    EXPECT_EQ (chain->getSelectedSlot(), 1);
    EXPECT_EQ (rec.selections, std::vector<int> { 1 });
    EXPECT_EQ (chain->getSlotType (0), 3);
    EXPECT_EQ (chain->getSlotType (1), 1);
    EXPECT_TRUE (chain->isSlotBypassed (1));
    EXPECT_FALSE (chain->isSlotBypassed (0));
    EXPECT_EQ ((float) chain->getSlotElement (1)->getDoubleAttribute ("DRY_WET"), 0.2f);
    EXPECT_FALSE (chain->getSlotElement (0)->hasAttribute ("DRY_WET"));
    EXPECT_EQ (gainOf (*chain), 4.0f); // slot 1 (the moved reverb) is bypassed

    chain->setEffectParameter (1, "DRY_WET", 0.3f);
    chain->setSlotBypassed (1, false);
    EXPECT_EQ (gainOf (*chain), 4.0f * 5.0f);
}

TEST_F (ChainFixture, SavesAndRestoresItsEffectsElementExactly)
{
    chain->setSlotEffectType (1, 9, false);
    chain->setEffectParameter (1, "THRESHOLD", 0.2238721f);
    chain->setEffectParameter (1, "DRY_WET", 0.123456789f);
    chain->setSlotEffectType (0, 0, false); // an empty slot element is kept and saved
    chain->setEffectParameter (0, "DRY_WET", 0.5f); // no "S" for slot 0 yet: dropped
    chain->setStackEffectActive (false);

    juce::XmlElement parent ("Track");
    chain->saveState (&parent);
    const auto text = parent.toString();

    auto restored = make();
    auto reparsed = juce::parseXML (text);
    ASSERT_NE (reparsed, nullptr);
    restored->loadState (reparsed.get());
    EXPECT_FALSE (restored->isStackEffectActive());
    EXPECT_EQ (restored->getSlotType (1), 9);
    EXPECT_EQ (restored->getSlotEffect (0), nullptr);
    const auto* s1 = restored->getSlotElement (1);
    ASSERT_NE (s1, nullptr);
    EXPECT_EQ ((float) s1->getStringAttribute ("THRESHOLD").getDoubleValue(), 0.2238721f);
    EXPECT_EQ ((float) s1->getStringAttribute ("DRY_WET").getDoubleValue(), 0.123456789f);

    juce::XmlElement again ("Track");
    restored->saveState (&again);
    EXPECT_EQ (again.toString(), text); // save, load, save gives the same text
}

TEST_F (ChainFixture, LoadsOldSixDigitFilesAndFallsBackToDefaults)
{
    auto xml = juce::parseXML (R"(<T><Effects StackActive="0">
        <S SlotNum="1" type="2" DRY_WET="0.223872"/>
        <S SlotNum="7" type="3"/>
        <S SlotNum="0" type="99"/>
        <S SlotNum="1" type="4" DRY_WET="0.5"/>
      </Effects></T>)");
    chain->loadState (xml.get());
    EXPECT_FALSE (chain->isStackEffectActive());
    EXPECT_EQ (chain->getSlotType (1), 4); // the later element replaced the earlier one
    EXPECT_EQ (chain->getSlotEffect (0), nullptr); // a type outside the set creates nothing
    EXPECT_EQ (probe (1)->factor, 10.0f);

    auto missingStack = juce::parseXML (R"(<T><Effects><S SlotNum="0" type="1" DRY_WET="0.223872"/></Effects></T>)");
    chain->loadState (missingStack.get());
    EXPECT_TRUE (chain->isStackEffectActive());
    EXPECT_FLOAT_EQ (probe (0)->factor, 2.0f + 2.23872f);

    chain->setSlotBypassed (0, true);
    chain->setSelectedSlot (1);
    juce::XmlElement none ("T");
    chain->loadState (&none); // no "Effects": back to the start
    EXPECT_EQ (chain->getSlotEffect (0), nullptr);
    EXPECT_EQ (chain->getSlotEffect (1), nullptr);
    EXPECT_EQ (chain->getSelectedSlot(), 0);
    EXPECT_FALSE (chain->isSlotBypassed (0));
    EXPECT_TRUE (chain->isStackEffectActive());
    EXPECT_EQ (chain->getEffectsElement().getNumChildElements(), 0);
}

TEST_F (ChainFixture, OneChannelChainRunsOnlyChannelZero)
{
    auto mono = make (1);
    mono->setSlotEffectType (0, 1, false);
    ASSERT_EQ (mono->getSlotEffect (0)->getTotalNumOutputChannels(), 1);
    juce::AudioBuffer<float> b (1, 64);
    b.clear();
    b.setSample (0, 3, 0.5f);
    juce::MidiBuffer midi;
    mono->process (b, midi);
    EXPECT_FLOAT_EQ (b.getSample (0, 3), 1.0f);

    // A wider buffer keeps its other channels as they are.
    juce::AudioBuffer<float> wide (2, 64);
    wide.clear();
    wide.setSample (0, 3, 0.5f);
    wide.setSample (1, 3, 0.5f);
    mono->process (wide, midi);
    EXPECT_FLOAT_EQ (wide.getSample (0, 3), 1.0f);
    EXPECT_FLOAT_EQ (wide.getSample (1, 3), 0.5f);

    // A narrower one than a stereo chain's: the effects still see both channels.
    chain->setSlotEffectType (0, 1, false);
    mono->process (b, midi);
    chain->process (b, midi);
    EXPECT_FLOAT_EQ (b.getSample (0, 3), 4.0f);
    EXPECT_FLOAT_EQ (b.getSample (0, 4), 0.0f);
}

TEST_F (ChainFixture, RealEffectsSurviveAChainRoundTrip)
{
    auto a = make (2, false);
    a->setSlotEffectType (0, 4, false); // filter and compressor: no random dither
    a->setEffectParameter (0, "FREQ.", 700.0f);
    a->setSlotEffectType (1, 9, false);
    a->setEffectParameter (1, "THRESHOLD", 0.3f);
    juce::XmlElement saved ("T");
    a->saveState (&saved);
    auto b = make (2, false), c = make (2, false);
    b->loadState (&saved);
    c->loadState (&saved);

    // Chains restored from one element sound identical; once the parameter
    // smoothing has settled they also sound like the chain that was saved.
    const auto in = input();
    juce::AudioBuffer<float> outA, outB, outC;
    for (int block = 0; block < 100; ++block)
    {
        outA = run (*a, in);
        outB = run (*b, in);
        outC = run (*c, in);
        ASSERT_TRUE (bitExact (outB, outC)) << block;
    }
    EXPECT_FALSE (bitExact (outA, in));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_NEAR (outA.getSample (ch, i), outB.getSample (ch, i), 1.0e-4) << ch << " " << i;
}

TEST_F (ChainFixture, HostileSlotValuesNeverReachTheOutput)
{
    // Slot elements come from presets and host states: NaN, infinities and huge
    // values in every parameter of every type must leave the output finite and bounded.
    for (const char* hostile : { "nan", "inf", "-inf", "1e30", "-1e30" })
        for (int type = 1; type < numEffectTypes; ++type)
        {
            juce::XmlElement parent ("T");
            auto* effects = parent.createNewChildElement ("Effects");
            auto* s = effects->createNewChildElement ("S");
            s->setAttribute ("SlotNum", 0);
            s->setAttribute ("type", type);
            for (const auto& p : getEffectParameters (type))
                s->setAttribute (p.id, hostile);

            auto loaded = make (2, false);
            loaded->loadState (&parent);
            ASSERT_NE (loaded->getSlotEffect (0), nullptr);

            juce::Random r (3);
            float peak = 0.0f;
            for (int block = 0; block < 300; ++block)
            {
                juce::AudioBuffer<float> b (2, 64);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 64; ++i)
                        b.setSample (c, i, (r.nextFloat() - 0.5f));
                juce::MidiBuffer midi;
                loaded->process (b, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 64; ++i)
                    {
                        const float v = b.getSample (c, i);
                        ASSERT_TRUE (std::isfinite (v))
                            << getEffectTypeName (type) << " " << hostile << " block " << block;
                        peak = std::max (peak, std::abs (v));
                    }
            }
            // Stored gains keep their meaning up to the EQ's +24 dB per band, and the
            // three bands can stack on a noise input peaking at 0.5.
            const float bound = type == 3 ? 0.5f * std::pow (15.848932f, 3.0f) * 1.01f : 20.0f;
            EXPECT_LT (peak, bound) << getEffectTypeName (type) << " " << hostile;
        }
}

// Stored values outside the editor range keep their meaning through the chain:
// the effect decides (an EQ gain of 100 is its +24 dB ceiling, not the slider's
// top), and only non-numbers are dropped.
TEST_F (ChainFixture, StoredValuesReachTheEffectWithTheirMeaning)
{
    juce::XmlElement parent ("T");
    auto* s = parent.createNewChildElement ("Effects")->createNewChildElement ("S");
    s->setAttribute ("SlotNum", 0);
    s->setAttribute ("type", 3);
    s->setAttribute ("HIGH_GAIN", "100");
    s->setAttribute ("LOW_GAIN", "nan");

    auto loaded = make (2, false);
    loaded->loadState (&parent);
    auto* eq = dynamic_cast<BW3BandEQ*> (loaded->getSlotEffect (0));
    ASSERT_NE (eq, nullptr);
    // Loaded values glide in; let them settle.
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    for (int block = 0; block < 200; ++block)
    {
        audio.clear();
        loaded->process (audio, midi);
    }
    EXPECT_FLOAT_EQ (eq->getAppliedGain (BW3BandEQ::Band::high), 15.848932f);
    EXPECT_FLOAT_EQ (eq->getAppliedGain (BW3BandEQ::Band::low), effectParameterIds::eqLowGainDefault);
}
