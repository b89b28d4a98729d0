#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "model/BWDice.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWLookAndFeels.h"
#include "ui/kit/BWStepper.h"

#include <array>
#include <cstdint>
#include <memory>

// The value range of each lane, by BWSequencerMode.
inline const std::array<juce::Range<int>, 5> laneValueRanges { juce::Range<int> (0, 32), juce::Range<int> (0, 5),
                                                               juce::Range<int> (0, 127), juce::Range<int> (0, 127),
                                                               juce::Range<int> (-50, 50) };

// The text of a lane's value: hits, note names, pan texts, or the number.
juce::String laneValueText (BWSequencerMode lane, int value);

// A round switch with its label ("ALL STEPS", "CUSTOM RANGE").
class BWStepsActiveButton : public juce::Button
{
public:
    explicit BWStepsActiveButton (const juce::String& label);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    const juce::String label;
};

// ALL STEPS: the current lane's fixed value of the target tracks' dice.
class BWFixedStepsComponent
    : public juce::Component
    , public BWManager::Listener
    , public BWDice::Listener
{
public:
    explicit BWFixedStepsComponent (BWManager&);
    ~BWFixedStepsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool isFixedValueActive (BWSequencerMode lane) const;

    void sequencerModeChanged (BWSequencerMode) override;
    void selectedTrackChanged (uint8_t) override;
    void fixedValueActiveChanged (uint8_t, BWSequencerMode, bool, bool) override;
    void fixedValueStepperChanged (uint8_t, BWSequencerMode, int, bool) override;

    std::unique_ptr<BWStepper> stepper;
    std::unique_ptr<BWStepsActiveButton> toggle;
    uint8_t trackIndex;
    BWManager& manager;

private:
    void refreshToggle();
};

// The two ends of the custom pitch range; each stepper's range ends at the other's value.
class BWFixedPitchRangeStepper : public juce::Component
{
public:
    BWFixedPitchRangeStepper (BWManager&, uint8_t& trackIndex);

    void paint (juce::Graphics&) override;
    void resized() override;
    void setPitchRange (juce::Range<int>);

    std::unique_ptr<BWStepper> lowStepper, highStepper;
    uint8_t& trackIndex;
    BWManager& manager;

private:
    void lowChanged (int);
    void highChanged (int);
};

// CUSTOM RANGE of the Pitch lane.
class BWFixedPitchRangeComponent
    : public juce::Component
    , public BWManager::Listener
    , public BWDice::Listener
{
public:
    explicit BWFixedPitchRangeComponent (BWManager&);
    ~BWFixedPitchRangeComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void selectedTrackChanged (uint8_t) override;
    void fixedPitchRangeActiveChanged (uint8_t, bool, bool) override;
    void fixedPitchRangeStepperChanged (uint8_t, juce::Range<int>, bool) override;

    uint8_t trackIndex;
    std::unique_ptr<BWFixedPitchRangeStepper> rangeStepper;
    std::unique_ptr<BWStepsActiveButton> toggle;
    BWManager& manager;
};

// SCALE, ROOT and SNAP TO SCALE of the Pitch lane.
class BWPitchScaleComponent : public juce::Component
{
public:
    explicit BWPitchScaleComponent (BWManager&);
    ~BWPitchScaleComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Shows the scale name and root of a track (no notification).
    void showTrack (const BWTrack&);

    BWManager& manager;
    std::unique_ptr<BWTextButton> snapButton;
    std::unique_ptr<juce::ComboBox> rootCombo;
    std::unique_ptr<BWTextButton> scaleButton;
    std::unique_ptr<juce::Label> rootLabel, scaleLabel;
    BWScaleComboLAF comboLook;
};

// The shared paint of the three tools.
void paintLaneToolBackground (juce::Graphics&);
