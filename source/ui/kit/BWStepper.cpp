/*
 * Holds one integer that the user changes by dragging or by typing after a double-click. A press
 * records the starting value, each movement derives a new value from that start, and a release or
 * endDrag closes the gesture. Typed text is parsed and clamped on Return or on a press elsewhere,
 * while Escape or loss of focus discards it. User changes reach the owner through onValueChange,
 * and typed ones are wrapped in an action of the manager's action manager. The dragging flag and
 * the editor's state together decide when the stepper listens to the whole desktop.
 */
#include "ui/kit/BWStepper.h"

#include "manager/BWManager.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWUiColours.h"

#include <cmath>

// The value starts at the lower end of the range. Without typing, typingEditor stays null, which
// the other methods must allow for, and no global listener is ever registered.
BWStepper::BWStepper (BWManager& m, const juce::Range<int>& r, bool typingEnabled, int maxTypedLength,
                      const juce::String& allowedCharacters)
    : manager (m), range (r), value (r.getStart())
{
    if (! typingEnabled)
        return;
    typingEditor = std::make_unique<juce::TextEditor>();
    typingEditor->setJustification (juce::Justification::centred);
    typingEditor->setInputRestrictions (maxTypedLength, allowedCharacters);
    typingEditor->setColour (juce::TextEditor::backgroundColourId, uiColour::transparent);
    typingEditor->setColour (juce::TextEditor::outlineColourId, uiColour::transparent);
    typingEditor->setColour (juce::TextEditor::focusedOutlineColourId, uiColour::transparent);
    typingEditor->onReturnKey = [this] { commitTypedValue(); };
    typingEditor->onEscapeKey = [this] { hideEditor(); };
    typingEditor->onFocusLost = [this] { hideEditor(); };
    addChildComponent (*typingEditor);
}

void BWStepper::listenEverywhereWhileNeeded()
{
    // While typing, presses anywhere else commit the typed value; while dragging,
    // the release ends the drag wherever it arrives. Only then: the desktop polls
    // the pointer for as long as any global listener is registered.
    const bool wanted = typingEditor != nullptr && (dragging || isTyping());
    // Acting only on a change keeps registration and removal paired, and globalListener tells the
    // destructor whether one is still due.
    if (wanted == globalListener)
        return;
    if (wanted)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    globalListener = wanted;
}

// A stepper can be destroyed in the middle of a drag; the action is closed here because no release
// will arrive to do it.
BWStepper::~BWStepper()
{
    if (dragging)
        manager.getActionManager().endAction();
    if (globalListener)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    typingEditor.reset();
    onValueChange = nullptr;
    valueToText = nullptr;
    textToValue = nullptr;
}

juce::String BWStepper::textOf (int v) const { return valueToText ? valueToText (v) : juce::String (v); }

// Reads an optional sign and the digits after it, ignoring the rest: " -12 ms" gives -12, and "ms"
// or empty text gives 0. Only the first nine digits are used, so the result, at most 999999999,
// fits an int.
int BWStepper::leadingInteger (const juce::String& text)
{
    auto t = text.trimStart();
    bool negative = false;
    if (t.startsWithChar ('-') || t.startsWithChar ('+'))
    {
        negative = t[0] == '-';
        t = t.substring (1);
    }
    const auto digits = t.initialSectionContainingOnly ("0123456789");
    if (digits.isEmpty())
        return 0;
    const auto n = digits.substring (0, 9).getIntValue();
    return negative ? -n : n;
}

// Stores the value as given, without clamping, so the caller must keep it inside the range.
// Passing false for notify updates the display without calling back.
void BWStepper::setValue (int v, bool notify)
{
    value = v;
    repaint();
    if (notify && onValueChange)
        onValueChange (v);
}

// Both ends of the range count as valid values. Narrowing to 0..16 with a value of 40 moves it to
// 16 and notifies the owner, as the value changed without the user; a value that still fits causes
// no callback.
void BWStepper::setRange (juce::Range<int> r)
{
    range = r;
    const int clamped = juce::jlimit (range.getStart(), range.getEnd(), value);
    if (clamped != value)
    {
        value = clamped;
        repaint();
        if (onValueChange)
            onValueChange (value);
    }
}

void BWStepper::hideEditor()
{
    if (typingEditor != nullptr)
        typingEditor->setVisible (false);
    listenEverywhereWhileNeeded();
    repaint();
}

// The callback runs between startAction and endAction, so what it changes belongs to that action.
// An unchanged value opens none. With a range of 1..8 and no textToValue, "99" becomes 8 and empty
// text becomes 1.
void BWStepper::commitTypedValue()
{
    if (typingEditor == nullptr)
        return;
    const auto text = typingEditor->getText();
    const int parsed = textToValue ? textToValue (text) : leadingInteger (text);
    const int clamped = juce::jlimit (range.getStart(), range.getEnd(), parsed);
    if (clamped != value)
    {
        manager.getActionManager().startAction();
        value = clamped;
        repaint();
        if (onValueChange)
            onValueChange (value);
        manager.getActionManager().endAction();
    }
    hideEditor();
}

// The global listener also delivers events of other components, whose positions are relative to
// those components. This check keeps them from being taken for the stepper's own.
bool BWStepper::ownEvent (const juce::MouseEvent& e, bool mustShow) const
{
    return e.eventComponent == this && isEnabled() && isVisible() && (! mustShow || isShowing());
}

void BWStepper::mouseDown (const juce::MouseEvent& e)
{
    if (ownEvent (e, false) && getLocalBounds().contains (e.getPosition()))
    {
        dragStartValue = value;
        dragging = true;
        dragOffset = 0.0f;
        listenEverywhereWhileNeeded();
        return;
    }
    // A press inside the typing field only moves its caret.
    if (typingEditor != nullptr && e.eventComponent != nullptr
        && (e.eventComponent == typingEditor.get() || typingEditor->isParentOf (e.eventComponent)))
        return;
    if (isTyping())
        commitTypedValue();
}

// The value is computed from dragStartValue rather than step by step, so rounding does not add up
// and an event delivered twice, directly and through the global listener, gives the same result.
// At 50 wide dragScale is 100: with a span of 100, 30 pixels change the value by 30. With a span
// of 7, 20 pixels give an offset of 1.4 and a change of 1.
void BWStepper::mouseDrag (const juce::MouseEvent& e)
{
    if (! ownEvent (e, true) || ! dragging || isTyping())
        return;
    const int delta = dragHorizontally ? juce::roundToInt (e.position.x - e.mouseDownPosition.x)
                                       : juce::roundToInt (e.mouseDownPosition.y - e.position.y);
    const int span = range.getEnd() - range.getStart();
    dragOffset = (float) (span * delta) / dragScale;
    const int next = juce::jlimit (range.getStart(), range.getEnd(), dragStartValue + juce::roundToInt (dragOffset));
    if (next != value)
    {
        // A drag is one undo step, opened at its first change and closed when it ends;
        // a stepper whose every value is a step of its own leaves it to the operation.
        if (! undoStepPerValue)
            manager.getActionManager().startAction();
        value = next;
        if (onValueChange)
            onValueChange (value);
        repaint();
    }
    else if (span < 20)
    {
        // For short ranges paint slides the numbers with the fractional offset, so movement
        // between two values must be redrawn too.
        repaint();
    }
}

void BWStepper::mouseUp (const juce::MouseEvent& e)
{
    // A drag ends with the button's release wherever it arrives (this listens to every
    // component): over a popup or overlay that took the mouse, or after the stepper was
    // disabled or hidden under the pointer.
    if (dragging && ! ownEvent (e, true))
    {
        endDrag();
        return;
    }
    if (! ownEvent (e, true) || isTyping())
        return;
    dragging = false;
    manager.getActionManager().endAction();
    listenEverywhereWhileNeeded();
    repaint();
}

// The editor is shown first because the listener check asks whether typing is under way and only a
// showing component can take keyboard focus. Selecting all lets the first key replace the old
// value.
void BWStepper::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! ownEvent (e, true) || typingEditor == nullptr || isTyping() || ! getLocalBounds().contains (e.getPosition()))
        return;
    typingEditor->setVisible (true);
    listenEverywhereWhileNeeded();
    typingEditor->setText (textOf (value), true);
    typingEditor->selectAll();
    typingEditor->grabKeyboardFocus();
}

void BWStepper::resized()
{
    const int h = getHeight();
    if (typingEditor != nullptr)
    {
        const int m = h * 5 / 100;
        typingEditor->setBounds (0, m, getWidth(), juce::jmax (0, h - 2 * m));
        typingEditor->applyFontToAllText (BWFonts::getBoldFont ((float) h * 43.0f / 100.0f, 0.1f));
    }
    // Dragging twice the width covers the whole range. The minimum of 1 prevents a division by
    // zero in mouseDrag while the width is 0.
    dragScale = juce::jmax (1.0f, (float) getWidth() * 200.0f / 100.0f);
}

void BWStepper::paint (juce::Graphics& g)
{
    const float h = (float) getHeight();
    const bool enabled = isEnabled();
    if (drawBackground)
    {
        g.setColour (enabled ? backgroundColour : backgroundColour.withAlpha ((juce::uint8) 0x80));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), h * cornerSizePercent / 100.0f);
    }
    if (isTyping())
        return;

    const int span = range.getEnd() - range.getStart();
    // Cross-fades the two numbers around the drag position. With range 1..8, start 3 and offset
    // 1.4, v is 4.4: at 50 wide, 4 is drawn 5 pixels left with alpha 0.6 and 5 is drawn 7 pixels
    // right with 0.4 * 0.3 = 0.12, as only the current value gets full weight.
    if (dragging && span < 20)
    {
        g.setFont (BWFonts::getBoldFont (h * 1.05f * fontHeightPercent / 100.0f, 0.1f));
        const float v = juce::jlimit ((float) range.getStart(), (float) range.getEnd(), dragStartValue + dragOffset);
        const int lower = (int) v;
        const int upper = (int) std::ceil (v);
        const float frac = v - (float) lower;
        const float w = (float) getWidth();
        auto draw = [&] (int n, float shift, float alphaBase) {
            const float weight = n == value ? 1.0f : 0.3f;
            const float a = alphaBase * weight;
            g.setColour (textColour.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (a * 255.0f))));
            g.drawFittedText (textOf (n), getLocalBounds().translated (juce::roundToInt (shift), 0),
                              juce::Justification::centred, 1);
        };
        draw (lower, -frac * w * 24.0f / 100.0f, 1.0f - std::abs (frac));
        if (upper != lower)
            draw (upper, (1.0f - frac) * w * 24.0f / 100.0f, std::abs (frac));
        return;
    }
    g.setFont (BWFonts::getBoldFont (h * fontHeightPercent / 100.0f, 0.1f));
    g.setColour (enabled ? textColour : disabledTextColour);
    g.drawFittedText (textOf (value), getLocalBounds(), juce::Justification::centred, 1);
}

// Clears dragging before the listener check, which would otherwise keep the global listener
// registered.
void BWStepper::endDrag()
{
    dragging = false;
    manager.getActionManager().endAction();
    listenEverywhereWhileNeeded();
    repaint();
}

// Once disabled, the stepper no longer accepts its own release, so the drag and its action are
// closed at once.
void BWStepper::enablementChanged()
{
    if (dragging && ! isEnabled())
        endDrag();
}

void BWStepper::visibilityChanged()
{
    if (dragging && ! isVisible())
        endDrag();
}
