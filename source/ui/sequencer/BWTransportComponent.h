#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "model/BWPlayhead.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWLookAndFeels.h"
#include "ui/sequencer/BWControlPanelLooks.h"

#include <memory>

// The tempo field: drags move in whole BPM, values set elsewhere stay as they are.
class BWTransportSlider : public juce::Slider
{
public:
    double snapValue (double attempted, DragMode mode) override
    {
        return mode != notDragging ? (double) juce::roundToInt (attempted) : attempted;
    }
};

// Play/stop, tempo and (in the plug-ins) SYNC, in the header. It mirrors the
// playhead through its notifications, whatever changed it.
class BWTransportComponent
    : public juce::Component
    , public BWPlayhead::Listener
    , public juce::Slider::Listener
    , private juce::KeyListener
{
public:
    explicit BWTransportComponent (BWManager& manager);
    ~BWTransportComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    void playClicked();

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void syncToHostChanged (bool synced) override;
    void playingChanged (bool playing) override;
    void tempoChanged (double bpm) override;

    // In a plug-in with SYNC on, the host drives the transport.
    bool followsHost() const;
    // Whether the space bar plays and stops now.
    bool spaceBarActive() const noexcept { return spaceBarPlays; }

    BWManager& manager;
    BWSequencerModeLAF modeLook;
    BWDiceSliderLAF sliderLook;
    std::unique_ptr<juce::TextButton> syncButton;
    std::unique_ptr<BWTransportSlider> tempoSlider;
    std::unique_ptr<BWDrawableButton> playButton;

private:
    // The space bar anywhere in the window: the window's top component hands it here
    // unless a focused field took it first.
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void applySyncState (bool synced);
    const bool plugin;
    bool spaceBarPlays = false;
    juce::Component::SafePointer<juce::Component> keyWindow;

    JUCE_DECLARE_NON_COPYABLE (BWTransportComponent)
};
