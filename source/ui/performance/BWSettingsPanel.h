/*
 * Lays out the settings overlay as nested types: row components, list models and the panel that
 * owns them. A juce::ListBox asks its model for rows, and the model answers through its panel
 * reference, which leads to the manager and to the panel's row handlers. News from outside comes
 * in through the listener overrides. The order of the data members matters, because C++ destroys
 * them in reverse: looks and models stand before the controls and lists that point to them.
 */
#pragma once

#include <JuceHeader.h>

#include "library/BWSampleManager.h"
#include "manager/BWManager.h"
#include "manager/BWMidiManager.h"
#include "model/BWDice.h"
#include "model/BWTrack.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWFontSizeSelector.h"
#include "ui/kit/BWLookAndFeels.h"
#include "ui/performance/BWSettingsWidgets.h"

#include <array>
#include <memory>

// The settings overlay: the audio output device (standalone) or the plug-in's MIDI
// output, the MIDI CC channel, the MIDI device and note tabs, the MIDI CC mappings,
// the linear and choke groups, the sample library location, the font size, the
// autosave of remix edits, a MIDI panic and the lock of MIDI output notes. Its
// changes go straight to the model's operations, without undo steps or host values.
class BWSettingsPanel
    : public juce::Component
    , public juce::ComboBox::Listener
    , public BWMidiManager::Listener
    , public BWDice::Listener
    , public BWTrack::Listener
    , public BWManager::Listener
    , private BWSampleManager::Listener
{
public:
    // A titled dark section with an optional "Reset" button in its header band.
    class SectionFrame : public juce::Component
    {
    public:
        // Changes the font and text drawing of the button and leaves its background and the rest
        // to LookAndFeel_V4.
        struct ResetButtonLAF : public juce::LookAndFeel_V4
        {
            juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
            void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        };

        SectionFrame (const juce::String& title, bool hasReset);
        ~SectionFrame() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        // Present in each frame, even where hasReset is false, so a caller can reach it without a
        // null test.
        juce::TextButton resetButton { "Reset" };
        const juce::String title;
        const bool hasReset;

    private:
        float parentHeight() const;
        // Declared after resetButton and therefore destroyed before it. A button that uses this
        // look has to drop it before the members go, since JUCE asserts in debug builds when a
        // look is deleted while a component still refers to it.
        ResetButtonLAF resetLook;
    };

    //==============================================================================
    // List rows.
    struct MidiOutputsListItem : public juce::Component
    {
        // Combo boxes do not own their look, so the one passed here has to outlive the row.
        explicit MidiOutputsListItem (juce::LookAndFeel* comboLaf);
        ~MidiOutputsListItem() override;
        void resized() override;
        juce::Label trackLabel;
        juce::ComboBox deviceCombo, channelCombo;
    };

    struct FixedNoteItem : public juce::Component
    {
        explicit FixedNoteItem (uint8_t track);
        void resized() override;
        void setActive (bool);
        // Not const, because a list box may hand a row component back for a different row while
        // scrolling; the index then has to change together with the label and the control values.
        uint8_t track;
        juce::Label trackLabel, captionLabel { "Fixed Note Output", "Fixed Note Output" };
        BWActiveToggle toggle;
        BWSimpleStepper stepper;
        bool active = false;
    };

    struct MidiImportListItem : public juce::Component
    {
        explicit MidiImportListItem (uint8_t track);
        void resized() override;
        uint8_t track;
        juce::Label trackLabel, captionLabel { "mapmidilabel", "Map MIDI to" };
        BWSimpleStepper stepper;
    };

    struct PerformanceListItem : public juce::Component
    {
        explicit PerformanceListItem (uint8_t zone);
        ~PerformanceListItem() override;
        void paint (juce::Graphics&) override;
        void resized() override;
        uint8_t zone;
        juce::ComboBox channelCombo, octaveCombo;
        // One look per row, declared after the two combo boxes that stand beside it. It is
        // destroyed before them, so they have to be detached from it first.
        BWComboBoxLAF comboLook;
    };

    struct MidiMappingsListItem : public juce::Component
    {
        explicit MidiMappingsListItem (juce::LookAndFeel* comboLaf);
        ~MidiMappingsListItem() override;
        void resized() override;
        bool useCCShown = true;
        juce::Label targetLabel;
        juce::ComboBox ccCombo, keyCombo;
        // BWMidiToggle highlights its left word while it is on, so an on state reads as "CC" for
        // the first switch and as "TOGGLE" for the second.
        BWMidiToggle ccKeyToggle { "CC", "KEY" }, modeToggle { "TOGGLE", "BUTTON" };
    };

    struct LinearGroupItem : public juce::Component
    {
        LinearGroupItem();
        void resized() override;
        juce::Label trackLabel;
        BWActiveToggle toggle;
    };

    struct ChokeGroupItem : public juce::Component
    {
        explicit ChokeGroupItem (juce::LookAndFeel* comboLaf);
        ~ChokeGroupItem() override;
        void resized() override;
        juce::Label trackLabel;
        juce::ComboBox combo;
    };

    //==============================================================================
    // List models; each reaches the model through the panel.
    struct ListModel : public juce::ListBoxModel
    {
        // Runs while the panel is still being built, as the models are initialised with *this. It
        // may bind the reference but must not call into the panel or read members declared later.
        explicit ListModel (BWSettingsPanel& p) : panel (p) {}
        // The base class makes this pure virtual, so it needs a body. Models that supply row
        // components leave it empty, because those components paint themselves.
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        BWSettingsPanel& panel;
    };

    // Works without row components: it paints its rows and takes a click on the row as the
    // control, so it overrides the painting and click methods instead of refreshComponentForRow.
    struct MidiInputsListModel : public ListModel
    {
        using ListModel::ListModel;
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        bool isEnabled (int row) const;
    };
    struct MidiOutputsListModel : public ListModel
    {
        using ListModel::ListModel;
        int getNumRows() override { return 8; }
        // The existing pointer is null for a new row, or a component returned earlier, perhaps for
        // another row, so each value must be set again. The list box owns what is returned; an
        // existing component that is not returned has to be deleted here. JUCE may also ask for a
        // row past the end, which needs a null result.
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    };
    struct BWFixedNotesOutputListModel : public ListModel
    {
        using ListModel::ListModel;
        int getNumRows() override { return 8; }
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    };
    struct MidiImportListModel : public ListModel
    {
        using ListModel::ListModel;
        int getNumRows() override { return 8; }
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    };
    struct BWPerformanceListModel : public ListModel
    {
        using ListModel::ListModel;
        int getNumRows() override { return 4; }
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    };
    struct MidiMappingsListModel : public ListModel
    {
        using ListModel::ListModel;
        // Follows the command count, so the list grows with the commands without an edit here.
        int getNumRows() override { return numMidiCommands; }
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    };
    struct BWLinearGroupListModel : public ListModel
    {
        using ListModel::ListModel;
        int getNumRows() override { return 8; }
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    };
    struct BWChokeGroupListModel : public ListModel
    {
        using ListModel::ListModel;
        int getNumRows() override { return 8; }
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    };

    //==============================================================================
    BWSettingsPanel (BWManager&, juce::ColourGradient&);
    ~BWSettingsPanel() override;

    // True where the plug-in sends its notes to the host (VST, VST3, AUv3, AAX).
    static bool isMidiOutputCapableHost();

    // Editor contract. The standalone program hands over its devices and the MIDI
    // callback of enabled inputs right after it built the editor (null in the plug-ins).
    void setAudioDeviceManager (juce::AudioDeviceManager* devices,
                                juce::MidiInputCallback* midiInputCallback = nullptr);
    juce::AudioDeviceManager* getAudioDeviceManager() const noexcept { return audioDeviceManager; }
    // Run when the overlay opens.
    void refreshAudioDeviceList();
    void refreshLists();

    void paint (juce::Graphics&) override;
    void resized() override;
    // One callback can serve several combo boxes, so the pointer is what tells the panel's own
    // boxes apart.
    void comboBoxChanged (juce::ComboBox*) override;

    void midiInputDevicesChanged() override;
    void midiOutputDevicesChanged() override;
    void midiStateLoaded() override;
    void fixedValueActiveChanged (uint8_t, BWSequencerMode, bool, bool fromFixedNotesOutput) override;
    void fixedValueStepperChanged (uint8_t, BWSequencerMode, int, bool fromFixedNotesOutput) override;
    void lockMidiOutputNotesChanged (bool) override;
    // Redraws the path from the sample manager's notification, so the field also follows a change
    // made elsewhere.
    void libraryPathChanged() override { showLibraryPath(); }

    // Control actions.
    void onAutosaveRemixToggled();
    void onLockMidiOutputsToggled();
    // The same tab has a different index in the two builds, so compare the index with
    // lockButtonTab() and not with a fixed number.
    void onDevicesTabChanged (int index);
    // Asks first: it wipes every mapping with no undo.
    void resetMidiCcMappings();
    void resetGroups();
    void panic();
    void chooseLibraryLocation();
    void onLibraryLocationChosen (const juce::URL& result);
    void resetLibraryLocation();
    void showLibraryPath();

    // Row handlers.
    void onFixedNoteToggled (uint8_t track, bool on);
    // BWSimpleStepper limits its slider to whole steps from 0 to 127, so a value read from it fits
    // a MIDI note number.
    void onFixedNoteStepped (uint8_t track, int value);
    void onImportNoteStepped (uint8_t track, int value);
    void onUseCcToggled (uint8_t target, bool useCC);
    void onModeToggled (uint8_t target, bool toggleMode);
    void onLinearGroupToggled (uint8_t track, bool on);
    // This is a combo box item id, not a list position: JUCE reserves 0 for "nothing selected", so
    // items have to start at a non-zero id.
    void onChokeGroupChanged (uint8_t track, int selectedId);

    // The tab index of the "Fixed Notes Outputs" tab, where the lock button shows.
    int lockButtonTab() const noexcept { return standalone ? 3 : 2; }
    bool isStandaloneBuild() const noexcept { return standalone; }
    // The type name of an audio device item id.
    juce::String typeNameOfItem (int itemId) const;

    // Held by reference, as is the gradient below, so both have to outlive the panel.
    BWManager& manager;
    juce::ColourGradient& background;
    // Fixed at construction, so the tab index that lockButtonTab() derives from it cannot change
    // while the tabs exist.
    const bool standalone;
    // Null until setAudioDeviceManager() runs, which is after construction, so the constructor
    // cannot rely on it.
    juce::AudioDeviceManager* audioDeviceManager = nullptr;
    juce::MidiInputCallback* midiInputCallback = nullptr;

    // Looks first: they outlive the children that use them.
    BWComboBoxLAF comboLook;
    // Its drawing code stores the colour of the box drawn last in a member. Rows that share this
    // look must not take that colour for their own.
    BWMidiMappingComboLAF rowComboLook;
    BWMidiDevicesTabsLAF tabsLook;
    BWExtraPanelButtonLAF lockLook;
    SectionFrame::ResetButtonLAF resetLook;

    // The list boxes keep plain pointers to these models. Declaring the models before the lists
    // makes the lists go first on destruction.
    MidiInputsListModel midiInputsModel { *this };
    BWPerformanceListModel performanceModel { *this };
    MidiOutputsListModel midiOutputsModel { *this };
    BWFixedNotesOutputListModel fixedNotesOutputModel { *this };
    MidiImportListModel midiImportModel { *this };
    MidiMappingsListModel midiMappingsModel { *this };
    BWLinearGroupListModel linearGroupModel { *this };
    BWChokeGroupListModel chokeGroupModel { *this };

    // These pointers own the lists. A tab component that shows one must be told not to delete its
    // content, or the list would be deleted twice.
    std::unique_ptr<juce::ListBox> midiInputsList, performanceList, midiOutputsList, fixedNotesOutputList,
        midiImportList, midiMappingsList, linearGroupList, chokeGroupList;

    std::unique_ptr<SectionFrame> topLeftSection, channelSection, midiTabsSection, mappingsSection;
    std::unique_ptr<juce::ComboBox> channelCombo;
    std::unique_ptr<BWDrawableButton> autosaveToggle;
    std::unique_ptr<BWFontSizeSelector> fontSizeSelector;
    std::unique_ptr<juce::ComboBox> audioDeviceCombo;
    std::unique_ptr<BWTabComponent> midiTabs;
    std::unique_ptr<juce::TextButton> lockButton;
    std::unique_ptr<juce::ComboBox> pluginOutputCombo;
    std::unique_ptr<SectionFrame> groupsSection, librarySection;
    std::unique_ptr<BWTabComponent> groupsTabs;
    std::unique_ptr<juce::TextButton> groupsResetButton, panicButton;
    std::unique_ptr<juce::TextEditor> libraryPathField;
    std::unique_ptr<BWDrawableButton> chooseLocationButton, resetLocationButton;
    // Kept as a member because an asynchronous juce::FileChooser has to stay alive until its
    // callback has run; a local one would close the dialog on leaving the function.
    std::unique_ptr<juce::FileChooser> libraryChooser;

private:
    juce::StringArray audioDeviceTypeNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWSettingsPanel)
};
