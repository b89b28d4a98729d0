#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWSampleButton.h"
#include "ui/kit/BWSequencerWidgets.h"

#include <cstdint>
#include <functional>
#include <memory>

class BWManager;
class BWSampleManager;
class BWTrackView;

// True when a dropped file's extension is one of the audio formats the sample
// library reads (or the file has none: the sample manager then reports it).
bool isAudioFileDrop (const BWSampleManager&, const juce::String& path);

// SHIFT / TRANSPOSE: the arrows rotate the target tracks' patterns by a step,
// or in the Pitch lane move every unlocked step a semitone.
class BWShiftComponent : public juce::Component
{
public:
    explicit BWShiftComponent (BWManager& manager);
    ~BWShiftComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void shift (bool left);

    BWShiftButtonLAF leftLook { true }, rightLook { false };
    std::unique_ptr<juce::TextButton> leftButton, rightButton;
    bool transposeMode = false;
    BWManager& manager;
};

// The handles beside a row: a press drags the whole row ("ts" swap, "td" copy).
class BWDragSwapButton
    : public juce::Component
    , public juce::SettableTooltipClient
{
public:
    BWDragSwapButton (BWTrackView& row, uint8_t trackIndex, bool swap);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // The row now at this handle's place (a swap of rows moves the views).
    BWTrackView* row;
    const bool swap;
};

// The sample button of a row (or of all tracks); takes audio files dropped from outside.
class BWSampleButtonMainPanel
    : public BWSampleButton
    , public juce::FileDragAndDropTarget
{
public:
    BWSampleButtonMainPanel (BWManager& manager, uint8_t trackIndex,
                             const juce::File::NaturalFileComparator& comparator, bool allTracks);

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int, int) override;
};

// A see-through beat column over the rows in copy mode.
class BWColumnComponent : public juce::Component
{
public:
    BWColumnComponent() { setOpaque (false); }
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (onMouseDown)
            onMouseDown (e);
    }

    std::function<void (const juce::MouseEvent&)> onMouseDown;
    bool showIcon = false;
};
