/*
 * Builds the library overlay and keeps it in step with the managers: folder trees on the left, a
 * preset or sample list in the middle, eight sample lanes on the right, search and filter controls
 * above. The chosen folder and pack index live in the preset and sample managers, and listener
 * callbacks rebuild or reselect the tree rows from them. showTab decides which side is visible,
 * and resized reads that visibility, so showing or hiding the save panel or pack header has to be
 * followed by resized. Row positions in the preset tree double as folder and pack indexes, so
 * their order matters. A timer lights the lanes while the panel is visible and the transport
 * plays.
 */
#include "ui/library/BWLibraryPanel.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWUserNotifier.h"
#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "manager/BWActionManager.h"
#include "manager/BWManager.h"
#include "model/BWPlayhead.h"
#include "model/BWTrack.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWTagSelectorPanel.h"
#include "ui/kit/BWUiColours.h"

namespace
{
// Layout sizes are differences of percentages, which go negative in a very small window; clamping
// turns them into empty areas.
int max0 (int v) { return juce::jmax (0, v); }

// The number of files the factory folder holds when the soundset is complete.
constexpr int completeFactoryCount = 890;

std::unique_ptr<BWDrawableButton> makeImageButton (const char* normal, const char* down)
{
    auto& res = BWResources::getInstance();
    auto b = std::make_unique<BWDrawableButton> (uiColour::transparent);
    b->setImages (res.getDrawable (normal), nullptr, res.getDrawable (down));
    return b;
}
} // namespace

//==============================================================================
BWLibraryPanel::BWLibraryPanel (BWManager& m, juce::ColourGradient& gradient, BWTagSelectorPanel& tags)
    : manager (m), presetManager (*m.getPresetManager()), sampleManager (*m.getSampleManager()), tagSelector (&tags),
      presetsRoot (*this, BrowserPresetItem::kindRoot, {}, nullptr, true),
      samplesRoot (*this, BrowserSampleItem::kindRoot, 255, {}, "Samples", nullptr), browsePackButton (*this),
      backgroundGradient (gradient),
      lastImageFolder (juce::File::getSpecialLocation (juce::File::userPicturesDirectory)),
      lastPackFolder (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)),
      lastAudioFolder (juce::File::getSpecialLocation (juce::File::userMusicDirectory))
{
    setOpaque (true);
    // The callbacks below can fire after the panel has gone, so they capture a SafePointer, which
    // turns null on deletion, instead of a bare this.
    juce::Component::SafePointer<BWLibraryPanel> safeThis (this);

    closeButton = makeImageButton ("close", "closedown");
    closeButton->setComponentID ("libraryClose");
    addAndMakeVisible (*closeButton);

    presetList = std::make_unique<BWPresetList> (manager, tagSelector);
    // A loaded preset presses the close button, so leaving by choice and leaving by the button run
    // the same handler. The sample list below does the same.
    presetList->onPresetLoaded = [safeThis] {
        if (safeThis != nullptr)
            safeThis->closeButton->triggerClick();
    };
    addChildComponent (*presetList);

    packHeader = std::make_unique<PackHeader> (this);
    addChildComponent (*packHeader);

    sampleList = std::make_unique<BWSampleList> (manager);
    sampleList->onSampleLoaded = [safeThis] {
        if (safeThis != nullptr)
            safeThis->closeButton->triggerClick();
    };
    addChildComponent (*sampleList);

    const auto setupTree = [] (juce::TreeView& tree) {
        tree.setRootItemVisible (false);
        tree.setColour (juce::TreeView::backgroundColourId, uiColour::background);
        tree.setColour (juce::TreeView::selectedItemBackgroundColourId, uiColour::selectedRow);
        tree.getViewport()->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId,
                                                              uiColour::listScrollThumb);
        tree.getViewport()->setScrollBarsShown (true, false, true, true);
    };

    presetsTree = std::make_unique<juce::TreeView>();
    setupTree (*presetsTree);
    presetsTree->setOpenCloseButtonsVisible (true);
    presetsTree->setDefaultOpenness (true);
    presetsTree->setIndentSize (0);
    addAndMakeVisible (*presetsTree);

    auto& res = BWResources::getInstance();
    // The order of these rows is part of the logic. presetFolderRow uses the manager's folder id
    // as a position, smartPresetsUpdated expects Smart at position 4, and revealCurrentItem
    // expects All at position 0. A row inserted in between would make the wrong folder light up.
    presetsRoot.addSubItem (new BrowserPresetItem (*this, BrowserPresetItem::kindAll, "All", nullptr, false));
    presetsRoot.addSubItem (
        new BrowserPresetItem (*this, BrowserPresetItem::kindFactory, "Factory Presets", nullptr, false));
    presetsRoot.addSubItem (new BrowserPresetItem (*this, BrowserPresetItem::kindUser, "User Presets", nullptr, false));
    presetsRoot.addSubItem (new BrowserPresetItem (*this, BrowserPresetItem::kindFavorites, "Favorites",
                                                   res.getDrawable ("loveinactive"), false));
    presetsRoot.addSubItem (new BrowserPresetItem (
        *this, BrowserPresetItem::kindSmart, "Smart",
        res.getDrawable (presetManager.hasSmartPresets() ? "smartpresetactive" : "smartpresetinactive"), false));
    // presetsRoot owns this row once it is added. The plain pointer stays valid because later
    // updates clear the children of packsItem, not those of presetsRoot.
    packsItem = new BrowserPresetItem (*this, BrowserPresetItem::kindPacks, "Packs", res.getDrawable ("pack"), true);
    presetsRoot.addSubItem (packsItem);
    presetsTree->setRootItem (&presetsRoot);

    addAndMakeVisible (browsePackButton);

    samplesTree = std::make_unique<juce::TreeView>();
    setupTree (*samplesTree);
    samplesTree->setOpenCloseButtonsVisible (false);
    samplesTree->setDefaultOpenness (false);
    samplesTree->setIndentSize (5);
    // A TreeView does not own its root item. Both roots are members of the panel, which is why the
    // destructor detaches them.
    samplesTree->setRootItem (&samplesRoot);
    addChildComponent (*samplesTree);

    presetsTab.onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->showTab (0);
    };
    samplesTab.onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->showTab (1);
    };
    // A double-click acts when its tab is the one already showing and flips to the other side; the
    // shownSide test makes it do nothing otherwise.
    presetsTab.onDoubleClick = [safeThis] (const juce::MouseEvent&) {
        if (safeThis != nullptr && safeThis->shownSide == 0)
            safeThis->showTab (1);
    };
    samplesTab.onDoubleClick = [safeThis] (const juce::MouseEvent&) {
        if (safeThis != nullptr && safeThis->shownSide == 1)
            safeThis->showTab (0);
    };
    addAndMakeVisible (presetsTab);
    addAndMakeVisible (samplesTab);

    for (uint8_t t = 0; t < 8; ++t)
    {
        lanes[t] = std::make_unique<SampleLane> (t, this);
        addAndMakeVisible (*lanes[t]);
    }

    // The bar takes its value from the preset manager, so the panel has no progress to pass on;
    // importStarted and importEnded just switch its visibility.
    progressBar = std::make_unique<BWProgressBar> (presetManager.importProgressValue());
    progressBar->setPercentageDisplay (false);
    progressBar->setColour (juce::ProgressBar::foregroundColourId, uiColour::accent);
    progressBar->setColour (juce::ProgressBar::backgroundColourId, uiColour::progressTrackDark);
    addChildComponent (*progressBar);

    searchBox = std::make_unique<BWSearchBox>();
    searchBox->onTextChange = [safeThis] (const juce::String& text) {
        if (safeThis != nullptr)
            safeThis->searchTextChanged (text);
    };
    addAndMakeVisible (*searchBox);

    genreFilterTags = std::make_unique<BWGenreFilterTags> (presetManager);
    addAndMakeVisible (*genreFilterTags);

    randomizeAllButton = makeImageButton ("dicegrey", "dicebright");
    randomizeAllButton->drawShape = true;
    randomizeAllButton->cornerSizePercent = 5.0f;
    randomizeAllButton->offColour = uiColour::buttonOff;
    randomizeAllButton->backgroundDownColour = uiColour::buttonDownLight;
    randomizeAllButton->imageMarginPercent = 33.0f;
    randomizeAllButton->setComponentID ("Randomize All");
    randomizeAllButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->randomizeAll();
    };
    addAndMakeVisible (*randomizeAllButton);

    filterBox = std::make_unique<BWFilterBox> (manager, tagSelector);
    filterBox->setExplicitFocusOrder (1);
    addAndMakeVisible (*filterBox);

    // Takes a raw pointer to the preset list, so the list has to be created before this panel.
    savePresetPanel = std::make_unique<BWSavePresetPanel> (manager, presetList.get(), tagSelector);
    addAndMakeVisible (*savePresetPanel);
    savePresetPanel->closeButton->onClick = [safeThis] {
        if (safeThis == nullptr)
            return;
        // Closing the save panel also resets the preview, and the layout is redone so that the
        // preset list takes back the strip the panel occupied.
        safeThis->presetManager.previewPreset ({});
        safeThis->savePresetPanel->setVisible (false);
        safeThis->resized();
    };

    // The tab's own click, without the pressed flash: a flash waits for the button's
    // next paint, which a hidden library never gives, and polls until then.
    juce::MessageManager::callAsync ([safeThis] {
        if (safeThis != nullptr)
            safeThis->showTab (0);
    });

    // Registration comes last because the callbacks dereference the lists, trees, lanes and
    // progress bar without checking them. followTransport needs the lanes as well, since it may
    // run a tick at once.
    presetManager.addListener (this);
    sampleManager.addListener (this);
    manager.addListener (this);
    manager.transport().addListener (this);
    followTransport();
}

BWLibraryPanel::~BWLibraryPanel()
{
    // The timer and the listeners go first, so no tick or notification can reach children that are
    // already destroyed below.
    stopTimer();
    presetManager.removeListener (this);
    sampleManager.removeListener (this);
    manager.removeListener (this);
    manager.transport().removeListener (this);

    fileChooser.reset();
    for (auto it = lanes.rbegin(); it != lanes.rend(); ++it)
        it->reset();
    // The trees go before the roots that own their rows.
    samplesTree->setRootItem (nullptr);
    presetsTree->setRootItem (nullptr);
    samplesTree.reset();
    presetsTree.reset();
}

//==============================================================================
void BWLibraryPanel::resized()
{
    // Sizes are percentages of the window or of an area derived from it. Inside the margins the
    // content splits into a top strip of height T and a body of height B that starts at y = D.
    // Sizes are capped by the space they are cut from, so a small window shrinks the later parts
    // first.
    const int W = getWidth(), H = getHeight();
    const float w = (float) W, h = (float) H;

    const int m = pctOfFloat (w, 0.35f), t = pctOfFloat (h, 2.5f);
    contentArea = { m, t + m, max0 (W - 2 * m), max0 (max0 (H - t) - 2 * m) };
    const int x0 = contentArea.getX(), y0 = contentArea.getY(), w0 = contentArea.getWidth(),
              h0 = contentArea.getHeight();

    const int T = juce::jmin (h0, pctOfFloat ((float) h0, 13.15f));
    const int B = h0 - T;
    const int D = y0 + T;

    // The search box is centred in the top strip, although its height is taken from the body
    // height B. The filter box and genre tags are placed relative to it, so moving the search box
    // moves all three.
    const int sw = pctOfFloat ((float) w0, 20.0f), sh = pctOfFloat ((float) B, 4.0f);
    const juce::Rectangle<int> search (x0 + (w0 - sw) / 2, y0 + (T - sh) / 2, sw, sh);
    searchBox->setBounds (search);
    filterBox->setBounds (search.getX() + pctOfFloat (w, 21.0f), search.getY() + pctOfFloat (h, 0.5f),
                          max0 (pctOfFloat (w, 10.0f)), max0 (search.getHeight() - 2 * pctOfFloat (h, 0.5f)));
    const int gw = max0 (pctOfFloat (w, 32.0f));
    genreFilterTags->setBounds (search.getX() - pctOfFloat (w, 1.0f) - gw, search.getY(), gw, search.getHeight());

    const int side = pctOfFloat (h, 5.0f);
    closeButton->setBounds (W - pctOfFloat (h, 6.0f), pctOfFloat (h, 3.5f), side, side);

    // L is the width of the left column, shared by the tabs, trees, browse button and progress
    // bar.
    const int L = juce::jmin (w0, pctOfFloat (w, 31.0f));
    const int ph = juce::jmin (T, pctOfFloat (h, 2.0f));
    // The progress bar lies in the lowest ph pixels of the top strip, directly above the tabs,
    // inset by the same amount above and below.
    progressBar->setBounds (x0 + pctOfFloat (w, 1.0f), D - ph + pctOfFloat (h, 0.825f),
                            max0 (L - 2 * pctOfFloat (w, 1.0f)), max0 (ph - 2 * pctOfFloat (h, 0.825f)));

    const int th = juce::jmin (B, pctOfFloat (h, 7.0f));
    // The second tab gets L - half rather than its own percentage, so the two fill the column
    // exactly whichever way an odd width is rounded.
    const int half = juce::jmin (L, pctOfFloat ((float) L, 50.0f));
    presetsTab.setBounds (x0, D, half, th);
    samplesTab.setBounds (x0 + half, D, L - half, th);

    // The samples tree runs to the bottom of the column, while the presets tree stops bh pixels
    // earlier to leave room for the browse button. showTab shows that button with the presets tree
    // only.
    samplesTree->setBounds (x0, D + th, L, B - th);
    const int bh = juce::jmin (B - th, pctOfFloat (h, 7.85f));
    browsePackButton.setBounds (x0, D + B - bh, L, bh);
    presetsTree->setBounds (x0, D + th, L, B - th - bh);

    // LC is the lane column. M is whatever is left over, so the three columns add up to w0 and the
    // middle one absorbs the rounding.
    const int LC = juce::jmin (w0 - L, pctOfFloat (w, 31.0f));
    const int M = w0 - L - LC;
    {
        const int x = x0 + L + M;
        // R is the height still free. With a body of 700 and rows of 90, seven lanes take 630 and
        // the eighth gets the remaining 70 instead of running past the bottom. The small gap is
        // taken from the lane's height, not from the row step.
        int y = D, R = B;
        for (auto& lane : lanes)
        {
            const int rh = juce::jmin (R, pctOfFloat (h, 9.0f));
            lane->setBounds (x, y, LC, max0 (rh - pctOfFloat (h, 0.3f)));
            y += rh;
            R -= rh;
        }
    }

    // The dice of lane 0, in the panel's coordinates, lifted into the top strip.
    lanes[0]->resized();
    // The dice bounds are relative to their lane, hence the added lane position. This has to
    // follow the lane loop, which sets that position. Replacing just y keeps the big button in the
    // column and size of the lane dice.
    const auto dice = lanes[0]->diceButton->getBounds() + lanes[0]->getPosition();
    randomizeAllButton->setBounds (dice.withY (pctOfFloat (h, 10.2f)));

    const int g = pctOfFloat (w, 0.2f);
    const int x = x0 + L + g, width = max0 (M - 2 * g);
    // A is the height still free in the middle column and y the next free top edge; the visible
    // panels each take their strip from both.
    int A = max0 (B), y = D;
    // Taken before any strip is cut off, so the preset rows keep their height when the save panel
    // or pack header opens and merely fewer of them fit.
    presetList->rowHeightBase = A;
    if (savePresetPanel->isVisible())
    {
        const int s = juce::jmin (A, pctOfFloat (h, 21.0f));
        savePresetPanel->setBounds (x, y, width, s);
        y += s;
        A -= s;
    }
    // The sample list is placed before the pack header takes its strip, because showTab hides that
    // header on the samples side. The preset list comes after it: with 700 free and a header of
    // 168, it gets 532.
    sampleList->setBounds (x, y, width, A);
    if (packHeader->isVisible())
    {
        const int p = juce::jmin (A, pctOfFloat (h, 21.0f));
        packHeader->setBounds (x, y, width, p);
        y += p;
        A -= p;
    }
    presetList->setBounds (x, y, width, A);
    // Called explicitly because rowHeightBase may have changed while the list's own bounds did
    // not, and setting equal bounds triggers no layout.
    presetList->relayoutRows();
}

void BWLibraryPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    auto* parent = getParentComponent();
    // The gradient's end points are in the parent's coordinates. Converting them to local ones
    // makes the background continue the parent's without a break at the panel's edge.
    auto p1 = backgroundGradient.point1, p2 = backgroundGradient.point2;
    if (parent != nullptr)
    {
        p1 = getLocalPoint (parent, p1);
        p2 = getLocalPoint (parent, p2);
    }
    const auto second =
        backgroundGradient.getNumColours() >= 2 ? backgroundGradient.getColour (1) : juce::Colours::transparentBlack;
    // Below the gradient's end the background is plain second colour. With p2y at 300 and a height
    // of 800, the plain part covers 299 to 800 and the gradient 0 to 300, so the two overlap by
    // one pixel and leave no seam.
    const int p2y = (int) p2.y;
    g.setColour (second);
    g.fillRect (0, p2y - 1, W, max0 (H - (p2y - 1)));
    // The points are changed on a copy; altering the member would convert them again on the next
    // paint.
    auto gradient = backgroundGradient;
    gradient.point1 = p1;
    gradient.point2 = p2;
    g.setGradientFill (gradient);
    g.fillRect (0, juce::jmin (p2y, 0), W, max0 (p2y));

    const float corner = (float) H * cornerSizePercent / 100.0f;
    g.setColour (uiColour::field);
    g.fillRoundedRectangle (contentArea.toFloat(), corner);

    // X is the left edge of the plate behind the caption and the dice button. In a panel 1000 wide
    // X is 741.15, so with the button at 900 to 950 the caption gets the 159 pixels from 741 to
    // 900, and the plate reaches 2 pixels beyond X and the button.
    const float X = (float) W * 74.115f / 100.0f, gap = (float) W * 0.2f / 100.0f;
    const auto r = randomizeAllButton->getBounds();
    g.setColour (uiColour::libraryBackground);
    g.fillRoundedRectangle (X - gap, (float) r.getY() - gap,
                            juce::jmax (0.0f, juce::jmax (0.0f, (float) r.getRight() - X) + 2 * gap),
                            juce::jmax (0.0f, (float) r.getHeight() + 2 * gap), corner);
    g.setColour (uiColour::textSoft);
    g.setFont (BWFonts::getBoldFont ((float) H * 1.5f / 100.0f, 0.1f));
    g.drawText ("Randomize All", juce::jmin (r.getX(), (int) X), r.getY(), max0 (r.getX() - (int) X), r.getHeight(),
                juce::Justification::centred, true);
}

//==============================================================================
void BWLibraryPanel::showTab (uint8_t tab)
{
    // Tab 0 means presets and any other value samples. Asking for the side already shown returns
    // before any refresh, so a caller that needs fresh content has to refresh the list itself, as
    // revealCurrentItem does.
    const bool presets = tab == 0;
    if (shownSide == (presets ? 0 : 1))
        return;
    shownSide = presets ? 0 : 1;
    presetsTab.setToggleState (presets, juce::dontSendNotification);
    samplesTab.setToggleState (! presets, juce::dontSendNotification);
    presetsTree->setVisible (presets);
    samplesTree->setVisible (! presets);
    browsePackButton.setVisible (presets);
    if (presets)
    {
        // Refreshed before selecting, so that the current preset is looked up among up-to-date
        // rows.
        presetList->refresh (false);
        presetList->selectPresetByName (presetManager.getCurrentPresetId());
        presetList->setVisible (true);
        sampleList->setVisible (false);
        // The header belongs to the pack folder, so returning to this tab must test the folder
        // again; it may have changed while samples were shown.
        packHeader->setVisible (presetManager.browserFolder == BWPresetManager::FolderId_Pack);
        filterBox->setVisible (true);
    }
    else
    {
        sampleList->refresh (false);
        presetList->setVisible (false);
        packHeader->setVisible (false);
        sampleList->setVisible (true);
        filterBox->setVisible (false);
        presetManager.previewPreset ({});
        savePresetPanel->setVisible (false);
    }
    // Has to follow the visibility changes above, since the layout reserves strips for the save
    // panel and pack header only while they are visible.
    resized();
    repaint();
}

// Finds the row for the manager's current folder. Packs sit one level down, where the pack index
// equals the row position because packsUpdated adds them first; other folder ids are positions
// under the root. Returns null when the pack folder is open with no pack chosen, so callers must
// check.
juce::TreeViewItem* BWLibraryPanel::presetFolderRow() const
{
    if (presetManager.browserFolder == BWPresetManager::FolderId_Pack)
        return presetManager.browserPackIndex >= 0 ? packsItem->getSubItem (presetManager.browserPackIndex) : nullptr;
    return presetsRoot.getSubItem ((int) presetManager.browserFolder);
}

void BWLibraryPanel::revealCurrentItem (uint8_t tab)
{
    // The preset library is read again on the worker pool; until it arrives
    // (libraryRescanned) the overlay shows the index as it stands.
    presetManager.updateContentInBackground();
    packsUpdated();
    // The sample library is read before foldersUpdated, which builds its rows from the manager's
    // list of added folders.
    sampleManager.updateContent();
    foldersUpdated();

    const auto folder = presetManager.browserFolder;
    showTab (tab);
    if (tab == 0)
        packHeader->browserContentChanged();

    // A negative pack index in the pack folder means "Create New Pack +" is the current row. That
    // row is first among the children only when there are no packs at all; if it is selected then,
    // the presets tab falls back to All and does notify, because the folder really changes. In the
    // other case the row merely mirrors the manager, so no notification is sent.
    if (folder != BWPresetManager::FolderId_Pack || presetManager.browserPackIndex >= 0)
    {
        auto* row = presetFolderRow();
        if (row != nullptr && row->canBeSelected() && ! row->isSelected())
            row->setSelected (true, false, juce::dontSendNotification);
    }
    else if (auto* first = packsItem->getSubItem (0); first != nullptr && first->isSelected() && tab == 0)
        presetsRoot.getSubItem (0)->setSelected (true, true, juce::sendNotification);

    browserFolderChanged();
    // Repeats the refresh that showTab does, because showTab returns early when the requested tab
    // was already showing.
    if (tab == 0)
    {
        presetList->refresh (false);
        presetList->selectPresetByName (presetManager.getCurrentPresetId());
    }
    else
        sampleList->refresh (false);
}

// The order matters when opening: browserContentChanged hides the save panel whenever it runs, so
// the panel is made visible after the switch to the user folder, and the name is filled in after
// that.
void BWLibraryPanel::setSavePresetPanelVisible (bool visible)
{
    presetManager.previewPreset ({});
    if (visible)
    {
        revealCurrentItem (0);
        presetManager.setBrowserFolder (BWPresetManager::FolderId_User, -1);
        savePresetPanel->setVisible (true);
        savePresetPanel->prefillName();
    }
    else
        savePresetPanel->setVisible (false);
    resized();
}

//==============================================================================
void BWLibraryPanel::launch (const juce::String& title, const juce::File& start, const juce::String& patterns,
                             juce::Component* parent, int chooserFlags,
                             std::function<void (const juce::Array<juce::URL>&)> onResult)
{
    // One chooser at a time: a new one replaces (and closes) the previous one.
    fileChooser = std::make_unique<juce::FileChooser> (title, start, patterns, true, false, parent);
    // When launchChooser is set it is called instead of opening the dialog. It is not given
    // onResult, so no choice comes back through this path.
    if (launchChooser)
    {
        launchChooser (title, start, chooserFlags);
        return;
    }
    juce::WeakReference<BWLibraryPanel> weakThis (this);
    // The chooser answers later, possibly after the panel has gone, hence the weak reference. A
    // cancelled dialog delivers an empty array, which both result handlers accept as nothing to
    // do.
    fileChooser->launchAsync (chooserFlags, [weakThis, onResult] (const juce::FileChooser& fc) {
        if (weakThis != nullptr)
            onResult (fc.getURLResults());
    });
}

void BWLibraryPanel::importPack()
{
    juce::WeakReference<BWLibraryPanel> weakThis (this);
    launch ("Import pack..", lastPackFolder, "*." + packConstants::packExtension, this,
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                | juce::FileBrowserComponent::canSelectMultipleItems,
            [weakThis] (const juce::Array<juce::URL>& results) {
                if (weakThis != nullptr)
                    weakThis->importPackChosen (results);
            });
}

// Handles the choices in order and stops at the first that is not an existing local file. If the
// second of three fails, the first has already been handed to the import and the third is not
// looked at.
void BWLibraryPanel::importPackChosen (const juce::Array<juce::URL>& results)
{
    for (const auto& url : results)
    {
        if (! url.isLocalFile())
            return;
        const auto file = url.getLocalFile();
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return;
        // Remembered so that the next import dialog opens in the same place.
        lastPackFolder = file.getParentDirectory();
        presetManager.importPack (url, {}, {});
    }
}

void BWLibraryPanel::addDirectory()
{
    juce::WeakReference<BWLibraryPanel> weakThis (this);
    launch ("Add folder to the list..", lastAudioFolder, {}, this,
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
            [weakThis] (const juce::Array<juce::URL>& results) {
                if (weakThis != nullptr)
                    weakThis->addDirectoryChosen (results);
            });
}

void BWLibraryPanel::addDirectoryChosen (const juce::Array<juce::URL>& results)
{
    if (results.isEmpty())
        return;
    // The dialog does not allow multiple selection, so the first result is the whole choice.
    const auto& url = results.getReference (0);
    if (url.isLocalFile() && url.getLocalFile().isDirectory())
    {
        const auto folder = url.getLocalFile();
        // Keeps the parent, so the next dialog opens where the neighbouring folders are listed.
        lastAudioFolder = folder.getParentDirectory();
        sampleManager.addDirectory (zib::File (folder));
        return;
    }
    // Reached when the choice is not local or not a directory; the user is told instead of the
    // choice being dropped silently.
    manager.userNotifier().addPopupMessage (BWPopupType::customFolderRefused);
}

//==============================================================================
void BWLibraryPanel::searchTextChanged (const juce::String& text)
{
    // Unchanged text is not sent to the manager again. The sample list stores the text even while
    // hidden and picks it up when showTab refreshes it.
    if (text != presetManager.filterWildcard)
        presetManager.setPresetFilterWildcard (text);
    sampleList->filterText = text;
    if (sampleList->isVisible())
        sampleList->refresh (true);
}

void BWLibraryPanel::randomizeAll()
{
    manager.randomizeSamples();
    startDiceFlash();
}

void BWLibraryPanel::refreshPresetList() { presetList->refresh (false); }

// Flashes the lane dice with two delayed callers: one presses a button, the other, started with
// twice the delay, releases it. Each reads the lane from its own callIndex, limited to 0 to 7 so
// that it cannot index past the last lane.
void BWLibraryPanel::startDiceFlash()
{
    juce::Component::SafePointer<BWLibraryPanel> safeThis (this);
    diceFlashOn.callAfterDelay (50, [safeThis] {
        if (safeThis != nullptr)
            safeThis->lanes[(size_t) juce::jlimit (0, 7, safeThis->diceFlashOn.callIndex)]->diceButton->setState (
                juce::Button::buttonDown);
    });
    diceFlashOff.callAfterDelay (100, [safeThis] {
        if (safeThis != nullptr)
            safeThis->lanes[(size_t) juce::jlimit (0, 7, safeThis->diceFlashOff.callIndex)]->diceButton->setState (
                juce::Button::buttonNormal);
    });
}

//==============================================================================
// Raised on the import job's thread, delivered here on the message thread.
void BWLibraryPanel::importStarted() { progressBar->setVisible (true); }
void BWLibraryPanel::importEnded() { progressBar->setVisible (false); }

// Brings the panel in line with a folder change the manager has already made, which is why the row
// is selected without a notification. The second resized is needed because the pack header's
// visibility changes after the first.
void BWLibraryPanel::browserContentChanged()
{
    presetManager.previewPreset ({});
    savePresetPanel->setVisible (false);
    resized();
    if (auto* row = presetFolderRow(); row != nullptr && row->canBeSelected())
        row->setSelected (true, true, juce::dontSendNotification);
    packHeader->setVisible (shownSide == 0 && presetManager.browserFolder == BWPresetManager::FolderId_Pack);
    resized();
}

void BWLibraryPanel::smartPresetsUpdated()
{
    // Position 4 is the Smart row added fifth in the constructor. Its icon is a plain field, so
    // assigning it draws nothing until the tree is repainted.
    if (auto* smart = dynamic_cast<BrowserPresetItem*> (presetsRoot.getSubItem (4)))
        smart->icon = BWResources::getInstance().getDrawable (presetManager.hasSmartPresets() ? "smartpresetactive"
                                                                                               : "smartpresetinactive");
    presetsTree->repaint();
}

// Rebuilds the rows under Packs. Clearing deletes the old ones, so pointers to them become invalid
// and the selection has to be set again. Packs must come first and in the manager's order, since
// presetFolderRow and packChanged use the pack index as the row position; the action rows follow
// them.
void BWLibraryPanel::packsUpdated()
{
    packsItem->clearSubItems();
    const bool showingPack = presetManager.browserFolder == BWPresetManager::FolderId_Pack;
    const auto names = presetManager.getPackNames();
    for (size_t i = 0; i < names.size(); ++i)
    {
        auto* row = new BrowserPresetItem (*this, BrowserPresetItem::kindPack, names[i], nullptr, false);
        packsItem->addSubItem (row);
        if (showingPack && (int) i == presetManager.browserPackIndex)
            row->setSelected (true, true, juce::sendNotification);
    }
    auto* newPack = new BrowserPresetItem (*this, BrowserPresetItem::kindNewPack, "Create New Pack +", nullptr, false);
    packsItem->addSubItem (newPack);
    if (showingPack && presetManager.browserPackIndex < 0)
        newPack->setSelected (true, true, juce::sendNotification);
    packsItem->addSubItem (new BrowserPresetItem (*this, BrowserPresetItem::kindImport, {}, nullptr, false));

    // Counts the files directly inside the factory folder. Any other total than the complete one
    // adds the download row, so 889 and 891 both show it.
    const int factoryFiles = presetManager.getFactoryFolder().getNumberOfChildFiles (juce::File::findFiles, "*");
    if (factoryFiles != completeFactoryCount)
        packsItem->addSubItem (new BrowserPresetItem (*this, BrowserPresetItem::kindDownload, {}, nullptr, false));
}

void BWLibraryPanel::libraryRescanned()
{
    // The pack rows are rebuilt only when the packs are others than the rows
    // show; a pack shown stays shown, wherever it now stands.
    const auto names = presetManager.getPackNames();
    // The old names are read back from the rows. Only pack rows count, as the create, import and
    // download rows share the same parent.
    std::vector<juce::String> shown;
    for (int i = 0; i < packsItem->getNumSubItems(); ++i)
        if (auto* row = dynamic_cast<BrowserPresetItem*> (packsItem->getSubItem (i));
            row != nullptr && row->kind == BrowserPresetItem::kindPack)
            shown.push_back (row->name);

    if (names != shown)
    {
        const bool showingPack = presetManager.browserFolder == BWPresetManager::FolderId_Pack;
        const auto index = presetManager.browserPackIndex;
        // The manager's index still refers to the old order, so the name is looked up in the old
        // list. If the rows were A, B, C with B open and the packs are now B, C, the index moves
        // from 1 to 0; if B is gone, the browser goes to All.
        const auto shownName =
            showingPack && index >= 0 && (size_t) index < shown.size() ? shown[(size_t) index] : juce::String();
        if (shownName.isNotEmpty())
        {
            const auto now = std::find (names.begin(), names.end(), shownName);
            if (now == names.end())
                presetManager.setBrowserFolder (BWPresetManager::FolderId_All, -1);
            else if (now - names.begin() != index)
                presetManager.setBrowserFolder (BWPresetManager::FolderId_Pack, (int16_t) (now - names.begin()));
        }
        // Runs after the index has been corrected, because packsUpdated selects the row at
        // browserPackIndex.
        packsUpdated();
    }
    smartPresetsUpdated();
    // A hidden list is left alone, as showTab refreshes it when it appears.
    if (presetList->isVisible())
        presetList->refresh (true);
}

void BWLibraryPanel::packChanged (int16_t index)
{
    // The index is checked against the pack count as well as the row count, since action rows
    // follow the packs and would otherwise pass for one.
    if (index < 0 || (size_t) index >= presetManager.getNumPacks() || index >= packsItem->getNumSubItems())
        return;
    auto* row = packsItem->getSubItem (index);
    if (packsItem->isOpen() && presetsTree->isVisible())
        row->repaintItem();
}

// Rebuilds all sample folder rows. The open state and scroll position are saved before clearing,
// because that deletes the rows, and are restored once the new ones exist.
void BWLibraryPanel::foldersUpdated()
{
    auto openness = samplesTree->getOpennessState (true);

    samplesRoot.clearSubItems();
    const auto root = sampleManager.getLibraryRoot();
    const auto add = [this] (short kind, const zib::File& file, const juce::String& name, const juce::Drawable* icon) {
        samplesRoot.addSubItem (new BrowserSampleItem (*this, kind, 0, file, name, icon));
    };
    add (BrowserSampleItem::kindAll, {}, "All", nullptr);
    add (BrowserSampleItem::kindFactory, zib::File (root.getChildFile (BWSampleManager::factorySamplesName)),
         "Factory Samples", nullptr);
    add (BrowserSampleItem::kindUser, {}, "User Samples", nullptr);
    add (BrowserSampleItem::kindFavorites, {}, "Favorites", BWResources::getInstance().getDrawable ("loveinactive"));
    add (BrowserSampleItem::kindImported, zib::File (root.getChildFile (BWSampleManager::importedSamplesName)),
         "Imported Samples", nullptr);
    add (BrowserSampleItem::kindExported, zib::File (root.getChildFile (BWSampleManager::exportedLoopsName)),
         "Exported Loops", nullptr);
    // Added folders carry their path as the row name and keep the folder itself, by which
    // browserFolderChanged tells them apart.
    for (const auto& folder : sampleManager.getAddedFolders())
        add (BrowserSampleItem::kindFolder, folder, folder.file.getFullPathName(), nullptr);
    add (BrowserSampleItem::kindAddFolder, {}, "Add Folder +", nullptr);

    if (openness != nullptr)
        samplesTree->restoreOpennessState (*openness, true);
}

void BWLibraryPanel::browserFolderChanged()
{
    // Row kinds are compared with the manager's folder id as numbers, so the two sets of values
    // have to stay equal.
    const auto kind = (short) sampleManager.getBrowserFolderId();
    const auto path = sampleManager.getBrowserFolder().file.getFullPathName();
    for (int i = 0; i < samplesRoot.getNumSubItems(); ++i)
    {
        auto* row = dynamic_cast<BrowserSampleItem*> (samplesRoot.getSubItem (i));
        if (row == nullptr || row->kind != kind)
            continue;
        // All added folders share one kind, so the path decides between them; for the other kinds
        // the kind alone is enough.
        if (kind == BrowserSampleItem::kindFolder && row->file.file.getFullPathName() != path)
            continue;
        if (row->canBeSelected())
            row->setSelected (true, true, juce::dontSendNotification);
        return;
    }
}

void BWLibraryPanel::selectedTrackChanged (uint8_t)
{
    if (isVisible() && isShowing())
        repaint();
}

void BWLibraryPanel::wasRandomized() { startDiceFlash(); }

// Swaps the lane components rather than rebuilding them. After swapping 0 and 3, the component
// that showed track 0 is lanes[3] and is told its new number. resized then moves both to their
// rows and takes the randomize button's position from the new lane 0.
void BWLibraryPanel::tracksSwapped (uint8_t a, uint8_t b)
{
    if (a > 7 || b > 7 || a == b)
        return;
    std::swap (lanes[a], lanes[b]);
    lanes[a]->setTrack (a);
    lanes[b]->setTrack (b);
    resized();
}

void BWLibraryPanel::visibilityChanged() { followTransport(); }

void BWLibraryPanel::playingChanged (bool) { followTransport(); }

// Called whenever visibility or playback changes, and once from the constructor. The running timer
// is not restarted, which would put off its next tick.
void BWLibraryPanel::followTransport()
{
    // The lanes light only while the transport plays: stopped or hidden, no timer.
    if (isVisible() && manager.transport().playing)
    {
        if (! isTimerRunning())
            startTimer (33);
        return;
    }
    stopTimer();
    // One tick by hand after the timer has stopped: with the transport stopped it turns all lane
    // lights off, which no later tick would do.
    timerCallback();
}

void BWLibraryPanel::timerCallback()
{
    const bool playing = manager.transport().playing;
    for (size_t t = 0; t < 8; ++t)
    {
        // A lane without a track counts as silent, and the sample is not queried at all unless the
        // transport plays.
        auto* track = manager.getTrack ((int) t);
        // Never waits on the audio thread: a busy lock only delays the light by a tick.
        const bool sounding = playing && track != nullptr && track->sample.isSoundingInRange();
        lanes[t]->trackButton->setToggleState (sounding, juce::dontSendNotification);
    }
}

// Searches the top level first, then the rows under Packs, and returns the first match, so
// kindPack yields the first pack. The result is null when no such row exists, as with the download
// row of a complete factory folder. A row under Packs is valid only until packsUpdated rebuilds
// them.
BWLibraryPanel::BrowserPresetItem* BWLibraryPanel::findPresetRow (short kind) const
{
    for (auto* parent : { (const juce::TreeViewItem*) &presetsRoot, (const juce::TreeViewItem*) packsItem })
        for (int i = 0; i < parent->getNumSubItems(); ++i)
            if (auto* row = dynamic_cast<BrowserPresetItem*> (parent->getSubItem (i));
                row != nullptr && row->kind == kind)
                return row;
    return nullptr;
}

// Returns the first row of the kind, so kindFolder gives the first added folder, or null if there
// is none. foldersUpdated deletes these rows, so the pointer should not be kept.
BWLibraryPanel::BrowserSampleItem* BWLibraryPanel::findSampleRow (short kind) const
{
    for (int i = 0; i < samplesRoot.getNumSubItems(); ++i)
        if (auto* row = dynamic_cast<BrowserSampleItem*> (samplesRoot.getSubItem (i));
            row != nullptr && row->kind == kind)
            return row;
    return nullptr;
}
