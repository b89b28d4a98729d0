#include "foundation/zib_ThreadPool.h"

#include <atomic>

namespace zib
{
ThreadPool::ThreadPool() = default;

namespace
{
// Runs on one pool thread and holds it until every thread has taken one.
class ArrivalJob final : public juce::ThreadPoolJob
{
public:
    ArrivalJob (std::shared_ptr<std::atomic<int>> count, int all)
        : juce::ThreadPoolJob ("arrival"), arrived (std::move (count)), total (all)
    {
    }

    JobStatus runJob() override
    {
        arrived->fetch_add (1);
        while (arrived->load() < total && ! shouldExit())
            juce::Thread::sleep (1);
        return jobHasFinished;
    }

private:
    std::shared_ptr<std::atomic<int>> arrived;
    int total;
};
}

ThreadPool::~ThreadPool()
{
    // juce's pool kills a thread that has not stopped half a second after being asked.
    // On a busy machine a pool dropped right after it was made can have threads the
    // system has not started yet; killing one in its start-up crashes the process
    // later. So every thread runs once (waiting at most 10 s) before they are stopped.
    removeAllJobs (true, 5000);
    const int running = getNumThreads();
    auto arrived = std::make_shared<std::atomic<int>> (0);
    for (int i = 0; i < running; ++i)
        addJob (new ArrivalJob (arrived, running), true);
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (getNumJobs() > 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
}

bool ThreadPool::JobSelectorByName::isJobSuitable (juce::ThreadPoolJob* job)
{
    return job != nullptr && job->getJobName() == name;
}

std::shared_ptr<ThreadPool> ThreadPool::getShared()
{
    static juce::SpinLock lock;
    static std::weak_ptr<ThreadPool> shared;

    const juce::SpinLock::ScopedLockType sl (lock);
    if (auto pool = shared.lock())
        return pool;

    auto pool = std::make_shared<ThreadPool>();
    shared = pool;
    return pool;
}
}
