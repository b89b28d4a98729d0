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
class BWPresetManager;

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
    // The selected track, 1 to 8, or 0 when none is selected.
    uint8_t selectedTrack = 0;
    // How busy generated patterns are, 0 to 100.
    uint8_t globalComplexityPercentage = 40;
    std::unique_ptr<BWPresetManager> presetManager;

    // Runs f (random) while no other thread draws from the shared generator:
    // the dice run on the message, host and audio threads. Each run of draws
    // that belongs together goes through here; f takes no other lock.
    template <typename F>
    decltype (auto) withRandom (F&& f)
    {
        const juce::SpinLock::ScopedLockType sl (randomLock);
        return f (random);
    }
    juce::AudioThumbnailCache thumbnailCache { 16 };
    // While on, the MIDI notes a track sends keep the dice's fixed pitch.
    bool lockMidiOutputNotes = false;

private:
    juce::SpinLock randomLock;
    std::array<BWTrack*, 8> trackPointers {};

    JUCE_DECLARE_NON_COPYABLE (BWManager)
};
