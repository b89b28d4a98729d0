/*
 * Tests the kit's two button classes and the outline helper mostly by what they paint: a button is
 * built without a window, its settings are changed, it is rendered to an image, and single pixels
 * or counts of a colour are compared. Mouse behaviour is tested by calling the handlers directly,
 * so a press lasts until the test sends the release. Sizes are chosen so that percentage settings
 * come out as whole pixels, and the probed points lie just inside or just outside the expected
 * edges. Only the long-press test depends on time and has to pump messages.
 */
#include "KitTestSupport.h"
#include "support/TestSupport.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWResources.h"

#include <gtest/gtest.h>

using kittest::near;
using kittest::pixel;
using kittest::render;

namespace
{
// The shape's fill while off and while on, and the text colour while on, as expected when a test
// sets no colours of its own.
const juce::Colour offC { 0xff3b3c53 }, onC { 0xff6c495f }, pinkText { 0xffff6e81 };

// Serves both button classes, as each takes its background in the constructor. A JUCE component
// starts out invisible and without a size, so both are set here. At the default height of 40, a
// setting of 25 % comes to 10 px.
template <typename B>
std::unique_ptr<B> makeButton (juce::Colour background, int w = 120, int h = 40)
{
    auto b = std::make_unique<B> (background);
    b->setSize (w, h);
    b->setVisible (true);
    return b;
}
} // namespace

TEST (Buttons, BackgroundFillsTheWholeButtonOnlyWhenOpaque)
{
    // Translucent background: never a whole-area fill, even pressed or on.
    auto t = makeButton<BWTextButton> (juce::Colour (0x80ff0000));
    t->backgroundDownColour = juce::Colours::blue;
    t->backgroundOnColour = juce::Colours::green;
    t->setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE (t->isOpaque());
    // No shape is drawn in this test, so a transparent pixel here means that neither the
    // background, the on colour nor the down colour was filled in.
    EXPECT_EQ (pixel (render (*t), 2, 2).getAlpha(), 0);

    // Opaque: the chosen colour fills everything: normal, on, then pressed.
    auto o = makeButton<BWTextButton> (juce::Colours::red);
    o->backgroundOnColour = juce::Colours::green;
    o->backgroundDownColour = juce::Colours::blue;
    EXPECT_TRUE (o->isOpaque());
    EXPECT_TRUE (near (pixel (render (*o), 2, 2), juce::Colours::red));
    o->setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (pixel (render (*o), 2, 2), juce::Colours::green));
    o->setClickingTogglesState (true); // the toggle state stands in for the down flag
    // The toggle state is still on from above, so this also shows the order of precedence: the
    // pressed colour wins over the on colour, without any mouse event.
    EXPECT_TRUE (near (pixel (render (*o), 2, 2), juce::Colours::blue));
}

TEST (Buttons, ShapeFillFollowsStateAndDisabledColourOnlyWhenOpaque)
{
    auto b = makeButton<BWTextButton> (juce::Colour (0x00000000));
    b->drawShape = true;
    // The horizontal margin is a share of the height as well. A quarter of the width would be 30
    // px and would leave the pixel at x = 12 empty, which is expected to be filled below.
    b->marginXPercent = 25; // 10 px each side at height 40
    b->marginYPercent = 25;
    auto img = render (*b);
    EXPECT_TRUE (near (pixel (img, 60, 20), offC));
    EXPECT_EQ (pixel (img, 5, 20).getAlpha(), 0); // inside the horizontal margin
    EXPECT_EQ (pixel (img, 60, 5).getAlpha(), 0); // inside the vertical margin
    EXPECT_TRUE (near (pixel (img, 12, 20), offC)); // just inside the shape

    b->setEnabled (false);
    EXPECT_TRUE (near (pixel (render (*b), 60, 20), offC)); // transparent disabled colour is not used
    // Any opaque colour here takes the place of the off colour, but only while the button is
    // disabled: it stays set for the last check, where the on colour shows again.
    b->disabledColour = juce::Colours::yellow;
    EXPECT_TRUE (near (pixel (render (*b), 60, 20), juce::Colours::yellow));
    b->setEnabled (true);

    b->setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (pixel (render (*b), 60, 20), onC));
}

TEST (Buttons, TrimsSquareShapeCornersAndBorder)
{
    auto b = makeButton<BWTextButton> (juce::Colour (0x00000000), 100, 40);
    b->drawShape = true;
    b->squareShape = true;
    // Without rounding, the pixels near the edges depend on the shape's position alone.
    b->cornerSizePercent = 0;
    auto img = render (*b);
    EXPECT_TRUE (near (pixel (img, 50, 20), offC));
    // The square's side is the height, 40, so in a width of 100 it covers x 30 to 70: 25 lies
    // outside and 32 inside.
    EXPECT_EQ (pixel (img, 25, 20).getAlpha(), 0); // outside the centred 40 x 40 square
    EXPECT_TRUE (near (pixel (img, 32, 20), offC));

    b->squareShape = false;
    b->trimLeft = 10;
    b->trimRight = 20;
    b->trimTop = 5;
    b->trimBottom = 5;
    img = render (*b);
    EXPECT_EQ (pixel (img, 8, 20).getAlpha(), 0);
    EXPECT_TRUE (near (pixel (img, 12, 20), offC));
    EXPECT_TRUE (near (pixel (img, 78, 20), offC));
    EXPECT_EQ (pixel (img, 82, 20).getAlpha(), 0); // right edge at 10 + (100 - 10 - 20) = 80
    // Trims are pixels, not percentages: 5 off the top and bottom of 40 leave rows 5 to 35, so
    // rows 2 and 37 stay empty.
    EXPECT_EQ (pixel (img, 50, 2).getAlpha(), 0);
    EXPECT_EQ (pixel (img, 50, 37).getAlpha(), 0);

    // Rounded corners only where flagged.
    auto c = makeButton<BWTextButton> (juce::Colour (0x00000000), 100, 40);
    c->drawShape = true;
    c->cornerSizePercent = 50;
    // Switches off one corner out of four. A rounded corner leaves its outermost pixel empty and a
    // square one fills it, so one pixel per corner is enough to tell them apart.
    c->roundTopLeft = false;
    img = render (*c);
    EXPECT_TRUE (near (pixel (img, 0, 0), offC));
    EXPECT_EQ (pixel (img, 99, 0).getAlpha(), 0);
    EXPECT_EQ (pixel (img, 0, 39).getAlpha(), 0);

    // Border: a line inside the shape's edge, the fill within.
    auto d = makeButton<BWTextButton> (juce::Colour (0x00000000), 100, 40);
    d->drawShape = true;
    d->drawBorder = true;
    d->borderPercent = 10; // 4 px line
    d->cornerSizePercent = 0;
    img = render (*d);
    // This colour has the same value as the on fill, but the button is off, so it can only come
    // from the border. Pixel 1 lies within the 4 px line from the top, and likewise from the left
    // in the next check.
    EXPECT_TRUE (near (pixel (img, 50, 1), juce::Colour (0xff6c495f)));
    EXPECT_TRUE (near (pixel (img, 1, 20), juce::Colour (0xff6c495f)));
    EXPECT_TRUE (near (pixel (img, 50, 20), offC));
}

TEST (Buttons, InnerPlateAndGlowWhenOn)
{
    auto b = makeButton<BWTextButton> (juce::Colour (0x00000000), 100, 40);
    b->drawShape = true;
    b->onInsetPercent = 20; // 8 px
    b->cornerSizePercent = 0;
    b->innerCornerSizePercent = 0;
    b->setToggleState (true, juce::dontSendNotification);
    auto img = render (*b);
    // With an inset, being on no longer recolours the outer shape. It keeps the off colour in a
    // ring 8 px wide, so 3 and 4 fall in the ring while 10 and 12 fall on the plate, across and
    // down alike.
    EXPECT_TRUE (near (pixel (img, 3, 20), offC)); // the outer shape
    EXPECT_TRUE (near (pixel (img, 12, 20), onC)); // the plate
    EXPECT_TRUE (near (pixel (img, 50, 4), offC));
    EXPECT_TRUE (near (pixel (img, 50, 10), onC));

    auto g = makeButton<BWTextButton> (juce::Colour (0x00000000), 100, 40);
    g->drawShape = true;
    g->drawOnGlow = true;
    // Black as the on colour, so that any light found in the centre pixel must have been added by
    // the glow.
    g->onColour = juce::Colour (0xff000000);
    // Taken while the button is still off: asking for the glow must change nothing until the
    // button is on.
    const auto plain = pixel (render (*g), 50, 20);
    g->setToggleState (true, juce::dontSendNotification);
    img = render (*g);
    const auto glowing = pixel (img, 50, 20);
    EXPECT_TRUE (near (plain, offC));
    EXPECT_GT (glowing.getRed(), 20); // reddish light over the black on-colour at the centre
    EXPECT_LT (glowing.getBlue(), glowing.getRed());
    EXPECT_LE (pixel (img, 1, 1).getRed(), 3); // and none outside its ellipse
}

TEST (Buttons, SquircleShapeUsesTheEmbeddedOutline)
{
    auto b = makeButton<BWDrawableButton> (juce::Colour (0x00000000), 60, 60);
    b->drawShape = true;
    b->useSquircle = true;
    EXPECT_TRUE (b->squircleShape); // the other name of the same setting
    // Three points describe the outline: the centre is filled, the corner is empty, and the middle
    // of the top edge is filled, which a shape shrunk by a margin would miss.
    auto img = render (*b);
    EXPECT_TRUE (near (pixel (img, 30, 30), offC));
    EXPECT_EQ (pixel (img, 1, 1).getAlpha(), 0); // the rounded corner stays empty
    EXPECT_TRUE (near (pixel (img, 30, 2), offC)); // the flat side reaches the edge
    b->setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (pixel (render (*b), 30, 30), onC));
}

TEST (Buttons, TextStateColoursKerningAndOnText)
{
    auto b = makeButton<BWTextButton> (juce::Colour (0x00000000), 200, 50);
    b->setButtonText ("GO");
    // The extra spacing depends on the number of characters: two get 0.1 of the font height, a
    // single one gets none.
    EXPECT_FLOAT_EQ (b->getTextFont().getExtraKerningFactor(), 0.1f);
    // The font follows the button's height: 50 * 0.32 = 16 px.
    EXPECT_NEAR (b->getTextFont().getHeight(), 50 * 0.32f, 1e-4f);
    b->setButtonText ("X");
    EXPECT_FLOAT_EQ (b->getTextFont().getExtraKerningFactor(), 0.0f);
    b->setButtonText (juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9")); // two characters, four bytes
    EXPECT_FLOAT_EQ (b->getTextFont().getExtraKerningFactor(), 0.1f);

    b->setButtonText ("PLAY");
    b->onText = "STOP";
    EXPECT_EQ (b->getShownText(), "PLAY"); // ignored while off
    b->setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (b->getShownText(), "STOP");
    // An empty onText means there is no special text, so the normal one shows although the button
    // is still on.
    b->onText = {};
    EXPECT_EQ (b->getShownText(), "PLAY");

    // The text colour by state, seen in the rendered glyphs.
    b->setToggleState (false, juce::dontSendNotification);
    // Glyph edges are blended and their place depends on the font, so matching pixels are counted
    // instead of probing one point.
    EXPECT_GT (kittest::countColour (render (*b), juce::Colour (0xff858aab), {}, 8), 20);
    b->setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (kittest::countColour (render (*b), pinkText, {}, 8), 20);
    b->setEnabled (false);
    auto img = render (*b);
    EXPECT_GT (kittest::countColour (img, juce::Colour (0xff585c72), {}, 8), 20);
    // The button is still on, so the missing pink shows that the disabled colour wins over the on
    // colour.
    EXPECT_EQ (kittest::countColour (img, pinkText, {}, 8), 0);
}

TEST (Buttons, FireOnMouseDownAndToggleLooks)
{
    auto t = makeButton<BWTextButton> (juce::Colour (0x00000000));
    t->drawShape = true;
    int clicks = 0;
    t->onClick = [&] { ++clicks; };
    std::vector<juce::String> hooks;
    // Records the click count at the moment the hook runs. "down:0" therefore proves that the hook
    // came before the click, which a plain "down" could not.
    t->onMouseDown = [&] (const juce::MouseEvent&) { hooks.push_back ("down:" + juce::String (clicks)); };
    t->onMouseUp = [&] (const juce::MouseEvent&) { hooks.push_back ("up"); };
    t->onMouseDoubleClick = [&] (const juce::MouseEvent&) { hooks.push_back ("double"); };
    t->mouseDown (kittest::mouseAtCentre (*t));
    EXPECT_EQ (clicks, 1); // on the press, after the hook
    t->mouseUp (kittest::mouseAtCentre (*t));
    // The handler is called by itself, without another press, and must not count as a click.
    t->mouseDoubleClick (kittest::mouseAtCentre (*t, 2));
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (hooks, (std::vector<juce::String> { "down:0", "up", "double" }));

    // A toggling text button paints the on look after release; the down colour
    // shows only for a plain button held down.
    t->downColour = juce::Colours::yellow;
    t->setClickingTogglesState (true);
    t->mouseDown (kittest::mouseAtCentre (*t));
    t->mouseUp (kittest::mouseAtCentre (*t));
    ASSERT_TRUE (t->getToggleState());
    EXPECT_TRUE (near (pixel (render (*t), 10, 20), onC));

    auto plain = makeButton<BWTextButton> (juce::Colour (0x00000000));
    plain->drawShape = true;
    plain->downColour = juce::Colours::yellow;
    plain->setTriggeredOnMouseDown (false);
    plain->mouseDown (kittest::mouseAtCentre (*plain));
    // Rendered between press and release, because the down colour goes away again once the button
    // is let go.
    EXPECT_TRUE (near (pixel (render (*plain), 10, 20), juce::Colours::yellow));
    plain->mouseUp (kittest::mouseAtCentre (*plain));

    // A toggling image button never takes the pressed look from the down flag.
    auto d = makeButton<BWDrawableButton> (juce::Colour (0x00000000));
    d->drawShape = true;
    d->downColour = juce::Colours::yellow;
    d->setClickingTogglesState (true);
    // Acting on release keeps the toggle state off during the press, so the expected colour below
    // is the off colour and not the on colour.
    d->setTriggeredOnMouseDown (false);
    d->mouseDown (kittest::mouseAtCentre (*d));
    // Makes sure the press really arrived; without this, the off colour in the next check could
    // just mean that nothing had happened.
    EXPECT_EQ (d->getState(), juce::Button::buttonDown);
    EXPECT_TRUE (near (pixel (render (*d), 10, 20), offC));
    d->mouseUp (kittest::mouseAtCentre (*d));
}

TEST (Buttons, LongPressFiresOncePerHeldPress)
{
    auto b = makeButton<BWTextButton> (juce::Colour (0x00000000));
    int fired = 0;
    b->onLongPress = [&] { ++fired; };
    b->longPressMs = 60;
    b->setLongPressEnabled();
    auto* handler = b->longPressHandler.get();
    ASSERT_NE (handler, nullptr);
    b->setLongPressEnabled();
    EXPECT_EQ (b->longPressHandler.get(), handler); // kept

    b->mouseDown (kittest::mouseAtCentre (*b));
    // Five times the 60 ms delay: a timer that kept repeating would have fired several times by
    // now, so a count of 1 shows that it stops after the first.
    tamborix::test::pumpFor (300);
    EXPECT_EQ (fired, 1);
    b->mouseUp (kittest::mouseAtCentre (*b));

    // No messages run between press and release, so the timer cannot fire before it is stopped.
    // The wait afterwards gives a forgotten timer time to show itself.
    b->mouseDown (kittest::mouseAtCentre (*b)); // released early
    b->mouseUp (kittest::mouseAtCentre (*b));
    tamborix::test::pumpFor (200);
    EXPECT_EQ (fired, 1);

    b->mouseDown (kittest::mouseAtCentre (*b)); // double click stops it too
    b->mouseDoubleClick (kittest::mouseAtCentre (*b, 2));
    tamborix::test::pumpFor (200);
    EXPECT_EQ (fired, 1);

    b->onLongPress = nullptr; // an empty function does nothing
    b->mouseDown (kittest::mouseAtCentre (*b));
    tamborix::test::pumpFor (200);
    b->mouseUp (kittest::mouseAtCentre (*b));
    EXPECT_EQ (fired, 1);

    // The button goes away while the timer runs: nothing fires afterwards.
    b->onLongPress = [&] { ++fired; };
    b->mouseDown (kittest::mouseAtCentre (*b));
    // Destroys the button with a press still pending. The counter belongs to the test, so it can
    // be read after the button is gone.
    b.reset();
    tamborix::test::pumpFor (200);
    EXPECT_EQ (fired, 1);
}

TEST (Buttons, HookMayDeleteTheButton)
{
    auto b = makeButton<BWTextButton> (juce::Colour (0x00000000));
    int clicks = 0;
    b->onClick = [&] { ++clicks; };
    b->onMouseDown = [&] (const juce::MouseEvent&) { b.reset(); };
    // The hook empties b in the middle of the call, so the call goes through a plain pointer. That
    // pointer is dangling as soon as mouseDown returns and must not be used again.
    auto* raw = b.get();
    raw->mouseDown (kittest::mouseAtCentre (*raw));
    EXPECT_EQ (b, nullptr);
    // After the hook returns, the press must stop without touching the deleted button, so the
    // click that normally follows never comes.
    EXPECT_EQ (clicks, 0);
}

TEST (Buttons, ImageBoundsAndCaptionPlacement)
{
    struct Case
    {
        const char* what;
        juce::String caption;
        bool onRight;
        int placement;
        float offsetX;
        juce::Rectangle<float> expected;
    };
    // 200 x 50, margin 30 %: a 20 px square 15 px from the top.
    const Case cases[] = {
        { "centred", {}, false, 36, 0.0f, { 90, 15, 20, 20 } },
        { "left half with caption", "Kick", false, 36, 0.0f, { 40, 15, 20, 20 } },
        { "right half with caption", "Kick", true, 36, 0.0f, { 140, 15, 20, 20 } },
        { "shifted", {}, false, 36, 10.0f, { 110, 15, 20, 20 } },
        { "left edge", "Kick", true, 1, 5.0f, { 10, 15, 20, 20 } },
        { "other placement hides it", {}, false, 20, 0.0f, {} },
    };
    for (const auto& k : cases)
    {
        auto b = makeButton<BWDrawableButton> (juce::Colour (0x00000000), 200, 50);
        b->setCaption (k.caption);
        b->imageOnRight = k.onRight;
        b->imagePlacement = k.placement;
        b->imageOffsetXPercent = k.offsetX;
        EXPECT_EQ (b->getImageBounds(), k.expected) << k.what;
    }

    // The aliases write the same settings.
    auto b = makeButton<BWDrawableButton> (juce::Colour (0x00000000), 200, 50);
    // Written under one name and read under the other, so an alias holding a value of its own
    // would be noticed.
    b->imageInsetPercent = 10.0f;
    b->captionLeftOfImage = true;
    b->captionImageMarginPercent = 40.0f;
    EXPECT_FLOAT_EQ (b->imageMarginPercent, 10.0f);
    EXPECT_TRUE (b->imageOnRight);
    EXPECT_FLOAT_EQ (b->imageAreaPercent, 40.0f);

    // Caption: drawn away from the image, in its on colour while on.
    b->setCaption ("SNARE");
    // The image takes 40 % of 200 = 80 px and the outer margin 5 % = 10 px, which leaves 110 px
    // for the caption. It starts at 10 with the image on the right, and at 80 with the image on
    // the left.
    b->captionOuterMarginPercent = 5.0f;
    EXPECT_EQ (b->getCaptionBounds(), juce::Rectangle<float> (10, 0, 110, 50));
    b->imageOnRight = false;
    EXPECT_EQ (b->getCaptionBounds(), juce::Rectangle<float> (80, 0, 110, 50));
    b->setToggleState (true, juce::dontSendNotification);
    auto img = render (*b);
    EXPECT_GT (kittest::countColour (img, pinkText, { 80, 0, 110, 50 }, 8), 20);
    // No image was set, so any pink in the left 80 px could only be caption text running out of
    // its bounds.
    EXPECT_EQ (kittest::countColour (img, pinkText, { 0, 0, 80, 50 }, 8), 0);
}

TEST (Buttons, DrawableShowsItsImageInTheImageBounds)
{
    auto b = makeButton<BWDrawableButton> (juce::Colour (0x00000000), 100, 50);
    auto stop = BWResources::getInstance().getDrawable ("StopV2")->createCopy();
    b->setImages (stop.get());
    // The size was set before there was an image, and no size change follows, so the layout is run
    // by hand.
    b->resized();
    auto img = render (*b);
    const auto ib = b->getImageBounds().toNearestInt();
    // The stop square is drawn lit, in the kit's pink.
    EXPECT_GT (kittest::countColour (img, juce::Colour (0xffff6e81), ib, 4), ib.getWidth() * ib.getHeight() / 3);
    // The searched strip ends one pixel short of the image, so that a blended edge is not counted
    // as a stray pixel.
    EXPECT_EQ (kittest::countColour (img, juce::Colour (0xffff6e81), { 0, 0, ib.getX() - 1, 50 }, 4), 0);
}

TEST (Buttons, FillDrawableOutlineFitsTheShapeCentred)
{
    juce::DrawablePath square;
    juce::Path p;
    p.addRectangle (100, 100, 10, 10); // far away from the target; the fit brings it in
    square.setPath (p);
    juce::Image img (juce::Image::ARGB, 60, 40, true);
    {
        juce::Graphics g (img);
        // The 10 x 10 outline grows by a factor of 4, limited by the height of 40. A factor of 6
        // would fill the width but come out 60 px high.
        fillDrawableOutline (g, square, { 0, 0, 60, 40 }, juce::Colours::red, juce::RectanglePlacement::centred);
    }
    EXPECT_TRUE (near (pixel (img, 30, 20), juce::Colours::red));
    EXPECT_TRUE (near (pixel (img, 11, 1), juce::Colours::red)); // 40 x 40 centred: x 10 .. 50
    EXPECT_EQ (pixel (img, 8, 20).getAlpha(), 0);
    EXPECT_EQ (pixel (img, 52, 20).getAlpha(), 0);

    juce::DrawablePath empty; // nothing to fit: drawn untransformed, which is nothing
    juce::Graphics g (img);
    fillDrawableOutline (g, empty, { 0, 0, 60, 40 }, juce::Colours::blue, juce::RectanglePlacement::centred);
    // The image still holds the red square from before, so only blue is looked for. An empty path
    // has no size from which a scale could be worked out.
    EXPECT_EQ (kittest::countColour (img, juce::Colours::blue), 0);
}
