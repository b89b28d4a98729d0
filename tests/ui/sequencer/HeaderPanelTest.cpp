// The header bar in a real editor: its layout and drawing, undo and redo over
// the whole ring (buttons and keys), the preset shown after an undo, the MIDI-learn
// hint, the A.I. toggle and the MIDI-lock warning.

#include "../EditorTestSupport.h"

#include "manager/BWMidiLearnManager.h"
#include "model/BWTrack.h"
#include "ui/sequencer/BWHeaderPanel.h"
#include "ui/sequencer/BWTransportComponent.h"

using edittest::click;
using tamborix::test::pumpFor;
using tamborix::test::pumpUntil;
using tamborix::test::writeGalleryImage;
using R = juce::Rectangle<int>;

namespace
{
// The model is watched through one number, the volume of step 0 on the first track, so undo tests
// can tell which state they are in without reading any widget.
struct HeaderTest : edittest::EditorFixture
{
    // Valid only once open() has built the editor. The manager and its tracks can be used before
    // that, as the preset test does.
    BWHeaderPanel& header() { return *editor().header; }
    // Counts from 0, so "track 1" in the comments is track (0).
    BWTrack& track (int i) { return *manager().getTrack (i); }
    BWActionManager& undo() { return manager().getActionManager(); }

    // One undoable edit: step 0 of track 1 gets this volume.
    void edit (int value)
    {
        // The start and end calls bracket the change so that it counts as exactly one step for the
        // undo button.
        undo().startAction();
        track (0).setStepVolume (0, (uint8_t) value);
        undo().endAction();
    }
    // Reads the stored step back, so a test fails if a button changes only the display.
    int value() { return track (0).getStep (0).volume; }
};
} // namespace

TEST_F (HeaderTest, LayoutAtTwoSizesAndItsPicture)
{
    auto& e = open();
    auto& h = header();
    // An ASSERT, because every rectangle below is in header coordinates and means nothing if the
    // header itself has another size.
    ASSERT_EQ (h.getBounds(), R (1, 1, 1022, 39));
    EXPECT_EQ (h.getTransportArea(), R (213, 11, 112, 27));
    ASSERT_NE (dynamic_cast<BWTransportComponent*> (h.transportComponent.get()), nullptr);
    EXPECT_TRUE (h.transportComponent->isVisible());
    EXPECT_EQ (h.transportComponent->getBounds(), h.getTransportArea());
    // Neighbours are 9 px apart: the transport ends at 213 + 112 = 325 and the genre plate starts
    // at 334, ends at 393, and the preset bar starts at 402. The same gap separates the buttons
    // that follow.
    EXPECT_EQ (h.genreComponent->getBounds(), R (334, 11, 59, 27));
    EXPECT_EQ (h.presetController->getBounds(), R (402, 11, 332, 27));
    EXPECT_EQ (h.undoButton.getBounds(), R (743, 16, 24, 17));
    EXPECT_EQ (h.redoButton.getBounds(), R (776, 16, 24, 17));
    EXPECT_EQ (h.midiLearnButton.getBounds(), R (923, 16, 24, 17));
    EXPECT_EQ (h.settingsButton.getBounds(), R (956, 16, 24, 17));
    EXPECT_EQ (h.infoButton.getBounds(), R (989, 16, 24, 17));
    // The warning lies inside the preset bar's rectangle, which runs from x 402 to 734, so the two
    // overlap by design of these numbers.
    EXPECT_EQ (h.lockMidiWarning.getBounds(), R (574, 19, 11, 11));
    EXPECT_EQ (h.logoButton.getBounds(), R (9, 6, 158, 35));
    // The hint spans x 224 to 798 and so lies across the genre plate, the preset bar and the undo
    // button.
    EXPECT_EQ (h.hintLabel.getBounds(), R (224, 7, 574, 25));
    // The preset bar: the name takes 50 of 114 parts.
    EXPECT_EQ (h.presetController->presetButton->getWidth(), 332 * 50 / 114 + 1);

    // The A.I. plate and the arrow share the genre plate: 10 % margin left, 7 % right.
    EXPECT_EQ (h.genreComponent->aiButton.getBounds(), R (5, 0, 25, 27));
    // Of the plate's 59 px, 10 % gives 5 on the left and 7 % gives 4 on the right. The remaining
    // 50 are split into two halves of 25, so the arrow starts at 30, where the A.I. plate ends.
    EXPECT_EQ (h.genreComponent->genreMenuButton.getBounds(), R (30, 0, 25, 27));

    e.setSize (820, 615);
    // At the smaller size only containment and order are checked, not exact pixels. The casts give
    // the braced list one element type, without which the loop would not compile.
    ASSERT_EQ (h.getBounds(), R (0, 0, 820, 31));
    for (juce::Component* c :
         { (juce::Component*) &h.undoButton, (juce::Component*) &h.redoButton, (juce::Component*) &h.infoButton,
           (juce::Component*) h.presetController.get(), (juce::Component*) h.genreComponent.get() })
        EXPECT_TRUE (h.getLocalBounds().contains (c->getBounds())) << c->getBounds().toString();
    // Containment would still hold if two parts overlapped. getRight() is the first column past a
    // component, so "less than" demands at least one free pixel between them.
    EXPECT_LT (h.presetController->getRight(), h.undoButton.getX());
    EXPECT_LT (h.redoButton.getRight(), h.midiLearnButton.getX());
    EXPECT_LT (h.midiLearnButton.getRight(), h.settingsButton.getX());

    // Back to the first size before rendering, so the pixel positions below match the rectangles
    // checked above.
    e.setSize (1024, 768);
    const auto image = kittest::render (h);
    const auto bar = h.presetController->getBounds();
    // the preset bar's plate, and the header's own background beside it
    EXPECT_TRUE (kittest::near (kittest::pixel (image, bar.getX() + 3, bar.getCentreY()), juce::Colour (0xff3b3c53)));
    // Column 200 falls in the gap between the logo, which ends at 167, and the transport at 213.
    // The check only rules one colour out; it does not fix which colour is there.
    EXPECT_FALSE (kittest::near (kittest::pixel (image, 200, 5), juce::Colour (0xff252533), 4));
    EXPECT_TRUE (
        kittest::near (kittest::pixel (image, h.genreComponent->getX() + 2, h.genreComponent->getBounds().getCentreY()),
                       juce::Colour (0xff3b3c53)));
    // The pictures are written for looking at; no check depends on them.
    writeGalleryImage ("header", image);
    writeGalleryImage ("header_preset_bar", kittest::render (*h.presetController));
}

TEST_F (HeaderTest, TheRingStepsBackThirtyNineEditsAndForwardAgain)
{
    open();
    auto& h = header();
    // An empty history: neither button changes anything.
    undo().reset();
    // Whatever the step holds after opening is the reference, so the test does not rely on a
    // default volume.
    const int before = value();
    click (h.undoButton);
    click (h.redoButton);
    EXPECT_EQ (value(), before);

    // Forty-five edits are more than the history can step back through, so the oldest must drop
    // out. Each edit writes its own number, so the value tells exactly which state is current.
    for (int k = 1; k <= 45; ++k)
        edit (k);
    for (int i = 1; i <= 39; ++i)
    {
        // After i undos the value is 45 - i, so the last of the 39 clicks lands on 6. The ASSERT
        // stops at the first wrong step, as all later ones would fail with it.
        click (h.undoButton);
        ASSERT_EQ (value(), 45 - i) << "undo " << i;
    }
    click (h.undoButton); // the 40th does nothing
    EXPECT_EQ (value(), 6);
    // The way forward retraces the same states, from 6 + 1 up to 6 + 39 = 45.
    for (int i = 1; i <= 39; ++i)
    {
        click (h.redoButton);
        ASSERT_EQ (value(), 6 + i) << "redo " << i;
    }
    // At the newest state one more redo must leave the value alone, as the 40th undo did at the
    // other end.
    click (h.redoButton);
    EXPECT_EQ (value(), 45);

    // Undo, undo, a new edit: nothing left to redo.
    click (h.undoButton);
    // The value is now 43. Writing 77 from here discards the states 44 and 45, so the redo click
    // has nowhere to go.
    click (h.undoButton);
    edit (77);
    click (h.redoButton);
    EXPECT_EQ (value(), 77);

    // An undo while a drag's action is still open closes it first: the drag is what goes.
    undo().startAction();
    // There is deliberately no endAction() here: the click has to end the action itself. Undo then
    // goes from 99 to 77, and the redo back to 99 proves that the open drag was recorded and not
    // thrown away.
    track (0).setStepVolume (0, 99);
    click (h.undoButton);
    EXPECT_FALSE (undo().isActionOpen());
    EXPECT_EQ (value(), 77);
    click (h.redoButton);
    EXPECT_EQ (value(), 99);
}

TEST_F (HeaderTest, CtrlZAndCtrlShiftZAnywhereInTheWindow)
{
    auto& e = open();
    // Being on the desktop gives the editor a window peer. Keys sent through the peer take the
    // route of real key events, with no component chosen as their target.
    e.addToDesktop (0);
    edit (10);
    edit (20);
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    // commandModifier is Ctrl on Windows and Linux and Cmd on macOS, so the test holds on each
    // platform.
    const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress redoKey ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
    EXPECT_TRUE (peer->handleKeyPress (undoKey));
    EXPECT_EQ (value(), 10);
    EXPECT_TRUE (peer->handleKeyPress (redoKey));
    EXPECT_EQ (value(), 20);
    // Ctrl+Y is not a redo key here: handleKeyPress returns false, meaning that nothing used the
    // key, and the value stays.
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (value(), 20);
    // This destroys the peer, so the pointer taken above must not be used after it.
    e.removeFromDesktop();
}

TEST_F (HeaderTest, AfterUndoAndRedoTheBarShowsThePresetOfTheRestoredState)
{
    auto& pm = *manager().getPresetManager();
    // Each preset is saved with its own volume, so the track's volume later shows which preset was
    // really loaded, whatever name the bar displays.
    track (0).setVolume (0.3f);
    ASSERT_TRUE (pm.savePreset ("UAlpha", { 5, 0, 0 }, false));
    track (0).setVolume (0.6f);
    ASSERT_TRUE (pm.savePreset ("UBeta", {}, false));
    // Leaves no preset current, which is why the bar starts with an empty name.
    pm.restoreCurrentPreset ({}, {});
    // The browser is set to the user folder before the editor opens, so the arrow steps through
    // the two presets just saved.
    pm.setBrowserFolder (BWPresetManager::FolderId_User, -1);
    open();
    auto& bar = *header().presetController;
    EXPECT_TRUE (bar.presetButton->getButtonText().isEmpty());

    click (*bar.nextButton); // the list's first: Alpha
    EXPECT_EQ (bar.presetButton->getButtonText(), "Alpha");
    click (*bar.nextButton);
    EXPECT_EQ (bar.presetButton->getButtonText(), "Beta");
    EXPECT_FLOAT_EQ (track (0).getVolume(), 0.6f);

    click (header().undoButton); // one arrow click is one step
    // The id keeps the leading U that the button's text leaves out. Id, genre tags and volume are
    // all checked because an undo has to bring them back together, not just the name.
    EXPECT_EQ (pm.getCurrentPresetId(), "UAlpha");
    EXPECT_EQ (bar.presetButton->getButtonText(), "Alpha");
    EXPECT_EQ (pm.getCurrentGenreTags(), (BWPresetManager::Tags { 5, 0, 0 }));
    EXPECT_FLOAT_EQ (track (0).getVolume(), 0.3f);
    // The second undo goes behind the first arrow click, to the state with no preset, where the
    // favourite button is disabled.
    click (header().undoButton);
    EXPECT_TRUE (bar.presetButton->getButtonText().isEmpty());
    EXPECT_FALSE (bar.favoriteButton->isEnabled());
    // Two redos repeat both arrow clicks, from no preset through Alpha to Beta.
    click (header().redoButton);
    click (header().redoButton);
    EXPECT_EQ (bar.presetButton->getButtonText(), "Beta");
    EXPECT_TRUE (bar.favoriteButton->isEnabled());
}

TEST_F (HeaderTest, TheMidiLearnHintFadesInChangesAndFadesOut)
{
    open();
    auto& h = header();
    auto& learn = manager().getMidiLearnManager();
    EXPECT_FALSE (h.hintLabel.isVisible());

    learn.setActive (true);
    EXPECT_EQ (h.hintLabel.getText(), "Click a control to activate it for midi learn mode.");
    EXPECT_TRUE (h.hintLabel.isVisible());
    // No messages have been pumped since the switch, so this sees the start of the fade: already
    // visible, but still mostly transparent.
    EXPECT_LT (h.hintLabel.getAlpha(), 0.5f);
    // The picture has to wait for full opacity, or the pixel checked below would be a blend with
    // what lies under the hint.
    ASSERT_TRUE (pumpUntil ([&] { return h.hintLabel.getAlpha() >= 1.0f; }, 2000));
    const auto image = kittest::render (h);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, h.hintLabel.getX() + 8, h.hintLabel.getY() + 3),
                                juce::Colour (0xfff55464), 3));
    writeGalleryImage ("header_midi_learn_hint", image);

    // A target chosen: new words, no new fade.
    learn.setShowAssingState (midiLearnWaitingForController);
    EXPECT_EQ (h.hintLabel.getText(), "Move a slider/knob on your midi controller to associate it.");
    // Read at once, with no pumping. A restarted fade would show a low alpha here, as it did right
    // after switching on.
    EXPECT_EQ (h.hintLabel.getAlpha(), 1.0f);
    learn.setShowAssingState (midiLearnWaitingForKey);
    EXPECT_EQ (h.hintLabel.getText(), "Press a key on your midi controller to associate it.");

    // Text and visibility are checked directly after the call, so the hint must be gone by the
    // time setActive() returns.
    learn.setActive (false);
    EXPECT_TRUE (h.hintLabel.getText().isEmpty());
    EXPECT_FALSE (h.hintLabel.isVisible());
}

TEST_F (HeaderTest, TheAIToggleNeedsAGenreAndSwitchesTheDiceToRandom)
{
    auto& pm = *manager().getPresetManager();
    // A preset with some pattern (an empty one is never chosen for generation) brings its genre.
    for (int s = 0; s < 32; s += 3)
        track (0).setStepActive ((uint8_t) s, true);
    // Tag 5 reaches the genre map through this preset. The next line stops the test if it did not,
    // since toggling the tag later would then prove nothing.
    ASSERT_TRUE (pm.savePreset ("UTagged", { 5, 0, 0 }, false));
    ASSERT_EQ (pm.getGenreMap().count (5), 1u);
    auto& e = open();
    auto& ai = header().genreComponent->aiButton;

    // No genre chosen: stays off and the genre panel opens.
    click (ai);
    // The click itself must not leave the button looking on: button and manager flag are checked
    // as a pair.
    EXPECT_FALSE (ai.getToggleState());
    EXPECT_FALSE (manager().isAiActive());
    // The result of the wait is ignored because the next check reports a timeout, along with the
    // overlay actually shown.
    pumpUntil ([&] { return e.getCurrentOverlay() == BWEditor::Overlay::genre; }, 2000);
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::genre);
    EXPECT_TRUE (header().getGenreButton().getToggleState());

    // Choosing a genre switches the flag on and the toggle follows.
    pm.toggleGenreRandomTag (5, true);
    // Nobody clicks the button here; it must follow the manager's flag.
    EXPECT_TRUE (manager().isAiActive());
    EXPECT_TRUE (ai.getToggleState());

    manager().setAiActive (false);
    EXPECT_FALSE (ai.getToggleState());
    // Remix is set first so that the change to Random at the end can only come from the click.
    manager().setDiceMode (BWDiceMode_Remix);
    // Both conditions for the last click: a genre is still chosen although the flag went off, and
    // the toggle is off, so the click turns it on.
    ASSERT_TRUE (pm.anyGenreChosen());
    ASSERT_FALSE (ai.getToggleState());
    click (ai);
    EXPECT_TRUE (manager().isAiActive());
    EXPECT_EQ (manager().getDiceMode(), BWDiceMode_Random);
}

TEST_F (HeaderTest, TheLockWarningFollowsTheMidiLockAndTheLogoOpensInfo)
{
    auto& e = open();
    auto& h = header();
    EXPECT_FALSE (h.lockMidiWarning.isVisible());
    manager().setLockMidiOutputNotes (true);
    EXPECT_TRUE (h.lockMidiWarning.isVisible());
    // Only the start of the tooltip is compared, so the rest of its wording can change freely.
    EXPECT_TRUE (h.lockMidiWarning.getTooltip().startsWith ("Lock MIDI outputs is enabled"));
    manager().setLockMidiOutputNotes (false);
    EXPECT_FALSE (h.lockMidiWarning.isVisible());

    click (h.logoButton);
    pumpUntil ([&] { return e.getCurrentOverlay() == BWEditor::Overlay::info; }, 2000);
    EXPECT_EQ (e.getCurrentOverlay(), BWEditor::Overlay::info);
    // The info button was not clicked, yet it must show as pressed: its state follows the open
    // overlay, whichever button opened it.
    EXPECT_TRUE (h.infoButton.getToggleState());
}
