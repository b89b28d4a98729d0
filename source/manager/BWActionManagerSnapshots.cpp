// The 24 snapshot slots: store, recall, generate, move, clear, and their element in
// the state tree.

#include "manager/BWActionManager.h"

#include "foundation/BWStateIds.h"
#include "foundation/zib_FieldTable.h"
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
    {
        const juce::ScopedLock hl (historyLock);
        captureState (true, slot);
        snapshots[slot].user = true;
        currentSnapshot = slot;
    }
    // Listeners are told without the history lock: one that reaches for the
    // callback lock must not take it after this one (undo takes them the other way).
    notifyCurrentSnapshotChanged();
    notifySnapshotChanged (slot);
}

void BWActionManager::loadSnapshot (uint8_t slot)
{
    if (slot >= numSnapshots)
        return;
    StateImage image;
    {
        const juce::ScopedLock hl (historyLock);
        if (! snapshots[slot].initialized)
            return;
        image = snapshots[slot];
    }
    // Built before the callback lock: the slot's chains, and the image of the live
    // state that the recall's bracket keeps.
    auto prepared = prepareRestore (image, true);
    StateImage live;
    captureInto (live, false, true);

    zib::NotificationBatch batch;
    {
        const juce::ScopedLock cl (processor.getCallbackLock());
        const juce::ScopedLock hl (historyLock);
        const zib::NotificationBatch::Collect collect (batch);
        // The recall is no undo step of its own: the image captured here stays at the
        // head and is overwritten by the next action.
        openAction (&live);
        restoreFrom (image, true, &prepared);
        endAction();
        currentSnapshot = slot;
        modifiedSinceRecall = false;
        notifyCurrentSnapshotChanged();
    }
    raiseRestoreNotices (batch, {});
}

void BWActionManager::generateSnapshot (uint8_t slot)
{
    if (slot >= numSnapshots)
        return;
    bool wasCurrent = false;
    {
        const juce::ScopedLock hl (historyLock);
        wasCurrent = slot == currentSnapshot;
        if (wasCurrent)
            currentSnapshot = noSnapshot;
        generateInto (slot);
    }
    // Told without the history lock (see saveSnapshot).
    if (wasCurrent)
        notifyCurrentSnapshotChanged();
    notifySnapshotChanged (slot);
}

void BWActionManager::generateInto (uint8_t slot)
{
    captureState (true, slot);
    auto& image = snapshots[slot];
    image.user = false;

    for (size_t t = 0; t < 8; ++t)
    {
        auto* track = tracks[t];
        if (track == nullptr)
            continue;
        std::vector<bool> mask;
        if (track->isLinearGroupActive())
        {
            mask.assign (32, true);
            for (size_t o = 0; o < 8; ++o)
            {
                auto* other = tracks[o];
                if (o == t || other == nullptr || ! other->isLinearGroupActive())
                    continue;
                const auto otherSteps = other->getPattern();
                for (size_t s = 0; s < 32; ++s)
                    if (otherSteps[s].active != 0)
                        mask[s] = false;
            }
        }
        // The slot's copy is remixed, never the live pattern; a locked track keeps it.
        const auto hold = track->holdLock();
        if (! track->isTrackLocked())
            BWDiceGenerators::remixSteps (image.tracks[t].steps, mask, track->isLinearGroupActive(),
                                          manager.sharedRandom());
    }

    std::fill (std::begin (image.cueFlags), std::end (image.cueFlags), (uint8_t) 0);
    std::fill (std::begin (image.soloFlags), std::end (image.soloFlags), (uint8_t) 0);
}

void BWActionManager::moveSnapshot (uint8_t from, uint8_t to)
{
    if (from >= numSnapshots || to >= numSnapshots || from == to)
        return;
    encodePendingStores();
    bool wasCurrent = false;
    {
        const juce::ScopedLock hl (historyLock);
        const bool keptLock = snapshots[to].lock;
        snapshots[to] = snapshots[from];
        slotChainHash[to] = slotChainHash[from];
        slotRewritten (to);
        snapshots[to].lock = keptLock;
        snapshots[to].user = true;
        snapshots[from].initialized = false;
        wasCurrent = from == currentSnapshot;
        if (wasCurrent)
            currentSnapshot = to;
    }
    // Told without the history lock (see saveSnapshot).
    if (wasCurrent)
        notifyCurrentSnapshotChanged();
    notifySnapshotChanged (from);
    notifySnapshotChanged (to);
}

void BWActionManager::resetSnapshot (uint8_t slot)
{
    if (slot >= numSnapshots)
        return;
    bool wasCurrent = false;
    {
        const juce::ScopedLock hl (historyLock);
        auto& image = snapshots[slot];
        if (! image.initialized && ! image.lock)
            return;
        image.initialized = false;
        image.lock = false;
        wasCurrent = slot == currentSnapshot;
        if (wasCurrent)
            currentSnapshot = noSnapshot;
    }
    // Told without the history lock (see saveSnapshot).
    if (wasCurrent)
        notifyCurrentSnapshotChanged();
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
namespace
{
using Image = BWActionManager::StateImage;
using TrackImage = BWActionManager::TrackImage;

// The parts of a slot: what every slot writes, what a filled one adds, and the chain
// text and bypasses read only when the slot says it holds a chain.
constexpr uint8_t slotPart = 1, filledPart = 2, chainPart = 4;

// The slot's own fields and the master's, in the order they are written.
const std::vector<zib::Field<Image>>& slotFields()
{
    using zib::field;
    using zib::Stored;
    static const std::vector<zib::Field<Image>> fields {
        field<Stored::boolean, &Image::user> (idUser, slotPart),
        field<Stored::boolean, &Image::lock> (idLock, slotPart),
        field<Stored::boolean, &Image::initialized> (idInitialized, slotPart),
        field<Stored::float32, &Image::masterVolume, 0.0, 1.0> (idMasterVolume, filledPart),
        field<Stored::boolean, &Image::hasMasterEffects> (idMasterEffectsPresent, filledPart),
        field<Stored::string, &Image::masterEffects> (idMasterEffects, chainPart),
        field<Stored::trivial, &Image::masterSlotBypass> (idMasterFxBypasses, chainPart),
        field<Stored::trivial, &Image::soloFlags> (idSoloFlags, filledPart),
        field<Stored::trivial, &Image::cueFlags> (idCueFlags, filledPart),
    };
    return fields;
}

template <uint8_t BWTrackRange::*end>
zib::Field<TrackImage> rangeField (uint32_t id, uint8_t parts)
{
    return { id,
             parts,
             [] (zib::Writer& w, uint32_t i, const TrackImage& ti) { w.writeUInt8 (i, ti.range.*end); },
             [] (zib::Reader& r, uint32_t i, TrackImage& ti) {
                 ti.range.*end = (uint8_t) std::min<int> (r.readUInt8OrDefault (i, ti.range.*end), 31);
             },
             [] (const TrackImage& from, TrackImage& to) { to.range.*end = from.range.*end; },
             [] (const TrackImage& a, const TrackImage& b) { return a.range.*end == b.range.*end; } };
}

// A track of a filled slot, in the order written; its pattern follows as an element.
const std::vector<zib::Field<TrackImage>>& trackFields()
{
    using T = TrackImage;
    using zib::field;
    using zib::OutOfRange;
    using zib::Stored;
    constexpr auto main = filledPart;
    static const std::vector<zib::Field<T>> fields {
        field<Stored::boolean, &T::mute> (trackIds::mute, main),
        field<Stored::boolean, &T::solo> (trackIds::solo, main),
        field<Stored::boolean, &T::lockTrack> (trackIds::lockTrack, main),
        field<Stored::int32, &T::quantization, 0.0, numNoteLengths - 1.0, OutOfRange::fallBack> (trackIds::quantization,
                                                                                                 main),
        field<Stored::float64, &T::shuffle, -100.0, 100.0> (trackIds::shuffle, main),
        field<Stored::float32, &T::volume, 0.0, 1.0> (trackIds::volume, main),
        field<Stored::int8, &T::pan, -50.0, 50.0> (trackIds::pan, main),
        field<Stored::int32, &T::delay, -250.0, 250.0> (trackIds::delay, main),
        field<Stored::int32, &T::tune, -96.0, 96.0> (trackIds::transpose, main),
        field<Stored::boolean, &T::hasEffects> (idEffectsPresent, main),
        field<Stored::string, &T::effects> (trackIds::effects, chainPart),
        field<Stored::trivial, &T::slotBypass> (idFxBypasses, chainPart),
        field<Stored::boolean, &T::lockSampleParams> (trackIds::lockSampleParams, main),
        field<Stored::boolean, &T::infinity> (trackIds::infinity, main),
        field<Stored::uint8, &T::infinityTimes, 1.0, 32.0> (trackIds::infinityTimes, main),
        field<Stored::float64, &T::startPosition, 0.0, 1.0> (trackIds::startPosition, main),
        field<Stored::float64, &T::endPosition, 0.0, 1.0> (trackIds::endPosition, main),
        field<Stored::float64, &T::fadeIn, 0.0, 1.0> (trackIds::fadeIn, main),
        field<Stored::float64, &T::fadeOut, 0.0, 1.0> (trackIds::fadeOut, main),
        field<Stored::boolean, &T::reverse> (trackIds::reverse, main),
        rangeField<&BWTrackRange::start> (idRangeStart, main),
        rangeField<&BWTrackRange::end> (idRangeEnd, main),
        field<Stored::trivial, &T::beatDivisions> (trackIds::beatDivisions, main),
    };
    return fields;
}

constexpr uint8_t everyPart = slotPart | filledPart | chainPart;

// The values a slot's fields fall back on.
const Image& emptyImage()
{
    static const Image image;
    return image;
}
} // namespace

void BWActionManager::serializeSnapshots (zib::Writer& element) const
{
    const juce::ScopedLock hl (historyLock);
    for (int n = 0; n < numSnapshots; ++n)
    {
        const auto& image = snapshots[(size_t) n];
        auto w = element.beginElement (slotId (n));
        zib::writeFields (w, slotFields(), image, image.initialized ? everyPart : slotPart);
        if (image.initialized)
        {
            for (int t = 0; t < 8; ++t)
            {
                const auto& ti = image.tracks[(size_t) t];
                auto tw = w.beginElement (BWStateIds::trackElement (t));
                zib::writeFields (tw, trackFields(), ti);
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
// the ranges the tracks accept before the slot can be recalled. What a slot does not
// store (the dice locks, the scale, the sample) stays as the image held it.
void readFilledSlot (zib::Reader& slot, Image& image)
{
    constexpr auto read = (uint8_t) (filledPart | chainPart);
    zib::copyFields (slotFields(), emptyImage(), image, read);
    zib::readFields (slot, slotFields(), image, filledPart);
    if (image.hasMasterEffects)
        zib::readFields (slot, slotFields(), image, chainPart);
    for (auto& f : image.soloFlags)
        f = f != 0 ? 1 : 0;
    for (auto& f : image.cueFlags)
        f = f != 0 ? 1 : 0;

    TrackImage trackFallback;
    trackFallback.infinityTimes = 1;
    for (int t = 0; t < 8; ++t)
    {
        auto tr = slot.getChild (BWStateIds::trackElement (t));
        auto& ti = image.tracks[(size_t) t];
        zib::copyFields (trackFields(), trackFallback, ti, read);
        zib::readFields (tr, trackFields(), ti, filledPart);
        if (ti.hasEffects)
            zib::readFields (tr, trackFields(), ti, chainPart);

        if (ti.range.start > ti.range.end)
            std::swap (ti.range.start, ti.range.end);
        BWTrack::sanitizeDivisions (ti.beatDivisions);
        {
            auto pr = tr.getChild (trackIds::pattern);
            auto pattern = BWTrackBase::defaultPattern();
            BWTrack::readSteps (pr, pattern);
            ti.steps = pattern;
        }
        BWTrack::sanitizePattern (ti.steps, ti.beatDivisions, isTripletLength (ti.quantization));
    }
}
} // namespace

void BWActionManager::deserializeSnapshots (zib::Reader& element)
{
    const juce::ScopedLock hl (historyLock);
    auto load = readSnapshots (element, false);
    applySnapshots (*load);
}

std::unique_ptr<BWActionManager::SnapshotLoad> BWActionManager::readSnapshots (zib::Reader& element,
                                                                               bool afterReset) const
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
            const bool wasInitialized = image.initialized;
            zib::copyFields (slotFields(), emptyImage(), image, slotPart);
            zib::readFields (slot, slotFields(), image, slotPart);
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
    for (size_t n = 0; n < (size_t) numSnapshots; ++n)
        load->slotBits[n] = slotBitsOf (load->images[n]);
    return load;
}

void BWActionManager::applySnapshots (SnapshotLoad& load)
{
    const juce::ScopedLock hl (historyLock);
    // The images that leave stay in `load`, freed by its owner.
    snapshots.swap (load.images);
    for (uint8_t slot = 0; slot < numSnapshots; ++slot)
    {
        slotChainHash[slot].fill (0); // worked out on the message thread
        slotRewritten (slot);
    }
    // The flags, worked out while the slots were read, are published once for all
    // the notices below, which all see the slots as they are now.
    for (size_t n = 0; n < (size_t) numSnapshots; ++n)
        slotBits[n].store (load.slotBits[n]);
    triggerAsyncUpdate();
    for (const int event : load.events)
    {
        if (event < 0)
            listeners.call ([] (Listener& l) { l.currentSnapshotChanged(); });
        else
            listeners.call ([slot = (uint8_t) event] (Listener& l) { l.snapshotChanged (slot); });
    }
    currentSnapshot = noSnapshot;
    listeners.call ([] (Listener& l) { l.currentSnapshotChanged(); });
}
