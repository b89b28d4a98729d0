// The eight sample lanes of the library overlay on a real instrument: their
// parts and layout, solo, mute, dice, lock and clear through the model, the
// drops of samples, presets, files and folders, the chooser and the preview.

#include "LibraryTestSupport.h"

#include "support/Popups.h"

using libtest::dragOf;
using libtest::flushMessages;
using libtest::press;
using libtest::presetDrag;
using libtest::pumpUntil;
using libtest::writeTone;
using Lane = BWLibraryPanel::SampleLane;

namespace
{
// Lanes and tracks share one zero-based index here, so lane (2) belongs to track (2), which the
// user sees as track 3. The three tones lie in a folder of their own named kit, so a test can tell
// from a short name such as "b" which file reached a track.
struct SampleLanes : libtest::Fixture
{
    SampleLanes()
    {
        build();
        for (auto name : { "a.wav", "b.wav", "c.wav" })
            writeTone (outside.dir.getChildFile ("kit").getChildFile (name));
    }
    Lane& lane (int i) { return *panel->lanes[(size_t) i]; }
    juce::String path (const char* name)
    {
        return (outside.dir.getChildFile ("kit").getChildFile (name)).getFullPathName();
    }
    // Puts a kit file on a track through the sample manager instead of a lane, to give a test a
    // known starting point. ASSERT_TRUE leaves only this helper: if the wait fails, the test is
    // marked as failed but its body still goes on after the call.
    void load (int t, const char* name)
    {
        sampleManager().setTrackSample (zib::File (outside.dir.getChildFile ("kit").getChildFile (name)), (uint8_t) t,
                                        false, true);
        // A track names its sample without the extension, so "a.wav" is awaited as "a".
        ASSERT_TRUE (waitForSample (t, juce::File (path (name)).getFileNameWithoutExtension()));
    }
    // Takes all eight flags at once, in lane order, so one comparison checks both the lanes that
    // must light and those that must stay dark.
    std::vector<bool> lit()
    {
        std::vector<bool> out;
        for (int i = 0; i < 8; ++i)
            out.push_back (lane (i).dragOver);
        return out;
    }
};
} // namespace

TEST_F (SampleLanes, PartsCarryTheirIdentifiersAndFillTheGrid)
{
    auto& l = lane (2);
    EXPECT_EQ (l.getComponentID(), "sLComponent");
    EXPECT_EQ (l.trackButton->getButtonText(), "3");
    // Dice and lock carry the same identifier, so the identifier alone cannot tell these two
    // apart.
    const std::pair<juce::Component*, const char*> ids[] = {
        { l.trackButton.get(), "sLTrack" },   { l.soloButton.get(), "sLSolo" }, { l.muteButton.get(), "sLMute" },
        { l.diceButton.get(), "sLDice" },     { l.lockButton.get(), "sLDice" }, { l.clearButton.get(), "sLClear" },
        { l.sampleButton.get(), "sLSample" },
    };
    for (auto [c, id] : ids)
        EXPECT_EQ (c->getComponentID(), id);

    // Six equal columns, two rows: the number spans both rows, the sample button the lower row's five columns.
    const auto inset = (int) ((float) l.getHeight() * 4.0f / 100.0f);
    // The margin is 4 percent of the lane's height, cut down to whole pixels: a height of 60 gives
    // 2.4 and so 2.
    const auto area = l.getLocalBounds().reduced (inset);
    EXPECT_EQ (l.trackButton->getX(), area.getX());
    EXPECT_EQ (l.trackButton->getY(), area.getY());
    EXPECT_NEAR (l.trackButton->getBottom(), area.getBottom(), 1);
    EXPECT_NEAR (l.sampleButton->getRight(), area.getRight(), 1);
    EXPECT_EQ (l.sampleButton->getX(), l.soloButton->getX());
    EXPECT_GT (l.sampleButton->getY(), l.soloButton->getBottom());
    // Any rounding in the width of one column counts five times in this product, hence a tolerance
    // of 8 pixels where the edges above get 1.
    EXPECT_NEAR (l.sampleButton->getWidth(), 5 * l.trackButton->getWidth(), 8);
    // The casts give the braced list one element type, which the loop needs if the buttons are of
    // different classes.
    for (juce::Component* b : { (juce::Component*) l.muteButton.get(), (juce::Component*) l.diceButton.get(),
                                (juce::Component*) l.lockButton.get(), (juce::Component*) l.clearButton.get() })
        EXPECT_EQ (b->getY(), l.soloButton->getY());
    // getRight() is the first x past the button, so this allows the two to touch but not to
    // overlap: a solo button covering 20 to 39 has a right edge of 40, and mute may start at 40.
    EXPECT_LT (l.soloButton->getRight(), l.muteButton->getX() + 1);
    EXPECT_LT (l.lockButton->getRight(), l.clearButton->getX() + 1);
}

TEST_F (SampleLanes, SoloAndMuteGoThroughTheTrackInOneActionEachAndFollowIt)
{
    auto& l = lane (1);
    // The position in the action history is read just before the press, so the count below covers
    // that press alone.
    int before = instrument.head();
    press (*l.soloButton);
    flushMessages();
    EXPECT_TRUE (track (1).isSoloed());
    EXPECT_EQ (instrument.actionsSince (before), 1);

    // Muting a soloed track clears its solo; both buttons follow the track.
    before = instrument.head();
    press (*l.muteButton);
    flushMessages();
    EXPECT_TRUE (track (1).isMuted());
    EXPECT_FALSE (track (1).isSoloed());
    EXPECT_FALSE (l.soloButton->getToggleState());
    // Mute going on and solo going off count as one action together, which is why the single undo
    // below restores both.
    EXPECT_EQ (instrument.actionsSince (before), 1);

    // Undo brings back the soloed, unmuted track, and the lane shows it.
    instrument.undo().undo();
    flushMessages();
    EXPECT_FALSE (track (1).isMuted());
    EXPECT_TRUE (track (1).isSoloed());
    EXPECT_FALSE (l.muteButton->getToggleState());
    EXPECT_TRUE (l.soloButton->getToggleState());
    // Another track's change leaves this lane alone.
    track (4).setMute (true);
    flushMessages();
    // Lane 4 showing its mute proves that the change has already been passed on, so lane 1 is
    // unchanged because it ignored it and not because the news is still on its way.
    EXPECT_FALSE (l.muteButton->getToggleState());
    EXPECT_TRUE (lane (4).muteButton->getToggleState());
}

TEST_F (SampleLanes, DiceTakesAnotherFileOfTheFolderUnlessTheLaneLocksTheSample)
{
    load (3, "a.wav");
    auto& l = lane (3);
    press (*l.lockButton);
    EXPECT_TRUE (track (3).isSampleLocked());
    press (*l.diceButton);
    flushMessages();
    // That nothing happens cannot be waited for, so the message loop runs for a while to give an
    // unwanted load time to show up before the name is checked.
    tamborix::test::pumpFor (200);
    EXPECT_EQ (track (3).sample.getName(), "a");

    press (*l.lockButton);
    EXPECT_FALSE (track (3).isSampleLocked());
    // Read after the lock is released, so the count holds only what the dice does.
    const int before = instrument.head();
    press (*l.diceButton);
    EXPECT_EQ (instrument.actionsSince (before), 1);
    // The action is there at once, but the file arrives later and has to be awaited. Which file
    // comes is left open: b and c both pass, while a would mean that the dice kept the sample it
    // had.
    EXPECT_TRUE (
        pumpUntil ([&] { return track (3).sample.getName() == "b" || track (3).sample.getName() == "c"; }, 20000));

    // The lock does not stop a sample set through a drop.
    press (*l.lockButton);
    // A sample drag is described by "sf" followed directly by the full path. The track holds b or
    // c by now, so finding a afterwards can only be the work of this drop.
    l.itemDropped (dragOf ("sf" + path ("a.wav"), l));
    EXPECT_TRUE (waitForSample (3, "a"));
}

TEST_F (SampleLanes, ClearUnloadsInOneActionAndDoesNothingWithoutASample)
{
    auto& l = lane (5);
    int before = instrument.head();
    press (*l.clearButton);
    // Clearing an empty lane must not leave an undo step that changes nothing.
    EXPECT_EQ (instrument.actionsSince (before), 0);

    load (5, "b.wav");
    // Asks only for some pixels close to this colour, because the exact number would depend on how
    // the text is rendered.
    EXPECT_GT (kittest::countColour (kittest::render (l), juce::Colour (0xffebebeb), {}, 30), 0);
    before = instrument.head();
    press (*l.clearButton);
    flushMessages();
    EXPECT_FALSE (track (5).sample.isLoaded());
    EXPECT_EQ (instrument.actionsSince (before), 1);
    EXPECT_EQ (l.sampleButton->getButtonText(), "");
}

TEST_F (SampleLanes, SampleDropsLightOnlyTheTargetAndLoadWithoutJoiningTheUserSamples)
{
    auto& target = lane (6);
    // The drag is given another lane as its source, so the check of the lights also shows that the
    // source stays dark.
    const auto sample = dragOf ("sf" + path ("c.wav"), lane (0));
    ASSERT_TRUE (target.isInterestedInDragSource (sample));
    target.itemDragEnter (sample);
    EXPECT_EQ (lit(), std::vector<bool> ({ false, false, false, false, false, false, true, false }));
    const auto image = kittest::render (target);
    // The expected colour is looked up through the track's own colour index, so the check holds
    // whichever colour the track has.
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 2, 2), trackColours[(size_t) track (6).getColourIndex()]));
    tamborix::test::writeGalleryImage ("library_lane_under_drop", image);

    const int before = instrument.head();
    target.itemDropped (sample);
    EXPECT_EQ (instrument.actionsSince (before), 1);
    // The drop itself puts the light out; no itemDragExit is sent here.
    EXPECT_EQ (lit(), std::vector<bool> (8, false));
    EXPECT_TRUE (waitForSample (6, "c"));
    // Checked only after the sample has arrived, so that an entry made during the load would be
    // seen. A file picked in the chooser does join this set, as the chooser's test shows.
    EXPECT_EQ (sampleManager().getUserSamples().count (zib::File (juce::File (path ("c.wav")))), 0u);

    // "sf" with no path lights nothing, and dropping it reports the missing sample.
    const auto empty = dragOf ("sf", lane (0));
    // The prefix alone is enough for the lane to take an interest; the missing path only matters
    // on entering and dropping.
    ASSERT_TRUE (target.isInterestedInDragSource (empty));
    target.itemDragEnter (empty);
    EXPECT_EQ (lit(), std::vector<bool> (8, false));
    target.itemDropped (empty);
    flushMessages();
    // An assertion that ends the test, because the next line uses the popup.
    ASSERT_NE (popupsOf (manager()).getNewestPopup(), nullptr);
    EXPECT_EQ (popupsOf (manager()).getNewestPopup()->getType(), BWPopupType::missingSamples);
    // A drop that fails leaves the sample from the earlier drop in place.
    EXPECT_EQ (track (6).sample.getName(), "c");

    // Other descriptions are refused.
    for (const auto& other : { juce::var ("ts3"), juce::var ("p"), juce::var (juce::Array<juce::var> { "x" }) })
        EXPECT_FALSE (target.isInterestedInDragSource (dragOf (other, lane (0)))) << other.toString();
}

TEST_F (SampleLanes, APresetDragLightsEveryLaneAndItsDropLoadsTheWholePreset)
{
    // A preset whose track 2 has a sample, saved from the current state.
    load (1, "a.wav");
    ASSERT_TRUE (presets().savePreset ("ULane Kit", { 0, 0, 0 }, true));
    // Replaces the saved sample with b, so that a can return to this track only through the
    // preset.
    sampleManager().setTrackSample (zib::File (juce::File (path ("b.wav"))), 1, false, true);
    ASSERT_TRUE (waitForSample (1, "b"));

    auto& target = lane (4);
    // The drag carries two ids, and the first of them is the one that becomes the current preset.
    const auto drag = dragOf (presetDrag ({ "ULane Kit", "Fother" }), lane (0));
    ASSERT_TRUE (target.isInterestedInDragSource (drag));
    target.itemDragEnter (drag);
    EXPECT_EQ (lit(), std::vector<bool> (8, true));
    lane (0).itemDragExit (drag); // an exit anywhere clears all eight
    EXPECT_EQ (lit(), std::vector<bool> (8, false));

    target.itemDragEnter (drag);
    const int before = instrument.head();
    target.itemDropped (drag);
    EXPECT_EQ (instrument.actionsSince (before), 0); // a preset load opens no undo action
    EXPECT_EQ (presets().getCurrentPresetId(), "ULane Kit");
    EXPECT_TRUE (waitForSample (1, "a"));
    EXPECT_EQ (lit(), std::vector<bool> (8, false));
}

TEST_F (SampleLanes, FileDragsLightAndFillConsecutiveTracksWrappingAfterEight)
{
    juce::StringArray three { path ("a.wav"), path ("b.wav"), path ("c.wav") };
    auto& seventh = lane (6);
    ASSERT_TRUE (seventh.isInterestedInFileDrag (three));
    seventh.fileDragEnter (three, 5, 5);
    seventh.fileDragMove (three, 5, 5);
    // Counting starts at the lane under the pointer and wraps at eight: from lane 6, the files go
    // to 6, 7 and (6 + 2) % 8 = 0.
    EXPECT_EQ (lit(), std::vector<bool> ({ true, false, false, false, false, false, true, true }));
    const int before = instrument.head();
    seventh.filesDropped (three, 5, 5);
    // Three tracks change in one action, so a single undo step covers the whole drop.
    EXPECT_EQ (instrument.actionsSince (before), 1);
    EXPECT_EQ (lit(), std::vector<bool> (8, false));
    EXPECT_TRUE (waitForSample (6, "a"));
    EXPECT_TRUE (waitForSample (7, "b"));
    EXPECT_TRUE (waitForSample (0, "c"));

    // Ten files from lane 1: files 9 and 10 replace files 1 and 2; all eight lanes light.
    juce::StringArray ten;
    for (int i = 0; i < 10; ++i)
    {
        writeTone (outside.dir.getChildFile ("ten").getChildFile (("f" + juce::String (i + 1) + ".wav")));
        ten.add (
            (outside.dir.getChildFile ("ten").getChildFile (("f" + juce::String (i + 1) + ".wav"))).getFullPathName());
    }
    // A move without an enter before it is enough to light the lanes.
    lane (0).fileDragMove (ten, 5, 5);
    EXPECT_EQ (lit(), std::vector<bool> (8, true));
    lane (0).filesDropped (ten, 5, 5);
    EXPECT_TRUE (waitForSample (0, "f9"));
    EXPECT_TRUE (waitForSample (1, "f10"));
    EXPECT_TRUE (waitForSample (2, "f3"));

    // A folder alone puts one of its own audio files (not of its sub-folders) on the lane's track.
    writeTone (outside.dir.getChildFile ("kit").getChildFile ("deeper").getChildFile ("z.wav"));
    const juce::StringArray folder { (outside.dir.getChildFile ("kit")).getFullPathName() };
    ASSERT_TRUE (lane (3).isInterestedInFileDrag (folder));
    lane (3).filesDropped (folder, 5, 5);
    // Which of the folder's files is taken is left open. The track holds f4 from the drop of ten
    // files, so a, b or c must come from the folder, and z from the sub-folder would not end the
    // wait.
    EXPECT_TRUE (pumpUntil (
        [&] {
            const auto n = track (3).sample.getName();
            return n == "a" || n == "b" || n == "c";
        },
        20000));

    struct Case
    {
        juce::StringArray files;
        bool accepted;
    };
    (outside.dir.getChildFile ("kit").getChildFile ("readme.txt")).replaceWithText ("x");
    (outside.dir.getChildFile ("kit").getChildFile ("noextension")).replaceWithText ("x");
    // LOUD.WAV is never written to disk, so a path with an audio extension is accepted by its name
    // alone.
    const Case cases[] = {
        { { (outside.dir.getChildFile ("kit")).getFullPathName(), path ("a.wav") },
          false }, // a folder with other items
        { { (outside.dir.getChildFile ("kit").getChildFile ("readme.txt")).getFullPathName() }, false },
        { { (outside.dir.getChildFile ("kit").getChildFile ("noextension")).getFullPathName() },
          true }, // no extension counts as found
        { { (outside.dir.getChildFile ("kit").getChildFile ("LOUD.WAV")).getFullPathName() },
          true }, // extensions ignore letter case
    };
    for (const auto& c : cases)
        EXPECT_EQ (lane (0).isInterestedInFileDrag (c.files), c.accepted) << c.files.joinIntoString (",");
}

TEST_F (SampleLanes, TheChooserStartsBesideTheSampleAndItsResultLoadsInOneAction)
{
    auto& l = lane (2);
    panel->lastAudioFolder = outside.dir;
    // The handler is called directly, and the title and start folder it asks for are recorded in
    // chosenTitles and chosenStarts.
    l.sampleButton->onClick();
    ASSERT_EQ (chosenTitles.size(), 1);
    EXPECT_EQ (chosenTitles[0], "Load audio file [Track 3]..");
    EXPECT_EQ (chosenStarts[0], outside.dir); // no sample yet: the last audio folder
    ASSERT_NE (panel->fileChooser, nullptr);

    const int before = instrument.head();
    // Hands over a result as if the user had picked the file in the dialog.
    l.audioFileChosen ({ juce::URL (juce::File (path ("b.wav"))) });
    EXPECT_EQ (instrument.actionsSince (before), 1);
    EXPECT_TRUE (waitForSample (2, "b"));
    // The folder moves from outside.dir to the one holding the chosen file.
    EXPECT_EQ (panel->lastAudioFolder, outside.dir.getChildFile ("kit"));
    EXPECT_TRUE (pumpUntil (
        [&] { return sampleManager().getUserSamples().count (zib::File (juce::File (path ("b.wav")))) == 1; }));
    // With a sample, the next chooser starts in its folder.
    panel->lastAudioFolder = juce::File();
    // The remembered folder has just been emptied, so the start folder expected here can only come
    // from the sample on the track.
    l.sampleButton->onClick();
    EXPECT_EQ (chosenStarts[1], outside.dir.getChildFile ("kit"));

    // Cancelled or not a local file: nothing happens.
    const int after = instrument.head();
    l.audioFileChosen ({});
    l.audioFileChosen ({ juce::URL ("https://example.invalid/x.wav") });
    EXPECT_EQ (instrument.actionsSince (after), 0);
}

TEST_F (SampleLanes, HoldingTheNumberPreviewsTheSampleAndLeavingItStops)
{
    load (0, "a.wav");
    auto& button = *lane (0).trackButton;
    auto& player = manager().getSamplePlayer();
    // Setting the state directly stands in for a held mouse button. The preview takes time to
    // start and is awaited, whereas the end is checked without waiting: as soon as the button is
    // no longer down, the name must be gone.
    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (pumpUntil ([&] { return player.getNowPlayingName().isNotEmpty(); }, 10000));
    button.setState (juce::Button::buttonOver);
    EXPECT_TRUE (player.getNowPlayingName().isEmpty());
}
