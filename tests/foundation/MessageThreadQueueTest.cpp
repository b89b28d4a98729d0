#include "foundation/zib_MessageThreadQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using tamborix::test::flushMessages;
using tamborix::test::pumpUntil;

TEST (MessageThreadQueue, CallsFromOtherThreadsRunOnTheMessageThreadInTheOrderEachThreadPostedThem)
{
    zib::MessageThreadQueue queue;
    std::vector<std::pair<int, int>> ran; // (thread, sequence), touched on the message thread only
    std::atomic<bool> allOnMessageThread { true };

    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back ([&, t] {
            for (int i = 0; i < 200; ++i)
                queue.post ([&, t, i] {
                    if (! juce::MessageManager::existsAndIsCurrentThread())
                        allOnMessageThread = false;
                    ran.emplace_back (t, i);
                });
        });
    for (auto& p : posters)
        p.join();
    EXPECT_TRUE (ran.empty()); // nothing runs on the posting threads
    ASSERT_TRUE (pumpUntil ([&] { return ran.size() == 600; }));
    EXPECT_TRUE (allOnMessageThread.load());

    int next[3] = {};
    for (const auto& [t, i] : ran)
        EXPECT_EQ (i, next[t]++) << t;

    // On the message thread call() runs at once; post() waits for the loop.
    bool now = false, later = false;
    queue.call ([&] { now = true; });
    queue.post ([&] { later = true; });
    EXPECT_TRUE (now);
    EXPECT_FALSE (later);
    flushMessages();
    EXPECT_TRUE (later);
}

TEST (MessageThreadQueue, NothingRunsOnceTheQueueIsGoneEvenWhenACallDestroysIt)
{
    int ran = 0;
    {
        // Destroyed with calls waiting: they never run.
        zib::MessageThreadQueue queue;
        std::thread ([&] { queue.post ([&] { ++ran; }); }).join();
    }
    flushMessages();
    EXPECT_EQ (ran, 0);

    // A call that destroys its owner ends the pass; the calls after it never run.
    auto owned = std::make_unique<zib::MessageThreadQueue>();
    std::thread ([&] {
        owned->post ([&] { ++ran; });
        owned->post ([&] { owned.reset(); });
        owned->post ([&] { ++ran; });
    }).join();
    ASSERT_TRUE (pumpUntil ([&] { return owned == nullptr; }));
    flushMessages();
    EXPECT_EQ (ran, 1);
}
