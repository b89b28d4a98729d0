#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWButtons.h"
#include "ui/library/BWSearchBox.h"

#include <array>
#include <memory>

class BWManager;
class BWPresetList;
class BWPresetManager;
class BWTagSelectorPanel;
class BWUserNotifier;

// "Save New Preset": a name with a dice for a random one, three genre tags and
// SAVE. Refuses factory names, asks before overwriting a user preset and closes
// through its close button after a save (the owner handles that click).
class BWSavePresetPanel : public juce::Component
{
public:
    BWSavePresetPanel (BWManager&, BWPresetList*, BWTagSelectorPanel*);
    ~BWSavePresetPanel() override;

    // Fills the name and the tags from the current preset; called on every showing.
    void prefillName();
    // The name field takes the keyboard focus with its whole text selected (a
    // panel that was filled while hidden, once it shows).
    void takeNameFocus();
    void savePreset();
    void updateTagCombos();

    void paint (juce::Graphics&) override;
    void resized() override;

    BWPresetTagComboLAF comboLookAndFeel;
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::array<std::unique_ptr<juce::TextButton>, 3> tagButtons;
    std::array<uint8_t, 3> tags {};
    std::unique_ptr<BWTextButton> saveButton;
    std::unique_ptr<BWDrawableButton> closeButton;
    std::unique_ptr<BWDrawableButton> diceButton;
    juce::Rectangle<int> nameField;

private:
    void openTagSlot (int slot);

    BWPresetManager& presetManager;
    BWPresetList* presetList;
    BWUserNotifier& popupController;
    BWTagSelectorPanel* tagSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWSavePresetPanel)
};
