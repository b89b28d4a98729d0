/*
 * Exercises the cached path shadow with its blur, the timer that repeats a call eight times, and
 * the filter for typed file names. The shadow tests draw into off-screen images and read back
 * alpha values, using the render count to tell a cached shadow from a new one. The timer tests
 * need the message loop, so they pump it until the timer stops or a time limit passes. The filter
 * is called directly first and then through a text editor.
 */
#include "KitTestSupport.h"
#include "support/TestSupport.h"
#include "ui/kit/BWDrawingUtilities.h"

#include <gtest/gtest.h>

namespace
{
juce::Path square (float x, float y, float side)
{
    juce::Path p;
    p.addRectangle (x, y, side, side);
    return p;
}

BWCachedShadow makeShadow (int radius, juce::Point<int> offset)
{
    BWCachedShadow s;
    s.shadowColour = juce::Colours::black;
    s.shadowRadius = radius;
    s.shadowOffset = offset;
    return s;
}

// The shadow is taken by non-const reference because drawing updates its cache and render count.
// The image is new and transparent on each call, so what it holds comes from that one draw.
juce::Image shadowOf (BWCachedShadow& s, const juce::Path& p)
{
    juce::Image img (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (img);
    s.drawForPath (g, p);
    return img;
}
} // namespace

TEST (CachedShadow, RendersOncePerPathAndArea)
{
    auto s = makeShadow (6, { 3, 4 });
    auto img = shadowOf (s, square (30, 30, 20));
    EXPECT_EQ (s.getRenderCount(), 1);
    // The area is the path's bounds moved by the offset and grown by the radius plus one on each
    // side: 6 + 1 = 7, so x is 26, y is 27 and the side is 20 + 2 * 7 = 34.
    EXPECT_EQ (s.cachedArea, juce::Rectangle<int> (30 + 3 - 7, 30 + 4 - 7, 34, 34));
    // Dark under the offset square, fading out towards the blurred edge, nothing far away.
    EXPECT_GT (img.getPixelAt (43, 44).getAlpha(), 200);
    // The offset square ends at x = 53, so this pixel lies 3 beyond it, inside the blur of 6:
    // neither clear nor fully dark.
    const int edge = img.getPixelAt (53 + 3, 44).getAlpha();
    EXPECT_GT (edge, 10);
    EXPECT_LT (edge, 200);
    EXPECT_EQ (img.getPixelAt (5, 5).getAlpha(), 0);

    shadowOf (s, square (30, 30, 20));
    EXPECT_EQ (s.getRenderCount(), 1); // same path: reused
    shadowOf (s, square (31, 30, 20));
    EXPECT_EQ (s.getRenderCount(), 2); // moved one pixel: rendered again

    juce::Path evenOdd = square (31, 30, 20);
    evenOdd.setUsingNonZeroWinding (false);
    shadowOf (s, evenOdd);
    EXPECT_EQ (s.getRenderCount(), 3); // another winding rule is another path
}

TEST (CachedShadow, TinyAreaDrawsNothing)
{
    auto s = makeShadow (0, { 0, 0 });
    juce::Path empty;
    empty.startNewSubPath (10, 10); // bounds at integer coordinates, no area: 2 x 2
    const auto img = shadowOf (s, empty);
    EXPECT_EQ (s.getShadowArea (empty).getWidth(), 2);
    EXPECT_EQ (s.getRenderCount(), 0);
    // The empty rectangle makes countColour search the whole image, and tolerance 0 accepts
    // nothing but fully clear pixels.
    EXPECT_EQ (kittest::countColour (img, juce::Colour (0x00000000), {}, 0), 100 * 100);
}

TEST (CachedShadow, BlurRadiusIsClampedAndSpreadsEvenly)
{
    auto dot = [] {
        juce::Image img (juce::Image::SingleChannel, 41, 41, true);
        img.setPixelAt (20, 20, juce::Colours::white);
        return img;
    };
    // Loops over the size of the first image, so both must have the same size for a true result to
    // mean they are equal.
    auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y).getAlpha() != b.getPixelAt (x, y).getAlpha())
                    return false;
        return true;
    };
    // The blur works in place and copies of a juce::Image share their pixels, so each radius needs
    // an image built afresh.
    auto r1 = dot(), r2 = dot(), r3 = dot();
    BWCachedShadow::stackBlur (r1, 1);
    BWCachedShadow::stackBlur (r2, 2);
    BWCachedShadow::stackBlur (r3, 3);
    EXPECT_TRUE (same (r1, r2));
    EXPECT_FALSE (same (r2, r3));

    // Wide enough for the largest blur to stay inside: the lit pixels 290 to 309 spread by 254
    // reach from 36 to 563.
    juce::Image big1 (juce::Image::SingleChannel, 600, 3, true), big2 (juce::Image::SingleChannel, 600, 3, true);
    for (auto* img : { &big1, &big2 })
        for (int x = 290; x < 310; ++x)
            img->setPixelAt (x, 1, juce::Colours::white);
    BWCachedShadow::stackBlur (big1, 300);
    BWCachedShadow::stackBlur (big2, 254);
    EXPECT_TRUE (same (big1, big2));

    // A wide stripe keeps its level in the middle and spreads symmetrically.
    juce::Image stripe (juce::Image::SingleChannel, 60, 5, true);
    for (int y = 0; y < 5; ++y)
        for (int x = 20; x < 40; ++x)
            stripe.setPixelAt (x, y, juce::Colours::white);
    BWCachedShadow::stackBlur (stripe, 4);
    // Pixel 30 is 10 from the nearest edge of the stripe and pixel 5 is 15 from it, both beyond
    // the radius of 4, so the first stays lit and the second clear.
    EXPECT_GE (stripe.getPixelAt (30, 2).getAlpha(), 250);
    EXPECT_EQ (stripe.getPixelAt (5, 2).getAlpha(), 0);
    // Compares pixels at equal distances outside the two edges: 19 with 40 for d = 0, 12 with 47
    // for d = 7. One level of difference is allowed.
    for (int d = 0; d < 8; ++d)
        EXPECT_NEAR (stripe.getPixelAt (20 - 1 - d, 2).getAlpha(), stripe.getPixelAt (40 + d, 2).getAlpha(), 1) << d;
}

TEST (MultiCallAfterDelay, CallsEightTimesAndRestartsWithTheNewFunction)
{
    BWMultiCallAfterDelay timer;
    std::vector<int> fCalls, gCalls;
    timer.callAfterDelay (20, [&] { fCalls.push_back (timer.callIndex); });
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return ! timer.isTimerRunning(); }, 3000));
    EXPECT_EQ (fCalls, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    // Five more intervals of 20 ms, in which a ninth call would show up.
    tamborix::test::pumpFor (100);
    EXPECT_EQ (fCalls.size(), 8u);

    fCalls.clear();
    timer.callAfterDelay (30, [&] { fCalls.push_back (timer.callIndex); });
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return fCalls.size() >= 3; }, 3000));
    timer.callAfterDelay (30, [&] { gCalls.push_back (timer.callIndex); });
    // Read from the vector, since pumping may have let more than three calls through. No messages
    // run between the replacement and this line, so the count is exact.
    const auto fBefore = fCalls.size();
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return ! timer.isTimerRunning(); }, 3000));
    EXPECT_EQ (fCalls.size(), fBefore); // no further calls of the replaced function
    EXPECT_EQ (gCalls, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));

    timer.callAfterDelay (5, nullptr); // an empty function stops at the first tick
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return ! timer.isTimerRunning(); }, 1000));
    EXPECT_FALSE (timer.pending);
    // The one tick still advances the index from 0 to 1, although there was nothing to call.
    EXPECT_EQ (timer.callIndex, 1);
}

TEST (MultiCallAfterDelay, DestroyedWhileRunningCallsNothing)
{
    int calls = 0;
    {
        BWMultiCallAfterDelay timer;
        timer.callAfterDelay (10, [&] { ++calls; });
    }
    // The timer is destroyed before any message is pumped, so a tick that outlived it would be
    // delivered during this wait of ten intervals.
    tamborix::test::pumpFor (100);
    EXPECT_EQ (calls, 0);
}

TEST (FileNameFilter, KeepsOnlyCharactersSafeInFileNames)
{
    BWFileNameFilter filter;
    juce::TextEditor editor;
    struct Case
    {
        juce::String in, out;
    };
    // Rejected characters are dropped without a substitute, so their neighbours join up. Spaces,
    // hyphens, underscores, brackets and letters beyond ASCII stay.
    const Case cases[] = {
        { "My Kit - Take_2 (final)", "My Kit - Take_2 (final)" },
        { "a/b\\c:d.e#f", "abcdef" },
        { "../../etc/passwd", "etcpasswd" },
        { juce::String::fromUTF8 ("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"),
          juce::String::fromUTF8 ("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac") },
        { "tab\there\nnew", "tabherenew" },
        { "", "" },
    };
    for (const auto& k : cases)
        EXPECT_EQ (filter.filterNewText (editor, k.in), k.out) << k.in;

    // As the editor applies it to typed and pasted text.
    editor.setInputFilter (new BWFileNameFilter(), true);
    // The dot goes as well, so a pasted extension becomes part of the name.
    editor.insertTextAtCaret ("Loop #3: 120 BPM.wav");
    EXPECT_EQ (editor.getText(), "Loop 3 120 BPMwav");
}
