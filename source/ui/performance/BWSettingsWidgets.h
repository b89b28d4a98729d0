#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWButtons.h"
#include "ui/kit/BWLookAndFeels.h"

#include <functional>

// The small controls the settings overlay and its list rows are built from. None
// touches the model: each reports through a std::function or the usual listener.

// A note value 0..127 shown as a name ("C3"), dragged, typed or stepped by arrows.
class BWSimpleStepper : public juce::Component
{
public:
    BWSimpleStepper();
    ~BWSimpleStepper() override;

    void resized() override;

    // "C3" for 60; empty outside 0..127.
    static juce::String noteText (double value);
    // The value's text colour.
    void setTextColour (juce::Colour);

private:
    BWDiceSliderLAF sliderLook;

public:
    juce::Slider slider;
    BWDrawableButton rightArrow, leftArrow;
    // After an arrow changed the value (the slider itself is set silently).
    std::function<void()> onStep;

    void step (int delta);
};

// A two-sided switch: on highlights the left text, off the right one.
class BWMidiToggle : public juce::Button
{
public:
    BWMidiToggle (const juce::String& leftText, const juce::String& rightText);

    void resized() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::Label leftLabel, rightLabel;
};

// An ON / OFF switch.
class BWActiveToggle : public juce::Button
{
public:
    BWActiveToggle();

    void resized() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::Label onLabel, offLabel;
};

// Tabs at the top whose bar may leave room on its right for a button.
class BWTabComponent : public juce::TabbedComponent
{
public:
    BWTabComponent();

    void resized() override;
    void currentTabChanged (int newIndex, const juce::String& name) override;

    std::function<void (int)> onTabChanged = [] (int) {};
    float tabBarShrinkPercent = 0.0f;
};

// The tabs of the settings overlay: a filled current tab, pictures for the two
// fixed-notes tabs, text for the others.
struct BWMidiDevicesTabsLAF : public juce::LookAndFeel_V4
{
    // The standalone program has five tabs in the same width, the plug-ins four.
    bool standaloneWidths = false;

    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;
};

// The number combos of the list rows: a pill, grey while nothing is chosen ("-").
struct BWMidiMappingComboLAF : public BWScaleComboLAF
{
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
};

// A path with its two top corners rounded (radius r, limited by the size) and
// square bottom corners.
juce::Path topRoundedRectangle (juce::Rectangle<float> area, float radius, bool roundTopRight = true);
