/*
 * Lets the user pick a track's icon from a scrolling grid. setTrack points the grid at a track and
 * marks its current icon; each toggle then runs through TrackIconGrid::iconToggled, which
 * recolours the image and reports the name to previewIcon, and applyIcon writes the stored name to
 * the track. The mark lives in the buttons' toggle states and its colour comes from the grid's
 * trackIndex, so an icon has to be unmarked before the track changes.
 */
#include "ui/kit/BWTrackIconPopup.h"

#include "model/BWTrack.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

#include <algorithm>

namespace
{
// Buttons of one parent that share this id exclude each other, so at most one icon is marked.
constexpr int iconRadioGroup = 19;
} // namespace

//==============================================================================
TrackIconButton::TrackIconButton (const juce::String& name) : BWDrawableButton (uiColour::transparent), iconName (name)
{
}

void TrackIconButton::mouseDoubleClick (const juce::MouseEvent&)
{
    // The callback may be unset, and calling an empty std::function throws.
    if (onDoubleClick)
        onDoubleClick();
}

//==============================================================================
TrackIconGrid::TrackIconGrid (BWManager& m, std::function<void (juce::String)> toggled,
                              std::function<void (juce::String)> doubleClicked)
    : manager (m), onIconToggled (std::move (toggled)), onIconDoubleClicked (std::move (doubleClicked))
{
    // The grid is its own look and feel, so the destructor has to detach it before that base is
    // destroyed.
    setLookAndFeel (this);
    const auto& icons = BWResources::getInstance().trackIcons;
    // One fixed order: by name.
    juce::StringArray names;
    for (const auto& [name, image] : icons)
        names.add (name);
    names.sort (false);

    iconButtons.reserve ((size_t) names.size());
    for (const auto& name : names)
    {
        auto b = std::make_unique<TrackIconButton> (name);
        // The copy is recoloured so that the shared drawable in BWResources keeps its black. The
        // idle colour set here is the one iconToggled later searches for.
        auto image = icons.at (name)->createCopy();
        image->replaceColour (juce::Colours::black, uiColour::trackIconIdle);
        b->setImages (image.get());
        b->setColour (juce::DrawableButton::backgroundOnColourId, uiColour::transparent);
        b->setClickingTogglesState (true);
        b->setRadioGroupId (iconRadioGroup);
        b->drawShape = true;
        b->cornerSizePercent = 5.0f;
        b->offColour = uiColour::popupButton;
        auto* raw = b.get();
        // The raw pointer is held by a handler inside the same button, so it cannot outlive it.
        b->onClick = [this, raw] { iconToggled (*raw); };
        b->onDoubleClick = [this, raw] {
            if (onIconDoubleClicked)
                onIconDoubleClicked (raw->iconName);
        };
        addAndMakeVisible (*b);
        iconButtons.push_back (std::move (b));
    }
}

TrackIconGrid::~TrackIconGrid() { setLookAndFeel (nullptr); }

int TrackIconGrid::getColourIndex() const
{
    const auto* track = manager.getTrack (trackIndex);
    // A missing track falls back to the first colour.
    return track == nullptr ? 0 : juce::jlimit (0, (int) trackColours.size() - 1, (int) track->getColourIndex());
}

void TrackIconGrid::iconToggled (TrackIconButton& b)
{
    const auto colour = trackColours[(size_t) getColourIndex()];
    if (auto* image = b.getNormalImage())
    {
        // replaceColour swaps an exact colour, so unmarking works only while getColourIndex still
        // gives the colour used for marking.
        if (b.getToggleState())
            image->replaceColour (uiColour::trackIconIdle, colour);
        else
            image->replaceColour (colour, uiColour::trackIconIdle);
        b.repaint();
    }
    // Icons going off report too. JUCE switches off the old radio button before the new one goes
    // on, so the newly marked name is the last to arrive.
    if (onIconToggled)
        onIconToggled (b.iconName);
}

void TrackIconGrid::resized()
{
    juce::Grid layout;
    using Track = juce::Grid::TrackInfo;
    // Rounds up to whole rows: 28 icons give 2 rows and 30 give 3.
    const int rows = ((int) iconButtons.size() + 13) / 14;
    for (int i = 0; i < 14; ++i)
        layout.templateColumns.add (Track (juce::Grid::Fr (1)));
    for (int i = 0; i < rows; ++i)
        layout.templateRows.add (Track (juce::Grid::Fr (1)));
    layout.columnGap = layout.rowGap = juce::Grid::Px (getWidth() / 150);
    layout.justifyItems = juce::Grid::JustifyItems::stretch;
    layout.alignItems = juce::Grid::AlignItems::stretch;
    layout.justifyContent = juce::Grid::JustifyContent::stretch;
    layout.alignContent = juce::Grid::AlignContent::stretch;
    for (int i = 0; i < (int) iconButtons.size(); ++i)
        layout.items.add (juce::GridItem (*iconButtons[(size_t) i]).withArea (i / 14 + 1, i % 14 + 1));
    layout.performLayout (getLocalBounds());
}

//==============================================================================
BWTrackIconPopup::BWTrackIconPopup (BWManager& m, std::function<void()> onClose) : manager (m)
{
    setLookAndFeel (this);
    grid = std::make_unique<TrackIconGrid> (
        manager, [this] (juce::String name) { previewIcon (name); },
        [this] (juce::String name) {
            // A double click stores the name itself, then runs the SELECT handler as if that
            // button had been pressed.
            pickedIconName = name;
            selectButton.onClick();
        });

    setUpGridPopupFrame (
        *this, shadow, viewport, *grid, viewportLAF, uiColour::scrollThumbBright, selectButton, closeButton,
        [this] { applyIcon(); }, [this] { cancel(); }, std::move (onClose));
    manager.addListener (this);
}

BWTrackIconPopup::~BWTrackIconPopup()
{
    // Unregisters first, so that the manager cannot call a popup that is being torn down.
    manager.removeListener (this);
    tearDownGridPopupFrame (*this, viewport);
}

TrackIconButton* BWTrackIconPopup::getMarkedIcon() const
{
    for (auto& b : grid->iconButtons)
        if (b->getToggleState())
            return b.get();
    return nullptr;
}

void BWTrackIconPopup::unmarkIcon()
{
    // The notification is needed: it makes iconToggled give the image its idle colour back.
    if (auto* marked = getMarkedIcon())
        marked->setToggleState (false, juce::sendNotificationSync);
}

void BWTrackIconPopup::setTrack (uint8_t trackIndex)
{
    // Tracks count from 0 here. The index is set before any icon is marked, because marking takes
    // its colour from this track.
    grid->trackIndex = (uint8_t) juce::jlimit (0, 7, (int) trackIndex);
    const auto onColour = trackColoursDark[(size_t) grid->getColourIndex()];
    const auto& iconName = manager.getTrack (grid->trackIndex)->getIconName();
    for (auto& b : grid->iconButtons)
    {
        b->onColour = onColour;
        // Expects no icon to be marked on entry. Marking with notification also stores the name
        // through previewIcon, so SELECT without another pick finds the name unchanged and writes
        // nothing.
        if (b->iconName == iconName)
            b->setToggleState (true, juce::sendNotificationSync);
    }
    const auto* marked = getMarkedIcon();
    // Scrolls the marked icon's row to the top, using positions from the last layout, or to the
    // start when the track's icon is not in the grid.
    viewport.setViewPosition (0, marked != nullptr ? marked->getY() : 0);
}

void BWTrackIconPopup::selectedTrackChanged (uint8_t trackNumber)
{
    if (! isVisible())
        return;
    // Track numbers count from 1 here and 0 acts like a press on CLOSE; number 3 becomes index 2.
    if (trackNumber == 0)
    {
        closeButton.onClick();
        return;
    }
    // Must come before setTrack: with the new track's colour, iconToggled would not find the old
    // one in the image, and the icon would stay tinted.
    unmarkIcon();
    setTrack ((uint8_t) (trackNumber - 1));
    repaint();
}

void BWTrackIconPopup::previewIcon (const juce::String& name) { pickedIconName = name; }

void BWTrackIconPopup::applyIcon()
{
    auto* track = manager.getTrack (grid->trackIndex);
    if (pickedIconName != track->getIconName())
        track->setIconName (pickedIconName);
    unmarkIcon();
}

void BWTrackIconPopup::cancel() { unmarkIcon(); }

void BWTrackIconPopup::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const juce::Rectangle<float> outer (0.02f * W, 0.0f, 0.96f * W, 0.98f * H);
    g.setColour (uiColour::popupOuter);
    g.fillRoundedRectangle (outer, outer.getHeight() * 0.01f);
    // One pixel less on each side leaves the outer colour visible as a thin border.
    const juce::Rectangle<float> inner (outer.getX() + 1.0f, 1.0f, juce::jmax (0.0f, outer.getWidth() - 2.0f),
                                        juce::jmax (0.0f, outer.getHeight() - 2.0f));
    g.setColour (uiColour::popupInside);
    g.fillRoundedRectangle (inner, inner.getHeight() * 0.01f);
}

void BWTrackIconPopup::resized()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // The content height is the frame's 98% less a margin of 2% of the width above and below; the
    // viewport takes 85% of it. At 500 by 400 that is 372 and about 316.
    const float C = juce::jmax (0.0f, 0.98f * H - 0.04f * W);
    const float V = juce::jmin (0.85f * C, C);
    viewport.setBounds (juce::roundToInt (0.04f * W), juce::roundToInt (0.02f * W), juce::roundToInt (0.92f * W),
                        juce::roundToInt (V));
    const int thickness = juce::roundToInt ((float) viewport.getWidth() * 0.6f / 100.0f);
    // A narrow viewport rounds to 0, as 80 pixels do with 0.48, and then takes the default width.
    viewport.setScrollBarThickness (thickness > 0 ? thickness : getLookAndFeel().getDefaultScrollbarWidth());
    const int rows = ((int) grid->iconButtons.size() + 13) / 14;
    // Five rows fill the viewport and more of them scroll. The 2% left free in width makes room
    // for the scroll bar.
    grid->setBounds (0, 0, juce::roundToInt (0.98f * (float) viewport.getWidth()),
                     juce::roundToInt ((float) rows * (float) viewport.getHeight() / 5.0f));

    // The buttons use the strip below the viewport: a quarter of it is left as a gap, 70% is their
    // height and 5% stays free.
    const float R = C - V, T = 0.02f * W + V;
    const juce::Rectangle<int> row (juce::roundToInt (0.04f * W), juce::roundToInt (T + 0.25f * R), grid->getWidth(),
                                    juce::roundToInt (0.70f * R));
    layoutPopupButtonRow (selectButton, closeButton, row, grid->getWidth() / 100, true);
}

void BWTrackIconPopup::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool down)
{
    g.setColour (down || b.getToggleState() ? uiColour::iconChosen : uiColour::popupButton);
    g.fillRoundedRectangle (b.getLocalBounds().toFloat(), (float) b.getHeight() * 0.07f);
}

void BWTrackIconPopup::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setColour (uiColour::text);
    g.setFont (BWFonts::getSansFont ((float) b.getHeight() * 0.30f, 0.1f));
    // A minimum scale of 1 keeps the text from being squeezed to fit.
    g.drawFittedText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

void BWTrackIconPopup::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (uiColour::popupOuter);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) height * 0.07f);
}
