#include "ui/kit/zib_ViewportDragScroller.h"

namespace zib
{
ViewportDragScroller::ViewportDragScroller (juce::Viewport& vp) : viewport (vp)
{
    offset.behaviour.setMinimumVelocity (60.0);
    offset.addListener (this);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
}

ViewportDragScroller::~ViewportDragScroller()
{
    stopFollowing();
    offset.removeListener (this);
}

void ViewportDragScroller::beginGesture (const juce::MouseEvent& press)
{
    offset.setPosition (offset.getPosition()); // stops any momentum
    dragging = false;
    sourceIndex = press.source.getIndex();
    pressScreenPosition = press.getMouseDownScreenPosition();

    if (! registered)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (this);
        registered = true;
    }
}

void ViewportDragScroller::mouseDrag (const juce::MouseEvent& event)
{
    if (! registered || event.source.getIndex() != sourceIndex)
        return;

    // Measured on the screen from the press: the desktop also sends drags of
    // its own (pointer polling for global listeners, or after the pressed
    // component went away) whose own drag start is the current point, and
    // those must not pull the view back to where the drag began.
    const auto moved = event.getScreenPosition() - pressScreenPosition;

    if (! dragging && std::hypot ((float) moved.x, (float) moved.y) > dragThreshold)
    {
        dragging = true;
        startViewPosition = viewport.getViewPosition();
        offset.setPosition (0.0); // also stops any momentum
        offset.beginDrag();
    }

    // Only the vertical part scrolls; sideways movement just counts toward
    // the threshold.
    if (dragging)
        offset.drag ((double) moved.y);
}

void ViewportDragScroller::mouseUp (const juce::MouseEvent& event)
{
    if (! registered || event.source.getIndex() != sourceIndex)
        return;

    handOver(); // momentum runs on by itself
}

void ViewportDragScroller::handOver()
{
    if (dragging)
    {
        offset.endDrag();
        dragging = false;
    }
    stopFollowing();
}

void ViewportDragScroller::positionChanged (Offset&, double newPosition)
{
    viewport.setViewPosition (startViewPosition.x, startViewPosition.y - (int) newPosition);
}

void ViewportDragScroller::stopFollowing()
{
    if (registered)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        registered = false;
    }
}
} // namespace zib
