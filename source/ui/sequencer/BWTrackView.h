#pragma once

#include <JuceHeader.h>

#include "model/BWTrack.h"
#include "ui/kit/BWTrackStepView.h"

#include <array>
#include <memory>
#include <vector>

class BWManager;

// The step row of one track: 32 cells (24 in triplet mode), joined steps drawn
// as one wide cell. Mouse gestures become step edits in the current lane, one
// undo action from press to release; the cells repaint only from the track's
// notifications, so edits from anywhere else show the same way.
class BWTrackView
    : public juce::Component
    , public BWTrack::Listener
    , public BWSample::Listener
{
public:
    BWTrackView (BWManager& manager, BWTrack& track);
    ~BWTrackView() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // The visible step cell under a point of the row, or null.
    BWTrackStepView* getStepAt (juce::Point<int>) const;
    // What a row handle drags: the row's text, half transparent.
    juce::Image createDragImage (bool swap) const;

    // Set by the sequencer panel.
    void setLane (BWSequencerMode);
    void setFlamView (bool);
    void setDropHighlight (bool);
    // Moves the playing highlight; 255 clears it. Repaints only the two cells that change.
    void setPlayingStep (uint8_t);

    // BWTrack::Listener
    void stepChanged (uint8_t, uint8_t step) override;
    void patternChanged (bool relayout) override;
    void rangeChanged (uint8_t, const BWTrackRange&) override;
    void tripletModeChanged (uint8_t, bool on) override;
    void lockStepsModeChanged (uint8_t, bool on) override;
    void colourIndexChanged (uint8_t, uint8_t, uint8_t) override { repaint(); }
    // BWSample::Listener
    void sampleChanged (BWSample*) override;

    BWManager& manager;
    BWPlayhead& playhead;
    BWTrack& track;
    std::array<std::unique_ptr<BWTrackStepView>, 32> steps;
    BWSequencerMode lane = BWSequencerMode_Steps;
    bool flamView = false;
    uint8_t playingStep = 255;
    bool dropHighlight = false;
    bool toggleDragActive = false;
    uint8_t dragValue = 0;
    // Steps already changed by the current drag: activity, locks.
    std::vector<uint8_t> paintedActive, paintedLocks;
    bool lockEditMode = false;
    bool valueEditActive = false;
    uint8_t editedStep = 0;
    int editStartValue = 0;
    float pitchDragPixels = 80.0f;
    int hoveredColumn = -1;

    // (minimum, maximum) of a lane's values; flam has its own.
    static juce::Range<int> laneRange (BWSequencerMode lane, bool flam);

private:
    int stepsPerBeat() const { return track.isTripletMode() ? 3 : 4; }
    void updateRangeFlags();
    void paintDragStep (BWTrackStepView& cell);
    void valueDrag (const juce::MouseEvent&);
    void nudge (BWTrackStepView& cell, bool up, bool doubleClick, juce::Point<float> position);
    int valueOf (const BWTrackBase::Step&) const;
    void writeValue (uint8_t step, int value);

    bool lockDrag = false;

    JUCE_DECLARE_NON_COPYABLE (BWTrackView)
};
