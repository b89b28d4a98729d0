#include "library/BWPackJobs.h"

#include "foundation/BWFileNames.h"
#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_SafeFile.h"
#include "foundation/zib_ZipReader.h"
#include "library/BWLibraryContext.h"

namespace
{
juce::XmlElement* childIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}
} // namespace

// The previous version's manifest "pack.bwx": XML with the samples' names and
// the presets' names and sample numbers, turned into the current manifest.
bool BWPresetManager::ImportPackJob::readLegacyManifest (zib::ZipReader& zip, int entry, Contents& contents)
{
    // Checked for size, nesting and declarations before it is parsed.
    const auto data = readEntry (zip, entry, BWPackFormat::maxManifestBytes);
    auto xml = data ? zib::parseXml (*data, (size_t) BWPackFormat::maxManifestBytes) : nullptr;
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (packConstants::legacyPackTag))
        return false;

    auto* samples = childIgnoringCase (*xml, "Samples");
    auto* presetList = childIgnoringCase (*xml, "Presets");
    if (samples == nullptr || presetList == nullptr)
        return false;
    if ((size_t) samples->getNumChildElements() > BWPackFormat::maxSamples
        || (size_t) presetList->getNumChildElements() > BWPackFormat::maxPresets)
        return false;

    // Names are cut to what a file system keeps before anything else reads them.
    auto& m = contents.manifest;
    m.name = BWFileNames::capNameBytes (xml->getStringAttribute ("name"));
    m.author = xml->getStringAttribute ("author");
    m.description = xml->getStringAttribute ("description");
    m.image = BWFileNames::capNameBytes (xml->getStringAttribute ("image"));

    for (auto* s : samples->getChildIterator())
        m.samples.push_back (BWFileNames::capNameBytes (s->getAllSubText()));

    for (auto* p : presetList->getChildIterator())
    {
        BWPackFormat::PresetEntry e;
        e.name = BWFileNames::capNameBytes (p->getStringAttribute ("name"));
        for (int k = 0; k < 8; ++k)
        {
            const auto attribute = "s" + juce::String (k);
            if (! p->hasAttribute (attribute))
                continue;
            // Sample numbers outside the list leave the track without a sample.
            const auto n = (juce::int64) p->getStringAttribute (attribute).getLargeIntValue();
            e.samples[(size_t) k] = (n >= 0 && n < (juce::int64) m.samples.size()) ? (uint16_t) (n + 1) : 0;
        }
        m.presets.push_back (std::move (e));
    }
    m.numOfPresets = (uint16_t) std::min<size_t> (m.presets.size(), 65535);
    contents.legacy = true;
    contents.legacyXml = std::move (xml);
    return true;
}

// A legacy preset entry converted into a preset file of the current form.
std::optional<juce::MemoryBlock> BWPresetManager::ImportPackJob::convertLegacyPresetEntry (zib::ZipReader& zip,
                                                                                           size_t position)
{
    const auto data =
        readEntry (zip, zip.findEntry (BWPackFormat::presetEntryName (position)), BWPackFormat::maxPresetBytes);
    auto xml = data ? zib::parseXml (*data, (size_t) BWPackFormat::maxPresetBytes) : nullptr;
    if (xml == nullptr)
        return std::nullopt;

    juce::TemporaryFile converted (incoming.getChildFile ("legacy" + packConstants::presetExtension),
                                   juce::TemporaryFile::useHiddenFile);
    std::array<uint8_t, 3> tags {};
    uint8_t complexity = 0;
    if (! presets.context.convertLegacyPreset (*xml, converted.getFile(), tags, complexity))
        return std::nullopt;

    return zib::readRegularFile (converted.getFile(), BWPackFormat::maxPresetBytes);
}
