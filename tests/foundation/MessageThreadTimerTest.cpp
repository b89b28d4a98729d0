// A host frees an instance on a thread of its own while the plug-in's message thread
// calls the instance's timers: no callback may reach an owner whose destruction has
// begun, and the timer itself must not be freed under the toolkit's timer list.

#include "foundation/zib_MessageThreadTimer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Writes its own members in every callback, so a callback that reaches it after it
// has gone writes freed memory.
struct Owner
{
    explicit Owner (std::atomic<int>& c) : calls (c) {}

    std::vector<int> values = std::vector<int> (64, 0);
    std::atomic<int>& calls;
    zib::MessageThreadTimer timer { [this] {
        for (auto& v : values)
            ++v;
        ++calls;
    } };
};
} // namespace

TEST (MessageThreadTimer, AnOwnerFreedOnAHostThreadWhileTheMessageThreadCallsItsTimer)
{
    std::atomic<int> calls { 0 };
    {
        const tamborix::test::PluginMessageThread messageThread;
        juce::Random random (47);
        for (int round = 0; round < 400; ++round)
        {
            auto owner = std::make_unique<Owner> (calls);
            owner->timer.startTimer (1);
            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (3000)));
            owner.reset();
        }
        // Nothing is called once its owner has gone.
        const int afterTheLast = calls.load();
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        EXPECT_EQ (calls.load(), afterTheLast);
    }
    tamborix::test::flushMessages();
    // The timers did run while their owners lived.
    EXPECT_GT (calls.load(), 0);
}

TEST (MessageThreadTimer, ACallbackMayFreeItsOwnerAndAStoppedTimerIsNotCalled)
{
    struct SelfFreeing
    {
        std::unique_ptr<zib::MessageThreadTimer> timer;
        int calls = 0;
    };
    auto* owner = new SelfFreeing();
    bool freed = false;
    owner->timer = std::make_unique<zib::MessageThreadTimer> ([&] {
        ++owner->calls;
        delete owner;
        freed = true;
    });
    owner->timer->startTimer (1);
    EXPECT_TRUE (owner->timer->isTimerRunning());
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return freed; }, 5000));

    int calls = 0;
    zib::MessageThreadTimer stopped ([&] { ++calls; });
    stopped.startTimer (1);
    stopped.stopTimer();
    EXPECT_FALSE (stopped.isTimerRunning());
    tamborix::test::pumpFor (30);
    EXPECT_EQ (calls, 0);
}
