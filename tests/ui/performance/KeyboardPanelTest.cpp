// The keyboard panel's buttons on a real instrument: they act through the
// performance engine and the snapshot operations, follow changes made elsewhere
// without running their actions, and sit in the keyboard's caption band.

#include "PerformanceTestSupport.h"

#include "ui/kit/BWColours.h"
#include "ui/kit/BWUiColours.h"

using namespace perftest;
using tamborix::test::writeGalleryImage;

namespace
{
using Panel = KeyboardFixture;
using B = BWKeyboardPanel;

// Counts how often each option's notice came, to show that a button set from a
// notice does not run its action again.
struct OptionNotices : BWPerformanceManager::Listener
{
    void holdCueChanged (bool) override { ++count; }
    void holdSoloChanged (bool) override { ++count; }
    void holdSnapshotChanged (bool) override { ++count; }
    void quantModeChanged (bool) override { ++count; }
    void retriggerModeChanged (bool) override { ++count; }
    int count = 0;
};
} // namespace

TEST_F (Panel, TogglesCallTheSettersAndFollowChangesMadeElsewhere)
{
    auto& p = performance();
    struct Row
    {
        B::ButtonIndex button;
        std::function<bool()> get;
        std::function<void (bool)> set;
    };
    const Row rows[] = {
        { B::holdCueButton, [&] { return p.getHoldCue(); }, [&] (bool b) { p.setHoldCue (b); } },
        { B::holdSoloButton, [&] { return p.getHoldSolo(); }, [&] (bool b) { p.setHoldSolo (b); } },
        { B::holdSnapshotButton, [&] { return p.getHoldSnapshot(); }, [&] (bool b) { p.setHoldSnapshot (b); } },
        { B::quantButton, [&] { return p.getQuantMode(); }, [&] (bool b) { p.setQuantMode (b); } },
        { B::retriggerButton, [&] { return p.getRetriggerMode(); }, [&] (bool b) { p.setRetriggerMode (b); } },
    };
    OptionNotices notices;
    p.addListener (&notices);
    for (const auto& row : rows)
    {
        SCOPED_TRACE ((int) row.button);
        auto& b = panel->getButton (row.button);
        EXPECT_FALSE (b.getToggleState());
        b.triggerClick();
        flushMessages();
        EXPECT_TRUE (row.get());
        EXPECT_TRUE (b.getToggleState());

        // From MIDI learn or a load: the button follows, and its action runs no second time.
        notices.count = 0;
        row.set (false);
        flushMessages();
        EXPECT_FALSE (b.getToggleState());
        EXPECT_EQ (notices.count, 1);
    }
    p.removeListener (&notices);

    // The component IDs by which MIDI learn finds the buttons.
    EXPECT_EQ (panel->getButton (B::holdCueButton).getComponentID(), "Cue Hold");
    EXPECT_EQ (panel->getButton (B::holdSoloButton).getComponentID(), "Solo Hold");
    EXPECT_EQ (panel->getButton (B::generateButton).getComponentID(), "Snapshot Generate");
    EXPECT_EQ (panel->getButton (B::clearAllButton).getComponentID(), "Snapshot Clear All");
    EXPECT_EQ (panel->getButton (B::holdSnapshotButton).getComponentID(), "Snapshot Hold");
    EXPECT_EQ (panel->getButton (B::quantButton).getComponentID(), "Performance Quantization");
    EXPECT_TRUE (panel->getButton (B::retriggerButton).getTooltip().startsWith ("Retrigger mode ensures"));
}

TEST_F (Panel, MoveLockAndClearAreOneChoice)
{
    auto& move = panel->getButton (B::moveButton);
    auto& lock = panel->getButton (B::lockButton);
    auto& clear = panel->getButton (B::clearButton);
    move.triggerClick();
    flushMessages();
    EXPECT_EQ (performance().getSnapshotAction(), BWSnapshotAction_Move);
    lock.triggerClick();
    flushMessages();
    EXPECT_EQ (performance().getSnapshotAction(), BWSnapshotAction_Lock);
    EXPECT_FALSE (move.getToggleState());
    EXPECT_TRUE (lock.getToggleState());
    lock.triggerClick();
    flushMessages();
    EXPECT_EQ (performance().getSnapshotAction(), BWSnapshotAction_StoreRecall);
    EXPECT_FALSE (lock.getToggleState());

    performance().setSnapshotAction (BWSnapshotAction_Clear);
    EXPECT_TRUE (clear.getToggleState());
    EXPECT_FALSE (move.getToggleState() || lock.getToggleState());

    // A new panel starts from the engine's action.
    B another (manager(), animator);
    EXPECT_TRUE (another.getButton (B::clearButton).getToggleState());
}

TEST_F (Panel, GenerateFillsEveryUnlockedSlotAsOneUndoStep)
{
    actions().saveSnapshot (0); // user-stored
    actions().saveSnapshot (1);
    actions().setSnapshotLocked (1, true);
    actions().setSnapshotLocked (5, true); // locked and empty
    flushMessages();
    const auto lockedImage = actions().getSnapshot (1);

    const int before = instrument.head();
    panel->getButton (B::generateButton).triggerClick();
    flushMessages();
    EXPECT_EQ (instrument.actionsSince (before), 1);
    for (uint8_t s = 0; s < 24; ++s)
    {
        const bool locked = s == 1 || s == 5;
        EXPECT_EQ (actions().isSnapshotFilled (s), s != 5) << (int) s;
        EXPECT_EQ (actions().isSnapshotUserStored (s), s == 1) << (int) s; // generated, but the locked one
        EXPECT_EQ (actions().isSnapshotLocked (s), locked) << (int) s;
    }
    EXPECT_EQ (actions().getSnapshot (1).tracks[0].steps, lockedImage.tracks[0].steps);

    // Everything locked: still one step, and no slot changes.
    for (uint8_t s = 0; s < 24; ++s)
        actions().setSnapshotLocked (s, true);
    const auto image = actions().getSnapshot (7);
    const int again = instrument.head();
    panel->getButton (B::generateButton).triggerClick();
    flushMessages();
    EXPECT_EQ (instrument.actionsSince (again), 1);
    EXPECT_EQ (actions().getSnapshot (7).tracks[2].steps, image.tracks[2].steps);
}

TEST_F (Panel, ClearAllClearsLockedSlotsAndTheirLocks)
{
    for (uint8_t s : { 0, 3, 23 })
        actions().saveSnapshot (s);
    actions().setSnapshotLocked (3, true);
    actions().setSnapshotLocked (9, true);
    flushMessages();
    const int before = instrument.head();
    panel->getButton (B::clearAllButton).triggerClick();
    flushMessages();
    EXPECT_EQ (instrument.actionsSince (before), 1);
    for (uint8_t s = 0; s < 24; ++s)
    {
        EXPECT_FALSE (actions().isSnapshotFilled (s)) << (int) s;
        EXPECT_FALSE (actions().isSnapshotLocked (s)) << (int) s;
    }
    EXPECT_EQ (actions().getCurrentSnapshot(), BWActionManager::noSnapshot);
}

TEST_F (Panel, ReleasingSnapshotHoldLetsGoOfAHeldSlotWhoseKeyIsUp)
{
    actions().saveSnapshot (2);
    panel->getButton (B::holdSnapshotButton).triggerClick();
    flushMessages();
    click (26);
    EXPECT_EQ (performance().getCurrentSlot(), 2) << "held after the key went up";
    panel->getButton (B::holdSnapshotButton).triggerClick();
    flushMessages();
    EXPECT_EQ (performance().getCurrentSlot(), -1);
}

// The buttons in the caption band at two sizes, the keyboard over the whole panel,
// and a picture of each size.
TEST_F (Panel, LayoutAtTwoSizesAndPictures)
{
    for (const auto size : { juce::Point<int> (width, height), juce::Point<int> (1534, 153) })
    {
        panel->setBounds (0, 0, size.x, size.y);
        const int W = size.x, H = size.y;
        EXPECT_EQ (panel->getKeyboard().getBounds(), panel->getLocalBounds());
        EXPECT_FLOAT_EQ (panel->getKeyboard().getKeyWidth(), (float) W / 28.0f);
        // The 28 white keys span the panel.
        EXPECT_NEAR (panel->getKeyboard().getRectangleForKey (47).getRight(), (float) W, 1.0f);

        const int top = (int) (H * 5.0f / 100.0f);
        const int bandBottom = (int) (H * 27.3f / 100.0f);
        const int gap = (int) (W * 0.5f / 100.0f);
        int lastRight = -1;
        for (int i = 0; i < B::numButtons; ++i)
        {
            const auto r = panel->getButton ((B::ButtonIndex) i).getBounds();
            EXPECT_EQ (r.getY(), top) << i;
            EXPECT_EQ (r.getBottom(), bandBottom - top) << i;
            EXPECT_GT (r.getWidth(), 0) << i;
            EXPECT_GE (r.getX(), lastRight) << "left to right in table order, " << i;
            lastRight = r.getRight() + gap;
        }
        EXPECT_LE (panel->getButton (B::holdCueButton).getRight(), (int) (W * 25.0f / 100.0f));
        EXPECT_GE (panel->getButton (B::holdSoloButton).getX(), (int) (W * 25.0f / 100.0f));
        EXPECT_LE (panel->getButton (B::holdSoloButton).getRight(), (int) (W * 50.0f / 100.0f));
        EXPECT_EQ (panel->getButton (B::retriggerButton).getRight(), W - gap);

        panel->getButton (B::quantButton).setToggleState (true, juce::dontSendNotification);
        const auto image = kittest::render (*panel);
        // A button that is on shows its inner fill; one that is off only its frame.
        const auto q = panel->getButton (B::quantButton).getBounds();
        const auto r = panel->getButton (B::retriggerButton).getBounds();
        EXPECT_GT (kittest::countColour (image, uiColourPalette::keyboardDarkPink, q), q.getWidth());
        EXPECT_EQ (kittest::countColour (image, uiColourPalette::keyboardDarkPink, r), 0);
        EXPECT_TRUE (kittest::near (image.getPixelAt (1, H - 2), uiColour::background, 2)
                     || kittest::near (image.getPixelAt (1, H - 2), trackColours[2], 30));
        panel->getButton (B::quantButton).setToggleState (false, juce::dontSendNotification);
        writeGalleryImage ("keyboard_panel_" + juce::String (W), image);
    }
}

// At every font size the settings offer, each zone's caption ("REMIXES") keeps clear of
// the buttons over its band ("GENERATE"); pictures at each size.
TEST_F (Panel, ZoneCaptionsKeepClearOfTheButtonsAtEveryFontSize)
{
    for (int extra : { 0, 10, 20 })
    {
        const kittest::ScopedExtraFontHeight size (extra);
        panel->setBounds (0, 0, width, height);
        panel->resized();
        const auto image = kittest::render (*panel);
        writeGalleryImage ("keyboard_panel_font_" + juce::String (extra), image);
        for (auto index : { B::holdCueButton, B::holdSoloButton, B::generateButton })
        {
            const auto b = panel->getButton (index).getBounds();
            // The two columns just left of the button hold no caption ink.
            const juce::Rectangle<int> before (b.getX() - 2, b.getY(), 2, b.getHeight());
            EXPECT_EQ (kittest::countColour (image, uiColour::text, before, 60), 0) << extra << " " << (int) index;
        }
    }
}
