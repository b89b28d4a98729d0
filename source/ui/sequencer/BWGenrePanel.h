#pragma once

#include "ui/kit/BWPanelPlace.h"

class BWManager;

// The "Pick a Style" overlay. Stands empty until its view is written; see
// BWPanelPlace for how to replace it.
class BWGenrePanel : public BWPanelPlace
{
public:
    BWGenrePanel (BWManager&, juce::ColourGradient&) : BWPanelPlace ("genrePanel") { setOpaque (true); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff343548));
        BWPanelPlace::paint (g);
    }

    // Editor contract: run before the panel slides in.
    void clearSearch() {}
    void refreshGenreButtons() {}
};
