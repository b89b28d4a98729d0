/*
 * Lets the user pick a run of neighbouring cells, either the 24 or 32 steps of the selected track
 * or a percentage scale. mouseDown decides which part was hit, mouseDrag turns positions into new
 * ends, and the setters clamp, store, repaint and tell the listeners within an action that mouseUp
 * closes. The second class puts a percentage bar between two buttons that widen or narrow the run
 * by a cell at both ends.
 */
#include "ui/kit/BWRangeBar.h"

#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWUiColours.h"

#include <cmath>

BWRangeBar::BWRangeBar (BWManager& m, bool percent)
    : manager (m), percentMode (percent), minimumSpan (percent ? 2 : 0), end (percent ? 100 : 31)
{
    if (! percentMode)
        end = (uint8_t) getLastCell();
    firstStepAnchor.setComponentID ("First Step");
    lastStepAnchor.setComponentID ("Last Step");
    addChildComponent (firstStepAnchor);
    addChildComponent (lastStepAnchor);
}

int BWRangeBar::getCellCount() const
{
    if (percentMode)
        return 100;
    const int selected = manager.getSelectedTrack();
    // The selection counts tracks from 1 and getTrack from 0: 3 becomes 2, while 0 or 9 falls back
    // to the first track.
    const auto* t = manager.getTrack (selected >= 1 && selected <= 8 ? selected - 1 : 0);
    return t != nullptr && t->isTripletMode() ? 24 : 32;
}

void BWRangeBar::addListener (Listener* l)
{
    if (l != nullptr)
        listeners.addIfNotAlreadyThere (l);
}

template <typename Call>
void BWRangeBar::tellListeners (Call&& call)
{
    // The round runs over a copy, since a listener may add or remove listeners while it is called;
    // one that was removed earlier in the round is skipped.
    const auto current = listeners;
    for (auto* l : current)
        if (listeners.contains (l))
            call (*l);
}

void BWRangeBar::setEndpoint (bool first, uint8_t cell, bool notify)
{
    // Just the upper bound is enforced here. Keeping start and end in order, and minimumSpan
    // apart, is up to the caller, as mouseDrag does.
    const auto c = (uint8_t) juce::jmin ((int) cell, getLastCell());
    auto& stored = first ? start : end;
    if (c == stored)
        return;
    stored = c;
    layoutAnchors();
    repaint();
    if (! notify)
        return;
    manager.getActionManager().startAction();
    tellListeners ([first, c] (Listener& l) { first ? l.rangeStartChanged (c) : l.rangeEndChanged (c); });
}

void BWRangeBar::setStart (uint8_t cell, bool notify) { setEndpoint (true, cell, notify); }
void BWRangeBar::setEnd (uint8_t cell, bool notify) { setEndpoint (false, cell, notify); }

void BWRangeBar::setRange (uint8_t newStart, uint8_t newEnd, bool notify)
{
    int s = newStart, e = newEnd;
    if (percentMode)
    {
        // 40 and 40 become 39 and 40, 0 and 0 become 0 and 1, and 120 and 120 are first capped to
        // 99, then give 98 and 99.
        s = juce::jmin (s, 99);
        e = juce::jmin (e, 99);
        // Keep the two one cell apart without leaving 0..99 (a start of 0 would wrap).
        if (s == e)
        {
            if (s > 0)
                --s;
            else
                e = 1;
        }
    }
    else
    {
        s = juce::jmin (s, getLastCell());
        e = juce::jmin (e, getLastCell());
    }
    if (s == start && e == end)
        return;
    start = (uint8_t) s;
    end = (uint8_t) e;
    layoutAnchors();
    repaint();
    if (! notify)
        return;
    manager.getActionManager().startAction();
    tellListeners ([s, e] (Listener& l) { l.rangeMoved ((uint8_t) s, (uint8_t) e); });
}

int BWRangeBar::cellAt (float x) const { return (int) std::floor (x / cellWidth); }

BWRangeBar::DragKind BWRangeBar::hitTestCell (float x) const
{
    const float w = (float) getWidth();
    if (x < 0.0f || x >= w)
        return DragKind::offBar;
    const int c = cellAt (x);
    // The grip is a 32nd of the bar wide. With 24 cells on 240 pixels a cell is 10 wide and its
    // first 7.5 are the grip. The start is tested first, so it wins where both grips overlap in a
    // run of one cell.
    if (c == start && x < (float) c * cellWidth + w / 32.0f)
        return DragKind::startHandle;
    if (c == end && x > (float) (c + 1) * cellWidth - w / 32.0f)
        return DragKind::endHandle;
    if (c < start || c > end)
        return DragKind::outsideRun;
    return DragKind::insideRun;
}

void BWRangeBar::mouseMove (const juce::MouseEvent& e)
{
    switch (hitTestCell (e.position.x))
    {
        case DragKind::startHandle: setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor); break;
        case DragKind::endHandle: setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        case DragKind::insideRun: setMouseCursor (juce::MouseCursor::DraggingHandCursor); break;
        case DragKind::outsideRun:
        case DragKind::offBar: setMouseCursor (juce::MouseCursor::NormalCursor); break;
    }
}

void BWRangeBar::mouseExit (const juce::MouseEvent&) { setMouseCursor (juce::MouseCursor::NormalCursor); }

void BWRangeBar::mouseDown (const juce::MouseEvent& e)
{
    dragKind = hitTestCell (e.position.x);
    if (dragKind == DragKind::offBar)
        return;
    const int cell = juce::jlimit (0, getLastCell(), cellAt (e.position.x));
    dragAnchor = (uint8_t) cell;
    // A press beside the run pulls the nearer end to it and goes on as a drag of that end: with a
    // run of 8 to 15, a press on 3 moves the start and one on 20 the end.
    if (dragKind == DragKind::outsideRun)
    {
        if (cell < start)
        {
            setStart ((uint8_t) cell);
            dragKind = DragKind::startHandle;
        }
        else
        {
            setEnd ((uint8_t) cell);
            dragKind = DragKind::endHandle;
        }
    }
}

void BWRangeBar::mouseDrag (const juce::MouseEvent& e)
{
    if (dragKind == DragKind::offBar || e.position.x < 0.0f || e.position.x > (float) getWidth())
        return;
    const int cell = juce::jlimit (0, getLastCell(), cellAt (e.position.x));
    if (dragKind == DragKind::startHandle)
    {
        // In percent mode with end at 50 the start stops at 48; with minimumSpan 0 it may reach
        // the end but not pass it.
        if (cell != start && end - cell >= minimumSpan)
            setStart ((uint8_t) cell);
    }
    else if (dragKind == DragKind::endHandle)
    {
        if (cell != end && cell - start >= minimumSpan)
            setEnd ((uint8_t) cell);
    }
    else if (dragKind == DragKind::insideRun && cell != dragAnchor)
    {
        const int d = cell - dragAnchor;
        const int length = end - start;
        const int last = getLastCell();
        int s = start + d, en = end + d;
        // The run keeps its length at the borders. With 31 as the last cell, 20 to 27 moved by 6
        // gives 26 to 33 and is put back to 24 to 31.
        if (s < 0)
        {
            s = 0;
            en = length;
        }
        else if (en > last)
        {
            s = last - length;
            en = last;
        }
        setRange ((uint8_t) s, (uint8_t) en, true);
        // The anchor follows even when a border held the run, so the run moves back as soon as the
        // drag turns round.
        dragAnchor = (uint8_t) cell;
    }
}

void BWRangeBar::mouseUp (const juce::MouseEvent&)
{
    manager.getActionManager().endAction();
    dragKind = DragKind::offBar;
}

void BWRangeBar::mouseDoubleClick (const juce::MouseEvent&)
{
    setRange (0, (uint8_t) getLastCell(), true);
    setAlpha (0.9f);
    juce::Desktop::getInstance().getAnimator().fadeIn (this, 100);
}

void BWRangeBar::layoutAnchors()
{
    const int n = getCellCount();
    const float w = (float) getWidth(), h = (float) getHeight();
    const int y = (int) (h * 35.0f / 100.0f), ah = (int) (h * 30.0f / 100.0f);
    const int cw = juce::roundToInt (cellWidth);
    firstStepAnchor.setBounds (juce::roundToInt ((float) start / (float) n * w), y, cw, ah);
    // end is part of the run, so its right edge lies end + 1 cells in. With 32 cells on 320
    // pixels, a run of 4 to 7 goes from 40 to 80 and the last anchor starts at 70.
    const int xe = juce::roundToInt ((float) (end + 1) / (float) n * w);
    lastStepAnchor.setBounds (xe - cw, y, cw, ah);
}

void BWRangeBar::resized()
{
    // The lower limit keeps cellAt from dividing by zero while the bar has no width.
    cellWidth = juce::jmax (0.001f, (float) getWidth() / (float) getCellCount());
    layoutAnchors();
}

void BWRangeBar::paint (juce::Graphics& g)
{
    const int n = getCellCount();
    const float w = (float) getWidth(), h = (float) getHeight();
    const float xs = (float) juce::roundToInt ((float) start / (float) n * w);
    const float xe = (float) juce::roundToInt ((float) (end + 1) / (float) n * w);
    if (percentMode)
    {
        g.setColour (uiColour::rangeTrough);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, h * 0.15f);
        g.setColour (uiColour::rangeSpan);
        g.fillRoundedRectangle (xs, 0.0f, xe - xs, h, h * 0.15f);
        return;
    }
    const float y = 0.35f * h, sh = 0.3f * h;
    g.setColour (uiColour::rangeLine);
    g.fillRect (0.0f, y, w, sh);
    g.setColour (uiColour::rangeLineSpan);
    g.fillRect (xs, y, xe - xs, sh);
    g.setColour (uiColour::rangeLineStart);
    g.fillRect (xs, y, cellWidth, sh);
    g.fillRect (xe - cellWidth, y, cellWidth, sh);
}

//==============================================================================
BWZoomRangeBar::BWZoomRangeBar (BWManager& manager)
{
    rangeBar = std::make_unique<BWRangeBar> (manager, true);
    auto make = [this] (const juce::String& text) {
        auto b = std::make_unique<BWTextButton> (uiColour::transparent);
        b->setButtonText (text);
        b->drawShape = true;
        b->cornerSizePercent = 15.0f;
        b->offColour = uiColour::rangeButton;
        b->backgroundColour = uiColour::transparent;
        b->downColour = uiColour::transparent;
        // The font's "-" and "+" are a few pixels at this height: the bar draws the two
        // signs itself, over the buttons (paintOverChildren).
        b->textColour = uiColour::transparent;
        b->fontHeightPercent = 100.0f;
        addAndMakeVisible (*b);
        return b;
    };
    minusButton = make ("-");
    plusButton = make ("+");
    minusButton->onClick = [this] { zoomOut(); };
    plusButton->onClick = [this] { zoomIn(); };
    addAndMakeVisible (*rangeBar);
}

BWZoomRangeBar::~BWZoomRangeBar() = default;

void BWZoomRangeBar::zoomIn()
{
    const int s = rangeBar->getStart(), e = rangeBar->getEnd();
    // A click is a whole gesture: no mouse-up on the bar will close the action it opens.
    auto& undo = rangeBar->manager.getActionManager();
    const bool open = undo.isActionOpen();
    // 40 to 60 becomes 39 to 61. From 0 to 99 the request is 0 to 100, which setRange caps, so
    // nothing changes. The limit of 255 keeps the cast from wrapping.
    rangeBar->setRange ((uint8_t) juce::jmax (s - 1, 0), (uint8_t) juce::jmin (e + 1, 255), true);
    if (! open)
        undo.endAction();
}

void BWZoomRangeBar::zoomOut()
{
    const int s = rangeBar->getStart(), e = rangeBar->getEnd();
    auto& undo = rangeBar->manager.getActionManager();
    const bool open = undo.isActionOpen();
    // 40 to 60 becomes 41 to 59. min and max stop a narrow run from turning round: 40 to 42 would
    // meet at 41, which setRange spreads to 40 and 41, and there it stays.
    rangeBar->setRange ((uint8_t) juce::jmin (e - 1, s + 1), (uint8_t) juce::jmax (s + 1, e - 1), true);
    if (! open)
        undo.endAction();
}

void BWZoomRangeBar::paint (juce::Graphics& g)
{
    g.setColour (uiColour::rangeTrough);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), getHeight() * 0.2f);
}

void BWZoomRangeBar::paintOverChildren (juce::Graphics& g)
{
    g.setColour (uiColour::text);
    for (auto* b : { minusButton.get(), plusButton.get() })
    {
        const auto r = b->getBounds().toFloat();
        if (r.isEmpty())
            continue;
        const float arm = juce::jmin (r.getWidth(), r.getHeight()) * 0.7f;
        // The stroke is at least 2 pixels thick so that the signs stay visible on small buttons.
        const float thick = juce::jmax (2.0f, arm * 0.22f);
        const auto c = r.getCentre();
        g.fillRoundedRectangle (juce::Rectangle<float> (arm, thick).withCentre (c), thick / 2.0f);
        if (b == plusButton.get())
            g.fillRoundedRectangle (juce::Rectangle<float> (thick, arm).withCentre (c), thick / 2.0f);
    }
}

void BWZoomRangeBar::resized()
{
    const int w = getWidth(), h = getHeight();
    const int c = (w < 3 || h < 3) ? 0 : w - 2;
    const int ih = (w < 3 || h < 3) ? 0 : h - 2;
    // At 302 wide, c is 300 and each button 9: minus covers 1 to 9, the bar 11 to 290 and plus 292
    // to 300, with one free pixel between neighbours.
    const int bm = juce::jmin (c, (int) (w * 3.233f / 100.0f));
    const int bp = juce::jmin (c - bm, (int) (w * 3.233f / 100.0f));
    minusButton->setBounds (1, 1, bm, ih);
    plusButton->setBounds (c - bp + 1, 1, bp, ih);
    rangeBar->setBounds (bm + 2, 1, juce::jmax (0, c - bm - bp - 2), ih);
}
