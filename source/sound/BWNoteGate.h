#pragma once

#include <JuceHeader.h>

#include <array>
#include <cstdint>

class BWAudioProcessorGraph;

// Where a mix of tracks starts and stops sounding within one block, gathered from
// each track's first hit and first end. A chain's noise samplers follow the mix
// through it. Fixed storage: nothing allocates on the audio thread.
class BWNoteGate
{
public:
    static constexpr int maxTracks = 8;

    void clear() noexcept;
    // One track's block: sounding at the block start, its first note-on and first
    // note-off positions (-1 none).
    void addTrack (uint8_t track, bool soundingAtStart, int onPos, int offPos) noexcept;
    // Sorts the events (note-offs first at equal positions) and finds where the count
    // of sounding tracks first rises from 0 and first falls to 0; positions clamped
    // to [0, count]; -1 where that never happens.
    void compute (int count) noexcept;

    // Hands note positions to the chain's noise samplers (skipped for this block
    // when the chain's slots are being changed), then runs the chain with no MIDI.
    static void runChain (BWAudioProcessorGraph& chain, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& emptyMidi,
                          int noteOn, int noteOff);

    int firstOn = -1;
    int firstOff = -1;

private:
    struct NoteEvent
    {
        int32_t position;
        uint8_t track;
        bool noteOn;
    };
    // At most a note-on and a note-off per track and block.
    static constexpr int maxEvents = 2 * maxTracks;

    void add (int32_t position, uint8_t track, bool noteOn) noexcept;

    std::array<NoteEvent, maxEvents> events {};
    int numEvents = 0;
    std::array<bool, maxTracks> soundingAtStart {};
};
