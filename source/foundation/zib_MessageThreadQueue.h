#pragma once

#include <JuceHeader.h>

#include "foundation/zib_RealtimeUpdater.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zib
{
/*  Calls to be made on the message thread, in the order they were handed over.

    What belongs to the message thread (listener deliveries, thumbnails, components,
    timers) and is asked for on another thread goes through one of these: a host's
    state load and parameter writes, the pool and the audio thread never touch such
    objects themselves. Handed over inside an AudioThreadScope a call allocates nothing
    as long as it fits a std::function's own storage (two pointers' worth of trivially
    copyable captures) and the queue has room. Destroying the queue drops whatever is
    still waiting, also while the message thread is making its calls, so a call never
    reaches an owner that has gone; destroyed on another thread, it first waits for the
    call the message thread is making, if any.
*/
class MessageThreadQueue : private RealtimeUpdater
{
public:
    // `room`: how many calls may wait before the queue has to grow. A queue that the
    // audio thread hands calls to must never grow there, so it gets room for what can
    // pile up while the message thread is busy.
    explicit MessageThreadQueue (size_t room = 8);
    ~MessageThreadQueue() override;

    // Any thread, never waits for the message thread: `call` runs there later.
    template <class Callable>
    void post (Callable&& call)
    {
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            pending.emplace_back (std::forward<Callable> (call));
        }
        triggerAsyncUpdate();
    }

    // On the message thread `call` runs at once; from any other thread it is posted.
    template <class Callable>
    void call (Callable&& c)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            c();
        else
            post (std::forward<Callable> (c));
    }

private:
    // One running pass over the queue, chained so that the destructor reaches it.
    struct Pass
    {
        bool queueDestroyed = false;
        Pass* outer = nullptr;
    };

    void handleAsyncUpdate() override;

    // Held while a call runs and while a pass touches the queue, so that the queue
    // destroyed on another thread waits for them. Outside the queue: a call that
    // destroys it (on the message thread, which takes the lock again) leaves the lock
    // to the pass, which still holds it.
    struct Running
    {
        std::recursive_mutex mutex;
        bool queueGone = false; // under the mutex
    };
    const std::shared_ptr<Running> running = std::make_shared<Running>();

    juce::SpinLock lock;
    std::vector<std::function<void()>> pending;
    std::vector<std::function<void()>> spare;
    Pass* activePass = nullptr;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadQueue)
};
} // namespace zib
