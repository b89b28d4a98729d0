/*
 * Builds streams in memory and opens readers on them for the serialization tests. Bytes from
 * writeStream or hexBytes go straight into a StreamReader.
 */
#pragma once

#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"

#include <functional>
#include <vector>

namespace tamborix::test
{
using Bytes = std::vector<uint8_t>;

// A whole stream: magic, root, then whatever `fill` writes into the root.
inline Bytes writeStream (const std::function<void (zib::Writer&)>& fill)
{
    juce::MemoryOutputStream out;
    auto root = zib::Writer::startStream (out);
    fill (root);
    // Ending the root completes its header, so this must come before the bytes are copied out.
    root.endElement();
    const auto* d = static_cast<const uint8_t*> (out.getData());
    return Bytes (d, d + out.getDataSize());
}

inline Bytes hexBytes (const char* hex)
{
    Bytes b;
    juce::MemoryBlock m;
    m.loadFromHexString (juce::String (hex));
    const auto* d = static_cast<const uint8_t*> (m.getData());
    b.assign (d, d + m.getSize());
    return b;
}

// A reader with the stream it reads.
struct StreamReader
{
    // The stream keeps its own copy of the data, so a temporary may be passed.
    explicit StreamReader (const Bytes& bytes, zib::Reader::Indexing indexing = zib::Reader::Indexing::indexed)
        : in (bytes.data(), bytes.size(), true), reader (in, indexing)
    {
    }
    // Must stay declared before the reader, which is constructed from it.
    juce::MemoryInputStream in;
    zib::Reader reader;
    zib::Reader* operator->() { return &reader; }
};
} // namespace tamborix::test
