/*
 * Turns a parameter value and its unit into text, and draws the horizontal sliders that show it. A
 * BWSlider keeps its unit in its component properties, so a look, which is handed a plain
 * juce::Slider, can read it back without a cast. Painting runs from drawLinearSlider to
 * drawTitleAndTrack, which asks the virtual valueText for the string, and ends with the bar or
 * thumb on top. The centred look overrides valueText and trackBounds and so reuses that shared
 * drawing. drawTitleAndTrack leaves the clip region narrowed, so its callers save the graphics
 * state first.
 */
#include "ui/fx/BWEffectSliders.h"

#include "ui/kit/BWFonts.h"

#include <cmath>
#include <cstdio>

namespace
{
const juce::Identifier unitProperty { "unitType" };

// Nearest integer, halves to the even neighbour.
long long roundEven (double v) { return (long long) std::nearbyint (v); }

juce::String fixed (double v, int decimals) { return juce::String (v, decimals); }

// %g keeps six significant digits and drops trailing zeros: 0.50 reads "0.5" and 1234567 reads
// "1.23457e+06".
juce::String generalNumber (double v)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%g", v);
    return text;
}

juce::String decibels (double v)
{
    // v is a linear gain: 1.0 gives 0.0dB and 0.5 gives -6.0dB. Zero and negative gains have no
    // logarithm and read as the -100.0dB floor, which also catches very small gains.
    const double db = v > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (v)) : -100.0;
    return fixed (db, 1) + "dB";
}
} // namespace

juce::String effectSliderValueText (int unit, double v, double minimum, double maximum, bool centredLook)
{
    // Units handled in this first switch read the same way in both looks, apart from the rounding
    // of Hertz. The rest fall through to the look-dependent part below.
    switch (unit)
    {
        case BWSliderUnit_Percent:
        {
            // The percentage is the position within the range, not the raw value: 0.6 in a range
            // of 0.2 to 1.0 reads "50%". An empty range reads "0%" instead of dividing by zero.
            const double span = maximum - minimum;
            return juce::String (roundEven (span != 0.0 ? 100.0 * (v - minimum) / span : 0.0)) + "%";
        }
        case BWSliderUnit_Decibels: return decibels (v);
        case BWSliderUnit_Hertz:
            // The centred look cuts the fraction off, the plain look rounds: 999.6 reads "999Hz"
            // in the first and "1000Hz" in the second.
            return centredLook ? juce::String ((long long) v) + "Hz" : juce::String (roundEven (v)) + "Hz";
        default: break;
    }
    // From here on the centred look shows a bare number whatever the unit, so even
    // BWSliderUnit_None has a text there, while the plain look leaves it empty.
    if (centredLook)
        return generalNumber (v);
    switch (unit)
    {
        case BWSliderUnit_Milliseconds: return juce::String (roundEven (v)) + "ms";
        case BWSliderUnit_SecondsAsMilliseconds: return juce::String (roundEven (1000.0 * v)) + "ms";
        case BWSliderUnit_Rate:
            // Precision drops as the rate grows: 0.25 reads "0.25Hz", 2.5 reads "2.5Hz" and 12.7
            // is cut to "12Hz".
            return (v < 1.0 ? fixed (v, 2) : v < 10.0 ? fixed (v, 1) : juce::String ((long long) v)) + "Hz";
        case BWSliderUnit_Integer: return juce::String (roundEven (v));
        case BWSliderUnit_SyncDivision:
        {
            // The delay's synchronised lengths, in the beats of the transport.
            static const char* const names[] = { "1/4D",  "1/4",  "1/4T",  "1/8D",  "1/8",  "1/8T",
                                                 "1/16D", "1/16", "1/16T", "1/32D", "1/32", "1/32T" };
            // The clamp keeps the index inside the twelve names for any value range the slider is
            // given; 4.2 rounds to 4 and reads "1/8".
            const auto i = juce::jlimit<long long> (0, 11, roundEven (v));
            return names[i];
        }
        case BWSliderUnit_Ratio: return juce::String (roundEven (v)) + ":1";
        default: return {};
    }
}

//==============================================================================
BWSlider::BWSlider (const juce::String& title, int index, bool horizontal)
{
    setSliderStyle (horizontal ? juce::Slider::LinearHorizontal : juce::Slider::LinearBar);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setTitle (title);
    if (index >= 0)
        getProperties().set ("index", index);
    setColour (juce::Slider::textBoxOutlineColourId, uiColour::transparent);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void BWSlider::setUnitType (int unit)
{
    getProperties().set (unitProperty, unit);
    // Setting a property does not redraw the component, so the new value text has to be asked for
    // here.
    repaint();
}

int BWSlider::getUnitType() const { return (int) getProperties().getWithDefault (unitProperty, 0); }

void BWSlider::mouseDown (const juce::MouseEvent& e)
{
    // The three mouse handlers filter on the same button, so the base class gets no release
    // without the press that belongs to it.
    if (! e.mods.isRightButtonDown())
        juce::Slider::mouseDown (e);
}

void BWSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown() && isEnabled())
        juce::Slider::mouseDrag (e);
}

void BWSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        juce::Slider::mouseUp (e);
}

//==============================================================================
juce::String BWHorizontalSliderLAF::valueText (const juce::Slider& s) const
{
    return effectSliderValueText ((int) s.getProperties().getWithDefault (unitProperty, 0), s.getValue(),
                                  s.getMinimum(), s.getMaximum(), false);
}

juce::Rectangle<float> BWHorizontalSliderLAF::trackBounds (float W, float H) const
{
    // The top margin is repeated below the track, so the thickness is what the two leave over: a
    // 200 by 100 slider has its track at x 2, y 47.3, 196 wide and 5.4 high.
    const float top = H * trackTopPercent / 100.0f;
    return { W / 100.0f, top, juce::jmax (0.0f, W - 2.0f * W / 100.0f), juce::jmax (0.0f, H - 2.0f * top) };
}

void BWHorizontalSliderLAF::drawTitleAndTrack (juce::Graphics& g, juce::Slider& s, juce::Rectangle<float> T,
                                               float valueBoxWidthPercent)
{
    const float W = (float) s.getWidth(), H = (float) s.getHeight();
    if (s.isOpaque())
        g.fillAll (s.findColour (juce::Slider::backgroundColourId));

    g.setColour (textColour);
    const auto font = BWFonts::getBoldFont (H * fontHeightPercent / 100.0f, 0.1f);
    const float textTop = H * textTopPercent / 100.0f;
    // The value is read whole ("10000Hz", never "1000..."), and the title keeps clear
    // of it: each gives way in size before it is cut or runs into the other.
    const auto value = valueText (s);
    const float vw = juce::jmax (0.0f, valueBoxWidthPercent * W / 100.0f);
    const auto valueFont = BWFonts::fittedToWidth (font, value, vw);
    // The left edge of the value as actually drawn, not of its box, limits the title, so a short
    // value leaves the title more room, up to 75% of the width.
    const float valueLeft = T.getRight() - valueFont.getStringWidthFloat (value);
    const float gap = font.getHeight() * 0.5f;
    const float titleWidth = juce::jmax (0.0f, juce::jmin (0.75f * W, valueLeft - gap - T.getX()));
    g.setFont (BWFonts::fittedToWidth (font, s.getTitle(), titleWidth));
    g.drawText (s.getTitle(), juce::Rectangle<float> (T.getX(), textTop, titleWidth, H), juce::Justification::topLeft,
                false);
    g.setFont (valueFont);
    g.drawText (value, juce::Rectangle<float> (T.getRight() - vw, textTop, vw, H), juce::Justification::topRight,
                false);

    juce::Path clip;
    clip.addRoundedRectangle (T, T.getHeight() / 2.0f);
    // The clip comes after the texts, which lie outside the track and would vanish under it. It
    // stays set on return, so the caller's bar or thumb is cut to the track's round ends.
    g.reduceClipRegion (clip);
    g.setColour (trackColour);
    g.fillRoundedRectangle (T, T.getHeight() / 2.0f);
}

void BWHorizontalSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float sliderPos, float, float,
                                              juce::Slider::SliderStyle, juce::Slider& s)
{
    const auto T = trackBounds ((float) s.getWidth(), (float) s.getHeight());
    juce::Graphics::ScopedSaveState state (g);
    drawTitleAndTrack (g, s, T, 50.0f);
    // A slider at its minimum still shows a short rounded bar.
    const float end = juce::jmin (juce::jmax (sliderPos, 2.5f * T.getHeight()), T.getRight());
    g.setColour (s.findColour (juce::Slider::thumbColourId));
    // The width is measured from the track's left edge, not from zero: in a 200 by 100 slider the
    // shortest bar ends at x 13.5 and is 11.5 wide.
    g.fillRoundedRectangle (juce::jmin (end, T.getX()), T.getY(), juce::jmax (0.0f, end - T.getX()), T.getHeight(),
                            T.getHeight() / 2.0f);
}

//==============================================================================
juce::String BWHorizontalWithCentredThumbSliderLAF::valueText (const juce::Slider& s) const
{
    return effectSliderValueText ((int) s.getProperties().getWithDefault (unitProperty, 0), s.getValue(),
                                  s.getMinimum(), s.getMaximum(), true);
}

juce::Rectangle<float> BWHorizontalWithCentredThumbSliderLAF::trackBounds (float W, float H) const
{
    // Only the horizontal extent changes; top and thickness still follow trackTopPercent through
    // the base class.
    return BWHorizontalSliderLAF::trackBounds (W, H).withX (0.0f).withWidth (W);
}

juce::Rectangle<float> BWHorizontalWithCentredThumbSliderLAF::thumbBounds (const juce::Slider& s, float sliderPos) const
{
    const auto T = trackBounds ((float) s.getWidth(), (float) s.getHeight());
    const float tw = juce::jmax (0.0f, 0.08f * (float) s.getWidth());
    // The thumb is centred on the value, but at the exact ends it sits flush with the track, or
    // the clip would cut half of it away. At a width of 200 it is 16 wide: position 100 puts it at
    // 92, the maximum at 184.
    float x = sliderPos - tw / 2.0f;
    if (s.getValue() <= s.getMinimum())
        x = T.getX();
    else if (s.getValue() >= s.getMaximum())
        x = T.getRight() - tw;
    return { x, T.getY(), tw, T.getHeight() };
}

void BWHorizontalWithCentredThumbSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float sliderPos,
                                                              float, float, juce::Slider::SliderStyle, juce::Slider& s)
{
    const auto T = trackBounds ((float) s.getWidth(), (float) s.getHeight());
    juce::Graphics::ScopedSaveState state (g);
    drawTitleAndTrack (g, s, T, 37.0f);
    g.setColour (s.findColour (juce::Slider::thumbColourId));
    g.fillRoundedRectangle (thumbBounds (s, sliderPos), T.getHeight() / 2.0f);
}
