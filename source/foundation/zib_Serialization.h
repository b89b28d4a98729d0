#pragma once

// The "bwst" element stream shared by every file of ours and by the plug-in
// state: element types, value kinds, element ids, paths, the header check byte
// and the error classes. zib_Writer.h and zib_Reader.h build on this.

#include <JuceHeader.h>

#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

static_assert (std::endian::native == std::endian::little,
               "the stream is little-endian and values are copied as they lie in memory");

namespace zib
{
//==============================================================================
// Errors. Callers catch SerializationError around a whole load or save.
class SerializationError : public std::runtime_error
{
public:
    explicit SerializationError (const std::string& message) : std::runtime_error (message) {}
};

class SerializationFormatError : public SerializationError
{
public:
    SerializationFormatError() : SerializationError ("wrong format structure") {}
};

class SerializationElementIdError : public SerializationError
{
public:
    SerializationElementIdError() : SerializationError ("wrong element id") {}
};

class SerializationElementNotFoundError : public SerializationError
{
public:
    SerializationElementNotFoundError() : SerializationError ("element not found") {}
};

class SerializationElementTypeError : public SerializationError
{
public:
    static constexpr const char* elementType = "element type error";
    static constexpr const char* wrongPropertySize = "wrong property size";
    static constexpr const char* compressedAsUncompressed = "reading compressed as uncompressed";
    static constexpr const char* uncompressedAsCompressed = "reading uncompressed as compressed";

    explicit SerializationElementTypeError (const char* message = elementType) : SerializationError (message) {}
};

// The output stream refused a write or a seek: the stream is incomplete and
// must not be used as a finished file or state.
class SerializationStreamError : public SerializationError
{
public:
    SerializationStreamError() : SerializationError ("failed to write stream") {}
};

//==============================================================================
// Element ids: FNV-1a 32 of the name's UTF-8 bytes.
constexpr uint32_t fnv1a32 (std::string_view name) noexcept
{
    uint32_t h = 0x811C9DC5u;
    for (char c : name)
    {
        h ^= (uint8_t) c;
        h *= 0x01000193u;
    }
    return h;
}

// Ids are fixed when the program is built; consteval keeps hashing out of the
// read and write paths.
consteval uint32_t elementId (std::string_view name) noexcept { return fnv1a32 (name); }

namespace literals
{
consteval uint32_t operator""_id (const char* s, std::size_t n) noexcept { return fnv1a32 ({ s, n }); }
} // namespace literals

namespace SerializationV2Detail
{
enum class ElementType : uint8_t
{
    nested = 0x00,
    smallValue = 0x10,
    sizedValue = 0x11,
    recordArray = 0x18,
    list = 0x20,
    longValue = 0x30,
};

enum class ValueKind : uint8_t
{
    boolean = 0x00,
    signedInteger = 0x01,
    unsignedInteger = 0x02,
    floatingPoint = 0x03,
    enumeration = 0x04,
    string = 0x10,
    array = 0x12,
    trivial = 0x13,
    custom = 0x80,
};

template <typename T>
concept TrivialBytes = std::is_trivially_copyable_v<T> && ! std::is_pointer_v<T>;

constexpr bool isValidElementType (uint8_t t) noexcept
{
    return t == 0x00 || t == 0x10 || t == 0x11 || t == 0x18 || t == 0x20 || t == 0x30;
}

// Bytes of an element header, including its size descriptor.
constexpr int headerSize (ElementType t) noexcept
{
    switch (t)
    {
        case ElementType::nested: return 14;
        case ElementType::smallValue: return 7;
        case ElementType::sizedValue: return 10;
        case ElementType::recordArray:
        case ElementType::list:
        case ElementType::longValue: return 13;
    }
    return 0;
}

constexpr std::array<char, 4> streamMagic { 'b', 'w', 's', 't' };
constexpr int rootHeaderOffset = 4;
constexpr int rootPayloadOffset = 18;
constexpr int maxPathLength = 16;

// The check byte of a nested element: a Pearson hash of its 13 header bytes
// (id, type, length) as they stand in the stream.
uint8_t checkByte (const uint8_t* header13) noexcept;
uint8_t checkByte (uint32_t id, uint8_t type, uint64_t length) noexcept;

//==============================================================================
// Up to 16 element ids. Every path the system builds holds exactly one.
struct ElementPath
{
    std::array<uint32_t, maxPathLength> ids {};
    uint8_t count = 0;

    ElementPath() = default;
    ElementPath (uint32_t id) noexcept : count (1) { ids[0] = id; } // NOLINT: a single id is a path
    ElementPath (std::initializer_list<uint32_t> list)
    {
        if (list.size() > (size_t) maxPathLength)
            throw SerializationElementIdError();
        for (auto id : list)
            ids[count++] = id;
    }

    bool empty() const noexcept { return count == 0; }
    uint32_t front() const
    {
        if (count == 0)
            throw SerializationElementIdError();
        return ids[0];
    }
    uint32_t back() const
    {
        if (count == 0)
            throw SerializationElementIdError();
        return ids[(size_t) count - 1];
    }
};

//==============================================================================
// Where an element lies and how big it is; filled as headers are scanned.
struct ElementInfo
{
    uint32_t id = 0;
    ElementType type = ElementType::nested;
    // smallValue / sizedValue: the value's size and kind; nested: check byte in `check`.
    ValueKind kind = ValueKind::boolean;
    uint8_t check = 0;
    uint64_t payloadSize = 0;
    int64_t payloadPosition = 0;
};

} // namespace SerializationV2Detail

using SerializationV2Detail::ElementPath;
using SerializationV2Detail::ElementType;
using SerializationV2Detail::ValueKind;
} // namespace zib
