#pragma once

#include <JuceHeader.h>

#include "manager/BWMidiLearnManager.h"

#include <array>
#include <memory>

class BWManager;
class BWEditor;

// One translucent box over a learnable control: a click makes its command the
// learn target; it shows the learned number and a button that removes it.
class BWMidiMappingBox : public juce::Button
{
public:
    explicit BWMidiMappingBox (juce::Component* control);

    void resized() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    // The caption: the controller number, or the key as a note name ("C3").
    void setNumber (uint8_t number);
    static juce::String captionFor (uint8_t number, bool controller);
    // Caption and remove button show exactly while the command has a number.
    void setAssigned (bool);

    juce::DrawableButton removeButton { "midiBoxRemoveButton", juce::DrawableButton::ImageOnButtonBackground };
    juce::Label caption;
    juce::Component* control = nullptr;
    uint8_t number = 255;
    float removeButtonSize = 15.0f;
    bool assigned = false;
    bool useCC = true;
};

// MIDI-learn mode of the editor: lies over the panels below the header with one
// box per learnable command, in the command table's order. The controls are
// found once, by their component IDs, in the part of the editor that the table's
// panel column names, and a box shows while that part is in view.
class BWMidiMappingPanel
    : public juce::Button
    , public BWMidiLearnManager::Listener
{
public:
    static constexpr int radioGroup = 479;

    BWMidiMappingPanel (BWManager&, BWEditor&);
    ~BWMidiMappingPanel() override;

    void resized() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    void learnModeChanged (bool active) override;
    void mappingAssigned (uint8_t number, uint8_t target) override;
    void mappingRemoved (uint8_t target) override;

    void updateBoxVisibility();
    void onBoxClicked (int index);
    void onRemoveClicked (int index);
    void onCancel();

    // The control a command's box covers in the editor, or null.
    static juce::Component* findControl (BWEditor&, int index);

    BWMidiMappingBox& getBox (int index) { return *boxes[(size_t) index]; }

    BWManager& manager;
    BWEditor& editor;
    BWMidiLearnManager& learn;

private:
    std::array<std::unique_ptr<BWMidiMappingBox>, numMidiCommands> boxes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWMidiMappingPanel)
};
