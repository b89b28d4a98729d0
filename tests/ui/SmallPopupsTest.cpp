// The scale popup, the track icon popup, the info panel and the factory offer,
// driven by mouse events on a real processor's model.

#include "EditorTestSupport.h"
#include "support/Popups.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWMusicalTables.h"
#include "model/BWTrack.h"
#include "ui/kit/BWColours.h"
#include "ui/editor/BWFactoryPanel.h"
#include "ui/kit/BWInfoPanel.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWScalePopup.h"
#include "ui/kit/BWTrackIconPopup.h"
#include "ui/library/BWLibraryPanel.h"
#include "ui/sequencer/BWHeaderPanel.h"

#include <thread>

using namespace edittest;
using R = juce::Rectangle<int>;
using tamborix::test::flushMessages;

namespace
{
// Scale ids of a few table entries.
constexpr uint16_t chromatic = 1, major = 3, minor = 4, dorian = 5;

// ScalePopupTest puts this on the dice of all eight tracks. It keeps the changes in the order they
// arrive, so a test can clear the list and then see which calls a single click made.
struct ScaleRecorder : BWDice::Listener
{
    std::vector<std::pair<int, int>> changes; // track, scale id
    void pitchScaleChanged (uint8_t track, ScaleDefinition s) override { changes.push_back ({ track, s.id }); }
};

struct ScalePopupTest : EditorFixture
{
    int closes = 0;
    std::unique_ptr<BWScalePopup> popup;
    ScaleRecorder recorder;

    // The close callback hides the popup but keeps the object, so a test can reopen it and check
    // what it remembers between openings. The size matters as well: LayoutAndGallery checks pixel
    // positions that hold for 1044 x 468.
    ScalePopupTest()
    {
        popup = std::make_unique<BWScalePopup> (manager(), [this] {
            ++closes;
            popup->setVisible (false);
        });
        popup->setBounds (0, 0, 1044, 468);
        for (int t = 0; t < 8; ++t)
            dice (t).addListener (&recorder);
    }
    // The recorder is a member of this fixture, while the dice are reached through manager(). The
    // listeners come off here, before the recorder is destroyed, or the dice would be left with a
    // dangling pointer.
    ~ScalePopupTest() override
    {
        for (int t = 0; t < 8; ++t)
            dice (t).removeListener (&recorder);
        popup.reset();
    }

    BWDice& dice (int t) { return manager().getTrack (t)->dice; }
    // The buttons are stored by scale id, and ids start at 1, so dorian (5) is entry 4. An id of 0
    // must not be passed: the index would wrap round to the largest size_t.
    ScaleButton& scaleButton (uint16_t id) { return *popup->grid->scaleButtons[(size_t) id - 1]; }
    // The sync comes first, so the popup appears with the track's present scale already marked and
    // saved as the one CLOSE restores.
    void show()
    {
        popup->syncWithTrack();
        popup->setVisible (true);
    }
    // Track numbers count from 1 here, with 0 for no selection, while dice() counts from 0: select
    // (3) goes with dice (2). The flush lets messages posted by the change run before the test
    // looks at the popup.
    void select (int trackNumber)
    {
        manager().setSelectedTrack ((uint8_t) trackNumber);
        flushMessages();
    }
    std::vector<int> scales()
    {
        std::vector<int> ids;
        for (int t = 0; t < 8; ++t)
            ids.push_back (dice (t).getPitchScaleId());
        return ids;
    }
};
} // namespace

// A click on a scale writes it to the track at once. CLOSE puts back the scale found at opening,
// here major (3), and SELECT leaves the previewed dorian (5). Both end by running the close
// callback, so closes is 1 and then 2.
TEST_F (ScalePopupTest, ASelectedTrackPreviewsEachClickCloseRestoresSelectKeeps)
{
    select (3);
    dice (2).setPitchScaleId (major);
    show();
    EXPECT_TRUE (scaleButton (major).getToggleState());

    click (scaleButton (dorian));
    EXPECT_EQ (dice (2).getPitchScaleId(), dorian);
    EXPECT_TRUE (scaleButton (dorian).getToggleState());
    EXPECT_FALSE (scaleButton (major).getToggleState());
    click (popup->closeButton);
    EXPECT_EQ (dice (2).getPitchScaleId(), major);
    EXPECT_EQ (closes, 1);

    show();
    click (scaleButton (dorian));
    // The preview click has been recorded by now. Clearing the list leaves just what SELECT itself
    // sends, which must be nothing, as the track already holds dorian.
    recorder.changes.clear();
    click (popup->selectButton);
    EXPECT_EQ (dice (2).getPitchScaleId(), dorian);
    EXPECT_EQ (scales()[0], chromatic);
    // Pending messages are handled before the check, so a change that is reported late would be
    // caught too.
    flushMessages();
    EXPECT_TRUE (recorder.changes.empty()); // nothing more than the preview
    EXPECT_EQ (closes, 2);

    // SELECT with the saved scale picked makes no model call.
    show();
    click (popup->selectButton);
    flushMessages();
    EXPECT_TRUE (recorder.changes.empty());
}

// Without a selection the popup works on track 1, so the click on minor gives { 4, 1, 1, ... } and
// CLOSE brings back 1 everywhere. SELECT is the step that reaches the other tracks.
TEST_F (ScalePopupTest, WithNoTrackSelectedTheFirstTrackPreviewsAndSelectGivesAllEight)
{
    select (0);
    show();
    click (scaleButton (minor));
    EXPECT_EQ (scales(), (std::vector<int> { minor, 1, 1, 1, 1, 1, 1, 1 }));
    click (popup->closeButton);
    EXPECT_EQ (scales(), (std::vector<int> (8, chromatic)));

    // Even the scale track 1 already has goes to all eight.
    dice (0).setPitchScaleId (dorian);
    // No scale is clicked in this opening. Dorian was set on the track directly, the sync picks it
    // up, and SELECT must still copy it to the seven tracks that hold chromatic.
    show();
    click (popup->selectButton);
    EXPECT_EQ (scales(), (std::vector<int> (8, dorian)));

    // Track 1 selected is the same target as none, but SELECT keeps to it.
    dice (0).setPitchScaleId (chromatic);
    // The preview goes to dice (0) as before, so only the outcome of SELECT tells the two cases
    // apart: track 1 becomes major and the others keep the dorian of the previous step.
    select (1);
    show();
    click (scaleButton (major));
    click (popup->selectButton);
    EXPECT_EQ (scales(), (std::vector<int> { major, dorian, dorian, dorian, dorian, dorian, dorian, dorian }));
}

TEST_F (ScalePopupTest, DoubleClickSelectsAndADragScrollsWithoutClicking)
{
    select (5);
    show();
    auto& b = scaleButton (dorian);
    click (b);
    b.mouseDoubleClick (kittest::mouseAtCentre (b, 2));
    EXPECT_EQ (dice (4).getPitchScaleId(), dorian);
    EXPECT_EQ (closes, 1);

    show();
    auto& other = scaleButton (minor);
    const auto start = kittest::mouseAtCentre (other);
    // The calls go through juce::Component, where mouseDown and mouseUp are public. They are
    // virtual, so the button's own handlers still run.
    static_cast<juce::Component&> (other).mouseDown (start);
    // The release lies 30 pixels below the press, while the event's mouse-down position stays at
    // the start. The last argument, the dragged flag, is false here and in the small travel below,
    // so the distance alone separates a scroll from a click.
    const auto far =
        juce::MouseEvent (start.source, start.position + juce::Point<float> (0.0f, 30.0f), start.mods, 0.0f, 0.0f, 0.0f,
                          0.0f, 0.0f, &other, &other, start.eventTime, start.position, start.eventTime, 1, false);
    static_cast<juce::Component&> (other).mouseUp (far);
    EXPECT_EQ (dice (4).getPitchScaleId(), dorian);
    // A small travel still clicks.
    const int small = other.getHeight() * 10 / 100;
    // The integer division rounds down, so this travel is at most a tenth of the button's height.
    const auto near = juce::MouseEvent (start.source, start.position + juce::Point<float> (0.0f, (float) small),
                                        start.mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &other, &other, start.eventTime,
                                        start.position, start.eventTime, 1, false);
    static_cast<juce::Component&> (other).mouseDown (start);
    static_cast<juce::Component&> (other).mouseUp (near);
    EXPECT_EQ (dice (4).getPitchScaleId(), minor);
}

TEST_F (ScalePopupTest, ReopeningScrollsToTheLastPickAndFollowsTheTrackSelectedMeanwhile)
{
    select (2);
    dice (1).setPitchScaleId (60);
    show();
    EXPECT_TRUE (scaleButton (60).getToggleState());
    click (popup->closeButton);
    // Reopening scrolls to the button that was on, then shows the track's own scale.
    dice (1).setPitchScaleId (major);
    show();
    // The scroll position cannot pass the grid's height minus the viewport's. With the sizes
    // checked in LayoutAndGallery that is 425 - 354 = 71, so a button that starts lower than 71 is
    // in view but not at the top edge.
    EXPECT_EQ (popup->viewport.getViewPositionY(),
               juce::jmin (scaleButton (60).getY(), popup->grid->getHeight() - popup->viewport.getViewHeight()));
    EXPECT_TRUE (scaleButton (major).getToggleState());

    // The selection changes while the popup is open: the preview leaves the old
    // track and the popup shows the new one's scale.
    click (scaleButton (dorian));
    EXPECT_EQ (dice (1).getPitchScaleId(), dorian);
    dice (6).setPitchScaleId (minor);
    // Track 2 must get major back because its preview was never confirmed. savedScaleId then
    // becomes minor, the scale CLOSE would restore on track 7, and the next click changes dice (6)
    // alone.
    select (7);
    EXPECT_EQ (dice (1).getPitchScaleId(), major);
    EXPECT_EQ (popup->savedScaleId, minor);
    EXPECT_TRUE (scaleButton (minor).getToggleState());
    click (scaleButton (dorian));
    EXPECT_EQ (dice (6).getPitchScaleId(), dorian);
    EXPECT_EQ (dice (1).getPitchScaleId(), major);

    // Hidden, it does not follow.
    click (popup->selectButton);
    select (3);
    // savedScaleId still holds the minor that was read when track 7 came up. Following track 3,
    // which has been chromatic from the start, would have replaced it.
    EXPECT_EQ (popup->savedScaleId, minor);
}

TEST_F (ScalePopupTest, LayoutAndGallery)
{
    // 1044 x 468: content 416.88, viewport 354 high at (42, 21), grid 942 x 425.
    EXPECT_EQ (popup->viewport.getBounds(), R (42, 21, 960, 354));
    EXPECT_EQ (popup->grid->getBounds(), R (0, 0, 941, 425));
    EXPECT_EQ (ScaleGrid::cellOf (1), 3);
    // Ids and places do not run in the same order: Major (3) and Minor (4) stand left of Blues
    // (2). A button's place therefore cannot be told from its id alone.
    EXPECT_EQ (scaleButton (chromatic).getY(), scaleButton (2).getY());
    EXPECT_LT (scaleButton (major).getX(), scaleButton (minor).getX());
    EXPECT_LT (scaleButton (minor).getX(), scaleButton (2).getX()); // Blues after Minor
    EXPECT_GT (popup->selectButton.getX(), popup->grid->getWidth() * 4 / 6);
    EXPECT_GT (popup->closeButton.getX(), popup->selectButton.getRight());
    show();
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("scale_popup", kittest::render (*popup)));
}

//==============================================================================
namespace
{
// Built like ScalePopupTest, with the listener on the tracks instead of their dice. iconNotes
// counts the icon names given to any track, which shows whether a click merely marked an icon or
// changed the model.
struct TrackIconPopupTest : EditorFixture
{
    int closes = 0;
    std::unique_ptr<BWTrackIconPopup> popup;
    int iconNotes = 0;
    struct Recorder : BWTrack::Listener
    {
        // A nested struct has no fixture object to count in, so it counts through this pointer.
        // The pointer has no initial value: the constructor must set it before the recorder is
        // added to the tracks.
        int* count;
        void iconNameChanged (uint8_t, juce::String) override { ++*count; }
    } recorder;

    TrackIconPopupTest()
    {
        recorder.count = &iconNotes;
        popup = std::make_unique<BWTrackIconPopup> (manager(), [this] {
            ++closes;
            popup->setVisible (false);
        });
        popup->setBounds (0, 0, 900, 500);
        for (int t = 0; t < 8; ++t)
            manager().getTrack (t)->addListener (&recorder);
    }
    ~TrackIconPopupTest() override
    {
        for (int t = 0; t < 8; ++t)
            manager().getTrack (t)->removeListener (&recorder);
        popup.reset();
    }

    // An unknown name throws, which GoogleTest reports as a failure with the name in its message.
    // The loop compares exact names and gives back a reference to the button held by the popup's
    // grid.
    TrackIconButton& icon (const juce::String& name)
    {
        for (auto& b : popup->grid->iconButtons)
            if (b->iconName == name)
                return *b;
        throw std::runtime_error ("no icon " + name.toStdString());
    }
    // The track counts from 0 here, whereas setSelectedTrack() counts from 1.
    void show (int track)
    {
        popup->setTrack ((uint8_t) track);
        popup->setVisible (true);
    }
    // The colours the icon's image holds now.
    static bool imageHolds (TrackIconButton& b, juce::Colour c)
    {
        // The icon is drawn on a transparent image, so no background adds to the count. More than
        // 20 matching pixels are asked for, so a few blended edge pixels are not enough.
        juce::Image img (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (img);
        b.getNormalImage()->drawWithin (g, { 0.0f, 0.0f, 64.0f, 64.0f }, juce::RectanglePlacement::centred, 1.0f);
        return kittest::countColour (img, c, {}, 3) > 20;
    }
};
} // namespace

TEST_F (TrackIconPopupTest, OpeningMarksTheTracksIconInItsColourAndSelectWithoutAClickChangesNothing)
{
    EXPECT_EQ (popup->grid->iconButtons.size(), 132u);
    auto* track = manager().getTrack (2);
    const auto colour = trackColours[(size_t) track->getColourIndex()];
    show (2);
    auto& own = icon (track->getIconName());
    EXPECT_TRUE (own.getToggleState());
    EXPECT_EQ (popup->pickedIconName, track->getIconName());
    EXPECT_TRUE (imageHolds (own, colour));
    // One colour index picks from two tables: the icon's image takes the track's colour and the
    // button behind it the dark one.
    EXPECT_EQ (own.onColour, trackColoursDark[(size_t) track->getColourIndex()]);
    EXPECT_EQ (popup->viewport.getViewPositionY(),
               juce::jmin (own.getY(), popup->grid->getHeight() - popup->viewport.getViewHeight()));

    // The track's own icon is still the marked one, so SELECT must not set the name again. The
    // flush gives a late notice the chance to be counted. Closing also takes the mark away and
    // turns the icon grey again.
    click (popup->selectButton);
    flushMessages();
    EXPECT_EQ (iconNotes, 0);
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (popup->getMarkedIcon(), nullptr);
    EXPECT_TRUE (imageHolds (own, juce::Colour (0xff858aab)));
}

// Unlike a scale, an icon is not previewed: clicks move the mark from one button to the other and
// leave the track's name alone. The three rounds end with CLOSE, SELECT and a double-click, hence
// 3 closes.
TEST_F (TrackIconPopupTest, AClickOnlyMarksSelectGivesTheIconCloseLeavesTheTrack)
{
    auto* track = manager().getTrack (0);
    const auto before = track->getIconName();
    show (0);
    auto& a = icon ("nounamplifier20452");
    auto& b = icon ("nounangledguitarcable4778935");
    click (a);
    click (b);
    EXPECT_FALSE (a.getToggleState());
    EXPECT_TRUE (b.getToggleState());
    EXPECT_EQ (track->getIconName(), before);
    click (popup->closeButton);
    EXPECT_EQ (track->getIconName(), before);

    show (0);
    click (b);
    click (popup->selectButton);
    EXPECT_EQ (track->getIconName(), "nounangledguitarcable4778935");

    // A double-click gives the icon and closes.
    show (0);
    a.mouseDoubleClick (kittest::mouseAtCentre (a, 2));
    EXPECT_EQ (track->getIconName(), "nounamplifier20452");
    EXPECT_EQ (closes, 3);
}

TEST_F (TrackIconPopupTest, FollowsTheSelectedTrackAndClosesWhenNoneIs)
{
    manager().getTrack (5)->setColourIndex (9);
    show (1);
    // Selected track 6 is index 5, the one given colour 9 above. The open popup has to move there
    // from index 1 and draw the marked icon in trackColours[9].
    manager().setSelectedTrack (6);
    flushMessages();
    EXPECT_EQ (popup->grid->trackIndex, 5);
    auto* marked = popup->getMarkedIcon();
    ASSERT_NE (marked, nullptr);
    EXPECT_EQ (marked->iconName, manager().getTrack (5)->getIconName());
    EXPECT_TRUE (imageHolds (*marked, trackColours[9]));
    // With no track left to give an icon to, the popup runs its close callback by itself.
    manager().setSelectedTrack (0);
    flushMessages();
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (popup->getMarkedIcon(), nullptr);

    // A track whose icon is in no button leaves every icon grey.
    manager().getTrack (3)->setIconName ("not-an-icon");
    show (3);
    EXPECT_EQ (popup->getMarkedIcon(), nullptr);
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("track_icon_popup", kittest::render (*popup)));
}

//==============================================================================
namespace
{
struct InfoPanelTest : EditorFixture
{};
} // namespace

TEST_F (InfoPanelTest, TilesSitInTheirRowOpenTheirPageAndLeaveThePanelOpen)
{
    auto& e = open();
    auto& info = *e.infoPanel;
    std::vector<juce::String> opened;
    // This takes the place of the panel's own way of opening a link, so no browser starts and the
    // test sees each URL that was asked for.
    info.openLink = [&] (const juce::URL& url) { opened.push_back (url.toString (false)); };

    click (e.header->getInfoButton());
    settle();
    ASSERT_EQ (info.getBounds(), R (1, 40, 1022, 727));
    EXPECT_EQ (info.tiles[0]->getBounds(), R (53, 298, 149, 131));
    EXPECT_EQ (info.tiles[1]->getBounds(), R (206, 298, 149, 131));
    // The tiles stand 153 pixels apart, so the sixth starts at 51 + 765 + 2 = 818, in step with 53
    // and 206 above.
    EXPECT_EQ (info.tiles[5]->getX(), 51 + 5 * 153 + 2);

    const char* captions[] = { "Manual", "Videos", "Support", "Website", "Forum", "Join Us" };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (info.tiles[i]->caption, captions[i]);

    click (*info.tiles[3]);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], info.tiles[3]->link.toString (false));
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::info);

    // A tile without a link opens nothing, yet its click must not pass for one beside the tiles,
    // which would close the panel.
    info.tiles[2]->link = juce::URL();
    click (*info.tiles[2]);
    EXPECT_EQ (opened.size(), 1u);
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::info);

    // The tile row ends at 298 + 131 = 429, so y 600 is clear of it.
    clickAt (info, { 500, 600 });
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::none);
}

TEST_F (InfoPanelTest, PaintsTheGradientOverTheHeaderBandsAndTheTiles)
{
    auto& e = open();
    click (e.header->getInfoButton());
    settle();
    auto& info = *e.infoPanel;
    // The image has the panel's own coordinates. The panel starts at editor y 40, so row 700 below
    // is editor y 740.
    const auto image = kittest::render (info);
    // Below the control panel's bottom (editor y 250): the gradient's second colour.
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 10, 700), juce::Colour (0xff4e506c)));
    // A tile's upper part and its caption band.
    const auto tile = info.tiles[0]->getBounds();
    EXPECT_TRUE (kittest::near (kittest::pixel (image, tile.getX() + 4, tile.getY() + 4), juce::Colour (0xff343548)));
    EXPECT_TRUE (
        kittest::near (kittest::pixel (image, tile.getX() + 4, tile.getBottom() - 4), juce::Colour (0xff3b3c53)));
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("info_panel", image));
}

//==============================================================================
namespace
{
struct FactoryPanelTest : EditorFixture
{
    juce::File factoryFolder() { return manager().getPresetManager()->getFactoryFolder(); }
    // Leaves exactly the given number of files whatever the folder held before, so one test can go
    // through several counts in turn.
    void fillFactoryFolder (int files)
    {
        factoryFolder().createDirectory();
        for (auto& f : factoryFolder().findChildFiles (juce::File::findFiles, false, "*"))
            f.deleteFile();
        for (int i = 0; i < files; ++i)
            factoryFolder().getChildFile ("p" + juce::String (i) + ".bwp").replaceWithText ("x");
        factoryFolder().getChildFile ("folder").createDirectory(); // folders do not count
    }
};
} // namespace

TEST_F (FactoryPanelTest, OfferedOnlyWhenTheFactoryFolderIsNotComplete)
{
    // At 890 files no panel is made, even if the download is wanted. One file fewer or one more
    // makes it exist, and the wanted flag then decides whether it shows.
    for (auto [files, wanted, exists, shown] :
         { std::tuple { 890, true, false, false }, std::tuple { 889, true, true, true },
           std::tuple { 891, false, true, false } })
    {
        // The folder and the flag must be set before open(), and close() ends each round, so every
        // row gets an editor built from its own values.
        fillFactoryFolder (files);
        manager().getPresetManager()->setShouldDownloadFactory (wanted);
        auto& e = open();
        EXPECT_EQ (e.factoryPanel != nullptr, exists) << files;
        if (e.factoryPanel != nullptr)
        {
            EXPECT_EQ (e.factoryPanel->isVisible(), shown) << files;
            EXPECT_EQ (e.factoryPanel->getBounds(), R (1, 1, 1022, 766));
            EXPECT_TRUE (e.factoryPanel->isAlwaysOnTop());
        }
        close();
    }
}

TEST_F (FactoryPanelTest, TheWelcomeTitleIsWholeAtEverySizeOfTheEditor)
{
    fillFactoryFolder (3);
    manager().getPresetManager()->setShouldDownloadFactory (true);
    auto& panel = *open().factoryPanel;
    // The panel fills the editor inside a one-pixel frame: smallest, default and
    // largest editor on the test display.
    for (auto [w, h] : { std::pair { 478, 358 }, std::pair { 1022, 766 }, std::pair { 1518, 1138 } })
    {
        panel.setSize (w, h);
        const auto image = kittest::render (panel);
        // The title band is a fraction of the height. At 1022 x 766 it runs from 273 to 298, which
        // makes the title area 511 x 25 at (255, 273).
        const int top = (int) ((float) h * 0.357f), bottom = (int) ((float) h * 0.388f) + 1;
        const juce::Rectangle<int> title (w / 4, top, w / 2, bottom - top);
        // The title's colour has to be found first, since an empty band would also pass the check
        // for dots.
        EXPECT_GT (kittest::countColour (image, juce::Colour (0xffff6e81), title, 40), 20) << w;
        EXPECT_FALSE (
            kittest::textEndsInDots (image, title, juce::Colour (0xffff6e81), kittest::pixel (image, w / 4, top)))
            << w << " x " << h;
        if (w == 1022)
        {
            EXPECT_TRUE (tamborix::test::writeGalleryImage ("factory_panel_title", image.getClippedImage (title)));
        }
    }
}

TEST_F (FactoryPanelTest, LayoutSkipAndALateEndOfTheDownload)
{
    fillFactoryFolder (3);
    manager().getPresetManager()->setShouldDownloadFactory (true);
    auto& e = open();
    auto& panel = *e.factoryPanel;
    ASSERT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.downloadButton->getBounds(), R (437, 412, 148, 31));
    EXPECT_EQ (panel.progressBar->getBounds(), R (182, 497, 658, 3));
    EXPECT_EQ (panel.skipButton->getBounds(), R (0, 681, 1022, 38));
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("factory_panel", kittest::render (panel)));

    // Skipping also withdraws the wish for the download, so the flag is cleared along with the
    // panel.
    click (*panel.skipButton);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (manager().getPresetManager()->getShouldDownloadFactory());
    // The finished call that follows a skip resets the buttons and keeps the panel hidden.
    flushMessages();
    EXPECT_FALSE (panel.isVisible());
    EXPECT_TRUE (panel.downloadButton->isEnabled());
    EXPECT_EQ (panel.downloadButton->getButtonText(), "DOWNLOAD");

    // The library's download row brings it back with a "Cancel" button.
    ASSERT_TRUE (e.libraryPanel->onDownloadFactory != nullptr);
    e.libraryPanel->onDownloadFactory();
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.skipButton->getButtonText(), "Cancel");
    EXPECT_FALSE (panel.progressBar->isVisible());

    // The download's end arriving after the editor is gone touches nothing.
    manager().getPresetManager()->postFactoryImportFinished (true);
    close();
    flushMessages();
    std::thread ([this] { manager().getPresetManager()->postFactoryImportFinished (false); }).join();
    flushMessages();
}

TEST_F (FactoryPanelTest, AFailedDownloadReportsItAndOffersTheDownloadAgain)
{
    fillFactoryFolder (3);
    manager().getPresetManager()->setShouldDownloadFactory (true);
    // Nothing listens on port 1 of this machine.
    ASSERT_TRUE (packConstants::setFactorySoundsetUrl ("http://127.0.0.1:1/factory.txpack"));
    auto& e = open();
    auto& panel = *e.factoryPanel;
    ASSERT_TRUE (panel.isVisible());

    // The button is disabled for as long as the download runs, which gives the wait below its
    // signal: it is enabled again once the failure has been handled.
    click (*panel.downloadButton);
    EXPECT_FALSE (panel.downloadButton->isEnabled());
    EXPECT_EQ (panel.downloadButton->getButtonText(), "DOWNLOADING...");
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return panel.downloadButton->isEnabled(); }, 20000));

    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.downloadButton->getButtonText(), "DOWNLOAD");
    EXPECT_FALSE (panel.progressBar->isVisible());
    const auto shown = popupTypesOf (manager());
    EXPECT_NE (std::find (shown.begin(), shown.end(), BWPopupType::factoryDownloadFailed), shown.end());
    // The offer stays for the next start.
    EXPECT_TRUE (manager().getPresetManager()->getShouldDownloadFactory());
    closeAllPopups (manager());
    // The URL is set through a free function and belongs to no fixture object, so it is reset here
    // to keep it from reaching later tests.
    packConstants::setFactorySoundsetUrl ({});
}

TEST_F (FactoryPanelTest, TheSentenceNamesTheSizeOfThePackTheDownloadInstalls)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sized-pack");
    folder.createDirectory();
    const auto pack = folder.getChildFile (packConstants::factorySoundsetName + "." + packConstants::packExtension);
    // Sizes are in decimal megabytes with one digit after the point: 2'540'000 bytes are 2.54,
    // shown as 2.5. Counted in units of 1024 x 1024 they would come out as 2.4, and the second
    // size as 30.1.
    for (auto [bytes, shown] : { std::pair { 2'540'000, "2.5 MB" }, std::pair { 31'600'000, "31.6 MB" } })
    {
        juce::FileOutputStream out (pack);
        ASSERT_TRUE (out.openedOk());
        // juce::FileOutputStream opens an existing file at its end. Without the rewind and the
        // truncation the second round would add to the first and leave 34'140'000 bytes.
        out.setPosition (0);
        out.truncate();
        juce::HeapBlock<char> zeros ((size_t) bytes, true);
        out.write (zeros, (size_t) bytes);
        // The stream is still open when the size is asked for, so buffered bytes must reach the
        // file first.
        out.flush();
        ASSERT_TRUE (packConstants::setFactorySoundsetUrl (juce::URL (pack).toString (false)));
        EXPECT_EQ (BWFactoryPanel::soundsetSizeLine(),
                   juce::String (" which includes presets and audio samples (approximately ") + shown + "). ");
    }
    // A download from the network has no size to name before it starts.
    ASSERT_TRUE (packConstants::setFactorySoundsetUrl ("https://example.org/soundset.txpack"));
    EXPECT_EQ (BWFactoryPanel::soundsetSizeLine(), " which includes presets and audio samples. ");
    packConstants::setFactorySoundsetUrl ({});
    folder.deleteRecursively();
}
