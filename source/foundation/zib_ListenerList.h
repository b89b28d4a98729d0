#pragma once

#include <JuceHeader.h>

#include "foundation/zib_NotificationBatch.h"
#include "foundation/zib_MessageThreadQueue.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <utility>
#include <vector>

namespace zib
{
/*  The listener list of every model object.

    Listeners are called on the message thread only. A notification raised on the
    message thread reaches the listeners at once; raised on any other thread it is
    queued and delivered later on the message thread, in the order in which that
    thread raised it. Destroying the list drops whatever is still queued.

    Listeners are registered and removed on the message thread, except for those that
    come and go with model objects a host builds and frees on a thread of its own (the
    effects of a state it loads, a whole instance): add and remove are safe on any
    thread, and a remove made elsewhere waits while a delivery is inside that listener,
    so that the listener may be destroyed as soon as it returns. Whoever removes a listener
    off the message thread must not hold a lock that a listener of this list takes.
    Raised on the audio thread (inside a zib::AudioThreadScope) it allocates nothing
    as long as the callable fits a std::function's own storage (two pointers' worth
    of trivially copyable captures) and the queue has room (see the constructor).
    Raised inside a zib::NotificationBatch::Collect scope it waits in that batch.

    The callable passed to call() takes an L& and invokes one listener method; it is
    copied when the notification is queued, so it should capture by value whatever
    must show the state at the moment of raising.
*/
template <class L>
class ListenerList final
{
public:
    using ListenerType = L;

    // `queueRoom`: how many notifications raised off the message thread may wait for
    // delivery before the queue has to grow. The audio thread must never grow it, so
    // lists it raises notifications on get room for what can pile up while the message
    // thread is busy; the default covers the odd tempo or play change.
    explicit ListenerList (size_t queueRoom = 8) : queue (queueRoom) {}

    ~ListenerList()
    {
        std::unique_lock<std::mutex> lock (shared->mutex);
        // A queued delivery that the message thread starts from now on finds this and
        // touches nothing (the queue, which goes first, waits for one under way).
        shared->destroying = true;
        // Destroyed elsewhere while the message thread delivers: wait until it is done
        // with us. On the message thread a running pass is one of ours further up the
        // stack (a listener destroyed the owner): tell it to stop touching us.
        // (What is still queued goes with the queue.)
        if (! juce::MessageManager::existsAndIsCurrentThread())
            shared->changed.wait (lock, [this] { return activePasses == nullptr; });
        for (auto* pass = activePasses; pass != nullptr; pass = pass->next)
            pass->listDestroyed = true;
    }

    // Adding a listener that is already there does nothing.
    void add (L* listener)
    {
        jassert (listener != nullptr);
        const std::lock_guard<std::mutex> lock (shared->mutex);
        if (listener != nullptr)
            listeners.addIfNotAlreadyThere (listener);
    }

    // A removed listener receives nothing more, not even notifications that were
    // queued before it went.
    void remove (L* listener)
    {
        std::unique_lock<std::mutex> lock (shared->mutex);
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

        // Off the message thread the listener may be destroyed as soon as this returns:
        // wait while a delivery is inside it.
        if (! juce::MessageManager::existsAndIsCurrentThread())
            shared->changed.wait (lock, [this, listener] { return ! isBeingCalled (listener); });
    }

    int size() const
    {
        const std::lock_guard<std::mutex> lock (shared->mutex);
        return listeners.size();
    }
    bool isEmpty() const { return size() == 0; }
    bool contains (L* listener) const
    {
        const std::lock_guard<std::mutex> lock (shared->mutex);
        return listeners.contains (listener);
    }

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

        queue.post ([this, c = std::forward<Callback> (callback)]() mutable { deliver (c); });
    }

private:
    // One running delivery (or one running pass over the queue), kept on the stack
    // and chained so that remove() and the destructor can reach it.
    struct Pass
    {
        int position = 0;
        int end = 0;
        L* calling = nullptr; // the listener this pass is inside, if any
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
    // The lock is let go while a listener runs: listeners take locks of their own (a
    // track's, the audio callback's), and a lock held across them would order every
    // one of those after this list's.
    template <class Callback>
    void deliver (Callback& callback)
    {
        // Kept alive here because a listener may destroy the list.
        const auto state = shared;
        std::unique_lock<std::mutex> lock (state->mutex);
        if (state->destroying)
            return;
        {
            ScopedPass scoped (*this, listeners.size());
            auto& pass = scoped.pass;
            while (! pass.listDestroyed && pass.position < pass.end)
            {
                auto* listener = listeners.getUnchecked (pass.position++);
                pass.calling = listener;
                lock.unlock();
                callback (*listener);
                lock.lock();
                pass.calling = nullptr;
                state->changed.notify_all();
            }
        }
        state->changed.notify_all();
    }

    bool isBeingCalled (L* listener) const
    {
        for (auto* pass = activePasses; pass != nullptr; pass = pass->next)
            if (pass->calling == listener)
                return true;
        return false;
    }

    // Guards the listeners and the passes (which the remove of another thread adjusts);
    // never held while a listener runs. `changed` wakes a remove or a destructor on
    // another thread that waits for a delivery to leave a listener.
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool destroying = false;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    juce::Array<L*, juce::DummyCriticalSection> listeners;
    Pass* activePasses = nullptr;
    // Last, so that it goes first: nothing queued runs once the list is being destroyed.
    MessageThreadQueue queue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenerList)
};
}
