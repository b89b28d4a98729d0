#pragma once

#include <JuceHeader.h>

#include <vector>

class BWManager;

// What keeps an idle window from costing anything: a polling view asks for a
// repaint only when the picture it draws changed, and its timer learns whether
// it shows from the components' own flags.
namespace BWViewRefresh
{
// The component and all its parents visible, and its top-level component on the
// desktop. juce::Component::isShowing() also asks the window system whether the
// window is minimised, which on Linux is a blocking round trip to the X server:
// too dear for a timer that ticks every 20 ms.
bool isShowing (const juce::Component&) noexcept;

// True while the instance's audio rests (see BWProcessor::isResting): no level can
// change until it wakes, which wakes the sleeping timers.
bool audioResting (BWManager&) noexcept;

// A coordinate in the renderer's sub-pixel steps (1/256 pixel): two edges in the
// same step draw the same pixels.
inline int toSubPixels (float coordinate) noexcept { return juce::roundToInt (coordinate * 256.0f); }
} // namespace BWViewRefresh

// The picture a view drew last, as a small value its paint follows from (bar
// edges in sub-pixel steps, a colour). Message thread.
template <typename Picture>
class BWDrawnPicture
{
public:
    // Remembers the picture; true when it differs from the one before, that is
    // when the view has to repaint.
    bool update (const Picture& next)
    {
        if (next == picture)
            return false;
        picture = next;
        return true;
    }

    // What the view shows after a change that repaints it anyway (it was hidden).
    void reset (const Picture& p = {}) { picture = p; }
    const Picture& get() const noexcept { return picture; }

private:
    Picture picture {};
};

// A timer like juce::Timer whose callbacks at one period all run from one shared
// timer: every wake of the timer thread and of the message thread costs time, so
// eight meters at 20 ms wake an idle window 50 times a second, not 400. Message
// thread only; a timer started or stopped inside a callback takes effect at once.
class BWSharedTimer
{
public:
    BWSharedTimer() = default;
    virtual ~BWSharedTimer();
    BWSharedTimer (const BWSharedTimer&) = delete;
    BWSharedTimer& operator= (const BWSharedTimer&) = delete;

    virtual void timerCallback() = 0;

    // Joins the shared timer of the period (milliseconds); a running timer moves.
    void startTimer (int periodMs);
    void stopTimer();
    // Stops until wakeSleepers() starts it again at the same period: for a view
    // whose picture cannot change until the audio wakes from rest.
    void sleepUntilWoken();
    static void wakeSleepers();
    bool isTimerRunning() const noexcept { return period > 0; }
    bool isSleeping() const noexcept { return sleepingPeriod > 0; }
    int getTimerInterval() const noexcept { return period; }

    // How many shared timers run, one per period in use.
    static int getNumRunningClocks();

private:
    int period = 0, sleepingPeriod = 0;
};
