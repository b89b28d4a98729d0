#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWUiColours.h"
#include "ui/kit/BWViewRefresh.h"

#include <cstdint>

class BWManager;

// The polling meters of the effects view. Each reads, on a message-thread timer
// shared by the views of its period and without locks, values the audio thread stores once per block; each
// repaints only when what it draws has changed, and does nothing while it does
// not show. They let clicks through to the strip behind them.

// Two thin horizontal bars, one per channel.
class BWStripLevelMeter
    : public juce::Component
    , public BWSharedTimer
{
public:
    BWStripLevelMeter (BWManager&, uint8_t trackIndex);
    ~BWStripLevelMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    juce::Colour barColour { uiColour::buttonOff };
    BWManager& manager;
    const uint8_t trackIndex;
    float topLevel = 0.0f;
    float bottomLevel = 0.0f;

    // The bar ends last painted, in 1/256 pixel.
    int paintedTop = 0, paintedBottom = 0;
    // How many repaints the ticks asked for.
    int repaintCount = 0;

protected:
    // The new peaks of the upper and lower bar; false when there is nothing to read.
    virtual bool readPeaks (float& top, float& bottom) const = 0;

private:
    void barEnds (int& top, int& bottom) const;
};

// The master strip's meter: the master bus, channel 1 above channel 0.
class BWMasterLevelMeter : public BWStripLevelMeter
{
public:
    BWMasterLevelMeter (BWManager& m, uint8_t index = 255) : BWStripLevelMeter (m, index) {}

protected:
    bool readPeaks (float& top, float& bottom) const override;
};

// A track strip's meter: the track's channel 0 above its channel 1.
class BWHorizontalLevelMeter : public BWStripLevelMeter
{
public:
    using BWStripLevelMeter::BWStripLevelMeter;

protected:
    bool readPeaks (float& top, float& bottom) const override;
};

// The compressor page's twelve dots: how much the compressor in `slot` of the
// owner's chain reduces the signal.
class BWMeter
    : public juce::Component
    , public BWSharedTimer
{
public:
    BWMeter (BWManager&, uint8_t owner);
    ~BWMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The first lit dot for a value: dots from it to the last are lit.
    int boundaryIndex (float v) const;
    float opacity() const;

    BWManager& manager;
    const uint8_t owner;
    float value = -75.0f;
    uint8_t slot = 0;
    juce::Colour dotColour { uiColour::fxDeepWell };
    float rangeStart = 0.0f, rangeEnd = 1.0f;
    juce::Path dots;
    // The opacity last painted, so that a solo change repaints.
    float paintedOpacity = 1.0f;
    int repaintCount = 0;
};
