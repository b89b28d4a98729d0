#include "foundation/zib_ThreadPool.h"

namespace zib
{
ThreadPool::ThreadPool() = default;

ThreadPool::~ThreadPool() = default;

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
