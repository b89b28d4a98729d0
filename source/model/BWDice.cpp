/*
 * Holds one track's randomisation settings, tells listeners when they are set, and stores them
 * through a single field table. The lock setters pass through storeLock, which is silent when
 * nothing changes, while the loading functions for fixed values announce every time. Saving copies
 * the members into a StoredState record and writes it by the table. Loading fills such a record
 * first and then applies it through the setters the table names, so both directions share one list
 * of fields. The lockMidiOutputNotes flag must be the same for the read and the apply.
 */
#include "model/BWDice.h"

#include "foundation/zib_FieldTable.h"

#include "foundation/BWStateIds.h"

namespace ids = BWStateIds::dice;

BWDice::BWDice (BWTrackContext& c, uint8_t index) : context (c), trackIndex (index)
{
    // The reset sequence would only assign these same defaults; nobody can
    // listen yet, so its notifications would reach no one.
    scale = defaultScale;
    // The mask keeps the lookup inside the eight entries: index 9 reads entry 1. The stored
    // trackIndex is not masked.
    fixedValuePitch = defaultPitches[(size_t) (index & 7)];
}

bool BWDice::isLaneLocked (BWSequencerMode lane) const noexcept
{
    switch (lane)
    {
        case BWSequencerMode_Steps: return lockSteps;
        case BWSequencerMode_Density: return lockDensity;
        case BWSequencerMode_Pitch: return lockPitch;
        case BWSequencerMode_Volume: return lockVolume;
        case BWSequencerMode_Pan: return lockPan;
    }
    // A lane outside the five cases counts as unlocked.
    return false;
}

void BWDice::storeLock (bool& field, BWSequencerMode lane, bool locked)
{
    if (field == locked)
        return;

    // The field is written before the call, so a listener that reads the lock back already sees
    // the new value.
    field = locked;
    listeners.call ([index = trackIndex, lane, locked] (Listener& l) { l.lockChanged (index, lane, locked); });
}

void BWDice::setLockSteps (bool locked) { storeLock (lockSteps, BWSequencerMode_Steps, locked); }
void BWDice::setLockDensity (bool locked) { storeLock (lockDensity, BWSequencerMode_Density, locked); }
void BWDice::setLockPitch (bool locked) { storeLock (lockPitch, BWSequencerMode_Pitch, locked); }
void BWDice::setLockVolume (bool locked) { storeLock (lockVolume, BWSequencerMode_Volume, locked); }
void BWDice::setLockPan (bool locked) { storeLock (lockPan, BWSequencerMode_Pan, locked); }

// Goes through the lane's own setter, so an unchanged lock sends no notice; an unknown lane does
// nothing.
void BWDice::setLaneLock (BWSequencerMode lane, bool locked)
{
    switch (lane)
    {
        case BWSequencerMode_Steps: setLockSteps (locked); break;
        case BWSequencerMode_Density: setLockDensity (locked); break;
        case BWSequencerMode_Pitch: setLockPitch (locked); break;
        case BWSequencerMode_Volume: setLockVolume (locked); break;
        case BWSequencerMode_Pan: setLockPan (locked); break;
        default: break;
    }
}

void BWDice::setLockUnit (BWSequencerMode lane, bool locked)
{
    // Lanes numbered above Pan are dropped here, before the unconditional notice below could go
    // out for them.
    if ((int) lane > (int) BWSequencerMode_Pan)
        return;

    setLaneLock (lane, locked);
    // Locking an unlocked lane therefore notifies twice, once from storeLock and once here;
    // locking it again notifies once.
    listeners.call ([index = trackIndex, lane, locked] (Listener& l) { l.lockChanged (index, lane, locked); });
}

// Takes any uint8_t. The bounds 0 to 11 sit on the scaleRoot entry in storedFields, so callers
// other than a load must keep to them themselves.
void BWDice::setScaleRoot (uint8_t root)
{
    if (root == scaleRoot)
        return;

    scaleRoot = root;
    listeners.call ([index = trackIndex, root] (Listener& l) { l.scaleRootChanged (index, root); });
}

void BWDice::setPitchScaleId (uint16_t id)
{
    if (id == scale.id)
        return;

    // An unknown id leaves the present scale in place, yet the listeners are still called, with
    // the scale that remains in effect.
    if (const auto* found = findScaleById (id))
        scale = *found;

    listeners.call ([index = trackIndex, s = scale] (Listener& l) { l.pitchScaleChanged (index, s); });
}

// Returns a reference so that reads and writes share one mapping from lane to flag. An unknown
// lane falls back to Steps, unlike isLaneLocked, which answers false for it.
zib::RelaxedAtomic<bool>& BWDice::activeFlag (BWSequencerMode lane) noexcept
{
    switch (lane)
    {
        case BWSequencerMode_Density: return fixedValueDensityActive;
        case BWSequencerMode_Pitch: return fixedValuePitchActive;
        case BWSequencerMode_Volume: return fixedValueVolumeActive;
        case BWSequencerMode_Pan: return fixedValuePanActive;
        case BWSequencerMode_Steps:
        default: return fixedValueStepsActive;
    }
}

zib::RelaxedAtomic<int32_t>& BWDice::fixedValue (BWSequencerMode lane) noexcept
{
    switch (lane)
    {
        case BWSequencerMode_Density: return fixedValueDensity;
        case BWSequencerMode_Pitch: return fixedValuePitch;
        case BWSequencerMode_Volume: return fixedValueVolume;
        case BWSequencerMode_Pan: return fixedValuePan;
        case BWSequencerMode_Steps:
        default: return fixedValueSteps;
    }
}

bool BWDice::isFixedValueActive (BWSequencerMode lane) const noexcept
{
    // The cast only lets a const method reuse the lane switch; the flag is read and not changed.
    return const_cast<BWDice*> (this)->activeFlag (lane);
}

int BWDice::getFixedValue (BWSequencerMode lane) const noexcept
{
    return const_cast<BWDice*> (this)->fixedValue (lane);
}

void BWDice::setFixedPitchRangeActive (bool active, bool fromFixedNotesOutput)
{
    // There is no comparison with the old value, so setting the same state again still notifies.
    fixedPitchRangeActive = active;
    listeners.call ([index = trackIndex, active, fromFixedNotesOutput] (Listener& l) {
        l.fixedPitchRangeActiveChanged (index, active, fromFixedNotesOutput);
    });
}

void BWDice::setFixedPitchRangeStepper (juce::Range<int> range, bool fromFixedNotesOutput)
{
    // The start goes in the upper 32 bits and the end in the lower: 52 to 67 is stored as 52 *
    // 2^32 + 67. packRange casts each end to uint32_t first, so a negative end can't spill its
    // sign bits over the start.
    fixedPitchRange = packRange (range);
    listeners.call ([index = trackIndex, range, fromFixedNotesOutput] (Listener& l) {
        l.fixedPitchRangeStepperChanged (index, range, fromFixedNotesOutput);
    });
}

namespace
{
// The parts are bits, so partsFor can join them: 1 selects the settings alone, 3 the settings and
// the pitch.
constexpr uint8_t settingsPart = 1;
// The fixed pitch and its flag, kept while MIDI output notes are locked.
constexpr uint8_t pitchPart = 2;
} // namespace

void BWDice::loadFixedValueActive (BWSequencerMode lane, bool value)
{
    // Writes the flag directly instead of calling setFixedValueActive, since applying a fixed
    // value would overwrite the track's steps. The last argument of the notice marks it as not
    // coming from the fixed notes output.
    activeFlag (lane) = value;
    listeners.call (
        [index = trackIndex, lane, value] (Listener& l) { l.fixedValueActiveChanged (index, lane, value, false); });
}

void BWDice::loadFixedValue (BWSequencerMode lane, int32_t value)
{
    fixedValue (lane) = value;
    listeners.call (
        [index = trackIndex, lane, value] (Listener& l) { l.fixedValueStepperChanged (index, lane, value, false); });
}

// The fields in the order they are written. The fixed pitch and its flag belong to
// the pitch part: a load keeps them while MIDI output notes are locked, and applies
// them last otherwise.
const zib::FieldTable<BWDice::StoredState, BWDice>& BWDice::storedFields()
{
    using S = StoredState;
    using D = BWDice;
    using zib::field;
    using zib::Stored;
    constexpr auto all = settingsPart;
    constexpr auto pitch = pitchPart;
    // Built once, on the first call, and shared by all instances. The number after each field is
    // its place in the apply order: locks and scale at 1, active flags at 2, values at 3, the
    // pitch range at 4, then the fixed pitch flag and value at 5 and 6. A new setting needs a
    // member in StoredState, an entry here and an assignment in saveState.
    static const zib::FieldTable<S, D> fields {
        { field<Stored::boolean, &S::lockSteps> (ids::lockSteps, all), 1,
          [] (D& d, const S& s) { d.setLockSteps (s.lockSteps); } },
        { field<Stored::boolean, &S::lockDensity> (ids::lockDensity, all), 1,
          [] (D& d, const S& s) { d.setLockDensity (s.lockDensity); } },
        { field<Stored::boolean, &S::lockPitch> (ids::lockPitch, all), 1,
          [] (D& d, const S& s) { d.setLockPitch (s.lockPitch); } },
        { field<Stored::boolean, &S::lockVolume> (ids::lockVolume, all), 1,
          [] (D& d, const S& s) { d.setLockVolume (s.lockVolume); } },
        { field<Stored::boolean, &S::lockPan> (ids::lockPan, all), 1,
          [] (D& d, const S& s) { d.setLockPan (s.lockPan); } },
        // A root from a file becomes a pitch class; anything else would leave the
        // snapping loops without a candidate in scale.
        { field<Stored::uint8, &S::scaleRoot, 0.0, 11.0> (ids::scaleRoot, all), 1,
          [] (D& d, const S& s) { d.setScaleRoot (s.scaleRoot); } },
        { field<Stored::uint16, &S::scaleId> (ids::pitchScaleId, all), 1,
          [] (D& d, const S& s) { d.setPitchScaleId (s.scaleId); } },
        { field<Stored::boolean, &S::stepsActive> (ids::fixedValueStepsActive, all), 2,
          [] (D& d, const S& s) { d.loadFixedValueActive (BWSequencerMode_Steps, s.stepsActive); } },
        { field<Stored::boolean, &S::densityActive> (ids::fixedValueDensityActive, all), 2,
          [] (D& d, const S& s) { d.loadFixedValueActive (BWSequencerMode_Density, s.densityActive); } },
        { field<Stored::boolean, &S::pitchActive> (ids::fixedValuePitchActive, pitch), 5,
          [] (D& d, const S& s) { d.loadFixedValueActive (BWSequencerMode_Pitch, s.pitchActive); } },
        { field<Stored::boolean, &S::volumeActive> (ids::fixedValueVolumeActive, all), 2,
          [] (D& d, const S& s) { d.loadFixedValueActive (BWSequencerMode_Volume, s.volumeActive); } },
        { field<Stored::boolean, &S::panActive> (ids::fixedValuePanActive, all), 2,
          [] (D& d, const S& s) { d.loadFixedValueActive (BWSequencerMode_Pan, s.panActive); } },
        { field<Stored::int32, &S::steps> (ids::fixedValueSteps, all), 3,
          [] (D& d, const S& s) { d.loadFixedValue (BWSequencerMode_Steps, s.steps); } },
        { field<Stored::int32, &S::density> (ids::fixedValueDensity, all), 3,
          [] (D& d, const S& s) { d.loadFixedValue (BWSequencerMode_Density, s.density); } },
        { field<Stored::int32, &S::pitch> (ids::fixedValuePitch, pitch), 6,
          [] (D& d, const S& s) { d.loadFixedValue (BWSequencerMode_Pitch, s.pitch); } },
        { field<Stored::int32, &S::volume> (ids::fixedValueVolume, all), 3,
          [] (D& d, const S& s) { d.loadFixedValue (BWSequencerMode_Volume, s.volume); } },
        { field<Stored::int32, &S::pan> (ids::fixedValuePan, all), 3,
          [] (D& d, const S& s) { d.loadFixedValue (BWSequencerMode_Pan, s.pan); } },
        { field<Stored::boolean, &S::pitchRangeActive> (ids::fixedPitchRangeActive, all), 4,
          [] (D& d, const S& s) { d.setFixedPitchRangeActive (s.pitchRangeActive, false); } },
        { field<Stored::range, &S::pitchRange> (ids::fixedPitchRange, all), 4,
          [] (D& d, const S& s) {
              // Pitches outside MIDI's range from a file are brought into it; an end
              // below the start is raised to the start.
              const auto start = juce::jlimit (0, 127, s.pitchRange.getStart());
              // A stored range of -5 to 200 becomes 0 to 127, and 130 to 140 collapses to 127 to
              // 127.
              const auto end = juce::jmax (start, juce::jlimit (0, 127, s.pitchRange.getEnd()));
              d.setFixedPitchRangeStepper (juce::Range<int> (start, end), false);
          } },
    };
    return fields;
}

void BWDice::saveState (zib::Writer& writer) const
{
    // Each member of the record has to be assigned below; one left out would be saved with
    // StoredState's default instead of the live value.
    StoredState st;
    st.lockSteps = lockSteps;
    st.lockDensity = lockDensity;
    st.lockPitch = lockPitch;
    st.lockVolume = lockVolume;
    st.lockPan = lockPan;
    st.scaleRoot = scaleRoot;
    // Only the id is stored. A load looks the scale up again through setPitchScaleId.
    st.scaleId = scale.id;
    st.stepsActive = fixedValueStepsActive;
    st.densityActive = fixedValueDensityActive;
    st.pitchActive = fixedValuePitchActive;
    st.volumeActive = fixedValueVolumeActive;
    st.panActive = fixedValuePanActive;
    st.steps = fixedValueSteps;
    st.density = fixedValueDensity;
    st.pitch = fixedValuePitch;
    st.volume = fixedValueVolume;
    st.pan = fixedValuePan;
    st.pitchRangeActive = fixedPitchRangeActive;
    // Unpacked from one atomic value, so the two saved ends belong together.
    st.pitchRange = getFixedPitchRange();
    // No parts are passed, so the fixed pitch and its flag are handed over whether or not the MIDI
    // output notes are locked.
    zib::writeFields (writer, storedFields(), st);
}

void BWDice::loadState (zib::Reader& reader, bool lockMidiOutputNotes)
{
    // The whole record is read before the apply starts, so an error raised while reading leaves
    // the settings as they were and no listener is called.
    applyStoredState (readStoredState (reader, lockMidiOutputNotes), lockMidiOutputNotes);
}

namespace
{
uint8_t partsFor (bool lockMidiOutputNotes)
{
    // The | promotes both operands to int, hence the cast back.
    return lockMidiOutputNotes ? settingsPart : (uint8_t) (settingsPart | pitchPart);
}
} // namespace

BWDice::StoredState BWDice::readStoredState (zib::Reader& reader, bool lockMidiOutputNotes) const
{
    StoredState st;
    // The record starts from defaults, not from the track's present settings, so a field that the
    // read leaves alone is applied as its default. The pitch default comes from the per-track
    // table, with the same mask as in the constructor.
    st.pitch = defaultPitches[(size_t) (trackIndex & 7)];
    zib::readFields (reader, storedFields(), st, partsFor (lockMidiOutputNotes));
    return st;
}

void BWDice::applyStoredState (const StoredState& st, bool lockMidiOutputNotes)
{
    // With the notes locked the pitch part is left out, so the default put into st.pitch above
    // never replaces the track's fixed pitch.
    zib::applyFields (storedFields(), *this, st, partsFor (lockMidiOutputNotes));
}
