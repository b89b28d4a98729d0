#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <mutex>

namespace zib
{
/*  A timer whose callbacks run on the message thread and whose owner may go on any
    thread (a host frees an instance on a thread of its own).

    JUCE's timer list lets go of its lock before it calls a timer, so a juce::Timer
    destroyed on another thread can still be called, or have its destructor race the
    call. Destroying this one waits for a callback under way (a callback that destroys
    its owner on the message thread goes on), and no callback starts after it; the
    juce::Timer inside is freed on the message thread, where the timer list cannot be
    in the middle of calling it.
*/
class MessageThreadTimer
{
public:
    explicit MessageThreadTimer (std::function<void()> callback);
    ~MessageThreadTimer();

    // Any thread.
    void startTimer (int intervalMs);
    void stopTimer();
    bool isTimerRunning() const;

private:
    // What the callback and the destructor share; outlives both.
    struct Shared
    {
        std::recursive_mutex mutex;
        std::function<void()> callback; // under the mutex; empty once the owner goes
    };

    struct Clock : juce::Timer
    {
        explicit Clock (std::shared_ptr<Shared> s) : shared (std::move (s)) {}
        void timerCallback() override;
        const std::shared_ptr<Shared> shared;
    };

    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::unique_ptr<Clock> clock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadTimer)
};
} // namespace zib
