// The rows of the library's two browser trees, the tab headers and "Browse More Packs".

#include "ui/library/BWLibraryPanel.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWSettings.h"
#include "foundation/BWUserNotifier.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWPopupController.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

namespace
{
// Widths and insets here come from subtractions that go below zero while a row or the tree is
// still very narrow; this keeps such a size at zero, so 10 - 2 * 12 gives 0 and not -14.
int max0 (int v) { return juce::jmax (0, v); }

// Rows draw their name through this, so text too long for the area ends in an ellipsis instead of
// running over what stands to its right.
void drawLeft (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

std::unique_ptr<BWDrawableButton> makeRowButton (const char* inactive, const char* active)
{
    return makeImageButton (inactive, active, false, 32.0f);
}

// The square at the right of a row: ends half a row height before the tree's edge.
juce::Rectangle<int> rightButtonArea (int treeWidth, int height)
{
    // For a tree 300 wide and a row 40 high, e0 is 300 - 20 = 280 and the square spans x 240 to
    // 280. In a tree only 50 wide e0 is 30, so the area shrinks to 30 wide at x 0 and never starts
    // left of the row.
    const int e0 = max0 (max0 (treeWidth) - pctOfFloat ((float) height, 50.0f));
    const int s = juce::jmin (e0, height);
    return { e0 - s, 0, s, height };
}
} // namespace

//==============================================================================
BWLibraryPanel::BrowserHeader::BrowserHeader (uint8_t tab)
    : juce::Button (tab == 0 ? "Presets + Packs" : "Samples"), tabIndex (tab)
{
}

// The handler is optional. The base class is not called, so the owner's callback is the only
// effect of a double click here.
void BWLibraryPanel::BrowserHeader::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (onDoubleClick)
        onDoubleClick (e);
}

void BWLibraryPanel::BrowserHeader::paintButton (juce::Graphics& g, bool, bool)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const bool on = getToggleState();
    g.fillAll (uiColour::background);
    // The body starts at y 1 and is two pixels shorter than the button, which leaves one
    // background pixel above and below it.
    float b = juce::jmax (0.0f, H - 2.0f);
    // Each tab leaves a full pixel on its outer side and half a pixel toward the other tab. At W =
    // 100 the first body spans 1 to 99.5 and the second 0.5 to 99, so side by side they show a gap
    // of one pixel.
    const auto body = tabIndex == 0
        ? juce::Rectangle<float> (1.0f, 1.0f, juce::jmax (0.0f, juce::jmax (0.0f, W - 1.0f) - 0.5f), b)
        : juce::Rectangle<float> (0.5f, 1.0f, juce::jmax (0.0f, juce::jmax (0.0f, W - 0.5f) - 1.0f), b);
    g.setColour (on ? uiColour::browserTabOn : uiColour::browserTabOff);
    g.fillRect (body);
    if (on)
    {
        // The accent line takes the last pixel of the body, and b shrinks by as much so that the
        // icon and the text centre in what is left. At H = 30, b is 28, the line lies at y 28, and
        // the content gets a height of 27.
        const float line = juce::jmin (b, 1.0f);
        g.setColour (uiColour::accent);
        g.fillRect (body.getX(), body.getY() + b - line, body.getWidth(), line);
        b -= line;
    }
    g.setFont (BWFonts::getBoldFont (H * 19.0f / 100.0f, 0.1f));
    g.setColour (on ? uiColour::textBright : uiColour::textSoft);
    auto& res = BWResources::getInstance();
    if (tabIndex == 0)
    {
        res.getDrawable (on ? "presets_library_on" : "presets_library_off")
            ->drawWithin (g, { W * 16.66f / 100.0f, 1.0f, juce::jmax (0.0f, W * 10.897f / 100.0f), b },
                          juce::RectanglePlacement::centred, 1.0f);
        g.drawText ("Presets + Packs", juce::Rectangle<float> (W * 34.615f / 100.0f, 1.0f, body.getWidth(), b),
                    juce::Justification::centredLeft, true);
    }
    else
    {
        res.getDrawable (on ? "samples_library_on" : "samples_library_off")
            ->drawWithin (g, { W * 26.923f / 100.0f, 1.0f, juce::jmax (0.0f, W * 9.5f / 100.0f), b },
                          juce::RectanglePlacement::centred, 1.0f);
        g.drawText ("Samples", juce::Rectangle<float> (W * 44.871f / 100.0f, 1.0f, body.getWidth(), b),
                    juce::Justification::centredLeft, true);
    }
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

//==============================================================================
BWLibraryPanel::BrowserPresetItem::BrowserPresetItem (BWLibraryPanel& p, short k, const juce::String& n,
                                                      const juce::Drawable* i, bool sub)
    : panel (&p), kind (k), name (n), icon (i), hasSubItems (sub)
{
}

// The height follows the panel and not the tree: a panel 600 high gives rows of 30. The fonts and
// insets in paintItem are percentages of this height, so they scale along with it.
int BWLibraryPanel::BrowserPresetItem::getItemHeight() const { return pctOfFloat ((float) panel->getHeight(), 5.0f); }

// Rows with children only group others, and the import and download rows act as buttons through
// the component they create. Keeping them unselectable means they do not change the browser
// folder.
bool BWLibraryPanel::BrowserPresetItem::canBeSelected() const
{
    return ! hasSubItems && kind != kindImport && kind != kindDownload;
}

// The tree view owns the returned component and can delete it while the item lives on, so state
// that must last, such as isHovered, belongs in the item. With nullptr the row is drawn by
// paintItem alone.
std::unique_ptr<juce::Component> BWLibraryPanel::BrowserPresetItem::createItemComponent()
{
    switch (kind)
    {
        case kindPack: return std::make_unique<PackComponent> (*this);
        case kindImport: return std::make_unique<ImportButton> (*panel);
        case kindDownload: return std::make_unique<ImportFactoryButton> (*panel);
        default: return nullptr;
    }
}

// The position among the children of packsItem, searched afresh on each call so that it stays
// right after rows move. Callers hand it to the preset manager as a pack index, so the pack rows
// must stand in the manager's order. A row that is not a pack gives -1.
int16_t BWLibraryPanel::BrowserPresetItem::getRowIndex() const
{
    if (auto* parent = getParentItem(); parent != nullptr && parent == panel->packsItem)
        for (int i = 0; i < parent->getNumSubItems(); ++i)
            if (parent->getSubItem (i) == this)
                return (int16_t) i;
    return -1;
}

// A name of 27 characters stays whole. From 28 on, the first 26 and two dots remain, so the result
// is never longer than 28 characters.
juce::String BWLibraryPanel::BrowserPresetItem::shownName (const juce::String& n)
{
    return n.length() >= 28 ? n.substring (0, 26) + ".." : n;
}

void BWLibraryPanel::BrowserPresetItem::paintItem (juce::Graphics& g, int, int h)
{
    // Margins are measured from the panel's width, the text area and the icon's offset from the
    // tree's. An item not yet in a view has T = 0, and the text area then collapses to zero width.
    const float P = (float) panel->getWidth();
    const int T = getOwnerView() != nullptr ? getOwnerView()->getWidth() : 0;
    if (isHovered)
        g.fillAll (uiColour::libraryBackground);
    const int X = pctOfFloat (P, 4.0f);
    const juce::Rectangle<int> text (X, 0, max0 (T - 2 * X), max0 (h));

    if (kind == kindPack)
    {
        // The picture stands in the margin left of the name. With P = 1500 and h = 30, X is 60, so
        // the picture starts at 60 - 30 - 15 = 15 and ends at 45. The inset of 9 above and below
        // leaves it 12 high.
        const int inset = pctOfFloat ((float) max0 (h), 30.0f);
        const juce::Rectangle<float> area ((float) max0 (X - h - pctOfFloat (P, 1.0f)), (float) inset, (float) max0 (h),
                                           (float) max0 (h - 2 * inset));
        const auto index = getRowIndex();
        // A pack without a valid picture of its own gets the general pack drawing in the same
        // place.
        if (const auto picture = panel->presetManager.getPackPicture (index); picture.isValid())
            g.drawImage (picture, area, juce::RectanglePlacement::centred);
        else
            BWResources::getInstance().getDrawable ("pack")->drawWithin (g, area, juce::RectanglePlacement::centred,
                                                                         1.0f);
    }

    // The order matters: a row under a drag shows the hover colour even when it is selected. Rows
    // with children cannot be selected, yet they take the same colour as a selected row and so
    // stand out as headings.
    g.setColour (isHovered ? uiColour::hovered : (isSelected() || hasSubItems) ? uiColour::text : uiColour::textSoft);
    g.setFont (BWFonts::getBoldFont ((float) max0 (h) * 30.0f / 100.0f, 0.1f));
    drawLeft (g, shownName (name), text);

    if (icon != nullptr)
    {
        // The icon's place depends on the tree's width, not on the length of the name, so icons of
        // different rows line up in one column.
        const int inset = pctOfFloat ((float) max0 (h), 37.0f);
        icon->drawWithin (
            g,
            { (float) (X + (int) ((float) T * 0.2f)), (float) inset, (float) max0 (h), (float) max0 (h - 2 * inset) },
            juce::RectanglePlacement::centred, 1.0f);
    }
}

void BWLibraryPanel::BrowserPresetItem::itemSelectionChanged (bool isNowSelected)
{
    // A change of selection also reports the row that lost it. Only the newly selected row may set
    // the folder, or the old row could overwrite the new choice.
    if (! isNowSelected || kind == kindImport)
        return;
    auto& presets = panel->presetManager;
    // The new pack row opens the pack folder with index -1, which belongs to no pack row.
    if (kind == kindNewPack)
        presets.setBrowserFolder (BWPresetManager::FolderId_Pack, -1);
    else
    {
        // Only pack rows carry an index, and it is checked against the manager's count because the
        // rows may not yet match its packs. The kind is cast straight to FolderId below, so the
        // kind constants that get here must keep the same values as that enum.
        const int16_t index = kind == kindPack ? getRowIndex() : (int16_t) -1;
        presets.setBrowserFolder ((BWPresetManager::FolderId) kind,
                                  index >= 0 && (size_t) index < presets.getNumPacks() ? index : (int16_t) -1);
    }
    // Called after the folder is set, so that the header updates its buttons with the new choice
    // already in place.
    panel->packHeader->updateImageButtons();
}

//==============================================================================
BWLibraryPanel::BrowserPresetItem::PackComponent::PackComponent (BrowserPresetItem& i)
    : item (i), presetManager (i.panel->presetManager)
{
    setComponentID ("pack");
    // The click handlers hold a SafePointer instead of this, because the tree may delete the row's
    // component; a handler that runs after that does nothing.
    juce::Component::SafePointer<PackComponent> safeThis (this);
    exportButton = makeRowButton ("exportinactive", "exportactive");
    exportButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->chooseExportTarget();
    };
    addAndMakeVisible (*exportButton);
    eraseButton = makeRowButton ("eraseinactive", "eraseactive");
    eraseButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->removePack();
    };
    addAndMakeVisible (*eraseButton);
}

void BWLibraryPanel::BrowserPresetItem::PackComponent::resized()
{
    // The buttons are placed from the tree's right edge, erase first and export directly left of
    // it. With T = 300 and H = 40, erase spans 240 to 280 and export 200 to 240. When less than H
    // is left beside erase, export narrows to what there is.
    const int T = item.getOwnerView() != nullptr ? item.getOwnerView()->getWidth() : getWidth();
    const int H = getHeight();
    const auto erase = rightButtonArea (T, H);
    eraseButton->setBounds (erase);
    const int e1 = erase.getX();
    const int u = juce::jmin (e1, H);
    exportButton->setBounds (e1 - u, 0, u, H);
}

// This component lies over the row and takes its clicks, so it has to select the item itself. The
// second argument deselects the other rows.
void BWLibraryPanel::BrowserPresetItem::PackComponent::mouseDown (const juce::MouseEvent&)
{
    item.setSelected (true, true);
}

bool BWLibraryPanel::BrowserPresetItem::PackComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // Presets of the pack now open in the browser cannot be dropped on that same pack, as the move
    // would change nothing.
    if (presetManager.browserFolder == BWPresetManager::FolderId_Pack
        && presetManager.browserPackIndex == item.getRowIndex())
        return false;
    // Presets arrive as an array of strings marked with a leading "p". Only the first element is
    // tested, so a drag source must not mix other kinds of entry into such an array.
    const auto* array = details.description.getArray();
    return array != nullptr && ! array->isEmpty() && array->getReference (0).toString().startsWith ("p");
}

void BWLibraryPanel::BrowserPresetItem::PackComponent::itemDragEnter (const SourceDetails&)
{
    // The flag lives in the item because paintItem draws the highlight, not this component.
    item.isHovered = true;
    item.repaintItem();
}

void BWLibraryPanel::BrowserPresetItem::PackComponent::itemDragExit (const SourceDetails&)
{
    item.isHovered = false;
    item.repaintItem();
}

void BWLibraryPanel::BrowserPresetItem::PackComponent::itemDropped (const SourceDetails& details)
{
    // Read once before the moves, so that every dropped entry goes to the same pack.
    const auto index = item.getRowIndex();
    if (const auto* array = details.description.getArray())
        for (const auto& element : *array)
            presetManager.movePresetsToPack (element.toString().substring (1), index);
    // Saved once after the whole array has been moved, not once per preset. The leading "p" that
    // isInterestedInDragSource looks for was cut off each entry before the move.
    presetManager.saveContent();
    // The visible list is rebuilt only while the browser shows the pack folder; with another
    // folder open it is left as it is.
    if (presetManager.browserFolder == BWPresetManager::FolderId_Pack)
        item.panel->refreshPresetList();
    // Ends the highlight that itemDragEnter began, so a finished drop does not leave the row lit.
    item.isHovered = false;
    item.repaintItem();
}

void BWLibraryPanel::BrowserPresetItem::PackComponent::chooseExportTarget()
{
    auto* panel = item.panel;
    // The name is looked up from the row's present position; an empty one ends the export before a
    // file chooser opens.
    const auto packName = presetManager.getPackName (item.getRowIndex());
    if (packName.isEmpty())
        return;
    juce::WeakReference<BWLibraryPanel> weakPanel (panel);
    // The chooser answers later, when a rebuild may have removed this row. The export is then
    // dropped, since exportTargetChosen works on the row.
    juce::Component::SafePointer<PackComponent> safeThis (this);
    panel->launch ("Export pack " + packName + "..", panel->lastPackFolder.getChildFile (packName),
                   "*." + packConstants::packExtension, nullptr,
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   [safeThis] (const juce::Array<juce::URL>& results) {
                       if (safeThis != nullptr)
                           safeThis->exportTargetChosen (results);
                   });
}

void BWLibraryPanel::BrowserPresetItem::PackComponent::exportTargetChosen (const juce::Array<juce::URL>& results)
{
    // A cancelled chooser gives an empty array, and a URL that is not a local file has no path to
    // export to.
    if (results.isEmpty() || ! results.getReference (0).isLocalFile())
        return;
    const auto target = results.getReference (0).getLocalFile();
    if (target.existsAsFile())
        item.panel->lastPackFolder = target.getParentDirectory();
    // The answer keeps the pack's name, not this row, which a rebuild may delete meanwhile.
    const auto packName = presetManager.getPackName (item.getRowIndex());
    // The name was read again because the packs may have changed while the chooser was open;
    // without one there is nothing to export.
    if (packName.isEmpty())
        return;
    juce::WeakReference<BWLibraryPanel> weakPanel (item.panel);
    item.panel->manager.userNotifier().addPopupMessage (
        BWPopupType::convertToFlac, {}, [weakPanel, packName, target] (int answer) {
            // Yes and no both export and differ only in the last argument of exportPack. Every
            // other answer, such as cancel, writes nothing.
            if (weakPanel == nullptr || (answer != BWUserNotifier::resultYes && answer != BWUserNotifier::resultNo))
                return;
            auto& presets = weakPanel->presetManager;
            // Indices may shift while the popup is open, so the pack is found again by its name. A
            // negative index means that it has gone, and the answer is ignored.
            if (const auto i = presets.findPack (packName); i >= 0)
                presets.exportPack (i, target, nullptr, answer == BWUserNotifier::resultYes);
        });
}

void BWLibraryPanel::BrowserPresetItem::PackComponent::removePack()
{
    // The question names the pack and the answer finds it again by that name, as in the export, so
    // a list that changed meanwhile does not lead to another pack being removed.
    const auto packName = presetManager.getPackName (item.getRowIndex());
    if (packName.isEmpty())
        return;
    juce::WeakReference<BWLibraryPanel> weakPanel (item.panel);
    item.panel->manager.userNotifier().addPopupMessage (
        BWPopupType::removePack, packName, [weakPanel, packName] (int answer) {
            if (weakPanel == nullptr || answer == BWUserNotifier::resultCancel)
                return;
            auto& presets = weakPanel->presetManager;
            if (const auto i = presets.findPack (packName); i >= 0)
            {
                // The two flags go together: both true when the content is to go as well, both
                // false when only the pack is. An answer that matches neither leaves everything in
                // place.
                if (answer == BWPopupController::resultRemovePackAndContent)
                    presets.removePack (i, true, true);
                else if (answer == BWPopupController::resultRemoveOnlyPack)
                    presets.removePack (i, false, false);
            }
        });
}

//==============================================================================
BWLibraryPanel::BrowserPresetItem::ImportButton::ImportButton (BWLibraryPanel& p) : juce::Button ("import"), panel (p)
{
}

void BWLibraryPanel::BrowserPresetItem::ImportButton::clicked() { panel.importPack(); }

void BWLibraryPanel::BrowserPresetItem::ImportButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const int W = getWidth(), H = getHeight();
    if (highlighted)
        g.fillAll (uiColour::libraryBackground);
    g.setColour (highlighted ? uiColour::text : uiColour::textSoft);
    g.setFont (BWFonts::getBoldFont ((float) H * 30.0f / 100.0f, 0.1f));
    // The same left margin as in paintItem, taken from the panel's width, so the caption lines up
    // with the names of the painted rows.
    const int X = pctOfFloat ((float) panel.getWidth(), 4.0f);
    drawLeft (g, text, { X, 0, max0 (W - X), H });
}

BWLibraryPanel::BrowserPresetItem::ImportFactoryButton::ImportFactoryButton (BWLibraryPanel& p)
    : juce::Button ("download"), panel (p)
{
}

void BWLibraryPanel::BrowserPresetItem::ImportFactoryButton::clicked()
{
    // The download is the owner's task; until a callback is set, a click does nothing.
    if (panel.onDownloadFactory)
        panel.onDownloadFactory();
}

void BWLibraryPanel::BrowserPresetItem::ImportFactoryButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const int W = getWidth(), H = getHeight();
    if (highlighted)
        g.fillAll (uiColour::libraryBackground);
    g.setColour (highlighted ? juce::Colours::white : uiColour::textDim);
    g.setFont (BWFonts::getBoldFont ((float) H * 30.0f / 100.0f, 0.1f));
    const int X = pctOfFloat ((float) panel.getWidth(), 4.0f);
    drawLeft (g, "Download Factory Soundset", { X, 0, max0 (W - X), H });
}

//==============================================================================
BWLibraryPanel::BrowserSampleItem::BrowserSampleItem (BWLibraryPanel& p, short k, uint8_t d, const zib::File& f,
                                                      const juce::String& n, const juce::Drawable* i)
    : file (f), kind (k), panel (&p), depth (d), name (n), icon (i)
{
    // The iterator is compared with the end iterator after its first match, so one subfolder is
    // enough and the directory is not listed in full. The result decides whether paintItem draws
    // the arrow, and it is not refreshed here until the row is built again.
    if (kind == kindImported || kind == kindFolder)
        hasSubFolders = file.file.isDirectory()
            && juce::RangedDirectoryIterator (file.file, false, "*", juce::File::findDirectories)
                != juce::RangedDirectoryIterator();
    // Only folder rows are checked on disk; other kinds keep the value the member was declared
    // with. A missing folder still gets its row, but it is drawn in its own colour and can neither
    // open nor set the browser folder.
    if (kind == kindFolder)
        exists = file.file.isDirectory();
}

int BWLibraryPanel::BrowserSampleItem::getItemHeight() const { return pctOfFloat ((float) panel->getHeight(), 5.0f); }

juce::String BWLibraryPanel::BrowserSampleItem::shownName (const juce::String& n)
{
    // The middle is cut so that the end of a long name, where similar names often differ, stays
    // readable. From 36 characters on, the first 12, two dots and the last 18 remain, 32 in all.
    return n.length() >= 36 ? n.substring (0, 12) + ".." + n.substring (n.length() - 18) : n;
}

void BWLibraryPanel::BrowserSampleItem::toggleOpenness() { setOpen (! isOpen()); }

void BWLibraryPanel::BrowserSampleItem::itemClicked (const juce::MouseEvent& e)
{
    // The limit is the right edge of the arrow cell in paintItem, which starts at depth + 1
    // percent of the panel's width and is 3 percent wide. In a panel 1000 wide at depth 1 the cell
    // spans 20 to 50, and clicks left of 50 toggle the row.
    if (exists && e.x < pctOfFloat ((float) panel->getWidth(), (float) (depth + 4)))
        toggleOpenness();
}

void BWLibraryPanel::BrowserSampleItem::itemOpennessChanged (bool isNowOpen)
{
    // Closing keeps the children. The directory is tested again here because it may have gone
    // since the row was built.
    if (! exists || ! isNowOpen || ! file.file.isDirectory())
        return;
    // The children are read anew at each opening, which picks up folders added or deleted since.
    // Without clearing first, a second opening would list them twice.
    clearSubItems();
    // Only direct subfolders are read; deeper levels wait until their own row opens. The depth
    // passed on stops at 254, so it cannot wrap round in its uint8_t: 253 gives 254, and 254 stays
    // 254.
    auto folders = file.file.findChildFiles (juce::File::findDirectories, false, "*");
    folders.sort (panel->fileComparator);
    for (const auto& f : folders)
        addSubItem (new BrowserSampleItem (*panel, kindFolder, (uint8_t) juce::jmin (254, depth + 1), zib::File (f),
                                           f.getFileName(), nullptr));
}

void BWLibraryPanel::BrowserSampleItem::itemSelectionChanged (bool isNowSelected)
{
    // The kind is cast to the sample manager's FolderId, so the constants of selectable rows must
    // match that enum. The row that adds a folder stands for none and is left out.
    if (isNowSelected && exists && kind != kindAddFolder)
        panel->sampleManager.setBrowserFolder ((BWSampleManager::FolderId) kind, file);
}

std::unique_ptr<juce::Component> BWLibraryPanel::BrowserSampleItem::createItemComponent()
{
    // Only folders at the top level get a remove button. Nested folders have no component, so
    // their clicks reach itemClicked.
    if (kind == kindFolder && depth == 0)
        return std::make_unique<DirectoryComponent> (*this);
    if (kind == kindExported)
        return std::make_unique<ExportedComponent> (*this);
    if (kind == kindAddFolder)
        return std::make_unique<AddDirectoryButton> (*panel);
    return nullptr;
}

void BWLibraryPanel::BrowserSampleItem::paintItem (juce::Graphics& g, int, int h)
{
    const float P = (float) panel->getWidth();
    const int T = getOwnerView() != nullptr ? getOwnerView()->getWidth() : 0;
    // x is where the next part starts and r the width still free. Each part takes at most r and
    // then moves both on, so r never falls below zero. With P = 1000, T = 300 and depth 0, x is 10
    // and r is 300 - 10 - 20 = 270; after the arrow cell they are 40 and 240.
    int x = pctOfFloat (P, (float) (depth + 1));
    int r = max0 (max0 (T - x) - pctOfFloat (P, 2.0f));

    const int a = juce::jmin (r, pctOfFloat (P, 3.0f));
    if (hasSubFolders)
    {
        // The arrow is centred in its cell: at h = 50 and a = 30 it is 8 wide, 11 from the cell's
        // left and 21 from the top. A row without subfolders still gives up the cell, so names at
        // one depth line up.
        const int s = pctOfFloat ((float) h, 16.0f);
        BWResources::getInstance()
            .getDrawable (isOpen() ? "combobutton" : "rightinactive")
            ->drawWithin (g, { (float) (x + (a - s) / 2), (float) ((h - s) / 2), (float) s, (float) s },
                          juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    x += a;
    r -= a;

    // These four kinds do not stand for a folder picture, so their names begin directly after the
    // arrow cell.
    if (kind != kindAll && kind != kindUser && kind != kindFavorites && kind != kindAddFolder)
    {
        const int f = juce::jmin (r, pctOfFloat (P, 1.18f));
        BWResources::getInstance().getDrawable ("Folder")->drawWithin (g, { (float) x, 0.0f, (float) f, (float) h },
                                                                       juce::RectanglePlacement::centred, 1.0f);
        x += f;
        r -= f;
        const int gap = juce::jmin (r, pctOfFloat (P, 0.9f));
        x += gap;
        r -= gap;
    }

    if (icon != nullptr)
    {
        // The icon is laid over the row at a fifth of the tree's width from x and takes nothing
        // from r, so it does not move the name.
        const int inset = pctOfFloat ((float) h, 37.0f);
        icon->drawWithin (
            g,
            { (float) (x + (int) ((float) T * 0.2f)), (float) inset, (float) max0 (h), (float) max0 (h - 2 * inset) },
            juce::RectanglePlacement::centred, 1.0f);
    }

    // AddDirectoryButton lies over this row and draws the caption itself; going on would draw a
    // second text beneath it.
    if (kind == kindAddFolder)
        return;
    // A missing folder keeps its own colour even while selected.
    g.setColour (! exists ? uiColour::missingFileText : isSelected() ? uiColour::text : uiColour::textSoft);
    g.setFont (BWFonts::getBoldFont ((float) h * 30.0f / 100.0f, 0.1f));
    // A long folder name ends before the row's remove or erase button.
    if ((kind == kindFolder && depth == 0) || kind == kindExported)
        r = juce::jmin (r, max0 (rightButtonArea (T, h).getX() - x));
    // The name may be shortened twice: shownName cuts by character count, then drawLeft adds an
    // ellipsis if the result is still wider than r.
    drawLeft (g, shownName (name), { x, 0, r, h });
}

//==============================================================================
BWLibraryPanel::BrowserSampleItem::DirectoryComponent::DirectoryComponent (BrowserSampleItem& i)
    : item (i), sampleManager (i.panel->sampleManager)
{
    juce::Component::SafePointer<DirectoryComponent> safeThis (this);
    removeButton = makeRowButton ("eraseinactive", "eraseactive");
    removeButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->removeFolder();
    };
    addAndMakeVisible (*removeButton);
}

void BWLibraryPanel::BrowserSampleItem::DirectoryComponent::resized()
{
    const int T = item.getOwnerView() != nullptr ? item.getOwnerView()->getWidth() : getWidth();
    removeButton->setBounds (rightButtonArea (T, getHeight()));
}

void BWLibraryPanel::BrowserSampleItem::DirectoryComponent::mouseDown (const juce::MouseEvent& e)
{
    const int T = item.getOwnerView() != nullptr ? item.getOwnerView()->getWidth() : getWidth();
    // This component takes the clicks that would otherwise reach itemClicked, so it handles
    // opening too. In a tree 300 wide, a click left of 60 toggles the folder and then also selects
    // the row.
    if ((float) T * 0.2f > (float) e.x && item.exists)
        item.toggleOpenness();
    if (item.canBeSelected())
        item.setSelected (true, true);
}

void BWLibraryPanel::BrowserSampleItem::DirectoryComponent::removeFolder()
{
    // The answer keeps the folder, not this row, which the removal itself rebuilds.
    const auto folder = item.file;
    // The answer needs only the sample manager, so it holds a weak reference to that and works
    // even if the panel has closed in the meantime.
    juce::WeakReference<BWSampleManager> manager (&sampleManager);
    item.panel->manager.userNotifier().addPopupMessage (
        BWPopupType::removeFolder, item.name, [manager, folder] (int answer) {
            if (answer == BWUserNotifier::resultYes && manager != nullptr)
                manager->removeDirectory (folder);
        });
}

BWLibraryPanel::BrowserSampleItem::ExportedComponent::ExportedComponent (BrowserSampleItem& i)
    : item (i), sampleManager (i.panel->sampleManager)
{
    // Clicks beside the button pass through to the tree, which selects the row itself. That is why
    // this component has no mouseDown, unlike DirectoryComponent.
    setInterceptsMouseClicks (false, true);
    juce::Component::SafePointer<ExportedComponent> safeThis (this);
    clearButton = makeRowButton ("eraseinactive", "eraseactive");
    clearButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->clearExported();
    };
    addAndMakeVisible (*clearButton);
}

void BWLibraryPanel::BrowserSampleItem::ExportedComponent::resized()
{
    const int T = item.getOwnerView() != nullptr ? item.getOwnerView()->getWidth() : getWidth();
    clearButton->setBounds (rightButtonArea (T, getHeight()));
}

void BWLibraryPanel::BrowserSampleItem::ExportedComponent::clearExported()
{
    // The answer refers to neither the row nor the panel, so both may go while the question is
    // open. Only a yes clears the samples.
    juce::WeakReference<BWSampleManager> manager (&sampleManager);
    item.panel->manager.userNotifier().addPopupMessage (
        BWPopupType::deleteAllExportedLoops, item.name, [manager] (int answer) {
            if (answer == BWUserNotifier::resultYes && manager != nullptr)
                manager->clearExportedSamples();
        });
}

BWLibraryPanel::BrowserSampleItem::AddDirectoryButton::AddDirectoryButton (BWLibraryPanel& p)
    : juce::Button ("Add Folder +"), panel (p)
{
}

void BWLibraryPanel::BrowserSampleItem::AddDirectoryButton::clicked() { panel.addDirectory(); }

void BWLibraryPanel::BrowserSampleItem::AddDirectoryButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const int W = getWidth(), H = getHeight();
    if (highlighted)
        g.fillAll (uiColour::addFolderHover);
    g.setColour (highlighted ? uiColour::text : uiColour::textSoft);
    g.setFont (BWFonts::getBoldFont ((float) H * 30.0f / 100.0f, 0.1f));
    const int X = pctOfFloat ((float) panel.getWidth(), 4.0f);
    drawLeft (g, "Add Folder +", { X, 0, max0 (W - X), H });
}

//==============================================================================
BWLibraryPanel::BrowsePackButton::BrowsePackButton (BWLibraryPanel& p) : juce::Button ("Browse More Packs"), panel (p)
{
}

juce::URL BWLibraryPanel::BrowsePackButton::storeAddress()
{
    // Read from the settings at each call, so a changed address counts from the next click or
    // repaint. Spaces around it are ignored and the scheme may be in any case, but anything other
    // than https gives an empty URL.
    const auto text = BWSettings::getInstance().getPackStoreUrl().trim();
    if (! text.startsWithIgnoreCase ("https://"))
        return {};
    const juce::URL url (text);
    // The scheme alone passes the test above but names no host, so it too counts as no address.
    return url.getDomain().isNotEmpty() ? url : juce::URL();
}

void BWLibraryPanel::BrowsePackButton::clicked()
{
    // The same test decides the caption in paintButton, so a click on a row that says no store is
    // set opens nothing.
    const auto url = storeAddress();
    if (! url.isEmpty() && openLink)
        openLink (url);
}

void BWLibraryPanel::BrowsePackButton::paintButton (juce::Graphics& g, bool, bool)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.fillAll (uiColour::background);
    const juce::Rectangle<float> area (1.5f, 1.5f, juce::jmax (0.0f, W - 3.0f), juce::jmax (0.0f, H - 3.0f));
    g.setColour (uiColour::storeButton);
    g.fillRect (area);
    g.setFont (BWFonts::getBoldFont (H * 21.0f / 100.0f, 0.1f));
    g.setColour (uiColour::storeText);
    // Without a store address there is nothing to open, and the row says so.
    g.drawText (storeAddress().isEmpty() ? "No Pack Store Set" : "Browse More Packs", area,
                juce::Justification::centred, true);
    // Drawn last, at the left end of the same area over which the caption is centred, and scaled
    // to fit inside it.
    BWResources::getInstance().getDrawable ("store")->drawWithin (
        g, area, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
}
