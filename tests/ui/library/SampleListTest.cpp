// The sample list over a temporary library: what each view lists and in which
// order, the search, the row actions (preview, favourite, erase with its
// question, double-click load, drag) and the refreshes that follow the library.

#include "LibraryTestSupport.h"

#include "support/Popups.h"
#include "ui/library/BWSampleList.h"

using libtest::flushMessages;
using libtest::press;
using libtest::pumpUntil;
using libtest::writeTone;
using RowComponent = BWSampleList::SampleItem::SampleComponent;

namespace
{
// Fills each source the list can show, then builds the list last, so that it meets a complete
// library. The folder "added" belongs to none of the sources until a test opens it as a view.
struct SampleList : libtest::Fixture
{
    SampleList()
    {
        // These names separate natural order from plain character order, which would put "Snare"
        // before "kick" for its capital letter and "kick 10" before "kick 2" for its first digit.
        for (auto name : { "kick 10.wav", "kick 2.wav", "Snare.wav" })
            writeTone (factory().getChildFile (name));
        writeTone (factory().getChildFile ("deep/hat.wav"));
        factory().getChildFile ("notes.txt").replaceWithText ("not audio");
        writeTone (imported().getChildFile ("Pack A/clap.wav"));
        writeTone (exported().getChildFile ("loop 1.wav"));
        // Added in reverse, so that the expected a before b comes from sorting and not from the
        // order of adding.
        for (auto name : { "b user.wav", "a user.wav" })
        {
            writeTone (outside.dir.getChildFile (name));
            sampleManager().addToUserSamples (zib::File (outside.dir.getChildFile (name)));
        }
        writeTone (outside.dir.getChildFile ("added/ride.wav"));
        writeTone (outside.dir.getChildFile ("added/sub/crash.wav"));
        // Lets anything posted by the additions run before the list exists, so it cannot refresh
        // the list in the middle of a test.
        flushMessages();
        list = std::make_unique<BWSampleList> (manager());
        list->setBounds (0, 0, 400, 500);
    }
    // The list was built on manager(), so it goes here, while the base fixture is still whole.
    ~SampleList() override { list.reset(); }

    // Reads the rows from top to bottom, so one comparison covers content, order and number.
    juce::StringArray names()
    {
        juce::StringArray out;
        for (int i = 0; i < list->getNumSampleRows(); ++i)
            out.add (list->getSampleItem (i)->file.file.getFileName());
        return out;
    }
    // Changes the view through the sample manager, not through the list, which follows by itself.
    // The tests read the rows straight after this call, so that refresh must not be a posted one.
    // Without a folder, an empty zib::File is passed on.
    void show (BWSampleManager::FolderId id, const juce::File& folder = {})
    {
        sampleManager().setBrowserFolder (id, folder == juce::File() ? zib::File() : zib::File (folder));
    }
    // Builds a row's component apart from the list's viewport, at a fixed size, so that mouse
    // events can be sent to it directly. release() gives up the base pointer so that the same
    // object can be wrapped again under its real type; the caller owns it.
    std::unique_ptr<RowComponent> rowComponent (int row)
    {
        auto c = list->getSampleItem (row)->createItemComponent();
        auto* typed = dynamic_cast<RowComponent*> (c.release());
        typed->setBounds (0, 0, 400, 35);
        return std::unique_ptr<RowComponent> (typed);
    }
    // Gives -1 for a name that is not listed. Rows move when the list changes, so tests look up
    // the index again after a refresh.
    int rowOf (const juce::String& fileName) { return names().indexOf (fileName); }
    std::unique_ptr<BWSampleList> list;
};
} // namespace

TEST_F (SampleList, EachViewListsItsFilesInBlocksOfNaturalOrder)
{
    struct Case
    {
        BWSampleManager::FolderId view;
        juce::File folder;
        juce::StringArray expected;
    };
    // Each block is sorted by itself, which is why "a user.wav" follows "Snare.wav" in the view of
    // all samples. notes.txt is expected in no view, and ride.wav only once its folder is opened.
    const Case cases[] = {
        // Factory (recursive), then the user set, then imported, then exported loops.
        { BWSampleManager::allSamples,
          {},
          { "hat.wav", "kick 2.wav", "kick 10.wav", "Snare.wav", "a user.wav", "b user.wav", "clap.wav",
            "loop 1.wav" } },
        { BWSampleManager::factorySamples, {}, { "hat.wav", "kick 2.wav", "kick 10.wav", "Snare.wav" } },
        { BWSampleManager::userSamplesFolder, {}, { "a user.wav", "b user.wav" } },
        { BWSampleManager::importedSamples, imported(), { "clap.wav" } },
        { BWSampleManager::exportedLoops, exported(), { "loop 1.wav" } },
        // An added folder lists only its own files.
        { BWSampleManager::addedFolder, outside.dir.getChildFile ("added"), { "ride.wav" } },
    };
    for (const auto& c : cases)
    {
        show (c.view, c.folder);
        EXPECT_EQ (names(), c.expected) << (int) c.view;
        EXPECT_EQ (list->shownView(), c.view);
    }

    // Favourites: marked without a lookup, listed from the set.
    sampleManager().setFavorite (zib::File (factory().getChildFile ("Snare.wav")), true);
    show (BWSampleManager::favorites);
    EXPECT_EQ (names(), juce::StringArray ({ "Snare.wav" }));
    EXPECT_TRUE (list->getSampleItem (0)->isFavorite);
    show (BWSampleManager::factorySamples);
    EXPECT_TRUE (list->getSampleItem (rowOf ("Snare.wav"))->isFavorite);
    EXPECT_FALSE (list->getSampleItem (rowOf ("hat.wav"))->isFavorite);
}

TEST_F (SampleList, SearchMatchesTheNameWithoutExtensionIgnoringCase)
{
    show (BWSampleManager::allSamples);
    // Setting the text does not filter by itself here; the refresh after it does.
    list->filterText = "KICK";
    list->refresh (false);
    EXPECT_EQ (names(), juce::StringArray ({ "kick 2.wav", "kick 10.wav" }));
    // Each file ends in .wav but no name contains it, so an empty list shows that the extension is
    // left out of the search.
    list->filterText = "wav";
    list->refresh (false);
    EXPECT_EQ (list->getNumSampleRows(), 0);
}

TEST_F (SampleList, NamesAreShortenedForTheRowAndTheDragImage)
{
    // A row name keeps up to 37 characters. From 38 on, it is cut to 36 plus two dots, so a name
    // of 38 still takes up 38 characters.
    EXPECT_EQ (RowComponent::rowName (juce::String::repeatedString ("a", 37)).length(), 37);
    EXPECT_EQ (RowComponent::rowName (juce::String::repeatedString ("a", 38)),
               juce::String::repeatedString ("a", 36) + "..");
    // The drag image follows the same pattern with a higher limit: 51 fits, and 52 becomes 50 plus
    // two dots.
    EXPECT_EQ (RowComponent::dragName (juce::String::repeatedString ("a", 51)).length(), 51);
    EXPECT_EQ (RowComponent::dragName (juce::String::repeatedString ("a", 52)),
               juce::String::repeatedString ("a", 50) + "..");
}

TEST_F (SampleList, ARowMissingOnDiskShowsGreyWithoutPlayButtonAndIgnoresPresses)
{
    show (BWSampleManager::userSamplesFolder);
    (outside.dir.getChildFile ("a user.wav")).deleteFile();
    // The file was deleted behind the list's back, so the refresh is what makes the row notice.
    // The entry itself stays in the user set, and "a user.wav" is still row 0.
    list->refresh (false);
    auto missing = rowComponent (0);
    EXPECT_FALSE (missing->item.fileExists);
    EXPECT_EQ (missing->playButton, nullptr);
    EXPECT_EQ (missing->loveButton, nullptr);
    ASSERT_NE (missing->eraseButton, nullptr); // still erasable from the user set
    // With a track selected, a double-click would have a target, so it is the missing file that
    // makes the row ignore the mouse.
    manager().setSelectedTrack (1);
    missing->mouseDoubleClick (kittest::mouseAtCentre (*missing, 2));
    missing->mouseDown (kittest::mouseAtCentre (*missing));
    EXPECT_EQ (list->pressCount, 0);

    const auto image = kittest::render (*missing);
    // Both colours are checked, because a row that mixed the normal colour with the grey would
    // pass the first test alone.
    EXPECT_GT (kittest::countColour (image, juce::Colour (0xff9398b7), {}, 60), 0);
    EXPECT_EQ (kittest::countColour (image, juce::Colour (0xffebebeb), {}, 20), 0);
}

TEST_F (SampleList, DoubleClickLoadsOntoTheSelectedTrackOnlyAndReportsIt)
{
    show (BWSampleManager::factorySamples);
    int loaded = 0;
    list->onSampleLoaded = [&] { ++loaded; };
    auto row = rowComponent (rowOf ("Snare.wav"));

    // Selection 0 stands for no single track, so there is nothing to load onto. The messages are
    // flushed before the check to catch a load that was merely posted.
    manager().setSelectedTrack (0);
    row->mouseDoubleClick (kittest::mouseAtCentre (*row, 2));
    flushMessages();
    EXPECT_EQ (loaded, 0);

    // The selection counts from 1 and the tracks from 0, so selecting 3 loads onto track index 2.
    manager().setSelectedTrack (3);
    const int before = instrument.head();
    row->mouseDoubleClick (kittest::mouseAtCentre (*row, 2));
    // The callback has already run when the double-click returns, before the wait for the sample
    // itself.
    EXPECT_EQ (loaded, 1);
    EXPECT_TRUE (waitForSample (2, "Snare"));
    EXPECT_EQ (instrument.actionsSince (before), 0); // outside any undo action
    // Loaded from the factory, it does not join the user samples.
    EXPECT_EQ (sampleManager().getUserSamples().count (zib::File (factory().getChildFile ("Snare.wav"))), 0u);
}

TEST_F (SampleList, LoveMarksAFavouriteAndTheFavouritesViewFollowsAfterItsPostedRefresh)
{
    show (BWSampleManager::favorites);
    EXPECT_EQ (list->getNumSampleRows(), 0);
    show (BWSampleManager::factorySamples);
    auto row = rowComponent (rowOf ("hat.wav"));
    press (*row->loveButton);
    flushMessages();
    // Favourites are kept by full path, so the file is looked up in its sub-folder although the
    // row shows just its name.
    EXPECT_TRUE (sampleManager().isFavorite (zib::File (factory().getChildFile ("deep/hat.wav"))));
    // Pressing the love button also selects the row, and the selection is still there after the
    // posted messages have run.
    EXPECT_TRUE (list->getSampleItem (rowOf ("hat.wav"))->isSelected());

    show (BWSampleManager::favorites);
    ASSERT_EQ (names(), juce::StringArray ({ "hat.wav" }));
    auto fav = rowComponent (0);
    // Changed without a notification, so that the direct call below is the only thing that acts.
    // This way the test can look at the list between the change and the posted refresh.
    fav->loveButton->setToggleState (false, juce::dontSendNotification);
    fav->toggleFavorite();
    EXPECT_EQ (list->getNumSampleRows(), 1); // the refresh is posted, not run inside the notification
    flushMessages();
    EXPECT_EQ (list->getNumSampleRows(), 0);
}

TEST_F (SampleList, ErasingAUserSampleKeepsTheFileAndAnExportedLoopAsksBeforeDeletingIt)
{
    show (BWSampleManager::userSamplesFolder);
    auto user = rowComponent (0);
    ASSERT_NE (user->eraseButton, nullptr);
    press (*user->eraseButton);
    flushMessages();
    // Erasing from the user set only takes the entry out, so no question is answered here and the
    // file stays on disk.
    EXPECT_EQ (names(), juce::StringArray ({ "b user.wav" }));
    EXPECT_TRUE ((outside.dir.getChildFile ("a user.wav")).existsAsFile());

    show (BWSampleManager::exportedLoops, exported());
    auto loop = rowComponent (0);
    const auto loopFile = exported().getChildFile ("loop 1.wav");
    auto& popups = popupsOf (manager());

    // A press that slides off the button before its release erases nothing and asks nothing.
    auto& erase = *loop->eraseButton;
    // The fixed size makes sure that the point at 200, 200 lies well outside the button.
    erase.setBounds (0, 0, 20, 20);
    const auto inside = kittest::mouseAtCentre (erase);
    erase.mouseDown (inside);
    erase.mouseDrag (kittest::mouseAt (erase, { 200.0f, 200.0f }));
    erase.mouseUp (kittest::mouseAt (erase, { 200.0f, 200.0f }));
    flushMessages();
    EXPECT_EQ (popups.getNumPopups(), 0);

    // A click asks; NO keeps the file, YES deletes it and the row goes after the posted refresh.
    press (erase);
    flushMessages();
    // Ends the test if no question came up, since the lines below use the popup.
    ASSERT_NE (popups.getNewestPopup(), nullptr);
    EXPECT_EQ (popups.getNewestPopup()->getType(), BWPopupType::deleteExportedLoop);
    EXPECT_TRUE (popups.getNewestPopup()->getMessage().contains ("loop 1.wav"));
    popups.getNewestPopup()->pressButton ("NO");
    flushMessages();
    EXPECT_TRUE (loopFile.existsAsFile());

    press (erase);
    flushMessages();
    popups.getNewestPopup()->pressButton ("YES");
    // The file is gone as soon as YES is pressed; only the row has to wait for the posted refresh.
    EXPECT_FALSE (loopFile.existsAsFile());
    flushMessages();
    EXPECT_EQ (list->getNumSampleRows(), 0);
}

TEST_F (SampleList, ExportedLoopChangesDoNotRefreshTheAllViewAndAPostedRefreshOutlivesNoList)
{
    show (BWSampleManager::allSamples);
    const int rows = list->getNumSampleRows();
    sampleManager().removeExportedSample (zib::File (exported().getChildFile ("loop 1.wav")));
    flushMessages();
    // The removed loop keeps its row in this view until something else refreshes the list.
    EXPECT_EQ (list->getNumSampleRows(), rows);

    // A refresh posted by a notification finds the list gone and does nothing.
    show (BWSampleManager::userSamplesFolder);
    sampleManager().removeFromUserSamples (zib::File (outside.dir.getChildFile ("a user.wav")));
    // The order matters: the refresh must still be waiting when the list goes, so the flush comes
    // last. There is nothing to compare afterwards; the test passes if the late message does no
    // harm.
    list.reset();
    flushMessages();
}

TEST_F (SampleList, ARefreshKeepingTheSelectionReselectsThePathAndKeepsTheScroll)
{
    for (int i = 0; i < 30; ++i)
        writeTone (factory().getChildFile ("perc " + juce::String (i) + ".wav"));
    show (BWSampleManager::factorySamples);
    const int row = rowOf ("perc 20.wav");
    list->getSampleItem (row)->setSelected (true, true);
    list->getViewport()->setViewPosition (0, 200);
    // Read back instead of assuming 200, because the viewport may limit the position to what its
    // content allows.
    const int y = list->getViewport()->getViewPositionY();
    // At 0 the list would not have scrolled, and the comparison after the refresh would prove
    // nothing.
    ASSERT_GT (y, 0);
    list->refresh (true);
    // The row is looked up by name again, since the selection has to follow the file and not an
    // old row or index.
    EXPECT_TRUE (list->getSampleItem (rowOf ("perc 20.wav"))->isSelected());
    EXPECT_EQ (list->getViewport()->getViewPositionY(), y);
    list->refresh (false);
    EXPECT_FALSE (list->getSampleItem (rowOf ("perc 20.wav"))->isSelected());
}

TEST_F (SampleList, ADragCarriesTheFilePathAndASecondPressHandsTheGestureToTheScroller)
{
    juce::StringArray drags;
    // Replaces the real drag with a recorder, so the test sees what would be dragged without a
    // drag container.
    list->startDrag = [&] (const juce::var& description, juce::Component&, const juce::Image& image,
                           juce::Point<int> offset) {
        drags.add (description.toString());
        EXPECT_EQ (image.getWidth(), list->getWidth());
        // The offset is the negated pointer position at the moment the drag starts, 140 and 12,
        // not that of the press, which would give -100 and -10.
        EXPECT_EQ (offset, juce::Point<int> (-140, -12)); // the pointer keeps its place on the image
    };
    show (BWSampleManager::factorySamples);
    auto row = rowComponent (rowOf ("Snare.wav"));

    row->mouseDown (seqtest::mouse (*row, { 100, 10 }));
    row->mouseDrag (seqtest::mouse (*row, { 140, 12 }, { 100, 10 }));
    // A further move in the same gesture must not start a second drag.
    row->mouseDrag (seqtest::mouse (*row, { 160, 12 }, { 100, 10 }));
    ASSERT_EQ (drags.size(), 1);
    EXPECT_EQ (drags[0], "sf" + factory().getChildFile ("Snare.wav").getFullPathName());
    // The flag stays set while the drag runs. The release clears it together with the press count,
    // so the next gesture starts afresh.
    EXPECT_TRUE (list->gestureTaken);
    row->mouseUp (seqtest::mouse (*row, { 140, 12 }, { 100, 10 }));
    EXPECT_FALSE (list->gestureTaken);
    EXPECT_EQ (list->pressCount, 0);

    // Two presses before a release: the scroller takes over and no drag starts.
    row->mouseDown (seqtest::mouse (*row, { 100, 10 }));
    row->mouseDown (seqtest::mouse (*row, { 100, 10 }));
    EXPECT_TRUE (list->gestureTaken);
    EXPECT_TRUE (list->dragScroller->isFollowingPointer());
    // The same move that started a drag above adds none now, so the count stays at 1.
    row->mouseDrag (seqtest::mouse (*row, { 140, 12 }, { 100, 10 }));
    EXPECT_EQ (drags.size(), 1);
    row->mouseUp (seqtest::mouse (*row, { 140, 12 }, { 100, 10 }));
    // The scroller gets the release as well, and following the pointer must have ended after it.
    list->dragScroller->mouseUp (seqtest::mouse (*row, { 140, 12 }, { 100, 10 }));
    EXPECT_FALSE (list->dragScroller->isFollowingPointer());
}
