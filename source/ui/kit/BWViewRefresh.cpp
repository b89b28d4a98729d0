#include "ui/kit/BWViewRefresh.h"

#include "engine/BWProcessor.h"

#include <algorithm>
#include <map>
#include <memory>

bool BWViewRefresh::isShowing (const juce::Component& c) noexcept
{
    const juce::Component* top = &c;
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        if (! p->isVisible())
            return false;
        top = p;
    }
    return top->isOnDesktop();
}

bool BWViewRefresh::audioResting (BWManager& manager) noexcept
{
    const auto* p = dynamic_cast<const BWProcessor*> (&manager.getProcessor());
    return p != nullptr && p->isResting();
}

namespace
{
// One juce::Timer per period, calling its members in the order they joined.
struct Clock : juce::Timer
{
    std::vector<BWSharedTimer*> members;
    // The member being called, while a tick runs; -1 between ticks.
    int calling = -1;

    void timerCallback() override
    {
        for (calling = 0; calling < (int) members.size(); ++calling)
            members[(size_t) calling]->timerCallback();
        calling = -1;
        if (members.empty())
            stopTimer();
    }
};

// Never destroyed: a static's destructor could run after JUCE has shut down.
std::map<int, std::unique_ptr<Clock>>& clocks()
{
    static auto* all = new std::map<int, std::unique_ptr<Clock>>();
    return *all;
}
// The timers asleep until the audio wakes.
std::vector<BWSharedTimer*>& sleepers()
{
    static auto* all = new std::vector<BWSharedTimer*>();
    return *all;
}
} // namespace

BWSharedTimer::~BWSharedTimer() { stopTimer(); }

void BWSharedTimer::sleepUntilWoken()
{
    const int p = period;
    stopTimer();
    if (p <= 0)
        return;
    sleepingPeriod = p;
    sleepers().push_back (this);
}

void BWSharedTimer::wakeSleepers()
{
    // Taken whole first: a woken timer's start may put others to sleep.
    auto woken = std::move (sleepers());
    sleepers().clear();
    for (auto* t : woken)
    {
        const int p = t->sleepingPeriod;
        t->sleepingPeriod = 0;
        t->startTimer (p);
    }
}

void BWSharedTimer::startTimer (int periodMs)
{
    stopTimer();
    periodMs = juce::jmax (1, periodMs);
    auto& clock = clocks()[periodMs];
    if (clock == nullptr)
        clock = std::make_unique<Clock>();
    clock->members.push_back (this);
    if (! clock->isTimerRunning())
        clock->startTimer (periodMs);
    period = periodMs;
}

void BWSharedTimer::stopTimer()
{
    if (sleepingPeriod > 0)
    {
        sleepingPeriod = 0;
        auto& s = sleepers();
        s.erase (std::remove (s.begin(), s.end(), this), s.end());
    }
    if (period == 0)
        return;
    auto& clock = *clocks()[period];
    period = 0;
    const auto it = std::find (clock.members.begin(), clock.members.end(), this);
    if (it == clock.members.end())
        return;
    // Within a tick, the members after this one are still called, each once.
    if (const int index = (int) (it - clock.members.begin()); index <= clock.calling)
        --clock.calling;
    clock.members.erase (it);
    if (clock.members.empty() && clock.calling < 0)
        clock.stopTimer();
}

int BWSharedTimer::getNumRunningClocks()
{
    return (int) std::count_if (clocks().begin(), clocks().end(),
                                [] (const auto& c) { return c.second != nullptr && c.second->isTimerRunning(); });
}
