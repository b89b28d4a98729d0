#pragma once

#include <JuceHeader.h>

namespace zib
{
// Scrolls a viewport vertically when its content is dragged (mouse or finger),
// with momentum after release. The owner calls beginGesture() from the
// content's mouseDown; from then on the scroller follows that pointer as a
// global mouse listener, even if the pressed component goes away.
class ViewportDragScroller
    : public juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>::Listener
    , public juce::MouseListener
{
public:
    using Offset = juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>;

    // Pixels a pointer must travel before the press becomes a drag.
    static constexpr float dragThreshold = 8.0f;

    explicit ViewportDragScroller (juce::Viewport& viewport);
    ~ViewportDragScroller() override;

    // A press inside the scrolled content: stops any momentum and starts
    // following the pressing pointer.
    void beginGesture (const juce::MouseEvent& press);

    // A long press hands the pointer over to something else (a drag of the
    // pressed row): the view glides on from the finger's last speed, and the
    // scroller stops following the pointer.
    void handOver();

    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    // Moves the view with the offset (the offset's listener callback).
    void positionChanged (juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>&,
                          double newPosition) override;

    bool isDragging() const noexcept { return dragging; }
    bool isFollowingPointer() const noexcept { return registered; }
    const Offset& getOffset() const noexcept { return offset; }

protected:
    juce::Viewport& viewport;

private:
    void stopFollowing();

    Offset offset;
    juce::Point<int> startViewPosition;
    juce::Point<int> pressScreenPosition;
    int sourceIndex = -1;
    bool dragging = false;
    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewportDragScroller)
};
} // namespace zib
