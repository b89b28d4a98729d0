// The editor's overlays: one open at a time, opened and closed by their buttons,
// slides, the mask, the effects view, and the editor's lifetime with work pending.

#include "../EditorTestSupport.h"

#include "manager/BWMidiLearnManager.h"
#include "ui/fx/BWEffectStrips.h"
#include "ui/fx/BWSampleEditorPanel.h"
#include "ui/fx/BWVolumeMixerPanel.h"
#include "ui/kit/BWInfoPanel.h"
#include "ui/kit/BWScalePopup.h"
#include "ui/library/BWLibraryPanel.h"
#include "ui/performance/BWExportPanel.h"
#include "ui/performance/BWKeyboardPanel.h"
#include "ui/editor/BWMidiMappingPanel.h"
#include "ui/performance/BWSettingsPanel.h"
#include "ui/sequencer/BWControlPanel.h"
#include "ui/sequencer/BWGenrePanel.h"
#include "ui/sequencer/BWHeaderPanel.h"
#include "ui/sequencer/BWLaneValueTools.h"
#include "ui/sequencer/BWRowButtons.h"
#include "ui/sequencer/BWSequencerPanel.h"
#include "ui/sequencer/BWTrackView.h"

using namespace edittest;
using R = juce::Rectangle<int>;

namespace
{
// Adds one question to the shared fixture: whether a slide is still running. The tests ask it
// straight after a click, before settle() has let the slides finish.
struct EditorOverlays : EditorFixture
{
    // The animator belongs to the desktop, not to an editor, so it can be asked about one
    // component here and about animations in general once an editor is closed.
    bool sliding (juce::Component& c) { return juce::Desktop::getInstance().getAnimator().isAnimating (&c); }
};
} // namespace

// Walks the four sliding overlays through a full cycle. The current overlay and the button's
// toggle state are read before settle(), so they must change within the click. Position comes
// after it, because the panel may still be moving.
TEST_F (EditorOverlays, EachButtonOpensItsOverlayAndASecondClickClosesIt)
{
    auto& e = open();
    struct Case
    {
        const char* name;
        juce::Button* button;
        BWEditor::Overlay overlay;
        juce::Component* panel;
        // Bounds at rest while open, and after the closing slide, both in the editor's
        // coordinates.
        R shown;
        R parked;
    };
    // The table holds raw pointers into this editor, so it is built after open(). Each shown panel
    // ends at y 767, for example 40 + 727. Three park above the window: info at -728 with height
    // 727 ends at -1. Settings parks to the right instead, at x 1025, past its shown right edge of
    // 1023.
    const Case cases[] = {
        { "info", &e.header->getInfoButton(), BWEditor::Overlay::info, e.infoPanel.get(), R (1, 40, 1022, 727),
          R (1, -728, 1022, 727) },
        { "settings", &e.header->getSettingsButton(), BWEditor::Overlay::settings, e.settingsPanel.get(),
          R (1, 40, 1022, 727), R (1025, 40, 1022, 727) },
        { "library", &e.header->getPresetNameButton(), BWEditor::Overlay::library, e.libraryPanel.get(),
          R (1, 35, 1022, 732), R (1, -733, 1022, 732) },
        { "genre", &e.header->getGenreButton(), BWEditor::Overlay::genre, e.genrePanel.get(), R (1, 39, 1022, 728),
          R (1, -729, 1022, 728) },
    };
    for (const auto& k : cases)
    {
        click (*k.button);
        EXPECT_EQ (e.getCurrentOverlay(), k.overlay) << k.name;
        EXPECT_TRUE (k.button->getToggleState()) << k.name;
        settle();
        EXPECT_EQ (k.panel->getBounds(), k.shown) << k.name;
        EXPECT_TRUE (k.panel->isVisible()) << k.name;

        click (*k.button);
        EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::none) << k.name;
        EXPECT_FALSE (k.button->getToggleState()) << k.name;
        // The overlay already counts as closed while its panel is still on the way out, which is
        // why the parked bounds and the hiding are checked only after settle().
        EXPECT_TRUE (sliding (*k.panel)) << k.name;
        settle();
        // Parked outside the window and hidden, so that nothing in it runs.
        EXPECT_EQ (k.panel->getBounds(), k.parked) << k.name;
        EXPECT_FALSE (k.panel->isVisible()) << k.name;
    }

    // Shown and hidden rather than moved: export and MIDI learn.
    click (e.controlPanel->getExportButton());
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::exporting);
    EXPECT_TRUE (e.exportPanel->isVisible());
    EXPECT_TRUE (e.controlPanel->getExportButton().getToggleState());
    // Closed from the panel's own button this time, so the toggle state of the export button has
    // to be reset by the editor and not by a click on that button.
    click (e.exportPanel->getCloseButton());
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::none);
    EXPECT_FALSE (e.exportPanel->isVisible());
    EXPECT_FALSE (e.controlPanel->getExportButton().getToggleState());
}

TEST_F (EditorOverlays, AnotherOverlayButtonClosesTheOpenOneInTheSameClick)
{
    auto& e = open();
    click (e.header->getInfoButton());
    // Info must be at rest before the next click. Otherwise the slide seen below could be its way
    // in and not its way out.
    settle();
    click (e.header->getSettingsButton());
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::settings);
    EXPECT_FALSE (e.header->getInfoButton().getToggleState());
    EXPECT_TRUE (e.header->getSettingsButton().getToggleState());
    EXPECT_TRUE (sliding (*e.infoPanel));
    // Read before settle(): the settings panel already has its final rectangle when the click
    // returns, while the info panel is still leaving.
    EXPECT_EQ (e.settingsPanel->getBounds(), e.getSettingsRectangle());
    settle();
    EXPECT_EQ (e.infoPanel->getY(), -728);

    // A click on the info panel itself (outside its tiles) closes it.
    click (e.header->getInfoButton());
    settle();
    // The point is relative to the panel, near its top left corner.
    clickAt (*e.infoPanel, { 5, 5 });
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::none);
}

// The library has two tabs and several ways in: the sample buttons lead to tab 1, the preset name
// button to tab 0. Whichever way is used, the preset name button is the one that lights up.
TEST_F (EditorOverlays, TheLibraryOpensOnTheSideOfItsButtonAndTheSaveButtonOnlyTogglesItsPanel)
{
    auto& e = open();
    auto& library = *e.libraryPanel;

    e.buttonClicked (e.sequencer->sampleButtons[4].get()); // a row's sample button, as its click reports it
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::library);
    EXPECT_EQ (library.getShownTab(), 1);
    EXPECT_TRUE (e.header->getPresetNameButton().getToggleState());
    click (library.getCloseButton());
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::none);
    EXPECT_FALSE (e.header->getPresetNameButton().getToggleState());

    // Unlike the row button above, this one is also used to close: the same call opens the library
    // on tab 1 and, made again, leaves no overlay open.
    e.buttonClicked (e.sequencer->mainSampleButton.get());
    EXPECT_EQ (library.getShownTab(), 1);
    e.buttonClicked (e.sequencer->mainSampleButton.get());
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::none);

    // The tab is chosen anew at each opening: the library was last on tab 1 and now comes up on
    // tab 0.
    click (e.header->getPresetNameButton());
    EXPECT_EQ (library.getShownTab(), 0);
    EXPECT_FALSE (library.isSavePresetPanelVisible());

    // Open library: the save button only shows and hides the save-preset panel.
    click (e.header->getSavePresetButton());
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::library);
    EXPECT_TRUE (library.isSavePresetPanelVisible());
    click (e.header->getSavePresetButton());
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::library);
    EXPECT_FALSE (library.isSavePresetPanelVisible());

    // Another overlay open: the save button closes it and opens the library with the panel.
    click (e.header->getSettingsButton());
    // Sent without settle(), so the switch must also work when the settings panel has only just
    // been opened.
    click (e.header->getSavePresetButton());
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::library);
    EXPECT_FALSE (e.header->getSettingsButton().getToggleState());
    EXPECT_TRUE (e.header->getPresetNameButton().getToggleState());
    EXPECT_TRUE (library.isSavePresetPanelVisible());
    EXPECT_EQ (library.getBounds(), e.getLibraryRectangle());
}

TEST_F (EditorOverlays, TheLibraryShowsWithItsRowsInPlaceAndKeepsThemForTheNextOpening)
{
    auto& presets = *manager().getPresetManager();
    // Saved before the editor is opened, so the presets are there when its list is first filled.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE (presets.savePreset ("UKit " + juce::String (i), { 5, 0, 0 }, true));
    auto& e = open();
    // The editor needs a real window here: a JUCE component reports isShowing() only when its
    // whole parent chain is visible and ends in a window.
    e.addToDesktop (0);
    e.setVisible (true);
    settle();
    auto& list = *e.libraryPanel->getPresetList();

    // The moment the overlay shows, its rows are built and placed: none is
    // made or laid out in a showing window.
    struct ShownProbe : juce::ComponentListener
    {
        // Held as a function so that the test can take the check away later; an empty one is
        // skipped.
        std::function<void()> check;
        void componentVisibilityChanged (juce::Component& c) override
        {
            // The callback comes for hiding as well as for showing, and only showing is of
            // interest.
            if (c.isVisible() && check)
                check();
        }
    } probe;
    int checks = 0;
    BWPresetRow* shownRow = nullptr;
    // A failed ASSERT in here leaves only the lambda, not the test. The row found is kept for the
    // comparisons further down.
    probe.check = [&] {
        ++checks;
        shownRow = list.findRow ("UKit 3");
        ASSERT_NE (shownRow, nullptr);
        EXPECT_EQ (shownRow->getHeight(), list.findItem ("UKit 3")->getItemHeight());
        EXPECT_GT (shownRow->getWidth(), 0);
    };
    // Added only after the first settle(), so visibility changes made while the editor was being
    // set up are not counted.
    e.libraryPanel->addComponentListener (&probe);
    click (e.header->getPresetNameButton());
    // One show per opening, and it happens within the click, as nothing has been pumped yet.
    EXPECT_EQ (checks, 1);
    settle();
    EXPECT_TRUE (e.libraryPanel->isShowing());
    EXPECT_EQ (list.findRow ("UKit 3"), shownRow);

    // Closed, the overlay is hidden; opened again, the same rows serve.
    probe.check = nullptr;
    click (e.libraryPanel->getCloseButton());
    settle();
    EXPECT_FALSE (e.libraryPanel->isVisible());
    click (e.header->getPresetNameButton());
    settle();
    // The addresses are compared, so a rebuilt row with the same name would not do. The check was
    // removed before this opening because it would have stored the row found now, and the
    // comparison would then hold whatever happened.
    EXPECT_EQ (list.findRow ("UKit 3"), shownRow);
    // The panel keeps a plain pointer to its listeners and outlives this local probe, so the probe
    // must be taken off before the test ends.
    e.libraryPanel->removeComponentListener (&probe);
    e.removeFromDesktop();
}

TEST_F (EditorOverlays, MidiLearnIsOnWhileItsOverlayShowsAndTheMappingFileIsWrittenOnClose)
{
    auto& e = open();
    auto& learn = manager().getMidiLearnManager();
    const auto file = BWMidiLearnManager::getDefaultMappingFile();
    // A file left by an earlier run would fail the check after opening and would let the check
    // after closing pass with nothing written.
    file.deleteFile();

    click (e.header->getMidiLearnButton());
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::midiLearn);
    EXPECT_TRUE (learn.learnModeActive.load());
    EXPECT_TRUE (e.midiMappingPanel->isVisible());
    EXPECT_FALSE (file.existsAsFile());

    // The second click ends learn mode, hides the panel and writes the file before it returns;
    // nothing is pumped in between.
    click (e.header->getMidiLearnButton());
    EXPECT_FALSE (learn.learnModeActive.load());
    EXPECT_FALSE (e.midiMappingPanel->isVisible());
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (EditorOverlays, TheMaskDimsBehindTheExportOverlayAndAClickOnItClosesIt)
{
    auto& e = open();
    EXPECT_FALSE (e.mask->isVisible());
    click (e.controlPanel->getExportButton());
    ASSERT_TRUE (e.mask->isVisible());
    // A child with a lower index is painted further back, so the mask lies behind the export
    // panel.
    EXPECT_LT (e.getIndexOfChildComponent (e.mask.get()), e.getIndexOfChildComponent (e.exportPanel.get()));
    EXPECT_EQ (e.mask->getBounds(), e.getExportRectangle());

    // The mask is rendered alone, so the pixel shows its own colour and opacity, 0x4c of 0xff or
    // about 30 %, without the editor beneath it.
    const auto image = kittest::render (*e.mask);
    EXPECT_TRUE (
        kittest::near (kittest::pixel (image, 10, 10), juce::Colour (0xff1a1c30).withAlpha ((juce::uint8) 0x4c)));

    click (*e.mask);
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::none);
    EXPECT_FALSE (e.mask->isVisible());
    EXPECT_FALSE (e.exportPanel->isVisible());
    EXPECT_FALSE (e.controlPanel->getExportButton().getToggleState());
}

// Reverses a closing slide at once for each of the four sliding overlays. The old slide must not
// go on to park or hide a panel that is open again.
TEST_F (EditorOverlays, AnOverlayWhoseSlideWasCutShortIsThereWhenOpenedAgain)
{
    auto& e = open();
    for (auto* button : { &e.header->getInfoButton(), &e.header->getSettingsButton(), &e.header->getPresetNameButton(),
                          &e.header->getGenreButton() })
    {
        click (*button);
        settle();
        click (*button); // slides out
        click (*button); // at once open again: the slide is cut short
        // Genre is the fallback of this chain, so it would also be picked if no overlay were open;
        // the first check after settle() rules that case out.
        juce::Component* panel = e.getCurrentOverlay() == BWEditor::Overlay::info ? (juce::Component*) e.infoPanel.get()
            : e.getCurrentOverlay() == BWEditor::Overlay::settings ? (juce::Component*) e.settingsPanel.get()
            : e.getCurrentOverlay() == BWEditor::Overlay::library  ? (juce::Component*) e.libraryPanel.get()
                                                                 : (juce::Component*) e.genrePanel.get();
        settle();
        EXPECT_NE (e.getCurrentOverlay(), BWEditor::Overlay::none) << button->getName();
        EXPECT_TRUE (panel->isVisible()) << button->getName();
        // The centre tells open from parked without repeating exact bounds: an info panel left at
        // y -728 would have its centre near -365, outside the editor.
        EXPECT_TRUE (e.getLocalBounds().contains (panel->getBounds().getCentre()))
            << button->getName() << " " << panel->getBounds().toString();
        // Nothing but the panel itself is left of the slide.
        int others = 0;
        for (auto* c : e.getChildren())
            if (c->getName().isEmpty() && c->getBounds() == panel->getBounds() && c != panel)
                ++others;
        EXPECT_EQ (others, 0) << button->getName();
        click (*button);
        settle();
    }
}

TEST_F (EditorOverlays, OpeningAnOverlayTurnsTheEffectsViewOffShortlyAfter)
{
    auto& e = open();
    auto& effects = e.controlPanel->getEffectsButton();
    // The effects view is recorded in several places: the editor, its container, the manager and
    // the button's toggle state. They have to agree after each change.
    click (effects);
    EXPECT_TRUE (e.isFxViewVisible());
    EXPECT_TRUE (e.fxContainer->isVisible());
    EXPECT_TRUE (manager().isFxPanelVisible());
    EXPECT_EQ (e.getIndexOfChildComponent (e.fxContainer.get()) > e.getIndexOfChildComponent (e.sequencer.get()), true);

    click (e.header->getInfoButton());
    EXPECT_TRUE (e.isFxViewVisible()); // the click that turns it off is on its way
    // The switch-off arrives as a message, so the loop has to run first. The test stops here if it
    // never comes, since the checks below depend on it.
    ASSERT_TRUE (tamborix::test::pumpUntil ([&] { return ! e.isFxViewVisible(); }));
    EXPECT_FALSE (e.fxContainer->isVisible());
    EXPECT_FALSE (effects.getToggleState());
    EXPECT_FALSE (manager().isFxPanelVisible());

    // A new editor restores the effects view from the manager.
    click (effects);
    // Both e and effects refer to the closed editor from here on and must not be used again. The
    // manager lives on and carries the setting to the next one.
    close();
    auto& again = open();
    EXPECT_TRUE (again.isFxViewVisible());
    EXPECT_TRUE (again.fxContainer->isVisible());
    EXPECT_TRUE (again.controlPanel->getEffectsButton().getToggleState());
}

// The panel is chosen on the manager, not by a click, and the messages are flushed before the
// editor is looked at. Mixer and sample editor exclude each other, and their buttons follow.
TEST_F (EditorOverlays, TheLowerPanelFollowsTheManager)
{
    auto& e = open();
    manager().setCurrentEditorPanel (BWEditorPanel_Mixer);
    tamborix::test::flushMessages();
    EXPECT_TRUE (e.mixer->isVisible());
    EXPECT_FALSE (e.sampleEditor->isVisible());
    EXPECT_TRUE (e.controlPanel->getMixerButton().getToggleState());
    manager().setCurrentEditorPanel (BWEditorPanel_SampleEditor);
    tamborix::test::flushMessages();
    EXPECT_FALSE (e.mixer->isVisible());
    EXPECT_TRUE (e.sampleEditor->isVisible());
    EXPECT_TRUE (e.sequencer->sampleEditButton->getToggleState());
    EXPECT_FALSE (e.controlPanel->getMixerButton().getToggleState());
    // Back to front: keyboard, sequencer, sample editor, mixer, then the rest.
    EXPECT_EQ (e.getIndexOfChildComponent (e.keyboard.get()), 0);
    EXPECT_EQ (e.getIndexOfChildComponent (e.sequencer.get()), 1);
    EXPECT_EQ (e.getIndexOfChildComponent (e.sampleEditor.get()), 2);
    EXPECT_EQ (e.getIndexOfChildComponent (e.mixer.get()), 3);
}

TEST_F (EditorOverlays, ScaleButtonShowsAndHidesTheScalePopup)
{
    auto& e = open();
    auto& scale = *e.sequencer->pitchScaleTool->scaleButton;
    click (scale);
    EXPECT_TRUE (scale.getToggleState());
    EXPECT_TRUE (e.scalePopup->isVisible());
    // The scale popup does not count as an overlay, so opening it leaves the current overlay at
    // none.
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::none);
    // CLOSE presses the scale button again, which hides the popup.
    click (e.scalePopup->closeButton);
    // The press on the scale button is posted, so the popup goes only once messages run, whereas
    // the direct click above took effect at once.
    ASSERT_TRUE (tamborix::test::pumpUntil ([&] { return ! e.scalePopup->isVisible(); }));
    EXPECT_FALSE (scale.getToggleState());
}

//==============================================================================
TEST_F (EditorOverlays, OpeningAndClosingManyTimesLeavesNothingBehind)
{
    for (int i = 0; i < 40; ++i)
    {
        auto& e = open();
        EXPECT_EQ (processor->getActiveEditor(), &e);
        // Rounds 1, 5, 9 and so on up to 37, ten of the forty, close the editor with the info
        // slide only just started.
        if (i % 4 == 1)
            click (e.header->getInfoButton());
        close();
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
        // The popups outlive each editor, so closing must detach them from it rather than leave
        // them with a dead parent.
        EXPECT_EQ (popups().getParentComponent(), nullptr);
    }
    // Lets leftover timers and messages run while no editor exists, so that one still reaching for
    // a closed editor shows up in this test.
    tamborix::test::pumpFor (250);
}

TEST_F (EditorOverlays, ClosingWithAPopupASlideAndPostedCallsPendingTouchesNothing)
{
    // Declared outside the inner block because the popup's callback holds a reference to it and is
    // called long after the first editor has gone.
    bool answered = false;
    {
        auto& e = open();
        popups().addPopupMessage (BWPopupType::deletePreset, "kick", [&answered] (int) { answered = true; });
        click (*e.sequencer->pitchScaleTool->scaleButton);
        click (e.scalePopup->selectButton); // a posted click on the scale button
        click (e.controlPanel->getEffectsButton()); // effects view on
        click (e.header->getGenreButton()); // a slide in, and a posted click to turn the effects off
        click (e.header->getInfoButton()); // the genre panel slides out
        // Makes sure the situation is real: without a running slide at this point, closing would
        // prove little.
        EXPECT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating());
        close();
    }
    tamborix::test::pumpFor (400);
    // Closing the editor must not count as an answer to the question.
    EXPECT_FALSE (answered);
    // Stops the test if the popup is gone, because the newest one is dereferenced below.
    ASSERT_EQ (popups().getNumPopups(), 1);
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating());

    // The question is still there for the next editor, and answering it works.
    auto& e = open();
    EXPECT_TRUE (popups().isVisible());
    EXPECT_TRUE (popups().getNewestPopup()->pressButton ("NO"));
    // The callback ignores which button was pressed, so NO sets the flag as any other answer
    // would.
    EXPECT_TRUE (answered);
    EXPECT_FALSE (popups().isVisible());
    (void) e;
}

// "Keep tails when exporting" stays whole and inside its caption box, clear of
// the button's image and of the controls beside it, at every font size.
TEST_F (EditorOverlays, TheKeepTailsCaptionStaysWholeAtEveryFontSize)
{
    auto& e = open();
    click (e.controlPanel->getExportButton());
    settle();
    auto* panel = e.exportPanel.get();
    for (int extra : { 0, 10, 20 })
    {
        // The extra height lasts for one round of the loop and is taken back at its end.
        const kittest::ScopedExtraFontHeight size (extra);
        // The panel's size does not change with the font, so JUCE would not call resized() by
        // itself and the old layout would be measured.
        panel->resized();
        const auto image = kittest::render (*panel);
        auto& button = panel->getKeepTailsButton();
        // Adding the button's position turns its own coordinates into those of the rendered panel.
        // For a box at x 100 and 80 wide, the side strips below cover columns 98 to 99 and 180 to
        // 181.
        const auto caption = button.getCaptionBounds().toNearestInt() + button.getPosition();
        const auto background = kittest::pixel (image, caption.getX() + 1, caption.getY() + 1);
        EXPECT_FALSE (kittest::textEndsInDots (image, caption, uiColour::captionText, background)) << "+" << extra;
        // A caption that was not drawn at all would also show no dots, so some ink in the text
        // colour is required.
        EXPECT_GT (kittest::countColour (image, uiColour::captionText, caption, 60), 0) << "+" << extra;
        // No caption ink in the two columns on either side of its box.
        for (const auto& side : { juce::Rectangle<int> (caption.getX() - 2, caption.getY(), 2, caption.getHeight()),
                                  juce::Rectangle<int> (caption.getRight(), caption.getY(), 2, caption.getHeight()) })
            EXPECT_EQ (kittest::countColour (image, uiColour::captionText, side, 60), 0) << "+" << extra;
        tamborix::test::writeGalleryImage ("export_panel_font_" + juce::String (extra), image);
    }
    // The extra height is gone by now, so this lays the panel out again at the normal font size.
    panel->resized();
}
