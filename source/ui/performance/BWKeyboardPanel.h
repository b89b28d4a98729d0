#pragma once

#include <JuceHeader.h>

#include "manager/BWPerformanceFlags.h"
#include "manager/BWPerformanceManager.h"
#include "ui/performance/BWPerformanceKeyboard.h"

#include <array>
#include <memory>

class BWManager;
namespace zib
{
class Animator;
}

// The look of the keyboard panel's ten small buttons.
struct BWPerfKeyboardButtonLAF : public juce::LookAndFeel_V4
{
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

// The performance strip: the keyboard over the whole panel and ten buttons in its
// caption band (hold of the cue and solo keys; generate, move, lock, clear, clear
// all, hold, quantise and retrigger of the snapshots). The buttons call the
// performance engine's setters and the snapshot operations; their states follow the
// engine's notices, so changes from MIDI learn, loads and undo show too.
class BWKeyboardPanel
    : public juce::Component
    , public BWProcessorListener
    , public BWPerformanceManager::Listener
{
public:
    // The buttons in the order they are built.
    enum ButtonIndex
    {
        holdCueButton = 0,
        holdSoloButton,
        generateButton,
        moveButton,
        lockButton,
        clearButton,
        clearAllButton,
        holdSnapshotButton,
        quantButton,
        retriggerButton,
        numButtons
    };

    BWKeyboardPanel (BWManager&, zib::Animator&);
    ~BWKeyboardPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void snapshotActionChanged (BWSnapshotAction) override;
    void holdCueChanged (bool) override;
    void holdSoloChanged (bool) override;
    void holdSnapshotChanged (bool) override;
    void quantModeChanged (bool) override;
    void retriggerModeChanged (bool) override;

    BWPerformanceKeyboard& getKeyboard() noexcept { return *keyboard; }
    juce::TextButton& getButton (ButtonIndex i) noexcept { return *buttons[(size_t) i]; }

private:
    void setState (ButtonIndex, bool on);
    void chooseAction (ButtonIndex, BWSnapshotAction);

    BWManager& manager;
    BWPerformanceManager& performance;
    BWPerfKeyboardButtonLAF look;
    std::unique_ptr<BWPerformanceKeyboard> keyboard;
    std::array<std::unique_ptr<juce::TextButton>, numButtons> buttons;

    JUCE_DECLARE_NON_COPYABLE (BWKeyboardPanel)
};
