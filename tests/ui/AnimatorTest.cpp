#include "support/TestSupport.h"
#include "ui/kit/zib_Animator.h"
#include "ui/kit/zib_ViewportDragScroller.h"

#include <gtest/gtest.h>

using tamborix::test::pumpFor;
using tamborix::test::pumpUntil;

//==============================================================================
TEST (Animator, StepsRunUntilTheyReturnFalse)
{
    zib::Animator animator;
    EXPECT_FALSE (animator.isTicking());
    juce::Component once, fiveTimes;
    int onceCalls = 0, fiveCalls = 0;

    animator.animate (&once, [&] {
        ++onceCalls;
        return false;
    });
    animator.animate (&fiveTimes, [&] {
        fiveTimes.setTopLeftPosition (fiveTimes.getX() + 1, 0);
        return ++fiveCalls < 5;
    });
    EXPECT_EQ (animator.getNumEntries(), 2u);
    EXPECT_TRUE (animator.isAnimating (&once));

    EXPECT_TRUE (animator.isTicking());

    ASSERT_TRUE (pumpUntil ([&] { return fiveCalls >= 5; }));
    pumpFor (120);
    EXPECT_EQ (onceCalls, 1);
    EXPECT_EQ (fiveCalls, 5);
    EXPECT_EQ (fiveTimes.getX(), 5);
    EXPECT_EQ (animator.getNumEntries(), 0u);
    EXPECT_FALSE (animator.isAnimating (&once));
    // Idle, it wakes nobody; a new animation starts the timer again.
    EXPECT_FALSE (animator.isTicking());
    animator.animate (&once, [&] { return ++onceCalls < 3; });
    EXPECT_TRUE (animator.isTicking());
    ASSERT_TRUE (pumpUntil ([&] { return onceCalls >= 3; }));
    pumpFor (60);
    EXPECT_FALSE (animator.isTicking());
}

TEST (Animator, AnimatingAgainKeepsOnlyTheNewStep)
{
    zib::Animator animator;
    juce::Component c;
    int first = 0, second = 0;

    animator.animate (&c, [&] {
        ++first;
        return true;
    });
    animator.animate (&c, [&] {
        ++second;
        return second < 3;
    });
    EXPECT_EQ (animator.getNumEntries(), 1u);

    ASSERT_TRUE (pumpUntil ([&] { return second >= 3; }));
    pumpFor (60);
    EXPECT_EQ (first, 0);
    EXPECT_EQ (second, 3);

    // A step may replace itself while running: the replacement survives even
    // though the old step said it was finished.
    int replacement = 0;
    animator.animate (&c, [&] {
        animator.animate (&c, [&] { return ++replacement < 2; });
        return false;
    });
    ASSERT_TRUE (pumpUntil ([&] { return replacement >= 2; }));
    pumpFor (60);
    EXPECT_EQ (replacement, 2);
    EXPECT_EQ (animator.getNumEntries(), 0u);
}

TEST (Animator, GoneComponentsAreDroppedWithoutCallingTheirStep)
{
    zib::Animator animator;
    int calls = 0;

    // Deleted before the first tick.
    auto doomed = std::make_unique<juce::Component>();
    animator.animate (doomed.get(), [&] {
        ++calls;
        return true;
    });
    doomed.reset();

    // A null component.
    animator.animate (nullptr, [&] {
        ++calls;
        return true;
    });
    EXPECT_EQ (animator.getNumEntries(), 2u);

    // Until the first tick, however late a loaded machine makes it.
    ASSERT_TRUE (pumpUntil ([&] { return animator.getNumEntries() == 0; }));
    EXPECT_EQ (calls, 0);

    // Deleted while animating, here by its own step; another step keeps running.
    auto selfDeleting = std::make_unique<juce::Component>();
    juce::Component survivor;
    int selfCalls = 0, survivorCalls = 0;
    animator.animate (selfDeleting.get(), [&] {
        if (++selfCalls == 2)
            selfDeleting.reset();
        return true;
    });
    animator.animate (&survivor, [&] { return ++survivorCalls < 10; });

    ASSERT_TRUE (pumpUntil ([&] { return survivorCalls >= 10; }));
    EXPECT_EQ (selfCalls, 2);
    EXPECT_EQ (animator.getNumEntries(), 0u);
}

//==============================================================================
namespace
{
// A scrolled list in a real window, driven through the window's peer like the
// system's own mouse events.
struct ScrollFixture : ::testing::Test
{
    struct Content final : juce::Component
    {
        zib::ViewportDragScroller* scroller = nullptr;
        void mouseDown (const juce::MouseEvent& e) override
        {
            if (scroller != nullptr)
                scroller->beginGesture (e);
        }
    };

    juce::Component window;
    juce::Viewport viewport;
    Content content;
    std::unique_ptr<zib::ViewportDragScroller> scroller;
    juce::ComponentPeer* peer = nullptr;

    void SetUp() override
    {
        // Kept in the corner, away from where the virtual screen's pointer rests.
        window.setBounds (0, 0, 200, 300);
        window.addAndMakeVisible (viewport);
        viewport.setBounds (window.getLocalBounds());
        viewport.setScrollBarsShown (false, false);
        content.setSize (1000, 4000);
        viewport.setViewedComponent (&content, false);
        viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
        scroller = std::make_unique<zib::ViewportDragScroller> (viewport);
        content.scroller = scroller.get();
        // With a title bar: a bare window meets a JUCE fault on X servers without a window manager.
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        viewport.setViewPosition (300, 1500);
        tamborix::test::flushMessages();
    }

    void TearDown() override
    {
        scroller.reset();
        window.removeFromDesktop();
    }

    void send (juce::Point<float> p, bool buttonDown)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p,
                                buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                           : juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    void press (float x, float y) { send ({ x, y }, true); }
    void moveTo (float x, float y) { send ({ x, y }, true); }
    void release (float x, float y) { send ({ x, y }, false); }

    // Moves in steps of (dx, dy) with a pause between them, like a hand would.
    juce::Point<float> moveInSteps (juce::Point<float> from, float dx, float dy, int steps, int pauseMs)
    {
        for (int i = 0; i < steps; ++i)
        {
            juce::Thread::sleep (pauseMs);
            from += { dx, dy };
            moveTo (from.x, from.y);
        }
        return from;
    }

    int viewY() const { return viewport.getViewPositionY(); }
};
} // namespace

TEST_F (ScrollFixture, SmallMovesDoNotScrollAndOnlyVerticalMovementCounts)
{
    EXPECT_EQ (viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never)
        << "the viewport's own drag scrolling is switched off";

    // 5 pixels: no drag.
    press (100, 100);
    EXPECT_TRUE (scroller->isFollowingPointer());
    moveTo (100, 105);
    EXPECT_FALSE (scroller->isDragging());
    release (100, 105);
    EXPECT_FALSE (scroller->isFollowingPointer());
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (300, 1500));

    // 9 pixels down: the content follows the pointer.
    press (100, 100);
    moveTo (100, 109);
    EXPECT_TRUE (scroller->isDragging());
    EXPECT_EQ (viewY(), 1491);
    moveTo (100, 140);
    EXPECT_EQ (viewY(), 1460);
    moveTo (100, 60);
    EXPECT_EQ (viewY(), 1540);

    // The desktop's own pointer polling sends drags whose drag start is the
    // current point; they must not pull the view back to where it started.
    {
        const auto here = content.getLocalPoint (&window, juce::Point<float> (100, 60));
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent polled (juce::Desktop::getInstance().getMainMouseSource(), here,
                                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, &content, &content, now, here, now, 0, false);
        scroller->mouseDrag (polled);
        EXPECT_EQ (viewY(), 1540);
    }
    release (100, 60);
    pumpFor (100);

    // Sideways movement passes the threshold but never scrolls, not even sideways.
    scroller.reset();
    scroller = std::make_unique<zib::ViewportDragScroller> (viewport);
    content.scroller = scroller.get();
    viewport.setViewPosition (300, 1500);
    press (100, 100);
    moveTo (109, 100);
    EXPECT_TRUE (scroller->isDragging());
    moveTo (180, 100);
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (300, 1500));

    // Diagonal: only the vertical part moves the view.
    moveTo (150, 70);
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (300, 1530));
    release (150, 70);
}

TEST_F (ScrollFixture, AFlickKeepsMovingAfterReleaseAndAPressStopsIt)
{
    press (100, 290);
    auto at = moveInSteps ({ 100, 290 }, 0, -40, 7, 8); // a few thousand px/s upwards
    release (at.x, at.y);
    const auto atRelease = viewY();
    EXPECT_EQ (atRelease, 1780);

    EXPECT_TRUE (pumpUntil ([&] { return viewY() > atRelease + 20; }, 2000)) << "momentum after release";

    // A press during momentum stops it at once.
    press (100, 150);
    const auto stoppedAt = viewY();
    pumpFor (150);
    EXPECT_EQ (viewY(), stoppedAt);
    release (100, 150);
    pumpFor (100);
    EXPECT_EQ (viewY(), stoppedAt) << "a press without a drag leaves the view alone";
}

TEST_F (ScrollFixture, ASlowDragDoesNotCoast)
{
    press (100, 100);
    auto at = moveInSteps ({ 100, 100 }, 0, 1, 14, 40); // 25 px/s, below the 60 px/s minimum
    EXPECT_EQ (viewY(), 1486);
    juce::Thread::sleep (100);
    release (at.x, at.y);
    pumpFor (200);
    EXPECT_EQ (viewY(), 1486);
}

TEST_F (ScrollFixture, AHandOverLetsThePointerGoAndTheViewGlidesOn)
{
    press (100, 290);
    auto at = moveInSteps ({ 100, 290 }, 0, -40, 7, 8);
    ASSERT_TRUE (scroller->isDragging());
    const auto atHandOver = viewY();

    scroller->handOver();
    EXPECT_FALSE (scroller->isDragging());
    EXPECT_FALSE (scroller->isFollowingPointer());
    EXPECT_TRUE (pumpUntil ([&] { return viewY() > atHandOver + 20; }, 2000))
        << "the glide goes on from the finger's speed";
    for (int prev = -1, i = 0; prev != viewY() && i < 40; ++i) // until the glide has stopped
    {
        prev = viewY();
        pumpFor (150);
    }

    // The pointer belongs to someone else now: its moves and release scroll nothing.
    const auto settled = viewY();
    at = moveInSteps (at, 0, 30, 4, 8);
    release (at.x, at.y);
    pumpFor (100);
    EXPECT_EQ (viewY(), settled);

    // Without a gesture there is nothing to hand over.
    scroller->handOver();
    EXPECT_EQ (viewY(), settled);
}
