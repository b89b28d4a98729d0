#include "foundation/SerializationTestSupport.h"
#include "foundation/zib_TreeReader.h"
#include "support/SerializationExercise.h"

#include <gtest/gtest.h>

#include <random>

using namespace tamborix::test;
using zib::elementId;

namespace
{
// Valid streams covering every element type, nesting, lists and records.
std::vector<Bytes> validStreams()
{
    std::vector<Bytes> streams;
    streams.push_back (writeStream ([] (zib::Writer&) {}));
    streams.push_back (writeStream ([] (zib::Writer& w) {
        w.writeBool (elementId ("ai-active"), true);
        w.writeString (elementId ("name"), "Empty");
    }));
    streams.push_back (writeStream ([] (zib::Writer& w) {
        w.writeUInt8 (1, 200);
        w.writeUInt16 (2, 0x1234);
        w.writeInt (3, -100000);
        w.writeEnum (5, (uint8_t) 9);
        w.writeFloat (6, 0.25f);
        w.writeDouble (7, -2.5);
        w.writeRangeElement (8, { -3, 40 });
        w.writeTrivial (9, std::array<uint8_t, 3> { 7, 8, 9 });
        w.writeStringArray (11, { "b", "a", juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xab")) });
        {
            auto track = w.beginElement (elementId ("track-0"));
            track.writeString (elementId ("sample"), "Kicks/kick.wav");
            auto pattern = track.beginElement (elementId ("pattern"));
            pattern.writeTrivial (1, std::array<uint8_t, 9> { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
            pattern.writeStringList (2, [n = 0] (juce::String& s) mutable {
                s = "x" + juce::String (n);
                return std::tuple { true, ++n < 3 };
            });
        }
        w.writeList<juce::String, uint8_t> (12, [n = 0] (std::tuple<juce::String, uint8_t>& e) mutable {
            e = { "dev", (uint8_t) n };
            return std::tuple { true, ++n < 2 };
        });
        w.writeIndexedList<uint16_t, uint8_t, bool, bool> (14, 2, [] (uint64_t i) {
            return std::tuple { (uint16_t) i, (uint8_t) 1, true, false };
        });
        w.writeRecordArray (15, 2, [] (uint64_t i, zib::Writer::RecordWriter& r) {
            r.writeString (elementId ("name"), "pack" + juce::String (i));
            r.writeStringArray (7, { "p", "q" });
            for (uint32_t f = 20; f < 29; ++f)
                r.writeInt (f, (int) f);
        });
    }));
    return streams;
}
} // namespace

// Every truncation and every single-bit flip of valid streams is either read
// or refused with a serialization error: never a crash, a foreign exception,
// a read outside the stream (the sanitizer build checks that) or a hang.
TEST (SerializationDamage, TruncationsAndBitFlipsRaiseOnlySerializationErrors)
{
    for (const auto& stream : validStreams())
    {
        SCOPED_TRACE (stream.size());
        EXPECT_NO_THROW (exerciseSerializationReaders (stream.data(), stream.size()));

        for (size_t length = 0; length < stream.size(); ++length)
        {
            EXPECT_NO_THROW (exerciseSerializationReaders (stream.data(), length)) << "truncated to " << length;
            // The root claims more than is there: refused when opened.
            const Bytes cut (stream.begin(), stream.begin() + (long) length);
            juce::MemoryInputStream in (cut.data(), cut.size(), false);
            EXPECT_THROW (zib::Reader r (in), zib::SerializationFormatError) << "truncated to " << length;
            juce::MemoryInputStream in2 (cut.data(), cut.size(), false);
            EXPECT_THROW (zib::TreeReader t (in2), zib::SerializationFormatError) << "truncated to " << length;
        }

        for (size_t bit = 0; bit < stream.size() * 8; ++bit)
        {
            auto damaged = stream;
            damaged[bit / 8] ^= (uint8_t) (1u << (bit % 8));
            EXPECT_NO_THROW (exerciseSerializationReaders (damaged.data(), damaged.size())) << "bit " << bit;
            if (bit / 8 < 18)
            {
                // Any flip in the magic or root header (id, type, length, check byte) is refused.
                juce::MemoryInputStream in (damaged.data(), damaged.size(), false);
                EXPECT_THROW (zib::Reader r (in), zib::SerializationFormatError) << "bit " << bit;
            }
        }
    }
}

TEST (SerializationDamage, RandomByteDamageWithAFixedSeed)
{
    std::mt19937 rng (20261216);
    const auto streams = validStreams();
    for (int round = 0; round < 3000; ++round)
    {
        auto damaged = streams[(size_t) round % streams.size()];
        const int hits = 1 + (int) (rng() % 4);
        for (int h = 0; h < hits; ++h)
            damaged[rng() % damaged.size()] = (uint8_t) rng();
        EXPECT_NO_THROW (exerciseSerializationReaders (damaged.data(), damaged.size())) << "round " << round;
    }
}

TEST (SerializationDamage, HostileLengthsAreRefusedBeforeAllocating)
{
    // A string claiming 2^62 bytes, a list claiming 2^63 - 1, a nested element
    // claiming more than its region: each refused as damage.
    auto stringBomb = writeStream ([] (zib::Writer& w) { w.writeString (1, "abc"); });
    stringBomb[18 + 10] = 8; // count width 8 ...
    stringBomb.insert (stringBomb.begin() + 18 + 11, { 0, 0, 0, 0, 0, 0, 0 });
    stringBomb[18 + 11 + 7] = 0x40; // ... and a count of 2^62
    {
        StreamReader r (stringBomb);
        EXPECT_THROW (r->readString (1, {}), zib::SerializationError);
    }

    auto listBomb = writeStream ([] (zib::Writer& w) {
        w.writeStringList (1, [] (juce::String& s) {
            s = "x";
            return std::tuple { true, false };
        });
    });
    std::memset (listBomb.data() + 18 + 5, 0xFF, 7);
    listBomb[18 + 12] = 0x7F;
    EXPECT_THROW (StreamReader r (listBomb), zib::SerializationFormatError);

    // An input stream of unknown length: lengths cannot be checked up front, so
    // reads proceed in bounded steps and stop at the stream's real end.
    struct UnknownLength final : juce::InputStream
    {
        explicit UnknownLength (const Bytes& b) : inner (b.data(), b.size(), false) {}
        juce::int64 getTotalLength() override { return -1; }
        bool isExhausted() override { return inner.isExhausted(); }
        int read (void* d, int n) override { return inner.read (d, n); }
        juce::int64 getPosition() override { return inner.getPosition(); }
        bool setPosition (juce::int64 p) override { return inner.setPosition (p); }
        juce::MemoryInputStream inner;
    };
    auto rootBomb = writeStream ([] (zib::Writer& w) { w.writeString (1, "abc"); });
    const uint64_t huge = 1ull << 61;
    std::memcpy (rootBomb.data() + 9, &huge, 8);
    rootBomb[17] = zib::SerializationV2Detail::checkByte (rootBomb.data() + 4);
    UnknownLength in (rootBomb);
    EXPECT_THROW (zib::TreeReader tree (in), zib::SerializationFormatError);
    UnknownLength in2 (rootBomb);
    zib::Reader reader (in2, zib::Reader::Indexing::unindexed);
    EXPECT_EQ (reader.readString (1), "abc");
    EXPECT_THROW (reader.readString (2, {}), zib::SerializationFormatError);
}
