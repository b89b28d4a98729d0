#include "sound/BWAudioProcessorGraph.h"

#include "foundation/zib_WrittenMemory.h"

#include <cmath>

namespace
{
int readSlotNum (const juce::XmlElement& e) { return e.getIntAttribute ("SlotNum", 0); }
int readType (const juce::XmlElement& e) { return e.getIntAttribute ("type", 0); }

// The copy of a slot element that an effect is given: NaN or infinite numbers are
// dropped so that the effect takes its default. Ranges are left to each effect,
// since stored values outside the editor range carry meaning for some of them
// (EQ gains, delay rates, a compressor threshold of 0). Slot elements come from
// presets and host states; the stored element itself keeps what was read.
juce::XmlElement sanitisedForEffect (const juce::XmlElement& slotElement, int type)
{
    juce::XmlElement copy (slotElement);
    for (const auto& p : getEffectParameters (type))
    {
        if (p.kind != BWEffectParameter::Kind::number || ! copy.hasAttribute (p.id))
            continue;
        if (! std::isfinite ((float) copy.getStringAttribute (p.id).getDoubleValue()))
            copy.removeAttribute (p.id);
    }
    return copy;
}
} // namespace

BWAudioProcessorGraph::BWAudioProcessorGraph (BWTempoSource& t, juce::uint8 i) : tempo (t), index (i) {}

BWAudioProcessorGraph::~BWAudioProcessorGraph()
{
    // Whoever owns the chain has stopped rendering through it by now; clear the
    // state anyway so that nothing points at effects being destroyed.
    publish ({});
}

//==============================================================================
void BWAudioProcessorGraph::prepareToPlay (double newSampleRate, int newBlockSize, int newNumChannels)
{
    newBlockSize = juce::jmax (1, newBlockSize);
    newNumChannels = juce::jmax (0, newNumChannels);

    // The audio passes untouched while the effects are prepared again, so the audio
    // thread never meets an effect half way through preparation.
    publish ({});

    {
        // A host prepares on a thread of its own while the message thread may be
        // building effects for the chain: the settings change under the lock, so
        // an effect built meanwhile is prepared again before it is swapped in.
        const juce::ScopedLock sl (lock);
        const bool settingsChanged =
            ! prepared || newSampleRate != sampleRate || newBlockSize != blockSize || newNumChannels != numChannels;
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        numChannels = newNumChannels;
        if (spareBuffer == nullptr || spareBuffer->getNumChannels() < numChannels
            || spareBuffer->getNumSamples() < blockSize)
        {
            spareBuffer = std::make_unique<juce::AudioBuffer<float>> (juce::jmax (1, numChannels), blockSize);
            zib::writeEverySample (*spareBuffer);
        }
        prepared = true;

        // With the same settings the effects keep their running state.
        if (settingsChanged)
            for (auto& effect : slotEffect)
                if (effect != nullptr)
                    prepareEffect (*effect);
    }

    initialiseNodes();
}

void BWAudioProcessorGraph::releaseResources()
{
    publish ({});
    const juce::ScopedLock sl (lock);
    prepared = false;
    for (auto& effect : slotEffect)
        if (effect != nullptr)
            effect->releaseResources();
}

void BWAudioProcessorGraph::initialiseNodes()
{
    updateGraph();

    // Preparing resets some effects to their construction values; give them their
    // stored parameters again. A host's thread gets here too, so the description is
    // read under the lock; the notice goes out after it, as no listener may run
    // under a chain's lock.
    int updated = 0;
    {
        const juce::ScopedLock sl (lock);
        for (auto* child : effects.getChildWithTagNameIterator ("S"))
            if (child->hasAttribute ("SlotNum"))
            {
                updateParameterForEffectNode (child, false);
                ++updated;
            }
    }
    for (int i = 0; i < updated; ++i)
        notifyChainChanged();
}

namespace
{
// The settings an effect is prepared with, taken whole under the chain's lock.
struct PrepareSettings
{
    bool prepared = false;
    double sampleRate = 0.0;
    int blockSize = 0;
    int numChannels = 0;

    bool operator== (const PrepareSettings&) const = default;
};

void prepareWith (BWProcessorBase& effect, const PrepareSettings& s)
{
    if (s.numChannels > 0)
    {
        effect.setPlayConfigDetails (s.numChannels, s.numChannels, s.sampleRate, s.blockSize);
        effect.enableAllBuses();
    }
    effect.setRateAndBufferSizeDetails (s.sampleRate, s.blockSize);
    effect.prepareToPlay (s.sampleRate, s.blockSize);
}
} // namespace

// Caller holds the lock (or owns the chain alone).
void BWAudioProcessorGraph::prepareEffect (BWProcessorBase& effect) const
{
    prepareWith (effect, { prepared, sampleRate, blockSize, numChannels });
}

void BWAudioProcessorGraph::resetEffects()
{
    const juce::ScopedLock sl (lock);
    publish ({});
    for (auto& effect : slotEffect)
        if (effect != nullptr)
            effect->reset();
    publish (makeRenderState());
}

//==============================================================================
BWAudioProcessorGraph::RenderState BWAudioProcessorGraph::makeRenderState() const
{
    RenderState state;
    if (! prepared)
        return state;
    for (int s = 0; s < 2; ++s)
    {
        state.effect[s] = slotEffect[s].get();
        state.sounding[s] = state.effect[s] != nullptr && ! slotBypassed[s] && stackActive;
    }
    state.numChannels = numChannels;
    state.maxBlock = blockSize;
    state.spare = spareBuffer.get();
    return state;
}

void BWAudioProcessorGraph::publish (const RenderState& state)
{
    // Once this lock is ours, no render that started under the previous state is
    // still running, and none will start under it again.
    const juce::SpinLock::ScopedLockType sl (renderLock);
    renderState = state;
}

void BWAudioProcessorGraph::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::SpinLock::ScopedLockType sl (renderLock);
    const auto& state = renderState;
    if (state.numChannels <= 0 || state.maxBlock <= 0 || ! (state.sounding[0] || state.sounding[1]))
        return;

    const int numSamples = buffer.getNumSamples();
    const int bufferChannels = buffer.getNumChannels();
    for (int start = 0; start < numSamples; start += state.maxBlock)
    {
        const int length = juce::jmin (state.maxBlock, numSamples - start);
        if (bufferChannels >= state.numChannels)
        {
            // Channels past the chain's own are left as they are.
            juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), state.numChannels, start, length);
            renderChunk (state, chunk, midi);
        }
        else if (state.spare != nullptr)
        {
            // Fewer channels than the effects were prepared for: they run on the
            // spare buffer, the missing channels silent.
            juce::AudioBuffer<float> chunk (state.spare->getArrayOfWritePointers(), state.numChannels, 0, length);
            for (int c = 0; c < state.numChannels; ++c)
            {
                if (c < bufferChannels)
                    chunk.copyFrom (c, 0, buffer, c, start, length);
                else
                    chunk.clear (c, 0, length);
            }
            renderChunk (state, chunk, midi);
            for (int c = 0; c < bufferChannels; ++c)
                buffer.copyFrom (c, start, chunk, c, 0, length);
        }
    }
}

bool BWAudioProcessorGraph::isQuiet() noexcept
{
    const juce::SpinLock::ScopedLockType sl (renderLock);
    for (int s = 0; s < 2; ++s)
        if (renderState.sounding[s] && renderState.effect[s] != nullptr && ! renderState.effect[s]->isQuiet())
            return false;
    return true;
}

void BWAudioProcessorGraph::renderChunk (const RenderState& state, juce::AudioBuffer<float>& chunk,
                                         juce::MidiBuffer& midi)
{
    for (int s = 0; s < 2; ++s)
        if (state.sounding[s])
            state.effect[s]->processBlock (chunk, midi);
}

//==============================================================================
int BWAudioProcessorGraph::updateGraph()
{
    // What each slot needs (a host's thread gets here too, through prepareToPlay, so
    // the slots are read under the lock).
    const auto needs = [this] (int s, int& type) {
        type = slotType[s];
        if (type == BWEffectEmpty || type >= numEffectTypes)
        {
            // Empty, or not an effect of the set: the slot holds none.
            type = BWEffectEmpty;
            return slotEffect[s] != nullptr;
        }
        // The same type keeps its object, DSP state and parameters.
        return slotEffect[s] == nullptr || slotEffect[s]->getName() != getEffectTypeName (type);
    };

    std::unique_ptr<BWProcessorBase> fresh[2];
    int freshType[2] { BWEffectEmpty, BWEffectEmpty };
    PrepareSettings used;
    {
        const juce::ScopedLock sl (lock);
        used = { prepared, sampleRate, blockSize, numChannels };
        for (int s = 0; s < 2; ++s)
            if (! needs (s, freshType[s]))
                freshType[s] = -1;
    }

    // Built and prepared before the audio thread can see it, outside the lock.
    for (int s = 0; s < 2; ++s)
        if (freshType[s] > BWEffectEmpty)
        {
            fresh[s] = effectFactory (freshType[s], tempo);
            if (fresh[s] != nullptr && used.prepared)
                prepareWith (*fresh[s], used);
        }

    std::unique_ptr<BWProcessorBase> leaving[2], unused[2];
    bool replaced = false;
    int given = 0;
    {
        const juce::ScopedLock sl (lock);
        // Another thread may have changed the slots or prepared the chain for other
        // settings meanwhile (a host preparing on its own thread): an effect built
        // for the old settings would be handed blocks longer than it has room for.
        const PrepareSettings now { prepared, sampleRate, blockSize, numChannels };
        for (int s = 0; s < 2; ++s)
        {
            int type = BWEffectEmpty;
            if (! needs (s, type))
            {
                unused[s] = std::move (fresh[s]);
                continue;
            }
            if (type != BWEffectEmpty && type != freshType[s])
            {
                // The slot changed type after the build: built here, as rarely as that.
                unused[s] = std::move (fresh[s]);
                fresh[s] = effectFactory (type, tempo);
                if (fresh[s] != nullptr && now.prepared)
                    prepareWith (*fresh[s], now);
            }
            else if (fresh[s] != nullptr && now.prepared && now != used)
            {
                prepareWith (*fresh[s], now);
            }
            // Its stored parameters before the audio thread can see it: published with
            // its construction values, a block could play those.
            if (fresh[s] != nullptr)
                if (const auto* e = findSlotElement ((juce::uint8) s); e != nullptr && readType (*e) == type)
                {
                    fresh[s]->setParameter (sanitisedForEffect (*e, type));
                    given |= 1 << s;
                }
            leaving[s] = std::move (slotEffect[s]);
            slotEffect[s] = std::move (fresh[s]);
            replaced = true;
        }
        publish (makeRenderState());
    }
    // The effects that left are out of every render now; they go here, on this thread.
    for (auto& effect : leaving)
        effect.reset();
    for (auto& effect : unused)
        effect.reset();

    if (replaced)
        ++rewireCount;
    rehash();
    notifyChainChanged();
    return given;
}

void BWAudioProcessorGraph::updateParameterForEffectNode (const juce::XmlElement* slotElement, bool notify)
{
    if (slotElement == nullptr)
        return;
    const int type = readType (*slotElement);
    if (type == 0)
        return;
    const int slot = readSlotNum (*slotElement);
    if (slot < 0 || slot > 1)
        return;
    {
        // Under the lock: a host preparing the chain on its thread prepares these
        // effects, and an effect's parameters resize what its preparation sized.
        const juce::ScopedLock sl (lock);
        auto* effect = slotEffect[slot].get();
        if (effect == nullptr)
            return;
        if (effect->getName() == getEffectTypeName (type))
            effect->setParameter (sanitisedForEffect (*slotElement, type));
    }
    rehash();
    if (notify)
        notifyChainChanged();
}

//==============================================================================
juce::XmlElement* BWAudioProcessorGraph::findSlotElementIn (const juce::XmlElement& parent, juce::uint8 slot)
{
    for (auto* child : parent.getChildWithTagNameIterator ("S"))
        if (readSlotNum (*child) == (int) slot)
            return child;
    return nullptr;
}

juce::XmlElement* BWAudioProcessorGraph::findSlotElement (juce::uint8 slot) const
{
    return findSlotElementIn (effects, slot);
}

const juce::XmlElement* BWAudioProcessorGraph::getSlotElement (juce::uint8 slot) const
{
    return slot < 2 ? findSlotElement (slot) : nullptr;
}

std::unique_ptr<juce::XmlElement> BWAudioProcessorGraph::copySlotElement (juce::uint8 slot) const
{
    const juce::ScopedLock sl (lock);
    if (const auto* e = getSlotElement (slot))
        return std::make_unique<juce::XmlElement> (*e);
    return nullptr;
}

juce::uint8 BWAudioProcessorGraph::getSlotType (juce::uint8 slot) const
{
    return slot < 2 ? slotType[slot].load() : (juce::uint8) 0;
}
bool BWAudioProcessorGraph::isSlotBypassed (juce::uint8 slot) const { return slot < 2 && slotBypassed[slot]; }

BWProcessorBase* BWAudioProcessorGraph::getSlotEffect (juce::uint8 slot) const
{
    return slot < 2 ? slotEffect[slot].get() : nullptr;
}

//==============================================================================
void BWAudioProcessorGraph::setSlotEffectType (juce::uint8 slot, juce::uint8 type, bool select)
{
    if (slot >= 2)
        return;
    {
        const juce::ScopedLock sl (lock);
        if (slotType[slot] == type)
            return;
        slotType[slot] = type;

        auto* existing = findSlotElement (slot);
        if (existing == nullptr || readType (*existing) != (int) type)
        {
            if (existing != nullptr)
                effects.removeChildElement (existing, true);
            auto* e = effects.createNewChildElement ("S");
            e->setAttribute ("SlotNum", (int) slot);
            e->setAttribute ("type", (int) type);
        }
    }

    if ((updateGraph() & (1 << slot)) == 0)
    {
        // Found under the lock: a host's state load on its own thread swaps the list.
        const juce::ScopedLock sl (lock);
        updateParameterForEffectNode (findSlotElement (slot), false);
    }

    if (select && selectedSlot != slot)
    {
        selectedSlot = slot;
        notifySelectedSlotChanged();
    }
}

void BWAudioProcessorGraph::setSlotBypassed (juce::uint8 slot, bool bypassed)
{
    if (slot >= 2)
        return;
    const juce::ScopedLock sl (lock);
    slotBypassed[slot] = bypassed;
    updateGraph();
}

void BWAudioProcessorGraph::setSelectedSlot (juce::uint8 slot)
{
    if (selectedSlot == slot)
        return;
    selectedSlot = slot;
    notifySelectedSlotChanged();
}

void BWAudioProcessorGraph::setStackEffectActive (bool active)
{
    if (stackActive == active)
        return;
    {
        const juce::ScopedLock sl (lock);
        stackActive = active;
    }
    updateGraph();
    notifyChainChanged();
}

void BWAudioProcessorGraph::swapSlots()
{
    bool bypass0, bypass1;
    juce::uint8 newSelection;
    {
        const juce::ScopedLock sl (lock);
        bypass0 = slotBypassed[0];
        bypass1 = slotBypassed[1];
        newSelection = selectedSlot == 0 ? 1 : selectedSlot == 1 ? 0 : selectedSlot;
    }

    auto copyOf = [this] (juce::uint8 slot) {
        if (auto* e = findSlotElement (slot))
            return std::make_unique<juce::XmlElement> (*e);
        auto e = std::make_unique<juce::XmlElement> ("S");
        e->setAttribute ("SlotNum", (int) slot);
        e->setAttribute ("type", (int) slotType[slot]);
        return e;
    };
    const auto copy0 = copyOf (0);
    const auto copy1 = copyOf (1);

    loadSlotState (copy1.get(), 0);
    loadSlotState (copy0.get(), 1);

    {
        const juce::ScopedLock sl (lock);
        slotBypassed[0] = bypass1;
        slotBypassed[1] = bypass0;
    }

    if (newSelection != selectedSlot)
    {
        selectedSlot = newSelection;
        notifySelectedSlotChanged();
    }
    updateGraph();
}

void BWAudioProcessorGraph::setEffectParameter (juce::uint8 slot, const juce::String& name, float value)
{
    juce::XmlElement* e = nullptr;
    {
        const juce::ScopedLock sl (lock);
        e = findSlotElement (slot);
        if (e == nullptr)
            return;
        e->setAttribute (name, floatToAttributeText (value));
    }
    rehash();
    updateParameterForEffectNode (e, false);
}

void BWAudioProcessorGraph::loadSlotState (const juce::XmlElement* slotElement, juce::uint8 slot)
{
    if (slotElement == nullptr || slot >= 2)
        return;

    auto copy = std::make_unique<juce::XmlElement> (*slotElement);
    copy->setAttribute ("SlotNum", (int) slot);
    const int type = readType (*copy);
    {
        const juce::ScopedLock sl (lock);
        if (auto* old = findSlotElement (slot))
            effects.removeChildElement (old, true);
        // A type outside the set leaves the slot without an effect.
        slotType[slot] = (juce::uint8) juce::jlimit (0, 255, type);
        effects.addChildElement (copy.release());
    }
    // An effect of the same type stays and takes the new values here. The element is
    // found again under the lock: a host's state load on its own thread may have swapped
    // the list (and its owner freed the old one) since it went in.
    if ((updateGraph() & (1 << slot)) == 0)
    {
        const juce::ScopedLock sl (lock);
        updateParameterForEffectNode (findSlotElement (slot), false);
    }
}

//==============================================================================
void BWAudioProcessorGraph::saveState (juce::XmlElement* parent) const
{
    if (parent == nullptr)
        return;
    auto* e = parent->createNewChildElement ("Effects");
    // A host's state load (on its own thread) and a snapshot recall (on the audio
    // thread) swap the slots' descriptions under the lock.
    const juce::ScopedLock sl (lock);
    e->setAttribute ("StackActive", stackActive ? 1 : 0);
    for (auto* child : effects.getChildWithTagNameIterator ("S"))
        e->addChildElement (new juce::XmlElement (*child));
}

void BWAudioProcessorGraph::loadState (const juce::XmlElement* parent)
{
    const auto* saved = parent != nullptr ? parent->getChildByName ("Effects") : nullptr;
    if (saved == nullptr)
    {
        reset();
        return;
    }

    {
        const juce::ScopedLock sl (lock);
        stackActive = saved->getBoolAttribute ("StackActive", true);
        effects.deleteAllChildElements();
        slotType[0] = slotType[1] = 0;
        slotBypassed[0] = slotBypassed[1] = false;
    }
    updateGraph();

    for (auto* child : saved->getChildWithTagNameIterator ("S"))
    {
        const int slot = readSlotNum (*child);
        if (slot == 0 || slot == 1)
            loadSlotState (child, (juce::uint8) slot);
    }
}

std::unique_ptr<BWAudioProcessorGraph::PreparedLoad>
BWAudioProcessorGraph::prepareLoad (const juce::XmlElement* parent) const
{
    auto load = std::make_unique<PreparedLoad>();
    const auto* saved = parent != nullptr ? parent->getChildByName ("Effects") : nullptr;
    load->effects = std::make_unique<juce::XmlElement> ("Effects");
    {
        const juce::ScopedLock sl (lock);
        load->prepared = prepared;
        load->sampleRate = sampleRate;
        load->blockSize = blockSize;
        load->numChannels = numChannels;
    }
    const PrepareSettings used { load->prepared, load->sampleRate, load->blockSize, load->numChannels };
    if (saved == nullptr)
    {
        // No chain: applied, the chain is reset (an empty stack, switched on).
        load->hash = hashSlots (true, *load->effects);
        return load;
    }

    load->hasChain = true;
    load->stackActive = saved->getBoolAttribute ("StackActive", true);

    // As loadSlotState one slot element after the other: a later element for the
    // same slot replaces an earlier one.
    for (auto* child : saved->getChildWithTagNameIterator ("S"))
    {
        const int slot = readSlotNum (*child);
        if (slot != 0 && slot != 1)
            continue;
        for (auto* old : load->effects->getChildWithTagNameIterator ("S"))
            if (readSlotNum (*old) == slot)
            {
                load->effects->removeChildElement (old, true);
                break;
            }
        auto* copy = new juce::XmlElement (*child);
        copy->setAttribute ("SlotNum", slot);
        load->effects->addChildElement (copy);
        const int type = readType (*copy);
        load->slotType[slot] = (juce::uint8) juce::jlimit (0, 255, type);
        load->effect[slot].reset();
        if (type == BWEffectEmpty || type >= numEffectTypes)
            continue;
        load->effect[slot] = effectFactory (type, tempo);
        if (load->effect[slot] == nullptr)
            continue;
        if (used.prepared)
            prepareWith (*load->effect[slot], used);
        if (load->effect[slot]->getName() == getEffectTypeName (type))
            load->effect[slot]->setParameter (sanitisedForEffect (*copy, type));
    }
    load->hash = hashSlots (load->stackActive, *load->effects);
    return load;
}

bool BWAudioProcessorGraph::matchesSettings (const PreparedLoad& load) const noexcept
{
    return load.prepared == prepared
        && (! prepared
            || (load.sampleRate == sampleRate && load.blockSize == blockSize && load.numChannels == numChannels));
}

void BWAudioProcessorGraph::saveLoadState (const PreparedLoad& load, juce::XmlElement* parent)
{
    if (parent == nullptr || ! load.hasChain || load.effects == nullptr)
        return;
    auto* e = parent->createNewChildElement ("Effects");
    e->setAttribute ("StackActive", load.stackActive ? 1 : 0);
    for (auto* child : load.effects->getChildWithTagNameIterator ("S"))
        e->addChildElement (new juce::XmlElement (*child));
}

bool BWAudioProcessorGraph::setSlotsBypassedRealtime (const juce::uint8 (&bypass)[2])
{
    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked())
        return false;
    if (slotBypassed[0] == (bypass[0] != 0) && slotBypassed[1] == (bypass[1] != 0))
        return true;
    slotBypassed[0] = bypass[0] != 0;
    slotBypassed[1] = bypass[1] != 0;
    publish (makeRenderState());
    notifyChainChanged();
    return true;
}

bool BWAudioProcessorGraph::applyLoadRealtime (PreparedLoad& load, const juce::uint8 (&bypass)[2])
{
    if (load.effects == nullptr)
        return false;
    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked() || ! matchesSettings (load))
        return false;

    std::swap (effects, *load.effects);
    const bool wasActive = stackActive;
    stackActive = load.stackActive;
    load.stackActive = wasActive;
    for (int s = 0; s < 2; ++s)
    {
        const auto type = slotType[s].load();
        slotType[s] = load.slotType[s];
        load.slotType[s] = type;
        std::swap (slotEffect[s], load.effect[s]);
        slotBypassed[s] = bypass[s] != 0;
    }
    const auto previousHash = descriptionHash.exchange (load.hash);
    load.hash = previousHash;
    publish (makeRenderState());
    ++rewireCount;
    notifyChainChanged();
    return true;
}

uint64_t BWAudioProcessorGraph::hashSlots (bool stackActive, const juce::XmlElement& slots)
{
    // FNV-1a over the switch and every slot element's attributes, in order.
    uint64_t h = 14695981039346656037ull;
    const auto mix = [&h] (uint32_t c) { h = (h ^ c) * 1099511628211ull; };
    mix (stackActive ? 1u : 2u);
    for (auto* child : slots.getChildWithTagNameIterator ("S"))
    {
        mix ('<');
        for (int i = 0; i < child->getNumAttributes(); ++i)
        {
            for (auto p = child->getAttributeName (i).getCharPointer(); ! p.isEmpty();)
                mix ((uint32_t) p.getAndAdvance());
            mix ('=');
            for (auto p = child->getAttributeValue (i).getCharPointer(); ! p.isEmpty();)
                mix ((uint32_t) p.getAndAdvance());
            mix (';');
        }
    }
    return h == 0 ? 1 : h;
}

uint64_t BWAudioProcessorGraph::hashDescription (const juce::XmlElement* parent)
{
    const auto* saved = parent != nullptr ? parent->getChildByName ("Effects") : nullptr;
    juce::XmlElement slots ("Effects");
    if (saved == nullptr)
        return hashSlots (true, slots); // what a reset leaves
    // As prepareLoad builds it: the last element of each slot, its slot number written afresh.
    for (auto* child : saved->getChildWithTagNameIterator ("S"))
    {
        const int slot = readSlotNum (*child);
        if (slot != 0 && slot != 1)
            continue;
        if (auto* old = findSlotElementIn (slots, (juce::uint8) slot))
            slots.removeChildElement (old, true);
        auto* copy = new juce::XmlElement (*child);
        copy->setAttribute ("SlotNum", slot);
        slots.addChildElement (copy);
    }
    return hashSlots (saved->getBoolAttribute ("StackActive", true), slots);
}

void BWAudioProcessorGraph::rehash()
{
    const juce::ScopedLock sl (lock);
    descriptionHash.store (hashSlots (stackActive, effects));
}

void BWAudioProcessorGraph::applyLoad (PreparedLoad& load)
{
    if (! load.hasChain)
    {
        reset();
        return;
    }

    {
        const juce::ScopedLock sl (lock);
        stackActive = load.stackActive;
        // Prepared for other settings than the chain has now (a host prepared it
        // again meanwhile, maybe on its own thread): prepared here, under the lock,
        // so that no effect is swapped in for a shorter block than the chain's.
        if (! matchesSettings (load))
            for (int s = 0; s < 2; ++s)
                if (load.effect[s] != nullptr)
                {
                    if (prepared)
                        prepareEffect (*load.effect[s]);
                    if (auto* e = findSlotElementIn (*load.effects, (juce::uint8) s))
                        load.effect[s]->setParameter (sanitisedForEffect (*e, load.slotType[s]));
                }
        std::swap (effects, *load.effects);
        for (int s = 0; s < 2; ++s)
        {
            slotType[s] = load.slotType[s];
            slotBypassed[s] = false;
            std::swap (slotEffect[s], load.effect[s]);
        }
        publish (makeRenderState());
    }
    ++rewireCount;
    // Hashed when it was prepared; afterwards `load` describes what the chain held.
    load.hash = descriptionHash.exchange (load.hash);
    notifyChainChanged();
}

void BWAudioProcessorGraph::reset()
{
    {
        const juce::ScopedLock sl (lock);
        effects.deleteAllChildElements();
        slotType[0] = slotType[1] = 0;
        slotBypassed[0] = slotBypassed[1] = false;
        selectedSlot = 0;
        stackActive = true;
    }
    updateGraph();
}

//==============================================================================
void BWAudioProcessorGraph::notifyChainChanged()
{
    listeners.call ([this] (Listener& l) { l.effectChainChanged (this); });
}

void BWAudioProcessorGraph::notifySelectedSlotChanged()
{
    listeners.call ([this] (Listener& l) { l.selectedSlotChanged (this, selectedSlot); });
}
