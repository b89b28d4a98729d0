#pragma once

// Names shared by the effect chains, the effects and the effect views.
//
// An effect slot is stored as an XML element whose attributes are the effect's
// parameters, so every text below is part of the stored state: never rename one.
// All constants are inline variables: each exists once in the program and, being
// defined in this header, is built before any global of a file that includes it.

#include <JuceHeader.h>

#include <cmath>

namespace effectParameterIds
{
// Shared by every effect that has a dry/wet stage.
inline const juce::String dryWet { "DRY_WET" };

namespace reverb
{
inline const juce::String name { "REVERB" };
inline const juce::String presetSelected { "PRESET_SELECTED" };
}

namespace delay
{
inline const juce::String name { "DELAY" };
inline const juce::String timeLeft { "TIME_LEFT" };
// Kept for the views, which name the synchronised rates separately; the
// delay itself reads "RATE_LEFT" and "RATE_RIGHT".
inline const juce::String syncRateLeft { "SYNC_RATE_LEFT" };
inline const juce::String rateLeft { "RATE_LEFT" };
inline const juce::String timeRight { "TIME_RIGHT" };
inline const juce::String syncRateRight { "SYNC_RATE_RIGHT" };
inline const juce::String rateRight { "RATE_RIGHT" };
inline const juce::String feedback { "FEEDBACK" };
inline const juce::String sync { "SYNC" };
inline const juce::String spread { "SPREAD" };
}

namespace eq
{
inline const juce::String name { "EQ" };
inline const juce::String highGain { "HIGH_GAIN" };
inline const juce::String frequency1 { "FREQUENCY_1" };
inline const juce::String midGain { "MID_GAIN" };
inline const juce::String frequency2 { "FREQUENCY_2" };
inline const juce::String lowGain { "LOW_GAIN" };
inline const juce::String frequency3 { "FREQUENCY_3" };
}

namespace filter
{
inline const juce::String name { "FILTER" };
inline const juce::String frequency { "FREQ." }; // the full stop is part of the stored name
inline const juce::String resonance { "RESONANCE" };
inline const juce::String type { "TYPE" };
}

namespace distortion
{
inline const juce::String name { "DISTORTION" };
// "MIX", "PREGAIN" and "POSTGAIN" are known to the views but have no control.
inline const juce::String mix { "MIX" };
inline const juce::String preGain { "PREGAIN" };
inline const juce::String postGain { "POSTGAIN" };
inline const juce::String drive { "DRIVE" };
}

namespace chorus
{
inline const juce::String name { "CHORUS" };
inline const juce::String depth { "DEPTH" };
inline const juce::String rate { "RATE" };
}

namespace phaser
{
inline const juce::String name { "PHASER" };
inline const juce::String rate { "RATE" };
inline const juce::String depth { "DEPTH" };
inline const juce::String frequency { "FREQ." };
inline const juce::String feedback { "FEEDBACK" };
inline const juce::String mix { "MIX" }; // read by the phaser only; no view edits it
}

namespace lofi
{
inline const juce::String name { "LOFI" };
inline const juce::String noise { "NOISE" };
inline const juce::String bit { "BIT" };
inline const juce::String rate { "RATE" }; // read by the effect only; no view edits it
}

namespace limiter
{
inline const juce::String name { "LIMITER" };
inline const juce::String threshold { "THRESHOLD" };
inline const juce::String release { "RELEASE" };
inline const juce::String compensateGain { "COMPENSATE_GAIN" };
}

namespace compressor
{
inline const juce::String name { "COMPRESSOR" };
inline const juce::String threshold { "THRESHOLD" };
inline const juce::String ratio { "RATIO" };
inline const juce::String attack { "ATTACK" };
inline const juce::String release { "RELEASE" };
}

namespace noise
{
inline const juce::String name { "NOISE" };
inline const juce::String volume { "VOLUME" };
inline const juce::String tune { "TUNE" };
inline const juce::String attack { "ATTACK" };
inline const juce::String decay { "DECAY" };
inline const juce::String sustain { "SUSTAIN" };
inline const juce::String release { "RELEASE" };
inline const juce::String noise { "NOISE" };
}

// Gains are set in decibels and kept as linear factors.
inline double decibelsToLinear (double decibels) { return std::pow (10.0, decibels / 20.0); }

// Range of the EQ's three band gains: -24 dB to +6 dB. Built from both ends so
// that it is never empty.
inline const juce::Range<double> eqGainRange { juce::jmin (decibelsToLinear (-24.0), decibelsToLinear (6.0)),
                                               juce::jmax (decibelsToLinear (-24.0), decibelsToLinear (6.0)) };
inline const float eqHighGainDefault = (float) decibelsToLinear (0.0);
inline const float eqMidGainDefault = (float) decibelsToLinear (0.0);
inline const float eqLowGainDefault = (float) decibelsToLinear (0.0);
inline const float compressorThresholdDefault = (float) decibelsToLinear (-13.0);
} // namespace effectParameterIds

// Effect type names, indexed by BWEffectType; each effect reports its name as
// its processor name.
inline const juce::StringArray effectTypeNames {
    juce::String ("EMPTY"), // 0, an empty slot
    effectParameterIds::reverb::name, // 1
    effectParameterIds::delay::name, // 2
    effectParameterIds::eq::name, // 3
    effectParameterIds::filter::name, // 4
    effectParameterIds::distortion::name, // 5
    effectParameterIds::chorus::name, // 6
    effectParameterIds::phaser::name, // 7
    effectParameterIds::lofi::name, // 8
    effectParameterIds::compressor::name, // 9
    effectParameterIds::limiter::name, // 10
    effectParameterIds::noise::name, // 11
};

// Tag name of an effect chain's XML element.
inline const juce::String effectChainTag { "Effects" };

// Component ID bases of the effect page controls: the effect name, a blank and
// the parameter (frequencies spelled out). A page appends " 1" to " 8" or " Master".
namespace modulationTargetNames
{
namespace reverb
{
inline const juce::String dryWet { "REVERB DRY_WET" };
}

namespace delay
{
inline const juce::String timeLeft { "DELAY TIME_LEFT" };
inline const juce::String rateLeft { "DELAY RATE_LEFT" };
inline const juce::String timeRight { "DELAY TIME_RIGHT" };
inline const juce::String rateRight { "DELAY RATE_RIGHT" };
inline const juce::String feedback { "DELAY FEEDBACK" };
inline const juce::String spread { "DELAY SPREAD" };
inline const juce::String sync { "DELAY SYNC" };
inline const juce::String dryWet { "DELAY DRY_WET" };
}

namespace filter
{
inline const juce::String frequency { "FILTER FREQUENCY" };
inline const juce::String resonance { "FILTER RESONANCE" };
}

namespace distortion
{
inline const juce::String drive { "DISTORTION DRIVE" };
inline const juce::String dryWet { "DISTORTION DRY_WET" };
}

namespace chorus
{
inline const juce::String rate { "CHORUS RATE" };
inline const juce::String depth { "CHORUS DEPTH" };
inline const juce::String dryWet { "CHORUS DRY_WET" };
}

namespace phaser
{
inline const juce::String rate { "PHASER RATE" };
inline const juce::String depth { "PHASER DEPTH" };
inline const juce::String frequency { "PHASER FREQUENCY" };
inline const juce::String feedback { "PHASER FEEDBACK" };
inline const juce::String dryWet { "PHASER DRY_WET" };
}

namespace lofi
{
inline const juce::String noise { "LOFI NOISE" };
inline const juce::String bit { "LOFI BIT" };
inline const juce::String dryWet { "LOFI DRY_WET" };
}

namespace compressor
{
inline const juce::String threshold { "COMPRESSOR THRESHOLD" };
inline const juce::String ratio { "COMPRESSOR RATIO" };
inline const juce::String attack { "COMPRESSOR ATTACK" };
inline const juce::String release { "COMPRESSOR RELEASE" };
inline const juce::String dryWet { "COMPRESSOR DRY_WET" };
}

namespace limiter
{
inline const juce::String threshold { "LIMITER THRESHOLD" };
inline const juce::String release { "LIMITER RELEASE" };
inline const juce::String compensateGain { "LIMITER COMPENSATE_GAIN" };
inline const juce::String dryWet { "LIMITER DRY_WET" };
}

namespace noise
{
inline const juce::String volume { "NOISE VOLUME" };
inline const juce::String tune { "NOISE TUNE" };
inline const juce::String attack { "NOISE ATTACK" };
inline const juce::String decay { "NOISE DECAY" };
inline const juce::String sustain { "NOISE SUSTAIN" };
inline const juce::String release { "NOISE RELEASE" };
}

namespace eq
{
inline const juce::String highGain { "EQ HIGH_GAIN" };
inline const juce::String midGain { "EQ MID_GAIN" };
inline const juce::String lowGain { "EQ LOW_GAIN" };
inline const juce::String frequency1 { "EQ FREQUENCY_1" };
inline const juce::String frequency2 { "EQ FREQUENCY_2" };
inline const juce::String frequency3 { "EQ FREQUENCY_3" };
}

// Every name above, in page order.
inline const juce::StringArray all {
    reverb::dryWet,        delay::timeLeft,    delay::rateLeft,    delay::timeRight,
    delay::rateRight,      delay::feedback,    delay::spread,      delay::sync,
    delay::dryWet,         filter::frequency,  filter::resonance,  distortion::drive,
    distortion::dryWet,    chorus::rate,       chorus::depth,      chorus::dryWet,
    phaser::rate,          phaser::depth,      phaser::frequency,  phaser::feedback,
    phaser::dryWet,        lofi::noise,        lofi::bit,          lofi::dryWet,
    compressor::threshold, compressor::ratio,  compressor::attack, compressor::release,
    compressor::dryWet,    limiter::threshold, limiter::release,   limiter::compensateGain,
    limiter::dryWet,       noise::volume,      noise::tune,        noise::attack,
    noise::decay,          noise::sustain,     noise::release,     eq::highGain,
    eq::midGain,           eq::lowGain,        eq::frequency1,     eq::frequency2,
    eq::frequency3,
};
} // namespace modulationTargetNames
