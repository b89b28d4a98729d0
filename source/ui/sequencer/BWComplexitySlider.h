#pragma once

#include <JuceHeader.h>

#include <memory>

class BWManager;

// The complexity slider's look: the lit artwork left of the thumb, the dark right of it.
struct BWComplexitySliderLAF : public juce::LookAndFeel_V4
{
    float trackInsetPercent = 20.0f;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};

// "COMPLEXITY": how busy the next generated pattern is, 0 to 100 %. Moving it stores
// the value quietly (and tells the host in the plug-ins); the control panel sets it
// back from the manager's notifications.
class BWComplexitySlider
    : public juce::Component
    , public juce::Slider::Listener
{
public:
    explicit BWComplexitySlider (BWManager& manager);
    ~BWComplexitySlider() override;

    void resized() override;
    void enablementChanged() override;
    void sliderValueChanged (juce::Slider*) override;

    BWComplexitySliderLAF look;
    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<juce::Label> valueLabel;
    BWManager& manager;

    JUCE_DECLARE_NON_COPYABLE (BWComplexitySlider)
};
