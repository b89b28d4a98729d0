#pragma once

#include "ui/kit/BWButtons.h"

#include <array>
#include <memory>

// The three-way font size switch of the settings panel: "DEFAULT", "+10%" and
// "+20%". A choice is saved at once and every view of the window is laid out
// and painted again, so all fonts are requested at the new size.
class BWFontSizeSelector
    : public juce::Component
    , private juce::Timer
{
public:
    BWFontSizeSelector();
    ~BWFontSizeSelector() override;

    // Click handler of button index 0, 1 or 2.
    void setFontSize (juce::uint8 index);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::array<std::unique_ptr<BWTextButton>, 3> buttons;
    int highlightX = 0;
    int targetX = 0;
    int stepsLeft = 0;
    int stepSize = 0;
    int animationSteps = 10;

private:
    void timerCallback() override;
    int selectedIndex() const;
    int centreOf (int index) const;
};
