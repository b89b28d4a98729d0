/*
 * Edits a track's grid of 32 straight or 24 triplet steps and, further down, its filter and solo
 * state. Steps carry their group as joinStart and joinEnd, while beatDivisions remembers how a
 * beat is grouped, with eight entries per grid. applyBeatDivision turns the second into the first,
 * so pasteBeat, shiftPattern and setTripletMode call it once steps have moved or the grid has
 * changed. The track lock is re-entrant, which lets edits call one another, and listeners are
 * often called while it is still held.
 */
#include "model/BWTrack.h"

#include "foundation/BWHostParameterLayout.h"
#include "model/BWTrackContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

void BWTrack::reset()
{
    if (lockTrack)
        return;
    const juce::ScopedLock sl (lock);
    resetLockSteps();
    for (uint8_t k = 0; k < 8; ++k)
    {
        beatDivisions[k] = 4;
        beatDivisions[8 + k] = 3;
        applyBeatDivision (k, false);
    }
    steps = defaultPattern();
    if (lockMidiOutputNotes())
        for (auto& s : steps)
            s.pitch = fixedPitchForLockedNotes();
    listeners.call ([] (Listener& l) { l.patternChanged (true); });
}

// The dice are reset even on a locked track, since reset() returns early by itself.
void BWTrack::resetDiceAndPattern()
{
    const juce::ScopedLock sl (lock);
    dice.reset();
    reset();
}

// Copies beats or a whole track; the other track may be this one. beatCount counts beats of this
// track's grid. A whole-track copy ignores the beat arguments for the steps and also brings
// quantization, range, volume, pan, shuffle and delay.
void BWTrack::copyFromOther (BWTrack* other, uint8_t sourceBeat, uint8_t destinationBeat, uint8_t beatCount,
                             bool wholeTrack)
{
    if (other == nullptr)
        return;

    // Copying the delay takes the processor's callback lock, which comes before any
    // track lock: take it first.
    const juce::ScopedLock cl (context.audioCallbackLock());
    const juce::ScopedLock sl (lock);
    const juce::ScopedLock ol (other->lock);

    const int b = stepsPerBeat();
    const int count = wholeTrack ? numSteps : b * beatCount;
    const bool keepPitch = lockMidiOutputNotes();
    // A full copy of the source lets beats within one track overlap: no step is read after being
    // overwritten.
    const Pattern source = other->steps;
    for (int i = 0; i < count; ++i)
    {
        const int s = (wholeTrack ? 0 : b * sourceBeat) + i;
        const int d = (wholeTrack ? 0 : b * destinationBeat) + i;
        if (s >= numSteps || d >= numSteps)
            break;
        auto copy = source[(size_t) s];
        if (keepPitch)
            copy.pitch = steps[(size_t) d].pitch;
        // Joins hold absolute step numbers and move with the step: from beat 0 to beat 2 of a
        // four-step grid, a join 0..3 becomes 8..11.
        const int shift = d - s;
        copy.joinStart = (uint8_t) std::clamp ((int) copy.joinStart + shift, 0, numSteps - 1);
        copy.joinEnd = (uint8_t) std::clamp ((int) copy.joinEnd + shift, 0, numSteps - 1);
        steps[(size_t) d] = copy;
    }

    if (other->index == index)
    {
        if (sourceBeat < 8 && destinationBeat < 8)
        {
            beatDivisions[destinationBeat] = beatDivisions[sourceBeat];
            beatDivisions[8 + destinationBeat] = beatDivisions[8 + sourceBeat];
            applyBeatDivision (destinationBeat, false);
        }
    }
    else
    {
        std::copy (std::begin (other->beatDivisions), std::end (other->beatDivisions), std::begin (beatDivisions));
    }
    listeners.call ([] (Listener& l) { l.patternChanged (true); });

    if (wholeTrack)
    {
        if (other->quantization != quantization && ! lockTrack)
            setQuantization ((BWNoteLength) other->quantization.load(), true, false);
        listeners.call ([this] (Listener& l) { l.quantizationChanged (index, (BWNoteLength) quantization.load()); });

        range = other->range;
        listeners.call ([this] (Listener& l) { l.rangeChanged (index, getRange()); });
        volume = other->volume.load();
        listeners.call ([this] (Listener& l) { l.volumeChanged (index, (double) volume); });
        pan = other->pan.load();
        listeners.call ([this] (Listener& l) { l.panChanged (index, (double) pan); });
        shuffle = other->shuffle.load();
        // Shuffle from -100 to 100 maps to the first step's share of a step pair, 0.25 to 0.75: 40
        // gives 0.6.
        shuffleSplit = std::clamp (shuffle * 0.25 * 0.01 + 0.5, 0.25, 0.75);
        listeners.call ([this] (Listener& l) { l.shuffleChanged (index, shuffle); });
        delay = other->delay.load();
        updateDelaySamples();
        listeners.call ([this] (Listener& l) { l.delayChanged (index, (double) delay); });
    }
}

// Makes each step a group of its own and clears its lock as well. It takes no lock itself;
// setTripletMode calls it with the lock held.
void BWTrack::separeAllSteps()
{
    for (int i = 0; i < numSteps; ++i)
    {
        steps[(size_t) i].joinStart = steps[(size_t) i].joinEnd = (uint8_t) i;
        steps[(size_t) i].lock = 0;
    }
    listeners.call ([] (Listener& l) { l.patternChanged (true); });
}

namespace
{
int roundHalfAway (double v) { return (int) std::round (v); }
}

// Keeps the playable range over the same stretch of time when the grid changes. tripletMode must
// be set before the divisions are applied, because applyBeatDivision reads it to choose the grid.
void BWTrack::setTripletMode (bool on)
{
    if (on == tripletMode)
        return;
    const juce::ScopedLock sl (lock);
    tripletMode = on;

    int s, e;
    if (on)
    {
        // Halves round up: a start of 6 becomes 4.5 and then 5. Going back gives 6.67 and thus 7,
        // so a round trip can shift the range.
        s = roundHalfAway (range.start * 3.0 / 4.0);
        e = std::min (roundHalfAway (range.end * 3.0 / 4.0), 23);
    }
    else
    {
        s = roundHalfAway (range.start * 4.0 / 3.0);
        e = std::min (roundHalfAway (range.end * 4.0 / 3.0), 31);
    }
    if (s != range.start || e != range.end)
        applyRange (s, e, true);

    // Joins of the old grid don't line up with the new beats, so they are dropped before the new
    // grid's stored divisions are applied. Step locks go with them.
    separeAllSteps();
    for (uint8_t k = 0; k < 8; ++k)
        applyBeatDivision (k, false);
    listeners.call ([this] (Listener& l) { l.tripletModeChanged (index, tripletMode); });
}

void BWTrack::splitGroupAt (int step) { separeSteps ((uint8_t) step); }

// Rewrites the joins of one beat from its stored division, which is repaired if out of range. With
// cycle the division first moves on to its next value.
void BWTrack::applyBeatDivision (uint8_t beat, bool cycle)
{
    if (beat > 7)
        return;
    const juce::ScopedLock sl (lock);
    if (! tripletMode)
    {
        const int s = 4 * beat;
        auto& division = beatDivisions[beat];
        if (division < 1 || division > 4)
            division = 4;
        // Goes 1, 2, 3, 4 and back to 1: 4 & 3 is 0, and adding 1 gives 1.
        if (cycle)
            division = (uint8_t) ((division & 3) + 1);
        if (division == 4 || ! cycle)
            splitGroupAt (s);
        // Divisions 1 and 3 both join all four steps, so the joins alone can't tell them apart;
        // beatDivisions can.
        if (division == 1 || division == 3)
        {
            setJoined ((uint8_t) s, (uint8_t) (s + 3));
        }
        else if (division == 2)
        {
            // A beat cycled here comes from division 1, one group of four, which has to be split
            // before the two pairs are formed.
            if (cycle)
                splitGroupAt (s);
            setJoined ((uint8_t) s, (uint8_t) (s + 1));
            setJoined ((uint8_t) (s + 2), (uint8_t) (s + 3));
        }
    }
    else
    {
        const int s = 3 * beat;
        auto& division = beatDivisions[8 + beat];
        if (division != 1 && division != 3)
            division = 3;
        if (cycle)
            division = (uint8_t) (4 - division);
        if (division == 3 || ! cycle)
            splitGroupAt (s);
        if (division == 1)
            setJoined ((uint8_t) s, (uint8_t) (s + 2));
    }
}

// If the destination beat has a locked step, values go in step by step through setStep and the
// beat's division stays. Otherwise the beat is replaced whole, with joins, step locks and
// division.
void BWTrack::pasteBeat (uint8_t sourceBeat, uint8_t destinationBeat, bool keepPitch)
{
    if (lockTrack || sourceBeat > 7 || destinationBeat > 7)
        return;
    const int n = stepsPerBeat();
    const auto stepOf = [n] (int beat, int j) { return (size_t) (n * beat + j); };
    bool destinationLocked = false;
    {
        const juce::ScopedLock sl (lock);
        for (int j = 0; j < n; ++j)
            destinationLocked = destinationLocked || steps[stepOf (destinationBeat, j)].lock != 0;
    }

    if (destinationLocked)
    {
        // Locked steps keep everything; the others take the values but keep the beat's grouping.
        for (int j = 0; j < n; ++j)
        {
            const auto d = (uint8_t) stepOf (destinationBeat, j);
            Step values;
            {
                const juce::ScopedLock sl (lock);
                if (steps[d].lock != 0)
                    continue;
                values = steps[stepOf (sourceBeat, j)];
                if (keepPitch)
                    values.pitch = steps[d].pitch;
            }
            values.lock = 0;
            setStep (d, values);
        }
        return;
    }

    {
        const juce::ScopedLock sl (lock);
        // In a triplet grid, beat 1 pasted to beat 4 shifts by 9, so a join 3..5 becomes 12..14.
        const int shift = n * (destinationBeat - sourceBeat);
        for (int j = 0; j < n; ++j)
        {
            auto copy = steps[stepOf (sourceBeat, j)];
            auto& target = steps[stepOf (destinationBeat, j)];
            if (keepPitch)
                copy.pitch = target.pitch;
            copy.joinStart = (uint8_t) juce::jlimit (0, numSteps - 1, copy.joinStart + shift);
            copy.joinEnd = (uint8_t) juce::jlimit (0, numSteps - 1, copy.joinEnd + shift);
            target = copy;
        }
        // Both grids' divisions are copied, so the pasted beat keeps its grouping after a change
        // of triplet mode.
        beatDivisions[destinationBeat] = beatDivisions[sourceBeat];
        beatDivisions[8 + destinationBeat] = beatDivisions[8 + sourceBeat];
        applyBeatDivision (destinationBeat, false);
    }
    listeners.call ([] (Listener& l) { l.patternChanged (true); });
}

void BWTrack::transposeSteps (int semitones)
{
    const juce::ScopedLock sl (lock);
    if (lockTrack || dice.isLaneLocked (BWSequencerMode_Steps))
        return;
    // A step whose pitch would leave 0..127 stays while the others move: at +12, 120 stays and 60
    // becomes 72, so the interval between them changes.
    for (uint8_t s = 0; s < numSteps; ++s)
        if (const int pitch = steps[s].pitch + semitones; pitch >= 0 && pitch <= 127)
            setStepPitch (s, (uint8_t) pitch);
}

// Rotates the playable range by one position. If each beat in it has the plain division, single
// steps rotate; otherwise whole beats do, taking their division along. Locked steps or beats stay
// in place and the others pass over them.
void BWTrack::shiftPattern (bool towardStart)
{
    if (lockTrack || dice.isLaneLocked (BWSequencerMode_Steps))
        return;
    const juce::ScopedLock sl (lock);
    const auto r = playableRange();
    const int start = r.start, end = r.end;
    if (end - start + 1 < 2)
        return;

    const int b = stepsPerBeat();
    const int firstBeat = start / b;
    const int lastBeat = std::min (end / b, 7);
    const auto divisionOf = [&] (int k) -> int { return tripletMode ? beatDivisions[8 + k] : beatDivisions[k]; };
    const int plain = tripletMode ? 3 : 4;

    bool stepMode = true;
    for (int k = firstBeat; k <= lastBeat; ++k)
        if (divisionOf (k) != plain)
            stepMode = false;

    bool moved = false;
    if (stepMode)
    {
        // Rotation runs over this list of free positions. With step 1 locked in a range 0..3 the
        // list is 0, 2, 3; toward the start, 0 takes step 2, 2 takes step 3 and 3 takes step 0.
        int unlocked[numSteps];
        int n = 0;
        for (int i = start; i <= end; ++i)
            if (steps[(size_t) i].lock == 0)
                unlocked[n++] = i;
        if (n >= 2)
        {
            if (towardStart)
            {
                const auto aside = steps[(size_t) unlocked[0]];
                for (int j = 0; j < n - 1; ++j)
                    steps[(size_t) unlocked[j]] = steps[(size_t) unlocked[j + 1]];
                steps[(size_t) unlocked[n - 1]] = aside;
            }
            else
            {
                const auto aside = steps[(size_t) unlocked[n - 1]];
                for (int j = n - 1; j > 0; --j)
                    steps[(size_t) unlocked[j]] = steps[(size_t) unlocked[j - 1]];
                steps[(size_t) unlocked[0]] = aside;
            }
            // The joins came along from the old positions and must point at the new ones.
            for (int j = 0; j < n; ++j)
                steps[(size_t) unlocked[j]].joinStart = steps[(size_t) unlocked[j]].joinEnd = (uint8_t) unlocked[j];
            moved = true;
        }
    }
    else
    {
        if (firstBeat == lastBeat)
            return;

        struct BeatContent
        {
            int beat = 0;
            int division = 0;
            Step steps[4];
        };
        BeatContent movable[8];
        int count = 0;
        for (int k = firstBeat; k <= lastBeat; ++k)
        {
            // The clamp keeps d within steps[4], whatever the stored division holds.
            const int d = std::clamp (divisionOf (k), 1, 4);
            bool free = true;
            for (int j = 0; j < d; ++j)
            {
                const int st = k * b + j;
                if (st < numSteps && steps[(size_t) st].lock != 0)
                    free = false;
            }
            if (! free)
                continue;
            auto& m = movable[count++];
            m.beat = k;
            m.division = d;
            for (int j = 0; j < d; ++j)
            {
                const int st = k * b + j;
                m.steps[j] = st < numSteps ? steps[(size_t) st] : Step::defaultFor (0);
            }
        }
        if (count < 2)
            return;

        // Contents are gathered before any are written back, as a beat's old content is still
        // needed by another.
        BeatContent received[8];
        for (int j = 0; j < count; ++j)
        {
            // With three free beats, moving toward the start gives slots 0, 1, 2 the contents 1,
            // 2, 0; the other way gives 2, 0, 1.
            const int from = towardStart ? (j + 1) % count : (j + count - 1) % count;
            received[j] = movable[from];
        }
        for (int j = 0; j < count; ++j)
        {
            const int k = movable[j].beat;
            const int oldDivision = movable[j].division;
            const int newDivision = received[j].division;
            for (int x = 0; x < std::min (newDivision, b); ++x)
            {
                const int st = k * b + x;
                if (st >= numSteps)
                    break;
                auto st8 = received[j].steps[x];
                st8.joinStart = st8.joinEnd = (uint8_t) st;
                steps[(size_t) st] = st8;
            }
            // A beat that had more divisions than it receives has steps left over: going from 4 to
            // 2, its steps 2 and 3 return to defaults.
            for (int x = newDivision; x < oldDivision; ++x)
            {
                const int st = k * b + x;
                if (st < numSteps && x < b)
                    steps[(size_t) st] = Step::defaultFor (st);
            }
            if (tripletMode)
                beatDivisions[8 + k] = (uint8_t) newDivision;
            else
                beatDivisions[k] = (uint8_t) newDivision;
            applyBeatDivision ((uint8_t) k, false);
        }
        moved = true;
    }

    if (moved)
    {
        for (uint8_t k = 0; k < 8; ++k)
            applyBeatDivision (k, false);
        listeners.call ([] (Listener& l) { l.patternChanged (true); });
    }
}

// Takes the pattern as it is, joins and step locks included, and leaves beatDivisions alone, so a
// caller that changes the grouping must set those itself. lockTrack isn't checked here.
void BWTrack::loadPattern (const Pattern& pattern, bool applyPitchLock)
{
    const juce::ScopedLock sl (lock);
    steps = pattern;
    if (applyPitchLock && lockMidiOutputNotes())
        for (auto& s : steps)
            s.pitch = fixedPitchForLockedNotes();
    listeners.call ([] (Listener& l) { l.patternChanged (true); });
}

// The ceiling lies 1 Hz under half the sample rate, 23999 at 48000. The inner max holds it at 20
// or more, so the limits stay in order even with a sample rate of 0.
float BWTrackBase::FilterStage::clampedCutoff (float hz) const noexcept
{
    return juce::jlimit (20.0f, std::max (20.0f, sampleRate / 2.0f - 1.0f), hz);
}

// Stores the requested value unclamped and clamps the smoother's target alone. The filter's spin
// lock covers just these two writes and is released before host and listeners are called. fromHost
// stops a value from echoing back to the host.
void BWTrack::setFilterFrequency (float hz, bool notify, bool fromHost)
{
    if (hz == filter.frequency || ! std::isfinite (hz))
        return;
    const juce::ScopedLock sl (lock);
    {
        const juce::SpinLock::ScopedLockType fl (filter.spinLock);
        filter.frequency = hz;
        filter.smoothedCutoff.setTargetValue (filter.clampedCutoff (hz));
    }
    if (! fromHost)
        pushHost (hostParameter::firstFilterFrequency + index, hostParameter::fromFrequency (hz));
    if (notify)
        listeners.call ([i = index, hz] (Listener& l) { l.filterFrequencyChanged (i, hz); });
}

void BWTrack::setFilterResonance (float q, bool notify, bool fromHost)
{
    if (q == filter.resonance || ! std::isfinite (q))
        return;
    const juce::ScopedLock sl (lock);
    {
        const juce::SpinLock::ScopedLockType fl (filter.spinLock);
        filter.resonance = q;
        filter.smoothedResonance.setTargetValue (std::max (q, 1.0f));
    }
    if (! fromHost)
        pushHost (hostParameter::firstFilterResonance + index, hostParameter::fromResonance (q));
    if (notify)
        listeners.call ([i = index, q] (Listener& l) { l.filterResonanceChanged (i, q); });
}

// Returns the filter to off, 150 Hz, resonance 1 and low-pass. Passing true for fromHost in the
// setters keeps those two values from being pushed to the host; listeners still hear of what
// differs.
void BWTrack::resetFilter()
{
    if (filter.active)
    {
        const juce::ScopedLock sl (lock);
        {
            const juce::SpinLock::ScopedLockType fl (filter.spinLock);
            filter.active = false;
            // The mix glides to 0, so the filter fades out rather than stopping abruptly.
            filter.smoothedMix.setTargetValue (0.0f);
        }
        listeners.call ([i = index] (Listener& l) { l.filterActiveChanged (i, false); });
    }
    setFilterFrequency (150.0f, true, true);
    setFilterResonance (1.0f, true, true);
    if (filter.type != BWFilterType_LowPass)
    {
        const juce::ScopedLock sl (lock);
        {
            const juce::SpinLock::ScopedLockType fl (filter.spinLock);
            filter.type = BWFilterType_LowPass;
        }
        listeners.call ([i = index] (Listener& l) { l.filterTypeChanged (i, BWFilterType_LowPass); });
    }
}

void BWTrack::setSolo (bool shouldSolo)
{
    if (shouldSolo == solo)
        return;
    const juce::ScopedLock sl (lock);
    solo = shouldSolo;
    pushHost (hostParameter::firstSolo + index, hostParameter::fromSwitch (solo));
    listeners.call ([this] (Listener& l) { l.soloChanged (index, solo); });
    // Solo lifts the mute, with its gain and its host parameter, so that the soloed track is
    // heard. Turning solo off doesn't bring the mute back.
    if (solo && mute)
    {
        mute = false;
        render.muteGain.setTargetValue (1.0f);
        pushHost (hostParameter::firstMute + index, hostParameter::fromSwitch (false));
        listeners.call ([this] (Listener& l) { l.muteChanged (index, mute); });
    }
}
