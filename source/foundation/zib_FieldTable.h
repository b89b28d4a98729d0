#pragma once

#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

// A stored record's fields listed once: each entry names the element id, the form it
// is stored in and the member of the record that holds it, so that writing and reading
// walk the same list and no field can be written and forgotten on read.
namespace zib
{
// The form a field takes in the stream.
enum class Stored : uint8_t
{
    boolean,
    uint8,
    uint16,
    int8,
    int32,
    enumeration,
    float32,
    float64,
    string,
    range, // a juce::Range<int> element
    trivial, // a fixed-size value written as it is in memory; kept as it was when absent
};

// What a value from a file outside [lo, hi] becomes.
enum class OutOfRange : uint8_t
{
    clamp,
    fallBack, // the value the record held before reading
};

template <typename Record>
struct Field
{
    uint32_t id;
    // Which parts of the record the field belongs to (a mask the record's owner defines).
    uint8_t parts;
    void (*write) (Writer&, uint32_t id, const Record&);
    // The record holds the fallback on entry.
    void (*read) (Reader&, uint32_t id, Record&);
    // Copies the field from one record to another (fallbacks into a record about to be read).
    void (*copy) (const Record& from, Record& to);
};

namespace detail
{
template <typename>
struct MemberTraits;

template <typename R, typename T>
struct MemberTraits<T R::*>
{
    using Record = R;
    using Type = T;
};

template <Stored kind, typename T>
void writeAs (Writer& w, uint32_t id, const T& v)
{
    if constexpr (kind == Stored::boolean)
        w.writeBool (id, (bool) v);
    else if constexpr (kind == Stored::uint8)
        w.writeUInt8 (id, (uint8_t) v);
    else if constexpr (kind == Stored::uint16)
        w.writeUInt16 (id, (uint16_t) v);
    else if constexpr (kind == Stored::int8)
        w.writeInt8 (id, (int8_t) v);
    else if constexpr (kind == Stored::int32)
        w.writeInt (id, (int32_t) v);
    else if constexpr (kind == Stored::enumeration)
        w.writeEnumValue (id, (uint8_t) v);
    else if constexpr (kind == Stored::float32)
        w.writeFloat (id, (float) v);
    else if constexpr (kind == Stored::float64)
        w.writeDouble (id, (double) v);
    else if constexpr (kind == Stored::string)
        w.writeString (id, v);
    else if constexpr (kind == Stored::range)
        w.writeRangeElement (id, v);
    else
        w.writeTrivial (id, v);
}

template <Stored kind, typename T>
auto readRaw (Reader& r, uint32_t id, const T& fallback)
{
    if constexpr (kind == Stored::boolean)
        return r.readBool (id, (bool) fallback);
    else if constexpr (kind == Stored::uint8)
        return r.readUInt8OrDefault (id, (uint8_t) fallback);
    else if constexpr (kind == Stored::uint16)
        return r.readUInt16 (id, (uint16_t) fallback);
    else if constexpr (kind == Stored::int8)
        return r.readInt8 (id, (int8_t) fallback);
    else if constexpr (kind == Stored::int32)
        return r.readInt (id, (int32_t) fallback);
    else if constexpr (kind == Stored::enumeration)
        return r.readEnumValue (id, (uint8_t) fallback);
    else if constexpr (kind == Stored::float32)
        return r.readFloat (id, (float) fallback);
    else if constexpr (kind == Stored::float64)
        return r.readDouble (id, (double) fallback);
    else if constexpr (kind == Stored::range)
        return r.readRangeElement (id, fallback);
    else
        return r.readString (id, fallback);
}

template <typename T, typename V>
T convert (V v)
{
    if constexpr (std::is_enum_v<T>)
        return static_cast<T> (static_cast<std::underlying_type_t<T>> (v));
    else
        return static_cast<T> (v);
}
} // namespace detail

// One entry of a table: the member, its stored form and, for numbers, the range a value
// from a file is brought into. Floating values that are not finite take the fallback.
template <Stored kind, auto member, double lo = std::numeric_limits<double>::lowest(),
          double hi = std::numeric_limits<double>::max(), OutOfRange policy = OutOfRange::clamp>
constexpr auto field (uint32_t id, uint8_t parts)
{
    using R = typename detail::MemberTraits<decltype (member)>::Record;
    using T = typename detail::MemberTraits<decltype (member)>::Type;
    return Field<R> {
        id, parts, [] (Writer& w, uint32_t i, const R& record) { detail::writeAs<kind> (w, i, record.*member); },
        [] (Reader& r, uint32_t i, R& record)
        {
            auto& target = record.*member;
            if constexpr (kind == Stored::trivial)
            {
                r.tryReadTrivial (i, target);
            }
            else
            {
                const auto value = detail::readRaw<kind> (r, i, target);
                if constexpr (std::is_arithmetic_v<decltype (value)> && ! std::is_same_v<decltype (value), bool>)
                {
                    if constexpr (std::is_floating_point_v<decltype (value)>)
                        if (! std::isfinite (value))
                            return;
                    const auto v = (double) value;
                    if (v < lo || v > hi)
                    {
                        if constexpr (policy == OutOfRange::clamp)
                            target = detail::convert<T> (std::clamp (v, lo, hi));
                        return;
                    }
                }
                target = detail::convert<T> (value);
            }
        },
        [] (const R& from, R& to)
        {
            if constexpr (std::is_array_v<T>)
                std::copy (std::begin (from.*member), std::end (from.*member), std::begin (to.*member));
            else
                to.*member = from.*member;
        }
    };
}

// Writes every field of the table, in its order.
template <typename Record, typename Table>
void writeFields (Writer& w, const Table& table, const Record& record)
{
    for (const auto& f : table)
        f.write (w, f.id, record);
}

// Writes the fields of the given parts, in the table's order.
template <typename Record, typename Table>
void writeFields (Writer& w, const Table& table, const Record& record, uint8_t parts)
{
    for (const auto& f : table)
        if ((f.parts & parts) != 0)
            f.write (w, f.id, record);
}

// Copies the fields of the given parts (the fallbacks, before a read).
template <typename Record, typename Table>
void copyFields (const Table& table, const Record& from, Record& to, uint8_t parts)
{
    for (const auto& f : table)
        if ((f.parts & parts) != 0)
            f.copy (from, to);
}

// Reads the fields of the given parts into a record that holds the fallbacks.
template <typename Record, typename Table>
void readFields (Reader& r, const Table& table, Record& record, uint8_t parts)
{
    for (const auto& f : table)
        if ((f.parts & parts) != 0)
            f.read (r, f.id, record);
}
} // namespace zib
