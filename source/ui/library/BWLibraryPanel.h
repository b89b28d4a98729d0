#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWProgressBar.h"

#include "foundation/zib_File.h"
#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "sound/BWSample.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWDrawingUtilities.h"
#include "ui/library/BWPresetList.h"
#include "ui/kit/BWSampleButton.h"
#include "ui/library/BWSampleList.h"
#include "ui/library/BWSavePresetPanel.h"
#include "ui/library/BWSearchBox.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class BWTagSelectorPanel;

// The library overlay: the presets and samples trees with their tabs, the
// preset list or the sample list in the middle, the pack header over a pack,
// eight sample lanes with "Randomize All", the search strip, the import
// progress bar and the close button. It keeps no library data: it reads and
// sets the browser folders of the preset and sample managers and rebuilds its
// trees from their notifications. Message thread only, except the two import
// progress hooks, which only post a call here.
class BWLibraryPanel
    : public juce::Component
    , public juce::DragAndDropContainer
    , public BWPresetManager::Listener
    , public BWSampleManager::Listener
    , public juce::Timer
    , public BWManager::Listener
    , public BWPlayhead::Listener
{
public:
    //==============================================================================
    // "Presets + Packs" (tab 0) and "Samples" (tab 1).
    class BrowserHeader : public juce::Button
    {
    public:
        BrowserHeader (uint8_t tab);
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        std::function<void (const juce::MouseEvent&)> onDoubleClick;
        uint8_t tabIndex;
    };

    //==============================================================================
    // A row of the presets tree.
    class BrowserPresetItem : public juce::TreeViewItem
    {
    public:
        enum Kind : short
        {
            kindAll = 0,
            kindFactory = 1,
            kindUser = 2,
            kindFavorites = 3,
            kindSmart = 4,
            kindPack = 5,
            kindRoot = 16,
            kindPacks = 17,
            kindNewPack = 18,
            kindImport = 19,
            kindDownload = 20,
        };

        // A pack row's export and erase buttons and the drop target for presets.
        class PackComponent
            : public juce::Component
            , public juce::DragAndDropTarget
        {
        public:
            explicit PackComponent (BrowserPresetItem&);
            void mouseDown (const juce::MouseEvent&) override;
            void resized() override;
            bool isInterestedInDragSource (const SourceDetails&) override;
            void itemDragEnter (const SourceDetails&) override;
            void itemDragExit (const SourceDetails&) override;
            void itemDropped (const SourceDetails&) override;

            void chooseExportTarget();
            void exportTargetChosen (const juce::Array<juce::URL>& results);
            void removePack();

            BrowserPresetItem& item;
            BWPresetManager& presetManager;
            std::unique_ptr<BWDrawableButton> exportButton, eraseButton;
        };

        class ImportButton : public juce::Button
        {
        public:
            explicit ImportButton (BWLibraryPanel&);
            void clicked() override;
            void paintButton (juce::Graphics&, bool highlighted, bool down) override;

            BWLibraryPanel& panel;
            juce::String text { "Import Pack +" };
        };

        class ImportFactoryButton : public juce::Button
        {
        public:
            explicit ImportFactoryButton (BWLibraryPanel&);
            void clicked() override;
            void paintButton (juce::Graphics&, bool highlighted, bool down) override;

            BWLibraryPanel& panel;
        };

        BrowserPresetItem (BWLibraryPanel&, short kind, const juce::String& name, const juce::Drawable* icon,
                           bool hasSubItems);

        bool mightContainSubItems() override { return hasSubItems; }
        int getItemHeight() const override;
        bool canBeSelected() const override;
        std::unique_ptr<juce::Component> createItemComponent() override;
        void paintItem (juce::Graphics&, int width, int height) override;
        void itemSelectionChanged (bool isNowSelected) override;

        // The row's place among the children of "Packs" (the pack's index), or -1.
        int16_t getRowIndex() const;
        // Names of 28 characters or more show as their first 26 and "..".
        static juce::String shownName (const juce::String& name);

        BWLibraryPanel* panel;
        short kind;
        juce::String name;
        const juce::Drawable* icon;
        bool hasSubItems;
        bool isHovered = false;
    };

    //==============================================================================
    // A row of the samples tree.
    class BrowserSampleItem : public juce::TreeViewItem
    {
    public:
        enum Kind : short
        {
            kindAll = 0,
            kindFactory = 1,
            kindUser = 2,
            kindFavorites = 3,
            kindImported = 4,
            kindExported = 5,
            kindFolder = 6,
            kindRoot = 4096,
            kindAddFolder = 4097,
        };

        // An added folder's remove button.
        class DirectoryComponent : public juce::Component
        {
        public:
            explicit DirectoryComponent (BrowserSampleItem&);
            void mouseDown (const juce::MouseEvent&) override;
            void resized() override;
            void removeFolder();

            BrowserSampleItem& item;
            BWSampleManager& sampleManager;
            std::unique_ptr<BWDrawableButton> removeButton;
        };

        // The clear button of "Exported Loops"; clicks beside it reach the row.
        class ExportedComponent : public juce::Component
        {
        public:
            explicit ExportedComponent (BrowserSampleItem&);
            void resized() override;
            void clearExported();

            BrowserSampleItem& item;
            BWSampleManager& sampleManager;
            std::unique_ptr<BWDrawableButton> clearButton;
        };

        class AddDirectoryButton : public juce::Button
        {
        public:
            explicit AddDirectoryButton (BWLibraryPanel&);
            void clicked() override;
            void paintButton (juce::Graphics&, bool highlighted, bool down) override;

            BWLibraryPanel& panel;
        };

        BrowserSampleItem (BWLibraryPanel&, short kind, uint8_t depth, const zib::File& file, const juce::String& name,
                           const juce::Drawable* icon);

        juce::String getUniqueName() const override { return name; }
        bool mightContainSubItems() override { return hasSubFolders; }
        void itemOpennessChanged (bool isNowOpen) override;
        int getItemHeight() const override;
        bool canBeSelected() const override { return exists && kind != kindAddFolder; }
        std::unique_ptr<juce::Component> createItemComponent() override;
        void paintItem (juce::Graphics&, int width, int height) override;
        void itemClicked (const juce::MouseEvent&) override;
        void itemSelectionChanged (bool isNowSelected) override;

        void toggleOpenness();
        // Names of 36 characters or more show as 12 first characters, "..", 18 last.
        static juce::String shownName (const juce::String& name);

        zib::File file;
        short kind;
        BWLibraryPanel* panel;
        uint8_t depth;
        juce::String name;
        const juce::Drawable* icon;
        bool hasSubFolders = false;
        bool exists = true;
    };

    //==============================================================================
    // "Browse More Packs" under the presets tree: opens the pack store address
    // of the settings, and only an https one.
    class BrowsePackButton : public juce::Button
    {
    public:
        explicit BrowsePackButton (BWLibraryPanel&);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void clicked() override;
        // The address to open, or an empty URL when the settings name no https address.
        static juce::URL storeAddress();

        BWLibraryPanel& panel;
        // Opens a page in the system's browser; tests replace it.
        std::function<void (const juce::URL&)> openLink = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    };

    //==============================================================================
    // One track's strip: drop target for samples, presets, audio files and
    // folders; number (hold to hear), solo, mute, dice, sample lock, clear and
    // the track's sample button.
    class SampleLane
        : public juce::Component
        , public juce::DragAndDropTarget
        , public juce::FileDragAndDropTarget
        , public BWTrack::Listener
        , public BWSample::Listener
    {
    public:
        SampleLane (uint8_t track, BWLibraryPanel*);
        ~SampleLane() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        bool isInterestedInDragSource (const SourceDetails&) override;
        void itemDragEnter (const SourceDetails&) override;
        void itemDragExit (const SourceDetails&) override;
        void itemDropped (const SourceDetails&) override;

        bool isInterestedInFileDrag (const juce::StringArray&) override;
        void fileDragEnter (const juce::StringArray&, int, int) override;
        void fileDragMove (const juce::StringArray&, int, int) override;
        void fileDragExit (const juce::StringArray&) override;
        void filesDropped (const juce::StringArray&, int, int) override;

        void soloChanged (uint8_t track, bool solo) override;
        void muteChanged (uint8_t track, bool mute) override;
        void sampleChanged (BWSample*) override;

        // Moves the lane, its listener registrations and its number to another track.
        void setTrack (uint8_t newTrack);
        void chooseAudioFile();
        void audioFileChosen (const juce::Array<juce::URL>& results);
        void setDragOver (bool on);

        uint8_t track;
        std::unique_ptr<juce::TextButton> trackButton;
        std::unique_ptr<BWDrawableButton> diceButton;
        bool dragOver = false;
        BWLibraryPanel* panel;
        BWManager* manager;
        BWSample* sample;
        std::unique_ptr<BWTextButton> soloButton, muteButton;
        std::unique_ptr<BWDrawableButton> lockButton, clearButton;
        std::unique_ptr<BWSampleButtonLibraryPanel> sampleButton;

    private:
        BWTrack& getTrack() const { return *manager->getTrack (track); }
        // One undo action around an edit of the lane's track.
        void clearAllLanes();
        void previewStateChanged();
        juce::Button::ButtonState lastTrackButtonState = juce::Button::buttonNormal;
    };

    //==============================================================================
    // The strip over the preset list while a pack is shown: its image, name,
    // author and description, and the form that creates a new pack.
    class PackHeader
        : public juce::Component
        , public BWPresetManager::Listener
    {
    public:
        class BackgroundImage : public juce::ImageComponent
        {
        public:
            BackgroundImage();
            void paint (juce::Graphics&) override;
        };

        explicit PackHeader (BWLibraryPanel*);
        ~PackHeader() override;

        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent&) override;

        void browserContentChanged() override;
        void packChanged (int16_t packIndex) override;

        void choosePackImage();
        void packImageChosen (const juce::Array<juce::URL>& results);
        void removeImage();
        void commitPackName();
        void commitAuthor();
        void commitDescription();
        void cancelNameEdit();
        void cancelAuthorEdit();
        void cancelDescriptionEdit();
        void startEditing (juce::TextEditor&);
        // The add-image button shows exactly while there is no image.
        void updateImageButtons();

        // A copy of the pack being edited, or none for a new pack.
        std::optional<BWPresetManager::Pack> getCurrentPack() const;
        static juce::String userName();

        BWLibraryPanel* panel;
        BWPresetManager* presetManager;
        std::unique_ptr<BackgroundImage> background;
        std::unique_ptr<juce::ImageComponent> packImage;
        std::unique_ptr<BWDrawableButton> addImageButton, removeImageButton;
        std::unique_ptr<BWDrawableButton> editNameButton, editAuthorButton, editDescriptionButton;
        std::unique_ptr<juce::TextEditor> nameEditor, authorEditor, descriptionEditor;
        int labelHeight = 0;
        std::pair<juce::String, juce::Image> pendingImage;

    private:
        void commitText (juce::TextEditor&, juce::String BWPresetManager::Pack::*field);
        void cancelText (juce::TextEditor&, juce::String BWPresetManager::Pack::*field, const juce::String& fallback);
    };

    //==============================================================================
    BWLibraryPanel (BWManager& manager, juce::ColourGradient& backgroundGradient, BWTagSelectorPanel& tagSelector);
    ~BWLibraryPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void revealCurrentItem (uint8_t tab);
    void showTab (uint8_t tab);
    void setSavePresetPanelVisible (bool visible);
    void importPack();
    void importPackChosen (const juce::Array<juce::URL>& results);
    void addDirectory();
    void addDirectoryChosen (const juce::Array<juce::URL>& results);
    // The search text: the preset filter (when it changed) and the sample list's filter.
    void searchTextChanged (const juce::String& text);
    void randomizeAll();
    // Rebuilds the preset list without keeping its selection.
    void refreshPresetList();
    void startDiceFlash();

    void browserContentChanged() override;
    void importStarted() override;
    void importEnded() override;
    void smartPresetsUpdated() override;
    void packsUpdated() override;
    void libraryRescanned() override;
    void packChanged (int16_t packIndex) override;
    void browserFolderChanged() override;
    void foldersUpdated() override;
    void selectedTrackChanged (uint8_t trackNumber) override;
    void wasRandomized() override;
    void tracksSwapped (uint8_t a, uint8_t b) override;
    void timerCallback() override;
    // The lanes' sounding lights follow the tracks only while the panel is visible.
    void visibilityChanged() override;
    void playingChanged (bool) override;
    // Runs the lanes' light timer while the panel shows and the transport plays.
    void followTransport();

    // Editor contract.
    juce::Button& getCloseButton() { return *closeButton; }
    BWPresetList* getPresetList() { return presetList.get(); }
    BWSavePresetPanel* getSavePresetPanel() { return savePresetPanel.get(); }
    uint8_t getShownTab() const noexcept { return shownSide == 1 ? 1 : 0; }
    bool isSavePresetPanelVisible() const noexcept { return savePresetPanel->isVisible(); }
    // Called by the "Download Factory Soundset" row; the factory panel sets it.
    std::function<void()> onDownloadFactory;

    bool isPresetsSideShowing() const noexcept { return shownSide != 1; }

    // The rows by kind; null when absent.
    BrowserPresetItem* findPresetRow (short kind) const;
    BrowserSampleItem* findSampleRow (short kind) const;

    BWManager& manager;
    BWPresetManager& presetManager;
    BWSampleManager& sampleManager;
    BWTagSelectorPanel* tagSelector;
    BrowserHeader presetsTab { 0 };
    BrowserHeader samplesTab { 1 };
    BrowserPresetItem presetsRoot;
    BrowserSampleItem samplesRoot;
    BrowsePackButton browsePackButton;
    BWTrackButtonLAF trackButtonLookAndFeel;
    std::unique_ptr<BWDrawableButton> closeButton;
    std::unique_ptr<juce::TreeView> presetsTree;
    std::unique_ptr<juce::TreeView> samplesTree;
    std::unique_ptr<BWPresetList> presetList;
    std::unique_ptr<PackHeader> packHeader;
    std::unique_ptr<BWSampleList> sampleList;
    std::unique_ptr<BWSavePresetPanel> savePresetPanel;
    std::unique_ptr<BWDrawableButton> randomizeAllButton;
    std::array<std::unique_ptr<SampleLane>, 8> lanes;
    std::unique_ptr<BWProgressBar> progressBar;
    std::unique_ptr<BWSearchBox> searchBox;
    std::unique_ptr<BWFilterBox> filterBox;
    std::unique_ptr<BWGenreFilterTags> genreFilterTags;
    juce::ColourGradient& backgroundGradient;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::File lastImageFolder;
    juce::File lastPackFolder;
    juce::File lastAudioFolder;
    juce::File::NaturalFileComparator fileComparator { false };
    BrowserPresetItem* packsItem = nullptr;
    BWMultiCallAfterDelay diceFlashOn;
    BWMultiCallAfterDelay diceFlashOff;
    float cornerSizePercent = 0.3f;
    juce::Rectangle<int> contentArea;

    // Launches the overlay's chooser with the flags; tests replace it, since
    // there is no native dialog here, and call the result methods themselves.
    std::function<void (const juce::String& title, const juce::File& start, int flags)> launchChooser;

private:
    void launch (const juce::String& title, const juce::File& start, const juce::String& patterns,
                 juce::Component* parent, int flags, std::function<void (const juce::Array<juce::URL>&)>);
    // The presets tree's row of the preset browser folder, or null.
    juce::TreeViewItem* presetFolderRow() const;

    // The side that shows: 0 presets, 1 samples, -1 before the first switch.
    int8_t shownSide = -1;

    friend class SampleLane;
    friend class PackHeader;
    JUCE_DECLARE_WEAK_REFERENCEABLE (BWLibraryPanel)
    JUCE_DECLARE_NON_COPYABLE (BWLibraryPanel)
};
