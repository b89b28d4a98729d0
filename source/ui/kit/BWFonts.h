#pragma once

#include <JuceHeader.h>

// The four typefaces of the interface, embedded from Inter: sans (regular),
// semibold, bold and extra bold. Each getter hands out a copy of one shared
// font at height x (1 + the extra font height setting / 100), with the given
// extra kerning; the setting is read at every call, so a change of the font
// size applies to every font requested afterwards.
struct BWFonts
{
    static juce::Font getSansFont (float height, float extraKerning);
    static juce::Font getSemiBoldFont (float height, float extraKerning);
    static juce::Font getBoldFont (float height, float extraKerning);
    static juce::Font getExtraBoldFont (float height, float extraKerning);

    // 1 + extra font height / 100.
    static float getHeightScale();

    // The font, made smaller when the text is wider than the width, so that a name
    // the user needs is drawn whole rather than cut with an ellipsis; never larger.
    static juce::Font fittedToWidth (juce::Font font, const juce::String& text, float width);
};
