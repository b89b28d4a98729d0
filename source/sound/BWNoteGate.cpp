/*
 * Reduces the notes of several tracks in one block to the first position where their mix starts
 * sounding and the first where it falls silent. A caller clears the gate, adds the tracks, then
 * calls compute, which replays the sorted events over a count of sounding tracks. runChain uses
 * none of that state; it works on the positions it is given.
 */
#include "sound/BWNoteGate.h"

#include "sound/BWAudioProcessorGraph.h"
#include "sound/BWProcessorBase.h"

#include <algorithm>

void BWNoteGate::clear() noexcept
{
    numEvents = 0;
    soundingAtStart.fill (false);
    firstOn = firstOff = -1;
}

void BWNoteGate::add (int32_t position, uint8_t track, bool noteOn) noexcept
{
    if (numEvents < maxEvents)
        events[(size_t) numEvents++] = { position, track, noteOn };
}

void BWNoteGate::addTrack (uint8_t t, bool sounding, int onPos, int offPos) noexcept
{
    if (t >= maxTracks)
        return;
    soundingAtStart[t] = sounding;
    if (onPos >= 0 && offPos < 0)
        add (onPos, t, true);
    else if (onPos >= 0 && offPos >= 0 && onPos < offPos)
    {
        add (onPos, t, true);
        add (offPos, t, false);
    }
    else if (onPos >= 0 && offPos >= 0)
    {
        // This end belongs to a note held from before the block. With both positions at 10 and
        // nothing held, only the note-on is stored.
        if (sounding)
            add (offPos, t, false);
        add (onPos, t, true);
    }
    else if (onPos < 0 && offPos >= 0 && sounding)
        add (offPos, t, false);
}

void BWNoteGate::compute (int count) noexcept
{
    // Insertion sort: at most sixteen entries, no allocation.
    for (int i = 1; i < numEvents; ++i)
    {
        const auto e = events[(size_t) i];
        int j = i - 1;
        // If one track ends at 64 as another starts there, the count goes 1, 0, 1 and both results
        // are 64. With the note-on first it would go 1, 2, 1 and report neither.
        while (j >= 0
               && (events[(size_t) j].position > e.position
                   || (events[(size_t) j].position == e.position && events[(size_t) j].noteOn && ! e.noteOn)))
        {
            events[(size_t) j + 1] = events[(size_t) j];
            --j;
        }
        events[(size_t) j + 1] = e;
    }

    auto marked = soundingAtStart;
    int sounding = 0;
    for (bool s : marked)
        sounding += s ? 1 : 0;
    firstOn = firstOff = -1;
    for (int i = 0; i < numEvents; ++i)
    {
        const auto& e = events[(size_t) i];
        const int pos = std::clamp<int> (e.position, 0, count);
        auto& m = marked[e.track];
        // A repeated hit on a sounding track leaves the count alone.
        if (e.noteOn && ! m)
        {
            m = true;
            if (sounding++ == 0 && firstOn < 0)
                firstOn = pos;
        }
        else if (! e.noteOn && m)
        {
            m = false;
            if (--sounding == 0 && firstOff < 0)
                firstOff = pos;
        }
    }
}

void BWNoteGate::runChain (BWAudioProcessorGraph& chain, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& emptyMidi,
                           int noteOn, int noteOff)
{
    // The slots change on the message thread under the chain's lock; without it the
    // positions wait for the next block.
    {
        // A try-lock keeps the audio thread from waiting. It is released before the chain
        // processes the block.
        const juce::ScopedTryLock chainLock (chain.getLock());
        if (chainLock.isLocked())
            for (juce::uint8 slot = 0; slot < 2; ++slot)
                if (auto* effect = chain.getSlotEffect (slot))
                    effect->setNotePositions (noteOn, noteOff); // a virtual call costs less than a cast per block
    }
    emptyMidi.clear();
    chain.process (buffer, emptyMidi);
}
