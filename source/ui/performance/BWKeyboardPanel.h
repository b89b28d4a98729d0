#pragma once

#include "ui/kit/BWPanelPlace.h"

class BWManager;
namespace zib
{
class Animator;
}

// The performance keyboard. Stands empty until its view is written; see
// BWPanelPlace for how to replace it.
class BWKeyboardPanel : public BWPanelPlace
{
public:
    BWKeyboardPanel (BWManager&, zib::Animator&) : BWPanelPlace ("keyboard") {}
};
