// ALL STEPS, CUSTOM RANGE, SCALE / ROOT / SNAP TO SCALE on the real dice.

#include "SequencerTestSupport.h"
#include "support/TrackScenes.h"

#include "ui/sequencer/BWLaneValueTools.h"

using seqtest::mouse;
using tamborix::test::flushMessages;

namespace
{
struct LaneTools : seqtest::Fixture
{
    // Gives all eight tracks the same start: no fixed values, custom range off, range 52 to 67.
    // The tests can then count on what a new tool displays.
    void SetUp() override
    {
        for (int t = 0; t < 8; ++t)
        {
            auto& d = track (t).dice;
            for (int lane = 0; lane < 5; ++lane)
                d.setFixedValueActive ((BWSequencerMode) lane, false, false, false);
            d.setFixedPitchRangeActive (false, false);
            d.setFixedPitchRangeStepper ({ 52, 67 }, false);
        }
        // Delivers notices still queued from the set-up, so they cannot arrive in the middle of a
        // test.
        flushMessages();
    }
    using Window = seqtest::ShownOnDesktop;
    // Drags a vertical stepper up by dy pixels and releases.
    void dragUp (BWStepper& s, float dy)
    {
        // The press point is handed to each later event as well, since the drag distance is
        // measured from it.
        const juce::Point<float> press (10.0f, 10.0f);
        s.mouseDown (mouse (s, press));
        // Moves one pixel at a time, so the stepper sees each position on the way and not one big
        // jump.
        for (float y = 1.0f; y <= dy; y += 1.0f)
            s.mouseDrag (mouse (s, { 10.0f, 10.0f - y }, press));
        s.mouseUp (mouse (s, { 10.0f, 10.0f - dy }, press));
    }
};
} // namespace

TEST (LaneValueText, ByLane)
{
    // Density is stored as an index from 0 to 5; the text shows what the index stands for, here 8.
    EXPECT_EQ (laneValueText (BWSequencerMode_Density, 5), "8");
    // Octaves are numbered so that note 60 is C3. 127 is 10 * 12 + 7, a G ten octaves above note
    // 0, which is C-2, hence G8. 128 is past the last MIDI note and gives no text.
    EXPECT_EQ (laneValueText (BWSequencerMode_Pitch, 127), "G8");
    EXPECT_EQ (laneValueText (BWSequencerMode_Pitch, 128), "");
    EXPECT_EQ (laneValueText (BWSequencerMode_Pan, -50), "L50");
    EXPECT_EQ (laneValueText (BWSequencerMode_Volume, 100), "100");
}

TEST_F (LaneTools, AllStepsActsOnEveryTrackWithNoneSelected)
{
    manager().setSequencerMode (BWSequencerMode_Volume);
    manager().setSelectedTrack (0);
    BWFixedStepsComponent tool (manager());
    tool.setBounds (0, 0, 160, 61);
    EXPECT_FALSE (tool.toggle->getToggleState());

    track (5).setLockTrack (true);
    track (2).setStepLock (4, true);
    // Taken after the locks are set, so only the toggle's own action is counted.
    const int before = instrument.head();
    tool.stepper->setValue (90, false);
    // triggerClick() only posts the click, so nothing has happened until the messages are flushed.
    tool.toggle->triggerClick();
    flushMessages();
    EXPECT_EQ (instrument.actionsSince (before), 1);
    EXPECT_TRUE (tool.toggle->getToggleState());
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE (track (t).dice.isFixedValueActive (BWSequencerMode_Volume)) << t;
    // The dice writes the value into unlocked steps of unlocked tracks.
    track (0).dice.setFixedValueStepper (BWSequencerMode_Volume, 70, true, false);
    // Step 3 carries no lock, so it takes the new value at once.
    EXPECT_EQ (track (0).getStep (3).volume, 70);

    // One track without the flag: the all-tracks toggle shows off.
    track (3).dice.setFixedValueActive (BWSequencerMode_Volume, false, false, false);
    flushMessages();
    // With no track selected the toggle shows on only if all eight tracks have the flag, so one
    // without it is enough.
    EXPECT_FALSE (tool.toggle->getToggleState());
    EXPECT_EQ (tool.trackIndex, 0);
    // With none selected the tool shows the first track, whose value was last set to 70.
    EXPECT_EQ (tool.stepper->getValue(), 70);
}

TEST_F (LaneTools, LaneSwitchLoadsThenClampsAndDragsLeaveOneActionPerValue)
{
    manager().setSelectedTrack (1);
    manager().setSequencerMode (BWSequencerMode_Pitch);
    track (0).dice.setFixedValueStepper (BWSequencerMode_Pitch, 100, false, false);
    track (0).dice.setFixedValueStepper (BWSequencerMode_Density, 3, false, false);
    BWFixedStepsComponent tool (manager());
    tool.setBounds (0, 0, 160, 61);
    Window window (tool);
    EXPECT_EQ (tool.stepper->getValue(), 100);
    manager().setSequencerMode (BWSequencerMode_Density);
    flushMessages();
    // The new lane's own value has to be loaded before the range 0 to 5 applies. In the other
    // order the pitch value 100 would be cut to 5 and could end up stored.
    EXPECT_EQ (tool.stepper->getValue(), 3);
    EXPECT_EQ (tool.stepper->getRange(), juce::Range<int> (0, 5));
    EXPECT_EQ (track (0).dice.getFixedValue (BWSequencerMode_Pitch), 100); // nothing written back

    manager().setSequencerMode (BWSequencerMode_Volume);
    track (0).dice.setFixedValueStepper (BWSequencerMode_Volume, 100, false, false);
    flushMessages();
    const int before = instrument.head();
    // 127 values over twice the 40 px width: 1.59 values per pixel, so three
    // pixels pass 102, 103 and 105, each an undo step of its own.
    ASSERT_EQ (tool.stepper->getWidth(), 40);
    // 100 + 3 * 127 / 80 = 104.76, which rounds to 105.
    dragUp (*tool.stepper, 3.0f);
    EXPECT_EQ (track (0).dice.getFixedValue (BWSequencerMode_Volume), 105);
    EXPECT_EQ (instrument.actionsSince (before), 3);
    EXPECT_EQ (track (1).dice.getFixedValue (BWSequencerMode_Volume), 100); // only the selected track
}

TEST_F (LaneTools, CustomRangeEndsNeverCrossAndTypeNoteNames)
{
    manager().setSelectedTrack (3);
    BWFixedPitchRangeComponent tool (manager());
    tool.setBounds (0, 0, 300, 61);
    Window window (tool);
    auto& low = *tool.rangeStepper->lowStepper;
    auto& high = *tool.rangeStepper->highStepper;
    EXPECT_EQ (low.getValue(), 52);
    EXPECT_EQ (high.getValue(), 67);
    // Each end limits the other: the lower stepper's range stops at the upper value, 67.
    EXPECT_EQ (low.getRange(), juce::Range<int> (0, 67));

    struct Case
    {
        const char* text;
        int expected;
    };
    // The upper end is moved out of the way first, or the typed 100 would be stopped at 67.
    high.setValue (127, true);
    // A name counts as (octave + 2) * 12 plus the note: c#3 is 5 * 12 + 1 = 61 and c-1 is 12. A
    // bare c gives 36, the same as c1, and plain digits are taken as the note number.
    for (auto k : { Case { "c#3", 61 }, Case { "c", 36 }, Case { "c-1", 12 }, Case { "100", 100 } })
    {
        low.mouseDoubleClick (mouse (low, { 5.0f, 5.0f }, 2));
        low.getTypingEditor()->setText (k.text, false);
        // Called directly, in place of the key that would end the typing.
        low.commitTypedValue();
        EXPECT_EQ (low.getValue(), k.expected) << k.text;
        EXPECT_EQ (track (2).dice.getFixedPitchRange().getStart(), k.expected);
        EXPECT_EQ (high.getRange().getStart(), k.expected);
    }
    // Typed below the other end, the upper end stops at it; the lower end cannot pass it either.
    high.mouseDoubleClick (mouse (high, { 5.0f, 5.0f }, 2));
    high.getTypingEditor()->setText ("c-1", false);
    high.commitTypedValue();
    EXPECT_EQ (high.getValue(), 100);
    high.setValue (110, true);
    EXPECT_EQ (low.getRange().getEnd(), 110);
    low.mouseDoubleClick (mouse (low, { 5.0f, 5.0f }, 2));
    low.getTypingEditor()->setText ("127", false);
    low.commitTypedValue();
    EXPECT_EQ (low.getValue(), 110);
    // Both ends may meet on one note; the range is then stored as 110 to 110.
    EXPECT_EQ (track (2).dice.getFixedPitchRange(), juce::Range<int> (110, 110));
    high.setValue (115, true);

    // Dragging the upper end is one undo action.
    const int before = instrument.head();
    dragUp (high, 5.0f);
    EXPECT_GT (high.getValue(), 115);
    // Here the whole drag is one action, unlike the fixed value stepper, which records one for
    // each value passed.
    EXPECT_EQ (instrument.actionsSince (before), 1);
}

TEST_F (LaneTools, CustomRangeToggleFollowsOnlyTheShownTrackAndIsNotUndoable)
{
    manager().setSelectedTrack (2);
    BWFixedPitchRangeComponent tool (manager());
    const int before = instrument.head();
    tool.toggle->triggerClick();
    flushMessages();
    EXPECT_TRUE (track (1).dice.isFixedPitchRangeActive());
    EXPECT_FALSE (track (0).dice.isFixedPitchRangeActive());
    // The flag has changed, yet nothing was added to the undo history.
    EXPECT_EQ (instrument.actionsSince (before), 0);

    // Another track's flag does not reach the toggle.
    track (6).dice.setFixedPitchRangeActive (false, false);
    flushMessages();
    EXPECT_TRUE (tool.toggle->getToggleState());
    track (1).dice.setFixedPitchRangeActive (false, false);
    flushMessages();
    EXPECT_FALSE (tool.toggle->getToggleState());
}

TEST_F (LaneTools, RootAndSnapToScale)
{
    manager().setSelectedTrack (0);
    BWPitchScaleComponent tool (manager());
    tool.setBounds (0, 0, 500, 61);
    EXPECT_EQ (tool.scaleButton->getButtonText(), track (0).dice.getScale().name);
    const int before = instrument.head();
    // Combo box ids start at 1, because JUCE keeps 0 for "nothing selected", so id 3 is root 2,
    // which is D. The synchronous notice makes a flush unnecessary.
    tool.rootCombo->setSelectedId (3, juce::sendNotificationSync);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (track (t).dice.getScaleRoot(), 2) << t;
    // All eight roots change in a single undo step.
    EXPECT_EQ (instrument.actionsSince (before), 1);

    track (4).dice.setPitchScaleId (3); // Major
    editStep (track (4), 0)->pitch = 61; // C# lies in D major
    // D major has the notes D, E, F#, G, A, B and C#. D# (63) is one semitone from both D (62) and
    // E (64); the upper one wins, so 64 is expected below.
    editStep (track (4), 1)->pitch = 63; // D# does not: the upper neighbour E first
    // Number 5 is track (4), the one whose steps were just prepared.
    manager().setSelectedTrack (5);
    tool.snapButton->triggerClick();
    flushMessages();
    EXPECT_EQ (track (4).getStep (0).pitch, 61);
    EXPECT_EQ (track (4).getStep (1).pitch, 64);
    tamborix::test::writeGalleryImage ("pitch_scale_tool", kittest::render (tool));
}
