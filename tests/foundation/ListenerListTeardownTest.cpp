// A host frees a whole instance on a thread of its own while the plug-in's message
// thread is still working through what the instance's lists queued for it: nothing
// of a list may be touched once its destruction has begun.

#include "foundation/zib_ListenerList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
struct Listener
{
    virtual ~Listener() = default;
    virtual void changed (int) {}
};

struct Counter : Listener
{
    void changed (int) override { ++heard; }
    std::atomic<int> heard { 0 };
};

using List = zib::ListenerList<Listener>;
} // namespace

TEST (ListenerListTeardown, AListFreedOnAHostThreadWhileTheMessageThreadDeliversItsQueue)
{
    int delivered = 0;
    {
        const tamborix::test::PluginMessageThread messageThread;
        juce::Random random (47);
        for (int round = 0; round < 1000; ++round)
        {
            Counter counter;
            auto list = std::make_unique<List> (64);
            // Every other round without a listener: then the message thread is never
            // inside one, which the destructor would wait for.
            if (round % 2 == 0)
                list->add (&counter);
            for (int i = 0; i < 48; ++i)
                list->call ([i] (Listener& l) { l.changed (i); });
            // Freed at some point of the message thread's pass over the queue.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (random.nextInt (300));
            while (std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            list.reset();
            delivered += counter.heard.load();
        }
    }
    tamborix::test::flushMessages();
    // Some rounds got their notices before the list went: the passes did run.
    EXPECT_GT (delivered, 0);
}
