#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWUiColours.h"

// The sliders of the effect parameter pages: a horizontal slider that carries its
// own title and a unit for its value text, and the two looks that draw it.

// Which value text a slider shows (property "unitType").
enum BWSliderUnit : int
{
    BWSliderUnit_Percent = 0,
    BWSliderUnit_Milliseconds = 1,
    BWSliderUnit_SecondsAsMilliseconds = 2,
    BWSliderUnit_Decibels = 3,
    BWSliderUnit_Hertz = 4,
    BWSliderUnit_Rate = 5,
    BWSliderUnit_Integer = 6,
    BWSliderUnit_None = 7,
    BWSliderUnit_SyncDivision = 8,
    BWSliderUnit_Ratio = 9,
};

class BWSlider : public juce::Slider
{
public:
    // horizontal: the linear-horizontal style (a thumb), else the linear bar. index is
    // the owning track (0..7), negative for none (the master page).
    BWSlider (const juce::String& title, int index, bool horizontal);

    void setUnitType (int unit);
    int getUnitType() const;

    // A right button never moves the value nor starts or ends a drag.
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
};

// Bar filling from the left end of the track up to the value.
class BWHorizontalSliderLAF : public juce::LookAndFeel_V4
{
public:
    float trackTopPercent = 47.3f;
    float fontHeightPercent = 18.8f;
    juce::Colour textColour { uiColour::text };
    juce::Colour trackColour { uiColour::fxDeepWell };
    float textTopPercent = 16.14f;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    // The value text of a slider in this look.
    virtual juce::String valueText (const juce::Slider&) const;
    // The track rectangle of a slider of this size.
    virtual juce::Rectangle<float> trackBounds (float width, float height) const;

protected:
    void drawTitleAndTrack (juce::Graphics&, juce::Slider&, juce::Rectangle<float> track, float valueBoxWidthPercent);
};

// A short thumb over an unfilled track.
class BWHorizontalWithCentredThumbSliderLAF : public BWHorizontalSliderLAF
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::String valueText (const juce::Slider&) const override;
    juce::Rectangle<float> trackBounds (float width, float height) const override;
    // Where the thumb is drawn for a value at sliderPos.
    juce::Rectangle<float> thumbBounds (const juce::Slider&, float sliderPos) const;
};

// The value text of a unit in the plain look (centred: in the centred-thumb look).
juce::String effectSliderValueText (int unit, double value, double minimum, double maximum, bool centredLook);
