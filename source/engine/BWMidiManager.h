#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cstdint>

class BWManager;

// MIDI routing of an instance. Holds, per track, the MIDI output channel setting and
// the note that dropped MIDI files are matched against.
class BWMidiManager
{
public:
    explicit BWMidiManager (BWManager& manager);

    // Channel setting v: 0, or 1 to 16.
    void setOutputChannel (int track, uint8_t v);
    uint8_t getOutputChannel (int track) const;
    // The channel index notes are sent on: 0 for setting 0, else v - 1 (at most 15).
    uint8_t getChannelIndex (int track) const;

    void setImportNote (int track, uint8_t note);
    uint8_t getImportNote (int track) const;

    BWManager& manager;

private:
    std::array<std::atomic<uint8_t>, 8> outputChannels {};
    std::array<std::atomic<uint8_t>, 8> importNotes {};
};
