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

// Whether any lane of a comparison's result (or of any vector of whole bytes) is set:
// the halves are or-ed together down to 64 bits.
template <typename M>
[[gnu::always_inline]] inline bool bwAnyLane (M mask) noexcept
{
    if constexpr (sizeof (M) == 8)
        return bwBitsAs<std::uint64_t> (mask) != 0;
    else
    {
        using Half = typename BWVectors<double, (int) (sizeof (M) / 16)>::Bits;
        Half low, high;
        std::memcpy (&low, &mask, sizeof (Half));
        std::memcpy (&high, reinterpret_cast<const char*> (&mask) + sizeof (Half), sizeof (Half));
        return bwAnyLane (low | high);
    }
}

// The widths of vector a loop may use, narrowest first.
enum class BWVectorWidth
{
    bits128, // SSE2, which every x86-64 processor has
    bits256, // AVX2
    bits512 // AVX-512
};

// The widest vectors this processor (and its system, which must save their
// registers) gives the loops.
inline BWVectorWidth bwWidestVectors() noexcept
{
    static const auto widest = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports ("avx512f") != 0)
            return BWVectorWidth::bits512;
        if (__builtin_cpu_supports ("avx2") != 0)
            return BWVectorWidth::bits256;
        return BWVectorWidth::bits128;
    }();
    return widest;
}

// True where the processor has 256-bit vectors (AVX2) for the wide forms of the loops.
inline bool bwHasWideVectors() noexcept { return bwWidestVectors() >= BWVectorWidth::bits256; }
