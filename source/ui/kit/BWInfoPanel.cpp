/*
 * Shows the product title, a short text and a row of six link tiles over a background that
 * continues the editor's gradient. The constructor builds the tiles from a table, resized spreads
 * them across the width, and a click passes the tile's link to the panel's openLink callback.
 * Positions and font heights are shares of the current size, so the text bands and the tile row
 * must be kept clear of each other by their percentages.
 */
#include "ui/kit/BWInfoPanel.h"

#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

namespace
{
// One tile's row in the table: image and hover are resource names that the button looks up, not
// file paths.
struct TileInfo
{
    const char* caption;
    const char* image;
    const char* hover;
    const char* link;
};

// The maker's pages.
const TileInfo tileInfo[6] = {
    { "Manual", "manual", "manualhover", "https://brindlewood.com/tamborix-4/manual" },
    { "Videos", "youtube", "youtubehover", "https://brindlewood.com/tamborix-4/videos" },
    { "Support", "support", "supporthover", "https://brindlewood.com/tamborix-4/manual" },
    { "Website", "website", "websitehover", "https://brindlewood.com" },
    { "Forum", "forum", "forumhover", "https://brindlewood.com/forum" },
    { "Join Us", "email", "emailhover", "https://brindlewood.com/newsletter" },
};

} // namespace

// Kept apart from the version text because the title draws the two in different colours.
const juce::String BWInfoPanel::productName { "Tamborix 4" };
const juce::String BWInfoPanel::versionText { "4.2.2" };

// Moves the gradient's end points from the parent's coordinates into the panel's, so the colours
// line up with what lies around it. With the panel at y = 40, an end point at 300 becomes 260: the
// gradient fills down to 260 and its last colour the rest. The caller's copy is overwritten at
// each call.
void paintOverlayBackground (juce::Graphics& g, juce::Component& panel, const juce::ColourGradient& editorGradient,
                             juce::ColourGradient& copy, float cornerSize)
{
    const float W = (float) panel.getWidth(), H = (float) panel.getHeight();
    copy = editorGradient;
    if (auto* parent = panel.getParentComponent())
    {
        copy.point1 = panel.getLocalPoint (parent, editorGradient.point1);
        copy.point2 = panel.getLocalPoint (parent, editorGradient.point2);
    }
    const float y2 = copy.point2.y;
    // With fewer than two colours this fallback also stays set for the upper fill, so the whole
    // panel is flat.
    const auto second = copy.getNumColours() > 1 ? copy.getColour (copy.getNumColours() - 1) : uiColour::backdropBottom;
    g.setColour (second);
    // Starts one pixel above the gradient's end, so the two fills overlap and leave no seam.
    const juce::Rectangle<float> lower (0.0f, y2 - 1.0f, W, juce::jmax (0.0f, H - (y2 - 1.0f)));
    if (cornerSize > 0.0f)
        g.fillRoundedRectangle (lower, cornerSize);
    else
        g.fillRect (lower);
    if (copy.getNumColours() > 1)
        g.setGradientFill (copy);
    g.fillRect (juce::Rectangle<float> (0.0f, juce::jmin (y2, 0.0f), W, juce::jmax (0.0f, y2)));
}

//==============================================================================
BWInfoPanel::BWHyperlinkButton::BWHyperlinkButton (BWInfoPanel& o, const juce::String& c, const juce::URL& l,
                                                   const juce::String& normal, const juce::String& hover)
    : juce::Button (c), owner (o), caption (c), link (l)
{
    // Looked up once, so painting needs no search by name. Either pointer may be null; the tile is
    // then drawn without a picture.
    auto& resources = BWResources::getInstance();
    normalImage = resources.getDrawable (normal);
    hoverImage = resources.getDrawable (hover);
}

void BWInfoPanel::BWHyperlinkButton::clicked()
{
    // The panel opens nothing by itself: until its owner sets openLink, a click has no effect.
    if (! link.isEmpty() && owner.openLink)
        owner.openLink (link);
}

void BWInfoPanel::BWHyperlinkButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float corner = juce::jmin (h / 100.0f, w / 2.0f, h / 2.0f);
    g.setColour (uiColour::panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    // The lighter state is the absence of this layer: under the mouse, the base colour shows over
    // the whole tile, not just behind the caption.
    if (! highlighted)
    {
        g.setColour (uiColour::field);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h * 0.8f, corner);
    }
    const float inset = h * 0.23f;
    // The picture sits inside the upper 80%. A tile 100 high has an inset of 23 and a picture area
    // 34 high, above a caption strip of 20.
    const juce::Rectangle<float> imageArea (inset, inset, juce::jmax (0.0f, w - 2.0f * inset),
                                            juce::jmax (0.0f, h * 0.8f - 2.0f * inset));
    if (auto* image = highlighted ? hoverImage : normalImage)
        image->drawWithin (g, imageArea, juce::RectanglePlacement::centred, 1.0f);

    const float b = juce::jmin (h, h * 0.2f);
    g.setColour (uiColour::text);
    g.setFont (BWFonts::getSansFont (h * 8.0f / 100.0f, 0.1f));
    g.drawText (caption, juce::Rectangle<float> (0.0f, h - b, w, b), juce::Justification::centred, true);
}

//==============================================================================
BWInfoPanel::BWInfoPanel (juce::ColourGradient& g) : juce::Button ({}), editorGradient (g)
{
    // JUCE paints nothing behind an opaque component, so paintButton has to cover the full area;
    // that is why it asks for square corners.
    setOpaque (true);
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        // The table has six rows, so tiles must not hold more entries than that.
        const auto& t = tileInfo[i];
        tiles[i] = std::make_unique<BWHyperlinkButton> (*this, t.caption, juce::URL (t.link), t.image, t.hover);
        addAndMakeVisible (*tiles[i]);
    }
}

void BWInfoPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int mx = pct (W, 5.0f);
    const int d = juce::jmax (0, W - 2 * mx);
    // For a width of 1000 the margins are 50 and each cell is 150, with 2 pixels free on either
    // side of a tile. The cell width is cut to whole pixels, so up to five pixels can remain at
    // the right.
    const float c = (float) d / 6.0f;
    const int y = pct (H, 41.0f), rowHeight = juce::jmax (0, H - 2 * pct (H, 41.0f));
    const int narrow = pct (W, 0.2f);
    int x = mx, left = d;
    for (auto& tile : tiles)
    {
        const int cell = juce::jmin (left, (int) c);
        tile->setBounds (x + narrow, y, juce::jmax (0, cell - 2 * narrow), rowHeight);
        x += cell;
        left -= cell;
    }
}

void BWInfoPanel::paintButton (juce::Graphics& g, bool, bool)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    paintOverlayBackground (g, *this, editorGradient, gradient, 0.0f);

    float top = H * 0.03f, left = H - H * 0.06f;
    // Each call takes the next strip from the top, even when its result is ignored, so the order
    // of calls is the layout. At a height of 1000 the title takes 30 to 100, two empty strips lead
    // to 270, and the texts end at 370, above the tiles at 410.
    auto band = [&] (float share) {
        const float h = juce::jmin (left, H * share);
        juce::Rectangle<float> r (0.0f, top, W, h);
        top += h;
        left -= h;
        return r;
    };

    // An attributed string lets two colours share one centred line.
    juce::AttributedString title;
    title.setJustification (juce::Justification::centred);
    const auto titleFont = BWFonts::getSansFont (H * 1.8f / 100.0f, 0.1f);
    title.append (productName.toUpperCase() + ": ", titleFont, uiColour::text);
    title.append ("VERSION " + versionText, titleFont, uiColour::accent);
    title.draw (g, band (0.07f));
    band (0.07f);
    band (0.10f);

    g.setColour (uiColour::text);
    g.setFont (BWFonts::getSansFont (H * 1.5f / 100.0f, 0.1f));
    g.drawText ("Want to learn how to make the most out of our software?", band (0.05f), juce::Justification::centred,
                true);

    g.setColour (uiColour::textSoft);
    g.setFont (BWFonts::getSansFont (H * 1.6f / 100.0f, 0.1f));
    // Limited to two lines, split at the line break in the text; the fitted drawing squeezes the
    // text if the user's larger font size makes it too wide.
    g.drawFittedText ("Below you will find links to user manuals, video tutorials, guides, access to our support,"
                      "                          \r\nor you can connect with our team and other users to suggest new "
                      "features on our community forum.",
                      band (0.05f).toNearestInt(), juce::Justification::centred, 2);
}
