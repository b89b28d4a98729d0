// Shift and transpose, the row handles, the sequencer's sample buttons (with
// their file drops) and the copy columns, on the real model.

#include "SequencerTestSupport.h"
#include "support/TrackScenes.h"

#include "library/BWSampleManager.h"
#include "ui/sequencer/BWRowButtons.h"
#include "ui/sequencer/BWTrackView.h"

using tamborix::test::flushMessages;
using tamborix::test::pumpUntil;
using tamborix::test::TempDir;
using tamborix::test::writeWav;

namespace
{
// Each test writes its wav files into the fixture's folder member, so the arrow test steps through
// the three files it made itself. The comparator is held here because the sample buttons are
// handed it on construction.
struct RowButtons : seqtest::Fixture
{
    juce::File wav (const juce::String& name)
    {
        auto f = folder / name;
        std::vector<float> tone (2000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.5f * std::sin ((float) i * 0.05f);
        writeWav (f, { tone });
        return f;
    }
    // Being loaded is not enough: when the arrows replace c.wav by a.wav the track already has a
    // sample, so the wait also compares the file and cannot end on the old one.
    bool waitForSample (int t, const juce::File& f)
    {
        return pumpUntil ([&] { return track (t).sample.isLoaded() && track (t).sample.getFile().file == f; });
    }
    TempDir folder;
    const juce::File::NaturalFileComparator comparator { true };
};
} // namespace

// The selection counts from 1 while track() counts from 0, so selecting 3 targets track (2). Pitch
// 60 becomes 61, 127 stays at the top of the MIDI range, and the locked step keeps 50.
TEST_F (RowButtons, TransposeRaisesUnlockedStepsOfTheSelectedTrackInOneAction)
{
    manager().setSelectedTrack (3);
    auto& t = track (2);
    editStep (t, 0)->pitch = 60;
    editStep (t, 1)->pitch = 127;
    editStep (t, 2)->pitch = 50;
    t.setStepLock (2, true);
    BWShiftComponent shift (manager());
    shift.transposeMode = true;
    const int before = instrument.head();
    shift.rightButton->triggerClick();
    // JUCE's triggerClick posts the click as a message instead of running it at once, so the
    // messages have to be pumped before the model is read.
    flushMessages();
    EXPECT_EQ (t.getStep (0).pitch, 61);
    EXPECT_EQ (t.getStep (1).pitch, 127);
    EXPECT_EQ (t.getStep (2).pitch, 50);
    // The neighbouring track still has the starting pitch 60, which shows that just the selected
    // one was transposed.
    EXPECT_EQ (track (3).getStep (0).pitch, 60);
    EXPECT_EQ (instrument.actionsSince (before), 1);
    instrument.undo().undo();
    EXPECT_EQ (t.getStep (0).pitch, 60);
    EXPECT_EQ (shift.rightButton->getComponentID(), "Shift Right");
}

// Selection 0 stands for all tracks. Step 1 is set on each of the eight, so a left shift must
// bring it to step 0, except where a lock holds the pattern.
TEST_F (RowButtons, ShiftMovesAllTracksButLockedOnes)
{
    manager().setSelectedTrack (0);
    for (int i = 0; i < 8; ++i)
        editStep (track (i), 1)->active = 1;
    track (2).setLockTrack (true);
    // The second kind of lock sits in the track's dice settings. It has to stop the shift just as
    // the track lock does, so tracks 2 and 5 both keep step 1.
    track (5).dice.setLockSteps (true);
    BWShiftComponent shift (manager());
    shift.leftButton->triggerClick();
    flushMessages();
    for (int i = 0; i < 8; ++i)
    {
        const bool kept = i == 2 || i == 5;
        EXPECT_EQ (track (i).getStep (0).active, kept ? 0 : 1) << i;
        EXPECT_EQ (track (i).getStep (1).active, kept ? 1 : 0) << i;
    }
    // The same two buttons now change pitch: left lowers by one, so track 1 goes from 60 to 59
    // while locked track 2 keeps its 70.
    shift.transposeMode = true;
    editStep (track (2), 0)->pitch = 70;
    shift.leftButton->triggerClick();
    flushMessages();
    EXPECT_EQ (track (2).getStep (0).pitch, 70);
    EXPECT_EQ (track (1).getStep (0).pitch, 59);
    shift.setSize (131, 61);
    auto image = kittest::render (shift);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 1, 1), juce::Colour (0xff343548)));
    tamborix::test::writeGalleryImage ("shift_tool_transpose", image);
}

TEST_F (RowButtons, HandlesCarryTheirRowAndTheDragDescription)
{
    BWTrackView row (manager(), track (3));
    // The last argument picks swap or copy and with it the prefix, ts or td. The row number after
    // it counts from 0, and the panel's drag tests use the same strings as drag descriptions.
    BWDragSwapButton swap (row, 3, true), copy (row, 3, false);
    EXPECT_EQ (swap.getComponentID(), "ts3");
    EXPECT_EQ (copy.getComponentID(), "td3");
    swap.setBounds (0, 0, 30, 30);
    auto image = kittest::render (swap);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 1, 1), juce::Colour (0xff343548)));
    // The background colour must appear, but on fewer than all 900 pixels. That proves a symbol
    // was drawn over it without fixing its shape.
    EXPECT_GT (kittest::countColour (image, juce::Colour (0xff343548)), 0);
    EXPECT_LT (kittest::countColour (image, juce::Colour (0xff343548)), 30 * 30);
    // Without a drag container nothing starts (and nothing breaks).
    swap.mouseDown (seqtest::mouse (swap, { 5.0f, 5.0f }));
}

TEST_F (RowButtons, AudioDropsOnATrackButtonLoadInOneAction)
{
    const auto upper = wav ("Kick.WAV");
    // The track number counts from 0 here, so the file dropped on this button ends up in track
    // (4). The other button has number 0 too, but its last argument makes it the one for all
    // tracks.
    BWSampleButtonMainPanel button (manager(), 4, comparator, false);
    BWSampleButtonMainPanel all (manager(), 0, comparator, true);
    EXPECT_EQ (all.getButtonText(), "Selected: ALL");
    EXPECT_TRUE (button.isInterestedInFileDrag ({ upper.getFullPathName() }));
    EXPECT_FALSE (button.isInterestedInFileDrag ({ (folder / "notes.txt").getFullPathName() }));
    // The extension is the last path element's: a dotted folder does not make one.
    EXPECT_TRUE (button.isInterestedInFileDrag ({ "/a/b.dir/kick" }));
    // Here the folder carries the audio extension and the file does not, so a search for ".wav"
    // anywhere in the path would wrongly accept it.
    EXPECT_FALSE (button.isInterestedInFileDrag ({ "/a/b.wav/kick.txt" }));

    button.fileDragEnter ({ upper.getFullPathName() }, 0, 0);
    EXPECT_TRUE (button.dimmed);
    const int before = instrument.head();
    button.filesDropped ({ upper.getFullPathName() }, 0, 0);
    EXPECT_FALSE (button.dimmed);
    EXPECT_EQ (instrument.actionsSince (before), 1);
    ASSERT_TRUE (waitForSample (4, upper));
    // The caption is waited for separately, because it can change after the sample itself is
    // loaded. It shows the file name without its extension.
    EXPECT_TRUE (pumpUntil ([&] { return button.getButtonText() == "Kick"; }));

    // The all-tracks button takes nothing.
    all.filesDropped ({ upper.getFullPathName() }, 0, 0);
    EXPECT_FALSE (track (0).sample.isLoaded());
    EXPECT_EQ (all.getButtonText(), "Selected: ALL");
}

TEST_F (RowButtons, ArrowsStepThroughTheFolderAndWrap)
{
    const auto a = wav ("a.wav");
    // The middle file makes the wrap visible: with just two files, next and previous would both
    // lead to the other one.
    wav ("b.wav");
    const auto c = wav ("c.wav");
    BWSampleButton button (manager(), 1, comparator, false, false);
    button.setBounds (0, 0, 232, 40);
    // No sample: "+" and arrows that do nothing.
    const int before = instrument.head();
    button.nextButton->triggerClick();
    flushMessages();
    EXPECT_EQ (instrument.actionsSince (before), 0);
    tamborix::test::writeGalleryImage ("sample_button_empty", kittest::render (button));

    // Starting on the last file, next has to wrap to a.wav, and previous from there has to wrap
    // back to c.wav.
    ASSERT_TRUE (manager().getSampleManager()->setTrackSample (zib::File (c), 1, false, false));
    ASSERT_TRUE (waitForSample (1, c));
    button.nextButton->triggerClick();
    flushMessages();
    ASSERT_TRUE (waitForSample (1, a));
    // The name follows the load's notification, which may come a message later.
    EXPECT_TRUE (pumpUntil ([&] { return button.getButtonText() == "a"; })) << button.getButtonText();
    button.previousButton->triggerClick();
    flushMessages();
    ASSERT_TRUE (waitForSample (1, c));
    // The arrows are squares as high as the button, 40 pixels, one at each end. The right one
    // therefore starts at 232 - 40 = 192.
    EXPECT_EQ (button.previousButton->getBounds(), juce::Rectangle<int> (0, 0, 40, 40));
    EXPECT_EQ (button.nextButton->getBounds(), juce::Rectangle<int> (192, 0, 40, 40));
    tamborix::test::writeGalleryImage ("sample_button_loaded", kittest::render (button));
}

TEST_F (RowButtons, LibraryVariantClicksOrDragsAndCutsLongNames)
{
    // A name of 51 characters passes whole. From 52 on it is cut to 50 and two dots are added.
    EXPECT_EQ (BWSampleButtonLibraryPanel::dragName (juce::String::repeatedString ("x", 51)).length(), 51);
    EXPECT_EQ (BWSampleButtonLibraryPanel::dragName (juce::String::repeatedString ("x", 52)),
               juce::String::repeatedString ("x", 50) + "..");
    BWSampleButtonLibraryPanel button (manager(), 2, comparator, false, false);
    button.setBounds (0, 0, 200, 40);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    const juce::Point<float> p (100.0f, 20.0f);
    button.mouseDown (seqtest::mouse (button, p));
    button.mouseUp (seqtest::mouse (button, p));
    EXPECT_EQ (clicks, 1);
    // A second press before the release dims and blocks the drag.
    button.mouseDown (seqtest::mouse (button, p));
    button.mouseDown (seqtest::mouse (button, p));
    EXPECT_TRUE (button.dimmed);
    button.mouseUp (seqtest::mouse (button, p));
    EXPECT_FALSE (button.dimmed);
    // Two presses and a single release must end at zero, not one, or the next ordinary click would
    // count as a second press.
    EXPECT_EQ (button.pressCount, 0);
}

TEST_F (RowButtons, CopyColumnPaints)
{
    BWColumnComponent column;
    column.setBounds (0, 0, 100, 300);
    auto plain = kittest::render (column);
    // An unmarked column is a translucent veil, alpha 0x26 or about 15 percent, so the steps
    // beneath stay readable. The tolerance of 2 allows for rounding in the blend.
    EXPECT_NEAR (kittest::pixel (plain, 50, 150).getAlpha(), 0x26, 2);
    column.showIcon = true;
    auto marked = kittest::render (column);
    EXPECT_TRUE (kittest::near (kittest::pixel (marked, 50 - 18, 150), juce::Colour (0xff343548)));
    tamborix::test::writeGalleryImage ("copy_column_marked", marked);
}
