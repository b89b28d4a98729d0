#pragma once

#include <JuceHeader.h>

#include <array>
#include <functional>
#include <memory>

// The info overlay: product name and version, a short invitation and six link
// tiles. The panel is a button: a click on it outside the tiles closes it (the
// editor listens).
class BWInfoPanel : public juce::Button
{
public:
    class BWHyperlinkButton : public juce::Button
    {
    public:
        BWHyperlinkButton (BWInfoPanel& owner, const juce::String& caption, const juce::URL& link,
                           const juce::String& normalImage, const juce::String& hoverImage);

        using juce::Button::clicked;
        void clicked() override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        BWInfoPanel& owner;
        juce::String caption;
        juce::URL link;
        juce::Drawable* normalImage = nullptr;
        juce::Drawable* hoverImage = nullptr;
    };

    explicit BWInfoPanel (juce::ColourGradient& editorGradient);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void resized() override;

    static const juce::String productName;
    static const juce::String versionText;

    std::array<std::unique_ptr<BWHyperlinkButton>, 6> tiles;
    // How a tile's page is opened; the default web browser unless replaced.
    std::function<void (const juce::URL&)> openLink = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

private:
    juce::ColourGradient& editorGradient;
    juce::ColourGradient gradient;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWInfoPanel)
};

// Paints the shared background as the overlays over the header do: the editor's
// gradient over the header and control bands, its second colour below.
void paintOverlayBackground (juce::Graphics&, juce::Component& panel, const juce::ColourGradient& editorGradient,
                             juce::ColourGradient& panelCopy, float cornerSize);
