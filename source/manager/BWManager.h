#pragma once

#include <JuceHeader.h>

#include "engine/BWControlsManager.h"
#include "engine/BWMidiManager.h"
#include "foundation/zib_ThreadPool.h"
#include "ui/kit/BWPopupController.h"
#include "model/BWPlayhead.h"

#include <array>
#include <memory>
#include <vector>

class BWTrack;

// The per-instance root of the model: owns the eight tracks and the services they
// reach through it.
class BWManager
{
public:
    BWManager (juce::AudioProcessor& processor, BWPlayhead& playhead);
    ~BWManager();

    BWTrack* getTrack (int index) const noexcept { return (index >= 0 && index < 8) ? trackPointers[(size_t) index] : nullptr; }
    const std::array<BWTrack*, 8>& getTracks() const noexcept { return trackPointers; }

    // The worker pool "Pool" for file jobs (sample loads among them).
    std::shared_ptr<zib::ThreadPool> pool;
    juce::AudioProcessor& processor;
    BWPlayhead& playhead;
    std::vector<std::unique_ptr<BWTrack>> tracks;
    // The one channel for errors; the editor places it over its panels.
    BWPopupController popupController;
    BWMidiManager midiManager;
    BWControlsManager controlsManager;
    juce::AudioFormatManager formatManager;
    juce::Random random;
    juce::AudioThumbnailCache thumbnailCache { 16 };
    // While on, the MIDI notes a track sends keep the dice's fixed pitch.
    bool lockMidiOutputNotes = false;

private:
    std::array<BWTrack*, 8> trackPointers {};

    JUCE_DECLARE_NON_COPYABLE (BWManager)
};
