#include "foundation/BWMidiCommands.h"

#include "foundation/BWUiTexts.h"

const std::array<MidiCommandInfo, numMidiCommands> midiCommands = [] {
    using namespace uiTexts;
    using Id = BWMidiCommandId;
    std::array<MidiCommandInfo, numMidiCommands> table {};
    size_t n = 0;
    const auto add = [&] (Id id, const juce::String& name) { table[n++] = { id, name }; };
    const auto addPerTrack = [&] (Id group, const juce::String& prefix) {
        for (int track = 1; track <= 8; ++track)
            add (trackCommand (group, track - 1), prefix + juce::String (track));
    };
    const auto addLane = [&] (int lane, const juce::String& dice, const juce::String& active,
                              const juce::String& reset) {
        add (laneCommand (lane, BWLaneCommand::dice), dice);
        add (laneCommand (lane, BWLaneCommand::active), active);
        add (laneCommand (lane, BWLaneCommand::reset), reset);
    };

    add (Id::globalDice, globalDice);
    add (Id::infinityOnOff, infinityOnOff);
    add (Id::infinityStep, infinityStep);
    add (Id::resetAll, resetAll);
    add (Id::diceRemixMode, diceRemixMode);
    add (Id::diceRandomMode, diceRandomMode);
    add (Id::mixer, mixer);
    add (Id::temporarilyRandom, temporarilyRandom);
    add (Id::changePerformanceMode, changePerformanceMode);
    add (Id::lockSteps, lock);
    add (Id::resetLocks, resetLock);

    add (Id::stepsEditor, stepsEditor);
    add (Id::densityEditor, densityEditor);
    add (Id::pitchEditor, pitchEditor);
    add (Id::flamEditor, flamEditor);
    add (Id::volumeEditor, volumeEditor);
    add (Id::panEditor, panEditor);

    addLane (0, stepsDice, stepsActive, stepsReset);
    addLane (1, densityDice, densityActive, densityReset);
    addLane (2, pitchDice, pitchActive, pitchReset);
    addLane (3, volumeDice, volumeActive, volumeReset);
    addLane (4, panDice, panActive, panReset);

    add (Id::selectAllTracks, selectAllTracks);
    add (Id::randomSample, randomSample);
    add (Id::sampleEditor, sampleEditor);
    add (Id::quantization, quantization);
    add (Id::shiftLeft, shiftLeft);
    add (Id::shiftRight, shiftRight);
    add (Id::trackDelay, trackDelay);
    add (Id::shuffle, shuffle);
    add (Id::firstStep, firstStep);
    add (Id::lastStep, lastStep);

    addPerTrack (Id::selectTrack, selectTrackPrefix);
    addPerTrack (Id::trackSolo, trackSoloPrefix);
    addPerTrack (Id::trackMute, trackMutePrefix);
    addPerTrack (Id::lockTrack, lockTrackPrefix);
    addPerTrack (Id::eraseTrack, eraseTrackPrefix);

    addPerTrack (Id::trackPan, panTrackPrefix);
    addPerTrack (Id::trackVolume, volumeTrackPrefix);
    add (Id::masterVolume, volumeMaster);
    add (Id::resetMixer, resetMixer);

    add (Id::sampleStart, startSample);
    add (Id::sampleEnd, endSample);
    add (Id::filterActive, filterActive);
    add (Id::filterFrequency, filterFrequency);
    add (Id::filterResonance, filterResonance);
    add (Id::filterLowPass, filterTypeLP);
    add (Id::filterBandPass, filterTypeBP);
    add (Id::filterHighPass, filterTypeHP);

    add (Id::cueHold, cueHold);
    add (Id::soloHold, soloHold);
    add (Id::snapshotGenerate, snapshotGenerate);
    add (Id::snapshotClearAll, snapshotClearAll);
    add (Id::snapshotHold, snapshotHold);
    add (Id::performanceQuantization, performanceQuantization);

    add (Id::nextPreset, nextPreset);
    add (Id::previousPreset, previousPreset);

    add (Id::complexity, complexity);
    add (Id::transposeDown, transposePitchDown);
    add (Id::transposeUp, transposePitchUp);

    jassert (n == table.size());
    return table;
}();

