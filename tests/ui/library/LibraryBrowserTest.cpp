// The two browser trees of the library overlay: their rows, what selecting a
// row sets, the pack rows (drops, export, removal), the sample folder rows
// (opening, removal, the exported loops) and the buttons around them.

#include "LibraryTestSupport.h"

#include "foundation/BWSettings.h"
#include "support/ImportNotices.h"
#include "support/Popups.h"
#include "ui/kit/BWResources.h"

using libtest::dragOf;
using libtest::flushMessages;
using libtest::press;
using libtest::presetDrag;
using libtest::pumpUntil;
using libtest::writeTone;
using PresetRow = BWLibraryPanel::BrowserPresetItem;
using SampleRow = BWLibraryPanel::BrowserSampleItem;

namespace
{
// Each test starts with an empty factory folder and no packs. Tests usually prepare presets, packs
// or folders first, call build() to make the panel, then call packsUpdated() or foldersUpdated()
// to fill the rows from that data. Rows and their components are then driven directly, and the
// results are read from the preset and sample managers, the popups or the recorded chooser calls.
struct LibraryBrowser : libtest::Fixture
{
    LibraryBrowser()
    {
        // Deleting and creating again leaves a folder that exists but holds nothing, so the
        // factory count starts at zero.
        presets().getFactoryFolder().deleteRecursively();
        presets().getFactoryFolder().createDirectory();
        removeAllPacks();
    }
    // Packs are also removed at the end, so that none are left for the next test to find.
    ~LibraryBrowser() override { removeAllPacks(); }

    void removeAllPacks()
    {
        // Removing index 0 each time avoids skipping entries, since the packs behind it move down.
        while (presets().getNumPacks() != 0)
            presets().removePack (0, false, false);
        // Pack contents are written in the background. Waiting for the writes and then running the
        // queued messages keeps late work from reaching into the next step.
        presets().waitForContentWrites (5000);
        flushMessages();
    }
    // `ids` are preset ids, "U" plus the name for those made by saveUserPreset(). A failed ASSERT
    // leaves only this helper, not the test that called it.
    void addPack (const juce::String& name, std::initializer_list<const char*> ids = {})
    {
        auto pack = std::make_unique<BWPresetManager::Pack>();
        pack->name = name;
        for (auto* id : ids)
            pack->presets.insert (id);
        ASSERT_TRUE (presets().addPack (std::move (pack)));
    }
    // The id is the letter "U" followed by the name, so "Mine" is found later as "UMine".
    void saveUserPreset (const juce::String& name)
    {
        ASSERT_TRUE (presets().savePreset ("U" + name, { 0, 0, 0 }, true));
    }
    // Lists the rows in tree order. The import and download rows are recognised by their kind and
    // get fixed markers, so comparisons do not depend on their own names.
    juce::StringArray packRowNames()
    {
        juce::StringArray out;
        for (int i = 0; i < panel->packsItem->getNumSubItems(); ++i)
        {
            auto* row = dynamic_cast<PresetRow*> (panel->packsItem->getSubItem (i));
            out.add (row->kind == PresetRow::kindImport         ? "<import>"
                         : row->kind == PresetRow::kindDownload ? "<download>"
                                                                : row->name);
        }
        return out;
    }
    // `i` is the position under "Packs" and must be in range, as the cast is dereferenced
    // unchecked. The reference is good only until the rows are rebuilt.
    PresetRow& packRow (int i) { return *dynamic_cast<PresetRow*> (panel->packsItem->getSubItem (i)); }
    // Creates empty files f0.bwp, f1.bwp and so on, as only their number matters. Files of the
    // same name are not added twice, so callers clear the folder first.
    void fillFactory (int count)
    {
        for (int i = 0; i < count; ++i)
            presets().getFactoryFolder().getChildFile ("f" + juce::String (i) + ".bwp").create();
    }
    BWPopupController& popups() { return popupsOf (manager()); }
};
} // namespace

TEST_F (LibraryBrowser, PresetsTreeHasItsTopRowsAndSmartFollowsTheSmartSet)
{
    saveUserPreset ("Mine");
    build();
    // The kinds are written as plain numbers, which pins their values as well as the order of the
    // rows.
    const std::pair<short, const char*> top[] = { { 0, "All" },       { 1, "Factory Presets" }, { 2, "User Presets" },
                                                  { 3, "Favorites" }, { 4, "Smart" },           { 17, "Packs" } };
    ASSERT_EQ (panel->presetsRoot.getNumSubItems(), 6);
    for (int i = 0; i < 6; ++i)
    {
        auto* row = dynamic_cast<PresetRow*> (panel->presetsRoot.getSubItem (i));
        EXPECT_EQ (row->kind, top[i].first);
        EXPECT_EQ (row->name, top[i].second);
    }
    auto& res = BWResources::getInstance();
    // The row is looked up once and then watched, so its icon has to change in place when the
    // first smart preset appears and when the last one goes.
    auto* smart = panel->findPresetRow (PresetRow::kindSmart);
    EXPECT_EQ (smart->icon, res.getDrawable ("smartpresetinactive"));
    EXPECT_EQ (panel->findPresetRow (PresetRow::kindFavorites)->icon, res.getDrawable ("loveinactive"));
    presets().setSmart ("UMine", true);
    EXPECT_EQ (smart->icon, res.getDrawable ("smartpresetactive"));
    presets().setSmart ("UMine", false);
    EXPECT_EQ (smart->icon, res.getDrawable ("smartpresetinactive"));

    // "Packs" and its import and download rows cannot be selected.
    EXPECT_FALSE (panel->packsItem->canBeSelected());
    // This fills the rows under "Packs", so the two lookups below have something to find.
    panel->packsUpdated();
    EXPECT_FALSE (panel->findPresetRow (PresetRow::kindImport)->canBeSelected());
    EXPECT_FALSE (panel->findPresetRow (PresetRow::kindDownload)->canBeSelected());
}

TEST_F (LibraryBrowser, PackRowsFollowThePackListAndTheDownloadRowTheFactoryCount)
{
    // The packs are added in reverse, so the expected "Alpha", "Beta" shows that the list is
    // sorted and not kept in order of adding.
    addPack ("Beta");
    addPack ("Alpha");
    build();
    struct Case
    {
        int factoryFiles;
        bool downloadRow;
    };
    // The row disappears at exactly 890 files: one fewer or one more brings it back, so the count
    // is compared for equality and not as a minimum.
    for (const auto& c : { Case { 889, true }, Case { 890, false }, Case { 891, true } })
    {
        presets().getFactoryFolder().deleteRecursively();
        presets().getFactoryFolder().createDirectory();
        fillFactory (c.factoryFiles);
        panel->packsUpdated();
        juce::StringArray expected { "Alpha", "Beta", "Create New Pack +", "<import>" };
        if (c.downloadRow)
            expected.add ("<download>");
        EXPECT_EQ (packRowNames(), expected) << c.factoryFiles;
    }

    // Rebuilding selects the shown pack's row, or "Create New Pack +" for a pack being created.
    presets().setBrowserFolder (BWPresetManager::FolderId_Pack, 1);
    panel->packsUpdated();
    EXPECT_TRUE (packRow (1).isSelected());
    // With the pack folder, index -1 means a pack that is still being created. Its row follows the
    // two packs, at position 2.
    presets().setBrowserFolder (BWPresetManager::FolderId_Pack, -1);
    panel->packsUpdated();
    EXPECT_TRUE (packRow (2).isSelected());
    // Selecting a row normally sets the browser folder, so these checks make sure that the
    // selection made by a rebuild leaves it as it was.
    EXPECT_EQ (presets().browserFolder, BWPresetManager::FolderId_Pack);
    EXPECT_EQ (presets().browserPackIndex, -1);
}

TEST_F (LibraryBrowser, PackNamesAreCutAfterTwentySevenCharacters)
{
    EXPECT_EQ (PresetRow::shownName (juce::String::repeatedString ("p", 27)).length(), 27);
    // From 28 characters on, the first 26 are kept and two dots follow.
    EXPECT_EQ (PresetRow::shownName (juce::String::repeatedString ("p", 28)),
               juce::String::repeatedString ("p", 26) + "..");
    EXPECT_EQ (SampleRow::shownName (juce::String::repeatedString ("s", 35)).length(), 35);
    // The name is 12 + 6 + 18 = 36 characters, one over the limit for sample rows. The middle six
    // give way to two dots, which keeps the end of a long path readable.
    const auto long36 = juce::String ("abcdefghijkl") + "MIDDLE" + "012345678901234567";
    ASSERT_EQ (long36.length(), 36);
    EXPECT_EQ (SampleRow::shownName (long36), "abcdefghijkl..012345678901234567");
}

TEST_F (LibraryBrowser, SelectingRowsSetsThePresetBrowserFolder)
{
    addPack ("Gamma");
    build();
    panel->packsUpdated();
    struct Case
    {
        PresetRow* row;
        BWPresetManager::FolderId folder;
        int16_t pack;
    };
    // The order moves into a pack and out again, so a pack index left over from "Gamma" would show
    // up at the factory row. The row pointers are collected once, so the tree must not be rebuilt
    // while the cases run.
    const Case cases[] = {
        { panel->findPresetRow (PresetRow::kindUser), BWPresetManager::FolderId_User, -1 },
        { &packRow (0), BWPresetManager::FolderId_Pack, 0 },
        { panel->findPresetRow (PresetRow::kindFactory), BWPresetManager::FolderId_Factory, -1 },
        { panel->findPresetRow (PresetRow::kindNewPack), BWPresetManager::FolderId_Pack, -1 },
        { panel->findPresetRow (PresetRow::kindSmart), BWPresetManager::FolderId_Smart, -1 },
    };
    for (const auto& c : cases)
    {
        // The second argument deselects the other rows first, so one row is selected at a time.
        c.row->setSelected (true, true);
        EXPECT_EQ (presets().browserFolder, c.folder) << c.row->name;
        EXPECT_EQ (presets().browserPackIndex, c.pack) << c.row->name;
    }
}

TEST_F (LibraryBrowser, DroppedPresetsMoveIntoThePackInOrderAndTheShownPackRefusesThem)
{
    for (auto name : { "One", "Two", "Three" })
        saveUserPreset (name);
    addPack ("Drums");
    // "UOne" starts out in this pack, while the other two presets belong to none. The drop
    // therefore covers both moving and plain adding.
    addPack ("Keys", { "UOne" });
    build();
    panel->packsUpdated();
    presets().setBrowserFolder (BWPresetManager::FolderId_Pack, 1); // "Keys" shows
    // The row components are made by hand and owned by the test, so the drag callbacks can be
    // called without a real drag.
    auto drums = packRow (0).createItemComponent();
    auto keys = packRow (1).createItemComponent();
    auto* target = dynamic_cast<PresetRow::PackComponent*> (drums.get());
    ASSERT_NE (target, nullptr);
    EXPECT_EQ (target->getComponentID(), "pack");

    const auto drag = dragOf (presetDrag ({ "UOne", "UTwo", "UThree" }), *keys);
    EXPECT_FALSE (dynamic_cast<PresetRow::PackComponent*> (keys.get())->isInterestedInDragSource (drag));
    // A sample path is a drag of another sort, so even a pack that is not shown turns it down.
    EXPECT_FALSE (target->isInterestedInDragSource (dragOf ("sf/x.wav", *keys)));
    ASSERT_TRUE (target->isInterestedInDragSource (drag));
    target->itemDragEnter (drag);
    // The hover flag lives on the row, not on its component, and the drop must clear it because no
    // exit event is sent here.
    EXPECT_TRUE (packRow (0).isHovered);
    target->itemDropped (drag);
    EXPECT_FALSE (packRow (0).isHovered);
    EXPECT_EQ (presets().getPack (0)->presets, BWPresetManager::IdSet ({ "UOne", "UThree", "UTwo" }));
    // "UOne" has left its old pack, so the drop moves presets between packs instead of copying
    // them.
    EXPECT_TRUE (presets().getPack (1)->presets.empty());
    // The new contents are written in the background, so the test waits for them before the packs
    // are removed again.
    ASSERT_TRUE (presets().waitForContentWrites (5000));
    // The library file now says so.
    removeAllPacks();
}

TEST_F (LibraryBrowser, PackRemovalAsksAndCancelOrTheDimmedAreaKeepThePack)
{
    saveUserPreset ("Kept");
    addPack ("Doomed", { "UKept" });
    build();
    panel->packsUpdated();
    auto component = packRow (0).createItemComponent();
    auto& row = *dynamic_cast<PresetRow::PackComponent*> (component.get());

    press (*row.eraseButton);
    flushMessages();
    ASSERT_EQ (popups().getNewestPopup()->getType(), BWPopupType::removePack);
    EXPECT_TRUE (popups().getNewestPopup()->getMessage().contains ("Doomed"));
    // A click beside the question answers CANCEL: NO would delete the pack's presets.
    popups().mouseDown (kittest::mouseAt (popups(), { 1.0f, 1.0f }));
    flushMessages();
    EXPECT_EQ (presets().getNumPacks(), 1u);

    press (*row.eraseButton);
    flushMessages();
    popups().getNewestPopup()->pressButton ("CANCEL");
    EXPECT_EQ (presets().getNumPacks(), 1u);

    // The answer finds its pack by name, also after the rows were rebuilt.
    press (*row.eraseButton);
    flushMessages();
    // The component that asked is destroyed and its row replaced while the question is still open,
    // so an answer holding a pointer to either would fail here.
    component.reset();
    panel->packsUpdated();
    popups().getNewestPopup()->pressButton ("REMOVE ONLY PACK");
    flushMessages();
    EXPECT_EQ (presets().getNumPacks(), 0u);
    // This answer drops the pack only, and the preset file that it listed stays on disk.
    EXPECT_TRUE (presets().getPresetFile ("UKept").existsAsFile());
    EXPECT_EQ (packRowNames()[0], "Create New Pack +");
}

TEST_F (LibraryBrowser, DeletingAPackWithItsContentRemovesItsUserPresets)
{
    saveUserPreset ("Gone");
    addPack ("Doomed", { "UGone" });
    build();
    panel->packsUpdated();
    auto component = packRow (0).createItemComponent();
    press (*dynamic_cast<PresetRow::PackComponent*> (component.get())->eraseButton);
    flushMessages();
    // The setup matches the test above, but this answer also deletes the user presets listed in
    // the pack, so the file must be gone.
    popups().getNewestPopup()->pressButton ("DELETE IMPORTED SAMPLES + USER PRESETS");
    flushMessages();
    EXPECT_EQ (presets().getNumPacks(), 0u);
    EXPECT_FALSE (presets().getPresetFile ("UGone").existsAsFile());
}

TEST_F (LibraryBrowser, ExportAsksAboutFlacAndBothAnswersExport)
{
    saveUserPreset ("Exported");
    addPack ("Outbound", { "UExported" });
    build();
    panel->packsUpdated();
    auto component = packRow (0).createItemComponent();
    auto& row = *dynamic_cast<PresetRow::PackComponent*> (component.get());
    // This is a known start folder, so the checks below can tell whether choosing a target moved
    // it.
    panel->lastPackFolder = outside.dir;

    press (*row.exportButton);
    flushMessages();
    // The titles and flags record how the chooser was opened. The test then plays the user's
    // choice by calling exportTargetChosen() itself.
    ASSERT_EQ (chosenTitles.size(), 1);
    EXPECT_EQ (chosenTitles[0], "Export pack Outbound..");
    EXPECT_TRUE ((chooserFlags[0] & juce::FileBrowserComponent::saveMode) != 0);
    EXPECT_TRUE ((chooserFlags[0] & juce::FileBrowserComponent::warnAboutOverwriting) != 0);

    // A new target leaves the start folder; an existing one moves it there.
    const auto fresh = outside.dir.getChildFile ("new").getChildFile ("Outbound.txpack");
    // Only the folder is created. The target file must still be missing for the first export to
    // count as new.
    fresh.getParentDirectory().createDirectory();
    row.exportTargetChosen ({ juce::URL (fresh) });
    EXPECT_EQ (panel->lastPackFolder, outside.dir);
    flushMessages();
    ASSERT_EQ (popups().getNewestPopup()->getType(), BWPopupType::convertToFlac);
    // NO declines the conversion, not the export. The file is written by a job, so the test waits
    // until it exists and has some content.
    popups().getNewestPopup()->pressButton ("NO");
    EXPECT_TRUE (pumpUntil ([&] { return fresh.existsAsFile() && fresh.getSize() > 0; }, 20000));

    // The same target exists by now, so this time its folder becomes the start folder.
    row.exportTargetChosen ({ juce::URL (fresh) });
    EXPECT_EQ (panel->lastPackFolder, fresh.getParentDirectory());
    flushMessages();
    popups().getNewestPopup()->pressButton ("YES");
    // The first export already left a file with content, so the condition also waits for the
    // popups to close.
    EXPECT_TRUE (pumpUntil ([&] { return popups().getNumPopups() == 0 && fresh.getSize() > 0; }, 20000));

    // A cancelled chooser does nothing.
    EXPECT_TRUE (pumpUntil ([&] { return manager().workerPool()->getNumJobs() == 0; }, 20000));
    flushMessages();
    const int open = popups().getNumPopups();
    // An empty list of results is how a cancelled chooser reports back.
    row.exportTargetChosen ({});
    flushMessages();
    EXPECT_EQ (popups().getNumPopups(), open);
}

TEST_F (LibraryBrowser, ImportTakesPackFilesUntilTheFirstUnusableItem)
{
    build();
    panel->lastPackFolder = juce::File();
    // The import row's button opens the chooser.
    panel->packsUpdated();
    // The component of this row is itself the button, so it can be cast and pressed directly.
    auto importButton = panel->findPresetRow (PresetRow::kindImport)->createItemComponent();
    press (*dynamic_cast<juce::Button*> (importButton.get()));
    flushMessages();
    ASSERT_EQ (chosenTitles.size(), 1);
    EXPECT_EQ (chosenTitles[0], "Import pack..");
    EXPECT_TRUE ((chooserFlags[0] & juce::FileBrowserComponent::canSelectMultipleItems) != 0);

    // Files that are no packs fail in the import job; the panel only queues what it was given.
    const auto first = outside.dir.getChildFile ("first").getChildFile ("a.txpack");
    const auto second = outside.dir.getChildFile ("second").getChildFile ("b.txpack");
    first.create();
    second.create();
    // The counter has to exist before the import is queued, or the start would be missed.
    const ScopedImportNotices notices (presets());
    // The second item is a folder, which ends the list: "a.txpack" is queued and "b.txpack" behind
    // it is never reached. That is why a single import starts and the start folder comes from the
    // first file.
    panel->importPackChosen ({ juce::URL (first), juce::URL (outside.dir.getChildFile ("first")), juce::URL (second) });
    EXPECT_EQ (panel->lastPackFolder, first.getParentDirectory());
    EXPECT_TRUE (pumpUntil ([&] { return popups().getNumPopups() > 0; }, 20000));
    // The extra time lets a wrongly queued second import show itself before the starts are
    // counted.
    tamborix::test::pumpFor (300);
    EXPECT_EQ (notices.started, 1);
    while (popups().getNumPopups() > 0)
        popups().getNewestPopup()->pressButton ("OK");
}

TEST_F (LibraryBrowser, DownloadRowCallsTheFactoryHookOnlyWhenSet)
{
    // The factory folder is empty here, so its count is not 890 and the download row is present.
    build();
    panel->packsUpdated();
    auto component = panel->findPresetRow (PresetRow::kindDownload)->createItemComponent();
    auto& button = *dynamic_cast<juce::Button*> (component.get());
    // The first press comes while no hook is set and must do nothing, now or later: the count at
    // the end is 1, not 2.
    press (button);
    flushMessages();
    int calls = 0;
    // The hook is set after the button was made, so it must be looked up at the time of the press.
    panel->onDownloadFactory = [&] { ++calls; };
    press (button);
    flushMessages();
    EXPECT_EQ (calls, 1);
}

TEST_F (LibraryBrowser, BrowseMorePacksOpensOnlyAnHttpsAddressFromTheSettings)
{
    build();
    juce::Array<juce::URL> opened;
    // Links are collected here instead of being opened in a browser.
    panel->browsePackButton.openLink = [&] (const juce::URL& url) { opened.add (url); };
    auto& settings = BWSettings::getInstance();
    // The settings are shared by the whole process, so the old address is kept and put back at the
    // end.
    const auto old = settings.getPackStoreUrl();
    struct Case
    {
        const char* address;
        bool opens;
    };
    // An empty address and the http, file and javascript schemes are all turned down. The https
    // case must stay last, because the list is cleared on each turn and its entry is read after
    // the loop.
    for (const auto& c :
         { Case { "", false }, Case { "http://packs.example.com/", false }, Case { "file:///etc/passwd", false },
           Case { "javascript:alert(1)", false }, Case { "https://packs.example.com/more", true } })
    {
        opened.clear();
        settings.setPackStoreUrl (c.address);
        press (panel->browsePackButton);
        flushMessages();
        EXPECT_EQ (opened.size(), c.opens ? 1 : 0) << c.address;
    }
    EXPECT_EQ (opened[0].toString (false), "https://packs.example.com/more");
    settings.setPackStoreUrl (old);
}

TEST_F (LibraryBrowser, SamplesTreeListsTheLibraryFoldersAndTheAddedOnes)
{
    // "b sub" holds a file, "a sub" holds another folder, and the two numbered folders are there
    // for the sorting check.
    writeTone (outside.dir.getChildFile ("drums").getChildFile ("b sub").getChildFile ("x.wav"));
    (outside.dir.getChildFile ("drums").getChildFile ("a sub").getChildFile ("deep")).createDirectory();
    (outside.dir.getChildFile ("drums").getChildFile ("c sub 10")).createDirectory();
    (outside.dir.getChildFile ("drums").getChildFile ("c sub 9")).createDirectory();
    (outside.dir.getChildFile ("flat")).createDirectory();
    sampleManager().addDirectory (zib::File (outside.dir.getChildFile ("drums")));
    sampleManager().addDirectory (zib::File (outside.dir.getChildFile ("flat")));
    // This folder is never created, so it stands for one that disappeared after it was added.
    sampleManager().addDirectory (zib::File (outside.dir.getChildFile ("gone")));
    build();
    panel->foldersUpdated();

    // Six fixed rows come first, then the added folders, which share kind 6 and show their full
    // path, and the add row closes the list. The positions 6, 7 and 8 used below follow from this.
    const std::pair<short, juce::String> rows[] = {
        { 0, "All" },
        { 1, "Factory Samples" },
        { 2, "User Samples" },
        { 3, "Favorites" },
        { 4, "Imported Samples" },
        { 5, "Exported Loops" },
        { 6, (outside.dir.getChildFile ("drums")).getFullPathName() },
        { 6, (outside.dir.getChildFile ("flat")).getFullPathName() },
        { 6, (outside.dir.getChildFile ("gone")).getFullPathName() },
        { 4097, "Add Folder +" },
    };
    ASSERT_EQ (panel->samplesRoot.getNumSubItems(), (int) std::size (rows));
    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        auto* row = dynamic_cast<SampleRow*> (panel->samplesRoot.getSubItem (i));
        EXPECT_EQ (row->kind, rows[i].first);
        EXPECT_EQ (row->name, rows[i].second);
    }
    auto& drums = *dynamic_cast<SampleRow*> (panel->samplesRoot.getSubItem (6));
    auto& flat = *dynamic_cast<SampleRow*> (panel->samplesRoot.getSubItem (7));
    auto& gone = *dynamic_cast<SampleRow*> (panel->samplesRoot.getSubItem (8));
    // A row can be opened only if its folder has sub-folders: "drums" has four and "flat" has
    // none.
    EXPECT_TRUE (drums.mightContainSubItems());
    EXPECT_FALSE (flat.mightContainSubItems());
    EXPECT_FALSE (panel->findSampleRow (SampleRow::kindFactory)->mightContainSubItems());
    EXPECT_FALSE (panel->findSampleRow (SampleRow::kindExported)->mightContainSubItems());
    // A folder that disappeared stays listed, cannot be selected, and is drawn dimmed.
    EXPECT_FALSE (gone.canBeSelected());
    EXPECT_FALSE (panel->findSampleRow (SampleRow::kindAddFolder)->canBeSelected());

    // Opening lists the sub-folders in natural order; a click further right only selects.
    const float P = (float) panel->getWidth();
    // The opening area ends at about 4 % of the panel's width: 3.8 % toggles the row and 4.1 %
    // further down does not. The limit is measured on the panel, not on the tree.
    drums.itemClicked (kittest::mouseAt (*panel->samplesTree, { P * 3.8f / 100.0f, 5.0f }));
    ASSERT_TRUE (drums.isOpen());
    juce::StringArray subs;
    for (int i = 0; i < drums.getNumSubItems(); ++i)
        subs.add (dynamic_cast<SampleRow*> (drums.getSubItem (i))->name);
    // Natural order compares digits as numbers, so 9 comes before 10, where a plain text
    // comparison would swap them.
    EXPECT_EQ (subs, juce::StringArray ({ "a sub", "b sub", "c sub 9", "c sub 10" }));
    auto& sub = *dynamic_cast<SampleRow*> (drums.getSubItem (0));
    EXPECT_EQ (sub.depth, 1);
    // "a sub" contains "deep", so a nested row can be opened in its turn.
    EXPECT_TRUE (sub.mightContainSubItems());
    drums.itemClicked (kittest::mouseAt (*panel->samplesTree, { P * 4.1f / 100.0f, 5.0f }));
    EXPECT_TRUE (drums.isOpen());
    drums.itemClicked (kittest::mouseAt (*panel->samplesTree, { 1.0f, 5.0f }));
    EXPECT_FALSE (drums.isOpen());

    // Selecting a row sets the sample browser folder; a sub-folder counts as an added folder.
    sub.setSelected (true, true);
    EXPECT_EQ (sampleManager().getBrowserFolderId(), BWSampleManager::addedFolder);
    // The kind only says that it is an added folder. The path is what tells this sub-folder from
    // its parent.
    EXPECT_EQ (sampleManager().getBrowserFolder().file, outside.dir.getChildFile ("drums").getChildFile ("a sub"));
    panel->findSampleRow (SampleRow::kindExported)->setSelected (true, true);
    EXPECT_EQ (sampleManager().getBrowserFolderId(), BWSampleManager::exportedLoops);
    EXPECT_EQ (sampleManager().getBrowserFolder().file, exported());

    // The folder row's own press: its left fifth toggles and selects, elsewhere it only selects.
    auto component = drums.createItemComponent();
    auto& folderRow = *dynamic_cast<SampleRow::DirectoryComponent*> (component.get());
    // The bounds are set by hand because the component is not in the tree, and its press position
    // is judged against its width.
    folderRow.setBounds (0, 0, panel->samplesTree->getWidth(), 30);
    const float T = (float) panel->samplesTree->getWidth();
    // 0.19 lies just inside the left fifth, so the closed row opens. The press at 0.5 lies outside
    // and leaves it open.
    folderRow.mouseDown (kittest::mouseAt (folderRow, { T * 0.19f, 5.0f }));
    EXPECT_TRUE (drums.isOpen());
    EXPECT_TRUE (drums.isSelected());
    folderRow.mouseDown (kittest::mouseAt (folderRow, { T * 0.5f, 5.0f }));
    EXPECT_TRUE (drums.isOpen());

    // Rebuilding keeps open rows open and lists their sub-folders anew.
    (outside.dir.getChildFile ("drums").getChildFile ("d new")).createDirectory();
    // The component is released before the rebuild, which replaces the row it belongs to. For the
    // same reason the row is looked up again and `drums` is not used any more.
    component.reset();
    panel->foldersUpdated();
    auto* rebuilt = dynamic_cast<SampleRow*> (panel->samplesRoot.getSubItem (6));
    EXPECT_TRUE (rebuilt->isOpen());
    // The four earlier sub-folders and "d new" make five, so the list was read again from disk and
    // not carried over.
    EXPECT_EQ (rebuilt->getNumSubItems(), 5);
}

TEST_F (LibraryBrowser, FolderRemovalAndClearingExportedLoopsAskFirst)
{
    (outside.dir.getChildFile ("drums")).createDirectory();
    sampleManager().addDirectory (zib::File (outside.dir.getChildFile ("drums")));
    writeTone (exported().getChildFile ("loop.wav"));
    build();
    panel->foldersUpdated();
    // Position 6 is the first added folder, right after the six fixed rows.
    auto folderComponent = panel->samplesRoot.getSubItem (6)->createItemComponent();
    auto& folderRow = *dynamic_cast<SampleRow::DirectoryComponent*> (folderComponent.get());

    press (*folderRow.removeButton);
    flushMessages();
    ASSERT_EQ (popups().getNewestPopup()->getType(), BWPopupType::removeFolder);
    // NO must keep the folder listed. The same button is then pressed again, so a refused question
    // does not block the next one.
    popups().getNewestPopup()->pressButton ("NO");
    EXPECT_EQ (sampleManager().getAddedFolders().size(), 1u);
    press (*folderRow.removeButton);
    flushMessages();
    folderComponent.reset(); // the answer does not need the row
    popups().getNewestPopup()->pressButton ("YES");
    flushMessages();
    EXPECT_TRUE (sampleManager().getAddedFolders().empty());
    // What remains is the six fixed rows and "Add Folder +".
    EXPECT_EQ (panel->samplesRoot.getNumSubItems(), 7);

    auto exportedComponent = panel->findSampleRow (SampleRow::kindExported)->createItemComponent();
    auto& exportedRow = *dynamic_cast<SampleRow::ExportedComponent*> (exportedComponent.get());
    press (*exportedRow.clearButton);
    flushMessages();
    ASSERT_EQ (popups().getNewestPopup()->getType(), BWPopupType::deleteAllExportedLoops);
    // The same pattern applies to the exported loops: the file survives NO and is gone after YES.
    // It is checked straight after the answer, without running messages, so the deletion has to
    // happen within pressButton().
    popups().getNewestPopup()->pressButton ("NO");
    EXPECT_TRUE (exported().getChildFile ("loop.wav").existsAsFile());
    press (*exportedRow.clearButton);
    flushMessages();
    popups().getNewestPopup()->pressButton ("YES");
    EXPECT_FALSE (exported().getChildFile ("loop.wav").existsAsFile());
}

TEST_F (LibraryBrowser, AddFolderTakesOnlyAnExistingLocalFolder)
{
    build();
    panel->foldersUpdated();
    auto component = panel->findSampleRow (SampleRow::kindAddFolder)->createItemComponent();
    press (*dynamic_cast<juce::Button*> (component.get()));
    flushMessages();
    ASSERT_EQ (chosenTitles.size(), 1);
    EXPECT_EQ (chosenTitles[0], "Add folder to the list..");
    EXPECT_TRUE ((chooserFlags[0] & juce::FileBrowserComponent::canSelectDirectories) != 0);

    (outside.dir.getChildFile ("new folder")).createDirectory();
    // The chooser's answer is passed in by hand, as an array with one local folder.
    panel->addDirectoryChosen ({ juce::URL (outside.dir.getChildFile ("new folder")) });
    flushMessages();
    ASSERT_EQ (sampleManager().getAddedFolders().size(), 1u);
    // The folder that contains the chosen one is remembered, not the chosen folder itself.
    EXPECT_EQ (panel->lastAudioFolder, outside.dir);
    EXPECT_EQ (dynamic_cast<SampleRow*> (panel->samplesRoot.getSubItem (6))->name,
               (outside.dir.getChildFile ("new folder")).getFullPathName());

    // A web address names no local folder, so it is refused with a popup and not added.
    panel->addDirectoryChosen ({ juce::URL ("https://example.invalid/folder") });
    flushMessages();
    ASSERT_NE (popups().getNewestPopup(), nullptr);
    EXPECT_EQ (popups().getNewestPopup()->getType(), BWPopupType::customFolderRefused);
    popups().getNewestPopup()->pressButton ("OK");
    // A local path that does not exist gets the same refusal. The popup before it was closed
    // first, so the newest one belongs to this call.
    panel->addDirectoryChosen ({ juce::URL (outside.dir.getChildFile ("missing")) });
    flushMessages();
    EXPECT_EQ (popups().getNewestPopup()->getType(), BWPopupType::customFolderRefused);
    popups().getNewestPopup()->pressButton ("OK");
    EXPECT_EQ (sampleManager().getAddedFolders().size(), 1u);
    // Cancelling is not an error: no refusal appears. The count of 0 can show this only because
    // both earlier popups were answered.
    panel->addDirectoryChosen ({});
    EXPECT_EQ (popups().getNumPopups(), 0);
}
