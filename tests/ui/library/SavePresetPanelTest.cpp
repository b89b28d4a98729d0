// The save-preset panel on a real preset library: the name it proposes, the
// checks and questions before a save, the tags, the dice and its picture.

#include "PresetLibraryTestSupport.h"

#include "ui/kit/BWResources.h"
#include "ui/library/BWSavePresetPanel.h"

using namespace presetlibtest;
using tamborix::test::writeGalleryImage;

struct SavePresetPanelTest : LibraryFixture
{
    std::unique_ptr<BWSavePresetPanel> panel;
    int closes = 0;

    BWSavePresetPanel& makePanel()
    {
        showList();
        panel = std::make_unique<BWSavePresetPanel> (manager(), list.get(), &tagSelector);
        panel->setBounds (0, 0, 400, 300);
        window.addAndMakeVisible (*panel);
        panel->closeButton->onClick = [this] { ++closes; };
        return *panel;
    }

    // Types a name and presses SAVE; posted clicks run before it returns.
    void save (const juce::String& name)
    {
        panel->nameEditor->setText (name, true);
        press (*panel->saveButton);
        settle();
    }

    ~SavePresetPanelTest() override
    {
        panel.reset();
        for (auto type :
             { BWPopupType::presetSaveFailed, BWPopupType::factoryPresetNameExists, BWPopupType::overwritePreset })
            popups().closePopup (type, 0);
    }
};

TEST_F (SavePresetPanelTest, TheNameComesFromTheCurrentPreset)
{
    writePreset ("FHouse Groove", { 5, 0, 9 });
    auto& p = makePanel();

    p.prefillName(); // no current preset
    EXPECT_TRUE (p.nameEditor->getText().isEmpty());
    EXPECT_EQ (p.tagButtons[0]->getButtonText(), "-");

    presets().loadPreset ("FHouse Groove", LoadingMode_All);
    p.prefillName();
    EXPECT_EQ (p.nameEditor->getText(), "House Groove (edit)");
    EXPECT_EQ (p.nameEditor->getHighlightedText(), "House Groove (edit)");
    EXPECT_EQ (p.tagButtons[0]->getButtonText(), genreNames[5]);
    EXPECT_EQ (p.tagButtons[1]->getButtonText(), "-");
    EXPECT_EQ (p.tagButtons[2]->getButtonText(), genreNames[9]);
}

TEST_F (SavePresetPanelTest, ChecksAndQuestionsBeforeASave)
{
    writePreset ("FHouse");
    writePreset ("UMine", {}, 0.3f);
    auto& p = makePanel();
    instrument.track (0).setVolume (0.7f);

    // Only spaces: nothing at all.
    save ("   ");
    EXPECT_EQ (popups().getNumPopups(), 0);
    EXPECT_EQ (closes, 0);

    // A factory name in another case: refused, the panel stays.
    save ("house");
    ASSERT_EQ (popups().getNumPopups(), 1);
    EXPECT_EQ (popups().getNewestPopup()->getType(), BWPopupType::factoryPresetNameExists);
    EXPECT_FALSE (presets().getPresetFile ("Uhouse").existsAsFile());
    EXPECT_EQ (closes, 0);
    popups().closePopup (BWPopupType::factoryPresetNameExists, 0);

    // An existing user name: NO leaves everything, YES overwrites and closes.
    save ("MINE");
    ASSERT_EQ (popups().getNumPopups(), 1);
    EXPECT_EQ (popups().getNewestPopup()->getType(), BWPopupType::overwritePreset);
    ASSERT_TRUE (popups().getNewestPopup()->pressButton ("NO"));
    settle();
    EXPECT_EQ (closes, 0);
    save ("Mine");
    p.tags = { 3, 0, 0 };
    ASSERT_TRUE (popups().getNewestPopup()->pressButton ("YES"));
    settle();
    EXPECT_EQ (closes, 1);
    presets().loadPreset ("UMine", LoadingMode_All);
    EXPECT_FLOAT_EQ (instrument.track (0).getVolume(), 0.7f);

    // A new name, trimmed, saved as the current preset and listed; the panel closes.
    save ("  Fresh Take  ");
    EXPECT_EQ (closes, 2);
    EXPECT_EQ (presets().getCurrentPresetId(), "UFresh Take");
    EXPECT_NE (list->findItem ("UFresh Take"), nullptr);
    EXPECT_EQ (popups().getNumPopups(), 0);

    // The return key does what SAVE does.
    p.nameEditor->setText ("By Return", true);
    p.nameEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle();
    EXPECT_EQ (presets().getCurrentPresetId(), "UBy Return");
    EXPECT_EQ (closes, 3);
}

TEST_F (SavePresetPanelTest, FailedSavesAreSaidAndAFailedOverwriteKeepsThePanelOpen)
{
    auto& p = makePanel();
    // A user preset whose file cannot be written: a folder took the saved file's place.
    ASSERT_TRUE (presets().savePreset ("UStuck", {}, false));
    const auto stuck = presets().getPresetFile ("UStuck");
    ASSERT_TRUE (stuck.deleteFile());
    ASSERT_TRUE (stuck.createDirectory());
    save ("Stuck");
    ASSERT_TRUE (popups().getNewestPopup()->pressButton ("YES"));
    settle();
    ASSERT_EQ (popups().getNumPopups(), 1);
    EXPECT_EQ (popups().getNewestPopup()->getType(), BWPopupType::presetSaveFailed);
    EXPECT_EQ (closes, 0);
    popups().closePopup (BWPopupType::presetSaveFailed, 0);

    // A new name that cannot be written: said, and the panel closes anyway.
    ASSERT_TRUE (presets().getUserFolder().getChildFile ("Blocked.bwp").createDirectory());
    save ("Blocked");
    ASSERT_EQ (popups().getNumPopups(), 1);
    EXPECT_EQ (popups().getNewestPopup()->getType(), BWPopupType::presetSaveFailed);
    EXPECT_EQ (closes, 1);

    // An answer that comes after the panel is gone reaches nothing.
    popups().closePopup (BWPopupType::presetSaveFailed, 0);
    writePreset ("ULate");
    save ("Late");
    panel.reset();
    ASSERT_TRUE (popups().getNewestPopup()->pressButton ("NO"));
    (void) p;
}

TEST_F (SavePresetPanelTest, TagsDiceLayoutAndPicture)
{
    auto& p = makePanel();
    press (*p.tagButtons[1]);
    ASSERT_TRUE (tagSelector.isVisible());
    EXPECT_TRUE (tagSelector.singleTagMode);
    tagSelector.onDone (12);
    EXPECT_EQ (p.tags, (std::array<uint8_t, 3> { 0, 12, 0 }));
    EXPECT_EQ (p.tagButtons[1]->getButtonText(), genreNames[12]);
    press (*p.tagButtons[1]);
    tagSelector.onDone (0); // "-" clears the slot
    EXPECT_EQ (p.tags[1], 0);
    EXPECT_EQ (p.tagButtons[1]->getButtonText(), "-");

    // The dice replaces the whole name; the field's undo cannot bring the old one back.
    p.nameEditor->setText ("Old Name", true);
    press (*p.diceButton);
    const auto phrase = p.nameEditor->getText();
    EXPECT_TRUE (BWResources::getPhrases().contains (phrase)) << phrase;
    p.nameEditor->undo();
    EXPECT_EQ (p.nameEditor->getText(), phrase);

    // 400 x 300: g 346 wide from 27, fields 44 high.
    EXPECT_EQ (p.nameField, juce::Rectangle<int> (27, 82, 346, 44));
    EXPECT_EQ (p.nameEditor->getBounds(), juce::Rectangle<int> (71, 82, 258, 44));
    EXPECT_EQ (p.tagButtons[0]->getBounds(), juce::Rectangle<int> (27, 147, 110, 44));
    EXPECT_EQ (p.tagButtons[1]->getBounds(), juce::Rectangle<int> (145, 147, 110, 44));
    EXPECT_EQ (p.tagButtons[2]->getBounds(), juce::Rectangle<int> (263, 147, 110, 44));
    EXPECT_EQ (p.saveButton->getBounds(), juce::Rectangle<int> (27, 210, 346, 44));
    EXPECT_EQ (p.closeButton->getBounds(), juce::Rectangle<int> (369, 11, 48, 48));

    const auto image = kittest::render (p);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 5, 150), juce::Colour (0xff1c1c26)));
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 40, 84), juce::Colour (0xff343548)));
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 35, 240), juce::Colour (0xff5a5c7c)));
    writeGalleryImage ("library_save_preset_panel", image);
}
