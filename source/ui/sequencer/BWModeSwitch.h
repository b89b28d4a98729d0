#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "model/BWDice.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/zib_Animator.h"

#include <array>
#include <functional>
#include <memory>

// A lane button of the tabs: a squircle under the image.
class BWModeSwitchButton : public BWDrawableButton
{
public:
    BWModeSwitchButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// The five lane tabs (Steps, Density, Pitch, Volume, Pan) under the control bar. A tab
// chooses the lane the sequencer shows; its buttons randomise, reset and lock that lane.
// The chosen tab lights up with a short fade.
class BWModeSwitch
    : public juce::Component
    , public BWManager::Listener
    , public BWDice::Listener
{
public:
    static constexpr int numLanes = 5;

    BWModeSwitch (BWManager& manager, zib::Animator& animator);
    ~BWModeSwitch() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    // BWManager::Listener
    void sequencerModeChanged (BWSequencerMode) override;
    void selectedTrackChanged (uint8_t) override;
    // BWDice::Listener
    void lockChanged (uint8_t trackIndex, BWSequencerMode lane, bool locked) override;

    // Run first on every tab click (the control bar closes its overlays).
    std::function<void (const juce::MouseEvent&)> onModeChange;

    std::array<juce::Component, numLanes> laneEditorAreas;
    std::array<std::unique_ptr<BWModeSwitchButton>, numLanes> laneDiceButtons, laneResetButtons, laneActiveButtons;
    BWManager& manager;
    zib::Animator& animator;
    uint8_t currentLane, previousLane;
    float highlightProgress = 1.0f;
    float tabWidth = 0.0f;

private:
    void selectLane (int lane);
    void showLocksOf (int trackIndex);

    JUCE_DECLARE_NON_COPYABLE (BWModeSwitch)
};
