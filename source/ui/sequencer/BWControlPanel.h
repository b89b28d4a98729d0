#pragma once

#include "ui/kit/BWPanelPlace.h"

class BWManager;
namespace zib
{
class Animator;
}

// The top control bar (dice modes, generation selection, complexity, lane tabs,
// infinity, performance and playback). Stands empty until its view is written;
// see BWPanelPlace for how to replace it.
class BWControlPanel : public BWPanelPlace
{
public:
    BWControlPanel (BWManager&, zib::Animator&, juce::ColourGradient&) : BWPanelPlace ("controlPanel")
    {
        exportButton.setClickingTogglesState (false);
    }

    // Editor contract.
    juce::Button& getExportButton() { return exportButton; }
    juce::Button& getEffectsButton() { return effectsButton; }
    juce::Button& getMixerButton() { return mixerButton; }
    // Tops of the middle and bottom bands, in this panel's coordinates.
    int getMiddleBandTop() const { return getHeight() * 30 / 100; }
    int getBottomBandTop() const { return getHeight() * 74 / 100; }

private:
    BWPlaceButton exportButton { "export" }, effectsButton { "effects" }, mixerButton { "mixer" };
};
