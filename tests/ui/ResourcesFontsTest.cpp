#include "KitTestSupport.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"

#include "BWImageNames.h"

#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include <utility>

using kittest::ScopedExtraFontHeight;

TEST (Resources, EveryListedNameResolvesInItsGroup)
{
    auto& r = BWResources::getInstance();
    for (auto* name : interfaceImageNames)
        EXPECT_NO_THROW ({ EXPECT_NE (r.getDrawable (name), nullptr) << name; }) << name;
    for (auto* name : trackIconNames)
        EXPECT_NO_THROW ({ EXPECT_NE (r.getTrackIcon (name), nullptr) << name; }) << name;
    for (auto* name : genreImageNames)
        EXPECT_NO_THROW ({ EXPECT_NE (r.getGenreImage (name), nullptr) << name; }) << name;

    EXPECT_EQ (r.images.size(), std::size (interfaceImageNames));
    EXPECT_EQ (r.trackIcons.size(), std::size (trackIconNames));
    EXPECT_EQ (r.genreImages.size(), std::size (genreImageNames));
    // The picture is a decoded PNG; the icons are parsed SVG.
    EXPECT_NE (dynamic_cast<juce::DrawableImage*> (r.getDrawable ("tx4draft")), nullptr);
    EXPECT_NE (dynamic_cast<juce::DrawableImage*> (r.getGenreImage ("DrumBass")), nullptr);
    EXPECT_EQ (dynamic_cast<juce::DrawableImage*> (r.getDrawable ("squircle")), nullptr);
}

TEST (Resources, UnknownNamesThrowAndGroupsAreSeparate)
{
    auto& r = BWResources::getInstance();
    EXPECT_THROW (r.getDrawable ("no_such_image"), BWResources::MissingResourceError);
    EXPECT_THROW (r.getDrawable ("squircle_svg"), BWResources::MissingResourceError); // keys drop the suffix
    EXPECT_THROW (r.getDrawable ("nounbanjo4082175"), BWResources::MissingResourceError); // a track icon
    EXPECT_THROW (r.getTrackIcon ("squircle"), BWResources::MissingResourceError);
    EXPECT_THROW (r.getGenreImage ("Drum & Bass"), BWResources::MissingResourceError);
}

TEST (Resources, LoadDrawablesKeepsOnlySvgAndPngAndTheLaterOfEqualKeys)
{
    // A tiny PNG made here, and two SVGs with the same key in different case of suffix.
    juce::Image red (juce::Image::ARGB, 3, 2, true);
    red.clear (red.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (red, png));
    static juce::MemoryBlock pngData;
    pngData = png.getMemoryBlock();
    static const char* firstSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\"/></svg>";
    static const char* secondSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 5\"><rect width=\"20\" height=\"5\"/></svg>";

    const char* names[] = { "icon_svg", "readme_txt", "pic_png", "icon_SVG", "missing_svg", "_svg" };
    auto lookup = [] (const char* name, int& size) -> const char* {
        const juce::String n (name);
        if (n == "icon_svg" || n == "readme_txt" || n == "_svg")
        {
            size = (int) strlen (firstSvg);
            return firstSvg;
        }
        if (n == "icon_SVG")
        {
            size = (int) strlen (secondSvg);
            return secondSvg;
        }
        if (n == "pic_png")
        {
            size = (int) pngData.getSize();
            return static_cast<const char*> (pngData.getData());
        }
        size = 0;
        return nullptr;
    };

    BWResources::DrawableMap map;
    BWResources::loadDrawables (map, names, (int) std::size (names), lookup);
    EXPECT_EQ (map.count ("readme"), 0u);
    EXPECT_EQ (map.count ("missing"), 0u);
    EXPECT_EQ (map.count (""), 1u); // a name that is only the suffix has the empty key
    ASSERT_EQ (map.count ("icon"), 1u);
    EXPECT_NEAR (map["icon"]->getDrawableBounds().getWidth(), 20.0f, 0.01f); // the later file wins
    ASSERT_EQ (map.count ("pic"), 1u);
    auto* image = dynamic_cast<juce::DrawableImage*> (map["pic"].get());
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getImage().getWidth(), 3);
    EXPECT_EQ (image->getImage().getPixelAt (1, 1), juce::Colours::red);
}

TEST (Resources, TrackIconsAreBlackSilhouettesThatTint)
{
    auto& r = BWResources::getInstance();
    std::set<juce::String> shapes;
    for (auto* name : trackIconNames)
    {
        juce::Image plain (juce::Image::ARGB, 48, 48, true);
        {
            juce::Graphics g (plain);
            r.getTrackIcon (name)->drawWithin (g, plain.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
        int covered = 0, coloured = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
            {
                const auto c = plain.getPixelAt (x, y);
                if (c.getAlpha() > 0)
                {
                    ++covered;
                    if (c.getRed() + c.getGreen() + c.getBlue() > 0)
                        ++coloured;
                }
            }
        EXPECT_GT (covered, 48 * 48 / 12) << name; // a real shape, not a speck
        EXPECT_EQ (coloured, 0) << name; // black only

        // Filled through its outline it takes the track colour with the same coverage.
        juce::Image tinted (juce::Image::ARGB, 48, 48, true);
        {
            juce::Graphics g (tinted);
            BWResources::fillDrawable (g, *r.getTrackIcon (name), tinted.getBounds().toFloat(),
                                       juce::Colour (0xff74ffac));
        }
        // Fitted to its outline it is drawn at least as large, in the tint only.
        int tintCovered = 0, otherColour = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
            {
                const auto c = tinted.getPixelAt (x, y);
                tintCovered += c.getAlpha() > 0 ? 1 : 0;
                otherColour += c.getAlpha() == 255 && c != juce::Colour (0xff74ffac) ? 1 : 0;
            }
        EXPECT_GE (tintCovered, covered * 8 / 10) << name;
        EXPECT_EQ (otherColour, 0) << name;

        juce::MemoryOutputStream sig;
        for (int y = 0; y < 48; y += 3)
            for (int x = 0; x < 48; x += 3)
                sig.writeByte (plain.getPixelAt (x, y).getAlpha() > 127 ? '#' : '.');
        shapes.insert (sig.toString());
    }
    // Most icons differ from each other (no stand-in shape repeated throughout).
    EXPECT_GT (shapes.size(), std::size (trackIconNames) / 2);
}

TEST (Resources, PhraseListHoldsFiveThousandTwoWordLines)
{
    const auto& phrases = BWResources::getPhrases();
    ASSERT_EQ (phrases.size(), 5000);
    std::set<juce::String> distinct;
    for (const auto& p : phrases)
    {
        ASSERT_LE (p.length(), 26) << p;
        const auto words = juce::StringArray::fromTokens (p, " ", "");
        ASSERT_EQ (words.size(), 2) << p;
        for (const auto& w : words)
        {
            EXPECT_TRUE (w.isNotEmpty() && w.containsOnly ("abcdefghijklmnopqrstuvwxyz")) << p;
        }
        EXPECT_EQ (p, words.joinIntoString (" ")); // exactly one space, none around
        distinct.insert (p);
    }
    EXPECT_EQ (distinct.size(), 5000u);

    std::set<juce::String> drawn;
    for (int i = 0; i < 3000; ++i)
    {
        const auto p = BWResources::getRandomPhrase();
        ASSERT_TRUE (phrases.contains (p)) << p;
        drawn.insert (p);
    }
    EXPECT_GT (drawn.size(), 2000u); // uniform over 5000 lines, not a few favourites
}

TEST (Fonts, FourWeightsOfInterScaledByTheFontSizeSetting)
{
    struct Case
    {
        juce::Font (*get) (float, float);
        const char* style;
    };
    const Case cases[] = {
        { &BWFonts::getSansFont, "Regular" },
        { &BWFonts::getSemiBoldFont, "SemiBold" },
        { &BWFonts::getBoldFont, "Bold" },
        { &BWFonts::getExtraBoldFont, "ExtraBold" },
    };
    float previousWidth = 0.0f;
    for (const auto& k : cases)
    {
        const auto f = k.get (10.0f, 0.1f);
        EXPECT_EQ (f.getTypefaceName(), "Inter") << k.style;
        EXPECT_EQ (f.getTypefaceStyle().removeCharacters (" "), juce::String (k.style)) << k.style;
        EXPECT_FLOAT_EQ (f.getHeight(), 10.0f);
        EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.1f);
        // Heavier weights set the same text wider.
        const float width = k.get (40.0f, 0.0f).getStringWidthFloat ("TAMBORIX rhythm");
        EXPECT_GT (width, previousWidth) << k.style;
        previousWidth = width;
    }

    for (int extra : { 10, 20 })
    {
        ScopedExtraFontHeight size (extra);
        for (const auto& k : cases)
            EXPECT_NEAR (k.get (10.0f, 0.0f).getHeight(), 10.0f * (1.0f + (float) extra / 100.0f), 1e-4f) << k.style;
    }
    EXPECT_FLOAT_EQ (BWFonts::getBoldFont (10.0f, 0.0f).getHeight(), 10.0f);
}

namespace
{
// The drawable drawn into a transparent image of the size.
juce::Image drawn (const juce::Drawable& d, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    d.drawWithin (g, { 0.0f, 0.0f, (float) w, (float) h }, juce::RectanglePlacement::stretchToFit, 1.0f);
    return image;
}

// The colour of an icon: that of its first fully opaque pixel.
juce::Colour inkOf (const juce::Drawable& d)
{
    const auto image = drawn (d, 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255)
                return image.getPixelAt (x, y);
    return {};
}

float contrast (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getPerceivedBrightness() - b.getPerceivedBrightness());
}
} // namespace

TEST (Resources, EveryGenrePicturePrintsItsNameInsideTheSquareTheTileShows)
{
    auto& r = BWResources::getInstance();
    for (auto* name : genreImageNames)
    {
        const auto image = drawn (*r.getGenreImage (name), 240, 160);
        // The name is near white; the pattern under it is a faint veil on a darker gradient.
        int inside = 0, outside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto p = image.getPixelAt (x, y); p.getRed() > 215 && p.getGreen() > 215 && p.getBlue() > 215)
                    ++(x < 150 ? inside : outside);
        EXPECT_GT (inside, 100) << name;
        // The tile shows the left 160 x 160 with rounded corners: nothing of the name beyond.
        EXPECT_EQ (outside, 0) << name;
    }
}

TEST (Resources, InterfaceImagesReadAsTheirState)
{
    auto& r = BWResources::getInstance();
    const auto lit = inkOf (*r.getDrawable ("dicered"));
    const auto unlit = inkOf (*r.getDrawable ("dicebright"));
    // A chosen mode's dice glows; a mode that is not chosen is grey, however bright.
    EXPECT_GT (lit.getSaturation(), 0.5f);
    EXPECT_LT (unlit.getSaturation(), 0.25f);
    EXPECT_GT (unlit.getPerceivedBrightness(), inkOf (*r.getDrawable ("dicegrey")).getPerceivedBrightness());

    // The save panel's dice on its grey button, and playing at a glance.
    EXPECT_GT (contrast (inkOf (*r.getDrawable ("randominactive")), juce::Colour (0xff9398b7)), 0.3f);
    EXPECT_GT (inkOf (*r.getDrawable ("StopV2")).getSaturation(), 0.5f);
    EXPECT_LT (inkOf (*r.getDrawable ("PlayV2")).getSaturation(), 0.3f);

    // The tag button stretches "combobutton" into a low strip: still an arrow, wide
    // at the top and coming to a point at the bottom middle.
    const auto arrow = drawn (*r.getDrawable ("combobutton"), 40, 6);
    EXPECT_GT (arrow.getPixelAt (8, 1).getAlpha(), 128);
    EXPECT_GT (arrow.getPixelAt (31, 1).getAlpha(), 128);
    EXPECT_GT (arrow.getPixelAt (20, 4).getAlpha(), 128);
    EXPECT_LT (arrow.getPixelAt (8, 4).getAlpha(), 64);
    EXPECT_LT (arrow.getPixelAt (31, 4).getAlpha(), 64);

    // "store" keeps a margin of its own inside its square.
    const auto store = drawn (*r.getDrawable ("store"), 64, 64);
    for (int i = 0; i < 64; ++i)
        for (auto [x, y] : { std::pair { i, 0 }, std::pair { i, 63 }, std::pair { 0, i }, std::pair { 63, i },
                             std::pair { i, 8 }, std::pair { 8, i }, std::pair { 55, i }, std::pair { i, 55 } })
            EXPECT_EQ (store.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}
