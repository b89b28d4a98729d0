// The 24 snapshot slots: store, recall, generate, move, clear, and their element in
// the state tree.

#include "manager/BWActionManager.h"

#include "foundation/BWStateIds.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"
#include "manager/BWManager.h"
#include "model/BWDiceGenerators.h"
#include "model/BWTrack.h"

#include <algorithm>
#include <cmath>

using namespace zib::literals;

namespace
{
namespace trackIds = BWStateIds::track;

constexpr uint32_t idUser = "user"_id;
constexpr uint32_t idLock = "lock"_id;
constexpr uint32_t idInitialized = "initialized"_id;
constexpr uint32_t idMasterVolume = "masterVolume"_id;
constexpr uint32_t idMasterEffectsPresent = "masterEffectsStatePresent"_id;
constexpr uint32_t idMasterEffects = "masterEffects"_id;
constexpr uint32_t idMasterFxBypasses = "masterFxBypasses"_id;
constexpr uint32_t idSoloFlags = "soloFlags"_id;
constexpr uint32_t idCueFlags = "cueFlags"_id;
constexpr uint32_t idEffectsPresent = "effectsStatePresent"_id;
constexpr uint32_t idFxBypasses = "fxBypasses"_id;
constexpr uint32_t idRangeStart = "range-start"_id;
constexpr uint32_t idRangeEnd = "range-end"_id;

uint32_t slotId (int n) { return zib::fnv1a32 (("S-" + std::to_string (n))); }

double finiteIn (double v, double lo, double hi, double fallback) { return std::isfinite (v) ? std::clamp (v, lo, hi) : fallback; }
float finiteIn (float v, float lo, float hi, float fallback) { return std::isfinite (v) ? std::clamp (v, lo, hi) : fallback; }
} // namespace

//==============================================================================
void BWActionManager::storeSnapshot (uint8_t slot)
{
    captureState (true, slot);
    snapshots[slot].user = true;
    currentSnapshot = slot;
    notifyCurrentSnapshotChanged();
    notifySnapshotChanged (slot);
}

void BWActionManager::saveSnapshot (uint8_t slot)
{
    if (slot >= numSnapshots)
        return;
    const juce::ScopedLock hl (historyLock);
    storeSnapshot (slot);
}

void BWActionManager::loadSnapshot (uint8_t slot)
{
    if (slot >= numSnapshots)
        return;
    const juce::ScopedLock cl (processor.getCallbackLock());
    const juce::ScopedLock hl (historyLock);
    if (! snapshots[slot].initialized)
        return;

    // The recall is no undo step of its own: the image captured here stays at the
    // head and is overwritten by the next action.
    startAction();
    restoreState (true, slot);
    endAction();
    currentSnapshot = slot;
    modifiedSinceRecall = false;
    notifyCurrentSnapshotChanged();
}

void BWActionManager::generateSnapshot (uint8_t slot)
{
    if (slot >= numSnapshots)
        return;
    const juce::ScopedLock hl (historyLock);
    if (slot == currentSnapshot)
    {
        currentSnapshot = noSnapshot;
        notifyCurrentSnapshotChanged();
    }
    captureState (true, slot);
    auto& image = snapshots[slot];
    image.user = false;

    for (size_t t = 0; t < 8; ++t)
    {
        auto* track = tracks[t];
        if (track == nullptr)
            continue;
        std::vector<bool> mask;
        if (track->linearGroupActive)
        {
            mask.assign (32, true);
            for (size_t o = 0; o < 8; ++o)
            {
                auto* other = tracks[o];
                if (o == t || other == nullptr || ! other->linearGroupActive)
                    continue;
                const juce::ScopedLock sl (other->lock);
                for (size_t s = 0; s < 32; ++s)
                    if (other->steps[s].active != 0)
                        mask[s] = false;
            }
        }
        // The slot's copy is remixed, never the live pattern; a locked track keeps it.
        const juce::ScopedLock sl (track->lock);
        if (! track->lockTrack)
            BWDiceGenerators::remixSteps (image.tracks[t].steps, mask, track->linearGroupActive, manager.random);
    }

    std::fill (std::begin (image.cueFlags), std::end (image.cueFlags), (uint8_t) 0);
    std::fill (std::begin (image.soloFlags), std::end (image.soloFlags), (uint8_t) 0);
    notifySnapshotChanged (slot);
}

void BWActionManager::moveSnapshot (uint8_t from, uint8_t to)
{
    if (from >= numSnapshots || to >= numSnapshots || from == to)
        return;
    encodePendingStores();
    const juce::ScopedLock hl (historyLock);
    const bool keptLock = snapshots[to].lock;
    snapshots[to] = snapshots[from];
    slotChainHash[to] = slotChainHash[from];
    slotRewritten (to);
    snapshots[to].lock = keptLock;
    snapshots[to].user = true;
    snapshots[from].initialized = false;
    if (from == currentSnapshot)
    {
        currentSnapshot = to;
        notifyCurrentSnapshotChanged();
    }
    notifySnapshotChanged (from);
    notifySnapshotChanged (to);
}

void BWActionManager::resetSnapshot (uint8_t slot)
{
    if (slot >= numSnapshots)
        return;
    const juce::ScopedLock hl (historyLock);
    auto& image = snapshots[slot];
    if (! image.initialized && ! image.lock)
        return;
    image.initialized = false;
    image.lock = false;
    if (slot == currentSnapshot)
    {
        currentSnapshot = noSnapshot;
        notifyCurrentSnapshotChanged();
    }
    notifySnapshotChanged (slot);
}

void BWActionManager::setSnapshotLocked (uint8_t slot, bool locked)
{
    if (slot >= numSnapshots)
        return;
    const juce::ScopedLock hl (historyLock);
    snapshots[slot].lock = locked;
    publishSlotFlags();
}

//==============================================================================
void BWActionManager::serializeSnapshots (zib::Writer& element) const
{
    const juce::ScopedLock hl (historyLock);
    for (int n = 0; n < numSnapshots; ++n)
    {
        const auto& image = snapshots[(size_t) n];
        auto w = element.beginElement (slotId (n));
        w.writeBool (idUser, image.user);
        w.writeBool (idLock, image.lock);
        w.writeBool (idInitialized, image.initialized);
        if (image.initialized)
        {
            w.writeFloat (idMasterVolume, image.masterVolume);
            w.writeBool (idMasterEffectsPresent, image.hasMasterEffects);
            w.writeString (idMasterEffects, image.masterEffects);
            w.writeTrivial (idMasterFxBypasses, image.masterSlotBypass);
            w.writeTrivial (idSoloFlags, image.soloFlags);
            w.writeTrivial (idCueFlags, image.cueFlags);
            for (int t = 0; t < 8; ++t)
            {
                const auto& ti = image.tracks[(size_t) t];
                auto tw = w.beginElement (BWStateIds::trackElement (t));
                tw.writeBool (trackIds::mute, ti.mute);
                tw.writeBool (trackIds::solo, ti.solo);
                tw.writeBool (trackIds::lockTrack, ti.lockTrack);
                tw.writeInt (trackIds::quantization, ti.quantization);
                tw.writeDouble (trackIds::shuffle, ti.shuffle);
                tw.writeFloat (trackIds::volume, ti.volume);
                tw.writeInt8 (trackIds::pan, ti.pan);
                tw.writeInt (trackIds::delay, ti.delay);
                tw.writeInt (trackIds::transpose, ti.tune);
                tw.writeBool (idEffectsPresent, ti.hasEffects);
                tw.writeString (trackIds::effects, ti.effects);
                tw.writeTrivial (idFxBypasses, ti.slotBypass);
                tw.writeBool (trackIds::lockSampleParams, ti.lockSampleParams);
                tw.writeBool (trackIds::infinity, ti.infinity);
                tw.writeUInt8 (trackIds::infinityTimes, ti.infinityTimes);
                tw.writeDouble (trackIds::startPosition, ti.startPosition);
                tw.writeDouble (trackIds::endPosition, ti.endPosition);
                tw.writeDouble (trackIds::fadeIn, ti.fadeIn);
                tw.writeDouble (trackIds::fadeOut, ti.fadeOut);
                tw.writeBool (trackIds::reverse, ti.reverse);
                tw.writeUInt8 (idRangeStart, ti.range.start);
                tw.writeUInt8 (idRangeEnd, ti.range.end);
                tw.writeTrivial (trackIds::beatDivisions, ti.beatDivisions);
                {
                    auto pw = tw.beginElement (trackIds::pattern);
                    BWTrack::writeSteps (pw, ti.steps);
                    pw.endElement();
                }
                tw.endElement();
            }
        }
        w.endElement();
    }
}

namespace
{
// Reads one filled slot into `image`; raises on damage. Values are brought into
// the ranges the tracks accept before the slot can be recalled.
void readFilledSlot (zib::Reader& slot, BWActionManager::StateImage& image)
{
    std::fill (std::begin (image.soloFlags), std::end (image.soloFlags), (uint8_t) 0);
    std::fill (std::begin (image.cueFlags), std::end (image.cueFlags), (uint8_t) 0);
    slot.tryReadTrivial (idSoloFlags, image.soloFlags);
    slot.tryReadTrivial (idCueFlags, image.cueFlags);
    for (auto& f : image.soloFlags)
        f = f != 0 ? 1 : 0;
    for (auto& f : image.cueFlags)
        f = f != 0 ? 1 : 0;
    image.masterVolume = finiteIn (slot.readFloat (idMasterVolume, 0.9f), 0.0f, 1.0f, 0.9f);
    image.hasMasterEffects = slot.readBool (idMasterEffectsPresent, false);
    image.masterSlotBypass[0] = image.masterSlotBypass[1] = 0;
    image.masterEffects = {};
    if (image.hasMasterEffects)
    {
        image.masterEffects = slot.readString (idMasterEffects, juce::String());
        slot.tryReadTrivial (idMasterFxBypasses, image.masterSlotBypass);
    }

    for (int t = 0; t < 8; ++t)
    {
        auto tr = slot.getChild (BWStateIds::trackElement (t));
        auto& ti = image.tracks[(size_t) t];
        ti.lockSampleParams = tr.readBool (trackIds::lockSampleParams, false);
        ti.range.start = (uint8_t) std::min<int> (tr.readUInt8OrDefault (idRangeStart, 0), 31);
        ti.range.end = (uint8_t) std::min<int> (tr.readUInt8OrDefault (idRangeEnd, 31), 31);
        if (ti.range.start > ti.range.end)
            std::swap (ti.range.start, ti.range.end);
        uint8_t divisions[16] { 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3 };
        tr.tryReadTrivial (trackIds::beatDivisions, divisions);
        BWTrack::sanitizeDivisions (divisions);
        std::copy (std::begin (divisions), std::end (divisions), std::begin (ti.beatDivisions));
        ti.startPosition = finiteIn (tr.readDouble (trackIds::startPosition, 0.0), 0.0, 1.0, 0.0);
        ti.endPosition = finiteIn (tr.readDouble (trackIds::endPosition, 1.0), 0.0, 1.0, 1.0);
        ti.fadeIn = finiteIn (tr.readDouble (trackIds::fadeIn, 0.0), 0.0, 1.0, 0.0);
        ti.fadeOut = finiteIn (tr.readDouble (trackIds::fadeOut, 0.0), 0.0, 1.0, 0.0);
        ti.reverse = tr.readBool (trackIds::reverse, false);
        {
            auto pr = tr.getChild (trackIds::pattern);
            auto pattern = BWTrackBase::defaultPattern();
            BWTrack::readSteps (pr, pattern);
            ti.steps = pattern;
        }
        ti.solo = tr.readBool (trackIds::solo, false);
        ti.mute = tr.readBool (trackIds::mute, false);
        ti.lockTrack = tr.readBool (trackIds::lockTrack, false);
        const auto q = tr.readInt (trackIds::quantization, 7);
        ti.quantization = (uint8_t) (q >= 0 && q < numNoteLengths ? q : 7);
        BWTrack::sanitizePattern (ti.steps, divisions, isTripletLength (ti.quantization));
        ti.shuffle = finiteIn (tr.readDouble (trackIds::shuffle, 0.0), -100.0, 100.0, 0.0);
        ti.delay = std::clamp<int32_t> (tr.readInt (trackIds::delay, 0), -250, 250);
        ti.tune = std::clamp<int32_t> (tr.readInt (trackIds::transpose, 0), -96, 96);
        ti.hasEffects = tr.readBool (idEffectsPresent, false);
        ti.effects = {};
        ti.slotBypass[0] = ti.slotBypass[1] = 0;
        if (ti.hasEffects)
        {
            ti.effects = tr.readString (trackIds::effects, juce::String());
            tr.tryReadTrivial (idFxBypasses, ti.slotBypass);
        }
        ti.volume = finiteIn (tr.readFloat (trackIds::volume, 0.9f), 0.0f, 1.0f, 0.9f);
        ti.pan = (int8_t) std::clamp<int> (tr.readInt8 (trackIds::pan, 0), -50, 50);
        ti.infinity = tr.readBool (trackIds::infinity, false);
        ti.infinityTimes = (uint8_t) std::clamp<int> (tr.readUInt8OrDefault (trackIds::infinityTimes, 1), 1, 32);
    }
}
} // namespace

void BWActionManager::deserializeSnapshots (zib::Reader& element)
{
    const juce::ScopedLock hl (historyLock);
    auto load = readSnapshots (element, false);
    applySnapshots (*load);
}

std::unique_ptr<BWActionManager::SnapshotLoad> BWActionManager::readSnapshots (zib::Reader& element, bool afterReset) const
{
    auto load = std::make_unique<SnapshotLoad>();
    uint8_t current;
    {
        // The fields a slot element does not hold keep the values they have now.
        const juce::ScopedLock hl (historyLock);
        load->images = snapshots;
        current = currentSnapshot;
    }
    if (afterReset)
    {
        for (auto& image : load->images)
            image.initialized = image.lock = false;
        current = noSnapshot;
    }
    auto& events = load->events;
    constexpr int currentChanged = -1;

    for (int n = 0; n < numSnapshots; ++n)
    {
        auto& image = load->images[(size_t) n];
        bool readAsFilled = false;
        try
        {
            auto slot = element.getChild (slotId (n));
            image.user = slot.readBool (idUser, false);
            image.lock = slot.readBool (idLock, false);
            const bool wasInitialized = image.initialized;
            image.initialized = slot.readBool (idInitialized, false);
            if (image.initialized)
            {
                // A damaged slot must not be recalled half-read.
                image.initialized = false;
                readAsFilled = true;
                readFilledSlot (slot, image);
                image.initialized = true;
                events.push_back (n);
            }
            else if (wasInitialized)
            {
                events.push_back (n);
            }
        }
        catch (const zib::SerializationError&)
        {
            // Filled as far as the stream says: emptied and announced like any
            // other reset (and the current slot's with it).
            if (readAsFilled)
                image.initialized = true;
            if (image.initialized || image.lock)
            {
                image.initialized = image.lock = false;
                if (n == current)
                {
                    current = noSnapshot;
                    events.push_back (currentChanged);
                }
                events.push_back (n);
            }
            events.push_back (n);
        }
    }
    return load;
}

void BWActionManager::applySnapshots (SnapshotLoad& load)
{
    const juce::ScopedLock hl (historyLock);
    // The images that leave stay in `load`, freed by its owner.
    std::swap (snapshots, load.images);
    for (uint8_t slot = 0; slot < numSnapshots; ++slot)
    {
        slotChainHash[slot].fill (0); // worked out on the message thread
        slotRewritten (slot);
    }
    for (const int event : load.events)
    {
        if (event < 0)
            notifyCurrentSnapshotChanged();
        else
            notifySnapshotChanged ((uint8_t) event);
    }
    currentSnapshot = noSnapshot;
    notifyCurrentSnapshotChanged();
}
