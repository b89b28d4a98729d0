#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWUiColours.h"

// A place of the editor whose panel has not been written yet: an empty component
// that only shows its outline, so that the layout can be seen and tested. Each
// panel that stands in this way lives in the header of its own class; replacing
// it means rewriting that header (and adding its source), keeping the class name,
// the constructor the editor calls and the members marked "editor contract".
class BWPanelPlace : public juce::Component
{
public:
    explicit BWPanelPlace (const juce::String& name) : juce::Component (name) {}

    void paint (juce::Graphics& g) override
    {
        g.setColour (uiColour::placeholder);
        g.fillRect (getLocalBounds().reduced (1));
        g.setColour (uiColour::panel);
        g.drawRect (getLocalBounds());
    }
};

// A button that a panel-to-come will show; until then it exists so that the editor
// can listen to it and tests can press it.
class BWPlaceButton : public juce::Button
{
public:
    explicit BWPlaceButton (const juce::String& name) : juce::Button (name) { setVisible (true); }
    void paintButton (juce::Graphics&, bool, bool) override {}
};
