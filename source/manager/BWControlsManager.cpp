/*
 * Shows the model's values to the plug-in host as parameters and carries changes both ways. A
 * host's write passes from setValue to parameterChanged, which brings it into 0 to 1, notes it in
 * hostValue and hands it to the manager or a track. The model's changes go out through
 * setValueNotifyingHost and notifyHost, which stays silent when hostValue already matches. Dicing
 * asked for off the message thread is posted into atomic request slots, and handleAsyncUpdate runs
 * it in the order asked. A state restore shuts the host's triggers from stateRestoreStarted until
 * the next blockProcessed.
 */
#include "manager/BWControlsManager.h"

#include "foundation/BWMusicalTables.h"
#include "foundation/zib_NotificationBatch.h"
#include "library/BWPresetManager.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"

#include <algorithm>
#include <cmath>

namespace
{
using Id = BWControlsManager::ParameterIndex;

using hostParameter::frequencyRange;
using hostParameter::resonanceRange;
// Used twice: as the default of the volume parameters and as the level resetMixer sets, so a reset
// mixer shows those parameters at their default.
constexpr float defaultVolume = 0.9f;

bool onMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

// The parameter's group and its track index 0..7 (0 for the single ones).
enum class Group
{
    master,
    volume,
    pan,
    quantization,
    frequency,
    resonance,
    mute,
    solo,
    randomize,
    temporarilyRandom,
    filterActive,
    complexity,
};

struct Slot
{
    Group group;
    // -1 marks the two "All" triggers. Adding 1 gives the track number the dice methods take: 0
    // for all, 1 to 8 for one track.
    int track;
};

Slot slotOf (int index) noexcept
{
    if (index == Id::masterVolumeParameter)
        return { Group::master, 0 };
    if (index == Id::randomizeAllParameter)
        return { Group::randomize, -1 };
    if (index == Id::temporarilyRandomAllParameter)
        return { Group::temporarilyRandom, -1 };
    if (index == Id::complexityParameter)
        return { Group::complexity, 0 };

    struct Range
    {
        int first;
        Group group;
    };
    static constexpr Range ranges[] = {
        { Id::firstVolumeParameter, Group::volume },
        { Id::firstPanParameter, Group::pan },
        { Id::firstQuantizationParameter, Group::quantization },
        { Id::firstFilterFrequencyParameter, Group::frequency },
        { Id::firstFilterResonanceParameter, Group::resonance },
        { Id::firstMuteParameter, Group::mute },
        { Id::firstSoloParameter, Group::solo },
        { Id::firstRandomizeTrackParameter, Group::randomize },
        { Id::firstTemporarilyRandomTrackParameter, Group::temporarilyRandom },
        { Id::firstFilterActiveParameter, Group::filterActive },
    };
    // Each group is a run of eight indices in track order: firstPanParameter + 3 gives { pan, 3 },
    // the fourth track.
    for (const auto& r : ranges)
        if (index >= r.first && index < r.first + 8)
            return { r.group, index - r.first };
    // An index in no run is treated as the master volume, so callers must pass known indices only.
    return { Group::master, 0 };
}

juce::String parameterName (int index)
{
    const auto s = slotOf (index);
    const auto t = "T" + juce::String (s.track + 1);
    switch (s.group)
    {
        case Group::master: return "Master Volume";
        case Group::volume: return t + " Volume";
        case Group::pan: return t + " Pan";
        case Group::quantization: return t + " Quantization";
        case Group::frequency: return t + " Filter freq";
        case Group::resonance: return t + " Filter Res";
        case Group::mute: return t + " Mute";
        case Group::solo: return t + " Solo";
        case Group::randomize: return "Randomize " + (s.track < 0 ? juce::String ("All") : t);
        case Group::temporarilyRandom: return "Temporarily Randomize " + (s.track < 0 ? juce::String ("All") : t);
        case Group::filterActive: return t + " Filter Active";
        case Group::complexity: return "Complexity";
    }
    return {};
}

float defaultValueOf (int index)
{
    switch (slotOf (index).group)
    {
        case Group::master:
        case Group::volume: return defaultVolume;
        case Group::pan: return 0.5f;
        case Group::quantization: return hostParameter::fromNoteLength (BWNoteLength_1_16);
        case Group::frequency: return 130.0f / frequencyRange;
        case Group::complexity: return 0.4f;
        case Group::resonance:
        case Group::mute:
        case Group::solo:
        case Group::randomize:
        case Group::temporarilyRandom:
        case Group::filterActive: break;
    }
    return 0.0f;
}

// Host values are outside input: brought into the normalised range, non-numbers refused.
std::optional<float> normalised (float x)
{
    // Tested before the clamp, since std::clamp lets a NaN through. Infinity is refused too, not
    // taken as 1.
    if (! std::isfinite (x))
        return std::nullopt;
    return std::clamp (x, 0.0f, 1.0f);
}

// Rounded, so that a host's 0.41 gives 41 rather than 40.99... truncated to 40.
int complexityFromValue (float x) { return std::clamp (juce::roundToInt (x * 100.0f), 0, 100); }
} // namespace

//==============================================================================
BWControlsManager::ExposedParameter::ExposedParameter (BWControlsManager& o, BWExposedParameterId i)
    : juce::AudioProcessorParameter (i == Id::complexityParameter ? 2 : 1), owner (o), index (i),
      defaultValue (defaultValueOf (i)), name (parameterName (i)), hostValue (defaultValue)
{
}

float BWControlsManager::ExposedParameter::getValue() const
{
    // A stored value the model accepts may lie outside what the parameter
    // shows (a resonance below 1): the host only ever sees 0 to 1.
    const auto v = modelValue();
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : defaultValue;
}

// Reads the model each time, so a parameter keeps no copy that could go stale. hostValue is
// something else: the last value exchanged with the host.
float BWControlsManager::ExposedParameter::modelValue() const
{
    const auto s = slotOf (index);
    auto& m = owner.manager;
    const auto* track = s.track >= 0 ? m.getTrack (s.track) : nullptr;
    // Only the groups named here may go on without a track; the others dereference it in the
    // switch below.
    if (track == nullptr && s.group != Group::master && s.group != Group::complexity && s.group != Group::randomize
        && s.group != Group::temporarilyRandom)
        return defaultValue;

    switch (s.group)
    {
        case Group::master: return m.getMasterVolume();
        case Group::volume: return track->getVolume();
        case Group::pan: return hostParameter::fromPan (track->getPan());
        case Group::quantization: return hostParameter::fromNoteLength (track->getQuantization());
        case Group::frequency: return hostParameter::fromFrequency (track->getFilterFrequency());
        case Group::resonance: return hostParameter::fromResonance (track->getFilterResonance());
        case Group::mute: return track->isMuted() ? 1.0f : 0.0f;
        case Group::solo: return track->isSoloed() ? 1.0f : 0.0f;
        // A trigger reads 0: a host that restores a state and reads its values back
        // finds what the state holds. The next write is compared with the last one
        // written, kept apart.
        case Group::randomize: return 0.0f;
        // A single track's switch shows its own flag; the "All" switch (track -1) reads on as soon
        // as one track is on.
        case Group::temporarilyRandom:
            if (s.track >= 0)
                return track != nullptr && track->isTemporarilyRandom() ? 1.0f : 0.0f;
            for (auto* t : m.getTracks())
                if (t != nullptr && t->isTemporarilyRandom())
                    return 1.0f;
            return 0.0f;
        case Group::filterActive: return track->isFilterActive() ? 1.0f : 0.0f;
        case Group::complexity: return (float) m.complexityPercentage() / 100.0f;
    }
    return defaultValue;
}

void BWControlsManager::ExposedParameter::setValue (float newValue)
{
    if (onMessageThread())
    {
        owner.parameterChanged (index, newValue);
        return;
    }
    // Hosts write from their audio thread (inside the process call, outside the
    // block) or from threads of their own: whatever this raises for the message
    // thread goes through the non-allocating hand-over.
    const zib::AudioThreadScope scope;
    owner.parameterChanged (index, newValue);
}

int BWControlsManager::ExposedParameter::getNumSteps() const
{
    switch (slotOf (index).group)
    {
        case Group::pan: return 101;
        case Group::quantization: return numNoteLengths;
        case Group::mute:
        case Group::solo:
        case Group::randomize:
        case Group::temporarilyRandom:
        case Group::filterActive: return 2;
        case Group::master:
        case Group::volume:
        case Group::frequency:
        case Group::resonance:
        case Group::complexity: break;
    }
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool BWControlsManager::ExposedParameter::isDiscrete() const
{
    return getNumSteps() != juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool BWControlsManager::ExposedParameter::isBoolean() const { return getNumSteps() == 2; }

bool BWControlsManager::ExposedParameter::isMetaParameter() const
{
    // Decided by place in the enum: an index added between these two bounds is reported as one
    // that can change other parameters.
    return index >= Id::firstMuteParameter && index < Id::firstFilterActiveParameter;
}

juce::String BWControlsManager::ExposedParameter::getText (float x, int) const
{
    switch (slotOf (index).group)
    {
        case Group::master:
        case Group::volume: return juce::String (x, 2);
        // 0.75 gives 25.00. Rounded to a whole number first, since a pan is set as an int8_t.
        case Group::pan: return juce::String ((double) juce::roundToInt (x * 100.0f - 50.0f), 2);
        case Group::quantization:
        {
            const int q = hostParameter::toNoteLength (x);
            return q >= 0 && q < noteDivisionNames.size() ? noteDivisionNames[q] : juce::String();
        }
        case Group::frequency: return juce::String (hostParameter::toFrequency (x), 2);
        case Group::resonance: return juce::String (hostParameter::toResonance (x), 2);
        // The text says what a write of x does to the filter.
        case Group::filterActive: return x > 0.5f ? "On" : "Off";
        // Any value but 0 shows as on, the same test parameterChanged makes for mute, solo and the
        // temporary switch.
        case Group::mute:
        case Group::solo:
        case Group::randomize:
        case Group::temporarilyRandom: return x != 0.0f ? "On" : "Off";
        case Group::complexity: return juce::String (complexityFromValue (x));
    }
    return {};
}

float BWControlsManager::ExposedParameter::getValueForText (const juce::String& text) const
{
    // The leading number of the text, 0 when there is none.
    const float number = text.trim().getFloatValue();
    float v = 0.0f;
    switch (slotOf (index).group)
    {
        case Group::master:
        case Group::volume: v = number; break;
        case Group::pan: v = (number + 50.0f) / 100.0f; break;
        // Looks for the whole text, case included, not for its number. An unknown name gives -1,
        // raised to 0, the first length; index 11 gives 1.
        case Group::quantization: v = (float) std::max (0, noteDivisionNames.indexOf (text, false)) / 11.0f; break;
        case Group::frequency: v = hostParameter::fromFrequency (number); break;
        case Group::resonance: v = hostParameter::fromResonance (number); break;
        case Group::complexity: v = number / 100.0f; break;
        case Group::mute:
        case Group::solo:
        case Group::randomize:
        case Group::temporarilyRandom:
        case Group::filterActive: v = text == "On" ? 1.0f : 0.0f; break;
    }
    return normalised (v).value_or (0.0f);
}

void BWControlsManager::ExposedParameter::notifyHost (float value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    value = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : defaultValue;
    // The host already holds this value (it wrote it, or was told it last time).
    if (hostValue.exchange (value) == value)
        return;
    // A change outside a user's drag gets a gesture of its own round it; between beginGesture and
    // endGesture the open one serves.
    const bool ownGesture = ! isBoolean() && openGestures == 0;
    if (ownGesture)
        beginChangeGesture();
    // The model holds the value already; only the host is told.
    sendValueChangedMessageToListeners (value);
    // The answer is kept from before the listeners ran, so the end matches the beginning even if
    // one of them changed openGestures.
    if (ownGesture)
        endChangeGesture();
}

// Gestures nest: the host sees one begin at the first call and one end at the last. endGesture
// ignores a call without a begin, so the count cannot fall below 0.
void BWControlsManager::ExposedParameter::beginGesture()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (openGestures++ == 0)
        beginChangeGesture();
}

void BWControlsManager::ExposedParameter::endGesture()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (openGestures > 0 && --openGestures == 0)
        endChangeGesture();
}

//==============================================================================
BWControlsManager::BWControlsManager (BWManager& m) : manager (m)
{
    const auto type = m.getProcessor().wrapperType;
    plugin =
        type != juce::AudioProcessor::wrapperType_Standalone && type != juce::AudioProcessor::wrapperType_Undefined;
    // Without a host the list stays empty and getParameter returns null, which is why its callers
    // test the pointer.
    if (! plugin)
        return;

    parameters.reserve (numParameters);
    for (int i = 0; i < numParameters; ++i)
    {
        // Created in index order: getParameter uses a BWExposedParameterId as the position in this
        // list.
        auto* p = new ExposedParameter (*this, (BWExposedParameterId) i);
        parameters.push_back (p);
        m.getProcessor().addParameter (p); // the processor owns it
    }
}

BWControlsManager::~BWControlsManager()
{
    stopUpdates();
    cancelPendingUpdate();
}

BWControlsManager::ExposedParameter* BWControlsManager::getParameter (int index) const noexcept
{
    return index >= 0 && index < (int) parameters.size() ? parameters[(size_t) index] : nullptr;
}

//==============================================================================
void BWControlsManager::setValueNotifyingHost (int parameterIndex, float value)
{
    auto* p = getParameter (parameterIndex);
    if (p == nullptr)
        return;
    // A restore tells the host once the audio callback lock is released.
    if (zib::NotificationBatch::deferIfCollecting (
            [this, parameterIndex, value] { setValueNotifyingHost (parameterIndex, value); }))
        return;
    // Off the message thread the value is not carried along: only a flag is set, and
    // handleAsyncUpdate sends what the model holds when it runs. A randomize trigger pushed this
    // way sends 0.
    if (onMessageThread())
    {
        p->notifyHost (value);
        return;
    }
    // Pushes of one parameter that pile up before delivery collapse into one.
    pushPending[(size_t) parameterIndex].store (true);
    triggerAsyncUpdate();
}

void BWControlsManager::blockProcessed() noexcept
{
    // The first processed block ends the restore; until then parameterChanged ignores the host's
    // randomize and temporary random writes.
    restoringState.store (false);
    // A trigger reads 0, and a plug-in wrapper drops a host's write of the value a
    // parameter reads: the host's return to 0 never arrives. A whole block without a
    // write to the trigger stands for it, while a value the host re-sends block after
    // block stays one press.
    for (size_t t = 0; t < triggerWritten.size(); ++t)
        if (! triggerWritten[t].exchange (false))
            if (auto* p = getParameter (randomizeAllParameter + (int) t))
                p->hostValue.store (0.0f);
}

void BWControlsManager::stateRestoreStarted() noexcept
{
    // The flag goes up before the slots are emptied. A host trigger arriving between the two is
    // then refused; in the reverse order it would land in a slot already emptied and later run
    // over the restored pattern.
    restoringState.store (true);
    for (auto& request : requests)
        request.store (0);
}

void BWControlsManager::stateRestored()
{
    // The restored patterns are what plays now; a backup of the ones they replaced
    // must never come back over them when the host lets go of the switch.
    bool any = false;
    for (int t = 0; t < 8; ++t)
        if (auto* track = manager.getTrack (t); track != nullptr && track->isTemporarilyRandom())
        {
            // Only the flag is dropped; restoreTemporarilyRandomState is deliberately not called
            // here.
            track->setTemporarilyRandomActiveFlag (false, true);
            setValueNotifyingHost (firstTemporarilyRandomTrackParameter + t, 0.0f);
            any = true;
        }
    if (any)
        setValueNotifyingHost (temporarilyRandomAllParameter, 0.0f);
}

void BWControlsManager::postRequest (int slot, uint32_t flags) noexcept
{
    // The running number fills the upper 32 bits and the flags the lower: an old count of 4 gives
    // order 5, stored as 5 * 2^32 plus the flags. requestPending marks the slot as taken even when
    // no other flag is given, since 0 means empty.
    const auto order = (uint64_t) requestSequence.fetch_add (1) + 1;
    // One slot per target: a newer request replaces one not yet run, so on followed by off leaves
    // only off. Stored before the update is triggered, or the handler could run, find nothing and
    // leave the request waiting.
    requests[(size_t) slot].store ((order << 32) | flags | requestPending);
    triggerAsyncUpdate();
}

void BWControlsManager::handleAsyncUpdate()
{
    // The flag is cleared before the value is read, so a push arriving meanwhile sets it again and
    // is sent in the next update.
    for (size_t i = 0; i < pushPending.size(); ++i)
        if (pushPending[i].exchange (false))
            if (auto* p = getParameter ((int) i))
                p->notifyHost (p->getValue());

    std::array<std::pair<uint64_t, int>, numRequestSlots> due {};
    int count = 0;
    for (int i = 0; i < numRequestSlots; ++i)
        if (const auto r = requests[(size_t) i].exchange (0); r != 0)
            due[(size_t) count++] = { r, i };
    // The order number sits in the top bits, so a plain sort puts the oldest request first.
    std::sort (due.begin(), due.begin() + count);

    for (int k = 0; k < count; ++k)
    {
        const auto flags = (uint32_t) (due[(size_t) k].first & 0xffffffffu);
        const int slot = due[(size_t) k].second;
        // The randomize slots come first. The distance from the group's first slot is the track
        // number, so randomizeRequest + 3 dices track 3 and + 0 all tracks.
        if (slot < temporarilyRandomRequest)
            randomize ((uint8_t) (slot - randomizeRequest), anyGenreChosen(), std::nullopt, std::nullopt, true);
        else
            setTemporarilyRandomForTrack ((flags & requestOn) != 0, slot - temporarilyRandomRequest,
                                          (flags & requestNotify) != 0, (flags & requestFromHost) != 0);
    }
}

//==============================================================================
void BWControlsManager::parameterChanged (BWExposedParameterId index, float x)
{
    auto* p = getParameter (index);
    // A NaN or infinity is dropped here, before hostValue or a trigger mark is touched.
    const auto value = normalised (x);
    if (! value.has_value())
        return;
    x = *value;
    const auto s = slotOf (index);
    // Entry 0 belongs to the "All" trigger and 1 to 8 to the tracks, matching the order in which
    // blockProcessed counts from randomizeAllParameter.
    if (s.group == Group::randomize)
        triggerWritten[(size_t) (s.track + 1)].store (true); // before the value: see blockProcessed
    // Noted before the setters run: if one pushes the same value back, notifyHost finds it in
    // hostValue and does not echo it.
    const float previous = p != nullptr ? p->hostValue.exchange (x) : 0.0f;

    auto* track = s.track >= 0 ? manager.getTrack (s.track) : nullptr;

    switch (s.group)
    {
        case Group::master: manager.setMasterVolume (x, true); return;
        case Group::complexity:
            manager.setGlobalComplexityPercentage ((uint8_t) complexityFromValue (x), false, true);
            return;
        // hostValue holds x even when the trigger is refused. A move from 0.2 to 0.8 fires; 0.8 to
        // 1.0 does not, as 0.8 was above the middle already.
        case Group::randomize:
        {
            // A trigger, as automation draws one: the value rising across the middle.
            // Hosts re-send values when they load a project; that must not replace
            // the user's pattern.
            if (isRestoringState() || ! (previous < 0.5f && x >= 0.5f))
                return;
            // The "All" trigger dices the selected track if there is one and all tracks otherwise;
            // a track's own trigger ignores the selection.
            const auto number = s.track < 0 ? manager.getSelectedTrack() : (uint8_t) (s.track + 1);
            requestRandomize (number);
            return;
        }
        case Group::temporarilyRandom:
            if (isRestoringState())
                return;
            // Unlike the dice trigger, the "All" switch (-1 + 1 = 0) means all tracks here,
            // whatever is selected.
            setTemporarilyRandomForTrack (x != 0.0f, s.track + 1, true, true);
            return;
        case Group::volume:
        case Group::pan:
        case Group::quantization:
        case Group::frequency:
        case Group::resonance:
        case Group::mute:
        case Group::solo:
        case Group::filterActive: break;
    }

    if (track == nullptr)
        return;

    // No undo step is opened here, unlike in the views' edits of the same track values such as
    // mute and solo.
    switch (s.group)
    {
        case Group::volume: track->setVolume (x, true, true); break;
        case Group::pan: track->setPan ((int8_t) hostParameter::toPan (x), true, true); break;
        case Group::quantization: track->setQuantization ((BWNoteLength) hostParameter::toNoteLength (x), true, true); break;
        case Group::frequency: track->setFilterFrequency (hostParameter::toFrequency (x), true, true); break;
        case Group::resonance: track->setFilterResonance (hostParameter::toResonance (x), true, true); break;
        case Group::mute: track->setMute (x != 0.0f); break;
        case Group::solo: track->setSolo (x != 0.0f); break;
        case Group::filterActive: track->setFilterActive (x > 0.5f, true, true); break;
        case Group::master:
        case Group::complexity:
        case Group::randomize:
        case Group::temporarilyRandom: break;
    }
}

//==============================================================================
bool BWControlsManager::anyGenreChosen() const
{
    return manager.getPresetManager() != nullptr && manager.getPresetManager()->anyGenreChosen();
}

// Missing tracks are left out, so callers need no null test. The result is a new vector, so this
// allocates, which the range edits avoid with a walk of their own.
std::vector<BWTrack*> BWControlsManager::targetTracks (uint8_t trackNumber) const
{
    std::vector<BWTrack*> result;
    for (int i = 0; i < 8; ++i)
        if (trackNumber == 0 || trackNumber == i + 1)
            if (auto* t = manager.getTrack (i))
                result.push_back (t);
    return result;
}

void BWControlsManager::resetLinearGroup()
{
    for (auto* t : manager.getTracks())
        if (t != nullptr && t->isLinearGroupActive())
            t->reset();
}

void BWControlsManager::randomize (uint8_t trackNumber, bool useGenres, std::optional<BWDiceMode> mode,
                                   std::optional<BWGenerationSelection> selection, bool resetLinearGroups)
{
    if (trackNumber > 8)
        return;
    // An omitted mode or selection is read from the manager now, so a posted request follows the
    // settings at the time it runs.
    const auto m = mode.value_or (manager.getDiceMode());
    const auto s = selection.value_or (manager.getGenerationSelection());

    if (m == BWDiceMode_Random)
    {
        auto* presets = manager.getPresetManager();
        if (presets == nullptr)
            return;
        // 40 percent gives level 2, 41 gives 2.05 and so 3; 0 stays 0 and 100 gives 5.
        const auto level = (uint8_t) std::ceil ((float) manager.complexityPercentage() * 5.0f / 100.0f);
        presets->generatePresetSelection (trackNumber != 0 ? 1 : 8, useGenres, s == BWGenerationSelection_Sounds,
                                          level);
        // Nothing was drawn: leave before the undo step opens, with the patterns as they are.
        if (presets->getGenerationQueueSize() == 0)
            return;
    }

    manager.getActionManager().startAction();
    // The linear group is reset for a fresh pattern only, not for a remix or when just sounds are
    // diced. The test looks at the selected track, not at trackNumber, so dicing track 3 with none
    // selected resets the group too.
    if (m != BWDiceMode_Remix && s != BWGenerationSelection_Sounds && resetLinearGroups
        && manager.getSelectedTrack() == 0)
        resetLinearGroup();
    for (auto* t : targetTracks (trackNumber))
        t->randomizeAll (m, s);
    manager.getActionManager().endAction();
}

void BWControlsManager::requestRandomize (uint8_t trackNumber)
{
    if (trackNumber > 8)
        return;
    if (onMessageThread())
    {
        randomize (trackNumber, anyGenreChosen(), std::nullopt, std::nullopt, true);
        return;
    }
    // The genre choice is read when the request runs: it is the preset library's,
    // which the host's thread does not touch.
    postRequest (randomizeRequest + trackNumber, 0);
}

void BWControlsManager::randomizeLane (BWSequencerMode lane, bool notify, int trackNumber)
{
    if (trackNumber > 8)
        return;
    const auto selected = trackNumber < 0 ? manager.getSelectedTrack() : (uint8_t) trackNumber;
    manager.getActionManager().startAction();
    // Here the number to be diced decides, not the selection as in randomize: an explicit 0 resets
    // the group even while a track is selected.
    if (lane == BWSequencerMode_Steps && selected == 0)
        resetLinearGroup();
    for (auto* t : targetTracks (selected))
    {
        switch (lane)
        {
            case BWSequencerMode_Steps: t->randomizeSteps (notify); break;
            case BWSequencerMode_Density: t->randomizeDensity (notify); break;
            case BWSequencerMode_Pitch: t->randomizePitch (notify); break;
            case BWSequencerMode_Volume: t->randomizeVolume (notify); break;
            case BWSequencerMode_Pan: t->randomizePan (notify); break;
        }
    }
    manager.getActionManager().endAction();
}

void BWControlsManager::resetLane (std::optional<BWSequencerMode> laneToReset, int trackNumber)
{
    if (trackNumber > 8)
        return;
    manager.getActionManager().startAction();
    const auto lane = laneToReset.value_or (manager.getSequencerMode());
    // The neutral values come from the Step type itself, so a change of its defaults reaches this
    // reset.
    const BWTrackBase::Step defaults;
    for (auto* t : targetTracks (trackNumber < 0 ? manager.getSelectedTrack() : (uint8_t) trackNumber))
    {
        if (lane == BWSequencerMode_Steps)
        {
            // Even a locked track gets its grid back: joins split, one division per step.
            t->resetGrid();
        }
        if (t->isTrackLocked())
            continue;
        for (uint8_t step = 0; step < numSteps; ++step)
        {
            switch (lane)
            {
                case BWSequencerMode_Steps: t->setStepActive (step, false); break;
                case BWSequencerMode_Density: t->setStepDensity (step, defaults.density); break;
                case BWSequencerMode_Pitch:
                    // Pitches stay while the MIDI output notes are locked, so resetting this lane
                    // then changes nothing.
                    if (! manager.midiOutputNotesLocked())
                        t->setStepPitch (step, defaults.pitch);
                    break;
                case BWSequencerMode_Volume: t->setStepVolume (step, defaults.volume); break;
                case BWSequencerMode_Pan: t->setStepPan (step, defaults.pan); break;
            }
        }
    }
    manager.getActionManager().endAction();
}

void BWControlsManager::setFirstStep (uint8_t step) { changeRange (step, true); }
void BWControlsManager::setLastStep (uint8_t step) { changeRange (step, false); }

void BWControlsManager::clearTrack (uint8_t trackIndex)
{
    auto* t = manager.getTrack (trackIndex);
    if (t == nullptr)
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    // Both kinds of lock come off before the erase, so a locked track is cleared like any other.
    t->setLockTrack (false);
    t->resetLockSteps();
    t->erase();
}

// Opens no undo step; resetMixerAsOneStep adds it. Mute, solo and the filters are not touched
// here.
void BWControlsManager::resetMixer()
{
    for (auto* t : manager.getTracks())
    {
        if (t == nullptr)
            continue;
        t->setVolume (defaultVolume);
        t->setPan (0);
    }
    manager.setMasterVolume (defaultVolume, false);
}

void BWControlsManager::resetMixerAsOneStep()
{
    const BWActionManager::ScopedAction action (manager.getActionManager());
    resetMixer();
}

//==============================================================================
bool BWControlsManager::eligibleForTemporaryRandom (const BWTrack& t, bool on) const
{
    // The last test makes a repeated on or off do nothing. Without it a second on would back up
    // the random pattern over the one to be restored.
    return ! t.isTrackLocked() && ! t.dice.isLaneLocked (BWSequencerMode_Steps) && t.isTemporarilyRandom() != on;
}

void BWControlsManager::backUpForTemporaryRandom (BWTrack& t)
{
    t.backUpTemporarilyRandomState();
}

void BWControlsManager::setTemporarilyRandomForTrack (bool on, int trackNumber, bool notify, bool fromHost)
{
    // The selection is settled here, on the calling thread, so a posted request keeps the track
    // that was selected when it was made.
    if (trackNumber < 0)
        trackNumber = manager.getSelectedTrack();
    if (trackNumber > 8)
        return;

    if (! onMessageThread())
    {
        postRequest (temporarilyRandomRequest + trackNumber,
                     (on ? requestOn : 0u) | (notify ? requestNotify : 0u) | (fromHost ? requestFromHost : 0u));
        return;
    }

    // The host's echo of our own push lands here again.
    if (temporarilyRandomBusy)
        return;
    // Dicing and notifyHost below can lead back into this method. No path returns between here and
    // the reset at the end; an added return would leave the switch dead.
    temporarilyRandomBusy = true;

    if (trackNumber != 0)
    {
        if (auto* t = manager.getTrack (trackNumber - 1); t != nullptr && eligibleForTemporaryRandom (*t, on))
        {
            if (on)
            {
                // Saved before the dice changes the steps; this copy is what the off branch brings
                // back.
                backUpForTemporaryRandom (*t);
                randomize ((uint8_t) trackNumber, false, manager.getDiceMode(), BWGenerationSelection_Pattern, true);
            }
            else
            {
                t->restoreTemporarilyRandomState();
            }
            t->setTemporarilyRandomActiveFlag (on, notify);
        }
    }
    else if (on)
    {
        // Two passes are needed. The backups are all taken first, because the group reset below
        // changes every linear-group track at once; backing up inside the second loop would save
        // patterns already reset.
        bool any = false;
        for (auto* t : manager.getTracks())
            if (t != nullptr && eligibleForTemporaryRandom (*t, true))
            {
                backUpForTemporaryRandom (*t);
                any = true;
            }
        if (any)
        {
            if (manager.getDiceMode() != BWDiceMode_Remix && manager.getSelectedTrack() == 0)
                resetLinearGroup();
            for (int i = 0; i < 8; ++i)
            {
                auto* t = manager.getTrack (i);
                if (t == nullptr || ! eligibleForTemporaryRandom (*t, true))
                    continue;
                // The last false keeps randomize from resetting the linear group again for each
                // track, which would undo the tracks diced just before.
                randomize ((uint8_t) (i + 1), false, manager.getDiceMode(), BWGenerationSelection_Pattern, false);
                // Set only after dicing: this loop tests eligibility again, and a flag set in the
                // first loop would make it skip every track.
                t->setTemporarilyRandomActiveFlag (true, notify);
            }
        }
    }
    else
    {
        // Every track that is temporarily random comes back, locked meanwhile or not.
        for (auto* t : manager.getTracks())
            if (t != nullptr && t->isTemporarilyRandom())
            {
                t->restoreTemporarilyRandomState();
                t->setTemporarilyRandomActiveFlag (false, notify);
            }
    }

    // Offset 0 is the "All" switch and 1 to 8 are the tracks, so the track parameters must follow
    // directly after it in the enum. A change the host made itself is not sent back.
    if (plugin && ! fromHost)
        if (auto* p = getParameter (temporarilyRandomAllParameter + trackNumber))
            p->notifyHost (on ? 1.0f : 0.0f);

    // Cleared only after notifyHost, so that the host's echo of that push still finds it set.
    temporarilyRandomBusy = false;
}
