// The genre panel over a preset library that the test writes: one button per genre,
// search, the three-genre rule, Reset, the grid's rows, drags that scroll instead of
// choosing, the edge fades and "Library Missing", with pictures of both states.

#include "ControlTestSupport.h"

#include "ui/sequencer/BWGenrePanel.h"

using tamborix::test::flushMessages;
using tamborix::test::writeGalleryImage;

namespace
{
// Eleven genres over four presets.
const BWPresetManager::Tags libraryTags[] = { { 37, 64, 38 }, { 60, 42, 30 }, { 1, 23, 19 }, { 55, 58, 0 } };

struct GenrePanel : ctltest::LibraryFixture
{
    void fillLibrary()
    {
        int p = 0;
        for (const auto& tags : libraryTags)
        {
            writePreset ("Ugenre" + juce::String (p), p, tags);
            ++p;
        }
        ASSERT_EQ (presets().getGenreMap().size(), 11u);
    }
    void open()
    {
        panel = std::make_unique<BWGenrePanel> (manager(), gradient);
        panel->setBounds (0, 0, 1022, 713);
        panel->clearSearch();
        panel->refreshGenreButtons();
    }
    juce::StringArray shownIds()
    {
        juce::StringArray ids;
        for (auto* b : panel->getGenreButtons())
            ids.add (b->getComponentID());
        return ids;
    }
    juce::Button* button (int genre)
    {
        for (auto* b : panel->getGenreButtons())
            if (b->getComponentID() == juce::String (genre))
                return b;
        return nullptr;
    }
    void click (juce::Button& b) { seqtest::click (b, b.getLocalBounds().getCentre().toFloat()); }
    void search (const juce::String& text)
    {
        panel->searchBox->setText (text, true);
        flushMessages();
    }

    juce::ColourGradient gradient {
        juce::Colour (0xff5a5c7c), 0.0f, 0.0f, juce::Colour (0xff4e506c), 0.0f, 190.0f, false
    };
    std::unique_ptr<BWGenrePanel> panel;
};
} // namespace

TEST_F (GenrePanel, ShowsOneButtonPerGenreOfTheLibraryInFiveColumns)
{
    fillLibrary();
    open();
    EXPECT_EQ (shownIds().joinIntoString (" "), "1 19 23 30 37 38 42 55 58 60 64");
    EXPECT_TRUE (panel->hasContent);
    EXPECT_TRUE (panel->searchBox->isVisible());
    EXPECT_TRUE (panel->resetButton->isVisible());

    // Three rows; the last holds one button under the first column, as wide as the others.
    const auto buttons = panel->getGenreButtons();
    const auto first = buttons[0]->getBounds(), last = buttons[10]->getBounds();
    EXPECT_EQ (last.getX(), first.getX());
    EXPECT_EQ (last.getWidth(), first.getWidth());
    EXPECT_EQ (buttons[5]->getY(), buttons[9]->getY());
    EXPECT_GT (last.getY(), buttons[5]->getBottom());
    EXPECT_GT (buttons[1]->getX(), first.getRight());
    const auto& content = panel->getContent();
    const int vw = panel->genreViewport->getWidth(), vh = panel->genreViewport->getHeight();
    EXPECT_EQ (content.getWidth(), vw - (int) (vw * 0.03f));
    EXPECT_EQ (content.getHeight(), (int) (2.0f * vw * 2.0f / 100.0f) + 3 * (int) (vh * 0.30f));
    EXPECT_EQ (panel->genreViewport->getBounds(), juce::Rectangle<int> (31, 178, 961, 499));

    const auto image = kittest::render (*panel);
    writeGalleryImage ("genre_panel", image);
    // The search pill and a picture tile are drawn.
    const auto box = panel->searchBox->getBounds();
    EXPECT_TRUE (
        kittest::near (kittest::pixel (image, box.getX() + box.getWidth() / 2, box.getCentreY() + box.getHeight() / 3),
                       juce::Colour (0xff3b3c53), 4));
}

TEST_F (GenrePanel, SearchNarrowsTheGridWithoutRegardToCase)
{
    fillLibrary();
    open();
    search ("hop");
    EXPECT_EQ (shownIds().joinIntoString (" "), "37 64");
    search ("HOP");
    EXPECT_EQ (shownIds().joinIntoString (" "), "37 64");

    // Nothing matches: an empty grid under the field, not the missing-library notice.
    search ("zzz");
    EXPECT_TRUE (shownIds().isEmpty());
    EXPECT_TRUE (panel->hasContent);
    EXPECT_TRUE (panel->searchBox->isVisible());
    EXPECT_TRUE (panel->genreViewport->isVisible());
}

TEST_F (GenrePanel, AtMostThreeGenresTheFourthReplacingTheLastChosen)
{
    fillLibrary();
    open();
    for (int g : { 37, 60, 19 })
        click (*button (g));
    EXPECT_TRUE (manager().isAiActive());
    click (*button (55));
    EXPECT_TRUE (button (37)->getToggleState());
    EXPECT_TRUE (button (60)->getToggleState());
    EXPECT_FALSE (button (19)->getToggleState());
    EXPECT_TRUE (button (55)->getToggleState());
    const auto chosen = presets().getSelectedGenres();
    EXPECT_EQ (chosen, (std::vector<uint8_t> { 37, 55, 60 }));

    // A rebuilt grid shows the choice it finds.
    panel->refreshGenreButtons();
    EXPECT_TRUE (button (55)->getToggleState());
    EXPECT_FALSE (button (19)->getToggleState());
}

TEST_F (GenrePanel, ResetClearsSearchGenresAndTheAi)
{
    fillLibrary();
    open();
    click (*button (42));
    click (*button (1));
    search ("o");
    ASSERT_TRUE (manager().isAiActive());
    int cleared = 0;
    struct Count : BWPresetManager::Listener
    {
        int* n;
        void genreRandomTagsCleared() override { ++*n; }
    } counter;
    counter.n = &cleared;
    presets().addListener (&counter);

    click (*panel->resetButton);
    presets().removeListener (&counter);
    EXPECT_TRUE (panel->searchBox->getText().isEmpty());
    EXPECT_EQ (panel->getGenreButtons().size(), 11);
    for (auto* b : panel->getGenreButtons())
        EXPECT_FALSE (b->getToggleState()) << b->getComponentID();
    EXPECT_TRUE (presets().getSelectedGenres().empty());
    EXPECT_FALSE (manager().isAiActive());
    EXPECT_EQ (cleared, 1);
}

TEST_F (GenrePanel, ADragThatScrollsTheGridChoosesNoGenre)
{
    fillLibrary();
    open();
    seqtest::ShownOnDesktop window (*panel, 1040, 730);
    ctltest::PeerMouse mouse (window.window);
    auto& b = *button (30);
    const auto start = ctltest::centreIn (window.window, b);
    const int h = b.getHeight();

    // Through the window, as the grid's drag-to-scroll sees it.
    mouse.press (start);
    mouse.drag (start.translated (0, h / 5));
    mouse.release (start.translated (0, h / 5));
    EXPECT_FALSE (b.getToggleState());
    EXPECT_TRUE (presets().getSelectedGenres().empty());
    mouse.press (start);
    mouse.release (start);
    EXPECT_TRUE (b.getToggleState());

    // Where the release may land: up to a tenth of the height away it is a click.
    const int limit = (int) ((float) h * 10.0f / 100.0f);
    for (auto [offset, clicks] : { std::pair { limit, true }, std::pair { limit + 1, false } })
    {
        SCOPED_TRACE (offset);
        juce::Button& other = *button (60);
        juce::Component& target = other;
        other.setToggleState (false, juce::dontSendNotification);
        const juce::Point<float> at (20.0f, 20.0f);
        target.mouseDown (seqtest::mouse (other, at, at));
        target.mouseUp (seqtest::mouse (other, at.translated (0.0f, (float) offset), at));
        EXPECT_EQ (other.getToggleState(), clicks);
        if (other.getToggleState())
            presets().toggleGenreRandomTag (60, false);
    }
}

TEST_F (GenrePanel, EdgeFadesOnlyWhileScrolledToNeitherEnd)
{
    fillLibrary();
    open();
    // A wide, low panel makes the grid taller than its view.
    panel->setBounds (0, 0, 1400, 300);
    auto& view = *panel->genreViewport;
    const int range = panel->getContent().getHeight() - view.getViewHeight();
    ASSERT_GT (range, 4);
    const auto v = view.getBounds();
    const int W = panel->getWidth();
    // The last row of the view, between the fades' side edges.
    const juce::Rectangle<int> edgeRow (v.getX() + W * 4 / 100 + 2, v.getBottom() - 1, v.getWidth() - W * 10 / 100 - 4,
                                        1);
    const juce::Colour plate (0xff4e506c);

    view.setViewPosition (0, 0);
    EXPECT_TRUE (view.atTop);
    const auto atTop = kittest::render (*panel);
    view.setViewPosition (0, range / 2);
    EXPECT_FALSE (view.atTop);
    EXPECT_FALSE (view.atBottom);
    const auto between = kittest::render (*panel);
    view.setViewPosition (0, range);
    EXPECT_TRUE (view.atBottom);
    const auto atBottom = kittest::render (*panel);

    // Scrolled to neither end, the bottom fade covers the tiles with the plate colour and
    // the top fade with the background's colour; at either end the tiles show there.
    const auto topRow = edgeRow.withY (v.getY());
    const auto uniformTop = [&] (const juce::Image& img) {
        return kittest::countColour (img, kittest::pixel (img, topRow.getX(), topRow.getY()), topRow, 3)
            == topRow.getWidth();
    };
    EXPECT_EQ (kittest::countColour (between, plate, edgeRow, 3), edgeRow.getWidth());
    EXPECT_TRUE (uniformTop (between));
    EXPECT_LT (kittest::countColour (atTop, plate, edgeRow, 3), edgeRow.getWidth());
    EXPECT_FALSE (uniformTop (atBottom));
}

TEST_F (GenrePanel, AnEmptyLibraryShowsLibraryMissing)
{
    open();
    EXPECT_FALSE (panel->hasContent);
    EXPECT_FALSE (panel->searchBox->isVisible());
    EXPECT_FALSE (panel->resetButton->isVisible());
    EXPECT_FALSE (panel->genreViewport->isVisible());
    const auto image = kittest::render (*panel);
    writeGalleryImage ("genre_panel_library_missing", image);
    // The notice's text sits in the middle band; nothing is drawn where the grid would be.
    const int H = panel->getHeight(), W = panel->getWidth();
    const juce::Rectangle<int> title ((W - (int) (H * 0.15486f)) / 2, (int) (H * 0.41998f), (int) (H * 0.15486f),
                                      (int) (H * 0.0226f) + 1);
    EXPECT_GT (kittest::countColour (image, juce::Colour (0xffebebeb), title, 60), 5);
    EXPECT_EQ (kittest::countColour (image, juce::Colour (0xffebebeb), { 0, (int) (H * 0.6f), W, H / 4 }, 60), 0);

    // Presets arrive on disk, unknown to the index (another instance saved them), and a
    // rescan finds them: the grid replaces the notice.
    fillLibrary();
    for (int p = 0; p < (int) std::size (libraryTags); ++p)
        presets().unindexPreset ("Ugenre" + juce::String (p));
    ASSERT_TRUE (presets().getGenreMap().empty());
    presets().updateContent();
    EXPECT_TRUE (panel->hasContent);
    EXPECT_EQ (panel->getGenreButtons().size(), 11);
}

TEST_F (GenrePanel, ASelectionMadeElsewhereTicksItsButton)
{
    fillLibrary();
    open();
    presets().toggleGenreRandomTag (58, true);
    EXPECT_TRUE (button (58)->getToggleState());
    presets().toggleGenreRandomTag (58, false);
    EXPECT_FALSE (button (58)->getToggleState());
}
