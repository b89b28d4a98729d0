#include "EngineTestSupport.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_ZipReader.h"
#include "library/BWPackFormat.h"
#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"

#include <gtest/gtest.h>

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
    const auto bundled = juce::File (TAMBORIX_VST3_BINARY).getParentDirectory().getSiblingFile ("Resources").getChildFile (pack.getFileName());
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
    auto& presets = *host->manager.presetManager;
    std::vector<bool> finished;
    presets.onFactoryImportFinished = [&finished] (bool ok) { finished.push_back (ok); };
    ASSERT_TRUE (packConstants::setFactorySoundsetUrl (juce::URL (pack).toString (false)));
    presets.importFactory();
    ASSERT_TRUE (pumpUntil ([&] { return ! finished.empty(); }, 120000));
    packConstants::setFactorySoundsetUrl ({});
    EXPECT_EQ (finished, std::vector<bool> { true });

    // 889 presets and "Empty": the count by which the factory content is known.
    EXPECT_EQ (presets.factoryFolder.getNumberOfChildFiles (juce::File::findFiles, "*.bwp"), 890);
    EXPECT_EQ (presets.factoryPresets.size(), 890u);
    std::set<int> levels;
    for (int level = 1; level <= 5; ++level)
    {
        presets.generatePresetSelection (1, false, false, (uint8_t) level);
        if (presets.getGenerationQueueSize() > 0)
            levels.insert (level);
        while (! presets.takeNextQueuedPreset().isEmpty()) {}
    }
    EXPECT_GE (levels.size(), 4u);

    host->manager.controlsManager.randomize (0, false, BWDiceMode_Random, BWGenerationSelection_All, true);
    for (int t = 0; t < 8; ++t)
    {
        const auto file = host->manager.getTrack (t)->sample.getReferencedFile().file;
        EXPECT_TRUE (file.isAChildOf (host->manager.sampleManager->getFactorySamplesFolder())) << t << " " << file.getFullPathName();
        waitForSample (*host, t);
    }
    const auto out = host.render (44100 * 2, { 512 });
    EXPECT_GT (out.audio.getMagnitude (0, 0, out.audio.getNumSamples()), 0.05f);
}
