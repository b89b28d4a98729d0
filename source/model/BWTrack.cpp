/*
 * Holds one track's pattern and settings and controls how they change. A typical setter refuses
 * bad or unchanged values, stores under the track lock, passes the value to the host unless it
 * came from there, and calls the listeners. Pattern getters return copies made under the same
 * lock, so a reader gets a consistent state. Delay is stored under the audio callback lock
 * instead, and sample and filter state have locks of their own, taken inside the track lock where
 * both are held.
 */
#include "model/BWTrack.h"

#include "foundation/BWHostParameterLayout.h"
#include "foundation/BWLibraryConstants.h"
#include "model/BWPatternComplexity.h"
#include "model/BWTrackContext.h"

#include <algorithm>
#include <cmath>

// The members are still being built when sampleServices receives this track; it only captures the
// reference for a later callback. The default colour is the track index plus 2, and the icon index
// stops at 7.
BWTrack::BWTrack (BWTrackContext& c, juce::AudioFormatManager& fm, uint8_t trackIndex, BWPlayhead* ph)
    : BWTrackBase (ph), context (c), effects (std::make_unique<BWAudioProcessorGraph> (c.tempoSource(), trackIndex)),
      formatManager (fm), index (trackIndex), sample (fm, trackIndex, this, nullptr, sampleServices (c, *this)),
      dice (c, trackIndex), colourIndex ((uint8_t) (trackIndex + 2)),
      iconName (defaultTrackIcons[(size_t) std::min<int> (trackIndex, 7)])
{
    // The base class has a pointer with the same name as the member here. It is set once the
    // member exists.
    BWTrackBase::sample = &sample;
}

BWSample::Services BWTrack::sampleServices (BWTrackContext& c, BWTrack& t)
{
    BWSample::Services s;
    s.pool = c.workerPool();
    s.popupController = &c.userNotifier();
    // Goes through setTune, so the sample's parameter lock and the tune listeners apply to this
    // reset as well.
    s.resetTrackTune = [&t] { t.setTune (0); };
    return s;
}

BWTrack::~BWTrack()
{
    // The render.voice reads the sample; it goes before the sample does.
    releaseResources();
}

bool BWTrack::pluginBuild() const { return context.isPluginBuild(); }

void BWTrack::pushHost (int parameterIndex, float value) const
{
    // Without a plugin build there is no host to tell, so callers need not check for it.
    if (pluginBuild())
        context.notifyHost (parameterIndex, value);
}

bool BWTrack::lockMidiOutputNotes() const { return context.midiOutputNotesLocked(); }

uint8_t BWTrack::fixedPitchForLockedNotes() const
{
    // Keeps the low seven bits, so the result is a valid MIDI note: 200 would give 72.
    return (uint8_t) (dice.getFixedValue (BWSequencerMode_Pitch) & 0x7F);
}

uint8_t BWTrack::midiChannelIndex() const { return context.midiChannelIndex (index); }

void BWTrack::updateDelaySamples()
{
    // The delay setting is converted with the current sample rate, so this has to run again when
    // either of them changes. Without a playhead 44100 is assumed.
    delaySamples = delayToSamples (delay, playhead != nullptr ? playhead->sampleRate : 44100.0);
}

//==============================================================================
// Step operations

void BWTrack::setStep (uint8_t step, const Step& v)
{
    // Neither the track lock nor the step's own lock stops this call: it writes a whole step,
    // including its lock. The single-value setters below do respect both.
    if (step >= numSteps)
        return;
    // Values become indexes and gains in the renderer; out-of-range ones are refused.
    if (v.active > 1 || v.density > maxDensity || v.pitch > 127 || v.flam > maxFlam || v.volume > 127 || v.pan < -50
        || v.pan > 50 || v.lock > 1)
        return;

    // Steps change on other threads too (randomising keys, infinity): compared under the lock.
    const juce::ScopedLock sl (lock);
    auto& s = steps[step];
    if (s.active == v.active && s.density == v.density && s.pitch == v.pitch && s.flam == v.flam && s.volume == v.volume
        && s.pan == v.pan && s.lock == v.lock)
        return;
    // The join ends are not copied, so the step stays in the group it belongs to.
    s.active = v.active;
    s.density = v.density;
    s.pitch = v.pitch;
    s.flam = v.flam;
    s.volume = v.volume;
    s.pan = v.pan;
    s.lock = v.lock;
    listeners.call ([i = index, step] (Listener& l) { l.stepChanged (i, step); });
}

// Steps change on other threads too (randomising keys, infinity), so the stored
// value is compared under the track lock. Pitch notifies even when unchanged.
template <typename Field, typename Value>
bool BWTrack::storeStepValue (uint8_t step, Field Step::*field, Value value, bool skipUnchanged)
{
    const juce::ScopedLock sl (lock);
    // The step index, the value range and lockTrack are checked by the callers; here only the
    // step's own lock is left to test.
    auto& s = steps[step];
    if (s.lock != 0 || (skipUnchanged && s.*field == (Field) value))
        return false;
    s.*field = (Field) value;
    listeners.call ([i = index, step] (Listener& l) { l.stepChanged (i, step); });
    return true;
}

void BWTrack::setStepActive (uint8_t step, bool active)
{
    // lockTrack freezes the pattern as a whole, while the step's lock, tested in storeStepValue,
    // freezes one step.
    if (step >= numSteps || lockTrack)
        return;
    storeStepValue (step, &Step::active, active ? 1 : 0);
}

void BWTrack::setStepDensity (uint8_t step, uint8_t density)
{
    if (step >= numSteps || density > maxDensity || lockTrack)
        return;
    storeStepValue (step, &Step::density, density);
}

void BWTrack::setStepPitch (uint8_t step, uint8_t pitch)
{
    if (step >= numSteps || pitch > 127 || lockTrack)
        return;
    storeStepValue (step, &Step::pitch, pitch, false);
}

void BWTrack::setStepVolume (uint8_t step, uint8_t vol)
{
    if (step >= numSteps || vol > 127 || lockTrack)
        return;
    storeStepValue (step, &Step::volume, vol);
}

void BWTrack::setStepPan (uint8_t step, int8_t p)
{
    if (step >= numSteps || p < -50 || p > 50 || lockTrack)
        return;
    storeStepValue (step, &Step::pan, p);
}

void BWTrack::setStepFlam (uint8_t step, uint8_t flam)
{
    if (step >= numSteps || flam > maxFlam || lockTrack)
        return;
    storeStepValue (step, &Step::flam, flam);
}

void BWTrack::setStepLock (uint8_t step, bool locked)
{
    // Works on a locked track too, since lockTrack is not asked here.
    if (step >= numSteps)
        return;
    const juce::ScopedLock sl (lock);
    if ((steps[step].lock != 0) == locked)
        return;
    steps[step].lock = locked ? 1 : 0;
    listeners.call ([i = index, step] (Listener& l) { l.stepChanged (i, step); });
}

void BWTrack::resetStep (uint8_t step)
{
    if (step >= numSteps || lockTrack)
        return;
    const juce::ScopedLock sl (lock);
    // Replaces the whole step, even one whose own lock is set, so its lock and join ends go back
    // to the defaults as well.
    steps[step] = Step::defaultFor (step);
    listeners.call ([i = index, step] (Listener& l) { l.stepChanged (i, step); });
}

//==============================================================================
// Groups

bool BWTrack::setJoined (uint8_t first, uint8_t last)
{
    // The two ends may come in either order, and an end past the last step is cut back to it.
    const int lo = std::min<int> (std::min (first, last), numSteps - 1);
    const int hi = std::min<int> (std::max (first, last), numSteps - 1);
    const juce::ScopedLock sl (lock);
    for (int i = lo; i <= hi; ++i)
    {
        // Joining clears the locks of the steps but leaves their other values. Each step of the
        // group stores both ends, so separeSteps can start from any of them.
        steps[(size_t) i].lock = 0;
        steps[(size_t) i].joinStart = (uint8_t) lo;
        steps[(size_t) i].joinEnd = (uint8_t) hi;
    }
    listeners.call ([] (Listener& l) { l.patternChanged (true); });
    return true;
}

bool BWTrack::separeSteps (uint8_t step)
{
    if (step >= numSteps)
        return false;
    const juce::ScopedLock sl (lock);
    // A join that does not hold the step (damaged state) is treated as the step alone,
    // but its own end points are still split so the damage does not persist.
    int a = steps[step].joinStart, b = steps[step].joinEnd;
    // Equal ends mean the step is not part of a group.
    if (a == b)
        return false;
    if (a > b)
        std::swap (a, b);
    // With damaged ends such as 200 and 210, a stays 200 while b is cut to the last step. The loop
    // then does nothing, and the check after it resets the given step alone.
    a = std::max (0, a);
    b = std::min (numSteps - 1, b);
    for (int i = a; i <= b; ++i)
        steps[(size_t) i] = [&] {
            auto s = steps[(size_t) i];
            s.lock = 0;
            s.joinStart = s.joinEnd = (uint8_t) i;
            return s;
        }();
    if (step < a || step > b)
        steps[step].joinStart = steps[step].joinEnd = step;
    listeners.call ([] (Listener& l) { l.patternChanged (true); });
    return true;
}

//==============================================================================
// Pattern-wide operations

void BWTrack::erase()
{
    if (lockTrack)
        return;
    const juce::ScopedLock sl (lock);
    // Only the active flag is cleared, so pitch, volume and the rest are still there when a step
    // is switched on again. Locked steps stay active.
    for (auto& s : steps)
        if (s.lock == 0)
            s.active = 0;
    {
        // The sample lock is taken while the track lock is held; code that needs both must keep
        // this order or two threads could block each other.
        const juce::ScopedLock ssl (sample.sampleLock);
        sample.playing = false;
    }
    listeners.call ([] (Listener& l) { l.patternChanged (true); });
}

void BWTrack::setLockSample (bool locked)
{
    {
        // Comparison and store share one lock, so two threads cannot both pass the test for the
        // same change. The listeners are called after it is released.
        const juce::ScopedLock sl (lock);
        if (lockSample == locked)
            return;
        lockSample = locked;
    }
    listeners.call ([this, locked] (Listener& l) { l.sampleLockChanged (index, locked); });
}

bool BWTrack::isSampleLocked() const
{
    const juce::ScopedLock sl (lock);
    return lockSample;
}

void BWTrack::resetLockSteps()
{
    const juce::ScopedLock sl (lock);
    for (auto& s : steps)
        s.lock = 0;
    // The mode itself has not changed; listeners get its current value as the sign that the step
    // locks were cleared.
    listeners.call ([i = index, on = lockStepsMode.load()] (Listener& l) { l.lockStepsModeChanged (i, on); });
}

void BWTrack::setLockStepsModeActive (bool active)
{
    if (active == lockStepsMode)
        return;
    const juce::ScopedLock sl (lock);
    lockStepsMode = active;
    listeners.call ([i = index, active] (Listener& l) { l.lockStepsModeChanged (i, active); });
}

void BWTrack::restoreTemporarilyRandomState()
{
    // Needs an earlier backUpTemporarilyRandomState(), since whatever the backup holds replaces
    // the pattern. Divisions and steps return together, locks and joins included, and the backup
    // is kept.
    const juce::ScopedLock sl (lock);
    std::copy (std::begin (randomBackupDivisions), std::end (randomBackupDivisions), std::begin (beatDivisions));
    steps = randomBackupSteps;
    listeners.call ([] (Listener& l) { l.patternChanged (true); });
}

void BWTrack::setTemporarilyRandomActiveFlag (bool active, bool notify)
{
    temporarilyRandom = active;
    // This callback counts tracks from 1, hence index + 1; the others here pass the plain index.
    if (notify)
        listeners.call (
            [this] (Listener& l) { l.temporarilyRandomChanged ((uint8_t) (index + 1), temporarilyRandom); });
}

//==============================================================================
// Track settings

void BWTrack::applyRange (int start, int end, bool notify)
{
    const juce::ScopedLock sl (lock);
    // A triplet pattern has 24 steps instead of 32, so its last index is 23.
    const int bound = tripletMode ? 23 : 31;
    const int s = std::clamp (start, 0, bound);
    const int e = std::clamp (end, 0, bound);
    if (started)
    {
        // Keep the step now playing. A range stored with its ends swapped plays as a
        // single step (see playableRange), so the offset is based on that length.
        const int len = std::max (1, e - s + 1);
        // Solves start + (last step number mod length) + offset = current step. On step 6 with
        // step number 10 and a new range of 4..7, the length is 4, 10 mod 4 is 2, and the offset
        // is 6 - 2 - 4 = 0.
        const int64_t offset = (int64_t) currentStep - (int64_t) (render.lastStepNumber % (uint64_t) len) - s;
        render.stepOffset = (int16_t) offset;
    }
    range = { (uint8_t) s, (uint8_t) e };
    if (notify)
        listeners.call ([this] (Listener& l) { l.rangeChanged (index, getRange()); });
}

BWTrackRange BWTrack::getRange() const
{
    // Start and end are copied together, so a reader cannot get the start of one range with the
    // end of another.
    const juce::ScopedLock sl (lock);
    return range;
}

const BWTrackBase::Step BWTrack::getStep (int step) const
{
    const juce::ScopedLock sl (lock);
    // An index outside the pattern gives the nearest end step: -1 reads the first.
    return steps[(size_t) juce::jlimit (0, numSteps - 1, step)];
}

const BWTrackBase::Pattern BWTrack::getPattern() const
{
    const juce::ScopedLock sl (lock);
    return steps;
}

uint8_t BWTrack::getBeatDivision (int beat) const
{
    const juce::ScopedLock sl (lock);
    return beatDivisions[juce::jlimit (0, 15, beat)];
}

void BWTrack::copyBeatDivisions (uint8_t (&divisions)[16]) const
{
    const juce::ScopedLock sl (lock);
    std::copy (std::begin (beatDivisions), std::end (beatDivisions), std::begin (divisions));
}

uint8_t BWTrack::patternComplexity() const
{
    const juce::ScopedLock sl (lock);
    // The lock is held for the whole calculation, because it reads the steps in place rather than
    // from a copy.
    return computePatternComplexity (steps.data(), range);
}

void BWTrack::resetGrid()
{
    const juce::ScopedLock sl (lock);
    // The lock is re-entrant, so helpers that take it again can be called while it is held.
    separeAllSteps();
    for (int k = 0; k < 8; ++k)
    {
        // The first eight entries become 4 and the last eight 3: 8 * 4 = 32 and 8 * 3 = 24, the
        // step counts of the normal and the triplet grid.
        beatDivisions[k] = 4;
        beatDivisions[8 + k] = 3;
    }
    listeners.call ([] (Listener& l) { l.patternChanged (true); });
}

void BWTrack::backUpTemporarilyRandomState()
{
    const juce::ScopedLock sl (lock);
    // Overwrites the previous backup; there is only one level of it.
    randomBackupSteps = steps;
    std::copy (std::begin (beatDivisions), std::end (beatDivisions), std::begin (randomBackupDivisions));
}

const BWTrackBase::Pattern BWTrack::getRandomBackupPattern() const
{
    const juce::ScopedLock sl (lock);
    return randomBackupSteps;
}

void BWTrack::storeBeatDivisions (const uint8_t (&divisions)[16])
{
    // Stores without calling listeners, so a caller that needs the views updated has to notify
    // them itself.
    const juce::ScopedLock sl (lock);
    std::copy (std::begin (divisions), std::end (divisions), std::begin (beatDivisions));
}

void BWTrack::restartPattern()
{
    const juce::ScopedLock sl (lock);
    // Only the flag is cleared. Until it is set again, applyRange also stops adjusting the step
    // offset, as there is no playing step to keep.
    started = false;
}

void BWTrack::exchangeRowValues (BWTrack& a, BWTrack& b, bool notesLocked)
{
    if (notesLocked)
    {
        // Both patterns and both fixed pitches are copied before anything is written; otherwise b
        // would get back the pitches just stored in a.
        const auto stepsA = a.getPattern(), stepsB = b.getPattern();
        const int pitchA = a.dice.getFixedValue (BWSequencerMode_Pitch);
        const int pitchB = b.dice.getFixedValue (BWSequencerMode_Pitch);
        const auto keepNotes = [] (BWTrack& t, int pitch, const Pattern& positionSteps) {
            // The dice's fixed-pitch setter (with its notification) joins with the dice views.
            t.dice.storeFixedValue (BWSequencerMode_Pitch, pitch);
            {
                // One track's lock is held at a time, so two exchanges in opposite directions
                // cannot block each other. The pitches are written straight into the steps, past
                // their locks.
                const juce::ScopedLock sl (t.lock);
                for (size_t s = 0; s < (size_t) numSteps; ++s)
                    t.steps[s].pitch = positionSteps[s].pitch;
            }
            t.listeners.call ([] (Listener& l) { l.patternChanged (true); });
        };
        keepNotes (a, pitchB, stepsB);
        keepNotes (b, pitchA, stepsA);
    }

    if (a.colourIndex != b.colourIndex)
    {
        // Copied first because the first setter call overwrites one of the two values. The setters
        // are used so that the listeners hear of both changes.
        const auto ca = a.colourIndex, cb = b.colourIndex;
        a.setColourIndex (cb);
        b.setColourIndex (ca);
    }
    if (a.iconName != b.iconName)
    {
        const auto ia = a.iconName, ib = b.iconName;
        a.setIconName (ib);
        b.setIconName (ia);
    }
}

bool BWTrack::takeSoundingNote (juce::MidiMessage& noteOn)
{
    const juce::ScopedLock sl (lock);
    // When no note is pending, noteOn keeps what the caller put in it.
    if (! render.noteOffPending)
        return false;
    noteOn = render.lastNoteOn;
    // Cleared under the same lock as the read, so a pending note is handed out once even if two
    // threads ask.
    render.noteOffPending = false;
    return true;
}

void BWTrack::setRange (const BWTrackRange& r, bool notify)
{
    // A locked track accepts a whole new range here; only the setters for a single end refuse it.
    if (r == range)
        return;
    applyRange (r.start, r.end, notify);
}

void BWTrack::setRangeStart (uint8_t start, bool notify, bool)
{
    // The start may reach the end, giving a one-step range, but not pass it.
    if (start == range.start || start > range.end || lockTrack)
        return;
    applyRange (start, range.end, notify);
}

void BWTrack::setRangeEnd (uint8_t end, bool notify, bool)
{
    if (end == range.end || end < range.start || lockTrack)
        return;
    applyRange (range.start, end, notify);
}

void BWTrack::setQuantization (BWNoteLength length, bool notify, bool fromHost)
{
    // A locked track refuses the change even when it comes from the host.
    if ((uint8_t) length == quantization || lockTrack || (int) length >= numNoteLengths)
        return;
    const juce::ScopedLock sl (lock);
    quantization = (uint8_t) length;
    // Has to come before the listener call, which captures the triplet mode to decide whether to
    // report a pattern change too.
    setTripletMode (isTripletLength (length));
    // A change that came from the host is not sent back to it.
    if (! fromHost)
        pushHost (hostParameter::firstQuantization + index, hostParameter::fromNoteLength (quantization));
    if (notify)
        // Delivered later on the message thread: the values of this change, not
        // whatever a host thread has written since. Small enough to be posted
        // without allocating.
        listeners.call ([i = index, q = quantization.load(), triplet = (bool) tripletMode] (Listener& l) {
            l.quantizationChanged (i, (BWNoteLength) q);
            if (triplet)
                l.patternChanged (true);
        });
}

void BWTrack::setShuffle (double newShuffle, bool notify)
{
    if (newShuffle == shuffle || lockTrack || ! std::isfinite (newShuffle))
        return;
    const juce::ScopedLock sl (lock);
    // The value is kept as given and only the split derived from it is limited: 0 gives 0.5, an
    // even pair, 50 gives 0.625, and 100 reaches the upper limit of 0.75.
    shuffle = newShuffle;
    // The split must stay inside the pair or one of its steps has no length.
    shuffleSplit = std::clamp (shuffle * 0.25 * 0.01 + 0.5, 0.25, 0.75);
    if (notify)
        listeners.call ([this] (Listener& l) { l.shuffleChanged (index, shuffle); });
}

void BWTrack::setDelay (double newDelay)
{
    if (newDelay == (double) delay || lockTrack || ! std::isfinite (newDelay))
        return;
    const juce::ScopedLock cl (context.audioCallbackLock());
    // Clamped before the cast, since a double outside the range of int32_t has no defined
    // conversion. The cast drops the fraction: 12.7 is stored as 12.
    delay = (int32_t) std::clamp (newDelay, -100000.0, 100000.0);
    // Stored and converted under one callback lock, so no audio block runs with the new delay and
    // the old sample count.
    updateDelaySamples();
    listeners.call ([this] (Listener& l) { l.delayChanged (index, (double) delay); });
}

void BWTrack::setVolume (float newVolume, bool notify, bool fromHost)
{
    // Not held back by lockTrack, and neither is pan: that lock covers the pattern and its timing,
    // not the mix.
    if (newVolume == volume || ! std::isfinite (newVolume))
        return;
    const juce::ScopedLock sl (lock);
    volume = newVolume;
    if (! fromHost)
        pushHost (hostParameter::firstVolume + index, volume);
    if (notify)
        listeners.call ([this] (Listener& l) { l.volumeChanged (index, (double) volume); });
}

void BWTrack::setPan (int8_t newPan, bool notify, bool fromHost)
{
    if (newPan == pan || newPan < -50 || newPan > 50)
        return;
    const juce::ScopedLock sl (lock);
    pan = newPan;
    if (! fromHost)
        pushHost (hostParameter::firstPan + index, hostParameter::fromPan (pan));
    if (notify)
        listeners.call ([i = index, newPan] (Listener& l) { l.panChanged (i, (double) newPan); });
}

void BWTrack::setMute (bool shouldMute)
{
    if (shouldMute == mute)
        return;
    const juce::ScopedLock sl (lock);
    mute = shouldMute;
    // Sets a target rather than the gain itself, so the level can move there gradually instead of
    // jumping.
    render.muteGain.setTargetValue (mute ? 0.0f : 1.0f);
    pushHost (hostParameter::firstMute + index, hostParameter::fromSwitch (mute));
    listeners.call ([this] (Listener& l) { l.muteChanged (index, mute); });
    // A track does not stay soloed once it is muted. The mute is already stored when the solo is
    // taken off.
    if (solo && mute)
        setSolo (false);
}

void BWTrack::setLockTrack (bool locked, bool notify)
{
    if (locked == lockTrack)
        return;
    const juce::ScopedLock sl (lock);
    lockTrack = locked;
    if (notify)
        listeners.call ([this] (Listener& l) { l.lockTrackChanged (index, lockTrack); });
}

void BWTrack::setTune (int semitones)
{
    if (semitones == tune)
        return;
    {
        // Released again before the track lock is taken. Holding it longer would nest the two
        // locks in the opposite order to erase().
        const juce::ScopedLock ssl (sample.sampleLock);
        if (sample.lockParams)
            return;
    }
    const juce::ScopedLock sl (lock);
    // Limited to eight octaves either way, so a request for 200 stores 96. The listeners get the
    // limited value.
    tune = std::clamp (semitones, -96, 96);
    listeners.call ([this] (Listener& l) { l.tuneChanged (index, tune); });
}

void BWTrack::setFilterType (BWFilterType type, bool notify)
{
    if (type == filter.type || (int) type > 2)
        return;
    const juce::ScopedLock sl (lock);
    {
        // Held for the assignment alone, so a thread spinning on this lock waits only briefly.
        const juce::SpinLock::ScopedLockType fl (filter.spinLock);
        filter.type = type;
    }
    if (notify)
        listeners.call ([i = index, type] (Listener& l) { l.filterTypeChanged (i, type); });
}

void BWTrack::setFilterActive (bool active, bool notify, bool fromHost)
{
    if (active == filter.active)
        return;
    const juce::ScopedLock sl (lock);
    {
        const juce::SpinLock::ScopedLockType fl (filter.spinLock);
        filter.active = active;
        // The switch flips at once while the mix only gets a new target, 1 for on and 0 for off.
        filter.smoothedMix.setTargetValue (active ? 1.0f : 0.0f);
    }
    if (! fromHost)
        pushHost (hostParameter::firstFilterActive + index, hostParameter::fromSwitch (active));
    if (notify)
        listeners.call ([i = index, active] (Listener& l) { l.filterActiveChanged (i, active); });
}

void BWTrack::setInfinity (bool on, bool notify, bool)
{
    if (on == infinity)
        return;
    const juce::ScopedLock sl (lock);
    infinity = on;
    // Each switch-on counts its cycles from zero; switching off leaves the counter where it was.
    if (on)
        infinityCounter = 0;
    if (notify)
        listeners.call ([this] (Listener& l) { l.infinityChanged (index, infinity); });
}

void BWTrack::setInfinityTimes (uint8_t times, bool notify)
{
    const juce::ScopedLock sl (lock);
    // The counter is compared against this value once per cycle; 0 would never match.
    infinityTimes = (uint8_t) std::clamp<int> (times, 1, 32);
    if (notify)
        listeners.call ([this] (Listener& l) { l.infinityTimesChanged (index, infinityTimes); });
}

void BWTrack::setBypass (BWSequencerMode lane, bool bypassed)
{
    // Density and pan are the lanes with a stored bypass. For another lane nothing is stored, but
    // the listeners are still called.
    if (lane == BWSequencerMode_Density)
        bypassDensity = bypassed;
    else if (lane == BWSequencerMode_Pan)
        bypassPan = bypassed;
    listeners.call ([i = index, lane, bypassed] (Listener& l) { l.bypassChanged (i, lane, bypassed); });
}

void BWTrack::setLinearGroupActive (bool active)
{
    const juce::ScopedLock sl (lock);
    // There is no test for an unchanged value, so listeners are called on every request.
    linearGroupActive = active;
    listeners.call ([this] (Listener& l) { l.linearGroupActiveChanged (index, linearGroupActive); });
}

void BWTrack::setChokeGroup (uint8_t group, bool notify)
{
    const juce::ScopedLock sl (lock);
    chokeGroup = group;
    if (notify)
        listeners.call ([i = index, group] (Listener& l) { l.chokeGroupChanged (i, group); });
}

void BWTrack::setColourIndex (uint8_t colour)
{
    if (colour == colourIndex)
        return;
    // Kept because listeners receive the old colour along with the new one.
    const uint8_t previous = colourIndex;
    colourIndex = colour;
    listeners.call ([this, previous] (Listener& l) { l.colourIndexChanged (index, colourIndex, previous); });
}

void BWTrack::setIconName (juce::String name)
{
    if (name == iconName)
        return;
    iconName = std::move (name);
    listeners.call ([this] (Listener& l) { l.iconNameChanged (index, iconName); });
}

void BWTrack::setPreviewed (bool previewed, uint8_t pitch, float gain)
{
    const juce::ScopedLock sl (lock);
    // A pitch that is too high is lowered to 127 here, where setStepPitch would refuse it.
    previewPitch = std::min<uint8_t> (pitch, 127);
    previewVolume = gain;
    previewRequested = previewed;
    if (previewed)
    {
        // A preview starts at full gain at once. Stopping it sets only a target of 0, which leaves
        // room for a fade.
        previewGain.setCurrentAndTargetValue (1.0f);
    }
    else
    {
        previewGain.setTargetValue (0.0f);
        previewVolume = 0.0f;
    }
    listeners.call ([i = index, previewed] (Listener& l) { l.previewedChanged (i, previewed); });
}
