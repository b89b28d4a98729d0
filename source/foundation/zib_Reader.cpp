/*
 * Decodes a binary stream of elements, a header with id, type and size followed by a payload, on
 * demand. The root constructor checks the stream header and covers one byte region; a nested
 * element becomes another Reader over its part of the same stream. A typed read finds the header
 * with lookup(), puts a PayloadCursor on the payload and decodes from it. Cursors seek the shared
 * stream before reading, so they may be interleaved, but not across threads. Reads with a default
 * return it for a missing or differently typed element, while wrong sizes and damage throw.
 */
#include "foundation/zib_Reader.h"

#include <algorithm>
#include <limits>

namespace zib
{
using namespace SerializationV2Detail;

namespace SerializationV2Detail
{
namespace
{
// Large reads are made in steps so that a length claimed by a damaged stream
// of unknown size never turns into one huge allocation.
constexpr uint64_t readStep = 1 << 16;
} // namespace

// Seeks first because other cursors may have moved the shared stream since the last read. `pos`
// moves on only after all n bytes have arrived, so a failed read leaves the cursor where it was,
// though `dest` may be partly written.
void PayloadCursor::read (void* dest, uint64_t n)
{
    if (n == 0)
        return;
    if (n > remaining())
        throw SerializationFormatError();
    if (! stream->setPosition (pos))
        throw SerializationFormatError();

    auto* d = static_cast<char*> (dest);
    uint64_t done = 0;
    while (done < n)
    {
        // InputStream::read takes an int, so a larger request is split into several reads.
        const auto step = (int) std::min<uint64_t> (n - done, (uint64_t) std::numeric_limits<int>::max());
        // A short read is an error. When the stream's length is unknown, this is what detects its
        // end.
        if (stream->read (d + done, step) != step)
            throw SerializationFormatError();
        done += (uint64_t) step;
    }
    pos += (int64_t) n;
}

// Moves the cursor without touching the stream; the next read seeks. The check comes first so that
// `pos` never passes the end of the region.
void PayloadCursor::skip (uint64_t n)
{
    if (n > remaining())
        throw SerializationFormatError();
    pos += (int64_t) n;
}

// A width byte comes first, then the count in that many bytes: 300 can be stored as the byte 2 and
// two more, three bytes in all. The narrowest width is not required, so a 5 stored in eight bytes
// reads just as well.
uint64_t PayloadCursor::readCompressedCount()
{
    const auto width = readLE<uint8_t>();
    switch (width)
    {
        case 1: return readLE<uint8_t>();
        case 2: return readLE<uint16_t>();
        case 4: return readLE<uint32_t>();
        case 8: return readLE<uint64_t>();
        default: throw SerializationFormatError();
    }
}

uint64_t PayloadCursor::readCount (const ValueDescriptor& d)
{
    if (! d.compressed)
        throw SerializationElementTypeError (SerializationElementTypeError::compressedAsUncompressed);
    return readCompressedCount();
}

juce::String PayloadCursor::readString (const ValueDescriptor& d)
{
    // The length comes either from a count in front of the text or, for a field of fixed size,
    // from the descriptor.
    const auto n = d.counted ? readCompressedCount() : d.size;
    // The int limit keeps the length below within an int, with space left for the padding.
    if (n > remaining() || n > (uint64_t) std::numeric_limits<int>::max() - 8)
        throw SerializationFormatError();
    if (n == 0)
        return {};

    // Read in steps (the region may claim more than the stream holds), with
    // zero padding so that decoding can never run past the buffer.
    juce::MemoryBlock bytes;
    uint64_t done = 0;
    while (done < n)
    {
        const auto step = std::min (n - done, readStep);
        // The block grows only after the step before it has really been read. For 100000 bytes it
        // is 65540 bytes at first, then 100004 for the remaining 34464; the next step overwrites
        // the old padding, and the last four bytes stay zero.
        bytes.setSize ((size_t) (done + step + 4), true);
        read (static_cast<char*> (bytes.getData()) + done, step);
        done += step;
    }

    const auto* text = static_cast<const char*> (bytes.getData());
    // Text ends at the first NUL, so an eight-byte field holding "abc" and five zeros gives a
    // string of three characters.
    const auto length = (int) strnlen (text, (size_t) n); // a string cannot hold a NUL
    if (! juce::CharPointer_UTF8::isValidString (text, length))
        throw SerializationFormatError();
    return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));
}

// Accepts an integer stored in fewer bytes than the target has, and widens it by sign or with
// zeros: the single byte 0xFF gives -1 when signed and 255 when not. A stored size above
// `targetWidth` throws, so the callers' casts back to the target type lose nothing.
int64_t PayloadCursor::readVariableInteger (uint64_t size, size_t targetWidth, bool isSigned)
{
    if ((size != 1 && size != 2 && size != 4) || size > targetWidth)
        throw SerializationElementTypeError (SerializationElementTypeError::wrongPropertySize);
    switch (size)
    {
        case 1: return isSigned ? (int64_t) readLE<int8_t>() : (int64_t) readLE<uint8_t>();
        case 2: return isSigned ? (int64_t) readLE<int16_t>() : (int64_t) readLE<uint16_t>();
        default: return isSigned ? (int64_t) readLE<int32_t>() : (int64_t) readLE<uint32_t>();
    }
}
} // namespace SerializationV2Detail

//==============================================================================
namespace
{
// A stream that cannot tell its length reports a negative one. Its end is then taken as the
// largest position, and running out of data shows up as a short read instead.
int64_t streamEndOf (juce::InputStream& in)
{
    const auto total = in.getTotalLength();
    return total >= 0 ? total : std::numeric_limits<int64_t>::max();
}
} // namespace

Reader::Reader (juce::InputStream& in, Indexing mode) : stream (&in), indexing (mode)
{
    // The root may start anywhere in the stream; the offsets below count from here.
    const auto start = in.getPosition();
    PayloadCursor c (in, start, streamEndOf (in));
    if (c.remaining() < (uint64_t) rootPayloadOffset)
        throw SerializationFormatError();

    uint8_t head[rootPayloadOffset];
    c.read (head, sizeof (head));
    if (std::memcmp (head, streamMagic.data(), 4) != 0)
        throw SerializationFormatError();
    if (head[8] != (uint8_t) ElementType::nested)
        throw SerializationFormatError();
    // Checked before the length is used, so a header whose check byte does not match never defines
    // a region.
    if (checkByte (head + rootHeaderOffset) != head[17])
        throw SerializationFormatError();

    uint64_t length = 0;
    // Copied with memcpy because offset 9 is not aligned for a 64-bit value.
    std::memcpy (&length, head + 9, 8);
    // Also keeps the cast to int64_t and the sum for `regionEnd` from overflowing.
    if (length > c.remaining())
        throw SerializationFormatError();

    regionStart = c.position();
    regionEnd = regionStart + (int64_t) length;
    scanPosition = regionStart;

    if (indexing == Indexing::indexed)
        findElement (0); // indexes every top-level element
}

// Takes bounds that the caller has already checked and reads nothing yet. An indexed child starts
// filling its own index at its first lookup.
Reader::Reader (juce::InputStream& in, int64_t start, int64_t end, Indexing mode)
    : stream (&in), regionStart (start), regionEnd (end), indexing (mode), scanPosition (start)
{
}

// Id and type come first; the type decides how wide the size field is and whether a kind follows.
// A smallValue header takes 4 + 1 + 1 + 1 = 7 bytes, so one at position 100 has its payload at
// 107, and with a two-byte payload the next element starts at 109.
ElementInfo Reader::readHeader (int64_t position) const
{
    PayloadCursor c (*stream, position, regionEnd);
    ElementInfo info;
    info.id = c.readLE<uint32_t>();
    const auto type = c.readLE<uint8_t>();
    // Has to precede the switch: without a known type, neither the size field nor the start of the
    // next element could be located.
    if (! isValidElementType (type))
        throw SerializationElementTypeError();
    info.type = (ElementType) type;

    switch (info.type)
    {
        case ElementType::nested:
            info.payloadSize = c.readLE<uint64_t>();
            info.check = c.readLE<uint8_t>();
            break;
        case ElementType::smallValue:
            info.payloadSize = c.readLE<uint8_t>();
            info.kind = (ValueKind) c.readLE<uint8_t>();
            break;
        case ElementType::sizedValue:
            info.payloadSize = c.readLE<uint32_t>();
            info.kind = (ValueKind) c.readLE<uint8_t>();
            break;
        // These types store no kind, which is why they are looked up without one.
        case ElementType::recordArray:
        case ElementType::list:
        case ElementType::longValue: info.payloadSize = c.readLE<uint64_t>(); break;
    }

    info.payloadPosition = c.position();
    // Every ElementInfo returned from here lies inside the region. Child readers, payload cursors
    // and the step to the next element rely on this and do not check again.
    if (info.payloadSize > c.remaining())
        throw SerializationFormatError();
    return info;
}

// Returns the first element with this id in stream order, in both modes. The indexed mode
// remembers each header it passes and resumes where it stopped, while the other walks the region
// from its start on each call.
std::optional<ElementInfo> Reader::findElement (uint32_t id)
{
    if (indexing == Indexing::indexed)
    {
        if (auto it = elementIndex.find (id); it != elementIndex.end())
            return it->second;
        if (scanComplete)
            return std::nullopt;

        // Continue where the last scan stopped: everything before is indexed.
        while (scanPosition < regionEnd)
        {
            const auto info = readHeader (scanPosition);
            // Set only after the header was read, so if a damaged header throws, a later lookup
            // that gets this far meets it again.
            scanPosition = info.payloadPosition + (int64_t) info.payloadSize;
            // try_emplace keeps the first of several elements with the same id, matching what the
            // scan without an index finds.
            elementIndex.try_emplace (info.id, info);
            if (info.id == id)
                return info;
        }
        scanComplete = true;
        return std::nullopt;
    }

    for (auto pos = regionStart; pos < regionEnd;)
    {
        const auto info = readHeader (pos);
        if (info.id == id)
            return info;
        pos = info.payloadPosition + (int64_t) info.payloadSize;
    }
    return std::nullopt;
}

// Walks the headers in stream order, repeated ids included, and neither uses nor fills the index.
void Reader::forEachElement (const std::function<void (const ElementInfo&)>& callback) const
{
    for (auto pos = regionStart; pos < regionEnd;)
    {
        const auto info = readHeader (pos);
        // Advanced before the callback, which may move the stream as it likes since readHeader()
        // seeks again.
        pos = info.payloadPosition + (int64_t) info.payloadSize;
        callback (info);
    }
}

// Missing and not nested look the same to the caller here; getChild() tells them apart by the
// exception it throws.
std::optional<Reader> Reader::tryGetChild (uint32_t id)
{
    const auto info = findElement (id);
    if (! info || info->type != ElementType::nested)
        return std::nullopt;
    // The child keeps a pointer to the same stream, so the stream must outlive it; this Reader
    // need not.
    return Reader (*stream, info->payloadPosition, info->payloadPosition + (int64_t) info->payloadSize, indexing);
}

Reader Reader::getChild (uint32_t id)
{
    const auto info = findElement (id);
    if (! info)
        throw SerializationElementNotFoundError();
    if (info->type != ElementType::nested)
        throw SerializationElementTypeError();
    return Reader (*stream, info->payloadPosition, info->payloadPosition + (int64_t) info->payloadSize, indexing);
}

Reader Reader::getChildAtPath (const ElementPath& path)
{
    if (path.empty())
        throw SerializationElementIdError();
    auto child = getChild (path.ids[0]);
    // With three ids, the first is opened above and the loop opens the other two, each inside the
    // one before. Replacing `child` by its own child works because a Reader refers to the stream
    // and not to its parent.
    for (size_t i = 1; i < path.count; ++i)
        child = Reader (child.getChild (path.ids[i]));
    return child;
}

//==============================================================================
const ElementInfo* Reader::lookup (uint32_t id, bool strict, ElementType type, std::optional<ValueKind> kind)
{
    // `strict` decides between throwing and returning nullptr, both for a missing element and for
    // one of another type or kind.
    auto info = findElement (id);
    if (! info)
    {
        if (strict)
            throw SerializationElementNotFoundError();
        return nullptr;
    }
    if (info->type != type || (kind && info->kind != *kind))
    {
        if (strict)
            throw SerializationElementTypeError();
        return nullptr;
    }
    // The result points into this member, so it holds only until the next lookup on the same
    // Reader. Callers take what they need from it first.
    lastFound = *info;
    return &lastFound;
}

// Bounded by the payload, so decoding can never run on into the next element. The cursor copies
// the positions and stays valid after `lastFound` changes.
PayloadCursor Reader::payload (const ElementInfo& info) const
{
    return PayloadCursor (*stream, info.payloadPosition, info.payloadPosition + (int64_t) info.payloadSize);
}

// Empty only when `strict` is false, which is why the strict callers dereference the result
// unchecked. A payload of unsuitable size throws in both cases.
std::optional<int64_t> Reader::readSmallInteger (uint32_t id, bool strict, ValueKind kind, size_t width, bool isSigned)
{
    const auto* info = lookup (id, strict, ElementType::smallValue, kind);
    if (info == nullptr)
        return std::nullopt;
    auto c = payload (*info);
    return c.readVariableInteger (info->payloadSize, width, isSigned);
}

uint8_t Reader::readUInt8 (uint32_t id)
{
    return (uint8_t) *readSmallInteger (id, true, ValueKind::unsignedInteger, 1, false);
}

uint8_t Reader::readUInt8OrDefault (uint32_t id, uint8_t defaultValue)
{
    // The default passes through int64_t and back unchanged, as it does in the other integer
    // reads.
    return (uint8_t) readSmallInteger (id, false, ValueKind::unsignedInteger, 1, false).value_or (defaultValue);
}

// The kind must match as well as the width: a value stored as an unsigned integer yields the
// default here.
int8_t Reader::readInt8 (uint32_t id, int8_t defaultValue)
{
    return (int8_t) readSmallInteger (id, false, ValueKind::signedInteger, 1, true).value_or (defaultValue);
}

// Takes one or two stored bytes.
uint16_t Reader::readUInt16 (uint32_t id)
{
    return (uint16_t) *readSmallInteger (id, true, ValueKind::unsignedInteger, 2, false);
}

uint16_t Reader::readUInt16 (uint32_t id, uint16_t defaultValue)
{
    return (uint16_t) readSmallInteger (id, false, ValueKind::unsignedInteger, 2, false).value_or (defaultValue);
}

// Takes one, two or four stored bytes, extended by sign.
int32_t Reader::readInt (uint32_t id)
{
    return (int32_t) *readSmallInteger (id, true, ValueKind::signedInteger, 4, true);
}

int32_t Reader::readInt (uint32_t id, int32_t defaultValue)
{
    return (int32_t) readSmallInteger (id, false, ValueKind::signedInteger, 4, true).value_or (defaultValue);
}

// Enumerations have a kind of their own, so a byte stored as a plain unsigned integer counts as
// the wrong type; without a default it throws.
uint8_t Reader::readEnumValue (uint32_t id)
{
    return (uint8_t) *readSmallInteger (id, true, ValueKind::enumeration, 1, false);
}

uint8_t Reader::readEnumValue (uint32_t id, uint8_t defaultValue)
{
    return (uint8_t) readSmallInteger (id, false, ValueKind::enumeration, 1, false).value_or (defaultValue);
}

namespace
{
std::optional<bool> readBoolPayload (PayloadCursor c, uint64_t size)
{
    if (size == 0)
        throw SerializationElementTypeError (SerializationElementTypeError::wrongPropertySize);
    // Any non-zero byte is true. The result always holds a value, so callers dereference it
    // directly.
    return c.readLE<uint8_t>() != 0;
}
} // namespace

bool Reader::readBool (uint32_t id)
{
    const auto* info = lookup (id, true, ElementType::smallValue, ValueKind::boolean);
    return *readBoolPayload (payload (*info), info->payloadSize);
}

bool Reader::readBool (uint32_t id, bool defaultValue)
{
    const auto* info = lookup (id, false, ElementType::smallValue, ValueKind::boolean);
    return info == nullptr ? defaultValue : *readBoolPayload (payload (*info), info->payloadSize);
}

namespace
{
template <typename T>
T readFloatingPayload (PayloadCursor c, uint64_t size)
{
    // Unlike integers, floating-point values are not widened: a stored float asked for as a double
    // has the right kind but four bytes instead of eight, and throws even when a default was
    // given.
    if (size != sizeof (T))
        throw SerializationElementTypeError (SerializationElementTypeError::wrongPropertySize);
    return c.readLE<T>();
}
} // namespace

float Reader::readFloat (uint32_t id)
{
    const auto* info = lookup (id, true, ElementType::sizedValue, ValueKind::floatingPoint);
    return readFloatingPayload<float> (payload (*info), info->payloadSize);
}

float Reader::readFloat (uint32_t id, float defaultValue)
{
    const auto* info = lookup (id, false, ElementType::sizedValue, ValueKind::floatingPoint);
    return info == nullptr ? defaultValue : readFloatingPayload<float> (payload (*info), info->payloadSize);
}

double Reader::readDouble (uint32_t id)
{
    const auto* info = lookup (id, true, ElementType::sizedValue, ValueKind::floatingPoint);
    return readFloatingPayload<double> (payload (*info), info->payloadSize);
}

double Reader::readDouble (uint32_t id, double defaultValue)
{
    const auto* info = lookup (id, false, ElementType::sizedValue, ValueKind::floatingPoint);
    return info == nullptr ? defaultValue : readFloatingPayload<double> (payload (*info), info->payloadSize);
}

juce::String Reader::readString (uint32_t id)
{
    const auto* info = lookup (id, true, ElementType::sizedValue, ValueKind::string);
    return payload (*info).readCountedString();
}

juce::String Reader::readString (uint32_t id, const juce::String& defaultValue)
{
    const auto* info = lookup (id, false, ElementType::sizedValue, ValueKind::string);
    return info == nullptr ? defaultValue : payload (*info).readCountedString();
}

namespace
{
juce::Range<int> readRangePayload (PayloadCursor c, uint64_t size)
{
    if (size / 2 != 4)
        throw SerializationElementTypeError (SerializationElementTypeError::wrongPropertySize);
    // A stored 10 and 4 come back as the empty range from 10 to 10.
    const auto start = c.readLE<int32_t>();
    const auto end = c.readLE<int32_t>();
    // juce::Range keeps start <= end; a damaged range must not trip its assertion.
    return { start, std::max (start, end) };
}
} // namespace

juce::Range<int> Reader::readRangeElement (uint32_t id)
{
    const auto* info = lookup (id, true, ElementType::sizedValue, ValueKind::custom);
    return readRangePayload (payload (*info), info->payloadSize);
}

juce::Range<int> Reader::readRangeElement (uint32_t id, juce::Range<int> defaultValue)
{
    const auto* info = lookup (id, false, ElementType::sizedValue, ValueKind::custom);
    return info == nullptr ? defaultValue : readRangePayload (payload (*info), info->payloadSize);
}

void Reader::readStringArrayPayload (PayloadCursor& c, std::vector<juce::String>& out)
{
    const auto count = c.readCompressedCount();
    // Every item takes at least two bytes: a count no region can hold is damage.
    if (count > c.remaining() / 2)
        throw SerializationFormatError();
    // Reserved only after the check, so with ten bytes left at most five items are allowed for.
    // Items are appended to what `out` holds.
    out.reserve (out.size() + (size_t) count);
    for (uint64_t i = 0; i < count; ++i)
        out.push_back (c.readCountedString());
}

// Repeated strings collapse into one entry, so the set may grow by less than the stored count.
void Reader::readStringSetPayload (PayloadCursor& c, std::set<juce::String>& out)
{
    const auto count = c.readCompressedCount();
    if (count > c.remaining() / 2)
        throw SerializationFormatError();
    for (uint64_t i = 0; i < count; ++i)
        out.insert (c.readCountedString());
}

bool Reader::readStringArray (uint32_t id, std::vector<juce::String>& out)
{
    const auto* info = lookup (id, false, ElementType::sizedValue, ValueKind::array);
    if (info == nullptr)
        return false;
    auto c = payload (*info);
    // Collected apart first: if an item is damaged and throws, `out` is left as it was. On success
    // the items are added to it and replace nothing.
    std::vector<juce::String> items;
    readStringArrayPayload (c, items);
    out.insert (out.end(), items.begin(), items.end());
    return true;
}

bool Reader::readStringSet (uint32_t id, std::set<juce::String>& out)
{
    const auto* info = lookup (id, false, ElementType::sizedValue, ValueKind::array);
    if (info == nullptr)
        return false;
    auto c = payload (*info);
    std::set<juce::String> items;
    readStringSetPayload (c, items);
    // Strings that `out` already has stay behind in `items` and go with it.
    out.merge (items);
    return true;
}

bool Reader::readTrivialBytes (uint32_t id, void* dest, size_t size)
{
    const auto* info = lookup (id, false, ElementType::sizedValue, ValueKind::trivial);
    if (info == nullptr)
        return false;
    // A longer payload is accepted and only its first `size` bytes are copied; a shorter one
    // throws before `dest` is touched.
    if (info->payloadSize < size)
        throw SerializationElementTypeError (SerializationElementTypeError::wrongPropertySize);
    payload (*info).read (dest, size);
    return true;
}

//==============================================================================
PayloadCursor Reader::listCursor (uint32_t id)
{
    // Strict, so reading a list that is missing throws instead of acting like an empty one.
    const auto* info = lookup (id, true, ElementType::list, std::nullopt);
    return payload (*info);
}

void Reader::readStringList (uint32_t id, const std::function<void (uint64_t, const juce::String&)>& callback)
{
    auto c = listCursor (id);
    // A list carries no item count; items follow one another until the payload is used up. The
    // callback may read from this Reader meanwhile, as the cursor keeps its own position.
    for (uint64_t index = 0; ! c.atEnd(); ++index)
        callback (index, c.readCountedString());
}

// The payload is a row of records, an eight-byte length followed by the fields, each with id, size
// and kind in nine bytes before its value. A record with a single four-byte field thus has the
// length 13.
void Reader::readRecordArray (uint32_t id, const std::function<void (uint64_t, const RecordFields&)>& callback)
{
    const auto* info = lookup (id, true, ElementType::recordArray, std::nullopt);
    auto c = payload (*info);

    // One object is refilled for each record, so the callback must not keep a reference to it or
    // to its fields.
    RecordFields record (*stream);
    for (uint64_t index = 0; ! c.atEnd(); ++index)
    {
        const auto recordLength = c.readLE<uint64_t>();
        if (recordLength > c.remaining())
            throw SerializationFormatError();
        // Bounded by the record, so a field that claims to reach past it throws in skip() below.
        PayloadCursor r (*stream, c.position(), c.position() + (int64_t) recordLength);
        // The outer cursor is on the next record before this one is parsed, whatever the callback
        // reads or leaves.
        c.skip (recordLength);

        record.fields.clear();
        while (! r.atEnd())
        {
            RecordFields::Field f;
            f.id = r.readLE<uint32_t>();
            f.size = r.readLE<uint32_t>();
            f.kind = (ValueKind) r.readLE<uint8_t>();
            f.payloadPosition = r.position();
            // Values are stepped over here and decoded only when the callback asks for them.
            r.skip (f.size);
            record.fields.push_back (f);
        }
        // From eight fields on, find() uses a binary search. The sort is stable, so among fields
        // with the same id the first in the stream stays first, and both ways of searching return
        // the same one.
        record.sorted = record.fields.size() > 7;
        if (record.sorted)
            std::stable_sort (record.fields.begin(), record.fields.end(),
                              [] (const auto& a, const auto& b) { return a.id < b.id; });
        callback (index, record);
    }
}

// Returns a pointer into `fields`, valid until the next record is parsed, or nullptr when the
// record has no such field.
const Reader::RecordFields::Field* Reader::RecordFields::find (const ElementPath& path) const
{
    const auto id = path.front(); // raises on an empty path
    if (sorted)
    {
        auto it =
            std::lower_bound (fields.begin(), fields.end(), id, [] (const Field& f, uint32_t v) { return f.id < v; });
        return it != fields.end() && it->id == id ? &*it : nullptr;
    }
    for (const auto& f : fields)
        if (f.id == id)
            return &f;
    return nullptr;
}

// The field was checked against its record while parsing, so these bounds need no further check.
PayloadCursor Reader::RecordFields::cursor (const Field& f) const
{
    return PayloadCursor (stream, f.payloadPosition, f.payloadPosition + (int64_t) f.size);
}

juce::String Reader::RecordFields::readString (const ElementPath& field, const juce::String& defaultValue) const
{
    const auto* f = find (field);
    // Record reads have no strict form: a field that is missing or of another kind gives the
    // default. Damage inside a matching field still throws.
    if (f == nullptr || f->kind != ValueKind::string)
        return defaultValue;
    return cursor (*f).readCountedString();
}

// An absent field and a stored empty array both give an empty result.
std::vector<juce::String> Reader::RecordFields::readStringArray (const ElementPath& field) const
{
    std::vector<juce::String> out;
    const auto* f = find (field);
    if (f != nullptr && f->kind == ValueKind::array)
    {
        auto c = cursor (*f);
        readStringArrayPayload (c, out);
    }
    return out;
}

std::set<juce::String> Reader::RecordFields::readStringSet (const ElementPath& field) const
{
    std::set<juce::String> out;
    const auto* f = find (field);
    if (f != nullptr && f->kind == ValueKind::array)
    {
        auto c = cursor (*f);
        readStringSetPayload (c, out);
    }
    return out;
}

// Shares the widening rules of the element reads. The default is returned as it came, so the
// callers' casts restore it exactly.
int64_t Reader::RecordFields::readInteger (const ElementPath& field, int64_t defaultValue, ValueKind kind, size_t width,
                                           bool isSigned) const
{
    const auto* f = find (field);
    if (f == nullptr || f->kind != kind)
        return defaultValue;
    return cursor (*f).readVariableInteger (f->size, width, isSigned);
}

bool Reader::RecordFields::readBool (const ElementPath& field, bool defaultValue) const
{
    const auto* f = find (field);
    if (f == nullptr || f->kind != ValueKind::boolean)
        return defaultValue;
    return *readBoolPayload (cursor (*f), f->size);
}

uint8_t Reader::RecordFields::readUInt8 (const ElementPath& field, uint8_t defaultValue) const
{
    return (uint8_t) readInteger (field, defaultValue, ValueKind::unsignedInteger, 1, false);
}

// The kind is ignored and only the size must be one byte, so a boolean, an enumeration and an
// unsigned integer can all be read this way.
uint8_t Reader::RecordFields::readByteOfAnyKind (const ElementPath& field, uint8_t defaultValue) const
{
    const auto* f = find (field);
    if (f == nullptr)
        return defaultValue;
    if (f->size != 1)
        throw SerializationElementTypeError (SerializationElementTypeError::wrongPropertySize);
    return cursor (*f).readLE<uint8_t>();
}

uint16_t Reader::RecordFields::readUInt16 (const ElementPath& field, uint16_t defaultValue) const
{
    return (uint16_t) readInteger (field, defaultValue, ValueKind::unsignedInteger, 2, false);
}

int32_t Reader::RecordFields::readInt (const ElementPath& field, int32_t defaultValue) const
{
    return (int32_t) readInteger (field, defaultValue, ValueKind::signedInteger, 4, true);
}

double Reader::RecordFields::readDouble (const ElementPath& field, double defaultValue) const
{
    const auto* f = find (field);
    if (f == nullptr || f->kind != ValueKind::floatingPoint)
        return defaultValue;
    // A field of the right kind that is not eight bytes long throws rather than giving the
    // default.
    return readFloatingPayload<double> (cursor (*f), f->size);
}

// False leaves `dest` untouched. As with elements, extra stored bytes are ignored and too few
// throw.
bool Reader::RecordFields::readTrivialBytes (const ElementPath& field, void* dest, size_t size) const
{
    const auto* f = find (field);
    if (f == nullptr || f->kind != ValueKind::trivial)
        return false;
    if (f->size < size)
        throw SerializationElementTypeError (SerializationElementTypeError::wrongPropertySize);
    cursor (*f).read (dest, size);
    return true;
}

} // namespace zib
