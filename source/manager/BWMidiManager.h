#pragma once

#include <JuceHeader.h>

#include "manager/BWMidiDevices.h"
#include "manager/BWMidiOutputQueue.h"
#include "foundation/zib_ListenerList.h"
#include "foundation/zib_MessageThreadTimer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class BWManager;
class BWTrack;

namespace zib
{
class Writer;
class Reader;
}

// The instance's MIDI hub: keeps the device lists current, sorts incoming MIDI into
// the performance keyboard or MIDI learn, owns one optional hardware output per
// track with its channel, stages a note-off for the host, carries the panic request
// and the eight import notes, and saves its settings as the "midi" element.
class BWMidiManager : private juce::AsyncUpdater
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void midiInputDevicesChanged() {}
        virtual void midiOutputDevicesChanged() {}
        virtual void midiStateLoaded() {}
        virtual void midiImportNoteChanged (uint8_t /*track*/, uint8_t /*note*/) {}
    };

    struct MidiOutputSlot
    {
        juce::String name;
        juce::String identifier;
        // 1..16; read by the track renderer without the lock.
        std::atomic<uint8_t> channel { 1 };
        std::unique_ptr<BWMidiOutputDevice> output;
        // Whether the slot has a device: the block queues the track's notes only then.
        std::atomic<bool> hasOutput { false };
    };

    static constexpr uint8_t allTracks = 8;

    // The manager's MIDI hub: its tracks, its performance keyboard and MIDI learn.
    explicit BWMidiManager (BWManager& manager);
    // A hub over the given track table and keyboard state (either may be null) and devices
    // (null: the default devices).
    BWMidiManager (const std::array<BWTrack*, 8>* tracks, juce::MidiKeyboardState* keyboardState,
                   std::shared_ptr<BWMidiDevices> devices = {});
    ~BWMidiManager() override;

    // Audio thread, from the block: zone notes become performance keys, the rest
    // goes to MIDI learn.
    void handleIncomingMidi (const juce::MidiMessage& message);

    // device: 1-based index into the output list, 0 = none.
    void setTrackMidiOutput (uint8_t track, uint8_t device);
    // channel 1..16.
    void setTrackMidiChannel (uint8_t track, uint8_t channel);
    void setMidiImportNotes (uint8_t track, uint8_t note);

    // The settings overlay's edits; each takes the MIDI lock itself (the block reads
    // these values under it) and opens no undo step. The input channel: 0 any, 1..16;
    // false when it was already set. A zone's channel (0 any, 1..16) and octave (0..9).
    bool setInputChannel (uint8_t channel);
    void setZoneChannel (uint8_t zone, uint8_t channel);
    void setZoneOctave (uint8_t zone, uint8_t octave);
    // Run under the MIDI lock after the input channel or a zone's octave changed; empty by default.
    std::function<void()> onInputChannelChanged, onZoneChanged;

    // The channel setting the track renderer and the MIDI export use (0, or 1..16),
    // and the channel index it gives: 0 for 0, else v - 1 (at most 15).
    void setOutputChannel (int track, uint8_t v);
    uint8_t getOutputChannel (int track) const;
    uint8_t getChannelIndex (int track) const;
    void setImportNote (int track, uint8_t note)
    {
        if (track >= 0 && track < 8)
            setMidiImportNotes ((uint8_t) track, note);
    }
    uint8_t getImportNote (int track) const;

    static int noteNameToNumber (const juce::String& text);
    // True where the plug-in sends its notes to the host (VST, VST3, AUv3, AAX).
    static bool isMidiOutBuild();

    void saveState (zib::Writer& element) const;
    void loadState (zib::Reader& element);

    // loadState in two steps: reading changes nothing, applying reads nothing. A
    // damaged element gives what was read before the damage; the rest is left as it is.
    struct StoredRouting
    {
        using Zones = std::array<std::optional<std::pair<uint8_t, uint8_t>>, 4>;
        std::optional<std::array<std::pair<juce::String, uint8_t>, 8>> outputs;
        std::optional<uint8_t> inputChannel;
        std::optional<Zones> zones;
        std::optional<std::array<uint8_t, 8>> importNotes;
        std::optional<uint8_t> outputTrack;
    };
    StoredRouting readStoredRouting (zib::Reader& element) const;
    // Device changes wait until a load's notification batch is raised.
    void applyStoredRouting (const StoredRouting& routing);

    // Polls the device lists now (the timer does it every two seconds).
    void refreshDevices();

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    // Written by the message thread, taken by the next block without the lock.
    std::atomic<bool> stagedPending { false };
    juce::MidiMessage stagedMessage;
    // A view's panic: the next block sends every note off (any thread).
    // Any thread; the next block sends the notes off and clears it.
    void requestPanic() noexcept { panicRequested.store (true); }
    bool isPanicRequested() const noexcept { return panicRequested.load(); }
    void clearPanicRequest() noexcept { panicRequested.store (false); }

    const std::array<BWTrack*, 8>* tracks = nullptr;
    BWManager* manager = nullptr;
    juce::MidiKeyboardState* keyboardState = nullptr;
    // Receives the learnable messages (note-ons, note-offs, controllers) on the
    // audio thread, under the MIDI lock. MIDI learn installs itself here.
    std::function<void (const juce::MidiMessage&)> midiLearnHandler;

    double sampleRate = 44100.0;
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    std::array<MidiOutputSlot, 8> trackOutputs;
    // The track (0..7) whose MIDI goes to the host, 8 for all.
    std::atomic<uint8_t> outputTrack { allTracks };
    std::atomic<uint8_t> inputChannel { 0 };
    std::array<std::atomic<uint8_t>, 4> zoneChannels {};
    std::array<std::atomic<uint8_t>, 4> zoneOctaves {};
    zib::ListenerList<Listener> listeners;
    std::array<std::atomic<uint8_t>, 8> importNotes {};
    juce::CriticalSection lock;

    // The tracks' notes to their devices: the block queues them, our sender delivers.
    BWMidiOutputQueue outputQueue { [this] (uint8_t track, const juce::MidiMessage& m) {
        deliverToOutput (track, m);
    } };

private:
    std::atomic<bool> panicRequested { false };
    void deliverToOutput (uint8_t track, const juce::MidiMessage& message);
    void handleAsyncUpdate() override;
    void sendSoundingNoteOff (uint8_t track);

    std::shared_ptr<BWMidiDevices> devices;
    // The device poll; a host may free the instance on a thread of its own.
    std::unique_ptr<zib::MessageThreadTimer> devicePoll;

    JUCE_DECLARE_NON_COPYABLE (BWMidiManager)
};
