/*
 * Draws the shown track's waveform with its play range, fades, markers and play line, and turns
 * marker drags and file drops into edits. Each paint works out the geometry from the zoom window
 * and the thumbnail, and the mouse handlers convert pixels back with those stored numbers, so they
 * stay idle until a waveform has been drawn. A drag writes through the controls manager inside one
 * undo step that its release closes. Notices from the model are filtered to the shown track and
 * end in a repaint, while a timer follows the play line during a preview.
 */
#include "ui/fx/BWThumbnailView.h"

#include "ui/kit/BWUiColours.h"
#include "library/BWSampleManager.h"
#include "manager/BWControlsManager.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWStepper.h"

#include <cmath>

namespace
{
// Positions far outside the view are brought in before they become whole pixels.
float finiteX (float x) { return std::isfinite (x) ? juce::jlimit (-1.0e6f, 1.0e6f, x) : 0.0f; }
} // namespace

// Listens to the samples, zooms and thumbnails of all tracks rather than just the shown one, so a
// new selection needs no re-registration; each callback filters for the shown track instead.
BWThumbnailView::BWThumbnailView (BWManager& m) : manager (m), thumbnails (m)
{
    setBufferedToImage (true);
    manager.addListener (this);
    shownTrack = manager.getSelectedTrack();
    // Needs shownTrack to be set already, as the zoom and thumbnail pointers are looked up from
    // it.
    followShownTrack();
    for (auto* t : manager.getTracks())
    {
        if (t == nullptr)
            continue;
        t->addListener (this);
        t->sample.addListener (this);
        // Zoom changes come through the sample's zoom list, left in the destructor,
        // since the model outlives the editor in a plug-in; the thumbnail's own
        // loading through its change messages.
        t->sample.getZoom().addListener (this);
        if (auto* th = thumbnails.of (t->sample))
            th->addChangeListener (this);
    }
    repaint();
}

BWThumbnailView::~BWThumbnailView()
{
    // A view deleted in the middle of a drag gets no mouseUp, so the undo step is closed here.
    if (markerStepOpen)
        manager.getActionManager().endAction();
    stopTimer();
    manager.removeListener (this);
    for (auto* t : manager.getTracks())
    {
        if (t == nullptr)
            continue;
        t->removeListener (this);
        t->sample.removeListener (this);
        t->sample.getZoom().removeListener (this);
        // The thumbnails member is still alive in the destructor's body, so this finds the same
        // objects the constructor registered with.
        if (auto* th = thumbnails.of (t->sample))
            th->removeChangeListener (this);
    }
}

// Refreshes the cached raw pointers. It must run whenever shownTrack changes, or paint would
// combine one track's markers with another's waveform; without a track both become null.
void BWThumbnailView::followShownTrack()
{
    auto* t = shown();
    zoom = t != nullptr ? &t->sample.getZoom() : nullptr;
    thumbnail = t != nullptr ? thumbnails.of (t->sample) : nullptr;
}

juce::Range<double> BWThumbnailView::visibleWindow (double length, uint8_t zoomLeft, uint8_t zoomRight)
{
    // The negated comparison also catches a NaN length.
    if (! (length > 0.0) || zoomRight <= zoomLeft)
        return { 0.0, juce::jmax (0.0, length) };
    // Steps 20 to 70 of a 10 second sample show about 2.02 to 7.07 seconds.
    return { length * zoomLeft / 99.0, length * zoomRight / 99.0 };
}

// Maps a fraction of the whole sample to a pixel of the current zoom window. With a 10 second
// sample, 2.5 to 7.5 seconds visible, waveLeft 4 and waveWidth 392, fraction 0.5 gives 4 + 2.5 *
// 392 / 5 = 200. Fractions outside the window give pixels outside the wave, which callers must
// skip or clip.
float BWThumbnailView::xOf (double fraction) const
{
    const double span = visibleEnd - visibleStart;
    if (! (span > 0.0))
        return waveLeft;
    return finiteX ((float) (waveLeft + (shownLength * fraction - visibleStart) * waveWidth / span));
}

// A negative result means there is no line to draw. That covers a track that isn't previewed, a
// fraction outside 0 to 1, and a position zoomed out of view past the component's left edge.
float BWThumbnailView::playLineX() const
{
    auto* t = shown();
    if (! previewed || t == nullptr)
        return -1.0f;
    const float f = t->sample.playedFraction.load (std::memory_order_relaxed);
    if (! (f >= 0.0f && f < 1.0f))
        return -1.0f;
    return xOf ((double) f);
}

void BWThumbnailView::paint (juce::Graphics& g)
{
    // Cleared first, so that each early return below leaves the mouse handlers switched off and
    // the timer comparing against "no line drawn".
    geometryValid = false;
    drawnPlayLineX = -1.0f;
    playLine.reset (BWViewRefresh::toSubPixels (drawnPlayLineX));
    auto* t = shown();
    if (t == nullptr || thumbnail == nullptr || zoom == nullptr || ! thumbnail->isFullyLoaded()
        || thumbnail->getNumChannels() < 1)
        return;
    const double length = thumbnail->getTotalLength();
    const float w = (float) getWidth(), h = (float) getHeight();
    waveLeft = w / 100.0f;
    waveTop = h * 9.2f / 100.0f;
    waveWidth = juce::jmax (0.0f, w - 2.0f * waveLeft);
    waveHeight = juce::jmax (0.0f, h - h * 25.0f / 100.0f);
    // Nothing to scale to: an empty file or a view too narrow to hold a pixel of it.
    if (! (length > 0.0) || waveWidth < 1.0f || waveHeight < 1.0f)
        return;
    shownLength = length;
    const auto window = visibleWindow (length, zoom->getZoomLeft(), zoom->getZoomRight());
    visibleStart = window.getStart();
    visibleEnd = window.getEnd();
    const double start = t->sample.getStartPosition(), end = t->sample.getEndPosition();
    startMarkerX = xOf (start);
    endMarkerX = xOf (end);
    // Set only after all positions are computed, since mouseAllowed takes it as leave to use them.
    geometryValid = true;

    // The drawn time window, mirrored when the sample plays reversed; the part of it
    // beyond the file's ends stays blank.
    const bool reverse = t->sample.isReversed();
    // For a reversed 10 second sample with 2 to 5 seconds visible, this picks seconds 5 to 8 of
    // the file, which are then drawn mirrored.
    const double t0 = reverse ? length - visibleEnd : visibleStart;
    const double t1 = reverse ? length - visibleStart : visibleEnd;
    // A right zoom of 100 would end the window at about 10.1 seconds of a 10 second file, so the
    // drawn part is cut to what exists.
    const double ts = juce::jmax (0.0, t0), te = juce::jmin (length, t1);
    const auto waveArea = juce::Rectangle<float> (waveLeft, waveTop, waveWidth, waveHeight).toNearestInt();
    const auto drawWave = [&] (juce::Colour colour) {
        if (! (te > ts))
            return;
        const double scale = (double) waveArea.getWidth() / (t1 - t0);
        // Rounding outwards keeps a partly covered pixel at either edge from being dropped.
        const int x0 = waveArea.getX() + (int) std::floor ((ts - t0) * scale);
        const int x1 = waveArea.getX() + (int) std::ceil ((te - t0) * scale);
        const juce::Graphics::ScopedSaveState state (g);
        // Maps x to w - x. The margins left and right are equal, so the wave area lands on itself;
        // a clip set before this call stays unmirrored.
        if (reverse)
            g.addTransform (juce::AffineTransform (-1.0f, 0.0f, w, 0.0f, 1.0f, 0.0f));
        g.setColour (colour);
        thumbnail->drawChannels (g, { x0, waveArea.getY(), juce::jmax (0, x1 - x0), waveArea.getHeight() }, ts, te,
                                1.0f);
    };
    // The whole wave goes down dim first; the played part is then drawn brightly over it through a
    // clip.
    drawWave (uiColour::dimWave);

    {
        const juce::Graphics::ScopedSaveState state (g);
        const float top = waveTop, bottom = waveTop + waveHeight;
        const int sx = (int) startMarkerX, ex = (int) endMarkerX;
        // The fades are fractions of the play range. With markers at 100 and 300, a fade-out of
        // 0.25 starts at 250 and a fade-in of 0.1 ends at 120.
        const int b = (int) finiteX (endMarkerX - (float) t->sample.getFadeOut() * (endMarkerX - startMarkerX));
        const int a = (int) finiteX (startMarkerX + (float) t->sample.getFadeIn() * (endMarkerX - startMarkerX));
        juce::Path fadeOutShape;
        // The right edge slants from the fade's start at the top to the end marker at the bottom.
        // Without a fade the jmin makes it upright.
        fadeOutShape.startNewSubPath ((float) juce::jmin (b, ex - 1), top);
        fadeOutShape.lineTo ((float) (ex - 1), bottom);
        fadeOutShape.lineTo (startMarkerX, bottom);
        fadeOutShape.lineTo (startMarkerX, top);
        fadeOutShape.closeSubPath();
        juce::Path fadeInShape;
        fadeInShape.startNewSubPath ((float) juce::jmin (a, sx + 1), bottom);
        fadeInShape.lineTo ((float) a, top);
        fadeInShape.lineTo (endMarkerX, top);
        fadeInShape.lineTo (endMarkerX, bottom);
        fadeInShape.closeSubPath();
        // Clips intersect, so only what lies inside both fade shapes and between the markers stays
        // bright. Crossed markers give a zero width and nothing bright.
        g.reduceClipRegion (fadeOutShape);
        g.reduceClipRegion (fadeInShape);
        g.reduceClipRegion (juce::jmin (sx, ex), 0, juce::jmax (ex - sx, 0), getHeight());
        drawWave (uiColour::lightGrey);
    }

    juce::Path markers;
    for (const float x : { startMarkerX, endMarkerX })
    {
        // A marker scrolled out by the zoom is left out rather than drawn in the margin.
        if (x < waveLeft || x > waveLeft + waveWidth)
            continue;
        const float half = w * 0.7f / 100.0f, thick = w * 0.18f / 100.0f;
        markers.addTriangle (x - half, h * 0.9f, x, h * 0.87f, x + half, h * 0.9f);
        markers.addRectangle (x - thick / 2.0f, waveTop, thick, juce::jmax (0.0f, h * 0.88f - waveTop));
    }
    if (! markers.isEmpty())
    {
        g.setColour (uiColour::accent);
        g.fillPath (markers);
    }

    const float lineX = playLineX();
    if (lineX >= 0.0f)
    {
        const float thick = w * 0.2f / 100.0f;
        g.setColour (uiColour::text.withAlpha (0.7f));
        g.fillRect (lineX - thick / 2.0f, waveTop, thick, waveHeight);
        drawnPlayLineX = lineX;
    }
    // Records what this paint really drew, so the timer asks for another one only after the line
    // has moved.
    playLine.reset (BWViewRefresh::toSubPixels (drawnPlayLineX));
}

bool BWThumbnailView::mouseAllowed() const
{
    auto* t = shown();
    return t != nullptr && geometryValid && thumbnail != nullptr && thumbnail->isFullyLoaded()
        && ! t->sample.getLockParams();
}

// Only notes which markers are within reach, 32 pixels to either side in a 400 pixel view. Both
// can be, when they lie close together; mouseDrag then decides by direction.
void BWThumbnailView::mouseDown (const juce::MouseEvent& e)
{
    draggingStart = draggingEnd = false;
    if (! mouseAllowed())
        return;
    mouseDownPosition = e.position;
    const float m = (float) juce::roundToInt (e.position.x);
    const float tolerance = (float) getWidth() * 8.0f / 100.0f;
    draggingStart = startMarkerX - tolerance <= m && m < startMarkerX + tolerance;
    draggingEnd = endMarkerX - tolerance <= m && m < endMarkerX + tolerance;
}

void BWThumbnailView::mouseDrag (const juce::MouseEvent& e)
{
    if (! mouseAllowed() || ! (draggingStart || draggingEnd) || waveWidth < 1.0f || ! (shownLength > 0.0))
        return;
    manager.getActionManager().startAction();
    markerStepOpen = true;
    const int d = juce::roundToInt (e.position.x - mouseDownPosition.x);
    const double x = (double) juce::roundToInt (e.position.x);
    // The inverse of xOf: with the numbers given there, pixel 200 turns back into fraction 0.5.
    const double q = ((x - waveLeft) * (visibleEnd - visibleStart) / waveWidth + visibleStart) / shownLength;
    auto& controls = manager.getControlsManager();
    // With both markers grabbed, moving left of the press point sets the start and moving right
    // sets the end; no movement sets neither. The choice is made anew on every event.
    if (draggingStart && (! draggingEnd || d < 0))
        controls.setSampleStart ((uint8_t) (shownTrack - 1), q);
    else if (draggingEnd && (! draggingStart || d > 0))
        controls.setSampleEnd ((uint8_t) (shownTrack - 1), q);
    repaint();
}

void BWThumbnailView::mouseUp (const juce::MouseEvent&)
{
    // The drag's own step, even when the sample was locked or changed meanwhile.
    if (markerStepOpen)
        manager.getActionManager().endAction();
    // Cleared so that neither a later release nor the destructor ends the step a second time.
    markerStepOpen = false;
    draggingStart = draggingEnd = false;
}

void BWThumbnailView::selectedTrackChanged (uint8_t selected)
{
    shownTrack = selected;
    followShownTrack();
    // A newly shown track starts without a play line until previewedChanged reports it.
    previewed = false;
    stopTimer();
    repaint();
}

void BWThumbnailView::sampleChanged (BWSample* s)
{
    if (ownsSample (s))
        repaint();
}
void BWThumbnailView::startPositionChanged (BWSample* s) { sampleChanged (s); }
void BWThumbnailView::endPositionChanged (BWSample* s) { sampleChanged (s); }
void BWThumbnailView::fadeInChanged (BWSample* s) { sampleChanged (s); }
void BWThumbnailView::fadeOutChanged (BWSample* s) { sampleChanged (s); }
void BWThumbnailView::reverseChanged (BWSample* s) { sampleChanged (s); }

void BWThumbnailView::zoomChanged (uint8_t track)
{
    // Notices count tracks from 0 and shownTrack counts from 1, so track 0 matches shownTrack 1.
    if (track + 1 == shownTrack)
        repaint();
}

void BWThumbnailView::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Every track's thumbnail reports its loading here, but only the shown one matters. This
    // repaint is what brings up a waveform once it has loaded, since paint draws nothing before
    // that.
    if (thumbnail != nullptr && source == thumbnail)
        repaint();
}

void BWThumbnailView::previewedChanged (uint8_t track, bool on)
{
    if (track + 1 != shownTrack)
        return;
    previewed = on;
    // The play line moves only while the track is previewed; otherwise the view is idle.
    if (on)
        startTimer (16);
    else
        stopTimer();
    repaint();
}

void BWThumbnailView::timerCallback()
{
    if (! BWViewRefresh::isShowing (*this))
        return;
    if (playLine.update (BWViewRefresh::toSubPixels (playLineX())))
        repaint();
}

// Judges only the first file, as that is the one filesDropped loads.
bool BWThumbnailView::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.isEmpty() || manager.getSampleManager() == nullptr)
        return false;
    const auto extension = juce::File (files[0]).getFileExtension();
    // A name without an extension can't be matched against the wildcards, so it is let through to
    // the loader.
    if (extension.isEmpty())
        return true;
    const auto patterns = juce::StringArray::fromTokens (manager.getSampleManager()->getAudioWildcard(), ";,", {});
    // The extension includes its dot, so ".wav" is compared as "*.wav", ignoring case.
    for (const auto& p : patterns)
        if (p.trim().equalsIgnoreCase ("*" + extension))
            return true;
    return false;
}

void BWThumbnailView::filesDropped (const juce::StringArray& files, int, int)
{
    if (shown() == nullptr || files.isEmpty() || manager.getSampleManager() == nullptr)
        return;
    manager.getSampleManager()->loadDroppedAudioFile (juce::File (files[0]), (uint8_t) (shownTrack - 1));
    repaint();
}

//==============================================================================
BWFadeComponent::BWFadeComponent (BWManager& manager, const juce::String& text, const juce::Range<int>& range)
{
    stepper = std::make_unique<BWStepper> (manager, range, true, 2, "0123456789");
    stepper->drawBackground = false;
    stepper->fontHeightPercent = 38.0f;
    stepper->textColour = uiColour::accent;
    stepper->dragHorizontally = false;
    stepper->valueToText = [] (int v) { return juce::String (v) + "%"; };
    addAndMakeVisible (*stepper);

    label = std::make_unique<juce::Label> (text + "Label", text);
    label->setBorderSize ({});
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, uiColour::captionText);
    // Clicks on the caption pass through to the component behind it.
    label->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*label);
}

// Defined here because the header only forward-declares BWStepper, and deleting it needs the full
// type.
BWFadeComponent::~BWFadeComponent() = default;

void BWFadeComponent::paint (juce::Graphics& g)
{
    g.setColour (uiColour::buttonOff);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() * 15.0f / 100.0f);
}

void BWFadeComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int c = (int) ((float) w * 13.63f / 100.0f);
    const int d = juce::jmax (0, w - 2 * c);
    // At a width of 200 the margins are 27, leaving 146: the stepper takes the right 48 and the
    // caption the 98 before it. The jmin keeps the caption's width from going negative.
    const int s = juce::jmin ((int) ((float) w * 24.33f / 100.0f), d);
    stepper->setBounds (c + d - s, 0, s, h);
    label->setBounds (c, 0, d - s, h);
    label->setFont (BWFonts::getBoldFont ((float) h * 38.0f / 100.0f, 0.0f));
}
