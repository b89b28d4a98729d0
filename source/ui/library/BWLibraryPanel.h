#pragma once

#include "ui/kit/BWPanelPlace.h"

#include <functional>

class BWManager;
class BWPresetList;
class BWTagSelectorPanel;

// The library overlay (presets and packs, samples, sample lanes, search, genre
// filter, save-preset panel). Stands empty until its view is written; see
// BWPanelPlace for how to replace it.
class BWLibraryPanel : public BWPanelPlace
{
public:
    BWLibraryPanel (BWManager&, juce::ColourGradient&, BWTagSelectorPanel&) : BWPanelPlace ("libraryPanel")
    {
        setOpaque (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff343548));
        BWPanelPlace::paint (g);
    }

    // Editor contract.
    juce::Button& getCloseButton() { return closeButton; }
    BWPresetList* getPresetList() { return nullptr; }
    // Shows the current preset (tab 0) or sample (tab 1).
    void revealCurrentItem (int tab) { shownTab = tab; }
    int getShownTab() const noexcept { return shownTab; }
    void setSavePresetPanelVisible (bool visible) { savePresetPanelVisible = visible; }
    bool isSavePresetPanelVisible() const noexcept { return savePresetPanelVisible; }
    // Called by the "Download Factory Soundset" row; the factory panel sets it.
    std::function<void()> onDownloadFactory;

private:
    BWPlaceButton closeButton { "close" };
    int shownTab = 0;
    bool savePresetPanelVisible = false;
};
