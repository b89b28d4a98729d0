/*
 * Builds the table of MIDI-learnable commands once, during static initialisation, by running a
 * lambda whose result becomes the constant array. Each entry pairs a command id with its interface
 * text and the part of the editor that holds its control. Small helpers append single commands, a
 * lane's three commands or a group of eight track commands, all advancing one shared counter. The
 * order of the calls is therefore the order of the table, and midiCommandIndexOf reports positions
 * in it.
 */
#include "foundation/BWMidiCommands.h"

#include "foundation/BWUiTexts.h"

const std::array<MidiCommandInfo, numMidiCommands> midiCommands = [] {
    using namespace uiTexts;
    using Id = BWMidiCommandId;
    using Panel = BWMidiCommandPanel;
    // Value-initialised, so a slot that no call fills would hold id 0, which is globalDice, with
    // an empty name.
    std::array<MidiCommandInfo, numMidiCommands> table {};
    size_t n = 0;
    // Nothing here checks n against the table's size, so numMidiCommands has to grow together with
    // every added command.
    const auto add = [&] (Id id, const juce::String& name, Panel panel) { table[n++] = { id, name, panel }; };
    // Captions count tracks from 1 and ids from 0: the trackSolo entry for track 3 gets id 310 + 2
    // = 312 and a name ending in "3".
    const auto addPerTrack = [&] (Id group, const juce::String& prefix, Panel panel) {
        for (int track = 1; track <= 8; ++track)
            add (trackCommand (group, track - 1), prefix + juce::String (track), panel);
    };
    // Appends three neighbouring entries whose ids come from laneCommand: lane 2 gives 50, 51 and
    // 52.
    const auto addLane = [&] (int lane, const juce::String& dice, const juce::String& active,
                              const juce::String& reset) {
        add (laneCommand (lane, BWLaneCommand::dice), dice, Panel::laneSwitch);
        add (laneCommand (lane, BWLaneCommand::active), active, Panel::laneSwitch);
        add (laneCommand (lane, BWLaneCommand::reset), reset, Panel::laneSwitch);
    };

    // The qualified name is the id, the bare one the text from uiTexts.
    add (Id::globalDice, globalDice, Panel::controlPanel);
    add (Id::infinityOnOff, infinityOnOff, Panel::controlPanel);
    add (Id::infinityStep, infinityStep, Panel::controlPanel);
    add (Id::resetAll, resetAll, Panel::controlPanel);
    add (Id::diceRemixMode, diceRemixMode, Panel::controlPanel);
    add (Id::diceRandomMode, diceRandomMode, Panel::controlPanel);
    add (Id::mixer, mixer, Panel::controlPanel);
    add (Id::temporarilyRandom, temporarilyRandom, Panel::controlPanel);
    add (Id::changePerformanceMode, changePerformanceMode, Panel::controlPanel);
    add (Id::lockSteps, lock, Panel::controlPanel);
    add (Id::resetLocks, resetLock, Panel::controlPanel);

    add (Id::stepsEditor, stepsEditor, Panel::laneSwitch);
    add (Id::densityEditor, densityEditor, Panel::laneSwitch);
    add (Id::pitchEditor, pitchEditor, Panel::laneSwitch);
    add (Id::flamEditor, flamEditor, Panel::flamView);
    add (Id::volumeEditor, volumeEditor, Panel::laneSwitch);
    add (Id::panEditor, panEditor, Panel::laneSwitch);

    // Lane numbers leave out the flam view, so Volume is lane 3 with ids 60 to 62 although its
    // editor is the fifth view above.
    addLane (0, stepsDice, stepsActive, stepsReset);
    addLane (1, densityDice, densityActive, densityReset);
    addLane (2, pitchDice, pitchActive, pitchReset);
    addLane (3, volumeDice, volumeActive, volumeReset);
    addLane (4, panDice, panActive, panReset);

    add (Id::selectAllTracks, selectAllTracks, Panel::sequencer);
    add (Id::randomSample, randomSample, Panel::sequencer);
    add (Id::sampleEditor, sampleEditor, Panel::sequencer);
    add (Id::quantization, quantization, Panel::sequencer);
    add (Id::shiftLeft, shiftLeft, Panel::shiftArrows);
    add (Id::shiftRight, shiftRight, Panel::shiftArrows);
    add (Id::trackDelay, trackDelay, Panel::sequencer);
    add (Id::shuffle, shuffle, Panel::sequencer);
    add (Id::firstStep, firstStep, Panel::rangeBar);
    add (Id::lastStep, lastStep, Panel::rangeBar);

    // Five groups of eight fill positions 42 to 81, one whole group after another: trackMute for
    // the first track sits at 42 + 16 = 58.
    addPerTrack (Id::selectTrack, selectTrackPrefix, Panel::sequencer);
    addPerTrack (Id::trackSolo, trackSoloPrefix, Panel::sequencer);
    addPerTrack (Id::trackMute, trackMutePrefix, Panel::sequencer);
    addPerTrack (Id::lockTrack, lockTrackPrefix, Panel::sequencer);
    addPerTrack (Id::eraseTrack, eraseTrackPrefix, Panel::sequencer);

    addPerTrack (Id::trackPan, panTrackPrefix, Panel::mixer);
    addPerTrack (Id::trackVolume, volumeTrackPrefix, Panel::mixer);
    add (Id::masterVolume, volumeMaster, Panel::mixer);
    add (Id::resetMixer, resetMixer, Panel::mixer);

    add (Id::sampleStart, startSample, Panel::sampleEditor);
    add (Id::sampleEnd, endSample, Panel::sampleEditor);
    add (Id::filterActive, filterActive, Panel::sampleEditor);
    add (Id::filterFrequency, filterFrequency, Panel::sampleEditor);
    add (Id::filterResonance, filterResonance, Panel::sampleEditor);
    add (Id::filterLowPass, filterTypeLP, Panel::sampleEditor);
    add (Id::filterBandPass, filterTypeBP, Panel::sampleEditor);
    add (Id::filterHighPass, filterTypeHP, Panel::sampleEditor);

    add (Id::cueHold, cueHold, Panel::keyboard);
    add (Id::soloHold, soloHold, Panel::keyboard);
    add (Id::snapshotGenerate, snapshotGenerate, Panel::keyboard);
    add (Id::snapshotClearAll, snapshotClearAll, Panel::keyboard);
    add (Id::snapshotHold, snapshotHold, Panel::keyboard);
    add (Id::performanceQuantization, performanceQuantization, Panel::keyboard);

    add (Id::nextPreset, nextPreset, Panel::none);
    add (Id::previousPreset, previousPreset, Panel::none);

    // Placing complexity beside the other global commands would move stepsEditor from position 11
    // to 12 and shift everything after it.
    add (Id::complexity, complexity, Panel::controlPanel);
    add (Id::transposeDown, transposePitchDown, Panel::transposeArrows);
    add (Id::transposeUp, transposePitchUp, Panel::transposeArrows);

    // Catches a count that differs from numMidiCommands, in debug builds only.
    jassert (n == table.size());
    return table;
}();

