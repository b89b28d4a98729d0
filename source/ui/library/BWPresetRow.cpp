/*
 * Runs one row of the preset list, from its buttons and inline rename to tags, samples and drag
 * and drop. Clicks write the new state to the row's item and pass it to the preset manager, whose
 * listener callbacks then update the widgets. A press starts a hold timer; either enough mouse
 * movement or that timer begins a drag, and the release ends it. The drag flag lives in the list,
 * so the rows share it. Loading, deleting, renaming or refreshing can rebuild the list, so later
 * steps and delayed answers work from copied ids and safe pointers instead of the row.
 */
#include "ui/library/BWPresetRow.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWUserNotifier.h"
#include "foundation/zib_SamplePlayer.h"
#include "manager/BWManager.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWTagSelectorPanel.h"
#include "ui/kit/BWUiColours.h"
#include "ui/library/BWPresetList.h"

namespace
{
using PresetItem = BWPresetList::PresetItem;

// The cast is unchecked, so a row must be built with a PresetItem and no other kind of tree item.
PresetItem& itemOf (juce::TreeViewItem& item) { return static_cast<PresetItem&> (item); }

// An index past the end of the table falls back to entry 0, the same text a new tag button starts
// with.
juce::String genreName (uint8_t genre) { return genre < genreNames.size() ? genreNames[genre] : genreNames[0]; }

// Only the first pointer (the mouse or the first finger) drives a row.
bool isFirstSource (const juce::MouseEvent& e) { return e.source.getIndex() == 0; }

void setTextIfChanged (juce::Button& b, const juce::String& text)
{
    if (b.getButtonText() != text)
    {
        b.setButtonText (text);
        b.repaint();
    }
}
} // namespace

//==============================================================================
void BWPlainButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool down)
{
    // A held button looks the same as a toggled one, so a button without a toggle state still
    // reacts to the press.
    const bool on = b.getToggleState() || down;
    g.setColour (on ? backgroundOnColour : backgroundOffColour);
    // The radius is a percentage of the height: at the default 5, a button 40 pixels high gets
    // corners of 2 pixels.
    g.fillRoundedRectangle (b.getLocalBounds().toFloat(), (float) b.getHeight() * (float) cornerSizePercent / 100.0f);
}

juce::Font BWPlainButtonLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return BWFonts::getBoldFont ((float) buttonHeight * (float) fontHeightPercent / 100.0f, 0.1f);
}

void BWPlainButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool down)
{
    const bool on = b.getToggleState() || down;
    g.setFont (getTextButtonFont (b, b.getHeight()));
    g.setColour (on ? textOnColour : textOffColour);
    g.drawFittedText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, 1);
}

void BWPlainButtonLAF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& b, bool highlighted, bool down)
{
    // Draws the plate and no label. The colour is passed empty because drawButtonBackground
    // ignores it and uses this class's own fields.
    drawButtonBackground (g, b, {}, highlighted, down);
}

//==============================================================================
BWPresetRow::SampleButton::SampleButton (zib::SamplePlayer& p) : player (p) {}

BWPresetRow::SampleButton::~SampleButton() = default;

juce::String BWPresetRow::SampleButton::getShownName() const
{
    // Both separators are tried, so a path from either kind of system is reduced to its file name;
    // a separator that is not found leaves the text as it is.
    auto path = file.file.getFullPathName();
    auto name = path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);
    // A name of 30 characters becomes 28 plus two dots, so the result is never longer than 30.
    if (name.length() >= 30)
        name = name.substring (0, 28) + "..";
    return name;
}

void BWPresetRow::SampleButton::paintButton (juce::Graphics& g, bool, bool)
{
    // The left 1.5 heights stay empty, then comes a square for the icon, then the name. At 300 by
    // 20 the icon square spans 30 to 50 and the text starts at 54 with a width of 246.
    const int w = getWidth(), h = getHeight();
    const auto name = getShownName();
    const int iconArea = (int) ((float) h * 150.0f / 100.0f);
    const int side = juce::jmin (juce::jmax (0, w - iconArea), h);
    const float inset = (float) h * 0.2f;
    BWResources::getInstance()
        .getDrawable (isPlaying ? "playactive" : "playinactive")
        ->drawWithin (g, juce::Rectangle<float> ((float) iconArea, 0.0f, (float) side, (float) h).reduced (inset),
                      juce::RectanglePlacement::centred, 1.0f);

    g.setColour (name.isNotEmpty() && isPlaying ? uiColour::current : uiColour::textSoft);
    // The "---" placeholder for an empty name is drawn in a smaller font than a real name.
    g.setFont (BWFonts::getBoldFont ((float) h * (name.isEmpty() ? 0.25f : 0.37f), 0.1f));
    const float x = (float) (iconArea + side) + 0.2f * (float) h;
    g.drawText (name.isEmpty() ? juce::String ("---") : name,
                juce::Rectangle<float> (x, 0.0f, juce::jmax (0.0f, (float) (w - iconArea - side) - 0.2f * (float) h),
                                        (float) h),
                juce::Justification::centredLeft, true);
}

void BWPresetRow::SampleButton::mouseDown (const juce::MouseEvent& e)
{
    // 2.5 heights is the right edge of the icon square in paintButton. A press left of it plays
    // the sample while held; a press further right plays nothing and leaves mouseDrag free to
    // start a drag.
    if (e.x < (int) ((float) getHeight() * 250.0f / 100.0f))
    {
        player.play (file, {});
        isPlaying = true;
        repaint();
    }
}

void BWPresetRow::SampleButton::mouseDrag (const juce::MouseEvent& e)
{
    // A press that started playback never turns into a drag, and isDragging limits a press to one
    // drag start.
    if (isPlaying || isDragging)
        return;
    const int w = getWidth(), h = getHeight();
    // The size is kept at 1 by 1 or more because an image needs a positive width and height.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    {
        juce::Graphics g (image);
        g.fillAll (uiColour::hoverFill.withAlpha ((juce::uint8) 0x33));
        g.setFont (BWFonts::getBoldFont ((float) h * 0.27f, 0.1f));
        g.setColour (uiColour::text.withAlpha ((juce::uint8) 0x80));
        auto label = file.file.getFileNameWithoutExtension().substring (1);
        // A label of 52 characters becomes 49 plus two dots, which makes 51.
        if (label.length() >= 52)
            label = label.substring (0, 49) + "..";
        const int x = (int) ((float) h * 120.0f / 100.0f);
        g.drawText (label, x, 0, juce::jmax (0, juce::jmax (0, w - x) - 2 * h), h, juce::Justification::centredLeft,
                    true);
    }
    // The negated mouse position puts the picture's top left corner on the button's, so it appears
    // to lift off from where it was pressed.
    const juce::Point<int> offset (-e.x, -e.y);
    // The description is a plain string starting with "sf", while a dragged row sends an array of
    // strings starting with "p"; drop targets can tell them apart by that.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        container->startDragging ("sf" + file.file.getFullPathName(), this, juce::ScaledImage (image, 1.0), false,
                                  &offset);
    // Set even when no container was found, so the picture is not built again on each further move
    // of the same press.
    isDragging = true;
}

void BWPresetRow::SampleButton::mouseUp (const juce::MouseEvent&)
{
    // Runs on every release, whether the press played, dragged or did neither, so both flags start
    // clear at the next press.
    player.stop();
    isPlaying = false;
    isDragging = false;
    repaint();
}

//==============================================================================
BWPresetRow::BWPresetRow (juce::TreeViewItem& i)
    : treeItem (i), presetManager (itemOf (i).presetManager), popupController (itemOf (i).popupController)
{
    auto& item = itemOf (treeItem);
    auto& list = item.list;

    playButton = makeImageButton ("playinactive", "playactive", true, 25.0f);
    playButton->setToggleState (item.isPreviewing, juce::dontSendNotification);
    playButton->onClick = [this] { togglePreview(); };
    // Added hidden first; the next line shows it unless this is the current preset, which gets no
    // preview button.
    addChildComponent (*playButton);
    playButton->setVisible (! item.isCurrent);

    // Factory presets get no editor, edit or erase button. These pointers stay null for them, so
    // code that uses them has to check first.
    if (! item.isFactory)
    {
        nameEditor = std::make_unique<juce::TextEditor>();
        nameEditor->setJustification (juce::Justification::centredLeft);
        nameEditor->setColour (juce::TextEditor::backgroundColourId, uiColour::renameField);
        nameEditor->setColour (juce::TextEditor::outlineColourId, uiColour::transparent);
        nameEditor->setColour (juce::TextEditor::focusedOutlineColourId, uiColour::transparent);
        nameEditor->setColour (juce::TextEditor::textColourId, uiColour::text);
        nameEditor->setColour (juce::TextEditor::highlightColourId, uiColour::nameSelection);
        nameEditor->setColour (juce::CaretComponent::caretColourId, uiColour::caret);
        // The true hands the filter over to the editor, which deletes it.
        nameEditor->setInputFilter (new BWFileNameFilter(), true);
        nameEditor->onReturnKey = [this] { commitRename(); };
        // Hiding comes first: the focus lost by it then finds the editor invisible and does not
        // commit the text being thrown away.
        nameEditor->onEscapeKey = [this] {
            nameEditor->setVisible (false);
            nameEditor->setText (itemOf (treeItem).displayName, false);
        };
        // commitRename hides the editor itself, which takes the focus away; the visibility check
        // keeps that from committing a second time.
        nameEditor->onFocusLost = [this] {
            if (nameEditor->isVisible())
                commitRename();
        };
        addChildComponent (*nameEditor);

        editButton = makeImageButton ("editinactive", "editactive", false, 30.0f);
        editButton->onClick = [this] { startRename(); };
        addAndMakeVisible (*editButton);

        eraseButton = makeImageButton ("eraseinactive", "eraseactive", false, 30.0f);
        eraseButton->addShortcut (juce::KeyPress (juce::KeyPress::deleteKey));
        eraseButton->onClick = [this] { askToErase(); };
        addAndMakeVisible (*eraseButton);
    }

    loveButton = makeImageButton ("loveinactive", "loveactive", true, 30.0f);
    loveButton->setTriggeredOnMouseDown (false);
    // The button flips its own state before onClick runs, so the handler reads the new value from
    // it. The smart and open buttons work the same way.
    loveButton->setClickingTogglesState (true);
    loveButton->setToggleState (item.isFavourite, juce::dontSendNotification);
    loveButton->onClick = [this] { toggleFavorite(); };
    addAndMakeVisible (*loveButton);

    smartButton = makeImageButton ("smartpresetinactive", "smartpresetactive", true, 30.0f);
    smartButton->setTriggeredOnMouseDown (false);
    smartButton->setClickingTogglesState (true);
    smartButton->setToggleState (item.isSmart, juce::dontSendNotification);
    smartButton->onClick = [this] { toggleSmart(); };
    addAndMakeVisible (*smartButton);

    openButton = makeImageButton ("arrowdulldown", "arrowdullup", true, 40.0f);
    openButton->setClickingTogglesState (true);
    openButton->setToggleState (item.isOpen(), juce::dontSendNotification);
    openButton->onClick = [this] { toggleOpen(); };
    addAndMakeVisible (*openButton);

    for (int s = 0; s < 3; ++s)
    {
        auto b = std::make_unique<juce::TextButton>();
        b->setWantsKeyboardFocus (false);
        // The look and feel belongs to the list and the button just points to it, which is why the
        // destructor has to detach it.
        b->setLookAndFeel (&list.tagLookAndFeel);
        b->setColour (juce::ComboBox::textColourId, uiColour::textSoft);
        b->setButtonText (genreNames[0]);
        b->onClick = [this, s] { openTagSlot (s); };
        b->setEnabled (! item.isFactory);
        addAndMakeVisible (*b);
        tagButtons[(size_t) s] = std::move (b);
    }

    // The load handlers keep the manager and a copy of the id instead of the row, so they stay
    // valid if loading rebuilds the rows while they run.
    const auto id = item.id;
    auto* pm = &presetManager;
    loadSoundsButton = std::make_unique<juce::TextButton> ("LOAD SOUNDS");
    loadSoundsButton->setLookAndFeel (&list.buttonLookAndFeel);
    loadSoundsButton->onClick = [pm, id] { pm->loadPreset (id, LoadingMode_SoundOnly); };
    addAndMakeVisible (*loadSoundsButton);
    loadPatternButton = std::make_unique<juce::TextButton> ("LOAD PATTERN");
    loadPatternButton->setLookAndFeel (&list.buttonLookAndFeel);
    loadPatternButton->onClick = [pm, id] { pm->loadPreset (id, LoadingMode_AllButSound); };
    addAndMakeVisible (*loadPatternButton);

    for (size_t t = 0; t < 8; ++t)
    {
        sampleButtons[t] = std::make_unique<SampleButton> (list.manager.getSamplePlayer());
        addAndMakeVisible (*sampleButtons[t]);
    }

    // A row made for an item that is already open fills its samples and tags from what the manager
    // holds now, since the notification may have passed before the row existed.
    if (item.isOpen())
        presetPreloaded (item.id);

    // The item outlives rows scrolled off screen: it reaches this one only while it exists.
    juce::Component::SafePointer<BWPresetRow> safeThis (this);
    item.onOpennessChanged = [safeThis] (bool open) {
        if (safeThis != nullptr)
            safeThis->openButton->setToggleState (open, juce::dontSendNotification);
    };

    // Registered last, because the callbacks use the play, tag and sample buttons without checking
    // that they exist.
    presetManager.addListener (this);
}

BWPresetRow::~BWPresetRow()
{
    // The item may be half destroyed already (the tree deletes rows from the item's
    // destructor): nothing here reaches it, and a focus lost on the way out renames nothing.
    stopTimer();
    if (nameEditor != nullptr)
    {
        nameEditor->onFocusLost = nullptr;
        nameEditor->onReturnKey = nullptr;
        nameEditor->onEscapeKey = nullptr;
    }
    presetManager.removeListener (this);
    // The list's look and feel objects must have no users left when they are destroyed, and the
    // list may go soon after its rows.
    for (auto& b : tagButtons)
        b->setLookAndFeel (nullptr);
    loadSoundsButton->setLookAndFeel (nullptr);
    loadPatternButton->setLookAndFeel (nullptr);
}

juce::String BWPresetRow::getId() const { return itemOf (treeItem).id; }

void BWPresetRow::showItemState()
{
    // The toggles are set without notification, so copying the item's state into the buttons does
    // not run their click handlers and write it back.
    const auto& item = itemOf (treeItem);
    if (nameEditor != nullptr)
        nameEditor->setVisible (false); // a rename in progress ends unsaved, as with a new row
    playButton->setVisible (! item.isCurrent);
    playButton->setToggleState (item.isPreviewing, juce::dontSendNotification);
    loveButton->setToggleState (item.isFavourite, juce::dontSendNotification);
    smartButton->setToggleState (item.isSmart, juce::dontSendNotification);
    openButton->setToggleState (item.isOpen(), juce::dontSendNotification);
    repaint();
}

juce::String BWPresetRow::shortenName (const juce::String& name)
{
    return name.length() >= 32 ? name.substring (0, 29) + ".." : name;
}

//==============================================================================
void BWPresetRow::currentPresetChanged (juce::String id)
{
    // Each row on screen compares the id with its own, so the previous current row clears itself
    // and gets its preview button back in the same round.
    auto& item = itemOf (treeItem);
    item.isCurrent = id == item.id;
    playButton->setVisible (! item.isCurrent);
    repaint();
}

void BWPresetRow::previewPresetChanged (juce::String id)
{
    auto& item = itemOf (treeItem);
    item.isPreviewing = id == item.id;
    playButton->setToggleState (item.isPreviewing, juce::dontSendNotification);
}

void BWPresetRow::presetPreloaded (juce::String id)
{
    // The manager holds one preload at a time for the whole list; a row whose id differs keeps
    // what it shows.
    if (id != itemOf (treeItem).id)
        return;
    for (size_t t = 0; t < 8; ++t)
    {
        auto& b = *sampleButtons[t];
        b.file = presetManager.getPreloadedSamples()[t];
        b.setTooltip (b.file.file.getFullPathName());
        b.repaint();
    }
    for (size_t s = 0; s < 3; ++s)
        setTextIfChanged (*tagButtons[s], genreName (presetManager.getPreloadedGenreTags()[s]));
}

//==============================================================================
void BWPresetRow::togglePreview()
{
    auto& item = itemOf (treeItem);
    item.list.selectAlone (item);
    // Asks the manager, not the item's flag, what is being previewed. If it is this preset, an
    // empty id is sent to end the preview. The button's state is left to previewPresetChanged.
    presetManager.previewPreset (presetManager.getPreviewedPresetId() == item.id ? juce::String() : item.id);
}

void BWPresetRow::startRename()
{
    if (nameEditor == nullptr)
        return;
    auto& item = itemOf (treeItem);
    item.list.selectAlone (item);
    // The text goes in first and the editor is shown before toFront asks for the keyboard focus,
    // since a hidden component cannot take it. With everything selected, typing replaces the old
    // name.
    nameEditor->setText (item.displayName, true);
    nameEditor->setVisible (true);
    nameEditor->toFront (true);
    nameEditor->selectAll();
}

void BWPresetRow::commitRename()
{
    if (nameEditor == nullptr || ! nameEditor->isVisible())
        return;
    // Hidden before anything else, so the focus loss this causes returns at the check above. The
    // text can still be read afterwards, and an empty one leaves the name as it was.
    nameEditor->setVisible (false);
    const auto text = nameEditor->getText();
    auto& item = itemOf (treeItem);
    if (text.isEmpty())
        return;
    // The part of the id before the name is kept. With the text "Snare", "Iset/Kick" becomes
    // "Iset/Snare" and "UKick" becomes "USnare".
    const auto prefix =
        item.id.startsWithChar ('I') ? item.id.upToFirstOccurrenceOf ("/", true, false) : juce::String ("U");
    const auto newId = prefix + text;
    // The manager renames first; if it refuses, the item keeps its old id and the row goes on
    // showing the old name.
    if (newId == item.id || ! presetManager.renamePreset (item.id, newId))
        return;
    item.setId (newId);
    repaint();
    auto& list = item.list;
    // Both may rebuild the rows, this one among them: nothing of it is used afterwards.
    if (presetManager.filterWildcard.isNotEmpty())
        list.refresh (true);
    else
        list.sortAfterRename (item);
}

void BWPresetRow::toggleFavorite()
{
    auto& item = itemOf (treeItem);
    item.list.selectAlone (item);
    // The item keeps a copy so that a row created later for it shows the same state.
    item.isFavourite = loveButton->getToggleState();
    presetManager.setFavorite (item.id, item.isFavourite);
}

void BWPresetRow::toggleSmart()
{
    auto& item = itemOf (treeItem);
    item.list.selectAlone (item);
    item.isSmart = smartButton->getToggleState();
    presetManager.setSmart (item.id, item.isSmart);
}

void BWPresetRow::toggleOpen()
{
    auto& item = itemOf (treeItem);
    item.list.selectAlone (item);
    // The check avoids opening or closing an item that is already in the wanted state. When the
    // item reports its change, onOpennessChanged sets this button silently, so the two cannot call
    // each other in a loop.
    if (openButton->getToggleState() != item.isOpen())
        item.setOpen (openButton->getToggleState());
}

void BWPresetRow::askToErase()
{
    auto& item = itemOf (treeItem);
    // The answer comes later: it works from the id, and reaches the list only if it still exists.
    juce::Component::SafePointer<BWPresetList> safeList (&item.list);
    auto* pm = &presetManager;
    const auto id = item.id;
    popupController.addPopupMessage (BWPopupType::deletePreset, item.displayName, [safeList, pm, id] (int answer) {
        // Any answer other than yes, including a dismissal reported as another value, leaves the
        // preset alone.
        if (answer != BWUserNotifier::resultYes)
            return;
        pm->deletePreset (id, false, true);
        if (safeList != nullptr)
            safeList->refresh (false);
    });
}

void BWPresetRow::openTagSlot (int slot)
{
    auto& item = itemOf (treeItem);
    auto* selector = item.list.tagSelector;
    // There may be no selector, and just slots 0 to 2 exist, so anything else is ignored before
    // the slot is used as an index.
    if (selector == nullptr || slot < 0 || slot > 2)
        return;
    juce::Component::SafePointer<BWPresetList> safeList (&item.list);
    auto* pm = &presetManager;
    const auto id = item.id;
    selector->showForTagSlot ((uint8_t) slot, pm->getPreloadedGenreTags(), [safeList, pm, id, slot] (uint8_t genre) {
        if (safeList == nullptr)
            return;
        // Only this row's own preload may be written back: another row opened
        // since, or a preload that failed, leaves the preset as it is.
        auto* owner = safeList->findItem (id);
        if (owner == nullptr || ! owner->preloaded || pm->getPreloadedPresetId() != id)
            return;
        // The tags are read again when the choice is made, and one slot is changed: {3, 5, 7} with
        // slot 1 and genre 9 becomes {3, 9, 7}. Choosing the genre already there saves nothing and
        // rebuilds nothing.
        auto tags = pm->getPreloadedGenreTags();
        if (tags[(size_t) slot] == genre)
            return;
        tags[(size_t) slot] = genre;
        pm->updatePresetTags (id, tags);
        safeList->refresh (true);
    });
}

//==============================================================================
void BWPresetRow::mouseDown (const juce::MouseEvent& e)
{
    if (! isFirstSource (e))
        return;
    auto& item = itemOf (treeItem);
    auto& list = item.list;
    if (list.isDragging)
        return;

    // A press on a row that is already selected leaves the selection alone, so several rows can be
    // dragged together. If no drag follows, mouseUp reduces the selection to this row.
    if (! item.isSelected())
    {
        if (e.mods.isShiftDown() && list.getNumSelectedItems() > 0)
        {
            // Shift selects the range between the first selected row and this one: with row 2
            // selected, a press on row 5 selects 2 to 5. The indices are used on the root, so rows
            // must be its direct children.
            auto* root = list.getRootItem();
            const int first = list.getSelectedItem (0)->getIndexInParent(), self = item.getIndexInParent();
            for (int i = juce::jmin (first, self); i <= juce::jmax (first, self); ++i)
                root->getSubItem (i)->setSelected (true, false);
        }
        // Without Shift or Ctrl the other rows are deselected; with either, this row is added to
        // them.
        item.setSelected (true, ! (e.mods.isShiftDown() || e.mods.isCtrlDown()));
    }

    if (e.source.isTouch())
        list.dragScroller->beginGesture (e);

    pressPosition = lastPosition = e.getEventRelativeTo (this).getMouseDownPosition();
    pressedHere = true;
    // Holding for 400 ms starts a drag from timerCallback, for a mouse as well as for a finger.
    startTimer (400);
}

void BWPresetRow::mouseDrag (const juce::MouseEvent& e)
{
    if (! isFirstSource (e))
        return;
    // Stored before the touch check, because timerCallback needs the finger's latest position to
    // tell holding from scrolling.
    lastPosition = e.getEventRelativeTo (this).getPosition();
    if (e.source.isTouch()) // a finger scrolls the list; only holding it still drags
        return;
    auto& list = itemOf (treeItem).list;
    if (list.isDragging)
        return;
    // The pointer has to travel more than a tenth of the list's width: over 40 pixels in a list
    // 400 wide.
    if (juce::roundToInt (e.getDistanceFromDragStart()) > (int) ((float) list.getWidth() * 10.0f / 100.0f))
        startDrag();
}

void BWPresetRow::timerCallback()
{
    // A juce::Timer repeats until stopped, and the hold must be judged once per press.
    stopTimer();
    // Still pressed (the release always reaches the pressed row) and held near where it went down.
    auto& list = itemOf (treeItem).list;
    if (pressedHere && lastPosition.getDistanceFrom (pressPosition) < (int) ((float) list.getWidth() * 10.0f / 100.0f))
    {
        list.dragScroller->handOver(); // the list glides on; the finger now drags the row
        startDrag();
    }
}

void BWPresetRow::mouseUp (const juce::MouseEvent& e)
{
    if (! isFirstSource (e))
        return;
    // Stopped first, so that a hold cannot start a drag after the release.
    stopTimer();
    pressedHere = false;
    auto& item = itemOf (treeItem);
    auto& list = item.list;
    if (! list.isDragging)
    {
        // A plain click on one of several selected rows ends here and leaves just that row
        // selected, which mouseDown put off in case a drag was coming.
        if (list.getNumSelectedItems() >= 2 && ! (e.mods.isShiftDown() || e.mods.isCtrlDown()))
            list.selectAlone (item);
        return;
    }

    // The drop targets took their drops already; a drop anywhere else takes the
    // rows of a shown pack out of it.
    juce::Component::SafePointer<BWPresetList> safeList (&list);
    auto& pm = presetManager;
    auto* popups = &popupController;
    const auto screen = e.getScreenPosition();
    // Cleared before the early returns below; if it stayed set, mouseDown would ignore further
    // presses on every row.
    list.isDragging = false;
    auto* target = juce::Desktop::getInstance().findComponentAt (screen);
    // Letting go outside the application's windows or back over the list changes nothing.
    if (target == nullptr || list.getScreenBounds().contains (screen))
        return;
    // Components with these ids take the drop themselves, so it must not also remove the rows from
    // the pack.
    const auto targetId = target->getComponentID();
    if (targetId == "pack" || targetId.startsWith ("sL"))
        return;
    const int16_t pack = pm.browserPackIndex;
    if (pm.browserFolder != BWPresetManager::FolderId_Pack || pack < 0)
        return;

    // Ids and names are copied before anything is changed, so the loop does not depend on the
    // list's selection while presets are being removed.
    std::vector<std::pair<juce::String, juce::String>> dragged; // id, name
    for (int i = 0; i < list.getNumSelectedItems(); ++i)
        if (auto* p = dynamic_cast<PresetItem*> (list.getSelectedItem (i)))
            dragged.emplace_back (p->id, p->displayName);

    for (const auto& [id, name] : dragged)
    {
        // Presets with an "I" id are deleted for good after a question for each one; others just
        // leave the pack. Dragging out one "I" row and two others gives one question and two
        // immediate removals.
        if (id.startsWithChar ('I'))
        {
            auto* pmp = &pm;
            const auto presetId = id;
            popups->addPopupMessage (BWPopupType::deletePreset, name, [safeList, pmp, presetId] (int answer) {
                if (answer != BWUserNotifier::resultYes)
                    return;
                pmp->deletePreset (presetId, false, true);
                if (safeList != nullptr)
                    safeList->refresh (false);
            });
        }
        else
        {
            pm.removePresetFromPack (pack, id);
        }
    }
    // Saves and refreshes once for all the immediate removals. A deletion confirmed later
    // refreshes the list from its own answer.
    pm.saveContent();
    if (safeList != nullptr)
        safeList->refresh (false);
}

void BWPresetRow::mouseDoubleClick (const juce::MouseEvent&)
{
    auto& item = itemOf (treeItem);
    // Loading may take the list away, so it is checked again before its callback is used; the
    // callback itself may also be unset.
    juce::Component::SafePointer<BWPresetList> safeList (&item.list);
    presetManager.loadPreset (item.id, LoadingMode_All);
    if (safeList != nullptr && safeList->onPresetLoaded)
        safeList->onPresetLoaded();
}

juce::var BWPresetRow::createDragDescription() const
{
    auto& list = itemOf (treeItem).list;
    // A single row also travels as an array, with one entry.
    juce::Array<juce::var> description;
    for (int i = 0; i < list.getNumSelectedItems(); ++i)
        if (auto* p = dynamic_cast<PresetItem*> (list.getSelectedItem (i)))
            description.add ("p" + p->id);
    return description;
}

juce::Image BWPresetRow::createDragImage() const
{
    auto& list = itemOf (treeItem).list;
    // One strip per selected row, with r as the row height. With a base of 600 and a list 400
    // wide, r is 42 and the width 400 - 50 - 84 = 266, the same as the name area in paint; three
    // rows make it 126 high.
    const float r = 0.07f * (float) list.rowHeightBase;
    const int n = list.getNumSelectedItems();
    const int w = juce::jmax (0, juce::jmax (0, list.getWidth() - (int) (1.2f * r)) - (int) (2.0f * r));
    const int h = (int) ((float) n * r);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    juce::Graphics g (image);
    g.fillAll (uiColour::dragImage.withAlpha ((juce::uint8) 0x33));
    g.setFont (BWFonts::getBoldFont (0.27f * r, 0.1f));
    g.setColour (uiColour::text.withAlpha ((juce::uint8) 0x80));
    int y = 0;
    for (int i = 0; i < n; ++i)
        if (auto* p = dynamic_cast<PresetItem*> (list.getSelectedItem (i)))
        {
            auto name = p->displayName;
            // A name of 32 characters becomes 30 plus two dots here, one character longer than
            // shortenName would give.
            if (name.length() >= 32)
                name = name.substring (0, 30) + "..";
            g.drawText (name, (int) (1.2f * r), y, w, juce::jmax (0, juce::jmin ((int) r, h - y)),
                        juce::Justification::centredLeft, true);
            y += (int) r;
        }
    return image;
}

void BWPresetRow::startDrag()
{
    auto& list = itemOf (treeItem).list;
    // Movement may have started this drag while the hold timer was still running; it must not
    // start a second one.
    stopTimer();
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;
    const auto mouse = getMouseXYRelative();
    const juce::Point<int> offset (-mouse.x, -mouse.y);
    container->startDragging (createDragDescription(), this, juce::ScaledImage (createDragImage(), 1.0), false,
                              &offset);
    // Set after the drag has really started. Without a container the flag stays false, and the
    // release is treated as a plain click.
    list.isDragging = true;
}

//==============================================================================
void BWPresetRow::paint (juce::Graphics& g)
{
    auto& item = itemOf (treeItem);
    // Taken from the list's base height, not from this component's, because an open row is taller
    // and the name must stay in its top strip.
    const int rowH = (int) (0.07f * (float) item.list.rowHeightBase);
    const int w = item.list.getWidth();
    if (item.isSelected())
        g.fillAll (uiColour::libraryBackground);
    // The current preset's colour wins over the selected one.
    g.setColour (item.isCurrent ? uiColour::current : item.isSelected() ? uiColour::text : uiColour::textSoft);
    g.setFont (BWFonts::getBoldFont ((float) rowH * 0.27f, 0.1f));
    // The same 1.2 row heights that resized gives the play button, so the name starts right after
    // it.
    const int x = (int) ((float) rowH * 120.0f / 100.0f);
    g.drawText (shortenName (item.displayName), x, 0, juce::jmax (0, juce::jmax (0, w - x) - 2 * rowH), rowH,
                juce::Justification::centredLeft, false);
}

void BWPresetRow::resized()
{
    auto& item = itemOf (treeItem);
    auto& list = item.list;
    const int W = getWidth(), H = getHeight();
    const float base = (float) list.rowHeightBase;
    const int rowH = (int) (0.07f * base);
    // The numbers below assume a base of 600 and a width of 400, which give a row height of 42.
    // The lower parts get their bounds in a closed row too, where they lie below its visible
    // strip.
    const int topH = juce::jmin (H, rowH);
    const int icon = (int) ((float) rowH * 0.55f);
    const int p = (int) ((float) rowH * 0.3f), q = (int) ((float) rowH * 0.15f);
    const int extra = (int) ((float) (PresetItem::openHeightPercent - PresetItem::closedHeightPercent) * 0.01f * base);

    const int thickness = juce::jmax (4, (int) ((float) W * 2.5f / 100.0f));
    // Set just when it differs, since a new thickness can make the viewport lay out its content,
    // and so this row, again.
    if (list.getViewport()->getScrollBarThickness() != thickness)
        list.getViewport()->setScrollBarThickness (thickness);
    int avail = juce::jmax (0, W - thickness);

    const int playW = juce::jmin (avail, (int) ((float) rowH * 1.2f));
    playButton->setBounds (0, 0, playW, topH);
    avail -= playW;

    const int openW = juce::jmin (avail, (int) ((float) rowH * 0.5f));
    openButton->setBounds (playW + avail - openW, 0, openW, topH);
    avail -= openW;

    const int wanted = icon * (item.isFactory ? 2 : 4);
    const int group = juce::jmin (avail, wanted);
    // The group sits against the open button. Here the icons are 23 wide, avail is 319 and x0 is
    // 50 + 227 = 277 for four icons. If they do not fit, the negative half difference spreads the
    // overflow evenly to both sides.
    const int x0 = playW + (avail - group) + (group - wanted) / 2;
    const int iy = (topH - icon) / 2;
    int right = x0 + wanted, rest = wanted;
    // Placed from right to left: smart at 346, favourite at 323, edit at 300, erase at 277.
    // Factory rows skip the two null buttons, which matches the two icons counted in wanted.
    for (auto* b : { smartButton.get(), loveButton.get(), editButton.get(), eraseButton.get() })
    {
        if (b == nullptr)
            continue;
        const int bw = juce::jmin (rest, icon);
        right -= bw;
        rest -= bw;
        b->setBounds (right, iy, bw, icon);
    }

    if (nameEditor != nullptr)
    {
        // The editor gets what the icons leave, less 10 and 2 percent of the width: 227 - 40 - 8 =
        // 179.
        const int nameW = avail - group;
        nameEditor->setBounds (playW, p,
                               juce::jmax (0,
                                           nameW - juce::jmin (nameW, (int) ((float) W * 10.0f / 100.0f))
                                               - (int) ((float) W * 2.0f / 100.0f)),
                               juce::jmax (0, topH - 2 * p));
        nameEditor->applyFontToAllText (BWFonts::getBoldFont ((float) rowH * 0.27f, 0.1f));
    }

    const int tagRow = juce::jmin (juce::jmax (0, extra), (int) ((float) rowH * 0.7f));
    const int tagY = rowH + q, tagH = juce::jmax (0, tagRow - 2 * q);
    const int a = juce::jmax (0, W - 2 * p);
    // Each tag takes 32 percent of the inner width. With 376 inside, that is 120 each: the first
    // at 12, the last at 268, and the middle one centred in the gap between them at 140.
    const int t = (int) ((float) a * 32.0f / 100.0f);
    const juce::Rectangle<int> tag0 (p, tagY, juce::jmin (a, t), tagH);
    const int restW = a - tag0.getWidth();
    const int w2 = juce::jmin (restW, t);
    const juce::Rectangle<int> tag2 (p + a - w2, tagY, w2, tagH);
    const juce::Rectangle<int> tag1 (tag0.getRight() + (tag2.getX() - tag0.getRight() - t) / 2, tagY, t, tagH);
    tagButtons[0]->setBounds (tag0);
    tagButtons[1]->setBounds (tag1);
    tagButtons[2]->setBounds (tag2);

    const int loadY = rowH + tagRow + q;
    // The two load buttons meet at the middle tag's centre, each a gap short of it: 12 to 196 and
    // 204 to 388.
    const int c = tag1.getCentreX(), gap = (int) ((float) W / 100.0f);
    loadPatternButton->setBounds (juce::jmin (tag0.getX(), c), loadY,
                                  juce::jmax (0, juce::jmax (0, c - tag0.getX()) - gap), tagH);
    loadSoundsButton->setBounds (juce::jmin (c, tag2.getRight()) + gap, loadY,
                                 juce::jmax (0, juce::jmax (0, tag2.getRight() - c) - gap), tagH);

    // The load row takes at most 0.8 row heights of what the tags left, and the samples share the
    // remainder r.
    const int b = juce::jmin (extra - tagRow, (int) ((float) rowH * 0.8f));
    const int r = extra - tagRow - b;
    int y = rowH + tagRow + b, remaining = r;
    // Sample buttons keep the full width but start left of the row, at -28 here, which hides part
    // of the empty space they leave before their icon.
    const int sx = (int) ((float) W * -7.13f / 100.0f);
    for (auto& s : sampleButtons)
    {
        // 12.5 percent less 0.5 gives each sample 12 percent of r: with r at 200 that is 24
        // pixels, and eight of them use 192. The remaining height caps each one, so they cannot
        // run past the row's end.
        const int sh = juce::jmax (0, juce::jmin (remaining, (int) ((float) r * 0.125f - (float) r * 0.5f / 100.0f)));
        s->setBounds (sx, y, W, sh);
        y += sh;
        remaining -= sh;
    }
}
