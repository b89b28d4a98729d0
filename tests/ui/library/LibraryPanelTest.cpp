// The library overlay as a whole: layout at two sizes, the tabs, revealing the
// current folders, "Randomize All" with its dice wave, the playing lights, a
// track swap, the search text, the import progress hooks and pictures of both
// sides for the gallery.

#include "LibraryTestSupport.h"

#include "support/Popups.h"

#include <algorithm>
#include <optional>

using libtest::flushMessages;
using libtest::press;
using libtest::pumpUntil;
using libtest::writeTone;
using tamborix::test::writeGalleryImage;
using PresetRow = BWLibraryPanel::BrowserPresetItem;

namespace
{
// Runs on top of the shared fixture, whose constructor clears samples, folders and favourites but
// leaves packs alone, so the packs are emptied here.
struct LibraryPanel : libtest::Fixture
{
    LibraryPanel()
    {
        // The pack at index 0 is taken each time because removal moves the rest down; the loop
        // ends when the count reaches zero.
        while (presets().getNumPacks() != 0)
            presets().removePack (0, false, false);
        flushMessages();
    }
    ~LibraryPanel() override
    {
        // The panel goes before the packs do, so no panel is left to react to their removal.
        panel.reset();
        while (presets().getNumPacks() != 0)
            presets().removePack (0, false, false);
        // The base destructor deletes the library folder next, so content writes still under way
        // are given up to five seconds to finish first.
        presets().waitForContentWrites (5000);
    }
    bool diceDown (int lane) { return panel->lanes[(size_t) lane]->diceButton->getState() == juce::Button::buttonDown; }
};

// Counts the filter notifications of the preset manager. Tests keep it on the stack, so it has to
// be removed as a listener before it goes out of scope.
struct FilterCounter : BWPresetManager::Listener
{
    int count = 0;
    void presetFilterChanged() override { ++count; }
};
} // namespace

TEST_F (LibraryPanel, LaysOutItsColumnsAtBothSizes)
{
    struct Case
    {
        int w, h;
    };
    for (const auto& c : { Case { 1022, 732 }, Case { 1534, 1100 } })
    {
        auto& p = build (c.w, c.h);
        flushMessages();
        const float W = (float) c.w, H = (float) c.h;
        // Both margins are cut to whole pixels before they are used. At 1022 x 732, m is 3 (from
        // 3.58) and t is 18 (from 18.3), which puts the content area at 3, 21 with a size of 1016
        // x 708.
        const int m = (int) (W * 0.35f / 100.0f), t = (int) (H * 2.5f / 100.0f);
        EXPECT_EQ (p.contentArea, juce::Rectangle<int> (m, t + m, c.w - 2 * m, c.h - t - 2 * m));
        // The left column is 316 pixels wide at the small size and 475 at the large one. 475 has
        // no equal halves, so the test checks the sum of the two tab widths and not each one.
        const int L = (int) (W * 31.0f / 100.0f);
        EXPECT_EQ (p.presetsTab.getX(), m);
        EXPECT_EQ (p.presetsTab.getWidth() + p.samplesTab.getWidth(), L);
        EXPECT_EQ (p.presetsTab.getBottom(), p.presetsTree->getY());
        // The samples side has no button under its tree, so that tree also takes the height which
        // "browse pack" uses on the presets side.
        EXPECT_EQ (p.samplesTree->getHeight(), p.presetsTree->getHeight() + p.browsePackButton.getHeight());
        EXPECT_EQ (p.browsePackButton.getBottom(), p.contentArea.getBottom());
        // The lanes stand in track order in the right column, each 9 % of the height apart.
        for (int i = 1; i < 8; ++i)
        {
            // The step is cut to whole pixels once and then repeated: 65 at a height of 732, from
            // 65.88. Lane 7 is therefore 7 * 65 = 455 below lane 0, where rounding each lane by
            // itself would give 461.
            EXPECT_EQ (p.lanes[(size_t) i]->getY() - p.lanes[(size_t) i - 1]->getY(), (int) (H * 9.0f / 100.0f));
            EXPECT_EQ (p.lanes[(size_t) i]->getX(), p.lanes[0]->getX());
        }
        EXPECT_EQ (p.lanes[0]->getRight(), p.contentArea.getRight());
        EXPECT_EQ (p.lanes[0]->getWidth(), (int) (W * 31.0f / 100.0f));
        // "Randomize All" stands above lane 0's dice.
        const auto dice = p.lanes[0]->diceButton->getBounds() + p.lanes[0]->getPosition();
        // The dice bounds are relative to their lane, so the lane's position was added to compare
        // them in panel coordinates. Only y differs from the dice: 74 at a height of 732.
        EXPECT_EQ (p.randomizeAllButton->getBounds(), dice.withY ((int) (H * 10.2f / 100.0f)));
        // The offset from the right edge is larger than the button's side, which leaves a gap. At
        // 1022 x 732 the button is a square of 36 at 979, 25, ending 7 pixels before the edge.
        EXPECT_EQ (p.getCloseButton().getBounds(),
                   juce::Rectangle<int> (c.w - (int) (H * 6.0f / 100.0f), (int) (H * 3.5f / 100.0f),
                                         (int) (H * 5.0f / 100.0f), (int) (H * 5.0f / 100.0f)));
        // The middle column holds the sample list between the tree and the lanes.
        EXPECT_GT (p.sampleList->getX(), p.presetsTree->getRight());
        EXPECT_LT (p.sampleList->getRight(), p.lanes[0]->getX());
        EXPECT_EQ (p.searchBox->getWidth(), (int) ((float) p.contentArea.getWidth() * 20.0f / 100.0f));
    }
}

TEST_F (LibraryPanel, TabsSwitchSidesAndADoubleClickEndsOnTheOtherSide)
{
    auto& p = build();
    flushMessages(); // the presets tab's first click is posted
    EXPECT_EQ (p.getShownTab(), 0);
    EXPECT_TRUE (p.presetsTree->isVisible());
    EXPECT_FALSE (p.samplesTree->isVisible());
    EXPECT_TRUE (p.browsePackButton.isVisible());
    EXPECT_TRUE (p.presetsTab.getToggleState());

    press (p.samplesTab);
    flushMessages();
    EXPECT_EQ (p.getShownTab(), 1);
    EXPECT_TRUE (p.samplesTree->isVisible());
    EXPECT_TRUE (p.sampleList->isVisible());
    EXPECT_FALSE (p.browsePackButton.isVisible());
    EXPECT_FALSE (p.packHeader->isVisible());

    // A double click delivers its clicks first, then switches to the other side.
    press (p.samplesTab);
    // The handler is called directly, after the press that stands for the first click. The samples
    // side is already showing, so its tab leads back to the presets.
    p.samplesTab.mouseDoubleClick (kittest::mouseAtCentre (p.samplesTab, 2));
    EXPECT_EQ (p.getShownTab(), 0);
    p.presetsTab.mouseDoubleClick (kittest::mouseAtCentre (p.presetsTab, 2));
    EXPECT_EQ (p.getShownTab(), 1);
}

TEST_F (LibraryPanel, RevealingSelectsTheRowsOfTheCurrentFolders)
{
    (outside.dir.getChildFile ("mine")).createDirectory();
    sampleManager().addDirectory (zib::File (outside.dir.getChildFile ("mine")));
    // A pack keeps its place in the library file only while it holds presets.
    ASSERT_TRUE (presets().savePreset ("UIn Shown", { 0, 0, 0 }, true));
    auto pack = std::make_unique<BWPresetManager::Pack>();
    pack->name = "Shown";
    pack->presets.insert ("UIn Shown");
    ASSERT_TRUE (presets().addPack (std::move (pack)));
    presets().setBrowserFolder (BWPresetManager::FolderId_Pack, 0);
    // Both folders are set on the managers before a panel exists, so revealing has to find the
    // rows from the managers' state and cannot rely on an earlier click.
    sampleManager().setBrowserFolder (BWSampleManager::addedFolder, zib::File (outside.dir.getChildFile ("mine")));
    // Revealing reads both libraries back from their files.
    ASSERT_TRUE (presets().waitForContentWrites (5000));
    ASSERT_TRUE (sampleManager().flushContent());
    auto& p = build();
    flushMessages();

    p.revealCurrentItem (0);
    EXPECT_TRUE (p.packsItem->getSubItem (0)->isSelected());
    EXPECT_TRUE (p.packHeader->isVisible());
    EXPECT_EQ (p.packHeader->nameEditor->getText(), "Shown");
    // The call asked for the presets tab, yet the row in the hidden samples tree is selected too:
    // one reveal brings both trees up to date.
    EXPECT_TRUE (p.samplesRoot.getSubItem (6)->isSelected());

    p.revealCurrentItem (1);
    EXPECT_EQ (p.getShownTab(), 1);
    EXPECT_FALSE (p.packHeader->isVisible());

    // A pack being created while "Create New Pack +" is not the first row: the form stays.
    presets().setBrowserFolder (BWPresetManager::FolderId_Pack, -1);
    p.revealCurrentItem (0);
    // Index -1 stands for the pack still being created. It must not be taken for a missing pack,
    // which would move the browser to another folder and drop the form.
    EXPECT_EQ (presets().browserFolder, BWPresetManager::FolderId_Pack);
    EXPECT_TRUE (p.packHeader->isVisible());
}

// Opening the overlay does not wait for the rescan: it shows the index as it
// stands, and the rescan's result when it comes (a preset and a pack added
// outside), with the pack that was shown still shown where it now stands.
TEST_F (LibraryPanel, RevealingShowsTheIndexAtOnceAndTheRescanWhenItArrives)
{
    ASSERT_TRUE (presets().savePreset ("UIn B", { 0, 0, 0 }, true));
    auto pack = std::make_unique<BWPresetManager::Pack>();
    pack->name = "B";
    pack->presets.insert ("UIn B");
    ASSERT_TRUE (presets().addPack (std::move (pack)));
    presets().setBrowserFolder (BWPresetManager::FolderId_Pack, 0);
    // The preset and library files must be on disk before they are copied and rewritten below, or
    // a late write by the manager could replace the outside changes.
    ASSERT_TRUE (presets().waitForContentWrites (5000));

    // The copy bypasses the manager, so its index does not know this preset until a rescan reads
    // the folder.
    ASSERT_TRUE (presets().getPresetFile ("UIn B").copyFileTo (presets().getUserFolder().getChildFile ("Outside.bwp")));
    BWPresetManager::LibrarySnapshot library = presets().takeLibrarySnapshot();
    // Pack "A" goes in front of "B" and only into the file. The manager still holds "B" alone, at
    // index 0, and the rescan has to move it to index 1.
    library.packs.insert (library.packs.begin(), { "A", "", "", "", { "UOutside" } });
    ASSERT_TRUE (BWPresetManager::writeLibraryFile (presets().getLibraryFile(), library));

    auto& p = build();
    flushMessages();
    // Collects the names of the pack rows in tree order and leaves out rows of other kinds, such
    // as the one for a new pack.
    const auto packRows = [&p] {
        juce::StringArray names;
        for (int i = 0; i < p.packsItem->getNumSubItems(); ++i)
            if (auto* row = dynamic_cast<PresetRow*> (p.packsItem->getSubItem (i)); row->kind == PresetRow::kindPack)
                names.add (row->name);
        return names;
    };

    p.revealCurrentItem (0);
    // No messages are delivered between the reveal and these checks. A flush here could let the
    // rescan's result in and hide the state being tested.
    EXPECT_TRUE (presets().isRescanPending());
    EXPECT_EQ (packRows(), juce::StringArray ({ "B" }));
    EXPECT_NE (p.getPresetList()->findItem ("UIn B"), nullptr);

    ASSERT_TRUE (pumpUntil ([this] { return ! presets().isRescanPending(); }));
    EXPECT_EQ (packRows(), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (presets().browserFolder, BWPresetManager::FolderId_Pack);
    // The shown pack is followed by what it is, not by its index: staying at 0 would now show "A".
    EXPECT_EQ (presets().browserPackIndex, 1);
    EXPECT_TRUE (p.packsItem->getSubItem (1)->isSelected());
    EXPECT_EQ (p.packHeader->nameEditor->getText(), "B");
    EXPECT_NE (p.getPresetList()->findItem ("UIn B"), nullptr);

    // "UOutside" belongs to pack "A", so the list of pack "B" cannot show it; the user folder can.
    presets().setBrowserFolder (BWPresetManager::FolderId_User, -1);
    EXPECT_NE (p.getPresetList()->findItem ("UOutside"), nullptr);
}

TEST_F (LibraryPanel, TheSavePresetPanelOpensOnUserPresetsAndClosesWithAFolderChange)
{
    auto& p = build();
    flushMessages();
    p.setSavePresetPanelVisible (true);
    EXPECT_TRUE (p.isSavePresetPanelVisible());
    // The base fixture left the browser on all presets, so this change of folder comes from
    // opening the save panel.
    EXPECT_EQ (presets().browserFolder, BWPresetManager::FolderId_User);
    EXPECT_TRUE (p.findPresetRow (PresetRow::kindUser)->isSelected());
    // 21 % of 732 is 153.72, cut to 153. The preset list starts below the save panel while it is
    // open and returns to the top of the tabs once it closes.
    EXPECT_EQ (p.savePresetPanel->getHeight(), (int) ((float) p.getHeight() * 21.0f / 100.0f));
    EXPECT_EQ (p.presetList->getY(), p.savePresetPanel->getBottom());

    // The folder is changed through the manager, not by a click in the tree, so the panel must
    // close the form in answer to the notification.
    presets().setBrowserFolder (BWPresetManager::FolderId_Factory, -1);
    EXPECT_FALSE (p.isSavePresetPanelVisible());
    EXPECT_EQ (p.presetList->getY(), p.presetsTab.getY());
}

TEST_F (LibraryPanel, RandomizeAllGivesEveryUnlockedTrackAnotherSampleInOneActionAndRunsTheDiceWave)
{
    for (int i = 0; i < 4; ++i)
        writeTone (outside.dir.getChildFile ("kit").getChildFile (("s" + juce::String (i) + ".wav")));
    // All eight tracks start on the same sample, so any other name later shows that the track was
    // randomized.
    for (int t = 0; t < 8; ++t)
        sampleManager().setTrackSample (zib::File (outside.dir.getChildFile ("kit").getChildFile ("s0.wav")),
                                        (uint8_t) t, false, true);
    // Samples load in the background. Each one has to be in place before the press, or a late "s0"
    // could arrive after a random choice and overwrite it.
    for (int t = 0; t < 8; ++t)
        ASSERT_TRUE (waitForSample (t, "s0"));
    track (5).setLockSample (true);
    auto& p = build();
    flushMessages();

    // Every lane's dice going down and up, with its time: recorded as it happens, since a
    // slow machine can run a lane's down and up within one pass of the message loop.
    struct Wave : juce::Button::Listener
    {
        struct Change
        {
            int lane;
            bool down;
            double ms;
        };
        std::vector<Change> changes;
        std::vector<juce::Button*> buttons;
        double start = 0.0;
        void buttonClicked (juce::Button*) override {}
        // Called for each state change of a dice, and records any state other than down as up. The
        // lane number is the button's position in the list, which therefore has to be filled in
        // lane order.
        void buttonStateChanged (juce::Button* b) override
        {
            const auto lane = (int) (std::find (buttons.begin(), buttons.end(), b) - buttons.begin());
            changes.push_back (
                { lane, b->getState() == juce::Button::buttonDown, juce::Time::getMillisecondCounterHiRes() - start });
        }
        // Changes are stored in the order they happen, so the first match is also the earliest; a
        // lane that has not yet changed that way gives an empty result.
        std::optional<Change> first (int lane, bool down) const
        {
            for (const auto& c : changes)
                if (c.lane == lane && c.down == down)
                    return c;
            return std::nullopt;
        }
    } wave;
    for (auto& lane : p.lanes)
    {
        wave.buttons.push_back (lane->diceButton.get());
        // The recorder has to listen before the press, or the start of the wave could be missed.
        // It lives on the stack while the panel outlives the test body, so it is removed again
        // below.
        lane->diceButton->addListener (&wave);
    }

    const int before = instrument.head();
    wave.start = juce::Time::getMillisecondCounterHiRes();
    press (*p.randomizeAllButton);
    flushMessages();
    // The press replaces the samples of seven unlocked tracks, but it must count as one action and
    // not seven.
    EXPECT_EQ (instrument.actionsSince (before), 1);
    // The wave: lane 0 goes down first and lane 7 last; at the end every dice is back up.
    ASSERT_TRUE (pumpUntil ([&] { return wave.first (7, false).has_value(); }, 10000));
    for (auto& lane : p.lanes)
        lane->diceButton->removeListener (&wave);
    ASSERT_FALSE (wave.changes.empty());
    EXPECT_EQ (wave.changes.front().lane, 0);
    EXPECT_TRUE (wave.changes.front().down);
    // 50 ms a lane; the toolkit's timers count from their thread's last pass, so one may
    // fire up to a pass of the shared 20 ms clock early on a busy machine.
    EXPECT_GE (wave.changes.front().ms, 25.0);
    for (int i = 0; i < 8; ++i)
    {
        const auto down = wave.first (i, true), up = wave.first (i, false);
        ASSERT_TRUE (down.has_value() && up.has_value()) << "lane " << i;
        EXPECT_LT (down->ms, up->ms) << "lane " << i;
        if (i > 0)
        {
            // Equal times are allowed, since two lanes' timers can fire in the same pass on a slow
            // machine.
            EXPECT_LE (wave.first (i - 1, true)->ms, down->ms) << "lane " << i;
        }
        EXPECT_FALSE (diceDown (i)) << "lane " << i;
    }
    // Lane 7 is due after 8 * 50 = 400 ms; the same 25 ms of slack as for lane 0 leaves 375.
    EXPECT_GE (wave.first (7, true)->ms, 375.0);

    // Waits until each unlocked track has left "s0", so the random choice must exclude the current
    // sample. A free choice among four files would keep "s0" a quarter of the time, and all seven
    // tracks would leave it in only about 13 % of runs.
    EXPECT_TRUE (pumpUntil (
        [&] {
            for (int t = 0; t < 8; ++t)
                if (t != 5 && track (t).sample.getName() == "s0")
                    return false;
            return true;
        },
        20000));
    // The locked track is checked last, when the others have had time to load, so a wrong load
    // would probably have shown by now.
    EXPECT_EQ (track (5).sample.getName(), "s0");
}

TEST_F (LibraryPanel, NumberButtonsLightWhileTheirSampleSoundsInsideTheRange)
{
    writeTone (outside.dir.getChildFile ("lit.wav"));
    sampleManager().setTrackSample (zib::File (outside.dir.getChildFile ("lit.wav")), 2, false, true);
    ASSERT_TRUE (waitForSample (2, "lit"));
    auto& p = build();
    auto& s = track (2).sample;
    {
        // The playing state is set by hand, under the sample's lock, so the test needs no running
        // audio.
        const juce::ScopedLock sl (s.sampleLock);
        s.playing = true;
        s.playPosition = 10;
    }
    // The timer's callback is called directly, here and below, so the result does not depend on
    // when a real timer fires.
    p.timerCallback();
    EXPECT_FALSE (p.lanes[2]->trackButton->getToggleState()); // transport stopped
    EXPECT_FALSE (p.isTimerRunning()); // and nothing to poll

    manager().transport().playing = true;
    // Setting the transport flag informs nobody, so the panel is told separately.
    p.playingChanged (true);
    // Polling also depends on the panel being visible, which this test does not set up; the
    // comparison holds in either case.
    EXPECT_EQ (p.isTimerRunning(), p.isVisible());
    p.timerCallback();
    EXPECT_TRUE (p.lanes[2]->trackButton->getToggleState());
    for (int t : { 0, 1, 3, 4, 5, 6, 7 })
        EXPECT_FALSE (p.lanes[(size_t) t]->trackButton->getToggleState()) << t;
    {
        const juce::ScopedLock sl (s.sampleLock);
        // A position equal to the length is the first one outside the range: with 800 samples, 799
        // is the last inside.
        s.playPosition = (int32_t) s.getRangeLengthInSamples();
    }
    p.timerCallback();
    EXPECT_FALSE (p.lanes[2]->trackButton->getToggleState());
    manager().transport().playing = false;
    p.playingChanged (false);
    EXPECT_FALSE (p.isTimerRunning());
    const juce::ScopedLock sl (s.sampleLock);
    s.playing = false;
    s.playPosition = 0;
}

TEST_F (LibraryPanel, ASwapExchangesTheTwoLanesAndTheirNumbers)
{
    auto& p = build();
    auto* third = p.lanes[2].get();
    auto* sixth = p.lanes[5].get();
    const auto y2 = third->getY(), y5 = sixth->getY();
    manager().swapTracks (2, 5);
    flushMessages();
    // The lane components themselves trade places in the array, which is why pointers are
    // compared. Their number, track and position then have to follow the new slot.
    EXPECT_EQ (p.lanes[2].get(), sixth);
    EXPECT_EQ (p.lanes[5].get(), third);
    EXPECT_EQ (p.lanes[2]->trackButton->getButtonText(), "3");
    EXPECT_EQ (p.lanes[5]->trackButton->getButtonText(), "6");
    EXPECT_EQ (p.lanes[2]->getY(), y2);
    EXPECT_EQ (p.lanes[5]->getY(), y5);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (p.lanes[(size_t) i]->track, i);
    // Each lane acts on the track it now shows.
    press (*p.lanes[2]->soloButton);
    // The pressed lane stood for track 5 before the swap; had it kept its old number, track 5
    // would be soloed here.
    flushMessages();
    EXPECT_TRUE (track (2).isSoloed());
    EXPECT_FALSE (track (5).isSoloed());
    EXPECT_TRUE (p.lanes[2]->soloButton->getToggleState());
    manager().swapTracks (2, 5);
    flushMessages();
}

TEST_F (LibraryPanel, TheSameSearchTextRaisesNoFilterNotificationButStillFiltersTheSampleList)
{
    writeTone (factory().getChildFile ("kick.wav"));
    writeTone (factory().getChildFile ("snare.wav"));
    auto& p = build();
    flushMessages();
    press (p.samplesTab);
    flushMessages();
    FilterCounter counter;
    presets().addListener (&counter);
    p.searchTextChanged ("kick");
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (presets().filterWildcard, "kick");
    EXPECT_EQ (p.sampleList->getNumSampleRows(), 1);
    // Empties the list's own text behind the panel's back. The manager still holds "kick", so the
    // repeated search raises no notification, yet it must pass the text to the list again.
    p.sampleList->filterText = {};
    p.searchTextChanged ("kick");
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (p.sampleList->filterText, "kick");
    EXPECT_EQ (p.sampleList->getNumSampleRows(), 1);
    presets().removeListener (&counter);
    // The wildcard is held by the preset manager and not by the panel, so it is emptied before the
    // test ends.
    p.searchTextChanged ({});
}

TEST_F (LibraryPanel, ImportNoticesFromAWorkerShowTheBarAndDoNothingOnceThePanelIsGone)
{
    auto& p = build();
    std::thread worker ([this] { presets().notifyImportStarted(); });
    worker.join();
    // The worker has finished, but its notice only waits in the message queue: the bar must not
    // change until the message thread delivers it.
    EXPECT_FALSE (p.progressBar->isVisible());
    flushMessages();
    EXPECT_TRUE (p.progressBar->isVisible());
    std::thread ender ([this] { presets().notifyImportEnded(); });
    ender.join();
    flushMessages();
    EXPECT_FALSE (p.progressBar->isVisible());

    // Raised, then the panel goes before the notice arrives.
    std::thread late ([this] { presets().notifyImportStarted(); });
    late.join();
    // The notice is still queued when the panel is destroyed, so the flush after this delivers it
    // with no panel to receive it.
    panel.reset();
    flushMessages();
}

TEST_F (LibraryPanel, TheSampleSideClosesTheOverlayAfterADoubleClickLoad)
{
    writeTone (factory().getChildFile ("tom.wav"));
    auto& p = build();
    int closes = 0;
    p.getCloseButton().onClick = [&] { ++closes; };
    press (p.samplesTab);
    flushMessages();
    // Selected tracks are numbered from 1 while the test's track helpers count from 0, so the
    // sample is expected on track index 1 below.
    manager().setSelectedTrack (2);
    ASSERT_EQ (p.sampleList->getNumSampleRows(), 1);
    auto row = p.sampleList->getSampleItem (0)->createItemComponent();
    // The row component was created outside the list, which would otherwise size it; the double
    // click is aimed at its centre, so it needs bounds.
    row->setBounds (0, 0, 300, 30);
    row->mouseDoubleClick (kittest::mouseAtCentre (*row, 2));
    flushMessages();
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (waitForSample (1, "tom"));
}

TEST_F (LibraryPanel, PicturesOfBothSidesAnOpenPackAndThePackHeader)
{
    writeTone (factory().getChildFile ("Kick Deep.wav"));
    writeTone (factory().getChildFile ("Snare Tight.wav"));
    writeTone (outside.dir.getChildFile ("Rides").getChildFile ("ride.wav"));
    sampleManager().addDirectory (zib::File (outside.dir.getChildFile ("Rides")));
    sampleManager().setTrackSample (zib::File (factory().getChildFile ("Kick Deep.wav")), 0, false, true);
    ASSERT_TRUE (waitForSample (0, "Kick Deep"));
    ASSERT_TRUE (presets().savePreset ("UBoom Bap", { 0, 0, 0 }, true));
    for (auto name : { "Breaks Vol 1", "Tape Drums" })
    {
        auto pack = std::make_unique<BWPresetManager::Pack>();
        pack->name = name;
        // Both packs may hold the same preset, and each needs one to keep its place in the library
        // file.
        pack->presets.insert ("UBoom Bap");
        pack->author = "Someone";
        pack->description = "Dusty breaks recorded to tape.";
        ASSERT_TRUE (presets().addPack (std::move (pack)));
    }
    // Index 0 is "Breaks Vol 1", which comes first both in the order added and by name.
    presets().setBrowserFolder (BWPresetManager::FolderId_Pack, 0);
    manager().setSelectedTrack (1);
    ASSERT_TRUE (presets().waitForContentWrites (5000));
    ASSERT_TRUE (sampleManager().flushContent());

    auto& p = build (1022, 732);
    seqtest::ShownOnDesktop shown (p, 1030, 740);
    p.revealCurrentItem (0);
    flushMessages();
    // Gives timers and late messages a moment to settle, so the picture shows the finished state.
    tamborix::test::pumpFor (100);
    const auto presetsSide = kittest::render (p);
    EXPECT_TRUE (writeGalleryImage ("library_presets_side", presetsSide));
    // The content plate and the selected lane's muted track colour.
    EXPECT_TRUE (kittest::near (kittest::pixel (presetsSide, p.contentArea.getCentreX(), p.contentArea.getY() + 4),
                                juce::Colour (0xff343548)));
    // Track 1 is selected, which is lane 0. The pixel lies two in from the lane's top right
    // corner, where its background shows.
    EXPECT_TRUE (kittest::near (kittest::pixel (presetsSide, p.lanes[0]->getRight() - 2, p.lanes[0]->getY() + 2),
                                trackColoursMuted[(size_t) track (0).getColourIndex()]));
    EXPECT_TRUE (writeGalleryImage ("library_pack_header", kittest::render (*p.packHeader)));
    EXPECT_TRUE (writeGalleryImage ("library_presets_tree_open_pack", kittest::render (*p.presetsTree)));

    p.revealCurrentItem (1);
    flushMessages();
    tamborix::test::pumpFor (100);
    const auto samplesSide = kittest::render (p);
    EXPECT_TRUE (writeGalleryImage ("library_samples_side", samplesSide));
    // The active tab's accent line sits on the samples tab now.
    const auto tab = p.samplesTab.getBounds();
    EXPECT_TRUE (kittest::near (kittest::pixel (samplesSide, tab.getCentreX(), tab.getBottom() - 2),
                                juce::Colour (0xffff6e81), 8));
}
