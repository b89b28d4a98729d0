#pragma once

#include "manager/BWActionManager.h"

// The undo step of a control's drag, opened by the drag's first change (as the
// stepper does), so that a click that changes nothing leaves no empty step behind.
class BWDragStep
{
public:
    explicit BWDragStep (BWActionManager& a) : actions (a) {}

    void begin() noexcept { dragging = true; }

    // Before each change the control makes.
    void change()
    {
        if (dragging && ! opened && ! actions.isActionOpen())
        {
            actions.startAction();
            opened = true;
        }
    }

    void end()
    {
        dragging = false;
        if (opened)
        {
            opened = false;
            actions.endAction();
        }
    }

private:
    BWActionManager& actions;
    bool dragging = false, opened = false;
};
