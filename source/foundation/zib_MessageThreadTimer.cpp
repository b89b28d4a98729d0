#include "foundation/zib_MessageThreadTimer.h"

namespace zib
{
MessageThreadTimer::MessageThreadTimer (std::function<void()> callback) : clock (std::make_unique<Clock> (shared))
{
    shared->callback = std::move (callback);
}

MessageThreadTimer::~MessageThreadTimer()
{
    {
        // Waits for the callback the message thread is making, if any.
        const std::lock_guard<std::recursive_mutex> waitForTheCallback (shared->mutex);
        shared->callback = nullptr;
    }
    clock->stopTimer();

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
        return; // the timer list is not calling it now: `clock` goes here

    // The timer list may have picked it already and be about to call it: it finds no
    // callback, and is freed after that call on the message thread.
    std::shared_ptr<Clock> handedOver (clock.release());
    juce::MessageManager::callAsync ([handedOver] {});
}

void MessageThreadTimer::startTimer (int intervalMs) { clock->startTimer (intervalMs); }

void MessageThreadTimer::stopTimer() { clock->stopTimer(); }

bool MessageThreadTimer::isTimerRunning() const { return clock->isTimerRunning(); }

void MessageThreadTimer::Clock::timerCallback()
{
    // Kept here: the callback may destroy the owner and with it this clock.
    const auto keep = shared;
    const std::lock_guard<std::recursive_mutex> calling (keep->mutex);
    if (keep->callback)
    {
        // A copy: the callback may destroy its owner, which clears the original.
        const auto callback = keep->callback;
        callback();
    }
}
} // namespace zib
