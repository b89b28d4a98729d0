#pragma once

#include <JuceHeader.h>

#include "foundation/BWMusicalTables.h"
#include "foundation/zib_ListenerList.h"
#include "foundation/zib_RelaxedAtomic.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"
#include "model/BWTrackTypes.h"

#include <array>
#include <cstdint>
#include <vector>

class BWTrackContext;

namespace zib
{
template <typename Record, typename Owner>
class FieldTable;
}

// What a global dice does to a track.
enum BWDiceMode : uint8_t
{
    BWDiceMode_Random = 0,
    BWDiceMode_Remix = 1,
    BWDiceMode_Smart = 2,
};

// What a Random or Smart dice replaces.
enum BWGenerationSelection : uint8_t
{
    BWGenerationSelection_All = 0,
    BWGenerationSelection_Pattern = 1,
    BWGenerationSelection_Sounds = 2,
};

// One track's randomisation settings: lane locks, fixed values that replace
// random ones, the scale pitches are snapped to and an optional pitch range.
// Every BWTrack embeds one. The fields carry no lock: the randomisers read
// them under their own track's lock.
class BWDice
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void pitchScaleChanged (uint8_t /*trackIndex*/, ScaleDefinition /*scale*/) {}
        virtual void scaleRootChanged (uint8_t /*trackIndex*/, uint8_t /*root*/) {}
        virtual void lockChanged (uint8_t /*trackIndex*/, BWSequencerMode /*lane*/, bool /*locked*/) {}
        virtual void fixedValueActiveChanged (uint8_t /*trackIndex*/, BWSequencerMode /*lane*/, bool /*active*/,
                                              bool /*fromFixedNotesOutput*/)
        {
        }
        virtual void fixedValueStepperChanged (uint8_t /*trackIndex*/, BWSequencerMode /*lane*/, int /*value*/,
                                               bool /*fromFixedNotesOutput*/)
        {
        }
        virtual void fixedPitchRangeActiveChanged (uint8_t /*trackIndex*/, bool /*active*/,
                                                   bool /*fromFixedNotesOutput*/)
        {
        }
        virtual void fixedPitchRangeStepperChanged (uint8_t /*trackIndex*/, juce::Range<int> /*range*/,
                                                    bool /*fromFixedNotesOutput*/)
        {
        }
    };

    // The pitch every track's fixed pitch starts at, by track index.
    static constexpr std::array<uint8_t, 8> defaultPitches { 60, 60, 60, 60, 60, 60, 60, 60 };
    static constexpr int defaultPitchRangeStart = 52;
    static constexpr int defaultPitchRangeEnd = 67;

    BWDice (BWTrackContext& context, uint8_t trackIndex);

    // The reset-dice button: fixed values back to their defaults (the fixed
    // pitch only while MIDI output notes are free), every lane unlocked. Keeps
    // the scale, its root and the fixed pitch range.
    void reset();

    // Lane locks.
    void setLockSteps (bool locked);
    void setLockDensity (bool locked);
    void setLockPitch (bool locked);
    void setLockVolume (bool locked);
    void setLockPan (bool locked);
    // The lane's setter by lane.
    void setLaneLock (BWSequencerMode lane, bool locked);
    // The views' setter: the lane's setter, then one more lockChanged in every case.
    void setLockUnit (BWSequencerMode lane, bool locked);

    // Scale.
    void setScaleRoot (uint8_t root);
    void setPitchScaleId (uint16_t id);

    // Fixed values. With apply set, an active fixed value is written into every
    // step of the owning track that accepts it.
    void setFixedValueActive (BWSequencerMode lane, bool active, bool apply, bool fromFixedNotesOutput);
    void setFixedValueStepper (BWSequencerMode lane, int value, bool apply, bool fromFixedNotesOutput);

    // Fixed pitch range (used only by the pitch generator).
    void setFixedPitchRangeActive (bool active, bool fromFixedNotesOutput);
    void setFixedPitchRangeStepper (juce::Range<int> range, bool fromFixedNotesOutput);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // The "dice" element's children; the track opens and closes the element.
    void saveState (zib::Writer& writer) const;
    void loadState (zib::Reader& reader, bool lockMidiOutputNotes);

    // The stored settings as one record, read from a file before they are applied.
    struct StoredState
    {
        bool lockSteps = false, lockDensity = false, lockPitch = false, lockVolume = false, lockPan = false;
        uint8_t scaleRoot = 0;
        uint16_t scaleId = 1;
        bool stepsActive = false, densityActive = false, pitchActive = false, volumeActive = false, panActive = false;
        int32_t steps = 3, density = 2, pitch = 60, volume = 100, pan = 0;
        bool pitchRangeActive = false;
        juce::Range<int> pitchRange { defaultPitchRangeStart, defaultPitchRangeEnd };
    };
    // The stored fields, each with the setter a load applies it through.
    static const zib::FieldTable<StoredState, BWDice>& storedFields();
    // loadState in two steps: reading changes nothing (and raises on damage), the
    // apply reads nothing. Both take the MIDI output lock the element was read under.
    StoredState readStoredState (zib::Reader& reader, bool lockMidiOutputNotes) const;
    void applyStoredState (const StoredState& state, bool lockMidiOutputNotes);

    // Generators: raw lane values from the manager's complexity, these settings
    // and the manager's random generator. The caller holds the track's lock.
    void generateSteps (std::vector<bool>& out, bool linear);
    void generateDensities (uint8_t out[32]);
    // Leaves `out` untouched (and returns false) when no pitch is possible.
    bool generatePitches (uint8_t out[32]);

    // Read access.
    uint8_t getTrackIndex() const noexcept { return trackIndex; }
    void setTrackIndex (uint8_t newIndex) noexcept { trackIndex = newIndex; }
    bool isLaneLocked (BWSequencerMode lane) const noexcept;
    uint16_t getPitchScaleId() const noexcept { return scale.id; }
    bool isFixedValueActive (BWSequencerMode lane) const noexcept;
    int getFixedValue (BWSequencerMode lane) const noexcept;
    // Stores a lane's fixed value without a notice or an apply (an owner that announces
    // the change with its own notice).
    void storeFixedValue (BWSequencerMode lane, int32_t value) noexcept { fixedValue (lane) = value; }
    bool isFixedPitchRangeActive() const noexcept { return fixedPitchRangeActive; }
    juce::Range<int> getFixedPitchRange() const noexcept { return unpackRange (fixedPitchRange); }

    uint8_t getScaleRoot() const noexcept { return scaleRoot; }
    const ScaleDefinition& getScale() const noexcept { return scale; }

private:
    // The settings, read by the randomisers and the views; only the setters above
    // change them, so that listeners hear of it.
    bool lockSteps = false, lockDensity = false, lockPitch = false, lockVolume = false, lockPan = false;
    uint8_t scaleRoot = 0;
    ScaleDefinition scale;
    // A host's state load writes them on its thread while the views read them.
    zib::RelaxedAtomic<bool> fixedValueStepsActive { false }, fixedValueDensityActive { false },
        fixedValuePitchActive { false }, fixedValueVolumeActive { false }, fixedValuePanActive { false };
    zib::RelaxedAtomic<int32_t> fixedValueSteps { 3 };
    zib::RelaxedAtomic<int32_t> fixedValueDensity { 2 };
    zib::RelaxedAtomic<int32_t> fixedValuePitch { 60 };
    zib::RelaxedAtomic<int32_t> fixedValueVolume { 100 };
    zib::RelaxedAtomic<int32_t> fixedValuePan { 0 };
    zib::RelaxedAtomic<bool> fixedPitchRangeActive { false };
    // Both ends in one value, so that a reader never takes one end from before a change
    // and the other from after it.
    zib::RelaxedAtomic<uint64_t> fixedPitchRange { packRange ({ defaultPitchRangeStart, defaultPitchRangeEnd }) };
    static constexpr uint64_t packRange (juce::Range<int> r) noexcept
    {
        return ((uint64_t) (uint32_t) r.getStart() << 32) | (uint64_t) (uint32_t) r.getEnd();
    }
    static constexpr juce::Range<int> unpackRange (uint64_t v) noexcept
    {
        return { (int) (int32_t) (uint32_t) (v >> 32), (int) (int32_t) (uint32_t) v };
    }

    void storeLock (bool& field, BWSequencerMode lane, bool locked);
    zib::RelaxedAtomic<bool>& activeFlag (BWSequencerMode lane) noexcept;
    zib::RelaxedAtomic<int32_t>& fixedValue (BWSequencerMode lane) noexcept;
    void applyFixedValue (BWSequencerMode lane, bool fromFixedNotesOutput);
    // A load's fixed values: stored and announced, the steps left alone.
    void loadFixedValueActive (BWSequencerMode lane, bool active);
    void loadFixedValue (BWSequencerMode lane, int32_t value);

    BWTrackContext& context;
    uint8_t trackIndex;
    // A reset raised from MIDI learn on the audio thread queues up to 15 notifications.
    zib::ListenerList<Listener> listeners { 32 };

    JUCE_DECLARE_NON_COPYABLE (BWDice)
};
