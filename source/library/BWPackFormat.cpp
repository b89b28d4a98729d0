/*
 * Names the entries of a pack archive and converts its manifest to and from bytes. Writing and
 * reading use the same element ids, so an id changed here must stay the same for both directions
 * and for packs already exported. The reader treats its input as untrusted: it shortens names,
 * enforces the list caps and reports a breach by throwing, which leaves the caller without a
 * half-filled manifest.
 */
#include "library/BWPackFormat.h"

#include "foundation/BWFileNames.h"
#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"

using namespace zib::literals;

namespace BWPackFormat
{
namespace ids
{
constexpr uint32_t stateVersion = "stateVersion"_id;
constexpr uint32_t name = "name"_id;
constexpr uint32_t author = "author"_id;
constexpr uint32_t description = "description"_id;
constexpr uint32_t image = "image"_id;
constexpr uint32_t presets = "presets"_id;
constexpr uint32_t numOfPresets = "numOfPresets"_id;
constexpr uint32_t samples = "samples"_id;
} // namespace ids

// Positions count from 0, so the first preset is "_presets/p0.bwp".
juce::String presetEntryName (size_t position)
{
    return "_presets/p" + juce::String ((juce::uint64) position) + ".bwp";
}
// Has no extension; the file name to restore comes from the same position in the manifest's sample
// list.
juce::String sampleEntryName (size_t position) { return "_samples/s" + juce::String ((juce::uint64) position); }

bool Manifest::isFactoryPack() const { return author == factoryAuthor && name == packConstants::factorySoundsetName; }

juce::MemoryBlock writeManifest (const Manifest& m)
{
    juce::MemoryBlock block;
    {
        // The inner block ends the stream before the data is returned, because a
        // MemoryOutputStream trims its block to the written size only when it is flushed or
        // destroyed.
        juce::MemoryOutputStream out (block, false);
        auto root = zib::Writer::startStream (out);
        root.writeUInt8 (ids::stateVersion, 1);
        root.writeString (ids::name, m.name);
        root.writeString (ids::author, m.author);
        root.writeString (ids::description, m.description);
        if (m.image.isNotEmpty())
            root.writeString (ids::image, m.image);

        size_t next = 0;
        root.writeList<juce::String, std::array<uint16_t, 8>> (
            ids::presets, [&] (std::tuple<juce::String, std::array<uint16_t, 8>>& entry) -> std::tuple<bool, bool> {
                // The first flag says whether an entry was filled in, the second whether another
                // follows. Two presets give (true, true) and (true, false); an empty list gives
                // (false, false) at once.
                if (next >= m.presets.size())
                    return { false, false };
                entry = { m.presets[next].name, m.presets[next].samples };
                ++next;
                return { true, next < m.presets.size() };
            });
        root.writeUInt16 (ids::numOfPresets, m.numOfPresets);
        root.writeStringArray (ids::samples, m.samples);
        root.endElement();
    }
    return block;
}

Manifest readManifest (const juce::MemoryBlock& data)
{
    juce::MemoryInputStream in (data, false);
    zib::Reader reader (in);
    // Names are cut to what a file system keeps before anything else reads them.
    Manifest m;
    m.name = BWFileNames::capNameBytes (reader.readString (ids::name, {}));
    m.author = reader.readString (ids::author, {});
    m.description = reader.readString (ids::description, {});
    m.image = BWFileNames::capNameBytes (reader.readString (ids::image, {}));

    // A manifest without the element is accepted and yields no presets.
    if (reader.findElement (ids::presets).has_value())
    {
        reader.readList<juce::String, std::array<uint16_t, 8>> (
            ids::presets, [&m] (uint64_t, const std::tuple<juce::String, std::array<uint16_t, 8>>& entry) {
                // Tested before the entry is added, so the list never grows past the cap: entry
                // 65536 throws.
                if (m.presets.size() >= maxPresets)
                    throw zib::SerializationFormatError();
                m.presets.push_back ({ BWFileNames::capNameBytes (std::get<0> (entry)), std::get<1> (entry) });
            });
    }
    m.numOfPresets = reader.readUInt16 (ids::numOfPresets, 0);

    std::vector<juce::String> samples;
    reader.readStringArray (ids::samples, samples);
    if (samples.size() > maxSamples)
        throw zib::SerializationFormatError();
    for (auto& s : samples)
        s = BWFileNames::capNameBytes (s);
    m.samples = std::move (samples);
    return m;
}
} // namespace BWPackFormat
