/*
 * Holds the parts that search and filter the preset list, plus the look of genre tag buttons. The
 * search field passes its text on through a callback. The genre filter itself lives in the preset
 * manager: BWFilterBox and the chips read it through a pointer and change it through
 * setPresetFilterTags. That call notifies BWGenreFilterTags, which throws its chips away and
 * builds new ones, so the chips follow a change from either place. The tag button look draws from
 * its three public settings.
 */
#include "ui/library/BWSearchBox.h"

#include "foundation/BWLibraryConstants.h"
#include "manager/BWManager.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWTagSelectorPanel.h"
#include "ui/kit/BWUiColours.h"

namespace
{

// A genre outside the table gives an empty label instead of reading past the end of genreNames.
juce::String genreName (uint8_t genre) { return genre < genreNames.size() ? genreNames[genre] : juce::String(); }
} // namespace

//==============================================================================
BWSearchBox::BWSearchBox()
{
    editor = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    editor->setJustification (juce::Justification::centredLeft);
    editor->setBorder ({ 0, 0, 0, 0 });
    editor->setColour (juce::TextEditor::backgroundColourId, uiColour::transparent);
    editor->setColour (juce::TextEditor::outlineColourId, uiColour::transparent);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, uiColour::transparent);
    editor->setColour (juce::TextEditor::textColourId, uiColour::text);
    editor->setColour (juce::TextEditor::highlightColourId, uiColour::searchSelection);
    editor->setColour (juce::TextEditor::highlightedTextColourId, uiColour::text);
    editor->setInputFilter (new BWFileNameFilter(), true);
    editor->onTextChange = [this] {
        // The callback is optional, so it is tested before the call.
        if (onTextChange)
            onTextChange (editor->getText());
        repaint(); // the hint shows only over an empty field
    };
    addAndMakeVisible (*editor);

    auto& res = BWResources::getInstance();
    clearButton = std::make_unique<BWDrawableButton> (uiColour::transparent);
    clearButton->setImages (res.getDrawable ("close"), nullptr, res.getDrawable ("closedown"));
    clearButton->imageMarginPercent = 35.0f;
    // The true asks the editor to report the change, so clearing takes the same path as typing:
    // onTextChange gets the empty text and the hint is repainted.
    clearButton->onClick = [this] { editor->setText ({}, true); };
    addAndMakeVisible (*clearButton);
}

void BWSearchBox::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (uiColour::searchOutline);
    // The outline is pulled in by its own thickness so that the stroke stays inside the
    // component's bounds.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (h * 0.05f), h * 0.46f, h * 0.05f);
    if (editor->getText().isEmpty())
    {
        g.setFont (BWFonts::getSemiBoldFont (h * 0.45f, 0.1f));
        g.drawText ("Search..", juce::Rectangle<float> (h * 0.5f, 0.0f, w - h * 0.5f, h),
                    juce::Justification::centredLeft, true);
    }
}

void BWSearchBox::resized()
{
    // The clear button takes a square at the right end, and the editor starts past the rounded
    // left end. For 200 by 40 the button begins at 160, the editor at 18, and the editor is 200 -
    // 40 - 18 = 142 wide.
    const int w = getWidth(), h = getHeight();
    const int s = juce::jmin (w, h);
    clearButton->setBounds (w - s, 0, s, h);
    const int x = pct (h, 45.0f);
    editor->setBounds (x, 0, juce::jmax (0, w - s - x), h);
    editor->applyFontToAllText (BWFonts::getSemiBoldFont ((float) h * 0.5f, 0.1f));
}

//==============================================================================
BWGenreFilterTags::TagComponent::TagComponent (uint8_t g) : genre (g)
{
    // The chip itself lets mouse clicks through to what lies behind it, while its child, the close
    // button, still receives them.
    setInterceptsMouseClicks (false, true);
    closeButton = std::make_unique<BWDrawableButton> (uiColour::transparent);
    closeButton->setImages (BWResources::getInstance().getDrawable ("close_red"));
    closeButton->imageMarginPercent = 35.0f;
    addAndMakeVisible (*closeButton);
}

void BWGenreFilterTags::TagComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (uiColour::tagChip);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) h * 0.46f);
    g.setColour (uiColour::accent);
    const int x = pct (w, 10.0f);
    // Leaves 10% of the width free on the left and 17% on the right: a chip 100 wide has 73 for
    // its name.
    const int textWidth = juce::jmax (0, (w - pct (w, 17.0f)) - x);
    const auto name = genreName (genre);
    // Without extra letter spacing first, then smaller, so the whole name shows.
    auto font = BWFonts::getBoldFont ((float) h * 0.4f, 0.1f);
    if (font.getStringWidthFloat (name) > (float) textWidth)
        font.setExtraKerningFactor (0.0f);
    g.setFont (BWFonts::fittedToWidth (font, name, (float) textWidth));
    g.drawText (name, x, 0, textWidth, h, juce::Justification::centred, true);
}

void BWGenreFilterTags::TagComponent::resized()
{
    const int w = getWidth(), h = getHeight(), s = juce::jmin (w, h);
    closeButton->setBounds (w - s, 0, s, h);
}

BWGenreFilterTags::BWGenreFilterTags (BWPresetManager& pm) : presetManager (pm), filter (&pm.filterTags)
{
    // Zero marks an empty filter slot and gets no chip. The filter may already be set when this
    // component is created, so the first chips are built here without waiting for a notification.
    for (auto g : *filter)
        if (g != 0)
            addTagComponent (g);
    presetManager.addListener (this);
}

// Leaves the listener list before the chips go, so no filter change can reach a half-destroyed
// component.
BWGenreFilterTags::~BWGenreFilterTags()
{
    presetManager.removeListener (this);
    chips.clear();
}

// Creates one chip and appends it without placing it; the caller must run resized() once its chips
// are in.
void BWGenreFilterTags::addTagComponent (uint8_t genre)
{
    auto chip = std::make_unique<TagComponent> (genre);
    juce::Component::SafePointer<BWGenreFilterTags> safeThis (this);
    chip->closeButton->onClick = [safeThis, genre] {
        if (safeThis == nullptr)
            return;
        // Works on a copy, because the filter is read-only here and the change has to go through
        // the manager. Every slot holding the genre is cleared: 3, 7, 3 becomes 0, 7, 0 when the
        // chip for 3 is closed.
        auto tags = *safeThis->filter;
        for (auto& t : tags)
            if (t == genre)
                t = 0;
        auto& pm = safeThis->presetManager;
        // Rebuilds the chips, this one among them: nothing captured is used after it.
        pm.setPresetFilterTags (tags);
    };
    addAndMakeVisible (*chip);
    chips.push_back (std::move (chip));
}

// Replaces all chips. The size of this component does not change, so JUCE would not lay the new
// chips out by itself; hence the direct call to resized().
void BWGenreFilterTags::rebuild()
{
    chips.clear();
    for (auto g : *filter)
        if (g != 0)
            addTagComponent (g);
    resized();
    repaint();
}

void BWGenreFilterTags::presetFilterChanged() { rebuild(); }

void BWGenreFilterTags::resized()
{
    // Chips are placed from the right edge leftwards in filter order. With w = 1000 a slot is 303
    // wide and the chip 273, so the first three start at 697, 394 and 91. The minimum with x keeps
    // a further chip from starting left of 0.
    const int w = getWidth();
    int x = w;
    for (auto& chip : chips)
    {
        const int slot = juce::jmin (x, pct (w, 30.33f));
        x -= slot;
        chip->setBounds (x, 0, juce::jmax (0, slot - pct (w, 3.0f)), getHeight());
    }
}

//==============================================================================
BWFilterBox::BWFilterBox (BWManager& m, BWTagSelectorPanel* selector)
    : juce::Button ({}), manager (m), presetManager (*m.getPresetManager()), filter (&presetManager.filterTags),
      tagSelector (selector)
{
    // Opaque is valid because paintButton fills the whole area first.
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void BWFilterBox::paintButton (juce::Graphics& g, bool, bool)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (uiColour::field);
    g.setColour (uiColour::textDim);
    g.setFont (BWFonts::getBoldFont (h * 0.6f, 0.1f));
    g.drawText ("Genre/Style", juce::Rectangle<float> (w * 0.1f, 0.0f, w - w * 0.1f, h),
                juce::Justification::centredLeft, true);
    BWResources::getInstance()
        .getDrawable ("arrowdulldown")
        ->drawWithin (g, { w * 0.8f + h * 0.23f, h * 0.23f, h * 0.54f, h * 0.54f }, juce::RectanglePlacement::centred,
                      1.0f);
}

// Hands the selector the current filter and returns; the new tags arrive in the callback. Without
// a selector the click does nothing.
void BWFilterBox::clicked()
{
    if (tagSelector == nullptr)
        return;
    juce::Component::SafePointer<BWFilterBox> safeThis (this);
    auto* pm = &presetManager;
    tagSelector->showForTags (*filter,
                              [safeThis, pm] (BWTagSelectorPanel::Tags tags) {
                                  // The selector outlives this box in the editor; a box gone meanwhile changes nothing.
                                  if (safeThis == nullptr)
                                      return;
                                  pm->setPresetFilterTags (tags);
                                  safeThis->resized();
                                  safeThis->repaint();
                              },
                              {});
}

//==============================================================================
void BWPresetTagComboLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    const float w = (float) b.getWidth(), h = (float) b.getHeight();
    if (drawBackground)
    {
        g.setColour (uiColour::tagComboOutline);
        g.drawRoundedRectangle (b.getLocalBounds().toFloat().reduced (h * 0.039f), h * 0.49f, h * 0.078f);
    }
    if (showArrow)
    {
        // The arrow sits in a square at the right end. For a button of 100 by 20 the square is 20
        // wide, and the arrow starts at 86.8 and measures 6.4 by 3.2.
        const float c = juce::jmin (w, h);
        BWResources::getInstance()
            .getDrawable ("combobutton")
            ->drawWithin (g, { w - c + h * 0.34f, h * 0.42f, c - h * 0.68f, h * 0.16f },
                          juce::RectanglePlacement::stretchToFit, 1.0f);
    }
}

void BWPresetTagComboLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const int w = b.getWidth(), h = b.getHeight();
    g.setFont (BWFonts::getSemiBoldFont ((float) h * fontHeightPercent / 100.0f, 0.1f));
    g.setColour (uiColour::textDim);
    // With the arrow shown, half the button's height is kept free on the right and the text is
    // centred in the rest; without it the full width is used.
    g.drawText (b.getButtonText(), 0, 0, juce::jmax (0, w - (showArrow ? pct (h, 50.0f) : 0)), h,
                juce::Justification::centred, true);
}
