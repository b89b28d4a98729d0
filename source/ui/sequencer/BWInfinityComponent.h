#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "model/BWPlayhead.h"
#include "model/BWTrack.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWStepper.h"

#include <memory>

// Infinity: the shown track (the selected one, else the first) makes a new variation
// of its pattern every so many passes. Writes go to the target tracks under their
// locks; while playing, the passes left before the next variation are drawn.
class BWInfinityComponent
    : public juce::Component
    , public BWTrack::Listener
    , public BWManager::Listener
    , public BWPlayhead::Listener
{
public:
    explicit BWInfinityComponent (BWManager& manager);
    ~BWInfinityComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // BWTrack::Listener
    void infinityChanged (uint8_t trackIndex, bool on) override;
    void infinityTimesChanged (uint8_t trackIndex, uint8_t times) override;
    void infinityCounterChanged (uint8_t trackIndex, uint8_t count) override;
    // BWManager::Listener
    void selectedTrackChanged (uint8_t trackNumber) override;
    // BWPlayhead::Listener
    void playingChanged (bool) override;

    // The passes left before the shown track's next variation, as drawn; empty when nothing is drawn.
    juce::String remainingPassesText() const;

    std::unique_ptr<BWStepper> repeatStepper;
    std::unique_ptr<BWDrawableButton> upArrow, downArrow;
    std::unique_ptr<juce::DrawableButton> infinityToggle;
    BWManager& manager;

private:
    BWTrack& shownTrack() const;
    void showTrack();
    void timesChosen (int value);
    void stepBy (int delta);

    JUCE_DECLARE_NON_COPYABLE (BWInfinityComponent)
};
