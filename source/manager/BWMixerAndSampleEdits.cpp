/*
 * Applies user edits to track volume and pan, the master volume, the filter and the sample
 * settings. Values with a fixed range are clamped here, then passed to the track, its sample or
 * the manager inside a ScopedAction that lasts until the setter has returned. Volume, pan and
 * sample edits name their track, while filter edits go to whatever targetTracks returns for the
 * selected track. Sample edits share a helper that respects the sample's parameter lock;
 * resetSample goes round it.
 */
#include "manager/BWControlsManager.h"

#include "manager/BWManager.h"
#include "model/BWTrack.h"

#include <cmath>

// The mixer's and the sample editor's edits: each opens its undo step (a drag's
// step when one is open) and leaves locks, host values and notices to the setters.

void BWControlsManager::setVolume (uint8_t trackIndex, float volume)
{
    auto* t = manager.getTrack (trackIndex);
    // Clamping alone would let a NaN through, since it compares false with both limits. The check
    // comes before the action, so a refused value opens no undo step.
    if (t == nullptr || ! std::isfinite (volume))
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    t->setVolume (juce::jlimit (0.0f, 1.0f, volume));
}

void BWControlsManager::setPan (uint8_t trackIndex, int8_t pan)
{
    if (auto* t = manager.getTrack (trackIndex))
    {
        const BWActionManager::ScopedAction action (manager.getActionManager());
        t->setPan ((int8_t) juce::jlimit (-50, 50, (int) pan));
    }
}

void BWControlsManager::setMasterVolume (float volume)
{
    if (! std::isfinite (volume))
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    manager.setMasterVolume (juce::jlimit (0.0f, 1.0f, volume), false);
}

void BWControlsManager::setFilterActive (bool active)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    // One action surrounds the loop, so a change to several target tracks belongs to a single undo
    // step.
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        t->setFilterActive (active, true, false);
}

void BWControlsManager::setFilterType (BWFilterType type)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        t->setFilterType (type, true);
}

void BWControlsManager::setFilterFrequency (float hz)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        t->setFilterFrequency (juce::jlimit (20.0f, 20000.0f, hz), true, false);
}

void BWControlsManager::setFilterResonance (float resonance)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    for (auto* t : targetTracks (manager.getSelectedTrack()))
        t->setFilterResonance (juce::jlimit (1.0f, 15.0f, resonance), true, false);
}

namespace
{
// An edit of a track's sample settings as one undo step; a locked sample keeps them.
template <class Edit>
void editUnlockedSample (BWManager& manager, uint8_t trackIndex, Edit&& edit)
{
    auto* t = manager.getTrack (trackIndex);
    // Both refusals come before the action is created, so an edit of a locked sample leaves no
    // undo step behind.
    if (t == nullptr || t->sample.getLockParams())
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    edit (*t);
}
} // namespace

void BWControlsManager::setTune (uint8_t trackIndex, int semitones)
{
    editUnlockedSample (manager, trackIndex,
                        [semitones] (BWTrack& t) { t.setTune (juce::jlimit (-24, 24, semitones)); });
}

void BWControlsManager::setFadeIn (uint8_t trackIndex, double fraction)
{
    editUnlockedSample (manager, trackIndex, [fraction] (BWTrack& t) { t.sample.setFadeIn (fraction); });
}

void BWControlsManager::setFadeOut (uint8_t trackIndex, double fraction)
{
    editUnlockedSample (manager, trackIndex, [fraction] (BWTrack& t) { t.sample.setFadeOut (fraction); });
}

void BWControlsManager::setSampleStart (uint8_t trackIndex, double fraction)
{
    if (std::isfinite (fraction))
        editUnlockedSample (manager, trackIndex, [fraction] (BWTrack& t) {
            // The end position is the upper limit, so start can meet the end but not pass it: with
            // the end at 0.6, a request for 0.8 gives 0.6 and one for -0.1 gives 0.
            t.sample.setStartPosition (juce::jlimit (0.0, t.sample.getEndPosition(), fraction));
        });
}

void BWControlsManager::setSampleEnd (uint8_t trackIndex, double fraction)
{
    if (std::isfinite (fraction))
        editUnlockedSample (manager, trackIndex, [fraction] (BWTrack& t) {
            // Mirrors setSampleStart: with the start at 0.25, a request for 0.1 gives 0.25 and one
            // for 1.4 gives 1.
            t.sample.setEndPosition (juce::jlimit (t.sample.getStartPosition(), 1.0, fraction));
        });
}

void BWControlsManager::resetSample (uint8_t trackIndex)
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    auto* t = manager.getTrack (trackIndex);
    if (t == nullptr || ! t->sample.isLoaded())
        return;
    // The reset also applies to a locked sample, and the lock stays off afterwards.
    t->sample.setLockParams (false);
    t->sample.resetRangeAndFades();
    t->setTune (0);
    t->resetFilter();
    // The filter's reset itself pushes nothing (a host's own writes go through it);
    // here the host must not keep showing and automating the values just replaced.
    if (plugin)
    {
        // Each filter parameter has one host index per track, counted from the first, so
        // trackIndex 2 writes to first + 2. The frequency is converted from 150 Hz to the host's
        // scale.
        setValueNotifyingHost (firstFilterActiveParameter + trackIndex, 0.0f);
        setValueNotifyingHost (firstFilterFrequencyParameter + trackIndex, hostParameter::fromFrequency (150.0f));
        setValueNotifyingHost (firstFilterResonanceParameter + trackIndex, 0.0f);
    }
    t->sample.getZoom().resetZoom();
}
