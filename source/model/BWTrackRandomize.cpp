// The track's dice: the global dice for one track, one randomiser per lane,
// snapping pitches to the scale, and the remix of a pattern.

#include "model/BWTrack.h"

#include "library/BWPresetManager.h"
#include "manager/BWManager.h"
#include "model/BWDiceGenerators.h"

namespace G = BWDiceGenerators;

namespace
{
G::Row rowFor (const randomRangeTables::Table& table, int percent)
{
    return table[(size_t) G::rowIndex ((int) table.size(), G::complexityLevel (percent))];
}
} // namespace

std::vector<bool> BWTrack::buildLinearMask() const
{
    if (! linearGroupActive)
        return {};

    std::vector<bool> mask (32, true);
    for (int t = 0; t < 8; ++t)
    {
        const auto* other = manager.getTrack (t);
        if (t == index || other == nullptr || ! other->linearGroupActive)
            continue;

        for (size_t s = 0; s < 32; ++s)
            if (other->steps[s].active != 0)
                mask[s] = false;
    }
    return mask;
}

void BWTrack::remixPattern (Pattern& pattern, const std::vector<bool>& mask)
{
    if (lockTrack)
        return;

    manager.withRandom ([&] (juce::Random& random) { G::remixSteps (pattern, mask, linearGroupActive, random); });
}

void BWTrack::randomizeAll (BWDiceMode mode, BWGenerationSelection selection)
{
    if (lockTrack || (mode == BWDiceMode_Remix && dice.lockSteps))
        return;

    const auto mask = buildLinearMask();
    const juce::ScopedLock sl (lock);

    if (mode == BWDiceMode_Remix)
    {
        remixPattern (steps, mask);
    }
    else
    {
        // Fade the playing voice before its sample may change.
        if (started && selection != BWGenerationSelection_Pattern)
            chokeGain.setTargetValue (0.0f);

        generateFromPreset (steps, selection, mode, mask);

        auto* presets = manager.presetManager.get();
        if (presets != nullptr && presets->hasFewCandidates() && selection != BWGenerationSelection_Sounds)
            remixPattern (steps, mask);
    }

    listeners.call ([] (Listener& l) { l.patternChanged (true); });
}

void BWTrack::randomizeSteps (bool notify)
{
    if (lockTrack)
        return;

    const juce::ScopedLock sl (lock);
    std::vector<bool> flags (32, false);
    dice.generateSteps (flags, linearGroupActive);

    for (size_t s = 0; s < 32; ++s)
        if (steps[s].lock == 0)
            steps[s].active = flags[s] ? 1 : 0;

    listeners.call ([] (Listener& l) { l.patternChanged (true); });
    if (notify)
        listeners.call ([i = index] (Listener& l) { l.stepsRandomized (i); });
}

void BWTrack::randomizeDensity (bool notify)
{
    if (lockTrack)
        return;

    const juce::ScopedLock sl (lock);
    uint8_t values[32];
    dice.generateDensities (values);

    for (size_t s = 0; s < 32; ++s)
        if (steps[s].lock == 0)
            steps[s].density = (uint8_t) juce::jmin ((int) values[s], maxDensity);

    listeners.call ([] (Listener& l) { l.patternChanged (false); });
    if (notify)
        listeners.call ([i = index] (Listener& l) { l.densityRandomized (i); });
}

void BWTrack::randomizePitch (bool notify)
{
    // With MIDI output notes locked the notes the tracks send stay fixed.
    if (lockTrack || manager.lockMidiOutputNotes)
        return;

    const juce::ScopedLock sl (lock);
    uint8_t values[32];
    for (size_t s = 0; s < 32; ++s)
        values[s] = steps[s].pitch;

    // When no pitch is possible the buffer keeps the current pitches.
    dice.generatePitches (values);

    for (size_t s = 0; s < 32; ++s)
        if (steps[s].lock == 0)
            steps[s].pitch = (uint8_t) juce::jmin ((int) values[s], 127);

    listeners.call ([] (Listener& l) { l.patternChanged (false); });
    if (notify)
        listeners.call ([i = index] (Listener& l) { l.pitchRandomized (i); });
}

void BWTrack::randomizeVolume (bool notify)
{
    if (lockTrack)
        return;

    const juce::ScopedLock sl (lock);
    const auto row = rowFor (randomRangeTables::volumeRanges, manager.globalComplexityPercentage);
    const bool fixed = dice.fixedValueVolumeActive;
    const auto fixedValue = (uint8_t) dice.fixedValueVolume;

    // A value is drawn for every step, locked or not, so the sequence of draws
    // does not depend on the step locks.
    uint8_t values[32];
    manager.withRandom ([&] (juce::Random& random)
    {
        for (auto& v : values)
            v = fixed ? fixedValue : (uint8_t) juce::jlimit (0, 127, G::randomInRange (random, row.first, row.second));
    });

    for (size_t s = 0; s < 32; ++s)
        if (steps[s].lock == 0)
            steps[s].volume = juce::jmin (values[s], (uint8_t) 127);

    listeners.call ([] (Listener& l) { l.patternChanged (false); });
    if (notify)
        listeners.call ([i = index] (Listener& l) { l.volumeRandomized (i); });
}

void BWTrack::randomizePan (bool notify)
{
    if (lockTrack)
        return;

    const juce::ScopedLock sl (lock);
    const auto row = rowFor (randomRangeTables::panRanges, manager.globalComplexityPercentage);
    const bool fixed = dice.fixedValuePanActive;
    const auto fixedValue = (int8_t) dice.fixedValuePan;

    int8_t values[32];
    manager.withRandom ([&] (juce::Random& random)
    {
        for (auto& v : values)
            v = fixed ? fixedValue : (int8_t) juce::jlimit (-50, 50, G::randomInRange (random, row.first, row.second));
    });

    for (size_t s = 0; s < 32; ++s)
        if (steps[s].lock == 0)
            steps[s].pan = (int8_t) juce::jlimit (-50, 50, (int) values[s]);

    listeners.call ([] (Listener& l) { l.patternChanged (false); });
    if (notify)
        listeners.call ([i = index] (Listener& l) { l.panRandomized (i); });
}

void BWTrack::fitPitchToScale()
{
    const juce::ScopedLock sl (lock);

    for (auto& step : steps)
    {
        if (step.lock != 0)
            continue;

        // The search is bounded: a step keeps its pitch if nothing is in scale.
        const auto snapped = G::snapToScale (step.pitch, 0, 127, dice.scale.semitones, dice.scaleRoot);
        if (snapped >= 0)
            step.pitch = (uint8_t) snapped;
    }

    listeners.call ([] (Listener& l) { l.patternChanged (true); });
}
