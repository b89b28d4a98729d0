// The parts of the dice that reach the owning track and the manager: the reset
// button, writing fixed values into the pattern, and the generators.

#include "model/BWDice.h"

#include "model/BWTrackContext.h"
#include "model/BWDiceGenerators.h"
#include "model/BWTrack.h"

namespace G = BWDiceGenerators;

namespace
{
// rowIndex clamps its result, so for a table with rows the lookup stays inside it at any level.
G::Row rowFor (const randomRangeTables::Table& table, int level)
{
    return table[(size_t) G::rowIndex ((int) table.size(), level)];
}
} // namespace

// Puts fixed values, their switches and the lane locks back to defaults. It stores directly
// instead of using the setters below, so the steps already in the pattern are not rewritten.
void BWDice::reset()
{
    // The listener call captures copies of the track index, lane and value, so what it reports
    // does not depend on later changes to the fields.
    const auto notifyValue = [this] (BWSequencerMode lane, int32_t value) {
        fixedValue (lane) = value;
        listeners.call ([index = trackIndex, lane, value] (Listener& l) {
            l.fixedValueStepperChanged (index, lane, value, false);
        });
    };
    const auto notifyActive = [this] (BWSequencerMode lane) {
        activeFlag (lane) = false;
        listeners.call (
            [index = trackIndex, lane] (Listener& l) { l.fixedValueActiveChanged (index, lane, false, false); });
    };

    notifyValue (BWSequencerMode_Density, 2);
    notifyValue (BWSequencerMode_Steps, 3);
    notifyValue (BWSequencerMode_Volume, 100);
    notifyValue (BWSequencerMode_Pan, 0);

    // With MIDI output notes locked each track keeps the note it sends.
    if (! context.midiOutputNotesLocked())
    {
        // The mask keeps the index within 0..7.
        notifyValue (BWSequencerMode_Pitch, defaultPitches[(size_t) (trackIndex & 7)]);
        notifyActive (BWSequencerMode_Pitch);
    }

    notifyActive (BWSequencerMode_Density);
    notifyActive (BWSequencerMode_Pan);
    notifyActive (BWSequencerMode_Steps);
    notifyActive (BWSequencerMode_Volume);

    // Walks the lanes by their enum values from Steps to Pan and calls setLaneLock only for those
    // that are locked.
    for (int lane = BWSequencerMode_Steps; lane <= BWSequencerMode_Pan; ++lane)
        if (isLaneLocked ((BWSequencerMode) lane))
            setLaneLock ((BWSequencerMode) lane, false);
}

// Stores the switch, then writes the fixed value into the steps if asked to, and tells the
// listeners last, so they find the pattern already updated. Switching off leaves the steps with
// the values they have.
void BWDice::setFixedValueActive (BWSequencerMode lane, bool active, bool apply, bool fromFixedNotesOutput)
{
    if ((int) lane > (int) BWSequencerMode_Pan)
        return;

    activeFlag (lane) = active;

    if (active && apply)
        applyFixedValue (lane, fromFixedNotesOutput);

    listeners.call ([index = trackIndex, lane, active, fromFixedNotesOutput] (Listener& l) {
        l.fixedValueActiveChanged (index, lane, active, fromFixedNotesOutput);
    });
}

void BWDice::setFixedValueStepper (BWSequencerMode lane, int value, bool apply, bool fromFixedNotesOutput)
{
    if ((int) lane > (int) BWSequencerMode_Pan)
        return;

    // Stored even while the lane's switch is off; switching it on later with apply set writes this
    // value into the steps.
    fixedValue (lane) = value;

    if (activeFlag (lane) && apply)
        applyFixedValue (lane, fromFixedNotesOutput);

    listeners.call ([index = trackIndex, lane, value, fromFixedNotesOutput] (Listener& l) {
        l.fixedValueStepperChanged (index, lane, value, fromFixedNotesOutput);
    });
}

void BWDice::applyFixedValue (BWSequencerMode lane, bool fromFixedNotesOutput)
{
    auto* track = context.trackAt (trackIndex);
    if (track == nullptr)
        return;

    // Read once, so the whole pass over the steps uses the same number.
    const int32_t value = fixedValue (lane);

    // Each step goes through the track's own setter, which takes the track's
    // lock for that step and refuses locked steps and values out of range.
    switch (lane)
    {
        case BWSequencerMode_Density:
            for (uint8_t s = 0; s < 32; ++s)
                track->setStepDensity (s, (uint8_t) value);
            break;
        case BWSequencerMode_Volume:
            for (uint8_t s = 0; s < 32; ++s)
                track->setStepVolume (s, (uint8_t) value);
            break;
        case BWSequencerMode_Pan:
            // The cast is signed because pans run from -50 to 50.
            for (uint8_t s = 0; s < 32; ++s)
                track->setStepPan (s, (int8_t) value);
            break;
        case BWSequencerMode_Pitch:
            // With the output notes locked, only a call flagged as coming from the fixed notes
            // output may change the step pitches. The caller has still stored the value and
            // notifies its listeners.
            if (context.midiOutputNotesLocked() && ! fromFixedNotesOutput)
                break;
            for (uint8_t s = 0; s < 32; ++s)
                track->setStepPitch (s, (uint8_t) value);
            break;
        // The fixed step value is a number of active steps, not a value per step, so there is
        // nothing to write here; generateSteps() reads it when it next runs.
        case BWSequencerMode_Steps:
        default: break;
    }
}

// Draws a new set of active steps into out without touching the track. Outside a linear group any
// step may be chosen; inside one, only steps no other member has active.
void BWDice::generateSteps (std::vector<bool>& out, bool linear)
{
    out.resize (32, false);
    const auto level = G::complexityLevel (context.complexityPercentage());
    const auto row = rowFor (randomRangeTables::stepCountRanges, level);

    if (! linear)
    {
        context.withRandom ([&] (juce::Random& random) {
            // The step count is an argument, so its draw happens before fillSteps starts drawing
            // positions.
            G::fillSteps (out, random, G::drawStepCount (random, row, fixedValueStepsActive, fixedValueSteps));
        });
        return;
    }

    // The other members' patterns as they stand now: when all tracks are
    // randomised in turn, a later member sees an earlier one's new steps.
    std::array<bool, 32> used {};
    // Starts at 1 for this track, which the loop skips. The total is the divisor when the steps
    // are shared out.
    int members = 1;
    for (int t = 0; t < 8; ++t)
    {
        const auto* other = context.trackAt (t);
        if (t == trackIndex || other == nullptr || ! other->isLinearGroupActive())
            continue;

        ++members;
        const auto active = other->activeStepBits();
        // Bit s stands for step s: a value of binary 10001 marks steps 0 and 4 as used. The or
        // keeps the marks of members visited earlier.
        for (size_t s = 0; s < 32; ++s)
            used[s] = used[s] || (active >> s & 1u) != 0;
    }

    // The share limit applies only when selected track number 0 stands for all tracks: 4 members
    // then get at most 32 / 4 = 8 steps each. For a single track the free steps are the only
    // limit.
    const bool allTracks = context.selectedTrackNumber() == 0;
    context.withRandom ([&] (juce::Random& random) {
        const auto n = G::drawStepCount (random, row, fixedValueStepsActive, fixedValueSteps);
        G::fillLinearSteps (out, random, n, used, members, allTracks);
    });
}

void BWDice::generateDensities (uint8_t out[32])
{
    const auto level = G::complexityLevel (context.complexityPercentage());
    // The row number serves twice: it selects the range of values here, and the generator uses it
    // to look up how many steps get one.
    const auto rowIndex = G::rowIndex ((int) randomRangeTables::densityRanges.size(), level);
    const auto row = randomRangeTables::densityRanges[(size_t) rowIndex];

    context.withRandom ([&] (juce::Random& random) {
        G::generateDensities (out, random, rowIndex, row, fixedValueDensityActive, fixedValueDensity);
    });
}

bool BWDice::generatePitches (uint8_t out[32])
{
    const auto level = G::complexityLevel (context.complexityPercentage());
    const auto range = getFixedPitchRange();
    // An active fixed range replaces the range the complexity level would give. An active fixed
    // pitch overrides both, since the generator returns before it looks at the row.
    const auto row = fixedPitchRangeActive ? G::Row { range.getStart(), range.getEnd() }
                                           : rowFor (randomRangeTables::pitchRanges, level);

    return context.withRandom ([&] (juce::Random& random) {
        return G::generatePitches (out, random, row.first, row.second, fixedValuePitchActive, fixedValuePitch,
                                   scale.semitones, scaleRoot);
    });
}
