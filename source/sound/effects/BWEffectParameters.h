#pragma once

// Handing parameter values from the message thread to the audio thread.

#include <JuceHeader.h>

#include <atomic>

namespace bwfx
{
// A value the message thread sets and the audio thread picks up at its next
// block. Relaxed order is enough: each value stands on its own.
template <typename T>
struct Shared
{
    explicit Shared (T initial) : value (initial) {}
    void set (T v) noexcept { value.store (v, std::memory_order_relaxed); }
    T get() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

// An integer attribute read as float, as an int without overflow.
inline int toInt (float v) noexcept { return (int) juce::jlimit (-1.0e9f, 1.0e9f, v); }
} // namespace bwfx
