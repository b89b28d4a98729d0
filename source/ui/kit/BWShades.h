#pragma once

#include <JuceHeader.h>

// The views' own shades of a colour, in whole 8-bit channels (the toolkit's brighter()
// and darker() go through hue and brightness and land elsewhere). Alpha is kept.

// Red, green and blue scaled toward black: v * numerator / denominator, truncated.
inline juce::Colour shadeDarker (juce::Colour c, int numerator, int denominator)
{
    auto scale = [=] (juce::uint8 v) { return (juce::uint8) (v * numerator / denominator); };
    return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
}

// Red, green and blue brought toward white, keeping `keep` of their distance from
// white: 255 - (255 - v) * keep, the kept distance truncated.
inline juce::Colour shadeLighter (juce::Colour c, double keep)
{
    auto lift = [=] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((255 - v) * keep)); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}
