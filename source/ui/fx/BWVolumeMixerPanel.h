#pragma once

#include "ui/kit/BWPanelPlace.h"

class BWManager;

// The mixer (lower area, editor panel 1). Stands empty until its view is written;
// see BWPanelPlace for how to replace it.
class BWVolumeMixerPanel : public BWPanelPlace
{
public:
    explicit BWVolumeMixerPanel (BWManager&) : BWPanelPlace ("mixer") {}
};
