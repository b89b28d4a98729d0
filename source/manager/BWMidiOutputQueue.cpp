/*
 * Passes short MIDI messages through two stages: a ring that push fills, and a time-ordered list
 * that belongs to the sender thread. Each pass of run empties the ring into that list, delivers
 * the entries at its front that are due and erases them. Messages pushed before startSender stay
 * in the ring until the thread runs.
 */
#include "manager/BWMidiOutputQueue.h"

#include <algorithm>

BWMidiOutputQueue::BWMidiOutputQueue (Deliver d) : juce::Thread ("MIDI out"), deliver (std::move (d))
{
    waiting.reserve ((size_t) capacity);
}

BWMidiOutputQueue::~BWMidiOutputQueue() { stopThread (2000); }

void BWMidiOutputQueue::startSender()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isThreadRunning())
        startThread();
}

bool BWMidiOutputQueue::push (uint8_t track, const uint8_t* data, int size, double timeMs) noexcept
{
    if (data == nullptr || size <= 0 || size > 3)
        return false;
    // The slot is handed to the reader when scope is destroyed, so the event is complete before
    // the sender can see it.
    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 == 0)
    {
        dropped.fetch_add (1);
        return false;
    }
    auto& e = ring[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    e.timeMs = timeMs;
    e.track = track;
    e.size = (uint8_t) size;
    std::copy (data, data + size, e.bytes);
    return true;
}

void BWMidiOutputQueue::takeArrivals()
{
    const auto scope = fifo.read (fifo.getNumReady());
    const auto take = [this] (int start, int count) {
        for (int i = start; i < start + count; ++i)
        {
            const auto& e = ring[(size_t) i];
            // Kept in time order; equal times keep their order of arrival.
            const auto at = std::upper_bound (waiting.begin(), waiting.end(), e.timeMs,
                                              [] (double t, const Event& w) { return t < w.timeMs; });
            waiting.insert (at, e);
        }
    };
    // Messages that wrap past the ring's end arrive as two pieces, the older one first.
    take (scope.startIndex1, scope.blockSize1);
    take (scope.startIndex2, scope.blockSize2);
}

void BWMidiOutputQueue::run()
{
    while (! threadShouldExit())
    {
        takeArrivals();
        const double now = juce::Time::getMillisecondCounterHiRes();
        size_t due = 0;
        // The list is sorted, so the scan stops at the first future entry: times 10, 12 and 15 at
        // now = 12 give due = 2.
        while (due < waiting.size() && waiting[due].timeMs <= now)
            ++due;
        for (size_t i = 0; i < due; ++i)
        {
            const auto& e = waiting[i];
            deliver (e.track, juce::MidiMessage (e.bytes, (int) e.size));
        }
        waiting.erase (waiting.begin(), waiting.begin() + (std::ptrdiff_t) due);

        // The block writes without waking anyone, so the sender looks again soon:
        // at the next due time, and at least every millisecond.
        wait (1);
    }
}
