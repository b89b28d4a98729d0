#pragma once

#include "ui/kit/BWPanelPlace.h"

class BWManager;

// The sample editor of the selected track (lower area, editor panel 2). Stands
// empty until its view is written; see BWPanelPlace for how to replace it.
class BWSampleEditorPanel : public BWPanelPlace
{
public:
    explicit BWSampleEditorPanel (BWManager&) : BWPanelPlace ("sampleEditor") {}
};
