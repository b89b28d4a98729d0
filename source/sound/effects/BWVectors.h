#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

// The compiler's vector types for the effects' wide loops: `lanes` values of T, and
// the integers of the same width for bit operations on them.
template <typename T, int lanes>
struct BWVectors
{
    using Integer = std::conditional_t<sizeof (T) == 8, std::int64_t, std::int32_t>;
    typedef T Value __attribute__ ((vector_size (sizeof (T) * lanes)));
    typedef Integer Bits __attribute__ ((vector_size (sizeof (T) * lanes)));
};

// The same bits seen as another type of the same size.
template <typename To, typename From>
[[gnu::always_inline]] inline To bwBitsAs (From v) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To r;
    std::memcpy (&r, &v, sizeof (r));
    return r;
}

// A vector read from `lanes` values in memory, aligned or not.
template <typename V>
[[gnu::always_inline]] inline V bwLoadLanes (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

// True where the processor has 256-bit vectors (AVX2) for the wide forms of the loops.
inline bool bwHasWideVectors() noexcept
{
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return wide;
}
