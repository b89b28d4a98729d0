#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWButtons.h"

#include <cstdint>
#include <memory>

class BWManager;

// The combo look of an effect slot.
class BWFxComboBoxLAF : public juce::LookAndFeel_V4
{
public:
    juce::Colour emptyColour;
    juce::Colour filledColour;
    bool drawBackground = true;
    float textLeftPercent = 45.0f;
    float textRightPercent = 45.0f;
    float fontHeightPercent = 32.0f;
    float itemHeightPercent = 115.0f;
    bool drawArrow = true;

    BWFxComboBoxLAF();

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSize() override { return 0; }

    // Where the arrow goes in a combo of this size.
    static juce::Rectangle<float> arrowArea (float width, float height);
};

// One of the two slots of an effect chain as a strip shows it: a combo naming the
// slot's effect, an on/off toggle, and an invisible slot button over the middle of
// the combo that selects the slot on a click and carries a copy of the slot's
// effect onto any slot of the same editor when dragged.
class BWEffectSelector : public juce::Component
{
public:
    class BWDraggableButton
        : public BWTextButton
        , public juce::DragAndDropContainer
        , public juce::DragAndDropTarget
    {
    public:
        explicit BWDraggableButton (BWEffectSelector*);

        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        bool isInterestedInDragSource (const SourceDetails&) override;
        void itemDropped (const SourceDetails&) override;
        void itemDragEnter (const SourceDetails&) override {}
        void itemDragExit (const SourceDetails&) override {}

        // The picture that follows the pointer while the slot is dragged.
        juce::Image createDragImage() const;

        BWEffectSelector& selector;
    };

    BWEffectSelector (BWManager&, uint8_t owner, uint8_t slot);
    ~BWEffectSelector() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // What a drag of this slot says it carries: "Effect <owner>,<slot>" with the
    // owner as a signed byte (the master chain is -1), and after a "|" the instance
    // it comes from, so that another instance's window refuses it.
    juce::String dragDescription() const;
    // The tag of the instance this selector belongs to.
    juce::String instanceTag() const;
    // Copies the slot that a description names onto this one; false when it names
    // nothing that can be copied here.
    bool dropDescription (const juce::String& description);

    BWManager& manager;
    const uint8_t owner;
    const uint8_t slot;
    uint8_t stackPosition;

    std::unique_ptr<BWDraggableButton> slotButton;
    std::unique_ptr<juce::ComboBox> typeComboBox;
    std::unique_ptr<BWFxComboBoxLAF> comboLook;
    std::unique_ptr<BWDrawableButton> activeToggle;
};

// The two slot selectors of one chain, slot 0 above slot 1. Dragging a selector by
// its margin past the middle exchanges the chain's two slots.
class BWAnimatedStack
    : public juce::Component
    , public juce::Timer
{
public:
    BWAnimatedStack (BWManager&, uint8_t owner);
    ~BWAnimatedStack() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

    struct Animation
    {
        int currentY = 0, targetY = 0, stepsLeft = 0, stepSize = 0, stepCount = 10;
    };

    BWManager& manager;
    const uint8_t owner;
    std::unique_ptr<BWEffectSelector> selectors[2];
    BWEffectSelector* draggedSelector = nullptr;
    int grabOffset = 0;
    int pressY = 0;
    int selectorX = 0, selectorWidth = 0, selectorHeight = 0;
    int positionY[2] {};
    Animation animations[2];

private:
    void updatePositions (BWEffectSelector& dragged, int top);
    void placeAtRest (int index);
    int indexOf (const BWEffectSelector* s) const { return s == selectors[1].get() ? 1 : 0; }
};
