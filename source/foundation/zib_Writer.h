#pragma once

// Writes "bwst" element streams straight to a seekable output stream. One
// Writer per open nested element; a nested element's length and check byte are
// back-patched when its writer ends, so memory use does not grow with the tree.
//
// Usage:
//     auto root = zib::Writer::startStream (out);   // writes "bwst" + root header
//     root.writeBool (zib::elementId ("ai-active"), true);
//     { auto child = root.beginElement (zib::elementId ("track-0")); ... }
//     root.endElement();                            // throws if any write failed
//
// Every failed write or seek of the output stream raises SerializationStreamError
// (or, inside a destructor, is remembered and raised by the root's endElement),
// so a save never reports a half-written stream as finished.

#include "foundation/zib_Serialization.h"

#include <boost/container/static_vector.hpp>

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

namespace zib
{
namespace SerializationV2Detail
{
// One open or recently closed nested element.
struct OpenElement
{
    uint32_t id = 0;
    uint8_t type = 0;
    int64_t lengthPosition = 0;
    int64_t payloadPosition = 0;
};

constexpr size_t closedElementCapacity = 16;

template <typename T>
concept ListScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;
} // namespace SerializationV2Detail

class Writer
{
public:
    using OpenElement = SerializationV2Detail::OpenElement;

    // Writes the magic "bwst", then returns the root writer over `out`.
    static Writer startStream (juce::OutputStream& out);

    // Root writer over a stream on which the caller has already written the magic.
    explicit Writer (juce::OutputStream& out);

    Writer (Writer&& other) noexcept;
    Writer& operator= (Writer&& other) = delete;
    Writer (const Writer&) = delete;
    Writer& operator= (const Writer&) = delete;

    // Ends the element if still open; errors here are kept for the root's endElement.
    ~Writer();

    //==============================================================================
    Writer beginElement (uint32_t id);
    Writer createChild (const ElementPath& path);

    // Back-patches length and check byte and hands the stream back to the parent.
    // On the root it also raises any failure remembered from earlier writes.
    void endElement();
    // Ends the element when this writer still owns an open one; never throws.
    void closeElement() noexcept;

    bool isActive() const noexcept { return stream != nullptr; }
    // True once any write or seek of this stream failed.
    bool hasFailed() const noexcept;

    //==============================================================================
    void writeBool (uint32_t id, bool value);
    void writeUInt8 (uint32_t id, uint8_t value);
    void writeUInt16 (uint32_t id, uint16_t value);
    void writeInt8 (uint32_t id, int8_t value);
    void writeInt (uint32_t id, int32_t value);
    void writeEnumValue (uint32_t id, uint8_t value);
    template <typename E>
    requires (std::is_enum_v<E> && sizeof (E) == 1) void writeEnum (uint32_t id, E value)
    {
        writeEnumValue (id, (uint8_t) value);
    }
    void writeEnum (uint32_t id, uint8_t value) { writeEnumValue (id, value); }
    void writeFloat (uint32_t id, float value);
    void writeDouble (uint32_t id, double value);
    void writeString (uint32_t id, const juce::String& value);
    void writeString (uint32_t id, const char* value);
    void writeStringArray (uint32_t id, const std::vector<juce::String>& items);
    void writeRangeElement (uint32_t id, juce::Range<int> range);

    // Raw bytes of a fixed-size value (arrays of small integers, rows of them).
    template <SerializationV2Detail::TrivialBytes T>
    void writeTrivial (uint32_t id, const T& value)
    {
        writeValueElement (id, ElementType::sizedValue, ValueKind::trivial, &value, sizeof (T));
    }
    template <SerializationV2Detail::TrivialBytes T>
    void writeFixedArray (uint32_t id, const T& value)
    {
        writeTrivial (id, value);
    }
    template <SerializationV2Detail::TrivialBytes T>
    void writeBytesElement (uint32_t id, const T& value)
    {
        writeTrivial (id, value);
    }
    void writeBytes8 (uint32_t id, const std::array<uint8_t, 8>& value) { writeTrivial (id, value); }

    // Write a value under the last id of the path, inside the nested elements
    // named by the ids before it (begun or re-opened, then ended again).
    void writeStringAtPath (const ElementPath& path, const juce::String& value);
    void writeStringAt (const ElementPath& path, const juce::String& value) { writeStringAtPath (path, value); }
    void writeBoolAtPath (const ElementPath& path, bool value);

    //==============================================================================
    // Lists: entries of a fixed field layout, no count, no entry lengths.
    // A flag generator fills the entry and returns {write this entry, more follow}.
    template <typename... Fields>
    using FlagGenerator = std::function<std::tuple<bool, bool> (std::tuple<Fields...>&)>;
    template <typename... Fields>
    using IndexedGenerator = std::function<std::tuple<Fields...> (uint64_t)>;

    void writeStringList (uint32_t id, const std::function<std::tuple<bool, bool> (juce::String&)>& generator);

    template <typename... Fields>
    void writeList (uint32_t id, const std::type_identity_t<FlagGenerator<Fields...>>& generator)
    {
        const auto start = beginSpan (id, ElementType::list);
        std::tuple<Fields...> entry {};
        for (;;)
        {
            entry = {};
            const auto [write, more] = generator (entry);
            if (write)
                std::apply ([this] (const auto&... f) { (writeListField (f), ...); }, entry);
            if (! more)
                break;
        }
        endSpan (start);
    }

    template <typename... Fields>
    void writeGeneratedList (uint32_t id, const std::type_identity_t<FlagGenerator<Fields...>>& generator)
    {
        writeList<Fields...> (id, generator);
    }

    template <typename... Fields>
    void writeIndexedList (uint32_t id, uint64_t count,
                           const std::type_identity_t<IndexedGenerator<Fields...>>& generator)
    {
        const auto start = beginSpan (id, ElementType::list);
        for (uint64_t i = 0; i < count; ++i)
        {
            const auto entry = generator (i);
            std::apply ([this] (const auto&... f) { (writeListField (f), ...); }, entry);
        }
        endSpan (start);
    }

    //==============================================================================
    // Record arrays: each record a list of {field id, size, kind, payload}.
    class RecordWriter
    {
    public:
        void writeString (uint32_t fieldId, const juce::String& value);
        void writeStringArray (uint32_t fieldId, const std::vector<juce::String>& items);
        void writeBool (uint32_t fieldId, bool value);
        void writeUInt8 (uint32_t fieldId, uint8_t value);
        void writeUInt16 (uint32_t fieldId, uint16_t value);
        void writeInt8 (uint32_t fieldId, int8_t value);
        void writeEnum (uint32_t fieldId, uint8_t value);
        void writeInt (uint32_t fieldId, int32_t value);
        void writeDouble (uint32_t fieldId, double value);
        template <SerializationV2Detail::TrivialBytes T>
        void writeTrivial (uint32_t fieldId, const T& value)
        {
            writeField (fieldId, ValueKind::trivial, &value, sizeof (T));
        }

    private:
        friend class Writer;
        explicit RecordWriter (Writer& w) : owner (w) {}
        void writeField (uint32_t fieldId, ValueKind kind, const void* data, size_t size);
        Writer& owner;
    };

    void writeRecordArray (uint32_t id, uint64_t count,
                           const std::function<void (uint64_t index, RecordWriter&)>& recordWriter);

    //==============================================================================
    // Low-level pieces (used by the templates above and by the tree reader).
    void writeValueElement (uint32_t id, ElementType type, ValueKind kind, const void* data, size_t size);
    static void appendCountedString (juce::MemoryOutputStream& buffer, const juce::String& s);
    static void appendCompressedCount (juce::MemoryOutputStream& buffer, uint64_t count);

private:
    struct Shared;
    Writer (Writer* parent, Shared* shared);

    juce::OutputStream& out();
    void put (const void* data, size_t size);
    template <typename T>
    void putLE (T v)
    {
        put (&v, sizeof (T));
    }
    int64_t position();
    void seek (int64_t pos);
    void fail();

    int64_t beginSpan (uint32_t id, ElementType type); // returns the length position
    void endSpan (int64_t lengthPosition);

    void writeListField (const juce::String& s);
    template <SerializationV2Detail::ListScalar T>
    void writeListField (T v)
    {
        putLE (v);
    }
    template <typename T, size_t N>
    void writeListField (const std::array<T, N>& a)
    {
        for (const auto& v : a)
            writeListField (v);
    }

    void finishElement();
    void appendClosed (const OpenElement& e);

    std::unique_ptr<Shared> ownedShared; // held by the root only
    Shared* shared = nullptr;
    juce::OutputStream* stream = nullptr; // set while this writer is the active one
    Writer* parent = nullptr;
    bool ownsOpenElement = false;
    OpenElement open;
    boost::container::static_vector<OpenElement, SerializationV2Detail::closedElementCapacity> closed;
};

// Writes a whole stream to `target` through a hidden temporary file beside it,
// which replaces the target only when every write succeeded: after a failure
// (returned, never thrown, for serialization and file errors) the old file is
// unchanged.
juce::Result writeStreamToFile (const juce::File& target, const std::function<void (Writer& root)>& fill);

} // namespace zib
