#pragma once

#include <JuceHeader.h>

#include "foundation/zib_NotificationBatch.h"
#include "foundation/zib_RealtimeUpdater.h"

#include <functional>
#include <utility>
#include <vector>

namespace zib
{
/*  The listener list of every model object.

    Listeners are registered and called on the message thread only. A notification
    raised on the message thread reaches the listeners at once; raised on any other
    thread it is queued and delivered later on the message thread, in the order in
    which that thread raised it. Destroying the list drops whatever is still queued.
    Raised on the audio thread (inside a zib::AudioThreadScope) it allocates nothing
    as long as the callable fits a std::function's own storage (two pointers' worth
    of trivially copyable captures) and the queue has room (see the constructor).
    Raised inside a zib::NotificationBatch::Collect scope it waits in that batch.

    The callable passed to call() takes an L& and invokes one listener method; it is
    copied when the notification is queued, so it should capture by value whatever
    must show the state at the moment of raising.
*/
template <class L>
class ListenerList final : private RealtimeUpdater
{
public:
    using ListenerType = L;

    // `queueRoom`: how many notifications raised off the message thread may wait for
    // delivery before the queue has to grow. The audio thread must never grow it, so
    // lists it raises notifications on get room for what can pile up while the message
    // thread is busy; the default covers the odd tempo or play change.
    explicit ListenerList (size_t queueRoom = 8)
    {
        pending.reserve (queueRoom);
        spare.reserve (queueRoom);
    }

    ~ListenerList() override
    {
        cancelPendingUpdate();

        // Anything a worker queued for an object that is going away must never run.
        std::vector<std::function<void()>> dropped;
        {
            const juce::SpinLock::ScopedLockType sl (pendingLock);
            dropped.swap (pending);
        }

        // A listener may destroy the owner while a delivery pass is running; tell
        // the pass to stop touching us.
        for (auto* pass = activePasses; pass != nullptr; pass = pass->next)
            pass->listDestroyed = true;
    }

    // Message thread only. Adding a listener that is already there does nothing.
    void add (L* listener)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        jassert (listener != nullptr);
        if (listener != nullptr)
            listeners.addIfNotAlreadyThere (listener);
    }

    // Message thread only. A removed listener receives nothing more, not even
    // notifications that were queued before it went.
    void remove (L* listener)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        const auto index = listeners.indexOf (listener);
        if (index < 0)
            return;

        listeners.remove (index);

        // Keep the delivery passes that are running pointed at the right entries.
        for (auto* pass = activePasses; pass != nullptr; pass = pass->next)
        {
            if (index < pass->position)
                --pass->position;
            if (index < pass->end)
                --pass->end;
        }
    }

    int size() const noexcept { return listeners.size(); }
    bool isEmpty() const noexcept { return listeners.isEmpty(); }
    bool contains (L* listener) const noexcept { return listeners.contains (listener); }

    // Any thread. Never waits for the message thread. Inside a NotificationBatch's
    // Collect scope the call is held by the batch and made when it is raised.
    template <class Callback>
    void call (Callback&& callback)
    {
        if (auto* batch = NotificationBatch::collecting())
        {
            batch->add ([this, c = std::forward<Callback> (callback)]() mutable { call (std::move (c)); });
            return;
        }

        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            deliver (callback);
            return;
        }

        {
            const juce::SpinLock::ScopedLockType sl (pendingLock);
            pending.emplace_back ([this, c = std::forward<Callback> (callback)]() mutable { deliver (c); });
        }
        triggerAsyncUpdate();
    }

private:
    // One running delivery (or one running pass over the queue), kept on the stack
    // and chained so that remove() and the destructor can reach it.
    struct Pass
    {
        int position = 0;
        int end = 0;
        bool listDestroyed = false;
        Pass* next = nullptr;
    };

    struct ScopedPass
    {
        ScopedPass (ListenerList& l, int end) : list (l)
        {
            pass.end = end;
            pass.next = list.activePasses;
            list.activePasses = &pass;
        }

        ~ScopedPass()
        {
            if (pass.listDestroyed)
                return;
            for (auto** p = &list.activePasses; *p != nullptr; p = &(*p)->next)
            {
                if (*p == &pass)
                {
                    *p = pass.next;
                    break;
                }
            }
        }

        ListenerList& list;
        Pass pass;
    };

    // Calls every listener registered now, in the order of registration. Listeners
    // removed during the pass are skipped; listeners added during it wait for the next.
    template <class Callback>
    void deliver (Callback& callback)
    {
        ScopedPass scoped (*this, listeners.size());
        auto& pass = scoped.pass;
        while (! pass.listDestroyed && pass.position < pass.end)
        {
            auto* listener = listeners.getUnchecked (pass.position++);
            callback (*listener);
        }
    }

    void handleAsyncUpdate() override
    {
        std::vector<std::function<void()>> calls;
        {
            const juce::SpinLock::ScopedLockType sl (pendingLock);
            calls.swap (pending);
            // Hand the spare capacity back so that queuing stays allocation-free
            // once the queue has grown to its usual size.
            pending.swap (spare);
        }

        ScopedPass guard (*this, 0);
        for (auto& c : calls)
        {
            if (guard.pass.listDestroyed)
                return;
            c();
        }
        if (guard.pass.listDestroyed)
            return;

        calls.clear();
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        if (pending.empty() && pending.capacity() < calls.capacity())
            pending.swap (calls);
        else if (spare.capacity() < calls.capacity())
            spare.swap (calls);
    }

    juce::Array<L*, juce::DummyCriticalSection> listeners;
    Pass* activePasses = nullptr;

    juce::SpinLock pendingLock;
    std::vector<std::function<void()>> pending;
    std::vector<std::function<void()>> spare;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenerList)
};
}
