#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "manager/BWMidiLearnManager.h"
#include "model/BWTrack.h"
#include "sound/BWSample.h"
#include "sound/BWSampleZoom.h"
#include "ui/kit/BWRangeBar.h"
#include "ui/kit/BWDragStep.h"
#include "ui/kit/BWLookAndFeels.h"

#include <cstdint>
#include <memory>

class BWDrawableButton;
class BWFadeComponent;
class BWTextButton;
class BWThumbnailView;

// The filter sliders: a thin rounded bar filled up to the value; no thumb, no text.
struct BWFilterSliderLAF : public juce::LookAndFeel_V4
{
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};

// TUNE: a caption, the semitones (dragged up and down) and two arrows.
class BWTuneComponent : public juce::Component
{
public:
    BWTuneComponent();
    ~BWTuneComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // One semitone up or down within -24..24, as an arrow click does.
    void step (int direction);

    BWDiceSliderLAF sliderLAF;
    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<BWDrawableButton> upButton, downButton;
    // Set when an arrow changed the value, so that the change is an undo step of its own.
    bool changedByArrow = false;
};

// The sample editor page of the selected track: waveform, zoom, preview, reverse,
// reset, lock, fades, tune and the track filter.
class BWSampleEditorPanel
    : public juce::Component
    , public juce::Slider::Listener
    , public BWManager::Listener
    , public BWSample::Listener
    , public BWTrack::Listener
    , public BWMidiLearnManager::Listener
    , public BWRangeBar::Listener
    , public BWSampleZoom::Listener
{
public:
    explicit BWSampleEditorPanel (BWManager& manager);
    ~BWSampleEditorPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void resetSample();
    void toggleFilterActive();
    void setParametersLocked (bool locked);

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void selectedTrackChanged (uint8_t selected) override;
    void sampleChanged (BWSample*) override;
    void fadeInChanged (BWSample*) override;
    void fadeOutChanged (BWSample*) override;
    void lockParamsChanged (BWSample*) override;
    void reverseChanged (BWSample*) override;
    void tuneChanged (uint8_t track, int semitones) override;
    void filterFrequencyChanged (uint8_t track, float hz) override;
    void filterResonanceChanged (uint8_t track, float resonance) override;
    void filterTypeChanged (uint8_t track, BWFilterType type) override;
    void filterActiveChanged (uint8_t track, bool active) override;
    void learnModeChanged (bool active) override;
    void rangeStartChanged (uint8_t value) override;
    void rangeEndChanged (uint8_t value) override;
    void rangeMoved (uint8_t start, uint8_t end) override;
    void zoomChanged (uint8_t track) override;

    BWManager& manager;
    BWFilterSliderLAF filterSliderLAF;
    std::unique_ptr<BWThumbnailView> thumbnailView;
    std::unique_ptr<BWDrawableButton> previewButton;
    std::unique_ptr<BWTextButton> reverseButton, resetButton, lockButton;
    std::unique_ptr<BWFadeComponent> fadeInComponent, fadeOutComponent;
    std::unique_ptr<juce::Component> startSampleAnchor, endSampleAnchor;
    std::unique_ptr<BWTuneComponent> tuneComponent;
    std::unique_ptr<BWZoomRangeBar> zoomBar;
    std::unique_ptr<juce::Slider> filterFrequencySlider;
    std::unique_ptr<juce::Label> filterLabel;
    std::unique_ptr<juce::Slider> filterResonanceSlider;
    std::unique_ptr<juce::Label> resonanceLabel;
    std::unique_ptr<BWDrawableButton> filterActiveButton, lowPassButton, bandPassButton, highPassButton;

private:
    BWTrack* selectedTrack() const;
    // The track whose filter the controls show: the selected one, or track 1 without one.
    bool showsFilterOf (uint8_t track) const;
    bool ownsSample (const BWSample*) const;
    // Shows the sample's zoom window on the bar without opening an undo step, and
    // hands back the window the bar can show (a reset's 0..100 comes back as 0..99).
    void showZoomOf (BWSampleZoom&);
    void showTrack (BWTrack&);
    void showFilterOf (BWTrack&);
    void setFilterType (BWFilterType);

    bool previewDown = false;
    BWDragStep dragStep { manager.getActionManager() };
    bool tuneDragging = false;
};
