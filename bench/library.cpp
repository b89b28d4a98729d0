// The preset library at the size of a well-stocked user: 10,000 presets in 40
// packs. Rescanning it (reading "library.bwx" and every preset it lists),
// writing the index file, the browser's filter and neighbour lookups, and a
// global Random dice that draws eight presets from it and loads their tracks;
// and the legal file name made from a name of a megabyte.

#include "BenchHome.h"

#include <benchmark/benchmark.h>

#include "foundation/BWFileNames.h"
#include "library/BWPresetManager.h"
#include "manager/BWManager.h"
#include "model/BWPlayhead.h"
#include "model/BWTrack.h"
#include "sound/BWProcessorBase.h"

namespace
{
// Builds one library on disk and in memory, then times calls against it. The cases that need
// presets reach it through library(), whose first call does all the building before a timed loop
// starts. They share that one manager, so filters, browser folder, current preset and track
// contents carry over from case to case. The file name case needs none of it.
constexpr int numPacks = 40;
constexpr int presetsPerPack = 250;

struct Library
{
    // Members are built in this order and destroyed in reverse: the toolkit has to outlive the
    // rest, and playhead and manager are constructed from the members above them.
    juce::ScopedJuceInitialiser_GUI gui;
    BWProcessorBase processor;
    BWPlayhead playhead { processor };
    BWManager manager { processor, playhead };

    BWPresetManager& presets() { return *manager.getPresetManager(); }

    Library()
    {
        auto& p = presets();

        // Fifty distinct presets (five pattern densities, ten tag sets), each
        // written under many names.
        std::vector<juce::MemoryBlock> variants;
        for (int v = 0; v < 50; ++v)
        {
            for (int t = 0; t < 8; ++t)
            {
                auto pattern = manager.getTrack (t)->getPattern();
                for (int s = 0; s < 32; ++s)
                {
                    auto& step = pattern[(size_t) s];
                    // v % 5 sets the spacing of active steps: 0 gives all 32, 4 gives every fifth
                    // step, which is 7 of them.
                    step.active = (uint8_t) (s % (1 + v % 5) == 0);
                    step.density = (uint8_t) ((s + v) % 4);
                }
                manager.getTrack (t)->loadPattern (pattern, false);
            }
            // Only tags are passed in, so the tracks must already hold this variant's pattern. For
            // v = 13 the tags are 3 and 22, and every fourth step is active.
            variants.push_back (
                p.createPresetData ({ (uint8_t) (1 + v / 5), (uint8_t) (v % 2 == 0 ? 0 : 20 + v / 5), 0 }));
        }

        BWPresetManager::LibrarySnapshot snapshot;
        snapshot.shouldDownloadFactory = false;
        for (int k = 0; k < numPacks; ++k)
        {
            const auto packName = "Pack " + juce::String (k);
            const auto folder = p.getImportedFolder().getChildFile (packName);
            folder.createDirectory();
            BWPresetManager::LibrarySnapshot::PackRecord record { packName, "Bench", "Generated", "", {} };
            for (int i = 0; i < presetsPerPack; ++i)
            {
                const auto name = "Preset " + juce::String (i);
                // A pack's 250 presets are five full rounds of the 50 variants, so preset i has
                // variant i % 50 in every pack.
                const auto& bytes = variants[(size_t) ((k * presetsPerPack + i) % (int) variants.size())];
                folder.getChildFile (name + ".bwp").replaceWithData (bytes.getData(), bytes.getSize());
                // The index refers to presets by this form, "IPack 20/Preset 125", which
                // neighbour() also spells out by hand.
                const auto id = "I" + packName + "/" + name;
                record.presets.push_back (id);
                // 13 favourites per pack, 520 in all; the smart list below gets 5 per pack, 200 in
                // all.
                if (i % 20 == 0)
                    snapshot.favorites.push_back (id);
                if (i % 50 == 0)
                    snapshot.smart.push_back (id);
            }
            snapshot.packs.push_back (std::move (record));
        }
        // The index goes out after the preset files it lists, and before the scan that reads both.
        BWPresetManager::writeLibraryFile (p.getLibraryFile(), snapshot);
        p.updateContent();
    }
};

Library& library()
{
    static Library l;
    return l;
}

void updateContent (benchmark::State& state)
{
    auto& p = library().presets();
    for (auto _ : state)
        p.updateContent();
    state.counters["packs"] = (double) p.getNumPacks();
}

void writeIndexFile (benchmark::State& state)
{
    auto& p = library().presets();
    const auto snapshot = p.takeLibrarySnapshot();
    // A sibling file keeps the real index untouched for the other cases.
    const auto target = p.getLibraryFile().getSiblingFile ("bench-library.bwx");
    for (auto _ : state)
        benchmark::DoNotOptimize (BWPresetManager::writeLibraryFile (target, snapshot));
    // The size is read after the loop, once the file has been written.
    state.SetBytesProcessed ((int64_t) state.iterations() * target.getSize());
}

void filteredList (benchmark::State& state)
{
    auto& p = library().presets();
    p.setBrowserFolder (BWPresetManager::FolderId_All, -1);
    // 111 names in each pack start with this text: 1, 10 to 19 and 100 to 199.
    p.setPresetFilterWildcard (state.range (0) == 0 ? juce::String() : juce::String ("Preset 1"));
    // Tag 3 belongs to variants 10 to 14, so 1,000 of the 10,000 presets carry it.
    p.setPresetFilterTags (state.range (1) == 0 ? BWPresetManager::Tags {} : BWPresetManager::Tags { 3, 0, 0 });
    size_t shown = 0;
    for (auto _ : state)
        shown = p.getFilteredPresets().size();
    state.counters["shown"] = (double) shown;
    // Cleared because the next case uses the same manager; neighbour() sets no wildcard of its
    // own.
    p.setPresetFilterWildcard ({});
    p.setPresetFilterTags ({});
}

void neighbour (benchmark::State& state)
{
    auto& p = library().presets();
    p.setBrowserFolder (BWPresetManager::FolderId_All, -1);
    p.setPresetFilterTags (state.range (0) == 0 ? BWPresetManager::Tags {} : BWPresetManager::Tags { 3, 0, 0 });
    // Preset 125 is variant 25 with tags 6 and 25, so in the tag 3 run the search starts from a
    // preset without that tag.
    p.setCurrentPresetId ("IPack 20/Preset 125");
    for (auto _ : state)
        benchmark::DoNotOptimize (p.getNeighbourPreset (1));
    p.setPresetFilterTags ({});
}

void globalRandomDice (benchmark::State& state)
{
    auto& m = library().manager;
    for (auto _ : state)
    {
        m.getPresetManager()->generatePresetSelection (8, false, false, 3);
        // One action spans all eight tracks, and nothing is restored afterwards: each iteration
        // rolls over the kit the last one left.
        m.getActionManager().startAction();
        for (int t = 0; t < 8; ++t)
            m.getTrack (t)->randomizeAll (BWDiceMode_Random, BWGenerationSelection_All);
        m.getActionManager().endAction();
    }
}
// A name from a pack manifest made into a file name: a megabyte of name, as a
// hostile archive brings it, costs no more than one a file system keeps.
void legalNameFromArchive (benchmark::State& state)
{
    // Half the characters are slashes. An argument of 100 gives 50 repeats, and 1 << 20 gives
    // 524,288, built once outside the timing.
    const auto name = juce::String::repeatedString ("n/", (int) state.range (0) / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize (BWFileNames::makeLegalSingleName (name));
}
} // namespace

BENCHMARK (updateContent)->Unit (benchmark::kMillisecond);
BENCHMARK (writeIndexFile)->Unit (benchmark::kMillisecond);
// The pairs switch wildcard and tag filter: neither, wildcard alone, tag alone.
BENCHMARK (filteredList)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (neighbour)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (globalRandomDice)->Unit (benchmark::kMicrosecond);
BENCHMARK (legalNameFromArchive)->Arg (100)->Arg (1 << 20)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
