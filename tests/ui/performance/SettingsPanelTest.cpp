// The settings overlay of a plug-in editor: its layout and pictures, its widgets,
// and every list and control writing the model without an undo step.

#include "../EditorTestSupport.h"
#include "support/TrackScenes.h"

#include "foundation/BWSettings.h"
#include "library/BWSampleManager.h"
#include "manager/BWMidiLearnManager.h"
#include "model/BWTrack.h"
#include "support/FakeMidiDevices.h"
#include "support/Popups.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWUiColours.h"
#include "ui/performance/BWSettingsPanel.h"
#include "ui/sequencer/BWHeaderPanel.h"

using edittest::click;
using tamborix::test::pumpFor;
using tamborix::test::writeGalleryImage;
using R = juce::Rectangle<int>;

namespace
{
// Drives the settings overlay through its own widgets and checks the model, the mapping file on
// disk, the undo position and rendered pixels against what was chosen. Tests on the fixture open a
// real editor, click the header's settings button and fetch list rows through a helper that
// scrolls and refreshes the list first; the plain widget tests build their components alone. A
// counting listener tells how many mappings a change removed or assigned. Row references are
// short-lived, so rows are fetched again after a change, and callbacks or listeners that use a
// test's locals are detached before the test ends.
struct Recorder : BWMidiLearnManager::Listener
{
    int removed = 0, assigned = 0;
    void mappingRemoved (uint8_t) override { ++removed; }
    void mappingAssigned (uint8_t, uint8_t) override { ++assigned; }
};

struct SettingsTest : edittest::EditorFixture
{
    BWSettingsPanel& panel() { return *editor().settingsPanel; }
    BWMidiLearnManager& learn() { return manager().getMidiLearnManager(); }
    BWTrack& track (int i) { return *manager().getTrack (i); }

    // Goes the way a user does, through the header button, then lets the layout and messages
    // settle, so the returned panel is ready for bounds checks and clicks.
    BWSettingsPanel& openSettings()
    {
        open();
        click (editor().header->getSettingsButton());
        settle();
        return panel();
    }

    template <typename Row>
    Row& row (juce::ListBox& list, int index)
    {
        // A ListBox holds components only for rows in or near its view, so a row further down has
        // none until it is scrolled to. The order matters: scroll, refresh, then ask for the
        // component.
        list.scrollToEnsureRowIsOnscreen (index);
        // Refreshing makes the row reread the model, which is why tests may write a mapping
        // directly and then see it in the row they fetch here.
        list.updateContent();
        auto* c = dynamic_cast<Row*> (list.getComponentForRowNumber (index));
        EXPECT_NE (c, nullptr) << index;
        return *c;
    }

    static void choose (juce::ComboBox& box, int itemIndex)
    {
        // The index counts from zero, with the first item at 0. Synchronous notification runs the
        // combo's handler before this returns, so callers can check the model on the next line
        // without pumping messages. Choosing the item already shown sends nothing.
        box.setSelectedItemIndex (itemIndex, juce::sendNotificationSync);
    }

    // What the mapping file on disk holds now.
    static BWMidiLearnManager::Table fileTable()
    {
        // A second manager built on the same file starts from what was saved, not from the live
        // table, so a change that stayed in memory shows up as a difference.
        BWMidiLearnManager reader (BWMidiLearnManager::getDefaultMappingFile(), nullptr);
        return reader.getTable();
    }
};

juce::StringArray tabNames (juce::TabbedComponent& tabs) { return tabs.getTabNames(); }
} // namespace

// Fixes the geometry at one known size, where exact numbers can be compared, then checks only
// containment and column order at a second, smaller size.
TEST_F (SettingsTest, LayoutAtTheGivenSizeAndTheFourPlugInTabs)
{
    auto& p = openSettings();
    EXPECT_EQ (editor().getCurrentOverlay(), BWEditor::Overlay::settings);
    EXPECT_FALSE (p.isStandaloneBuild());
    EXPECT_EQ (p.topLeftSection->title, "Plugin MIDI Output");
    EXPECT_EQ (p.channelSection->title, "MIDI CC Channel");
    EXPECT_EQ (p.mappingsSection->title, "MIDI CC Mappings");
    EXPECT_EQ (p.librarySection->title, "Library Path");
    EXPECT_EQ (tabNames (*p.midiTabs),
               juce::StringArray ({ "Fixed Notes Inputs", "MIDI Outputs", "Fixed Notes Outputs", "MIDI Import" }));
    EXPECT_EQ (tabNames (*p.groupsTabs), juce::StringArray ({ "Linear Group", "Choke Groups" }));
    EXPECT_EQ (p.audioDeviceCombo, nullptr);
    EXPECT_EQ (p.midiInputsList, nullptr);

    // At this size the left column runs from x 35 to 489 and the right one from 511 to 965, so
    // both outer margins are 35 and the gap is 22. The expected rectangles fit together: the path
    // field ends at 423, the reset button at 456 and the choose button at 489, the column's right
    // edge.
    p.setSize (1000, 750);
    EXPECT_EQ (p.topLeftSection->getBounds(), R (35, 44, 223, 67));
    EXPECT_EQ (p.channelSection->getBounds(), R (266, 44, 223, 67));
    EXPECT_EQ (p.midiTabs->getBounds(), R (35, 123, 454, 284));
    EXPECT_EQ (p.midiTabsSection->getBounds(), R (35, 123, 454, 284));
    EXPECT_EQ (p.groupsTabs->getBounds(), R (35, 419, 454, 220));
    EXPECT_EQ (p.librarySection->getBounds(), R (35, 651, 454, 63));
    EXPECT_EQ (p.libraryPathField->getBounds(), R (50, 685, 373, 26));
    EXPECT_EQ (p.resetLocationButton->getBounds(), R (423, 688, 33, 20));
    EXPECT_EQ (p.chooseLocationButton->getBounds(), R (456, 688, 33, 20));
    EXPECT_EQ (p.mappingsSection->getBounds(), R (511, 44, 454, 631));
    EXPECT_EQ (p.midiMappingsList->getBounds(), R (517, 80, 442, 588));
    EXPECT_EQ (p.autosaveToggle->getBounds(), R (515, 689, 199, 25));
    EXPECT_EQ (p.fontSizeSelector->getBounds(), R (812, 689, 153, 25));
    EXPECT_EQ (p.panicButton->getWidth(), 74);
    EXPECT_EQ (p.panicButton->getRight(), p.midiTabs->getRight());
    EXPECT_EQ (p.groupsResetButton->getX(), p.panicButton->getX());
    // The channel combo sits inside its section, moved down below the title band.
    EXPECT_TRUE (p.channelSection->getBounds().contains (p.channelCombo->getBounds().getCentre()));

    // Tabs ask for four tab depths in the plug-ins; the bar leaves room for "Panic".
    const int depth = 750 * 429 / 10000;
    // Integer division cuts 750 * 429 / 10000 = 32.175 down to 32, so a tab button asks for 4 * 32
    // = 128 pixels. The expected value has to truncate the same way as the panel's layout.
    EXPECT_EQ (p.midiTabs->getTabBarDepth(), depth);
    EXPECT_EQ (p.tabsLook.getTabButtonBestWidth (*p.midiTabs->getTabbedButtonBar().getTabButton (1), depth), depth * 4);
    EXPECT_LE (p.midiTabs->getTabbedButtonBar().getRight(), p.panicButton->getX());

    // The lock button shows only on "Fixed Notes Outputs".
    for (int tab = 0; tab < 4; ++tab)
    {
        p.midiTabs->setCurrentTabIndex (tab);
        EXPECT_EQ (p.lockButton->isVisible(), tab == 2) << tab;
    }

    // Another size: everything stays inside the panel, the columns do not meet.
    p.setSize (820, 600);
    // Hidden children are left out because their bounds need not be current. The loop above ended
    // on tab 3, so the lock button is among those skipped.
    for (auto* c : p.getChildren())
    {
        if (c->isVisible())
        {
            EXPECT_TRUE (p.getLocalBounds().contains (c->getBounds())) << c->getName();
        }
    }
    EXPECT_LT (p.midiTabs->getRight(), p.mappingsSection->getX());
}

// Opens the panel as a VST3 plug-in would, so that the plug-in output combo exists, then draws
// each MIDI tab and looks for its main colours before saving the picture.
TEST_F (SettingsTest, PicturesOfEveryPlugInTab)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_VST3;
    auto& p = openSettings();
    // The wrapper type is a process-wide static. It is put back as soon as the panel is open and
    // before the first assertion, so a failed ASSERT cannot leave later tests running as VST3.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    ASSERT_NE (p.pluginOutputCombo, nullptr);
    EXPECT_FALSE (p.pluginOutputCombo->isEnabled());
    EXPECT_EQ (p.pluginOutputCombo->getText(), "All");

    const juce::StringArray files { "fixed-notes-inputs", "midi-outputs", "fixed-notes-outputs", "midi-import" };
    for (int tab = 0; tab < 4; ++tab)
    {
        p.midiTabs->setCurrentTabIndex (tab);
        // Four MIDI tabs share two group tabs: the remainder gives 0, 1, 0, 1, so both group lists
        // appear in the pictures.
        p.groupsTabs->setCurrentTabIndex (tab % 2);
        const auto image = kittest::render (p);
        // The section bodies, the selected tab and the mapping pills are drawn.
        const auto frame = p.mappingsSection->getBounds();
        // The sample point lies near the section's bottom edge, below the list, where the frame's
        // own fill shows. In the 1000 by 750 layout the list ends at y 668 and the section at 675,
        // so three pixels up is y 672.
        EXPECT_TRUE (
            kittest::near (kittest::pixel (image, frame.getX() + 12, frame.getBottom() - 3), uiColour::frameBody))
            << tab;
        // A tab button's bounds are relative to the bar, and the bar's to the tab component.
        // Adding both positions turns them into panel coordinates, which are the picture's.
        const auto tabButton = p.midiTabs->getTabbedButtonBar().getTabButton (tab)->getBoundsInParent()
            + p.midiTabs->getPosition() + p.midiTabs->getTabbedButtonBar().getPosition();
        // Asking for more pixels than the button is wide means more than one full row of the
        // selected colour, so a thin line along an edge would not pass.
        EXPECT_GT (kittest::countColour (image, uiColour::selectedTab, tabButton), tabButton.getWidth()) << tab;
        EXPECT_GT (kittest::countColour (image, uiColourPalette::fieldDark, p.midiMappingsList->getBounds()), 100)
            << tab;
        EXPECT_TRUE (writeGalleryImage ("settings-plugin-" + files[tab], image));
    }
}

// Here the item index is the channel number itself, with 0 for OMNI. The expected call counts are
// running totals: 5, 5, 16, 0, 0 gives 1, 1, 2, 3, 3, since choosing the same channel again must
// not report a change.
TEST_F (SettingsTest, TheChannelComboSetsTheInputChannelOnce)
{
    auto& p = openSettings();
    auto& midi = manager().getMidiManager();
    int calls = 0;
    midi.onInputChannelChanged = [&calls] { ++calls; };
    // The undo position before any choice. It is compared at the end, after the channel was also
    // set from outside the panel, to show that none of this became an undo step.
    const int head = manager().getActionManager().getHead();

    struct Case
    {
        int item;
        uint8_t channel;
        int calls;
    };
    for (const auto& c : { Case { 5, 5, 1 }, Case { 5, 5, 1 }, Case { 16, 16, 2 }, Case { 0, 0, 3 }, Case { 0, 0, 3 } })
    {
        choose (*p.channelCombo, c.item);
        EXPECT_EQ (midi.inputChannel.load(), c.channel) << c.item;
        EXPECT_EQ (calls, c.calls) << c.item;
    }
    EXPECT_EQ (p.channelCombo->getText(), "OMNI");
    // The callback holds a reference to a local counter and the manager outlives this function, so
    // it must be detached before the test returns.
    midi.onInputChannelChanged = nullptr;

    // Set elsewhere, shown when the overlay opens again.
    midi.setInputChannel (9);
    // The overlay is open, so the first click closes it and the second shows it again. The same
    // panel reference is read afterwards, so the test relies on closing to hide the panel, not
    // destroy it.
    click (editor().header->getSettingsButton());
    click (editor().header->getSettingsButton());
    settle();
    EXPECT_EQ (p.channelCombo->getText(), "9");
    EXPECT_EQ (manager().getActionManager().getHead(), head);
}

// Follows one controller number from command to command, comparing the live table, the row's text
// and the file after the moves. 255 is the stored value for no controller and appears as "-".
TEST_F (SettingsTest, MappingRowsMoveANumberBetweenCommandsAndSwitchKinds)
{
    auto& p = openSettings();
    auto& list = *p.midiMappingsList;
    // Clears the table before the listener is added, so these removals are not counted and the
    // rows start from "-".
    learn().removeAllMappings();
    Recorder rec;
    learn().addListener (&rec);

    auto& first = row<BWSettingsPanel::MidiMappingsListItem> (list, 0);
    EXPECT_EQ (first.targetLabel.getText(), "Global Dice");
    EXPECT_EQ (first.ccCombo.getComponentID(), "CC0");
    EXPECT_TRUE (first.ccCombo.isVisible());
    EXPECT_FALSE (first.keyCombo.isVisible());
    EXPECT_EQ (first.ccCombo.getText(), "-");

    // Item 0 is "-", so a controller sits one place after its number: index 21 is CC20, and index
    // 31 further down is CC30.
    choose (first.ccCombo, 21); // CC20
    EXPECT_EQ (learn().mappings[0].cc.load(), 20);
    EXPECT_EQ (fileTable()[0].cc, 20);

    // The same controller chosen for the next command leaves the first.
    choose (row<BWSettingsPanel::MidiMappingsListItem> (list, 1).ccCombo, 21);
    EXPECT_EQ (learn().mappings[1].cc.load(), 20);
    EXPECT_EQ (learn().mappings[0].cc.load(), 255);
    // Both rows are fetched again, since the choice in row 1 also changed row 0 and the list may
    // have rebuilt its components.
    EXPECT_EQ (row<BWSettingsPanel::MidiMappingsListItem> (list, 0).ccCombo.getText(), "-");
    EXPECT_EQ (row<BWSettingsPanel::MidiMappingsListItem> (list, 1).ccCombo.getText(), "CC20");
    EXPECT_EQ (fileTable()[0].cc, 255);
    EXPECT_EQ (fileTable()[1].cc, 20);
    // Only a lower bound: the test needs the first command's loss to be announced, not an exact
    // number of notices.
    EXPECT_GE (rec.removed, 1);

    // "-" clears that command only.
    choose (row<BWSettingsPanel::MidiMappingsListItem> (list, 2).ccCombo, 31);
    // Row 2 was given CC30 just before, so clearing row 1 can be seen to leave its neighbour
    // alone.
    choose (row<BWSettingsPanel::MidiMappingsListItem> (list, 1).ccCombo, 0);
    EXPECT_EQ (learn().mappings[1].cc.load(), 255);
    EXPECT_EQ (learn().mappings[2].cc.load(), 30);

    // CC to KEY: the KEY combo shows the stored note, the file keeps the kind.
    learn().mappings[2].note = 60;
    // Fetched after the note was written straight into the table, so the refreshed row already
    // knows about it. Note 60 reads "C3" because 60 / 12 - 2 = 3.
    auto& third = row<BWSettingsPanel::MidiMappingsListItem> (list, 2);
    click (third.ccKeyToggle);
    auto& thirdAgain = row<BWSettingsPanel::MidiMappingsListItem> (list, 2);
    EXPECT_FALSE (learn().mappings[2].useCC.load());
    EXPECT_FALSE (thirdAgain.ccCombo.isVisible());
    EXPECT_TRUE (thirdAgain.keyCombo.isVisible());
    EXPECT_EQ (thirdAgain.keyCombo.getText(), "C3");
    EXPECT_EQ (thirdAgain.keyCombo.getComponentID(), "KEY2");
    EXPECT_FALSE (fileTable()[2].useCC);

    // While learn mode is on, nothing is written until it ends.
    learn().setActive (true);
    // Taken with learn mode already on. The click then changes the live kind at once while the
    // file must still equal this copy; switching learn mode off is what writes it.
    const auto before = fileTable();
    click (thirdAgain.ccKeyToggle);
    EXPECT_TRUE (learn().mappings[2].useCC.load());
    EXPECT_EQ (fileTable(), before);
    learn().setActive (false);
    EXPECT_TRUE (fileTable()[2].useCC);
    // The recorder lives on this function's stack, so the manager must forget it before the
    // function ends.
    learn().removeListener (&rec);
}

// A row's controls depend on its command: mode says whether the mode toggle is shown, kind whether
// the command can switch between CC and KEY.
TEST_F (SettingsTest, MappingRowsShowTheTogglesTheirCommandsTake)
{
    auto& p = openSettings();
    auto& list = *p.midiMappingsList;
    struct Case
    {
        const char* name;
        bool mode, kind;
    };
    // The space at the end of "Volume Master " belongs to the name, and the label is compared with
    // the whole text.
    for (const auto& c : { Case { "Track Solo 3", true, true }, Case { "Lock Track 8", true, true },
                           Case { "Filter Active", true, true }, Case { "Shuffle", false, false },
                           Case { "Volume Master ", false, false }, Case { "Start Sample", false, false },
                           Case { "Global Dice", false, true } })
    {
        // Stays -1 if the name is not in the command table, and the assertion below then stops the
        // test before it is used as an index.
        int index = -1;
        for (int i = 0; i < numMidiCommands; ++i)
            if (midiCommands[(size_t) i].name == c.name)
                index = i;
        ASSERT_GE (index, 0) << c.name;
        // Setting the kind to KEY separates the two sorts of command: one that has the switch must
        // now hide its CC combo, while one without it shows the combo regardless. It is set before
        // the row is fetched so that the row sees it.
        learn().mappings[(size_t) index].useCC = false;
        auto& r = row<BWSettingsPanel::MidiMappingsListItem> (list, index);
        EXPECT_EQ (r.targetLabel.getText(), c.name);
        EXPECT_EQ (r.modeToggle.isVisible(), c.mode) << c.name;
        EXPECT_EQ (r.ccKeyToggle.isVisible(), c.kind) << c.name;
        // Continuous commands always show their controller.
        EXPECT_EQ (r.ccCombo.isVisible(), ! c.kind) << c.name;
        // Puts the kind back to CC so the next case starts from the same table.
        learn().mappings[(size_t) index].useCC = true;
    }
}

// Gives the mappings a varied pattern, answers the question with NO and then with YES, and checks
// the live table and the file.
TEST_F (SettingsTest, ResetOfTheMappingsAsksFirstAndKeepsTheModes)
{
    auto& p = openSettings();
    for (size_t i = 0; i < (size_t) numMidiCommands; ++i)
    {
        // The remainder keeps numbers within MIDI's 0 to 127, so none is 255 and each command has
        // something to remove. Kinds alternate and every third mode is set: command 5 gets CC 5,
        // KEY and mode off, command 6 gets CC 6, CC and mode on.
        learn().mappings[i].cc = (uint16_t) (i % 128);
        learn().mappings[i].note = (uint8_t) (i % 128);
        learn().mappings[i].useCC = i % 2 == 0;
        learn().mappings[i].mode = i % 3 == 0;
    }
    Recorder rec;
    learn().addListener (&rec);

    click (p.mappingsSection->resetButton);
    ASSERT_EQ (popupTypesOf (manager()), std::vector<BWPopupType> { BWPopupType::resetMidiMappings });
    auto* question = popupsOf (manager()).getNewestPopup();
    EXPECT_EQ (question->getTitle(), "Warning");
    EXPECT_EQ (question->getMessage(), "Are you sure you want to reset all MIDI mappings?");
    ASSERT_TRUE (question->pressButton ("NO"));
    // The answer is handled through the message loop, so the table is read only after messages
    // have run.
    pumpFor (50);
    EXPECT_EQ (learn().mappings[5].cc.load(), 5);
    EXPECT_EQ (rec.removed, 0);

    click (p.mappingsSection->resetButton);
    ASSERT_TRUE (popupsOf (manager()).getNewestPopup()->pressButton ("YES"));
    pumpFor (50);
    // One notice for each command, counted from zero because the NO answer produced none.
    EXPECT_EQ (rec.removed, numMidiCommands);
    const auto onDisk = fileTable();
    for (size_t i = 0; i < (size_t) numMidiCommands; ++i)
    {
        EXPECT_EQ (learn().mappings[i].cc.load(), 255) << i;
        EXPECT_EQ (learn().mappings[i].note.load(), 255) << i;
        EXPECT_TRUE (learn().mappings[i].useCC.load()) << i;
        // Only the mode survives: command 3 keeps true and command 4 keeps false, while commands
        // that were on KEY are back on CC.
        EXPECT_EQ (learn().mappings[i].mode.load(), i % 3 == 0) << i;
        EXPECT_EQ (onDisk[i], (BWMidiLearnManager::Table::value_type { 255, 255, true, i % 3 == 0 })) << i;
    }
    learn().removeListener (&rec);
}

// Two tracks start with every step at pitch 40: the first has only step 3 locked, the second is
// locked as a whole. Both then get 60 as their fixed note through the same row controls.
TEST_F (SettingsTest, AFixedOutputNoteSetsEveryUnlockedStepWithoutAnUndoStep)
{
    auto& p = openSettings();
    p.midiTabs->setCurrentTabIndex (2);
    auto& list = *p.fixedNotesOutputList;
    for (int t = 0; t < 2; ++t)
        editPattern (track (t), [] (BWTrackBase::Pattern& steps) {
            for (auto& s : steps)
            {
                s.pitch = 40;
                s.lock = 0;
            }
        });
    editStep (track (0), 3)->lock = 1;
    track (1).setLockTrack (true);
    // Read after the set-up edits, so whatever those did to the undo history does not count.
    const int head = manager().getActionManager().getHead();

    for (int t = 0; t < 2; ++t)
    {
        auto& r = row<BWSettingsPanel::FixedNoteItem> (list, t);
        EXPECT_FALSE (r.active);
        // Starts one below the goal so that the arrow makes the last step, 59 to 60. This covers
        // the slider's handler and the arrow's in one pass.
        r.stepper.slider.setValue (59, juce::sendNotificationSync);
        r.stepper.rightArrow.triggerClick();
        // triggerClick only posts a message, so the arrow has not acted until the loop has run.
        pumpFor (20);
        EXPECT_EQ (track (t).dice.getFixedValue (BWSequencerMode_Pitch), 60) << t;
        EXPECT_EQ (r.stepper.slider.getTextFromValue (r.stepper.slider.getValue()), "C3");
        click (row<BWSettingsPanel::FixedNoteItem> (list, t).toggle);
        EXPECT_TRUE (track (t).dice.isFixedValueActive (BWSequencerMode_Pitch)) << t;
        EXPECT_TRUE (row<BWSettingsPanel::FixedNoteItem> (list, t).active) << t;
    }
    for (int i = 0; i < 32; ++i)
    {
        // The first track holds 60 everywhere except step 3, which stays at 40. The second track
        // stays at 40 throughout, although its fixed value is 60 and active: the lock guards the
        // steps, not the setting.
        EXPECT_EQ (track (0).getStep (i).pitch, i == 3 ? 40 : 60) << i;
        EXPECT_EQ (track (1).getStep (i).pitch, 40) << i;
    }
    EXPECT_EQ (manager().getActionManager().getHead(), head);
    // An unchanged head alone would miss an action that was begun and never ended.
    EXPECT_FALSE (manager().getActionManager().isActionOpen());

    // Changed elsewhere (the dice view), the row follows.
    track (2).dice.setFixedValueStepper (BWSequencerMode_Pitch, 72, false, false);
    EXPECT_EQ (row<BWSettingsPanel::FixedNoteItem> (list, 2).stepper.slider.getValue(), 72.0);

    // The lock button follows the manager's flag both ways.
    click (*p.lockButton);
    EXPECT_TRUE (manager().midiOutputNotesLocked());
    // No messages are pumped before the button is read, so the manager's change has to reach it
    // synchronously.
    manager().setLockMidiOutputNotes (false);
    EXPECT_FALSE (p.lockButton->getToggleState());
}

// Walks through the other lists in turn: zones, import notes, linear group and choke groups, and
// ends with the panic button.
TEST_F (SettingsTest, ZonesImportNotesAndGroups)
{
    auto& p = openSettings();
    auto& midi = manager().getMidiManager();
    int zoneCalls = 0;
    midi.onZoneChanged = [&zoneCalls] { ++zoneCalls; };

    // The default zones: OMNI, C1 to C4.
    const juce::StringArray octaves { "C1", "C2", "C3", "C4" };
    for (int z = 0; z < 4; ++z)
    {
        auto& r = row<BWSettingsPanel::PerformanceListItem> (*p.performanceList, z);
        EXPECT_EQ (r.channelCombo.getText(), "OMNI") << z;
        EXPECT_EQ (r.octaveCombo.getText(), octaves[z]) << z;
    }
    auto& zone2 = row<BWSettingsPanel::PerformanceListItem> (*p.performanceList, 2);
    // The octave item's index is the stored octave, and names begin two below it: index 0 shows
    // "C-2", while the first zone's default "C1" is octave 3.
    choose (zone2.octaveCombo, 0);
    choose (zone2.channelCombo, 10);
    EXPECT_EQ (midi.zoneOctaves[2].load(), 0);
    EXPECT_EQ (midi.zoneChannels[2].load(), 10);
    // One call for two choices. The count is read only after both, so it does not tell which of
    // them made it.
    EXPECT_EQ (zoneCalls, 1);
    EXPECT_EQ (zone2.octaveCombo.getText(), "C-2");
    midi.onZoneChanged = nullptr;

    // Import notes: "Map MIDI to" a track, stepped by the arrows.
    auto& import = row<BWSettingsPanel::MidiImportListItem> (*p.midiImportList, 4);
    EXPECT_EQ (import.captionLabel.getText(), "Map MIDI to");
    EXPECT_EQ (import.trackLabel.getText(), "Track 5");
    EXPECT_EQ (import.stepper.slider.getValue(), 28.0);
    import.stepper.rightArrow.triggerClick();
    // The arrow's click is delivered as a message; only then does the import note go from 28 to
    // 29.
    pumpFor (20);
    EXPECT_EQ (midi.getImportNote (4), 29);

    // Groups: membership, choke groups, and a reset of the tab shown only.
    click (row<BWSettingsPanel::LinearGroupItem> (*p.linearGroupList, 1).toggle);
    EXPECT_TRUE (track (1).isLinearGroupActive());
    auto& choke = row<BWSettingsPanel::ChokeGroupItem> (*p.chokeGroupList, 6);
    choose (choke.combo, 3);
    EXPECT_EQ (track (6).getChokeGroup(), 3);
    choose (choke.combo, 0);
    EXPECT_EQ (track (6).getChokeGroup(), 0);
    choose (choke.combo, 4);
    // The reset button acts on the visible tab. With the choke groups shown, group 4 of track 6
    // goes to 0 and track 1 stays in the linear group until the button is clicked again on tab 0.
    p.groupsTabs->setCurrentTabIndex (1);
    click (*p.groupsResetButton);
    EXPECT_EQ (track (6).getChokeGroup(), 0);
    EXPECT_TRUE (track (1).isLinearGroupActive());
    p.groupsTabs->setCurrentTabIndex (0);
    click (*p.groupsResetButton);
    EXPECT_FALSE (track (1).isLinearGroupActive());

    click (*p.panicButton);
    EXPECT_TRUE (midi.isPanicRequested());
}

// Runs the output list against fake devices, so the items and the opened outputs are known
// whatever hardware is connected.
TEST_F (SettingsTest, OutputRowsListTheDevicesAndOpenTheChosenOne)
{
    auto devices = std::make_shared<tamborix::test::FakeMidiDevices>();
    devices->setOutputs ({ "Synth A", "Synth B" });
    // Must come before the new processor is built, as the instance made by the fixture was set up
    // without these devices.
    BWMidiDevices::setDefault (devices);
    {
        // A new instance picks the devices up.
        processor.reset();
        processor = std::make_unique<BWProcessor>();
        processor->prepareToPlay (44100.0, 512);
        // Keeps the test off the network, and is set before the editor opens.
        processor->manager.getPresetManager()->setShouldDownloadFactory (false);
        auto& p = openSettings();
        auto& midi = manager().getMidiManager();
        // A slot naming a device that is not there shows "-".
        midi.trackOutputs[3].name = "Gone";
        midi.trackOutputs[3].identifier = "id-Gone";
        auto& r = row<BWSettingsPanel::MidiOutputsListItem> (*p.midiOutputsList, 3);
        EXPECT_EQ (r.trackLabel.getText(), "T 4");
        EXPECT_EQ (r.deviceCombo.getComponentID(), "OD3");
        // The "-" item plus the two fake devices. The missing "Gone" is not added to the list,
        // which is why the combo falls back to "-".
        EXPECT_EQ (r.deviceCombo.getNumItems(), 3);
        EXPECT_EQ (r.deviceCombo.getText(), "-");
        EXPECT_EQ (r.channelCombo.getText(), "Ch. 4");

        // With "-" at 0 and "Synth A" at 1, index 2 is "Synth B".
        choose (r.deviceCombo, 2);
        ASSERT_EQ (devices->opened().size(), 1u);
        EXPECT_EQ (midi.trackOutputs[3].name, "Synth B");
        // This combo has no OMNI item, so index 9 is channel 10, unlike the input channel combo,
        // where index and channel agree.
        choose (row<BWSettingsPanel::MidiOutputsListItem> (*p.midiOutputsList, 3).channelCombo, 9);
        EXPECT_EQ (midi.trackOutputs[3].channel.load(), 10);
        EXPECT_EQ (row<BWSettingsPanel::MidiOutputsListItem> (*p.midiOutputsList, 3).deviceCombo.getText(), "Synth B");
        // The editor goes away while the fake devices are still the default; only then is the
        // default put back for the tests that follow.
        close();
    }
    BWMidiDevices::setDefault (nullptr);
}

TEST_F (SettingsTest, LibraryLocationsThatCannotBeUsedSayWhy)
{
    auto& p = openSettings();
    const auto before = manager().getSampleManager()->getLibraryRoot();
    EXPECT_EQ (p.libraryPathField->getText(), before.getFullPathName());
    EXPECT_TRUE (p.libraryPathField->isReadOnly());

    // An empty URL is what a cancelled file chooser returns, so it must pass without a popup.
    p.onLibraryLocationChosen ({});
    pumpFor (20);
    EXPECT_TRUE (popupTypesOf (manager()).empty());
    for (const auto& url :
         { juce::URL (juce::File ("/no/such/folder/anywhere")), juce::URL ("https://example.invalid/x") })
    {
        // The first location is a local path that does not exist, the second is not a local file
        // at all. Both must end in the same popup and leave the library root as it was.
        p.onLibraryLocationChosen (url);
        pumpFor (20);
        EXPECT_EQ (popupTypesOf (manager()), std::vector<BWPopupType> { BWPopupType::libraryLocationFailed })
            << url.toString (false);
        // Without this the next pass would find two popups where it expects exactly one.
        closeAllPopups (manager());
    }
    EXPECT_EQ (manager().getSampleManager()->getLibraryRoot(), before);

    // The autosave option is written at once.
    click (*p.autosaveToggle);
    EXPECT_TRUE (BWSettings::getInstance().autosaveRemix.load());
    // Reads the file's text again, so this shows the option was saved and not just held in memory.
    EXPECT_TRUE (BWSettings::getInstance().settingsFile.loadFileAsString().contains ("autosaveRemix=\"1\""));
    // The settings object is shared by the whole process, so the option is switched off again for
    // later tests.
    click (*p.autosaveToggle);
    EXPECT_FALSE (BWSettings::getInstance().autosaveRemix.load());
}

//==============================================================================
TEST (SettingsWidgets, StepperTextsAndArrowsAtTheEnds)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // The octave is the note divided by 12, less 2, and the remainder picks the name: 59 gives 4 -
    // 2 = 2 and remainder 11, "B2"; 22 gives 1 - 2 = -1 and remainder 10, "A#-1". Values outside 0
    // to 127, such as 127.6 and -0.6, give an empty text.
    for (const auto& c : { Case { 59, "B2" }, Case { 60, "C3" }, Case { 12, "C-1" }, Case { 0, "C-2" },
                           Case { 127, "G8" }, Case { 22, "A#-1" }, Case { 127.6, "" }, Case { -0.6, "" } })
        EXPECT_EQ (BWSimpleStepper::noteText (c.value), c.text) << c.value;

    BWSimpleStepper stepper;
    stepper.setSize (200, 40);
    // The value sits 10 pixels right of the true centre, at x 90 in a width of 200. The arrows are
    // 43 wide and flush with the two edges: 157 + 43 = 200.
    EXPECT_EQ (stepper.slider.getBounds(), R ((200 - 40) / 2 + 10, 0, 40, 40));
    EXPECT_EQ (stepper.rightArrow.getBounds(), R (157, 0, 43, 40));
    EXPECT_EQ (stepper.leftArrow.getBounds(), R (0, 0, 43, 40));
    int steps = 0;
    stepper.onStep = [&steps] { ++steps; };
    // Each case holds the start value, the direction, the expected value and the expected
    // callbacks. At 127 going up and at 0 going down nothing moves, so onStep must stay silent;
    // 126 to 127 and 1 to 0 report once.
    for (const auto& [start, right, expected, calls] : std::vector<std::tuple<double, bool, double, int>> {
             { 127, true, 127, 0 }, { 0, false, 0, 0 }, { 126, true, 127, 1 }, { 1, false, 0, 1 } })
    {
        steps = 0;
        // Set without notification, so that only the step itself can reach the counter.
        stepper.slider.setValue (start, juce::dontSendNotification);
        stepper.step (right ? 1 : -1);
        EXPECT_EQ (stepper.slider.getValue(), expected) << start;
        EXPECT_EQ (steps, calls) << start;
    }
    // A typed note name or number.
    EXPECT_EQ (stepper.slider.getValueFromText ("D#4"), 75.0);
    // Typed text is the reverse of the note names: "D#4" is (4 + 2) * 12 + 3 = 75. A plain number
    // past the range is held at 127.
    EXPECT_EQ (stepper.slider.getValueFromText ("200"), 127.0);
}

TEST (SettingsWidgets, TogglesTabsCombosAndFramesDrawTheirState)
{
    BWMidiToggle toggle ("CC", "KEY");
    toggle.setSize (100, 40);
    EXPECT_EQ (toggle.leftLabel.getBounds(), R (0, 0, 38, 40));
    // The labels leave x 38 to 64 free for the switch. The right one is given the full width of
    // 100 from x 64, so its bounds run past the toggle's edge.
    EXPECT_EQ (toggle.rightLabel.getBounds(), R (64, 0, 100, 40));
    toggle.setToggleState (true, juce::dontSendNotification);
    // The picture itself is not used; the label colours are read only once the toggle has been
    // drawn in its new state, here and again after the click.
    kittest::render (toggle);
    EXPECT_EQ (toggle.leftLabel.findColour (juce::Label::textColourId), uiColour::text);
    EXPECT_EQ (toggle.rightLabel.findColour (juce::Label::textColourId), uiColour::textSoft);
    toggle.triggerClick();
    pumpFor (20);
    EXPECT_FALSE (toggle.getToggleState());
    kittest::render (toggle);
    EXPECT_EQ (toggle.rightLabel.findColour (juce::Label::textColourId), uiColour::text);

    BWActiveToggle active;
    active.setSize (80, 30);
    EXPECT_EQ (active.onLabel.getBounds(), R (0, 0, 40, 30));
    EXPECT_EQ (active.offLabel.getBounds(), R (40, 0, 40, 30));

    // The mapping combo: grey for "-", accent for anything else, even no selection.
    BWMidiMappingComboLAF look;
    juce::ComboBox combo;
    combo.setLookAndFeel (&look);
    combo.addItem ("-", 1);
    combo.addItem ("CC7", 2);
    combo.setSize (80, 20);
    // Selecting id 0 clears the combo, so its text is empty and not "-", and it gets the accent
    // colour like a real mapping.
    for (const auto& [id, colour] : std::vector<std::pair<int, juce::Colour>> { { 1, uiColourPalette::fieldDark },
                                                                                { 2, uiColourPalette::pinkAccent },
                                                                                { 0, uiColourPalette::pinkAccent } })
    {
        combo.setSelectedId (id, juce::dontSendNotification);
        const auto image = kittest::render (combo);
        EXPECT_TRUE (kittest::near (kittest::pixel (image, 8, 10), colour)) << id;
    }
    combo.setLookAndFeel (nullptr);

    // Tab widths by build, pictures for the fixed-notes tabs.
    BWMidiDevicesTabsLAF tabsLook;
    BWTabComponent tabs;
    tabs.setLookAndFeel (&tabsLook);
    juce::Component a, b;
    // The last argument tells the tab component not to delete the page, which is a local of this
    // test.
    tabs.addTab ("Fixed Notes Outputs", juce::Colours::transparentBlack, &a, false);
    tabs.addTab ("MIDI Import", juce::Colours::transparentBlack, &b, false);
    tabs.setTabBarDepth (30);
    tabs.setSize (400, 200);
    // Four times the bar depth: 4 * 30 = 120. Two such tabs need 240 of the 400 available, so they
    // are not squeezed.
    EXPECT_EQ (tabs.getTabbedButtonBar().getTabButton (1)->getWidth(), 120);
    tabsLook.standaloneWidths = true;
    tabs.tabBarShrinkPercent = 25.0f;
    // The two values above are plain fields and trigger no layout, so it is asked for by hand. A
    // shrink of 25 percent leaves the bar 300 of its 400 pixels.
    tabs.resized();
    EXPECT_EQ (tabs.getTabbedButtonBar().getTabButton (1)->getWidth(), 94);
    EXPECT_EQ (tabs.getTabbedButtonBar().getWidth(), 300);
    // Starts at a value that is no tab index, so only the callback can turn it into 1.
    int changed = -1;
    tabs.onTabChanged = [&changed] (int i) { changed = i; };
    tabs.setCurrentTabIndex (1);
    EXPECT_EQ (changed, 1);
    tabs.setLookAndFeel (nullptr);

    juce::Component parent;
    parent.setSize (400, 500);
    // The second argument decides whether the frame has a reset button. Without one the button is
    // hidden and its bounds are empty; with one it takes the top right corner, from x 150 to the
    // edge at 200.
    BWSettingsPanel::SectionFrame plain ("Plain", false), withReset ("Reset", true);
    for (auto* f : { &plain, &withReset })
    {
        parent.addAndMakeVisible (*f);
        f->setBounds (0, 0, 200, 100);
    }
    EXPECT_FALSE (plain.resetButton.isVisible());
    EXPECT_TRUE (plain.resetButton.getBounds().isEmpty());
    EXPECT_EQ (withReset.resetButton.getBounds(), R (150, 0, 50, 21));
    const auto image = kittest::render (plain);
    // y 90 lies in the body and y 3 in the title band, so the two samples tell the frame's two
    // fills apart.
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 100, 90), uiColour::frameBody));
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 100, 3), uiColourPalette::fieldDark));
}

// The "CC" and "KEY" labels of a mapping row stay whole and keep clear of the
// switch drawn between them, at every font size the settings offer.
TEST_F (SettingsTest, TheCcAndKeyLabelsKeepClearOfTheirSwitchAtEveryFontSize)
{
    auto& p = openSettings();
    for (int extra : { 0, 10, 20 })
    {
        // The extra height holds for this pass only and is undone when the object goes out of
        // scope.
        const kittest::ScopedExtraFontHeight size (extra);
        auto& list = *p.midiMappingsList;
        auto& item = row<BWSettingsPanel::MidiMappingsListItem> (list, 0);
        // A font change does not alter the row's bounds, so no layout follows by itself. The row
        // comes first because it places the toggle, which then places its own labels.
        item.resized();
        auto& toggle = item.ccKeyToggle;
        toggle.resized();
        for (bool on : { true, false })
        {
            toggle.setToggleState (on, juce::dontSendNotification);
            const auto withLabels = kittest::render (toggle);
            toggle.leftLabel.setVisible (false);
            toggle.rightLabel.setVisible (false);
            // The same toggle drawn without its labels. What differs between the two pictures is
            // the labels' ink, even where it might touch the switch.
            const auto switchOnly = kittest::render (toggle);
            toggle.leftLabel.setVisible (true);
            toggle.rightLabel.setVisible (true);

            // The switch's ink, and each label's ink (what the labels add).
            int switchLeft = toggle.getWidth(), switchRight = -1;
            // Each limit starts at the far end from which it will be moved. A value still at its
            // start means no ink was found, and the assertions after the loop catch that before
            // any gap is measured.
            int leftEnd = -1, rightStart = toggle.getWidth();
            for (int y = 0; y < toggle.getHeight(); ++y)
                for (int x = 0; x < toggle.getWidth(); ++x)
                {
                    const auto a = switchOnly.getPixelAt (x, y), b = withLabels.getPixelAt (x, y);
                    // The threshold passes over the faint pixels of smoothed edges, which would
                    // make the switch seem wider than it looks.
                    if (a.getAlpha() > 40)
                    {
                        switchLeft = std::min (switchLeft, x);
                        switchRight = std::max (switchRight, x);
                    }
                    if (! kittest::near (a, b, 40))
                    {
                        // The middle column decides which label a changed pixel belongs to: the
                        // left half counts for "CC", the right half for "KEY".
                        if (x < toggle.getWidth() / 2)
                            leftEnd = std::max (leftEnd, x);
                        else
                            rightStart = std::min (rightStart, x);
                    }
                }
            ASSERT_GE (switchRight, 0);
            ASSERT_GE (leftEnd, 0) << "+" << extra;
            ASSERT_LT (rightStart, toggle.getWidth()) << "+" << extra;
            // Leaves at least one empty column between them: with the switch starting at x 40, the
            // label's last ink may be at 38 but not at 39.
            EXPECT_LT (leftEnd, switchLeft - 1) << "CC +" << extra << " on " << on;
            EXPECT_GT (rightStart, switchRight + 1) << "KEY +" << extra << " on " << on;
            for (auto* label : { &toggle.leftLabel, &toggle.rightLabel })
                EXPECT_FALSE (kittest::textEndsInDots (withLabels, label->getBounds(),
                                                       label->findColour (juce::Label::textColourId),
                                                       juce::Colours::transparentBlack))
                    << label->getText() << " +" << extra;
        }
        // Drawn while the larger font is still in force, so there is one picture of the row for
        // each size.
        writeGalleryImage ("settings-mapping-row-font-" + juce::String (extra), kittest::render (item));
    }
}
