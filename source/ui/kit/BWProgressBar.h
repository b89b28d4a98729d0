#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWViewRefresh.h"

#include <atomic>

namespace bw_progress_detail
{
struct Copy
{
    double shown = 0.0;
};
} // namespace bw_progress_detail

// A progress bar over a value that a worker thread writes through std::atomic_ref.
// JUCE's bar reads the value it is given without synchronisation, so it is handed
// a copy of its own that a timer on the message thread refreshes.
class BWProgressBar
    : private bw_progress_detail::Copy
    , public juce::ProgressBar
{
public:
    explicit BWProgressBar (double& workerValue)
        : bw_progress_detail::Copy { read (workerValue) }, juce::ProgressBar (shown), follower (*this, workerValue)
    {
    }

    // The copy is refreshed while the bar is visible, as JUCE's bar repaints itself.
    void visibilityChanged() override
    {
        juce::ProgressBar::visibilityChanged();
        if (! isVisible())
            follower.stopTimer();
        else if (! follower.isTimerRunning())
        {
            shown = read (follower.value);
            follower.startTimer (33);
        }
    }
    bool isFollowing() const noexcept { return follower.isTimerRunning(); }

private:
    static double read (double& value) { return std::atomic_ref<double> (value).load (std::memory_order_relaxed); }

    // On the shared clock of its period: a bar that waits costs no wake of its own.
    struct Follower : BWSharedTimer
    {
        Follower (BWProgressBar& b, double& v) : bar (b), value (v) {}
        void timerCallback() override { bar.shown = read (value); }
        BWProgressBar& bar;
        double& value;
    } follower;
};
