// Element stream speed on a tree the size of a full instance state: eight
// tracks of 32 nine-field steps with their settings, dice and effect XML, the
// master chain, and 24 snapshots of the whole kit. Prints MB/s for writing,
// reading and the tree reader's rewrite, and the time per lookup (hit, miss,
// and a miss in an unindexed region of 10,000 list entries).

#include "foundation/zib_Reader.h"
#include "foundation/zib_TreeReader.h"
#include "foundation/zib_Writer.h"

#include <benchmark/benchmark.h>

namespace
{
using zib::elementId;

// The ids are computed at compile time. The index is the track number, and the same eight ids are
// used under the root and inside each snapshot, so writer and reader find each other through this
// one table.
constexpr std::array<uint32_t, 8> trackIds {
    elementId ("track-0"), elementId ("track-1"), elementId ("track-2"), elementId ("track-3"),
    elementId ("track-4"), elementId ("track-5"), elementId ("track-6"), elementId ("track-7"),
};
// The position matters: writeSteps picks the value type by index, a bool for 0 and 6, a signed
// byte for 5 and an unsigned byte for the rest. Reordering the names would store fields under the
// wrong type.
constexpr std::array<uint32_t, 9> stepFieldIds {
    elementId ("active"), elementId ("density"), elementId ("pitch"),     elementId ("flam"),    elementId ("volume"),
    elementId ("pan"),    elementId ("lock"),    elementId ("joinStart"), elementId ("joinEnd"),
};

// The track number shifts the parameter values, so each track gets its own text: for track 9 the
// last parameter is 0.125 * (11 + 9) = 2.5.
juce::String effectXml (int track)
{
    juce::XmlElement chain ("Effects");
    for (int slot = 0; slot < 2; ++slot)
    {
        // The chain owns the new child, so the raw pointer is not deleted here.
        auto* e = chain.createNewChildElement ("Effect");
        e->setAttribute ("type", slot == 0 ? "REVERB" : "DELAY");
        e->setAttribute ("slot", slot);
        e->setAttribute ("bypass", 0);
        for (int p = 0; p < 12; ++p)
            e->setAttribute ("parameter" + juce::String (p), 0.125 * (p + track));
    }
    return chain.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Made once: the benchmarks measure the stream, not XML or string building.
const std::vector<juce::String>& effectXmls()
{
    // 40 entries cover the highest index in use, track 7 in snapshot 23, which is 7 + 23 = 30. The
    // lookup in writeTrack is unchecked, so more tracks or snapshots may need a longer list here
    // and in samplePaths.
    static const auto xmls = [] {
        std::vector<juce::String> v;
        for (int i = 0; i < 40; ++i)
            v.push_back (effectXml (i));
        return v;
    }();
    return xmls;
}

const std::vector<juce::String>& samplePaths()
{
    static const auto paths = [] {
        std::vector<juce::String> v;
        for (int i = 0; i < 40; ++i)
            v.push_back ("Factory Samples/Kicks/Kick " + juce::String (i) + ".wav");
        return v;
    }();
    return paths;
}

// Each pair is a lock flag and its fixed value. writeTrack writes the first id as a bool and the
// second as a byte.
constexpr std::array<std::pair<uint32_t, uint32_t>, 5> diceIds {
    std::pair { elementId ("lockSteps"), elementId ("fixedValueSteps") },
    std::pair { elementId ("lockDensity"), elementId ("fixedValueDensity") },
    std::pair { elementId ("lockPitch"), elementId ("fixedValuePitch") },
    std::pair { elementId ("lockVolume"), elementId ("fixedValueVolume") },
    std::pair { elementId ("lockPan"), elementId ("fixedValuePan") },
};

// Field values derive from one byte, v = i * 7 + seed, so the steps differ without a random
// source. With seed 2, step 3 gives v = 23: active, density 3, pan 23 % 20 - 10 = -7. The largest
// seed in use is 30, and 31 * 7 + 30 = 247 still fits the byte.
void writeSteps (zib::Writer& w, int seed)
{
    w.writeRecordArray (elementId ("steps"), 32, [seed] (uint64_t i, zib::Writer::RecordWriter& r) {
        const auto v = (uint8_t) (i * 7 + (uint64_t) seed);
        r.writeBool (stepFieldIds[0], (v & 1) != 0);
        r.writeUInt8 (stepFieldIds[1], v % 4);
        r.writeUInt8 (stepFieldIds[2], 60);
        r.writeUInt8 (stepFieldIds[3], 0);
        r.writeUInt8 (stepFieldIds[4], 100);
        // The remainder is 0 to 19, so the pan stays within -10 to 9 and needs the signed type.
        r.writeInt8 (stepFieldIds[5], (int8_t) (v % 20 - 10));
        r.writeBool (stepFieldIds[6], false);
        r.writeUInt8 (stepFieldIds[7], (uint8_t) i);
        r.writeUInt8 (stepFieldIds[8], (uint8_t) i);
    });
}

// The index selects the sample path and the effect XML and seeds the steps, so it must stay within
// 0 to 39. It is not always a track number: snapshots pass track plus snapshot number. They also
// pass full as false, which leaves out the icon, range, dice and similar settings.
void writeTrack (zib::Writer& w, int index, bool full)
{
    w.writeString (elementId ("sample"), samplePaths()[(size_t) index]);
    w.writeBool (elementId ("mute"), false);
    w.writeBool (elementId ("solo"), false);
    w.writeEnum (elementId ("quantization"), (uint8_t) 7);
    w.writeDouble (elementId ("shuffle"), 0.1);
    w.writeFloat (elementId ("volume"), 0.9f);
    w.writeInt8 (elementId ("pan"), 0);
    w.writeInt (elementId ("delay"), 120);
    w.writeInt (elementId ("transpose"), -3);
    w.writeFloat (elementId ("filterFrequency"), 1500.0f);
    w.writeString (elementId ("Effects"), effectXmls()[(size_t) index]);
    if (full)
    {
        w.writeString (elementId ("iconName"), "kick");
        w.writeUInt8 (elementId ("colour"), (uint8_t) (index + 2));
        w.writeDouble (elementId ("start-position"), 0.0);
        w.writeDouble (elementId ("end-position"), 1.0);
        w.writeUInt8 (elementId ("start"), 0);
        w.writeUInt8 (elementId ("end"), 31);
        // The id is given as a number, not hashed from a name. readTrack repeats the same number
        // and the same array type, so the two places must change together.
        w.writeTrivial (0xF6A14F22u, std::array<uint8_t, 16> { 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3 });
    }
    {
        // The child writer lives only in this scope, so the pattern is finished before the parent
        // goes on to write the dice.
        auto pattern = w.beginElement (elementId ("pattern"));
        writeSteps (pattern, index);
    }
    if (full)
    {
        auto dice = w.beginElement (elementId ("dice"));
        for (const auto& [lock, fixedValue] : diceIds)
        {
            dice.writeBool (lock, false);
            dice.writeUInt8 (fixedValue, 3);
        }
        dice.writeRangeElement (elementId ("fixedPitchRange"), { 48, 72 });
    }
}

// Builds the input of the read, rewrite and lookup benchmarks: 8 full tracks, then 24 snapshots of
// 8 reduced tracks, 200 tracks in all.
juce::MemoryBlock writeState()
{
    juce::MemoryOutputStream out;
    auto root = zib::Writer::startStream (out);
    for (int t = 0; t < 8; ++t)
    {
        auto track = root.beginElement (trackIds[(size_t) t]);
        writeTrack (track, t, true);
    }
    root.writeString (elementId ("MasterEffects"), effectXml (9));
    root.writeFloat (elementId ("master-Volume"), 0.9f);
    root.writeUInt8 (elementId ("stateVersion"), 3);
    {
        auto snapshots = root.beginElement (elementId ("snapshots"));
        for (int s = 0; s < 24; ++s)
        {
            // Snapshot ids run from 1 to 24. BM_ReadFullState takes them from the stream and does
            // not rebuild them.
            auto snapshot = snapshots.beginElement ((uint32_t) s + 1);
            for (int t = 0; t < 8; ++t)
            {
                auto track = snapshot.beginElement (trackIds[(size_t) t]);
                writeTrack (track, t + s, false);
            }
        }
    }
    // The root is still in scope when the bytes are copied out, so it has to be ended by hand
    // first.
    root.endElement();
    return out.getMemoryBlock();
}

// Built on the first call and then shared unchanged. The benchmarks here name their parameter s,
// because a parameter named state would hide this function.
const juce::MemoryBlock& state()
{
    static const auto block = writeState();
    return block;
}

// Reads a selection of the fields in the order writeTrack wrote them. Each result goes to
// DoNotOptimize, or the compiler could drop reads whose values are not used. Snapshot tracks lack
// the array of 16 bytes, so there that read is a lookup that misses.
void readTrack (zib::Reader& track, benchmark::State&)
{
    benchmark::DoNotOptimize (track.readString (elementId ("sample"), {}));
    benchmark::DoNotOptimize (track.readBool (elementId ("mute"), false));
    benchmark::DoNotOptimize (track.readEnumValue (elementId ("quantization"), 7));
    benchmark::DoNotOptimize (track.readDouble (elementId ("shuffle"), 0.0));
    benchmark::DoNotOptimize (track.readFloat (elementId ("volume"), 0.9f));
    benchmark::DoNotOptimize (track.readInt (elementId ("delay"), 0));
    benchmark::DoNotOptimize (track.readString (elementId ("Effects"), {}));
    std::array<uint8_t, 16> divisions {};
    benchmark::DoNotOptimize (track.tryReadTrivial (0xF6A14F22u, divisions));
    auto pattern = track.getChild (elementId ("pattern"));
    // One call reads bool, signed and unsigned fields alike. With 32 steps of 9 fields in 200
    // tracks, a pass of BM_ReadFullState makes 57,600 of these field reads.
    pattern.readRecordArray (elementId ("steps"), [] (uint64_t, const zib::Reader::RecordFields& f) {
        for (auto id : stepFieldIds)
            benchmark::DoNotOptimize (f.readByteOfAnyKind (id, 0));
    });
}

void BM_WriteFullState (benchmark::State& s)
{
    // Calling state() here also builds the cached XML and paths before timing starts, and its size
    // lets the stream reserve enough memory up front. The loop then measures writing, not buffer
    // growth.
    juce::MemoryOutputStream out (state().getSize() + 1024);
    for (auto _ : s)
    {
        out.reset();
        auto root = zib::Writer::startStream (out);
        for (int t = 0; t < 8; ++t)
        {
            auto track = root.beginElement (trackIds[(size_t) t]);
            writeTrack (track, t, true);
        }
        {
            auto snapshots = root.beginElement (elementId ("snapshots"));
            for (int sn = 0; sn < 24; ++sn)
            {
                auto snapshot = snapshots.beginElement ((uint32_t) sn + 1);
                for (int t = 0; t < 8; ++t)
                {
                    auto track = snapshot.beginElement (trackIds[(size_t) t]);
                    writeTrack (track, t + sn, false);
                }
            }
        }
        root.endElement();
        benchmark::DoNotOptimize (out.getData());
    }
    // The loop leaves out the master effects, master volume and state version, so the rate is
    // based on the bytes really written and not on the size of state().
    s.SetBytesProcessed ((int64_t) s.iterations() * (int64_t) out.getDataSize());
    s.counters["stateBytes"] = (double) out.getDataSize();
}
BENCHMARK (BM_WriteFullState)->Unit (benchmark::kMicrosecond);

void BM_ReadFullState (benchmark::State& s)
{
    const auto& block = state();
    for (auto _ : s)
    {
        // The stream refers to the block without copying it. Stream and reader are made anew in
        // each pass, so whatever the reader learns about the layout is paid for every time.
        juce::MemoryInputStream in (block, false);
        zib::Reader root (in);
        for (auto id : trackIds)
        {
            auto track = root.getChild (id);
            readTrack (track, s);
        }
        auto snapshots = root.getChild (elementId ("snapshots"));
        snapshots.forEachElement ([&] (const zib::Reader::ElementInfo& e) {
            auto snapshot = snapshots.getChild (e.id);
            for (auto id : trackIds)
            {
                auto track = snapshot.getChild (id);
                readTrack (track, s);
            }
        });
    }
    s.SetBytesProcessed ((int64_t) s.iterations() * (int64_t) block.getSize());
}
BENCHMARK (BM_ReadFullState)->Unit (benchmark::kMicrosecond);

void BM_TreeReaderRewrite (benchmark::State& s)
{
    const auto& block = state();
    juce::MemoryOutputStream out (block.getSize() + 1024);
    for (auto _ : s)
    {
        juce::MemoryInputStream in (block, false);
        // A fresh tree per pass means the edit always meets the original input. It replaces a path
        // of 32 characters with one of 16, so the output stays below the reserved size. The rate
        // counts input bytes.
        zib::TreeReader tree (in);
        tree.getChild (trackIds[3]).setString (elementId ("sample"), "Other/sample.wav");
        out.reset();
        tree.writeStream (out);
        benchmark::DoNotOptimize (out.getData());
    }
    s.SetBytesProcessed ((int64_t) s.iterations() * (int64_t) block.getSize());
}
BENCHMARK (BM_TreeReaderRewrite)->Unit (benchmark::kMicrosecond);

void BM_LookupHit (benchmark::State& s)
{
    juce::MemoryInputStream in (state(), false);
    zib::Reader root (in);
    auto track = root.getChild (trackIds[5]);
    // The dice are the last element of a full track, so finding them takes the scan to the end
    // before timing starts.
    track.findElement (elementId ("dice")); // first scan of the region
    for (auto _ : s)
        benchmark::DoNotOptimize (track.findElement (elementId ("volume")));
}
BENCHMARK (BM_LookupHit);

void BM_LookupMissIndexed (benchmark::State& s)
{
    juce::MemoryInputStream in (state(), false);
    zib::Reader root (in);
    auto track = root.getChild (trackIds[5]);
    // There is no lookup ahead of the loop here, so the first pass also carries the first scan of
    // the track, spread over all iterations.
    for (auto _ : s)
        benchmark::DoNotOptimize (track.findElement (elementId ("no-such-element")));
}
BENCHMARK (BM_LookupMissIndexed);

// The unindexed reader scans its region on every lookup. A region holding a
// list of 10,000 entries among other elements: the list is skipped by its length.
juce::MemoryBlock bigListStream (bool asElements)
{
    juce::MemoryOutputStream out;
    auto root = zib::Writer::startStream (out);
    root.writeUInt8 (elementId ("stateVersion"), 1);
    if (asElements)
    {
        // ... and, for comparison, the same count as separate elements.
        for (uint32_t i = 0; i < 10000; ++i)
            root.writeString (i + 1000, "/home/user/Samples/Folder/sample-" + juce::String (i) + ".wav");
    }
    else
    {
        // The second flag tells whether more entries follow. The text uses i before it is
        // incremented, so entries run from sample-0 to sample-9999 and the last one returns false.
        root.writeStringList (elementId ("user"), [i = 0] (juce::String& e) mutable {
            e = "/home/user/Samples/Folder/sample-" + juce::String (i) + ".wav";
            return std::tuple { true, ++i < 10000 };
        });
    }
    // A list of one entry behind the big one, so a failed lookup has to get past the 10,000
    // entries and go on.
    root.writeStringList (elementId ("favorites"), [] (juce::String& e) {
        e = "x";
        return std::tuple { true, false };
    });
    root.endElement();
    return out.getMemoryBlock();
}

void BM_LookupMissUnindexedList10000 (benchmark::State& s)
{
    // The stream only refers to this block, so the block must outlive the stream and the reader. A
    // miss here passes three elements: the version and two lists.
    const auto block = bigListStream (false);
    juce::MemoryInputStream in (block, false);
    zib::Reader root (in, zib::Reader::Indexing::unindexed);
    for (auto _ : s)
        benchmark::DoNotOptimize (root.findElement (elementId ("no-such-element")));
}
BENCHMARK (BM_LookupMissUnindexedList10000);

void BM_LookupMissUnindexed10000Elements (benchmark::State& s)
{
    // Here the same miss passes 10,002 elements, since each path has its own header; the
    // difference to the list version is the cost of visiting them.
    const auto block = bigListStream (true);
    juce::MemoryInputStream in (block, false);
    zib::Reader root (in, zib::Reader::Indexing::unindexed);
    for (auto _ : s)
        benchmark::DoNotOptimize (root.findElement (elementId ("no-such-element")));
}
BENCHMARK (BM_LookupMissUnindexed10000Elements)->Unit (benchmark::kMicrosecond);

void BM_ReadList10000 (benchmark::State& s)
{
    const auto block = bigListStream (false);
    for (auto _ : s)
    {
        juce::MemoryInputStream in (block, false);
        zib::Reader root (in, zib::Reader::Indexing::unindexed);
        size_t n = 0;
        // Summing the lengths makes use of every string. The fixed part has 37 characters and the
        // numbers 38,890 digits in total, so n ends at 408,890.
        root.readStringList (elementId ("user"), [&n] (uint64_t, const juce::String& e) { n += (size_t) e.length(); });
        benchmark::DoNotOptimize (n);
    }
    s.SetBytesProcessed ((int64_t) s.iterations() * (int64_t) block.getSize());
}
BENCHMARK (BM_ReadList10000)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
