// The library's search field, the name filter of its text fields, the genre
// filter chips and the filter button, on a real preset library.

#include "PresetLibraryTestSupport.h"

#include "ui/kit/BWResources.h"
#include "ui/library/BWSearchBox.h"

#include <clocale>

using namespace presetlibtest;
using tamborix::test::writeGalleryImage;

namespace
{
struct FilterRecorder : BWPresetManager::Listener
{
    int changes = 0;
    void presetFilterChanged() override { ++changes; }
};
} // namespace

TEST (NameFilter, KeepsLettersOfEveryScriptDigitsAndFiveMarksWhateverTheLocale)
{
    // The C library classifies nothing beyond ASCII as a letter in the "C" locale.
    const juce::String oldLocale (std::setlocale (LC_ALL, nullptr));
    std::setlocale (LC_ALL, "C");
    BWFileNameFilter filter;
    juce::TextEditor editor;
    struct Case
    {
        juce::String typed, kept;
    };
    const Case cases[] = {
        { "Kick/Snare #2", "KickSnare 2" },
        { "Kick (old)-2_b", "Kick (old)-2_b" },
        { juce::String::fromUTF8 ("Caf\xc3\xa9 \xc3\x9f\xc3\xb8 \xd0\x91\xd0\xb0\xd1\x81"),
          juce::String::fromUTF8 ("Caf\xc3\xa9 \xc3\x9f\xc3\xb8 \xd0\x91\xd0\xb0\xd1\x81") },
        { "..\\up/../x:y*?", "upxy" },
    };
    for (const auto& k : cases)
        EXPECT_EQ (filter.filterNewText (editor, k.typed), k.kept) << k.typed;
    std::setlocale (LC_ALL, oldLocale.toRawUTF8());

    // The dice of the save panel proposes these: every one must survive the filter whole.
    for (const auto& phrase : BWResources::getPhrases())
        ASSERT_EQ (filter.filterNewText (editor, phrase), phrase);
}

TEST (SearchBox, ReportsEveryChangeAndTheClearButtonEmptiesItOnce)
{
    BWSearchBox box;
    box.setSize (300, 40);
    std::vector<juce::String> reported;
    box.onTextChange = [&] (const juce::String& t) { reported.push_back (t); };

    box.getEditor().insertTextAtCaret ("Kick/Snare #2");
    tamborix::test::flushMessages();
    ASSERT_FALSE (reported.empty());
    EXPECT_EQ (reported.back(), "KickSnare 2");
    const auto withText = kittest::render (box);

    reported.clear();
    press (box.getClearButton());
    tamborix::test::flushMessages();
    EXPECT_EQ (reported, (std::vector<juce::String> { "" }));
    EXPECT_TRUE (box.getEditor().getText().isEmpty());

    // The hint "Search.." is painted again over the empty field.
    const auto empty = kittest::render (box);
    const juce::Rectangle<int> hint (20, 8, 80, 24);
    EXPECT_GT (kittest::countColour (empty, juce::Colour (0xff858aab), hint, 40),
               kittest::countColour (withText, juce::Colour (0xff858aab), hint, 40) + 20);

    // Layout: clear button a square at the right, the field from 45 % of the height.
    EXPECT_EQ (box.getClearButton().getBounds(), juce::Rectangle<int> (260, 0, 40, 40));
    EXPECT_EQ (box.getEditor().getBounds(), juce::Rectangle<int> (18, 0, 242, 40));
    writeGalleryImage ("library_search_box", empty);
}

struct GenreFilterTagsTest : LibraryFixture
{};

TEST_F (GenreFilterTagsTest, ChipsFollowTheFilterFromTheRightEdge)
{
    BWGenreFilterTags chips (presets());
    chips.setBounds (0, 0, 300, 30);
    struct Case
    {
        Tags filter;
        std::vector<uint8_t> shown; // right to left
    };
    const Case cases[] = {
        { { 0, 0, 0 }, {} },
        { { 5, 0, 12 }, { 5, 12 } },
        { { 3, 9, 12 }, { 3, 9, 12 } },
    };
    for (const auto& k : cases)
    {
        presets().setPresetFilterTags (k.filter);
        ASSERT_EQ (chips.getChips().size(), k.shown.size());
        int x = 300;
        for (size_t i = 0; i < k.shown.size(); ++i)
        {
            const auto& chip = *chips.getChips()[i];
            EXPECT_EQ (chip.genre, k.shown[i]);
            // slot 30.33 % of the width (90), a gap of 3 % (9) at its right
            x -= 90;
            EXPECT_EQ (chip.getBounds(), juce::Rectangle<int> (x, 0, 81, 30));
        }
    }

    // Slots and gaps scale with the width.
    chips.setSize (200, 30);
    EXPECT_EQ (chips.getChips()[0]->getBounds(), juce::Rectangle<int> (140, 0, 54, 30));
    EXPECT_EQ (chips.getChips()[2]->getBounds(), juce::Rectangle<int> (20, 0, 54, 30));

    chips.setSize (300, 30);
    const auto image = kittest::render (chips);
    // chip body, and no chip where the row is empty
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 215, 4), juce::Colour (0xff5d4053), 3));
    writeGalleryImage ("library_filter_chips", image);
}

TEST_F (GenreFilterTagsTest, EveryChipShowsItsWholeGenreName)
{
    BWGenreFilterTags chips (presets());
    // The chips' row at the library's default size.
    chips.setBounds (0, 0, 327, 22);
    juce::Image image;
    for (const auto& tags : { Tags { 4, 27, 51 }, Tags { 12, 9, 3 }, Tags { 59, 26, 14 }, Tags { 22, 45, 54 } })
    {
        presets().setPresetFilterTags (tags);
        image = kittest::render (chips);
        for (const auto& chip : chips.getChips())
        {
            const auto b = chip->getBounds();
            const juce::Rectangle<int> text (b.getX() + b.getWidth() / 10, 0, b.getWidth() * 73 / 100, b.getHeight());
            EXPECT_GT (kittest::countColour (image, juce::Colour (0xffff6e81), text, 60), 5) << genreNames[chip->genre];
            EXPECT_FALSE (kittest::textEndsInDots (image, text, juce::Colour (0xffff6e81), juce::Colour (0xff5d4053)))
                << genreNames[chip->genre];
        }
    }
    writeGalleryImage ("library_filter_chips_long_names", image);
}

TEST_F (GenreFilterTagsTest, AChipsCloseButtonDropsOnlyItsTagAndTheChipGoesInItsOwnClick)
{
    BWGenreFilterTags chips (presets());
    chips.setBounds (0, 0, 300, 30);
    presets().setPresetFilterTags ({ 5, 9, 12 });
    ASSERT_EQ (chips.getChips().size(), 3u);

    FilterRecorder recorder;
    presets().addListener (&recorder);
    // The middle tag: the chip and its button are deleted inside this click.
    press (*chips.getChips()[1]->closeButton);
    presets().removeListener (&recorder);

    EXPECT_EQ (presets().filterTags, (Tags { 5, 0, 12 }));
    EXPECT_EQ (recorder.changes, 1);
    ASSERT_EQ (chips.getChips().size(), 2u);
    EXPECT_EQ (chips.getChips()[0]->genre, 5);
    EXPECT_EQ (chips.getChips()[1]->genre, 12);
}

TEST_F (GenreFilterTagsTest, FilterBoxOpensTheSelectorAndEveryToggleFiltersAtOnce)
{
    writePreset ("URock", { 5, 0, 0 });
    writePreset ("UJazz", { 9, 0, 0 });
    writePreset ("UBoth", { 5, 9, 0 });
    auto& l = showList();
    BWFilterBox box (manager(), &tagSelector);
    box.setSize (200, 30);
    box.setVisible (true);

    press (box);
    ASSERT_TRUE (tagSelector.isVisible());
    EXPECT_FALSE (tagSelector.singleTagMode);

    FilterRecorder recorder;
    presets().addListener (&recorder);
    tagSelector.toggleTag (5);
    EXPECT_EQ (presets().filterTags, (Tags { 5, 0, 0 }));
    EXPECT_EQ (shownIds(), (std::vector<juce::String> { "UBoth", "URock" }));
    // Any of the chosen tags lets a preset through.
    tagSelector.toggleTag (9);
    EXPECT_EQ (shownIds(), (std::vector<juce::String> { "UBoth", "UJazz", "URock" }));
    EXPECT_EQ (recorder.changes, 2);

    // The same three tags again change nothing and raise nothing.
    presets().setPresetFilterTags ({ 5, 9, 0 });
    EXPECT_EQ (recorder.changes, 2);
    presets().removeListener (&recorder);

    // Search text narrows the list too; while the list is hidden it is not rebuilt.
    presets().setPresetFilterTags ({});
    presets().setPresetFilterWildcard ("ro");
    EXPECT_EQ (shownIds(), (std::vector<juce::String> { "URock" }));
    l.setVisible (false);
    presets().setPresetFilterWildcard ("");
    EXPECT_EQ (shownIds(), (std::vector<juce::String> { "URock" }));

    const auto image = kittest::render (box);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 2, 2), juce::Colour (0xff343548)));
    writeGalleryImage ("library_filter_box", image);
}
