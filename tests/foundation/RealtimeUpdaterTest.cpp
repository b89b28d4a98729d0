#include "foundation/zib_ListenerList.h"
#include "foundation/zib_RealtimeUpdater.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace tamborix::test;

namespace
{
struct Counting : zib::RealtimeUpdater
{
    void handleAsyncUpdate() override { ++deliveries; }
    int deliveries = 0;
};

// Raises an update as the audio thread does: on another thread, inside the scope.
void raiseFromAudioThread (zib::RealtimeUpdater& u, int times = 1)
{
    std::thread ([&u, times] {
        const zib::AudioThreadScope audio;
        for (int i = 0; i < times; ++i)
            u.triggerAsyncUpdate();
    }).join();
}
}

TEST (RealtimeUpdater, TheAudioThreadScopeIsPerThreadAndNests)
{
    EXPECT_FALSE (zib::isAudioThread());
    {
        const zib::AudioThreadScope outer;
        {
            const zib::AudioThreadScope inner;
            EXPECT_TRUE (zib::isAudioThread());
        }
        EXPECT_TRUE (zib::isAudioThread());
        bool elsewhere = true;
        std::thread ([&elsewhere] { elsewhere = zib::isAudioThread(); }).join();
        EXPECT_FALSE (elsewhere);
    }
    EXPECT_FALSE (zib::isAudioThread());
}

TEST (RealtimeUpdater, AnUpdateFromTheAudioThreadArrivesOnceOnTheMessageThread)
{
    Counting u;
    raiseFromAudioThread (u, 5);
    EXPECT_TRUE (u.isUpdatePending());
    EXPECT_EQ (u.deliveries, 0);
    // The message thread's timer hands it over without anyone asking.
    EXPECT_TRUE (pumpUntil ([&] { return u.deliveries > 0; }, 2000));
    pumpFor (50);
    EXPECT_EQ (u.deliveries, 1);
    EXPECT_FALSE (u.isUpdatePending());

    raiseFromAudioThread (u);
    flushMessages();
    EXPECT_EQ (u.deliveries, 2);
}

TEST (RealtimeUpdater, UpdatesOffTheAudioThreadArePostedAtOnceAndInOrder)
{
    // Raised inside a block rendered on the message thread (as tests and some hosts
    // do), the update still waits for the message loop.
    Counting u;
    {
        const zib::AudioThreadScope audio;
        u.triggerAsyncUpdate();
    }
    EXPECT_EQ (u.deliveries, 0);

    // Anywhere else it is an ordinary posted update: a marker posted after arrives after.
    std::vector<int> order;
    struct Recording : zib::RealtimeUpdater
    {
        explicit Recording (std::vector<int>& o) : order (o) {}
        void handleAsyncUpdate() override { order.push_back (1); }
        std::vector<int>& order;
    } recording (order);
    std::thread ([&recording] { recording.triggerAsyncUpdate(); }).join();
    juce::MessageManager::callAsync ([&order] { order.push_back (2); });
    flushMessages();
    EXPECT_EQ (order, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (u.deliveries, 1);
}

TEST (RealtimeUpdater, CancelNowAndDestructionLeaveNothingBehind)
{
    Counting cancelled;
    raiseFromAudioThread (cancelled);
    cancelled.cancelPendingUpdate();
    EXPECT_FALSE (cancelled.isUpdatePending());

    Counting immediate;
    raiseFromAudioThread (immediate);
    immediate.handleUpdateNowIfNeeded();
    EXPECT_EQ (immediate.deliveries, 1);

    // Updaters destroyed while waiting in the hand-over list, among others that stay.
    std::vector<std::unique_ptr<Counting>> many;
    for (int i = 0; i < 6; ++i)
        many.push_back (std::make_unique<Counting>());
    for (auto& m : many)
        raiseFromAudioThread (*m);
    many[0].reset();
    many[3].reset();
    many[5].reset();

    flushMessages();
    EXPECT_EQ (cancelled.deliveries, 0);
    EXPECT_EQ (immediate.deliveries, 1);
    for (int i : { 1, 2, 4 })
        EXPECT_EQ (many[(size_t) i]->deliveries, 1) << i;
}

TEST (RealtimeUpdater, ManyAudioThreadsRaisingWhileTheMessageThreadDrainsLoseNothing)
{
    std::vector<std::unique_ptr<Counting>> updaters;
    for (int i = 0; i < 16; ++i)
        updaters.push_back (std::make_unique<Counting>());

    std::atomic<int> running { 4 };
    std::vector<std::thread> audio;
    for (int t = 0; t < 4; ++t)
        audio.emplace_back ([&, t] {
            const zib::AudioThreadScope scope;
            for (int round = 0; round < 2000; ++round)
                updaters[(size_t) ((round + t) % 16)]->triggerAsyncUpdate();
            --running;
        });
    pumpUntil ([&] { return running.load() == 0; }, 20000);
    for (auto& t : audio)
        t.join();

    // Whatever was raised last is delivered: nothing stays stuck in the list.
    for (auto& u : updaters)
        u->deliveries = 0;
    for (auto& u : updaters)
        raiseFromAudioThread (*u);
    flushMessages();
    for (size_t i = 0; i < updaters.size(); ++i)
        EXPECT_EQ (updaters[i]->deliveries, 1) << i;
}

TEST (RealtimeUpdater, ListenerNotificationsFromTheAudioThreadArriveInOrder)
{
    struct L
    {
        virtual ~L() = default;
        virtual void changed (int) {}
    };
    struct Collect : L
    {
        void changed (int v) override { values.push_back (v); }
        std::vector<int> values;
    } collect;
    zib::ListenerList<L> list;
    list.add (&collect);
    std::thread ([&list] {
        const zib::AudioThreadScope audio;
        for (int i = 0; i < 5; ++i)
            list.call ([i] (L& l) { l.changed (i); });
    }).join();
    flushMessages();
    EXPECT_EQ (collect.values, (std::vector<int> { 0, 1, 2, 3, 4 }));
}

// The poller sleeps while nothing is asked for: updaters that exist but are not
// raised, or raised only off the audio thread, cost it no round; a raise from the
// audio thread wakes it for one round that delivers.
TEST (RealtimeUpdater, ThePollerWakesOnlyForUpdatesToDeliver)
{
    Counting a, b;
    flushMessages();
    pumpFor (50);
    const auto idle = zib::RealtimeUpdater::getPollerRounds();
    a.triggerAsyncUpdate(); // posted at once, no poller needed
    pumpFor (100);
    EXPECT_EQ (a.deliveries, 1);
    EXPECT_EQ (zib::RealtimeUpdater::getPollerRounds(), idle);

    raiseFromAudioThread (a, 3);
    raiseFromAudioThread (b);
    EXPECT_TRUE (pumpUntil ([&] { return a.deliveries == 2 && b.deliveries == 1; }, 2000));
    pumpFor (50);
    const auto after = zib::RealtimeUpdater::getPollerRounds();
    EXPECT_GE (after, idle + 1);
    EXPECT_LE (after, idle + 2); // both raised inside one gathering, or just after it
    pumpFor (100);
    EXPECT_EQ (zib::RealtimeUpdater::getPollerRounds(), after);
    EXPECT_EQ (a.deliveries, 2);
}

// A host frees an updater's owner on its own thread while the plug-in's message thread
// delivers the owner's update: the destructor waits for a delivery under way, none
// starts after it, and the toolkit's updater inside goes on the message thread.
TEST (RealtimeUpdater, AnOwnerFreedOnAHostThreadWhileTheMessageThreadDeliversItsUpdate)
{
    struct Owner : zib::RealtimeUpdater
    {
        explicit Owner (std::atomic<int>& c) : calls (c) {}
        ~Owner() override { stopUpdates(); }
        // Takes a while and touches the owner's own members.
        void handleAsyncUpdate() override
        {
            for (int i = 0; i < 256; ++i)
                work.push_back (i);
            work.clear();
            ++calls;
        }
        std::atomic<int>& calls;
        std::vector<int> work;
    };
    const struct
    {
        const char* name;
        bool fromAudioThread; // through the poller, else posted at once
    } cases[] { { "raised in the block", true }, { "raised on a host's thread", false } };

    for (const auto& c : cases)
    {
        std::atomic<int> calls { 0 };
        {
            const PluginMessageThread messageThread;
            juce::Random random (47);
            for (int round = 0; round < 400; ++round)
            {
                auto owner = std::make_unique<Owner> (calls);
                for (int raise = 0; raise < 4; ++raise)
                {
                    if (c.fromAudioThread)
                    {
                        const zib::AudioThreadScope audio;
                        owner->triggerAsyncUpdate();
                    }
                    else
                        owner->triggerAsyncUpdate();
                    std::this_thread::sleep_for (
                        std::chrono::microseconds (random.nextInt (c.fromAudioThread ? 4000 : 300)));
                }
                owner.reset();
            }
            // Nothing is delivered once its owner has gone.
            const int afterTheLast = calls.load();
            std::this_thread::sleep_for (std::chrono::milliseconds (40));
            EXPECT_EQ (calls.load(), afterTheLast) << c.name;
        }
        flushMessages();
        // The updates did arrive while their owners lived.
        EXPECT_GT (calls.load(), 0) << c.name;
    }
}
