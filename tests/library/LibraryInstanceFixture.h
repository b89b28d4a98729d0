#pragma once

#include "support/ModelFixture.h"
#include "support/Popups.h"
#include "support/TestSupport.h"

#include "foundation/BWLibraryConstants.h"
#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "manager/BWManager.h"

#include <gtest/gtest.h>

namespace tamborix::test
{
// A whole instance over an empty preset folder and sample library, for tests of
// the library's jobs: imports, exports, downloads.
struct LibraryInstanceTest : ::testing::Test
{
    struct Clean
    {
        Clean()
        {
            appDataFolder.getChildFile ("Presets").deleteRecursively();
            BWSampleManager::getDefaultLibraryRoot().deleteRecursively();
            appDataFolder.getChildFile ("slibrary.bwx").deleteFile();
            appDataFolder.getChildFile ("MidiMappings.bwx").deleteFile();
        }
    } clean;
    TempDir temp;
    SilentProcessor processor;
    BWPlayhead playhead { processor };
    std::unique_ptr<BWManager> manager = std::make_unique<BWManager> (processor, playhead);

    ~LibraryInstanceTest() override
    {
        if (manager != nullptr)
            waitForJobs();
    }

    BWPresetManager& presets() { return *manager->getPresetManager(); }
    BWSampleManager& samples() { return *manager->getSampleManager(); }

    // Until the instance's jobs and index writes are done and what they posted is delivered.
    void waitForJobs()
    {
        EXPECT_TRUE (pumpUntil ([this] { return manager->workerPool()->getNumJobs() == 0; }, 60000));
        presets().waitForContentWrites (5000);
        flushMessages();
    }

    // A fresh instance over the same disk, as after a restart.
    void restart()
    {
        waitForJobs();
        manager.reset();
        manager = std::make_unique<BWManager> (processor, playhead);
    }

    std::vector<BWPopupType> popupTypes()
    {
        flushMessages();
        return popupTypesOf (*manager);
    }
};
} // namespace tamborix::test
