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
};
