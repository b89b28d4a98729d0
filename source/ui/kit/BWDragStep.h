#pragma once

#include "manager/BWActionManager.h"

// The undo step of a control's drag, opened by the drag's first change (as the
// stepper does), so that a click that changes nothing leaves no empty step behind.
class BWDragStep
{
public:
    explicit BWDragStep (BWActionManager& a) : actions (a) {}

    void begin() noexcept { dragging = true; }

    // Before each change the control makes; true for the first change of a drag.
    bool change()
    {
        if (! dragging || changed)
            return false;
        changed = true;
        if (! actions.isActionOpen())
        {
            actions.startAction();
            opened = true;
        }
        return true;
    }

    // True when the drag changed something.
    bool end()
    {
        const bool hadChanges = changed;
        dragging = changed = false;
        if (opened)
        {
            opened = false;
            actions.endAction();
        }
        return hadChanges;
    }

private:
    BWActionManager& actions;
    bool dragging = false, changed = false, opened = false;
};
