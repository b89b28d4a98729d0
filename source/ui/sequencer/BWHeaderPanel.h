#pragma once

#include "ui/kit/BWPanelPlace.h"

class BWManager;
class BWPresetList;
namespace zib
{
class Animator;
}

// The header bar (undo and redo, MIDI-learn hints, A.I. toggle, transport, preset
// bar). Stands empty until its view is written; see BWPanelPlace for how to replace it.
class BWHeaderPanel : public BWPanelPlace
{
public:
    BWHeaderPanel (BWManager&, BWPresetList*, zib::Animator&, juce::ColourGradient&) : BWPanelPlace ("header") {}

    // Editor contract: the buttons the editor listens to or fades in.
    juce::Button& getInfoButton() { return infoButton; }
    juce::Button& getSettingsButton() { return settingsButton; }
    juce::Button& getMidiLearnButton() { return midiLearnButton; }
    juce::Button& getGenreButton() { return genreButton; }
    juce::Button& getPresetNameButton() { return presetNameButton; }
    juce::Button& getSavePresetButton() { return savePresetButton; }
    juce::Button& getUndoButton() { return undoButton; }
    juce::Button& getRedoButton() { return redoButton; }

private:
    BWPlaceButton infoButton { "info" }, settingsButton { "settings" }, midiLearnButton { "midiLearn" },
        genreButton { "genre" }, presetNameButton { "presetName" }, savePresetButton { "savePreset" },
        undoButton { "undo" }, redoButton { "redo" };
};
