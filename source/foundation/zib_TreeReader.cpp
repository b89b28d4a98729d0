/*
 * Turns a stream into a tree of nodes and back into bytes. The constructor verifies the 18-byte
 * head, loads the root payload and parses one level; deeper nested elements stay raw blocks until
 * findChild or getChild descends into them. The setters replace a value's bytes but leave the
 * lengths and check bytes of the nodes around it stale. updateSizesAndChecks therefore has to run
 * between the last edit and writeTo, as writeStream does.
 */
#include "foundation/zib_TreeReader.h"

#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"

#include <algorithm>
#include <limits>

namespace zib::SerializationV2Detail
{
namespace
{
constexpr uint64_t readStep = 1 << 16;

// Copies n bytes of the cursor's region into a block, growing it step by step
// so that a length claimed by a stream of unknown size is never allocated at once.
void readBlock (PayloadCursor& c, uint64_t n, juce::MemoryBlock& dest)
{
    if (n > c.remaining())
        throw SerializationFormatError();
    dest.reset();
    uint64_t done = 0;
    while (done < n)
    {
        // A payload of 150000 bytes arrives in steps of 65536, 65536 and 18928.
        const auto step = std::min (n - done, readStep);
        dest.setSize ((size_t) (done + step), false);
        c.read (static_cast<char*> (dest.getData()) + done, step);
        done += step;
    }
}

void put (juce::OutputStream& out, const void* data, size_t size)
{
    // An empty block may hand over a null pointer, so nothing is written for size 0.
    if (size > 0 && ! out.write (data, size))
        throw SerializationStreamError();
}

// The type of v sets the width in the stream, which is why callers cast first.
template <typename T>
void putLE (juce::OutputStream& out, T v)
{
    put (out, &v, sizeof (T));
}
} // namespace

//==============================================================================
TreeBackend::TreeBackend (juce::InputStream& in)
{
    const auto total = in.getTotalLength();
    // A negative total means the length is unknown. The limit is then the largest int64_t, so the
    // remaining-size check in readBlock hardly restricts the claimed length.
    PayloadCursor c (in, in.getPosition(), total >= 0 ? total : std::numeric_limits<int64_t>::max());

    uint8_t head[rootPayloadOffset];
    if (c.remaining() < sizeof (head))
        throw SerializationFormatError();
    c.read (head, sizeof (head));
    // Layout of the head: magic in bytes 0 to 3, id in 4 to 7, type in 8, length in 9 to 16, check
    // byte in 17. The check covers bytes 4 to 16.
    if (std::memcmp (head, streamMagic.data(), 4) != 0 || head[8] != (uint8_t) ElementType::nested
        || checkByte (head + rootHeaderOffset) != head[17])
        throw SerializationFormatError();

    std::memcpy (&root.id, head + 4, 4);
    std::memcpy (&root.length, head + 9, 8);
    root.check = head[17];
    readBlock (c, root.length, root.payload);
    root.parse();
}

void TreeBackend::writeStream (juce::OutputStream& out)
{
    put (out, streamMagic.data(), streamMagic.size());
    updateSizesAndChecks();
    writeTo (out);
}

//==============================================================================
void TreeBackend::Node::parse()
{
    // Parsing again would discard edits and invalidate Node pointers already handed out.
    if (parsed)
        return;
    if (type != ElementType::nested)
        throw SerializationElementTypeError();

    // The stream refers to payload without copying it, so the block has to stay untouched until
    // the loop ends.
    juce::MemoryInputStream in (payload, false);
    PayloadCursor c (in, 0, (int64_t) payload.getSize());
    std::vector<std::unique_ptr<Node>> parsedChildren;
    std::unordered_map<uint32_t, Node*> index;

    while (! c.atEnd())
    {
        auto node = std::make_unique<Node>();
        uint8_t header[13];
        // Id and type lead every element. They stay in header because the check byte of a nested
        // element is computed over all 13 bytes together.
        c.read (header, 5);
        std::memcpy (&node->id, header, 4);
        if (! isValidElementType (header[4]))
            throw SerializationFormatError();
        node->type = (ElementType) header[4];

        uint64_t size = 0;
        switch (node->type)
        {
            case ElementType::nested:
                c.read (header + 5, 8);
                std::memcpy (&size, header + 5, 8);
                node->check = c.readLE<uint8_t>();
                if (checkByte (header) != node->check)
                    throw SerializationFormatError();
                node->length = size;
                break;
            case ElementType::smallValue:
                size = c.readLE<uint8_t>();
                node->kind = (ValueKind) c.readLE<uint8_t>();
                break;
            case ElementType::sizedValue:
                size = c.readLE<uint32_t>();
                node->kind = (ValueKind) c.readLE<uint8_t>();
                break;
            case ElementType::recordArray:
            case ElementType::list:
            case ElementType::longValue: size = c.readLE<uint64_t>(); break;
        }
        readBlock (c, size, node->payload);

        // The first element with an id wins. A repeated one is dropped only after its payload has
        // been read, which leaves the cursor on the next header. The map's pointers stay valid
        // because the nodes live on the heap and only their owners move.
        if (index.try_emplace (node->id, node.get()).second)
            parsedChildren.push_back (std::move (node));
    }

    // Only a region that parsed whole replaces the raw payload.
    children = std::move (parsedChildren);
    byId = std::move (index);
    payload.reset();
    parsed = true;
}

size_t TreeBackend::Node::headerBytes() const noexcept { return (size_t) headerSize (type); }

// For a parsed node this is the length last read or computed, so it lags behind edits below it
// until updateSizesAndChecks runs.
uint64_t TreeBackend::Node::getPayloadSize() const noexcept
{
    return (type == ElementType::nested && parsed) ? length : (uint64_t) payload.getSize();
}

// Throws an element type error when this node is not nested; nullptr means only that the id is
// absent.
TreeBackend::Node* TreeBackend::Node::findChild (uint32_t childId)
{
    parse();
    auto it = byId.find (childId);
    return it != byId.end() ? it->second : nullptr;
}

TreeBackend::Node& TreeBackend::Node::getChild (uint32_t childId)
{
    auto* child = findChild (childId);
    if (child == nullptr)
        throw SerializationElementNotFoundError();
    if (child->type != ElementType::nested)
        throw SerializationElementTypeError();
    child->parse();
    return *child;
}

TreeBackend::Node& TreeBackend::Node::getChildAtPath (const ElementPath& path)
{
    if (path.empty())
        throw SerializationElementIdError();
    auto* node = this;
    // Each id goes one level down, and every element on the path, the last included, has to be
    // nested.
    for (size_t i = 0; i < path.count; ++i)
        node = &node->getChild (path.ids[i]);
    return *node;
}

void TreeBackend::Node::setTrivial (uint32_t childId, const void* bytes, size_t size)
{
    auto* child = findChild (childId);
    if (child == nullptr)
        throw SerializationElementNotFoundError();
    if (child->type != ElementType::sizedValue || child->kind != ValueKind::trivial)
        throw SerializationElementTypeError();
    // The new size may differ from the old one.
    child->payload.replaceAll (bytes, size);
}

void TreeBackend::Node::setString (uint32_t childId, const juce::String& value)
{
    auto* child = findChild (childId);
    if (child == nullptr)
        throw SerializationElementNotFoundError();
    if (child->type != ElementType::sizedValue || child->kind != ValueKind::string)
        throw SerializationElementTypeError();
    juce::MemoryOutputStream buffer;
    Writer::appendCountedString (buffer, value);
    child->payload.replaceAll (buffer.getData(), buffer.getDataSize());
}

void TreeBackend::Node::updateSizesAndChecks()
{
    // An unparsed nested element still holds the bytes it was read with, so its stored check byte
    // remains right.
    if (type != ElementType::nested || ! parsed)
        return;
    uint64_t total = 0;
    for (auto& child : children)
    {
        // Children go first because their new lengths enter this total. A smallValue of 4 bytes
        // and a sizedValue of 20 give (7 + 4) + (10 + 20) = 41; the parent then counts 14 + 41 =
        // 55 for this node.
        child->updateSizesAndChecks();
        total += child->headerBytes() + child->getPayloadSize();
    }
    length = total;
    check = checkByte (id, (uint8_t) ElementType::nested, length);
}

void TreeBackend::Node::writeTo (juce::OutputStream& out) const
{
    putLE (out, id);
    putLE (out, (uint8_t) type);
    switch (type)
    {
        case ElementType::nested:
            putLE (out, getPayloadSize());
            putLE (out, check);
            break;
        case ElementType::smallValue:
            // The cast loses nothing: the size was read from one byte, and the setters reject this
            // type.
            putLE (out, (uint8_t) payload.getSize());
            putLE (out, (uint8_t) kind);
            break;
        case ElementType::sizedValue:
            // The id and type are already written here, so a throw leaves an incomplete element in
            // the output.
            if (payload.getSize() > 0xFFFFFFFFu)
                throw SerializationError ("value too large for a sized value element");
            putLE (out, (uint32_t) payload.getSize());
            putLE (out, (uint8_t) kind);
            break;
        case ElementType::recordArray:
        case ElementType::list:
        case ElementType::longValue: putLE (out, (uint64_t) payload.getSize()); break;
    }

    if (type == ElementType::nested && parsed)
        for (const auto& child : children)
            child->writeTo (out);
    else
        put (out, payload.getData(), payload.getSize());
}
} // namespace zib::SerializationV2Detail
