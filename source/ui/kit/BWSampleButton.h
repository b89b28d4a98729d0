#pragma once

#include <JuceHeader.h>

#include "sound/BWSample.h"
#include "ui/kit/BWButtons.h"

#include <cstdint>
#include <memory>

class BWManager;
class BWSampleManager;
class BWTrack;

// Shows the name of a track's sample and steps through the audio files of its
// folder with two arrows; the all-tracks variant shows "Selected: ALL".
class BWSampleButton
    : public juce::TextButton
    , public BWSample::Listener
{
public:
    BWSampleButton (BWManager& manager, uint8_t track, const juce::File::NaturalFileComparator& comparator,
                    bool flatBackground, bool allTracks);
    ~BWSampleButton() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sampleChanged (BWSample*) override;

    // One undoable step through the sample's folder; nothing without a loaded sample.
    void stepSample (int step);

    bool dimmed = false;
    BWManager& manager;
    BWSampleManager& sampleManager;
    BWTrack* track;
    BWSample* sample;
    const juce::File::NaturalFileComparator& comparator;
    std::unique_ptr<BWDrawableButton> previousButton, nextButton;
    float cornerPercent = 0.0f;
    float fontHeightPercent = 25.0f;
    const bool flatBackground;
    const bool allTracks;
};

// The library lanes' variant: a click calls the click handler, a drag carries
// the sample out as "sf" + its path.
class BWSampleButtonLibraryPanel : public BWSampleButton
{
public:
    using BWSampleButton::BWSampleButton;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The picture that follows the pointer; long names are cut to 50 characters and "..".
    juce::Image createDragImage() const;
    static juce::String dragName (const juce::String& name);

    uint8_t pressCount = 0;
};

// The look of the library lanes' track buttons.
struct BWTrackButtonLAF : public juce::LookAndFeel_V4
{
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};
