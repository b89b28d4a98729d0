#pragma once

#include <JuceHeader.h>

#include "library/BWPresetManager.h"
#include "ui/kit/zib_ViewportDragScroller.h"
#include "ui/library/BWPresetRow.h"
#include "ui/library/BWSearchBox.h"

#include <functional>
#include <memory>

class BWManager;
class BWTagSelectorPanel;
class BWUserNotifier;

// The library's list of presets: one row per preset of the browser's folder
// that passes the search text and the genre filter, in the preset manager's
// order. At most one row is open; opening and closing animate its height.
// Message thread only.
class BWPresetList
    : public juce::TreeView
    , public BWPresetManager::Listener
{
public:
    class PresetItem;

    class RootItem : public juce::TreeViewItem
    {
    public:
        bool mightContainSubItems() override { return true; }
        bool canBeSelected() const override { return true; }
        int getItemWidth() const override { return -1; }
        int getItemHeight() const override { return 20; }
        // Closes every open row but keep.
        void closeOtherItems (PresetItem* keep);
    };

    class PresetItem
        : public juce::TreeViewItem
        , public juce::Timer
    {
    public:
        using PresetComponent = BWPresetRow;

        PresetItem (BWPresetList& list, const juce::String& id, bool inFavoritesFolder, bool inSmartFolder);
        ~PresetItem() override;

        bool mightContainSubItems() override { return true; }
        juce::String getUniqueName() const override { return id; }
        void itemOpennessChanged (bool isNowOpen) override;
        int getItemWidth() const override;
        int getItemHeight() const override;
        bool canBeSelected() const override { return true; }
        std::unique_ptr<juce::Component> createItemComponent() override;
        void timerCallback() override;

        // Takes a new id after a rename.
        void setId (const juce::String& newId);
        // Opens at full height at once (a rebuild that keeps an open row).
        void openWithoutAnimation();
        // Kept through a rebuild of the list: as a new item for the folder would be.
        void prepareForReuse (bool inFavoritesFolder, bool inSmartFolder);

        BWPresetList& list;
        BWPresetManager& presetManager;
        BWUserNotifier& popupController;
        juce::String id;
        juce::String displayName;
        bool isFactory = false;
        bool isCurrent = false;
        bool isPreviewing = false;
        bool isFavourite = false;
        bool isSmart = false;
        // Whether the last preload of this row read its preset.
        bool preloaded = false;
        std::function<void (bool)> onOpennessChanged;
        static constexpr int closedHeightPercent = 7;
        static constexpr int openHeightPercent = 52;
        static constexpr int heightStepPercent = 5;
        int currentHeightPercent = closedHeightPercent;
        int targetHeightPercent = closedHeightPercent;
    };

    BWPresetList (BWManager& manager, BWTagSelectorPanel* tagSelector);
    ~BWPresetList() override;

    void refresh (bool keepSelection);
    void selectPresetByName (const juce::String& id);
    // After a rename: rows by the natural order of their ids, the renamed one kept in view.
    void sortAfterRename (PresetItem& renamed);
    // Makes the tree place its rows again (heights changed).
    void relayoutRows();

    void browserContentChanged() override;
    void favoritePresetsUpdated() override;
    void smartPresetsUpdated() override;
    void presetFilterChanged() override;

    // Rows in list order, and lookups by id (null when absent or off screen).
    int getNumPresetItems() const;
    PresetItem* getPresetItem (int index) const;
    PresetItem* findItem (const juce::String& id) const;
    BWPresetRow* findRow (const juce::String& id) const;
    BWPresetRow* findRow (const PresetItem&) const;
    // Selects one row alone, with the tree's notifications.
    void selectAlone (PresetItem&);

    std::function<void()> onPresetLoaded;
    int rowHeightBase = 0;
    BWManager& manager;
    BWPresetManager& presetManager;
    BWUserNotifier& popupController;
    BWPlainButtonLAF buttonLookAndFeel;
    BWPresetTagComboLAF tagLookAndFeel;
    BWTagSelectorPanel* tagSelector;
    std::unique_ptr<zib::ViewportDragScroller> dragScroller;
    bool isDragging = false;
    juce::XmlElement layoutElement { "X" };

private:
    void postRefresh();

    JUCE_DECLARE_NON_COPYABLE (BWPresetList)
};
