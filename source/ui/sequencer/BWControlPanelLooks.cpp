/*
 * Draws the control bar's image buttons, soft shadows and dice discs, with disc and text sizes
 * taken as percentages of the control's height so that they scale with it. BWControlPanelButton
 * only sets inherited drawing options, and BWShadow paints the path that its owner puts in
 * shadowPath. The two look-and-feel types keep no state: they read the button's toggle state,
 * pressed flag and images at each paint.
 */
#include "ui/sequencer/BWControlPanelLooks.h"

#include "ui/kit/BWFonts.h"
#include "ui/kit/BWShades.h"
#include "ui/kit/BWUiColours.h"

BWControlPanelButton::BWControlPanelButton (bool drawsBackground) : BWDrawableButton (uiColour::transparent)
{
    drawShape = drawsBackground;
    captionColour = uiColour::caption;
    captionOnColour = uiColour::accent;
    offColour = uiColour::transparent;
    onColour = uiColour::buttonLit;
    captionHeightPercent = 37.0f;
    imageMarginPercent = 20.0f;
    cornerSizePercent = 50.0f;
}

//==============================================================================
BWShadow::BWShadow (juce::Colour background) : backgroundColour (background)
{
    // An opaque component promises JUCE to cover all its pixels, and paint keeps that by filling
    // first. The flag is set once, so changing backgroundColour later between opaque and
    // translucent needs setOpaque as well.
    setOpaque (background.isOpaque());
    setInterceptsMouseClicks (false, false);
    // Overlapping shapes wound the same way merge into one shadow instead of cutting holes in it.
    shadowPath.setUsingNonZeroWinding (true);
}

// Whole-number division: a top-level height of 850 gives an offset of 8, one below 100 gives 0.
void BWShadow::resized()
{
    // The light comes from above: the shadow falls a little lower as the window grows.
    if (auto* top = getTopLevelComponent())
        shadow.offset = { 0, top->getHeight() / 100 };
}

void BWShadow::paint (juce::Graphics& g)
{
    if (backgroundColour.isOpaque())
        g.fillAll (backgroundColour);
    shadow.drawForPath (g, shadowPath);
}

//==============================================================================
void BWDiceButtonLAF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool down)
{
    // A button may have an image for its on state alone, so the current image counts while it is
    // toggled. Without an image the disc fills the whole bounds.
    const bool hasImage =
        button.getNormalImage() != nullptr || (button.getToggleState() && button.getCurrentImage() != nullptr);
    const auto bounds = button.getLocalBounds().toFloat();
    if (hasImage)
    {
        const float side = bounds.getHeight();
        drawDiceDisc (g, bounds.withSizeKeepingCentre (side, side), down ? uiColour::accent : uiColour::diceIdle);
    }
    else
    {
        drawDiceDisc (g, bounds, down ? uiColour::transparent : uiColour::accent);
    }
}

void BWDiceButtonLAF::drawDiceDisc (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c)
{
    const juce::Colour rim (uiColour::diceRim);
    g.setColour (rim);
    g.fillEllipse (r.reduced (r.getHeight() * 7.5f / 100.0f));
    // The insets come off each side: for a square 100 high the rim is 85 across and the disc 71,
    // which leaves a ring 7 wide.
    const auto r2 = r.reduced (r.getHeight() * 14.5f / 100.0f);
    const float h = r2.getHeight();

    if (! c.isOpaque())
    {
        // The channels go in shifted by one (the alpha as red), as the pressed disc
        // has always been drawn.
        const auto lifted = shadeLighter (c, 1.0 / 1.1);
        const juce::Colour bright (c.getAlpha(), lifted.getRed(), lifted.getGreen(), lifted.getBlue());
        g.setGradientFill (juce::ColourGradient (uiColour::accent, r2.getCentre(), bright,
                                                 { h * 9.0f / 100.0f, r2.getCentreY() }, true));
        g.fillEllipse (r2);
        return;
    }

    // Reaches 3% above the disc, which then covers all of it but a thin sliver at the top.
    g.setColour (rim);
    g.fillEllipse (r2.getX() + h * 0.01f, r2.getY() - h * 0.03f, juce::jmax (0.0f, r2.getWidth() - h * 0.02f),
                   h + h * 0.03f);
    g.setColour (c);
    g.fillEllipse (r2);
    g.setGradientFill (juce::ColourGradient (uiColour::diceShine, { r2.getCentreX(), r2.getY() },
                                             uiColour::diceShineEnd, { r2.getCentreX(), r2.getY() + h * 0.3f }, false));
    g.fillEllipse (r2);
    // The glow is solid up to 95% of the radius and thins towards the edge. Painted last, it hides
    // the shine except in that outer ring, so the order of these fills matters.
    juce::ColourGradient glow (c, r2.getCentre(), c.withAlpha ((juce::uint8) 0x66), { r2.getCentreX(), r2.getY() },
                               true);
    glow.addColour (0.95, c);
    g.setGradientFill (glow);
    g.fillEllipse (r2);
}

//==============================================================================
void BWSequencerModeLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    if (! b.getToggleState())
        return;
    const auto r = b.getLocalBounds().toFloat();
    const auto shrunk = r.reduced (r.getHeight() * 2.58f / 100.0f);
    g.setColour (uiColour::accentDim);
    g.fillRoundedRectangle (shrunk, shrunk.getHeight() * 15.0f / 100.0f);
}

void BWSequencerModeLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const auto text = b.getButtonText();
    const float H = (float) b.getHeight(), W = (float) b.getWidth();
    // The test is case-sensitive. At a height of 80 a SYNC caption gets size 14, other text 30.4.
    g.setFont (BWFonts::getSansFont (H * (text.contains ("SYNC") ? 17.5f : 38.0f) / 100.0f, 0.1f));
    g.setColour (b.getToggleState() ? uiColour::accent : uiColour::textDim);
    const auto area = b.getLocalBounds().translated ((int) (W * 2.0f / 100.0f), -(int) (H * 2.7f / 100.0f));
    g.drawFittedText (text, area, juce::Justification::centred, 1, 0.8f);
}
