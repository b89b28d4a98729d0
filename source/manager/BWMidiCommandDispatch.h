#pragma once

#include <JuceHeader.h>

#include "foundation/BWMidiCommands.h"
#include "foundation/zib_RealtimeUpdater.h"

#include <array>
#include <atomic>
#include <cstdint>

class BWManager;
class BWMidiLearnManager;
class BWTrack;

// Runs the learnable command bound to a matched MIDI message.
//
// Messages arrive on the audio thread, under the MIDI lock. Light edits of the model
// (a volume, a mute, a mode) are made there at once, under the owners' locks. Commands
// that read files, capture undo images or allocate (the dice, lane dice and resets,
// erasing a track, random samples, generated snapshots, preset changes) are queued in
// fixed storage and run on the message thread in the order they came. So are the view
// commands (selection, lane view, flam view, panels): their listeners are the views.
class BWMidiCommandDispatch : private zib::RealtimeUpdater
{
public:
    BWMidiCommandDispatch (BWManager& manager, BWMidiLearnManager& learnManager);
    ~BWMidiCommandDispatch() override;

    // The command at a mapping index, for a message that matched that entry.
    void run (int index, const juce::MidiMessage& message);

    // Message thread: runs what is queued now.
    void flush() { handleUpdateNowIfNeeded(); }

    // More than this many queued commands before the message thread runs are dropped.
    static constexpr int queueSize = 256;

private:
    enum class Deferred : uint8_t
    {
        globalDice,
        laneDice,
        laneReset,
        randomSample,
        clearTrack,
        generateSnapshots,
        clearSnapshots,
        nextPreset,
        previousPreset,
        selectTrack,
        sequencerMode,
        flamView,
        mixerPanel,
        sampleEditorPanel,
    };

    struct Request
    {
        Deferred kind = Deferred::globalDice;
        // A track number (1..8, 0 for all) or a track index, as the command takes it.
        uint8_t track = 0;
        uint8_t lane = 0;
        // For the panel switches: the message's value and whether it came from a key.
        uint8_t value = 0;
        bool fromKey = false;
    };

    void runCommand (BWMidiCommandId id, int v, bool fromKey, bool toggleMode);
    // False when the queue was full and the command was dropped.
    bool defer (Request request);
    void selectTrack (uint8_t trackNumber);
    void perform (const Request& request);
    void handleAsyncUpdate() override;

    // The selected track (1..8), 0 for none.
    uint8_t selected() const;
    BWTrack* referenceTrack() const;
    // Calls f on each target track: the selected one, or all eight.
    template <typename F>
    void forTargets (F&& f);

    BWManager& manager;
    BWMidiLearnManager& learn;
    // A selection queued for the message thread, which later messages already act on; -1 for none.
    std::atomic<int> pendingSelection { -1 };

    juce::AbstractFifo fifo { queueSize };
    std::array<Request, (size_t) queueSize> queue {};

    JUCE_DECLARE_NON_COPYABLE (BWMidiCommandDispatch)
};
