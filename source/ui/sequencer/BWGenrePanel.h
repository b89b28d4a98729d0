#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWLookAndFeels.h"

#include "library/BWPresetManager.h"

#include <memory>

class BWManager;

// The genre grid's viewport; it knows whether it shows either end of the grid.
class BWViewPort : public juce::Viewport
{
public:
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    bool atTop = true;
    bool atBottom = false;
};

// The "Pick a Style" overlay: one picture button per genre of the preset library, a
// search field and "Reset". Up to three chosen genres steer the A.I. generation; the
// choice lives in the preset manager and the buttons only mirror it. With no presets
// it shows "Library Missing".
class BWGenrePanel
    : public juce::Component
    , public BWPresetManager::Listener
    , public juce::TextEditor::Listener
{
public:
    BWGenrePanel (BWManager& manager, juce::ColourGradient& backgroundGradient);
    ~BWGenrePanel() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // Editor contract: run before the panel slides in.
    void clearSearch();
    void refreshGenreButtons();

    void textEditorTextChanged (juce::TextEditor&) override;

    // BWPresetManager::Listener
    void contentUpdated() override;
    void genreRandomTagToggled (uint8_t genre, bool selected) override;
    void genreRandomTagsCleared() override;

    // Reset: no search, no genre, A.I. off.
    void reset();

    // The genre buttons in grid order (component IDs are the genre numbers).
    juce::Array<juce::Button*> getGenreButtons() const;
    juce::Component& getContent() const;

    struct SearchLAF : public juce::LookAndFeel_V4
    {
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
        juce::CaretComponent* createCaretComponent (juce::Component* owner) override
        {
            return new BWFocusCaret (owner);
        }
    };
    struct ResetLAF : public juce::LookAndFeel_V4
    {
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    };
    struct ViewPortLAF : public juce::LookAndFeel_V4
    {
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                            bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                            bool isMouseDown) override;
    };

    BWManager& manager;
    BWPresetManager& presets;
    SearchLAF searchLook;
    ResetLAF resetLook;
    ViewPortLAF viewportLook;
    std::unique_ptr<juce::TextEditor> searchBox;
    std::unique_ptr<juce::TextButton> resetButton;
    bool hasContent = false;
    std::unique_ptr<BWViewPort> genreViewport;
    juce::ColourGradient localGradient;
    const juce::ColourGradient& backgroundGradient;

private:
    void layOutContent();
    bool listeningToSearch = false;

    JUCE_DECLARE_NON_COPYABLE (BWGenrePanel)
};
