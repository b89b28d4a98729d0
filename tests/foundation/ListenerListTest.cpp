#include "foundation/zib_ListenerList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using tamborix::test::flushMessages;
using tamborix::test::pumpUntil;

namespace
{
struct Listener
{
    virtual ~Listener() = default;
    virtual void changed (int) {}
};

// Records what it hears, and on which thread.
struct Recorder : Listener
{
    explicit Recorder (std::vector<std::pair<int, int>>* sharedLog = nullptr, int tagIn = 0)
        : log (sharedLog), tag (tagIn)
    {
    }

    void changed (int value) override
    {
        values.push_back (value);
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        if (log != nullptr)
            log->emplace_back (tag, value);
        if (onChanged)
            onChanged (value);
    }

    std::vector<int> values;
    bool onMessageThread = true;
    std::vector<std::pair<int, int>>* log;
    int tag;
    std::function<void (int)> onChanged;
};

using List = zib::ListenerList<Listener>;

void raise (List& list, int value)
{
    list.call ([value] (Listener& l) { l.changed (value); });
}

// Runs f on a separate thread and waits for it to finish.
template <class F>
void onWorker (F&& f)
{
    std::thread t (std::forward<F> (f));
    t.join();
}
}

TEST (ListenerList, MessageThreadDeliversAtOnceInRegistrationOrder)
{
    List list;
    std::vector<std::pair<int, int>> log;
    Recorder a (&log, 1), b (&log, 2), c (&log, 3);
    list.add (&a);
    list.add (&b);
    list.add (&c);
    list.add (&b); // already there: nothing changes

    raise (list, 7);

    const std::vector<std::pair<int, int>> expected { { 1, 7 }, { 2, 7 }, { 3, 7 } };
    EXPECT_EQ (log, expected);
    EXPECT_EQ (list.size(), 3);
}

TEST (ListenerList, WorkerNotificationsAreQueuedAndDeliveredInOrderOnTheMessageThread)
{
    List list;
    Recorder r;
    list.add (&r);

    onWorker ([&] {
        raise (list, 1);
        raise (list, 2);
        raise (list, 3);
    });
    EXPECT_TRUE (r.values.empty()) << "a worker's notification must wait for the message thread";

    ASSERT_TRUE (pumpUntil ([&] { return r.values.size() == 3; }));
    EXPECT_EQ (r.values, (std::vector<int> { 1, 2, 3 }));
    EXPECT_TRUE (r.onMessageThread);
}

TEST (ListenerList, EachThreadsOrderSurvivesConcurrentRaising)
{
    List list;
    std::vector<int> fromA, fromB;
    Recorder r;
    r.onChanged = [&] (int v) { (v < 0 ? fromB : fromA).push_back (v); };
    list.add (&r);

    constexpr int count = 2000;
    std::thread a ([&] {
        for (int i = 1; i <= count; ++i)
            raise (list, i);
    });
    std::thread b ([&] {
        for (int i = 1; i <= count; ++i)
            raise (list, -i);
    });
    // Deliver while the workers are still raising.
    pumpUntil ([&] { return r.values.size() == 2 * count; }, 20000);
    a.join();
    b.join();
    flushMessages();

    ASSERT_EQ (fromA.size(), (size_t) count);
    ASSERT_EQ (fromB.size(), (size_t) count);
    for (int i = 0; i < count; ++i)
    {
        ASSERT_EQ (fromA[(size_t) i], i + 1);
        ASSERT_EQ (fromB[(size_t) i], -(i + 1));
    }
    EXPECT_TRUE (r.onMessageThread);
}

TEST (ListenerList, WorkerNotificationDuringACallbackArrivesAfterItReturns)
{
    List list;
    std::vector<std::string> events;
    Recorder r;
    r.onChanged = [&] (int v) {
        events.push_back ("begin " + std::to_string (v));
        if (v == 1)
            onWorker ([&] { raise (list, 2); }); // raised while we are inside the callback
        events.push_back ("end " + std::to_string (v));
    };
    list.add (&r);

    raise (list, 1);
    ASSERT_TRUE (pumpUntil ([&] { return r.values.size() == 2; }));
    EXPECT_EQ (events, (std::vector<std::string> { "begin 1", "end 1", "begin 2", "end 2" }));
}

TEST (ListenerList, ListenersPresentAtDeliveryAreTheOnesCalled)
{
    List list;
    Recorder removed, stays, added;
    list.add (&removed);
    list.add (&stays);

    onWorker ([&] { raise (list, 5); });
    list.remove (&removed);
    list.add (&added);
    flushMessages();

    EXPECT_TRUE (removed.values.empty());
    EXPECT_EQ (stays.values, std::vector<int> { 5 });
    EXPECT_EQ (added.values, std::vector<int> { 5 });
}

TEST (ListenerList, ChangesDuringAPassAffectOnlyLaterListeners)
{
    List list;
    std::vector<std::pair<int, int>> log;
    Recorder first (&log, 1), second (&log, 2), third (&log, 3), late (&log, 4);
    first.onChanged = [&] (int) {
        list.remove (&second); // not yet called: must be skipped
        list.remove (&first); // already called: must not shift anyone out of the pass
        list.add (&late); // added during the pass: waits for the next one
    };
    list.add (&first);
    list.add (&second);
    list.add (&third);

    raise (list, 1);
    EXPECT_EQ (log, (std::vector<std::pair<int, int>> { { 1, 1 }, { 3, 1 } }));

    log.clear();
    raise (list, 2);
    EXPECT_EQ (log, (std::vector<std::pair<int, int>> { { 3, 2 }, { 4, 2 } }));
}

TEST (ListenerList, ListenerMayRaiseFurtherNotifications)
{
    List list;
    Recorder r;
    r.onChanged = [&] (int v) {
        if (v < 3)
            raise (list, v + 1);
    };
    list.add (&r);

    raise (list, 1);
    EXPECT_EQ (r.values, (std::vector<int> { 1, 2, 3 }));
}

TEST (ListenerList, EmptyListAcceptsNotificationsFromAnyThread)
{
    List list;
    raise (list, 1);
    onWorker ([&] { raise (list, 2); });
    flushMessages();

    Recorder r;
    list.add (&r);
    flushMessages();
    EXPECT_TRUE (r.values.empty()) << "nothing queued may be left over for a later listener";
}

TEST (ListenerList, DestroyingTheOwnerDropsQueuedNotifications)
{
    Recorder r;
    auto list = std::make_unique<List>();
    list->add (&r);

    // The callable holds a resource, to show it is released without running.
    auto token = std::make_shared<int> (0);
    std::weak_ptr<int> watch = token;
    onWorker ([&, t = std::move (token)] {
        for (int i = 0; i < 3; ++i)
            list->call ([t, i] (Listener& l) { l.changed (i); });
    });

    list.reset();
    EXPECT_TRUE (watch.expired());
    flushMessages();
    EXPECT_TRUE (r.values.empty());
}

TEST (ListenerList, ListenerMayDestroyTheOwnerDuringDelivery)
{
    Recorder a, b;
    auto list = std::make_unique<List>();
    a.onChanged = [&] (int) { list.reset(); };
    list->add (&a);
    list->add (&b);

    // Two queued calls: the first destroys the list, the second must not run.
    onWorker ([&] {
        raise (*list, 1);
        raise (*list, 2);
    });
    ASSERT_TRUE (pumpUntil ([&] { return list == nullptr; }));
    flushMessages();

    EXPECT_EQ (a.values, std::vector<int> { 1 });
    EXPECT_TRUE (b.values.empty());
}

TEST (ListenerList, QueuedCallableKeepsTheValuesItCaptured)
{
    List list;
    Recorder r;
    list.add (&r);
    std::atomic<int> ownerState { 10 };

    onWorker ([&] {
        const int captured = ownerState.load();
        list.call ([captured] (Listener& l) { l.changed (captured); });
        list.call ([&ownerState] (Listener& l) { l.changed (ownerState.load()); });
    });
    ownerState = 20;
    flushMessages();

    EXPECT_EQ (r.values, (std::vector<int> { 10, 20 }));
}

// A listener that takes a lock which another thread holds while it asks the list
// something must not deadlock: the list holds no lock of its own while a listener runs.
// A remove on another thread returns at once for a listener not being called, and
// waits for one that is, so that it may be destroyed as soon as remove returns.
TEST (ListenerList, OtherThreadsReachTheListWhileAListenerRunsAndARemoveWaitsOnlyForItsOwn)
{
    List list;
    Recorder a, b, c;
    list.add (&a);
    list.add (&b);

    std::atomic<bool> askedAndAdded { false }, removedB { false }, removedA { false };
    std::thread asker, removerOfB, removerOfA;
    const auto waitFor = [] (const std::atomic<bool>& flag, int ms) {
        for (int i = 0; i < ms && ! flag.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return flag.load();
    };

    bool removeOfAReturnedEarly = true;
    a.onChanged = [&] (int) {
        asker = std::thread ([&] {
            list.add (&c);
            askedAndAdded = list.size() == 3;
        });
        EXPECT_TRUE (waitFor (askedAndAdded, 5000));

        removerOfB = std::thread ([&] {
            list.remove (&b);
            removedB = true;
        });
        EXPECT_TRUE (waitFor (removedB, 5000));

        removerOfA = std::thread ([&] {
            list.remove (&a);
            removedA = true;
        });
        removeOfAReturnedEarly = waitFor (removedA, 200);
    };

    raise (list, 1);
    asker.join();
    removerOfB.join();
    removerOfA.join();

    EXPECT_FALSE (removeOfAReturnedEarly);
    EXPECT_TRUE (removedA.load());
    EXPECT_EQ (a.values, std::vector<int> { 1 });
    // Removed before the pass reached it; added during the pass, so not called in it.
    EXPECT_TRUE (b.values.empty());
    EXPECT_TRUE (c.values.empty());
    EXPECT_EQ (list.size(), 1);
    EXPECT_TRUE (list.contains (&c));
}
