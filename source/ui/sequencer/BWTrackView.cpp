/*
 * Turns mouse gestures on one track's step row into calls on the track's setters, and turns the
 * track's notifications back into cell state and repaints. A press picks one of three modes: lock
 * painting, on/off painting or value editing. Flags set there tell the drag handler what to do
 * until the release clears them. While the custom-steps tool is on, presses and drags edit nothing
 * and the release applies the beat division. Layout follows the pattern's joins, so hit testing,
 * which looks at visible cells only, finds the first step of a joined group.
 */
#include "ui/sequencer/BWTrackView.h"

#include "manager/BWManager.h"
#include "ui/kit/BWEditorViewState.h"
#include "ui/kit/BWUiColours.h"

#include <algorithm>
#include <cmath>

BWTrackView::BWTrackView (BWManager& m, BWTrack& t) : manager (m), playhead (m.transport()), track (t)
{
    // An opaque component must cover its whole area, which paint() does by filling it with the
    // background.
    setOpaque (true);
    const bool loaded = track.sample.isLoaded();
    for (uint8_t i = 0; i < 32; ++i)
    {
        steps[i] = std::make_unique<BWTrackStepView> (track, i);
        steps[i]->sampleLoaded = loaded;
        addAndMakeVisible (*steps[i]);
    }
    if (track.isTripletMode())
        for (int i = 24; i < 32; ++i)
            steps[(size_t) i]->setVisible (false);
    // Registered only after the cells exist, because the callbacks index into them.
    track.addListener (this);
    track.sample.addListener (this);
    lockEditMode = track.isLockStepsModeActive();
    updateRangeFlags();
    repaint();
}

BWTrackView::~BWTrackView()
{
    // Both registrations are undone here so that neither the track nor its sample calls a view
    // that is gone.
    track.removeListener (this);
    track.sample.removeListener (this);
}

// Both ends are legal values: nudge() and valueDrag() compare with <= against getEnd(). Flam is
// tested first because the flam view overrides whatever lane is set.
juce::Range<int> BWTrackView::laneRange (BWSequencerMode l, bool flam)
{
    if (flam)
        return { 0, maxFlam };
    switch (l)
    {
        case BWSequencerMode_Density: return { 0, maxDensity };
        case BWSequencerMode_Pitch:
        case BWSequencerMode_Volume: return { 0, 127 };
        case BWSequencerMode_Pan: return { -50, 50 };
        case BWSequencerMode_Steps:
        default: return { 0, 32 };
    }
}

void BWTrackView::paint (juce::Graphics& g) { g.fillAll (uiColour::background); }

void BWTrackView::paintOverChildren (juce::Graphics& g)
{
    if (dropHighlight)
    {
        g.setColour (uiColour::rowShadow);
        g.fillRect (getLocalBounds().toFloat().reduced (getWidth() * 0.4f / 100.0f));
    }
    if (hoveredColumn >= 0)
    {
        // Hovered column 2 covers steps 8 to 11, or 6 to 8 in triplet mode. Steps hidden inside a
        // join keep the bounds of the even layout, so the frame still ends at the right edge of
        // the beat.
        const int n = stepsPerBeat();
        const int first = n * hoveredColumn, last = first + n - 1;
        if (last < 32)
        {
            const auto& a = *steps[(size_t) first];
            const auto& b = *steps[(size_t) last];
            const juce::Rectangle<float> box ((float) a.getX(), (float) steps[0]->getY(),
                                              (float) (b.getRight() - a.getX()), (float) steps[0]->getHeight());
            g.setColour (uiColour::beatFrame);
            g.drawRect (box, getHeight() * 3.0f / 100.0f);
        }
    }
}

// Works in two passes: all cells of the mode are first laid out evenly, then the first cell of
// each joined group is stretched over the others. The second pass needs the right edges that the
// first one sets.
void BWTrackView::resized()
{
    const bool triplet = track.isTripletMode();
    const int last = triplet ? 23 : 31;
    const int perBeat = triplet ? 3 : 4;

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    for (int i = 0; i <= last; ++i)
    {
        // The gap before a cell is 2 pixels at the start of a beat and 1 pixel elsewhere, with
        // none before the first.
        const float left = i == 0 ? 0.0f : (i % perBeat == 0 ? 2.0f : 1.0f);
        box.items.add (juce::FlexItem (*steps[(size_t) i]).withFlex (1.0f).withMargin ({ 0.0f, 0.0f, 0.0f, left }));
    }
    box.performLayout (getLocalBounds());

    // The groups as one copy: a host's thread may regroup the steps meanwhile.
    const auto pattern = track.getPattern();
    for (int j = 0; j <= last;)
    {
        // The clamp keeps the group inside the row and never before its own start, so the loop
        // always advances. With j = 4 and joinEnd = 6, cell 4 is widened to the right edge of cell
        // 6, cells 5 and 6 are hidden and the loop goes on at 7. In triplet mode a joinEnd of 25
        // is cut to 23.
        const int g = juce::jlimit (j, last, (int) pattern[(size_t) j].joinEnd);
        auto& cell = *steps[(size_t) j];
        if (g != j)
            cell.setBounds (cell.getX(), cell.getY(), steps[(size_t) g]->getRight() - cell.getX(), cell.getHeight());
        // Brings back a cell that an earlier, since removed, join had hidden.
        cell.setVisible (true);
        for (int k = j + 1; k <= g; ++k)
            steps[(size_t) k]->setVisible (false);
        j = g + 1;
    }
}

// Hidden cells are skipped, so a point anywhere on a widened cell gives the group's first step.
// The ID prefix restricts the search to step cells.
BWTrackStepView* BWTrackView::getStepAt (juce::Point<int> p) const
{
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* c = getChildComponent (i);
        if (c->isVisible() && c->getComponentID().startsWith ("sw") && c->getBounds().contains (p))
            return dynamic_cast<BWTrackStepView*> (c);
    }
    return nullptr;
}

int BWTrackView::valueOf (const BWTrackBase::Step& s) const
{
    if (flamView)
        return s.flam;
    switch (lane)
    {
        case BWSequencerMode_Density: return s.density;
        case BWSequencerMode_Pitch: return s.pitch;
        case BWSequencerMode_Volume: return s.volume;
        case BWSequencerMode_Pan: return s.pan;
        case BWSequencerMode_Steps:
        default: return s.active;
    }
}

// In the plain steps lane nothing is written, as on/off edits go through setStepActive() in the
// mouse handlers.
void BWTrackView::writeValue (uint8_t step, int v)
{
    // The setters skip a locked track and a locked step.
    if (flamView)
        track.setStepFlam (step, (uint8_t) v);
    else if (lane == BWSequencerMode_Density)
        track.setStepDensity (step, (uint8_t) v);
    else if (lane == BWSequencerMode_Pitch)
        track.setStepPitch (step, (uint8_t) v);
    else if (lane == BWSequencerMode_Volume)
        track.setStepVolume (step, (uint8_t) v);
    else if (lane == BWSequencerMode_Pan)
        track.setStepPan (step, (int8_t) v);
}

// One press moves the value by one, up or down, and is dropped at the ends of the range: pitch 127
// stays 127 on an upward press. A double click inside the value area then overrides the nudge with
// the lane's default.
void BWTrackView::nudge (BWTrackStepView& cell, bool up, bool doubleClick, juce::Point<float> position)
{
    const auto s = cell.index;
    const auto range = laneRange (lane, flamView);
    const int now = valueOf (track.getStep (s));
    const int next = now + (up ? 1 : -1);
    if (next >= range.getStart() && next <= range.getEnd() && ! track.isTrackLocked())
        writeValue (s, next);

    // Set even when nothing was written, so that a drag can follow the press. The value is read
    // back from the track, because the setter may have refused it.
    valueEditActive = true;
    editedStep = s;
    editStartValue = valueOf (track.getStep (s));

    if (! doubleClick || track.isTrackLocked())
        return;
    juce::Rectangle<float> area;
    if (lane == BWSequencerMode_Pitch && ! flamView)
    {
        // In the pitch lane the sensitive zone is the middle quarter of the cell: for a height of
        // 40 it runs from 15 to 25.
        const float h = (float) cell.getHeight();
        area = { 0.0f, (h - 0.25f * h) / 2.0f, (float) cell.getWidth(), 0.25f * h };
    }
    else
    {
        area = cell.valueArea;
    }
    // The position is in row coordinates while the area is relative to the cell, hence the
    // subtraction.
    if (! area.contains (position - cell.getPosition().toFloat()))
        return;

    // Zero serves flam, density and pan; pitch goes back to 60 and volume to 100.
    int reset = 0;
    if (! flamView && lane == BWSequencerMode_Pitch)
        reset = 60;
    else if (! flamView && lane == BWSequencerMode_Volume)
        reset = 100;
    // The pitch reset is written even at 60; the others only when they change.
    if (reset == 60 || valueOf (track.getStep (s)) != reset)
        writeValue (s, reset);
    // Read again so that a drag following the double click starts from the reset value.
    editStartValue = valueOf (track.getStep (s));
}

void BWTrackView::mouseDown (const juce::MouseEvent& e)
{
    auto* cell = getStepAt (e.getPosition());
    if (cell == nullptr)
        return;
    // Opened before any edit, so that all changes up to the endAction() in mouseUp() fall into it.
    manager.getActionManager().startAction();
    if (BWEditorViewState::of (manager).customStepsActive)
        return;

    const uint8_t s = cell->index;
    // Comes before the lock test below, otherwise a locked step could not be unlocked. The new
    // lock state becomes the value that the drag paints onto other steps.
    if (lockEditMode)
    {
        const bool locked = track.getStep (s).lock == 0;
        track.setStepLock (s, locked);
        toggleDragActive = true;
        lockDrag = true;
        dragValue = locked ? 1 : 0;
        paintedLocks.push_back (s);
        return;
    }
    // Leaves both drag flags unset, so a drag that begins on a locked step edits nothing.
    if (track.getStep (s).lock != 0)
        return;

    // The upper half of the cell raises the value, the lower half lowers it.
    const bool up = e.position.y < (float) cell->getY() + (float) cell->getHeight() / 2.0f;
    const bool doubleClick = e.getNumberOfClicks() >= 2;
    if (flamView || lane != BWSequencerMode_Steps)
    {
        nudge (*cell, up, doubleClick, e.position);
        return;
    }
    if (! track.isTrackLocked())
        track.setStepActive (s, track.getStep (s).active == 0);
    toggleDragActive = true;
    lockDrag = false;
    // Read back after the toggle: on a locked track this is the unchanged state.
    dragValue = track.getStep (s).active;
    paintedActive.push_back (s);
}

// Gives the step under the pointer the state chosen by the press instead of toggling it, so a
// sweep leaves all steps alike. The list makes each step count once per drag, even if the pointer
// returns to it.
void BWTrackView::paintDragStep (BWTrackStepView& cell)
{
    const uint8_t s = cell.index;
    auto& list = lockDrag ? paintedLocks : paintedActive;
    if (std::find (list.begin(), list.end(), s) != list.end())
        return;
    if (lockDrag)
    {
        if (track.getStep (s).lock != dragValue)
            track.setStepLock (s, dragValue != 0);
        list.push_back (s);
        return;
    }
    if (track.getStep (s).lock != 0)
        return;
    if (track.getStep (s).active != dragValue && ! track.isTrackLocked())
        track.setStepActive (s, dragValue != 0);
    list.push_back (s);
}

void BWTrackView::valueDrag (const juce::MouseEvent& e)
{
    // Pitch drags stay with the pressed step and are relative to its starting value. With
    // pitchDragPixels at 80, 40 pixels down lower it by ceil(63.5) = 64, so 100 becomes 36; upward
    // movement gives a negative distance and raises it.
    if (lane == BWSequencerMode_Pitch && ! flamView)
    {
        const int dy = e.getDistanceFromDragStartY();
        const int pitch = juce::jlimit (0, 127, editStartValue - (int) std::ceil (dy / pitchDragPixels * 127.0f));
        if (! track.isTrackLocked())
            track.setStepPitch (editedStep, (uint8_t) pitch);
        return;
    }
    const auto& edited = *steps[editedStep];
    // The other lanes edit the cell under the pointer's x, so a sweep draws a curve across steps.
    // Taking y from the row itself keeps the drag alive when the pointer leaves the row above or
    // below.
    auto* cell = getStepAt ({ e.getPosition().x, edited.getBounds().getCentreY() });
    if (cell == nullptr)
        return;
    const float top = (float) cell->getY(), bottom = (float) cell->getBottom();
    const float y = juce::jlimit (top, bottom, e.position.y);
    const auto range = laneRange (lane, flamView);
    const float lo = (float) range.getStart(), hi = (float) range.getEnd();
    // Maps the cell's bottom to the lowest value and its top to the highest. In the pan lane, a
    // pointer a quarter of the way down gives 100 * 0.75 - 50 = 25.
    const int v = (int) ((hi - lo) * (y - bottom) / (top - bottom) + lo);
    if (v != valueOf (track.getStep (cell->index)) && range.getStart() <= v && v <= range.getEnd() && ! track.isTrackLocked())
        writeValue (cell->index, v);
}

void BWTrackView::mouseDrag (const juce::MouseEvent& e)
{
    if (BWEditorViewState::of (manager).customStepsActive)
        return;
    if (toggleDragActive)
    {
        if (auto* cell = getStepAt (e.getPosition()))
            paintDragStep (*cell);
        return;
    }
    if (valueEditActive)
        valueDrag (e);
}

void BWTrackView::mouseUp (const juce::MouseEvent& e)
{
    // Applied before endAction() so that it belongs to the action opened by the press. Step 13
    // lies in beat 3, or in beat 4 in triplet mode.
    if (BWEditorViewState::of (manager).customStepsActive)
        if (auto* cell = getStepAt (e.getPosition()))
            track.applyBeatDivision ((uint8_t) (cell->index / stepsPerBeat()), true);
    manager.getActionManager().endAction();
    toggleDragActive = false;
    paintedActive.clear();
    paintedLocks.clear();
    valueEditActive = false;
}

void BWTrackView::mouseMove (const juce::MouseEvent& e)
{
    if (! BWEditorViewState::of (manager).customStepsActive)
        return;
    if (auto* cell = getStepAt (e.getPosition()))
    {
        const int column = cell->index / stepsPerBeat();
        // Repaints only when the pointer enters another beat, not on each movement.
        if (column != hoveredColumn)
        {
            hoveredColumn = column;
            repaint();
        }
    }
    else
    {
        hoveredColumn = -1;
    }
}

void BWTrackView::mouseExit (const juce::MouseEvent&)
{
    hoveredColumn = -1;
    repaint();
}

juce::Image BWTrackView::createDragImage (bool swap) const
{
    // The image is as wide as the parent, while the text is centred within the width of this row.
    // The lower bound of 1 avoids an image of no size.
    const int w = getParentComponent() != nullptr ? getParentComponent()->getWidth() : getWidth();
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, getHeight()), true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        const auto text =
            juce::String (swap ? "Swap with track " : "Copy track ") + juce::String (track.getIndex() + 1);
        g.drawFittedText (text, 0, 0, getWidth(), getHeight(), juce::Justification::centred, 1);
    }
    // Done after the graphics context has closed, so that the finished text is faded.
    image.multiplyAllAlphas (0.5f);
    return image;
}

void BWTrackView::setLane (BWSequencerMode l)
{
    lane = l;
    for (auto& c : steps)
        c->lane = l;
    repaint();
}

void BWTrackView::setFlamView (bool on)
{
    flamView = on;
    for (auto& c : steps)
        c->flamView = on;
    repaint();
}

void BWTrackView::setDropHighlight (bool on)
{
    if (dropHighlight == on)
        return;
    dropHighlight = on;
    repaint();
}

// Values of 32 and above mean no cell, so both the old and the new step are checked before
// indexing.
void BWTrackView::setPlayingStep (uint8_t s)
{
    if (s == playingStep)
        return;
    if (playingStep < 32)
    {
        steps[playingStep]->playing = false;
        steps[playingStep]->repaint();
    }
    playingStep = s;
    if (s < 32)
    {
        steps[s]->playing = true;
        steps[s]->repaint();
    }
}

void BWTrackView::stepChanged (uint8_t, uint8_t step)
{
    if (step < 32)
        steps[step]->repaint();
}

// A new layout is needed only when joins may have changed, as resized() is what widens and hides
// cells.
void BWTrackView::patternChanged (bool relayout)
{
    if (relayout)
        resized();
    repaint();
}

// Both ends of the range are included: start 4 and end 7 mark four steps. Only cells whose flag
// flips are repainted here.
void BWTrackView::updateRangeFlags()
{
    const auto r = track.getRange();
    for (auto& c : steps)
    {
        const bool in = r.start <= c->index && c->index <= r.end;
        if (c->inRange != in)
        {
            c->inRange = in;
            c->repaint();
        }
    }
}

void BWTrackView::rangeChanged (uint8_t, const BWTrackRange&)
{
    updateRangeFlags();
    repaint();
}

void BWTrackView::tripletModeChanged (uint8_t, bool on)
{
    // In triplet mode resized() handles steps 0 to 23 only, so the last eight must be hidden here.
    // On the way back they are all shown first, and resized() then hides those inside joins.
    for (int i = 24; i < 32; ++i)
        steps[(size_t) i]->setVisible (! on);
    resized();
}

void BWTrackView::lockStepsModeChanged (uint8_t, bool on) { lockEditMode = on; }

// Each cell keeps its own copy of the loaded flag, so all are updated together.
void BWTrackView::sampleChanged (BWSample*)
{
    const bool loaded = track.sample.isLoaded();
    for (auto& c : steps)
    {
        c->sampleLoaded = loaded;
        c->repaint();
    }
}
