/*
 * Shows the sample manager's current browser folder as rows of a tree view whose root is hidden.
 * listFiles gathers and filters the paths, refresh turns each into a SampleItem under a new root,
 * and the tree asks an item for its SampleComponent when it needs one. Row components can
 * therefore come and go, so lasting state sits in the item or the list. A folder change rebuilds
 * the rows at once, while changes to the sample sets post the rebuild to the message loop.
 * pressCount and gestureTaken are shared by all rows to tell a drag by one pointer from scrolling
 * with two.
 */
#include "ui/library/BWSampleList.h"

#include "foundation/BWUserNotifier.h"
#include "manager/BWManager.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

#include <algorithm>

namespace
{
// With pressedIsOn the second drawing marks the toggled-on state, used for the favourite button;
// otherwise it shows while the button is pressed.
std::unique_ptr<BWDrawableButton> makeRowButton (const char* normal, const char* pressed, bool pressedIsOn)
{
    auto& res = BWResources::getInstance();
    auto b = std::make_unique<BWDrawableButton> (uiColour::transparent);
    if (pressedIsOn)
        b->setImages (res.getDrawable (normal), nullptr, nullptr, nullptr, res.getDrawable (pressed));
    else
        b->setImages (res.getDrawable (normal), nullptr, res.getDrawable (pressed));
    return b;
}
} // namespace

//==============================================================================
BWSampleList::SampleItem::SampleItem (BWSampleList& l, const zib::File& f, bool selectNow, bool inFavoritesView,
                                      bool exists)
    : list (l), sampleManager (l.sampleManager), file (f),
      isFavorite (inFavoritesView || l.sampleManager.isFavorite (f)), fileExists (exists)
{
    // The item is not in a tree yet, so restoring a selection here deselects no other row and
    // sends no selection callback.
    if (selectNow)
        setSelected (true, false, juce::dontSendNotification);
}

int BWSampleList::SampleItem::getItemWidth() const { return list.getWidth(); }

// A row is 7% of the list's height, rounded down: a list 600 pixels high has rows of 42.
int BWSampleList::SampleItem::getItemHeight() const { return (int) ((float) list.getHeight() * 7.0f / 100.0f); }

// The component keeps a reference to this item, so the item has to outlive it.
std::unique_ptr<juce::Component> BWSampleList::SampleItem::createItemComponent()
{
    return std::make_unique<SampleComponent> (*this);
}

//==============================================================================
BWSampleList::SampleItem::SampleComponent::SampleComponent (SampleItem& i)
    : juce::Button ({}), item (i), sampleManager (i.sampleManager), name (i.file.file.getFileNameWithoutExtension())
{
    juce::Component::SafePointer<SampleComponent> safeThis (this);
    auto& player = item.list.manager.getSamplePlayer();
    // A row whose file is missing gets no play, favourite or locate button, so those three
    // pointers stay null and resized() must allow for that.
    if (item.fileExists)
    {
        playButton = makeRowButton ("playinactive", "playactive", false);
        playButton->imageMarginPercent = 25.0f;
        playButton->onMouseDown = [safeThis] (const juce::MouseEvent&) {
            if (safeThis != nullptr)
                safeThis->startPreview();
        };
        playButton->onMouseUp = [&player] (const juce::MouseEvent&) { player.stop(); };
        addAndMakeVisible (*playButton);

        loveButton = makeRowButton ("loveinactive", "loveactive", true);
        loveButton->setClickingTogglesState (true);
        // Set silently, since a notification would run onClick and write the favourite back while
        // the row is being built.
        loveButton->setToggleState (item.isFavorite, juce::dontSendNotification);
        loveButton->onClick = [safeThis] {
            if (safeThis != nullptr)
                safeThis->toggleFavorite();
        };
        addAndMakeVisible (*loveButton);

        locateButton = makeRowButton ("locateinactive", "locateactive", false);
        locateButton->onClick = [safeThis] {
            if (safeThis != nullptr)
                safeThis->locateSample();
        };
        addAndMakeVisible (*locateButton);
    }

    // This stands outside the fileExists test, so an entry whose file has gone can still be
    // erased. The handler captures view, which ties the erase to the folder the row was built for,
    // even if the browser folder changes later.
    const auto view = sampleManager.getBrowserFolderId();
    if (view == BWSampleManager::userSamplesFolder || view == BWSampleManager::exportedLoops)
    {
        eraseButton = makeRowButton ("eraseinactive", "eraseactive", false);
        // A release over the button erases; sliding off it first does not.
        eraseButton->setTriggeredOnMouseDown (false);
        eraseButton->onClick = [safeThis, view] {
            if (safeThis != nullptr)
                safeThis->eraseSample (view);
        };
        addAndMakeVisible (*eraseButton);
    }
    setTooltip (item.file.file.getFullPathName());
}

juce::String BWSampleList::SampleItem::SampleComponent::rowName (const juce::String& n)
{
    return n.length() >= 38 ? n.substring (0, 36) + ".." : n;
}

// Works like rowName with a longer limit: 51 characters stay whole, and 52 or more become the
// first 50 and "..".
juce::String BWSampleList::SampleItem::SampleComponent::dragName (const juce::String& n)
{
    return n.length() >= 52 ? n.substring (0, 50) + ".." : n;
}

// The text starts 1.2 row heights in, the width of the play button, and leaves two row heights
// free at the right. For a width of 400 and a height of 40 that is x = 48 and a width of 272.
// Missing files keep the same indent although they have no play button, so names line up.
juce::Rectangle<int> BWSampleList::SampleItem::SampleComponent::textArea (int w, int h) const
{
    const int x = (int) ((float) h * 120.0f / 100.0f);
    return { x, 0, juce::jmax (0, juce::jmax (0, w - x) - 2 * h), h };
}

// Ignores hover and pressed state: only the selection changes the background, and only a missing
// file changes the text colour. The width comes from the list, not the row.
void BWSampleList::SampleItem::SampleComponent::paintButton (juce::Graphics& g, bool, bool)
{
    const int h = getHeight();
    if (item.isSelected())
        g.fillAll (uiColour::selectedRow);
    g.setColour ((item.fileExists ? uiColour::text : uiColour::missingSampleText));
    g.setFont (BWFonts::getBoldFont ((float) h * 27.0f / 100.0f, 0.1f));
    g.drawFittedText (rowName (name), textArea (item.list.getWidth(), h), juce::Justification::centredLeft, 1);
}

void BWSampleList::SampleItem::SampleComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The scroll bar takes 2.5% of the row width but at least 4 pixels, so a row of 400 gives 10.
    // Each row runs this on the one viewport they share, and the comparison leaves it alone once
    // the thickness is right.
    const int thickness = juce::jmax (4, (int) ((float) w * 2.5f / 100.0f));
    if (item.list.getViewport()->getScrollBarThickness() != thickness)
        item.list.getViewport()->setScrollBarThickness (thickness);

    int c = juce::jmax (0, w - thickness);
    if (item.fileExists)
    {
        const int d = juce::jmin (c, (int) ((float) h * 120.0f / 100.0f));
        playButton->setBounds (0, 0, d, h);
        c -= d;
    }
    // Centres the small buttons vertically: at a height of 40, y is 10 and the side is 20.
    const int y = (int) ((float) h * 25.275f / 100.0f);
    const int b = juce::jmax (0, h - 2 * y);
    int right = c;
    // Placed from right to left in this order. A null button is skipped without leaving a gap, and
    // the side shrinks to the space left, so a very narrow row gives empty bounds and not negative
    // ones.
    for (auto* button : { loveButton.get(), locateButton.get(), eraseButton.get() })
    {
        if (button == nullptr)
            continue;
        const int side = juce::jmin (right, b);
        button->setBounds (right - side, y, side, b);
        right -= side;
    }
}

// Selects this row and deselects the others. The play, favourite, locate and erase actions all
// start here, so the row acted on is the one shown as selected.
void BWSampleList::SampleItem::SampleComponent::selectRow() { item.setSelected (true, true); }

void BWSampleList::SampleItem::SampleComponent::startPreview()
{
    selectRow();
    item.list.manager.getSamplePlayer().play (item.file, {});
}

void BWSampleList::SampleItem::SampleComponent::toggleFavorite()
{
    selectRow();
    // The click has already flipped the button. The value is stored in the item so that a
    // component created later for the same row starts with the right state.
    item.isFavorite = loveButton->getToggleState();
    // In the favourites view this can lead to favoriteSamplesUpdated(), which only posts its
    // refresh. The row therefore survives until its own click handler has returned.
    sampleManager.setFavorite (item.file, item.isFavorite);
}

void BWSampleList::SampleItem::SampleComponent::locateSample()
{
    selectRow();
    item.file.file.revealToUser();
}

void BWSampleList::SampleItem::SampleComponent::eraseSample (BWSampleManager::FolderId view)
{
    selectRow();
    // Removing a user sample happens at once, without a question.
    if (view == BWSampleManager::userSamplesFolder)
    {
        sampleManager.removeFromUserSamples (item.file);
        return;
    }
    if (view != BWSampleManager::exportedLoops)
        return;
    // The answer may come after this row was rebuilt: it keeps the file and the
    // manager it needs, not the row.
    const auto file = item.file;
    juce::WeakReference<BWSampleManager> manager (&sampleManager);
    item.list.manager.userNotifier().addPopupMessage (BWPopupType::deleteExportedLoop, file.file.getFileName(),
                                                      [manager, file] (int answer) {
                                                          // Any answer other than yes leaves the file alone,
                                                          // as does a manager that was destroyed while the
                                                          // popup was open.
                                                          if (answer == BWUserNotifier::resultYes && manager != nullptr)
                                                              manager->removeExportedSample (file);
                                                      });
}

// Counts presses across the whole list, because two fingers can land on different rows. The first
// press selects and sets pressCount to 1; a second makes it 2, hands the gesture to the scroller
// and sets gestureTaken, after which mouseDrag no longer starts a drag.
void BWSampleList::SampleItem::SampleComponent::mouseDown (const juce::MouseEvent& e)
{
    auto& list = item.list;
    if (! item.fileExists || list.gestureTaken)
        return;
    if (e.source.getIndex() == 0)
        selectRow();
    ++list.pressCount;
    if (list.pressCount > 1)
    {
        list.dragScroller->beginGesture (e);
        list.gestureTaken = true;
    }
}

// Starts at most one drag per press. It needs the first pointer, a single press and a gesture
// nobody has claimed, and it sets gestureTaken at the end so that later move events do not start
// another.
void BWSampleList::SampleItem::SampleComponent::mouseDrag (const juce::MouseEvent& e)
{
    auto& list = item.list;
    if (! item.fileExists || e.source.getIndex() != 0 || list.pressCount != 1 || list.gestureTaken)
        return;
    // An image needs at least one pixel each way, hence the lower limits.
    const int w = juce::jmax (1, list.getWidth()), h = juce::jmax (1, getHeight());
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        // The inner block ends the Graphics object before the image is handed to the drag.
        juce::Graphics g (image);
        g.setColour (uiColour::dropTarget.withAlpha ((juce::uint8) 0x33));
        g.fillAll();
        g.setColour (uiColour::text.withAlpha ((juce::uint8) 0x80));
        g.setFont (BWFonts::getBoldFont ((float) h * 27.0f / 100.0f, 0.1f));
        g.drawFittedText (dragName (name), textArea (w, h), juce::Justification::centredLeft, 1);
    }
    auto& owner = list;
    if (owner.startDrag)
        owner.startDrag ("sf" + item.file.file.getFullPathName(), *this, image, -e.getPosition());
    owner.gestureTaken = true;
}

void BWSampleList::SampleItem::SampleComponent::mouseUp (const juce::MouseEvent& e)
{
    // Only the first pointer ends the gesture. Lifting a second finger keeps gestureTaken set, so
    // the remaining finger cannot turn a scroll into a drag.
    if (e.source.getIndex() != 0)
        return;
    item.list.gestureTaken = false;
    item.list.pressCount = 0;
}

void BWSampleList::SampleItem::SampleComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    auto& list = item.list;
    const auto track = list.manager.getSelectedTrack();
    // The selected track counts from 1 and has to be within 1..8 before the cast; selected track 3
    // is passed on as 2. With no valid track or no file the double click does nothing.
    if (! item.fileExists || track < 1 || track > 8)
        return;
    // Setting the sample may cause the list to be destroyed, so only this pointer is used
    // afterwards, not the row or its item.
    juce::Component::SafePointer<BWSampleList> safeList (&list);
    sampleManager.setTrackSample (item.file, (uint8_t) (track - 1), false, true);
    if (safeList != nullptr && safeList->onSampleLoaded)
        safeList->onSampleLoaded();
}

//==============================================================================
BWSampleList::BWSampleList (BWManager& m) : manager (m), sampleManager (*m.getSampleManager())
{
    setOpaque (true);
    setRootItemVisible (false);
    setOpenCloseButtonsVisible (false);
    setColour (juce::TreeView::backgroundColourId, uiColour::background);
    getViewport()->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, uiColour::listScrollThumb);
    getViewport()->setScrollBarsShown (true, false, false, false);
    dragScroller = std::make_unique<zib::ViewportDragScroller> (*getViewport());
    // The default looks up the drag container at the moment of the drag, so the list can be built
    // before it is placed in a window. Without a container above it no drag starts.
    startDrag = [] (const juce::var& description, juce::Component& source, const juce::Image& image,
                    juce::Point<int> offset) {
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (&source))
            container->startDragging (description, &source, juce::ScaledImage (image), false, &offset);
    };
    sampleManager.addListener (this);
}

BWSampleList::~BWSampleList()
{
    sampleManager.removeListener (this);
    // TreeView does not own its root, so it has to let go of it before root.reset() deletes the
    // items. The scroller refers to the tree's viewport and is dropped while that still exists.
    setRootItem (nullptr);
    root.reset();
    dragScroller.reset();
}

// Gives an empty list for a folder that does not exist. The recursive walk keeps files whose
// extension belongs to a registered audio format, and both branches end in natural path order.
juce::Array<juce::File> BWSampleList::audioFilesIn (const juce::File& folder, bool recursive) const
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;
    if (! recursive)
        files = sampleManager.listAudioFiles (folder);
    else
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            const auto& f = entry.getFile();
            if (f.getFileExtension().isNotEmpty()
                && manager.audioFormats().findFormatForFileExtension (f.getFileExtension()) != nullptr)
                files.addIfNotAlreadyThere (f);
        }
    std::sort (files.begin(), files.end(), BWSampleManager::NaturalPathOrder());
    return files;
}

// Each source is sorted or ordered on its own and then appended, so the all-samples view runs
// factory, user, imported, exported and is not one sorted list.
juce::Array<juce::File> BWSampleList::listFiles() const
{
    juce::Array<juce::File> files;
    const auto isAudio = [this] (const juce::File& f) {
        return f.getFileExtension().isNotEmpty()
            && manager.audioFormats().findFormatForFileExtension (f.getFileExtension()) != nullptr;
    };
    // Tests the extension but not whether the file exists. Missing user samples and favourites
    // thus stay in the list, and refresh marks them as missing.
    const auto addSet = [&] (const BWSampleManager::FileSet& set) {
        for (const auto& f : set)
            if (isAudio (f.file))
                files.add (f.file);
    };

    switch (sampleManager.getBrowserFolderId())
    {
        case BWSampleManager::allSamples:
            files.addArray (audioFilesIn (sampleManager.getFactorySamplesFolder(), true));
            addSet (sampleManager.getUserSamples());
            files.addArray (audioFilesIn (sampleManager.getImportedSamplesFolder(), true));
            files.addArray (audioFilesIn (sampleManager.getExportedLoopsFolder(), true));
            break;
        case BWSampleManager::factorySamples:
            files.addArray (audioFilesIn (sampleManager.getFactorySamplesFolder(), true));
            break;
        case BWSampleManager::userSamplesFolder: addSet (sampleManager.getUserSamples()); break;
        case BWSampleManager::favorites: addSet (sampleManager.getFavoriteSamples()); break;
        case BWSampleManager::importedSamples:
        case BWSampleManager::exportedLoops:
            files.addArray (audioFilesIn (sampleManager.getBrowserFolder().file, true));
            break;
        case BWSampleManager::addedFolder:
            files.addArray (audioFilesIn (sampleManager.getBrowserFolder().file, false));
            break;
    }
    // The extension is left out of the match and case is ignored: "kick" keeps "Kick 01.wav", but
    // "wav" does not.
    if (filterText.isNotEmpty())
        files.removeIf (
            [this] (const juce::File& f) { return ! f.getFileNameWithoutExtension().containsIgnoreCase (filterText); });
    return files;
}

// Builds the new rows completely before swapping them in. The selected path and scroll position
// are read first, because the old items disappear with the swap.
void BWSampleList::refresh (bool keepSelection)
{
    juce::String keptPath;
    if (keepSelection)
        if (auto* selected = dynamic_cast<SampleItem*> (getSelectedItem (0)))
            keptPath = selected->file.file.getFullPathName();
    const int viewY = getViewport()->getViewPositionY();

    rowsView = sampleManager.getBrowserFolderId();
    auto newRoot = std::make_unique<RootItem>();
    // addSubItem takes ownership of the raw pointer. If the kept path is no longer listed, nothing
    // is selected.
    for (const auto& f : listFiles())
        newRoot->addSubItem (new SampleItem (*this, zib::File (f),
                                             keptPath.isNotEmpty() && f.getFullPathName() == keptPath,
                                             rowsView == BWSampleManager::favorites, zib::isRegularFile (f)));
    // The view must move to the new root before the assignment below deletes the old one, or it
    // would hold a dangling pointer.
    setRootItem (newRoot.get());
    root = std::move (newRoot);
    getViewport()->setViewPosition (0, viewY);
}

// Defers the rebuild because the update may come from inside a row's own button handler, and
// refresh deletes that row. The weak reference covers a list destroyed before the message arrives.
void BWSampleList::postRefresh()
{
    juce::WeakReference<BWSampleList> weakThis (this);
    juce::MessageManager::callAsync ([weakThis] {
        if (weakThis != nullptr)
            weakThis->refresh (true);
    });
}

// Drops the selection, as it belonged to the previous folder.
void BWSampleList::browserFolderChanged() { refresh (false); }

// The all-samples view includes the user samples, so both views need new rows; other views ignore
// the change.
void BWSampleList::userSamplesUpdated()
{
    const auto m = sampleManager.getBrowserFolderId();
    if (m == BWSampleManager::allSamples || m == BWSampleManager::userSamplesFolder)
        postRefresh();
}

void BWSampleList::favoriteSamplesUpdated()
{
    if (sampleManager.getBrowserFolderId() == BWSampleManager::favorites)
        postRefresh();
}

void BWSampleList::exportedSamplesUpdated()
{
    if (sampleManager.getBrowserFolderId() == BWSampleManager::exportedLoops)
        postRefresh();
}

// Returns null before the first refresh and for a row out of range, since getSubItem gives null
// there and the cast passes it on.
BWSampleList::SampleItem* BWSampleList::getSampleItem (int row) const
{
    return root != nullptr ? dynamic_cast<SampleItem*> (root->getSubItem (row)) : nullptr;
}

int BWSampleList::getNumSampleRows() const { return root != nullptr ? root->getNumSubItems() : 0; }
