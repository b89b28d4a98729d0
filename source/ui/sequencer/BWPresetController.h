#pragma once

#include <JuceHeader.h>

#include "library/BWPresetManager.h"
#include "ui/kit/BWButtons.h"

#include <memory>

class BWManager;
class BWPresetList;

// The preset bar of the header: the current preset's name, previous and next,
// favourite and smart marks, the library menu and save.
class BWPresetController
    : public juce::Component
    , public BWPresetManager::Listener
{
public:
    // The current preset's name; clicking toggles it (the editor opens the library).
    class PresetButton
        : public juce::TextButton
        , public BWPresetManager::Listener
    {
    public:
        explicit PresetButton (BWPresetManager&);
        ~PresetButton() override;

        void currentPresetChanged (juce::String id) override;
        void previewPresetChanged (juce::String) override { repaint(); }
        void showPresetName (const juce::String& id);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        // 22 code points or more: the first 20 and "..".
        static juce::String shortenName (const juce::String& name);

    private:
        BWPresetManager& presetManager;
    };

    BWPresetController (BWManager&, BWPresetList*);
    ~BWPresetController() override;

    void currentPresetChanged (juce::String id) override;
    void previewPresetChanged (juce::String id) override;
    void favoritePresetsUpdated() override;
    void smartPresetsUpdated() override;
    void refreshFlags();

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<BWDrawableButton> previousButton;
    std::unique_ptr<PresetButton> presetButton;
    std::unique_ptr<BWDrawableButton> nextButton, favoriteButton, smartPresetButton, menuButton, savePresetButton;

private:
    void step (int delta);

    BWManager& manager;
    BWPresetManager& presetManager;
    BWPresetList* presetList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWPresetController)
};
