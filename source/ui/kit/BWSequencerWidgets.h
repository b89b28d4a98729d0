#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWLookAndFeels.h"
#include "ui/kit/BWUiColours.h"
#include "ui/kit/BWViewRefresh.h"
#include "ui/kit/BWStepper.h"

#include <cstdint>
#include <memory>

class BWManager;
class BWTrack;

// A caption beside a stepper: the sequencer panel's Delay and Swing.
class BWSequencerSlider : public juce::Component
{
public:
    BWSequencerSlider (BWManager& manager, const juce::String& caption, const juce::Range<int>& range);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<BWStepper> stepper;
    std::unique_ptr<juce::Label> label;
};

// The Delay value of a track in percent of the longest delay, truncated.
double delayToPercent (const BWTrack& track);

// The level meter of a track row (and of the mixer strips and the master): two
// bars that move half way to the peaks the audio thread stored, every 20 ms. It
// repaints only when the bars it draws change, and sleeps, empty or hidden, while
// the audio rests, so a silent meter costs nothing.
class BWVolumeMeterView
    : public juce::Component
    , public BWSharedTimer
{
public:
    // What paint draws: the two bar heights in sub-pixel steps and the colour.
    struct Picture
    {
        int left = 0, right = 0;
        juce::uint32 colour = 0;
        bool operator== (const Picture&) const = default;
    };

    static constexpr uint8_t masterChannel = 9;

    BWVolumeMeterView (BWManager& manager, uint8_t channel, bool narrow);
    ~BWVolumeMeterView() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;
    // The picture of the current levels at the current size.
    Picture currentPicture() const;

    BWManager& manager;
    const uint8_t channel;
    const bool isMaster;
    const bool narrow;
    float leftBarLevel = 0.0f;
    float rightBarLevel = 0.0f;

private:
    juce::Colour barColour() const;
    // The bar heights paint draws for the levels.
    std::pair<float, float> barHeights() const;

    BWDrawnPicture<Picture> drawn;
};

// A filler that paints one colour.
class EmptyComponent : public juce::Component
{
public:
    explicit EmptyComponent (juce::Colour c) : colour (c) {}
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

// The arrows of the shift tool: only the arrow, no background.
struct BWShiftButtonLAF : public juce::LookAndFeel_V4
{
    explicit BWShiftButtonLAF (bool isLeft) : left (isLeft) {}
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    const bool left;
};

// The "S" and "M" buttons of the rows.
struct BWSoloMuteButtonLAF : public juce::LookAndFeel_V4
{
    explicit BWSoloMuteButtonLAF (bool isSolo) : solo (isSolo) {}
    juce::Colour stateColour() const { return solo ? uiColour::soloState : uiColour::muteState; }
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    const bool solo;
};

// The quantization combo: "RATE" and a pill with the note division.
struct BWRateComboLAF : public BWScaleComboLAF
{
    BWRateComboLAF();
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
};
