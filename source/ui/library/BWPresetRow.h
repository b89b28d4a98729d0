#pragma once

#include <JuceHeader.h>

#include "foundation/zib_File.h"
#include "library/BWPresetManager.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWUiColours.h"

#include <array>
#include <memory>

namespace zib
{
class SamplePlayer;
}
class BWUserNotifier;

// Plain text buttons drawn as a filled rounded plate (the preset rows' load buttons).
class BWPlainButtonLAF : public juce::LookAndFeel_V4
{
public:
    juce::Colour backgroundOnColour { uiColour::transparent };
    juce::Colour backgroundOffColour { uiColour::transparent };
    juce::Colour textOnColour { uiColour::text };
    juce::Colour textOffColour { uiColour::textSoft };
    int fontHeightPercent = 36;
    int cornerSizePercent = 5;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool highlighted, bool down) override;
};

// The component of one preset row: preview, name (and its editor), edit, erase,
// favourite, smart and open buttons; open, the preset's tags, the two partial
// loads and its eight samples. Rows exist only while on screen; everything they
// show comes from their item and the preset manager.
class BWPresetRow
    : public juce::Component
    , public BWPresetManager::Listener
    , public juce::Timer
{
public:
    class SampleButton : public juce::TextButton
    {
    public:
        explicit SampleButton (zib::SamplePlayer&);
        ~SampleButton() override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        // The name shown: the file name without extension, long ones cut.
        juce::String getShownName() const;

        zib::SamplePlayer& player;
        zib::File file;
        bool isPlaying = false;
        bool isDragging = false;
    };

    explicit BWPresetRow (juce::TreeViewItem& item);
    ~BWPresetRow() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void currentPresetChanged (juce::String id) override;
    void previewPresetChanged (juce::String id) override;
    void presetPreloaded (juce::String id) override;
    void timerCallback() override;

    void togglePreview();
    void startRename();
    void commitRename();
    void toggleFavorite();
    void toggleSmart();
    void toggleOpen();
    void startDrag();
    // What a drag of the selected rows carries: "p" + id each, and its picture.
    juce::var createDragDescription() const;
    juce::Image createDragImage() const;
    void askToErase();
    void openTagSlot (int slot);

    // The preset id this row shows.
    juce::String getId() const;
    // Shows its item's state again: the item and this row were kept through a
    // rebuild of the list, as a new row would show it.
    void showItemState();

    // The name as painted: 32 characters or more are cut to 29 and "..".
    static juce::String shortenName (const juce::String& name);

    std::unique_ptr<BWDrawableButton> playButton;
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<BWDrawableButton> editButton, loveButton, smartButton, openButton, eraseButton;
    std::array<std::unique_ptr<juce::TextButton>, 3> tagButtons;
    std::unique_ptr<juce::TextButton> loadSoundsButton, loadPatternButton;
    std::array<std::unique_ptr<SampleButton>, 8> sampleButtons;

private:
    juce::TreeViewItem& treeItem;
    BWPresetManager& presetManager;
    BWUserNotifier& popupController;
    juce::Point<int> pressPosition, lastPosition;
    bool pressedHere = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWPresetRow)
};
