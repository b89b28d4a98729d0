// The preset list and its rows on a real preset library: order and folders,
// opening with its animation and preload, loads, rename, erase, marks, tag
// edits, drags and the pack drop, and callbacks that outlive rows and lists.

#include "PresetLibraryTestSupport.h"

#include "library/BWSampleManager.h"
#include "model/BWTrack.h"

using namespace presetlibtest;
using tamborix::test::pumpFor;
using tamborix::test::pumpUntil;
using tamborix::test::writeGalleryImage;

namespace
{
juce::File writeTone (const juce::File& f)
{
    std::vector<float> tone (2000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * std::sin ((float) i * 0.05f);
    tamborix::test::writeWav (f, { tone });
    return f;
}

Tags tagsOnFile (BWPresetManager& pm, const juce::String& id)
{
    const auto keepId = pm.getPreloadedPresetId();
    EXPECT_TRUE (pm.preloadPreset (id));
    const auto tags = pm.getPreloadedGenreTags();
    if (keepId.isNotEmpty() && keepId != id)
        pm.preloadPreset (keepId);
    return tags;
}
} // namespace

struct PresetListTest : LibraryFixture
{};

TEST_F (PresetListTest, FoldersListTheirIdsInNaturalOrderKindByKind)
{
    writePreset ("FKick 10");
    writePreset ("Fkick 2");
    writePreset ("USnare");
    writePreset ("UKick 10");
    writePreset ("Ukick 2");
    addPack ("Beats", { "IBeats/Zed", "IBeats/alpha", "USnare" });
    auto& l = showList();

    struct Case
    {
        BWPresetManager::FolderId folder;
        std::vector<juce::String> ids;
    };
    const Case cases[] = {
        { BWPresetManager::FolderId_All,
          { "FEmpty", "Fkick 2", "FKick 10", "Ukick 2", "UKick 10", "USnare", "IBeats/alpha", "IBeats/Zed" } },
        { BWPresetManager::FolderId_Factory, { "FEmpty", "Fkick 2", "FKick 10" } },
        { BWPresetManager::FolderId_User, { "Ukick 2", "UKick 10", "USnare" } },
        { BWPresetManager::FolderId_Pack, { "IBeats/alpha", "IBeats/Zed", "USnare" } },
    };
    for (const auto& k : cases)
    {
        presets().setBrowserFolder (k.folder, k.folder == BWPresetManager::FolderId_Pack ? 0 : -1);
        EXPECT_EQ (shownIds(), k.ids) << (int) k.folder;
    }

    // In the Favorites and Smart folders every row is marked without a lookup.
    presets().setFavorite ("USnare", true);
    presets().setSmart ("Fkick 2", true);
    settle();
    presets().setBrowserFolder (BWPresetManager::FolderId_Favorites, -1);
    ASSERT_EQ (shownIds(), (std::vector<juce::String> { "USnare" }));
    EXPECT_TRUE (l.getPresetItem (0)->isFavourite);
    EXPECT_TRUE (row ("USnare").loveButton->getToggleState());
    presets().setBrowserFolder (BWPresetManager::FolderId_Smart, -1);
    ASSERT_EQ (shownIds(), (std::vector<juce::String> { "Fkick 2" }));
    EXPECT_TRUE (row ("Fkick 2").smartButton->getToggleState());

    // An empty list keeps its root; selecting by name then does nothing.
    presets().setPresetFilterWildcard ("nothing like it");
    EXPECT_EQ (l.getNumPresetItems(), 0);
    EXPECT_NE (l.getRootItem(), nullptr);
    l.selectPresetByName ("USnare");
    EXPECT_EQ (l.getNumSelectedItems(), 0);
}

TEST_F (PresetListTest, ARowOpensWithItsAnimationAndShowsItsTagsAndSamples)
{
    tamborix::test::TempDir dir;
    const auto kick = writeTone (dir / "Deep Kick.wav");
    ASSERT_TRUE (manager().getSampleManager()->setTrackSample (zib::File (kick), 0, false, false));
    writePreset ("UFirst", { 5, 9, 0 });
    writePreset ("USecond", { 12, 0, 0 });
    auto& l = showList();
    auto& first = *l.findItem ("UFirst");
    auto& second = *l.findItem ("USecond");
    EXPECT_EQ (first.getItemHeight(), 42); // 7 % of 600

    press (*row ("UFirst").openButton);
    EXPECT_TRUE (first.isOpen());
    EXPECT_TRUE (first.isSelected());
    EXPECT_EQ (presets().getPreloadedPresetId(), "UFirst");
    auto& r = row ("UFirst");
    EXPECT_EQ (r.tagButtons[0]->getButtonText(), genreNames[5]);
    EXPECT_EQ (r.tagButtons[1]->getButtonText(), genreNames[9]);
    EXPECT_EQ (r.tagButtons[2]->getButtonText(), "-");
    EXPECT_EQ (r.sampleButtons[0]->getShownName(), "Deep Kick");
    EXPECT_EQ (r.sampleButtons[0]->getTooltip(), kick.getFullPathName());

    // 7 to 52 in steps of 5 every 20 ms: nine ticks. The row has not jumped open; on a
    // slow (sanitizer) build a tick may already have passed, hence the generous bounds.
    EXPECT_LT (first.currentHeightPercent, 52);
    EXPECT_EQ ((first.currentHeightPercent - 7) % 5, 0);
    ASSERT_TRUE (pumpUntil ([&] { return first.currentHeightPercent > 7; }, 5000));
    EXPECT_LT (first.currentHeightPercent, 52);
    ASSERT_TRUE (pumpUntil ([&] { return ! first.isTimerRunning(); }, 5000));
    EXPECT_EQ (first.currentHeightPercent, 52);
    settle();
    EXPECT_EQ (row ("UFirst").getHeight(), 312);
    EXPECT_EQ (l.findItem ("USecond")->getItemPosition (false).getY(), 42 + 312); // below "Empty" and the open row

    // Opening another closes the first; both animate at once.
    press (*row ("USecond").openButton);
    EXPECT_FALSE (first.isOpen());
    EXPECT_FALSE (row ("UFirst").openButton->getToggleState());
    ASSERT_TRUE (pumpUntil ([&] { return second.currentHeightPercent > 7; }, 5000));
    EXPECT_LT (first.currentHeightPercent, 52);
    EXPECT_EQ (first.currentHeightPercent + second.currentHeightPercent, 59);
    ASSERT_TRUE (pumpUntil ([&] { return ! first.isTimerRunning() && ! second.isTimerRunning(); }, 5000));
    EXPECT_EQ (first.currentHeightPercent, 7);
    EXPECT_EQ (second.currentHeightPercent, 52);
    settle();

    const auto image = kittest::render (l);
    // the closed row on the plain list background, the open selected one on its plate
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 200, 44), juce::Colour (0xff252533)));
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 200, 86), juce::Colour (0xff1c1c26)));
    EXPECT_EQ (row ("USecond").getHeight(), 312);
    writeGalleryImage ("library_preset_list_open_row", image);
}

TEST_F (PresetListTest, ARefreshKeepsTheSelectedOpenRowOpenAtOnceAndTheScrollPosition)
{
    for (int i = 0; i < 30; ++i)
        writePreset ("UPreset " + juce::String (i));
    auto& l = showList();
    l.getViewport()->setViewPosition (0, 200);
    auto* item = l.findItem ("UPreset 12");
    item->setSelected (true, true);
    item->openWithoutAnimation();
    l.findItem ("UPreset 20")->setSelected (true, false);
    presets().preloadPreset ("UPreset 3");
    settle();
    const int y = l.getViewport()->getViewPositionY();

    l.refresh (true);
    auto* again = l.findItem ("UPreset 12");
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->isSelected());
    EXPECT_TRUE (again->isOpen());
    EXPECT_EQ (again->currentHeightPercent, 52);
    EXPECT_FALSE (again->isTimerRunning());
    EXPECT_EQ (presets().getPreloadedPresetId(), "UPreset 12"); // preloaded again
    EXPECT_FALSE (l.findItem ("UPreset 20")->isSelected());
    settle();
    EXPECT_EQ (l.getViewport()->getViewPositionY(), y);

    l.refresh (false);
    settle();
    EXPECT_EQ (l.getNumSelectedItems(), 0);
    EXPECT_FALSE (l.findItem ("UPreset 12")->isOpen());
    EXPECT_EQ (l.getViewport()->getViewPositionY(), y);
}

TEST_F (PresetListTest, ARebuildKeepsTheRowsOfPresetsStillListedShowingWhatANewRowWould)
{
    writePreset ("UAlpha", { 5, 0, 0 });
    writePreset ("UBeta", { 9, 0, 0 });
    writePreset ("UGamma", { 9, 0, 0 });
    auto& l = showList();
    auto* alpha = &row ("UAlpha");
    auto* beta = &row ("UBeta");
    press (*beta->openButton);
    ASSERT_TRUE (pumpUntil ([&] { return ! l.findItem ("UBeta")->isTimerRunning(); }, 5000));
    // Marked elsewhere: the row's own button does not know yet.
    presets().setFavorite ("UAlpha", true);
    settle();
    EXPECT_FALSE (alpha->loveButton->getToggleState());

    l.refresh (false);
    EXPECT_EQ (&row ("UAlpha"), alpha);
    EXPECT_EQ (&row ("UBeta"), beta);
    EXPECT_TRUE (alpha->loveButton->getToggleState());
    // Closed at once and not selected, as a new row starts.
    const auto& betaItem = *l.findItem ("UBeta");
    EXPECT_FALSE (betaItem.isOpen());
    EXPECT_FALSE (betaItem.isSelected());
    EXPECT_EQ (betaItem.currentHeightPercent, 7);
    EXPECT_FALSE (betaItem.isTimerRunning());
    EXPECT_FALSE (beta->openButton->getToggleState());
    EXPECT_EQ (beta->getHeight(), 42);

    // A narrower list drops the rows it no longer shows and keeps the others.
    presets().setPresetFilterTags ({ 9, 0, 0 });
    EXPECT_EQ (shownIds(), (std::vector<juce::String> { "UBeta", "UGamma" }));
    EXPECT_EQ (l.findRow ("UAlpha"), nullptr);
    EXPECT_EQ (&row ("UBeta"), beta);
    EXPECT_EQ (row ("UGamma").getParentComponent()->getY(), 42);
    presets().setPresetFilterTags ({});
    EXPECT_EQ (shownIds(), (std::vector<juce::String> { "FEmpty", "UAlpha", "UBeta", "UGamma" }));
    EXPECT_EQ (row ("UAlpha").getParentComponent()->getY(), 42);
}

TEST_F (PresetListTest, DoubleClickLoadsEverythingAndTheOpenRowLoadsSoundsOrPattern)
{
    tamborix::test::TempDir dir;
    const auto a = writeTone (dir / "a.wav"), b = writeTone (dir / "b.wav");
    auto& samples = *manager().getSampleManager();
    auto& t0 = instrument.track (0);

    ASSERT_TRUE (samples.setTrackSample (zib::File (a), 0, false, false));
    t0.setStepActive (0, true);
    writePreset ("UFull", {}, 0.4f);
    ASSERT_TRUE (samples.setTrackSample (zib::File (b), 0, false, false));
    t0.setStepActive (0, false);
    writePreset ("UOther", {}, 0.8f);
    auto& l = showList();

    int loaded = 0;
    l.onPresetLoaded = [&] { ++loaded; };
    const int head = instrument.head();

    auto& full = row ("UFull");
    full.mouseDoubleClick (kittest::mouseAt (full, { 200.0f, 10.0f }, 2));
    EXPECT_EQ (loaded, 1);
    EXPECT_EQ (presets().getCurrentPresetId(), "UFull");
    EXPECT_TRUE (t0.getStep (0).active);
    EXPECT_TRUE (pumpUntil ([&] { return t0.sample.getFile().file == a; }, 3000));
    // The current preset's row has no play button.
    EXPECT_FALSE (row ("UFull").playButton->isVisible());
    EXPECT_TRUE (row ("UOther").playButton->isVisible());

    // From UOther: its sounds only, then its pattern only; the list stays.
    press (*row ("UOther").openButton);
    press (*row ("UOther").loadSoundsButton);
    EXPECT_TRUE (pumpUntil ([&] { return t0.sample.getFile().file == b; }, 3000));
    EXPECT_TRUE (t0.getStep (0).active);
    EXPECT_EQ (presets().getCurrentPresetId(), "UFull");
    press (*row ("UFull").openButton);
    press (*row ("UFull").loadSoundsButton);
    press (*row ("UOther").openButton);
    press (*row ("UOther").loadPatternButton);
    EXPECT_FALSE (t0.getStep (0).active);
    EXPECT_TRUE (pumpUntil ([&] { return t0.sample.getFile().file == a; }, 3000));
    EXPECT_EQ (loaded, 1);
    EXPECT_EQ (instrument.head(), head); // loads open no undo action
}

TEST_F (PresetListTest, RenameResortsKeepsPackPartsAndRefusesTakenNames)
{
    writePreset ("UKick 10");
    writePreset ("UTom");
    writePreset ("UZeta");
    addPack ("Beats", { "IBeats/Loop" });
    auto& l = showList();

    auto rename = [&] (const juce::String& id, const juce::String& text, bool escape = false) {
        auto& r = row (id);
        press (*r.editButton);
        EXPECT_TRUE (r.nameEditor->isVisible());
        EXPECT_EQ (r.nameEditor->getHighlightedText(), l.findItem (id)->displayName);
        r.nameEditor->setText (text, true);
        if (escape)
            r.nameEditor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            r.nameEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        settle(); // the editor posts its Return and Escape
        if (auto* still = l.findRow (id))
        {
            EXPECT_FALSE (still->nameEditor->isVisible());
        }
    };

    rename ("UZeta", "Kick 2");
    EXPECT_EQ (shownIds(), (std::vector<juce::String> { "FEmpty", "IBeats/Loop", "UKick 2", "UKick 10", "UTom" }));
    EXPECT_TRUE (presets().getPresetFile ("UKick 2").existsAsFile());

    rename ("UTom", "Whatever", true); // Escape: nothing changes
    EXPECT_NE (l.findItem ("UTom"), nullptr);
    EXPECT_EQ (popups().getNumPopups(), 0);

    rename ("UTom", "Tom"); // its own name: nothing
    EXPECT_EQ (popups().getNumPopups(), 0);

    rename ("UTom", "kick 10"); // taken (letter case does not count): the manager says so
    ASSERT_EQ (popups().getNumPopups(), 1);
    EXPECT_TRUE (popups().getNewestPopup()->getMessage().contains ("kick 10"));
    EXPECT_NE (l.findItem ("UTom"), nullptr);
    EXPECT_EQ (l.findItem ("UTom")->displayName, "Tom");
    popups().closePopup (popups().getNewestPopup()->getType(), 0);

    rename ("IBeats/Loop", "Groove");
    EXPECT_NE (l.findItem ("IBeats/Groove"), nullptr);

    // With a search text the list is rebuilt instead, keeping the row selected.
    presets().setPresetFilterWildcard ("k");
    rename ("UKick 2", "Kick 3");
    EXPECT_EQ (shownIds(), (std::vector<juce::String> { "UKick 3", "UKick 10" }));
    EXPECT_TRUE (l.findItem ("UKick 3")->isSelected());
}

TEST_F (PresetListTest, EraseAsksFirstAndItsAnswerOutlivesTheList)
{
    writePreset ("UKeep");
    writePreset ("UGone");
    writePreset ("ULater");
    auto& l = showList();

    press (*row ("UGone").eraseButton);
    ASSERT_EQ (popups().getNumPopups(), 1);
    EXPECT_EQ (popups().getNewestPopup()->getType(), BWPopupType::deletePreset);
    EXPECT_TRUE (popups().getNewestPopup()->getMessage().contains ("Gone"));
    ASSERT_TRUE (popups().getNewestPopup()->pressButton ("NO"));
    EXPECT_TRUE (presets().getPresetFile ("UGone").existsAsFile());

    press (*row ("UGone").eraseButton);
    ASSERT_TRUE (popups().getNewestPopup()->pressButton ("YES"));
    EXPECT_FALSE (presets().getPresetFile ("UGone").existsAsFile());
    EXPECT_EQ (shownIds(), (std::vector<juce::String> { "FEmpty", "UKeep", "ULater" }));
    EXPECT_EQ (l.getNumSelectedItems(), 0);

    // The question outlives the list: the answer still erases, and reaches no list.
    press (*row ("ULater").eraseButton);
    list.reset();
    ASSERT_TRUE (popups().getNewestPopup()->pressButton ("YES"));
    EXPECT_FALSE (presets().getPresetFile ("ULater").existsAsFile());
}

TEST_F (PresetListTest, UnmarkingInTheFavoritesFolderRebuildsAfterTheClick)
{
    writePreset ("UOne");
    writePreset ("UTwo");
    presets().setFavorite ("UOne", true);
    presets().setFavorite ("UTwo", true);
    auto& l = showList();
    presets().setBrowserFolder (BWPresetManager::FolderId_Favorites, -1);
    ASSERT_EQ (shownIds().size(), 2u);

    press (*row ("UOne").loveButton);
    EXPECT_EQ (presets().getFavoritePresets().count ("UOne"), 0u);
    EXPECT_EQ (l.getNumPresetItems(), 2); // not inside the click
    settle();
    EXPECT_EQ (shownIds(), (std::vector<juce::String> { "UTwo" }));

    // A posted rebuild whose list is gone does nothing.
    press (*row ("UTwo").loveButton);
    list.reset();
    settle();
    EXPECT_EQ (presets().getFavoritePresets().size(), 0u);

    // Smart marks from a row in the All folder.
    auto& l2 = showList();
    presets().setBrowserFolder (BWPresetManager::FolderId_All, -1);
    press (*row ("UTwo").smartButton);
    EXPECT_EQ (presets().getSmartPresets().count ("UTwo"), 1u);
    EXPECT_TRUE (l2.findItem ("UTwo")->isSmart);
}

TEST_F (PresetListTest, TagEditsGoOnlyToTheRowsOwnPreloadedPreset)
{
    writePreset ("UMine", { 5, 0, 0 });
    writePreset ("UOther", { 12, 0, 0 });
    writePreset ("UBroken", { 3, 0, 0 });
    auto& l = showList();

    // Main road: the selector in single-tag mode for slot 1, the pick written.
    press (*row ("UMine").openButton);
    press (*row ("UMine").tagButtons[1]);
    ASSERT_TRUE (tagSelector.isVisible());
    EXPECT_TRUE (tagSelector.singleTagMode);
    tagSelector.onDone (7);
    EXPECT_EQ (tagsOnFile (presets(), "UMine"), (Tags { 5, 7, 0 }));
    settle();
    EXPECT_EQ (row ("UMine").tagButtons[1]->getButtonText(), genreNames[7]);

    // Another preset preloaded while the selector is open: the pick changes nothing.
    press (*row ("UMine").tagButtons[2]);
    presets().preloadPreset ("UOther");
    tagSelector.onDone (9);
    EXPECT_EQ (tagsOnFile (presets(), "UMine"), (Tags { 5, 7, 0 }));
    EXPECT_EQ (tagsOnFile (presets(), "UOther"), (Tags { 12, 0, 0 }));

    // A row whose preload failed writes nothing, even over an earlier preload of its own.
    const auto broken = presets().getPresetFile ("UBroken");
    press (*row ("UBroken").openButton);
    ASSERT_TRUE (broken.replaceWithText ("not a preset"));
    press (*row ("UBroken").openButton); // close
    press (*row ("UBroken").openButton); // open again: the preload fails
    popups().closePopup (BWPopupType::presetLoadFailed, 0);
    press (*row ("UBroken").tagButtons[0]);
    tagSelector.onDone (11);
    EXPECT_EQ (broken.loadFileAsString(), "not a preset");

    // A selector answer after the list is gone reaches nothing.
    press (*row ("UMine").openButton);
    press (*row ("UMine").tagButtons[0]);
    list.reset();
    tagSelector.onDone (20);
    EXPECT_EQ (tagsOnFile (presets(), "UMine"), (Tags { 5, 7, 0 }));
    (void) l;
}

TEST_F (PresetListTest, RowsDragTheirSelectionAndADropOutsideTakesThemOutOfThePack)
{
    writePreset ("UAlpha");
    writePreset ("UBeta");
    addPack ("Kit", { "IKit/Gamma", "UAlpha", "UBeta" });
    auto& l = showList();
    presets().setBrowserFolder (BWPresetManager::FolderId_Pack, 0);
    ASSERT_EQ (shownIds(), (std::vector<juce::String> { "IKit/Gamma", "UAlpha", "UBeta" }));

    // Ctrl-click two more rows: three selected; a plain click keeps only that one.
    auto& alpha = row ("UAlpha");
    const juce::Point<float> p (200.0f, 10.0f);
    seqtest::click (row ("IKit/Gamma"), p);
    row ("UAlpha").mouseDown (seqtest::mouse (
        alpha, p, p, 1,
        juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier)));
    row ("UAlpha").mouseUp (seqtest::mouse (
        alpha, p, p, 1,
        juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier)));
    auto& beta = row ("UBeta");
    beta.mouseDown (seqtest::mouse (
        beta, p, p, 1,
        juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier)));
    beta.mouseUp (seqtest::mouse (
        beta, p, p, 1,
        juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (l.getNumSelectedItems(), 3);
    EXPECT_EQ (beta.createDragDescription(), juce::var (juce::Array<juce::var> { "pIKit/Gamma", "pUAlpha", "pUBeta" }));
    const auto picture = beta.createDragImage();
    EXPECT_EQ (picture.getHeight(), 126); // three lines of 42
    writeGalleryImage ("library_preset_drag", picture);

    seqtest::click (beta, p);
    EXPECT_EQ (l.getNumSelectedItems(), 1);
    EXPECT_TRUE (l.findItem ("UBeta")->isSelected());

    // A drag of less than 10 % of the width is no drag; more is.
    beta.mouseDown (seqtest::mouse (beta, p, p));
    beta.mouseDrag (seqtest::mouse (beta, p + juce::Point<float> (30.0f, 0.0f), p));
    EXPECT_FALSE (l.isDragging);
    beta.mouseDrag (seqtest::mouse (beta, p + juce::Point<float> (50.0f, 0.0f), p));
    EXPECT_TRUE (l.isDragging);

    // Released outside the list and on nothing that takes presets: out of the pack.
    const auto outside = window.localPointToGlobal (juce::Point<int> (425, 300)).toFloat();
    const auto up = beta.getLocalPoint (nullptr, outside);
    beta.mouseUp (seqtest::mouse (beta, up, p));
    EXPECT_FALSE (l.isDragging);
    EXPECT_EQ (presets().getPack (0)->presets.count ("UBeta"), 0u);
    EXPECT_EQ (shownIds(), (std::vector<juce::String> { "IKit/Gamma", "UAlpha" }));

    // Held still for 400 ms, a row starts its drag without moving; an imported
    // preset dropped out of its pack is asked about before it goes.
    auto& gamma = row ("IKit/Gamma");
    gamma.mouseDown (seqtest::mouse (gamma, p, p));
    EXPECT_FALSE (l.isDragging);
    ASSERT_TRUE (pumpUntil ([&] { return l.isDragging; }, 2000));
    const auto up2 = gamma.getLocalPoint (nullptr, outside);
    gamma.mouseUp (seqtest::mouse (gamma, up2, p));
    ASSERT_EQ (popups().getNumPopups(), 1);
    EXPECT_EQ (popups().getNewestPopup()->getType(), BWPopupType::deletePreset);
    EXPECT_TRUE (presets().getPresetFile ("IKit/Gamma").existsAsFile());
    list.reset(); // the answer outlives the list
    ASSERT_TRUE (popups().getNewestPopup()->pressButton ("YES"));
    EXPECT_FALSE (presets().getPresetFile ("IKit/Gamma").existsAsFile());
}

TEST_F (PresetListTest, ALongPressHandsAScrollingFingerOverToTheRowDrag)
{
    writePreset ("UAlpha");
    writePreset ("UBeta");
    auto& l = showList();
    presets().setBrowserFolder (BWPresetManager::FolderId_User, 0);
    auto& beta = row ("UBeta");
    const juce::Point<float> p (200.0f, 10.0f);

    // A finger's press makes the list's scroller follow it (this system's
    // platform sends no touch, so the press is handed to the scroller here).
    const auto press = seqtest::mouse (beta, p, p);
    l.dragScroller->beginGesture (press);
    beta.mouseDown (press);
    ASSERT_TRUE (l.dragScroller->isFollowingPointer());

    // Held still: after 400 ms the row drags and the scroller lets the pointer go.
    ASSERT_TRUE (pumpUntil ([&] { return l.isDragging; }, 2000));
    EXPECT_FALSE (l.dragScroller->isFollowingPointer());
    EXPECT_FALSE (l.dragScroller->isDragging());
    beta.mouseUp (seqtest::mouse (beta, p, p));
    EXPECT_FALSE (l.isDragging);
}

TEST_F (PresetListTest, RowsPaintNamesInTheirStateAndLayOutTheirControls)
{
    writePreset ("FFactory One");
    writePreset ("UA name of exactly thirty one c");
    writePreset ("UA name of exactly thirty two ch");
    auto& l = showList();
    EXPECT_EQ (BWPresetRow::shortenName ("A name of exactly thirty one c"), "A name of exactly thirty one c");
    EXPECT_EQ (BWPresetRow::shortenName ("A name of exactly thirty two ch").length(), 31);

    // A factory row: no edit or erase, its tags disabled, love and smart only.
    auto& factory = row ("FFactory One");
    EXPECT_EQ (factory.editButton, nullptr);
    EXPECT_EQ (factory.eraseButton, nullptr);
    EXPECT_FALSE (factory.tagButtons[0]->isEnabled());
    auto& user = row ("UA name of exactly thirty one c");
    EXPECT_TRUE (user.tagButtons[0]->isEnabled());

    // rowH 42, icon 23: play 50 wide, open 21 at the end of the free width (420 - 10).
    EXPECT_EQ (user.playButton->getBounds(), juce::Rectangle<int> (0, 0, 50, 42));
    EXPECT_EQ (user.openButton->getBounds(), juce::Rectangle<int> (389, 0, 21, 42));
    EXPECT_EQ (user.smartButton->getBounds(), juce::Rectangle<int> (366, 9, 23, 23));
    EXPECT_EQ (user.eraseButton->getBounds(), juce::Rectangle<int> (297, 9, 23, 23));
    EXPECT_EQ (factory.loveButton->getBounds(), juce::Rectangle<int> (343, 9, 23, 23));

    // The current preset's name is painted in the accent colour.
    presets().loadPreset ("FFactory One", LoadingMode_All);
    const auto image = kittest::render (factory);
    EXPECT_GT (kittest::countColour (image, juce::Colour (0xfff55464), { 50, 0, 250, 42 }, 30), 20);
    (void) l;
}
