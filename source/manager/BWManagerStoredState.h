#pragma once

#include "manager/BWManager.h"
#include "sound/BWAudioProcessorGraph.h"

#include <memory>

// The instance's own values of its element; the tracks, the performance options, the
// snapshots, the genre choice and the MIDI settings are elements of their own.
struct BWManager::StoredState
{
    // Groups of fields written and read under the same condition.
    static constexpr uint8_t chainGroup = 1; // written always, read with the kit
    static constexpr uint8_t performanceGroup = 2; // written always, read with the host values
    static constexpr uint8_t kitGroup = 4; // written always, read with the kit
    static constexpr uint8_t pluginKitGroup = 8; // a plug-in's host state only, read with the kit
    static constexpr uint8_t pluginHostGroup = 16; // a plug-in's host state only
    static constexpr uint8_t ownTempoGroup = 32; // host state, while not following the host's tempo
    static constexpr uint8_t hostGroup = 64; // host state
    static constexpr uint8_t identityGroup = 128; // written always; the version is read on its own

    juce::String masterEffects;
    bool performanceMode = true;
    float masterVolume = 0.9f;
    uint8_t complexity = 40;
    bool lockMidiOutNotes = false;
    bool isSync = true;
    double tempo = 120.0;
    // Editor sizes from a state that no screen could show are taken as unset.
    int32_t editorHeight = 768, editorWidth = 1024;
    uint8_t selectedTrack = 0;
    BWSequencerMode sequencerMode = BWSequencerMode_Steps;
    bool aiActive = false;
    juce::String loadedPreset;
    BWDiceMode diceMode = BWDiceMode_Random;
    BWGenerationSelection generationSelection = BWGenerationSelection_All;
    bool fxPanelVisible = false;
    juce::String plugin { "Tamborix 4" };
    uint8_t stateVersion = BWManager::stateVersion;
    int32_t pluginVersion = BWManager::pluginVersion;

    // The master chain built from masterEffects before the load takes the audio
    // callback lock; after the apply it holds the effects that left.
    std::shared_ptr<BWAudioProcessorGraph::PreparedLoad> preparedMaster;
};
