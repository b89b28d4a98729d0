/*
 * Lays down a tree of elements from front to back, seeking backwards only to fill in lengths. One
 * stream pointer passes to the child when an element begins and back to the parent when it ends,
 * so just the innermost open writer can write. The writers of a tree share an error slot owned by
 * the root; once it is set, out() raises it again and nothing more is written. Known-size values
 * go through writeValueElement, lists and record arrays through beginSpan and endSpan. The root
 * must be ended with endElement, which checks the flush and raises failures kept by destructors.
 */
#include "foundation/zib_Writer.h"
#include "foundation/zib_File.h"
#include "foundation/zib_SafeFile.h"

#include <exception>

namespace zib
{
namespace SerializationV2Detail
{
namespace
{
// Fixed permutation of 0..255 for the header check byte. Streams made with any
// other table are rejected, so this must never change.
constexpr uint8_t pearsonTable[256] = {
    0xAC, 0xE8, 0xF9, 0x75, 0xE0, 0x6D, 0x09, 0x23, 0x5C, 0xB8, 0x1A, 0xCD, 0xC1, 0xB0, 0x60, 0x58, 0xA9, 0x42, 0xAF,
    0x04, 0xD8, 0x9D, 0x38, 0xA1, 0x93, 0xB3, 0xE5, 0x77, 0x46, 0x70, 0xD6, 0xCC, 0x7D, 0xD1, 0xF5, 0x9F, 0x5A, 0x64,
    0xC4, 0x74, 0x4E, 0x0C, 0x1B, 0xEB, 0x68, 0x6F, 0xE2, 0x36, 0x72, 0x4F, 0x12, 0xF7, 0x2A, 0xF3, 0x7B, 0xC5, 0x0B,
    0x57, 0xE4, 0x4B, 0xEC, 0xC7, 0xBB, 0x00, 0x24, 0xBE, 0xDA, 0x0E, 0xA5, 0x99, 0x03, 0xEE, 0x9E, 0x40, 0x1D, 0xD0,
    0x05, 0xB2, 0xB9, 0x0D, 0xCA, 0x5D, 0x06, 0xB5, 0x4D, 0x34, 0x31, 0xC8, 0x65, 0xD2, 0xDD, 0x63, 0xE6, 0xAE, 0x89,
    0x22, 0x02, 0x3A, 0x19, 0xC2, 0x8C, 0x8A, 0x91, 0x52, 0xE9, 0xDC, 0xBA, 0x9B, 0x16, 0x48, 0x3C, 0x41, 0x1E, 0xDE,
    0x18, 0x33, 0x5F, 0xB4, 0x61, 0x13, 0xD5, 0x85, 0x98, 0x3B, 0x54, 0x4C, 0x44, 0xF1, 0xFD, 0x3F, 0x20, 0xFF, 0xED,
    0x87, 0xDF, 0xE7, 0x10, 0x51, 0x55, 0xA7, 0x2D, 0x29, 0x66, 0x35, 0xF0, 0xA0, 0xAD, 0xFE, 0x6B, 0x8F, 0x84, 0x30,
    0x11, 0xA8, 0xFA, 0xA4, 0x97, 0x50, 0x3D, 0xD7, 0x82, 0xBF, 0x59, 0xE3, 0xC6, 0x88, 0x26, 0xFB, 0x56, 0x8E, 0xC0,
    0x69, 0x53, 0x07, 0x43, 0x6A, 0x6C, 0x14, 0x39, 0xBD, 0x0A, 0x7A, 0xF4, 0x15, 0x9A, 0xCB, 0xD4, 0x8B, 0x7F, 0x78,
    0xB1, 0xE1, 0xAA, 0x7E, 0x1C, 0x1F, 0x7C, 0xD3, 0x95, 0x76, 0x2C, 0xEF, 0x73, 0x2B, 0x0F, 0xA2, 0x2F, 0x9C, 0x4A,
    0x96, 0xD9, 0xBC, 0xF8, 0x01, 0x6E, 0x28, 0x86, 0xEA, 0xDB, 0xF2, 0xFC, 0xC9, 0x83, 0x92, 0x49, 0x45, 0x5B, 0x79,
    0x3E, 0x21, 0x90, 0xA3, 0x71, 0xF6, 0xCE, 0xA6, 0xC3, 0x94, 0x17, 0xCF, 0xB7, 0x81, 0xAB, 0x5E, 0x47, 0x37, 0x8D,
    0xB6, 0x80, 0x08, 0x32, 0x27, 0x2E, 0x25, 0x62, 0x67,
};
} // namespace

// Folds the 13 header bytes (4 of id, 1 of type, 8 of length) into one, using the running value
// XOR the next byte as the table index. Both are 8 bits wide, so the index stays within 0..255.
uint8_t checkByte (const uint8_t* header13) noexcept
{
    uint8_t h = 0x0D;
    for (int i = 0; i < 13; ++i)
        h = pearsonTable[h ^ header13[i]];
    return h;
}

// Rebuilds the 13 bytes that putLE sends to the stream for the same header, so nothing has to be
// read back. Both copy numbers in the machine's own byte order and therefore agree.
uint8_t checkByte (uint32_t id, uint8_t type, uint64_t length) noexcept
{
    uint8_t header[13];
    std::memcpy (header, &id, 4);
    header[4] = type;
    std::memcpy (header + 5, &length, 8);
    return checkByte (header);
}
} // namespace SerializationV2Detail

using namespace SerializationV2Detail;

//==============================================================================
struct Writer::Shared
{
    // Held on the heap by the root, so the raw pointers in its children keep a fixed address.
    explicit Shared (juce::OutputStream& s) : out (s) {}
    juce::OutputStream& out;
    std::exception_ptr error; // first failure; every later operation raises it again
};

Writer Writer::startStream (juce::OutputStream& out)
{
    // No error slot exists yet, so this failure is thrown directly instead of being recorded.
    if (! out.write (streamMagic.data(), streamMagic.size()))
        throw SerializationStreamError();
    return Writer (out);
}

// The root has id 0 and a 14-byte header: id 4, type 1, length 8, check byte 1. If the header
// starts at offset 4, the length sits at 9, the check byte at 17 and the payload at 18. Length and
// check byte stay zero until finishElement fills them in.
Writer::Writer (juce::OutputStream& o)
    : ownedShared (std::make_unique<Shared> (o)), shared (ownedShared.get()), stream (&o)
{
    putLE<uint32_t> (0);
    putLE<uint8_t> ((uint8_t) ElementType::nested);
    open.id = 0;
    open.type = (uint8_t) ElementType::nested;
    open.lengthPosition = position();
    putLE<uint64_t> (0);
    putLE<uint8_t> (0);
    open.payloadPosition = position();
    ownsOpenElement = true;
}

// A child starts without a stream; beginElement hands over its own pointer, so the two are not
// active together.
Writer::Writer (Writer* p, Shared* s) : shared (s), parent (p) {}

// Takes over the stream and the duty to end the element, leaving the source nothing to close.
// Children hold their parent's address, so a writer must not be moved while it has an open child.
Writer::Writer (Writer&& other) noexcept
    : ownedShared (std::move (other.ownedShared)), shared (other.shared),
      stream (std::exchange (other.stream, nullptr)), parent (other.parent),
      ownsOpenElement (std::exchange (other.ownsOpenElement, false)), open (other.open),
      closed (std::move (other.closed))
{
    other.closed.clear();
}

Writer::~Writer() { closeElement(); }

bool Writer::hasFailed() const noexcept { return shared != nullptr && shared->error != nullptr; }

//==============================================================================
juce::OutputStream& Writer::out()
{
    // Comes before the activity test so that the caller sees the original cause, not a complaint
    // about an inactive writer.
    if (shared != nullptr && shared->error)
        std::rethrow_exception (shared->error);
    if (stream == nullptr)
        throw SerializationError ("writer is not the active one: end its child element first");
    return *stream;
}

void Writer::fail()
{
    if (! shared->error)
        shared->error = std::make_exception_ptr (SerializationStreamError());
    std::rethrow_exception (shared->error);
}

void Writer::put (const void* data, size_t size)
{
    // An empty payload returns at once and so also skips the checks in out().
    if (size > 0 && ! out().write (data, size))
        fail();
}

int64_t Writer::position()
{
    const auto p = out().getPosition();
    if (p < 0)
        fail();
    return p;
}

void Writer::seek (int64_t pos)
{
    if (! out().setPosition (pos))
        fail();
}

//==============================================================================
Writer Writer::beginElement (uint32_t id)
{
    out(); // raises if this writer may not write now
    Writer child (this, shared);

    // The closed list holds the elements that ended right at this point, outermost first, so only
    // its front is a direct child of this writer. Ids A, B, A give two A elements, while A
    // directly after A continues the first.
    if (! closed.empty() && closed.front().id == id)
    {
        // Nothing was written since that element ended: continue it instead of
        // starting a second element with the same id.
        child.open = closed.front();
        // The rest of the list lies inside the continued element, so the child can continue those
        // in turn. The stream already stands at the end of the old payload, and ending patches the
        // same length again: a payload from 18 to 30 that gains 7 bytes goes from length 12 to 19.
        child.closed.assign (closed.begin() + 1, closed.end());
        child.ownsOpenElement = true;
        closed.clear();
        child.stream = std::exchange (stream, nullptr);
        return child;
    }

    // A new header is about to follow the ended elements, so they can no longer be extended.
    closed.clear();
    // Must precede the writes below, which go through the child's own out().
    child.stream = std::exchange (stream, nullptr);
    child.open.id = id;
    child.open.type = (uint8_t) ElementType::nested;
    // Set before the header is written so that, if a write throws, the child's destructor still
    // returns the stream. The failure is recorded by then, and finishElement raises it at
    // position() before patching anything.
    child.ownsOpenElement = true;
    child.putLE (id);
    child.putLE ((uint8_t) ElementType::nested);
    child.open.lengthPosition = child.position();
    child.putLE<uint64_t> (0);
    child.putLE<uint8_t> (0);
    child.open.payloadPosition = child.position();
    return child;
}

Writer Writer::createChild (const ElementPath& path)
{
    // Only single-id paths are used; deeper paths would need a chain of owners.
    if (path.count != 1)
        throw SerializationElementIdError();
    return beginElement (path.ids[0]);
}

void Writer::finishElement()
{
    // Cleared first so that a throw below does not make the destructor end the element a second
    // time.
    ownsOpenElement = false;
    auto* const parentWriter = parent;
    auto* const s = stream;

    // Whatever happens below, the stream goes back to the parent so that the
    // failure is reported there rather than as a writer left without one.
    struct GiveBack
    {
        Writer& self;
        Writer* p;
        ~GiveBack()
        {
            if (p != nullptr && self.stream != nullptr)
                p->stream = std::exchange (self.stream, nullptr);
        }
    } giveBack { *this, parentWriter };

    if (s == nullptr)
    {
        // Its child is still open: the element cannot be completed.
        if (! shared->error)
            shared->error =
                std::make_exception_ptr (SerializationError ("element ended while one of its children is open"));
        std::rethrow_exception (shared->error);
    }

    // The stream stands just after the last payload byte, so the distance from payloadPosition
    // leaves out the header.
    const auto end = position();
    const auto length = (uint64_t) (end - open.payloadPosition);
    seek (open.lengthPosition);
    putLE<uint64_t> (length);
    // Lands straight after the length, in the last header byte before the payload.
    putLE<uint8_t> (checkByte (open.id, open.type, length));
    // Without this the next element would overwrite the payload.
    seek (end);

    if (parentWriter != nullptr)
    {
        // Tested before inserting because the vector's capacity is fixed at 16. The parent's list
        // is empty here, as beginElement cleared it, so an element may bring 15 ended descendants
        // (1 + 15 fits) but not 16. Writing a value in an element empties its list.
        if (parentWriter->closed.size() + 1 + closed.size() > closedElementCapacity)
        {
            if (! shared->error)
                shared->error =
                    std::make_exception_ptr (SerializationError ("too many nested elements ended in a row"));
            std::rethrow_exception (shared->error);
        }
        // This element goes first, then those that ended at its tail; beginElement relies on that
        // order when it tests the front.
        parentWriter->closed.push_back (open);
        parentWriter->closed.insert (parentWriter->closed.end(), closed.begin(), closed.end());
        closed.clear();
    }
}

// A second call on an ended child does nothing, while the root flushes and reports again.
void Writer::endElement()
{
    if (ownsOpenElement)
        finishElement();

    if (parent == nullptr && shared != nullptr)
    {
        if (! shared->error)
        {
            auto& o = shared->out;
            // flush() returns nothing, so buffered bytes that fail to reach a file show up only in
            // the status read afterwards.
            o.flush();
            if (auto* f = dynamic_cast<juce::FileOutputStream*> (&o); f != nullptr && f->failedToOpen())
                shared->error = std::make_exception_ptr (SerializationStreamError());
            else if (f != nullptr && f->getStatus().failed())
                shared->error = std::make_exception_ptr (SerializationStreamError());
        }
        // Also reached by a root that closeElement has already ended, whose failure was only
        // stored.
        if (shared->error)
            std::rethrow_exception (shared->error);
    }
}

void Writer::closeElement() noexcept
{
    if (! ownsOpenElement)
        return;
    try
    {
        finishElement();
    }
    catch (...)
    {
        // Kept in the shared state (finishElement records it); the root's
        // endElement raises it.
        if (shared != nullptr && ! shared->error)
            shared->error = std::current_exception();
    }
}

//==============================================================================
void Writer::writeValueElement (uint32_t id, ElementType type, ValueKind kind, const void* data, size_t size)
{
    // Checked before the list is cleared, so a writer that may not write keeps its state. The list
    // goes because this value now follows the ended elements.
    out();
    closed.clear();

    // Small values use 7 bytes (id 4, type 1, size 1, kind 1) and the others 10, with a 4-byte
    // size. Neither needs patching, since the size is known up front.
    uint8_t header[10];
    size_t headerBytes = 0;
    std::memcpy (header, &id, 4);
    header[4] = (uint8_t) type;
    if (type == ElementType::smallValue)
    {
        jassert (size <= 0xFF);
        header[5] = (uint8_t) size;
        header[6] = (uint8_t) kind;
        headerBytes = 7;
    }
    else
    {
        // Thrown before any byte is written and not recorded, so later writes can go on.
        if (size > 0xFFFFFFFFu)
            throw SerializationError ("value too large for a sized value element");
        const auto s32 = (uint32_t) size;
        std::memcpy (header + 5, &s32, 4);
        header[9] = (uint8_t) kind;
        headerBytes = 10;
    }
    put (header, headerBytes);
    put (data, size);
}

void Writer::writeBool (uint32_t id, bool value)
{
    const uint8_t b = value ? 1 : 0;
    writeValueElement (id, ElementType::smallValue, ValueKind::boolean, &b, 1);
}

void Writer::writeUInt8 (uint32_t id, uint8_t value)
{
    writeValueElement (id, ElementType::smallValue, ValueKind::unsignedInteger, &value, 1);
}

void Writer::writeUInt16 (uint32_t id, uint16_t value)
{
    // Size 1 takes the low byte, which comes first on a little-endian machine: 200 is stored as
    // C8, 300 as 2C 01.
    writeValueElement (id, ElementType::smallValue, ValueKind::unsignedInteger, &value, value <= 0xFF ? 1 : 2);
}

void Writer::writeInt8 (uint32_t id, int8_t value)
{
    writeValueElement (id, ElementType::smallValue, ValueKind::signedInteger, &value, 1);
}

void Writer::writeInt (uint32_t id, int32_t value)
{
    // Uses signed limits, because the stored width tells where the sign bit is. 100 takes one
    // byte; 200 takes two, since C8 alone would read as -56; 40000 takes four.
    const size_t width = (value >= -128 && value <= 127) ? 1 : (value >= -32768 && value <= 32767) ? 2 : 4;
    writeValueElement (id, ElementType::smallValue, ValueKind::signedInteger, &value, width);
}

void Writer::writeEnumValue (uint32_t id, uint8_t value)
{
    writeValueElement (id, ElementType::smallValue, ValueKind::enumeration, &value, 1);
}

// Has the same kind as a double; the stored size, 4 or 8, tells them apart.
void Writer::writeFloat (uint32_t id, float value)
{
    writeValueElement (id, ElementType::sizedValue, ValueKind::floatingPoint, &value, 4);
}

void Writer::writeDouble (uint32_t id, double value)
{
    writeValueElement (id, ElementType::sizedValue, ValueKind::floatingPoint, &value, 8);
}

// Writes a width byte, then the count in that many bytes: 0 gives 01 00, 255 gives 01 FF and 300
// gives 02 2C 01.
void Writer::appendCompressedCount (juce::MemoryOutputStream& buffer, uint64_t count)
{
    if (count <= 0xFF)
    {
        buffer.writeByte (1);
        buffer.writeByte ((char) count);
    }
    else if (count <= 0xFFFF)
    {
        buffer.writeByte (2);
        const auto v = (uint16_t) count;
        buffer.write (&v, 2);
    }
    else if (count <= 0xFFFFFFFFu)
    {
        buffer.writeByte (4);
        const auto v = (uint32_t) count;
        buffer.write (&v, 4);
    }
    else
    {
        buffer.writeByte (8);
        buffer.write (&count, 8);
    }
}

// Counts UTF-8 bytes without the terminator, not characters: "é" gives 01 02 C3 A9, and an empty
// string gives 01 00.
void Writer::appendCountedString (juce::MemoryOutputStream& buffer, const juce::String& s)
{
    const auto bytes = s.getNumBytesAsUTF8();
    appendCompressedCount (buffer, bytes);
    buffer.write (s.toRawUTF8(), bytes);
}

void Writer::writeString (uint32_t id, const juce::String& value)
{
    // Built in memory first because the header needs the payload size, count prefix included:
    // "abc" makes 5 bytes, 01 03 61 62 63. The 64 is spare initial capacity.
    juce::MemoryOutputStream buffer (64 + value.getNumBytesAsUTF8());
    appendCountedString (buffer, value);
    writeValueElement (id, ElementType::sizedValue, ValueKind::string, buffer.getData(), buffer.getDataSize());
}

// A null pointer is written as an empty string.
void Writer::writeString (uint32_t id, const char* value)
{
    writeString (id, juce::String (juce::CharPointer_UTF8 (value != nullptr ? value : "")));
}

void Writer::writeStringArray (uint32_t id, const std::vector<juce::String>& items)
{
    juce::MemoryOutputStream buffer;
    // The item count comes first, then each string with its own byte count: "a" and "" give 01 02,
    // 01 01 61 and 01 00, 7 bytes in all.
    appendCompressedCount (buffer, items.size());
    for (const auto& s : items)
        appendCountedString (buffer, s);
    writeValueElement (id, ElementType::sizedValue, ValueKind::array, buffer.getData(), buffer.getDataSize());
}

void Writer::writeRangeElement (uint32_t id, juce::Range<int> range)
{
    // Stores start and end, not start and length; the end is exclusive.
    const int32_t v[2] = { range.getStart(), range.getEnd() };
    writeValueElement (id, ElementType::sizedValue, ValueKind::custom, v, 8);
}

namespace
{
// Begins one nested element for each id before the last and passes the last to fn. The path must
// not be empty or the stop test would never match, so both callers check first. Paths a/b and a/c
// written in succession share a single a, because beginElement continues the element that has just
// ended.
template <typename Fn>
void writeAtPath (Writer& w, const ElementPath& path, int index, Fn&& fn)
{
    if (index == path.count - 1)
    {
        fn (w, path.ids[(size_t) index]);
        return;
    }
    auto child = w.beginElement (path.ids[(size_t) index]);
    writeAtPath (child, path, index + 1, fn);
    // Ended explicitly so that a failure is thrown here; the destructor would only record it.
    child.endElement();
}
} // namespace

void Writer::writeStringAtPath (const ElementPath& path, const juce::String& value)
{
    if (path.empty())
        throw SerializationElementIdError();
    writeAtPath (*this, path, 0, [&value] (Writer& w, uint32_t id) { w.writeString (id, value); });
}

void Writer::writeBoolAtPath (const ElementPath& path, bool value)
{
    if (path.empty())
        throw SerializationElementIdError();
    writeAtPath (*this, path, 0, [value] (Writer& w, uint32_t id) { w.writeBool (id, value); });
}

//==============================================================================
int64_t Writer::beginSpan (uint32_t id, ElementType type)
{
    // Such an element has an 8-byte length but no check byte. The length position is returned
    // rather than stored, which lets spans nest, as records do inside a record array.
    out();
    closed.clear();
    putLE (id);
    putLE ((uint8_t) type);
    const auto lengthPosition = position();
    putLE<uint64_t> (0);
    return lengthPosition;
}

void Writer::endSpan (int64_t lengthPosition)
{
    const auto end = position();
    // The length field's own 8 bytes are not counted: with the field at 40 and the end at 60, the
    // length is 12.
    const auto length = (uint64_t) (end - (lengthPosition + 8));
    seek (lengthPosition);
    putLE<uint64_t> (length);
    seek (end);
}

void Writer::writeListField (const juce::String& s)
{
    // List entries have no length of their own, so a string must bring its byte count with it.
    juce::MemoryOutputStream buffer (16 + s.getNumBytesAsUTF8());
    appendCountedString (buffer, s);
    put (buffer.getData(), buffer.getDataSize());
}

void Writer::writeStringList (uint32_t id, const std::function<std::tuple<bool, bool> (juce::String&)>& generator)
{
    const auto start = beginSpan (id, ElementType::list);
    for (;;)
    {
        juce::String entry;
        // The flags are independent: {false, true} skips an entry and goes on, {true, false}
        // writes the last one, and {false, false} on the first call leaves an empty list.
        const auto [write, more] = generator (entry);
        if (write)
            writeListField (entry);
        if (! more)
            break;
    }
    endSpan (start);
}

// The count is not stored. Each record has its own 8-byte length, and the outer length covers the
// records together with those length fields; a count of 0 leaves it at 0.
void Writer::writeRecordArray (uint32_t id, uint64_t count,
                               const std::function<void (uint64_t, RecordWriter&)>& recordWriter)
{
    const auto start = beginSpan (id, ElementType::recordArray);
    for (uint64_t i = 0; i < count; ++i)
    {
        const auto recordLengthPosition = position();
        putLE<uint64_t> (0);
        RecordWriter rw (*this);
        recordWriter (i, rw);
        endSpan (recordLengthPosition);
    }
    endSpan (start);
}

void Writer::RecordWriter::writeField (uint32_t fieldId, ValueKind kind, const void* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        throw SerializationError ("record field too large");
    // A field header is 9 bytes: id 4, size 4, kind 1. Unlike a value element it has no type byte,
    // and the size takes 4 bytes even for a boolean.
    owner.putLE (fieldId);
    owner.putLE ((uint32_t) size);
    owner.putLE ((uint8_t) kind);
    owner.put (data, size);
}

void Writer::RecordWriter::writeString (uint32_t fieldId, const juce::String& value)
{
    juce::MemoryOutputStream buffer (16 + value.getNumBytesAsUTF8());
    appendCountedString (buffer, value);
    writeField (fieldId, ValueKind::string, buffer.getData(), buffer.getDataSize());
}

void Writer::RecordWriter::writeStringArray (uint32_t fieldId, const std::vector<juce::String>& items)
{
    juce::MemoryOutputStream buffer;
    appendCompressedCount (buffer, items.size());
    for (const auto& s : items)
        appendCountedString (buffer, s);
    writeField (fieldId, ValueKind::array, buffer.getData(), buffer.getDataSize());
}

void Writer::RecordWriter::writeBool (uint32_t fieldId, bool value)
{
    const uint8_t b = value ? 1 : 0;
    writeField (fieldId, ValueKind::boolean, &b, 1);
}

void Writer::RecordWriter::writeUInt8 (uint32_t fieldId, uint8_t value)
{
    writeField (fieldId, ValueKind::unsignedInteger, &value, 1);
}

void Writer::RecordWriter::writeUInt16 (uint32_t fieldId, uint16_t value)
{
    writeField (fieldId, ValueKind::unsignedInteger, &value, value <= 0xFF ? 1 : 2);
}

void Writer::RecordWriter::writeInt8 (uint32_t fieldId, int8_t value)
{
    writeField (fieldId, ValueKind::signedInteger, &value, 1);
}

void Writer::RecordWriter::writeEnum (uint32_t fieldId, uint8_t value)
{
    writeField (fieldId, ValueKind::enumeration, &value, 1);
}

void Writer::RecordWriter::writeInt (uint32_t fieldId, int32_t value)
{
    const size_t width = (value >= -128 && value <= 127) ? 1 : (value >= -32768 && value <= 32767) ? 2 : 4;
    writeField (fieldId, ValueKind::signedInteger, &value, width);
}

void Writer::RecordWriter::writeDouble (uint32_t fieldId, double value)
{
    writeField (fieldId, ValueKind::floatingPoint, &value, 8);
}

//==============================================================================
juce::Result writeStreamToFile (const juce::File& target, const std::function<void (Writer&)>& fill)
{
    // Carries the message out of the callback, which can only return true or false. It stays empty
    // when the failure arose outside the try block.
    juce::String why;
    const bool ok = writeFileSafely (target, [&] (juce::OutputStream& out) {
        try
        {
            auto root = Writer::startStream (out);
            fill (root);
            // Raises a failed flush, or a failure kept by a child's destructor, before true can be
            // returned.
            root.endElement();
            return true;
        }
        catch (const SerializationError& e)
        {
            why = e.what();
            return false;
        }
    });
    if (ok)
        return juce::Result::ok();
    return juce::Result::fail ("Cannot write " + target.getFullPathName()
                               + (why.isNotEmpty() ? ": " + why : juce::String()));
}

} // namespace zib
