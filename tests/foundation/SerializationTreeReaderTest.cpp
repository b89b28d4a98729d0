/*
 * Loads streams into the tree reader, edits some values, writes them out again and compares the
 * bytes. presetStream supplies nested, list and record data, and withLongValue adds an element of
 * a further type to it. The plain reader is used to check edited output and to find the offsets at
 * which headers are damaged. Much here depends on nested regions being parsed on request: a fault
 * deeper down appears when its parent is opened, and regions left alone come out as they went in.
 */
#include "foundation/SerializationTestSupport.h"
#include "foundation/zib_TreeReader.h"

#include <gtest/gtest.h>

using namespace tamborix::test;
using zib::elementId;

namespace
{
// Writes the tree to memory and returns a copy of the bytes, so the result does not depend on the
// local stream.
Bytes rewrite (zib::TreeReader& tree)
{
    juce::MemoryOutputStream out;
    tree.writeStream (out);
    const auto* d = static_cast<const uint8_t*> (out.getData());
    return Bytes (d, d + out.getDataSize());
}

struct Tree
{
    // Members are built in declaration order: the copy of the bytes, the stream that points into
    // it without copying, then the tree that parses from the stream. Reordering the members would
    // break this.
    explicit Tree (const Bytes& b) : bytes (b), in (bytes.data(), bytes.size(), false), tree (in) {}
    Bytes bytes; // the source outlives the tree's stream
    juce::MemoryInputStream in;
    zib::TreeReader tree;
};

// A preset-like stream: top-level values, a nested track with its own child,
// a list, a record array and a long value.
const Bytes& presetStream()
{
    // Built on first use: while statics are initialised the toolkit's own may not exist yet.
    static const Bytes bytes = writeStream ([] (zib::Writer& w) {
        w.writeTrivial (elementId ("genreTags"), std::array<uint8_t, 3> { 1, 2, 3 });
        w.writeString (elementId ("name"), "Old name");
        {
            // At the end of this block the pattern is destroyed before the track, so both are
            // closed, inner one first, before the list is written next to them.
            auto track = w.beginElement (elementId ("track-0"));
            track.writeString (elementId ("sample"), "Kicks/kick.wav");
            track.writeDouble (elementId ("volume"), 0.8);
            auto pattern = track.beginElement (elementId ("pattern"));
            pattern.writeTrivial (1, std::array<uint8_t, 9> { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
        }
        // The text is set before the counter is raised, so the entries are e0, e1 and e2.
        w.writeStringList (elementId ("list"), [n = 0] (juce::String& s) mutable {
            s = "e" + juce::String (n);
            return std::tuple { true, ++n < 3 };
        });
        w.writeRecordArray (elementId ("packs"), 2, [] (uint64_t i, auto& r) { r.writeString (1, juce::String (i)); });
        w.writeInt (elementId ("complexity"), 42);
    });
    return bytes;
}

std::vector<uint8_t> withLongValue()
{
    // Same stream with a longValue element appended to the root.
    auto bytes = presetStream();
    // Four id bytes, the type, an eight-byte length of 4 and four bytes of payload: 17 bytes in
    // all. Stored low byte first, the id reads as 0xDDCCBBAA.
    const auto extra = hexBytes ("AABBCCDD 30 0400000000000000 01020304");
    bytes.insert (bytes.end(), extra.begin(), extra.end());
    uint64_t length = 0;
    // The root length sits after the magic, id and type, at 4 + 4 + 1 = 9. Copying it as raw
    // memory assumes a little-endian machine.
    std::memcpy (&length, bytes.data() + 9, 8);
    length += extra.size();
    std::memcpy (bytes.data() + 9, &length, 8);
    // Has to follow the length update, because the check byte covers the length.
    bytes[17] = zib::SerializationV2Detail::checkByte (bytes.data() + 4);
    return bytes;
}
} // namespace

TEST (SerializationTreeReader, RewriteWithoutEditsIsByteIdentical)
{
    // The last source is an empty root of exactly 18 bytes. It has no track, which is why the
    // deeper lookup is limited to longer streams.
    for (const auto& source : { presetStream(), withLongValue(), writeStream ([] (zib::Writer&) {}) })
    {
        Tree t (source);
        EXPECT_EQ (rewrite (t.tree), source);
        // Parsing deeper regions changes nothing either.
        if (source.size() > 18)
        {
            // Opening the pattern makes the tree build the track and the pattern from parsed
            // parts, and the result must still match byte for byte.
            t.tree.getChildAtPath ({ elementId ("track-0"), elementId ("pattern") });
            EXPECT_EQ (rewrite (t.tree), source);
        }
    }
}

TEST (SerializationTreeReader, EditedValuesChangeAndEverythingElseStays)
{
    Tree t (withLongValue());
    t.tree.setString (elementId ("name"), juce::String::repeatedString ("N", 300)); // grows the count width
    t.tree.setTrivial (elementId ("genreTags"), { 9, 8, 7 });
    // An edit inside a child shortens the track as well as the root, so both lengths have to be
    // worked out afresh.
    t.tree.getChild (elementId ("track-0")).setString (elementId ("sample"), "");
    const auto bytes = rewrite (t.tree);

    StreamReader r (bytes);
    EXPECT_EQ (r->readString (elementId ("name")), juce::String::repeatedString ("N", 300));
    std::array<uint8_t, 3> tags {};
    EXPECT_TRUE (r->tryReadTrivial (elementId ("genreTags"), tags));
    EXPECT_EQ (tags, (std::array<uint8_t, 3> { 9, 8, 7 }));
    auto track = r->getChild (elementId ("track-0"));
    // The default "x" separates a stored empty string from a missing one.
    EXPECT_EQ (track.readString (elementId ("sample"), "x"), "");
    EXPECT_EQ (track.readDouble (elementId ("volume")), 0.8);
    EXPECT_EQ (r->readInt (elementId ("complexity")), 42);
    int entries = 0;
    r->readStringList (elementId ("list"), [&] (uint64_t, const juce::String&) { ++entries; });
    EXPECT_EQ (entries, 3);
    ASSERT_TRUE (r->findElement (0xDDCCBBAA).has_value());
    EXPECT_EQ (r->findElement (0xDDCCBBAA)->payloadSize, 4u);

    // The pattern region was never asked for: its bytes (header with length
    // and check byte included) come out exactly as they went in.
    const auto original = t.in.getData();
    const auto* o = static_cast<const uint8_t*> (original);
    Bytes source (o, o + t.in.getDataSize());
    // Looks for the id followed by a zero type byte, which marks a nested element, so the same
    // four bytes followed by another type do not match.
    auto find = [] (const Bytes& hay, uint32_t id) {
        uint8_t needle[5];
        std::memcpy (needle, &id, 4);
        needle[4] = 0;
        return std::search (hay.begin(), hay.end(), needle, needle + 5) - hay.begin();
    };
    const auto at = find (source, elementId ("pattern"));
    const auto atNew = find (bytes, elementId ("pattern"));
    // The nested header takes 14 bytes. Inside it, the value has 10 bytes of id, type, size and
    // value type, then 9 bytes of data, 33 together.
    const auto patternBytes = 14 + 10 + 9;
    EXPECT_TRUE (std::equal (source.begin() + at, source.begin() + at + patternBytes, bytes.begin() + atNew));
}

TEST (SerializationTreeReader, ChecksEveryNestedHeaderBeforeUsingIt)
{
    const auto trackAt = [] {
        StreamReader r (presetStream());
        // The payload begins right after the 14-byte header, so stepping back 14 gives the
        // position of the id.
        return (size_t) r->findElement (elementId ("track-0"))->payloadPosition - 14;
    }();

    auto damagedTrack = presetStream();
    // The check byte is the last byte of the header. Flipping one bit is enough to make it wrong.
    damagedTrack[trackAt + 13] ^= 1; // the track's check byte
    // The constructor parses the root region, and that includes the headers of its direct
    // children.
    EXPECT_THROW (Tree t (damagedTrack), zib::SerializationFormatError);

    // A damaged check byte one level down is found when its region (the track) is parsed.
    auto damagedPattern = presetStream();
    StreamReader r (presetStream());
    const auto patternAt =
        (size_t) r->getChild (elementId ("track-0")).findElement (elementId ("pattern"))->payloadPosition - 14;
    damagedPattern[patternAt + 13] ^= 1;
    // Construction succeeds because the damaged header lies in the track's payload, which is not
    // parsed yet.
    Tree t (damagedPattern);
    EXPECT_THROW (t.tree.getChild (elementId ("track-0")), zib::SerializationFormatError);
    // Never asked for, it would be written back as it was.
    Tree untouched (damagedPattern);
    EXPECT_EQ (rewrite (untouched.tree), damagedPattern);

    auto badType = presetStream();
    // The first element starts at 18, and its type byte follows the four id bytes.
    badType[18 + 4] = 0x42;
    EXPECT_THROW (Tree t2 (badType), zib::SerializationFormatError);
    // One byte short, the data no longer fills the length the root declares.
    EXPECT_THROW (Tree t3 (Bytes (presetStream().begin(), presetStream().end() - 1)), zib::SerializationFormatError);
}

TEST (SerializationTreeReader, ErrorsOfLookupsAndEdits)
{
    Tree t (presetStream());
    EXPECT_THROW (t.tree.getChild (123), zib::SerializationElementNotFoundError);
    EXPECT_THROW (t.tree.getChild (elementId ("name")), zib::SerializationElementTypeError);
    // Setters replace existing values and do not add elements, so an unknown id is an error.
    EXPECT_THROW (t.tree.setString (123, "x"), zib::SerializationElementNotFoundError);
    // An edit has to keep the stored type: a trivial value or an integer cannot be turned into a
    // string, nor a string into a trivial value.
    EXPECT_THROW (t.tree.setString (elementId ("genreTags"), "x"), zib::SerializationElementTypeError);
    EXPECT_THROW (t.tree.setTrivial (elementId ("name"), { 1, 2, 3 }), zib::SerializationElementTypeError);
    EXPECT_THROW (t.tree.setString (elementId ("complexity"), "x"), zib::SerializationElementTypeError);
    EXPECT_THROW (t.tree.getChildAtPath (zib::ElementPath()), zib::SerializationElementIdError);
}

TEST (SerializationTreeReader, KeepsOnlyTheFirstOfRepeatedIds)
{
    // The bool between the two elements keeps the writer from merging them into one, so id 5
    // really occurs twice.
    const auto twice = writeStream ([] (zib::Writer& w) {
        w.beginElement (5).writeUInt8 (1, 1);
        w.writeBool (9, true);
        w.beginElement (5).writeUInt8 (1, 2);
    });
    Tree t (twice);
    const auto bytes = rewrite (t.tree);
    // The dropped repeat is a 14-byte header and one 8-byte value, 22 bytes together.
    EXPECT_EQ (bytes.size(), twice.size() - 22);
    StreamReader r (bytes);
    EXPECT_EQ (r->getChild (5).readUInt8 (1), 1);
    EXPECT_TRUE (r->readBool (9));
}
