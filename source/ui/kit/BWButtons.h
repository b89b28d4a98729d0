#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

#include "ui/kit/BWUiColours.h"

// Fills the drawable's outline, fitted into the area by the placement, in one colour.
void fillDrawableOutline (juce::Graphics&, const juce::Drawable&, juce::Rectangle<float> area, juce::Colour,
                          juce::RectanglePlacement);

// Calls onLongPress once when a press lasts longPressMs.
class BWLongPressHandler : public juce::Timer
{
public:
    BWLongPressHandler (std::function<void()>& callback, int& delayMs) : onLongPress (&callback), longPressMs (&delayMs)
    {
    }

    void start() { startTimer (juce::jmax (1, *longPressMs)); }
    void timerCallback() override;

private:
    std::function<void()>* onLongPress;
    int* longPressMs;
};

// What the kit's two button classes share: the painted shape behind them, the
// mouse hooks and the long press. Panels set the members right after construction.
class BWButton
{
public:
    explicit BWButton (juce::Colour background) : backgroundColour (background) {}
    ~BWButton();

    bool drawShape = false;
    bool squareShape = false;
    bool drawBorder = false;
    bool useSquircle = false;
    float marginXPercent = 0.0f;
    float marginYPercent = 0.0f;
    float onInsetPercent = 0.0f;
    float cornerSizePercent = 8.0f;
    float innerCornerSizePercent = 10.0f;
    float borderPercent = 3.0f;
    int trimTop = 0, trimLeft = 0, trimRight = 0, trimBottom = 0;
    bool roundTopLeft = true, roundTopRight = true, roundBottomLeft = true, roundBottomRight = true;
    juce::Colour backgroundColour;
    juce::Colour backgroundDownColour { uiColour::transparent };
    juce::Colour backgroundOnColour { uiColour::transparent };
    juce::Colour offColour { uiColour::buttonOff };
    juce::Colour onColour { uiColour::buttonOn };
    juce::Colour disabledColour { uiColour::transparent };
    juce::Colour downColour { uiColour::transparent };
    juce::Colour borderColour { uiColour::buttonBorder };
    std::function<void (const juce::MouseEvent&)> onMouseDown, onMouseDrag, onMouseUp, onMouseDoubleClick;
    std::function<void()> onLongPress;
    bool drawOnGlow = false;
    int longPressMs = 500;
    std::unique_ptr<BWLongPressHandler> longPressHandler;
    bool longPressEnabled = false;

    // Other names the views use for the same settings.
    bool& backgroundEnabled = drawShape;
    bool& squircleShape = useSquircle;

    void setLongPressEnabled();
    void paintBackground (juce::Button&, juce::Graphics&, bool drawAsDown);

protected:
    // The hooks and the long-press timer before the toolkit's own handling;
    // false when a hook deleted the button.
    bool beforeMouseDown (juce::Component& self, const juce::MouseEvent&);
    bool beforeMouseDrag (juce::Component& self, const juce::MouseEvent&);
    bool beforeMouseUp (juce::Component& self, const juce::MouseEvent&);
    void handleMouseDoubleClick (const juce::MouseEvent&);

    JUCE_DECLARE_NON_COPYABLE (BWButton)
};

// Gives an image button the embedded images "normal" and "other": other is its
// toggled-on image when otherIsOn, else its pressed image.
void setImagesByName (juce::DrawableButton&, const juce::String& normal, const juce::String& other, bool otherIsOn);

class BWTextButton
    : public juce::TextButton
    , public BWButton
{
public:
    explicit BWTextButton (juce::Colour background = uiColour::transparent);

    float fontHeightPercent = 32.0f;
    juce::String onText;
    juce::Colour textColour { uiColour::textDim };
    juce::Colour textOnColour { uiColour::accent };
    juce::Colour textDisabledColour { uiColour::buttonTextDisabled };
    bool multiLine = false;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // The text shown now: onText while on (when set), else the button text.
    juce::String getShownText() const;
    // The font the text is drawn in at the current height.
    juce::Font getTextFont() const;
};

class BWDrawableButton
    : public juce::DrawableButton
    , public BWButton
{
public:
    explicit BWDrawableButton (juce::Colour background = uiColour::transparent, const juce::String& name = {});

    float imageMarginPercent = 30.0f;
    float imageOffsetXPercent = 0.0f;
    float imageOffsetYPercent = 0.0f;
    float captionOuterMarginPercent = 0.0f;
    float imageAreaPercent = 30.0f;
    float captionHeightPercent = 35.0f;
    bool imageOnRight = false;
    juce::Colour captionColour { uiColour::textDim };
    juce::Colour captionOnColour { uiColour::accent };
    juce::Colour captionHighlightColour { uiColour::transparent };
    int imagePlacement = juce::Justification::centred;
    int captionJustification = juce::Justification::centred;
    juce::String caption;

    // Other names the views use for the same settings.
    float& imageInsetPercent = imageMarginPercent;
    bool& captionLeftOfImage = imageOnRight;
    float& captionImageMarginPercent = imageAreaPercent;

    void setCaption (const juce::String&);
    juce::Rectangle<float> getImageBounds() const override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // Where the caption is drawn.
    juce::Rectangle<float> getCaptionBounds() const;
};

// A kit image button without background, with its images by name and its image margin.
std::unique_ptr<BWDrawableButton> makeImageButton (const juce::String& normal, const juce::String& other,
                                                   bool otherIsOn, float imageMarginPercent);
