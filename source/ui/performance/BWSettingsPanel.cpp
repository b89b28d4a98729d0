/*
 * Builds and runs the settings page in both the standalone app and the plug-in, which differ in
 * their first section and MIDI tabs. The constructor creates the widgets, fills them from the
 * managers' current state and registers the panel as a listener. User edits then travel through
 * comboBoxChanged and the click handlers to the managers, while changes made elsewhere return
 * through listener callbacks that refresh the lists. Widgets hold raw pointers to look and model
 * members of the panel, so the destructor detaches them in a set order. Layout is derived in
 * resized from percentages of the panel's size, and it must run again whenever the lock button is
 * shown or hidden.
 */
#include "ui/performance/BWSettingsPanel.h"

#include "foundation/BWSettings.h"
#include "foundation/BWUserNotifier.h"
#include "foundation/zib_File.h"
#include "library/BWSampleManager.h"
#include "manager/BWMidiLearnManager.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWUiColours.h"

namespace
{
constexpr float kerning = 0.1f;

constexpr const char* importTooltip =
    "Here you can configure the MIDI mapping for importing MIDI files into the Tamborix sequencer. Assign each note "
    "from your MIDI file to its corresponding track in Tamborix. This mapping will be applied to all imported MIDI "
    "files until you modify this configuraiton.";

// Each device type lists at most this many devices in the combo's ids.
constexpr int idsPerDeviceType = 48;

// The reset look draws text only; the base look's plate stays out of sight.
void hideButtonBackground (juce::TextButton& b)
{
    // Both the off and on colours are cleared so that a toggled button stays invisible too. The
    // outline is cleared through a ComboBox colour id because JUCE's V4 look draws text button
    // borders with that id.
    b.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    b.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
}

// Moves the corner in by k and takes 2k off each dimension, stopping at zero. A 100 by 30
// rectangle at the origin with k = 20 becomes x 20, y 20, width 60, height 0.
juce::Rectangle<int> reducedClamped (juce::Rectangle<int> r, int k)
{
    return { r.getX() + k, r.getY() + k, juce::jmax (0, r.getWidth() - 2 * k), juce::jmax (0, r.getHeight() - 2 * k) };
}
} // namespace

//==============================================================================
juce::Font BWSettingsPanel::SectionFrame::ResetButtonLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text scales with the button: a height of 40 gives a font height of 13.2.
    return BWFonts::getSansFont ((float) buttonHeight * 33.0f / 100.0f, kerning);
}

// Shows a press through the text colour alone, since the plate is transparent. The hover flag is
// ignored, and a long caption is squeezed into one line.
void BWSettingsPanel::SectionFrame::ResetButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool,
                                                                    bool down)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (down ? uiColour::text : uiColour::textSoft);
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

// The button becomes a child and receives its look only when a reset is wanted; otherwise it stays
// unparented and resized leaves it alone. Buffering to an image means the frame is redrawn only
// after a repaint or a size change.
BWSettingsPanel::SectionFrame::SectionFrame (const juce::String& t, bool reset) : title (t), hasReset (reset)
{
    setBufferedToImage (true);
    hideButtonBackground (resetButton);
    if (hasReset)
    {
        resetButton.setLookAndFeel (&resetLook);
        addAndMakeVisible (resetButton);
    }
}

// The button must let go of the look before the look is destroyed. Clearing it is harmless when
// none was set.
BWSettingsPanel::SectionFrame::~SectionFrame() { resetButton.setLookAndFeel (nullptr); }

// Frames measure their title bar, corners and text from the parent's height rather than their own,
// so tall and short sections get identical title bars. A frame without a parent falls back to its
// own height.
float BWSettingsPanel::SectionFrame::parentHeight() const
{
    return (float) (getParentComponent() != nullptr ? getParentComponent()->getHeight() : getHeight());
}

void BWSettingsPanel::SectionFrame::paint (juce::Graphics& g)
{
    // With a parent height of 1000 the corner radius is 10, the title bar is 42 high and the title
    // font is 14 high.
    const float P = parentHeight(), w = (float) getWidth(), h = (float) getHeight();
    g.setColour (uiColour::frameBody);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, P / 100.0f);
    g.setColour (uiColourPalette::fieldDark);
    g.fillPath (topRoundedRectangle ({ 0.0f, 0.0f, w, P * 4.2f / 100.0f }, P / 100.0f));
    g.setColour (uiColour::frameTitle);
    g.setFont (BWFonts::getSansFont (P * 1.4f / 100.0f, kerning));
    // At a parent height of 1000 the title's box runs from 12.8 to 35.8, which stays inside the 42
    // high bar. The height is clamped so that it can't go negative.
    g.drawText (title, juce::Rectangle<float> (0.0f, P * 1.28f / 100.0f, w, juce::jmax (0.0f, P * 2.3f / 100.0f)),
                juce::Justification::centredTop, true);
}

void BWSettingsPanel::SectionFrame::resized()
{
    if (! hasReset)
        return;
    const int w = getWidth();
    // Places the button in the right quarter of the title bar. For a width of 201 the truncated
    // product is -150, so x is 150 and the width is 51. The same truncated value is used for both,
    // so the two always add up to the full width with no lost pixel.
    resetButton.setBounds (-(int) ((float) w * 75.0f / -100.0f), 0,
                           juce::jmax (0, w + (int) ((float) w * 75.0f / -100.0f)),
                           juce::jmax (0, (int) (parentHeight() * 4.2f / 100.0f)));
}

//==============================================================================
bool BWSettingsPanel::isMidiOutputCapableHost() { return BWMidiManager::isMidiOutBuild(); }

// The build type is read once here and decides which optional widgets exist. midiInputsList and
// audioDeviceCombo stay null in the plug-in, and pluginOutputCombo stays null in the standalone
// app, so code that uses them has to check first.
BWSettingsPanel::BWSettingsPanel (BWManager& m, juce::ColourGradient& gradient)
    : manager (m), background (gradient),
      standalone (m.getProcessor().wrapperType == juce::AudioProcessor::wrapperType_Standalone)
{
    // An opaque component promises JUCE that it covers its whole area, so paint must fill
    // everything from top to bottom.
    setOpaque (true);
    setBufferedToImage (true);

    comboLook.comboBackgroundColour = juce::Colours::transparentBlack;
    comboLook.drawComboBackground = false;
    comboLook.popupBackgroundColour = uiColour::frameBody;
    comboLook.drawArrow = false;
    rowComboLook.textHeightPercent = 45;
    rowComboLook.popupWidthPercent = 100.0f;
    rowComboLook.popupOverlapPercent = 25.0f;
    tabsLook.standaloneWidths = standalone;
    lockLook.pillCornerPercent = 15.5f;
    lockLook.buttonColour = uiColourPalette::fieldDark;
    lockLook.buttonOnColour = uiColour::selectedTab;
    lockLook.labelOffColour = uiColour::text;
    lockLook.labelOnColour = uiColourPalette::pinkAccent;
    lockLook.labelHeightPercent = 36.0f;

    // Each list keeps a raw pointer to a model owned by the panel. The destructor clears these
    // pointers before the members go away.
    const auto makeList = [this] (const juce::String& name, juce::ListBoxModel& model) {
        auto list = std::make_unique<juce::ListBox> (name, &model);
        list->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        list->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, uiColour::textSoft);
        return list;
    };
    if (standalone)
        midiInputsList = makeList ("midiInputs", midiInputsModel);
    performanceList = makeList ("performance", performanceModel);
    midiOutputsList = makeList ("midiOutputs", midiOutputsModel);
    fixedNotesOutputList = makeList ("fixedNotesOutput", fixedNotesOutputModel);
    midiImportList = makeList ("midiImport", midiImportModel);
    midiMappingsList = makeList ("midiMappings", midiMappingsModel);
    linearGroupList = makeList ("linearGroup", linearGroupModel);
    chokeGroupList = makeList ("chokeGroup", chokeGroupModel);

    topLeftSection = std::make_unique<SectionFrame> (standalone ? "Audio Device" : "Plugin MIDI Output", false);
    channelSection = std::make_unique<SectionFrame> ("MIDI CC Channel", false);
    midiTabsSection = std::make_unique<SectionFrame> ("", true);
    // An empty caption leaves this frame's own reset button with nothing to draw. The panic button
    // is laid over the same corner in resized.
    midiTabsSection->resetButton.setButtonText ({});
    mappingsSection = std::make_unique<SectionFrame> ("MIDI CC Mappings", true);
    mappingsSection->resetButton.onClick = [this] { resetMidiCcMappings(); };
    for (auto* s : { topLeftSection.get(), channelSection.get(), midiTabsSection.get(), mappingsSection.get() })
        addAndMakeVisible (*s);

    // The listener is attached before the initial selection is made, so those selections use
    // dontSendNotification; otherwise filling the combo would write the value straight back to the
    // manager.
    const auto setUpCombo = [this] (juce::ComboBox& box) {
        box.setJustificationType (juce::Justification::centred);
        box.setLookAndFeel (&comboLook);
        box.addListener (this);
        addAndMakeVisible (box);
    };

    channelCombo = std::make_unique<juce::ComboBox> ("channel");
    // JUCE reserves item id 0 for no selection, so ids start at 1. OMNI takes index 0 and channel
    // c takes index c, which lets the index double as the stored value: channel 10 has id 11 but
    // index 10.
    channelCombo->addItem ("OMNI", 1);
    for (int c = 1; c <= 16; ++c)
        channelCombo->addItem (juce::String (c), c + 1);
    setUpCombo (*channelCombo);
    channelCombo->setSelectedItemIndex (manager.getMidiManager().inputChannel, juce::dontSendNotification);

    autosaveToggle = std::make_unique<BWDrawableButton> (juce::Colours::transparentBlack);
    setImagesByName (*autosaveToggle, "taboff", "tabon", true);
    autosaveToggle->imagePlacement = juce::Justification::left;
    autosaveToggle->setCaption ("Autosave remix edits");
    autosaveToggle->captionJustification = juce::Justification::centredLeft;
    autosaveToggle->captionImageMarginPercent = 10.0f;
    autosaveToggle->captionColour = uiColour::text;
    autosaveToggle->captionOnColour = uiColour::text;
    autosaveToggle->setClickingTogglesState (true);
    autosaveToggle->setToggleState (BWSettings::getInstance().autosaveRemix.load(), juce::dontSendNotification);
    autosaveToggle->onClick = [this] { onAutosaveRemixToggled(); };
    addAndMakeVisible (*autosaveToggle);

    fontSizeSelector = std::make_unique<BWFontSizeSelector>();
    addAndMakeVisible (*fontSizeSelector);

    // The combo starts empty. refreshAudioDeviceList fills it, and can do so only after
    // setAudioDeviceManager has supplied a device manager.
    if (standalone)
    {
        audioDeviceCombo = std::make_unique<juce::ComboBox> ("audioDevice");
        setUpCombo (*audioDeviceCombo);
    }

    midiTabs = std::make_unique<BWTabComponent>();
    // The final false tells the tab component not to delete the content. The lists are owned by
    // the panel's unique pointers, so passing true would delete them twice.
    const auto addTab = [] (BWTabComponent& tabs, const juce::String& name, juce::Component& content) {
        tabs.addTab (name, juce::Colours::transparentBlack, &content, false);
    };
    // This extra first tab shifts the later ones: MIDI Outputs is at index 2 in the standalone app
    // and 1 in the plug-in. Tab indices therefore can't be hard-coded, and the lock button's tab
    // is looked up with lockButtonTab().
    if (standalone)
        addTab (*midiTabs, "MIDI Inputs", *midiInputsList);
    addTab (*midiTabs, "Fixed Notes Inputs", *performanceList);
    addTab (*midiTabs, "MIDI Outputs", *midiOutputsList);
    addTab (*midiTabs, "Fixed Notes Outputs", *fixedNotesOutputList);
    addTab (*midiTabs, "MIDI Import", *midiImportList);
    // The import tab was added last, so counting from the end finds it in both builds.
    if (auto* importTab = midiTabs->getTabbedButtonBar().getTabButton (midiTabs->getNumTabs() - 1))
        importTab->setTooltip (importTooltip);
    const auto setUpTabs = [this] (BWTabComponent& tabs) {
        tabs.setColour (juce::TabbedComponent::backgroundColourId, juce::Colours::transparentBlack);
        tabs.setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
        tabs.setColour (juce::TabbedButtonBar::tabOutlineColourId, juce::Colours::transparentBlack);
        tabs.setOutline (0);
        tabs.setLookAndFeel (&tabsLook);
        addAndMakeVisible (tabs);
    };
    setUpTabs (*midiTabs);
    // Connected after the tabs are added, because adding the first tab selects it. The handler
    // calls resized, which uses widgets that don't exist yet at this stage of the constructor.
    midiTabs->onTabChanged = [this] (int index) { onDevicesTabChanged (index); };

    lockButton = std::make_unique<juce::TextButton> ("Lock MIDI Outputs");
    lockButton->setClickingTogglesState (true);
    lockButton->setToggleState (manager.midiOutputNotesLocked(), juce::dontSendNotification);
    lockButton->setLookAndFeel (&lockLook);
    lockButton->onClick = [this] { onLockMidiOutputsToggled(); };
    // Added after the tabs so that it sits above them; the tab component covers the same area.
    addAndMakeVisible (*lockButton);

    if (! standalone && isMidiOutputCapableHost())
    {
        pluginOutputCombo = std::make_unique<juce::ComboBox> ("pluginOutput");
        // Ids 1 to 8 are the tracks and 9 is All, giving indices 0 to 8. The selection below
        // treats outputTrack as such an index, so 0 shows Track 1 and 8 shows All.
        for (int t = 1; t <= 8; ++t)
            pluginOutputCombo->addItem ("Track " + juce::String (t), t);
        pluginOutputCombo->addItem ("All", 9);
        setUpCombo (*pluginOutputCombo);
        pluginOutputCombo->setSelectedItemIndex (manager.getMidiManager().outputTrack, juce::dontSendNotification);
        // The combo only displays the current value: it is disabled and dimmed, and
        // comboBoxChanged returns without acting on it.
        pluginOutputCombo->setEnabled (false);
        pluginOutputCombo->setAlpha (0.5f);
    }

    addAndMakeVisible (*midiMappingsList);

    groupsSection = std::make_unique<SectionFrame> ("", true);
    groupsSection->resetButton.setButtonText ({});
    librarySection = std::make_unique<SectionFrame> ("Library Path", true);
    librarySection->resetButton.setButtonText ({});
    addAndMakeVisible (*groupsSection);
    addAndMakeVisible (*librarySection);

    groupsTabs = std::make_unique<BWTabComponent>();
    addTab (*groupsTabs, "Linear Group", *linearGroupList);
    addTab (*groupsTabs, "Choke Groups", *chokeGroupList);
    setUpTabs (*groupsTabs);

    // This button and the panic button belong to the panel rather than to a section frame. Being
    // added after the tab components, they stay on top and receive clicks in the corner that the
    // tabs also cover.
    groupsResetButton = std::make_unique<juce::TextButton> ("Reset");
    groupsResetButton->setLookAndFeel (&resetLook);
    hideButtonBackground (*groupsResetButton);
    groupsResetButton->onClick = [this] { resetGroups(); };
    addAndMakeVisible (*groupsResetButton);
    panicButton = std::make_unique<juce::TextButton> ("Panic");
    panicButton->setLookAndFeel (&resetLook);
    hideButtonBackground (*panicButton);
    panicButton->onClick = [this] { panic(); };
    addAndMakeVisible (*panicButton);

    libraryPathField = std::make_unique<juce::TextEditor> ("libraryPath");
    // Read-only, so the path changes only through the two location buttons or the sample manager,
    // and showLibraryPath writes the text.
    libraryPathField->setReadOnly (true);
    libraryPathField->setMultiLine (true, true);
    libraryPathField->setJustification (juce::Justification::centredLeft);
    libraryPathField->setColour (juce::TextEditor::backgroundColourId, uiColour::frameBody);
    libraryPathField->setColour (juce::TextEditor::textColourId, uiColour::text);
    libraryPathField->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    libraryPathField->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (*libraryPathField);

    const auto setUpLocationButton = [this] (BWDrawableButton& b) {
        b.drawShape = true;
        b.marginXPercent = 15.0f;
        b.marginYPercent = 15.0f;
        b.cornerSizePercent = 50.0f;
        b.offColour = uiColourPalette::fieldDark;
        b.onColour = uiColourPalette::fieldDark;
        b.downColour = uiColourPalette::pinkAccent;
        addAndMakeVisible (b);
    };
    chooseLocationButton = std::make_unique<BWDrawableButton> (juce::Colours::transparentBlack);
    setImagesByName (*chooseLocationButton, "dots", "dots", false);
    // The escapes are UTF-8 bytes, so they go through CharPointer_UTF8; juce::String expects a
    // plain char literal to be ASCII.
    chooseLocationButton->setButtonText (juce::CharPointer_UTF8 ("\xc2\xb7\xc2\xb7\xc2\xb7"));
    chooseLocationButton->imageMarginPercent = 25.0f;
    chooseLocationButton->onClick = [this] { chooseLibraryLocation(); };
    setUpLocationButton (*chooseLocationButton);
    resetLocationButton = std::make_unique<BWDrawableButton> (juce::Colours::transparentBlack);
    setImagesByName (*resetLocationButton, "undoOff", "undoOn", false);
    resetLocationButton->onClick = [this] { resetLibraryLocation(); };
    setUpLocationButton (*resetLocationButton);

    // There may be no sample manager, in which case showLibraryPath leaves the field empty.
    if (auto* samples = manager.getSampleManager())
        samples->addListener (this);
    showLibraryPath();

    // Registration comes after the widgets are built because the callbacks use them without
    // checking that they exist. Each track is registered twice, once for itself and once for its
    // dice, and the destructor must undo both.
    manager.addListener (this);
    manager.getMidiManager().addListener (this);
    for (uint8_t t = 0; t < 8; ++t)
        if (auto* track = manager.getTrack (t))
        {
            track->addListener (this);
            track->dice.addListener (this);
        }
}

// Listeners are removed first so that no callback reaches a half-dismantled panel. Widgets then
// drop their looks and models before those members are destroyed.
BWSettingsPanel::~BWSettingsPanel()
{
    manager.removeListener (this);
    manager.getMidiManager().removeListener (this);
    for (uint8_t t = 0; t < 8; ++t)
        if (auto* track = manager.getTrack (t))
        {
            track->removeListener (this);
            track->dice.removeListener (this);
        }
    // The array may hold null pointers, since the device and plug-in output combos exist only in
    // some builds.
    for (auto* box : { channelCombo.get(), audioDeviceCombo.get(), pluginOutputCombo.get() })
        if (box != nullptr)
        {
            box->removeListener (this);
            box->setLookAndFeel (nullptr);
        }
    if (auto* samples = manager.getSampleManager())
        samples->removeListener (this);
    libraryChooser.reset();

    // The rows and tabs first, while the looks and models they point at still live.
    for (auto* list : { midiInputsList.get(), performanceList.get(), midiOutputsList.get(), fixedNotesOutputList.get(),
                        midiImportList.get(), midiMappingsList.get(), linearGroupList.get(), chokeGroupList.get() })
        if (list != nullptr)
            list->setModel (nullptr);
    for (auto* tabs : { midiTabs.get(), groupsTabs.get() })
    {
        // Clearing the tabs detaches the lists without deleting them, as they were added as not
        // owned. Their unique pointers free them afterwards.
        tabs->clearTabs();
        tabs->setLookAndFeel (nullptr);
    }
    for (auto* b : { lockButton.get(), groupsResetButton.get(), panicButton.get() })
        b->setLookAndFeel (nullptr);
}

//==============================================================================
void BWSettingsPanel::setAudioDeviceManager (juce::AudioDeviceManager* devices, juce::MidiInputCallback* callback)
{
    // Both pointers are stored as given, so the objects must stay alive while the panel uses them.
    // Null is accepted for the device manager: filling the device combo or choosing from it then
    // does nothing. The combo isn't filled here; that takes a separate call to
    // refreshAudioDeviceList.
    audioDeviceManager = devices;
    midiInputCallback = callback;
    if (midiInputsList != nullptr)
        midiInputsList->updateContent();
}

juce::String BWSettingsPanel::typeNameOfItem (int itemId) const
{
    // Reverses the id formula in refreshAudioDeviceList. Id 48 gives 47 / 48 = 0, the first type,
    // while id 50 gives 49 / 48 = 1, the second. Id 0, meaning no selection, would also divide to
    // 0, so the test for at least 1 is what keeps it from matching the first type.
    const int index = (itemId - 1) / idsPerDeviceType;
    return itemId >= 1 && index < audioDeviceTypeNames.size() ? audioDeviceTypeNames[index] : juce::String();
}

void BWSettingsPanel::refreshAudioDeviceList()
{
    if (audioDeviceManager == nullptr || audioDeviceCombo == nullptr)
        return;
    // Cleared silently, because a notification would reach comboBoxChanged and try to switch the
    // audio device.
    audioDeviceCombo->clear (juce::dontSendNotification);
    audioDeviceTypeNames.clear();
    auto* open = audioDeviceManager->getCurrentAudioDevice();
    const auto& types = audioDeviceManager->getAvailableDeviceTypes();
    for (int k = 0; k < types.size(); ++k)
    {
        auto* type = types[k];
        // The name is stored even when it is empty, so that position k in this array keeps
        // matching type k in the ids. Only the visible heading is skipped.
        audioDeviceTypeNames.add (type->getTypeName());
        if (type->getTypeName().isNotEmpty())
            audioDeviceCombo->addSectionHeading (type->getTypeName());
        // JUCE requires a scan before the device names of a type can be read. The false below asks
        // for output devices rather than inputs.
        type->scanForDevices();
        const auto names = type->getDeviceNames (false);
        for (int i = 0; i < names.size() && i < idsPerDeviceType; ++i)
        {
            // Type k owns ids 1 + 48k to 48 + 48k, so its second device with k = 1 gets id 50. The
            // cap on i keeps a long list from running into the next type's range.
            const int id = 1 + idsPerDeviceType * k + i;
            audioDeviceCombo->addItem (names[i], id);
            // The type is compared as well as the name, since the same device can appear under
            // several driver types.
            if (open != nullptr && open->getTypeName() == type->getTypeName() && open->getName() == names[i])
                audioDeviceCombo->setSelectedId (id, juce::dontSendNotification);
        }
    }
}

// Reloads the widgets from the managers' current state. The combo selections are set silently so
// that reading the state doesn't write it back.
void BWSettingsPanel::refreshLists()
{
    for (auto* list : { linearGroupList.get(), midiMappingsList.get(), chokeGroupList.get(), midiOutputsList.get(),
                        fixedNotesOutputList.get() })
        list->updateContent();
    channelCombo->setSelectedItemIndex (manager.getMidiManager().inputChannel, juce::dontSendNotification);
    if (pluginOutputCombo != nullptr)
        pluginOutputCombo->setSelectedItemIndex (manager.getMidiManager().outputTrack, juce::dontSendNotification);
    // Visibility is settled before the resized call below, which positions the lock button only
    // while it is visible.
    lockButton->setVisible (midiTabs->getCurrentTabIndex() == lockButtonTab());
    resized();
}

//==============================================================================
void BWSettingsPanel::comboBoxChanged (juce::ComboBox* box)
{
    // This test also protects the comparisons below: in a build where audioDeviceCombo is null, a
    // null box would otherwise match it.
    if (box == nullptr)
        return;
    if (box == audioDeviceCombo.get())
    {
        if (audioDeviceManager == nullptr)
            return;
        // The device manager stops the old device and takes its own callback lock
        // while it does: holding that lock here could deadlock with the audio thread.
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        // Only an output is requested, as the input name is empty. A sample rate and buffer size
        // of 0 let JUCE pick values that suit the device.
        setup.outputDeviceName = box->getText();
        setup.inputDeviceName = {};
        setup.sampleRate = 0;
        setup.bufferSize = 0;
        setup.useDefaultInputChannels = true;
        setup.useDefaultOutputChannels = true;
        // The type is switched first because the device name is looked up within the current type.
        audioDeviceManager->setCurrentAudioDeviceType (typeNameOfItem (box->getSelectedId()), true);
        audioDeviceManager->setAudioDeviceSetup (setup, true);
        return;
    }
    if (box == channelCombo.get())
    {
        // The index is the channel value itself, with 0 for OMNI. An index of -1, when nothing is
        // selected, is clamped to 0.
        manager.getMidiManager().setInputChannel ((uint8_t) juce::jlimit (0, 16, box->getSelectedItemIndex()));
        return;
    }
    if (box == pluginOutputCombo.get())
        return;

    // Combos inside list rows are recognised by component ID: a prefix names the setting and the
    // trailing digits name its target, so OD3 sets the MIDI output for number 3. Rows must keep to
    // this scheme or their changes are dropped without notice. The channel branch adds 1, so index
    // 9 becomes channel 10.
    const auto id = box->getComponentID();
    const auto number = (uint8_t) id.getTrailingIntValue();
    if (id.startsWith ("OD"))
        manager.getMidiManager().setTrackMidiOutput (number, (uint8_t) juce::jmax (0, box->getSelectedItemIndex()));
    else if (id.startsWith ("OC"))
        manager.getMidiManager().setTrackMidiChannel (number,
                                                      (uint8_t) (juce::jmax (0, box->getSelectedItemIndex()) + 1));
    else if (id.startsWith ("CC") || id.startsWith ("KEY"))
    {
        // The item index is one ahead of the stored value: index 5 assigns 4. The first item gives
        // -1, which wraps to 255 in a uint8_t.
        manager.getMidiLearnManager().assignMapping (number, (uint8_t) (box->getSelectedItemIndex() - 1));
        midiMappingsList->updateContent();
        midiMappingsList->repaint();
    }
}

//==============================================================================
void BWSettingsPanel::midiInputDevicesChanged()
{
    // The plug-in has no inputs list, so there this callback does nothing.
    if (midiInputsList != nullptr)
    {
        midiInputsList->updateContent();
        midiInputsList->repaint();
    }
}

void BWSettingsPanel::midiOutputDevicesChanged() { midiOutputsList->updateContent(); }

void BWSettingsPanel::midiStateLoaded()
{
    midiInputDevicesChanged();
    midiOutputDevicesChanged();
}

void BWSettingsPanel::fixedValueActiveChanged (uint8_t, BWSequencerMode, bool, bool fromFixedNotesOutput)
{
    // A change flagged as coming from the fixed notes output list doesn't refresh that list, so
    // its rows aren't updated in the middle of their own edit.
    if (! fromFixedNotesOutput)
        fixedNotesOutputList->updateContent();
}

void BWSettingsPanel::fixedValueStepperChanged (uint8_t, BWSequencerMode, int, bool fromFixedNotesOutput)
{
    if (! fromFixedNotesOutput)
        fixedNotesOutputList->updateContent();
}

void BWSettingsPanel::lockMidiOutputNotesChanged (bool locked)
{
    // Set silently so that mirroring the manager's state doesn't start another change.
    lockButton->setToggleState (locked, juce::dontSendNotification);
}

//==============================================================================
void BWSettingsPanel::onAutosaveRemixToggled()
{
    // The setting is saved at once, and a failure is reported in a popup with the error text.
    const auto result = BWSettings::getInstance().setAutosaveRemix (autosaveToggle->getToggleState());
    if (result.failed())
        manager.userNotifier().addPopupMessage (BWPopupType::settingsSaveFailed, result.getErrorMessage());
}

void BWSettingsPanel::onLockMidiOutputsToggled()
{
    const bool s = lockButton->getToggleState();
    // Only a real difference is passed on, which stops the button and lockMidiOutputNotesChanged
    // from triggering each other.
    if (s != manager.midiOutputNotesLocked())
        manager.setLockMidiOutputNotes (s);
}

void BWSettingsPanel::onDevicesTabChanged (int index)
{
    // The null check covers a tab change that arrives before the constructor has made the lock
    // button. The visibility must be set before resized, which skips a hidden lock button.
    if (lockButton != nullptr)
        lockButton->setVisible (index == lockButtonTab());
    resized();
}

void BWSettingsPanel::resetMidiCcMappings()
{
    // The answer arrives later, when the panel may already be gone. The safe pointer turns null in
    // that case, and the callback then does nothing. Any answer other than yes leaves the mappings
    // as they are.
    juce::Component::SafePointer<BWSettingsPanel> safeThis (this);
    manager.userNotifier().addPopupMessage (BWPopupType::resetMidiMappings, {}, [safeThis] (int result) {
        if (safeThis == nullptr || result != BWUserNotifier::resultYes)
            return;
        safeThis->manager.getMidiLearnManager().resetAllMappings();
        safeThis->midiMappingsList->updateContent();
        safeThis->midiMappingsList->repaint();
    });
}

void BWSettingsPanel::resetGroups()
{
    // Only the group type on the visible tab is reset, for all eight tracks: tab 0 switches the
    // linear group off, and the other tab sets the choke group to 0. The other type keeps its
    // settings.
    const bool linear = groupsTabs->getCurrentTabIndex() == 0;
    for (uint8_t t = 0; t < 8; ++t)
        if (auto* track = manager.getTrack (t))
        {
            if (linear)
                track->setLinearGroupActive (false);
            else
                track->setChokeGroup (0, true);
        }
    (linear ? linearGroupList : chokeGroupList)->updateContent();
}

void BWSettingsPanel::panic() { manager.getMidiManager().requestPanic(); }

void BWSettingsPanel::chooseLibraryLocation()
{
    auto* samples = manager.getSampleManager();
    // The chooser is kept in a member because launchAsync returns at once and the dialog needs the
    // object to stay alive. It opens at the current library root when there is a sample manager.
    libraryChooser = std::make_unique<juce::FileChooser> ("Set library location..",
                                                          samples != nullptr ? samples->getLibraryRoot() : juce::File(),
                                                          juce::String(), true, false, this);
    // The panel may be closed while the dialog is open, so the callback checks this pointer before
    // using it.
    juce::Component::SafePointer<BWSettingsPanel> safeThis (this);
    libraryChooser->launchAsync (juce::FileBrowserComponent::openMode
                                     | juce::FileBrowserComponent::canSelectDirectories,
                                 [safeThis] (const juce::FileChooser& chooser) {
                                     if (safeThis != nullptr)
                                         safeThis->onLibraryLocationChosen (chooser.getURLResult());
                                 });
}

void BWSettingsPanel::onLibraryLocationChosen (const juce::URL& result)
{
    // A cancelled dialog yields an empty URL and is ignored without a message.
    if (result.isEmpty())
        return;
    auto* samples = manager.getSampleManager();
    // The path is accepted only if it is an existing local folder and there is a sample manager to
    // receive it. Anything else ends in the failure popup.
    if (result.isLocalFile() && result.getLocalFile().isDirectory() && samples != nullptr)
    {
        samples->setLibraryPath (zib::File (result.getLocalFile()));
        return;
    }
    manager.userNotifier().addPopupMessage (BWPopupType::libraryLocationFailed);
}

void BWSettingsPanel::resetLibraryLocation()
{
    if (auto* samples = manager.getSampleManager())
        samples->setLibraryPath (zib::File (BWSampleManager::getDefaultLibraryRoot()));
}

void BWSettingsPanel::showLibraryPath()
{
    auto* samples = manager.getSampleManager();
    libraryPathField->setText (samples != nullptr ? samples->getLibraryRoot().getFullPathName() : juce::String(), true);
    // The font is 35 percent of the field's height, so a height of 40 gives 14. During
    // construction the field has no height yet, which is why resized applies the font again.
    libraryPathField->applyFontToAllText (
        BWFonts::getSansFont ((float) libraryPathField->getHeight() * 0.35f, kerning));
}

//==============================================================================
void BWSettingsPanel::paint (juce::Graphics& g)
{
    // Works on a copy because the end points are converted on each paint. They are given in the
    // coordinates of the editor, or of the top-level component if there is no editor, and
    // converting them makes this background continue the one around the panel.
    auto gradient = background;
    juce::Component* reference = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (reference == nullptr)
        reference = getTopLevelComponent();
    gradient.point1 = getLocalPoint (reference, gradient.point1);
    gradient.point2 = getLocalPoint (reference, gradient.point2);
    const float u = gradient.point2.y;
    const int W = getWidth(), H = getHeight();
    g.setColour (gradient.getNumColours() >= 2 ? gradient.getColour (1) : juce::Colours::transparentBlack);
    // Below the gradient's end the colour at index 1 fills the rest. The fill starts one pixel
    // early and the gradient is painted over it, so no seam shows when the end falls between
    // pixels. With an end at 600 in a panel 1000 high, the flat part covers 599 to 1000 and the
    // gradient 0 to 600.
    g.fillRect (0.0f, u - 1.0f, (float) W, juce::jmax (0.0f, (float) H - (u - 1.0f)));
    if (gradient.getNumColours() >= 2)
    {
        g.setGradientFill (gradient);
        g.fillRect (0.0f, 0.0f, (float) W, juce::jmax (0.0f, u));
    }

    // The caption is painted rather than being a child component, so it takes its position from
    // the selector's bounds. It is right-aligned and ends 2 percent of the panel's width before
    // the selector.
    const auto f = fontSizeSelector->getBounds();
    const int boxW = juce::jmax (0, pct (W, 15.5f));
    g.setColour (uiColour::text);
    g.setFont (BWFonts::getSansFont ((float) H * 1.2f / 100.0f, kerning));
    g.drawText ("FONT SIZE", f.getX() - pct (W, 2.0f) - boxW, f.getY(), boxW, f.getHeight(),
                juce::Justification::centredRight, true);
}

void BWSettingsPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int P = getParentComponent() != nullptr ? getParentComponent()->getHeight() : H;

    const int m = pct (W, 3.1f);
    const int ch = juce::jmin (H, pct (H, 90.49f));
    // The content block is placed from the bottom up: a margin of 4.3 percent, then the block of
    // 90.49 percent. At a height of 1000 it runs from about 53 to 957.
    const int y0 = H - pct (H, 4.3f) - ch;
    const int iw = juce::jmax (0, W - 2 * m);
    const int bottom = y0 + ch;

    const int half = juce::jmin (iw, pct (iw, 50.0f));
    const int gap = pct (W, 0.71f);
    // Both columns give up the gap on their inner side, so the space between them is twice the
    // gap. At a width of 1000 the margin is about 31 and the gap 7: the left column spans 31 to
    // 493 and the right one 507 to 969.
    const int Lx = m, Lw = iw - half - juce::jmin (iw - half, gap);
    const int Rx = m + iw - half + juce::jmin (half, gap), Rw = half - juce::jmin (half, gap);

    const int s = pct (H, 0.55f);
    int y = y0;
    // Each call takes the next slice of the left column and advances y past it and the spacing, so
    // calls must be made from top to bottom. Heights are clipped to what remains, and the last row
    // takes everything left over, absorbing rounding.
    const auto nextRow = [&] (int wanted, bool last) {
        const int h = last ? juce::jmax (0, bottom - y) : juce::jmin (wanted, juce::jmax (0, bottom - y));
        juce::Rectangle<int> row (Lx, y, Lw, h);
        y += h;
        y += juce::jmin (s, juce::jmax (0, bottom - y));
        return row;
    };
    const auto row1 = nextRow (pct (H, 10.0f), false);
    const auto row2 = nextRow (pct (H, 38.98f), false);
    const auto row3 = nextRow (pct (H, 30.5f), false);
    const auto row4 = nextRow (0, true);

    const int k = pct (H, 0.6f);

    // Row 1: the device or plug-in output section, then the channel section.
    const int leftCell = juce::jmin (Lw, pct (Lw, 50.0f));
    topLeftSection->setBounds (reducedClamped (row1.withWidth (leftCell), k));
    channelSection->setBounds (reducedClamped (row1.withTrimmedLeft (leftCell), k));
    const int n = pct (H, 2.3f);
    // The combos are moved down by about a quarter of the section's height to clear the title bar.
    // The device and plug-in output combos can share one position because they never exist
    // together.
    const int down = (int) (0.259f * (float) topLeftSection->getHeight());
    for (auto* box : { audioDeviceCombo.get(), pluginOutputCombo.get() })
        if (box != nullptr)
            box->setBounds (reducedClamped (topLeftSection->getBounds(), n).translated (0, down));
    channelCombo->setBounds (reducedClamped (channelSection->getBounds(), n).translated (0, down));

    // Row 2: the MIDI tabs.
    const auto tabsArea = reducedClamped (row2, k);
    midiTabsSection->setBounds (tabsArea);
    midiTabs->setTabBarDepth (pct (H, 4.29f));
    midiTabs->setIndent (pct (H, 2.0f));
    // The tab bar gives up the same 16.5 percent that the panic button's width uses below, which
    // keeps the tabs out from under it.
    midiTabs->tabBarShrinkPercent = 16.5f;
    midiTabs->setBounds (tabsArea);
    const int fw = tabsArea.getWidth();
    const int Lp = juce::jmin (fw, pct (fw, 16.5f));
    const int buttonH = juce::jmax (0, pct (P, 4.2f));
    panicButton->setBounds (tabsArea.getRight() - Lp, tabsArea.getY(), Lp, buttonH);
    if (lockButton->isVisible())
    {
        const int side = pct (W, 6.0f);
        const int h4 = juce::jmin (tabsArea.getHeight(), pct (H, 4.0f));
        lockButton->setBounds (tabsArea.getX() + side, tabsArea.getBottom() - h4 - pct (H, 2.0f),
                               juce::jmax (0, fw - 2 * side), h4);
    }

    // Row 3: the groups.
    const auto groupsArea = reducedClamped (row3, k);
    groupsSection->setBounds (groupsArea);
    groupsTabs->setTabBarDepth (pct (H, 4.29f));
    groupsTabs->setIndent (pct (H, 2.0f));
    groupsTabs->setBounds (groupsArea);
    // Reuses the panic button's x and width so that the two line up, which means row 2 must be
    // laid out first.
    groupsResetButton->setBounds (panicButton->getX(), groupsArea.getY(), Lp, buttonH);

    // Row 4: the library location.
    const auto lib = reducedClamped (row4, k);
    librarySection->setBounds (lib);
    const int inset = pct (W, 1.5f), header = pct (H, 4.2f);
    const int Z = juce::jmax (0, lib.getWidth() - inset);
    // The path field takes 85 percent of the usable width and the two buttons share the rest. With
    // 400 available the field gets 340 and each button 30, the choose button ending at the
    // section's right edge and the reset button just left of it.
    const int pw = juce::jmin (Z, pct (Z, 85.0f));
    const int fieldGap = pct (H, 0.5f);
    libraryPathField->setBounds (lib.getX() + inset, lib.getY() + header + fieldGap, pw,
                                 juce::jmax (0, juce::jmax (0, lib.getHeight() - header) - 2 * fieldGap));
    libraryPathField->applyFontToAllText (
        BWFonts::getSansFont ((float) libraryPathField->getHeight() * 0.35f, kerning));
    const int R = Z - pw, hb = juce::jmin (R, pct (R, 50.0f));
    const int buttonGap = pct (H, 0.8f);
    const int by = lib.getY() + header + buttonGap;
    const int bh = juce::jmax (0, juce::jmax (0, lib.getHeight() - header) - 2 * buttonGap);
    chooseLocationButton->setBounds (libraryPathField->getRight() + R - hb, by, hb, bh);
    resetLocationButton->setBounds (chooseLocationButton->getX() - hb, by, hb, bh);

    // Right column: the font size and autosave strip at the bottom, the mappings above.
    const int B = juce::jmin (ch, pct (ch, 5.0f));
    const juce::Rectangle<int> strip (Rx, bottom - B, Rw, B);
    const int w35 = juce::jmin (Rw, pct (Rw, 35.0f));
    fontSizeSelector->setBounds (reducedClamped (strip.withTrimmedLeft (Rw - w35), k));
    const int c = juce::jmin (Rw - w35, pct (W, 0.4f));
    const int r = Rw - w35 - c;
    autosaveToggle->setBounds (reducedClamped ({ Rx + c, strip.getY(), juce::jmin (r, pct (r, 70.0f)), B }, k));

    // The gap is one and a half times the row spacing used on the left, about 8 at a height of
    // 1000, and is capped at the height that is left.
    const int mappingsGap = juce::jmin (ch - B, (int) ((float) H * 0.55f / 100.0f * 1.5f));
    const auto mappingsArea = reducedClamped ({ Rx, y0, Rw, juce::jmax (0, strip.getY() - mappingsGap - y0) }, k);
    mappingsSection->setBounds (mappingsArea);
    // The list starts 4.9 percent down, just below the frame's 4.2 percent title bar.
    const int side = pct (W, 0.6f), top = pct (H, 4.9f);
    midiMappingsList->setBounds (mappingsArea.getX() + side, mappingsArea.getY() + top,
                                 juce::jmax (0, mappingsArea.getWidth() - 2 * side),
                                 juce::jmax (0, juce::jmax (0, mappingsArea.getHeight() - top) - pct (H, 1.0f)));

    // Row heights follow the panel's height but never drop below 1, so the lists keep a usable row
    // height even while the panel has no size.
    const auto rowHeight = [H] (float percent) { return juce::jmax (1, pct (H, percent)); };
    performanceList->setRowHeight (rowHeight (7.24f));
    if (midiInputsList != nullptr)
        midiInputsList->setRowHeight (rowHeight (4.62f));
    midiOutputsList->setRowHeight (rowHeight (5.5f));
    fixedNotesOutputList->setRowHeight (rowHeight (4.2f));
    midiImportList->setRowHeight (rowHeight (4.2f));
    linearGroupList->setRowHeight (rowHeight (4.2f));
    chokeGroupList->setRowHeight (rowHeight (4.2f));
    midiMappingsList->setRowHeight (rowHeight (5.0f));
}
