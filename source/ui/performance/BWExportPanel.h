#pragma once

#include "ui/kit/BWPanelPlace.h"

class BWManager;

// The export overlay (audio and MIDI by drag or dialog). Stands empty until its
// view is written; see BWPanelPlace for how to replace it.
class BWExportPanel : public BWPanelPlace
{
public:
    explicit BWExportPanel (BWManager&) : BWPanelPlace ("exportPanel") {}

    // Editor contract.
    juce::Button& getCloseButton() { return closeButton; }

private:
    BWPlaceButton closeButton { "close" };
};
