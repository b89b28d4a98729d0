#pragma once

#include "ui/kit/BWPanelPlace.h"

class BWManager;
class BWEditor;

// The MIDI-learn overlay that maps controllers on the editor. Stands empty until
// its view is written; see BWPanelPlace for how to replace it.
class BWMidiMappingPanel : public BWPanelPlace
{
public:
    BWMidiMappingPanel (BWManager&, BWEditor&) : BWPanelPlace ("midiMappingPanel") {}
};
