#pragma once

// Reads "bwst" element streams in place from a seekable input stream. A reader
// covers one region (the root's payload or a nested element's payload), finds
// elements by id and reads only the values asked for.
//
// Reads come in two manners: the strict overloads (no default) raise
// SerializationElementNotFoundError / SerializationElementTypeError; the lenient
// overloads return the caller's default when the element is missing or of
// another type or kind. Size rules raise in both manners.
//
// Everything read from the stream is treated as outside input: every length,
// size and count is checked against the bytes left in its enclosing region
// before anything is allocated or sought, and damage raises a
// SerializationError (never a crash, hang or unbounded allocation).

#include "foundation/zib_Serialization.h"

#include <boost/container/small_vector.hpp>

#include <functional>
#include <optional>
#include <set>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace zib
{
namespace SerializationV2Detail
{
// The element index of a region: id -> first occurrence.
using ElementIndex = std::unordered_map<uint32_t, ElementInfo>;

// How a low-level value read is to interpret its bytes.
struct ValueDescriptor
{
    uint64_t size = 0; // bytes of the value (fixed-width integers, uncounted strings)
    bool compressed = false; // a width byte, then the integer
    bool counted = false; // strings: a compressed byte count, then the bytes
};

// A bounded view of the stream: [position, end). Every read checks that it
// stays inside, so nothing outside the region is ever read.
class PayloadCursor
{
public:
    PayloadCursor (juce::InputStream& in, int64_t start, int64_t end) : stream (&in), pos (start), limit (end) {}

    int64_t position() const noexcept { return pos; }
    int64_t end() const noexcept { return limit; }
    uint64_t remaining() const noexcept { return (uint64_t) (limit - pos); }
    bool atEnd() const noexcept { return pos >= limit; }

    void read (void* dest, uint64_t n);
    void skip (uint64_t n);
    template <typename T>
    T readLE()
    {
        T v {};
        read (&v, sizeof (T));
        return v;
    }

    // The low-level reads of list entries, record fields and payloads.
    uint64_t readCompressedCount();
    template <typename T>
    requires std::is_integral_v<T> T readInteger (const ValueDescriptor& d)
    {
        if (d.compressed)
            throw SerializationElementTypeError (SerializationElementTypeError::uncompressedAsCompressed);
        if (d.size != sizeof (T))
            throw SerializationElementTypeError (SerializationElementTypeError::wrongPropertySize);
        return readLE<T>();
    }
    uint64_t readCount (const ValueDescriptor& d);
    juce::String readString (const ValueDescriptor& d);
    juce::String readCountedString() { return readString ({ 0, false, true }); }
    // Signed or unsigned integer of 1, 2 or 4 bytes (the payload of a smallValue).
    int64_t readVariableInteger (uint64_t size, size_t targetWidth, bool isSigned);

private:
    juce::InputStream* stream;
    int64_t pos, limit;
};

template <typename T>
struct IsStdArray : std::false_type
{
};
template <typename T, size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type
{
};

// One list entry field, read in its stream form.
template <typename T>
void readListField (PayloadCursor& c, T& out)
{
    if constexpr (std::is_same_v<T, juce::String>)
        out = c.readCountedString();
    else if constexpr (std::is_same_v<T, bool>)
        out = c.readLE<uint8_t>() != 0;
    else if constexpr (std::is_enum_v<T>)
        out = (T) c.readLE<std::underlying_type_t<T>>();
    else if constexpr (std::is_arithmetic_v<T>)
        out = c.readLE<T>();
    else if constexpr (IsStdArray<T>::value)
        for (auto& v : out)
            readListField (c, v);
    else
        static_assert (std::is_same_v<T, void>, "unsupported list field type");
}
} // namespace SerializationV2Detail

class Reader
{
public:
    using ElementInfo = SerializationV2Detail::ElementInfo;

    enum class Indexing
    {
        indexed, // remembers every header it scans; the usual reader
        unindexed, // scans from the region's start on every lookup
    };

    // Opens a stream positioned at its magic: checks "bwst", the root type and
    // the root check byte (SerializationFormatError otherwise).
    explicit Reader (juce::InputStream& in, Indexing indexing = Indexing::indexed);

    //==============================================================================
    std::optional<ElementInfo> findElement (uint32_t id);
    std::optional<Reader> tryGetChild (uint32_t id);
    Reader getChild (uint32_t id);
    Reader getChildAtPath (const ElementPath& path);

    // Every element of the region in stream order (repeated ids included).
    void forEachElement (const std::function<void (const ElementInfo&)>& callback) const;

    int64_t getRegionStart() const noexcept { return regionStart; }
    uint64_t getRegionLength() const noexcept { return (uint64_t) (regionEnd - regionStart); }

    //==============================================================================
    uint8_t readUInt8 (uint32_t id);
    uint8_t readUInt8OrDefault (uint32_t id, uint8_t defaultValue);
    uint8_t readUInt8 (uint32_t id, uint8_t defaultValue) { return readUInt8OrDefault (id, defaultValue); }
    int8_t readInt8 (uint32_t id, int8_t defaultValue);
    uint16_t readUInt16 (uint32_t id);
    uint16_t readUInt16 (uint32_t id, uint16_t defaultValue);
    int32_t readInt (uint32_t id);
    int32_t readInt (uint32_t id, int32_t defaultValue);
    bool readBool (uint32_t id);
    bool readBool (uint32_t id, bool defaultValue);
    uint8_t readEnumValue (uint32_t id);
    uint8_t readEnumValue (uint32_t id, uint8_t defaultValue);
    template <typename E>
    requires (std::is_enum_v<E> && sizeof (E) == 1) E readEnum (uint32_t id, E defaultValue)
    {
        return (E) readEnumValue (id, (uint8_t) defaultValue);
    }
    template <typename E>
    requires (std::is_enum_v<E> && sizeof (E) == 1) E readEnum (uint32_t id) { return (E) readEnumValue (id); }
    float readFloat (uint32_t id);
    float readFloat (uint32_t id, float defaultValue);
    double readDouble (uint32_t id);
    double readDouble (uint32_t id, double defaultValue);
    juce::String readString (uint32_t id);
    juce::String readString (uint32_t id, const juce::String& defaultValue);
    juce::Range<int> readRangeElement (uint32_t id);
    juce::Range<int> readRangeElement (uint32_t id, juce::Range<int> defaultValue);

    // A string array value (kind array): appended to `out` / inserted into
    // `out`; false (and `out` untouched) when absent or of another kind.
    bool readStringArray (uint32_t id, std::vector<juce::String>& out);
    bool readStringSet (uint32_t id, std::set<juce::String>& out);

    // Raw bytes of a fixed-size value (kind trivial): false and `out` untouched
    // when absent or of another kind; "wrong property size" when shorter than T.
    template <SerializationV2Detail::TrivialBytes T>
    bool tryReadTrivial (uint32_t id, T& out)
    {
        return readTrivialBytes (id, &out, sizeof (T));
    }
    template <SerializationV2Detail::TrivialBytes T>
    T readFixedArray (uint32_t id, const T& defaultValue)
    {
        T v = defaultValue;
        readTrivialBytes (id, &v, sizeof (T));
        return v;
    }

    //==============================================================================
    // Lists (strict): the callback gets each entry's index and fields in stream
    // order until the list's length is used up.
    void readStringList (uint32_t id, const std::function<void (uint64_t index, const juce::String&)>& callback);

    template <typename... Fields>
    void readList (uint32_t id,
                   const std::type_identity_t<std::function<void (uint64_t, const std::tuple<Fields...>&)>>& callback)
    {
        auto c = listCursor (id);
        for (uint64_t index = 0; ! c.atEnd(); ++index)
        {
            std::tuple<Fields...> entry {};
            std::apply ([&c] (auto&... f) { (SerializationV2Detail::readListField (c, f), ...); }, entry);
            callback (index, entry);
        }
    }

    //==============================================================================
    // Record arrays (strict): each record's fields found by id.
    class RecordFields
    {
    public:
        struct Field
        {
            uint32_t id = 0;
            uint32_t size = 0;
            ValueKind kind = ValueKind::boolean;
            int64_t payloadPosition = 0;
        };

        // The field of that id, or nullptr; a path with no id raises SerializationElementIdError.
        const Field* find (const ElementPath& path) const;

        juce::String readString (const ElementPath& field, const juce::String& defaultValue = {}) const;
        std::vector<juce::String> readStringArray (const ElementPath& field) const;
        std::set<juce::String> readStringSet (const ElementPath& field) const;
        bool readBool (const ElementPath& field, bool defaultValue) const;
        uint8_t readUInt8 (const ElementPath& field, uint8_t defaultValue) const;
        // One byte whatever kind the field was stored with; a size other than 1
        // raises "wrong property size".
        uint8_t readByteOfAnyKind (const ElementPath& field, uint8_t defaultValue) const;
        uint16_t readUInt16 (const ElementPath& field, uint16_t defaultValue) const;
        int32_t readInt (const ElementPath& field, int32_t defaultValue) const;
        double readDouble (const ElementPath& field, double defaultValue) const;
        template <SerializationV2Detail::TrivialBytes T>
        bool tryReadTrivial (const ElementPath& field, T& out) const
        {
            return readTrivialBytes (field, &out, sizeof (T));
        }

        size_t size() const noexcept { return fields.size(); }

    private:
        friend class Reader;
        RecordFields (juce::InputStream& in) : stream (in) {}
        SerializationV2Detail::PayloadCursor cursor (const Field& f) const;
        bool readTrivialBytes (const ElementPath& field, void* dest, size_t size) const;
        int64_t readInteger (const ElementPath& field, int64_t defaultValue, ValueKind kind, size_t width,
                             bool isSigned) const;

        juce::InputStream& stream;
        boost::container::small_vector<Field, 32> fields;
        bool sorted = false;
    };

    void readRecordArray (uint32_t id, const std::function<void (uint64_t index, const RecordFields&)>& callback);

    // Payload helpers over a value element of kind array.
    static void readStringArrayPayload (SerializationV2Detail::PayloadCursor& c, std::vector<juce::String>& out);
    static void readStringSetPayload (SerializationV2Detail::PayloadCursor& c, std::set<juce::String>& out);

private:
    Reader (juce::InputStream& in, int64_t start, int64_t end, Indexing indexing);

    const ElementInfo* lookup (uint32_t id, bool strict, ElementType type, std::optional<ValueKind> kind);
    SerializationV2Detail::PayloadCursor payload (const ElementInfo& info) const;
    SerializationV2Detail::PayloadCursor listCursor (uint32_t id);
    ElementInfo readHeader (int64_t position) const;
    bool readTrivialBytes (uint32_t id, void* dest, size_t size);
    std::optional<int64_t> readSmallInteger (uint32_t id, bool strict, ValueKind kind, size_t width, bool isSigned);

    juce::InputStream* stream;
    int64_t regionStart = 0, regionEnd = 0;
    Indexing indexing;
    SerializationV2Detail::ElementIndex elementIndex;
    int64_t scanPosition = 0;
    bool scanComplete = false;
    ElementInfo lastFound; // storage for unindexed lookups
};

} // namespace zib
