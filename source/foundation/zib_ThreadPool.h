#pragma once

#include <JuceHeader.h>

#include <memory>

namespace zib
{
/*  The worker pool for background jobs: JUCE's pool with its default options (threads
    named "Pool", one per logical processor). Jobs carry names so that pending ones
    can be removed by name. Always held by std::shared_ptr.
*/
class ThreadPool : public juce::ThreadPool
{
public:
    ThreadPool();
    ~ThreadPool();

    // Selects the jobs whose name equals the given one exactly.
    class JobSelectorByName : public juce::ThreadPool::JobSelector
    {
    public:
        explicit JobSelectorByName (juce::String jobName) : name (std::move (jobName)) {}
        bool isJobSuitable (juce::ThreadPoolJob* job) override;

    private:
        juce::String name;
    };

    // The process-wide pool that preview players share. It lives while somebody holds
    // it; the next caller after the last holder has gone gets a new one.
    static std::shared_ptr<ThreadPool> getShared();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreadPool)
};
}
