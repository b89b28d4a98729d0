/*
 * Shows a grid of tag buttons over its parent and turns presses into a selection of three slots,
 * in which tag 0 means an empty slot. showForTags and showForTagSlot set the mode, the callback
 * and the slot, then call setSelectedTags, which marks the buttons, lays out the grid and shows
 * the panel. A press on a tag goes to toggleTag and its release to onDone: with several tags the
 * press reports the whole set, in single mode the release reports one tag and hides the panel.
 */
#include "ui/kit/BWTagSelectorPanel.h"

#include "foundation/BWLibraryConstants.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

BWTagSelectorPanel::BWTagSelectorPanel() : juce::Button ({})
{
    setAlwaysOnTop (true);
    shadow.shadowColour = juce::Colours::black.withAlpha ((juce::uint8) 0x40);
    shadow.shadowRadius = 18;
    shadow.shadowOffset = { 0, 0 };
    for (int k = 0; k < 68; ++k)
    {
        auto b = std::make_unique<BWTextButton> (uiColour::transparent);
        b->setButtonText (genreNames[k]);
        b->drawShape = true;
        b->marginXPercent = 4.0f;
        b->marginYPercent = 5.0f;
        b->offColour = uiColour::transparent;
        b->onColour = uiColour::tagOn;
        b->disabledColour = uiColour::tagOn;
        b->fontHeightPercent = 29.0f;
        b->textColour = uiColour::textDim;
        b->textOnColour = uiColour::accent;
        b->textDisabledColour = uiColour::tagTextDisabled;
        const auto tag = (uint8_t) k;
        // Handlers that run after the panel is deleted find this pointer null and do nothing.
        juce::Component::SafePointer<BWTagSelectorPanel> safeThis (this);
        b->onMouseDown = [safeThis, tag] (const juce::MouseEvent&) {
            if (safeThis != nullptr)
                safeThis->toggleTag (tag);
        };
        b->onMouseUp = [safeThis, tag] (const juce::MouseEvent&) {
            if (safeThis != nullptr)
                safeThis->onDone (tag);
        };
        addAndMakeVisible (*b);
        tagButtons[(size_t) k] = std::move (b);
    }
    setVisible (false);
}

void BWTagSelectorPanel::setTagToggle (uint8_t tag, bool on)
{
    // Tags past the last button are ignored, and marking a button from code sends no click.
    if (tag < tagButtons.size())
        tagButtons[tag]->setToggleState (on, juce::dontSendNotification);
}

void BWTagSelectorPanel::showForTags (Tags tags, std::function<void (Tags)> callback, const juce::String& name)
{
    singleTagMode = false;
    onTagsChanged = std::move (callback);
    // Button 0 stands for no tag; in this mode a slot is emptied by pressing its tag again.
    tagButtons[0]->setVisible (false);
    presetName = name;
    replaceSlot = 0;
    // Comes last, because it reads singleTagMode and replaceSlot and makes the panel visible.
    setSelectedTags (tags);
}

void BWTagSelectorPanel::showForTagSlot (uint8_t slot, Tags tags, std::function<void (uint8_t)> callback)
{
    singleTagMode = true;
    onTagChosen = std::move (callback);
    tagButtons[0]->setVisible (true);
    replaceSlot = (uint8_t) juce::jmin (2, (int) slot);
    setSelectedTags (tags);
}

void BWTagSelectorPanel::setSelectedTags (Tags tags)
{
    // Tags from a preset file may be out of the table: they select nothing.
    for (auto& t : tags)
        if (t >= tagButtons.size())
            t = 0;

    for (size_t i = 0; i < 3; ++i)
    {
        setTagToggle (selectedTags[i], false);
        // shownTags holds the tags as last passed in, while toggleTag may have changed
        // selectedTags since, so the buttons that single mode disabled are found through
        // shownTags.
        if (shownTags[i] < tagButtons.size())
        {
            auto& shown = *tagButtons[shownTags[i]];
            shown.setEnabled (true);
            shown.setInterceptsMouseClicks (true, true);
        }
        if (singleTagMode && i != replaceSlot)
        {
            // An empty slot disables nothing, which leaves button 0 usable as the choice of no
            // tag.
            if (tags[i] != 0)
            {
                auto& other = *tagButtons[tags[i]];
                other.setEnabled (false);
                // The mouse passes through a disabled tag, so a click on it lands on the panel
                // itself and closes it.
                other.setInterceptsMouseClicks (false, false);
            }
        }
        else
        {
            setTagToggle (tags[i], true);
        }
    }
    shownTags = tags;
    selectedTags = tags;
    // The two modes place the buttons differently, so the grid is laid out even when the size is
    // unchanged.
    resized();
    setVisible (true);
}

void BWTagSelectorPanel::toggleTag (uint8_t tag)
{
    if (! isEnabled() || tag >= tagButtons.size())
        return;

    // A press in single mode does not call onTagsChanged; the choice goes out on release.
    if (singleTagMode)
    {
        setTagToggle (selectedTags[0], false);
        selectedTags[0] = tag;
        setTagToggle (tag, true);
        return;
    }

    // A chosen tag empties its slot and the others stay put: pressing 7 turns {5, 7, 9} into {5,
    // 0, 9}. A new tag takes the first gap, so pressing 12 then gives {5, 12, 9}.
    if (auto it = std::find (selectedTags.begin(), selectedTags.end(), tag); it != selectedTags.end() && tag != 0)
    {
        *it = 0;
        setTagToggle (tag, false);
    }
    else if (auto empty = std::find (selectedTags.begin(), selectedTags.end(), (uint8_t) 0);
             empty != selectedTags.end())
    {
        *empty = tag;
        setTagToggle (tag, true);
    }
    else
    {
        // With no gap left, replaceSlot names the slot to overwrite and then moves on. From {5,
        // 12, 9} and slot 0, pressing 20 gives {20, 12, 9}, and pressing 30 after it gives {20,
        // 30, 9}.
        setTagToggle (selectedTags[replaceSlot], false);
        selectedTags[replaceSlot] = tag;
        setTagToggle (tag, true);
        replaceSlot = (uint8_t) ((replaceSlot + 1) % 3);
    }
    if (onTagsChanged)
        onTagsChanged (selectedTags);
}

void BWTagSelectorPanel::onDone (uint8_t tag)
{
    if (! isEnabled() || ! singleTagMode)
        return;
    if (onTagChosen)
        onTagChosen (tag);
    setVisible (false);
}

void BWTagSelectorPanel::clicked() { setVisible (false); }

void BWTagSelectorPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    titleRowHeight = juce::roundToInt ((double) H * 5.3 / 100.0);
    // One row for the title, ten for the tags and the rest for margins: a height of 1000 gives
    // rows of 53 and a box of 610.
    const int boxHeight = juce::roundToInt ((double) titleRowHeight * 11.5);
    const int boxWidth = W * 82 / 100;
    boxArea = { (W - boxWidth) / 2, (H - boxHeight) / 2 + H * 4 / 100, boxWidth, boxHeight };
    const int m = (int) ((double) H * 0.6 / 100.0);
    gridArea = { boxArea.getX() + m, boxArea.getY() + titleRowHeight, juce::jmax (0, boxArea.getWidth() - 2 * m),
                 juce::jmax (0, boxArea.getHeight() - titleRowHeight - m) };

    // Seven columns and ten rows are centred on the grid plate. At 1000 by 1000 the plate is 808
    // by 551 and a cell 114 by 53, so the first cell starts at 101, 298.
    const int c = boxArea.getWidth() * 14 / 100;
    const int firstX = gridArea.getX() + (gridArea.getWidth() - 7 * c) / 2;
    const int firstY = gridArea.getY() + (gridArea.getHeight() - 10 * titleRowHeight) / 2;
    for (int k = 0; k < 68; ++k)
    {
        int cell = k;
        if (! singleTagMode)
        {
            if (k == 0)
                continue;
            // With button 0 hidden the others move up one cell, so tag 8 starts the second row.
            cell = k - 1;
        }
        tagButtons[(size_t) k]->setBounds (firstX + (cell % 7) * c, firstY + (cell / 7) * titleRowHeight,
                                           juce::jmax (0, c), juce::jmax (0, titleRowHeight));
    }
}

juce::String BWTagSelectorPanel::getTitle() const
{
    if (singleTagMode)
        return "Genre";
    if (presetName.isNotEmpty())
        return "Select Tags for preset: " + presetName;
    return "Select up to 3 genre tags";
}

juce::Path BWTagSelectorPanel::getOutline() const
{
    const auto b = boxArea.toFloat();
    const float H = (float) getHeight();
    // Limiting the radii to half the box keeps opposite corners from overlapping when the panel is
    // very small.
    const float rx = juce::jmin (b.getWidth() / 2.0f, H * 0.7f / 100.0f);
    const float ry = juce::jmin (b.getHeight() / 2.0f, H * 0.7f / 100.0f);
    const float kx = rx * 0.45f, ky = ry * 0.45f;
    const float x = b.getX(), y = b.getY(), r = b.getRight(), btm = b.getBottom();
    juce::Path p;
    p.startNewSubPath (x, y + ry);
    p.cubicTo (x, y + ry - ky, x + rx - kx, y, x + rx, y);
    p.lineTo (r - rx, y);
    p.cubicTo (r - rx + kx, y, r, y + ry - ky, r, y + ry);
    p.lineTo (r, btm - ry);
    p.cubicTo (r, btm - ry + ky, r - rx + kx, btm, r - rx, btm);
    p.lineTo (x + rx, btm);
    p.cubicTo (x + rx - kx, btm, x, btm - ry + ky, x, btm - ry);
    p.closeSubPath();
    return p;
}

void BWTagSelectorPanel::paintButton (juce::Graphics& g, bool, bool down)
{
    const float H = (float) getHeight();
    const auto outline = getOutline();
    shadow.drawForPath (g, outline);
    g.setColour (uiColour::field);
    g.fillPath (outline);

    g.setColour (uiColour::text);
    g.setFont (BWFonts::getBoldFont (H * 1.5f / 100.0f, 0.1f));
    g.drawText (getTitle(), boxArea.withHeight (titleRowHeight), juce::Justification::centred, true);

    // The close icon sits at the right end of the title row. At a height of 1000 its square is 63
    // wide with a margin of 21, which leaves 21 by 11 for the drawing.
    const int s = juce::jmin (boxArea.getWidth(), titleRowHeight * 120 / 100);
    const int p = (int) (H * 2.1f / 100.0f);
    const juce::Rectangle<float> iconArea ((float) (boxArea.getRight() - s + p), (float) (boxArea.getY() + p),
                                           (float) juce::jmax (0, s - 2 * p),
                                           (float) juce::jmax (0, titleRowHeight - 2 * p));
    // The whole panel is one button, so a press anywhere outside the tags shows the pressed icon.
    if (auto* icon = BWResources::getInstance().getDrawable (down ? "closedown" : "close"))
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred, 1.0f);

    g.setColour (uiColour::popupInside);
    g.fillRoundedRectangle (gridArea.toFloat(), H * 0.6f / 100.0f);
}
