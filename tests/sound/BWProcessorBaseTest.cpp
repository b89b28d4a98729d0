/*
 * Checks what effects share: reading a slot element into parameters, the table of limits and
 * defaults behind that reading, and the dry/wet mixing around an effect's own processing. The
 * parameter tests build an "S" element as text, hand it to a probe effect and compare the fields
 * the probe filled with the table's values. The table tests then look at the parameter lists
 * themselves and at the float text written into attributes. The last test runs a shaping effect
 * beside a separate JUCE mixer on the same audio and expects the same bits.
 */
#include "foundation/BWEffectIds.h"
#include "sound/BWEffectSet.h"
#include "sound/BWProcessorBase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <bit>
#include <cstdint>
#include <random>

namespace
{
// A minimal effect of the delay type: reads its table the way every effect does.
struct ProbeDelay : BWProcessorBase
{
    BWEffectType getEffectType() const override { return BWEffectDelay; }
    void setParameter (const juce::XmlElement& e) override
    {
        // The type check comes before any read, so an element meant for another effect leaves the
        // fields and the applied counter as they were.
        if (! isOwnElement (e))
            return;
        // The whole element is read under one lock, so code that holds effectLock sees either the
        // old set of values or the new one, not a mixture.
        const juce::ScopedLock sl (effectLock);
        time = readParameter (e, "TIME_LEFT");
        rate = readIntParameter (e, "RATE_LEFT");
        feedback = readParameter (e, "FEEDBACK");
        sync = readBoolParameter (e, "SYNC");
        setWetProportion (readParameter (e, "DRY_WET"));
        ++applied;
    }
    // The start values differ from the delay defaults (500, 3, 0.5 and true), so a test can tell a
    // field that was never read from one that got its default.
    float time = -1, feedback = -1;
    int rate = -1;
    bool sync = false;
    int applied = 0;
};

// Builds a slot element with just the attributes named; those left out stay missing, which is how
// the tests reach the table defaults.
juce::XmlElement slot (int type, std::initializer_list<std::pair<const char*, const char*>> attrs)
{
    juce::XmlElement e ("S");
    e.setAttribute ("SlotNum", 0);
    e.setAttribute ("type", type);
    for (auto& [k, v] : attrs)
        e.setAttribute (k, v);
    return e;
}
} // namespace

TEST (EffectBase, ElementOfAnotherTypeChangesNothing)
{
    ProbeDelay d;
    // 20 would show up in time if the probe skipped its type check, because it reads an attribute
    // of that name.
    d.setParameter (slot (BWEffectReverb, { { "TIME_LEFT", "20" } }));
    EXPECT_EQ (d.applied, 0);
    EXPECT_EQ (d.time, -1.0f);
}

TEST (EffectBase, MissingAttributesGiveTheTableDefaults)
{
    ProbeDelay d;
    d.setParameter (slot (BWEffectDelay, {}));
    EXPECT_EQ (d.time, 500.0f);
    EXPECT_EQ (d.rate, 3);
    EXPECT_EQ (d.feedback, 0.5f);
    EXPECT_TRUE (d.sync);
    EXPECT_FLOAT_EQ (d.getWetProportion(), 0.3f);
}

TEST (EffectBase, OutsideValuesAreClampedAndNonNumbersGiveDefaults)
{
    struct Case
    {
        const char* attr;
        const char* text;
        float expectedTime, expectedFeedback, expectedWet;
    };
    // Each row stores one attribute; the columns of the other two hold their defaults, 500, 0.5
    // and 0.3. So 7 for FEEDBACK ends at its upper limit of 0.8, while "nan" falls back to 0.5
    // rather than to a limit.
    const Case cases[] = {
        { "DRY_WET", "1.5", 500, 0.5f, 1.0f },
        { "DRY_WET", "-0.2", 500, 0.5f, 0.0f },
        { "FEEDBACK", "7", 500, 0.8f, 0.3f }, // no runaway feedback from a preset
        { "FEEDBACK", "nan", 500, 0.5f, 0.3f },
        { "FEEDBACK", "1e999", 500, 0.5f, 0.3f }, // reads as infinity
        { "TIME_LEFT", "0", 0.1f, 0.5f, 0.3f },
        { "TIME_LEFT", "abc", 0.1f, 0.5f, 0.3f }, // unparsable reads as 0, then clamped
    };
    for (const auto& k : cases)
    {
        // A fresh probe for each row keeps a value from the row before from passing as this row's
        // result.
        ProbeDelay d;
        d.setParameter (slot (BWEffectDelay, { { k.attr, k.text } }));
        EXPECT_FLOAT_EQ (d.time, k.expectedTime) << k.attr << "=" << k.text;
        EXPECT_FLOAT_EQ (d.feedback, k.expectedFeedback) << k.attr << "=" << k.text;
        EXPECT_FLOAT_EQ (d.getWetProportion(), k.expectedWet) << k.attr << "=" << k.text;
    }
}

TEST (EffectBase, BooleanAndIntegerTextRules)
{
    // A missing SYNC reads as true, so the false rows also prove that the text was looked at and
    // not replaced by the default.
    for (auto [text, expected] : { std::pair { " yes", true },
                                   { "True", true },
                                   { "1", true },
                                   { "0", false },
                                   { "no", false },
                                   { "", false } })
    {
        ProbeDelay d;
        d.setParameter (slot (BWEffectDelay, { { "SYNC", text } }));
        EXPECT_EQ (d.sync, expected) << "'" << text << "'";
    }
    ProbeDelay d;
    // Cutting off the fraction would give 7, so 8 shows real rounding.
    d.setParameter (slot (BWEffectDelay, { { "RATE_LEFT", "7.6" } })); // a number, rounded
    EXPECT_EQ (d.rate, 8);
}

TEST (EffectBase, BaseAnswersNeutrally)
{
    // No prepare call comes first: the names, the flags and the two channels each way must be
    // right from construction.
    BWProcessorBase b;
    EXPECT_EQ (b.getName(), "");
    EXPECT_FALSE (b.acceptsMidi());
    EXPECT_FALSE (b.producesMidi());
    EXPECT_FALSE (b.hasEditor());
    EXPECT_EQ (b.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (b.getTotalNumInputChannels(), 2);
    EXPECT_EQ (b.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (b.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (b.getBus (false, 0)->getName(), "Output");
}

TEST (EffectSet, TableCoversEveryTypeWithItsDefaults)
{
    EXPECT_TRUE (getEffectParameters (0).empty());
    EXPECT_TRUE (getEffectParameters (12).empty());
    // Indexed by effect type, with 0 for the empty slot. The loop below runs to numEffectTypes, so
    // a new type needs its count added here or the index runs past the array.
    const int counts[] = { 0, 2, 8, 6, 3, 2, 3, 6, 4, 5, 4, 7 };
    for (int t = 0; t < numEffectTypes; ++t)
    {
        EXPECT_EQ ((int) getEffectParameters (t).size(), counts[t]) << t;
        for (auto& p : getEffectParameters (t))
        {
            // A default outside its own limits would be changed by clamping, and a missing
            // attribute would then not give the table's value.
            EXPECT_LE (p.minValue, p.defaultValue) << t << " " << p.id;
            EXPECT_GE (p.maxValue, p.defaultValue) << t << " " << p.id;
        }
    }
    EXPECT_FLOAT_EQ (findEffectParameter (BWEffectCompressor, "THRESHOLD")->defaultValue, 0.2238721f);
    // One attribute name can have different limits in two types, so a lookup needs the type as
    // well as the name.
    EXPECT_EQ (findEffectParameter (BWEffectPhaser, "FREQ.")->maxValue, 4000.0f);
    EXPECT_EQ (findEffectParameter (BWEffectFilter, "FREQ.")->maxValue, 15000.0f);
    EXPECT_EQ (getEffectTypeName (11), "NOISE");
    EXPECT_EQ (getEffectTypeName (12), "");
}

TEST (EffectSet, FloatTextReadsBackExactly)
{
    // juce::String (float) keeps 6 significant digits and would lose these.
    for (float v : { 0.1f, 0.2238721f, 1.9952623f, 0.0630957f, 123.456789f, 1.0e-7f, 16777217.0f, -0.9f, 0.0f })
        EXPECT_EQ ((float) floatToAttributeText (v).getDoubleValue(), v) << floatToAttributeText (v);
    // Reading back exactly is not enough: the text must also stay short, without trailing digits.
    EXPECT_EQ (floatToAttributeText (0.5f), "0.5");

    // The fixed seed repeats the same numbers on each run, so a failing value can be found again.
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> dist (-20000.0f, 20000.0f);
    std::uniform_real_distribution<float> small (0.0f, 1.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const float a = dist (rng), b = small (rng);
        ASSERT_EQ ((float) floatToAttributeText (a).getDoubleValue(), a) << floatToAttributeText (a);
        ASSERT_EQ ((float) floatToAttributeText (b).getDoubleValue(), b) << floatToAttributeText (b);
    }
}

namespace
{
// An effect whose wet signal is a fixed shaping of its input, mixed by the base.
struct ShapingEffect : BWProcessorBase
{
    // Shared by the effect and the reference, so a difference can come only from the mixing. The
    // constant term keeps wet apart from dry even on silence: 0 becomes 0.125.
    static float shape (float x) noexcept { return 0.5f * x * x - 0.25f * x + 0.125f; }
    void prepare (double sampleRate, int samplesPerBlock) { prepareDryWet (sampleRate, samplesPerBlock); }
    void setWet (float w) { setWetProportion (w); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The dry samples must be taken before the loop, which overwrites the buffer in place.
        pushDrySamples (buffer);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, shape (buffer.getSample (c, i)));
        mixWetSamples (buffer);
    }
};
} // namespace

// Fully wet and settled, the effect skips the dry copy, and settled at any other
// proportion it mixes by itself; the output is still, sample for sample, what the
// mixer gives when it runs on every block, also while its gains glide to and from
// 100 % wet, 40 %, 0 % and 30 %, in blocks of any length up to the largest.
TEST (EffectBase, FullyWetSkipsTheDryCopyWithTheMixersOwnResult)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    ShapingEffect fx;
    fx.prepare (rate, block);
    // The proportion is set before prepare, which starts the gains at their targets, so the
    // reference begins settled at fully wet.
    juce::dsp::DryWetMixer<float> reference;
    reference.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    reference.setWetLatency (0.0f);
    reference.setWetMixProportion (1.0f);
    reference.prepare ({ rate, (juce::uint32) block, 2 });

    // Wet per block: settled at 100 %, a glide to 40 % and back, then settled again.
    std::vector<float> wets (10, 1.0f);
    // 15 blocks of 256 samples at 48000 Hz last 80 ms, time for a glide and some settled blocks
    // after it.
    wets.insert (wets.end(), 15, 0.4f);
    wets.insert (wets.end(), 30, 1.0f);
    wets.insert (wets.end(), 40, 0.0f);
    wets.insert (wets.end(), 40, 0.3f);
    juce::Random random (11);
    juce::MidiBuffer midi;
    for (size_t b = 0; b < wets.size(); ++b)
    {
        // The first 10 + 15 + 30 = 55 blocks have full length; later ones have 1 to 256 samples,
        // so glides also start and end inside blocks of odd size.
        const int n = b < 55 ? block : 1 + random.nextInt (block);
        juce::AudioBuffer<float> ours (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ours.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        // Copied before the effect runs, so both sides start from the same input.
        juce::AudioBuffer<float> theirs (ours);

        fx.setWet (wets[b]);
        fx.processBlock (ours, midi);

        reference.setWetMixProportion (wets[b]);
        juce::dsp::AudioBlock<float> view (theirs);
        reference.pushDrySamples (view);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                theirs.setSample (c, i, ShapingEffect::shape (theirs.getSample (c, i)));
        reference.mixWetSamples (view);

        // Comparing bits is stricter than comparing floats: even a zero of the other sign fails.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (std::bit_cast<uint32_t> (ours.getSample (c, i)), std::bit_cast<uint32_t> (theirs.getSample (c, i)))
                    << "block " << b << " channel " << c << " sample " << i;
    }
}
