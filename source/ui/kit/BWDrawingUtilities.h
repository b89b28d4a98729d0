#pragma once

#include <JuceHeader.h>

#include <functional>

// A blurred drop shadow under a path that keeps its rendering until the path or
// its area changes, for owners that repaint often with the same path.
struct BWCachedShadow
{
    juce::Colour shadowColour;
    int shadowRadius = 0;
    juce::Point<int> shadowOffset;
    juce::Path cachedPath;
    juce::Rectangle<int> cachedArea;
    juce::Image cachedImage;

    void drawForPath (juce::Graphics&, const juce::Path&);

    // How many times the shadow was rendered (not drawn) so far.
    int getRenderCount() const noexcept { return renderCount; }

    // The area the shadow of this path covers.
    juce::Rectangle<int> getShadowArea (const juce::Path&) const;

    // Stack Blur of a single-channel image in place; the radius is clamped to 2 .. 254.
    static void stackBlur (juce::Image&, int radius);

private:
    int renderCount = 0;
};

// Calls one function eight times at a fixed interval; a new start replaces the
// function and restarts the count. Message thread.
class BWMultiCallAfterDelay : public juce::Timer
{
public:
    int callCount = 0;
    int callLimit = 8;
    bool pending = false;
    std::function<void()> callback;

    // The name the views read to know which call is running (0 to 7).
    int& callIndex = callCount;

    void callAfterDelay (int intervalMs, std::function<void()> f);
    void timerCallback() override;
};

// Lets only characters through that are safe in a file name: letters and digits
// of any script and " -_()" (BWFileNames::filterTypedName).
class BWFileNameFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;
};
