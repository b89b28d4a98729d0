#pragma once

// The layout of a pack archive: its entry names and its manifest "packV4.bwx",
// written by the export (and the factory soundset generator) and read by the
// import. The manifest is outside input when read: every count and size in it
// is capped before anything is allocated or extracted.

#include <JuceHeader.h>

#include <array>
#include <cstdint>
#include <vector>

namespace BWPackFormat
{
inline const juce::String manifestEntry { "packV4.bwx" };
inline const juce::String legacyManifestEntry { "pack.bwx" };
inline const juce::String factoryAuthor { "Brindlewood" };

// Caps on what an archive may ask of the import.
inline constexpr size_t maxPresets = 65535;
inline constexpr size_t maxSamples = 16384;
inline constexpr juce::int64 maxManifestBytes = juce::int64 (32) << 20;
inline constexpr juce::int64 maxPresetBytes = juce::int64 (64) << 20;
inline constexpr juce::int64 maxSampleBytes = juce::int64 (2) << 30;
inline constexpr juce::int64 maxPackBytes = juce::int64 (32) << 30;

juce::String presetEntryName (size_t position);
juce::String sampleEntryName (size_t position);

struct PresetEntry
{
    juce::String name;
    // Per track: 0 no sample, s >= 1 the sample s - 1 of the sample list.
    std::array<uint16_t, 8> samples {};
};

struct Manifest
{
    juce::String name, author, description;
    juce::String image; // empty: no picture entry
    std::vector<PresetEntry> presets;
    uint16_t numOfPresets = 0;
    std::vector<juce::String> samples;

    bool isFactoryPack() const;
};

// The manifest's bytes ("bwst" stream).
juce::MemoryBlock writeManifest (const Manifest& manifest);

// Reads a manifest; damage throws zib::SerializationError, a list beyond the
// caps throws zib::SerializationFormatError.
Manifest readManifest (const juce::MemoryBlock& data);
} // namespace BWPackFormat
