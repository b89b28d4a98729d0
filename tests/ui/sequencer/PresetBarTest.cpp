// The header's preset bar on a real preset library: the name it shows, the
// arrows through the library's current list, and the favourite and smart marks.

#include "../library/PresetLibraryTestSupport.h"

#include "ui/sequencer/BWPresetController.h"

using namespace presetlibtest;
using tamborix::test::writeGalleryImage;

struct PresetBarTest : LibraryFixture
{
    std::unique_ptr<BWPresetController> bar;

    BWPresetController& makeBar()
    {
        showList();
        bar = std::make_unique<BWPresetController> (manager(), list.get());
        bar->setBounds (0, 0, 332, 27);
        return *bar;
    }
    ~PresetBarTest() override { bar.reset(); }
};

TEST_F (PresetBarTest, LongNamesAreCutByCodePoints)
{
    using B = BWPresetController::PresetButton;
    const auto twentyOne = juce::String::fromUTF8 ("\xc3\xa9"
                                                   "bcdefghijklmnopqrstu"); // 21 code points, 22 bytes
    EXPECT_EQ (B::shortenName (twentyOne), twentyOne);
    EXPECT_EQ (B::shortenName (twentyOne + "v"), twentyOne.substring (0, 20) + "..");

    writePreset ("FAn Extremely Long Preset Name");
    auto& b = makeBar();
    presets().loadPreset ("FAn Extremely Long Preset Name", LoadingMode_All);
    EXPECT_EQ (b.presetButton->getButtonText(), "An Extremely Long Pr..");
}

TEST_F (PresetBarTest, ArrowsStepThroughTheFilteredListAndWrap)
{
    writePreset ("UAlpha", {}, 0.1f);
    writePreset ("UBeta", {}, 0.2f);
    writePreset ("UGamma", {}, 0.3f);
    writePreset ("UOutside", {}, 0.4f);
    auto& b = makeBar();
    presets().setBrowserFolder (BWPresetManager::FolderId_User, -1);
    presets().setPresetFilterWildcard ("a"); // Alpha, Beta, Gamma

    // Not in the list: either arrow loads its first.
    presets().loadPreset ("UOutside", LoadingMode_All);
    press (*b.previousButton);
    EXPECT_EQ (presets().getCurrentPresetId(), "UAlpha");
    press (*b.previousButton); // wraps to the last
    EXPECT_EQ (presets().getCurrentPresetId(), "UGamma");
    EXPECT_FLOAT_EQ (instrument.track (0).getVolume(), 0.3f);
    press (*b.nextButton); // and past the last to the first
    EXPECT_EQ (presets().getCurrentPresetId(), "UAlpha");
    EXPECT_EQ (b.presetButton->getButtonText(), "Alpha");

    // An empty list: the arrow loads nothing.
    presets().setPresetFilterWildcard ("zzz");
    press (*b.nextButton);
    EXPECT_EQ (presets().getCurrentPresetId(), "UAlpha");
}

TEST_F (PresetBarTest, MarksFollowTheCurrentPresetAndAreOffWithoutOne)
{
    writePreset ("USmart");
    writePreset ("UPlain");
    presets().setSmart ("USmart", true);
    auto& b = makeBar();

    // No current preset: both marks off and not clickable, so no empty id is marked.
    EXPECT_FALSE (b.favoriteButton->isEnabled());
    EXPECT_FALSE (b.smartPresetButton->isEnabled());
    press (*b.favoriteButton);
    EXPECT_EQ (presets().getFavoritePresets().size(), 0u);

    presets().loadPreset ("USmart", LoadingMode_All);
    EXPECT_TRUE (b.smartPresetButton->getToggleState());
    EXPECT_TRUE (b.favoriteButton->isEnabled());
    presets().loadPreset ("UPlain", LoadingMode_All);
    EXPECT_FALSE (b.smartPresetButton->getToggleState());

    // Marked from the list's row of the current preset: the bar follows; unmarked from the bar.
    press (*row ("UPlain").loveButton);
    EXPECT_EQ (presets().getFavoritePresets().count ("UPlain"), 1u);
    EXPECT_TRUE (b.favoriteButton->getToggleState());
    press (*b.favoriteButton);
    EXPECT_EQ (presets().getFavoritePresets().count ("UPlain"), 0u);
    EXPECT_FALSE (b.favoriteButton->getToggleState());
    press (*b.smartPresetButton);
    EXPECT_EQ (presets().getSmartPresets().count ("UPlain"), 1u);

    presets().setFavorite ("UPlain", true);
    const auto image = kittest::render (b);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 2, 13), juce::Colour (0xff3b3c53)));
    writeGalleryImage ("preset_bar", image);
}
