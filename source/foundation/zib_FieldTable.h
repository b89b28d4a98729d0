#pragma once

#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

// A stored record's fields listed once: each entry names the element id, the form it
// is stored in and the member of the record that holds it, so that writing and reading
// walk the same list and no field can be written and forgotten on read. Tables of
// records that a load applies to a live object (FieldTable) also name, per entry, the
// setter that applies the field, so that no field can be read and forgotten on apply.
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
    // True when both records hold the same value of the field.
    bool (*same) (const Record& a, const Record& b);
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
        id,
        parts,
        [] (Writer& w, uint32_t i, const R& record) { detail::writeAs<kind> (w, i, record.*member); },
        [] (Reader& r, uint32_t i, R& record) {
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
        [] (const R& from, R& to) {
            if constexpr (std::is_array_v<T>)
                std::copy (std::begin (from.*member), std::end (from.*member), std::begin (to.*member));
            else
                to.*member = from.*member;
        },
        [] (const R& a, const R& b) {
            if constexpr (std::is_array_v<T>)
                return std::equal (std::begin (a.*member), std::end (a.*member), std::begin (b.*member));
            else
                return a.*member == b.*member;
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

//==============================================================================
// Marks an entry that another entry's apply takes along (two ends set in the order that
// keeps both, say): the id names that other entry.
struct AppliedWith
{
    uint32_t id;
};

// Marks an entry that is never applied: it names the writer (its identity or the
// version of its format), which the reader checks on its own.
struct NotApplied
{};

// An entry of a table whose record a load applies to a live Owner.
template <typename Record, typename Owner>
struct AppliedField : Field<Record>
{
    using Apply = void (*) (Owner&, const Record&);

    // Applied through `apply` (a setter with its notices) at `step`: a load applies
    // the entries by ascending step, equal steps in the table's order.
    AppliedField (Field<Record> f, uint8_t applyStep, Apply applyFunction)
        : Field<Record> (f), step (applyStep), apply (applyFunction)
    {
    }

    AppliedField (Field<Record> f, uint8_t applyStep, AppliedWith with)
        : Field<Record> (f), step (applyStep), appliedWith (with.id)
    {
    }

    AppliedField (Field<Record> f, NotApplied) : Field<Record> (f), notApplied (true) {}

    uint8_t step = 0;
    Apply apply = nullptr;
    uint32_t appliedWith = 0;
    bool notApplied = false;
};

// The entry whose apply takes the field along: itself, the one it names (of the same
// parts), or none.
template <typename Entries, typename Entry>
const Entry* applyingEntry (const Entries& entries, const Entry& e) noexcept
{
    if (e.apply != nullptr)
        return &e;
    if (e.appliedWith == 0)
        return nullptr;
    for (const auto& other : entries)
        if (other.id == e.appliedWith && other.apply != nullptr && other.parts == e.parts)
            return &other;
    return nullptr;
}

// Every entry has an apply, names an entry of the same parts that has one, or is marked
// as never applied.
template <typename Entries>
bool everyFieldApplied (const Entries& entries) noexcept
{
    for (const auto& e : entries)
        if (! e.notApplied && applyingEntry (entries, e) == nullptr)
            return false;
    return true;
}

// The fields of a record in the order written, each with the way a load applies it.
template <typename Record, typename Owner>
class FieldTable
{
public:
    using Entry = AppliedField<Record, Owner>;

    FieldTable (std::initializer_list<Entry> list) : entries (list) { jassert (everyFieldApplied (entries)); }

    auto begin() const noexcept { return entries.begin(); }
    auto end() const noexcept { return entries.end(); }
    size_t size() const noexcept { return entries.size(); }
    const Entry& operator[] (size_t i) const noexcept { return entries[i]; }

private:
    std::vector<Entry> entries;
};

// Applies the fields of the given parts whose step lies in [firstStep, lastStep] to
// the owner, by ascending step, equal steps in the table's order.
template <typename Record, typename Owner>
void applyFields (const FieldTable<Record, Owner>& table, Owner& owner, const Record& record, uint8_t parts,
                  uint8_t firstStep = 0, uint8_t lastStep = 255)
{
    int previous = (int) firstStep - 1;
    for (;;)
    {
        int next = 256;
        for (const auto& f : table)
            if ((f.parts & parts) != 0 && f.apply != nullptr && (int) f.step > previous && f.step <= lastStep)
                next = std::min (next, (int) f.step);
        if (next > 255)
            return;
        for (const auto& f : table)
            if ((f.parts & parts) != 0 && f.apply != nullptr && (int) f.step == next)
                f.apply (owner, record);
        previous = next;
    }
}
} // namespace zib
