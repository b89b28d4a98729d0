/*
 * Shows message boxes over the editor and hands the user's answer back through a callback.
 * Requests from other threads are moved to the message thread, where showPopup either builds a box
 * from the type's fixed text or adds the lines to a missing-file list already open. Clicks,
 * shortcuts and closing requests end in buttonPressed, which marks the box as closing, runs its
 * callback and then destroys it. The controller stays hidden until it has both a popup and a
 * parent component, and the layout follows its height.
 */
#include "ui/kit/BWPopupController.h"

#include "foundation/zib_File.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWUiColours.h"

namespace
{
// The numeric value of a BWPopupType is the index into this table, so the entries must keep the
// order of that enum. An entry that ends in a line break or a space is completed by
// getMessageForType.
const char* const popupTexts[] = {
    /* 0 */ "Failed to create preset system on your drive.\r\nPlease contact support if the problem persists.",
    /* 1 */ "Failed to load image file.",
    /* 2 */ "Failed to import pack.\r\nThe file may be damaged.",
    /* 3 */ "Failed to export pack.",
    /* 4 */ "Pack with the following name already exists:\r\n",
    /* 5 */ "Failed to assign pack image:\r\n",
    /* 6 */ "Failed to load preset with name:\r\n",
    /* 7 */ "Failed to save preset with name:\r\n",
    /* 8 */ "Preset with the following name already exists:\r\n",
    /* 9 */ "Factory preset with the following name already exists:\r\n",
    /* 10 */ "Preset or plugin state was saved with the newer version of ",
    /* 11 */ "Failed to set new sample library location.\r\n\r\nDirectory is either invalid or not accessible",
    /* 12 */ "The following audio samples are missing or invalid:",
    /* 13 */ "Pack exported without the following missing or invalid audio samples:",
    /* 14 */ "Failed to import new user sample",
    /* 15 */ "Failed to export audio/midi file",
    /* 16 */ "Unable to add selected custom folder.\r\nOnly local directories are allowed.",
    /* 17 */
    "Failed to download and install factory content.\r\nPlease, check your internet connection or try again later",
    /* 18 */ "Failed to save settings:\r\n",
    /* 19 */ "The sample library was not moved. This file already exists at the new location:\r\n",
    /* 20 */ "Preset with the following name already exists:\r\n",
    /* 21 */ "Are you sure you want to delete this preset:\r\n",
    /* 22 */ "The following pack will be removed from the library:\r\n",
    /* 23 */ "Are you sure you want to remove this folder from the list:\r\n",
    /* 24 */
    "Are you sure you want to delete all exported loops?\r\nThis action will clear the exported loops folder on the local storage",
    /* 25 */ "Would you like to transfer content of the library folder to new location?\r\nThis action is recommended",
    /* 26 */ "Convert all the samples to FLAC?",
    /* 27 */ "Are you sure you want to delete this exported loop from the disk:\r\n",
    /* 28 */ "Transfering library content to new location",
    /* 29 */ "Exporting, please wait",
    /* 30 */ "Are you sure you want to reset all MIDI mappings?",
    /* 31 */ "No audio output device could be opened.\r\nChoose one in the settings under Audio Device.",
    /* 32 */ "The audio output device stopped or is no longer present:\r\n",
};

bool isOnMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }
} // namespace

//==============================================================================
void BWPopupController::FileListLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                               juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) height * 0.05f);
}

//==============================================================================
juce::String BWPopupController::getTitleForType (BWPopupType type)
{
    if (isPopupProgress (type))
        return "Processing";
    if (isPopupQuestion (type))
        return "Warning";
    return "Error";
}

juce::String BWPopupController::getMessageForType (BWPopupType type, const juce::String& text)
{
    const auto index = (size_t) type;
    if (index >= std::size (popupTexts))
        return {};
    const juce::String fixed (popupTexts[index]);
    using T = BWPopupType;
    switch (type)
    {
        // The entries for these types end in a line break, so the caller's text lands on a line of
        // its own: deletePreset with the text "Kick" asks its question and shows Kick below it.
        case T::packNameExists:
        case T::packImageFailed:
        case T::presetLoadFailed:
        case T::presetSaveFailed:
        case T::presetNameExists:
        case T::factoryPresetNameExists:
        case T::settingsSaveFailed:
        case T::libraryTargetOccupied:
        case T::deletePreset:
        case T::removeFolder:
        case T::deleteExportedLoop:
        case T::audioDeviceLost: return fixed + text;
        case T::newerVersion: return fixed + "Tamborix 4";
        case T::overwritePreset: return fixed + text + "\r\nWould you like to overwrite it?";
        case T::removePack: return fixed + text + "\r\nDelete imported samples and user presets added to this pack?";
        // The rest show their text alone, the lists below it.
        case T::presetSystemFailed:
        case T::imageLoadFailed:
        case T::packImportFailed:
        case T::packExportFailed:
        case T::libraryLocationFailed:
        case T::missingSamples:
        case T::packExportedWithoutSamples:
        case T::userSampleImportFailed:
        case T::exportFailed:
        case T::customFolderRefused:
        case T::factoryDownloadFailed:
        case T::deleteAllExportedLoops:
        case T::moveLibrary:
        case T::convertToFlac:
        case T::libraryTransfer:
        case T::exporting:
        case T::resetMidiMappings:
        case T::noAudioDevice: return fixed;
    }
    return fixed;
}

//==============================================================================
BWPopupController::Popup::Popup (BWPopupController& c, BWPopupType t, const juce::String& text,
                                 std::function<void (int)> cb, double* progress)
    : controller (c), type (t), callback (std::move (cb)), message (getMessageForType (t, text))
{
    const juce::KeyPress escape (juce::KeyPress::escapeKey), enter (juce::KeyPress::returnKey);

    if (type == BWPopupType::removePack)
    {
        // Escape is the one shortcut bound for this type, and it cancels; neither way of removing
        // has a key. resized puts CANCEL in the bottom row, which is why that button rounds both
        // lower corners.
        initTextButton ("DELETE IMPORTED SAMPLES + USER PRESETS", false, false, resultRemovePackAndContent, {});
        initTextButton ("REMOVE ONLY PACK", false, false, resultRemoveOnlyPack, {});
        initTextButton ("CANCEL", true, true, resultCancel, escape);
    }
    else if (type == BWPopupType::moveLibrary)
    {
        // NO is a real answer here, so Escape goes to CANCEL. The rounded corners follow the
        // places resized gives the buttons, not the order of these calls.
        initTextButton ("CANCEL", false, true, resultCancel, escape);
        initTextButton ("YES", true, false, resultYes, enter);
        initTextButton ("NO", false, false, resultNo, {});
    }
    else if (isPopupQuestion (type))
    {
        initTextButton ("YES", true, false, resultYes, enter);
        initTextButton ("NO", false, true, resultNo, escape);
    }
    else if (isPopupProgress (type))
    {
        // Without a value to follow there is no bar; the popup still offers CANCEL.
        if (progress != nullptr)
        {
            // The bar keeps a reference to the caller's value and reads it from a timer, so the
            // value must stay alive until this popup has been removed.
            progressBar = std::make_unique<BWProgressBar> (*progress);
            progressBar->setPercentageDisplay (false);
            progressBar->setColour (juce::ProgressBar::backgroundColourId, uiColour::progressTrack);
            progressBar->setColour (juce::ProgressBar::foregroundColourId, uiColour::accent);
            addAndMakeVisible (*progressBar);
        }
        // Pressing CANCEL runs the callback with resultCancel and closes the popup; stopping the
        // work itself is up to the callback.
        initTextButton ("CANCEL", false, true, resultCancel, escape);
    }
    else
    {
        initTextButton ("OK", true, true, resultOk, escape);
    }

    if (typeHasList (type))
    {
        fileList = std::make_unique<juce::TextEditor>();
        fileList->setLookAndFeel (&controller.fileListLAF);
        // updatePopupLayout asks for focus on the popup, and JUCE can pass that on to a child that
        // wants it; the list opts out so that it does not take the keys.
        fileList->setWantsKeyboardFocus (false);
        fileList->setMultiLine (true, true);
        fileList->setReadOnly (true);
        fileList->setColour (juce::TextEditor::backgroundColourId, uiColour::field);
        // Its own look draws no frame: the rounded field is the frame.
        fileList->setColour (juce::TextEditor::outlineColourId, uiColour::transparent);
        fileList->setColour (juce::TextEditor::focusedOutlineColourId, uiColour::transparent);
        listText = text;
        fileList->setText (text, false);
        addAndMakeVisible (*fileList);
    }
}

BWPopupController::Popup::~Popup()
{
    // The look belongs to the controller and must not be destroyed while a component still refers
    // to it, so the link is cut before the editor goes.
    if (fileList != nullptr)
        fileList->setLookAndFeel (nullptr);
}

void BWPopupController::Popup::initTextButton (const juce::String& caption, bool roundBottomLeft, bool roundBottomRight,
                                               int result, const juce::KeyPress& shortcut)
{
    // buttons and buttonComponents run in parallel: index i in one belongs to index i in the
    // other, which findButton relies on, so both must grow together.
    buttons.push_back ({ caption, result });
    auto b = std::make_unique<BWTextButton> (uiColour::transparent);
    b->setButtonText (caption);
    b->drawShape = true;
    b->offColour = uiColour::buttonOff;
    b->downColour = uiColour::buttonDownLight;
    b->textColour = uiColour::text;
    b->textOnColour = uiColour::text;
    b->roundTopLeft = false;
    b->roundTopRight = false;
    b->roundBottomLeft = roundBottomLeft;
    b->roundBottomRight = roundBottomRight;
    if (shortcut.isValid())
        b->addShortcut (shortcut);
    // The click ends with the popup being destroyed, and this button and lambda with it, so
    // nothing may follow the call in here.
    b->onClick = [this, result] { controller.buttonPressed (*this, result); };
    addAndMakeVisible (*b);
    buttonComponents.push_back (std::move (b));
}

BWTextButton* BWPopupController::Popup::findButton (const juce::String& caption) const
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].caption == caption)
            return buttonComponents[i].get();
    return nullptr;
}

int BWPopupController::Popup::getControllerHeight() const { return controller.getHeight(); }

juce::String BWPopupController::Popup::getTitle() const { return getTitleForType (type); }

juce::String BWPopupController::Popup::getListText() const { return listText; }

bool BWPopupController::Popup::pressButton (const juce::String& caption)
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].caption == caption)
        {
            // The popup is normally gone when this call returns, so the method leaves at once
            // without touching a member again. A popup that was already closing ignores the press,
            // yet the answer is still true.
            controller.buttonPressed (*this, buttons[i].result);
            return true;
        }
    return false;
}

void BWPopupController::Popup::resized()
{
    // Sizes are percentages of the controller's height, not the popup's, so that text and rows
    // scale with the editor. With a height of 1000 a row r is 48; a plain popup is then 277 high
    // and body starts at 229, the space below the title band that the rows are taken from.
    const int w = getWidth(), h = getHeight(), cH = getControllerHeight();
    auto pc = [cH] (float percent) { return (int) ((float) cH * percent / 100.0f); };
    const int r = pc (4.8f);
    rowHeight = r;
    int body = juce::jmax (0, h - r);

    // Button rows from the bottom up.
    auto takeRow = [&] (BWTextButton* b) {
        // A row takes what is left at most, so body cannot fall below zero. In the example body
        // drops from 229 to 181 and the button covers 230 to 276, leaving one pixel above it as a
        // dividing line.
        const int bh = juce::jmin (body, r);
        body -= bh;
        if (b != nullptr)
            b->setBounds (0, r + body + 1, w, juce::jmax (0, bh - 1));
    };
    auto* ok = findButton ("OK");
    auto* yes = findButton ("YES");
    auto* no = findButton ("NO");
    auto* cancel = findButton ("CANCEL");
    if (type == BWPopupType::removePack)
    {
        takeRow (cancel);
        for (int i = (int) buttonComponents.size() - 1; i >= 0; --i)
            if (buttonComponents[(size_t) i].get() != cancel)
                takeRow (buttonComponents[(size_t) i].get());
    }
    else
    {
        const int b = juce::jmin (body, r);
        body -= b;
        const int y = r + body + 1, bh = juce::jmax (0, b - 1);
        if (ok != nullptr)
            ok->setBounds (0, y, w, bh);
        if (yes != nullptr && no != nullptr && cancel == nullptr)
        {
            const int w1 = juce::jmin (w, (int) ((float) w * 50.0f / 100.0f));
            yes->setBounds (0, y, w1, bh);
            no->setBounds (w1 + 1, y, juce::jmax (0, w - w1 - 1), bh);
        }
        else if (yes != nullptr && no != nullptr)
        {
            // The outer buttons take about a third each and NO gets the rest with the rounding. At
            // a width of 300, w1 and w3 are 99: YES covers 0 to 97, NO 99 to 200 and CANCEL 202 to
            // 299.
            const int w1 = juce::jmin (w, (int) ((float) w * 33.3f / 100.0f));
            yes->setBounds (0, y, juce::jmax (0, w1 - 1), bh);
            const int rest = w - w1;
            const int w3 = juce::jmin (rest, (int) ((float) w * 33.3f / 100.0f));
            no->setBounds (w1, y, rest - w3, bh);
            cancel->setBounds (w1 + rest - w3 + 1, y, juce::jmax (0, w3 - 1), bh);
        }
        else if (cancel != nullptr)
            cancel->setBounds (0, y, w, bh);
    }

    if (progressBar != nullptr)
    {
        const int p = juce::jmin (body, pc (12.9f));
        body -= p;
        const int mx = (int) ((float) w * 12.0f / 100.0f);
        progressBar->setBounds (mx, 2 * r + body, juce::jmax (0, w - 2 * mx), juce::jmax (0, pc (0.9f)));
    }
    if (fileList != nullptr)
    {
        const int l = juce::jmin (body, pc (12.9f));
        body -= l;
        const int mx = (int) ((float) w * 12.0f / 100.0f);
        fileList->setBounds (mx, r + body, juce::jmax (0, w - 2 * mx), juce::jmax (0, l - pc (1.8f)));
        fileList->applyFontToAllText (BWFonts::getSansFont ((float) cH * 1.5f / 100.0f, 0.1f));
    }

    messageArea = juce::Rectangle<int> (0, r, w, body).toFloat();
    // append adds to what is there, so without this the message would be repeated at the next
    // resize.
    messageText.clear();
    messageText.setJustification (juce::Justification::centred);
    messageText.setWordWrap (juce::AttributedString::byWord);
    messageText.setLineSpacing ((float) cH * 1.2f / 100.0f);
    messageText.append (message, BWFonts::getBoldFont ((float) cH * 1.8f / 100.0f, 0.1f), juce::Colours::white);
}

void BWPopupController::Popup::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight(), cH = getControllerHeight();
    const int r = rowHeight;
    int extra = 0;
    // removePack has a row for each of its three buttons, two more than the other types. With h at
    // 366 and r at 48 the darker body is 318 - 144 = 174 high.
    if (type == BWPopupType::removePack)
        extra = (int) buttonComponents.size() - 1;
    g.setColour (uiColour::messageFrame);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) r * 0.16f);
    // The body is darker; the title band and the button rows keep the lighter colour.
    g.setColour (uiColour::panel);
    g.fillRect (0, r, w, juce::jmax (0, juce::jmax (0, h - r) - r * (extra + 1)));
    g.setColour (juce::Colours::white);
    g.setFont (BWFonts::getBoldFont ((float) cH * 1.8f / 100.0f, 0.1f));
    g.drawText (getTitle(), 0, 0, w, r, juce::Justification::centred, true);
    messageText.draw (g, messageArea);
}

//==============================================================================
BWPopupController::BWPopupController()
{
    setComponentID ("popupController");
    setVisible (false);
    setAlwaysOnTop (true);
    // Create the weak-reference master now, so that other threads posting
    // requests only ever copy it.
    juce::Component::SafePointer<BWPopupController> init (this);
}

BWPopupController::~BWPopupController()
{
    // Destroying the controller answers nobody.
    popups.clear();
}

void BWPopupController::addPopupMessage (BWPopupType type, juce::String text, std::function<void (int)> callback,
                                         double* progress)
{
    // On the message thread the popup exists, or the list is extended, when this returns. A posted
    // request runs later, so a direct call made meanwhile on the message thread goes ahead of it.
    if (isOnMessageThread())
    {
        showPopup (type, text, std::move (callback), progress);
        return;
    }
    // A posted request must not reach a controller destroyed in the meantime.
    juce::Component::SafePointer<BWPopupController> safe (this);
    // progress travels as a bare pointer, so its target must outlive the wait in the queue as well
    // as the popup.
    juce::MessageManager::callAsync ([safe, type, text, callback = std::move (callback), progress]() mutable {
        if (auto* c = safe.getComponent())
            c->showPopup (type, text, std::move (callback), progress);
    });
}

void BWPopupController::removePopupMessage (BWPopupType type, int result)
{
    if (isOnMessageThread())
    {
        closePopup (type, result);
        return;
    }
    juce::Component::SafePointer<BWPopupController> safe (this);
    juce::MessageManager::callAsync ([safe, type, result] {
        if (auto* c = safe.getComponent())
            c->closePopup (type, result);
    });
}

juce::String BWPopupController::shortenForDisplay (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    bool shortened = false;
    for (auto& line : lines)
    {
        auto shorter = zib::shortenForDisplay (line);
        shortened = shortened || shorter.length() != line.length();
        line = std::move (shorter);
    }
    // When no line changed its length the text goes back as it came, with its own line breaks;
    // rejoining would turn a lone \n into \r\n.
    return shortened ? lines.joinIntoString ("\r\n") : text;
}

void BWPopupController::showPopup (BWPopupType type, const juce::String& fullText, std::function<void (int)> callback,
                                   double* progress)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto text = shortenForDisplay (fullText);
    if (joinsFileList (type))
    {
        for (auto& p : popups)
        {
            // A closing popup is about to be destroyed, and lines added to it would be lost.
            // Either of the two joining types may take the lines, so a popup keeps its first
            // message even when the other type joins it.
            if (p->closing || ! joinsFileList (p->type))
                continue;
            if (text.isNotEmpty() && p->fileList != nullptr)
            {
                // Whole lines are compared: a path that is part of a longer one is still listed.
                juce::StringArray lines;
                lines.addLines (p->listText);
                if (! lines.contains (text))
                {
                    p->listText = p->listText.isEmpty() ? text : p->listText + "\r\n" + text;
                    p->fileList->setText (p->listText, false);
                }
            }
            return; // merged: no new popup, the callback is dropped
        }
    }

    // The newest popup goes to the back of the vector and, as the last child added, lies in front
    // of the older ones on screen.
    popups.push_back (std::make_unique<Popup> (*this, type, text, std::move (callback), progress));
    addAndMakeVisible (*popups.back());
    updatePopupLayout();
}

void BWPopupController::closePopup (BWPopupType type, int result)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto it = popups.rbegin(); it != popups.rend(); ++it)
    {
        // The search runs from the newest back, and the loop has to end after buttonPressed
        // because removing the popup invalidates the iterator.
        if ((*it)->type == type && ! (*it)->closing)
        {
            buttonPressed (**it, result);
            return;
        }
    }
    if (popups.empty())
        setVisible (false);
}

void BWPopupController::buttonPressed (Popup& popup, int result)
{
    // A second click, or a callback that asks to close its own popup, stops here, so the callback
    // runs no more than once.
    if (popup.closing)
        return;
    // The flag has to be set before the callback runs: showPopup and closePopup skip popups that
    // carry it. The callback is called through a local copy, which lives on until the call is
    // over.
    popup.closing = true;
    // The callback may open or close other popups; this one is found again afterwards.
    if (auto cb = popup.callback)
        cb (result);
    removePopup (popup);
}

void BWPopupController::removePopup (Popup& popup)
{
    for (auto it = popups.begin(); it != popups.end(); ++it)
    {
        if (it->get() == &popup)
        {
            // JUCE buttons tolerate being deleted from their own click handler.
            auto owned = std::move (*it);
            // The entry leaves the vector before its component is removed, so code triggered by
            // the removal sees just the remaining popups.
            popups.erase (it);
            removeChildComponent (owned.get());
            owned.reset();
            break;
        }
    }
    if (popups.empty())
        setVisible (false);
    else
        updatePopupLayout();
}

BWPopupController::Popup* BWPopupController::getPopup (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) popups.size()) ? popups[(size_t) index].get() : nullptr;
}

BWPopupController::Popup* BWPopupController::getNewestPopup() const noexcept
{
    return popups.empty() ? nullptr : popups.back().get();
}

juce::Rectangle<int> BWPopupController::getPopupBounds (const Popup& p) const
{
    // The popup takes half the width and is centred below a strip of 7.4 percent at the top. For
    // 1600 by 1000 that gives width 800, height 277, x 400 and y 74 + (926 - 277) / 2 = 398. With
    // g at 2, removePack grows to 366 for its two extra rows.
    const int cW = getWidth(), cH = getHeight();
    const int width = (int) ((float) cW * 50.0f / 100.0f);
    const int g = p.type == BWPopupType::removePack ? 2 : 0;
    const int height = (int) ((float) cH * (float) g * 4.44f / 100.0f + (float) cH * 27.78f / 100.0f);
    const int t = (int) ((float) cH * 7.4f / 100.0f);
    return { (cW - width) / 2, t + (juce::jmax (0, cH - t) - height) / 2, width, height };
}

void BWPopupController::updatePopupLayout()
{
    // Popups made while no editor holds the controller wait here. resized does not make the
    // controller visible, so this method has to run again once a parent is there.
    if (getParentComponent() == nullptr || popups.empty())
        return;
    for (auto& p : popups)
        p->setBounds (getPopupBounds (*p));
    setVisible (true);
    toFront (false);
    if (isShowing())
        popups.back()->grabKeyboardFocus();
}

void BWPopupController::resized()
{
    for (auto& p : popups)
        p->setBounds (getPopupBounds (*p));
}

void BWPopupController::paint (juce::Graphics& g) { g.fillAll (uiColour::dimmer); }

void BWPopupController::mouseDown (const juce::MouseEvent&)
{
    auto* p = getNewestPopup();
    if (p == nullptr || isPopupProgress (p->type))
        return;
    // The click counts as the mildest answer. CANCEL comes before NO because moveLibrary has both,
    // and there NO is an answer with its own meaning; YES is left out.
    for (const char* caption : { "OK", "CANCEL", "NO" })
        if (p->pressButton (caption))
            return;
}
