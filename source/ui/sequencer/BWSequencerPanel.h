#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "ui/kit/BWRangeBar.h"
#include "ui/kit/BWButtons.h"
#include "ui/sequencer/BWLaneValueTools.h"
#include "ui/sequencer/BWRowButtons.h"
#include "ui/kit/BWSequencerWidgets.h"
#include "ui/sequencer/BWTrackView.h"

#include <array>
#include <functional>
#include <memory>

// The lower half of the editor: the tool strip and range bar over the eight
// track rows. It keeps no pattern of its own: every control writes the model
// (one undo action per gesture) and every shown state comes back from the
// model's listeners, so undo, MIDI learn, automation and loads need nothing more.
class BWSequencerPanel
    : public juce::Component
    , public juce::DragAndDropContainer
    , public juce::DragAndDropTarget
    , public juce::FileDragAndDropTarget
    , public BWManager::Listener
    , public BWTrack::Listener
    , public BWDice::Listener
    , public BWRangeBar::Listener
    , public BWSample::Listener
    , public BWSharedTimer
    , public juce::Button::Listener
    , public BWPlayhead::Listener
{
public:
    explicit BWSequencerPanel (BWManager& manager);
    ~BWSequencerPanel() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void timerCallback() override;
    void buttonClicked (juce::Button*) override {}

    void setCopyColumnsVisible (bool);
    void columnClicked (uint8_t column);

    // Row drags ("ts"/"td" + index).
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // Files from outside: audio files onto rows, one MIDI file onto the kit.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // BWManager::Listener
    void sequencerModeChanged (BWSequencerMode) override;
    void flamViewActiveChanged (bool) override;
    void selectedTrackChanged (uint8_t) override;
    void tracksSwapped (uint8_t a, uint8_t b) override;
    void currentEditorPanelChanged (BWEditorPanel) override;
    // BWTrack::Listener
    void rangeChanged (uint8_t, const BWTrackRange&) override;
    void quantizationChanged (uint8_t, BWNoteLength) override;
    void shuffleChanged (uint8_t, double) override;
    void delayChanged (uint8_t, double) override;
    void soloChanged (uint8_t, bool) override;
    void muteChanged (uint8_t, bool) override;
    void lockTrackChanged (uint8_t, bool) override;
    void colourIndexChanged (uint8_t, uint8_t, uint8_t) override;
    void iconNameChanged (uint8_t, juce::String) override;
    void tripletModeChanged (uint8_t, bool) override;
    // BWDice::Listener
    void pitchScaleChanged (uint8_t, ScaleDefinition) override;
    void scaleRootChanged (uint8_t, uint8_t) override;
    // BWRangeBar::Listener
    void rangeStartChanged (uint8_t) override;
    void rangeEndChanged (uint8_t) override;
    void rangeMoved (uint8_t, uint8_t) override;
    // BWSample::Listener
    void sampleChanged (BWSample*) override;
    // BWPlayhead::Listener
    void playingChanged (bool) override;

    // Shows the track-icon chooser for a track; set by the editor, which owns the popup.
    std::function<void (uint8_t track)> showIconPopup;
    std::function<bool()> isIconPopupVisible;
    void openIconPopup (uint8_t track);

    BWManager& manager;
    BWSoloMuteButtonLAF soloLook { true }, muteLook { false };
    std::array<std::unique_ptr<BWTrackView>, 8> trackViews;
    std::array<std::unique_ptr<juce::TextButton>, 8> soloButtons, muteButtons;
    std::array<std::unique_ptr<BWDrawableButton>, 8> clearButtons;
    std::array<std::unique_ptr<BWDragSwapButton>, 8> swapHandles;
    std::array<std::unique_ptr<BWDrawableButton>, 8> lockButtons;
    std::array<std::unique_ptr<BWDragSwapButton>, 8> copyHandles;
    std::unique_ptr<BWTextButton> allButton;
    std::array<std::unique_ptr<BWDrawableButton>, 8> selectButtons;
    std::array<std::unique_ptr<juce::ShapeButton>, 8> iconSelectors;
    std::array<std::unique_ptr<BWVolumeMeterView>, 8> meters;
    std::unique_ptr<BWDrawableButton> diceButton;
    std::array<std::unique_ptr<BWSampleButtonMainPanel>, 8> sampleButtons;
    std::unique_ptr<BWSampleButtonMainPanel> mainSampleButton;
    std::unique_ptr<BWDrawableButton> sampleEditButton;
    std::unique_ptr<BWShiftComponent> shiftTool;
    std::unique_ptr<BWSequencerSlider> delaySlider, swingSlider;
    std::unique_ptr<juce::ComboBox> quantizationCombo;
    std::unique_ptr<BWDrawableButton> customStepsButton;
    std::unique_ptr<BWFixedStepsComponent> fixedStepsTool;
    std::unique_ptr<BWTextButton> flamButton;
    std::unique_ptr<BWDrawableButton> copyButton;
    std::unique_ptr<BWPitchScaleComponent> pitchScaleTool;
    std::unique_ptr<BWFixedPitchRangeComponent> pitchRangeTool;
    std::unique_ptr<BWRangeBar> rangeBar;
    std::array<std::unique_ptr<BWColumnComponent>, 8> copyColumns;
    BWRateComboLAF rateLook;
    uint8_t dragSourceTrack = 255, dragTargetTrack = 255;
    uint8_t fileDragCount = 0, fileTargetTrack = 255;
    bool copyModeActive = false;
    uint8_t copySourceColumn = 255;
    std::array<std::unique_ptr<EmptyComponent>, 3> fillers;
    juce::Rectangle<int> rowsArea;
    bool audioFileDrag = false, midiFileDrag = false;

    // The track the strip shows: the selected one, or the first.
    BWTrack& shownTrack() const;
    // The cell of the range strip, from the last layout.
    juce::Rectangle<int> rangeStrip, fillerCell;

private:
    void buildStrip();
    void buildRow (uint8_t t);
    void updateSelectButtonImage (uint8_t t);
    void showShownTrackSettings();
    void setStripEnabled (bool unlocked);
    void clearAllHighlights();
    int rowAt (juce::Point<int> panelPoint, bool useCentreX) const;
    const juce::File::NaturalFileComparator fileComparator { true };

    JUCE_DECLARE_NON_COPYABLE (BWSequencerPanel)
};
