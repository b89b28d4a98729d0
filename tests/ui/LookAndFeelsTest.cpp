/*
 * Checks the interface kit's look-and-feel classes by the pixels they paint, the rectangles and
 * fonts they compute and the colours they return. Most drawing goes into transparent off-screen
 * images, so a clear pixel means nothing was painted there, while text and arrows are found by
 * counting pixels near their colour. The open combo box and the caret test need a real window, and
 * cover less where the display gives no popup or keyboard focus. Components given a local look are
 * detached from it before their test ends.
 */
#include "KitTestSupport.h"
#include "support/TestSupport.h"
#include "ui/kit/BWLookAndFeels.h"

#include <gtest/gtest.h>

using kittest::near;
using kittest::pixel;
using kittest::render;

namespace
{
// Calls the look directly at the size of the box, with the button up and an empty button
// rectangle; the arrow is still found because its place comes from getArrowArea. Open or closed is
// read from the box itself, so the same call serves both states.
juce::Image drawCombo (BWComboBoxLAF& laf, juce::ComboBox& box)
{
    juce::Image img (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    juce::Graphics g (img);
    laf.drawComboBox (g, box.getWidth(), box.getHeight(), false, 0, 0, 0, 0, box);
    return img;
}
} // namespace

TEST (LookAndFeels, ComboCornersAndArrowFollowThePopup)
{
    BWComboBoxLAF laf;
    juce::ComboBox box;
    box.setSize (200, 40);
    box.addItem ("One", 1);
    auto img = drawCombo (laf, box);
    // The image starts out clear, so zero alpha in a corner shows that the fill was rounded away
    // from it.
    EXPECT_EQ (pixel (img, 0, 39).getAlpha(), 0); // rounded bottom corners while closed
    EXPECT_EQ (pixel (img, 0, 0).getAlpha(), 0);
    EXPECT_TRUE (near (pixel (img, 20, 20), juce::Colour (0xff3b3c53)));
    // The closed arrow is "pointer_down_off" in the arrow area at the right.
    const auto arrow = BWComboBoxLAF::getArrowArea (200, 40).toNearestInt();
    // Rounded from x = 172.8 and width 10.4, the values checked in the test of narrow boxes below.
    EXPECT_EQ (arrow, juce::Rectangle<int> (173, 0, 10, 40));
    // The tolerance of 6 takes in pixels slightly blended at the arrow's edges; more than 8
    // matches are needed so that a few stray ones do not pass for an arrow.
    EXPECT_GT (kittest::countColour (img, juce::Colour (0xff858aab), arrow, 6), 8);

    // Transparent colour: no background at all even with the flag on; no arrow when switched off.
    laf.comboBackgroundColour = juce::Colour (0x00ffffff);
    laf.drawArrow = false;
    img = drawCombo (laf, box);
    // All 8000 pixels must be exactly clear, which rules out a faint outline as well as a
    // background or an arrow.
    EXPECT_EQ (kittest::countColour (img, juce::Colour (0x00000000), {}, 0), 200 * 40);
}

TEST (LookAndFeels, OpenComboHasSquareBottomCornersAndTheLitArrow)
{
    BWComboBoxLAF laf;
    juce::Component window;
    window.setSize (400, 300);
    juce::ComboBox box;
    box.setBounds (10, 10, 200, 40);
    box.addItem ("One", 1);
    box.addItem ("Two", 2);
    box.setLookAndFeel (&laf);
    window.addAndMakeVisible (box);
    // The box has to be in a window on the desktop before showPopup, and the messages have to be
    // flushed before the popup's state is read.
    window.addToDesktop (0);
    window.setVisible (true);
    box.showPopup();
    tamborix::test::flushMessages();
    // Without a popup the checks below would test the closed state, so the test is skipped, after
    // undoing the window and the look as the normal end does.
    if (! box.isPopupActive())
    {
        window.removeFromDesktop();
        box.setLookAndFeel (nullptr);
        GTEST_SKIP() << "no popup on this display";
    }
    auto img = drawCombo (laf, box);
    // The bottom corner is now filled to its last pixel, where the closed box left it clear, while
    // the top corner stays rounded.
    EXPECT_TRUE (near (pixel (img, 0, 39), juce::Colour (0xff3b3c53)));
    EXPECT_EQ (pixel (img, 0, 0).getAlpha(), 0);
    EXPECT_GT (
        kittest::countColour (img, juce::Colour (0xffff6e81), BWComboBoxLAF::getArrowArea (200, 40).toNearestInt(), 6),
        8);
    // The menu goes first and its pending messages are run, so that nothing of it is left when the
    // window leaves the desktop and the box loses its look.
    box.hidePopup();
    juce::PopupMenu::dismissAllActiveMenus();
    tamborix::test::flushMessages();
    window.removeFromDesktop();
    box.setLookAndFeel (nullptr);
}

TEST (LookAndFeels, NarrowCombosShrinkTheArrowArea)
{
    struct Case
    {
        float w, h;
        float x, width;
    };
    // The expected values follow x = W - e + 0.42 H and width = e - 0.84 H, never below zero,
    // where e is the smaller of W and 1.1 H. For 200 by 40, e is 44, so x = 200 - 44 + 16.8 =
    // 172.8 and the width is 44 - 33.6 = 10.4. For W = 30 the width would be -3.6 and becomes 0.
    const Case cases[] = {
        { 200, 40, 172.8f, 10.4f }, // e = 44
        { 40, 40, 16.8f, 6.4f }, // narrower than 1.1 H: e = W
        { 30, 40, 16.8f, 0.0f }, // W <= 0.84 H: no arrow
    };
    for (auto k : cases)
    {
        const auto a = BWComboBoxLAF::getArrowArea (k.w, k.h);
        EXPECT_NEAR (a.getX(), k.x, 1e-3f) << k.w;
        EXPECT_NEAR (a.getWidth(), k.width, 1e-3f) << k.w;
        EXPECT_FLOAT_EQ (a.getHeight(), k.h);
    }
}

TEST (LookAndFeels, ComboTextAndItemSizesFollowTheBox)
{
    BWComboBoxLAF laf;
    juce::ComboBox box;
    box.setSize (200, 40);
    juce::Label label;
    laf.positionComboBoxText (box, label);
    // The text starts 14 from the left and ends at 170, which leaves 30 for the arrow on the
    // right.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (14, 0, 156, 40)); // 35 % and 75 % of 40
    // 33 % of the box height of 40.
    EXPECT_NEAR (label.getFont().getHeight(), 13.2f, 1e-3f);

    int w = 0, h = 0;
    const auto options = juce::PopupMenu::Options().withTargetComponent (&box);
    // The box reaches the look through the options as target component, which is how an item can
    // take its width of 200. The item comes out 46 high although a standard height of 20 is passed
    // in.
    laf.getIdealPopupMenuItemSizeWithOptions ("One", false, 20, w, h, options);
    EXPECT_EQ (w, 200);
    EXPECT_EQ (h, 46);
    // A standard height of -1 selects other proportions: half the box's width and 90 % of its
    // height.
    laf.getIdealPopupMenuItemSizeWithOptions ("Head", false, -1, w, h, options);
    EXPECT_EQ (w, 100);
    EXPECT_EQ (h, 36);
    EXPECT_EQ (laf.getPopupMenuBorderSize(), 0);
}

TEST (LookAndFeels, ScaleComboItemsPlatesAndPopupArea)
{
    BWScaleComboLAF laf;
    // The first argument is the ticked state, the second the highlighted one.
    EXPECT_EQ (laf.getItemColour (false, false), juce::Colour (0xff252533));
    EXPECT_EQ (laf.getItemColour (true, false), juce::Colour (0xff343548));
    // Highlighted: each channel 4.76 % of the way to white.
    const auto lit = laf.getItemColour (false, true);
    // The distance to 255 is truncated, not the result: red 37 is 218 away, 207.6 becomes 207 and
    // gives 48; blue 51 is 204 away, 194.3 becomes 194 and gives 61.
    EXPECT_EQ (lit.getRed(), 255 - (int) ((255 - 0x25) * 0.952381));
    EXPECT_EQ (lit.getBlue(), 255 - (int) ((255 - 0x33) * 0.952381));

    int w = 0, h = 0;
    laf.getIdealPopupMenuItemSize ("Major", false, 30, w, h);
    EXPECT_EQ (h, 36); // 1.2 x the box height

    juce::Image img (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (img);
        laf.drawPopupMenuItem (g, { 0, 0, 200, 40 }, false, true, false, true, false, "Minor", {}, nullptr, nullptr);
    }
    // On a 200 by 40 item the plate is inset by 4 above and below and by 9 at the sides. Row 6 is
    // therefore inside it, while row 2 and column 6 are outside.
    EXPECT_TRUE (near (pixel (img, 100, 6), juce::Colour (0xff343548))); // ticked plate
    EXPECT_EQ (pixel (img, 100, 2).getAlpha(), 0); // outside the 10 % inset
    EXPECT_EQ (pixel (img, 6, 20).getAlpha(), 0); // outside the 4.5 % sides
    EXPECT_GT (kittest::countColour (img, juce::Colour (0xffebebeb), {}, 60), 5); // white text

    // The popup is 175 % of the box, centred on it, and overlaps it by 54 % above and below.
    juce::Component window;
    window.setBounds (100, 100, 500, 400);
    juce::ComboBox box;
    box.setBounds (50, 60, 100, 20);
    window.addAndMakeVisible (box);
    juce::Label label;
    const auto options = laf.getOptionsForComboBoxPopupMenu (box, label);
    const auto area = options.getTargetScreenArea();
    const auto screen = box.getScreenBounds();
    // For the box of 100 by 20 the extra 75 is split in two and 37.5 truncated to 37 on the left.
    // Vertically, 54 % of 20 is 10.8, truncated to 10; the area of 40 then reaches 10 above the
    // box and 10 below it.
    EXPECT_EQ (area.getWidth(), 175);
    EXPECT_EQ (area.getX(), screen.getX() - 37);
    EXPECT_EQ (area.getY(), screen.getY() - 10);
    EXPECT_EQ (area.getHeight(), 40);
    EXPECT_EQ (options.getMinimumWidth(), 175);
    EXPECT_EQ (options.getStandardItemHeight(), 20);
}

TEST (LookAndFeels, TooltipsOpenAwayFromTheCentreAndStayInside)
{
    BWDefaultLAF laf;
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    // Left of and above the centre, the tip opens to the right and downwards, 24 and 6 away from
    // the pointer. In the opposite quarter it ends 12 to the left and 6 above.
    const auto leftTop = laf.getTooltipBounds ("Tip", { 100, 100 }, parent);
    EXPECT_EQ (leftTop.getX(), 124);
    EXPECT_EQ (leftTop.getY(), 106);
    const auto rightBottom = laf.getTooltipBounds ("Tip", { 900, 700 }, parent);
    EXPECT_EQ (rightBottom.getRight(), 900 - 12);
    EXPECT_EQ (rightBottom.getBottom(), 700 - 6);
    // Two opposite corners and a point just right of the centre at the top edge, where a tip
    // placed by its offsets alone could run out of the parent.
    for (auto pos : { juce::Point<int> (2, 2), juce::Point<int> (999, 799), juce::Point<int> (510, 5) })
        EXPECT_TRUE (parent.contains (laf.getTooltipBounds ("A rather long tip that wraps", pos, parent)))
            << pos.toString();
    const auto layout = BWDefaultLAF::layoutTooltip ("Tip");
    // The text's width plus 20, with the fraction cut off.
    EXPECT_EQ (leftTop.getWidth(), (int) (layout.getWidth() + 20.0f));
}

TEST (LookAndFeels, DefaultLookColoursEditorsAndDrawsNoButtonBackground)
{
    BWDefaultLAF laf;
    EXPECT_EQ (laf.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff343548));
    EXPECT_EQ (laf.findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xfff5de6f));
    EXPECT_EQ (laf.findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xff252533));
    EXPECT_EQ (laf.findColour (juce::DrawableButton::backgroundOnColourId), juce::Colour (0x00000000));

    juce::TextButton b ("OK");
    b.setSize (100, 40);
    b.setLookAndFeel (&laf);
    auto img = render (b);
    // More than half the pixels stay clear, which a filled background would not allow; the grey
    // counted next is the text.
    EXPECT_EQ (kittest::countColour (img, juce::Colour (0x00000000), {}, 0) > 100 * 40 / 2, true);
    EXPECT_GT (kittest::countColour (img, juce::Colour (0xff858aab), {}, 8), 10);
    // The 999 passed as height has no effect: the font follows the button's own 40.
    EXPECT_NEAR (laf.getTextButtonFont (b, 999).getHeight(), 14.0f, 1e-3f); // 35 % of the button
    b.setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (kittest::countColour (render (b), juce::Colour (0xffebebeb), {}, 8), 10);
    b.setLookAndFeel (nullptr);

    juce::TextEditor editor;
    editor.setSize (100, 50);
    editor.setLookAndFeel (&laf);
    img = render (editor);
    EXPECT_TRUE (near (pixel (img, 50, 25), juce::Colour (0xff343548)));
    // The radius is 8 for this height of 50, enough to leave the corner pixel clear.
    EXPECT_EQ (pixel (img, 0, 0).getAlpha(), 0); // rounded by 16 % of the height
    editor.setLookAndFeel (nullptr);

    juce::Image corner (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (corner);
        laf.drawCornerResizer (g, 40, 40, false, false);
    }
    // The grip has to lie towards the bottom right: its grey is found in that quarter and is
    // absent from the 12 by 12 pixels at the top left.
    EXPECT_GT (kittest::countColour (corner, juce::Colour (0xff858aab), { 20, 20, 20, 20 }, 10), 10);
    EXPECT_EQ (kittest::countColour (corner, juce::Colour (0xff858aab), { 0, 0, 12, 12 }, 10), 0);
}

TEST (LookAndFeels, DiceSliderDrawsOnlyItsBackground)
{
    BWDiceSliderLAF laf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize (80, 30);
    // Takes the look by reference, so each call draws with the flags as they are at that moment.
    auto draw = [&] {
        juce::Image img (juce::Image::ARGB, 80, 30, true);
        juce::Graphics g (img);
        laf.drawLinearSlider (g, 0, 0, 80, 30, 40, 0, 80, juce::Slider::LinearHorizontal, slider);
        return img;
    };
    // With both shape flags still off nothing at all is painted, neither track nor thumb.
    EXPECT_EQ (kittest::countColour (draw(), juce::Colour (0x00000000), {}, 0), 80 * 30);
    laf.drawPill = true;
    auto img = draw();
    EXPECT_TRUE (near (pixel (img, 40, 15), juce::Colour (0xff22233c)));
    EXPECT_EQ (pixel (img, 1, 1).getAlpha(), 0);
    laf.drawPill = false;
    laf.drawSquircle = true;
    img = draw();
    EXPECT_TRUE (near (pixel (img, 40, 15), juce::Colour (0xff22233c)));
    // A square fitted into 80 by 30 has a side of at most 30, so it covers no more than x = 25 to
    // 55 and leaves x = 5 clear. The pill would have filled that pixel.
    EXPECT_EQ (pixel (img, 5, 15).getAlpha(), 0); // the squircle is fitted square, centred

    // The look hands over a bare pointer and the caller owns the label, hence the unique_ptr.
    std::unique_ptr<juce::Label> box (laf.createSliderTextBox (slider));
    ASSERT_NE (dynamic_cast<BWDiceSliderLAF::DiceSliderTextBox*> (box.get()), nullptr);
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_EQ (box->findColour (juce::TextEditor::textColourId), juce::Colour (0xffebebeb));
    box->setSize (60, 100);
    // 36 % of the label's height of 100.
    EXPECT_NEAR (laf.getLabelFont (*box).getHeight(), 36.0f, 1e-3f);
    EXPECT_EQ (laf.getLabelBorderSize (*box), juce::BorderSize<int> (1, 2, 1, 2));
    box->setLookAndFeel (&laf);
    box->setEditable (true);
    box->showEditor();
    ASSERT_NE (box->getCurrentTextEditor(), nullptr);
    // Setting the size a component already has does not lay it out again, so the height goes to
    // 101 and back.
    box->setSize (60, 101);
    box->setSize (60, 100); // laid out again with the editor open
    // The editor is 3 taller than the label at the top and at the bottom: 100 + 2 * 3 = 106,
    // starting at -3.
    EXPECT_EQ (box->getCurrentTextEditor()->getBounds(), juce::Rectangle<int> (0, -3, 60, 106));
    // The editor is closed, discarding its text, while the label still has the look it was opened
    // with.
    box->hideEditor (true);
    box->setLookAndFeel (nullptr);
}

TEST (LookAndFeels, ExtraPanelButtonsArePillsWithStateColours)
{
    BWExtraPanelButtonLAF laf;
    // A colour used nowhere else in this test, so finding it behind the switched-on button shows
    // that the background came from this field.
    laf.buttonOnColour = juce::Colour (0xff112233);
    juce::TextButton b ("EXPORT");
    b.setSize (120, 30);
    b.setLookAndFeel (&laf);
    auto img = render (b);
    // Sampled near the top edge at half width, clear of the text in the middle.
    EXPECT_TRUE (near (pixel (img, 60, 3), juce::Colour (0xff4d4f6a)));
    EXPECT_EQ (pixel (img, 0, 0).getAlpha(), 0);
    EXPECT_GT (kittest::countColour (img, juce::Colour (0xffebebeb), {}, 60), 5);
    b.setToggleState (true, juce::dontSendNotification);
    img = render (b);
    EXPECT_TRUE (near (pixel (img, 60, 3), juce::Colour (0xff112233)));
    // Switching on changes the text as well, from near white to pink. The tolerance of 60 lets in
    // the blended edges of thin letters.
    EXPECT_GT (kittest::countColour (img, juce::Colour (0xffff6e81), {}, 60), 5);
    b.setLookAndFeel (nullptr);
}

TEST (LookAndFeels, TextCaretsBlinkOnlyWhileTheirFieldHasTheFocus)
{
    // The toolkit's caret runs its blink timer in every field for as long as it
    // exists; the looks' caret only in the field with the keyboard focus.
    BWDefaultLAF laf;
    juce::Component window;
    window.setSize (300, 60);
    juce::TextEditor field, second;
    for (auto* f : { &field, &second })
    {
        f->setLookAndFeel (&laf);
        window.addAndMakeVisible (*f);
    }
    field.setBounds (0, 0, 140, 30);
    second.setBounds (150, 0, 140, 30);
    window.addToDesktop (0);
    window.setVisible (true);
    const auto caretOf = [] (juce::Component& c) {
        // Searches depth first, since the caret is not necessarily a direct child of the editor.
        // It is a std::function captured by reference so that it can call itself, and it gives
        // nullptr when no caret is found.
        std::function<BWFocusCaret*(juce::Component&)> find = [&find] (juce::Component& in) -> BWFocusCaret* {
            for (auto* child : in.getChildren())
            {
                if (auto* caret = dynamic_cast<BWFocusCaret*> (child))
                    return caret;
                if (auto* inner = find (*child))
                    return inner;
            }
            return nullptr;
        };
        return find (c);
    };
    auto* caret = caretOf (field);
    ASSERT_NE (caret, nullptr);
    EXPECT_FALSE (caret->isBlinking());
    EXPECT_FALSE (caret->isVisible());
    field.setText ("text");
    // Setting text moves the caret, which must not start the timer in a field without focus.
    EXPECT_FALSE (caret->isBlinking());

    field.grabKeyboardFocus();
    // Some displays refuse the keyboard focus; then just the checks on the unfocused field count.
    if (field.hasKeyboardFocus (false))
    {
        EXPECT_TRUE (caret->isBlinking());
        EXPECT_TRUE (caret->isVisible());
        // One grab has to do both: stop and hide the first field's caret, and start the second
        // one's.
        second.grabKeyboardFocus();
        EXPECT_FALSE (caret->isBlinking());
        EXPECT_FALSE (caret->isVisible());
        ASSERT_NE (caretOf (second), nullptr);
        EXPECT_TRUE (caretOf (second)->isBlinking());
    }
    window.removeFromDesktop();
    for (auto* f : { &field, &second })
        f->setLookAndFeel (nullptr);
}
