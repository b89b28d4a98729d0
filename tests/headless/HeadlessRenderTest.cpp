// The engine without the views: this program links no ui library, so the instance
// gets no editor and tells the user through a headless notifier. It saves a preset
// and renders it in a second instance, as a render farm or a tool would.
#include "../engine/EngineTestSupport.h"

#include "foundation/BWUserNotifier.h"
#include "library/BWPresetManager.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"

#include <gtest/gtest.h>

using namespace tamborix::test;

namespace
{
constexpr int renderLength = 48000;
const std::vector<int> blocks { 512 };
} // namespace

TEST (HeadlessEngine, HasNoEditorAndAHeadlessNotifier)
{
    Host host;
    EXPECT_FALSE (host->hasEditor());
    EXPECT_EQ (host->createEditor(), nullptr);
    auto* notifier = dynamic_cast<BWHeadlessNotifier*> (&host->manager.userNotifier());
    ASSERT_NE (notifier, nullptr);

    // A question is answered as a box closed with Cancel, after the call that asked.
    int answer = 99;
    notifier->addPopupMessage (BWPopupType::deletePreset, "Overwrite?", [&answer] (int r) { answer = r; });
    EXPECT_EQ (answer, 99);
    flushMessages();
    EXPECT_EQ (answer, BWUserNotifier::resultCancel);

    // Progress stays open until the work removes it, with the answer it gives.
    int progressAnswer = 99;
    notifier->addPopupMessage (BWPopupType::libraryTransfer, "Working",
                               [&progressAnswer] (int r) { progressAnswer = r; });
    flushMessages();
    EXPECT_EQ (progressAnswer, 99);
    notifier->removePopupMessage (BWPopupType::libraryTransfer, BWUserNotifier::resultOk);
    flushMessages();
    EXPECT_EQ (progressAnswer, BWUserNotifier::resultOk);

    const auto told = notifier->messages();
    ASSERT_EQ (told.size(), 2u);
    EXPECT_EQ (told[0].type, BWPopupType::deletePreset);
    EXPECT_EQ (told[0].text, "Overwrite?");
}

TEST (HeadlessEngine, RendersASavedPresetAsTheInstanceThatSavedIt)
{
    PresetLibraryRemover libraryGoesWithTheTest;
    TempDir dir;
    Rendered original;
    {
        Host a;
        a.prepare();
        ASSERT_TRUE (loadSample (*a, 0, writeToneSample (dir.dir, "kick", 9000, 0.6f, 1)));
        ASSERT_TRUE (loadSample (*a, 3, writeToneSample (dir.dir, "hat", 3000, 0.4f, 7)));
        activateSteps (*a, 0, { 0, 4, 8, 12 });
        activateSteps (*a, 3, { 2, 6, 10, 14, 15 });
        a->manager.getTrack (3)->setPan (-40);
        ASSERT_TRUE (a->manager.getPresetManager()->savePreset ("UHeadless", {}, true));
        original = a.render (renderLength, blocks);
    }

    Host b;
    b.prepare();
    b->manager.getPresetManager()->loadPreset ("UHeadless", LoadingMode_All);
    ASSERT_TRUE (waitForSample (*b, 0));
    ASSERT_TRUE (waitForSample (*b, 3));
    const auto rendered = b.render (renderLength, blocks);

    EXPECT_GT (peak (rendered.audio, 0, 0, renderLength), 0.1f);
    EXPECT_EQ (maxDifference (original.audio, 0, rendered.audio, 0, 0, renderLength), 0.0f);
    EXPECT_EQ (maxDifference (original.audio, 1, rendered.audio, 1, 0, renderLength), 0.0f);
    EXPECT_EQ (noteOnsOf (rendered.midi), noteOnsOf (original.midi));
    EXPECT_FALSE (noteOnsOf (rendered.midi).empty());
}
