/*
 * Turns stored bytes back into values and checks the results, using streams made by the writer and
 * hand-made hex for bytes the writer would not give. streamOf puts an 18-byte header with a
 * matching check byte in front of such hex, so the outcome depends on the payload and not on the
 * header. Three tests share everyKindStream and tell apart missing elements, wrong types and wrong
 * sizes. The later tests cover damaged headers, lists, record arrays and the cursor that reads
 * single values, with errorMessageOf telling failures apart by their text.
 */
#include "foundation/SerializationTestSupport.h"

#include <gtest/gtest.h>

using namespace tamborix::test;
using zib::elementId;
using Indexing = zib::Reader::Indexing;

namespace
{
// Root payload of hand-made elements, wrapped into a valid stream.
Bytes streamOf (const Bytes& payload)
{
    // Four bytes of magic, a four-byte root id and a type byte. Eight length bytes and the check
    // byte follow, which makes 4 + 4 + 1 + 8 + 1 = 18 bytes before the payload.
    Bytes s = hexBytes ("62777374 00000000 00");
    const auto length = (uint64_t) payload.size();
    // The length goes out low byte first: 300 (0x12C) becomes 2C 01 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        s.push_back ((uint8_t) (length >> (8 * i)));
    // The check byte covers id, type and length but not the magic, hence the offset of 4. It has
    // to be computed after the length is in place.
    s.push_back (zib::SerializationV2Detail::checkByte (s.data() + 4));
    s.insert (s.end(), payload.begin(), payload.end());
    return s;
}

// Returns the text of the error, or "no error" when the call succeeds, so one comparison proves
// both that it raised and why. Exceptions of other types pass through and fail the test.
template <typename Fn>
std::string errorMessageOf (Fn&& fn)
{
    try
    {
        fn();
    }
    catch (const zib::SerializationError& e)
    {
        return e.what();
    }
    return "no error";
}

// Built on first use: while statics are initialised the toolkit's own may not exist yet.
const Bytes& everyKindStream()
{
    // Ids 1 to 13 and the two named ones are the fixture's contract. The tests below use id 99 as
    // a missing element, so it must stay unused here.
    static const Bytes bytes = writeStream ([] (zib::Writer& w) {
        w.writeBool (elementId ("ai-active"), true);
        w.writeString (elementId ("name"), "Empty");
        w.writeUInt8 (1, 200);
        w.writeUInt16 (2, 0x1234);
        w.writeInt (3, -100000);
        w.writeInt8 (4, -5);
        w.writeEnum (5, (uint8_t) 9);
        w.writeFloat (6, 0.25f);
        w.writeDouble (7, -2.5);
        w.writeRangeElement (8, { -3, 40 });
        // The two sizes are deliberate: the 3-byte element is later requested as 8 bytes to
        // provoke a size error.
        w.writeTrivial (9, std::array<uint8_t, 3> { 7, 8, 9 });
        w.writeTrivial (10, std::array<uint8_t, 8> { 1, 2, 3, 4, 5, 6, 7, 8 });
        // The repeated "b" lets the same element show that an array keeps duplicates and a set
        // drops them.
        w.writeStringArray (11, { "b", "a", "b" });
        w.writeString (12, juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x99\xab")));
        // The child ends through its destructor when the lambda returns, before writeStream ends
        // the root.
        auto child = w.beginElement (13);
        child.writeUInt8 (1, 77);
    });
    return bytes;
}
} // namespace

TEST (SerializationReader, ReadsBackEveryValueInBothIndexings)
{
    // Both ways of finding elements must give identical answers, so the same expectations run for
    // each.
    for (auto indexing : { Indexing::indexed, Indexing::unindexed })
    {
        StreamReader r (everyKindStream(), indexing);
        EXPECT_TRUE (r->readBool (elementId ("ai-active")));
        EXPECT_EQ (r->readString (elementId ("name")), "Empty");
        EXPECT_EQ (r->readUInt8 (1), 200);
        EXPECT_EQ (r->readUInt16 (2), 0x1234);
        EXPECT_EQ (r->readInt (3), -100000);
        // Written as a signed 8-bit value and read as int: a reader may ask for a wider integer
        // than the one stored.
        EXPECT_EQ (r->readInt (4), -5);
        EXPECT_EQ (r->readEnumValue (5), 9);
        // 0.25 and -2.5 have exact binary forms, so plain equality holds without a tolerance.
        EXPECT_EQ (r->readFloat (6), 0.25f);
        EXPECT_EQ (r->readDouble (7), -2.5);
        EXPECT_EQ (r->readRangeElement (8), juce::Range<int> (-3, 40));
        std::array<uint8_t, 3> three {};
        EXPECT_TRUE (r->tryReadTrivial (9, three));
        EXPECT_EQ (three, (std::array<uint8_t, 3> { 7, 8, 9 }));
        EXPECT_EQ (r->readFixedArray (10, std::array<uint8_t, 8> {}),
                   (std::array<uint8_t, 8> { 1, 2, 3, 4, 5, 6, 7, 8 }));
        // The vector starts with an entry to show that reading appends instead of replacing what
        // the caller already had.
        std::vector<juce::String> items { "first" };
        EXPECT_TRUE (r->readStringArray (11, items));
        EXPECT_EQ (items, (std::vector<juce::String> { "first", "b", "a", "b" }));
        std::set<juce::String> set;
        EXPECT_TRUE (r->readStringSet (11, set));
        EXPECT_EQ (set, (std::set<juce::String> { "a", "b" }));
        EXPECT_EQ (r->readString (12), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x99\xab")));
        EXPECT_EQ (r->getChild (13).readUInt8 (1), 77);
        // The child holds id 1 but not id 2, so the default 5 comes back. A single id also serves
        // as a path of one step.
        EXPECT_EQ (r->getChildAtPath (13).readUInt8OrDefault (2, 5), 5);
    }
}

TEST (SerializationReader, LenientReadsGiveTheDefaultStrictReadsRaise)
{
    StreamReader r (everyKindStream());
    // Missing element.
    EXPECT_EQ (r->readUInt8OrDefault (99, 4), 4);
    EXPECT_EQ (r->readUInt16 (99, 5), 5);
    EXPECT_EQ (r->readInt (99, -6), -6);
    EXPECT_TRUE (r->readBool (99, true));
    EXPECT_EQ (r->readFloat (99, 1.5f), 1.5f);
    EXPECT_EQ (r->readDouble (99, 2.5), 2.5);
    EXPECT_EQ (r->readString (99, "d"), "d");
    EXPECT_EQ (r->readRangeElement (99, { 1, 2 }), juce::Range<int> (1, 2));
    // On failure the target must keep its contents, so callers can put their default there
    // beforehand.
    std::array<uint8_t, 3> untouched { 1, 1, 1 };
    EXPECT_FALSE (r->tryReadTrivial (99, untouched));
    EXPECT_EQ (untouched, (std::array<uint8_t, 3> { 1, 1, 1 }));
    // Without a default argument a missing element is an error, while the calls above treat it as
    // ordinary.
    EXPECT_THROW (r->readUInt8 (99), zib::SerializationElementNotFoundError);
    EXPECT_THROW (r->readString (99), zib::SerializationElementNotFoundError);
    EXPECT_THROW (r->getChild (99), zib::SerializationElementNotFoundError);
    EXPECT_EQ (errorMessageOf ([&] { r->readInt (99); }), "element not found");

    // Present but of another type or kind.
    EXPECT_EQ (r->readString (1, "d"), "d"); // uint8 read as string
    EXPECT_EQ (r->readInt (1, -1), -1); // unsigned read as signed
    EXPECT_EQ (r->readUInt16 (3, 9), 9); // signed read as unsigned
    EXPECT_EQ (r->readEnumValue (1, 3), 3); // unsigned read as enum
    // Element 12 is a string. The lenient call reports the mismatch with false, and the strict one
    // below raises.
    EXPECT_FALSE (r->tryReadTrivial (12, untouched));
    EXPECT_THROW (r->readUInt8 (12), zib::SerializationElementTypeError);
    EXPECT_EQ (errorMessageOf ([&] { r->readUInt8 (12); }), "element type error");
    EXPECT_THROW (r->getChild (1), zib::SerializationElementTypeError);
    // An empty optional stands for both cases here: id 1 exists but is a plain value, and id 99
    // does not exist.
    EXPECT_FALSE (r->tryGetChild (1).has_value());
    EXPECT_FALSE (r->tryGetChild (99).has_value());
    EXPECT_TRUE (r->tryGetChild (13).has_value());
    // An empty path names no element, which is a mistake in the call and not a gap in the data, so
    // it has its own error type.
    EXPECT_THROW (r->getChildAtPath (zib::ElementPath()), zib::SerializationElementIdError);
    EXPECT_EQ (errorMessageOf ([&] { r->getChildAtPath (zib::ElementPath()); }), "wrong element id");
}

TEST (SerializationReader, SizeRulesRaiseInBothManners)
{
    StreamReader r (everyKindStream());
    // 2-byte unsigned read as uint8.
    EXPECT_EQ (errorMessageOf ([&] { r->readUInt8 (2); }), "wrong property size");
    EXPECT_EQ (errorMessageOf ([&] { r->readUInt8OrDefault (2, 0); }), "wrong property size");
    // A double read as float and the other way round.
    EXPECT_EQ (errorMessageOf ([&] { r->readFloat (7, 0.0f); }), "wrong property size");
    EXPECT_EQ (errorMessageOf ([&] { r->readDouble (6, 0.0); }), "wrong property size");
    // A 3-byte trivial asked for as 8 bytes.
    std::array<uint8_t, 8> eight {};
    EXPECT_EQ (errorMessageOf ([&] { r->tryReadTrivial (9, eight); }), "wrong property size");

    // Sign and zero extension of 1-byte values holding 0xFF.
    const auto ff = streamOf (hexBytes ("01000000 10 01 01 FF 02000000 10 01 02 FF"));
    StreamReader f (ff);
    EXPECT_EQ (f->readInt (1), -1);
    EXPECT_EQ (f->readUInt16 (2), 255);
    EXPECT_EQ (f->readUInt8 (2), 255);

    // Hand-made sizes the writer never produces.
    const auto odd = streamOf (hexBytes ("01000000 10 03 01 010203" // 3-byte signed
                                         "02000000 10 00 00" // 0-byte bool
                                         "03000000 11 09000000 80 010000000200000000")); // 9-byte range
    StreamReader o (odd);
    EXPECT_EQ (errorMessageOf ([&] { o->readInt (1, 0); }), "wrong property size");
    EXPECT_EQ (errorMessageOf ([&] { o->readBool (2, false); }), "wrong property size");
    // The range needs eight bytes, 01000000 and 02000000, giving 1 and 2. The ninth byte is
    // ignored, so a longer payload is accepted.
    EXPECT_EQ (o->readRangeElement (3, {}), juce::Range<int> (1, 2));
}

TEST (SerializationReader, FirstOccurrenceWinsAndUnknownTypesAreSkipped)
{
    // Id 1 appears twice, with 10 (0A) and then 11 (0B). Id 8 comes last, so it can be found only
    // if the long element's eight-byte length is used to step over its three payload bytes.
    const auto bytes = streamOf (hexBytes ("01000000 10 01 02 0A"
                                           "07000000 30 0300000000000000 FFFFFF" // longValue: skipped
                                           "01000000 10 01 02 0B"
                                           "08000000 10 01 02 0C"));
    for (auto indexing : { Indexing::indexed, Indexing::unindexed })
    {
        StreamReader r (bytes, indexing);
        EXPECT_EQ (r->readUInt8 (1), 10);
        EXPECT_EQ (r->readUInt8 (8), 12);
        // A long value cannot be read as a number, so the lenient read gives its default 3, while
        // findElement still reports that the element is there.
        EXPECT_EQ (r->readUInt8OrDefault (7, 3), 3);
        ASSERT_TRUE (r->findElement (7).has_value());
        EXPECT_EQ (r->findElement (7)->type, zib::ElementType::longValue);
        EXPECT_FALSE (r->findElement (6).has_value());
    }
}

TEST (SerializationReader, RejectsWrongMagicRootTypeAndCheckByte)
{
    const auto good = writeStream ([] (zib::Writer& w) { w.writeBool (1, true); });
    // Works on a copy, so each case differs from the good stream in one byte. The sum wraps, so a
    // delta of 255 lowers the byte by one.
    auto damaged = [&] (size_t at, uint8_t delta) {
        auto b = good;
        b[at] = (uint8_t) (b[at] + delta);
        return b;
    };
    // Offsets 0 and 3 are the ends of the magic, 8 is the root type, 17 the check byte moved up
    // and down, and 9 the lowest length byte with the check byte left as it was. The last case
    // stops inside the length.
    for (const auto& bad : { damaged (0, 1), damaged (3, 1), damaged (8, 1), damaged (17, 1), damaged (17, 255),
                             damaged (9, 1), Bytes (good.begin(), good.begin() + 10) })
    {
        EXPECT_THROW (StreamReader r (bad), zib::SerializationFormatError);
        EXPECT_EQ (errorMessageOf ([&] { StreamReader r (bad); }), "wrong format structure");
    }
    // The root id may be anything, so long as the check byte covers it.
    auto otherId = damaged (4, 1);
    otherId[17] = zib::SerializationV2Detail::checkByte (otherId.data() + 4);
    EXPECT_NO_THROW (StreamReader r (otherId));

    // A nested element's damaged check byte is not looked at by this reader.
    auto nested = writeStream ([] (zib::Writer& w) { w.beginElement (2).writeUInt8 (3, 4); });
    // The child's header starts right after the 18-byte root header, and its check byte is the
    // last of its 14 bytes. XOR with a non-zero value is sure to change it.
    nested[18 + 13] ^= 0x55;
    StreamReader r (nested);
    EXPECT_EQ (r->getChild (2).readUInt8 (3), 4);
}

TEST (SerializationReader, InvalidTypeCodeIsATypeError)
{
    // The second element carries type code 0x42, which the reader does not know. The good element
    // stands in front so that a lookup can finish before reaching the bad one.
    const auto bytes = streamOf (hexBytes ("01000000 10 01 02 0A 02000000 42 00"));
    StreamReader r (bytes, Indexing::unindexed);
    EXPECT_EQ (r->readUInt8 (1), 10);
    EXPECT_EQ (errorMessageOf ([&] { r->readUInt8 (2); }), "element type error");
    // The indexed reader scans the whole root at once.
    EXPECT_THROW (StreamReader r2 (bytes), zib::SerializationElementTypeError);
}

TEST (SerializationReader, ListsAndRecordArraysRoundTrip)
{
    // The empty name and the two-byte character make sure that lengths count bytes and that an
    // empty entry is not dropped.
    const std::vector<juce::String> names { "kick", "", juce::String (juce::CharPointer_UTF8 ("h\xc3\xa9")), "snare" };
    const auto bytes = writeStream ([&] (zib::Writer& w) {
        // The returned pair says whether to write this entry and whether to ask for another. After
        // "snare" the index is 4, and 4 < 4 ends the list with that entry included.
        w.writeStringList (1, [&, i = size_t (0)] (juce::String& s) mutable {
            s = names[i];
            ++i;
            return std::tuple { true, i < names.size() };
        });
        // The index is raised before the result is built, so the second call returns i != 2 as
        // false and drops "d1". The calls make d0/0, d1/3, d2/6 and d3/9, and three of them are
        // stored.
        w.writeList<juce::String, uint8_t> (2, [i = 0] (std::tuple<juce::String, uint8_t>& e) mutable {
            e = { juce::String ("d") + juce::String (i), (uint8_t) (i * 3) };
            ++i;
            return std::tuple { i != 2, i < 4 }; // entry 1 is not written
        });
        // Here the row count is passed in, so the callback returns just the row. Row 1 holds 1000
        // to 1007 and true.
        w.writeIndexedList<std::array<uint16_t, 8>, bool> (3, 2, [] (uint64_t i) {
            std::array<uint16_t, 8> a {};
            for (size_t k = 0; k < 8; ++k)
                a[k] = (uint16_t) (1000 * i + k);
            return std::tuple { a, i == 1 };
        });
        w.writeStringList (4, [] (juce::String&) { return std::tuple { false, false }; });
        w.writeRecordArray (5, 3, [] (uint64_t i, zib::Writer::RecordWriter& r) {
            r.writeString (elementId ("name"), "pack" + juce::String (i));
            if (i == 1)
                for (uint32_t f = 100; f > 90; --f) // more than 7 fields: looked up sorted
                    r.writeUInt16 (f, (uint16_t) (f * 10));
            r.writeStringArray (elementId ("presets"), { "p" + juce::String (i), "q" });
            r.writeBool (7, i == 2);
            r.writeInt (8, -70000);
            r.writeInt8 (11, -2);
            r.writeEnum (12, 5);
            r.writeDouble (9, 0.5 * (double) i);
            r.writeTrivial (10, std::array<uint8_t, 2> { 1, (uint8_t) i });
        });
    });

    StreamReader r (bytes);
    std::vector<juce::String> read;
    // The index counts entries as they arrive, so it equals the number already collected.
    r->readStringList (1, [&] (uint64_t i, const juce::String& s) {
        EXPECT_EQ (i, read.size());
        read.push_back (s);
    });
    EXPECT_EQ (read, names);

    std::vector<std::pair<juce::String, int>> pairs;
    r->readList<juce::String, uint8_t> (
        2, [&] (uint64_t, const auto& e) { pairs.emplace_back (std::get<0> (e), std::get<1> (e)); });
    // The skipped entry leaves no gap or placeholder behind: d2 directly follows d0.
    EXPECT_EQ (pairs, (std::vector<std::pair<juce::String, int>> { { "d0", 0 }, { "d2", 6 }, { "d3", 9 } }));

    // Expectations inside a callback pass silently if it is never called, so the rows are counted
    // and checked afterwards.
    int rows = 0;
    r->readList<std::array<uint16_t, 8>, bool> (3, [&] (uint64_t i, const auto& e) {
        EXPECT_EQ (std::get<0> (e)[7], 1000 * i + 7);
        EXPECT_EQ (std::get<1> (e), i == 1);
        ++rows;
    });
    EXPECT_EQ (rows, 2);

    r->readStringList (4, [] (uint64_t, const juce::String&) { ADD_FAILURE() << "an empty list has no entries"; });
    EXPECT_THROW (r->readStringList (99, [] (uint64_t, const juce::String&) {}),
                  zib::SerializationElementNotFoundError);
    // Element 5 is a record array. It also holds repeated data, but the two kinds are not
    // interchangeable.
    EXPECT_THROW (r->readStringList (5, [] (uint64_t, const juce::String&) {}), zib::SerializationElementTypeError);

    int records = 0;
    r->readRecordArray (5, [&] (uint64_t i, const zib::Reader::RecordFields& f) {
        EXPECT_EQ (f.readString (elementId ("name")), "pack" + juce::String (i));
        EXPECT_EQ (f.readStringArray (elementId ("presets")),
                   (std::vector<juce::String> { "p" + juce::String (i), "q" }));
        EXPECT_EQ (f.readStringSet (elementId ("presets")).size(), 2u);
        EXPECT_EQ (f.readBool (7, false), i == 2);
        EXPECT_EQ (f.readInt (8, 0), -70000);
        // The stored values are 0, 0.5 and 1, so the default -1 cannot be mistaken for one of
        // them.
        EXPECT_EQ (f.readDouble (9, -1.0), 0.5 * (double) i);
        std::array<uint8_t, 2> t {};
        EXPECT_TRUE (f.tryReadTrivial (10, t));
        EXPECT_EQ (t[1], i);
        // Record 1 gives 95 * 10 = 950. The other two have no such field and give the default 1.
        EXPECT_EQ (f.readUInt16 (95, 1), i == 1 ? 950 : 1);
        EXPECT_EQ (f.readString (12345, "missing"), "missing");
        // Field 12 was written as an enum. Field 8 holds -70000, which needs four bytes, so the
        // same call refuses it below.
        EXPECT_EQ (f.readByteOfAnyKind (12, 0), 5);
        EXPECT_EQ (errorMessageOf ([&] { f.readByteOfAnyKind (8, 0); }), "wrong property size");
        // Field 7 is a bool, so asking for a string gives the default, as with elements outside
        // records.
        EXPECT_EQ (f.readString (7, "kind"), "kind");
        EXPECT_THROW (f.find (zib::ElementPath()), zib::SerializationElementIdError);
        ++records;
    });
    EXPECT_EQ (records, 3);
    EXPECT_THROW (r->readRecordArray (1, [] (uint64_t, const auto&) {}), zib::SerializationElementTypeError);
}

TEST (SerializationReader, LowLevelValueReadsCheckTheDescriptor)
{
    // A compressed count (width 02, then 34 12), followed by a plain two-byte integer (04 00). The
    // cursor moves through these five bytes across the whole test, so the order of the calls
    // matters.
    const auto bytes = hexBytes ("02 3412 0400");
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    zib::SerializationV2Detail::PayloadCursor c (in, 0, (int64_t) bytes.size());
    // A descriptor that does not fit the call must raise before a byte is consumed; otherwise the
    // next read would not start at the width byte.
    EXPECT_EQ (errorMessageOf ([&] { c.readCount ({ 1, false, false }); }), "reading compressed as uncompressed");
    // Takes three bytes: the width 2, then 34 12 read low byte first as 0x1234.
    EXPECT_EQ (c.readCount ({ 0, true, false }), 0x1234u);
    EXPECT_EQ (errorMessageOf ([&] {
                   c.readInteger<uint16_t> ({ 2, true, false });
               }),
               "reading uncompressed as compressed");
    EXPECT_EQ (errorMessageOf ([&] { c.readInteger<uint16_t> ({ 1, false, false }); }), "wrong property size");
    // The two refused calls before this one left the position alone, so 04 00 is still next and
    // gives 4.
    EXPECT_EQ (c.readInteger<uint16_t> ({ 2, false, false }), 4);
    EXPECT_THROW (c.readLE<uint8_t>(), zib::SerializationFormatError); // nothing left in the region
}

// Step records keep one byte per field whatever kind they were stored with; pan is
// the one signed field.
TEST (SerializationReader, OneByteFieldsOfAnyKindAndSignedBytes)
{
    const auto bytes = writeStream ([] (zib::Writer& w) {
        w.writeInt8 (1, -42);
        w.writeUInt8 (2, 200);
        w.writeRecordArray (3, 2, [] (uint64_t i, zib::Writer::RecordWriter& r) {
            // The records hold -5 and -6.
            r.writeInt8 (10, (int8_t) (-5 - (int) i));
            r.writeBool (11, i == 1);
            r.writeUInt8 (12, (uint8_t) (7 + i));
            // 1000 needs two bytes, which makes this the field the one-byte read has to refuse.
            r.writeInt (13, 1000);
        });
    });
    StreamReader s (bytes);
    EXPECT_EQ (s.reader.readInt8 (1, 0), -42);
    // The stored 200 would turn into -56 as a signed byte. The type mismatch is noticed first and
    // gives the default.
    EXPECT_EQ (s.reader.readInt8 (2, 9), 9); // stored unsigned: the default
    EXPECT_EQ (s.reader.readInt8 (99, 3), 3);
    int records = 0;
    s.reader.readRecordArray (3, [&] (uint64_t i, const zib::Reader::RecordFields& f) {
        // The call returns the raw byte without its sign: -5 is stored as FB, which is 251, and
        // the cast makes it -5 again.
        EXPECT_EQ ((int8_t) f.readByteOfAnyKind (10, 0), -5 - (int) i);
        // The default 9 is neither 0 nor 1, so a field that was not found would show.
        EXPECT_EQ (f.readByteOfAnyKind (11, 9), i == 1 ? 1 : 0);
        EXPECT_EQ (f.readByteOfAnyKind (12, 0), 7 + i);
        EXPECT_EQ (f.readByteOfAnyKind (14, 33), 33);
        EXPECT_THROW (f.readByteOfAnyKind (13, 0), zib::SerializationElementTypeError);
        ++records;
    });
    EXPECT_EQ (records, 2);
}
