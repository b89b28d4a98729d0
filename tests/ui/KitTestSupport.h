#pragma once

// Helpers of the interface kit's tests: rendering components and probing pixels.

#include "foundation/BWSettings.h"

#include <algorithm>
#include <cstdlib>

#include <JuceHeader.h>

namespace kittest
{
// The component as it paints itself, children included.
inline juce::Image render (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

// Pixel colour as ARGB (the snapshot stores premultiplied pixels).
inline juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
        && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

// Whether a one-line text drawn in the ink on the background inside the area
// ends in an ellipsis: its last glyph, a dot, is far shorter than its tallest
// letters. A pixel counts as ink when it is nearer the ink than the background.
inline bool textEndsInDots (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ink,
                            juce::Colour background)
{
    auto distance = [] (juce::Colour a, juce::Colour b) {
        return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
            + std::abs ((int) a.getBlue() - (int) b.getBlue());
    };
    auto isInk = [&] (int x, int y) {
        const auto p = image.getPixelAt (x, y);
        return distance (p, ink) < distance (p, background);
    };
    area = area.getIntersection (image.getBounds());
    int top = area.getBottom(), bottom = area.getY() - 1, last = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (isInk (x, y))
            {
                top = std::min (top, y);
                bottom = std::max (bottom, y);
                last = x;
            }
    if (last < 0)
        return false;
    int lastTop = area.getBottom(), lastBottom = area.getY() - 1;
    for (int x = std::max (area.getX(), last - 1); x <= last; ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (isInk (x, y))
            {
                lastTop = std::min (lastTop, y);
                lastBottom = std::max (lastBottom, y);
            }
    return (lastBottom - lastTop + 1) * 3 < bottom - top + 1;
}

// How many pixels of the area are within tolerance of the colour.
inline int countColour (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area = {},
                        int tolerance = 2)
{
    if (area.isEmpty())
        area = image.getBounds();
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                ++n;
    return n;
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, int clicks = 1)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), clicks, false);
}

inline juce::MouseEvent mouseAtCentre (juce::Component& c, int clicks = 1)
{
    return mouseAt (c, c.getLocalBounds().getCentre().toFloat(), clicks);
}

// Presses and releases the mouse as its own dispatch would: a component that acts on
// the press and is gone by the release gets no release.
inline void pressAndRelease (juce::Component& c, const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<juce::Component> alive (&c);
    c.mouseDown (e);
    if (alive != nullptr)
        c.mouseUp (e);
}

// Sets the font-size setting for one test and puts it back afterwards.
struct ScopedExtraFontHeight
{
    explicit ScopedExtraFontHeight (int percent) : old (BWSettings::getInstance().extraFontHeight.load())
    {
        BWSettings::getInstance().extraFontHeight = percent;
    }
    ~ScopedExtraFontHeight() { BWSettings::getInstance().extraFontHeight = old; }
    int old;
};

// Counts a component's repaint requests while it is installed (the component
// hands each request to its cached image): a view that must not repaint when
// nothing it draws changed is checked with it. The component owns the counter.
struct RepaintCounter : juce::CachedComponentImage
{
    static RepaintCounter& installOn (juce::Component& c)
    {
        auto* counter = new RepaintCounter();
        c.setCachedComponentImage (counter);
        return *counter;
    }

    int requests = 0;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++requests;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++requests;
        return false;
    }
    void releaseResources() override {}
};
} // namespace kittest
