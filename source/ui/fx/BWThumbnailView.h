#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "sound/BWSample.h"
#include "sound/BWSampleZoom.h"
#include "ui/fx/BWTrackThumbnails.h"
#include "ui/kit/BWViewRefresh.h"

#include <cstdint>
#include <memory>

class BWStepper;

// The selected track's waveform with its play range, fades, markers and, while the
// track is previewed, the play line. The markers are dragged to set the range; an
// audio file dropped here is loaded into the track.
class BWThumbnailView
    : public juce::Component
    , public BWManager::Listener
    , public BWSample::Listener
    , public BWTrack::Listener
    , public BWSampleZoom::Listener
    , private juce::ChangeListener
    , private juce::Timer
    , public juce::FileDragAndDropTarget
{
public:
    explicit BWThumbnailView (BWManager& manager);
    ~BWThumbnailView() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void selectedTrackChanged (uint8_t selected) override;
    void sampleChanged (BWSample*) override;
    void startPositionChanged (BWSample*) override;
    void endPositionChanged (BWSample*) override;
    void fadeInChanged (BWSample*) override;
    void fadeOutChanged (BWSample*) override;
    void reverseChanged (BWSample*) override;
    void previewedChanged (uint8_t track, bool previewed) override;
    void zoomChanged (uint8_t track) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The visible window in seconds for a zoom window of a sample of that length: the
    // zoom steps are hundredths of 99, and a window that collapsed shows the whole.
    static juce::Range<double> visibleWindow (double length, uint8_t zoomLeft, uint8_t zoomRight);

    BWManager& manager;
    // The view's own waveforms, which live as long as it does.
    BWTrackThumbnails thumbnails;
    uint8_t shownTrack = 0;
    // The shown track's zoom window and waveform.
    BWSampleZoom* zoom = nullptr;
    juce::AudioThumbnail* thumbnail = nullptr;
    // The last paint's geometry, which the mouse works with; valid only once a waveform was drawn.
    bool geometryValid = false;
    float waveLeft = 0.0f, waveTop = 0.0f, waveWidth = 0.0f, waveHeight = 0.0f;
    float startMarkerX = 0.0f, endMarkerX = 0.0f;
    double visibleStart = 0.0, visibleEnd = 0.0, shownLength = 0.0;
    bool draggingStart = false, draggingEnd = false;
    bool markerStepOpen = false; // the drag's undo step, closed by its release
    bool previewed = false;
    // Where the play line was drawn (negative: none), so the timer repaints only when it moves.
    float drawnPlayLineX = -1.0f;

private:
    BWTrack* shown() const { return shownTrack >= 1 && shownTrack <= 8 ? manager.getTrack (shownTrack - 1) : nullptr; }
    bool ownsSample (const BWSample* s) const { return s != nullptr && shown() != nullptr && &shown()->sample == s; }
    void followShownTrack();
    bool mouseAllowed() const;
    float xOf (double fraction) const;
    float playLineX() const;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    juce::Point<float> mouseDownPosition;
    // The play line last drawn, in sub-pixel steps (the timer repaints when it moves).
    BWDrawnPicture<int> playLine;
};

// FADE IN or FADE OUT: a caption and a percent value in a rounded box.
class BWFadeComponent : public juce::Component
{
public:
    BWFadeComponent (BWManager& manager, const juce::String& label, const juce::Range<int>& range);
    ~BWFadeComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<BWStepper> stepper;
    std::unique_ptr<juce::Label> label;
};
