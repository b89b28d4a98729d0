/*
 * Checks how settings survive on disk and what a change of font size does to open views. Tests of
 * the file point a BWSettings at a path in a temporary folder, save or place content there, and
 * load it through a fresh record, so that values come from the file and not from memory. The
 * selector tests work on the shared record and its own file, since the selector reads and writes
 * that one; ScopedExtraFontHeight puts the height back afterwards.
 */
#include "KitTestSupport.h"
#include "support/TestSupport.h"
#include "ui/kit/BWFontSizeSelector.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWPopupController.h"
#include "foundation/BWSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using tamborix::test::TempDir;

TEST (SettingsFile, WritesTheExactBytes)
{
    TempDir tmp;
    BWSettings s (tmp / "settings.bwx");
    s.extraFontHeight = 20;
    s.autosaveRemix = true;
    ASSERT_TRUE (s.save().wasOk());
    juce::MemoryBlock bytes;
    // Compared as raw bytes: the CRLF line ends, the blank line after the declaration and the
    // order of the attributes are all part of the expected format. No packStoreUrl appears, as
    // none was set.
    ASSERT_TRUE ((tmp / "settings.bwx").loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<TamborixSettings extraFontHeight=\"20\" autosaveRemix=\"1\"/>\r\n");

    s.extraFontHeight = 0;
    s.autosaveRemix = false;
    ASSERT_TRUE (s.save().wasOk()); // saving again leaves exactly one file with the latest values
    EXPECT_EQ (
        (tmp / "settings.bwx").loadFileAsString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TamborixSettings extraFontHeight=\"0\" autosaveRemix=\"0\"/>\r\n");
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1);
    // Hidden files count here, unlike above, so a leftover dot-file would raise the 1 to 2.
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1); // no temporary left

    BWSettings back (tmp / "settings.bwx");
    back.load();
    EXPECT_EQ (back.extraFontHeight.load(), 0);
    EXPECT_FALSE (back.autosaveRemix.load());
}

TEST (SettingsFile, ThePackStoreAddressIsWrittenOnlyWhenSetAndComesBackWhole)
{
    TempDir tmp;
    BWSettings s (tmp / "settings.bwx");
    // Holds &, <, > and double quotes, of which some would break the attribute if written raw; the
    // file must carry them as entities and loading must turn them back.
    const juce::String address ("https://packs.example.com/store?a=1&b=\"<x>\"");
    s.setPackStoreUrl (address);
    ASSERT_TRUE (s.save().wasOk());
    EXPECT_EQ (
        (tmp / "settings.bwx").loadFileAsString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TamborixSettings extraFontHeight=\"0\" autosaveRemix=\"0\" "
        "packStoreUrl=\"https://packs.example.com/store?a=1&amp;b=&quot;&lt;x&gt;&quot;\"/>\r\n");
    BWSettings back (tmp / "settings.bwx");
    back.load();
    EXPECT_EQ (back.getPackStoreUrl(), address);
}

// Shows how forgiving loading is: heights are held to 0..20 (35 becomes 20, -4 becomes 0) but not
// rounded to a step, so 15 stays 15; text that is no number gives 0; "1", "true" and "yes" all
// count as true; and another name for the root element is accepted.
TEST (SettingsFile, ReadsWhatItCanAndClamps)
{
    struct Case
    {
        const char* text;
        int font;
        bool autosave;
    };
    const Case cases[] = {
        { "<TamborixSettings extraFontHeight=\"35\" autosaveRemix=\"1\"/>", 20, true },
        { "<TamborixSettings extraFontHeight=\"-4\" autosaveRemix=\"true\"/>", 0, true },
        { "<TamborixSettings extraFontHeight=\"abc\" autosaveRemix=\"0\"/>", 0, false },
        { "<OtherRoot extraFontHeight=\"15\" autosaveRemix=\"yes\"/>", 15, true },
        { "<TamborixSettings/>", 0, false },
        { "<?xml version=\"1.0\"?>\r\n\r\n<TamborixSettings extraFontHeight=\"10\" autosaveRemix=\"false\"/>\r\n", 10,
          false },
    };
    for (const auto& k : cases)
    {
        TempDir tmp;
        ASSERT_TRUE ((tmp / "settings.bwx").replaceWithText (k.text));
        BWSettings s (tmp / "settings.bwx");
        // 7 is none of the expected heights, so a field that loading skipped would show, as in the
        // case without attributes, which must give 0.
        s.extraFontHeight = 7; // loading replaces what was there
        s.load();
        EXPECT_EQ (s.extraFontHeight.load(), k.font) << k.text;
        EXPECT_EQ (s.autosaveRemix.load(), k.autosave) << k.text;
    }

    // Unreadable, malformed or missing: the defaults stay.
    for (const char* text : { "not xml at all", "<<>>", "" })
    {
        TempDir tmp;
        (tmp / "settings.bwx").replaceWithText (text);
        BWSettings s (tmp / "settings.bwx");
        s.load();
        EXPECT_EQ (s.extraFontHeight.load(), 0) << text;
        EXPECT_FALSE (s.autosaveRemix.load()) << text;
    }
    TempDir tmp;
    BWSettings missing (tmp / "nothing.bwx");
    missing.load();
    EXPECT_EQ (missing.extraFontHeight.load(), 0);
}

// At every start of the program and of every plug-in: nothing in the file's place
// may block, exhaust memory or overflow the stack.
TEST (SettingsFile, OnlyASmallRegularWellFormedFileIsRead)
{
    // The nested and the oversized file both carry a valid height of 10, so the 0 expected below
    // shows that their content was refused. Opening a FIFO for reading normally waits for a
    // writer, and the two devices never reach an end.
    const struct
    {
        const char* what;
        // Returns void because the ASSERT macros return without a value; a failure in one leaves
        // the lambda only, and the test goes on.
        std::function<void (const juce::File&)> make;
    } cases[] = {
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a link to /dev/zero",
          [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); } },
        { "a link to /dev/urandom",
          [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/urandom").createSymbolicLink (f, true)); } },
        { "nested 27000 deep",
          [] (const juce::File& f) {
              ASSERT_TRUE (f.replaceWithText ("<TamborixSettings extraFontHeight=\"10\">"
                                              + juce::String::repeatedString ("<a>", 27000)
                                              + juce::String::repeatedString ("</a>", 27000) + "</TamborixSettings>"));
          } },
        { "larger than any settings file",
          [] (const juce::File& f) {
              ASSERT_TRUE (f.replaceWithText ("<TamborixSettings extraFontHeight=\"10\" x=\""
                                              + juce::String::repeatedString ("x", 2 << 20) + "\"/>"));
          } },
    };
    for (const auto& c : cases)
    {
        TempDir tmp;
        const auto path = tmp / "settings.bwx";
        c.make (path);
        BWSettings s (path);
        s.load();
        EXPECT_EQ (s.extraFontHeight.load(), 0) << c.what;
        EXPECT_FALSE (s.autosaveRemix.load()) << c.what;
    }

    // Nor is a FIFO ever replaced by a save.
    TempDir tmp;
    const auto fifo = tmp / "settings.bwx";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    BWSettings s (fifo);
    s.extraFontHeight = 10;
    EXPECT_TRUE (s.save().failed());
    struct stat info
    {};
    ASSERT_EQ (::lstat (fifo.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}

TEST (SettingsFile, FolderInItsPlaceIsIgnoredAndRemovedOnlyWhenEmpty)
{
    TempDir tmp;
    const auto path = tmp / "settings.bwx";
    ASSERT_TRUE (path.createDirectory());
    BWSettings s (path);
    s.load();
    EXPECT_EQ (s.extraFontHeight.load(), 0);
    s.extraFontHeight = 10;
    ASSERT_TRUE (s.save().wasOk());
    EXPECT_TRUE (path.existsAsFile());

    TempDir other;
    const auto busy = other / "settings.bwx";
    // create() also makes the missing parent folders, so settings.bwx itself becomes a folder with
    // content.
    ASSERT_TRUE (busy.getChildFile ("keep.txt").create().wasOk());
    BWSettings t (busy);
    t.extraFontHeight = 20;
    const auto result = t.save();
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (busy.getChildFile ("keep.txt").existsAsFile()); // nothing of the user's is deleted
    EXPECT_EQ (t.extraFontHeight.load(), 20); // the value stays in effect
}

TEST (SettingsFile, TheViewsEditsTakeEffectAndAreSavedOrSayWhyNot)
{
    TempDir tmp;
    const auto path = tmp / "settings.bwx";
    BWSettings s (path);
    // No save() is called here: the setters store the value and write the file themselves, which
    // the second record confirms.
    ASSERT_TRUE (s.setExtraFontHeight (20).wasOk());
    ASSERT_TRUE (s.setAutosaveRemix (true).wasOk());
    BWSettings reread (path);
    reread.load();
    EXPECT_EQ (reread.extraFontHeight.load(), 20);
    EXPECT_TRUE (reread.autosaveRemix.load());

    // A folder with content where the file belongs: the save fails, the values stay in effect.
    const auto busy = tmp / "busy.bwx";
    ASSERT_TRUE (busy.getChildFile ("keep.txt").create().wasOk());
    BWSettings t (busy);
    // A failed result speaks of the file only; the new value is not rolled back.
    EXPECT_TRUE (t.setExtraFontHeight (10).failed());
    EXPECT_TRUE (t.setAutosaveRemix (true).failed());
    EXPECT_EQ (t.extraFontHeight.load(), 10);
    EXPECT_TRUE (t.autosaveRemix.load());
}

TEST (SettingsFile, FailedWriteKeepsTheOldFileAndSaysWhy)
{
    // Root may write to a folder whatever its mode, so the save would succeed; the next test
    // covers that user with a path that fails for everyone.
    if (::geteuid() == 0)
    {
        GTEST_SKIP() << "permissions do not stop root";
    }
    TempDir tmp;
    const auto folder = tmp / "locked";
    ASSERT_TRUE (folder.createDirectory());
    const auto path = folder.getChildFile ("settings.bwx");
    BWSettings s (path);
    s.extraFontHeight = 10;
    ASSERT_TRUE (s.save().wasOk());
    const auto before = path.loadFileAsString();
    // 0555 takes away the right to create, rename or delete entries in the folder, while the old
    // file stays readable for the comparison.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    s.extraFontHeight = 20;
    // Kept in a variable so that the mode can be put back before anything is checked: while the
    // folder is locked, the file in it could not be deleted.
    const auto result = s.save();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("settings.bwx"));
    EXPECT_EQ (path.loadFileAsString(), before);
}

TEST (SettingsFile, FailedWriteInAReadOnlyPlaceKeepsTheOldFileAsRootToo)
{
    // A path below a regular file cannot be written by anyone.
    TempDir tmp;
    ASSERT_TRUE ((tmp / "blocker").replaceWithText ("x"));
    BWSettings s (tmp.dir.getChildFile ("blocker/settings.bwx"));
    s.extraFontHeight = 20;
    EXPECT_TRUE (s.save().failed());
    EXPECT_EQ ((tmp / "blocker").loadFileAsString(), "x");
}

TEST (SettingsFile, GlobalRecordLivesInTheDataFolder)
{
    auto& s = BWSettings::getInstance();
    EXPECT_EQ (&s, &BWSettings::getInstance());
    // Only the last three parts of the path are compared, so the test does not depend on the base
    // folder above them.
    EXPECT_EQ (s.settingsFile.getFileName(), "settings.bwx");
    EXPECT_EQ (s.settingsFile.getParentDirectory().getFileName(), "Tamborix 4");
    EXPECT_EQ (s.settingsFile.getParentDirectory().getParentDirectory().getFileName(), "Brindlewood");
}

namespace
{
// A view that counts its layouts and remembers the font height it laid out with.
struct CountingView : public juce::Component
{
    int layouts = 0;
    float fontHeight = 0.0f;
    void resized() override
    {
        ++layouts;
        // The height is read at layout time and kept, so it goes stale when the setting changes;
        // only another resized() brings it up to date, and that is what the test looks for.
        fontHeight = BWFonts::getBoldFont (10.0f, 0.1f).getHeight();
    }
};
} // namespace

TEST (FontSizeSelector, SelectsFromTheSettingAndRescalesEveryView)
{
    kittest::ScopedExtraFontHeight restore (15);
    const auto file = BWSettings::getInstance().settingsFile;

    juce::Component window;
    window.setSize (800, 600);
    CountingView outer, inner;
    window.addAndMakeVisible (outer);
    outer.addAndMakeVisible (inner);
    BWFontSizeSelector selector;
    window.addAndMakeVisible (selector);
    selector.setBounds (10, 10, 300, 36);

    EXPECT_FALSE (selector.buttons[0]->getToggleState());
    EXPECT_TRUE (selector.buttons[1]->getToggleState()); // 15 / 10 = 1: "+10%"
    EXPECT_EQ (selector.buttons[1]->getButtonText(), "+10%");
    EXPECT_EQ (selector.buttons[0]->getBounds(), juce::Rectangle<int> (0, 0, 100, 36));
    EXPECT_EQ (selector.buttons[2]->getBounds(), juce::Rectangle<int> (200, 0, 100, 36));
    // The centre of the chosen button: each is 300 / 3 = 100 wide, so 100 + 50 = 150 here, and 200
    // + 50 = 250 once the third is chosen.
    EXPECT_EQ (selector.highlightX, 150);

    // Neither view is ever given bounds, so no change of size calls resized(); the single layout
    // expected after the click has to be asked for by the selector.
    outer.layouts = inner.layouts = 0;
    selector.buttons[2]->mouseDown (kittest::mouseAtCentre (*selector.buttons[2]));
    selector.buttons[2]->mouseUp (kittest::mouseAtCentre (*selector.buttons[2]));
    EXPECT_TRUE (selector.buttons[2]->getToggleState());
    EXPECT_FALSE (selector.buttons[1]->getToggleState());
    EXPECT_EQ (BWSettings::getInstance().extraFontHeight.load(), 20);
    EXPECT_TRUE (file.loadFileAsString().contains ("extraFontHeight=\"20\""));
    EXPECT_EQ (outer.layouts, 1);
    EXPECT_EQ (inner.layouts, 1); // nested views too
    EXPECT_NEAR (inner.fontHeight, 12.0f, 1e-4f);
    EXPECT_EQ (selector.highlightX, 250);

    // Takes the index of the button, not a percentage: 0 stores 0, and 1 in the next test stores
    // 10.
    selector.setFontSize (0);
    EXPECT_NEAR (inner.fontHeight, 10.0f, 1e-4f);
    EXPECT_TRUE (file.loadFileAsString().contains ("extraFontHeight=\"0\""));
}

TEST (FontSizeSelector, WriteFailureIsShownAndTheSizeStaysInEffect)
{
    kittest::ScopedExtraFontHeight restore (0);
    auto& settings = BWSettings::getInstance();
    const auto file = settings.settingsFile;
    // A non-empty folder where the file belongs cannot be replaced.
    file.deleteRecursively();
    ASSERT_TRUE (file.getChildFile ("keep").create().wasOk());

    juce::Component window;
    window.setSize (800, 600);
    // The selector is handed no controller; the test only puts both into one window, and the error
    // must still appear here.
    BWPopupController popups;
    window.addChildComponent (popups);
    popups.setBounds (window.getLocalBounds());
    BWFontSizeSelector selector;
    window.addAndMakeVisible (selector);
    selector.setBounds (0, 0, 300, 36);

    selector.setFontSize (1);
    EXPECT_EQ (settings.extraFontHeight.load(), 10);
    ASSERT_EQ (popups.getNumPopups(), 1);
    EXPECT_EQ (popups.getPopup (0)->getTitle(), "Error");
    EXPECT_TRUE (popups.getPopup (0)->getMessage().startsWith ("Failed to save settings:\r\n"));
    EXPECT_TRUE (popups.getPopup (0)->getMessage().contains ("settings.bwx"));
    EXPECT_TRUE (file.getChildFile ("keep").existsAsFile());
    // This is the path of the shared record: left in place, the folder with its content would make
    // later saves fail too.
    file.deleteRecursively();
}
