/*
 * Passes parameter changes to the host on the message thread. A call made there is applied at
 * once; one from another thread is queued under a spin lock and delivered in order by
 * handleAsyncUpdate. Swapping the two vectors keeps the lock short, and the host is called without
 * it.
 */
#include "engine/BWControlsManager.h"

#include "manager/BWManager.h"

BWControlsManager::BWControlsManager (BWManager& m)
    : manager (m)
{
    const auto type = m.processor.wrapperType;
    plugin = type != juce::AudioProcessor::wrapperType_Standalone && type != juce::AudioProcessor::wrapperType_Undefined;
    // Both are reserved because they trade places: up to 256 waiting values need no allocation
    // under the lock.
    pending.reserve (256);
    delivering.reserve (256);
}

BWControlsManager::~BWControlsManager()
{
    cancelPendingUpdate();
}

void BWControlsManager::applyNow (int parameterIndex, float value)
{
    const auto& params = manager.processor.getParameters();
    if (parameterIndex < 0 || parameterIndex >= params.size())
        return;
    auto* p = params[parameterIndex];
    const bool gesture = ! p->isBoolean();
    if (gesture)
        p->beginChangeGesture();
    p->setValueNotifyingHost (value);
    if (gesture)
        p->endChangeGesture();
}

void BWControlsManager::setValueNotifyingHost (int parameterIndex, float value)
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
    {
        applyNow (parameterIndex, value);
        return;
    }
    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        pending.push_back ({ parameterIndex, value });
    }
    triggerAsyncUpdate();
}

void BWControlsManager::handleAsyncUpdate()
{
    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        delivering.swap (pending);
    }
    for (const auto& v : delivering)
        applyNow (v.index, v.value);
    // clear keeps the capacity, so the next swap gives pending an empty vector with room.
    delivering.clear();
}
