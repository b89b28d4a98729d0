/*
 * Builds each embedded typeface once, on its first request, and hands out copies sized by the
 * current font setting. fittedToWidth works on such a copy and shrinks it until a given text fits.
 */
#include "ui/kit/BWFonts.h"

#include "foundation/BWSettings.h"

#include <BWFontData.h>

namespace
{
juce::Font makeFont (const char* data, int size)
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size));
}

juce::Font scaled (const juce::Font& base, float height, float extraKerning)
{
    // The copy matters: base is shared by all later requests. A height of 20 becomes 24 when the
    // setting is 20.
    auto f = base;
    f.setHeight (height * BWFonts::getHeightScale());
    f.setExtraKerningFactor (extraKerning);
    return f;
}
} // namespace

float BWFonts::getHeightScale() { return 1.0f + (float) BWSettings::getInstance().extraFontHeight.load() / 100.0f; }

juce::Font BWFonts::getSansFont (float height, float extraKerning)
{
    static const juce::Font font = makeFont (BWFontData::InterRegular_otf, BWFontData::InterRegular_otfSize);
    return scaled (font, height, extraKerning);
}

juce::Font BWFonts::getSemiBoldFont (float height, float extraKerning)
{
    static const juce::Font font = makeFont (BWFontData::InterSemiBold_otf, BWFontData::InterSemiBold_otfSize);
    return scaled (font, height, extraKerning);
}

juce::Font BWFonts::getBoldFont (float height, float extraKerning)
{
    static const juce::Font font = makeFont (BWFontData::InterBold_otf, BWFontData::InterBold_otfSize);
    return scaled (font, height, extraKerning);
}

juce::Font BWFonts::getExtraBoldFont (float height, float extraKerning)
{
    static const juce::Font font = makeFont (BWFontData::InterExtraBold_otf, BWFontData::InterExtraBold_otfSize);
    return scaled (font, height, extraKerning);
}

juce::Font BWFonts::fittedToWidth (juce::Font font, const juce::String& text, float width)
{
    // With no room or no text there is nothing to fit; this also keeps the division below away
    // from zero.
    if (width <= 0.0f || text.isEmpty())
        return font;
    // Width follows height (the kerning is a share of it), up to the rounding of
    // glyph positions: scale once, then step down until it fits.
    for (int step = 0; step < 20; ++step)
    {
        const float textWidth = font.getStringWidthFloat (text);
        if (textWidth <= width)
            break;
        // Each pass shrinks by at least 2%, so a tiny overshoot cannot stall: 120 into 100 scales
        // by 0.83, 101 into 100 by 0.98. After twenty passes the last size is returned even if
        // still too wide.
        font.setHeight (font.getHeight() * juce::jmin (0.98f, width / textWidth));
    }
    return font;
}
