/*
 * Applies the effect views' edits to the chain that an owner number picks: a track's own, or the
 * master chain from 128 up. Each edit looks the chain up first and returns before an action is
 * opened when the chain or slot does not exist. Otherwise the scoped action lasts until the
 * function returns, so the several chain calls of a copy or an exchange fall within one action.
 */
#include "manager/BWControlsManager.h"

#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"

// The effect views' edits: each opens its undo step and leaves the locks and the
// notices to the chain's own operations.

namespace
{
// Folds the owners from 128 up into one key, so that two numbers for the master chain compare
// equal: 128 and 200 give the same key, while 3 stays 3.
uint8_t chainKey (uint8_t owner) { return owner >= 128 ? BWAudioProcessorGraph::masterIndex : owner; }
} // namespace

// Owners 0 to 7 give a track's chain. From 8 to 127 there is no track, so the result is null,
// which callers check before they open an action.
BWAudioProcessorGraph* BWControlsManager::getEffectChain (uint8_t owner) const
{
    if (owner >= 128)
        return manager.getMasterChain();
    if (auto* t = manager.getTrack (owner))
        return t->effects.get();
    return nullptr;
}

void BWControlsManager::setSlotEffectType (uint8_t owner, uint8_t slot, uint8_t type)
{
    auto* chain = getEffectChain (owner);
    if (chain == nullptr || slot > 1)
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    chain->setSlotEffectType (slot, type, true);
}

void BWControlsManager::setSlotBypassed (uint8_t owner, uint8_t slot, bool bypassed)
{
    auto* chain = getEffectChain (owner);
    if (chain == nullptr || slot > 1)
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    chain->setSlotBypassed (slot, bypassed);
}

void BWControlsManager::selectSlot (uint8_t owner, uint8_t slot)
{
    auto* chain = getEffectChain (owner);
    if (chain == nullptr || slot > 1)
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    chain->setSelectedSlot (slot);
}

void BWControlsManager::setStackEffectActive (uint8_t owner, bool active)
{
    auto* chain = getEffectChain (owner);
    if (chain == nullptr)
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    chain->setStackEffectActive (active);
}

bool BWControlsManager::swapSlots (uint8_t owner)
{
    auto* chain = getEffectChain (owner);
    // Both slots must hold an effect here; with one of them empty the caller gets false and no
    // action is opened.
    if (chain == nullptr || chain->getSlotType (0) == BWEffectEmpty || chain->getSlotType (1) == BWEffectEmpty)
        return false;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    chain->swapSlots();
    return true;
}

void BWControlsManager::exchangeSlots (uint8_t owner, uint8_t selectAfter)
{
    auto* chain = getEffectChain (owner);
    if (chain == nullptr)
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    // The chain's swap moves every value and the on/off states; an empty slot is
    // exchanged like any other.
    chain->swapSlots();
    // Selected after the swap, so the number names a position in the new order. A value above 1,
    // such as 255, asks for no selection.
    if (selectAfter <= 1)
        chain->setSelectedSlot (selectAfter);
}

bool BWControlsManager::copySlot (uint8_t sourceOwner, uint8_t sourceSlot, uint8_t targetOwner, uint8_t targetSlot)
{
    if (sourceSlot > 1 || targetSlot > 1)
        return false;
    // Compares chains, not raw owner numbers: slot 0 of 128 onto slot 0 of 130 is the same slot
    // and is refused.
    if (chainKey (sourceOwner) == chainKey (targetOwner) && sourceSlot == targetSlot)
        return false;
    auto* source = getEffectChain (sourceOwner);
    auto* target = getEffectChain (targetOwner);
    if (source == nullptr || target == nullptr)
        return false;
    const auto type = source->getSlotType (sourceSlot);
    if (type == BWEffectEmpty)
        return false;
    const bool bypassed = source->isSlotBypassed (sourceSlot);
    // A copy: the source may be the target chain, whose elements the load replaces.
    auto element = source->copySlotElement (sourceSlot);

    const BWActionManager::ScopedAction action (manager.getActionManager());
    // Without a copied element the target gets the type alone. The bypass state follows in both
    // cases, so that the source's state, read before the target changed, has the last word.
    if (element != nullptr)
        target->loadSlotState (element.get(), targetSlot);
    else
        target->setSlotEffectType (targetSlot, type, false);
    target->setSlotBypassed (targetSlot, bypassed);
    target->setSelectedSlot (targetSlot);
    return true;
}

void BWControlsManager::setEffectParameter (uint8_t owner, const juce::String& name, float value)
{
    auto* chain = getEffectChain (owner);
    if (chain == nullptr)
        return;
    const BWActionManager::ScopedAction action (manager.getActionManager());
    // There is no slot argument: the value goes to whichever slot the chain has selected at this
    // moment.
    chain->setEffectParameter (chain->getSelectedSlot(), name, value);
}
