/*
 * Lets the user try scales on a track before keeping one. syncWithTrack records the track's
 * current scale as both saved and picked; each grid click then writes the new pick straight to the
 * track through previewScale, so it takes effect at once. Select keeps the pick, and spreads it to
 * every listed track when the selection is 0, while close puts the saved scale back. A change of
 * selected track while the popup is visible undoes the preview on the old track and syncs again.
 * The frame and button row helpers are free functions that take their components as arguments.
 */
#include "ui/kit/BWScalePopup.h"

#include "foundation/BWMusicalTables.h"
#include "model/BWTrack.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWShades.h"
#include "ui/kit/BWUiColours.h"

namespace
{
constexpr int scaleRadioGroup = 22;

// Rounded background and centred one-line text, as every button of the popup draws.
void drawPopupButton (juce::Graphics& g, juce::Button& b, juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (b.getLocalBounds().toFloat(), (float) b.getHeight() * 0.07f);
}

void drawPopupText (juce::Graphics& g, juce::Button& b, juce::Colour colour, float heightPercent)
{
    g.setColour (colour);
    g.setFont (BWFonts::getSansFont ((float) b.getHeight() * heightPercent / 100.0f, 0.1f));
    g.drawFittedText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

} // namespace

// Places the two buttons in the last two of six equal columns. A 600 wide row with a gap of 6 has
// columns of 95, so select starts at 404 and close at 505.
void layoutPopupButtonRow (juce::Component& select, juce::Component& close, juce::Rectangle<int> row, int gap,
                           bool withSpacer)
{
    juce::Grid layout;
    using Track = juce::Grid::TrackInfo;
    for (int i = 0; i < 6; ++i)
        layout.templateColumns.add (Track (juce::Grid::Fr (1)));
    layout.templateRows.add (Track (juce::Grid::Fr (1)));
    layout.columnGap = layout.rowGap = juce::Grid::Px (gap);
    layout.justifyItems = juce::Grid::JustifyItems::stretch;
    layout.alignItems = juce::Grid::AlignItems::stretch;
    layout.justifyContent = juce::Grid::JustifyContent::stretch;
    layout.alignContent = juce::Grid::AlignContent::stretch;
    // Grid end lines are exclusive, so this empty item covers columns 1 to 4 of the single row.
    if (withSpacer)
        layout.items.add (juce::GridItem().withArea (1, 1, 2, 5));
    layout.items.add (juce::GridItem (select).withArea (1, 5));
    layout.items.add (juce::GridItem (close).withArea (1, 6));
    layout.performLayout (row);
}

//==============================================================================
void ViewPortLAF::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                                 bool vertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    auto track = scrollbar.findColour (juce::ScrollBar::trackColourId);
    if (isMouseOver)
        track = shadeLighter (track, 0.8);
    g.setColour (track);
    // The track has to be painted before the base class call, which draws the thumb over it.
    g.fillRoundedRectangle ((float) (x + 1), (float) (y + 1), (float) juce::jmax (0, width - 2),
                            (float) juce::jmax (0, height - 2), 4.0f);
    juce::LookAndFeel_V4::drawScrollbar (g, scrollbar, x, y, width, height, vertical, thumbStart, thumbSize,
                                         isMouseOver, isMouseDown);
}

void fadeInComponent (juce::Component* c)
{
    if (c == nullptr)
        return;
    // A component already fully shown is left alone, so a repeated call does not make it blink.
    if (c->isVisible() && c->getAlpha() >= 1.0f)
    {
        c->setVisible (true);
        return;
    }
    // Alpha drops to zero before the component becomes visible; the other order could show it at
    // full strength for a moment. A half-faded component starts again from zero.
    if (c->getAlpha() != 0.0f)
        c->setAlpha (0.0f);
    c->setVisible (true);
    // The target bounds are the current ones, so only the alpha changes, over 150 ms.
    juce::Desktop::getInstance().getAnimator().animateComponent (c, c->getBounds(), 1.0f, 150, false, 1.0, 1.0);
}

//==============================================================================
void ScaleButton::mouseUp (const juce::MouseEvent& e)
{
    // The viewport scrolls by dragging, so a release far from the press must not count as a click.
    // A button 40 high accepts up to 4 pixels of travel; at 5 the release is not passed on and no
    // scale is picked.
    const int travelled = juce::roundToInt (e.getMouseDownPosition().getDistanceFrom (e.getPosition()));
    if (travelled <= getHeight() * 10 / 100)
        juce::TextButton::mouseUp (e);
}

void ScaleButton::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

//==============================================================================
ScaleGrid::ScaleGrid (BWManager& m, std::function<void (uint16_t)> clicked,
                      std::function<void (uint16_t)> doubleClicked)
    : manager (m), onScaleClicked (std::move (clicked)), onScaleDoubleClicked (std::move (doubleClicked))
{
    // The grid is its own look and feel, and its scale buttons inherit it. The destructor has to
    // clear it before the object goes away.
    setLookAndFeel (this);
    scaleButtons.reserve (scaleDefinitions.size());
    for (size_t i = 0; i < scaleDefinitions.size(); ++i)
    {
        auto b = std::make_unique<ScaleButton>();
        // Scale ids start at 1, so entry 0 has id 1; syncWithTrack subtracts the 1 to get back to
        // the button.
        const auto id = (uint16_t) (i + 1);
        b->setButtonText (scaleDefinitions[i].name);
        b->setClickingTogglesState (true);
        b->setRadioGroupId (scaleRadioGroup);
        auto* raw = b.get();
        b->onClick = [this, raw, id] {
            // Turning one radio button on turns the previous one off, and that one gets a click
            // callback too. The toggle test lets only the button now on report its id, or the old
            // scale could be written as well.
            if (raw->getToggleState() && onScaleClicked)
                onScaleClicked (id);
        };
        b->onDoubleClick = [this, id] {
            if (onScaleDoubleClicked)
                onScaleDoubleClicked (id);
        };
        addAndMakeVisible (*b);
        scaleButtons.push_back (std::move (b));
    }
}

ScaleGrid::~ScaleGrid() { setLookAndFeel (nullptr); }

// Moves three entries so that the first row reads entries 0, 2, 3, 1, 4, 5. The result must stay a
// permutation, or two buttons would share a cell.
int ScaleGrid::cellOf (int entry)
{
    switch (entry)
    {
        case 1: return 3;
        case 2: return 1;
        case 3: return 2;
        default: return entry;
    }
}

void ScaleGrid::resized()
{
    juce::Grid layout;
    using Track = juce::Grid::TrackInfo;
    // Rounds up to whole rows of six: 12 buttons take 2 rows and 13 take 3.
    const int rows = ((int) scaleButtons.size() + 5) / 6;
    for (int i = 0; i < 6; ++i)
        layout.templateColumns.add (Track (juce::Grid::Fr (1)));
    for (int i = 0; i < rows; ++i)
        layout.templateRows.add (Track (juce::Grid::Fr (1)));
    layout.columnGap = layout.rowGap = juce::Grid::Px (getWidth() / 100);
    layout.justifyItems = juce::Grid::JustifyItems::stretch;
    layout.alignItems = juce::Grid::AlignItems::stretch;
    layout.justifyContent = juce::Grid::JustifyContent::stretch;
    layout.alignContent = juce::Grid::AlignContent::stretch;
    layout.autoFlow = juce::Grid::AutoFlow::row;
    for (int i = 0; i < (int) scaleButtons.size(); ++i)
    {
        const int k = cellOf (i);
        // Grid lines count from 1, so cell 8 lands in row 2, column 3.
        layout.items.add (juce::GridItem (*scaleButtons[(size_t) i]).withArea (k / 6 + 1, k % 6 + 1));
    }
    layout.performLayout (getLocalBounds());
}

void ScaleGrid::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    drawPopupButton (g, b, b.getToggleState() ? uiColour::popupButtonOn : uiColour::popupButton);
}

void ScaleGrid::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    drawPopupText (g, b, b.getToggleState() ? uiColour::accent : uiColour::text, 33.0f);
}

//==============================================================================
void setUpGridPopupFrame (juce::Component& popup, juce::DropShadowEffect& shadow, juce::Viewport& viewport,
                          juce::Component& grid, juce::LookAndFeel& viewportLook, juce::Colour thumb,
                          juce::Button& selectButton, juce::Button& closeButton, std::function<void()> apply,
                          std::function<void()> cancel, std::function<void()> onClose)
{
    // The popup keeps only a pointer to the shadow, as the viewport does to its look, so both must
    // stay alive until tearDownGridPopupFrame has run.
    shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 102), 5, { 3, 3 }));
    popup.setComponentEffect (&shadow);

    // The false leaves ownership of the grid with the caller, so the viewport will not delete it.
    viewport.setViewedComponent (&grid, false);
    // Lets a mouse drag scroll as a touch does, even when it starts on a button; this is why
    // ScaleButton measures how far the pointer travelled.
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    viewport.setLookAndFeel (&viewportLook);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumb);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, uiColour::popupScrollTrack);

    // The choice is written before onClose is told. onClose may be empty, but apply and cancel are
    // called unchecked and must be set.
    selectButton.onClick = [apply, onClose] {
        apply();
        if (onClose)
            onClose();
    };
    closeButton.onClick = [cancel, onClose] {
        cancel();
        if (onClose)
            onClose();
    };
    popup.addAndMakeVisible (viewport);
    popup.addAndMakeVisible (selectButton);
    popup.addAndMakeVisible (closeButton);
}

// Unhooks the effect, looks and grid while they all still exist. Call it from the popup's
// destructor, before the members it refers to are destroyed.
void tearDownGridPopupFrame (juce::Component& popup, juce::Viewport& viewport)
{
    popup.setComponentEffect (nullptr);
    viewport.setLookAndFeel (nullptr);
    viewport.setViewedComponent (nullptr, false);
    popup.setLookAndFeel (nullptr);
}

//==============================================================================
BWScalePopup::BWScalePopup (BWManager& m, std::function<void()> onClose) : manager (m)
{
    setLookAndFeel (this);
    // The double-click handler reads selectButton.onClick when it runs, so it does not matter that
    // the frame setup assigns it only afterwards.
    grid = std::make_unique<ScaleGrid> (
        manager, [this] (uint16_t id) { previewScale (id); }, [this] (uint16_t) { selectButton.onClick(); });

    setUpGridPopupFrame (
        *this, shadow, viewport, *grid, viewportLAF, uiColour::popupScrollThumb, selectButton, closeButton,
        [this] { applyScale(); }, [this] { cancel(); }, std::move (onClose));
    manager.addListener (this);
}

BWScalePopup::~BWScalePopup()
{
    // Stops listening first, so no selection change can arrive while the popup is being taken
    // apart.
    manager.removeListener (this);
    tearDownGridPopupFrame (*this, viewport);
}

int BWScalePopup::getTargetTrack() const
{
    const auto selected = manager.getSelectedTrack(); // once: a host's load may change it
    // Selection 0 stands for all tracks and the rest count from 1, so 0 and 1 both give track 0
    // and 5 gives track 4.
    return selected >= 2 ? selected - 1 : 0;
}

void BWScalePopup::syncWithTrack()
{
    int top = 0;
    for (auto& b : grid->scaleButtons)
        if (b->getToggleState())
        {
            top = b->getY();
            break;
        }
    viewport.setViewPosition (0, top);

    syncedTrack = getTargetTrack();
    // Equal saved and picked ids mean that nothing is waiting to be undone; cancel and
    // selectedTrackChanged rely on this.
    savedScaleId = pickedScaleId = manager.getTrack (syncedTrack)->dice.getPitchScaleId();
    // Sent without notification, since a click callback here would preview a scale the user did
    // not pick.
    if (const auto* scale = findScaleById (savedScaleId))
        grid->scaleButtons[(size_t) (scale->id - 1)]->setToggleState (true, juce::dontSendNotification);
}

void BWScalePopup::previewScale (uint16_t id)
{
    pickedScaleId = id;
    // Even with all tracks selected, the preview touches only the target track; the others wait
    // for applyScale.
    manager.getTrack (getTargetTrack())->dice.setPitchScaleId (id);
}

void BWScalePopup::applyScale()
{
    // For a single track an unchanged pick needs no write. With all tracks selected it goes on
    // regardless, because the other tracks may hold different scales.
    if (pickedScaleId == savedScaleId && manager.getSelectedTrack() != 0)
        return;
    for (auto t : trackIndexList)
        if (manager.getSelectedTrack() == 0 || t == manager.getSelectedTrack() - 1)
            manager.getTrack (t)->dice.setPitchScaleId (pickedScaleId);
}

void BWScalePopup::cancel()
{
    // Only the target track received the preview, so it is the only one to restore.
    if (pickedScaleId != savedScaleId)
        manager.getTrack (getTargetTrack())->dice.setPitchScaleId (savedScaleId);
}

void BWScalePopup::selectedTrackChanged (uint8_t)
{
    // Moving between selections 0 and 1 keeps the same target track, so the preview and the saved
    // scale stay as they are.
    if (! isVisible() || getTargetTrack() == syncedTrack)
        return;
    // Nothing was chosen for the track left behind: its scale comes back, and the
    // popup shows the newly selected track's.
    if (pickedScaleId != savedScaleId)
        manager.getTrack (syncedTrack)->dice.setPitchScaleId (savedScaleId);
    // Must follow the restore above, because it overwrites syncedTrack and both scale ids.
    syncWithTrack();
}

void BWScalePopup::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const juce::Rectangle<float> r (0.02f * W, 0.0f, 0.96f * W, 0.98f * H);
    g.setColour (uiColour::popupInside);
    g.fillRoundedRectangle (r, r.getHeight() * 0.01f);
}

void BWScalePopup::resized()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // C is the height left for content and V the 85% given to the viewport. At 1000 x 600, C is
    // 548 and V about 466, so the viewport is 920 x 466 at (40, 20).
    const float C = juce::jmax (0.0f, 0.98f * H - 0.04f * W);
    const float V = juce::jmin (0.85f * C, C);
    viewport.setBounds (juce::roundToInt (0.04f * W), juce::roundToInt (0.02f * W), juce::roundToInt (0.92f * W),
                        juce::roundToInt (V));
    const int thickness = juce::roundToInt ((float) viewport.getWidth() * 0.5f / 100.0f);
    // A narrow viewport rounds to zero, for example 80 pixels to 0.4, and then takes the look's
    // default thickness.
    viewport.setScrollBarThickness (thickness > 0 ? thickness : getLookAndFeel().getDefaultScrollbarWidth());
    // The grid is a fifth taller than the viewport, so there is something to scroll, and slightly
    // narrower, which leaves a strip for the scroll bar.
    grid->setBounds (0, 0, juce::roundToInt (0.98f * (float) viewport.getWidth()),
                     juce::roundToInt (1.2f * (float) viewport.getHeight()));

    // R is the height left below the viewport and T its top edge. In the same example R is about
    // 82 and T about 486, which puts the button row at y 517 with a height of 36.
    const float R = C - V, T = 0.02f * W + V;
    const juce::Rectangle<int> row (juce::roundToInt (0.04f * W), juce::roundToInt (T + 0.38f * R), grid->getWidth(),
                                    juce::roundToInt (0.44f * R));
    layoutPopupButtonRow (selectButton, closeButton, row, grid->getWidth() / 100, false);
}

void BWScalePopup::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool down)
{
    // Reaches only the select and close buttons, since the grid sets its own look for the scale
    // buttons.
    drawPopupButton (g, b, down ? uiColour::popupButtonDown : uiColour::popupButton);
}

void BWScalePopup::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    drawPopupText (g, b, uiColour::text, 30.0f);
}
