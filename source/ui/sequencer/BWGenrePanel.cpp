/*
 * Shows the preset library's genres as a scrolling grid of picture toggles with a search field and
 * a reset button. A click writes the choice to the preset manager, whose notifications set the
 * toggles back or rebuild the grid. refreshGenreButtons is the central step: it filters the genre
 * map by the search text, recreates the buttons, decides between the grid and the missing-library
 * message, and lays everything out. The panel starts with its children hidden, so nothing but that
 * message shows until the first refresh. Painting carries the parent's background gradient on
 * behind the grid and fades the grid's edges while it is scrolled between its ends.
 */
#include "ui/sequencer/BWGenrePanel.h"

#include "foundation/BWLibraryConstants.h"
#include "manager/BWManager.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

#include <list>

namespace
{
constexpr int columns = 5;

// The picture key of a genre: its name without spaces, "-" and "&".
juce::String imageKey (const juce::String& name) { return name.removeCharacters (" -&"); }

// A toggle that paints a genre's picture in place of text. It only borrows the picture, which must
// outlive it; with a null picture the plate and the shadow are still drawn.
class GenreButton : public juce::TextButton
{
public:
    GenreButton (uint8_t genre, juce::Drawable* image) : genreImage (image)
    {
        // The panel finds the button again by this ID when the model reports a toggled genre.
        setComponentID (juce::String ((int) genre));
        // The button flips its state before onClick runs, so the handler reads the new value.
        setClickingTogglesState (true);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        // A release after a drag that scrolled the grid is no click.
        if (e.getDistanceFromDragStart() > (int) ((float) getHeight() * 10.0f / 100.0f))
        {
            // The base class never sees this release, so the pressed look has to be ended by hand.
            // On a tile 200 pixels high, moving more than 20 pixels counts as a drag.
            setState (juce::Button::buttonNormal);
            return;
        }
        juce::TextButton::mouseUp (e);
    }

    void paintButton (juce::Graphics& g, bool, bool) override
    {
        const float w = (float) getWidth(), h = (float) getHeight();
        if (getToggleState())
        {
            g.setColour (uiColour::panel);
            g.fillRoundedRectangle (getLocalBounds().toFloat(), h * 7.0f / 100.0f);
        }
        const auto inner = getLocalBounds().toFloat().reduced (w * 7.0f / 100.0f);
        const float s = juce::jmax (0.0f, juce::jmin (inner.getWidth(), inner.getHeight()));
        const auto square = inner.withSizeKeepingCentre (s, s);
        juce::Path p;
        p.addRoundedRectangle (square, s * 7.0f / 100.0f);
        // Drawn before the clip is set: the shadow lies outside the tile's outline and would be
        // cut away by it.
        juce::DropShadow (uiColour::dropShadow, (int) (w * 4.0f / 100.0f), {}).drawForPath (g, p);
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (p);
        // Covering the whole tile from its left edge: the pictures are wider than
        // high and carry the genre's name at their left.
        if (genreImage != nullptr)
            genreImage->drawWithin (g, square,
                                    juce::RectanglePlacement (juce::RectanglePlacement::xLeft
                                                              | juce::RectanglePlacement::yMid
                                                              | juce::RectanglePlacement::fillDestination),
                                    1.0f);
    }

    juce::Drawable* genreImage;
};

// The scrolled content: it owns the buttons and places them in five columns. Its owner sets its
// size through layOutContent.
class ViewportComponent
    : public juce::Component
    , public BWPresetManager::Listener
{
public:
    explicit ViewportComponent (BWPresetManager& p) : presets (p)
    {
        // Scrolling can then reuse the cached image instead of painting each picture and shadow
        // again.
        setBufferedToImage (true);
        presets.addListener (this);
    }
    ~ViewportComponent() override { presets.removeListener (this); }

    void addButton (uint8_t genre, bool selected)
    {
        // The name lookup has no range check here; refreshGenreButtons passes only genres that lie
        // within genreNames.
        auto& b =
            genreButtons.emplace_back (genre, BWResources::getInstance().getGenreImage (imageKey (genreNames[genre])));
        // Silent, because this mirrors the model; a notification would run the click path.
        b.setToggleState (selected, juce::dontSendNotification);
        b.onClick = [this, genre, button = &b] { presets.toggleGenreRandomTag (genre, button->getToggleState()); };
        addAndMakeVisible (b);
    }

    void clearButtons() { genreButtons.clear(); }

    void genreRandomTagsCleared() override
    {
        // Buttons and map entries are paired by position, which holds only when every entry has a
        // button. A search or a skipped genre makes the counts differ; the panel's own handler for
        // the same event rebuilds the grid in any case.
        const auto map = presets.getGenreMap();
        if (map.size() != genreButtons.size())
            return;
        auto it = map.begin();
        for (auto& b : genreButtons)
            b.setToggleState ((it++)->second, juce::dontSendNotification);
    }

    void resized() override
    {
        const int cw = getWidth(), ch = getHeight();
        const int n = (int) genreButtons.size();
        if (n == 0)
            return;
        // Rounds up: 12 buttons give (12 + 4) / 5 = 3 rows.
        const int rows = (n + columns - 1) / columns;
        const int gap = (int) ((float) cw * 2.0f / 100.0f);
        juce::Grid grid;
        grid.rowGap = juce::Grid::Px (gap);
        grid.columnGap = juce::Grid::Px (gap);
        grid.alignItems = juce::Grid::AlignItems::stretch;
        grid.justifyItems = juce::Grid::JustifyItems::stretch;
        for (int c = 0; c < columns; ++c)
            grid.templateColumns.add (juce::Grid::TrackInfo (juce::Grid::Fr (1)));
        for (int r = 0; r < rows; ++r)
            grid.templateRows.add (juce::Grid::TrackInfo (juce::Grid::Fr (1)));
        int i = 0;
        for (auto& b : genreButtons)
        {
            // Grid lines count from 1: button 7, counted from 0, goes to row 2, column 3.
            grid.items.add (juce::GridItem (b).withArea (i / columns + 1, i % columns + 1));
            ++i;
        }
        // A short last row keeps the column width.
        for (; i % columns != 0; ++i)
            grid.items.add (juce::GridItem().withArea (i / columns + 1, i % columns + 1));
        // The margin is at the left and right only, so the rows use the full height that
        // layOutContent worked out.
        const int margin = (int) ((float) cw * 5.0f / 100.0f);
        grid.performLayout ({ margin, 0, cw - 2 * margin, ch });
    }

    BWPresetManager& presets;
    // A list keeps its elements in place as it grows. The buttons cannot be moved, and each
    // onClick holds a pointer to its own button.
    std::list<GenreButton> genreButtons;
};

// The cast holds because the panel's constructor installs a ViewportComponent and nothing here
// replaces it. Do not call it before that.
ViewportComponent& contentOf (const BWViewPort& v) { return *static_cast<ViewportComponent*> (v.getViewedComponent()); }
} // namespace

//==============================================================================
void BWViewPort::visibleAreaChanged (const juce::Rectangle<int>& area)
{
    // A grid that fits without scrolling counts as at the top and not at the bottom, and either
    // flag is enough to turn the fades off. With content 900 high and a view of 400, atBottom
    // becomes true at y = 500.
    atTop = area.getY() == 0;
    const auto* content = getViewedComponent();
    atBottom = ! atTop && content != nullptr && area.getBottom() == content->getHeight();
    // The parent draws the fades over this viewport, so it has to repaint whenever the scroll
    // position changes.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

//==============================================================================
BWGenrePanel::BWGenrePanel (BWManager& m, juce::ColourGradient& gradient)
    : manager (m), presets (*m.getPresetManager()), backgroundGradient (gradient)
{
    setOpaque (true);

    searchBox = std::make_unique<juce::TextEditor>();
    // The component only borrows the look, which is a member of this panel; the destructor
    // detaches it again.
    searchBox->setLookAndFeel (&searchLook);
    searchBox->setColour (juce::TextEditor::textColourId, uiColour::searchText);
    searchBox->setColour (juce::CaretComponent::caretColourId, uiColour::caret);
    searchBox->setTextToShowWhenEmpty ("Search", uiColour::searchText);
    searchBox->setJustification (juce::Justification::centredLeft);
    addChildComponent (*searchBox);

    resetButton = std::make_unique<juce::TextButton> ("Reset");
    resetButton->setLookAndFeel (&resetLook);
    resetButton->onClick = [this] { reset(); };
    addChildComponent (*resetButton);

    genreViewport = std::make_unique<BWViewPort>();
    genreViewport->setLookAndFeel (&viewportLook);
    // Mouse drags scroll as well as touch, which is why GenreButton has to tell a drag from a
    // click.
    genreViewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    genreViewport->setScrollBarsShown (true, false);
    genreViewport->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, uiColour::scrollThumbBright);
    genreViewport->getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, uiColour::scrollTrack);
    genreViewport->getVerticalScrollBar().setColour (juce::ScrollBar::backgroundColourId, uiColour::scrollTrack);
    // The viewport takes ownership and deletes the content. The content unregisters itself from
    // the preset manager then, so the manager must outlive this panel.
    genreViewport->setViewedComponent (new ViewportComponent (presets), true);
    addChildComponent (*genreViewport);

    presets.addListener (this);
}

BWGenrePanel::~BWGenrePanel()
{
    presets.removeListener (this);
    // The search listener is added on the first resized, so a panel that was never laid out has
    // none to remove.
    if (listeningToSearch)
        searchBox->removeListener (this);
    genreViewport->setLookAndFeel (nullptr);
    resetButton->setLookAndFeel (nullptr);
    searchBox->setLookAndFeel (nullptr);
}

// The pointers hold only until the next refreshGenreButtons, which destroys all the buttons.
juce::Array<juce::Button*> BWGenrePanel::getGenreButtons() const
{
    juce::Array<juce::Button*> buttons;
    for (auto& b : contentOf (*genreViewport).genreButtons)
        buttons.add (const_cast<GenreButton*> (&b));
    return buttons;
}

juce::Component& BWGenrePanel::getContent() const { return contentOf (*genreViewport); }

// Sends no change message, so the grid stays filtered until the caller runs refreshGenreButtons.
void BWGenrePanel::clearSearch() { searchBox->setText ({}, false); }

// Rebuilds from nothing, reading each toggle state from the model, so a choice survives while a
// search hides its button.
void BWGenrePanel::refreshGenreButtons()
{
    auto& content = contentOf (*genreViewport);
    content.clearButtons();
    const auto search = searchBox->getText();
    for (const auto& [genre, selected] : presets.getGenreMap())
    {
        // Genre 0 gets no button, and the upper bound protects the name lookups below and in
        // addButton.
        if (genre == 0 || genre >= genreNames.size())
            continue;
        // Matches anywhere in the name and ignores case; an empty search keeps every genre.
        if (search.isNotEmpty() && genreNames[genre].indexOfIgnoreCase (search) < 0)
            continue;
        content.addButton (genre, selected);
    }
    // A search without a match still counts as content. Otherwise the search field would vanish
    // and the user could not correct the text.
    hasContent = ! content.genreButtons.empty() || search.isNotEmpty();
    genreViewport->setVisible (hasContent);
    searchBox->setVisible (hasContent);
    resetButton->setVisible (hasContent);
    layOutContent();
    // Besides placing the children, this starts listening to the search field if no layout has
    // done so yet.
    resized();
    repaint();
}

void BWGenrePanel::reset()
{
    searchBox->setText ({}, true);
    // The text change reaches refreshGenreButtons through the listener; without a
    // layout yet the panel is not listening, so rebuild here as well.
    if (! listeningToSearch)
        refreshGenreButtons();
    // Comes after the search is emptied, so a rebuild set off by this call already shows the
    // unfiltered grid.
    presets.clearGenreRandomTags();
}

void BWGenrePanel::textEditorTextChanged (juce::TextEditor&) { refreshGenreButtons(); }
void BWGenrePanel::contentUpdated() { refreshGenreButtons(); }
void BWGenrePanel::genreRandomTagsCleared() { refreshGenreButtons(); }

// Updates the button in place: the notification can come from inside that button's own onClick,
// and a rebuild would delete it while its handler runs. A genre hidden by the search has no button
// and needs nothing, as the next rebuild reads the model.
void BWGenrePanel::genreRandomTagToggled (uint8_t genre, bool selected)
{
    const auto id = juce::String ((int) genre);
    for (auto& b : contentOf (*genreViewport).genreButtons)
        if (b.getComponentID() == id)
        {
            b.setToggleState (selected, juce::dontSendNotification);
            b.repaint();
        }
}

void BWGenrePanel::layOutContent()
{
    auto& content = contentOf (*genreViewport);
    const int vw = genreViewport->getWidth(), vh = genreViewport->getHeight();
    const int n = (int) content.genreButtons.size();
    const int rows = (n + columns - 1) / columns;
    // The 3% left free on the right keeps the tiles clear of the scroll bar.
    const int width = vw - (int) ((float) vw * 3.0f / 100.0f);
    // A tile row takes 30% of the view's height, a gap 2% of its width. For a view of 1000 by 500
    // and 12 genres that is 2 gaps of 20 plus 3 rows of 150, 490 in all. Without buttons the gap
    // term would be negative, hence the separate case.
    const int height = n == 0
        ? 0
        : (int) ((float) (rows - 1) * (float) vw * 2.0f / 100.0f) + rows * (int) ((float) vh * 30.0f / 100.0f);
    content.setSize (width, height);
    // setSize calls resized only when the size changes. New buttons in a grid of the same size
    // would otherwise stay unplaced.
    content.resized();
}

void BWGenrePanel::resized()
{
    // Guards against adding the listener again, as resized runs many times.
    if (! listeningToSearch)
    {
        searchBox->addListener (this);
        listeningToSearch = true;
    }
    searchBox->setBoundsRelative (0.31f, 0.16f, 0.37f, 0.04f);
    const int fh = searchBox->getHeight();
    // Font and indent follow the field's new height, so they come after its bounds: 40 pixels give
    // size 14 and an indent of 32, clear of the rounded end.
    searchBox->applyFontToAllText (BWFonts::getSansFont ((float) fh * 35.0f / 100.0f, 0.1f));
    searchBox->setIndents ((int) ((float) fh * 80.0f / 100.0f), 0);
    resetButton->setBoundsRelative (0.84f, 0.155f, 0.07f, 0.05f);
    genreViewport->setBoundsRelative (0.03f, 0.25f, 0.94f, 0.70f);
    // The bar is as thick as the panel's drawing asks (half a percent of its width).
    const int thickness = (int) ((float) getWidth() * 0.5f / 100.0f);
    // Below a width of 200 the thickness rounds down to 0, so the look's default is used instead.
    genreViewport->setScrollBarThickness (thickness > 0 ? thickness : viewportLook.getDefaultScrollbarWidth());
    // Must come last, as it reads the viewport's new size.
    layOutContent();
}

void BWGenrePanel::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // The gradient is given in the parent's coordinates. Moving its points into this panel's own
    // lines both backgrounds up wherever the panel stands. The result is kept in a member because
    // paintOverChildren uses it later in the same paint.
    localGradient = backgroundGradient;
    if (auto* parent = getParentComponent())
    {
        localGradient.point1 = getLocalPoint (parent, backgroundGradient.point1);
        localGradient.point2 = getLocalPoint (parent, backgroundGradient.point2);
    }
    const float y2 = localGradient.point2.y;
    g.setColour (localGradient.getColour (localGradient.getNumColours() - 1));
    // Below the gradient's end its last colour goes on flat. Starting one pixel higher lets the
    // gradient overlap it without a seam.
    g.fillRoundedRectangle (0.0f, y2 - 1.0f, W, juce::jmax (0.0f, H - (y2 - 1.0f)), H * 0.5f / 100.0f);
    g.setGradientFill (localGradient);
    g.fillRect (0.0f, 0.0f, W, juce::jmax (0.0f, y2));

    if (hasContent)
    {
        g.setColour (juce::Colours::white);
        g.setFont (BWFonts::getSansFont (H * 2.1f / 100.0f, 0.1f));
        g.drawFittedText ("Pick a Style",
                          juce::Rectangle<float> (0.0f, H * 5.9f / 100.0f, W, H * 3.0f / 100.0f).toNearestInt(),
                          juce::Justification::centredTop, 1);
        g.setColour (uiColour::genreText);
        g.setFont (BWFonts::getSansFont (H * 1.4f / 100.0f, 0.1f));
        const juce::String help =
            "You may select up to 3 styles and Tamborix will generate new patterns and sounds based "
            "on these selections.\t\t\t \r\n If no style is selected, all new patterns will be "
            "generated randomly based on the complexity that is set on the main page.";
        g.drawFittedText (help, juce::Rectangle<float> (0.0f, H * 9.6f / 100.0f, W, H * 4.0f / 100.0f).toNearestInt(),
                          juce::Justification::centredTop, 2);
        return;
    }

    // The message is centred across the width but sized from the height: at 1000 high the icon is
    // 53 wide.
    const float warnW = H * 5.3f / 100.0f;
    BWResources::getInstance().getDrawable ("warning")->drawWithin (
        g, { (W - warnW) / 2.0f, H * 34.365f / 100.0f, warnW, H * 4.42f / 100.0f }, juce::RectanglePlacement::centred,
        1.0f);
    g.setFont (BWFonts::getSansFont (H * 2.1f / 100.0f, 0.1f));
    g.setColour (uiColour::text);
    const float titleW = H * 15.486f / 100.0f;
    g.drawFittedText (
        "Library Missing",
        juce::Rectangle<float> ((W - titleW) / 2.0f, H * 41.998f / 100.0f, titleW, H * 2.26f / 100.0f).toNearestInt(),
        juce::Justification::centred, 1);
    g.setFont (BWFonts::getSansFont (H * 1.4f / 100.0f, 0.1f));
    g.setColour (uiColour::textSoft);
    const float textW = H * 70.259f / 100.0f;
    g.drawFittedText (
        "No presets found. Please make sure that the Factory Library has been Imported.",
        juce::Rectangle<float> ((W - textW) / 2.0f, H * 46.645f / 100.0f, textW, H * 3.866f / 100.0f).toNearestInt(),
        juce::Justification::centred, 2);
}

void BWGenrePanel::paintOverChildren (juce::Graphics& g)
{
    // The fades hint at more tiles in both directions, so they show only between the two ends.
    if (! hasContent || genreViewport->atTop || genreViewport->atBottom)
        return;
    const float W = (float) getWidth(), H = (float) getHeight();
    const auto v = genreViewport->getBounds().toFloat();
    const float x = v.getX() + W * 4.0f / 100.0f;
    const float width = juce::jmax (0.0f, v.getRight() - W * 6.0f / 100.0f - x);
    const juce::Colour edge (uiColour::genreEdge);

    // The viewport takes 70% of the panel's height, so starting 65% down leaves a fade of about
    // 5%. At 1000 high it runs from 900 to 950.
    const float bottomTop = v.getY() + H * 65.0f / 100.0f;
    g.setGradientFill (juce::ColourGradient (edge.withAlpha ((juce::uint8) 0), { 0.0f, bottomTop }, edge,
                                             { 0.0f, v.getBottom() }, false));
    g.fillRect (x, bottomTop, width, juce::jmax (0.0f, v.getBottom() - bottomTop));

    const float fadeHeight = v.getHeight() - H * 65.0f / 100.0f;
    if (fadeHeight <= 0.0f)
        return;
    const auto& lg = localGradient;
    const float start = lg.point1.y, end = lg.point2.y;
    // The top fade starts in the background's own colour at that height. The comparison of end and
    // start also keeps the division away from zero.
    const juce::Colour atTopColour = v.getY() <= start || end <= start
        ? lg.getColour (0)
        : lg.getColourAtPosition (juce::jlimit (0.0, 1.0, (double) ((v.getY() - start) / (end - start))));
    // The share of the fade at which the background gradient ends. If it ends 20 pixels into a
    // fade of 50, p is 0.4 and the extra colour stop gets alpha 153, so the fade follows the
    // background's change of colour while it thins out.
    const double p = juce::jlimit (0.0, 1.0, (double) ((end - v.getY()) / fadeHeight));
    juce::ColourGradient top (atTopColour, { 0.0f, v.getY() }, edge.withAlpha ((juce::uint8) 0),
                              { 0.0f, v.getY() + fadeHeight }, false);
    const auto endColour = lg.getColour (lg.getNumColours() - 1);
    top.addColour (p, endColour.withAlpha ((juce::uint8) juce::roundToInt ((1.0 - p) * 255.0)));
    g.setGradientFill (top);
    g.fillRect (x, v.getY(), width, fadeHeight);
}

//==============================================================================
void BWGenrePanel::SearchLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (uiColour::panel);
    g.fillRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, (float) height * 0.5f);
}

void BWGenrePanel::ResetLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool down)
{
    const float w = (float) b.getWidth(), h = (float) b.getHeight();
    const auto colour = down ? juce::Colours::white : uiColour::searchText;
    g.setColour (colour);
    g.setFont (BWFonts::getSansFont (h * 28.0f / 100.0f, 0.1f));
    g.drawFittedText ("Reset", b.getLocalBounds(), juce::Justification::centred, 1);
    // The underline leaves 31% free on each side: a button 100 wide gets a line from 31 to 69.
    const int left = (int) (w * 31.0f / 100.0f);
    g.fillRect ((float) left, h * 63.0f / 100.0f, w - 2.0f * (float) left, juce::jmax (1.0f, h * 1.0f / 100.0f));
}

void BWGenrePanel::ViewPortLAF::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width,
                                               int height, bool vertical, int thumbStart, int thumbSize, bool over,
                                               bool down)
{
    const float corner = (float) (vertical ? width : height) * 0.5f;
    // The one-pixel inset on each side needs at least 3 pixels; below that the shapes shrink to
    // nothing rather than to a negative size.
    const bool tiny = width < 3 || height < 3;
    g.setColour (bar.findColour (juce::ScrollBar::trackColourId));
    g.fillRoundedRectangle ((float) x + 1.0f, (float) y + 1.0f, tiny ? 0.0f : (float) width - 2.0f,
                            tiny ? 0.0f : (float) height - 2.0f, corner);
    // Runs between track and thumb: the track stays beneath what the base class draws, and the
    // panel's own thumb covers it.
    juce::LookAndFeel_V4::drawScrollbar (g, bar, x, y, width, height, vertical, thumbStart, thumbSize, over, down);
    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));
    if (vertical)
        g.fillRoundedRectangle ((float) x + 1.0f, (float) thumbStart + 1.0f, tiny ? 0.0f : (float) width - 2.0f,
                                tiny ? 0.0f : (float) thumbSize - 2.0f, corner);
    else
        g.fillRoundedRectangle ((float) thumbStart + 1.0f, (float) y + 1.0f, tiny ? 0.0f : (float) thumbSize - 2.0f,
                                tiny ? 0.0f : (float) height - 2.0f, corner);
}
