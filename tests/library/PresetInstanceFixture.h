/*
 * Gives each test its own processor, playhead and manager over a presets folder deleted
 * beforehand. Members are built in declaration order, so clean has to stay above the manager,
 * which works on that folder.
 */
#pragma once

#include "support/ModelFixture.h"

#include "foundation/BWLibraryConstants.h"
#include "library/BWPresetManager.h"

#include <gtest/gtest.h>

namespace tamborix::test
{
// A whole instance over an empty preset folder.
struct PresetInstanceTest : ::testing::Test
{
    struct Clean
    {
        Clean() { appDataFolder.getChildFile ("Presets").deleteRecursively(); }
    } clean;
    SilentProcessor processor;
    BWPlayhead playhead { processor };
    std::unique_ptr<BWManager> manager = std::make_unique<BWManager> (processor, playhead);

    BWPresetManager& presets() { return *manager->getPresetManager(); }
    BWTrack& track (int i) { return *manager->getTrack (i); }
};
} // namespace tamborix::test
