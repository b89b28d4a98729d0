#include "foundation/zib_MessageThreadQueue.h"

namespace zib
{
MessageThreadQueue::MessageThreadQueue (size_t room)
{
    pending.reserve (room);
    spare.reserve (room);
}

MessageThreadQueue::~MessageThreadQueue()
{
    // First: no delivery starts after this, and one under way on the message thread ends.
    stopUpdates();
    // Another thread's pass finishes the call it is making first; on the message thread
    // (a call destroying its owner) this takes the pass's own lock again.
    const std::lock_guard<std::recursive_mutex> waitForTheRunningCall (running->mutex);
    // An update already on its way in finds this and leaves the queue alone.
    running->queueGone = true;
    cancelPendingUpdate();

    std::vector<std::function<void()>> dropped;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        dropped.swap (pending);
    }

    // A call may destroy the owner while a pass is running; tell the pass to stop.
    for (auto* pass = activePass; pass != nullptr; pass = pass->outer)
        pass->queueDestroyed = true;
}

void MessageThreadQueue::handleAsyncUpdate()
{
    // Kept here: a call may destroy the queue, and the lock must outlive it.
    const auto guard = running;
    std::unique_lock<std::recursive_mutex> runningLock (guard->mutex);
    if (guard->queueGone)
        return;

    std::vector<std::function<void()>> calls;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        calls.swap (pending);
        // Hand the spare capacity back so that posting stays allocation-free once the
        // queue has grown to its usual size.
        pending.swap (spare);
    }

    Pass pass;
    pass.outer = activePass;
    activePass = &pass;
    for (auto& c : calls)
    {
        c();
        if (pass.queueDestroyed)
            return;
        // Between two calls a destructor on another thread may take its turn.
        runningLock.unlock();
        runningLock.lock();
        if (pass.queueDestroyed || guard->queueGone)
            return;
    }
    activePass = pass.outer;

    calls.clear();
    const juce::SpinLock::ScopedLockType sl (lock);
    if (pending.empty() && pending.capacity() < calls.capacity())
        pending.swap (calls);
    else if (spare.capacity() < calls.capacity())
        spare.swap (calls);
}
} // namespace zib
