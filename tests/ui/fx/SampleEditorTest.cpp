// The sample editor: the waveform with its markers, fades, zoom and play line, file
// drops, and the panel's controls on the real model, with pictures for review.

#include "FxTestSupport.h"

#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "manager/BWControlsManager.h"
#include "ui/fx/BWSampleEditorPanel.h"
#include "ui/fx/BWThumbnailView.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWStepper.h"

using seqtest::gesture;

namespace
{
// Each test gets its own instrument and a temporary folder for the samples. Views and panels are
// made on demand and refer to the current instrument, so they have to go before it is replaced.
struct SampleEditor : ::testing::Test
{
    std::unique_ptr<seqtest::Instrument> instrument = fxtest::makeInstrument (false);
    tamborix::test::TempDir temp;

    BWManager& manager() { return instrument->manager(); }
    BWTrack& track (int i) { return instrument->track (i); }
    BWControlsManager& controls() { return manager().getControlsManager(); }

    juce::File sampleFile (const juce::String& name = "kick.wav")
    {
        // A file is written once per name and reused afterwards. The contents are alike for
        // "kick.wav", "snare.wav" and the rest, so tests that load another name check the change
        // of file and not of sound.
        auto f = temp / name;
        if (! f.existsAsFile())
            fxtest::writeDecayingSample (f);
        return f;
    }

    // Track i (0..7) with the decaying sample, selected.
    void loadAndSelect (int i)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // with nothing selected.
        ASSERT_TRUE (fxtest::loadSample (track (i), sampleFile()));
        // Selection counts from 1 because 0 means that no track is selected: index 0 becomes 1.
        // The flush then delivers the notices this sets off before the test continues.
        manager().setSelectedTrack ((uint8_t) (i + 1));
        tamborix::test::flushMessages();
    }

    // The views make their waveforms of the loaded samples when they open.
    bool waveformsShown (BWThumbnailView& view)
    {
        // Waveforms are built in the background, so the messages are pumped until the view has one
        // for each loaded track. With nothing loaded the condition holds at once.
        return tamborix::test::pumpUntil ([&] {
            for (int i = 0; i < 8; ++i)
                if (track (i).sample.isLoaded() && ! fxtest::showsWaveformOf (view, track (i)))
                    return false;
            return true;
        });
    }

    std::unique_ptr<BWSampleEditorPanel> makePanel (int w = 1000, int h = 400)
    {
        auto p = std::make_unique<BWSampleEditorPanel> (manager());
        p->setBounds (0, 0, w, h);
        // A function that returns a value cannot use ASSERT, so a waveform that does not appear is
        // reported here and the panel is returned all the same.
        EXPECT_TRUE (waveformsShown (*p->thumbnailView));
        return p;
    }

    // The waveform view alone, painted once so that its geometry is known.
    std::unique_ptr<BWThumbnailView> makeView (int w = 600, int h = 200)
    {
        auto v = std::make_unique<BWThumbnailView> (manager());
        v->setBounds (0, 0, w, h);
        EXPECT_TRUE (waveformsShown (*v));
        // Painting is what works out the marker positions and the waveform's left edge and width.
        // A test that changes the sample must paint again before it uses those coordinates for the
        // mouse.
        kittest::render (*v);
        return v;
    }
};

// Bright (played) waveform pixels in a part of an image.
int bright (const juce::Image& image, juce::Rectangle<int> area)
{
    return kittest::countColour (image, uiColour::lightGrey, area, 4);
}
} // namespace

TEST_F (SampleEditor, LayoutIdentifiersAndLearnAnchorsAtTwoSizes)
{
    for (const auto size : { juce::Point<int> (1000, 400), juce::Point<int> (1500, 560) })
    {
        auto panel = makePanel (size.x, size.y);
        // At 1000 by 400 the waveform is 660 by 254 pixels and starts at x = 170. Each length is
        // cut to whole pixels on its own, so the expressions must be cut in the same places as in
        // the layout.
        const int W = size.x, H = size.y, tw = (int) (W * 0.66f), th = (int) (H * 0.63695f), tx = (W - tw) / 2;
        EXPECT_EQ (panel->thumbnailView->getBounds(),
                   juce::Rectangle<int> (tx, (H - th) / 2 + (int) (H * 0.08f), tw, th));
        // The zoom bar sticks out by this much on both sides of the waveform: at a width of 1000
        // it runs from 145 for 710 pixels.
        const int e = (int) (W * 0.025f);
        EXPECT_EQ (panel->zoomBar->getBounds(),
                   juce::Rectangle<int> (tx - e, (int) (H * 0.8996f), tw + 2 * e, (int) (H * 0.028f)));
        // Filter row from the left, buttons from the right, all within the waveform's width.
        EXPECT_EQ (panel->filterActiveButton->getX(), tx);
        EXPECT_EQ (panel->resetButton->getRight(), tx + tw);
        EXPECT_EQ (panel->previewButton->getX(), tx);
        EXPECT_LE (panel->lowPassButton->getRight(), tx + tw);
        EXPECT_GT (panel->tuneComponent->getWidth(), 0);
        EXPECT_LT (panel->tuneComponent->getRight(), panel->reverseButton->getX());
        EXPECT_EQ (panel->endSampleAnchor->getRight(), tx + tw);
        // Text height and padding are cut separately: at a height of 400 this is 16 + 2 * 10 = 36.
        // Adding first and cutting afterwards would give 37.
        EXPECT_EQ (panel->highPassButton->getHeight(), (int) (H * 0.04f) + 2 * (int) (H * 0.027f));
    }
    auto panel = makePanel();
    const std::pair<juce::Component*, const char*> ids[] = {
        { panel->startSampleAnchor.get(), "Start Sample" },
        { panel->endSampleAnchor.get(), "End Sample" },
        { panel->filterActiveButton.get(), "Filter Active" },
        { panel->filterFrequencySlider.get(), "Filter Frequency" },
        { panel->filterResonanceSlider.get(), "Filter Resonance" },
        { panel->lowPassButton.get(), "Filter Type LP" },
        { panel->bandPassButton.get(), "Filter Type BP" },
        { panel->highPassButton.get(), "Filter Type HP" },
    };
    for (const auto& [component, id] : ids)
    {
        EXPECT_EQ (component->getComponentID(), id);
        EXPECT_EQ (component->getParentComponent(), panel.get()) << id;
    }
    // The two anchors stand in for the start and end markers during MIDI learn. Outside that mode
    // they stay hidden, and they must disappear again when it is switched off.
    EXPECT_FALSE (panel->startSampleAnchor->isVisible());
    manager().getMidiLearnManager().setActive (true);
    EXPECT_TRUE (panel->startSampleAnchor->isVisible());
    EXPECT_TRUE (panel->endSampleAnchor->isVisible());
    manager().getMidiLearnManager().setActive (false);
    EXPECT_FALSE (panel->endSampleAnchor->isVisible());
}

TEST_F (SampleEditor, PicturesReverseFadesAndZoom)
{
    loadAndSelect (0);
    auto panel = makePanel (1000, 400);
    seqtest::ShownOnDesktop shown (*panel);
    auto& view = *panel->thumbnailView;
    const auto area = panel->getLocalArea (&view, view.getLocalBounds());
    // Counts the bright pixels on both sides of the waveform's centre. The test sample decays, so
    // the side with more of them is where playback begins when it is not reversed.
    const auto halves = [&] (const juce::Image& image) {
        const int mid = area.getCentreX();
        return std::pair { bright (image, area.withRight (mid)), bright (image, area.withLeft (mid)) };
    };

    // Forward: the loud start at the left.
    auto image = kittest::render (*panel);
    ASSERT_TRUE (tamborix::test::writeGalleryImage ("sample-editor-reverse-off", image));
    const auto [left, right] = halves (image);
    EXPECT_GT (left, 2 * right);
    // Markers at both ends of the whole sample.
    const int markerBand = area.getY() + (int) (view.getHeight() * 0.885f);
    // The markers are looked for in two rows near the bottom of the view, within 30 pixels of
    // either edge, since the untouched range covers the whole sample.
    EXPECT_GT (kittest::countColour (image, uiColour::accent, { area.getX(), markerBand, 30, 2 }, 3), 0);
    EXPECT_GT (kittest::countColour (image, uiColour::accent, { area.getRight() - 30, markerBand, 30, 2 }, 3), 0);

    // Reversed: drawn mirrored, the loud part now at the right; the markers stay.
    fxtest::click (*panel->reverseButton);
    // The model is checked as well as the picture, so a drawing that is mirrored without the
    // sample being reversed does not pass.
    EXPECT_TRUE (track (0).sample.isReversed());
    image = kittest::render (*panel);
    ASSERT_TRUE (tamborix::test::writeGalleryImage ("sample-editor-reverse-on", image));
    const auto [rLeft, rRight] = halves (image);
    EXPECT_GT (rRight, 2 * rLeft);
    // Turns the sample forward again, because the fade checks below look at the loud part beside
    // the start marker.
    fxtest::click (*panel->reverseButton);

    // Fades: just inside the start marker the played part is only a sliver at the bottom.
    const auto nearStart = [&] {
        // The marker position is read at the time of the call, after the latest paint. The four
        // columns begin three pixels inside the marker, clear of its line, and cover the upper
        // half of the view.
        const int x = area.getX() + juce::roundToInt (view.startMarkerX) + 3;
        return juce::Rectangle<int> (x, area.getY(), 4, (int) (view.getHeight() * 0.5f));
    };
    image = kittest::render (*panel);
    // This count without a fade is the control: it must be above zero, or the zero expected with
    // the fade would prove nothing.
    const int withoutFade = bright (image, nearStart());
    controls().setFadeIn (0, 0.3);
    controls().setFadeOut (0, 0.25);
    image = kittest::render (*panel);
    ASSERT_TRUE (tamborix::test::writeGalleryImage ("sample-editor-fades", image));
    EXPECT_GT (withoutFade, 0);
    EXPECT_EQ (bright (image, nearStart()), 0);
    // The model keeps fades as fractions of the sample and the steppers show percent, so 0.3
    // appears as 30.
    EXPECT_EQ (panel->fadeInComponent->stepper->getValue(), 30);
    EXPECT_EQ (panel->fadeOutComponent->stepper->getValue(), 25);

    // Zoomed in: the markers lie outside the window and are not drawn, the played
    // waveform still reaches both edges.
    controls().setSampleStart (0, 0.1);
    // The bar passes the window on to the sample as if the user had moved it. No mouse release
    // follows a range set in code, so a step left open is closed by hand on the next line.
    panel->zoomBar->rangeBar->setRange (30, 60, true);
    instrument->undo().endAction();
    tamborix::test::flushMessages();
    EXPECT_EQ (track (0).sample.getZoom().getZoomLeft(), 30);
    EXPECT_EQ (track (0).sample.getZoom().getZoomRight(), 60);
    image = kittest::render (*panel);
    ASSERT_TRUE (tamborix::test::writeGalleryImage ("sample-editor-zoomed", image));
    // With the window at 30 to 60, the start at 0.1 and the end at 1.0 both lie outside it. The
    // search covers the full width, since a marker clamped to an edge would be wrong too.
    EXPECT_EQ (kittest::countColour (image, uiColour::accent, { area.getX(), markerBand - 4, area.getWidth(), 8 }, 3),
               0);
    // The first tenth of the view must still be bright: the region being played starts before the
    // window, so its waveform has to run up to the left edge.
    EXPECT_GT (bright (image, area.withWidth (area.getWidth() / 10)), 0);
}

TEST_F (SampleEditor, MarkerDragsAreOneUndoStepAndKeepTheirOrder)
{
    loadAndSelect (1);
    auto view = makeView();
    auto& sample = track (1).sample;
    const float y = 100.0f;
    // Turns a fraction of the sample into an x coordinate. This holds while the window shows the
    // whole sample, and fractions outside 0 to 1 give points beyond the waveform.
    const auto xAt = [&] (double fraction) { return view->waveLeft + (float) fraction * view->waveWidth; };

    int before = instrument->head();
    gesture (*view, { { view->startMarkerX, y }, { xAt (0.2), y }, { xAt (0.4), y } });
    // The pointer works in whole-view pixels, so the position is compared within one percent. The
    // two moves of the gesture must end in a single step.
    EXPECT_NEAR (sample.getStartPosition(), 0.4, 0.01);
    EXPECT_EQ (instrument->actionsSince (before), 1);
    kittest::render (*view);

    // Past the other marker each stops at it; neither leaves 0..1.
    gesture (*view, { { view->startMarkerX, y }, { xAt (1.5), y } });
    EXPECT_DOUBLE_EQ (sample.getStartPosition(), sample.getEndPosition());
    // The start goes back to 0.3 so that the two markers are apart again, and the paint after it
    // gives the next press the new marker coordinates.
    sample.setStartPosition (0.3);
    kittest::render (*view);
    gesture (*view, { { view->endMarkerX - 1.0f, y }, { xAt (-0.5), y } });
    // The end was dragged to the left of the start and has to stop exactly on it, which is why the
    // comparison is exact and not a range.
    EXPECT_DOUBLE_EQ (sample.getEndPosition(), 0.3);
    sample.setEndPosition (0.9);
    kittest::render (*view);
    gesture (*view, { { view->startMarkerX, y }, { -300.0f, y } });
    EXPECT_DOUBLE_EQ (sample.getStartPosition(), 0.0);

    // Markers close together: left moves the start, right the end.
    sample.setEndPosition (0.52);
    sample.setStartPosition (0.5);
    kittest::render (*view);
    // Halfway between the markers neither is nearer, so the direction of the first move has to
    // decide which of them is taken.
    const float between = (view->startMarkerX + view->endMarkerX) / 2.0f;
    gesture (*view, { { between, y }, { between - 60.0f, y } });
    EXPECT_LT (sample.getStartPosition(), 0.45);
    EXPECT_DOUBLE_EQ (sample.getEndPosition(), 0.52);
    kittest::render (*view);
    // The press lands just left of the end marker with the start close by. Moving to the right
    // must pick the end, and the start has to keep its 0.51 exactly.
    const float nearEnd = view->endMarkerX - 2.0f;
    sample.setStartPosition (0.51);
    kittest::render (*view);
    gesture (*view, { { nearEnd, y }, { nearEnd + 60.0f, y } });
    EXPECT_GT (sample.getEndPosition(), 0.55);
    EXPECT_DOUBLE_EQ (sample.getStartPosition(), 0.51);

    // A locked sample keeps its range, and no undo step is made.
    sample.setLockParams (true);
    // The history position is taken again because the drags above have added steps. The locked
    // drag must then leave it where it is.
    before = instrument->head();
    const double start = sample.getStartPosition();
    gesture (*view, { { view->startMarkerX, y }, { xAt (0.05), y } });
    EXPECT_DOUBLE_EQ (sample.getStartPosition(), start);
    EXPECT_EQ (instrument->actionsSince (before), 0);
}

TEST_F (SampleEditor, DroppedAudioLoadsInOneStepAndOtherFilesAreRefusedUnchanged)
{
    loadAndSelect (2);
    auto view = makeView();
    // The decision rests on the name alone, since none of these paths needs to exist. Upper-case
    // extensions count, and a name without an extension is accepted at this point and judged when
    // it is dropped.
    const std::pair<const char*, bool> interest[] = {
        { "/x/a.wav", true },      { "/x/B.WAV", true },       { "/x/c.aiff", true },
        { "/x/notes.txt", false }, { "/x/noextension", true },
    };
    for (const auto& [path, expected] : interest)
        EXPECT_EQ (view->isInterestedInFileDrag ({ path }), expected) << path;

    const auto snare = sampleFile ("snare.wav");
    int before = instrument->head();
    view->filesDropped ({ snare.getFullPathName() }, 10, 10);
    // The step is recorded as soon as the file is dropped, while the sample is still loading. That
    // is why the count comes before the wait.
    EXPECT_EQ (instrument->actionsSince (before), 1);
    ASSERT_TRUE (tamborix::test::pumpUntil (
        [&] { return track (2).sample.isLoaded() && track (2).sample.getFile().file == snare; }));

    // Three ways to fail behind a valid extension: contents that are not audio, a folder, and a
    // file that does not exist.
    auto notAudio = temp / "fake.wav";
    notAudio.replaceWithText ("this is no audio at all");
    auto folder = temp / "folder.wav";
    folder.createDirectory();
    for (const auto& bad : { notAudio, folder, temp / "missing.wav" })
    {
        // The popup of the round before is closed first, so that the one counted below belongs to
        // this file.
        closeAllPopups (manager());
        before = instrument->head();
        view->filesDropped ({ bad.getFullPathName() }, 10, 10);
        tamborix::test::flushMessages();
        EXPECT_EQ (instrument->actionsSince (before), 0) << bad.getFileName();
        // The referenced file is checked as well as the loaded sound, because a refused drop must
        // leave the track pointing at the snare and still playable.
        EXPECT_EQ (track (2).sample.getReferencedFile().file, snare) << bad.getFileName();
        EXPECT_TRUE (track (2).sample.isLoaded());
        // The size has to be asserted, since the next line reads the first element and would be
        // out of range on an empty list.
        ASSERT_EQ (popupTypesOf (manager()).size(), 1u) << bad.getFileName();
        EXPECT_EQ (popupTypesOf (manager())[0], BWPopupType::missingSamples);
    }
    closeAllPopups (manager());
}

TEST_F (SampleEditor, TheModelOutlivesTheViewsThatFollowIt)
{
    loadAndSelect (0);
    {
        // Both views live in this inner block alone. They follow the sample while they exist, and
        // are destroyed before the sample changes again.
        auto panel = makePanel();
        auto view = makeView();
        kittest::render (*panel);
    }
    // Zoom, reset and a new file reach listeners that are gone only if they were left behind.
    auto& zoom = track (0).sample.getZoom();
    zoom.setZoomLeft (10, true);
    zoom.setZoomRight (50);
    zoom.resetZoom();
    ASSERT_TRUE (fxtest::loadSample (track (0), sampleFile ("other.wav")));
    // Gives messages posted by the load some time to be delivered, so that one addressed to a
    // destroyed view would arrive within this test.
    tamborix::test::pumpFor (50);
    // Without an open editor the reset leaves the right edge at 100. With a zoom bar watching it
    // ends at 99, as a later test expects.
    EXPECT_EQ (zoom.getZoomRight(), 100);
}

// The view makes its waveforms of what is loaded when it opens and follows the samples
// from then on: a file loaded later, a swap of rows (each waveform goes with its
// sample) and an unload, after which nothing is drawn.
TEST_F (SampleEditor, TheViewsWaveformsFollowLoadsRowSwapsAndUnloads)
{
    loadAndSelect (0);
    auto view = makeView();
    EXPECT_TRUE (view->geometryValid);
    auto& first = track (0).sample;
    auto& second = track (1).sample;
    // The two empty results differ: -1 means the view has no thumbnail for the sample, while 0
    // means it has one with nothing in it. The test expects the second for an unloaded sample.
    const auto lengthOf = [&] (BWSample& s) {
        const auto* thumbnail = view->thumbnails.of (s);
        return thumbnail != nullptr ? thumbnail->getTotalLength() : -1.0;
    };
    EXPECT_NEAR (lengthOf (first), 0.5, 1.0e-3); // 22050 frames at 44.1 kHz
    EXPECT_EQ (lengthOf (second), 0.0);

    const auto longer = temp / "long.wav";
    // Twice as many frames give one second, so the two waveforms can be told apart by length when
    // the rows are swapped.
    fxtest::writeDecayingSample (longer, 44100);
    ASSERT_TRUE (fxtest::loadSample (track (1), longer));
    ASSERT_TRUE (tamborix::test::pumpUntil ([&] { return fxtest::showsWaveformOf (*view, track (1)); }));
    EXPECT_NEAR (lengthOf (second), 1.0, 1.0e-3);

    manager().swapTracks (0, 1);
    tamborix::test::flushMessages();
    // The sample objects themselves change rows, so "first" and "second" name samples and not
    // positions. From here on row 0 holds the second one.
    ASSERT_EQ (&track (0).sample, &second);
    EXPECT_NEAR (lengthOf (second), 1.0, 1.0e-3);
    EXPECT_NEAR (lengthOf (first), 0.5, 1.0e-3);

    first.clearFile();
    tamborix::test::flushMessages();
    EXPECT_EQ (lengthOf (first), 0.0);
    // Unloading one sample must leave the other's waveform alone, which would fail if the view
    // still looked them up by their old rows.
    EXPECT_NEAR (lengthOf (second), 1.0, 1.0e-3);
    manager().setSelectedTrack (2); // the row that now holds the first sample
    kittest::render (*view);
    EXPECT_FALSE (view->geometryValid);
}

// A row swap moves the sample with its zoom window: a zoom change of the row the
// selected track now stands on reaches the editor's bar (the window's notices used to
// name the row it was made on).
TEST_F (SampleEditor, AZoomChangeAfterARowSwapReachesTheBarOfTheRowItIsOn)
{
    loadAndSelect (0);
    ASSERT_TRUE (fxtest::loadSample (track (1), sampleFile ("snare.wav")));
    auto panel = makePanel();
    manager().swapTracks (0, 1);
    manager().setSelectedTrack (1);
    tamborix::test::flushMessages();
    ASSERT_EQ (track (0).getIndex(), 0);

    // Both rows are tried, since after the swap each of them carries a zoom window that was
    // created on the other.
    for (const int row : { 0, 1 })
    {
        auto& zoom = track (row).sample.getZoom();
        EXPECT_EQ (zoom.getTrackIndex(), row);
        manager().setSelectedTrack ((uint8_t) (row + 1));
        tamborix::test::flushMessages();
        // The left edge moves while the right one is still at its far end, so the window stays in
        // order. The second call then gives the final 30 to 60.
        zoom.setZoomLeft (30, true);
        zoom.setZoomRight (60);
        tamborix::test::flushMessages();
        EXPECT_EQ (panel->zoomBar->rangeBar->getStart(), 30) << row;
        EXPECT_EQ (panel->zoomBar->rangeBar->getEnd(), 60) << row;
        // The reset puts the bar back to 0 before the next row is selected, so a leftover 30
        // cannot pass for that row's own change.
        zoom.resetZoom();
        tamborix::test::flushMessages();
        EXPECT_EQ (panel->zoomBar->rangeBar->getStart(), 0) << row;
    }
}

TEST_F (SampleEditor, CollapsedWindowsNarrowViewsAndShortSamplesDrawNothingWrong)
{
    // An edge is its zoom value divided by 99, times the length: with 2.0 seconds, 33 and 66 give
    // 0.667 and 1.333, and a right edge of 100 gives 2.02. A window that is empty or turned around
    // falls back to the whole sample, and a length of zero gives an empty range.
    const struct
    {
        double length;
        uint8_t left, right;
        double start, end;
    } windows[] = {
        { 2.0, 0, 99, 0.0, 2.0 },  { 2.0, 0, 100, 0.0, 200.0 / 99.0 }, { 2.0, 33, 66, 2.0 / 3.0, 4.0 / 3.0 },
        { 2.0, 50, 50, 0.0, 2.0 }, { 2.0, 60, 40, 0.0, 2.0 },          { 0.0, 0, 99, 0.0, 0.0 },
    };
    for (const auto& w : windows)
    {
        const auto r = BWThumbnailView::visibleWindow (w.length, w.left, w.right);
        EXPECT_DOUBLE_EQ (r.getStart(), w.start) << (int) w.left << " " << (int) w.right;
        EXPECT_DOUBLE_EQ (r.getEnd(), w.end) << (int) w.left << " " << (int) w.right;
    }

    loadAndSelect (0);
    track (0).sample.getZoom().setZoomLeft (50, false);
    track (0).sample.getZoom().setZoomRight (50);
    auto view = makeView();
    // Both edges stand at 50, so a plain division by the window's width would divide by zero. The
    // fallback to the whole sample keeps the marker positions finite.
    EXPECT_TRUE (view->geometryValid);
    EXPECT_TRUE (std::isfinite (view->startMarkerX) && std::isfinite (view->endMarkerX));
    // Too narrow to hold a pixel of waveform: nothing drawn, the mouse ignored.
    for (const auto size : { juce::Point<int> (1, 100), juce::Point<int> (300, 1) })
    {
        view->setSize (size.x, size.y);
        kittest::render (*view);
        EXPECT_FALSE (view->geometryValid) << size.toString();
        const int before = instrument->head();
        // With no valid geometry there is no marker to take hold of, so the press and the move
        // must not open an undo step.
        gesture (*view, { { 0.0f, 50.0f }, { 1.0f, 50.0f } });
        EXPECT_EQ (instrument->actionsSince (before), 0);
    }

    // The zoom bar's window never starts below 0.
    auto panel = makePanel();
    auto& bar = *panel->zoomBar->rangeBar;
    // An empty range is widened to one unit, and the zoom-outs then start from 0 to 1, where
    // moving the left edge outwards would take it below zero.
    bar.setRange (0, 0, false);
    EXPECT_EQ (bar.getStart(), 0);
    EXPECT_EQ (bar.getEnd(), 1);
    for (int i = 0; i < 3; ++i)
        panel->zoomBar->zoomOut();
    EXPECT_EQ (bar.getStart(), 0);
    EXPECT_GT (bar.getEnd(), bar.getStart());
}

TEST_F (SampleEditor, SelectionsAndWaveformRefreshesLeaveTheRedoStepWaiting)
{
    ASSERT_TRUE (fxtest::loadSample (track (0), sampleFile()));
    ASSERT_TRUE (fxtest::loadSample (track (1), sampleFile()));
    manager().setSelectedTrack (1);
    auto panel = makePanel();
    // Undoing this edit leaves a redo step waiting. A new recorded action would discard it, which
    // makes it a detector for steps that nobody asked for.
    controls().setTune (0, 5);
    instrument->undo().undo();
    ASSERT_EQ (track (0).getTune(), 0);
    ASSERT_TRUE (instrument->undo().canRedo());

    // The round includes 0, so losing the selection is covered as well as changing it.
    for (const uint8_t selected : { 2, 1, 0, 1 })
    {
        manager().setSelectedTrack (selected);
        tamborix::test::flushMessages();
    }
    for (int i = 0; i < 2; ++i)
    {
        auto& zoom = track (i).sample.getZoom();
        // This runs for the selected track and for one that is not selected, because both send
        // zoom notices to the open panel.
        zoom.setZoomLeft (20, true);
        zoom.setZoomRight (70);
        zoom.resetZoom();
        tamborix::test::flushMessages();
    }
    // The bar shows the reset window as 0..99 and the zoom took that back.
    EXPECT_EQ (panel->zoomBar->rangeBar->getEnd(), 99);
    EXPECT_EQ (track (0).sample.getZoom().getZoomRight(), 99);
    EXPECT_FALSE (instrument->undo().isActionOpen());
    // Asserted before it is used: if one of the steps above had recorded something, the redo would
    // do nothing and the tune check would give a less direct message.
    ASSERT_TRUE (instrument->undo().canRedo());
    instrument->undo().redo();
    EXPECT_EQ (track (0).getTune(), 5);

    // The zoom buttons close what they open: the next undo takes back the next edit only.
    fxtest::click (*panel->zoomBar->minusButton);
    EXPECT_FALSE (instrument->undo().isActionOpen());
    controls().setFadeIn (0, 0.4);
    // Had the zoom button left its step open, the fade edit would have joined it. The tune below
    // must stay at 5, since it belongs to an earlier step.
    instrument->undo().undo();
    EXPECT_DOUBLE_EQ (track (0).sample.getFadeIn(), 0.0);
    EXPECT_EQ (track (0).getTune(), 5);
}

TEST_F (SampleEditor, ResetIsOneStepAndTellsTheHostTheFilterItReset)
{
    for (const bool plugin : { false, true })
    {
        // The instrument is made anew for each mode. The panel and recorder of the previous round
        // are gone by then, as they belong to the loop body.
        instrument = fxtest::makeInstrument (plugin);
        fxtest::HostRecorder host (*instrument->processor);
        auto panel = makePanel();
        // Without a loaded sample RESET changes nothing but is still a step.
        int before = instrument->head();
        fxtest::click (*panel->resetButton);
        EXPECT_EQ (instrument->actionsSince (before), 1);

        loadAndSelect (3);
        auto& t = track (3);
        controls().setFilterActive (true);
        // These filter calls name no track and act on the selected one, index 3, while tune, fades
        // and range take the index directly.
        controls().setFilterFrequency (5000.0f);
        controls().setFilterResonance (8.0f);
        controls().setFilterType (BWFilterType_HighPass);
        controls().setTune (3, -7);
        controls().setFadeIn (3, 0.2);
        controls().setSampleEnd (3, 0.6);
        t.sample.getZoom().setZoomLeft (20, true);
        // The lock is set last because a locked sample refuses changes to its range, fades and
        // tune. RESET has to work on it regardless and take the lock off.
        t.sample.setLockParams (true);
        // The recorder is emptied so that the last values read below come from RESET and not from
        // the edits that prepared it.
        host.events.clear();
        before = instrument->head();
        fxtest::click (*panel->resetButton);
        tamborix::test::flushMessages();
        EXPECT_EQ (instrument->actionsSince (before), 1);
        EXPECT_FALSE (t.sample.getLockParams());
        EXPECT_DOUBLE_EQ (t.sample.getEndPosition(), 1.0);
        EXPECT_DOUBLE_EQ (t.sample.getFadeIn(), 0.0);
        EXPECT_EQ (t.getTune(), 0);
        EXPECT_FALSE (t.isFilterActive());
        EXPECT_FLOAT_EQ (t.getFilterFrequency(), 150.0f);
        EXPECT_EQ (t.getFilterType(), BWFilterType_LowPass);
        EXPECT_EQ (t.sample.getZoom().getZoomLeft(), 0);
        EXPECT_FALSE (panel->lockButton->getToggleState());
        EXPECT_TRUE (panel->lowPassButton->getToggleState());
        if (plugin)
        {
            EXPECT_FLOAT_EQ (host.last (75 + 3), 0.0f);
            // The host gets the frequency as a share of the range from 20 to 20000 Hz: (150 - 20)
            // / 19980 is about 0.0065. The added 3 selects the track within its group of
            // parameters.
            EXPECT_FLOAT_EQ (host.last (25 + 3), (150.0f - 20.0f) / 19980.0f);
            EXPECT_FLOAT_EQ (host.last (33 + 3), 0.0f);
        }
        else
        {
            EXPECT_TRUE (host.events.empty());
        }
    }
}

TEST_F (SampleEditor, FilterSliderDragIsOneStepAndDoubleClicksReturnToTheDefaults)
{
    instrument = fxtest::makeInstrument (true);
    fxtest::HostRecorder host (*instrument->processor);
    loadAndSelect (5);
    auto panel = makePanel (1400, 500);
    auto& frequency = *panel->filterFrequencySlider;
    const int before = instrument->head();
    const float y = frequency.getHeight() / 2.0f;
    gesture (frequency, { { 10.0f, y }, { 40.0f, y }, { 80.0f, y }, { 120.0f, y } });
    EXPECT_GT (track (5).getFilterFrequency(), 150.0f);
    EXPECT_EQ (instrument->actionsSince (before), 1);
    // The last value the host received must match where the model ended up, so the end of the drag
    // is not lost between the two.
    EXPECT_FLOAT_EQ (host.last (25 + 5), (track (5).getFilterFrequency() - 20.0f) / 19980.0f);
    EXPECT_FLOAT_EQ (track (4).getFilterFrequency(), 150.0f); // the selected track only
    // The middle of the travel is 3500 Hz.
    EXPECT_NEAR (frequency.proportionOfLengthToValue (0.5), 3500.0, 0.5);

    frequency.mouseDoubleClick (kittest::mouseAtCentre (frequency, 2));
    EXPECT_FLOAT_EQ (track (5).getFilterFrequency(), 150.0f);
    // Moved away from its default first, so that the return to 1.0 after the double click is a
    // visible change.
    controls().setFilterResonance (9.0f);
    auto& resonance = *panel->filterResonanceSlider;
    resonance.mouseDoubleClick (kittest::mouseAtCentre (resonance, 2));
    EXPECT_FLOAT_EQ (track (5).getFilterResonance(), 1.0f);
}

TEST_F (SampleEditor, FadesShortenEachOtherAndLockFreezesFadesAndTune)
{
    loadAndSelect (0);
    auto panel = makePanel();
    seqtest::ShownOnDesktop shown (*panel);
    auto& sample = track (0).sample;
    auto& fadeIn = *panel->fadeInComponent->stepper;
    auto& fadeOut = *panel->fadeOutComponent->stepper;
    fadeOut.setValue (60, true);
    // 60 and 30 add up to 90 percent, so both fit and the fade-out keeps its value. Raising the
    // fade-in to 50 would make 110, and the fade-out is cut to the 50 that is left.
    fadeIn.setValue (30, true);
    EXPECT_DOUBLE_EQ (sample.getFadeOut(), 0.6);
    fadeIn.setValue (50, true);
    EXPECT_DOUBLE_EQ (sample.getFadeIn(), 0.5);
    EXPECT_DOUBLE_EQ (sample.getFadeOut(), 0.5);
    EXPECT_EQ (fadeOut.getValue(), 50);
    EXPECT_EQ (fadeOut.textOf (50), "50%");

    fxtest::click (*panel->lockButton);
    EXPECT_TRUE (sample.getLockParams());
    // Locking disables the controls as well as the values, so the user sees that the fades and the
    // tune are frozen.
    EXPECT_FALSE (panel->fadeInComponent->isEnabled());
    EXPECT_FALSE (panel->tuneComponent->isEnabled());
    // These calls bypass the mouse, which a disabled control would ignore. The model has to keep
    // its values even when the change arrives this way.
    fadeIn.setValue (10, true);
    panel->tuneComponent->step (1);
    tamborix::test::flushMessages();
    EXPECT_DOUBLE_EQ (sample.getFadeIn(), 0.5);
    EXPECT_EQ (track (0).getTune(), 0);

    // Another track's lock or reverse leaves the toggles alone.
    ASSERT_TRUE (fxtest::loadSample (track (1), sampleFile()));
    // Track 1 is not selected. The panel hears of its changes too and must compare the sample with
    // the one it shows before it touches its buttons.
    track (1).sample.setLockParams (false);
    track (1).sample.setReverse (true);
    EXPECT_TRUE (panel->lockButton->getToggleState());
    EXPECT_FALSE (panel->reverseButton->getToggleState());

    fxtest::click (*panel->resetButton);
    EXPECT_FALSE (sample.getLockParams());
    // RESET lifts the lock, so the stepper must become usable again and show the 0 that the model
    // now holds.
    EXPECT_TRUE (panel->fadeInComponent->isEnabled());
    EXPECT_DOUBLE_EQ (sample.getFadeIn(), 0.0);
    EXPECT_EQ (fadeIn.getValue(), 0);
}

TEST_F (SampleEditor, TuneArrowsStopAtTwoOctavesEachClickOneStep)
{
    loadAndSelect (0);
    auto panel = makePanel();
    auto& tune = *panel->tuneComponent;
    controls().setTune (0, 23);
    EXPECT_EQ (tune.slider->getValue(), 23.0);
    int before = instrument->head();
    // The first click goes from 23 to 24, and the other two meet the limit. Clicks that change
    // nothing leave no step, so the count is one.
    for (int i = 0; i < 3; ++i)
    {
        fxtest::click (*tune.upButton);
        tamborix::test::flushMessages();
    }
    EXPECT_EQ (track (0).getTune(), 24);
    EXPECT_EQ (instrument->actionsSince (before), 1);
    controls().setTune (0, -23);
    before = instrument->head();
    fxtest::click (*tune.downButton);
    fxtest::click (*tune.downButton);
    tamborix::test::flushMessages();
    EXPECT_EQ (track (0).getTune(), -24);
    // The flag that marks a change made by an arrow must be down again after the click at the
    // limit, although that click changed no value.
    EXPECT_FALSE (tune.changedByArrow);
    EXPECT_EQ (instrument->actionsSince (before), 1);

    // A drag of the value is one step.
    tune.setBounds (0, 0, 200, 30);
    auto& slider = *tune.slider;
    before = instrument->head();
    const auto c = slider.getLocalBounds().getCentre().toFloat();
    gesture (slider, { c, c.translated (0.0f, -20.0f), c.translated (0.0f, -60.0f) });
    // The tune stands at its lower limit, so an upward drag is sure to raise it.
    EXPECT_GT (track (0).getTune(), -24);
    EXPECT_EQ (instrument->actionsSince (before), 1);
}

TEST_F (SampleEditor, WithoutSelectionTheFilterActsOnAllAndShowsTrackOne)
{
    auto panel = makePanel();
    ASSERT_EQ (manager().getSelectedTrack(), 0);
    int before = instrument->head();
    fxtest::click (*panel->highPassButton);
    fxtest::click (*panel->filterActiveButton);
    // Each click changes eight tracks, but it counts as one step.
    EXPECT_EQ (instrument->actionsSince (before), 2);
    EXPECT_TRUE (panel->highPassButton->getToggleState());
    EXPECT_FALSE (panel->lowPassButton->getToggleState());
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (track (i).getFilterType(), BWFilterType_HighPass);
        EXPECT_TRUE (track (i).isFilterActive());
    }
    track (0).setFilterFrequency (700.0f, true, true);
    // Track 4 is set after track 0, so a panel that simply showed the latest notice would display
    // 9000. With nothing selected it has to keep to the first track.
    track (4).setFilterFrequency (9000.0f, true, true);
    EXPECT_NEAR (panel->filterFrequencySlider->getValue(), 700.0, 0.01);
    track (0).setFilterType (BWFilterType_BandPass);
    EXPECT_TRUE (panel->bandPassButton->getToggleState());
    EXPECT_FALSE (panel->highPassButton->getToggleState());

    // Selecting a track without a sample while the editor is open closes it.
    manager().setCurrentEditorPanel (BWEditorPanel_SampleEditor);
    // Number 6 is the track with index 5, and no sample was loaded in this test.
    manager().setSelectedTrack (6);
    tamborix::test::flushMessages();
    EXPECT_EQ (manager().getCurrentEditorPanel(), BWEditorPanel_None);
}

TEST_F (SampleEditor, PlayLineFollowsThePreviewAndStopsWhenTheSampleEnds)
{
    loadAndSelect (0);
    auto panel = makePanel();
    seqtest::ShownOnDesktop shown (*panel);
    auto& view = *panel->thumbnailView;
    auto& processor = *instrument->processor;
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    const auto renderBlocks = [&] (int n) {
        for (int i = 0; i < n; ++i)
        {
            buffer.clear();
            // No transport is set, so the sound in these blocks comes from the preview. The MIDI
            // buffer is emptied after each block so that nothing in it is fed in again.
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    };

    // The button is pressed and held: the preview starts with the press, and the release is sent
    // separately at the end of the test.
    panel->previewButton->mouseDown (kittest::mouseAtCentre (*panel->previewButton));
    EXPECT_TRUE (view.previewed);
    renderBlocks (8);
    // Eight blocks are 4096 frames, less than a fifth of the sample whether it is counted in its
    // own 22050 frames or in the 24000 it lasts at 48 kHz. The fraction therefore stays well below
    // one half.
    const float f = track (0).sample.playedFraction.load();
    EXPECT_GT (f, 0.0f);
    EXPECT_LT (f, 0.5f);
    // The line's position is recorded while painting, so the view is painted before it is read,
    // here and after the sound has ended.
    kittest::render (view);
    EXPECT_GT (view.drawnPlayLineX, view.startMarkerX);
    EXPECT_LT (view.drawnPlayLineX, view.endMarkerX);

    // 22050 frames at 48 kHz: gone after a second of blocks, and the line with it.
    renderBlocks (100);
    // A negative fraction means that the sample is not playing. The view passes this on as a
    // negative position, which stands for no line drawn.
    EXPECT_LT (track (0).sample.playedFraction.load(), 0.0f);
    kittest::render (view);
    EXPECT_LT (view.drawnPlayLineX, 0.0f);

    panel->previewButton->mouseUp (kittest::mouseAtCentre (*panel->previewButton));
    // The flag follows the button and not the sound: it is cleared by the release, although the
    // sample ended long before.
    EXPECT_FALSE (view.previewed);
}

namespace
{
// Every value the sample editor shows, read from its controls or from the model.
struct EditorValues
{
    // Values are kept as whole numbers, so what a slider shows and what the model holds can be
    // compared exactly without float noise. The defaulted comparison covers a new field by itself.
    int fadeIn, fadeOut, tune;
    bool reverse, active, lp, bp, hp;
    int frequency, resonance, zoomLeft, zoomRight;
    bool operator== (const EditorValues&) const = default;
};

// Lets a failed comparison print readable values. It must stay in the same namespace as the
// struct, or the test library would not find it.
std::ostream& operator<< (std::ostream& o, const EditorValues& v)
{
    return o << "fades " << v.fadeIn << "/" << v.fadeOut << " tune " << v.tune << " reverse " << v.reverse
             << " filter " << v.active << " " << v.lp << v.bp << v.hp << " " << v.frequency << " Hz res "
             << v.resonance << " zoom " << v.zoomLeft << ".." << v.zoomRight;
}

EditorValues shownBy (BWSampleEditorPanel& p)
{
    // The values are assigned by position. Neighbours of the same type can be swapped without a
    // compile error, so this order, the one in heldBy and the fields must change together.
    return { p.fadeInComponent->stepper->getValue(),
             p.fadeOutComponent->stepper->getValue(),
             (int) p.tuneComponent->slider->getValue(),
             p.reverseButton->getToggleState(),
             p.filterActiveButton->getToggleState(),
             p.lowPassButton->getToggleState(),
             p.bandPassButton->getToggleState(),
             p.highPassButton->getToggleState(),
             juce::roundToInt (p.filterFrequencySlider->getValue()),
             juce::roundToInt (p.filterResonanceSlider->getValue() * 10.0),
             p.zoomBar->rangeBar->getStart(),
             p.zoomBar->rangeBar->getEnd() };
}

EditorValues heldBy (BWTrack& t)
{
    const float hz = t.getFilterFrequency(), res = t.getFilterResonance();
    const BWFilterType type = t.getFilterType();
    // Fades are scaled from fractions to the percent of the steppers, so 0.37 becomes 37.
    return { juce::roundToInt (t.sample.getFadeIn() * 100.0),
             juce::roundToInt (t.sample.getFadeOut() * 100.0),
             (int) t.getTune(),
             t.sample.isReversed(),
             (bool) t.isFilterActive(),
             type == BWFilterType_LowPass,
             type == BWFilterType_BandPass,
             type == BWFilterType_HighPass,
             juce::roundToInt (hz),
             juce::roundToInt (res * 10.0f),
             t.sample.getZoom().getZoomLeft(),
             t.sample.getZoom().getZoomRight() };
}
} // namespace

// Whatever brings other values into the selected track (another sample, a preset, an
// undo, a host's state), the editor shows them at once: each control against the model.
TEST_F (SampleEditor, EveryShownValueFollowsASampleChangeAPresetLoadAnUndoAndAHostState)
{
    enum class Cause { newSample, presetLoad, undo, hostState };
    for (auto [cause, name] : { std::pair { Cause::newSample, "new sample" }, std::pair { Cause::presetLoad, "preset" },
                                std::pair { Cause::undo, "undo" }, std::pair { Cause::hostState, "host state" } })
    {
        // The loop runs the same checks for four causes. The trace adds the cause's name to a
        // failure, which the line alone would not tell.
        SCOPED_TRACE (name);
        instrument = fxtest::makeInstrument (false);
        loadAndSelect (1);
        auto panel = makePanel();
        auto& t = track (1);

        // The state the cause brings back (for a new sample: its defaults).
        ASSERT_TRUE (manager().getPresetManager()->savePreset ("Ubefore", { 0, 0, 0 }, true));
        juce::MemoryBlock hostState;
        // The preset and the host state are taken on each pass, before the edits below, so both
        // hold the defaults whichever cause is being tested.
        instrument->processor->getStateInformation (hostState);
        const auto before = heldBy (t);

        {
            // The edits in this block are joined into one undo step, so that a single undo takes
            // all of them back. The step ends with the scope, before the zoom is changed.
            const BWActionManager::ScopedAction action (manager().getActionManager());
            controls().setFadeIn (1, 0.37);
            controls().setFadeOut (1, 0.2);
            controls().setTune (1, 5);
            t.sample.setReverse (true);
            controls().setFilterType (BWFilterType_HighPass);
            controls().setFilterActive (true);
            controls().setFilterFrequency (5000.0f);
            controls().setFilterResonance (4.0f);
        }
        t.sample.getZoom().setZoomLeft (20, true);
        t.sample.getZoom().setZoomRight (60);
        tamborix::test::flushMessages();
        // The panel has to match before the cause as well. Otherwise an agreement afterwards could
        // come from controls that had been showing the old values all along.
        ASSERT_EQ (shownBy (*panel), heldBy (t));
        // Makes sure that the edits took effect, since a model still at its defaults would pass
        // the checks after the cause without anything being restored.
        ASSERT_NE (heldBy (t).fadeIn, before.fadeIn);

        switch (cause)
        {
            case Cause::newSample:
                ASSERT_TRUE (manager().getSampleManager()->setTrackSample (zib::File (sampleFile ("snare.wav")), 1,
                                                                           false, true));
                // The sample loads in the background, so the wait asks for the new file's name as
                // well: the old sample could still be reported as loaded.
                ASSERT_TRUE (tamborix::test::pumpUntil ([&] {
                    return t.sample.isLoaded() && t.sample.getFile().file.getFileName() == "snare.wav"
                        && fxtest::showsWaveformOf (*panel->thumbnailView, t);
                }));
                break;
            case Cause::presetLoad: manager().getPresetManager()->loadPreset ("Ubefore", LoadingMode_All); break;
            case Cause::undo: manager().getActionManager().undo(); break;
            case Cause::hostState:
                instrument->processor->setStateInformation (hostState.getData(), (int) hostState.getSize());
                break;
        }
        tamborix::test::flushMessages();
        const auto now = heldBy (t);
        // Both fades were 37 and 20, and each of the four causes must bring them to 0, the new
        // sample by its defaults and the others by the saved state.
        EXPECT_EQ (now.fadeIn, 0);
        EXPECT_EQ (now.fadeOut, 0);
        // The controls are compared with the model as it is now and not with the values from
        // before, because a cause need not restore each field, such as the zoom.
        EXPECT_EQ (shownBy (*panel), now);
        // The panel is destroyed while its instrument is still alive, because the next pass
        // replaces the instrument.
        panel.reset();
        tamborix::test::flushMessages();
    }
}

// The three filter types name themselves, and the chosen one is a lit plate that
// no one mistakes for the others.
TEST_F (SampleEditor, FilterTypesSayWhatTheyAreAndTheChosenOneStandsOut)
{
    loadAndSelect (0);
    auto panel = makePanel();
    EXPECT_EQ (panel->lowPassButton->getTooltip(), "Low pass");
    EXPECT_EQ (panel->bandPassButton->getTooltip(), "Band pass");
    EXPECT_EQ (panel->highPassButton->getTooltip(), "High pass");
    controls().setFilterType (BWFilterType_HighPass);
    tamborix::test::flushMessages();
    const auto image = kittest::render (*panel);
    // Counts the pixels near the lit colour, with a wide tolerance of 40 so that shading and soft
    // edges are included. The buttons are direct children of the panel, so their bounds can be
    // used on the picture as they are.
    const auto lit = [&] (juce::Button& b) {
        return kittest::countColour (image, juce::Colour (0xffff6e81), b.getBounds(), 40);
    };
    // The lit plate covers far more of its button than any unlit curve's pixels.
    EXPECT_GT (lit (*panel->highPassButton), 3 * (lit (*panel->lowPassButton) + 1));
    // A share of the button's own area is required too, so a thin lit curve would not pass even if
    // the other button had no pixel of that colour.
    EXPECT_GT (lit (*panel->highPassButton), panel->highPassButton->getWidth() * panel->highPassButton->getHeight() / 6);
    const auto row = panel->highPassButton->getBounds().getUnion (panel->lowPassButton->getBounds()).expanded (8);
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("sample_editor_filter_types", image.getClippedImage (row)));
}

// Roads that left a drag's undo step open, so that the next edit joined it: the
// release that never reached the control, a control disabled or a sample locked
// under the pointer. Each drag's step is closed when its gesture is over.
TEST_F (SampleEditor, ADragWhoseReleaseGoesElsewhereOrWhoseControlLocksClosesItsStep)
{
    loadAndSelect (1);
    auto panel = makePanel();
    seqtest::ShownOnDesktop shown (*panel, 1000, 400);
    auto& actions = manager().getActionManager();
    auto& stepper = *panel->fadeInComponent->stepper;
    const auto c = stepper.getLocalBounds().getCentre().toFloat();
    auto dragStepper = [&] {
        // Presses, drags up and then to the right, and leaves the release out, so each caller
        // decides how the drag comes to its end.
        stepper.mouseDown (seqtest::mouse (stepper, c));
        stepper.mouseDrag (seqtest::mouse (stepper, c.translated (0.0f, -40.0f), c));
        stepper.mouseDrag (seqtest::mouse (stepper, c.translated (40.0f, -40.0f), c));
    };

    // The release arrives over another component (a popup or overlay took the mouse).
    dragStepper();
    // The checks after the drags depend on a step being open here. If none were, the later ones
    // would pass without testing anything.
    ASSERT_TRUE (actions.isActionOpen());
    ASSERT_GT (track (1).sample.getFadeIn(), 0.0);
    auto& elsewhere = *panel->resetButton;
    // The release names another component as its source and a point there. The stepper must close
    // its step from the fact of the release, not from where it happened.
    stepper.mouseUp (seqtest::mouse (elsewhere, { 2.0f, 2.0f }));
    EXPECT_FALSE (actions.isActionOpen());

    // LOCK arrives (MIDI learn, the host) while FADE IN is dragged: the stepper goes dim.
    dragStepper();
    ASSERT_TRUE (actions.isActionOpen());
    track (1).sample.setLockParams (true);
    // The panel reacts to the lock and disables the stepper, and this alone has to close the step,
    // as no release is sent for this drag.
    tamborix::test::flushMessages();
    EXPECT_FALSE (stepper.isEnabled());
    EXPECT_FALSE (actions.isActionOpen());
    // Unlocked again so that the next case starts with controls that can be dragged.
    track (1).sample.setLockParams (false);
    tamborix::test::flushMessages();

    // TUNE dragged when LOCK arrives: a disabled slider sends no end of its drag.
    auto& tune = *panel->tuneComponent->slider;
    // The start of the drag is reported to the panel directly, and the value is sent synchronously
    // so that the step is open by the following line.
    panel->sliderDragStarted (&tune);
    tune.setValue (3.0, juce::sendNotificationSync);
    ASSERT_TRUE (actions.isActionOpen());
    track (1).sample.setLockParams (true);
    tamborix::test::flushMessages();
    EXPECT_FALSE (actions.isActionOpen());
    track (1).sample.setLockParams (false);
    tamborix::test::flushMessages();

    // A marker drag on a sample locked meanwhile still ends its own step.
    auto& view = *panel->thumbnailView;
    // The marker's position is known after a paint, and the press must hit it for the drag to
    // begin.
    kittest::render (*panel);
    const auto start = juce::Point<float> (view.startMarkerX, (float) view.getHeight() * 0.5f);
    view.mouseDown (seqtest::mouse (view, start));
    view.mouseDrag (seqtest::mouse (view, start.translated (30.0f, 0.0f), start));
    ASSERT_TRUE (actions.isActionOpen());
    track (1).sample.setLockParams (true);
    // The release comes while the sample is locked, and no messages are flushed in between. The
    // view must end the step it opened even though it may no longer move the marker.
    view.mouseUp (seqtest::mouse (view, start.translated (30.0f, 0.0f), start));
    EXPECT_FALSE (actions.isActionOpen());
    track (1).sample.setLockParams (false);
    tamborix::test::flushMessages();
}
