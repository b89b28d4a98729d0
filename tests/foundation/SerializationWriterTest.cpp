/*
 * Pins the stored format by comparing the writer's output with exact hex, so a changed byte fails
 * even if reader and writer still agree with each other. singleElement cuts off the 18-byte root
 * header to leave the element under test. The middle tests follow how nested elements are closed,
 * merged and measured. The last ones make the output stream fail at chosen points and check that
 * the error reaches the caller and that an existing file survives.
 */
#include "foundation/SerializationTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tamborix::test;
using zib::elementId;

namespace
{
// Element bytes of the root payload (after the 18-byte root header).
Bytes payloadOf (const Bytes& stream) { return Bytes (stream.begin() + 18, stream.end()); }

// One value element of a stream whose root holds only it.
Bytes singleElement (const std::function<void (zib::Writer&)>& fill) { return payloadOf (writeStream (fill)); }
} // namespace

// Stored files find their elements by these numbers, so a changed result here means existing data
// would no longer be found.
TEST (SerializationIds, AreFnv1aOfTheNamesAsListedInTheFileFormats)
{
    // Checked while compiling, which also proves that the function can be used in constant
    // expressions.
    static_assert (elementId ("name") == 0x8D39BDE6u);
    struct Case
    {
        const char* name;
        uint32_t id;
    };
    // Names and ids as the stored formats list them.
    const Case cases[] = {
        { "name", 0x8D39BDE6 },
        { "ai-active", 0x158B5600 },
        { "lockSteps", 0xF91D85E9 },
        { "lockDensity", 0x06004226 },
        { "lockPitch", 0x15E06E80 },
        { "lockVolume", 0xC1C42804 },
        { "lockPan", 0x7BC69121 },
        { "scaleRoot", 0x29944119 },
        { "pitchScaleId", 0x4AF0C580 },
        { "fixedValueStepsActive", 0x13EFCD6F },
        { "fixedValueDensityActive", 0x16A3E984 },
        { "fixedValuePitchActive", 0x4F921256 },
        { "fixedValueVolumeActive", 0x139244B2 },
        { "fixedValuePanActive", 0xA039D4DF },
        { "fixedValueSteps", 0x00121325 },
        { "fixedValueDensity", 0x9C2D8882 },
        { "fixedValuePitch", 0x9E476814 },
        { "fixedValueVolume", 0xD58EEE98 },
        { "fixedValuePan", 0x88899395 },
        { "fixedPitchRangeActive", 0x7FF1E614 },
        { "fixedPitchRange", 0xD75C6752 },
        { "input-channel", 0xA7456C25 },
        { "output-track", 0x2AF7578A },
        { "performanceOctaves", 0xEF52C88A },
        { "midiImportNotes", 0x27D614F6 },
        { "standaloneFileVersion", 0xFD7EC41C },
        { "audio-device", 0x54CBB636 },
        { "MIDI-Inputs", 0x0BD12A5E },
        { "midiManager", 0xEF98A0FB },
        { "stateVersion", 0x76D28A1A },
        { "midiMappings", 0xD5130583 },
        { "presets", 0x35713697 },
        { "path", 0x84874D36 },
        { "user", 0x60785EF2 },
        { "favorites", 0xFFC79A1A },
        { "directories", 0x7F74529C },
        { "midi", 0x667ABD64 },
    };
    // Goes through the hash function with run-time strings, and the failing name is printed
    // because the numbers alone say little.
    for (const auto& c : cases)
        EXPECT_EQ (zib::fnv1a32 (c.name), c.id) << c.name;

    using namespace zib::literals;
    static_assert ("ai-active"_id == 0x158B5600u);
}

TEST (SerializationWriter, WritesTheWorkedExampleByteForByte)
{
    const auto bytes = writeStream ([] (zib::Writer& w) {
        w.writeBool (elementId ("ai-active"), true);
        w.writeString (elementId ("name"), "Empty");
    });
    // The bool element takes 8 bytes and the string element 4 + 1 + 4 + 1 + 7 = 17. Their sum, 25,
    // is the 19 in the length field, and with the 18-byte header the stream has 43 bytes.
    EXPECT_EQ (bytes,
               hexBytes ("62777374"
                         "00000000"
                         "00"
                         "1900000000000000"
                         "25"
                         "00568B15"
                         "10"
                         "01"
                         "00"
                         "01"
                         "E6BD398D"
                         "11"
                         "07000000"
                         "10"
                         "0105456D707479"));
    EXPECT_EQ (bytes.size(), 43u);
}

TEST (SerializationWriter, EmptyRootIsEighteenBytes)
{
    // Even without content the header is complete: magic, id, type, a length of zero and a check
    // byte.
    EXPECT_EQ (writeStream ([] (zib::Writer&) {}), hexBytes ("62777374 00000000 00 0000000000000000 2F"));
}

TEST (SerializationWriter, IntegersTakeTheNarrowestWidth)
{
    struct Case
    {
        // Printed when a case fails, since the compared bytes do not say which call produced them.
        const char* what;
        std::function<void (zib::Writer&)> write;
        const char* bytes;
    };
    // Small values are stored as id, 10, a one-byte size, the value type and the value. Others use
    // 11 and a four-byte size. The integer cases sit on both sides of each width limit: -128 fits
    // one byte, while -129 takes two and is stored as 7F FF.
    const Case cases[] = {
        { "u16 255", [] (auto& w) { w.writeUInt16 (1, 0x00FF); }, "01000000 10 01 02 FF" },
        { "u16 256", [] (auto& w) { w.writeUInt16 (1, 0x0100); }, "01000000 10 02 02 0001" },
        { "u8", [] (auto& w) { w.writeUInt8 (1, 200); }, "01000000 10 01 02 C8" },
        { "i8 -1", [] (auto& w) { w.writeInt8 (1, -1); }, "01000000 10 01 01 FF" },
        { "i32 -128", [] (auto& w) { w.writeInt (1, -128); }, "01000000 10 01 01 80" },
        { "i32 127", [] (auto& w) { w.writeInt (1, 127); }, "01000000 10 01 01 7F" },
        { "i32 -129", [] (auto& w) { w.writeInt (1, -129); }, "01000000 10 02 01 7FFF" },
        { "i32 32767", [] (auto& w) { w.writeInt (1, 32767); }, "01000000 10 02 01 FF7F" },
        { "i32 32768", [] (auto& w) { w.writeInt (1, 32768); }, "01000000 10 04 01 00800000" },
        { "i32 -32769", [] (auto& w) { w.writeInt (1, -32769); }, "01000000 10 04 01 FF7FFFFF" },
        { "enum", [] (auto& w) { w.writeEnum (1, (uint8_t) 7); }, "01000000 10 01 04 07" },
        { "bool false", [] (auto& w) { w.writeBool (1, false); }, "01000000 10 01 00 00" },
        { "float", [] (auto& w) { w.writeFloat (1, 1.0f); }, "01000000 11 04000000 03 0000803F" },
        { "double", [] (auto& w) { w.writeDouble (1, 1.0); }, "01000000 11 08000000 03 000000000000F03F" },
        { "range",
          [] (auto& w) {
              // Start and end are each stored in four bytes without narrowing: 2 as 02000000, and
              // 300 (0x12C) as 2C010000.
              w.writeRangeElement (1, { 2, 300 });
          },
          "01000000 11 08000000 80 02000000 2C010000" },
        { "trivial 3",
          [] (auto& w) {
              w.writeTrivial (1, std::array<uint8_t, 3> { 1, 2, 3 });
          },
          "01000000 11 03000000 13 010203" },
        { "empty string", [] (auto& w) { w.writeString (1, juce::String()); }, "01000000 11 02000000 10 0100" },
        { "utf8 string", [] (auto& w) { w.writeString (1, juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))); },
          "01000000 11 04000000 10 0102C3A9" },
        { "string array",
          [] (auto& w) {
              // The count comes first as width 01 and value 02, then each string with its own
              // width and length. That is 2 + 3 + 2 = 7 bytes, and the empty string still takes
              // two of them.
              w.writeStringArray (1, { "a", "" });
          },
          "01000000 11 07000000 12 0102 010161 0100" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (singleElement (c.write), hexBytes (c.bytes)) << c.what;
}

TEST (SerializationWriter, CompressedCountsWidenWithTheCount)
{
    // 300 no longer fits one byte, so the count becomes width 02 and 2C 01. The size field holds 3
    // + 300 = 303, which is 2F 01 low byte first.
    const auto string300 = singleElement ([] (auto& w) { w.writeString (1, juce::String::repeatedString ("x", 300)); });
    ASSERT_EQ (string300.size(), 10u + 3u + 300u);
    EXPECT_EQ (Bytes (string300.begin(), string300.begin() + 13), hexBytes ("01000000 11 2F010000 10 02 2C01"));

    const auto string70000 =
        singleElement ([] (auto& w) { w.writeString (1, juce::String::repeatedString ("x", 70000)); });
    // Skips the 10 bytes in front of the payload. 70000 is 0x11170 and would fit three bytes, but
    // the next width after two is four.
    EXPECT_EQ (Bytes (string70000.begin() + 10, string70000.begin() + 15), hexBytes ("04 70110100"));
}

TEST (SerializationWriter, NestedElementsArePatchedAndReopenedWhenNothingCameBetween)
{
    // E holding a value, ended, then begun again: one element E holding both.
    const auto merged = singleElement ([] (zib::Writer& w) {
        {
            auto e = w.beginElement (5);
            e.writeUInt8 (1, 1);
        }
        {
            // The same id begun again with nothing written in between continues the first element,
            // so no second header appears.
            auto e = w.beginElement (5);
            e.writeUInt8 (2, 2);
        }
    });
    // Despite its name, this variable holds the check byte, computed from id 5, type 0 and a
    // payload length of 16.
    const auto length = zib::SerializationV2Detail::checkByte (5, 0, 16);
    // The length is 0x10 because the merged element holds two values of 8 bytes. It must cover
    // both, so it has to be corrected after the second value.
    Bytes expected = hexBytes ("05000000 00 1000000000000000");
    expected.push_back (length);
    const auto values = hexBytes ("01000000 10 01 02 01 02000000 10 01 02 02");
    expected.insert (expected.end(), values.begin(), values.end());
    EXPECT_EQ (merged, expected);

    // A value between the two begins gives two elements of the same id.
    const auto separate = singleElement ([] (zib::Writer& w) {
        // The temporary child ends at the semicolon, so it is already closed when the bool is
        // written.
        w.beginElement (5).writeUInt8 (1, 1);
        w.writeBool (9, true);
        w.beginElement (5).writeUInt8 (2, 2);
    });
    // Two headers of 14 and three values of 8 bytes: 14 + 8 + 8 + 14 + 8 = 52. Merged, it would be
    // 14 bytes less.
    EXPECT_EQ (separate.size(), 14u + 8 + 8 + 14 + 8);

    // Re-opening reaches down the chain: A{B{x}} then A{B{y}} is A{B{x y}}.
    const auto chain = writeStream ([] (zib::Writer& w) {
        {
            auto a = w.beginElement (1);
            auto b = a.beginElement (2);
            b.writeUInt8 (10, 1);
        }
        {
            // Both levels are closed by now. Opening the outer one again must still leave the
            // inner one open to continuation.
            auto a = w.beginElement (1);
            auto b = a.beginElement (2);
            b.writeUInt8 (11, 2);
        }
    });
    // One header per level: 18 + 14 + 14 + 8 + 8 = 62. Anything larger would mean that a level was
    // written twice.
    EXPECT_EQ (chain.size(), 18u + 14 + 14 + 8 + 8);
    StreamReader r (chain);
    auto b = r->getChildAtPath ({ 1, 2 });
    EXPECT_EQ (b.readUInt8 (10), 1);
    EXPECT_EQ (b.readUInt8 (11), 2);
}

TEST (SerializationWriter, ListsAndRecordArrays)
{
    // A list stores its byte length and no entry count, so an empty one is just the header with a
    // length of zero.
    EXPECT_EQ (singleElement ([] (zib::Writer& w) {
                   w.writeStringList (3, [] (juce::String&) { return std::tuple { false, false }; });
               }),
               hexBytes ("03000000 20 0000000000000000"));

    EXPECT_EQ (singleElement ([] (zib::Writer& w) {
                   // One entry of a width byte, a length byte and two characters, which gives the
                   // length 4.
                   w.writeStringList (3, [] (juce::String& s) {
                       s = "ab";
                       return std::tuple { true, false };
                   });
               }),
               hexBytes ("03000000 20 0400000000000000 01 02 6162"));

    EXPECT_EQ (
        singleElement ([] (zib::Writer& w) {
            // The first entry takes 3 + 1 + 2 + 1 = 7 bytes and the second, with its empty string,
            // 2 + 1 + 2 + 1 = 6, together 13 (0D). Inside lists the integers keep their full width
            // and carry no type byte.
            w.writeIndexedList<juce::String, uint8_t, uint16_t, bool> (3, 2, [] (uint64_t i) {
                return std::tuple { juce::String (i == 0 ? "x" : ""), (uint8_t) (i + 1), (uint16_t) 0x0102, i == 1 };
            });
        }),
        hexBytes ("03000000 20 0D00000000000000 0101 78 01 0201 00   0100 02 0201 01"));

    EXPECT_EQ (singleElement ([] (zib::Writer& w) { w.writeRecordArray (4, 0, [] (uint64_t, auto&) {}); }),
               hexBytes ("04000000 18 0000000000000000"));

    EXPECT_EQ (singleElement ([] (zib::Writer& w) {
                   // Each field is id, four-byte size, type and payload: 4 + 4 + 1 + 3 = 12 and 4
                   // + 4 + 1 + 5 = 14. The record length is therefore 26 (1A), and the array
                   // length adds the record's own 8 length bytes, giving 34 (22).
                   w.writeRecordArray (4, 1, [] (uint64_t, zib::Writer::RecordWriter& r) {
                       r.writeString (7, "a");
                       r.writeStringArray (8, { "b" });
                   });
               }),
               hexBytes ("04000000 18 2200000000000000 1A00000000000000"
                         "07000000 03000000 10 010161"
                         "08000000 05000000 12 0101 010162"));
}

TEST (SerializationWriter, PathWritesAndEmptyPaths)
{
    const auto bytes = writeStream ([] (zib::Writer& w) {
        // Each call opens and closes the elements on its path. The second call has the same parent
        // and comes directly after, so it continues element 1.
        w.writeStringAtPath ({ 1, 2 }, "v");
        w.writeBoolAtPath ({ 1, 3 }, true);
        w.writeBoolAtPath (4, false);
        // An empty path has to be refused before output begins. The exact size checked at the end
        // would show any stray bytes.
        EXPECT_THROW (w.writeStringAtPath (zib::ElementPath(), "x"), zib::SerializationElementIdError);
        EXPECT_THROW (w.createChild (zib::ElementPath()), zib::SerializationElementIdError);
    });
    StreamReader r (bytes);
    auto one = r->getChild (1);
    EXPECT_EQ (one.readString (2), "v");
    EXPECT_TRUE (one.readBool (3));
    EXPECT_FALSE (r->readBool (4, true));
    // Root header 18, one shared parent header 14, the string 13 and two bools of 8 each, 61 in
    // total.
    EXPECT_EQ (bytes.size(), 18u + 14 + 13 + 8 + 8);
}

TEST (SerializationWriter, OverflowingTheClosedElementListIsASerializationError)
{
    juce::MemoryOutputStream out;
    auto root = zib::Writer::startStream (out);
    // 17 nested elements ending in a row under the root.
    std::function<void (zib::Writer&, int)> nest = [&] (zib::Writer& w, int depth) {
        // Different ids at each depth make a single chain. It then closes from the inside out with
        // nothing written in between.
        auto child = w.beginElement ((uint32_t) depth);
        if (depth < 17)
            nest (child, depth + 1);
        // Ended by hand so that the error comes out of this call and not during destruction.
        child.endElement();
    };
    EXPECT_THROW (nest (root, 1), zib::SerializationError);
    // The root has to remember the failure, because its own end would otherwise complete a header
    // over broken content.
    EXPECT_TRUE (root.hasFailed());
    EXPECT_THROW (root.endElement(), zib::SerializationError);

    // 16 are fine.
    juce::MemoryOutputStream out2;
    auto root2 = zib::Writer::startStream (out2);
    std::function<void (zib::Writer&, int)> nest16 = [&] (zib::Writer& w, int depth) {
        // These children are left to their destructors, which must cope with a chain of exactly
        // 16.
        auto child = w.beginElement ((uint32_t) depth);
        if (depth < 16)
            nest16 (child, depth + 1);
    };
    nest16 (root2, 1);
    EXPECT_NO_THROW (root2.endElement());
}

namespace
{
// An output stream that refuses every write after a given number of bytes.
class FailingStream final : public juce::OutputStream
{
public:
    // The limit is a position in the output, counted in bytes from its start.
    explicit FailingStream (size_t limitBytes) : limit (limitBytes) {}
    void flush() override {}
    bool setPosition (juce::int64 p) override { return inner.setPosition (p); }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool write (const void* d, size_t n) override
    {
        // Refuses a write as a whole if it would cross the limit, so no part of it lands. Since
        // the check uses the position, going back to fill in an earlier header still works after
        // the end has been reached.
        if ((size_t) inner.getPosition() + n > limit)
            return false;
        return inner.write (d, n);
    }
    size_t limit;
    juce::MemoryOutputStream inner;
};
} // namespace

TEST (SerializationWriter, AFailedWriteIsReportedAndNeverLooksFinished)
{
    // Mixes plain values, a nested element, a list and a record array, so that limits fall into
    // the different places where the writer goes back to fill in a length.
    auto save = [] (juce::OutputStream& out) {
        auto root = zib::Writer::startStream (out);
        root.writeString (1, "hello");
        {
            auto child = root.beginElement (2);
            child.writeInt (3, 100000);
            child.writeStringList (4, [n = 0] (juce::String& s) mutable {
                s = "entry";
                return std::tuple { true, ++n < 3 };
            });
        }
        root.writeRecordArray (5, 2, [] (uint64_t, auto& r) { r.writeString (6, "x"); });
        // Ends the root explicitly, so that a failure is thrown to the caller.
        root.endElement();
    };

    // An unrestricted run gives the exact size, which keeps the loop correct if the content of
    // save changes.
    juce::MemoryOutputStream full;
    save (full);
    const auto size = full.getDataSize();

    // Tries each size too small by one byte or more, from failing on the very first bytes to
    // missing just the last one.
    for (size_t limit = 0; limit < size; ++limit)
    {
        FailingStream out (limit);
        EXPECT_THROW (save (out), zib::SerializationStreamError) << "limit " << limit;
    }
    // The limit is inclusive: a write that ends exactly on it succeeds, so this shows that the
    // loop above fails for lack of room alone.
    FailingStream out (size);
    EXPECT_NO_THROW (save (out));
}

TEST (SerializationWriter, AChildEndedByItsDestructorAfterAFailureStillFailsTheRoot)
{
    // Root and child headers need 18 + 14 = 32 bytes, which leaves 8 and no room for the
    // 100-character string.
    FailingStream out (40);
    auto root = zib::Writer::startStream (out);
    try
    {
        // While the exception travels to the handler, this child's destructor runs and ends it on
        // a stream that has already failed. It must not throw then, since that would terminate the
        // program.
        auto child = root.beginElement (2);
        child.writeString (3, juce::String::repeatedString ("y", 100));
    }
    catch (const zib::SerializationStreamError&)
    {
    }
    // The exception was swallowed above, so the root's own record of the failure is all that is
    // left to stop it from looking complete.
    EXPECT_TRUE (root.hasFailed());
    EXPECT_THROW (root.endElement(), zib::SerializationStreamError);
}

TEST (SerializationWriter, AFileThatCannotBeWrittenIsAnError)
{
    // On Linux, writes to this device fail as if the disk were full. Other systems lack it, so the
    // test is skipped there.
    const juce::File full ("/dev/full");
    if (! full.exists())
    {
        GTEST_SKIP() << "no /dev/full here";
    }
    juce::FileOutputStream out (full);
    ASSERT_FALSE (out.failedToOpen());
    auto root = zib::Writer::startStream (out);
    root.writeString (1, "fits in the stream's buffer, fails when flushed");
    // The text is short enough to wait in the stream's buffer, so its write reports no problem.
    // Ending the root has to flush and check the result, or the loss would go unnoticed.
    EXPECT_THROW (root.endElement(), zib::SerializationStreamError);
}

TEST (SerializationWriter, StreamFilesReplaceTheOldFileOnlyWhenComplete)
{
    TempDir dir;
    const auto file = dir / "index.bwx";
    ASSERT_TRUE (zib::writeStreamToFile (file, [] (zib::Writer& w) { w.writeString (1, "first"); }).wasOk());
    {
        // The block closes the input stream before the file is replaced further down.
        juce::FileInputStream in (file);
        zib::Reader r (in);
        EXPECT_EQ (r.readString (1), "first");
    }
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    // A save that fails half-way leaves the old file as it was, and no temporary behind.
    const auto failed = zib::writeStreamToFile (file, [] (zib::Writer& w) {
        w.writeString (1, "second");
        // Raises after "second" has been written, so the save is stopped with part of its output
        // already made.
        w.createChild (zib::ElementPath()); // raises
    });
    // The exception is turned into a failed result that keeps its message, so callers have one way
    // to check for errors.
    EXPECT_TRUE (failed.failed());
    EXPECT_TRUE (failed.getErrorMessage().contains ("wrong element id"));
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    // Compares the raw bytes, which would also reveal a file that was cut short or partly
    // overwritten.
    EXPECT_EQ (before, after);
    // The index file is the one file expected here; a second would be a leftover of the failed
    // save.
    EXPECT_EQ (dir.dir.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    // A folder that cannot be written is reported, not thrown.
    EXPECT_TRUE (zib::writeStreamToFile (juce::File ("/proc/no-such-dir/x.bwx"), [] (zib::Writer&) {}).failed());
}
