#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWUiColours.h"

// The general-purpose looks of the interface. Sizes are proportions of the drawn
// widget, so the interface scales with the window; text uses the embedded fonts.

// A text caret that blinks only while its field has the keyboard focus: the
// toolkit's own runs its blink timer in every text field, focused or not, for as
// long as the field exists. It shows and hides as the toolkit's does.
class BWFocusCaret : public juce::CaretComponent
{
public:
    explicit BWFocusCaret (juce::Component* keyFocusOwner);

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;
    bool isBlinking() const { return blink.isTimerRunning(); }

private:
    bool fieldFocused() const;
    bool shown() const;
    void blinkStep();

    struct Blink : juce::Timer
    {
        explicit Blink (BWFocusCaret& c) : caret (c) {}
        void timerCallback() override { caret.blinkStep(); }
        BWFocusCaret& caret;
    };

    juce::Component* field;
    Blink blink { *this };
};

// The editor's look: dark text fields, the title bar, the corner resizer and tooltips.
struct BWDefaultLAF : public juce::LookAndFeel_V4
{
    BWDefaultLAF();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The tooltip text laid out as both tooltip functions use it.
    static juce::TextLayout layoutTooltip (const juce::String& text);
};

// Combo boxes of the settings panel and the performance lists.
struct BWComboBoxLAF : public juce::LookAndFeel_V4
{
    juce::Colour comboBackgroundColour { uiColour::comboBackground };
    juce::Colour popupBackgroundColour { uiColour::comboMenu };
    bool drawComboBackground = true;
    int textLeftPercent = 35;
    int textRightPercent = 75;
    int textHeightPercent = 33;
    int itemHeightPercent = 115;
    bool drawArrow = true;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options&) override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSize() override { return 0; }

    // Where the arrow drawable goes in a combo of this size.
    static juce::Rectangle<float> getArrowArea (float width, float height);
};

// Pill-shaped combo boxes with their own popup menu (scales, rates, MIDI mappings).
struct BWScaleComboLAF : public juce::LookAndFeel_V4
{
    BWScaleComboLAF();

    juce::DropShadow popupShadow { uiColour::menuShadow, 3, { 3, 3 } };
    juce::DropShadower popupShadower { popupShadow };
    juce::Colour comboColour { uiColour::pillCombo };
    juce::Colour popupFillColour { uiColour::menuFill };
    juce::Colour popupBorderColour { uiColour::menuBorder };
    juce::Colour itemTickedColour { uiColour::menuTicked };
    juce::Colour itemTextColour { uiColour::menuText };
    juce::Colour itemTickedTextColour { uiColour::menuTickedText };
    int textHeightPercent = 37;
    float popupWidthPercent = 175.0f;
    float popupOverlapPercent = 54.0f;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void preparePopupMenuWindow (juce::Component&) override;
    int getPopupMenuBorderSize() override { return 0; }

    // An item's plate colour: ticked items lighter, highlighted ones brightened 5 %.
    juce::Colour getItemColour (bool ticked, bool highlighted) const;
};

// Value steppers: only a background shape; the text box shows the value.
struct BWDiceSliderLAF : public juce::LookAndFeel_V4
{
    float labelFontPercent = 36.0f;
    bool drawPill = false;
    bool drawSquircle = false;
    juce::Colour valueTextColour { uiColour::text };
    juce::Colour trackColour { uiColour::sliderTrack };

    class DiceSliderTextBox : public juce::Label
    {
    public:
        juce::TextEditor* createEditorComponent() override;
        void resized() override;
    };

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::BorderSize<int> getLabelBorderSize (juce::Label&) override { return { 1, 2, 1, 2 }; }
};

// Plain pill text buttons of the settings and export panels.
struct BWExtraPanelButtonLAF : public juce::LookAndFeel_V4
{
    float pillCornerPercent = 50.0f;
    juce::Colour buttonColour { uiColour::panelButton };
    juce::Colour buttonOnColour { uiColour::panelButton };
    juce::Colour labelOffColour { uiColour::text };
    juce::Colour labelOnColour { uiColour::accent };
    float labelHeightPercent = 30.0f;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};
