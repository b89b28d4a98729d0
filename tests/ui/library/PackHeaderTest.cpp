// The pack header: the new-pack form, creating and renaming packs, the author
// and description fields, their keys and limits, and the pack image.

#include "LibraryTestSupport.h"

#include "support/Popups.h"

using libtest::flushMessages;
using libtest::press;
using libtest::pumpUntil;

namespace
{
struct PackHeader : libtest::Fixture
{
    PackHeader()
    {
        removeAllPacks();
        build();
        flushMessages();
    }
    ~PackHeader() override
    {
        panel.reset();
        removeAllPacks();
    }
    void removeAllPacks()
    {
        while (presets().getNumPacks() != 0)
            presets().removePack (0, false, false);
        presets().waitForContentWrites (5000);
        flushMessages();
    }
    void addPack (const juce::String& name)
    {
        auto pack = std::make_unique<BWPresetManager::Pack>();
        pack->name = name;
        pack->author = "Author of " + name;
        ASSERT_TRUE (presets().addPack (std::move (pack)));
    }
    void showNewPackForm()
    {
        panel->packsUpdated();
        panel->findPresetRow (BWLibraryPanel::BrowserPresetItem::kindNewPack)->setSelected (true, true);
    }
    void showPack (const juce::String& name)
    {
        for (int16_t i = 0; i < (int16_t) presets().getNumPacks(); ++i)
            if (presets().getPackName (i) == name)
                presets().setBrowserFolder (BWPresetManager::FolderId_Pack, i);
    }
    BWLibraryPanel::PackHeader& header() { return *panel->packHeader; }
    void type (juce::TextEditor& e, const juce::String& text)
    {
        e.setVisible (true);
        e.selectAll();
        e.insertTextAtCaret (text);
    }
    juce::String packNames()
    {
        juce::StringArray names;
        for (const auto& p : presets().getPacks())
            names.add (p.name);
        return names.joinIntoString ("|");
    }
    BWPopupController& popups() { return popupsOf (manager()); }
    // A small picture file for the image chooser.
    juce::File writePicture()
    {
        juce::Image image (juce::Image::RGB, 40, 30, true);
        juce::Graphics (image).fillAll (juce::Colours::orange);
        const auto file = outside.dir.getChildFile ("cover.png");
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return file;
    }
};
} // namespace

TEST_F (PackHeader, TheNewPackFormShowsPlaceholdersTheUserNameAndTheAddImageButton)
{
    showNewPackForm();
    EXPECT_EQ (presets().browserFolder, BWPresetManager::FolderId_Pack);
    EXPECT_EQ (presets().browserPackIndex, -1);
    auto& h = header();
    EXPECT_TRUE (h.isVisible());
    EXPECT_TRUE (h.nameEditor->getText().isEmpty());
    EXPECT_EQ (h.authorEditor->getText(), juce::SystemStats::getLogonName());
    EXPECT_TRUE (h.descriptionEditor->getText().isEmpty());
    EXPECT_FALSE (h.packImage->getImage().isValid());
    EXPECT_TRUE (h.addImageButton->isVisible());
    EXPECT_FALSE (h.removeImageButton->isVisible());

    seqtest::ShownOnDesktop shown (*panel, 1030, 740);
    const auto image = kittest::render (h);
    tamborix::test::writeGalleryImage ("library_pack_header_new", image);
    // The placeholders are drawn in the muted caption colour.
    const auto nameRow = h.nameEditor->getBounds();
    EXPECT_GT (kittest::countColour (image, juce::Colour (0xff858aab), nameRow, 40), 0);
}

TEST_F (PackHeader, CommittingANameCreatesThePackAsTypedOnlyWhenItIsNotBlank)
{
    showNewPackForm();
    auto& h = header();
    type (*h.nameEditor, "   ");
    h.commitPackName();
    EXPECT_EQ (presets().getNumPacks(), 0u);

    type (*h.descriptionEditor, "Dry hits");
    h.commitDescription(); // with no pack yet, the text waits in the form
    type (*h.nameEditor, " Fresh ");
    h.commitPackName();
    ASSERT_EQ (presets().getNumPacks(), 1u);
    EXPECT_EQ (presets().getPack (0)->name, " Fresh ");
    EXPECT_EQ (presets().getPack (0)->description, "Dry hits");
    EXPECT_EQ (presets().browserPackIndex, 0);
    flushMessages();
    EXPECT_EQ (dynamic_cast<BWLibraryPanel::BrowserPresetItem*> (panel->packsItem->getSubItem (0))->name, " Fresh ");

    // The same name again on a new form: the pack-name popup, and the form loses the name.
    showNewPackForm();
    type (*h.nameEditor, " Fresh ");
    h.commitPackName();
    flushMessages();
    ASSERT_NE (popups().getNewestPopup(), nullptr);
    EXPECT_EQ (popups().getNewestPopup()->getType(), BWPopupType::packNameExists);
    popups().getNewestPopup()->pressButton ("OK");
    EXPECT_TRUE (h.nameEditor->getText().isEmpty());
    EXPECT_EQ (presets().getNumPacks(), 1u);
}

TEST_F (PackHeader, RenamingStoresTheTrimmedNameAndATakenNameIsRefused)
{
    addPack ("First");
    addPack ("Second");
    panel->packsUpdated();
    showPack ("First");
    auto& h = header();
    EXPECT_EQ (h.nameEditor->getText(), "First");
    EXPECT_EQ (h.authorEditor->getText(), "Author of First");

    type (*h.nameEditor, "  Renamed  ");
    h.commitPackName();
    flushMessages();
    EXPECT_EQ (packNames(), "Renamed|Second");
    EXPECT_EQ (h.nameEditor->getText(), "Renamed");

    showPack ("Renamed");
    type (*h.nameEditor, "Second");
    h.commitPackName();
    flushMessages();
    EXPECT_EQ (popups().getNewestPopup()->getType(), BWPopupType::packNameExists);
    popups().getNewestPopup()->pressButton ("OK");
    EXPECT_EQ (packNames(), "Renamed|Second");
    EXPECT_EQ (h.nameEditor->getText(), "Renamed");

    // The same name, or a blank one, changes nothing.
    type (*h.nameEditor, "   ");
    h.commitPackName();
    EXPECT_EQ (h.nameEditor->getText(), "Renamed");
    EXPECT_EQ (popups().getNumPopups(), 0);
}

TEST_F (PackHeader, FieldsKeepTheirLimitsAndKeysAndFocusLossCommits)
{
    addPack ("Limits");
    showPack ("Limits");
    auto& h = header();
    type (*h.authorEditor, juce::String::repeatedString ("a", 40));
    EXPECT_EQ (h.authorEditor->getText().length(), 30);
    type (*h.descriptionEditor, juce::String::repeatedString ("d", 130));
    EXPECT_EQ (h.descriptionEditor->getText().length(), 120);
    type (*h.nameEditor, "Ok-name_(1) /\\:*?");
    EXPECT_EQ (h.nameEditor->getText(), "Ok-name_(1) ");

    // Escape puts the stored value back; on a new pack the author goes back to the user name.
    h.cancelAuthorEdit();
    EXPECT_EQ (h.authorEditor->getText(), "Author of Limits");
    EXPECT_FALSE (h.authorEditor->isVisible());

    // The return key and the loss of focus both store the field (under the content lock) and save.
    type (*h.authorEditor, "New Author");
    h.authorEditor->onReturnKey();
    EXPECT_EQ (presets().getPack (0)->author, "New Author");
    type (*h.descriptionEditor, "Said on focus loss");
    h.descriptionEditor->onFocusLost();
    EXPECT_EQ (presets().getPack (0)->description, "Said on focus loss");
    EXPECT_FALSE (h.descriptionEditor->isVisible());
    ASSERT_TRUE (presets().waitForContentWrites (5000));

    showNewPackForm();
    type (*h.authorEditor, "Somebody");
    h.authorEditor->onEscapeKey();
    EXPECT_EQ (h.authorEditor->getText(), juce::SystemStats::getLogonName());
}

TEST_F (PackHeader, AnImageChosenForANewPackBecomesItsImageOnCreation)
{
    showNewPackForm();
    auto& h = header();
    // A press on the picture opens the chooser, also while the add button is hidden.
    h.addImageButton->setVisible (false);
    h.mouseDown (kittest::mouseAtCentre (*h.packImage));
    flushMessages();
    ASSERT_EQ (chosenTitles.size(), 1);
    EXPECT_EQ (chosenTitles[0], "Load image for pack []..");

    const auto picture = writePicture();
    h.packImageChosen ({ juce::URL (picture) });
    EXPECT_EQ (panel->lastImageFolder, outside.dir);
    ASSERT_TRUE (pumpUntil ([&] { return h.packImage->getImage().isValid(); }, 20000));
    EXPECT_TRUE (h.pendingImage.second.isValid());
    EXPECT_FALSE (h.addImageButton->isVisible());
    EXPECT_TRUE (h.removeImageButton->isVisible());

    type (*h.nameEditor, "Pictured");
    h.commitPackName();
    ASSERT_EQ (presets().getNumPacks(), 1u);
    EXPECT_TRUE (presets().getPack (0)->image.second.isValid());

    // Removing it on the existing pack empties the pack's image and brings the add button back.
    flushMessages();
    h.removeImage();
    flushMessages();
    EXPECT_FALSE (presets().getPack (0)->image.second.isValid());
    EXPECT_TRUE (h.addImageButton->isVisible());
}

TEST_F (PackHeader, AnImagePreparedAfterTheFormIsGoneChangesNothingElse)
{
    addPack ("Alpha");
    addPack ("Omega");
    showPack ("Omega");
    const auto picture = writePicture();
    header().packImageChosen ({ juce::URL (picture) });
    // Before the image job reports back: a new pack sorts before "Omega" and the panel goes.
    addPack ("Middle");
    panel.reset();
    ASSERT_TRUE (pumpUntil (
        [&] {
            for (const auto& p : presets().getPacks())
                if (p.name == "Omega")
                    return p.image.second.isValid();
            return false;
        },
        20000));
    for (const auto& p : presets().getPacks())
        if (p.name != "Omega")
        {
            EXPECT_FALSE (p.image.second.isValid()) << p.name;
        }

    // An image for a new-pack form that closed meanwhile lands nowhere.
    build();
    showNewPackForm();
    header().packImageChosen ({ juce::URL (picture) });
    panel.reset();
    tamborix::test::pumpFor (500);
    for (const auto& p : presets().getPacks())
        if (p.name != "Omega")
        {
            EXPECT_FALSE (p.image.second.isValid()) << p.name;
        }
}
