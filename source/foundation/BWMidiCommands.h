#pragma once

// The commands that MIDI learn offers: their ids, grouped as the stored mappings
// number them, and the table of ids and names in the stored mappings' order. The
// names are the interface's texts (BWUiTexts.h); the table is filled in
// BWMidiCommands.cpp, so a caption edit does not recompile the files that only
// need the ids.

#include <JuceHeader.h>

#include <array>
#include <cstdint>
#include <optional>

// What a MIDI controller can be taught to drive. The numbers are the system's own
// (the commands' identities in the stored mappings' table): never renumber. They
// group the commands: 0-11 global, 20-25 the lane views, 30-72 the lanes' own
// commands (laneCommand), 200-291 sequencer tools, 300-347 per track
// (trackCommand), 600-630 the mixer, 700-707 the sample editor, 800-805
// performance, 900-901 preset stepping.
enum class BWMidiCommandId : uint16_t
{
    globalDice = 0,
    infinityOnOff = 1,
    infinityStep = 2,
    resetAll = 3,
    diceRemixMode = 4,
    diceRandomMode = 5,
    mixer = 6,
    temporarilyRandom = 7,
    changePerformanceMode = 8,
    lockSteps = 9,
    resetLocks = 10,
    complexity = 11,
    // The lane views: Steps, Density, Pitch, then the flam view, then Volume and Pan.
    stepsEditor = 20,
    densityEditor = 21,
    pitchEditor = 22,
    flamEditor = 23,
    volumeEditor = 24,
    panEditor = 25,
    // 30 + 10 x lane (0 Steps .. 4 Pan) + BWLaneCommand.
    firstLaneCommand = 30,
    lastLaneCommand = 72,
    selectAllTracks = 200,
    randomSample = 201,
    sampleEditor = 202,
    quantization = 203,
    shiftLeft = 204,
    shiftRight = 205,
    trackDelay = 206,
    shuffle = 207,
    transposeDown = 208,
    transposeUp = 209,
    firstStep = 290,
    lastStep = 291,
    // Per track: the group's first id + track index 0..7.
    selectTrack = 300,
    trackSolo = 310,
    trackMute = 320,
    lockTrack = 330,
    eraseTrack = 340,
    trackPan = 600,
    trackVolume = 610,
    masterVolume = 620,
    resetMixer = 630,
    sampleStart = 700,
    sampleEnd = 701,
    filterActive = 702,
    filterFrequency = 703,
    filterResonance = 704,
    filterLowPass = 705,
    filterBandPass = 706,
    filterHighPass = 707,
    cueHold = 800,
    soloHold = 801,
    snapshotGenerate = 802,
    snapshotClearAll = 803,
    snapshotHold = 804,
    performanceQuantization = 805,
    nextPreset = 900,
    previousPreset = 901,
};

// What a lane command does to its lane.
enum class BWLaneCommand : uint8_t
{
    dice = 0,
    active = 1,
    reset = 2,
};

// The per-track command groups, each with one command per track.
inline constexpr std::array<BWMidiCommandId, 7> perTrackMidiCommands {
    BWMidiCommandId::selectTrack, BWMidiCommandId::trackSolo, BWMidiCommandId::trackMute,   BWMidiCommandId::lockTrack,
    BWMidiCommandId::eraseTrack,  BWMidiCommandId::trackPan,  BWMidiCommandId::trackVolume,
};

// A lane's command (lane 0 Steps .. 4 Pan).
constexpr BWMidiCommandId laneCommand (int lane, BWLaneCommand what) noexcept
{
    return (BWMidiCommandId) ((int) BWMidiCommandId::firstLaneCommand + 10 * lane + (int) what);
}

// A track's command of a per-track group (trackIndex 0..7).
constexpr BWMidiCommandId trackCommand (BWMidiCommandId group, int trackIndex) noexcept
{
    return (BWMidiCommandId) ((int) group + trackIndex);
}

struct BWLaneCommandParts
{
    int lane = 0;
    BWLaneCommand what = BWLaneCommand::dice;
};

// The lane and the command of a lane command; nothing for any other id.
constexpr std::optional<BWLaneCommandParts> splitLaneCommand (BWMidiCommandId id) noexcept
{
    const int offset = (int) id - (int) BWMidiCommandId::firstLaneCommand;
    if (offset < 0 || id > BWMidiCommandId::lastLaneCommand || offset % 10 > (int) BWLaneCommand::reset)
        return std::nullopt;
    return BWLaneCommandParts { offset / 10, (BWLaneCommand) (offset % 10) };
}

struct BWTrackCommandParts
{
    BWMidiCommandId group = BWMidiCommandId::selectTrack;
    int trackIndex = 0;
};

// The group and the track of a per-track command; nothing for any other id.
constexpr std::optional<BWTrackCommandParts> splitTrackCommand (BWMidiCommandId id) noexcept
{
    for (const auto group : perTrackMidiCommands)
        if (id >= group && (int) id < (int) group + 8)
            return BWTrackCommandParts { group, (int) id - (int) group };
    return std::nullopt;
}

// Where a command's control lies in the editor. The MIDI mapping overlay looks for
// the control there, by its component ID, and shows the command's box while that
// part of the editor is in view.
enum class BWMidiCommandPanel : uint8_t
{
    none, // no control: preset stepping
    controlPanel, // the control panel's own buttons and slider
    laneSwitch, // the control panel's lane switch: the lane views and each lane's own commands
    flamView, // the sequencer's flam view button; its box shows on every panel, as the lane switch's do
    sequencer, // the sequencer's tools and track rows, under the mixer
    rangeBar, // the sequencer's range bar, under the mixer
    shiftArrows, // the sequencer's two arrows outside the Pitch lane
    transposeArrows, // the same arrows in the Pitch lane (down on the left one)
    mixer,
    sampleEditor,
    keyboard, // the performance keyboard panel, under the mixer
};

// One command that a MIDI controller can be taught to drive.
struct MidiCommandInfo
{
    BWMidiCommandId id; // what MIDI learn acts on
    juce::String name; // shown in the MIDI-learn views; also the component ID of its control
    BWMidiCommandPanel panel = BWMidiCommandPanel::none; // where its control lies
};

inline constexpr int numMidiCommands = 119;

// The learnable commands. The stored MIDI-learn mappings follow this order, so
// entries are only ever appended, never moved: that is why complexity and the two
// transpositions come last.
// Filled before main, used only after it starts.
extern const std::array<MidiCommandInfo, numMidiCommands> midiCommands;

// Position of a command in midiCommands, or -1 for an id that is not in it.
inline int midiCommandIndexOf (BWMidiCommandId id) noexcept
{
    for (size_t i = 0; i < midiCommands.size(); ++i)
        if (midiCommands[i].id == id)
            return (int) i;
    return -1;
}
