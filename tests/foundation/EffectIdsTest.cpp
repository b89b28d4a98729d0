/*
 * Pins the effect names, attribute texts, gain constants and modulation target names to fixed
 * expected values, so that a changed text or a shifted order fails here. The tests only read
 * constants, share no state and can run in any order. The name lists are also checked against each
 * other: a group's name must equal the entry at its effect's index, and a modulation target must
 * start with one of the effect type names.
 */
#include "foundation/BWEffectIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace ids = effectParameterIds;

TEST (EffectIds, TypeNamesInEffectTypeOrder)
{
    // The position counts as much as the text: EMPTY holds index 0, so the effects run from REVERB
    // at 1 to NOISE at 11. Two swapped names would fail the list comparison.
    const juce::StringArray expected { "EMPTY",  "REVERB", "DELAY", "EQ",         "FILTER",  "DISTORTION",
                                       "CHORUS", "PHASER", "LOFI",  "COMPRESSOR", "LIMITER", "NOISE" };
    ASSERT_EQ (effectTypeNames.size(), 12);
    EXPECT_EQ (effectTypeNames, expected);

    // Each group's name is its type name.
    EXPECT_EQ (effectTypeNames[1], ids::reverb::name);
    EXPECT_EQ (effectTypeNames[2], ids::delay::name);
    EXPECT_EQ (effectTypeNames[3], ids::eq::name);
    EXPECT_EQ (effectTypeNames[4], ids::filter::name);
    EXPECT_EQ (effectTypeNames[5], ids::distortion::name);
    EXPECT_EQ (effectTypeNames[6], ids::chorus::name);
    EXPECT_EQ (effectTypeNames[7], ids::phaser::name);
    EXPECT_EQ (effectTypeNames[8], ids::lofi::name);
    EXPECT_EQ (effectTypeNames[9], ids::compressor::name);
    EXPECT_EQ (effectTypeNames[10], ids::limiter::name);
    EXPECT_EQ (effectTypeNames[11], ids::noise::name);
}

// The attribute names are stored in every saved effect chain.
TEST (EffectIds, AttributeNamesAreTheStoredTexts)
{
    struct Case
    {
        // Held by reference, so a case compares the declared constant itself and the table copies
        // no string.
        const juce::String& id;
        const char* text;
    };
    const Case cases[] = {
        { ids::dryWet, "DRY_WET" },
        { ids::reverb::presetSelected, "PRESET_SELECTED" },
        { ids::delay::timeLeft, "TIME_LEFT" },
        { ids::delay::syncRateLeft, "SYNC_RATE_LEFT" },
        { ids::delay::rateLeft, "RATE_LEFT" },
        { ids::delay::timeRight, "TIME_RIGHT" },
        { ids::delay::syncRateRight, "SYNC_RATE_RIGHT" },
        { ids::delay::rateRight, "RATE_RIGHT" },
        { ids::delay::feedback, "FEEDBACK" },
        { ids::delay::sync, "SYNC" },
        { ids::delay::spread, "SPREAD" },
        { ids::eq::highGain, "HIGH_GAIN" },
        { ids::eq::frequency1, "FREQUENCY_1" },
        { ids::eq::midGain, "MID_GAIN" },
        { ids::eq::frequency2, "FREQUENCY_2" },
        { ids::eq::lowGain, "LOW_GAIN" },
        { ids::eq::frequency3, "FREQUENCY_3" },
        { ids::filter::frequency, "FREQ." },
        { ids::filter::resonance, "RESONANCE" },
        { ids::filter::type, "TYPE" },
        { ids::distortion::mix, "MIX" },
        { ids::distortion::preGain, "PREGAIN" },
        { ids::distortion::postGain, "POSTGAIN" },
        { ids::distortion::drive, "DRIVE" },
        { ids::chorus::depth, "DEPTH" },
        { ids::chorus::rate, "RATE" },
        { ids::phaser::rate, "RATE" },
        { ids::phaser::depth, "DEPTH" },
        { ids::phaser::frequency, "FREQ." },
        { ids::phaser::feedback, "FEEDBACK" },
        { ids::phaser::mix, "MIX" },
        { ids::lofi::noise, "NOISE" },
        { ids::lofi::bit, "BIT" },
        { ids::lofi::rate, "RATE" },
        { ids::limiter::threshold, "THRESHOLD" },
        { ids::limiter::release, "RELEASE" },
        { ids::limiter::compensateGain, "COMPENSATE_GAIN" },
        { ids::compressor::threshold, "THRESHOLD" },
        { ids::compressor::ratio, "RATIO" },
        { ids::compressor::attack, "ATTACK" },
        { ids::compressor::release, "RELEASE" },
        { ids::noise::volume, "VOLUME" },
        { ids::noise::tune, "TUNE" },
        { ids::noise::attack, "ATTACK" },
        { ids::noise::decay, "DECAY" },
        { ids::noise::sustain, "SUSTAIN" },
        { ids::noise::release, "RELEASE" },
        { ids::noise::noise, "NOISE" },
    };
    // The comparison is exact, down to case and the dot in FREQ. Groups share texts, such as RATE
    // in chorus, phaser and lofi, so a text identifies a parameter only together with its effect.
    for (const auto& c : cases)
        EXPECT_EQ (c.id, juce::String (c.text));

    EXPECT_EQ (effectChainTag, "Effects");
}

TEST (EffectIds, GainConstantsAreDecibelConversions)
{
    // An amplitude gain is 10 to the power of dB / 20, so -13 dB gives about 0.224.
    // EXPECT_FLOAT_EQ leaves room for the rounding of the last bits.
    EXPECT_FLOAT_EQ (ids::compressorThresholdDefault, (float) std::pow (10.0, -13.0 / 20.0));
    EXPECT_NEAR (ids::compressorThresholdDefault, 0.2238721f, 1.0e-6f);

    EXPECT_DOUBLE_EQ (ids::eqGainRange.getStart(), std::pow (10.0, -24.0 / 20.0));
    EXPECT_DOUBLE_EQ (ids::eqGainRange.getEnd(), std::pow (10.0, 6.0 / 20.0));
    // The same limits as literals, so the check does not rest on the formula alone: -24 dB is
    // about 0.063 and +6 dB about 1.995.
    EXPECT_NEAR (ids::eqGainRange.getStart(), 0.0630957, 1.0e-7);
    EXPECT_NEAR (ids::eqGainRange.getEnd(), 1.9952623, 1.0e-7);
    EXPECT_FALSE (ids::eqGainRange.isEmpty());

    // A gain of 1 is 0 dB, which leaves the level unchanged and lies inside the range above.
    EXPECT_EQ (ids::eqHighGainDefault, 1.0f);
    EXPECT_EQ (ids::eqMidGainDefault, 1.0f);
    EXPECT_EQ (ids::eqLowGainDefault, 1.0f);
}

TEST (EffectIds, ModulationTargetNamesCoverEveryPageControl)
{
    const auto& all = modulationTargetNames::all;
    // A wrong count ends the test before the indexed names are read; with 45 names the last index
    // is 44.
    ASSERT_EQ (all.size(), 45);
    EXPECT_EQ (all[0], "REVERB DRY_WET");
    EXPECT_EQ (all[1], "DELAY TIME_LEFT");
    EXPECT_EQ (all[7], "DELAY SYNC");
    EXPECT_EQ (all[18], "PHASER FREQUENCY");
    EXPECT_EQ (all[31], "LIMITER COMPENSATE_GAIN");
    EXPECT_EQ (all[44], "EQ FREQUENCY_3");

    // Both names spell FREQUENCY in full while the stored attribute is FREQ., so they cannot be
    // joined from effect name and attribute as the DRY_WET names are.
    EXPECT_EQ (modulationTargetNames::filter::frequency, "FILTER FREQUENCY");
    EXPECT_EQ (modulationTargetNames::phaser::frequency, "PHASER FREQUENCY");

    // No two controls may share a component ID base.
    std::set<juce::String> unique (all.begin(), all.end());
    // The set drops duplicates, so the sizes match only when all names differ.
    EXPECT_EQ ((int) unique.size(), all.size());

    // Each name is an effect name, a blank and a parameter; the DRY_WET names
    // are built the same way from the shared identifier.
    for (const auto& name : all)
    {
        // DELAY TIME_LEFT gives DELAY. A name without a blank comes back whole, so a bare DELAY
        // would pass the lookup; the separate check for a blank catches it.
        const auto effect = name.upToFirstOccurrenceOf (" ", false, false);
        EXPECT_TRUE (effectTypeNames.contains (effect)) << name;
        EXPECT_TRUE (name.contains (" ")) << name;
    }
    // For reverb the joined text is REVERB DRY_WET, the first entry of the list. EQ, FILTER and
    // NOISE are not among the effects checked here.
    for (const auto* effect : { &ids::reverb::name, &ids::delay::name, &ids::distortion::name, &ids::chorus::name,
                                &ids::phaser::name, &ids::lofi::name, &ids::compressor::name, &ids::limiter::name })
        EXPECT_TRUE (all.contains (*effect + " " + ids::dryWet)) << *effect;
}
