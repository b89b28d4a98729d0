#pragma once

#include <JuceHeader.h>

#include "model/BWDice.h"

#include <array>
#include <cstdint>
#include <memory>

class BWTrack;
class BWTempoSource;
class BWUserNotifier;

namespace zib
{
class ThreadPool;
}

// What a track, its dice and its sample reach above themselves. The manager that owns
// the tracks implements it and hands it down; the model never includes the manager.
class BWTrackContext
{
public:
    virtual ~BWTrackContext() = default;

    //==============================================================================
    // The renderer's part: audio thread, without locks or allocation.

    // The instance's tracks, for the choke groups (null where none).
    virtual const std::array<BWTrack*, 8>& allTracks() const noexcept = 0;
    // While on, the notes a track sends keep the dice's fixed pitch.
    virtual bool midiOutputNotesLocked() const noexcept = 0;
    // The MIDI channel index (0..15) of a track's notes.
    virtual uint8_t midiChannelIndex (uint8_t track) const noexcept = 0;

    //==============================================================================
    // Edits, generation and loading.

    virtual BWTrack* trackAt (int index) const noexcept = 0;
    // 0 for all tracks, else 1 + the track's index.
    virtual uint8_t selectedTrackNumber() const noexcept = 0;
    virtual uint8_t complexityPercentage() const noexcept = 0;
    // The instance's shared generator and the lock every run of draws holds.
    virtual juce::Random& sharedRandom() noexcept = 0;
    virtual juce::SpinLock& sharedRandomLock() noexcept = 0;
    // Edits that the renderer must not see half-done take it.
    virtual const juce::CriticalSection& audioCallbackLock() const noexcept = 0;

    // Host parameters: only plug-in builds have them.
    virtual bool isPluginBuild() const noexcept = 0;
    virtual void notifyHost (int parameterIndex, float value) = 0;

    // Generation from presets: the next preset's id for the dice mode (empty for none),
    // and whether so few presets match that the pattern is remixed as well.
    virtual juce::String nextGenerationPreset (BWDiceMode mode) = 0;
    virtual bool fewGenerationCandidates() = 0;
    // The file of such a preset (none when unknown) and the name its errors show.
    virtual juce::File generationPresetFile (const juce::String& presetId) = 0;
    virtual juce::String generationPresetName (const juce::String& presetId) = 0;

    // The form a sample's path is stored in (relative to the library where it can be).
    virtual juce::String storedSamplePath (const juce::File& file) = 0;

    virtual BWUserNotifier& userNotifier() noexcept = 0;
    virtual std::shared_ptr<zib::ThreadPool> workerPool() = 0;
    virtual BWTempoSource& tempoSource() noexcept = 0;

    // Message thread: the Remix an infinite track asked for at its cycle start, as
    // one undo step (trackNumber is 1 + the track's index).
    virtual void remixAtCycleStart (uint8_t trackNumber) = 0;

    // Audio thread: whether a held cue waits for its sample to end (the performance
    // engine's hold-cue option); only then does the renderer announce the end.
    virtual bool holdCueActive() const noexcept = 0;

    // Runs f (random) while no other thread draws from the shared generator.
    template <typename F>
    decltype (auto) withRandom (F&& f)
    {
        const juce::SpinLock::ScopedLockType sl (sharedRandomLock());
        return f (sharedRandom());
    }
};
