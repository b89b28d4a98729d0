/*
 * Holds the table of parameters for each effect type and turns a type number into its parameters,
 * its name or a new effect object. The table is built on the first lookup and then stays
 * unchanged, so references and pointers into it can be kept while the program runs.
 * BWProcessorBase reads slot attributes through it: the kind picks the parser, the default stands
 * in for missing or non-finite values, and the minimum and maximum are the clamp.
 * floatToAttributeText covers the other direction, from a float to attribute text.
 */
#include "sound/BWEffectSet.h"

#include "foundation/BWEffectIds.h"
#include "sound/BWProcessorBase.h"
#include "sound/effects/BW3BandEQ.h"
#include "sound/effects/BWDelay.h"
#include "sound/effects/BWDistortion.h"
#include "sound/effects/BWDynamics.h"
#include "sound/effects/BWFilter.h"
#include "sound/effects/BWLoFi.h"
#include "sound/effects/BWModulation.h"
#include "sound/effects/BWNoiseSampler.h"
#include "sound/effects/BWReverb.h"

#include <charconv>
#include <cstdio>

namespace
{
using Kind = BWEffectParameter::Kind;
namespace ids = effectParameterIds;

// Each row lists id, kind, default, minimum and maximum, in that order. The minimum and maximum
// are what readParameter clamps to, so widening a range here also widens what a stored preset can
// set.
std::vector<std::vector<BWEffectParameter>> buildParameterTable()
{
    const auto eqMin = (float) ids::eqGainRange.getStart(), eqMax = (float) ids::eqGainRange.getEnd();
    // One row per type, the empty slot included, so that the enum value is the index. Row 0 is not
    // filled, which is why type 0 has no parameters.
    std::vector<std::vector<BWEffectParameter>> t ((size_t) numEffectTypes);

    t[BWEffectReverb] = { { ids::reverb::presetSelected, Kind::integer, 0.0f, 0.0f, 3.0f },
                          { ids::dryWet, Kind::number, 0.1f, 0.0f, 1.0f } };
    // Feedback stops at 0.8, so a stored 1.2 reads as 0.8 and the value stays below unity. Sync
    // defaults to 1, so an element without that attribute reads as true.
    t[BWEffectDelay] = { { ids::delay::timeLeft, Kind::number, 500.0f, 0.1f, 1000.0f },
                         { ids::delay::rateLeft, Kind::number, 3.0f, 0.0f, 11.0f },
                         { ids::delay::timeRight, Kind::number, 500.0f, 0.1f, 1000.0f },
                         { ids::delay::rateRight, Kind::number, 1.0f, 0.0f, 11.0f },
                         { ids::delay::feedback, Kind::number, 0.5f, 0.0f, 0.8f },
                         { ids::delay::spread, Kind::number, 0.75f, 0.0f, 1.0f },
                         { ids::delay::sync, Kind::boolean, 1.0f, 0.0f, 1.0f },
                         { ids::dryWet, Kind::number, 0.3f, 0.0f, 1.0f } };
    // The three frequency ranges meet at 600 and 6000. Clamped values therefore keep frequency1 at
    // or above frequency2, and frequency2 at or above frequency3, whatever a preset holds.
    t[BWEffectEQ] = { { ids::eq::highGain, Kind::number, ids::eqHighGainDefault, eqMin, eqMax },
                      { ids::eq::midGain, Kind::number, ids::eqMidGainDefault, eqMin, eqMax },
                      { ids::eq::lowGain, Kind::number, ids::eqLowGainDefault, eqMin, eqMax },
                      { ids::eq::frequency1, Kind::number, 10000.0f, 6000.0f, 20000.0f },
                      { ids::eq::frequency2, Kind::number, 1000.0f, 600.0f, 6000.0f },
                      { ids::eq::frequency3, Kind::number, 100.0f, 20.0f, 600.0f } };
    // The default frequency is also the upper limit, so a stored 20000 reads the same as a missing
    // attribute: 15000.
    t[BWEffectFilter] = { { ids::filter::type, Kind::integer, 0.0f, 0.0f, 2.0f },
                          { ids::filter::frequency, Kind::number, 15000.0f, 50.0f, 15000.0f },
                          { ids::filter::resonance, Kind::number, 0.707f, 0.5f, 8.0f } };
    t[BWEffectDistortion] = { { ids::distortion::drive, Kind::number, 0.7f, 0.0f, 1.0f },
                              { ids::dryWet, Kind::number, 0.15f, 0.0f, 1.0f } };
    t[BWEffectChorus] = { { ids::chorus::rate, Kind::number, 1.0f, 0.1f, 8.0f },
                          { ids::chorus::depth, Kind::number, 0.7f, 0.0f, 1.0f },
                          { ids::dryWet, Kind::number, 0.3f, 0.0f, 1.0f } };
    // Feedback may be negative, but its magnitude stays at or below 0.9. The mix value is separate
    // from the dry/wet value that ends the row.
    t[BWEffectPhaser] = { { ids::phaser::rate, Kind::number, 0.1f, 0.01f, 2.0f },
                          { ids::phaser::depth, Kind::number, 0.7f, 0.0f, 1.0f },
                          { ids::phaser::frequency, Kind::number, 500.0f, 20.0f, 4000.0f },
                          { ids::phaser::feedback, Kind::number, 0.7f, -0.9f, 0.9f },
                          { ids::phaser::mix, Kind::number, 1.0f, 0.0f, 1.0f },
                          { ids::dryWet, Kind::number, 0.5f, 0.0f, 1.0f } };
    // "RATE" has no control; a hold of at least one sample keeps the effect defined.
    t[BWEffectLoFi] = { { ids::lofi::noise, Kind::number, 0.0f, 0.0f, 1.0f },
                        { ids::lofi::bit, Kind::integer, 32.0f, 1.0f, 33.0f },
                        { ids::lofi::rate, Kind::integer, 3.0f, 1.0f, 32.0f },
                        { ids::dryWet, Kind::number, 0.5f, 0.0f, 1.0f } };
    t[BWEffectCompressor] = { { ids::compressor::threshold, Kind::number, ids::compressorThresholdDefault, 0.1f, 1.0f },
                              { ids::compressor::ratio, Kind::number, 2.0f, 1.0f, 20.0f },
                              { ids::compressor::attack, Kind::number, 2.0f, 0.1f, 1000.0f },
                              { ids::compressor::release, Kind::number, 300.0f, 0.1f, 1000.0f },
                              { ids::dryWet, Kind::number, 1.0f, 0.0f, 1.0f } };
    t[BWEffectLimiter] = { { ids::limiter::threshold, Kind::number, 1.0f, 0.0f, 1.0f },
                           { ids::limiter::release, Kind::number, 100.0f, 0.1f, 1000.0f },
                           { ids::limiter::compensateGain, Kind::boolean, 1.0f, 0.0f, 1.0f },
                           { ids::dryWet, Kind::number, 1.0f, 0.0f, 1.0f } };
    // The index range binds only reads through readParameter, where 20 becomes 14.
    // readUnclampedParameter returns 20 as it stands, for an effect that treats an index outside
    // the set specially.
    t[BWEffectNoise] = { { ids::noise::noise, Kind::integer, 0.0f, 0.0f, 14.0f },
                         { ids::noise::tune, Kind::integer, 0.0f, -24.0f, 24.0f },
                         { ids::noise::volume, Kind::number, 0.3f, 0.0f, 1.0f },
                         { ids::noise::attack, Kind::number, 0.001f, 0.001f, 5.0f },
                         { ids::noise::decay, Kind::number, 0.03f, 0.001f, 5.0f },
                         { ids::noise::sustain, Kind::number, 0.3f, 0.0f, 1.0f },
                         { ids::noise::release, Kind::number, 0.01f, 0.01f, 10.0f } };
    return t;
}

// The local static is initialised once, even when several threads make the first call together.
// That first call allocates the whole table; later ones only return it.
const std::vector<std::vector<BWEffectParameter>>& parameterTable()
{
    static const auto table = buildParameterTable();
    return table;
}

} // namespace

const std::vector<BWEffectParameter>& getEffectParameters (int type)
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::vector<BWEffectParameter> none;
    return juce::isPositiveAndBelow (type, numEffectTypes) ? parameterTable()[(size_t) type] : none;
}

// A linear search that returns the first match. The null result matters to the readers in
// BWProcessorBase: an unknown id gives 0 there, without a clamp.
const BWEffectParameter* findEffectParameter (int type, const juce::String& id)
{
    for (const auto& p : getEffectParameters (type))
        if (p.id == id)
            return &p;
    return nullptr;
}

juce::String getEffectTypeName (int type)
{
    // The bound is the length of the name list, not numEffectTypes, so a type added to the enum
    // alone gets empty text.
    return juce::isPositiveAndBelow (type, effectTypeNames.size()) ? effectTypeNames[type] : juce::String();
}

// The caller owns the result and has to check it for null. A new type needs a case here as well as
// a row in the parameter table.
std::unique_ptr<BWProcessorBase> createEffect (int type, BWTempoSource& tempo)
{
    switch (type)
    {
        case BWEffectReverb: return std::make_unique<BWReverb>();
        case BWEffectDelay: return std::make_unique<BWDelay> (tempo);
        case BWEffectEQ: return std::make_unique<BW3BandEQ>();
        case BWEffectFilter: return std::make_unique<BWFilter>();
        case BWEffectDistortion: return std::make_unique<BWDistortion>();
        case BWEffectChorus: return std::make_unique<BWChorus>();
        case BWEffectPhaser: return std::make_unique<BWPhaser>();
        case BWEffectLoFi: return std::make_unique<BWLoFi>();
        case BWEffectCompressor: return std::make_unique<BWCompressor>();
        case BWEffectLimiter: return std::make_unique<BWLimiter>();
        case BWEffectNoise: return std::make_unique<BWNoiseSampler>();
        default: return nullptr; // the empty slot, or not an effect of the set
    }
}

juce::String floatToAttributeText (float value)
{
    if (! std::isfinite (value))
        return juce::String (value); // never produced by the views; kept readable

    // The shortest form first ("0.1" rather than "0.100000001"); where JUCE's
    // parser would not bring it back bit for bit, nine significant digits do.
    char buffer[64];
    // to_chars writes no terminator, so one byte is held back for the zero added below.
    const auto res = std::to_chars (buffer, buffer + sizeof (buffer) - 1, value);
    if (res.ec == std::errc())
    {
        *res.ptr = 0;
        juce::String text (buffer);
        // Tests the same route a reader takes, text to double to float. For 0.1f the text "0.1"
        // passes: the double 0.1 rounds to the same float.
        if ((float) text.getDoubleValue() == value)
            return text;
    }
    // Nine significant digits are enough to tell any two floats apart.
    std::snprintf (buffer, sizeof (buffer), "%.9g", (double) value);
    return juce::String (buffer);
}
