// The genre tag selector, driven by presses and releases on its tag buttons.

#include "KitTestSupport.h"
#include "support/TestSupport.h"
#include "ui/kit/BWTagSelectorPanel.h"

#include <gtest/gtest.h>

using Tags = BWTagSelectorPanel::Tags;

namespace
{
// The two modes report through separate lists: reports takes the three slots after each change in
// multi-tag mode, chosen the one tag picked in single-tag mode. A test can thus see that the other
// mode's callback stayed silent.
struct TagSelector : ::testing::Test
{
    BWTagSelectorPanel selector;
    std::vector<Tags> reports;
    std::vector<int> chosen;

    TagSelector() { selector.setBounds (0, 0, 1024, 712); }

    // Press and release are separate because single-tag mode marks on the one and reports on the
    // other. Both call the button directly, past JUCE's hit test.
    void press (int tag)
    {
        selector.getTagButton (tag).mouseDown (kittest::mouseAtCentre (selector.getTagButton (tag)));
    }
    void release (int tag)
    {
        selector.getTagButton (tag).mouseUp (kittest::mouseAtCentre (selector.getTagButton (tag)));
    }
    void tap (int tag)
    {
        press (tag);
        release (tag);
    }
    void openMulti (Tags tags, const juce::String& name = {})
    {
        selector.showForTags (
            tags, [this] (Tags t) { reports.push_back (t); }, name);
    }
    void openSingle (uint8_t slot, Tags tags)
    {
        selector.showForTagSlot (slot, tags, [this] (uint8_t t) { chosen.push_back (t); });
    }
    // Hidden buttons are left out, as tag 0 is not shown in multi-tag mode. The result is in tag
    // order, not slot order: slots { 11, 9, 10 } give { 9, 10, 11 }.
    std::vector<int> toggledTags()
    {
        std::vector<int> on;
        for (int k = 0; k < 68; ++k)
            if (selector.getTagButton (k).getToggleState() && selector.getTagButton (k).isVisible())
                on.push_back (k);
        return on;
    }
};
} // namespace

// A 0 stands for an empty slot. Tags 5, 6 and 7 fill the three slots, then 8, 9 and 10 replace
// slots 0, 1 and 2, and 11 comes round to slot 0 and pushes out 8. Each tap makes one report, so
// there are 7.
TEST_F (TagSelector, MultiTagModeFillsEmptySlotsThenReplacesRoundTheSlots)
{
    openMulti ({ 0, 0, 0 });
    ASSERT_TRUE (selector.isVisible());
    EXPECT_FALSE (selector.getTagButton (0).isVisible());
    EXPECT_EQ (selector.getTitle(), "Select up to 3 genre tags");

    for (int t : { 5, 6, 7 })
        tap (t);
    EXPECT_EQ (reports.back(), (Tags { 5, 6, 7 }));
    tap (8);
    EXPECT_EQ (reports.back(), (Tags { 8, 6, 7 }));
    tap (9);
    EXPECT_EQ (reports.back(), (Tags { 8, 9, 7 }));
    tap (10);
    EXPECT_EQ (reports.back(), (Tags { 8, 9, 10 }));
    tap (11);
    EXPECT_EQ (reports.back(), (Tags { 11, 9, 10 }));
    EXPECT_EQ (toggledTags(), (std::vector<int> { 9, 10, 11 }));
    EXPECT_EQ (reports.size(), 7u);
    EXPECT_TRUE (selector.isVisible()); // only a click beside the tags closes it
}

// Tapping 4 empties slot 1, and 12 goes into that gap without using up a replacement. replaceSlot
// is therefore still 0, and 13 takes the place of 3.
TEST_F (TagSelector, PressingAHeldTagClearsItsSlotWithoutMovingTheReplacement)
{
    openMulti ({ 3, 4, 5 }, "Deep Kick");
    EXPECT_EQ (selector.getTitle(), "Select Tags for preset: Deep Kick");
    EXPECT_EQ (toggledTags(), (std::vector<int> { 3, 4, 5 }));
    tap (4);
    EXPECT_EQ (reports.back(), (Tags { 3, 0, 5 }));
    tap (12);
    EXPECT_EQ (reports.back(), (Tags { 3, 12, 5 }));
    EXPECT_EQ (selector.replaceSlot, 0);
    tap (13);
    EXPECT_EQ (reports.back(), (Tags { 13, 12, 5 }));

    // A new opening starts the replacement at slot 0 again.
    tap (14);
    EXPECT_EQ (reports.back(), (Tags { 13, 14, 5 }));
    // After 13 and 14 the next replacement would have gone to slot 2 and given { 1, 2, 20 }. The
    // opening resets the count, so 20 lands in slot 0.
    openMulti ({ 1, 2, 3 });
    tap (20);
    EXPECT_EQ (reports.back(), (Tags { 20, 2, 3 }));
    EXPECT_EQ (toggledTags(), (std::vector<int> { 2, 3, 20 }));
}

// Slot 1 is being edited, so its tag 9 is marked. Tag 7 belongs to slot 0 and is disabled, which
// keeps the same tag from being picked for two slots.
TEST_F (TagSelector, SingleTagModeDisablesTheOtherSlotsAndReportsOnRelease)
{
    openSingle (1, { 7, 9, 0 });
    EXPECT_EQ (selector.getTitle(), "Genre");
    EXPECT_TRUE (selector.getTagButton (0).isVisible());
    EXPECT_TRUE (selector.getTagButton (9).getToggleState());
    EXPECT_FALSE (selector.getTagButton (7).isEnabled());
    EXPECT_FALSE (selector.getTagButton (7).getToggleState());

    // The disabled tag lets its click through to the selector, which closes without a report.
    EXPECT_EQ (selector.getComponentAt (selector.getTagButton (7).getBounds().getCentre()), &selector);
    {
        const auto e = kittest::mouseAt (selector, selector.getTagButton (7).getBounds().getCentre().toFloat());
        static_cast<juce::Component&> (selector).mouseDown (e);
        static_cast<juce::Component&> (selector).mouseUp (e);
    }
    EXPECT_FALSE (selector.isVisible());
    EXPECT_TRUE (chosen.empty());

    // A press on another tag marks it at once and reports it on release, even outside it.
    openSingle (1, { 7, 9, 0 });
    EXPECT_FALSE (selector.getTagButton (7).isEnabled());
    press (30);
    EXPECT_TRUE (selector.getTagButton (30).getToggleState());
    EXPECT_TRUE (chosen.empty());
    // The position is relative to the button, so (-50, -50) is outside it. The press has already
    // settled the choice.
    selector.getTagButton (30).mouseUp (kittest::mouseAt (selector.getTagButton (30), { -50.0f, -50.0f }));
    EXPECT_EQ (chosen, (std::vector<int> { 30 }));
    EXPECT_FALSE (selector.isVisible());

    // "-" clears the slot; a later opening re-enables what the last one disabled.
    openSingle (0, { 7, 9, 0 });
    EXPECT_TRUE (selector.getTagButton (7).getToggleState());
    EXPECT_FALSE (selector.getTagButton (9).isEnabled());
    tap (0);
    EXPECT_EQ (chosen.back(), 0);
    openMulti ({ 0, 0, 0 });
    EXPECT_TRUE (selector.getTagButton (9).isEnabled());
    EXPECT_TRUE (selector.getTagButton (7).isEnabled());
    EXPECT_TRUE (reports.empty());
}

// The point (3, 3) is outside the box, which starts at (92, 165) at this size. Closing takes
// nothing back: each tap was reported when it was made.
TEST_F (TagSelector, ClickingBesideTheTagsClosesAndKeepsWhatWasReported)
{
    openMulti ({ 0, 0, 0 });
    tap (2);
    const auto e = kittest::mouseAt (selector, { 3.0f, 3.0f });
    static_cast<juce::Component&> (selector).mouseDown (e);
    static_cast<juce::Component&> (selector).mouseUp (e);
    EXPECT_FALSE (selector.isVisible());
    EXPECT_EQ (reports.back(), (Tags { 2, 0, 0 }));
}

TEST_F (TagSelector, AllTenRowsFitTheGridAtAnySize)
{
    for (auto [w, h] :
         { std::pair { 1024, 712 }, std::pair { 820, 570 }, std::pair { 1368, 951 }, std::pair { 300, 200 } })
    {
        selector.setSize (w, h);
        for (bool single : { false, true })
        {
            if (single)
                openSingle (0, { 0, 0, 0 });
            else
                openMulti ({ 0, 0, 0 });
            // Multi-tag mode hides tag 0, so its cells start at tag 1. With seven cells to a row,
            // tag 67 is 66 = 9 * 7 + 3 cells after the first, or 67 = 9 * 7 + 4 in single-tag
            // mode: the tenth row either way, one column further right.
            const int first = single ? 0 : 1;
            const auto firstCell = selector.getTagButton (first).getBounds();
            const auto lastCell = selector.getTagButton (67).getBounds();
            EXPECT_EQ (lastCell.getY() - firstCell.getY(), 9 * selector.titleRowHeight) << w << " " << single;
            EXPECT_EQ (lastCell.getX() - firstCell.getX(), (single ? 4 : 3) * firstCell.getWidth())
                << w << " " << single;
            EXPECT_TRUE (selector.gridArea.contains (firstCell.getTopLeft())) << w;
            EXPECT_LE (lastCell.getBottom(), selector.gridArea.getBottom()) << w;
        }
    }
    // 1024 x 712: title rows 38, the box 834 x 437.
    selector.setSize (1024, 712);
    openMulti ({ 0, 0, 0 });
    EXPECT_EQ (selector.titleRowHeight, 38);
    EXPECT_EQ (selector.boxArea, juce::Rectangle<int> (92, 165, 839, 437));
}

TEST_F (TagSelector, GalleryAndPaintedBox)
{
    openMulti ({ 3, 17, 40 }, "Night Drive");
    // The image is taken before the selector is opened in single-tag mode below, and the sample
    // points are in the selector's coordinates, which are also the image's.
    const auto image = kittest::render (selector);
    const auto inBox = selector.boxArea.getTopLeft() + juce::Point<int> (40, 8);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, inBox.x, inBox.y), juce::Colour (0xff343548)));
    const auto inGrid = selector.gridArea.getBottomLeft() + juce::Point<int> (6, -3);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, inGrid.x, inGrid.y), juce::Colour (0xff252533)));
    // The point is set in from the button's corner, and tag 17 is one of the three marked tags, so
    // the colour checked is that of a button that is on.
    const auto on = selector.getTagButton (17).getBounds().getTopLeft() + juce::Point<int> (8, 6);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, on.x, on.y), juce::Colour (0xff5c3747), 6));
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("tag_selector_multi", image));
    openSingle (1, { 3, 17, 40 });
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("tag_selector_single", kittest::render (selector)));
}
