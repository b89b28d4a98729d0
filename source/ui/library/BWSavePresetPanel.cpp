/*
 * Shows a form that saves the current preset under a name with three genre tags. The constructor
 * wires the widgets; prefillName then loads the name and tags, and the tag buttons edit the local
 * tags array through the selector popup. Nothing reaches the preset manager until savePreset runs,
 * from SAVE or the Return key. It builds ids from a one-letter prefix and the name, "F" for
 * factory presets and "U" for user ones. Popup answers arrive later, so the callbacks hold a
 * SafePointer and check it before they touch the panel.
 */
#include "ui/library/BWSavePresetPanel.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWUserNotifier.h"
#include "library/BWPresetManager.h"
#include "manager/BWManager.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWTagSelectorPanel.h"
#include "ui/kit/BWUiColours.h"
#include "ui/library/BWPresetList.h"

namespace
{
// An index past the end of genreNames falls back to entry 0, the same text the tag buttons start
// with, so a stray tag value cannot read out of bounds.
juce::String genreName (uint8_t genre) { return genre < genreNames.size() ? genreNames[genre] : genreNames[0]; }
} // namespace

BWSavePresetPanel::BWSavePresetPanel (BWManager& manager, BWPresetList* list, BWTagSelectorPanel* selector)
    : presetManager (*manager.getPresetManager()), presetList (list), popupController (manager.userNotifier()),
      tagSelector (selector)
{
    comboLookAndFeel.showArrow = false;
    comboLookAndFeel.fontHeightPercent = 50.0f;

    nameEditor = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    nameEditor->setJustification (juce::Justification::centred);
    nameEditor->setColour (juce::TextEditor::backgroundColourId, uiColour::field);
    nameEditor->setColour (juce::TextEditor::outlineColourId, uiColour::transparent);
    nameEditor->setColour (juce::TextEditor::focusedOutlineColourId, uiColour::transparent);
    nameEditor->setColour (juce::TextEditor::textColourId, uiColour::text);
    nameEditor->setColour (juce::TextEditor::highlightColourId, uiColour::nameSelection);
    nameEditor->setColour (juce::TextEditor::highlightedTextColourId, uiColour::text);
    // The true hands the filter to the editor, which deletes it, so it must not be deleted here as
    // well.
    nameEditor->setInputFilter (new BWFileNameFilter(), true);
    // saveButton does not exist yet at this point. The lambda reads the member when Return is
    // pressed, by which time the constructor has filled it.
    nameEditor->onReturnKey = [this] { saveButton->triggerClick(); };
    addAndMakeVisible (*nameEditor);

    for (int s = 0; s < 3; ++s)
    {
        auto b = std::make_unique<juce::TextButton>();
        b->setWantsKeyboardFocus (false);
        b->setLookAndFeel (&comboLookAndFeel);
        b->setButtonText (genreNames[0]);
        // The slot number is captured by value, so each button keeps its own index after the loop
        // has ended.
        b->onClick = [this, s] { openTagSlot (s); };
        addAndMakeVisible (*b);
        tagButtons[(size_t) s] = std::move (b);
    }

    saveButton = std::make_unique<BWTextButton> (uiColour::transparent);
    saveButton->setButtonText ("SAVE");
    saveButton->drawShape = true;
    saveButton->cornerSizePercent = 20.0f;
    saveButton->offColour = uiColour::actionButton;
    saveButton->downColour = uiColour::buttonDown;
    saveButton->textColour = uiColour::text;
    saveButton->fontHeightPercent = 42.0f;
    saveButton->onClick = [this] { savePreset(); };
    addAndMakeVisible (*saveButton);

    auto& res = BWResources::getInstance();
    closeButton = std::make_unique<BWDrawableButton> (uiColour::transparent);
    closeButton->setImages (res.getDrawable ("close"), nullptr, res.getDrawable ("closedown"));
    closeButton->imageMarginPercent = 30.0f;
    addAndMakeVisible (*closeButton);

    diceButton = std::make_unique<BWDrawableButton> (uiColour::transparent);
    diceButton->setImages (res.getDrawable ("randominactive"), nullptr, res.getDrawable ("randomactive"));
    diceButton->drawShape = true;
    diceButton->offColour = uiColour::iconSoft;
    diceButton->downColour = uiColour::iconSoft;
    diceButton->imageMarginPercent = 20.0f;
    diceButton->onClick = [this] {
        nameEditor->clear(); // text and undo history
        nameEditor->setText (BWResources::getRandomPhrase(), false);
    };
    addAndMakeVisible (*diceButton);
}

// The tag buttons refer to comboLookAndFeel, a member of this panel, so they are detached before
// the members are destroyed.
BWSavePresetPanel::~BWSavePresetPanel()
{
    for (auto& b : tagButtons)
        b->setLookAndFeel (nullptr);
}

// Brings the button texts in line with the tags array. Call it after any change to tags, as the
// buttons do not watch the array.
void BWSavePresetPanel::updateTagCombos()
{
    for (size_t s = 0; s < 3; ++s)
    {
        const auto text = genreName (tags[s]);
        if (tagButtons[s]->getButtonText() != text)
        {
            tagButtons[s]->setButtonText (text);
            tagButtons[s]->repaint();
        }
    }
}

// Opens the selector for one slot and returns at once. The chosen genre comes back through the
// callback, which changes the panel's own tags and not the stored preset. Without a selector the
// click does nothing.
void BWSavePresetPanel::openTagSlot (int slot)
{
    if (tagSelector == nullptr)
        return;
    juce::Component::SafePointer<BWSavePresetPanel> safeThis (this);
    tagSelector->showForTagSlot ((uint8_t) slot, tags, [safeThis, slot] (uint8_t genre) {
        if (safeThis == nullptr)
            return;
        if (safeThis->tags[(size_t) slot] != genre)
            safeThis->tags[(size_t) slot] = genre;
        safeThis->updateTagCombos();
    });
}

void BWSavePresetPanel::prefillName()
{
    const auto id = presetManager.getCurrentPresetId();
    auto name = BWPresetManager::getPresetNameFromId (id);
    // The suffix keeps an edited factory preset from proposing its own name, which savePreset
    // would refuse. A factory preset named Deep is offered as "Deep (edit)" and can then be saved
    // as "UDeep (edit)".
    if (id.startsWithChar ('F'))
        name += " (edit)";
    nameEditor->setText (name, true);
    takeNameFocus();

    tags = presetManager.getCurrentGenreTags();
    updateTagCombos();
}

void BWSavePresetPanel::takeNameFocus()
{
    // Raising the editor also puts it above the dice button; the next resized() sends it behind
    // again.
    nameEditor->toFront (true);
    nameEditor->grabKeyboardFocus();
    nameEditor->moveCaretToEnd();
    // With the whole text selected, the first typed character replaces the proposed name.
    nameEditor->setHighlightedRegion ({ 0, nameEditor->getTotalNumChars() });
}

// Checks run from the strictest to the mildest: an empty name is ignored, a factory name is
// refused, a user name asks first, and a new name is saved directly.
void BWSavePresetPanel::savePreset()
{
    const auto name = nameEditor->getText().trim();
    if (name.isEmpty())
        return;

    // Both ids are tested because the same name can exist under either prefix: Deep is looked up
    // as "FDeep" and "UDeep".
    const bool factoryName = presetManager.hasPreset ("F" + name);
    const bool userName = presetManager.hasPreset ("U" + name);

    if (factoryName)
    {
        popupController.addPopupMessage (BWPopupType::factoryPresetNameExists, name);
        return;
    }

    juce::Component::SafePointer<BWSavePresetPanel> safeThis (this);
    if (userName)
    {
        // The answer can come after the panel is gone, and a Yes still saves. The callback
        // therefore uses these pointers instead of the panel's members, and both objects must
        // outlive the question.
        auto* pm = &presetManager;
        auto* popups = &popupController;
        // A copy of the tags as they were when SAVE was pressed; later changes in the panel do not
        // alter what gets written.
        const auto savedTags = tags;
        popupController.addPopupMessage (BWPopupType::overwritePreset, name,
                                         [safeThis, pm, popups, name, savedTags] (int answer) {
                                             if (answer == BWUserNotifier::resultNo)
                                             {
                                                 if (safeThis != nullptr)
                                                     safeThis->nameEditor->grabKeyboardFocus();
                                                 return;
                                             }
                                             // An answer that is neither No nor Yes saves nothing
                                             // and leaves the focus where it is.
                                             if (answer != BWUserNotifier::resultYes)
                                                 return;
                                             // A failed overwrite is said, and the panel stays open with the name.
                                             if (! pm->savePreset ("U" + name, savedTags, true))
                                             {
                                                 popups->addPopupMessage (BWPopupType::presetSaveFailed, name);
                                                 return;
                                             }
                                             if (safeThis != nullptr)
                                                 safeThis->closeButton->triggerClick();
                                         });
        return;
    }

    if (presetManager.savePreset ("U" + name, tags, false))
    {
        if (presetList != nullptr)
            presetList->refresh (true);
    }
    else
    {
        popupController.addPopupMessage (BWPopupType::presetSaveFailed, name);
    }
    closeButton->triggerClick();
}

void BWSavePresetPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (uiColour::libraryBackground);
    g.fillRect (0, 0, w, juce::jmin (h, pct (h, 98.85f)));
    g.setColour (uiColour::textSoft);
    g.setFont (BWFonts::getSansFont ((float) h * 7.16f / 100.0f, 0.1f));
    g.drawText ("Save New Preset", 0, pct (h, 11.0f), w, pct (h, 10.0f), juce::Justification::centred, true);
    g.setColour (uiColour::field);
    g.fillRoundedRectangle (nameField.toFloat(), (float) nameField.getHeight() * 0.2f);
}

void BWSavePresetPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int g = pct (w, 86.5f), x0 = (w - g) / 2, f = pct (h, 14.7f), B = pct (h, 3.5f);
    const int closeSide = juce::jmax (0, pct (h, 16.0f));
    closeButton->setBounds (pct (w, 92.4f), pct (h, 3.7f), closeSide, closeSide);
    nameField = { x0, pct (h, 27.54f), juce::jmax (0, g), juce::jmax (0, f) };
    // The editor is inset by the field height f on both sides, which leaves a square at the right
    // end for the dice and keeps the text centred in the field.
    nameEditor->setBounds (nameField.getX() + f, nameField.getY(), juce::jmax (0, nameField.getWidth() - 2 * f),
                           nameField.getHeight());
    const int dice = juce::jmax (0, f - 2 * B);
    diceButton->setBounds (nameEditor->getRight() + B - pct (h, 2.0f), pct (h, 27.54f) + B, dice, dice);

    // The tag width is what remains after two column steps. Taking pct as a plain percentage, w =
    // 1000 gives g = 865, x0 = 67 and tw = 865 - 590 = 275; the buttons start at 67, 362 and 657,
    // with gaps of 20.
    const int tw = juce::jmax (0, g - 2 * pct (w, 29.5f)), ty = pct (h, 49.3f);
    tagButtons[0]->setBounds (x0, ty, tw, juce::jmax (0, f));
    tagButtons[1]->setBounds (x0 + pct (w, 29.5f), ty, tw, juce::jmax (0, f));
    tagButtons[2]->setBounds (x0 + g - tw, ty, tw, juce::jmax (0, f));
    saveButton->setBounds (x0, pct (h, 70.15f), juce::jmax (0, g), juce::jmax (0, f));

    // The font size follows the editor's height, so this has to come after setBounds.
    nameEditor->applyFontToAllText (BWFonts::getBoldFont ((float) nameEditor->getHeight() * 51.77f / 100.0f, 0.1f));
    const int indent = pct (nameEditor->getWidth(), 4.112f);
    if (nameEditor->getLeftIndent() != indent || nameEditor->getTopIndent() != 0)
        nameEditor->setIndents (indent, 0);
    nameEditor->toBehind (diceButton.get());
}
