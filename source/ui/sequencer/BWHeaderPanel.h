#pragma once

#include <JuceHeader.h>

#include "library/BWPresetManager.h"
#include "manager/BWManager.h"
#include "manager/BWMidiLearnManager.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWUiColours.h"
#include "ui/sequencer/BWPresetController.h"

#include <memory>

class BWPresetList;
namespace zib
{
class Animator;
}

// The strip across the top of the editor: logo, transport, the A.I. toggle with
// the genre-panel arrow, the preset bar, undo and redo (also Ctrl+Z and
// Ctrl+Shift+Z anywhere in the window), and the settings, MIDI-learn and info
// buttons; a fading hint while MIDI learn runs and a warning while MIDI outputs
// are locked. The editor opens the overlays; the header itself undoes and redoes.
class BWHeaderPanel
    : public juce::Component
    , public juce::Button::Listener
    , public BWMidiLearnManager::Listener
    , public BWPresetManager::Listener
    , public BWManager::Listener
{
public:
    // The arrow that opens the genre panel; it flips while the panel shows.
    class GenreMenuButton
        : public juce::TextButton
        , public juce::Timer
    {
    public:
        GenreMenuButton();
        void buttonStateChanged() override;
        void timerCallback() override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        juce::LinearSmoothedValue<float> arrowScale;

    private:
        void followToggle();
    };

    // The A.I. toggle and the genre arrow on one plate.
    class GenreComponent : public juce::Component
    {
    public:
        explicit GenreComponent (BWManager*);
        void resized() override;
        void paint (juce::Graphics&) override;

        GenreMenuButton genreMenuButton;
        BWDrawableButton aiButton { uiColour::transparent };
    };

    // A drawable fitted into the component, with a tooltip.
    class DrawableComponent
        : public juce::Component
        , public juce::SettableTooltipClient
    {
    public:
        void resized() override;
        void paint (juce::Graphics&) override;
        std::unique_ptr<juce::Drawable> drawable;
    };

    struct InfoLabelLAF : public juce::LookAndFeel_V4
    {
        void drawLabel (juce::Graphics&, juce::Label&) override;
    };

    BWHeaderPanel (BWManager&, BWPresetList*, zib::Animator&, juce::ColourGradient&);
    ~BWHeaderPanel() override;

    void buttonClicked (juce::Button*) override;
    void assignStateChanged (MidiLearnAssignedState) override;
    void fadeHintLabel();
    void aiActiveChanged (bool active) override;
    void lockMidiOutputNotesChanged (bool locked) override;
    void genreRandomTagsCleared() override;
    void genreRandomTagToggled (uint8_t genre, bool selected) override;
    // Ctrl+Z undoes and Ctrl+Shift+Z redoes; true when the key was one of them.
    bool handleUndoKey (const juce::KeyPress&);
    void parentHierarchyChanged() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Editor contract: the buttons the editor listens to or fades in.
    juce::Button& getInfoButton() { return infoButton; }
    juce::Button& getSettingsButton() { return settingsButton; }
    juce::Button& getMidiLearnButton() { return midiLearnButton; }
    juce::Button& getGenreButton() { return genreComponent->genreMenuButton; }
    juce::Button& getPresetNameButton() { return *presetController->presetButton; }
    juce::Button& getSavePresetButton() { return *presetController->savePresetButton; }
    juce::Button& getUndoButton() { return undoButton; }
    juce::Button& getRedoButton() { return redoButton; }

    // Where the transport goes (its view is written elsewhere and placed here).
    juce::Rectangle<int> getTransportArea() const noexcept { return transportArea; }

    BWManager& manager;
    const juce::ColourGradient& backgroundGradient;
    BWDrawableButton settingsButton { uiColour::transparent };
    BWDrawableButton midiLearnButton { uiColour::transparent };
    BWDrawableButton infoButton { uiColour::transparent };
    BWDrawableButton undoButton { uiColour::transparent };
    BWDrawableButton redoButton { uiColour::transparent };
    juce::DrawableButton logoButton { "logo", juce::DrawableButton::ImageFitted };
    std::unique_ptr<BWPresetController> presetController;
    std::unique_ptr<GenreComponent> genreComponent;
    std::unique_ptr<juce::Component> transportComponent;
    juce::Label hintLabel;
    DrawableComponent lockMidiWarning;
    InfoLabelLAF infoLook;

private:
    void aiClicked();

    // Keys that reach the window (the header listens on its top-level component).
    struct UndoKeys : public juce::KeyListener
    {
        explicit UndoKeys (BWHeaderPanel& h) : header (h) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return header.handleUndoKey (key); }
        BWHeaderPanel& header;
    };

    juce::Rectangle<int> transportArea;
    UndoKeys undoKeys { *this };
    juce::Component::SafePointer<juce::Component> keyWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWHeaderPanel)
};
