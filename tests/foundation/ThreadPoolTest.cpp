/*
 * These tests drive the pool with small named jobs and check its thread count and thread names,
 * selection of jobs by name, removal of queued and running jobs, and the lifetime of the shared
 * instance. Jobs report back through atomics, which the test thread polls with pumpUntil. A job
 * may also be held on an event, which keeps a pool thread busy for as long as a test needs.
 */
#include "foundation/zib_ThreadPool.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
// A named job that runs a function, optionally held until released.
class NamedJob : public juce::ThreadPoolJob
{
public:
    NamedJob (const juce::String& name, std::function<void()> body, juce::WaitableEvent* gateIn = nullptr)
        : juce::ThreadPoolJob (name), fn (std::move (body)), gate (gateIn)
    {
    }

    // Waits on the gate in slices of 5 ms, so a request to stop is noticed soon. A job stopped
    // that way returns before fn is reached, so its body never runs.
    JobStatus runJob() override
    {
        started = true;
        if (gate != nullptr)
            while (! gate->wait (5))
                if (shouldExit())
                    return jobHasFinished;
        if (fn)
            fn();
        return jobHasFinished;
    }

    std::atomic<bool> started { false };

private:
    std::function<void()> fn;
    // Not owned, so it has to outlive the job; null means the job runs at once.
    juce::WaitableEvent* gate;
};
}

TEST (ThreadPool, RunsJobsOnThreadsNamedPoolOnePerProcessor)
{
    auto pool = std::make_shared<zib::ThreadPool>();
    EXPECT_EQ (pool->getNumThreads(), juce::SystemStats::getNumCpus());

    std::atomic<bool> ran { false };
    juce::String threadName;
    pool->addJob (new NamedJob ("job",
                                [&] {
                                    // The plain string is written before the atomic flag, so the
                                    // test thread may read it once it has seen ran become true.
                                    threadName = juce::Thread::getCurrentThread()->getThreadName();
                                    ran = true;
                                }),
                  true);

    ASSERT_TRUE (tamborix::test::pumpUntil ([&] { return ran.load(); }));
    EXPECT_EQ (threadName, "Pool");
}

TEST (ThreadPool, JobSelectorByNameMatchesExactly)
{
    struct Case
    {
        const char* jobName;
        bool suitable;
    };
    const Case cases[] = {
        { "zib_SamplePlayerJob", true },
        { "zib_SamplePlayerJob ", false },
        { "ZIB_SAMPLEPLAYERJOB", false },
        { "zib_SamplePlayer", false },
        { "", false },
    };
    zib::ThreadPool::JobSelectorByName selector ("zib_SamplePlayerJob");
    for (const auto& c : cases)
    {
        NamedJob job (c.jobName, {});
        EXPECT_EQ (selector.isJobSuitable (&job), c.suitable) << "job name '" << c.jobName << "'";
    }
}

TEST (ThreadPool, RemovesPendingAndRunningJobsByNameOnly)
{
    auto pool = std::make_shared<zib::ThreadPool>();
    // Manual reset, so a single signal() releases all blockers; an event that reset itself would
    // let only one through.
    juce::WaitableEvent gate (true);

    // Occupy every thread so that the later jobs stay pending.
    std::vector<NamedJob*> blockers;
    for (int i = 0; i < pool->getNumThreads(); ++i)
    {
        blockers.push_back (new NamedJob (i == 0 ? "cancel" : "keep", {}, &gate));
        pool->addJob (blockers.back(), true);
    }
    ASSERT_TRUE (tamborix::test::pumpUntil ([&] {
        for (auto* b : blockers)
            if (! b->started)
                return false;
        return true;
    }));

    std::atomic<int> cancelledRan { 0 }, keptRan { 0 };
    for (int i = 0; i < 3; ++i)
    {
        pool->addJob (new NamedJob ("cancel", [&] { ++cancelledRan; }), true);
        pool->addJob (new NamedJob ("keep", [&] { ++keptRan; }), true);
    }
    // N blockers plus three "cancel" and three "keep" jobs: with 8 threads that is 14.
    EXPECT_EQ (pool->getNumJobs(), pool->getNumThreads() + 6);

    // The running "cancel" blocker is asked to stop and waited for; pending ones go.
    zib::ThreadPool::JobSelectorByName selector ("cancel");
    EXPECT_TRUE (pool->removeAllJobs (true, 1000, &selector));
    EXPECT_FALSE (pool->getNamesOfAllJobs (false).contains ("cancel"));
    EXPECT_TRUE (pool->getNamesOfAllJobs (false).contains ("keep"));

    gate.signal();
    ASSERT_TRUE (tamborix::test::pumpUntil ([&] { return pool->getNumJobs() == 0; }));
    EXPECT_EQ (cancelledRan.load(), 0);
    EXPECT_EQ (keptRan.load(), 3);
}

TEST (ThreadPool, SharedPoolLivesWhileHeldAndIsCreatedAgainAfterwards)
{
    // A weak pointer watches the pool without keeping it alive, so the test can tell when the last
    // owner has gone.
    std::weak_ptr<zib::ThreadPool> first;
    {
        auto a = zib::ThreadPool::getShared();
        auto b = zib::ThreadPool::getShared();
        ASSERT_NE (a, nullptr);
        EXPECT_EQ (a, b);
        first = a;
        a.reset();
        EXPECT_EQ (zib::ThreadPool::getShared(), b) << "still held by b";
    }
    EXPECT_TRUE (first.expired()) << "the last holder's release ends the pool";

    auto again = zib::ThreadPool::getShared();
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (first.expired());
    // An expired pointer locks to null, so this holds even if the new pool lands at the old
    // address.
    EXPECT_NE (first.lock(), again);

    std::atomic<bool> ran { false };
    again->addJob (new NamedJob ("x", [&] { ran = true; }), true);
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return ran.load(); }));
}

TEST (ThreadPool, GetSharedFromManyThreadsYieldsOnePool)
{
    constexpr int n = 8;
    std::shared_ptr<zib::ThreadPool> got[n];
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so no lock is needed. The slots also keep the pool
    // alive; otherwise a late thread could be given a new one.
    for (int i = 0; i < n; ++i)
        threads.emplace_back ([&, i] { got[i] = zib::ThreadPool::getShared(); });
    for (auto& t : threads)
        t.join();
    for (int i = 1; i < n; ++i)
        EXPECT_EQ (got[i], got[0]);
}
