// The whole sequencer area on a real instrument: layout at two sizes, the
// drawing of every lane (pictures in gallery/), the tools, row drags, file
// drops, copy mode, the range bar and the playing highlight.

#include "SequencerTestSupport.h"
#include "support/TrackScenes.h"

#include "library/BWSampleManager.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWEditorViewState.h"
#include "ui/sequencer/BWSequencerPanel.h"

using seqtest::click;
using tamborix::test::flushMessages;
using tamborix::test::TempDir;
using tamborix::test::writeGalleryImage;

namespace
{
// The sequencer's area in the default 1024 x 768 editor, and in a 1536 x 1152 one.
const juce::Rectangle<int> defaultArea { 0, 0, 1022, 414 };
const juce::Rectangle<int> largeArea { 0, 0, 1534, 622 };

// The tests reach into the panel's children directly and compare them with the model. Child arrays
// and track() count from 0, while the selected track counts from 1, with 0 for ALL.
struct SequencerPanel : seqtest::Fixture
{
    void SetUp() override { build (defaultArea); }
    void build (juce::Rectangle<int> area)
    {
        // The old panel has to go first. Assigning the new one directly would construct it while
        // the old one still existed on the same manager. Patterns and locks belong to the
        // instrument, so they survive a rebuild.
        panel.reset();
        panel = std::make_unique<BWSequencerPanel> (manager());
        panel->setBounds (area);
        flushMessages();
    }
    // A pattern in every lane, different on every track.
    void fillPatterns()
    {
        for (int t = 0; t < 8; ++t)
        {
            auto& tr = track (t);
            for (uint8_t s = 0; s < 32; ++s)
            {
                BWTrackBase::Step v = tr.getStep (s);
                // The modulo terms keep values within these ranges: density 0 to 5, pitch 48 to
                // 77, volume 40 to 127, pan -50 to 50, flam 0 to 120. For track 2, step 7 this
                // gives active, density 3, pitch 59, volume 43, pan -50 and flam 0.
                v.active = (uint8_t) (((s + t) % 3) == 0 || s % 8 == t % 8);
                v.density = (uint8_t) ((s + t) % 6);
                v.pitch = (uint8_t) (48 + (s * 5 + t * 3) % 30);
                v.volume = (uint8_t) (40 + (s * 11 + t * 7) % 88);
                v.pan = (int8_t) (((s * 13 + t * 5) % 101) - 50);
                v.flam = (uint8_t) ((s * 17 + t) % 121);
                tr.setStep (s, v);
            }
        }
        // Two locked steps and a shortened range are added so the pictures also show those states
        // in each lane.
        track (2).setStepLock (5, true);
        track (6).setStepLock (9, true);
        track (3).setRange ({ 4, 27 });
        flushMessages();
    }
    // The result is relative to the row's view, since the cells are its children. Add the view's
    // position before using it on a picture of the whole panel.
    juce::Point<float> stepCentre (int row, int step)
    {
        auto& view = *panel->trackViews[(size_t) row];
        return view.steps[(size_t) step]->getBounds().getCentre().toFloat();
    }
    std::unique_ptr<BWSequencerPanel> panel;
};

// The tests call the panel as the drop target themselves, so the position has to be in the panel's
// own coordinates, as JUCE would deliver it.
juce::DragAndDropTarget::SourceDetails dragOf (const juce::String& description, juce::Component& source,
                                               juce::Point<int> at)
{
    return { juce::var (description), &source, at };
}
} // namespace

// The expected positions are worked out again from the grid's proportions rather than copied as
// pixels, so one set of checks holds for both sizes. The tolerances cover the rounding of cells to
// whole pixels.
TEST_F (SequencerPanel, LaysOutRowsCellsAndToolsAtBothSizes)
{
    for (auto area : { defaultArea, largeArea })
    {
        build (area);
        const int W = area.getWidth(), H = area.getHeight();
        auto& p = *panel;
        // Panel rows 92 : 736 with a 1-pixel gap; the tool strip 2 : 1 inside.
        const float toolHeight = (H - 1) * 92.0f / 828.0f;
        // Four 1-pixel gaps are taken off before the width is divided into 2045 parts. At width
        // 1022 a part is about 0.498 pixels, so the row view starts near 135 * 0.498 + 2 = 69 and
        // is about 886 wide.
        const float rowWidth = (W - 4) / 2045.0f;
        // One gap lies under the strip and seven lie between the eight rows. At height 414 the
        // strip takes about 45.9 pixels, and (413 - 45.9 - 7) / 8 leaves about 45 for each row.
        const float rowHeight = ((H - 1) - toolHeight - 7) / 8.0f;
        for (int t = 0; t < 8; ++t)
        {
            auto v = p.trackViews[(size_t) t]->getBounds();
            EXPECT_NEAR (v.getX(), rowWidth * 135 + 2, 1.5) << W << " row " << t;
            EXPECT_NEAR (v.getWidth(), rowWidth * 1780, 1.5);
            EXPECT_NEAR (v.getY(), toolHeight + 1 + t * (rowHeight + 1), 1.5);
            EXPECT_NEAR (v.getHeight(), rowHeight, 1.5);
            const auto sel = p.selectButtons[(size_t) t]->getBounds();
            EXPECT_EQ (sel.getX(), 0);
            EXPECT_NEAR (sel.getWidth(), rowWidth * 90, 1.5);
            EXPECT_EQ (sel.getY(), v.getY());
            // Solo above mute, the four handles beside the row, the meter at the end (the
            // grid rounds each cell outward, so neighbours meet within a pixel).
            EXPECT_NEAR (p.muteButtons[(size_t) t]->getY(), p.soloButtons[(size_t) t]->getBottom(), 1);
            EXPECT_EQ (p.muteButtons[(size_t) t]->getX(), p.soloButtons[(size_t) t]->getX());
            EXPECT_EQ (p.clearButtons[(size_t) t]->getY(), v.getY());
            EXPECT_EQ (p.swapHandles[(size_t) t]->getBottom(), v.getBottom());
            EXPECT_NEAR (p.lockButtons[(size_t) t]->getX(), p.clearButtons[(size_t) t]->getRight(), 1);
            EXPECT_EQ (p.copyHandles[(size_t) t]->getX(), p.lockButtons[(size_t) t]->getX());
            EXPECT_NEAR (p.meters[(size_t) t]->getRight(), W, 1);
            // The icon corner mark at the lower right of the select button.
            const auto mark = p.iconSelectors[(size_t) t]->getBounds();
            // The mark is a sixth of the button's width and keeps a margin of half a percent of
            // the panel's width, truncated: 5 pixels at 1022 and 7 at 1534.
            EXPECT_EQ (mark.getWidth(), sel.getWidth() / 6);
            EXPECT_EQ (mark.getRight(), sel.getRight() - (int) (W * 0.5f / 100.0f));
        }
        // Cells line up with the range bar, the copy columns with the beats.
        const auto& first = *p.trackViews[0];
        EXPECT_EQ (p.rangeBar->getX(), first.getX());
        EXPECT_EQ (p.rangeBar->getWidth(), first.getWidth());
        EXPECT_EQ (p.rangeBar->getBottom(), p.allButton->getBottom());
        EXPECT_EQ (first.steps[31]->getRight(), first.getWidth());
        // Column 1 is the second beat, steps 4 to 7. The steps' bounds are relative to the row's
        // view, so its x is added to compare them with the column in the panel.
        EXPECT_EQ (p.copyColumns[1]->getX(), first.getX() + first.steps[4]->getX());
        EXPECT_EQ (p.copyColumns[1]->getRight(), first.getX() + first.steps[7]->getRight());
        EXPECT_EQ (p.copyColumns[1]->getBounds().getVerticalRange(), p.rowsArea.getVerticalRange());
        EXPECT_EQ (p.rowsArea.getBottom(), H);

        // The strip: ALL over both tool rows, the tools in their columns.
        const float toolWidth = (W - 12) / 1288.0f;
        EXPECT_EQ (p.allButton->getX(), 0);
        EXPECT_NEAR (p.allButton->getHeight(), toolHeight, 1.5);
        EXPECT_NEAR (p.diceButton->getX(), toolWidth * 57 + 1, 1.5);
        EXPECT_NEAR (p.mainSampleButton->getWidth(), toolWidth * 232, 1.5);
        EXPECT_NEAR (p.fixedStepsTool->getWidth(), toolWidth * 160, 1.5);
        EXPECT_NEAR (p.copyButton->getWidth(), toolWidth * 60 + 1, 2.0); // one pixel wider than its cell
        // The strip's upper row gets two thirds of the height left after a 1-pixel gap, about 30
        // of 46 pixels in the smaller layout.
        EXPECT_NEAR (p.diceButton->getHeight(), (toolHeight - 1) * 2.0f / 3.0f, 1.5);
        // The two pitch tools share the room of the tools they replace, from the custom steps
        // button to the fixed steps tool. The scale takes 70 percent and the range tool ends at
        // the same right edge.
        const int span = p.fixedStepsTool->getRight() - p.customStepsButton->getX();
        EXPECT_EQ (p.pitchScaleTool->getWidth(), (int) (span * 70.0f / 100.0f));
        EXPECT_EQ (p.pitchRangeTool->getRight(), p.fixedStepsTool->getRight());
        // The track sample buttons lie exactly on the main one. The selection decides which is
        // visible, so they must not show together.
        EXPECT_EQ (p.sampleButtons[3]->getBounds(), p.mainSampleButton->getBounds());
    }
}

TEST_F (SequencerPanel, DrawsEveryLaneAndWritesTheirPictures)
{
    fillPatterns();
    track (7).setTripletMode (true);
    flushMessages();
    struct Lane
    {
        const char* name;
        BWSequencerMode lane;
        bool flam;
    };
    // Flam is not a lane of its own but a view flag, tested here on top of the Steps lane.
    const Lane lanes[] = { { "steps", BWSequencerMode_Steps, false }, { "density", BWSequencerMode_Density, false },
                           { "pitch", BWSequencerMode_Pitch, false }, { "volume", BWSequencerMode_Volume, false },
                           { "pan", BWSequencerMode_Pan, false },     { "flam", BWSequencerMode_Steps, true } };
    for (auto area : { defaultArea, largeArea })
    {
        build (area);
        for (const auto& l : lanes)
        {
            manager().setSequencerMode (l.lane);
            // The flag is written on each pass, also as false. Otherwise the flam view from the
            // end of the first size would still cover the Steps lane at the second.
            manager().setFlamViewActive (l.flam);
            flushMessages();
            auto image = kittest::render (*panel);
            writeGalleryImage ("sequencer_" + juce::String (l.name) + "_" + juce::String (area.getWidth()), image);

            // An active step of track 1 in its colour (Steps lane), a value marker elsewhere.
            const auto ci = (size_t) track (0).getColourIndex();
            auto& cell = *panel->trackViews[0]->steps[0];
            // The cell's bounds are moved from the row's coordinates into the panel's, because the
            // picture is of the whole panel.
            const auto c = cell.getBounds().translated (panel->trackViews[0]->getX(), panel->trackViews[0]->getY());
            if (l.lane == BWSequencerMode_Steps && ! l.flam)
            {
                // Step 0 of track 0 is active in the test pattern, as 0 % 3 is 0, so the middle of
                // its cell must have the track's colour.
                EXPECT_TRUE (kittest::near (kittest::pixel (image, c.getCentreX(), c.getCentreY()), trackColours[ci]));
            }
            else if (l.lane != BWSequencerMode_Pitch || l.flam)
            {
                // The other lanes draw a value of varying size, so one pixel proves little. More
                // than an eighth of the cell in the track's colour is asked for instead; the Pitch
                // lane is left to its picture.
                EXPECT_GT (kittest::countColour (image, trackColours[ci], c), c.getWidth() * c.getHeight() / 8)
                    << l.name;
            }
            // The stripe of each select button in its track colour.
            for (int t = 0; t < 8; ++t)
            {
                const auto b = panel->selectButtons[(size_t) t]->getBounds();
                EXPECT_TRUE (kittest::near (kittest::pixel (image, 0, b.getCentreY()),
                                            trackColours[(size_t) track (t).getColourIndex()]));
            }
            // The Pitch lane swaps the tools.
            EXPECT_EQ (panel->pitchScaleTool->isVisible(), l.lane == BWSequencerMode_Pitch);
            EXPECT_EQ (panel->delaySlider->isVisible(), l.lane != BWSequencerMode_Pitch);
            EXPECT_EQ (panel->customStepsButton->isVisible(), l.lane != BWSequencerMode_Pitch);
            EXPECT_EQ (panel->shiftTool->transposeMode, l.lane == BWSequencerMode_Pitch);
        }
    }
    // The triplet track shows 24 cells.
    EXPECT_FALSE (panel->trackViews[7]->steps[24]->isVisible());
    // The remaining 24 cells are stretched over the full width, so the last of them ends where the
    // 32nd would on an ordinary track.
    EXPECT_EQ (panel->trackViews[7]->steps[23]->getRight(), panel->trackViews[7]->getWidth());
    manager().setFlamViewActive (false);
    manager().setSequencerMode (BWSequencerMode_Steps);
}

// The click goes through the row's mouse handling, but undo and redo act on the model alone. The
// drawing can then be right only if the cells follow the model and keep no state of their own.
TEST_F (SequencerPanel, GesturesOnTheGridAreUndoneAndRedoneThroughTheModel)
{
    auto& row = *panel->trackViews[1];
    const auto p = stepCentre (1, 6);
    click (row, p);
    EXPECT_EQ (track (1).getStep (6).active, 1);
    instrument.undo().undo();
    flushMessages();
    EXPECT_EQ (track (1).getStep (6).active, 0);
    auto image = kittest::render (*panel);
    // The click position is relative to the row. Adding the row's position gives the same point in
    // the panel's picture.
    const auto at = p.toInt() + row.getPosition();
    EXPECT_FALSE (
        kittest::near (kittest::pixel (image, at.x, at.y), trackColours[(size_t) track (1).getColourIndex()]));
    instrument.undo().redo();
    flushMessages();
    // The picture is a snapshot, so it has to be rendered again after the redo.
    image = kittest::render (*panel);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, at.x, at.y), trackColours[(size_t) track (1).getColourIndex()]));
}

TEST_F (SequencerPanel, SelectionLightsOneChoiceAndFollowsTheModel)
{
    manager().setSelectedTrack (0);
    flushMessages();
    EXPECT_TRUE (panel->allButton->getToggleState());
    EXPECT_TRUE (panel->mainSampleButton->isVisible());
    // With ALL selected there is no single sample to edit, so the edit button is off.
    EXPECT_FALSE (panel->sampleEditButton->isEnabled());

    panel->selectButtons[3]->triggerClick();
    flushMessages();
    // Button 3 in the array is the fourth track, hence selection 4.
    EXPECT_EQ (manager().getSelectedTrack(), 4);
    EXPECT_TRUE (panel->selectButtons[3]->getToggleState());
    EXPECT_FALSE (panel->allButton->getToggleState());
    EXPECT_TRUE (panel->sampleButtons[3]->isVisible());
    EXPECT_FALSE (panel->mainSampleButton->isVisible());
    // JUCE switches off the other toggles of a radio group among siblings, which is what keeps one
    // track button lit at a time.
    EXPECT_EQ (panel->selectButtons[3]->getRadioGroupId(), 16);
    const auto ci = (size_t) track (3).getColourIndex();
    auto image = kittest::render (*panel);
    const auto mark = panel->iconSelectors[3]->getBounds();
    // The wider tolerance of 20 allows for the soft edge of the small corner mark.
    EXPECT_TRUE (
        kittest::near (kittest::pixel (image, mark.getRight() - 2, mark.getBottom() - 2), trackColours[ci], 20));

    // A lock of the selected track disables its strip tools.
    track (3).setLockTrack (true);
    flushMessages();
    EXPECT_TRUE (panel->lockButtons[3]->getToggleState());
    // The tools act on the selection, so a lock on the selected track must grey them out. The lock
    // is written to the model here, not clicked, which shows that they follow its notifications.
    EXPECT_FALSE (panel->quantizationCombo->isEnabled());
    EXPECT_FALSE (panel->shiftTool->isEnabled());
    track (3).setLockTrack (false);

    panel->allButton->triggerClick();
    flushMessages();
    EXPECT_EQ (manager().getSelectedTrack(), 0);
    EXPECT_TRUE (panel->allButton->getToggleState());
    EXPECT_FALSE (panel->selectButtons[3]->getToggleState());
}

TEST_F (SequencerPanel, RowButtonsWriteTheModelInOneActionEach)
{
    // Each button must open and close its own undo action: three clicks, three steps back. None of
    // the three tracks was touched before, so no click has a side effect on another row.
    const int before = instrument.head();
    panel->soloButtons[2]->triggerClick();
    panel->muteButtons[4]->triggerClick();
    panel->lockButtons[5]->triggerClick();
    flushMessages();
    EXPECT_TRUE (track (2).isSoloed());
    EXPECT_TRUE (track (4).isMuted());
    EXPECT_TRUE (track (5).isTrackLocked());
    EXPECT_EQ (instrument.actionsSince (before), 3);
    // Muting the soloed track switches solo off, and the button follows.
    panel->muteButtons[2]->triggerClick();
    flushMessages();
    EXPECT_FALSE (track (2).isSoloed());
    EXPECT_FALSE (panel->soloButtons[2]->getToggleState());

    // The step is set straight in the model so that there is something for the clear button to
    // remove.
    track (0).setStepActive (3, true);
    panel->clearButtons[0]->triggerClick();
    flushMessages();
    EXPECT_EQ (track (0).getStep (3).active, 0);
    // Component IDs count from 1, unlike the array indices: entry 2 is "Track Solo 3".
    EXPECT_EQ (panel->soloButtons[2]->getComponentID(), "Track Solo 3");
    EXPECT_EQ (panel->selectButtons[7]->getComponentID(), "Select Track 8");
}

TEST_F (SequencerPanel, StripToolsActOnTheTargetTracks)
{
    manager().setSelectedTrack (0);
    track (6).setLockTrack (true);
    flushMessages();
    // Swing is passed on as it is, while the delay stepper's 100 arrives in the model as 250.
    // Locked track 6 keeps 0 for both although ALL is selected.
    panel->swingSlider->stepper->setValue (100, true);
    panel->delaySlider->stepper->setValue (100, true);
    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ (track (t).getShuffle(), t == 6 ? 0.0 : 100.0) << t;
        EXPECT_EQ (track (t).getDelay(), t == 6 ? 0 : 250) << t;
    }
    // "1/8T": every unlocked track goes to the triplet grid, in one action.
    const int before = instrument.head();
    // One choice writes two values on each unlocked track, the triplet mode and quantization 6.
    // The locked track keeps its straight grid and its 7, and the whole change is one undo step.
    panel->quantizationCombo->setSelectedId (7, juce::sendNotificationSync);
    flushMessages();
    EXPECT_EQ (instrument.actionsSince (before), 1);
    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ (track (t).isTripletMode(), t != 6) << t;
        EXPECT_EQ (track (t).getQuantization(), t == 6 ? 7 : 6) << t;
    }
    EXPECT_FALSE (panel->trackViews[0]->steps[24]->isVisible());

    panel->flamButton->triggerClick();
    flushMessages();
    EXPECT_TRUE (manager().isFlamViewActive());
    EXPECT_TRUE (panel->trackViews[0]->flamView);
    // The flag is cleared in the model instead of by a second click, so the button can go off only
    // by following the notification.
    manager().setFlamViewActive (false);
    flushMessages();
    EXPECT_FALSE (panel->flamButton->getToggleState());

    panel->customStepsButton->triggerClick();
    flushMessages();
    EXPECT_TRUE (BWEditorViewState::of (manager()).customStepsActive);
    // The values of the shown track (track 1) come back from its notifications.
    track (0).setShuffle (30);
    flushMessages();
    EXPECT_EQ (panel->swingSlider->stepper->getValue(), 30);

    // The toggle belongs to the instance, not to the panel: a panel made again (the
    // editor closed and opened) shows it, and a second instance has its own.
    panel.reset();
    // The new panel must read the stored flag while it is being built: no message is pumped before
    // the check.
    panel = std::make_unique<BWSequencerPanel> (manager());
    EXPECT_TRUE (panel->customStepsButton->getToggleState());
    BWProcessor other;
    EXPECT_FALSE (BWEditorViewState::of (other.manager).customStepsActive);
}

// The bar's positions are cells of the shown grid and are scaled for tracks with another one. From
// 32 to 24 cells, 4 becomes 4 * 24 / 32 = 3 and 27 becomes 20.25, cut to 20. The locked track
// keeps 0 to 31.
TEST_F (SequencerPanel, RangeBarMovesEveryTrackInItsOwnGrid)
{
    manager().setSelectedTrack (0);
    track (2).setTripletMode (true);
    track (4).setLockTrack (true);
    flushMessages();
    const int before = instrument.head();
    panel->rangeMoved (4, 27);
    EXPECT_EQ (instrument.actionsSince (before), 1);
    EXPECT_EQ (track (0).getRange(), (BWTrackRange { 4, 27 }));
    EXPECT_EQ (track (2).getRange(), (BWTrackRange { 3, 20 }));
    EXPECT_EQ (track (4).getRange(), (BWTrackRange { 0, 31 }));
    EXPECT_EQ (panel->rangeBar->getStart(), 4);
    EXPECT_EQ (panel->rangeBar->getEnd(), 27);

    // Selecting a track shows its range without an undo action or a lost redo.
    instrument.undo().undo();
    // A new undo action would discard the redo history. Having a redo available first makes a
    // stray write visible when the bar is updated by the selection.
    ASSERT_TRUE (instrument.undo().canRedo());
    manager().setSelectedTrack (3);
    flushMessages();
    // Selection 3 is track (2), the triplet one, so the bar now has 24 cells.
    EXPECT_EQ (panel->rangeBar->getCellCount(), 24);
    EXPECT_TRUE (instrument.undo().canRedo());
    EXPECT_FALSE (instrument.undo().isActionOpen());

    // The bar now shows the track's own grid, so 10 is stored as 10, without scaling.
    panel->rangeEndChanged (10);
    EXPECT_EQ (track (2).getRange().end, 10);
}

TEST_F (SequencerPanel, RowDragsSwapAndCopyTracks)
{
    fillPatterns();
    // The pattern is taken before the drop, so the comparison is with what the source held at that
    // time.
    const auto source = track (2).getPattern();
    auto& handle = *panel->copyHandles[2];
    const auto target = panel->trackViews[5]->getBounds().getCentre();
    // The description names the source row, here 2, and the position gives the target. The
    // handle's own position plays no part, so the drag can start anywhere.
    const auto d = dragOf ("td2", handle, target);
    ASSERT_TRUE (panel->isInterestedInDragSource (d));
    // A sample dragged from a list is also a drag with a text description. The panel must turn it
    // down, since it handles just the row handles' ts and td.
    EXPECT_FALSE (panel->isInterestedInDragSource (dragOf ("sf/x.wav", handle, target)));
    panel->itemDragEnter (d);
    EXPECT_EQ (panel->dragSourceTrack, 2);
    EXPECT_EQ (panel->dragTargetTrack, 5);
    EXPECT_TRUE (panel->trackViews[5]->dropHighlight);
    const int before = instrument.head();
    panel->itemDropped (d);
    flushMessages();
    EXPECT_EQ (instrument.actionsSince (before), 1);
    EXPECT_FALSE (panel->trackViews[5]->dropHighlight);
    for (int s = 0; s < 32; ++s)
        EXPECT_EQ (track (5).getStep (s).active, source[(size_t) s].active) << s;

    // Swap: the views change places with their tracks.
    auto* viewOf1 = panel->trackViews[1].get();
    auto* viewOf6 = panel->trackViews[6].get();
    const int y1 = viewOf1->getY(), y6 = viewOf6->getY();
    const auto sw = dragOf ("ts1", *panel->swapHandles[1], panel->trackViews[6]->getBounds().getCentre());
    panel->itemDragEnter (sw);
    panel->itemDropped (sw);
    flushMessages();
    EXPECT_EQ (panel->trackViews[6].get(), viewOf1);
    EXPECT_EQ (panel->trackViews[1].get(), viewOf6);
    EXPECT_EQ (viewOf1->getY(), y6);
    EXPECT_EQ (viewOf6->getY(), y1);
    // A view holds a reference to its track, so it has to move along with it. If the slots and the
    // manager's order differed, clicks in a row would edit another row's track.
    EXPECT_EQ (&panel->trackViews[6]->track, manager().getTrack (6));

    // Dropped on its own row, or over the strip: nothing changes.
    const auto self = dragOf ("td3", *panel->copyHandles[3], panel->trackViews[3]->getBounds().getCentre());
    const auto steps3 = track (3).getPattern();
    panel->itemDragEnter (self);
    panel->itemDropped (self);
    // The point at height 5 lies in the tool strip, above the rows. The target is then 255,
    // meaning no row, and the drop must not use it as an index.
    const auto strip = dragOf ("td3", *panel->copyHandles[3], { 300, 5 });
    panel->itemDragEnter (strip);
    EXPECT_EQ (panel->dragTargetTrack, 255);
    panel->itemDropped (strip);
    EXPECT_EQ (track (3).getPattern(), steps3);
}

TEST_F (SequencerPanel, FileDropsLoadAudioOnConsecutiveRowsAndAMidiFileInOneAction)
{
    TempDir folder;
    juce::StringArray files;
    for (auto name : { "one.wav", "two.wav", "three.wav" })
    {
        std::vector<float> tone (1000, 0.25f);
        tamborix::test::writeWav (folder / name, { tone });
        files.add ((folder / name).getFullPathName());
    }
    // View 6 is the seventh row. With three files the drop covers rows 6, 7 and then 0.
    const auto row7 = panel->trackViews[6]->getBounds().getCentre();
    ASSERT_TRUE (panel->isInterestedInFileDrag (files));
    panel->fileDragEnter (files, row7.x, row7.y);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (panel->trackViews[(size_t) t]->dropHighlight, t == 6 || t == 7 || t == 0) << t;
    const int before = instrument.head();
    panel->filesDropped (files, row7.x, row7.y);
    // The action count is read right after the drop, before waiting for the audio: all three
    // assignments belong to one undo step, however long the loading takes.
    EXPECT_EQ (instrument.actionsSince (before), 1);
    // Three files, each onto the next track, wrapping from 8 to 1.
    ASSERT_TRUE (tamborix::test::pumpUntil (
        [&] {
            return track (6).sample.getName() == "one" && track (7).sample.getName() == "two"
                && track (0).sample.getName() == "three" && panel->sampleButtons[0]->getButtonText() == "three";
        },
        20000));
    for (auto& v : panel->trackViews)
        EXPECT_FALSE (v->dropHighlight);

    // A MIDI file: all rows light wherever the mouse is; the import is one undo step.
    juce::MidiMessageSequence seq;
    // The note that leads to track 2 is asked from the manager, so the test does not depend on a
    // particular note mapping.
    const int note = manager().getMidiManager().getImportNote (2);
    // The note starts at tick 0, so it must land on step 0. At 96 ticks per quarter note its 60
    // ticks are a little over half a beat.
    seq.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, note), 60.0);
    seq.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (96);
    midi.addTrack (seq);
    const auto midiFile = folder / "groove.mid";
    {
        juce::FileOutputStream out (midiFile);
        ASSERT_TRUE (midi.writeTo (out));
    }
    const juce::StringArray one { midiFile.getFullPathName() };
    ASSERT_TRUE (panel->isInterestedInFileDrag (one));
    // The MIDI mark has to be in place once the panel has been asked for its interest, since the
    // highlight that follows depends on it. JUCE asks in the same order.
    EXPECT_TRUE (panel->midiFileDrag);
    // The point lies over the strip, where no row would be found. A MIDI file carries its own
    // track assignment, so the rows light up regardless.
    panel->fileDragEnter (one, 5, 5);
    for (auto& v : panel->trackViews)
        EXPECT_TRUE (v->dropHighlight);
    const int beforeMidi = instrument.head();
    panel->filesDropped (one, 5, 5);
    flushMessages();
    EXPECT_EQ (instrument.actionsSince (beforeMidi), 1);
    EXPECT_EQ (track (2).getStep (0).active, 1);
    instrument.undo().undo();
    EXPECT_EQ (track (2).getStep (0).active, 0);

    // Neither audio nor a readable MIDI file: refused.
    EXPECT_FALSE (panel->isInterestedInFileDrag ({ (folder / "text.txt").getFullPathName() }));
}

TEST_F (SequencerPanel, CopyModePastesOneBeatIntoOthersInOneActionSkippingLocks)
{
    // Steps 8 to 11 are the third beat, column 2, which becomes the source. The track lock, the
    // step lock and the triplet grid are added afterwards, so each track has this beat filled.
    for (int t = 0; t < 8; ++t)
        for (uint8_t s = 8; s < 12; ++s)
            track (t).setStepActive (s, true);
    track (1).setLockTrack (true);
    track (3).setStepLock (21, true);
    track (5).setTripletMode (true);
    flushMessages();
    panel->copyButton->triggerClick();
    flushMessages();
    EXPECT_TRUE (panel->copyColumns[0]->isVisible());
    // The first click in copy mode picks the source and marks it with the icon. Later clicks on
    // other columns paste, and the source stays chosen, so one beat can go to several places.
    panel->columnClicked (2);
    EXPECT_TRUE (panel->copyColumns[2]->showIcon);
    const int before = instrument.head();
    // Column 5 covers steps 20 to 23 and column 7 steps 28 to 31 on a straight track. Each paste
    // is an undo action of its own.
    panel->columnClicked (5);
    panel->columnClicked (7);
    EXPECT_EQ (instrument.actionsSince (before), 2);
    for (uint8_t s = 20; s < 24; ++s)
    {
        EXPECT_EQ (track (0).getStep (s).active, 1) << (int) s;
        EXPECT_EQ (track (0).getStep ((s + 8)).active, 1) << (int) s;
        EXPECT_EQ (track (1).getStep (s).active, 0) << (int) s; // locked track
        // A step lock holds back just its own cell: 20, 22 and 23 are pasted while 21 stays off.
        EXPECT_EQ (track (3).getStep (s).active, s == 21 ? 0 : 1) << (int) s; // locked step
    }
    // The triplet track copies three steps per beat: 6..8 into 15..17.
    EXPECT_EQ (track (5).getStep (15).active, track (5).getStep (6).active);
    EXPECT_EQ (track (5).getStep (17).active, track (5).getStep (8).active);

    // Clicking the source again drops it. The value 255 means that no column is chosen, so the
    // next click would pick a new source.
    panel->columnClicked (2);
    EXPECT_EQ (panel->copySourceColumn, 255);
    EXPECT_FALSE (panel->copyColumns[2]->showIcon);
    // One undo takes back the last paste, into column 7, so step 28 is off again.
    instrument.undo().undo();
    EXPECT_EQ (track (0).getStep (28).active, 0);
    writeGalleryImage ("sequencer_copy_mode", kittest::render (*panel));
}

TEST_F (SequencerPanel, PlayingHighlightFollowsEachTrackAndClearsOnStop)
{
    auto& ph = manager().transport();
    // The transport and the playing steps are set by hand and the timer is called directly, so the
    // test needs no audio running and no waiting.
    ph.playing = true;
    ph.position = 100;
    for (int t = 0; t < 8; ++t)
        BWTrackPlayingStep::place (track (t), true, (uint8_t) (t + 2));
    panel->timerCallback();
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE (panel->trackViews[(size_t) t]->steps[(size_t) (t + 2)]->playing) << t;
    BWTrackPlayingStep::place (track (0), true, 3);
    panel->timerCallback();
    // The cell that was lit before has to be switched off when the step moves, or a trail would
    // stay behind the playing position.
    EXPECT_FALSE (panel->trackViews[0]->steps[2]->playing);
    EXPECT_TRUE (panel->trackViews[0]->steps[3]->playing);
    auto image = kittest::render (*panel);
    const auto c = panel->trackViews[0]->steps[3]->getBounds().getCentre() + panel->trackViews[0]->getPosition();
    const auto lit = kittest::pixel (image, c.x, c.y);
    // Brightness is checked instead of an exact colour, since the highlight need only stand out
    // clearly.
    EXPECT_GT (lit.getBrightness(), 0.8f);
    writeGalleryImage ("sequencer_playing", image);

    ph.playing = false;
    panel->timerCallback(); // stopped: the timer changes nothing
    EXPECT_TRUE (panel->trackViews[0]->steps[3]->playing);
    // Clearing is the job of the stop notification, not of the timer. Without it the last lit
    // cells would stay on after playback ends.
    panel->playingChanged (false);
    for (auto& v : panel->trackViews)
        for (auto& s : v->steps)
            EXPECT_FALSE (s->playing);
    // The hand-placed playing steps are taken off the tracks again before the fixture is torn
    // down.
    for (int t = 0; t < 8; ++t)
        BWTrackPlayingStep::place (track (t), false);
}

TEST_F (SequencerPanel, MetersFollowTheStoredPeaks)
{
    // The panel is put on the desktop for this test, and the meter is left to update by itself
    // while messages are pumped, instead of being called directly.
    seqtest::ShownOnDesktop shown (*panel);
    BWTrackPeaks::place (track (4), 1.0f, 1.0f);
    // The limit lies a little under the stored peak of 1, so the bar need not be caught at its
    // exact top. The meter of the track beside it must stay at 0.
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return panel->meters[4]->leftBarLevel > 0.9f; }));
    EXPECT_EQ (panel->meters[3]->leftBarLevel, 0.0f);
}

// Neither a colour index beyond the table nor an unknown icon name may break drawing, as such
// values can sit in the model. Indexing the colour table without a check would read past its end.
TEST_F (SequencerPanel, DamagedIconAndColourDrawTheDefaults)
{
    track (2).setColourIndex (77);
    track (2).setIconName ("no such icon");
    flushMessages();
    EXPECT_NO_THROW (kittest::render (*panel));
    EXPECT_NO_THROW (track (2).setColourIndex (200));
    flushMessages();
    auto image = kittest::render (*panel);
    const auto b = panel->selectButtons[2]->getBounds();
    // With index 200 in place of a usable colour the stripe falls back to entry 9. It is read at
    // the left edge, halfway down the button, where the stripe is drawn.
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 0, b.getCentreY()), trackColours[9]));
}
