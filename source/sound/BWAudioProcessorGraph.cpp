#include "sound/BWAudioProcessorGraph.h"

#include <cmath>

namespace
{
using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;
constexpr auto asyncUpdate = juce::AudioProcessorGraph::UpdateKind::async;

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

BWProcessorBase* effectOf (const juce::AudioProcessorGraph::Node::Ptr& node)
{
    return node != nullptr ? dynamic_cast<BWProcessorBase*> (node->getProcessor()) : nullptr;
}
} // namespace

BWAudioProcessorGraph::BWAudioProcessorGraph (BWManager& m, juce::uint8 i)
    : manager (m), index (i), graph (std::make_unique<juce::AudioProcessorGraph>())
{
}

BWAudioProcessorGraph::~BWAudioProcessorGraph() = default;

//==============================================================================
void BWAudioProcessorGraph::prepareToPlay (double newSampleRate, int newBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    numChannels = juce::jmax (0, newNumChannels);

    graph->setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
    graph->prepareToPlay (sampleRate, blockSize);
    prepared = true;

    // Slots set before the first preparation were wired while the graph had no
    // channels (no connection could be made), and a new channel count needs new
    // connections: wire what exists again.
    if (graph->getNumNodes() > 0)
    {
        Node::Ptr nodes[2] = { slotNode[0], slotNode[1] };
        rewire (nodes);
    }
    initialiseNodes();
}

void BWAudioProcessorGraph::initialiseNodes()
{
    if (graph->getNumNodes() == 0)
    {
        graph->clear (asyncUpdate);
        inputNode = graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode), {}, asyncUpdate);
        outputNode = graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode), {}, asyncUpdate);
        connectChannels (inputNode, outputNode);
        if (prepared)
            graph->prepareToPlay (sampleRate, blockSize);
    }

    updateGraph();

    // Preparing resets some effects to their construction values; give them their
    // stored parameters again.
    for (auto* child : effects.getChildWithTagNameIterator ("S"))
        if (child->hasAttribute ("SlotNum"))
            updateParameterForEffectNode (child, true);
}

//==============================================================================
void BWAudioProcessorGraph::connectChannels (Node::Ptr from, Node::Ptr to)
{
    if (from == nullptr || to == nullptr)
        return;
    for (int c = 0; c < numChannels; ++c)
    {
        const juce::AudioProcessorGraph::Connection connection { { from->nodeID, c }, { to->nodeID, c } };
        if (graph->canConnect (connection) && ! graph->isConnected (connection))
            graph->addConnection (connection, asyncUpdate);
    }
}

void BWAudioProcessorGraph::rewire (Node::Ptr (&nodes)[2])
{
    for (const auto& connection : graph->getConnections())
        graph->removeConnection (connection, asyncUpdate);

    for (auto& node : nodes)
        if (node != nullptr)
            node->getProcessor()->setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);

    if (nodes[0] != nullptr || nodes[1] != nullptr)
    {
        if (nodes[0] != nullptr && nodes[1] != nullptr)
            connectChannels (nodes[0], nodes[1]);
        if (inputNode == nullptr)
            inputNode = graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode), {}, asyncUpdate);
        if (outputNode == nullptr)
            outputNode = graph->addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode), {}, asyncUpdate);
        connectChannels (inputNode, nodes[0] != nullptr ? nodes[0] : nodes[1]);
        connectChannels (nodes[1] != nullptr ? nodes[1] : nodes[0], outputNode);
    }
    else
    {
        connectChannels (inputNode, outputNode);
    }

    for (auto* node : graph->getNodes())
        node->getProcessor()->enableAllBuses();

    // One new render sequence for the whole change, with new effects prepared;
    // the audio thread picks it up at the start of its next block without waiting.
    if (prepared)
        graph->prepareToPlay (sampleRate, blockSize);
    ++rewireCount;
}

void BWAudioProcessorGraph::updateGraph()
{
    Node::Ptr nodes[2] = { slotNode[0], slotNode[1] };
    bool changed = false;

    for (int s = 0; s < 2; ++s)
    {
        const int type = slotType[s];
        if (type == BWEffectEmpty || type >= numEffectTypes)
        {
            // Empty, or not an effect of the set: the slot holds none.
            if (nodes[s] != nullptr)
            {
                graph->removeNode (nodes[s].get(), asyncUpdate);
                nodes[s] = nullptr;
                changed = true;
            }
        }
        else
        {
            auto* existing = effectOf (nodes[s]);
            if (existing != nullptr && existing->getName() == getEffectTypeName (type))
                continue; // same type: its object, DSP state and parameters survive

            if (nodes[s] != nullptr)
                graph->removeNode (nodes[s].get(), asyncUpdate);
            nodes[s] = nullptr;
            if (auto effect = effectFactory (type, manager))
                nodes[s] = graph->addNode (std::move (effect), {}, asyncUpdate);
            changed = true;
        }
    }

    if (changed)
        rewire (nodes);

    for (int s = 0; s < 2; ++s)
        if (nodes[s] != nullptr)
            nodes[s]->setBypassed (slotBypassed[s] || ! stackActive);

    slotNode[0] = nodes[0];
    slotNode[1] = nodes[1];
    notifyChainChanged();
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
    auto* effect = effectOf (slotNode[slot]);
    if (effect == nullptr)
        return;
    if (effect->getName() == getEffectTypeName (type))
        effect->setParameter (sanitisedForEffect (*slotElement, type));
    if (notify)
        notifyChainChanged();
}

//==============================================================================
juce::XmlElement* BWAudioProcessorGraph::findSlotElement (juce::uint8 slot) const
{
    for (auto* child : effects.getChildWithTagNameIterator ("S"))
        if (readSlotNum (*child) == (int) slot)
            return child;
    return nullptr;
}

const juce::XmlElement* BWAudioProcessorGraph::getSlotElement (juce::uint8 slot) const
{
    return slot < 2 ? findSlotElement (slot) : nullptr;
}

juce::uint8 BWAudioProcessorGraph::getSlotType (juce::uint8 slot) const { return slot < 2 ? slotType[slot] : 0; }
bool BWAudioProcessorGraph::isSlotBypassed (juce::uint8 slot) const { return slot < 2 && slotBypassed[slot]; }

BWAudioProcessorGraph::Node::Ptr BWAudioProcessorGraph::getSlotNode (juce::uint8 slot) const
{
    return slot < 2 ? slotNode[slot] : nullptr;
}

BWProcessorBase* BWAudioProcessorGraph::getSlotEffect (juce::uint8 slot) const
{
    return slot < 2 ? effectOf (slotNode[slot]) : nullptr;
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
    }

    auto* existing = findSlotElement (slot);
    if (existing == nullptr || readType (*existing) != (int) type)
    {
        if (existing != nullptr)
            effects.removeChildElement (existing, true);
        auto* e = effects.createNewChildElement ("S");
        e->setAttribute ("SlotNum", (int) slot);
        e->setAttribute ("type", (int) type);
    }

    updateGraph();
    updateParameterForEffectNode (findSlotElement (slot), false);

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
    stackActive = active;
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
    auto* e = findSlotElement (slot);
    if (e == nullptr)
        return;
    e->setAttribute (name, floatToAttributeText (value));
    updateParameterForEffectNode (e, false);
}

void BWAudioProcessorGraph::loadSlotState (const juce::XmlElement* slotElement, juce::uint8 slot)
{
    if (slotElement == nullptr || slot >= 2)
        return;

    auto copy = std::make_unique<juce::XmlElement> (*slotElement);
    copy->setAttribute ("SlotNum", (int) slot);
    const int type = readType (*copy);
    auto* installed = copy.get();
    {
        const juce::ScopedLock sl (lock);
        if (auto* old = findSlotElement (slot))
            effects.removeChildElement (old, true);
        // A type outside the set leaves the slot without an effect.
        slotType[slot] = (juce::uint8) juce::jlimit (0, 255, type);
        effects.addChildElement (copy.release());
    }
    updateGraph();
    updateParameterForEffectNode (installed, false);
}

//==============================================================================
void BWAudioProcessorGraph::saveState (juce::XmlElement* parent) const
{
    if (parent == nullptr)
        return;
    auto* e = parent->createNewChildElement ("Effects");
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

    stackActive = saved->getBoolAttribute ("StackActive", true);
    {
        const juce::ScopedLock sl (lock);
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
