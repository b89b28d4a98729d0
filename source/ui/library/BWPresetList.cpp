/*
 * Shows the manager's filtered presets as the flat children of a hidden tree root and rebuilds
 * that root when the folder, filter, favourites or smart presets change. A rebuild moves the items
 * whose ids are still listed into a new root and deletes the rest. Opening an item preloads its
 * preset, closes the others and starts a timer that steps its height, with the list laid out again
 * at each step. The tree does not own its root, so the list must delete it itself. Items refer
 * back to the list and must not outlive it.
 */
#include "ui/library/BWPresetList.h"

#include "foundation/BWUserNotifier.h"
#include "manager/BWManager.h"
#include "ui/kit/BWTagSelectorPanel.h"
#include "ui/kit/BWUiColours.h"

#include <algorithm>
#include <map>
#include <vector>

//==============================================================================
void BWPresetList::RootItem::closeOtherItems (PresetItem* keep)
{
    for (int i = 0; i < getNumSubItems(); ++i)
    {
        auto* item = getSubItem (i);
        if (item != keep && item->isOpen())
            item->setOpen (false); // runs its itemOpennessChanged (false)
    }
}

//==============================================================================
BWPresetList::PresetItem::PresetItem (BWPresetList& l, const juce::String& presetId, bool inFavorites, bool inSmart)
    : list (l), presetManager (l.presetManager), popupController (l.popupController), id (presetId),
      displayName (BWPresetManager::getPresetNameFromId (presetId)), isFactory (presetId.startsWithChar ('F')),
      isCurrent (presetId == l.presetManager.getCurrentPresetId()),
      isPreviewing (presetId == l.presetManager.getPreviewedPresetId()),
      isFavourite (inFavorites || l.presetManager.isFavorite (presetId)),
      isSmart (inSmart || l.presetManager.isSmart (presetId))
{
}

BWPresetList::PresetItem::~PresetItem()
{
    // The timer callback uses the list and this item, so it must not fire during destruction.
    stopTimer();
    onOpennessChanged = nullptr;
}

// Only what derives from the id is updated; the current, previewing, favourite and smart flags
// keep their values.
void BWPresetList::PresetItem::setId (const juce::String& newId)
{
    id = newId;
    displayName = BWPresetManager::getPresetNameFromId (newId);
    isFactory = newId.startsWithChar ('F');
}

int BWPresetList::PresetItem::getItemWidth() const { return list.getWidth(); }

int BWPresetList::PresetItem::getItemHeight() const
{
    // Heights are percentages of the list's rowHeightBase: with a base of 1000 a closed row is 70
    // high and an open one 520.
    return (int) ((float) currentHeightPercent * 0.01f * (float) list.rowHeightBase);
}

std::unique_ptr<juce::Component> BWPresetList::PresetItem::createItemComponent()
{
    return std::make_unique<BWPresetRow> (*this);
}

void BWPresetList::PresetItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
    {
        // Preloaded before the row starts to grow, and the outcome is kept for the row to read.
        preloaded = presetManager.preloadPreset (id);
        if (auto* root = dynamic_cast<RootItem*> (getParentItem()))
            root->closeOtherItems (this);
    }
    else if (onOpennessChanged)
    {
        // This method reports only closing; opening does not go through the callback.
        onOpennessChanged (false);
    }

    // From 7 to 52 in steps of 5 takes nine ticks of 20 ms, about 180 ms. When the height already
    // matches, no timer starts, which is what prepareForReuse and openWithoutAnimation rely on.
    targetHeightPercent = isNowOpen ? openHeightPercent : closedHeightPercent;
    if (targetHeightPercent != currentHeightPercent)
        startTimer (20);
}

void BWPresetList::PresetItem::prepareForReuse (bool inFavorites, bool inSmart)
{
    // As a new item starts: closed at once, not selected, its flags read now.
    stopTimer();
    // Both heights are set before setOpen, whose itemOpennessChanged then finds nothing to
    // animate.
    currentHeightPercent = targetHeightPercent = closedHeightPercent;
    if (isOpen())
        setOpen (false);
    setSelected (false, false, juce::dontSendNotification);
    preloaded = false;
    isCurrent = id == presetManager.getCurrentPresetId();
    isPreviewing = id == presetManager.getPreviewedPresetId();
    isFavourite = inFavorites || presetManager.isFavorite (id);
    isSmart = inSmart || presetManager.isSmart (id);
}

void BWPresetList::PresetItem::openWithoutAnimation()
{
    // As in prepareForReuse, the heights come first so that setOpen starts no animation. It still
    // runs itemOpennessChanged, so the preset is preloaded and other open rows close.
    currentHeightPercent = targetHeightPercent = openHeightPercent;
    setOpen (true);
    stopTimer();
}

void BWPresetList::PresetItem::timerCallback()
{
    // The clamps make the last step land exactly on the target, without which the equality test
    // below might never stop the timer.
    if (currentHeightPercent < targetHeightPercent)
        currentHeightPercent = juce::jmin (targetHeightPercent, currentHeightPercent + heightStepPercent);
    else if (currentHeightPercent > targetHeightPercent)
        currentHeightPercent = juce::jmax (targetHeightPercent, currentHeightPercent - heightStepPercent);
    list.relayoutRows();
    if (currentHeightPercent == targetHeightPercent)
        stopTimer();
}

//==============================================================================
BWPresetList::BWPresetList (BWManager& m, BWTagSelectorPanel* selector)
    : manager (m), presetManager (*m.getPresetManager()), popupController (m.userNotifier()), tagSelector (selector)
{
    setOpaque (true);
    setRootItemVisible (false);
    setOpenCloseButtonsVisible (false);
    setMultiSelectEnabled (true);
    setColour (juce::TreeView::backgroundColourId, uiColour::background);
    auto& view = *getViewport();
    view.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, uiColour::listScrollThumb);
    view.setScrollBarsShown (true, false);
    dragScroller = std::make_unique<zib::ViewportDragScroller> (view);

    buttonLookAndFeel.backgroundOnColour = uiColour::presetRow;
    buttonLookAndFeel.backgroundOffColour = uiColour::presetRow;
    buttonLookAndFeel.fontHeightPercent = 42;
    buttonLookAndFeel.cornerSizePercent = 15;
    presetManager.addListener (this);
}

BWPresetList::~BWPresetList()
{
    // No manager callback may reach the list while it is being taken apart.
    presetManager.removeListener (this);
    // The tree does not delete its root, and the items hold references to this list, so they go
    // while it is still whole.
    deleteRootItem();
    dragScroller.reset();
    onPresetLoaded = nullptr;
}

int BWPresetList::getNumPresetItems() const
{
    auto* root = getRootItem();
    return root != nullptr ? root->getNumSubItems() : 0;
}

BWPresetList::PresetItem* BWPresetList::getPresetItem (int index) const
{
    auto* root = getRootItem();
    return root != nullptr ? dynamic_cast<PresetItem*> (root->getSubItem (index)) : nullptr;
}

BWPresetList::PresetItem* BWPresetList::findItem (const juce::String& id) const
{
    for (int i = 0; i < getNumPresetItems(); ++i)
        if (auto* item = getPresetItem (i); item != nullptr && item->id == id)
            return item;
    return nullptr;
}

BWPresetRow* BWPresetList::findRow (const juce::String& id) const
{
    auto* item = findItem (id);
    return item != nullptr ? findRow (*item) : nullptr;
}

BWPresetRow* BWPresetList::findRow (const PresetItem& item) const
{
    // The tree returns the component made by createItemComponent, inside which the row may be
    // wrapped, so the row is looked for among its children. Items the tree holds no component for
    // give null.
    if (auto* holder = getItemComponent (&item))
        for (auto* child : holder->getChildren())
            if (auto* row = dynamic_cast<BWPresetRow*> (child))
                return row;
    return nullptr;
}

void BWPresetList::selectAlone (PresetItem& item) { item.setSelected (true, true, juce::sendNotification); }

void BWPresetList::refresh (bool keepSelection)
{
    juce::String keptId;
    bool keptOpen = false;
    // Only the first selected preset survives a rebuild, along with whether it was open.
    if (keepSelection)
        if (auto* first = dynamic_cast<PresetItem*> (getSelectedItem (0)))
        {
            keptId = first->id;
            keptOpen = first->isOpen();
        }

    const int viewY = getViewport()->getViewPositionY();
    const auto folder = presetManager.browserFolder;
    const bool inFavorites = folder == BWPresetManager::FolderId_Favorites;
    const bool inSmart = folder == BWPresetManager::FolderId_Smart;

    // The items of presets listed before move into the new list with their rows:
    // building a row costs far more than moving one, and while the list shows,
    // every child a row adds or lays out asks the window system whether it shows.
    std::unique_ptr<juce::TreeViewItem> oldRoot (getRootItem());
    std::map<juce::String, std::unique_ptr<PresetItem>> previous;
    std::vector<std::unique_ptr<juce::TreeViewItem>> leftOver;
    if (oldRoot != nullptr)
        for (int i = oldRoot->getNumSubItems(); --i >= 0;)
        {
            auto* item = oldRoot->getSubItem (i);
            // The false removes without deleting, so the item must be given an owner straight
            // away: the map, or leftOver for a duplicate id.
            oldRoot->removeSubItem (i, false);
            auto* presetItem = dynamic_cast<PresetItem*> (item);
            if (presetItem != nullptr && previous.count (presetItem->id) == 0)
                previous.emplace (presetItem->id, presetItem);
            else
                leftOver.emplace_back (item);
        }

    auto root = std::make_unique<RootItem>();
    std::vector<PresetItem*> moved;
    for (const auto& id : presetManager.getFilteredPresets())
    {
        PresetItem* item = nullptr;
        if (auto it = previous.find (id); it != previous.end())
        {
            // Taken out of the map, so an id listed a second time gets an item of its own.
            item = it->second.release();
            previous.erase (it);
            item->prepareForReuse (inFavorites, inSmart);
            moved.push_back (item);
        }
        else
        {
            item = new PresetItem (*this, id, inFavorites, inSmart);
        }
        root->addSubItem (item);
        if (keptId.isNotEmpty() && id == keptId)
        {
            item->setSelected (true, false);
            // Done after addSubItem, because opening looks up the parent to close the other rows.
            if (keptOpen)
                item->openWithoutAnimation();
        }
    }

    // Rows of presets no longer listed go with their items, while the tree still
    // knows them; the new list is laid out at once.
    previous.clear();
    leftOver.clear();
    setRootItem (root.release());
    // Deleted only once the tree has switched to the new root, since it points at the old one
    // until then.
    oldRoot.reset();
    // Reused rows still show their earlier state; the flags were read afresh in prepareForReuse.
    for (auto* item : moved)
        if (auto* row = findRow (*item))
            row->showItemState();

    relayoutRows();
    // Replacing the root can move the view, so the old scroll position is put back after the
    // layout.
    getViewport()->setViewPosition (0, viewY);
}

// Used for its side effect: restoring a state makes the tree recalculate its layout. The element's
// tag X is neither of the tags the tree uses for open and closed items, so no item changes, and
// the false leaves the selection alone.
void BWPresetList::relayoutRows() { restoreOpennessState (layoutElement, false); }

// An empty or unlisted id leaves the selection and the scroll position as they are.
void BWPresetList::selectPresetByName (const juce::String& id)
{
    if (id.isEmpty())
        return;
    if (auto* item = findItem (id))
    {
        selectAlone (*item);
        scrollToKeepItemVisible (item);
    }
}

void BWPresetList::sortAfterRename (PresetItem& renamed)
{
    struct ByNaturalId
    {
        static int compareElements (juce::TreeViewItem* a, juce::TreeViewItem* b)
        {
            auto* pa = dynamic_cast<PresetItem*> (a);
            auto* pb = dynamic_cast<PresetItem*> (b);
            if (pa == nullptr || pb == nullptr)
                return 0;
            // Natural order ignoring case, so "Pad 2" comes before "Pad 10".
            return pa->id.compareNatural (pb->id, false);
        }
    } comparator;
    if (auto* root = getRootItem())
        root->sortSubItems (comparator);
    // Laid out first, so that the scroll uses the renamed row's new position.
    relayoutRows();
    scrollToKeepItemVisible (&renamed);
}

//==============================================================================
void BWPresetList::browserContentChanged()
{
    // Other contents mean that the old selection no longer applies; the current preset is selected
    // instead if it is listed.
    refresh (false);
    selectPresetByName (presetManager.getCurrentPresetId());
}

void BWPresetList::postRefresh()
{
    // A row's own button raised this: the rows are rebuilt after its click.
    juce::Component::SafePointer<BWPresetList> safeThis (this);
    juce::MessageManager::callAsync ([safeThis] {
        if (safeThis != nullptr)
            safeThis->refresh (true);
    });
}

void BWPresetList::favoritePresetsUpdated()
{
    // In other folders a changed favourite does not alter which presets are listed, so no rebuild
    // is needed.
    if (presetManager.browserFolder == BWPresetManager::FolderId_Favorites)
        postRefresh();
}

void BWPresetList::smartPresetsUpdated()
{
    if (presetManager.browserFolder == BWPresetManager::FolderId_Smart)
        postRefresh();
}

void BWPresetList::presetFilterChanged()
{
    // A hidden list skips the work of rebuilding on each filter change.
    if (isVisible())
        refresh (true);
}
