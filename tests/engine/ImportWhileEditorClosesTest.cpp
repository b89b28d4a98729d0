// A pack import or the factory download runs on the worker pool and tells the views
// when it starts and ends. The views that listen may close, or the whole editor go,
// while it runs: nothing the job raises afterwards may reach them. Run under the
// thread and the address sanitizers.

#include "EngineTestSupport.h"

#include "foundation/BWLibraryConstants.h"
#include "library/BWPresetManager.h"
#include "support/ImportNotices.h"
#include "ui/editor/BWEditor.h"
#include "ui/editor/BWFactoryPanel.h"
#include "ui/library/BWLibraryPanel.h"
#include "ui/sequencer/BWHeaderPanel.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace tamborix::test;

namespace
{
std::unique_ptr<BWEditor> openEditor (Host& host)
{
    std::unique_ptr<BWEditor> editor (dynamic_cast<BWEditor*> (host->createEditorIfNeeded()));
    if (editor != nullptr)
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
    return editor;
}

bool jobsDone (Host& host) { return host->manager.workerPool()->getNumJobs() == 0; }
} // namespace

TEST (ImportWhileViewsClose, TheLibraryViewAndThenTheEditorCloseWhileAPackImports)
{
    const PresetLibraryRemover removeLibraryAfterwards;
    const juce::File pack (TAMBORIX_FACTORY_PACK);
    Host host;
    host.prepare (48000.0, 512);
    auto& presets = *host->manager.getPresetManager();
    const ScopedImportNotices notices (presets);

    for (const bool libraryFirst : { true, false })
    {
        SCOPED_TRACE (libraryFirst);
        auto editor = openEditor (host);
        ASSERT_NE (editor, nullptr);
        editor->header->getPresetNameButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return editor->getCurrentOverlay() == BWEditor::Overlay::library; }));

        const int started = notices.started, ended = notices.ended;
        // A large pack (the soundset picked as a file): it imports for a while.
        ASSERT_TRUE (presets.importPack (juce::URL (pack), {}, {}));
        ASSERT_TRUE (pumpUntil ([&] { return notices.started > started; }, 60000));
        // The library view heard it too and shows the import's progress.
        EXPECT_TRUE (editor->libraryPanel->progressBar->isVisible());
        EXPECT_FALSE (jobsDone (host));

        if (libraryFirst)
        {
            editor->header->getPresetNameButton().triggerClick();
            ASSERT_TRUE (pumpUntil ([&] { return editor->getCurrentOverlay() == BWEditor::Overlay::none; }));
            pumpFor (50);
        }
        editor.reset();

        ASSERT_TRUE (pumpUntil ([&] { return jobsDone (host); }, 600000));
        flushMessages();
        EXPECT_EQ (notices.ended, ended + 1);
        while (presets.getNumPacks() != 0)
            presets.removePack (0, true, true);
        ASSERT_TRUE (pumpUntil ([&] { return jobsDone (host); }, 60000));
        flushMessages();
    }
}

TEST (ImportWhileViewsClose, TheEditorClosesWhileTheFactoryDownloadRuns)
{
    const PresetLibraryRemover removeLibraryAfterwards;
    Host host;
    host.prepare (48000.0, 512);
    auto& presets = *host->manager.getPresetManager();
    const ScopedImportNotices notices (presets);
    presets.setShouldDownloadFactory (true);
    ASSERT_TRUE (
        packConstants::setFactorySoundsetUrl (juce::URL (juce::File (TAMBORIX_FACTORY_PACK)).toString (false)));

    auto editor = openEditor (host);
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (editor->factoryPanel->isVisible());
    editor->factoryPanel->startDownload();
    ASSERT_TRUE (
        pumpUntil ([&] { return std::atomic_ref<double> (presets.importProgressValue()).load() > 0.0; }, 60000));
    EXPECT_FALSE (jobsDone (host));
    editor.reset();

    ASSERT_TRUE (pumpUntil ([&] { return jobsDone (host); }, 600000));
    flushMessages();
    packConstants::setFactorySoundsetUrl ({});
    EXPECT_EQ (notices.finished, std::vector<bool> { true });

    // A new editor finds the soundset installed and offers no download.
    editor = openEditor (host);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->factoryPanel, nullptr);
}
