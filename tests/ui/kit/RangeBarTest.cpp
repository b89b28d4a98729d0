// The range bar in step and percent mode, and the zoom bar around it.

#include "../sequencer/SequencerTestSupport.h"

#include "ui/kit/BWRangeBar.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWUiColours.h"

using seqtest::gesture;
using seqtest::mouse;

namespace
{
// Each callback becomes one line of text in arrival order, so a test can check which callback
// fired, with which values and how often.
struct Recorder : BWRangeBar::Listener
{
    // The uint8_t promotes to int, so juce::String writes decimal digits and not a character.
    void rangeStartChanged (uint8_t s) override { calls.add ("start " + juce::String (s)); }
    void rangeEndChanged (uint8_t e) override { calls.add ("end " + juce::String (e)); }
    void rangeMoved (uint8_t s, uint8_t e) override
    {
        calls.add ("moved " + juce::String (s) + " " + juce::String (e));
    }
    juce::StringArray calls;
};

struct RangeBar : seqtest::Fixture
{
    // The recorder is attached before the caller touches the bar, so even the first setRange in a
    // test would be recorded if it notified. The bar must not outlive the fixture, which owns the
    // recorder.
    std::unique_ptr<BWRangeBar> make (bool percent, int width)
    {
        auto bar = std::make_unique<BWRangeBar> (manager(), percent);
        bar->setBounds (0, 0, width, 20);
        bar->addListener (&recorder);
        return bar;
    }
    // The centre of a cell.
    static juce::Point<float> cell (const BWRangeBar& bar, float c)
    {
        // With 320 px and 32 cells, cell 15 gives 15.5 * 10 = 155. The y of 10 is the middle of
        // the 20 px height set in make.
        return { (c + 0.5f) * (float) bar.getWidth() / (float) bar.getCellCount(), 10.0f };
    }
    Recorder recorder;
};
} // namespace

TEST_F (RangeBar, DraggingTheRunKeepsItsLengthAtBothEnds)
{
    auto bar = make (false, 320);
    bar->setRange (10, 20, false);
    EXPECT_TRUE (recorder.calls.isEmpty());
    // The press lands 5 cells into the run. At cell 22 the start is 22 - 5 = 17, and at cell 30 it
    // would be 25 with the end at 35, so the run stops at 21 to 31, still 10 apart.
    gesture (*bar, { cell (*bar, 15), cell (*bar, 22), cell (*bar, 30) });
    EXPECT_EQ (bar->getStart(), 21);
    EXPECT_EQ (bar->getEnd(), 31);
    EXPECT_EQ (recorder.calls[0], "moved 17 27");
    bar->setRange (10, 20, false);
    // The same grip at cell 0 would put the start at -5, so it stops at 0 and the end stays 10
    // further on.
    gesture (*bar, { cell (*bar, 15), cell (*bar, 0) });
    EXPECT_EQ (bar->getStart(), 0);
    EXPECT_EQ (bar->getEnd(), 10);
    EXPECT_FALSE (instrument.undo().isActionOpen());
}

TEST_F (RangeBar, HandlesOutsideClicksAndSpans)
{
    auto bar = make (false, 320);
    bar->setRange (10, 20, false);
    // Cell 5, left of the run: the start jumps there and the drag moves it on.
    const int before = instrument.head();
    gesture (*bar, { cell (*bar, 5), cell (*bar, 7) });
    EXPECT_EQ (bar->getStart(), 7);
    // The jump on the press and the drag after it share one undo action.
    EXPECT_EQ (instrument.actionsSince (before), 1);
    // The start can reach the end cell (a one-cell run), not pass it.
    gesture (*bar, { { 70.5f, 10.0f }, cell (*bar, 20), cell (*bar, 25) });
    EXPECT_EQ (bar->getStart(), 20);
    EXPECT_EQ (bar->hitTestCell (-1.0f), BWRangeBar::DragKind::offBar);

    auto percent = make (true, 400);
    percent->setRange (20, 40, false);
    // Cells are 4 px wide, so 80.5 is the left edge of cell 20. In percent mode a dragged start
    // keeps two below the end, while setRange accepts a distance of one.
    gesture (*percent, { { 80.5f, 10.0f }, cell (*percent, 30), cell (*percent, 38), cell (*percent, 39) });
    EXPECT_EQ (percent->getStart(), 38); // end - 2
}

TEST_F (RangeBar, SetterRulesAndTheTripletGrid)
{
    auto percent = make (true, 400);
    percent->setRange (40, 40, true);
    EXPECT_EQ (percent->getStart(), 39);
    EXPECT_EQ (percent->getEnd(), 40);
    // No mouse release follows a direct setRange, so the action is ended by hand. Otherwise the
    // isActionOpen check below could not speak for the silent setters alone.
    instrument.undo().endAction();
    // Both at 0: the start never wraps below 0.
    percent->setRange (0, 0, false);
    EXPECT_EQ (percent->getStart(), 0);
    EXPECT_EQ (percent->getEnd(), 1);
    recorder.calls.clear();
    percent->setRange (3, 50, false);
    EXPECT_TRUE (recorder.calls.isEmpty());
    percent->setStart (10, false);
    percent->setEnd (60, false);
    EXPECT_TRUE (recorder.calls.isEmpty());
    EXPECT_FALSE (instrument.undo().isActionOpen());

    manager().setSelectedTrack (2);
    track (1).setTripletMode (true);
    auto bar = make (false, 240);
    EXPECT_EQ (bar->getCellCount(), 24);
    // The last of 24 cells is 23, so an end of 40 is cut to it.
    bar->setRange (5, 40, false);
    EXPECT_EQ (bar->getEnd(), 23);

    // A double click gives the full range once; when full, nobody hears of it.
    recorder.calls.clear();
    bar->mouseDoubleClick (mouse (*bar, cell (*bar, 3), 2));
    bar->mouseUp (mouse (*bar, cell (*bar, 3), 2));
    bar->mouseDoubleClick (mouse (*bar, cell (*bar, 3), 2));
    bar->mouseUp (mouse (*bar, cell (*bar, 3), 2));
    // Comparing the whole list also proves that the change arrives as one move, not as separate
    // start and end calls.
    EXPECT_EQ (recorder.calls, juce::StringArray ("moved 0 23"));
}

TEST_F (RangeBar, PaintsTheRunAndItsHandles)
{
    auto bar = make (false, 320);
    // At 10 px a cell, the start cell covers x 40 to 49 and end cell 27 finishes at 28 * 10 = 280,
    // which is where the anchor must end.
    bar->setRange (4, 27, false);
    auto image = kittest::render (*bar);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 45, 10), juce::Colour (0xffff6e81))); // start cell
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 150, 10), juce::Colour (0xff6c495f))); // run
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 20, 10), juce::Colour (0xff252533))); // strip
    EXPECT_EQ (kittest::pixel (image, 150, 2).getAlpha(), 0); // above the strip
    EXPECT_EQ (bar->lastStepAnchor.getComponentID(), "Last Step");
    EXPECT_EQ (bar->lastStepAnchor.getRight(), 280);
    tamborix::test::writeGalleryImage ("range_bar_steps", image);
}

TEST_F (RangeBar, ZoomButtonsWidenAndNarrow)
{
    BWZoomRangeBar zoom (manager());
    zoom.setBounds (0, 0, 600, 24);
    zoom.rangeBar->addListener (&recorder);
    EXPECT_EQ (zoom.minusButton->getBounds(), juce::Rectangle<int> (1, 1, 19, 22));
    // The right button mirrors the left one's 1 px margin: 600 - 1 - 19 = 580.
    EXPECT_EQ (zoom.plusButton->getBounds(), juce::Rectangle<int> (580, 1, 19, 22));
    zoom.rangeBar->setRange (0, 99, false);
    // The run 0 to 99 already fills the percent range, so there is nothing to change or report.
    zoom.zoomIn();
    EXPECT_TRUE (recorder.calls.isEmpty());
    zoom.rangeBar->setRange (10, 12, false);
    zoom.zoomOut();
    EXPECT_EQ (zoom.rangeBar->getStart(), 10);
    EXPECT_EQ (zoom.rangeBar->getEnd(), 11);
    // The ends are already one apart, the smallest distance, so this call changes nothing and the
    // count below stays at one.
    zoom.zoomOut();
    EXPECT_EQ (zoom.rangeBar->getEnd(), 11);
    EXPECT_EQ (recorder.calls.size(), 1);
    // A zoom button is a whole gesture: its undo action is closed at once.
    EXPECT_FALSE (instrument.undo().isActionOpen());
    zoom.rangeBar->setRange (20, 60, false);
    tamborix::test::writeGalleryImage ("zoom_bar", kittest::render (zoom));
}

// The zoom signs are drawn large enough to be read at the sample editor's size.
TEST_F (RangeBar, TheZoomSignsAreReadableAtTheEditorsSize)
{
    BWZoomRangeBar zoom (manager());
    zoom.setBounds (0, 0, 660, 12);
    const auto image = kittest::render (zoom);
    const int minus = kittest::countColour (image, uiColour::text, zoom.minusButton->getBounds(), 30);
    const int plus = kittest::countColour (image, uiColour::text, zoom.plusButton->getBounds(), 30);
    EXPECT_GE (minus, 8);
    // The plus has an upright stroke as well, so it must cover clearly more text-coloured pixels
    // than the minus for the two to be told apart.
    EXPECT_GT (plus, minus + 3);
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("zoom_bar_editor_size", image));
}
