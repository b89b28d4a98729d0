// Polling views share one timer per period, and starting or stopping one inside
// a tick leaves the others' calls as they were.
#include "support/TestSupport.h"
#include "ui/kit/BWProgressBar.h"
#include "ui/kit/BWViewRefresh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using tamborix::test::pumpUntil;

namespace
{
struct Recorder : BWSharedTimer
{
    Recorder (std::vector<char>& l, char n) : log (l), name (n) {}
    void timerCallback() override
    {
        log.push_back (name);
        if (then)
            then();
    }
    std::vector<char>& log;
    const char name;
    std::function<void()> then;
};

std::vector<char> without (std::vector<char> log, char name)
{
    log.erase (std::remove (log.begin(), log.end(), name), log.end());
    return log;
}
} // namespace

TEST (SharedTimer, OneClockPerPeriodCallsItsTimersInOrderThroughStopsWithinATick)
{
    const int before = BWSharedTimer::getNumRunningClocks();
    std::vector<char> log;
    Recorder a (log, 'a'), b (log, 'b'), c (log, 'c'), d (log, 'd'), slow (log, 's');
    for (auto* t : { &a, &b, &c, &d })
        t->startTimer (20);
    slow.startTimer (33);
    EXPECT_EQ (BWSharedTimer::getNumRunningClocks(), before + 2);
    EXPECT_EQ (d.getTimerInterval(), 20);

    // In the first tick, a stops b before b's turn and c stops itself: b is never
    // called, c once, d in every tick.
    a.then = [&] {
        b.stopTimer();
        a.then = nullptr;
    };
    c.then = [&] { c.stopTimer(); };
    ASSERT_TRUE (pumpUntil ([&] { return std::count (log.begin(), log.end(), 'a') >= 3; }));
    const auto fast = without (log, 's');
    EXPECT_EQ (std::vector<char> (fast.begin(), fast.begin() + 7),
               (std::vector<char> { 'a', 'c', 'd', 'a', 'd', 'a', 'd' }));
    EXPECT_FALSE (b.isTimerRunning());
    EXPECT_FALSE (c.isTimerRunning());
    EXPECT_NE (std::find (log.begin(), log.end(), 's'), log.end());

    // Moved to another period, a timer leaves the first; the last one out stops its clock.
    d.startTimer (33);
    EXPECT_EQ (BWSharedTimer::getNumRunningClocks(), before + 2);
    a.stopTimer();
    EXPECT_EQ (BWSharedTimer::getNumRunningClocks(), before + 1);
    log.clear();
    ASSERT_TRUE (pumpUntil ([&] { return std::count (log.begin(), log.end(), 'd') >= 2; }));
    EXPECT_EQ (std::count (log.begin(), log.end(), 'a'), 0);
    {
        // A timer that goes away leaves its clock.
        Recorder e (log, 'e');
        e.startTimer (33);
    }
    d.stopTimer();
    slow.stopTimer();
    EXPECT_EQ (BWSharedTimer::getNumRunningClocks(), before);
}

TEST (SharedTimer, ASleepingTimerStartsAgainAtItsPeriodWhenWokenUnlessStoppedMeanwhile)
{
    std::vector<char> log;
    Recorder a (log, 'a'), b (log, 'b'), c (log, 'c');
    a.startTimer (20);
    b.startTimer (33);
    c.startTimer (20);
    // Asleep inside its own tick, as a meter goes to sleep.
    a.then = [&] { a.sleepUntilWoken(); };
    b.sleepUntilWoken();
    ASSERT_TRUE (pumpUntil ([&] { return a.isSleeping(); }));
    EXPECT_FALSE (a.isTimerRunning());
    EXPECT_TRUE (b.isSleeping());
    EXPECT_FALSE (c.isSleeping());
    c.sleepUntilWoken();
    c.stopTimer(); // stopped while asleep: a wake leaves it stopped
    EXPECT_FALSE (c.isSleeping());

    a.then = nullptr;
    log.clear();
    BWSharedTimer::wakeSleepers();
    EXPECT_EQ (a.getTimerInterval(), 20);
    EXPECT_EQ (b.getTimerInterval(), 33);
    EXPECT_FALSE (a.isSleeping() || b.isSleeping());
    EXPECT_FALSE (c.isTimerRunning());
    ASSERT_TRUE (pumpUntil ([&] { return std::count (log.begin(), log.end(), 'b') >= 1; }));
    EXPECT_GE (std::count (log.begin(), log.end(), 'a'), 1);
    EXPECT_EQ (std::count (log.begin(), log.end(), 'c'), 0);
    {
        // A timer that goes while asleep is not woken.
        Recorder gone (log, 'g');
        gone.startTimer (20);
        gone.sleepUntilWoken();
    }
    BWSharedTimer::wakeSleepers();
}

TEST (SharedTimer, AProgressBarFollowsItsValueOnlyWhileItIsVisible)
{
    double value = 0.25;
    juce::Component parent;
    BWProgressBar bar (value);
    parent.addChildComponent (bar);
    EXPECT_FALSE (bar.isFollowing()); // hidden until a job shows it

    value = 0.5;
    bar.setVisible (true);
    EXPECT_TRUE (bar.isFollowing());
    bar.setVisible (false);
    EXPECT_FALSE (bar.isFollowing());
}
