#include "foundation/zib_ThreadPool.h"

#include <thread>

namespace zib
{
ThreadPool::ThreadPool() = default;

ThreadPool::~ThreadPool() = default;

bool ThreadPool::JobSelectorByName::isJobSuitable (juce::ThreadPoolJob* job)
{
    return job != nullptr && job->getJobName() == name;
}

bool ThreadPool::finishOrAbandon (std::shared_ptr<ThreadPool> pool, int timeoutMs)
{
    if (pool == nullptr || pool->removeAllJobs (true, timeoutMs))
        return true;
    std::thread ([p = std::move (pool)]() mutable {
        while (! p->removeAllJobs (true, 10000))
        {
        }
        p.reset();
    }).detach();
    return false;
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
