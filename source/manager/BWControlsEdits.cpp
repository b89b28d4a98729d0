/*
 * Applies user edits to one track or to all of them. Many methods take their tracks from
 * targetTracks with the selected track's number, where 0 means all; range edits walk the tracks
 * through forRangeTargets instead, which also tells plain grids from triplet ones. Where a
 * ScopedAction is opened, it stands before the first change, so the loop over the tracks falls
 * into one undo step. The delay, shuffle, infinity and fixed pitch range edits, changeRange and
 * generateUnlockedSnapshots open none themselves.
 */
#include "manager/BWControlsManager.h"

#include "library/BWSampleManager.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"

#include <cmath>

// The views' edits: each opens its undo step and leaves the locks, host values and
// notices to the setters of the track and its dice.

namespace
{
// The tracks a range edit reaches: the selected one, or all when none is selected.
// otherGrid marks a track whose grid (plain or triplet) is not the first track's,
// where the range goes to the same places on its own grid. Allocates nothing: MIDI
// learn moves the range from the audio thread.
template <typename Apply>
void forRangeTargets (BWManager& manager, Apply&& apply)
{
    // The selected number counts from 1, so number 3 is getTrack (2). A single track takes the
    // step as given, on its own grid, hence false.
    if (manager.getSelectedTrack() != 0)
    {
        if (auto* t = manager.getTrack (manager.getSelectedTrack() - 1))
            apply (*t, false);
        return;
    }
    // With all tracks as targets, the steps passed in are counted on the first track's grid.
    // Without a first track nothing is edited, even if others exist.
    const auto* reference = manager.getTrack (0);
    if (reference == nullptr)
        return;
    const bool referenceTriplet = reference->isTripletMode();
    for (auto* t : manager.getTracks())
        if (t != nullptr)
            apply (*t, t->isTripletMode() != referenceTriplet);
}
} // namespace

void BWControlsManager::pasteBeat (uint8_t sourceBeat, uint8_t destinationBeat)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    // Read once before the loop, so every track gets the same answer. The beat is pasted on all
    // tracks, whatever is selected.
    const bool keepPitch = manager.midiOutputNotesLocked();
    for (auto* t : manager.getTracks())
        if (t != nullptr)
            t->pasteBeat (sourceBeat, destinationBeat, keepPitch);
}

void BWControlsManager::resetStepLocks()
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    for (auto* t : manager.getTracks())
        if (t != nullptr)
            t->resetLockSteps();
}

void BWControlsManager::resetDice()
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        t->resetDiceAndPattern();
}

void BWControlsManager::transpose (int semitones)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        t->transposeSteps (semitones);
}

void BWControlsManager::shiftPatterns (bool towardStart)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        t->shiftPattern (towardStart);
}

void BWControlsManager::setQuantization (BWNoteLength length)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    for (auto* t : targetTracks (manager.getSelectedTrack()))
    {
        if (t->isTrackLocked() || t->getQuantization() == length)
            continue;
        // The length goes in first and the triplet mode follows from it; range edits read that
        // mode to choose between 24 and 32 steps.
        t->setQuantization (length, false, false);
        t->setTripletMode (isTripletLength (length));
    }
}

void BWControlsManager::setSolo (uint8_t trackIndex, bool solo)
{
    if (auto* t = manager.getTrack (trackIndex))
    {
        const BWActionManager::ScopedAction action (manager.getActionManager());
        t->setSolo (solo);
    }
}

void BWControlsManager::setMute (uint8_t trackIndex, bool mute)
{
    auto* t = manager.getTrack (trackIndex);
    // Tested before the undo step opens: setting the state a track already has must not start a
    // step.
    if (t == nullptr || t->isMuted() == mute)
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    t->setMute (mute);
}

void BWControlsManager::setLockTrack (uint8_t trackIndex, bool locked)
{
    auto* t = manager.getTrack (trackIndex);
    if (t == nullptr || t->isTrackLocked() == locked)
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    t->setLockTrack (locked);
}

void BWControlsManager::copyTrack (uint8_t sourceIndex, uint8_t destinationIndex)
{
    auto* source = manager.getTrack (sourceIndex);
    auto* destination = manager.getTrack (destinationIndex);
    if (source == nullptr || destination == nullptr || source == destination)
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    destination->copyFromOther (source, 0, 0, 8, true);
}

void BWControlsManager::setRange (uint8_t start, uint8_t end)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    forRangeTargets (manager, [start, end] (BWTrack& t, bool otherGrid) {
        int first = start, last = end;
        if (otherGrid)
        {
            // The same places on the other grid.
            const double scale = t.isTripletMode() ? 3.0 / 4.0 : 4.0 / 3.0;
            // From a plain first track to a triplet target, 8 to 15 becomes 6 to 11 (15 * 3/4 =
            // 11.25). The other way, 23 becomes 31 (30.67).
            first = juce::roundToInt (start * scale);
            last = juce::roundToInt (end * scale);
        }
        // Last step of the track's grid. The limit is applied before the cast to uint8_t, so a 255
        // scaled to 340 ends at 31 instead of wrapping to 84.
        const int gridEnd = t.isTripletMode() ? 23 : 31;
        const BWTrackRange r { (uint8_t) juce::jmin (gridEnd, first), (uint8_t) juce::jmin (gridEnd, last) };
        if (! t.isTrackLocked() && ! (t.getRange() == r))
            t.setRange (r);
    });
}

// Opens no undo step itself: setRangeStart and setRangeEnd wrap it in one, while setFirstStep and
// setLastStep call it bare. Start and end move separately, and nothing here checks that the start
// stays before the end.
void BWControlsManager::changeRange (uint8_t step, bool first)
{
    forRangeTargets (manager, [first, step] (BWTrack& t, bool otherGrid) {
        int value = step;
        // Step 6 of a plain grid becomes 4.5 and so 5 on a triplet one. The cap of 255 keeps the
        // later cast from wrapping: 200 * 4/3 rounds to 267, which would turn into 11.
        if (otherGrid)
        {
            // The same place on the other grid, halves away from zero.
            value = std::min (255, (int) std::round (t.isTripletMode() ? step * 3.0 / 4.0 : step * 4.0 / 3.0));
            // Only a scaled end is held to the grid here: 24 on a triplet first track gives 32,
            // cut to 31. A start, or an unscaled step, goes to the setters without this limit.
            if (! first)
                value = std::min (value, t.isTripletMode() ? 23 : 31);
        }
        if (first)
            t.setRangeStart ((uint8_t) value);
        else
            t.setRangeEnd ((uint8_t) value);
    });
}

void BWControlsManager::setRangeStart (uint8_t step)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    changeRange (step, true);
}

void BWControlsManager::setRangeEnd (uint8_t step)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    changeRange (step, false);
}

void BWControlsManager::setFixedValueActive (BWSequencerMode lane, bool active)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        t->dice.setFixedValueActive (lane, active, true, false);
}

void BWControlsManager::setFixedValue (BWSequencerMode lane, int value)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        t->dice.setFixedValueStepper (lane, value, true, false);
}

void BWControlsManager::setScaleRoot (uint8_t root)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        if (t->dice.getScaleRoot() != root)
            t->dice.setScaleRoot (root);
}

void BWControlsManager::fitPitchToScale()
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        t->fitPitchToScale();
}

void BWControlsManager::setFixedPitchRange (juce::Range<int> range)
{
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        t->dice.setFixedPitchRangeStepper (range, false);
}

void BWControlsManager::setFixedPitchRangeActive (bool active)
{
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        t->dice.setFixedPitchRangeActive (active, false);
}

void BWControlsManager::randomizeSamples()
{
    // Without a sample manager there is nothing to draw from, so no undo step is opened.
    if (manager.getSampleManager() == nullptr)
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        manager.getSampleManager()->randomizeTrackSample (t->getIndex());
}

void BWControlsManager::setDelay (int milliseconds)
{
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        if (! t->isTrackLocked() && t->getDelay() != milliseconds)
            t->setDelay (milliseconds);
}

void BWControlsManager::setShuffle (int percent)
{
    // getShuffle is compared as a double, so a track at 12.5 differs from every whole percent and
    // is set.
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        if (! t->isTrackLocked() && t->getShuffle() != (double) percent)
            t->setShuffle (percent);
}

void BWControlsManager::setInfinity (bool on)
{
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        if (t->isInfinityOn() != on)
            t->setInfinity (on, false);
}

void BWControlsManager::setInfinityTimes (uint8_t times)
{
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        t->setInfinityTimes (times, false);
}

void BWControlsManager::generateUnlockedSnapshots()
{
    // Slots are generated one after another, and generateSnapshot takes and frees the history lock
    // for each. An unlocked slot loses what it held: it is captured afresh from the live state,
    // then the steps of its unlocked tracks are remixed. Only the slot's lock spares it, not its
    // being filled.
    for (uint8_t slot = 0; slot < BWActionManager::numSnapshots; ++slot)
        if (! manager.getActionManager().isSnapshotLocked (slot))
            manager.getActionManager().generateSnapshot (slot);
}

void BWControlsManager::generateSnapshots()
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    generateUnlockedSnapshots();
}

void BWControlsManager::clearAllSnapshots()
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    manager.getPerformanceManager().clearAllSnapshots();
}
