#pragma once

// The worker-pool jobs that bring packs into the library and write them out.

#include "library/BWPackFormat.h"
#include "library/BWPresetManager.h"

#include <optional>
#include <set>

namespace zib
{
class ZipReader;
namespace SerializationV2Detail
{
class TreeBackend;
}
using TreeReader = SerializationV2Detail::TreeBackend;
} // namespace zib

// Imports one pack archive (the current layout or the previous version's) into
// the library. Every name from the archive passes the one file-name rule
// before it becomes a file; extraction goes through the zip layer's
// extract-into-root call; a failed or cancelled import removes what it wrote
// and takes its presets out of the index again.
class BWPresetManager::ImportPackJob : public juce::ThreadPoolJob
{
public:
    ImportPackJob (BWPresetManager&, juce::URL source, juce::String name, juce::String kind, double* progress);
    ~ImportPackJob() override;

    JobStatus runJob() override;

protected:
    enum class Outcome
    {
        imported,
        failed,
        refused,
        cancelled
    };

    // Folders the factory content is installed into before it replaces the old.
    struct Staging
    {
        juce::File presets, samples, finalSamples;
    };

    struct Contents
    {
        BWPackFormat::Manifest manifest;
        bool legacy = false;
        std::unique_ptr<juce::XmlElement> legacyXml;
    };

    // A whole entry in memory; nothing for a missing, damaged or larger one.
    static std::optional<juce::MemoryBlock> readEntry (zib::ZipReader&, int index, juce::int64 maxBytes);

    Outcome importArchive (const juce::URL& archive, const Staging* staging);
    Outcome rollBack (Outcome outcome);
    void setProgress (double value);
    double getProgress() const;
    void addProgress (double step);

    BWPresetManager& presets;

private:
    bool readLegacyManifest (zib::ZipReader&, int entry, Contents&);
    std::optional<juce::MemoryBlock> convertLegacyPresetEntry (zib::ZipReader&, size_t position);
    bool checkEntrySizes (zib::ZipReader&, const Contents&) const;
    Outcome importContents (zib::ZipReader&, Contents&, const Staging*);
    void importPackImage (zib::ZipReader&, const juce::String& imageName);
    bool importSamples (zib::ZipReader&, Contents&, const juce::File& sampleFolder,
                        const juce::File& finalSampleFolder);
    void importSample (zib::ZipReader&, size_t position, const juce::String& listedName, const juce::File& sampleFolder,
                       const juce::File& finalSampleFolder);
    bool importPresets (zib::ZipReader&, Contents&, const juce::File& presetFolder);
    void importPreset (zib::ZipReader&, Contents&, size_t position, const juce::File& presetFolder);
    void rewritePresetSamples (zib::TreeReader& tree, const std::array<uint16_t, 8>& indexes);
    void finalizePackImport();
    void releaseReservation();

    juce::URL source;
    juce::String name, kind;
    double* progress;
    std::unique_ptr<Pack> pack;
    std::vector<juce::File> rollback, createdFolders, extracted;
    std::vector<juce::String> indexed;
    std::set<juce::String> factoryIds;
    juce::File incoming;
    juce::String reservedName, reservedFolder;
    bool isFactoryPack = false;
    bool isRemote = false;
};
