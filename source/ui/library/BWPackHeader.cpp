// The pack header of the library overlay: shows and edits the shown pack, and
// is the form that creates a new one.

#include "ui/library/BWLibraryPanel.h"

#include "foundation/BWUserNotifier.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

namespace
{
// Passed to the author field's input restrictions, so typing stops at 30 characters.
constexpr int maxAuthorLength = 30;
constexpr int maxDescriptionLength = 120;

// The caller owns the returned button and still has to add it to a parent, give it an onClick and
// set its bounds. The inset goes into imageMarginPercent, which is how a button can have bounds
// much larger than its picture.
std::unique_ptr<BWDrawableButton> makeButton (const char* normal, const char* down, float inset)
{
    auto& res = BWResources::getInstance();
    auto b = std::make_unique<BWDrawableButton> (uiColour::transparent);
    b->setImages (res.getDrawable (normal), nullptr, res.getDrawable (down));
    b->imageMarginPercent = inset;
    return b;
}
} // namespace

BWLibraryPanel::PackHeader::BackgroundImage::BackgroundImage()
{
    // Clicks fall through to whatever lies behind, so this full-size child does not take them from
    // the header.
    setInterceptsMouseClicks (false, false);
    // The fill is kept in a cached image, so repaints of the components above it do not have to
    // run paint again.
    setBufferedToImage (true);
}

void BWLibraryPanel::PackHeader::BackgroundImage::paint (juce::Graphics& g) { g.fillAll (uiColour::libraryBackground); }

//==============================================================================
BWLibraryPanel::PackHeader::PackHeader (BWLibraryPanel* p) : panel (p), presetManager (&p->presetManager)
{
    // An opaque component must cover its whole area itself; paint keeps that promise with a single
    // fill.
    setOpaque (true);
    // The callbacks below can run after this header is deleted, for instance from a posted
    // message. The safe pointer is null by then, and the callback does nothing.
    juce::Component::SafePointer<PackHeader> safeThis (this);
    // Turns a member function into a callback that checks the header first: call
    // (&PackHeader::removeImage) gives a closure that runs removeImage, or nothing once the header
    // is gone. Each closure holds its own copy of the safe pointer.
    const auto call = [safeThis] (void (PackHeader::*action)()) {
        return [safeThis, action] {
            if (safeThis != nullptr)
                (safeThis.getComponent()->*action)();
        };
    };

    // Added first so that it lies behind the children added after it.
    background = std::make_unique<BackgroundImage>();
    addAndMakeVisible (*background);

    packImage = std::make_unique<juce::ImageComponent>();
    packImage->setImagePlacement (juce::RectanglePlacement::centred);
    // The image component has no click callback, so the header listens to it and handles the press
    // in mouseDown. The destructor takes the listener off again.
    packImage->addMouseListener (this, false);
    addAndMakeVisible (*packImage);

    addImageButton = makeButton ("plus", "plusdown", 36.0f);
    addImageButton->onClick = call (&PackHeader::choosePackImage);
    addAndMakeVisible (*addImageButton);
    removeImageButton = makeButton ("close", "closedown", 42.0f);
    removeImageButton->onClick = call (&PackHeader::removeImage);
    addAndMakeVisible (*removeImageButton);

    editNameButton = makeButton ("editinactive", "editactive", 35.0f);
    editAuthorButton = makeButton ("editinactive", "editactive", 35.0f);
    editDescriptionButton = makeButton ("editinactive", "editactive", 35.0f);
    // The edit buttons get their onClick further down, once the editors they open exist.
    for (auto* b : { editNameButton.get(), editAuthorButton.get(), editDescriptionButton.get() })
        addAndMakeVisible (*b);

    // The editors start hidden, because addChildComponent does not show them. Until startEditing
    // shows one, paintOverChildren draws its text, so the editors hold the form's values even
    // while they are not visible.
    const auto makeEditor = [this] {
        auto e = std::make_unique<juce::TextEditor>();
        e->setColour (juce::TextEditor::backgroundColourId, uiColour::libraryBackground);
        e->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        e->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        e->setColour (juce::TextEditor::textColourId, uiColour::text);
        e->setColour (juce::TextEditor::highlightColourId, uiColour::nameSelection);
        e->setColour (juce::CaretComponent::caretColourId, uiColour::caret);
        addChildComponent (*e);
        return e;
    };
    nameEditor = makeEditor();
    // The true hands the filter to the editor, which deletes it.
    nameEditor->setInputFilter (new BWFileNameFilter(), true);
    authorEditor = makeEditor();
    authorEditor->setInputRestrictions (maxAuthorLength);
    descriptionEditor = makeEditor();
    // Multi-line with word wrap. The return key is not set to start a new line, so it still raises
    // onReturnKey and commits the description as in the other two fields.
    descriptionEditor->setMultiLine (true, true);
    descriptionEditor->setInputRestrictions (maxDescriptionLength);

    // Taking call by reference is fine because wire is used only inside this constructor; the
    // closures that outlive it hold copies of the safe pointers.
    const auto wire = [&call, safeThis] (juce::TextEditor& e, void (PackHeader::*commit)(),
                                         void (PackHeader::*cancel)()) {
        e.onReturnKey = call (commit);
        e.onEscapeKey = call (cancel);
        juce::Component::SafePointer<juce::TextEditor> safeEditor (&e);
        // Leaving a field commits it. The visibility test keeps that from happening twice: commit
        // and cancel both hide the editor first, and hiding a focused editor makes it lose focus.
        // Without the test, Return would commit again and Escape would store the text it was meant
        // to drop.
        e.onFocusLost = [safeThis, safeEditor, commit] {
            if (safeThis != nullptr && safeEditor != nullptr && safeEditor->isVisible())
                (safeThis.getComponent()->*commit)();
        };
    };
    wire (*nameEditor, &PackHeader::commitPackName, &PackHeader::cancelNameEdit);
    wire (*authorEditor, &PackHeader::commitAuthor, &PackHeader::cancelAuthorEdit);
    wire (*descriptionEditor, &PackHeader::commitDescription, &PackHeader::cancelDescriptionEdit);

    editNameButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->startEditing (*safeThis->nameEditor);
    };
    editAuthorButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->startEditing (*safeThis->authorEditor);
    };
    editDescriptionButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->startEditing (*safeThis->descriptionEditor);
    };

    // Done last, when every child that the listener methods touch has been built.
    presetManager->addListener (this);
}

BWLibraryPanel::PackHeader::~PackHeader()
{
    // The manager would otherwise keep calling a deleted header.
    presetManager->removeListener (this);
    packImage->removeMouseListener (this);
}

// The default author of a new pack, and what cancelling the author field returns to while no pack
// is stored. The logon name is cut to 255 characters.
juce::String BWLibraryPanel::PackHeader::userName() { return juce::SystemStats::getLogonName().substring (0, 255); }

// An empty result means that the browser index names no pack, and the header then acts as the form
// for a new one. The pack is a copy: changing it changes nothing in the manager, so edits go
// through the manager's own setters.
std::optional<BWPresetManager::Pack> BWLibraryPanel::PackHeader::getCurrentPack() const
{
    return presetManager->getPack (presetManager->browserPackIndex);
}

// The editor has to be visible before it can take the keyboard focus. Selecting all the text lets
// the first typed character replace the old value.
void BWLibraryPanel::PackHeader::startEditing (juce::TextEditor& editor)
{
    editor.setVisible (true);
    editor.toFront (true);
    editor.grabKeyboardFocus();
    editor.selectAll();
}

// Exactly one of the two buttons shows: add while there is no valid picture, remove while there is
// one. Call it after each change to packImage, since it reads the image from there.
void BWLibraryPanel::PackHeader::updateImageButtons()
{
    addImageButton->setVisible (! packImage->getImage().isValid());
    removeImageButton->setVisible (! addImageButton->isVisible());
}

//==============================================================================
void BWLibraryPanel::PackHeader::browserContentChanged()
{
    // The other folders show no pack, so the fields keep what they had.
    if (presetManager->browserFolder != BWPresetManager::FolderId_Pack)
        return;
    if (const auto pack = getCurrentPack())
    {
        // The false in these setText calls keeps the editors from sending change messages for text
        // that the user did not type.
        nameEditor->setText (pack->name, false);
        authorEditor->setText (pack->author, false);
        descriptionEditor->setText (pack->description, false);
        packImage->setImage (pack->image.second);
    }
    else
    {
        // A blank form for a new pack. The pending picture is dropped as well, or one chosen for
        // an abandoned form would end up in the next pack created.
        nameEditor->clear();
        authorEditor->setText (userName(), false);
        descriptionEditor->clear();
        packImage->setImage ({});
        pendingImage = {};
    }
    updateImageButtons();
    repaint();
}

// Only the picture is taken over here, so a text field that is being edited keeps its contents.
// Changes to packs other than the shown one are ignored.
void BWLibraryPanel::PackHeader::packChanged (int16_t index)
{
    if (index != presetManager->browserPackIndex)
        return;
    // A negative index is the new-pack form. It has no stored pack to read, so its picture comes
    // from pendingImage.
    if (index < 0)
        packImage->setImage (pendingImage.second);
    else if (const auto pack = getCurrentPack())
        packImage->setImage (pack->image.second);
    updateImageButtons();
    repaint();
}

//==============================================================================
void BWLibraryPanel::PackHeader::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the header itself arrive here too; only those on the picture count.
    if (e.originalComponent != packImage.get())
        return;
    // The press runs the add button's callback even while that button is hidden, so clicking an
    // existing picture opens the chooser to replace it. It is posted so that the mouse event ends
    // before the chooser opens, and the safe pointer covers a button deleted in between.
    juce::Component::SafePointer<BWDrawableButton> safeButton (addImageButton.get());
    juce::MessageManager::callAsync ([safeButton] {
        if (safeButton != nullptr && safeButton->onClick)
            safeButton->onClick();
    });
}

void BWLibraryPanel::PackHeader::choosePackImage()
{
    juce::Component::SafePointer<PackHeader> safeThis (this);
    // The result arrives in a callback, possibly after the header has gone, hence the safe
    // pointer. The name in the title is the editor's text, which for a new pack may still be
    // empty.
    panel->launch ("Load image for pack [" + nameEditor->getText() + "]..", panel->lastImageFolder,
                   "*.jpg;*.jpeg;*.gif;*.png", nullptr,
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [safeThis] (const juce::Array<juce::URL>& results) {
                       if (safeThis != nullptr)
                           safeThis->packImageChosen (results);
                   });
}

void BWLibraryPanel::PackHeader::packImageChosen (const juce::Array<juce::URL>& results)
{
    // An empty result means that the chooser was cancelled. Only the first file counts, and it has
    // to be a local one.
    if (results.isEmpty() || ! results.getReference (0).isLocalFile())
        return;
    const auto file = results.getReference (0).getLocalFile();
    if (! file.existsAsFile())
        return;
    // The prepared image comes back by value on the message thread; a new
    // pack's lands in this form only while the form is still there.
    juce::Component::SafePointer<PackHeader> safeThis (this);
    presetManager->setPackImage (presetManager->browserPackIndex, file, {},
                                 [safeThis] (std::pair<juce::String, juce::Image> prepared) {
                                     if (safeThis != nullptr)
                                         safeThis->pendingImage = std::move (prepared);
                                 });
    // Reached only with an existing file, so a cancelled chooser leaves the remembered folder
    // alone. The next chooser starts here.
    panel->lastImageFolder = file.getParentDirectory();
}

void BWLibraryPanel::PackHeader::removeImage()
{
    // Cleared before the manager is told, so that a packChanged for the form during that call
    // finds no picture to show again.
    if (presetManager->browserPackIndex < 0)
        pendingImage = {};
    presetManager->setPackImage (presetManager->browserPackIndex, {}, {}, nullptr);
    // The form's picture is emptied directly. For a stored pack the view is left to packChanged,
    // which reads the image back from the manager.
    if (presetManager->browserPackIndex < 0)
        packImage->setImage ({});
    updateImageButtons();
}

//==============================================================================
void BWLibraryPanel::PackHeader::commitPackName()
{
    // Hidden first, so that the loss of focus this causes does not commit a second time.
    nameEditor->setVisible (false);
    const auto trimmed = nameEditor->getText().trim();
    auto& popups = panel->manager.userNotifier();

    // A stored pack is renamed. An empty or unchanged name is no rename: the old name goes back
    // into the field without a message.
    if (const auto pack = getCurrentPack())
    {
        const auto oldName = pack->name;
        if (trimmed.isNotEmpty() && trimmed != oldName)
        {
            if (presetManager->setCurrentPackName (trimmed))
            {
                panel->packsUpdated();
                return;
            }
            // The manager refused the name. The user is told, and the field falls back to the old
            // name below.
            popups.addPopupMessage (BWPopupType::packNameExists, trimmed);
        }
        nameEditor->setText (oldName, false);
        repaint();
        return;
    }

    // Committing a name is what creates the pack, and leaving the field commits too. An empty name
    // therefore has to end quietly here, with the author, description and picture still in the
    // form.
    if (trimmed.isEmpty())
        return;
    auto pack = std::make_unique<BWPresetManager::Pack>();
    pack->name = nameEditor->getText();
    pack->author = authorEditor->getText();
    pack->description = descriptionEditor->getText();
    pack->image = pendingImage;
    // The pack moves into the call and must not be used afterwards, which is why the message below
    // reads the name from the editor.
    if (presetManager->addPack (std::move (pack)))
    {
        panel->packsUpdated();
        return;
    }
    popups.addPopupMessage (BWPopupType::packNameExists, nameEditor->getText());
    // Only the name is cleared; the other fields stay, so another name can be tried without
    // entering them again.
    nameEditor->clear();
    repaint();
}

// Shared by the author and description fields; the member pointer says which string of the pack to
// write, for example &Pack::author. For a new pack the text also stays in the editor, where
// commitPackName picks it up.
void BWLibraryPanel::PackHeader::commitText (juce::TextEditor& editor, juce::String BWPresetManager::Pack::*field)
{
    editor.setVisible (false);
    presetManager->setPackText (presetManager->browserPackIndex, field, editor.getText());
    repaint();
}

// Puts the stored value back into the editor. With no stored pack the fallback is used: the logon
// name for the author, an empty string for the name and the description.
void BWLibraryPanel::PackHeader::cancelText (juce::TextEditor& editor, juce::String BWPresetManager::Pack::*field,
                                             const juce::String& fallback)
{
    editor.setVisible (false);
    const auto pack = getCurrentPack();
    editor.setText (pack ? (*pack).*field : fallback, false);
    repaint();
}

void BWLibraryPanel::PackHeader::commitAuthor() { commitText (*authorEditor, &BWPresetManager::Pack::author); }
void BWLibraryPanel::PackHeader::commitDescription()
{
    commitText (*descriptionEditor, &BWPresetManager::Pack::description);
}
void BWLibraryPanel::PackHeader::cancelNameEdit() { cancelText (*nameEditor, &BWPresetManager::Pack::name, {}); }
void BWLibraryPanel::PackHeader::cancelAuthorEdit()
{
    cancelText (*authorEditor, &BWPresetManager::Pack::author, userName());
}
void BWLibraryPanel::PackHeader::cancelDescriptionEdit()
{
    cancelText (*descriptionEditor, &BWPresetManager::Pack::description, {});
}

//==============================================================================
void BWLibraryPanel::PackHeader::resized()
{
    // Worked example for 800 by 200: the margin m is 30, leaving aw 740 and ah 140. The picture is
    // a 140 square at (30, 30), and the gap g is 40, so the text column starts at x0 = 210 and is
    // tw = 560 wide.
    const int W = getWidth(), H = getHeight();
    // In a very small header the margins can exceed the size; this keeps widths and heights from
    // going negative.
    const auto nonNeg = [] (int v) { return juce::jmax (0, v); };
    const int m = (int) ((float) H * 15.0f / 100.0f);
    const int aw = nonNeg (W - 2 * m), ah = nonNeg (H - 2 * m);
    background->setBounds (0, 0, W, H);
    const int s = juce::jmin (aw, ah);
    packImage->setBounds (m, m, s, ah);

    // The add button is half the header's height and centred on the picture: 100 square at (50,
    // 50) in the example.
    const int f = (int) ((float) H * 50.0f / 100.0f);
    addImageButton->setBounds (packImage->getX() + (packImage->getWidth() - f) / 2,
                               packImage->getY() + (packImage->getHeight() - f) / 2, f, f);
    const int k = (int) ((float) H * 10.0f / 100.0f);
    const auto corner =
        juce::Rectangle<int> (packImage->getRight() - juce::jmin (k, packImage->getWidth()), packImage->getY(),
                              juce::jmin (k, packImage->getWidth()), juce::jmin (k, packImage->getHeight()));
    // The corner square is grown by its own size on each side, which makes it easier to hit. With
    // k = 20, the 20 square at (150, 30) becomes a 60 square at (130, 10).
    removeImageButton->setBounds (corner.expanded (k));

    // The gap shrinks to whatever the picture leaves free, so the text column ends at width 0
    // rather than below it.
    const int g = juce::jmin (aw - s, (int) ((float) W * 5.0f / 100.0f));
    const int x0 = m + s + g, tw = nonNeg (aw - s - g);
    const float rowExact = (float) ah * 33.333332f / 100.0f;
    const int r = (int) rowExact;
    // Kept as a member because both paint and layout of the text depend on it. In the example a
    // row is 46.67 high, so r is 46 and the label 15.
    labelHeight = juce::roundToInt (rowExact * 0.32f);

    int y = m, left = ah;
    juce::Rectangle<int> rows[3];
    for (auto& row : rows)
    {
        // No row takes more than is left, so the three never pass the bottom margin. The example
        // gives rows at y = 30, 76 and 122.
        const int rh = nonNeg (juce::jmin (r, left));
        row = { x0, y, tw, rh };
        y += rh;
        left -= rh;
    }
    const auto lp = [this] (const juce::Rectangle<int>& row) { return juce::jmin (row.getHeight(), labelHeight); };
    // A field gets 1.2 label heights, but no more than the row has below its label: 18 of the 31
    // available in the example.
    const auto fieldHeight = [this, &lp] (const juce::Rectangle<int>& row) {
        return juce::jmax (0, juce::jmin (row.getHeight() - lp (row), (int) ((float) labelHeight * 1.2f)));
    };
    nameEditor->setBounds (x0, rows[0].getY() + lp (rows[0]), tw, fieldHeight (rows[0]));
    authorEditor->setBounds (x0, rows[1].getY() + lp (rows[1]), tw, fieldHeight (rows[1]));
    // The description runs past its row down to 97 percent of the header: from y = 137 to 194, a
    // height of 57. Capping dy at the bottom keeps that height from going negative.
    const int bottom = (int) ((float) H * 97.0f / 100.0f);
    const int dy = juce::jmin (rows[2].getY() + lp (rows[2]), bottom);
    descriptionEditor->setBounds (x0, dy, tw, nonNeg (bottom - dy));

    // Each edit button sits on its label's line, shifted right by a share of the header's width to
    // clear the label text. For the name that is 18 percent of 800, or 144, giving x = 354.
    // Growing it by a label height on each side turns 15 square into a 45 square click area.
    const float pcts[3] = { 18.0f, 11.0f, 18.0f };
    BWDrawableButton* edits[3] = { editNameButton.get(), editAuthorButton.get(), editDescriptionButton.get() };
    for (int i = 0; i < 3; ++i)
    {
        const int a = (int) ((float) W * pcts[i] / 100.0f);
        edits[i]->setBounds (juce::Rectangle<int> (x0 + a, rows[i].getY(),
                                                   juce::jmin (juce::jmax (0, tw - a), labelHeight), lp (rows[i]))
                                 .expanded (labelHeight));
    }

    // The font follows the label height, so it has to be applied again after each resize.
    const auto font = BWFonts::getSemiBoldFont ((float) labelHeight * 0.9f, 0.1f);
    for (auto* e : { nameEditor.get(), authorEditor.get(), descriptionEditor.get() })
        e->applyFontToAllText (font);
}

void BWLibraryPanel::PackHeader::paint (juce::Graphics& g) { g.fillAll (uiColour::packHeader); }

// Labels and idle field texts are drawn after the children, because the background child covers
// the whole header and would hide them if paint drew them.
void BWLibraryPanel::PackHeader::paintOverChildren (juce::Graphics& g)
{
    if (! isShowing())
        return;
    const float H = (float) getHeight();
    if (! packImage->getImage().isValid())
    {
        g.setColour (uiColour::textSoft);
        g.drawRoundedRectangle (packImage->getBounds().toFloat().expanded (H / 100.0f), H * 2.5f / 100.0f,
                                H * 0.5f / 100.0f);
    }
    g.setFont (BWFonts::getSemiBoldFont ((float) labelHeight * 0.9f, 0.1f));
    g.setColour (uiColour::textSoft);
    g.drawText ("Pack Name", nameEditor->getBounds().translated (0, -labelHeight), juce::Justification::centredLeft,
                true);
    g.drawText ("Author", authorEditor->getBounds().translated (0, -labelHeight), juce::Justification::centredLeft,
                true);
    const auto d = descriptionEditor->getBounds();
    // The height is given as one label height, because this editor is much taller than a label and
    // centring in its full height would put the word too low.
    g.drawText ("Description", d.getX(), d.getY() - labelHeight, d.getWidth(), labelHeight,
                juce::Justification::centredLeft, true);

    // Also sets the colour, dim for a placeholder. It is called as an argument of the draw call,
    // so the colour is set before the text is drawn.
    const auto shown = [&g] (const juce::TextEditor& e, const juce::String& placeholder) {
        const bool empty = e.getText().isEmpty();
        g.setColour ((empty ? uiColour::textDim : uiColour::text));
        return empty ? placeholder : e.getText();
    };
    const int nudge = (int) ((float) labelHeight * 0.1f);
    // A visible editor draws its own text; drawing it here as well would show it twice.
    if (! nameEditor->isVisible())
        g.drawText (shown (*nameEditor, "Enter new pack name to save it"),
                    nameEditor->getBounds().translated (0, nudge), juce::Justification::centredLeft, true);
    if (! authorEditor->isVisible())
        g.drawText (shown (*authorEditor, "Your name"), authorEditor->getBounds().translated (0, nudge),
                    juce::Justification::centredLeft, true);
    // Up to six wrapped lines, starting at the top. The scale of 1.0 keeps the letters from being
    // squeezed to fit.
    if (! descriptionEditor->isVisible())
        g.drawFittedText (shown (*descriptionEditor, "Short description goes here"),
                          descriptionEditor->getBounds().translated (0, (int) ((float) labelHeight * 0.3f)),
                          juce::Justification::topLeft, 6, 1.0f);
}
