// The numeric stepper: drags, typing, undo actions and its sliding paint.

#include "../sequencer/ControlTestSupport.h"
#include "../sequencer/SequencerTestSupport.h"

#include "ui/kit/BWStepper.h"

using seqtest::mouse;
using tamborix::test::flushMessages;

namespace
{
// Tests build a stepper from the fixture's manager, drive it with mouse and key events, then
// compare its value, the reported `changes` and the undo actions counted by `instrument`.
struct Stepper : seqtest::Fixture
{
    std::unique_ptr<BWStepper> make (juce::Range<int> range, bool typing, int value)
    {
        auto s = std::make_unique<BWStepper> (manager(), range, typing, 2, "0123456789");
        s->setBounds (0, 0, 100, 30);
        // The start value is set before the callback is attached, so `changes` holds only what the
        // test itself causes.
        s->setValue (value, false);
        // The lambda captures the fixture, which outlives the stepper because tests hold the
        // stepper as a local.
        s->onValueChange = [this] (int v) { changes.push_back (v); };
        return s;
    }
    // Presses at `from` and sends one drag event per point, with `from` as the press position each
    // time. It does not release, so the caller can check the state mid-drag and must send mouseUp
    // itself.
    void drag (BWStepper& s, juce::Point<float> from, std::initializer_list<juce::Point<float>> to)
    {
        s.mouseDown (mouse (s, from));
        for (auto p : to)
            s.mouseDrag (mouse (s, p, from));
    }
    std::vector<int> changes;
};

using Shown = seqtest::ShownOnDesktop;
} // namespace

TEST_F (Stepper, DragMovesByPixelsOverTwiceTheWidthAndClampsAtTheEnds)
{
    auto s = make ({ 0, 5 }, false, 2);
    Shown shown (*s);
    const juce::Point<float> press (50.0f, 15.0f);
    // One step per 40 px (5 x pixels / 200), from the press position.
    drag (*s, press, { { 90.0f, 15.0f } });
    EXPECT_EQ (s->getValue(), 3);
    // 250 px to the right is 6.25 steps, which would take 2 to 8, so the value stops at 5. The
    // next move is 40 px left of the press and gives 2 - 1 = 1: moves count from the value at the
    // press, not from the clamped 5.
    s->mouseDrag (mouse (*s, { 300.0f, 15.0f }, press));
    EXPECT_EQ (s->getValue(), 5);
    s->mouseDrag (mouse (*s, { 10.0f, 15.0f }, press));
    EXPECT_EQ (s->getValue(), 1);
    s->mouseUp (mouse (*s, { 10.0f, 15.0f }, press));
    EXPECT_EQ (changes, (std::vector<int> { 3, 5, 1 }));

    // Vertical dragging: up raises.
    s->dragHorizontally = false;
    // The new drag starts from the 1 left by the last one, and 40 px upwards adds one step.
    drag (*s, press, { { 50.0f, -25.0f } });
    EXPECT_EQ (s->getValue(), 2);
    s->mouseUp (mouse (*s, { 50.0f, -25.0f }, press));
}

TEST_F (Stepper, ADragIsOneUndoActionAndAStillDragNone)
{
    auto s = make ({ 0, 100 }, false, 10);
    Shown shown (*s);
    const int before = instrument.head();
    const juce::Point<float> press (50.0f, 15.0f);
    // With 100 steps over 200 px a step takes 2 px, so the later moves of 10 and 20 px add 5 and
    // 10. These separate changes must share one action, which stays open until mouseUp.
    drag (*s, press, { { 51.0f, 15.0f }, { 60.0f, 15.0f }, { 70.0f, 15.0f } });
    EXPECT_TRUE (instrument.undo().isActionOpen());
    s->mouseUp (mouse (*s, { 70.0f, 15.0f }, press));
    EXPECT_EQ (instrument.actionsSince (before), 1);

    const int again = instrument.head();
    // The only drag event lies on the press position, so the value stays put. An action may
    // therefore open on a change, not on the press alone.
    drag (*s, press, { { 50.0f, 15.0f } });
    EXPECT_FALSE (instrument.undo().isActionOpen());
    s->mouseUp (mouse (*s, press));
    EXPECT_EQ (instrument.actionsSince (again), 0);
}

TEST_F (Stepper, TypingCommitsClampsCancelsAndCommitsOnAPressElsewhere)
{
    auto s = make ({ 0, 3 }, true, 1);
    Shown shown (*s);
    struct Case
    {
        const char* text;
        int expected;
    };
    // "5" is clamped to 3 and "x" counts as 0. The values run 1, 3, 0, 2, so each commit is a real
    // change and leaves exactly one action.
    for (auto k : { Case { "5", 3 }, Case { "x", 0 }, Case { "2", 2 } })
    {
        s->mouseDoubleClick (mouse (*s, { 50.0f, 15.0f }, 2));
        ASSERT_TRUE (s->isTyping());
        s->getTypingEditor()->setText (k.text, false);
        const int before = instrument.head();
        // Return commits.
        s->getTypingEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // juce::TextEditor posts Return and Escape as messages, so the stepper reacts only once
        // the queue has run.
        flushMessages();
        EXPECT_EQ (s->getValue(), k.expected) << k.text;
        EXPECT_FALSE (s->isTyping());
        EXPECT_EQ (instrument.actionsSince (before), 1);
    }

    // Escape restores nothing and hides the field.
    s->mouseDoubleClick (mouse (*s, { 50.0f, 15.0f }, 2));
    // The typed 1 differs from the current 2, so an accidental commit would show.
    s->getTypingEditor()->setText ("1", false);
    s->getTypingEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    flushMessages();
    EXPECT_EQ (s->getValue(), 2);
    EXPECT_FALSE (s->isTyping());

    // A press on another component commits what was typed.
    juce::Component other;
    other.setBounds (0, 40, 50, 20);
    shown.window.addAndMakeVisible (other);
    s->mouseDoubleClick (mouse (*s, { 50.0f, 15.0f }, 2));
    s->getTypingEditor()->setText ("3", false);
    // The stepper's handler gets an event that belongs to `other`. The commit is checked without
    // flushing, so it must happen inside this call.
    s->mouseDown (mouse (other, { 5.0f, 5.0f }));
    EXPECT_EQ (s->getValue(), 3);
    EXPECT_FALSE (s->isTyping());
    EXPECT_EQ (BWStepper::leadingInteger ("  -12ab"), -12);
}

TEST_F (Stepper, SlidesSmallRangesAndDimsWhenDisabled)
{
    auto s = make ({ 0, 5 }, false, 2);
    Shown shown (*s);
    // Narrowing the range pushes the value from 2 up to its new lower end, and that counts as a
    // reported change.
    s->setRange ({ 3, 5 });
    EXPECT_EQ (s->getValue(), 3);
    EXPECT_EQ (changes.back(), 3);

    auto idle = kittest::render (*s);
    const juce::Point<float> press (50.0f, 15.0f);
    drag (*s, press, { { 60.0f, 15.0f } }); // a quarter of a step: both numbers show, shifted
    auto sliding = kittest::render (*s);
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            differing += idle.getPixelAt (x, y) != sliding.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 20);
    s->mouseUp (mouse (*s, { 60.0f, 15.0f }, press));

    s->setEnabled (false);
    auto dim = kittest::render (*s);
    // 0x80 is about half of full opacity, and the tolerance of 2 allows for rounding.
    EXPECT_NEAR (kittest::pixel (dim, 50, 2).getAlpha(), 0x80, 2);
    // The handler is called directly, so the refusal must come from the stepper itself.
    s->mouseDown (mouse (*s, press));
    EXPECT_FALSE (s->isDragging());
    tamborix::test::writeGalleryImage ("stepper_disabled", dim);
    tamborix::test::writeGalleryImage ("stepper_sliding", sliding);
}

TEST_F (Stepper, ListensToEveryComponentOnlyWhileDraggingOrTyping)
{
    // The desktop polls the pointer for as long as any component listens to all of
    // them, so an idle stepper must not.
    auto s = make ({ 0, 100 }, true, 10);
    Shown shown (*s);
    juce::Component other;
    other.setBounds (0, 40, 50, 20);
    shown.window.addAndMakeVisible (other);
    EXPECT_FALSE (s->isListeningEverywhere());

    // A drag through the window's peer, released over the other component.
    ctltest::PeerMouse pointer (shown.window);
    pointer.press ({ 50, 15 });
    EXPECT_TRUE (s->isDragging());
    EXPECT_TRUE (s->isListeningEverywhere());
    pointer.drag ({ 50, 5 });
    // The release at (20, 50) is over `other`, yet it must end the drag and the listening that
    // goes with it.
    pointer.release ({ 20, 50 });
    EXPECT_FALSE (s->isDragging());
    EXPECT_FALSE (s->isListeningEverywhere());
    const int dragged = s->getValue();

    // Typing, then a real press on the other component commits the typed value.
    s->mouseDoubleClick (mouse (*s, { 50.0f, 15.0f }, 2));
    ASSERT_TRUE (s->isTyping());
    EXPECT_TRUE (s->isListeningEverywhere());
    // The text is chosen to differ from whatever the drag left, so an unchanged value cannot pass
    // for a commit.
    s->getTypingEditor()->setText (dragged == 42 ? "43" : "42", false);
    pointer.press ({ 20, 50 });
    pointer.release ({ 20, 50 });
    EXPECT_EQ (s->getValue(), dragged == 42 ? 43 : 42);
    EXPECT_FALSE (s->isTyping());
    EXPECT_FALSE (s->isListeningEverywhere());

    // Escape ends typing as well.
    s->mouseDoubleClick (mouse (*s, { 50.0f, 15.0f }, 2));
    EXPECT_TRUE (s->isListeningEverywhere());
    s->getTypingEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    flushMessages();
    EXPECT_FALSE (s->isListeningEverywhere());
}
