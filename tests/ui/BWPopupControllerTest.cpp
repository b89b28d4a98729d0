/*
 * Checks how BWPopupController merges, shows, answers and closes its popups. A request enters
 * through addPopupMessage and becomes a popup at once on the message thread, or after the next
 * flush when it comes from another thread. It ends by a button, a press beside the popup or a
 * close call, and the callback receives one int as the answer. Each test builds its own
 * controller, so no popup carries over from one to the next.
 */
#include "support/TestSupport.h"
#include "ui/kit/BWPopupController.h"

#include <gtest/gtest.h>
#include <thread>

using tamborix::test::flushMessages;
using tamborix::test::pumpUntil;

TEST (PopupController, MissingSampleLinesMergeIntoOneListPopup)
{
    BWPopupController c;
    EXPECT_EQ (c.getComponentID(), "popupController");

    int calls = 0;
    c.addPopupMessage (BWPopupType::missingSamples, "/a/Kick.wav", [&] (int) { ++calls; });
    c.addPopupMessage (BWPopupType::missingSamples, "/a/Snare.wav", [&] (int) { ++calls; });
    c.addPopupMessage (BWPopupType::missingSamples, "/a/Kick.wav"); // already listed
    c.addPopupMessage (BWPopupType::missingSamples, ""); // adds nothing
    c.addPopupMessage (BWPopupType::packExportedWithoutSamples, "/b/Hat.flac"); // joins the open missing-samples list
    c.addPopupMessage (BWPopupType::missingSamples, "/a/kick.wav"); // another file on this platform

    ASSERT_EQ (c.getNumPopups(), 1);
    auto* p = c.getPopup (0);
    EXPECT_EQ (p->getTitle(), "Error");
    EXPECT_EQ (p->getMessage(), "The following audio samples are missing or invalid:");
    // Six requests leave four lines in the order they arrived: the repeated path and the empty one
    // add nothing, and the comparison is case-sensitive, so Kick.wav and kick.wav both stay.
    EXPECT_EQ (p->getListText(), "/a/Kick.wav\r\n/a/Snare.wav\r\n/b/Hat.flac\r\n/a/kick.wav");

    ASSERT_TRUE (p->pressButton ("OK"));
    EXPECT_EQ (calls, 1); // only the first request's callback is kept
    EXPECT_EQ (c.getNumPopups(), 0);
    EXPECT_FALSE (c.isVisible());
}

TEST (PopupController, ButtonsAnswerWithTheirResults)
{
    using T = BWPopupType;
    struct Case
    {
        BWPopupType type;
        const char* button;
        int expected;
    };
    // The numbers mean something only together with the type: 0 is NO for deletePreset but the
    // deleting button for removePack, whose way out is -1. Code that takes 0 for a refusal
    // everywhere would be wrong.
    const Case cases[] = {
        { T::presetLoadFailed, "OK", 0 },
        { T::deletePreset, "YES", 1 },
        { T::deletePreset, "NO", 0 },
        { T::moveLibrary, "CANCEL", -1 },
        { T::moveLibrary, "YES", 1 },
        { T::moveLibrary, "NO", 0 },
        { T::removePack, "DELETE IMPORTED SAMPLES + USER PRESETS", 0 },
        { T::removePack, "REMOVE ONLY PACK", 1 },
        { T::removePack, "CANCEL", -1 },
    };
    for (const auto& k : cases)
    {
        BWPopupController c;
        // No button answers 99, so a callback that never ran fails the comparison below.
        int answer = 99;
        c.addPopupMessage (k.type, "name", [&] (int r) { answer = r; });
        ASSERT_EQ (c.getNumPopups(), 1);
        EXPECT_TRUE (c.getPopup (0)->pressButton (k.button)) << (int) k.type << " " << k.button;
        EXPECT_EQ (answer, k.expected) << (int) k.type << " " << k.button;
        EXPECT_EQ (c.getNumPopups(), 0);
    }
}

TEST (PopupController, ClickOnDimmedAreaAnswersLikeTheSafeButton)
{
    using T = BWPopupType;
    struct Case
    {
        BWPopupType type;
        int expected;
    };
    // Where the table above has a CANCEL button, a press beside the popup gives the same -1;
    // deletePreset has none and gives the 0 of its NO.
    for (auto k : { Case { T::packExportFailed, 0 }, Case { T::deletePreset, 0 }, Case { T::removePack, -1 },
                    Case { T::moveLibrary, -1 } })
    {
        BWPopupController c;
        int answer = 99;
        c.addPopupMessage (k.type, "x", [&] (int r) { answer = r; });
        // The press goes directly to the controller, not to the popup inside it, so it counts as
        // one on the area around the box.
        c.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, &c, &c, juce::Time(), {}, juce::Time(), 1, false));
        EXPECT_EQ (answer, k.expected) << (int) k.type;
    }
}

TEST (PopupController, MessagesCarryTheirTexts)
{
    EXPECT_EQ (BWPopupController::getMessageForType (BWPopupType::presetLoadFailed, "Deep House"),
               "Failed to load preset with name:\r\nDeep House");
    // The name given with this type does not appear in its text.
    EXPECT_EQ (BWPopupController::getMessageForType (BWPopupType::newerVersion, "ignored"),
               "Preset or plugin state was saved with the newer version of Tamborix 4");
    EXPECT_EQ (BWPopupController::getMessageForType (BWPopupType::overwritePreset, "P"),
               "Preset with the following name already exists:\r\nP\r\nWould you like to overwrite it?");
    EXPECT_EQ (BWPopupController::getTitleForType (BWPopupType::libraryTargetOccupied), "Error");
    EXPECT_EQ (BWPopupController::getTitleForType (BWPopupType::overwritePreset), "Warning");
    EXPECT_EQ (BWPopupController::getTitleForType (BWPopupType::libraryTransfer), "Processing");
}

TEST (PopupController, RequestsFromWorkerThreadsArriveOnTheMessageThread)
{
    BWPopupController c;
    // Handed over by address, so it is declared outside the worker and must live for as long as
    // the popup shows it.
    double progress = 0.25;
    std::atomic<int> answer { 99 };
    std::atomic<bool> onMessageThread { false };
    std::thread worker ([&] {
        c.addPopupMessage (
            BWPopupType::exporting, {},
            [&] (int r) {
                onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                answer = r;
            },
            &progress);
    });
    // Joining before the flush makes the count certain: the worker has finished asking, yet the
    // popup waits for the message loop.
    worker.join();
    EXPECT_EQ (c.getNumPopups(), 0); // posted, not yet shown
    flushMessages();
    ASSERT_EQ (c.getNumPopups(), 1);
    EXPECT_TRUE (c.getPopup (0)->hasProgressBar());

    std::thread closer ([&] { c.removePopupMessage (BWPopupType::exporting, 0); });
    closer.join();
    // A close from another thread is posted as well, so the popup stays until the messages run;
    // the callback then gets the 0 passed along.
    EXPECT_EQ (c.getNumPopups(), 1);
    flushMessages();
    EXPECT_EQ (c.getNumPopups(), 0);
    EXPECT_EQ (answer.load(), 0);
    EXPECT_TRUE (onMessageThread.load());
}

TEST (PopupController, PostedRequestNeverReachesADestroyedController)
{
    bool called = false;
    {
        // Held by pointer so that it can be destroyed while the worker's request is still in the
        // message queue. The flush after that meets a request whose controller is gone.
        auto c = std::make_unique<BWPopupController>();
        std::thread worker (
            [&] { c->addPopupMessage (BWPopupType::packImportFailed, {}, [&] (int) { called = true; }); });
        worker.join();
        c.reset();
    }
    flushMessages(); // must not crash
    EXPECT_FALSE (called);
}

TEST (PopupController, ProgressPopupWithoutValueShowsNoBar)
{
    BWPopupController c;
    c.addPopupMessage (BWPopupType::libraryTransfer, {}, nullptr, nullptr);
    ASSERT_EQ (c.getNumPopups(), 1);
    EXPECT_FALSE (c.getPopup (0)->hasProgressBar());
    ASSERT_EQ (c.getPopup (0)->getButtons().size(), 1u);
    EXPECT_EQ (c.getPopup (0)->getButtons()[0].caption, "CANCEL");
}

TEST (PopupController, CallbackMayOpenAndCloseOtherPopups)
{
    BWPopupController c;
    std::vector<int> order;
    // Adding 100 tells this popup's answer apart from the plain result of the other one.
    c.addPopupMessage (BWPopupType::exporting, {}, [&] (int r) { order.push_back (100 + r); });
    c.addPopupMessage (BWPopupType::deletePreset, "p", [&] (int r) {
        order.push_back (r);
        c.closePopup (BWPopupType::exporting, 7); // closes another popup from inside the callback
        c.closePopup (BWPopupType::deletePreset, 5); // the popup being answered is not answered twice
        c.addPopupMessage (BWPopupType::presetLoadFailed, "next"); // and opens a new one
    });
    ASSERT_TRUE (c.getNewestPopup()->pressButton ("YES"));
    // YES records 1, then the nested close records 100 + 7 = 107 before the outer callback
    // returns. A second answer to deletePreset would add another entry.
    EXPECT_EQ (order, (std::vector<int> { 1, 107 }));
    ASSERT_EQ (c.getNumPopups(), 1);
    EXPECT_EQ (c.getPopup (0)->getType(), BWPopupType::presetLoadFailed);
}

TEST (PopupController, CloseTakesNewestOfTypeAndIgnoresUnknownTypes)
{
    BWPopupController c;
    std::vector<int> answered;
    c.addPopupMessage (BWPopupType::deletePreset, "a", [&] (int r) { answered.push_back (10 + r); });
    c.addPopupMessage (BWPopupType::deletePreset, "b", [&] (int r) { answered.push_back (20 + r); });
    c.closePopup (BWPopupType::packExportFailed, 0);
    EXPECT_EQ (c.getNumPopups(), 2);
    c.closePopup (BWPopupType::deletePreset, 1);
    // 21 is 20 + 1, the answer of the second request; the first one stays open and moves to index
    // 0.
    EXPECT_EQ (answered, (std::vector<int> { 21 }));
    EXPECT_EQ (c.getPopup (0)->getMessage(), "Are you sure you want to delete this preset:\r\na");
}

TEST (PopupController, WaitsWithoutEditorAndShowsWhenAdopted)
{
    BWPopupController c;
    c.addPopupMessage (BWPopupType::newerVersion);
    EXPECT_EQ (c.getNumPopups(), 1);
    EXPECT_FALSE (c.isVisible()); // nothing to show it in yet

    juce::Component editor;
    editor.setSize (1024, 766);
    // Added without being made visible, so the visibility checked below is the controller's own
    // doing.
    editor.addChildComponent (c);
    c.setBounds (editor.getLocalBounds());
    c.updatePopupLayout();
    EXPECT_TRUE (c.isVisible());
    // Centred across: (1024 - 512) / 2 = 256. Down, it is centred in the 710 px below the top 56:
    // 56 + 249 = 305.
    EXPECT_EQ (c.getPopup (0)->getBounds(), juce::Rectangle<int> (256, (56 + (710 - 212) / 2), 512, 212));

    c.addPopupMessage (BWPopupType::removePack, "Pack");
    EXPECT_EQ (c.getNewestPopup()->getHeight(), 280);
    // Taken out while both still exist, since editor does not own the controller.
    editor.removeChildComponent (&c);
}
