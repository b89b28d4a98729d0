/*
 * Checks how a popup is laid out, painted and answered. Each test but the last puts a controller
 * into a window of known size, adds a message, takes the newest popup and compares its parts with
 * pixel values worked out for 1024 x 766. Sizes follow the window, so another default size there
 * would move the numbers below. The last test needs no window, as titles and messages come from
 * static functions.
 */
#include "KitTestSupport.h"
#include "support/TestSupport.h"
#include "ui/kit/BWPopupController.h"

#include <gtest/gtest.h>

using kittest::near;
using kittest::pixel;

namespace
{
// An editor-sized window holding the controller, as the editor does.
struct Window
{
    juce::Component editor;
    BWPopupController popups;
    explicit Window (int w = 1024, int h = 766)
    {
        editor.setSize (w, h);
        editor.addChildComponent (popups);
        popups.setBounds (editor.getLocalBounds());
    }
    // The controller is declared after the editor and so is destroyed first; it is detached here
    // while both are still whole.
    ~Window() { editor.removeChildComponent (&popups); }
};
} // namespace

// Rows are stacked from the bottom, 36 apart, and each button is 35 high, which leaves a line of
// one pixel above it: 212 - 36 + 1 = 177. Buttons side by side have one pixel between them too:
// 256 + 1 + 255 = 512 for two, 169 + 1 + 172 + 1 + 169 = 512 for three. removePack puts its long
// captions in rows of their own, at 245, 209 and 173.
TEST (PopupView, ButtonRowsSplitThePopupWidth)
{
    struct Case
    {
        BWPopupType type;
        std::vector<std::pair<const char*, juce::Rectangle<int>>> buttons;
    };
    using T = BWPopupType;
    // 1024 x 766: popups 512 wide, rows 36 high; a plain popup is 212 high.
    const Case cases[] = {
        { T::presetLoadFailed, { { "OK", { 0, 177, 512, 35 } } } },
        { T::deletePreset, { { "YES", { 0, 177, 256, 35 } }, { "NO", { 257, 177, 255, 35 } } } },
        { T::moveLibrary,
          { { "YES", { 0, 177, 169, 35 } }, { "NO", { 170, 177, 172, 35 } }, { "CANCEL", { 343, 177, 169, 35 } } } },
        { T::exporting, { { "CANCEL", { 0, 177, 512, 35 } } } },
        { T::removePack,
          { { "CANCEL", { 0, 245, 512, 35 } },
            { "REMOVE ONLY PACK", { 0, 209, 512, 35 } },
            { "DELETE IMPORTED SAMPLES + USER PRESETS", { 0, 173, 512, 35 } } } },
    };
    for (const auto& k : cases)
    {
        Window w;
        double progress = 0.5;
        w.popups.addPopupMessage (k.type, "/very/long/path/name.wav", nullptr, &progress);
        auto* p = w.popups.getNewestPopup();
        ASSERT_NE (p, nullptr);
        for (const auto& [caption, bounds] : k.buttons)
        {
            auto* b = p->getButtonComponent (caption);
            ASSERT_NE (b, nullptr) << caption;
            EXPECT_EQ (b->getBounds(), bounds) << (int) k.type << " " << caption;
            EXPECT_TRUE (b->isVisible());
        }
    }
}

TEST (PopupView, ListAndProgressBarSitAboveTheButtons)
{
    Window w;
    double progress = 0.3;
    w.popups.addPopupMessage (BWPopupType::libraryTransfer, {}, nullptr, &progress);
    auto* p = w.popups.getNewestPopup();
    // body 212 - 36 - 36 = 140, bar band 98: bar at 2 * 36 + 42.
    EXPECT_EQ (p->getProgressBar()->getBounds(), juce::Rectangle<int> (61, 72 + 42, 390, 6));
    // The message gets what the band leaves of the body, 140 - 98 = 42, directly under the title
    // row. The bar above is centred: (512 - 390) / 2 = 61.
    EXPECT_EQ (p->getMessageArea(), juce::Rectangle<float> (0, 36, 512, 42));

    // The first popup is still open, so the pointer has to be fetched again to reach the new one.
    w.popups.addPopupMessage (BWPopupType::missingSamples, "/a/Kick.wav");
    p = w.popups.getNewestPopup();
    ASSERT_NE (p->getFileList(), nullptr);
    EXPECT_EQ (p->getFileList()->getBounds(), juce::Rectangle<int> (61, 36 + 42, 390, 98 - 13));
    EXPECT_FALSE (p->getFileList()->getWantsKeyboardFocus());
    EXPECT_TRUE (p->getFileList()->isReadOnly());
    EXPECT_NEAR (p->getFileList()->getFont().getHeight(), 766 * 1.5f / 100.0f, 0.01f);
}

TEST (PopupView, PaintsTitleBandBodyAndButtons)
{
    Window w;
    w.popups.addPopupMessage (BWPopupType::deletePreset, "Deep House");
    w.popups.updatePopupLayout();
    auto* p = w.popups.getNewestPopup();
    const auto img = kittest::render (*p);
    EXPECT_TRUE (near (pixel (img, 5, 18), juce::Colour (0xff4d4f6a))); // title band
    EXPECT_TRUE (near (pixel (img, 5, 100), juce::Colour (0xff3b3c53))); // body
    EXPECT_TRUE (near (pixel (img, 5, 190), juce::Colour (0xff3b3c53))); // YES button shape
    EXPECT_TRUE (near (pixel (img, 256, 190), juce::Colour (0xff4d4f6a))); // the gap between YES and NO
    // Glyph edges are antialiased, so text is checked by a lower bound on matching pixels, not by
    // an exact count.
    EXPECT_GT (kittest::countColour (img, juce::Colours::white, { 0, 0, 512, 36 }, 10), 20); // the title
    EXPECT_GT (kittest::countColour (img, juce::Colours::white, { 0, 36, 512, 140 }, 10), 50); // the message
    EXPECT_GT (kittest::countColour (img, juce::Colour (0xffebebeb), { 0, 177, 256, 35 }, 10), 10); // "YES"

    const auto& text = p->getMessageText();
    ASSERT_GT (text.getNumAttributes(), 0);
    EXPECT_NEAR (text.getAttribute (0).font.getHeight(), 766 * 1.8f / 100.0f, 0.01f);
    EXPECT_FLOAT_EQ (text.getAttribute (0).font.getExtraKerningFactor(), 0.1f);
    EXPECT_EQ (text.getAttribute (0).colour, juce::Colours::white);
    EXPECT_NEAR (text.getLineSpacing(), 766 * 1.2f / 100.0f, 0.01f);
    EXPECT_EQ (text.getJustification(), juce::Justification (juce::Justification::centred));

    // The controller dims what is behind the popups.
    const auto dim = kittest::render (w.popups);
    EXPECT_EQ (pixel (dim, 5, 5).getAlpha(), 0x4c);
}

TEST (PopupView, KeysAnswerTheQuestion)
{
    struct Case
    {
        juce::KeyPress key;
        int expected;
    };
    for (auto k : { Case { juce::KeyPress (juce::KeyPress::escapeKey), 0 },
                    Case { juce::KeyPress (juce::KeyPress::returnKey), 1 } })
    {
        Window w;
        w.editor.addToDesktop (0);
        w.editor.setVisible (true);
        // A value that neither button gives, so a callback that never ran cannot pass for an
        // answer.
        int answer = 99;
        w.popups.addPopupMessage (BWPopupType::deletePreset, "p", [&] (int r) { answer = r; });
        auto* p = w.popups.getNewestPopup();
        // Each button owns its shortcut; a key press reaches it through the key mappings.
        auto* target = k.expected == 1 ? p->getButtonComponent ("YES") : p->getButtonComponent ("NO");
        ASSERT_NE (target, nullptr);
        EXPECT_TRUE (target->isRegisteredForShortcut (k.key));
        // No key is sent: the shortcut is checked above and the click stands for its effect.
        // triggerClick only posts a message, so the answer is not there until the queue is
        // flushed.
        target->triggerClick();
        tamborix::test::flushMessages();
        EXPECT_EQ (answer, k.expected);
        EXPECT_EQ (w.popups.getNumPopups(), 0);
        // With its last popup gone the controller hides itself, or it would go on dimming the
        // editor.
        EXPECT_FALSE (w.popups.isVisible());
        w.editor.removeFromDesktop();
    }
}

TEST (PopupView, ClickingAButtonAnswersOnThePressAndRemovesThePopup)
{
    Window w;
    int answer = 99;
    w.popups.addPopupMessage (BWPopupType::moveLibrary, "x", [&] (int r) { answer = r; });
    auto* cancel = w.popups.getNewestPopup()->getButtonComponent ("CANCEL");
    // Only the press is sent, with no release and no flush, so the answer must arrive inside this
    // call. The popup is removed by it, so the button must not be used afterwards.
    cancel->mouseDown (kittest::mouseAtCentre (*cancel));
    EXPECT_EQ (answer, -1);
    EXPECT_EQ (w.popups.getNumPopups(), 0);
}

TEST (PopupView, SettingsWriteFailureHasItsMessage)
{
    EXPECT_EQ (
        BWPopupController::getMessageForType (BWPopupType::settingsSaveFailed, "/home/u/settings.bwx: read-only"),
        "Failed to save settings:\r\n/home/u/settings.bwx: read-only");
    EXPECT_EQ (BWPopupController::getTitleForType (BWPopupType::settingsSaveFailed), "Error");
}
