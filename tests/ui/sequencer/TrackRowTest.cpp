// The step painter and the track row on a real instrument: what a cell draws in
// each lane, the row's layout, and every mouse gesture as one undo action.

#include "SequencerTestSupport.h"
#include "support/TrackScenes.h"

#include "ui/kit/BWColours.h"
#include "ui/kit/BWEditorViewState.h"
#include "ui/kit/BWTrackStepView.h"
#include "ui/sequencer/BWTrackView.h"

using seqtest::click;
using seqtest::gesture;
using tamborix::test::flushMessages;

namespace
{
// Paints one step cell on its own, with no row around it. The cell reads a live step of the
// instrument's track, so a test can edit the step and render again without building a new cell.
struct StepPainter : seqtest::Fixture
{
    // Lane and flam view are set by hand because no row does it here. The size of 52 by 80
    // matters: the pixel positions and marker heights in the tests below are worked out from it.
    std::unique_ptr<BWTrackStepView> cell (int t, int s, BWSequencerMode lane = BWSequencerMode_Steps,
                                           bool flam = false)
    {
        auto c = std::make_unique<BWTrackStepView> (track (t), (uint8_t) s);
        c->lane = lane;
        c->flamView = flam;
        c->setBounds (0, 0, 52, 80);
        return c;
    }
    // Renders anew on each call, so a change made to the cell or its step between two calls shows
    // in the second colour.
    juce::Colour centre (BWTrackStepView& c, int dy = 0)
    {
        auto image = kittest::render (c);
        return kittest::pixel (image, c.getWidth() / 2, c.getHeight() / 2 + dy);
    }
};

// Drives a whole row with mouse events in the row's own coordinates. At 80 high, it gives the
// value lanes the same height as the single cells above.
struct TrackRow : seqtest::Fixture
{
    void SetUp() override { makeRow (2); }
    void makeRow (int t)
    {
        row = std::make_unique<BWTrackView> (manager(), track (t));
        row->setBounds (0, 0, 1780, 80);
    }
    BWTrack& shown() { return row->track; }
    // A point at the horizontal centre of a step's cell, in row coordinates. yFraction runs from 0
    // at the top to 1 at the bottom; in the value lanes the upper half nudges up and the lower
    // half down.
    juce::Point<float> at (int step, float yFraction = 0.5f)
    {
        const auto b = row->steps[(size_t) step]->getBounds().toFloat();
        return { b.getCentreX(), b.getY() + b.getHeight() * yFraction };
    }
    // Belongs to the derived fixture, so it is destroyed before the instrument whose manager and
    // track it was built on.
    std::unique_ptr<BWTrackView> row;
};
} // namespace

TEST (PanText, ReadsLeftCentreRight)
{
    const std::pair<int, const char*> cases[] = {
        { -50, "L50" }, { -1, "L1" }, { 0, "C" }, { 7, "R7" }, { 50, "R50" }
    };
    for (auto [pan, text] : cases)
        EXPECT_EQ (panValueToText ((int8_t) pan), juce::String (text)) << pan;
    // The octave is the note number divided by 12, less 2: 60 / 12 - 2 = 3, and 127 gives 10 - 2 =
    // 8 with remainder 7, a G. 128 is past the last MIDI note and gives an empty text.
    EXPECT_EQ (pitchToNoteName (60), "C3");
    EXPECT_EQ (pitchToNoteName (61), "C#3");
    EXPECT_EQ (pitchToNoteName (0), "C-2");
    EXPECT_EQ (pitchToNoteName (127), "G8");
    EXPECT_EQ (pitchToNoteName (128), "");
}

TEST_F (StepPainter, StepsLaneColoursFollowActivityRangeAndSample)
{
    auto& t = track (1);
    const int ci = t.getColourIndex();
    editStep (t, 0)->active = 1;
    auto c = cell (1, 0);
    EXPECT_TRUE (kittest::near (centre (*c), trackColours[(size_t) ci]));

    // Out of range: the track colour at 40 % of its alpha.
    c->inRange = false;
    const auto faint = centre (*c);
    // 40 % of 255 is 102; the tolerance leaves room for rounding.
    EXPECT_NEAR (faint.getAlpha(), 102, 2);
    // The alpha is put back to full so that only the hue is compared. The margin is wider because
    // a colour read back at low alpha has lost some precision.
    EXPECT_TRUE (kittest::near (faint.withAlpha ((juce::uint8) 255), trackColours[(size_t) ci], 3));

    // Inactive without a sample: the field colour whatever the range.
    editStep (t, 0)->active = 0;
    EXPECT_TRUE (kittest::near (centre (*c), juce::Colour (0xff343548)));
    c->inRange = true;
    c->sampleLoaded = true;
    EXPECT_TRUE (kittest::near (centre (*c), trackColoursDark[(size_t) ci]));

    // Playing: white a quarter of the way toward the step colour.
    c->playing = true;
    const auto p = centre (*c);
    const auto d = trackColoursDark[(size_t) ci];
    // Each channel moves from 255 by a quarter of the distance, rounded down. A channel of 54
    // gives floor (-201 / 4) = -51, so 204; plain integer division would give -50 and 205.
    EXPECT_TRUE (kittest::near (p,
                                juce::Colour ((juce::uint8) (255 + (int) std::floor ((d.getRed() - 255) / 4.0)),
                                              (juce::uint8) (255 + (int) std::floor ((d.getGreen() - 255) / 4.0)),
                                              (juce::uint8) (255 + (int) std::floor ((d.getBlue() - 255) / 4.0)))));
}

// Each case sets one value on the same step and gives the expected marker position. The marker is
// 20 high in a cell of 80, so its top has 60 pixels to travel: 0.5 means y = 30 and 1.0 means y =
// 60.
TEST_F (StepPainter, ValueLanesPlaceTheMarkerByValue)
{
    auto& t = track (0);
    editStep (t, 3)->active = 1;
    struct Case
    {
        BWSequencerMode lane;
        bool flam;
        std::function<void (BWTrackBase::Step&)> set;
        float top; // marker top as a fraction of (h - marker height)
    };
    const Case cases[] = {
        { BWSequencerMode_Pan, false, [] (auto& s) { s.pan = 0; }, 0.5f },
        { BWSequencerMode_Pan, false, [] (auto& s) { s.pan = -50; }, 1.0f },
        { BWSequencerMode_Density, false, [] (auto& s) { s.density = 5; }, 0.0f },
        { BWSequencerMode_Volume, false, [] (auto& s) { s.volume = 127; }, 0.0f },
        { BWSequencerMode_Volume, false, [] (auto& s) { s.volume = 0; }, 1.0f },
        { BWSequencerMode_Steps, true, [] (auto& s) { s.flam = 60; }, 0.5f },
    };
    for (const auto& k : cases)
    {
        k.set (*editStep (t, 3));
        auto c = cell (0, 3, k.lane, k.flam);
        auto image = kittest::render (*c);
        const float h = 80.0f;
        EXPECT_NEAR (c->valueArea.getY(), (h - 20.0f) * k.top, 0.01f) << (int) k.lane;
        EXPECT_EQ (c->valueArea.getHeight(), 20.0f);
        // The marker in the track colour, the rest in the medium shade.
        const int markerY = (int) c->valueArea.getY() + 1;
        const auto ci = (size_t) t.getColourIndex();
        EXPECT_TRUE (kittest::near (kittest::pixel (image, 1, markerY), trackColours[ci]));
        // Picks a row the marker does not cover. Markers starting at 30 or 60 leave y = 2 free;
        // one starting at 0 ends at 20 and leaves y = 70 free.
        const int otherY = k.top > 0.4f ? 2 : 70;
        EXPECT_TRUE (kittest::near (kittest::pixel (image, 1, otherY), trackColoursMedium[ci]));

        // A playing step shows neither marker nor text.
        c->playing = true;
        auto lit = kittest::render (*c);
        // All 4160 pixels must equal the corner pixel, so any trace of marker or text would lower
        // the count.
        EXPECT_EQ (kittest::countColour (lit, kittest::pixel (lit, 0, 0)), 52 * 80);
    }
}

TEST_F (StepPainter, PitchLaneLockedStepAndThirds)
{
    auto& t = track (4);
    editStep (t, 8)->active = 1;
    editStep (t, 8)->lock = 1;
    editStep (t, 8)->pitch = 61;
    auto c = cell (4, 8, BWSequencerMode_Pitch);
    const auto corner = kittest::pixel (kittest::render (*c), 2, 2);
    // 178 of 255 is about 70 % alpha. The corner is sampled to stay away from anything drawn in
    // the middle.
    EXPECT_NEAR (corner.getAlpha(), 178, 2);

    // A beat divided in three shows two dividers in the Steps lane, none in triplet mode.
    editStep (t, 8)->lock = 0;
    // Step 8 is the first of beat 2, as 8 / 4 = 2 counting from zero, so the division has to be
    // stored on that beat for this cell to show it.
    tamborix::test::storeBeatDivision (t, 2, 3);
    c->lane = BWSequencerMode_Steps;
    auto image = kittest::render (*c);
    // The first divider is expected at a third of the width: 52 / 3 is column 17 in whole pixels.
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 52 / 3, 10), juce::Colour (0xff252533)));
    t.setQuantization (BWNoteLength_1_16T);
    image = kittest::render (*c);
    EXPECT_FALSE (kittest::near (kittest::pixel (image, 52 / 3, 10), juce::Colour (0xff252533)));
    t.setQuantization (BWNoteLength_1_16);
}

// An index of 200 must end up as 9 rather than read past the colour tables. The Density lane is
// rendered as well because value lanes also use the medium shades.
TEST_F (StepPainter, DamagedColourIndexIsClamped)
{
    auto& t = track (0);
    t.setColourIndex (200);
    editStep (t, 0)->active = 1;
    auto c = cell (0, 0, BWSequencerMode_Density);
    EXPECT_NO_THROW (kittest::render (*c));
    c->lane = BWSequencerMode_Steps;
    EXPECT_TRUE (kittest::near (centre (*c), trackColours[9]));
}

TEST_F (TrackRow, LaysOutBeatsTripletsAndJoinedSteps)
{
    row->resized();
    auto& s = row->steps;
    EXPECT_EQ (s[0]->getX(), 0);
    // Gaps are 1 pixel inside a beat and 2 between beats. For 32 steps that is 24 * 1 + 7 * 2 = 38
    // pixels, leaving 1742 for the cells, which does not divide evenly; the last cell must still
    // end exactly at the row's edge.
    EXPECT_EQ (s[1]->getX() - s[0]->getRight(), 1);
    EXPECT_EQ (s[4]->getX() - s[3]->getRight(), 2);
    EXPECT_EQ (s[31]->getRight(), 1780);
    EXPECT_EQ (s[0]->getHeight(), 80);
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE (s[(size_t) i]->isVisible());

    shown().setJoined (4, 7);
    flushMessages();
    // The first joined cell stretches to the end of the group and the others are hidden. Hidden
    // cells keep their bounds, so a point over step 7 can still be looked up and must lead to step
    // 4.
    EXPECT_EQ (s[4]->getRight(), s[7]->getRight());
    EXPECT_FALSE (s[5]->isVisible());
    EXPECT_FALSE (s[7]->isVisible());
    EXPECT_EQ (row->getStepAt (s[7]->getBounds().getCentre()), s[4].get());

    shown().setTripletMode (true);
    flushMessages();
    // Beats now hold three steps, so the wide gap moves from before step 4 to before steps 3 and
    // 6. Eight beats of three use steps 0 to 23, which fill the whole width.
    EXPECT_EQ (s[3]->getX() - s[2]->getRight(), 2);
    EXPECT_EQ (s[6]->getX() - s[5]->getRight(), 2);
    EXPECT_EQ (s[4]->getX() - s[3]->getRight(), 1);
    EXPECT_EQ (s[23]->getRight(), 1780);
    for (int i = 24; i < 32; ++i)
        EXPECT_FALSE (s[(size_t) i]->isVisible());
}

TEST_F (TrackRow, PaintDragTogglesEachStepOnceSkipsLockedStepsAndIsOneAction)
{
    auto& t = shown();
    // Locked before the history head is read, so that only the gesture counts toward the actions.
    t.setStepLock (6, true);
    const int before = instrument.head();
    // The press lands on an inactive step, which makes the whole drag paint "on".
    gesture (*row, { at (3), at (4), at (3), at (5), at (6), at (7), at (8) });
    flushMessages();
    for (int i : { 3, 4, 5, 7, 8 })
        EXPECT_EQ (t.getStep (i).active, 1) << i;
    EXPECT_EQ (t.getStep (6).active, 0);
    EXPECT_EQ (t.getStep (2).active, 0);
    EXPECT_EQ (instrument.actionsSince (before), 1);

    // Starting on an active step paints "off".
    gesture (*row, { at (4), at (5), at (8) });
    EXPECT_EQ (t.getStep (4).active, 0);
    EXPECT_EQ (t.getStep (5).active, 0);
    EXPECT_EQ (t.getStep (8).active, 0);
    EXPECT_EQ (t.getStep (7).active, 1); // not crossed

    // The first undo takes back the whole "off" drag, the second the whole "on" drag.
    instrument.undo().undo();
    EXPECT_EQ (t.getStep (4).active, 1);
    instrument.undo().undo();
    EXPECT_EQ (t.getStep (3).active, 0);
    EXPECT_EQ (t.getStep (8).active, 0);
}

// Values are tried at a limit, where the nudge must change nothing, and inside the range, where it
// must move by exactly one. A click at 0.2 of the height nudges up, one at 0.8 down.
TEST_F (TrackRow, NudgesStayInsideTheLaneRange)
{
    auto& t = shown();
    struct Case
    {
        BWSequencerMode lane;
        std::function<void()> set;
        float y;
        std::function<int()> value;
        int expected;
    };
    const Case cases[] = {
        { BWSequencerMode_Density, [&] { editStep (t, 1)->density = 5; }, 0.2f, [&] { return (int) t.getStep (1).density; }, 5 },
        { BWSequencerMode_Density, [&] { editStep (t, 1)->density = 2; }, 0.2f, [&] { return (int) t.getStep (1).density; }, 3 },
        { BWSequencerMode_Pan, [&] { editStep (t, 1)->pan = -50; }, 0.8f, [&] { return (int) t.getStep (1).pan; }, -50 },
        { BWSequencerMode_Pan, [&] { editStep (t, 1)->pan = 0; }, 0.8f, [&] { return (int) t.getStep (1).pan; }, -1 },
        { BWSequencerMode_Pitch, [&] { editStep (t, 1)->pitch = 127; }, 0.2f, [&] { return (int) t.getStep (1).pitch; }, 127 },
        { BWSequencerMode_Volume, [&] { editStep (t, 1)->volume = 0; }, 0.8f, [&] { return (int) t.getStep (1).volume; }, 0 },
    };
    for (const auto& k : cases)
    {
        row->setLane (k.lane);
        k.set();
        click (*row, at (1, k.y));
        EXPECT_EQ (k.value(), k.expected) << (int) k.lane;
    }
    // A locked track takes no nudge.
    t.setLockTrack (true);
    row->setLane (BWSequencerMode_Volume);
    // Without the track lock, this click in the upper half would give 51.
    editStep (t, 1)->volume = 50;
    click (*row, at (1, 0.2f));
    EXPECT_EQ (t.getStep (1).volume, 50);
}

TEST_F (TrackRow, DoubleClickOnTheMarkerResets)
{
    auto& t = shown();
    row->setLane (BWSequencerMode_Volume);
    editStep (t, 5)->volume = 40;
    kittest::render (*row);
    // valueArea is relative to the cell, while clicks are given in row coordinates, so the cell's
    // x is added. The cells start at the row's top, so y needs no shift.
    const auto marker = row->steps[5]->valueArea.translated ((float) row->steps[5]->getX(), 0.0f);
    const int before = instrument.head();
    // The marker of 40 lies in the lower half: each click nudges down first.
    click (*row, marker.getCentre(), 1);
    EXPECT_EQ (t.getStep (5).volume, 39);
    // The helper sends only a press and a release, so the row learns of the double click from the
    // event's click count.
    click (*row, marker.getCentre(), 2);
    EXPECT_EQ (t.getStep (5).volume, 100);
    EXPECT_EQ (instrument.actionsSince (before), 2);

    // Outside the marker a double click only nudges.
    click (*row, at (5, 0.05f), 2);
    EXPECT_EQ (t.getStep (5).volume, 101);

    // Pitch resets to 60 in the middle band, flam to 0 on its marker.
    row->setLane (BWSequencerMode_Pitch);
    editStep (t, 5)->pitch = 70;
    // The point lies in the upper half, so a nudge alone would leave 71.
    click (*row, at (5, 0.45f), 2);
    EXPECT_EQ (t.getStep (5).pitch, 60);
    row->setFlamView (true);
    editStep (t, 5)->flam = 30;
    // Rendered again so that the marker is read where the new flam value puts it.
    kittest::render (*row);
    click (*row, row->steps[5]->valueArea.translated ((float) row->steps[5]->getX(), 0.0f).getCentre(), 2);
    EXPECT_EQ (t.getStep (5).flam, 0);
}

TEST_F (TrackRow, ValueDragFollowsTheMouseAlongTheRow)
{
    auto& t = shown();
    row->setLane (BWSequencerMode_Volume);
    const float top = 0.0f, bottom = 80.0f;
    const auto p5 = at (5, 0.5f);
    const auto p6 = juce::Point<float> (at (6).x, 20.0f);
    const auto p7 = juce::Point<float> (at (7).x, -30.0f); // above the row: the maximum
    const int before = instrument.head();
    gesture (*row, { p5, p6, p7 });
    // The value follows the height linearly: 127 * (20 - 80) / (0 - 80) = 95.25, cut to 95. At y =
    // -30 the same sum gives about 174, which is held at 127.
    EXPECT_EQ (t.getStep (6).volume, (int) (127.0f * (20.0f - bottom) / (top - bottom)));
    EXPECT_EQ (t.getStep (7).volume, 127);
    EXPECT_EQ (instrument.actionsSince (before), 1);
}

TEST_F (TrackRow, PitchDragIsRelative)
{
    auto& t = shown();
    row->setLane (BWSequencerMode_Pitch);
    struct Case
    {
        float dy;
        int expected;
    };
    // The full height of 80 is worth 127 semitones, counted from the pitch after the press. Up 40
    // gives 60 + 63.5, cut to 123; down 40 would give -3.5 and stops at 0; up 400 stops at 127.
    for (auto k : { Case { -40.0f, 123 }, Case { 40.0f, 0 }, Case { -400.0f, 127 } })
    {
        editStep (t, 9)->pitch = 61; // the press in the lower half nudges to 60 first
        const auto down = at (9, 0.6f);
        gesture (*row, { down, down.translated (0.0f, k.dy) });
        EXPECT_EQ (t.getStep (9).pitch, k.expected) << k.dy;
    }
}

TEST_F (TrackRow, LockEditModeTogglesLocksEvenOnALockedTrack)
{
    auto& t = shown();
    t.setLockTrack (true);
    t.setLockStepsModeActive (true);
    flushMessages();
    // Asserted, because without this mode the drag below would paint steps instead of locks.
    ASSERT_TRUE (row->lockEditMode);
    gesture (*row, { at (2), at (3), at (4) });
    for (int i : { 2, 3, 4 })
        EXPECT_EQ (t.getStep (i).lock, 1) << i;
    click (*row, at (3));
    EXPECT_EQ (t.getStep (3).lock, 0);
}

TEST_F (TrackRow, CustomStepsCycleTheBeatOnRelease)
{
    auto& t = shown();
    BWEditorViewState::of (manager()).customStepsActive = true;
    const int before = instrument.head();
    // Step 6 lies in beat 1. Its new division of 1 makes the beat a single step, so step 4 is
    // joined through to 7 and the cells after it disappear.
    click (*row, at (6));
    flushMessages();
    EXPECT_EQ (t.getBeatDivision (1), 1);
    EXPECT_EQ (t.getStep (4).joinEnd, 7);
    EXPECT_FALSE (row->steps[5]->isVisible());

    // Released outside the cells: nothing cycles, the action still closes.
    row->mouseDown (seqtest::mouse (*row, at (6)));
    // The action opened by the press must be closed even when the release does nothing, or later
    // edits would fall into it. It still counts, which makes two actions in all.
    row->mouseUp (seqtest::mouse (*row, { -50.0f, 40.0f }, at (6)));
    EXPECT_EQ (t.getBeatDivision (1), 1);
    EXPECT_FALSE (instrument.undo().isActionOpen());
    EXPECT_EQ (instrument.actionsSince (before), 2);

    row->mouseMove (seqtest::mouse (*row, at (9)));
    // The column is the beat under the mouse: 9 / 4 = 2.
    EXPECT_EQ (row->hoveredColumn, 2);
    BWEditorViewState::of (manager()).customStepsActive = false;
}

TEST_F (TrackRow, RedrawsFromTheModelAlone)
{
    auto& t = shown();
    row->setLane (BWSequencerMode_Steps);
    const auto p = at (10).toInt();
    auto before = kittest::pixel (kittest::render (*row), p.x, p.y);
    // Changes the model without any mouse event, so the new picture can only come from the row
    // hearing of the change.
    t.setStepActive (10, true); // as MIDI learn or a dice would
    flushMessages();
    auto after = kittest::pixel (kittest::render (*row), p.x, p.y);
    EXPECT_TRUE (kittest::near (after, trackColours[(size_t) t.getColourIndex()]));
    EXPECT_FALSE (kittest::near (before, after));

    t.setRange ({ 0, 7 });
    flushMessages();
    // The range includes its last step: 7 is still inside, 10 is not.
    EXPECT_FALSE (row->steps[10]->inRange);
    EXPECT_TRUE (row->steps[7]->inRange);

    row->setPlayingStep (10);
    EXPECT_TRUE (row->steps[10]->playing);
    row->setPlayingStep (11);
    // One step is lit at a time, so moving on must also clear the step before.
    EXPECT_FALSE (row->steps[10]->playing);

    row->setDropHighlight (true);
    const auto dim = kittest::pixel (kittest::render (*row), p.x, p.y);
    EXPECT_LT (dim.getBrightness(), after.getBrightness());

    auto drag = row->createDragImage (true);
    EXPECT_EQ (drag.getHeight(), 80);
    // White here is fully opaque, so a single opaque white pixel in the drag image would fail the
    // check.
    EXPECT_LE (kittest::countColour (drag, juce::Colours::white), 0); // half alpha everywhere
}
