#pragma once

#include <JuceHeader.h>

#include "library/BWPresetManager.h"
#include "manager/BWManager.h"
#include "model/BWPlayhead.h"
#include "model/BWTrack.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/zib_Animator.h"
#include "ui/sequencer/BWComplexitySlider.h"
#include "ui/sequencer/BWControlPanelLooks.h"
#include "ui/sequencer/BWInfinityComponent.h"
#include "ui/sequencer/BWModeSwitch.h"

#include <memory>

// The control bar between the header and the sequencer: the global dice and its
// modes, INSTANT, what a generation replaces, complexity, step locks, infinity,
// the lane tabs, playback or performance, and the mixer, effects and EXPORT
// toggles. It keeps no state: buttons write the model, and the model's
// notifications set the buttons back (so MIDI learn, automation, undo and loads show).
class BWControlPanel
    : public juce::Component
    , public juce::DragAndDropContainer
    , public BWManager::Listener
    , public juce::Button::Listener
    , public BWTrack::Listener
    , public BWPlayhead::Listener
    , public BWPresetManager::Listener
{
public:
    BWControlPanel (BWManager& manager, zib::Animator& animator, juce::ColourGradient& backgroundGradient);
    ~BWControlPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // juce::Button::Listener (the global dice, INSTANT, reset all and the mixer).
    void buttonClicked (juce::Button*) override;
    // INSTANT holds a temporary pattern from its press to its release.
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // BWManager::Listener
    void generationSelectionChanged (BWGenerationSelection) override;
    void selectedTrackChanged (uint8_t) override;
    void diceModeChanged (BWDiceMode) override;
    void globalComplexityPercentageChanged (uint8_t) override;
    // BWTrack::Listener
    void lockStepsModeChanged (uint8_t, bool) override;
    void temporarilyRandomChanged (uint8_t trackNumber, bool on) override;
    // BWPlayhead::Listener
    void performanceModeChanged (bool) override;
    // BWPresetManager::Listener: SMART looks dim while no preset is marked Smart.
    void smartPresetsUpdated() override;
    void contentUpdated() override { smartPresetsUpdated(); }
    void showDiceTarget (uint8_t selectedTrack);

    // Editor contract.
    juce::Button& getExportButton() { return *exportButton; }
    juce::Button& getEffectsButton() { return *effectsButton; }
    juce::Button& getMixerButton() { return *mixerButton; }
    // Tops of the middle and bottom rows, in this panel's coordinates.
    int getMiddleBandTop() const { return middleArea.getY(); }
    int getBottomBandTop() const { return bottomArea.getY(); }

    BWManager& manager;
    BWControlsManager* controlsManager;
    zib::Animator& animator;
    BWDiceButtonLAF diceLook;

    std::unique_ptr<BWShadow> globalDiceShadow;
    std::unique_ptr<BWDrawableButton> globalDiceButton;
    std::unique_ptr<BWControlPanelButton> remixButton, randomButton, smartButton, instantButton;
    std::unique_ptr<BWDrawableButton> performanceButton, playbackButton, resetAllDiceButton;
    std::unique_ptr<BWModeSwitch> modeSwitch;
    std::unique_ptr<BWControlPanelButton> mixerButton, effectsButton, exportButton;
    std::unique_ptr<BWControlPanelButton> allButton, patternButton, soundsButton;
    std::unique_ptr<BWComplexitySlider> complexitySlider;
    std::unique_ptr<BWTextButton> resetLocksButton;
    std::unique_ptr<BWDrawableButton> lockStepsButton;
    std::unique_ptr<BWInfinityComponent> infinityComponent;

    juce::Rectangle<int> topArea, middleArea, bottomArea;
    juce::ColourGradient& backgroundGradient;

private:
    void build();
    void showInstantPressed (bool pressed);
    void setModesFromModel();
    void changePerformanceMode (bool on);

    JUCE_DECLARE_NON_COPYABLE (BWControlPanel)
};
