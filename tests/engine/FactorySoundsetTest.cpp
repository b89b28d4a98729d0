#include "EngineTestSupport.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_ZipReader.h"
#include "library/BWPackFormat.h"
#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace tamborix::test;

// The soundset the build generates and ships: installed through the factory
// download from its file address, it fills the factory folder, and the dice
// then draws sounding kits from it.
TEST (FactorySoundset, InstallsFromTheShippedPackAndTheDicePlaysIt)
{
    const PresetLibraryRemover removeLibraryAfterwards;
    const juce::File pack (TAMBORIX_FACTORY_PACK);
    ASSERT_TRUE (pack.existsAsFile());
    appDataFolder.getChildFile ("Presets").deleteRecursively();

    // The plug-in bundle carries the same pack in its Resources folder, where
    // the program looks for it first.
    const auto bundled = juce::File (TAMBORIX_VST3_BINARY)
                             .getParentDirectory()
                             .getSiblingFile ("Resources")
                             .getChildFile (pack.getFileName());
    EXPECT_TRUE (bundled.existsAsFile());
    EXPECT_EQ (bundled.getSize(), pack.getSize());

    {
        zib::ZipReader zip (new juce::FileInputStream (pack), true);
        ASSERT_TRUE (zip.isOpen());
        auto in = zip.createEntryStream (zip.findEntry (BWPackFormat::manifestEntry));
        juce::MemoryBlock data;
        in->readIntoMemoryBlock (data);
        const auto manifest = BWPackFormat::readManifest (data);
        EXPECT_TRUE (manifest.isFactoryPack());
        EXPECT_EQ (manifest.presets.size(), 889u);
        EXPECT_GE (manifest.samples.size(), 24u);
    }

    Host host;
    host.prepare (44100.0, 512);
    auto& presets = *host->manager.getPresetManager();
    ASSERT_TRUE (installFactorySoundset (presets, pack));

    // 889 presets and "Empty": the count by which the factory content is known.
    EXPECT_EQ (presets.getFactoryFolder().getNumberOfChildFiles (juce::File::findFiles, "*.bwp"), 890);
    EXPECT_EQ (presets.getFactoryPresets().size(), 890u);
    std::set<int> levels;
    for (int level = 1; level <= 5; ++level)
    {
        presets.generatePresetSelection (1, false, false, (uint8_t) level);
        if (presets.getGenerationQueueSize() > 0)
            levels.insert (level);
        while (! presets.takeNextQueuedPreset().isEmpty())
        {
        }
    }
    EXPECT_GE (levels.size(), 4u);

    host->manager.getControlsManager().randomize (0, false, BWDiceMode_Random, BWGenerationSelection_All, true);
    for (int t = 0; t < 8; ++t)
    {
        const auto file = host->manager.getTrack (t)->sample.getReferencedFile().file;
        EXPECT_TRUE (file.isAChildOf (host->manager.getSampleManager()->getFactorySamplesFolder()))
            << t << " " << file.getFullPathName();
        waitForSample (*host, t);
    }
    const auto out = host.render (44100 * 2, { 512 });
    EXPECT_GT (out.audio.getMagnitude (0, 0, out.audio.getNumSamples()), 0.05f);
}

// Every factory preset, loaded whole and played for one bar from its start at the
// default master volume, peaks below -1 dBFS: a new user's first kits never clip
// an export.
TEST (FactorySoundset, EveryPresetPlaysABarBelowMinusOneDecibelFullScale)
{
    const PresetLibraryRemover removeLibraryAfterwards;
    appDataFolder.getChildFile ("Presets").deleteRecursively();
    Host host;
    host.prepare (44100.0, 512);
    auto& m = host->manager;
    auto& presets = *m.getPresetManager();
    ASSERT_TRUE (installFactorySoundset (presets, juce::File (TAMBORIX_FACTORY_PACK)));
    ASSERT_EQ (presets.getFactoryPresets().size(), 890u);
    ASSERT_FLOAT_EQ (m.getMasterVolume(), 0.9f);

    const float limit = juce::Decibels::decibelsToGain (-1.0f);
    const int bar = (int) (host.sampleRate * 4.0 * 60.0 / host.playHead.bpm);
    float loudest = 0.0f;
    juce::String loudestId;
    for (const auto& id : presets.getFactoryPresets())
    {
        presets.loadPreset (id, LoadingMode_All);
        // Every track that names a sample plays that one ("Empty" names none).
        for (int t = 0; t < 8; ++t)
        {
            const auto& sample = m.getTrack (t)->sample;
            const auto wanted = sample.getReferencedFile().file;
            ASSERT_TRUE (wanted == juce::File()
                         || pumpUntil ([&] { return sample.isLoaded() && sample.getFile().file == wanted; }))
                << id << " track " << t;
        }
        // Whatever still rang from the kit before dies away first.
        host.playHead.playing = false;
        host.render (4096, { 512 });
        host.playHead.playing = true;
        host.playHead.position = 0;
        const auto out = host.render (bar, { 512 });
        float peak = 0.0f;
        for (int c = 0; c < out.audio.getNumChannels(); ++c)
            peak = juce::jmax (peak, out.audio.getMagnitude (c, 0, out.audio.getNumSamples()));
        if (peak > limit)
        {
            ADD_FAILURE() << id << " peaks at " << juce::Decibels::gainToDecibels (peak) << " dBFS";
        }
        if (peak > loudest)
        {
            loudest = peak;
            loudestId = id;
        }
    }
    std::cout << "loudest factory preset: " << loudestId << " at " << juce::Decibels::gainToDecibels (loudest)
              << " dBFS\n";
}
