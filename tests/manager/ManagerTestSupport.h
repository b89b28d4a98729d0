/*
 * Saves manager and processor state to memory, loads it back, and builds streams or settings for
 * tests to feed in. The host helpers go through the processor's state calls, while the preset
 * helpers call the manager's saveState and loadState directly with the preset flag set. The
 * override helpers write a caller's values ahead of the regular ones, and configureRandomly fills
 * an instance from a seed so that a round trip has varied data to carry.
 */
#pragma once

#include <JuceHeader.h>

#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "engine/BWProcessor.h"
#include "sound/BWAudioProcessorGraph.h"

#include "support/TestSupport.h"

#include <functional>
#include <memory>
#include <random>

namespace tamborix::test
{
// Returns the raw bytes, so two states can be compared with == without knowing their layout.
inline juce::MemoryBlock hostState (BWProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation (b);
    return b;
}

inline void loadHost (BWProcessor& p, const juce::MemoryBlock& b)
{
    p.setStateInformation (b.getData(), (int) b.getSize());
}

// A stream in preset form, as preset files and the preview copy hold it.
inline juce::MemoryBlock presetState (BWManager& m)
{
    // The inner scope matters: MemoryOutputStream may leave the block larger than its data until
    // it is destroyed, so it must be gone before the block is returned.
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        auto root = zib::Writer::startStream (out);
        m.saveState (root, true);
        root.endElement();
    }
    return block;
}

inline void loadPreset (BWManager& m, const juce::MemoryBlock& b, LoadingMode mode)
{
    // With false the stream reads b in place rather than copying it, so b must stay alive until
    // loading ends.
    juce::MemoryInputStream in (b, false);
    zib::Reader reader (in);
    m.loadState (reader, true, mode);
}

// Writes a host-form stream whose root first holds `extra` (values found before
// the regular ones win, as lookups take the first element of an id).
inline juce::MemoryBlock stateWithOverrides (BWManager& m, const std::function<void (zib::Writer&)>& extra)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        auto root = zib::Writer::startStream (out);
        // An id written both here and by saveState ends up in the stream twice, with this one
        // first.
        extra (root);
        m.saveState (root, false);
        root.endElement();
    }
    return block;
}

// A track element holding `extra` before the track's own values.
inline void writeTrackWithOverrides (zib::Writer& root, BWTrack& track, int index,
                                     const std::function<void (zib::Writer&)>& extra)
{
    // The element id is the hash of a name such as "track-3". The index is passed apart from the
    // track, so a track can be written under another position's id.
    auto w = root.beginElement (zib::fnv1a32 ("track-" + std::to_string (index)));
    extra (w);
    track.saveState (w);
    w.endElement();
}
// Gives an instance a reproducible, non-default configuration: patterns, step
// lengths (some triplet), locks, mixes, effects, groups and snapshots.
inline void configureRandomly (BWProcessor& p, uint32_t seed)
{
    // The same seed repeats a configuration only while the order of pick calls stays the same:
    // adding, moving or skipping one shifts every later value. The standard leaves the
    // distribution's algorithm open, so another standard library may give other values.
    std::mt19937 rng (seed);
    // Both bounds are inclusive.
    auto pick = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    auto& m = p.manager;

    // An instance synced to the host skips this draw too, so its later values differ from those of
    // an unsynced one with the same seed.
    if (! m.transport().syncToHost)
        m.transport().setTempo (90.0 + pick (0, 60));

    for (int t = 0; t < 8; ++t)
    {
        auto& tr = *m.getTrack (t);
        tr.setQuantization ((BWNoteLength) pick (0, 11));
        tr.setShuffle ((double) pick (-50, 50));
        tr.setVolume ((float) pick (10, 100) / 100.0f);
        tr.setPan ((int8_t) pick (-50, 50));
        tr.setDelay ((double) pick (0, 200));
        tr.setChokeGroup ((uint8_t) pick (0, 4));
        tr.setInfinityTimes ((uint8_t) pick (1, 8));
        tr.setInfinity (pick (0, 1) == 1);
        tr.setColourIndex ((uint8_t) pick (0, 9));
        tr.setFilterFrequency ((float) pick (100, 5000), true, false);
        tr.setFilterResonance ((float) pick (10, 50) / 10.0f, true, false);
        tr.setFilterActive (pick (0, 1) == 1);
        tr.setBypass (BWSequencerMode_Density, pick (0, 1) == 1);
        for (uint8_t s = 0; s < 32; ++s)
        {
            // One chance in three, so about 11 of the 32 steps are active.
            tr.setStepActive (s, pick (0, 2) == 0);
            tr.setStepDensity (s, (uint8_t) pick (0, 5));
            tr.setStepPitch (s, (uint8_t) pick (30, 90));
            tr.setStepVolume (s, (uint8_t) pick (20, 127));
            tr.setStepPan (s, (int8_t) pick (-50, 50));
            tr.setStepFlam (s, (uint8_t) pick (0, 100));
        }
        tr.applyBeatDivision ((uint8_t) pick (0, 7), true);
        // Braces evaluate left to right, so the start is drawn first. The highest start, 4, is
        // still below the lowest end, 12.
        tr.setRange ({ (uint8_t) pick (0, 4), (uint8_t) pick (12, 23) });
        if (tr.effects != nullptr)
        {
            tr.effects->setSlotEffectType (0, (uint8_t) pick (1, 6), false);
            if (pick (0, 1) == 1)
                tr.effects->setSlotEffectType (1, (uint8_t) pick (1, 6), false);
            // Drawn whether or not slot 1 was given an effect, so an unset slot can be bypassed as
            // well.
            tr.effects->setSlotBypassed (1, pick (0, 1) == 1);
        }
        tr.dice.setLockPitch (pick (0, 1) == 1);
        // About one track in four is locked, after the other setters of this loop have run on it.
        if (pick (0, 3) == 0)
            tr.setLockTrack (true);
    }
    if (m.getMasterChain() != nullptr)
        m.getMasterChain()->setSlotEffectType (0, 2, false);
    m.setMasterVolume (0.5f + (float) pick (0, 40) / 100.0f, false);
    m.setGlobalComplexityPercentage ((uint8_t) pick (0, 100), false, true);
    m.setSelectedTrack ((uint8_t) pick (1, 8));
    m.setSequencerMode ((BWSequencerMode) pick (0, 4));
    m.setEditorSize (1200, 900);
    m.getPerformanceManager().setQuantMode (true);
    m.getPerformanceManager().setSnapshotAction (BWSnapshotAction_Lock);

    // The stride is drawn anew after each pass, so slot 0 is always saved and between 6 and 24
    // slots are filled.
    for (uint8_t slot = 0; slot < 24; slot += (uint8_t) pick (1, 4))
    {
        // Flipping one mute before each save makes a snapshot differ from the one before: slot 10
        // flips track 2.
        m.getTrack (slot % 8)->setMute (! m.getTrack (slot % 8)->isMuted());
        m.getActionManager().saveSnapshot (slot);
        if (pick (0, 2) == 0)
            m.getActionManager().setSnapshotLocked (slot, true);
    }
    // Slot 23 is locked even if the loop skipped it, so each configuration has at least one locked
    // slot, possibly without a snapshot saved here.
    m.getActionManager().setSnapshotLocked (23, true);
}
} // namespace tamborix::test
