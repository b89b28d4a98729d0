#pragma once

#include "library/BWPresetManager.h"
#include "manager/BWManager.h"
#include "ui/kit/BWPanelPlace.h"
#include "ui/library/BWPresetList.h"
#include "ui/library/BWSavePresetPanel.h"

#include <functional>
#include <memory>

class BWTagSelectorPanel;

// The library overlay (presets and packs, samples, sample lanes, search, genre
// filter, save-preset panel). Until its view is written it holds only the preset
// list and the save-preset panel, which the header's preset bar works with; see
// BWPanelPlace for how to replace it.
class BWLibraryPanel : public BWPanelPlace
{
public:
    BWLibraryPanel (BWManager& manager, juce::ColourGradient&, BWTagSelectorPanel& tagSelector)
        : BWPanelPlace ("libraryPanel")
    {
        setOpaque (true);
        presetList = std::make_unique<BWPresetList> (manager, &tagSelector);
        addAndMakeVisible (*presetList);
        savePresetPanel = std::make_unique<BWSavePresetPanel> (manager, presetList.get(), &tagSelector);
        addChildComponent (*savePresetPanel);
        juce::Component::SafePointer<BWLibraryPanel> safeThis (this);
        savePresetPanel->closeButton->onClick = [safeThis, &manager] {
            if (manager.presetManager != nullptr)
                manager.presetManager->previewPreset ({});
            if (safeThis != nullptr)
                safeThis->setSavePresetPanelVisible (false);
        };
        presetList->onPresetLoaded = [safeThis] {
            if (safeThis != nullptr)
                safeThis->closeButton.triggerClick();
        };
        presetList->refresh (false);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff343548));
        BWPanelPlace::paint (g);
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (getWidth() / 50, getHeight() / 50);
        auto listArea = area.removeFromLeft (area.getWidth() * 60 / 100);
        presetList->rowHeightBase = listArea.getHeight();
        presetList->setBounds (listArea);
        presetList->relayoutRows();
        savePresetPanel->setBounds (area.removeFromTop (area.getHeight() / 2).reduced (area.getWidth() / 20, 0));
    }

    // Editor contract.
    juce::Button& getCloseButton() { return closeButton; }
    BWPresetList* getPresetList() { return presetList.get(); }
    BWSavePresetPanel* getSavePresetPanel() { return savePresetPanel.get(); }
    // Shows the current preset (tab 0) or sample (tab 1).
    void revealCurrentItem (int tab)
    {
        shownTab = tab;
        if (tab == 0)
        {
            presetList->refresh (false);
            presetList->selectPresetByName (presetList->presetManager.currentPresetId);
        }
    }
    int getShownTab() const noexcept { return shownTab; }
    void setSavePresetPanelVisible (bool visible)
    {
        if (visible && ! savePresetPanel->isVisible())
        {
            savePresetPanel->setVisible (true);
            savePresetPanel->prefillName();
        }
        else if (! visible)
        {
            savePresetPanel->setVisible (false);
        }
    }
    bool isSavePresetPanelVisible() const noexcept { return savePresetPanel->isVisible(); }
    // Called by the "Download Factory Soundset" row; the factory panel sets it.
    std::function<void()> onDownloadFactory;

private:
    BWPlaceButton closeButton { "close" };
    int shownTab = 0;
    std::unique_ptr<BWPresetList> presetList;
    std::unique_ptr<BWSavePresetPanel> savePresetPanel;
};
