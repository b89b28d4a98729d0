#include "model/BWDice.h"

#include "foundation/BWStateIds.h"


namespace ids = BWStateIds::dice;

BWDice::BWDice (BWTrackContext& c, uint8_t index)
    : context (c), trackIndex (index)
{
    // The reset sequence would only assign these same defaults; nobody can
    // listen yet, so its notifications would reach no one.
    scale = defaultScale;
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
    return false;
}

void BWDice::storeLock (bool& field, BWSequencerMode lane, bool locked)
{
    if (field == locked)
        return;

    field = locked;
    listeners.call ([index = trackIndex, lane, locked] (Listener& l) { l.lockChanged (index, lane, locked); });
}

void BWDice::setLockSteps (bool locked) { storeLock (lockSteps, BWSequencerMode_Steps, locked); }
void BWDice::setLockDensity (bool locked) { storeLock (lockDensity, BWSequencerMode_Density, locked); }
void BWDice::setLockPitch (bool locked) { storeLock (lockPitch, BWSequencerMode_Pitch, locked); }
void BWDice::setLockVolume (bool locked) { storeLock (lockVolume, BWSequencerMode_Volume, locked); }
void BWDice::setLockPan (bool locked) { storeLock (lockPan, BWSequencerMode_Pan, locked); }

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
    if ((int) lane > (int) BWSequencerMode_Pan)
        return;

    setLaneLock (lane, locked);
    listeners.call ([index = trackIndex, lane, locked] (Listener& l) { l.lockChanged (index, lane, locked); });
}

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

    if (const auto* found = findScaleById (id))
        scale = *found;

    listeners.call ([index = trackIndex, s = scale] (Listener& l) { l.pitchScaleChanged (index, s); });
}

bool& BWDice::activeFlag (BWSequencerMode lane) noexcept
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

int32_t& BWDice::fixedValue (BWSequencerMode lane) noexcept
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
    return const_cast<BWDice*> (this)->activeFlag (lane);
}

int BWDice::getFixedValue (BWSequencerMode lane) const noexcept
{
    return const_cast<BWDice*> (this)->fixedValue (lane);
}

void BWDice::setFixedPitchRangeActive (bool active, bool fromFixedNotesOutput)
{
    fixedPitchRangeActive = active;
    listeners.call ([index = trackIndex, active, fromFixedNotesOutput] (Listener& l)
                    { l.fixedPitchRangeActiveChanged (index, active, fromFixedNotesOutput); });
}

void BWDice::setFixedPitchRangeStepper (juce::Range<int> range, bool fromFixedNotesOutput)
{
    fixedPitchRange = range;
    listeners.call ([index = trackIndex, range, fromFixedNotesOutput] (Listener& l)
                    { l.fixedPitchRangeStepperChanged (index, range, fromFixedNotesOutput); });
}

void BWDice::saveState (zib::Writer& writer) const
{
    writer.writeBool (ids::lockSteps, lockSteps);
    writer.writeBool (ids::lockDensity, lockDensity);
    writer.writeBool (ids::lockPitch, lockPitch);
    writer.writeBool (ids::lockVolume, lockVolume);
    writer.writeBool (ids::lockPan, lockPan);
    writer.writeUInt8 (ids::scaleRoot, scaleRoot);
    writer.writeUInt16 (ids::pitchScaleId, scale.id);
    writer.writeBool (ids::fixedValueStepsActive, fixedValueStepsActive);
    writer.writeBool (ids::fixedValueDensityActive, fixedValueDensityActive);
    writer.writeBool (ids::fixedValuePitchActive, fixedValuePitchActive);
    writer.writeBool (ids::fixedValueVolumeActive, fixedValueVolumeActive);
    writer.writeBool (ids::fixedValuePanActive, fixedValuePanActive);
    writer.writeInt (ids::fixedValueSteps, fixedValueSteps);
    writer.writeInt (ids::fixedValueDensity, fixedValueDensity);
    writer.writeInt (ids::fixedValuePitch, fixedValuePitch);
    writer.writeInt (ids::fixedValueVolume, fixedValueVolume);
    writer.writeInt (ids::fixedValuePan, fixedValuePan);
    writer.writeBool (ids::fixedPitchRangeActive, fixedPitchRangeActive);
    writer.writeRangeElement (ids::fixedPitchRange, fixedPitchRange);
}

void BWDice::loadState (zib::Reader& reader, bool lockMidiOutputNotes)
{
    setLockSteps (reader.readBool (ids::lockSteps, false));
    setLockDensity (reader.readBool (ids::lockDensity, false));
    setLockPitch (reader.readBool (ids::lockPitch, false));
    setLockVolume (reader.readBool (ids::lockVolume, false));
    setLockPan (reader.readBool (ids::lockPan, false));

    // A root from a file becomes a pitch class; anything else would leave the
    // snapping loops without a candidate in scale.
    setScaleRoot ((uint8_t) juce::jlimit (0, 11, (int) reader.readUInt8OrDefault (ids::scaleRoot, 0)));
    setPitchScaleId (reader.readUInt16 (ids::pitchScaleId, 1));

    const auto notifyActive = [this] (BWSequencerMode lane, bool value)
    {
        activeFlag (lane) = value;
        listeners.call ([index = trackIndex, lane, value] (Listener& l) { l.fixedValueActiveChanged (index, lane, value, false); });
    };
    const auto notifyValue = [this] (BWSequencerMode lane, int32_t value)
    {
        fixedValue (lane) = value;
        listeners.call ([index = trackIndex, lane, value] (Listener& l) { l.fixedValueStepperChanged (index, lane, value, false); });
    };

    notifyActive (BWSequencerMode_Steps, reader.readBool (ids::fixedValueStepsActive, false));
    notifyActive (BWSequencerMode_Density, reader.readBool (ids::fixedValueDensityActive, false));
    notifyActive (BWSequencerMode_Volume, reader.readBool (ids::fixedValueVolumeActive, false));
    notifyActive (BWSequencerMode_Pan, reader.readBool (ids::fixedValuePanActive, false));

    notifyValue (BWSequencerMode_Steps, reader.readInt (ids::fixedValueSteps, 3));
    notifyValue (BWSequencerMode_Density, reader.readInt (ids::fixedValueDensity, 2));
    notifyValue (BWSequencerMode_Volume, reader.readInt (ids::fixedValueVolume, 100));
    notifyValue (BWSequencerMode_Pan, reader.readInt (ids::fixedValuePan, 0));

    setFixedPitchRangeActive (reader.readBool (ids::fixedPitchRangeActive, false), false);

    // Pitches outside MIDI's range from a file are brought into it; an end
    // below the start is raised to the start.
    const auto stored = reader.readRangeElement (ids::fixedPitchRange, { defaultPitchRangeStart, defaultPitchRangeEnd });
    const auto start = juce::jlimit (0, 127, stored.getStart());
    const auto end = juce::jmax (start, juce::jlimit (0, 127, stored.getEnd()));
    setFixedPitchRangeStepper (juce::Range<int> (start, end), false);

    if (! lockMidiOutputNotes)
    {
        notifyActive (BWSequencerMode_Pitch, reader.readBool (ids::fixedValuePitchActive, false));
        notifyValue (BWSequencerMode_Pitch, reader.readInt (ids::fixedValuePitch, defaultPitches[(size_t) (trackIndex & 7)]));
    }
}
