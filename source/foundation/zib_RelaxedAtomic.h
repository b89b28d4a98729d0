#pragma once

#include <atomic>

namespace zib
{
/*  A value that one thread (the audio thread, or a thread holding the owner's lock)
    writes and others only look at: the playing step and the transport position the
    views show. Every access is atomic without ordering, so a view reads whole values
    and the writer's hot paths cost what a plain field costs; what the readers need
    ordered with it they must take from a lock or an atomic of their own. Reads and
    writes look like those of the plain field it replaces.
*/
template <typename T>
class RelaxedAtomic
{
public:
    static_assert (std::atomic<T>::is_always_lock_free);

    constexpr RelaxedAtomic (T initial = T {}) noexcept : value (initial) {}
    RelaxedAtomic (const RelaxedAtomic&) = delete;
    // Takes the other's value, as a plain field's assignment would.
    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept { return *this = other.load(); }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }

    RelaxedAtomic& operator= (T newValue) noexcept
    {
        value.store (newValue, std::memory_order_relaxed);
        return *this;
    }

    // Read-modify-writes for writers that share a lock; atomic as a whole besides.
    T operator+= (T amount) noexcept { return value.fetch_add (amount, std::memory_order_relaxed) + amount; }

private:
    std::atomic<T> value;
};
} // namespace zib
