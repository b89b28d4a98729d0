#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "ui/kit/BWDragStep.h"
#include "ui/kit/BWLookAndFeels.h"

#include <cstdint>
#include <memory>

class BWTextButton;
class BWVolumeMeterView;

// A typed pan text back to a value: "C" is the centre; otherwise the digits at the
// end are the amount, negative after a "-" or when the text starts with "L".
int panValueFromText (const juce::String& text);

// The fader of a mixer strip: a groove, a thumb and the value in percent beside it.
struct BWVolumeSliderLAF : public juce::LookAndFeel_V4
{
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    // Where the percent text stands for a value: at the thumb, at the bottom for 3 %
    // or less, at the top for 100 %.
    static juce::Rectangle<int> valueTextArea (float width, float height, double value);
};

// The mixer's RESET: a pill whose text turns pink while pressed.
struct BWTextButtonResetLAF : public juce::LookAndFeel_V4
{
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

// One strip of the mixer: a track's fader, pan, solo, mute, meter, number and icon;
// or, with index 9, the master fader and meter.
class BWVolumeChannelView
    : public juce::Component
    , public juce::Slider::Listener
    , public BWTrack::Listener
    , public BWManager::Listener
{
public:
    static constexpr uint8_t masterIndex = 9;

    BWVolumeChannelView (BWManager& manager, uint8_t index);
    ~BWVolumeChannelView() override;

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void volumeChanged (uint8_t track, double volume) override;
    void panChanged (uint8_t track, double pan) override;
    void soloChanged (uint8_t track, bool on) override;
    void muteChanged (uint8_t track, bool on) override;
    void colourIndexChanged (uint8_t track, uint8_t newIndex, uint8_t oldIndex) override;
    void masterVolumeChanged (float volume) override;
    void tracksSwapped (uint8_t a, uint8_t b) override;

    BWManager& manager;
    const uint8_t index;
    const bool isMaster;
    BWVolumeSliderLAF volumeSliderLAF;
    BWDiceSliderLAF panSliderLAF;
    std::unique_ptr<BWVolumeMeterView> meter;
    std::unique_ptr<juce::Slider> volumeSlider;
    std::unique_ptr<BWTextButton> soloButton, muteButton;
    std::unique_ptr<juce::Slider> panSlider;
    juce::Rectangle<int> labelArea, iconArea;

private:
    BWTrack* track() const { return isMaster ? nullptr : manager.getTrack (index); }
    juce::Colour thumbColour() const;
    // The host parameter a fader drag holds a gesture on; null in the standalone program.
    BWControlsManager::ExposedParameter* faderParameter() const;
    void startFaderChange();

    BWDragStep dragStep { manager.getActionManager() };
};

// The mixer page: eight track strips, the master strip and RESET.
class BWVolumeMixerPanel : public juce::Component
{
public:
    explicit BWVolumeMixerPanel (BWManager& manager);
    ~BWVolumeMixerPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    BWManager& manager;
    BWTextButtonResetLAF resetLAF;
    std::unique_ptr<BWVolumeChannelView> strips[8];
    std::unique_ptr<BWVolumeChannelView> masterStrip;
    std::unique_ptr<juce::TextButton> resetButton;
};
