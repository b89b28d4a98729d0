// The control bar on a real instrument: layout at two sizes, the dice modes and the
// generation selection with their cascades, the global dice over a preset library,
// INSTANT, step locks, reset all, the transport modes, the view toggles, the panel
// set back from the model, and pictures of the bar in each mode.

#include <algorithm>
#include "ControlTestSupport.h"
#include "support/TrackScenes.h"

#include "ui/kit/zib_Animator.h"
#include "ui/sequencer/BWControlPanel.h"

using ctltest::ManagerCounter;
using tamborix::test::flushMessages;
using tamborix::test::pumpUntil;
using tamborix::test::writeGalleryImage;

namespace
{
// The control bar's area in the default 1024 x 768 editor and in a 1536 x 1152 one.
const juce::Rectangle<int> defaultArea { 0, 0, 1022, 210 };
// Both widths are the editor's less 2 (1024 gives 1022, 1536 gives 1534), and the heights keep the
// 1.5 ratio of the two editors: 210 and 315.
const juce::Rectangle<int> largeArea { 0, 0, 1534, 315 };

// The cast drops the fraction and doesn't round, so pct (210, 58.6f) is 123.06 and gives 123. The
// layout expectations depend on this, because rounding would move some edges by a pixel.
int pct (int x, float p) { return (int) ((float) x * p / 100.0f); }

// Fixture that holds one control panel on the fixture's manager. The panel is built from the
// animator and gradient below, so it is declared after them: members are destroyed in reverse
// order, and the panel goes first.
struct ControlPanel : ctltest::LibraryFixture
{
    ControlPanel() { build (defaultArea); }
    // Replaces the panel with a new one on the same manager. Tests call it again to change the
    // size, or to see what a panel picks up from a model that has already changed.
    void build (juce::Rectangle<int> area)
    {
        // Destroys the old panel before the new one is made. The assignment alone would construct
        // the second while the first still existed, and both would be on the manager and animator
        // together.
        panel.reset();
        panel = std::make_unique<BWControlPanel> (manager(), animator, gradient);
        panel->setBounds (area);
        // The panel posts part of its start state, such as the complexity value, so the queue is
        // run here and tests begin with a settled panel.
        flushMessages();
    }
    void click (juce::Button& b) { seqtest::click (b, b.getLocalBounds().getCentre().toFloat()); }

    zib::Animator animator;
    juce::ColourGradient gradient {
        juce::Colour (0xff5a5c7c), 0.0f, 0.0f, juce::Colour (0xff4e506c), 0.0f, 240.0f, false
    };
    std::unique_ptr<BWControlPanel> panel;
};
} // namespace

// Recomputes the expected bounds from percentages of the width and height, truncating at each
// step. Differences between neighbouring buttons are checked as well as absolute positions, so
// rounding that opened a gap would show.
TEST_F (ControlPanel, LaysOutItsThreeRowsAtBothSizes)
{
    for (auto area : { defaultArea, largeArea })
    {
        build (area);
        auto& p = *panel;
        const int W = area.getWidth(), H = area.getHeight();
        // T is the height of the top row and M that of the middle one. For 210 they are 123 and
        // 47, which puts the middle band at 124 and the bottom band at 172, with one free pixel
        // row before each band.
        const int T = pct (H, 58.6f), M = pct (H, 22.5f);
        EXPECT_EQ (p.getMiddleBandTop(), T + 1);
        EXPECT_EQ (p.getBottomBandTop(), T + M + 2);

        const int d = pct (T, 15.16f);
        // A square of side T centred in the width, then shrunk by d on each side. In the default
        // area d is 18, so the square at x 449 with side 123 becomes a dice at (467, 18) of 87 by
        // 87.
        const auto dice = juce::Rectangle<int> ((W - T) / 2, 0, T, T).reduced (d);
        EXPECT_EQ (p.globalDiceButton->getBounds(), dice);
        EXPECT_TRUE (p.globalDiceShadow->getBounds().contains (dice));

        // The mode buttons either side of the dice, on one line.
        const int b = pct (T, 40.19f), C = T - 2 * b, D = pct (T, 18.3f);
        // w and g stay floats and are truncated only once combined. With W at 1022 they are 73.38
        // and 7.98, so REMIX starts at (int) (467 - 7.98 - 73.38) = 385; truncating them first
        // would give 387.
        const float w = (float) W * 7.18f / 100.0f, g = (float) W * 0.781f / 100.0f;
        EXPECT_EQ (p.remixButton->getBounds(),
                   juce::Rectangle<int> ((int) ((float) dice.getX() - g - w), (C - D) / 2 + b, (int) w, D));
        // The step from one button to the next truncates the sum w + g, not its parts: 385 - 81 +
        // 73 = 377, which leaves 8 pixels between the two buttons although g alone truncates to 7.
        EXPECT_EQ (p.randomButton->getRight(), p.remixButton->getX() - (int) (w + g) + (int) w);
        EXPECT_EQ (p.smartButton->getX(), (int) ((float) dice.getRight() + g));
        EXPECT_GT (p.instantButton->getX(), p.smartButton->getRight());
        EXPECT_EQ (p.exportButton->getRight(), W - pct (W, 3.13f));
        EXPECT_EQ (p.playbackButton->getX(), pct (W, 3.13f));
        EXPECT_EQ (p.performanceButton->getX(), p.playbackButton->getRight());

        // Middle row: selection on the left, mixer, effects, locks and infinity on the right.
        const int q = pct (W, 0.49f), L = pct (W, 26.56f);
        EXPECT_EQ (p.patternButton->getX(), q);
        EXPECT_EQ (p.soundsButton->getX(), p.patternButton->getRight() + q);
        EXPECT_EQ (p.allButton->getX(), p.soundsButton->getRight() + q);
        EXPECT_LE (p.allButton->getRight(), L);
        // The right-hand group starts half a q inside the right column: for the default width q is
        // 5 and L is 271, so this is 1022 - 271 + 2 = 753.
        EXPECT_EQ (p.mixerButton->getX(), W - L + q / 2);
        EXPECT_EQ (p.effectsButton->getX(), p.mixerButton->getRight());
        EXPECT_EQ (p.resetLocksButton->getX(), p.lockStepsButton->getRight());
        EXPECT_GT (p.infinityComponent->getX(), p.resetLocksButton->getRight());
        EXPECT_LE (p.infinityComponent->getRight(), W);
        EXPECT_EQ (p.complexitySlider->getX(), L + 4 * q);
        EXPECT_LE (p.complexitySlider->getRight(), W - L);
        // The buttons and the slider have different types, so the list names juce::Component* as
        // its element type; it could not be deduced from them.
        for (auto* c : std::initializer_list<juce::Component*> { p.patternButton.get(), p.mixerButton.get(),
                                                                 p.complexitySlider.get(), p.lockStepsButton.get() })
            EXPECT_TRUE (p.middleArea.contains (c->getBounds())) << c->getComponentID();

        // Bottom row: five tabs, the reset-all button in the rest.
        const int t = (int) ((float) (W - pct (W, 2.642f)) / 5.0f);
        // The tab width t is truncated, and the reset-all button takes up what is lost. At 1022
        // the tabs are 199 wide and leave 27; at 1534 they are 298 wide (298.8 before truncation)
        // and leave 44, so the row has no gap at its end.
        EXPECT_EQ (p.modeSwitch->getBounds(), juce::Rectangle<int> (0, T + M + 2, 5 * t, H - T - M - 3));
        EXPECT_EQ (p.resetAllDiceButton->getBounds(),
                   juce::Rectangle<int> (5 * t, T + M + 2, W - 5 * t, H - T - M - 3));
    }
}

// Each case starts from a dice mode, a selection and the A.I. flag, clicks one button
// and expects the model's values and exactly these notifications.
TEST_F (ControlPanel, ModeAndSelectionClicksCascadeAsTheModelDoes)
{
    // One row of the table: the state to start from, the button to click, the state expected
    // afterwards and the exact number of notifications of each kind, where 0 means that the click
    // must stay silent.
    struct Case
    {
        const char* name;
        BWDiceMode mode;
        BWGenerationSelection selection;
        bool ai;
        int button; // 0 remix, 1 random, 2 smart, 3 all, 4 pattern, 5 sounds
        BWDiceMode expectMode;
        BWGenerationSelection expectSelection;
        bool expectAi;
        int modeCalls, selectionCalls, aiCalls;
    };
    // The rows pin down how the values depend on each other. Going to Remix forces the Pattern
    // selection, and choosing All or Sounds in Remix falls back to Random. Going from Random to
    // Remix or Smart with the A.I. flag set clears it. Clicking what is already active changes and
    // notifies nothing.
    const Case cases[] = {
        { "remix from random", BWDiceMode_Random, BWGenerationSelection_All, true, 0, BWDiceMode_Remix,
          BWGenerationSelection_Pattern, false, 1, 1, 1 },
        { "remix from smart", BWDiceMode_Smart, BWGenerationSelection_Sounds, false, 0, BWDiceMode_Remix,
          BWGenerationSelection_Pattern, false, 1, 1, 0 },
        { "smart from random", BWDiceMode_Random, BWGenerationSelection_All, true, 2, BWDiceMode_Smart,
          BWGenerationSelection_All, false, 1, 0, 1 },
        { "random keeps the rest", BWDiceMode_Smart, BWGenerationSelection_Sounds, false, 1, BWDiceMode_Random,
          BWGenerationSelection_Sounds, false, 1, 0, 0 },
        { "all leaves remix", BWDiceMode_Remix, BWGenerationSelection_Pattern, false, 3, BWDiceMode_Random,
          BWGenerationSelection_All, false, 1, 1, 0 },
        { "sounds leaves remix", BWDiceMode_Remix, BWGenerationSelection_Pattern, false, 5, BWDiceMode_Random,
          BWGenerationSelection_Sounds, false, 1, 1, 0 },
        { "pattern keeps remix", BWDiceMode_Remix, BWGenerationSelection_Pattern, false, 4, BWDiceMode_Remix,
          BWGenerationSelection_Pattern, false, 0, 0, 0 },
        { "the active mode again", BWDiceMode_Smart, BWGenerationSelection_All, false, 2, BWDiceMode_Smart,
          BWGenerationSelection_All, false, 0, 0, 0 },
        { "the active selection again", BWDiceMode_Random, BWGenerationSelection_Sounds, false, 5, BWDiceMode_Random,
          BWGenerationSelection_Sounds, false, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The mode is set on both sides of the selection because each can change the other: Remix
        // forces Pattern, and a selection other than Pattern leaves Remix. The second call puts
        // the mode back if the selection moved it.
        manager().setDiceMode (c.mode);
        manager().setGenerationSelection (c.selection);
        manager().setDiceMode (c.mode);
        manager().setAiActive (c.ai);
        // The mode is set again only for rows without A.I., since a change of mode may clear the
        // flag that was just set.
        if (! c.ai && c.mode != manager().getDiceMode())
            manager().setDiceMode (c.mode);
        // These check the starting state itself. A failed ASSERT leaves the test at once, so a
        // click is never judged from a wrong start.
        ASSERT_EQ (manager().getDiceMode(), c.mode);
        ASSERT_EQ (manager().getGenerationSelection(), c.selection);
        ASSERT_EQ (manager().isAiActive(), c.ai);

        // Created after the set-up calls, so that their notifications are not counted with those
        // of the click.
        ManagerCounter count (manager());
        // The order must match the numbers in Case::button, from 0 for remix to 5 for sounds.
        juce::Button* buttons[] = { panel->remixButton.get(), panel->randomButton.get(),  panel->smartButton.get(),
                                    panel->allButton.get(),   panel->patternButton.get(), panel->soundsButton.get() };
        click (*buttons[c.button]);

        EXPECT_EQ (manager().getDiceMode(), c.expectMode);
        EXPECT_EQ (manager().getGenerationSelection(), c.expectSelection);
        EXPECT_EQ (manager().isAiActive(), c.expectAi);
        EXPECT_EQ (count.mode, c.modeCalls);
        EXPECT_EQ (count.selection, c.selectionCalls);
        EXPECT_EQ (count.ai, c.aiCalls);
        // The toggles show the model after the click, one of each group.
        EXPECT_EQ (panel->remixButton->getToggleState(), c.expectMode == BWDiceMode_Remix);
        EXPECT_EQ (panel->randomButton->getToggleState(), c.expectMode == BWDiceMode_Random);
        EXPECT_EQ (panel->smartButton->getToggleState(), c.expectMode == BWDiceMode_Smart);
        EXPECT_EQ (panel->allButton->getToggleState(), c.expectSelection == BWGenerationSelection_All);
        EXPECT_EQ (panel->patternButton->getToggleState(), c.expectSelection == BWGenerationSelection_Pattern);
        EXPECT_EQ (panel->soundsButton->getToggleState(), c.expectSelection == BWGenerationSelection_Sounds);
    }
}

// Changes the model directly, without a click on the panel. The toggles are checked with no
// flushMessages in between, so they have to follow within the call; the complexity slider is
// posted and is checked after a flush.
TEST_F (ControlPanel, TogglesFollowTheModelWhateverChangedIt)
{
    manager().setDiceMode (BWDiceMode_Smart);
    EXPECT_TRUE (panel->smartButton->getToggleState());
    EXPECT_FALSE (panel->randomButton->getToggleState());
    manager().setGenerationSelection (BWGenerationSelection_Sounds);
    EXPECT_TRUE (panel->soundsButton->getToggleState());

    manager().transport().setPerformanceMode (true);
    EXPECT_TRUE (panel->performanceButton->getToggleState());
    EXPECT_FALSE (panel->playbackButton->getToggleState());

    // Set on a single track and not through the manager, which must be enough to light the button.
    track (5).setLockStepsModeActive (true);
    EXPECT_TRUE (panel->lockStepsButton->getToggleState());

    // Complexity from the host or MIDI learn: the slider and label follow, nothing goes back.
    ManagerCounter count (manager());
    manager().setGlobalComplexityPercentage (73, false, true);
    flushMessages();
    EXPECT_EQ (panel->complexitySlider->slider->getValue(), 73.0);
    EXPECT_EQ (panel->complexitySlider->valueLabel->getText(), "73%");
    EXPECT_EQ (manager().complexityPercentage(), 73);
    // Exactly one notification, that of the call above: moving the slider to 73 must not add
    // another.
    EXPECT_EQ (count.complexity, 1);

    // A panel built on a changed model starts from it.
    build (defaultArea);
    // build destroyed the earlier panel, so these states can only have been read from the manager.
    EXPECT_TRUE (panel->smartButton->getToggleState());
    EXPECT_TRUE (panel->soundsButton->getToggleState());
    EXPECT_TRUE (panel->performanceButton->getToggleState());
    EXPECT_EQ (panel->complexitySlider->valueLabel->getText(), "73%");
}

TEST_F (ControlPanel, TheGlobalDiceGeneratesInEachModeAsOneUndoStep)
{
    // The presets are numbered from 0, so these are Upreset0 to Upreset5. Two of them are marked
    // Smart so that the last mode has something to choose from.
    writePresets (6);
    presets().setSmart ("Upreset2", true);
    presets().setSmart ("Upreset4", true);

    for (auto mode : { BWDiceMode_Random, BWDiceMode_Remix, BWDiceMode_Smart })
    {
        SCOPED_TRACE ((int) mode);
        // Every mode starts from the same pattern: the default one with the 16 even steps switched
        // on.
        for (int t = 0; t < 8; ++t)
        {
            track (t).loadPattern (BWTrackBase::defaultPattern(), false);
            for (int s = 0; s < 32; s += 2)
                editStep (track (t), s)->active = 1;
        }
        manager().setDiceMode (mode);
        const auto before = snapshot();
        // Taken after the edits above, so that actionsSince counts what the dice adds and nothing
        // from the preparation.
        const int head = instrument.head();

        click (*panel->globalDiceButton);
        EXPECT_GT (changedTracks (before), 0);
        // The dice may change several tracks, yet a single undo has to take all of it back.
        EXPECT_EQ (instrument.actionsSince (head), 1);

        const auto generated = snapshot();
        instrument.undo().undo();
        flushMessages();
        EXPECT_EQ (changedTracks (before), 0);
        // Redone, so that the next mode's step is counted from a history without redo entries.
        instrument.undo().redo();
        // Redo must bring back the very pattern that was generated, not roll the dice again.
        EXPECT_EQ (changedTracks (generated), 0);
    }
}

TEST_F (ControlPanel, TheGlobalDiceActsOnTheSelectedTrackOnly)
{
    writePresets (6);
    manager().setDiceMode (BWDiceMode_Random);
    // The selection counts from 1 and 0 stands for all tracks, while track() counts from 0.
    // Selecting 3 therefore means track (2), the index left out of the list below.
    manager().setSelectedTrack (3);
    const auto before = snapshot();
    click (*panel->globalDiceButton);
    EXPECT_NE (track (2).getPattern(), before[2]);
    for (int t : { 0, 1, 3, 4, 5, 6, 7 })
        EXPECT_EQ (track (t).getPattern(), before[(size_t) t]) << t;
}

// No presets are written here, so Random has nothing to draw from. The dice must then leave the
// patterns alone and also add no empty undo step.
TEST_F (ControlPanel, TheGlobalDiceWithoutCandidatesChangesNothing)
{
    manager().setDiceMode (BWDiceMode_Random);
    editStep (track (1), 4)->active = 1;
    const auto before = snapshot();
    const int head = instrument.head();
    click (*panel->globalDiceButton);
    EXPECT_EQ (changedTracks (before), 0);
    EXPECT_EQ (instrument.actionsSince (head), 0);
}

TEST_F (ControlPanel, InstantHoldsATemporaryPatternUntilItsReleaseWhereverThatIs)
{
    writePresets (6);
    manager().setDiceMode (BWDiceMode_Random);
    for (int t = 0; t < 8; ++t)
        editPattern (track (t), [t] (BWTrackBase::Pattern& steps) {
            // Gives the eight tracks patterns that all differ: the active steps shift with t and
            // the volume runs from 70 to 77. A pattern given back to the wrong track would
            // therefore be noticed.
            for (int s = 0; s < 32; ++s)
            {
                auto& step = steps[(size_t) s];
                step.active = (uint8_t) ((s + t) % 3 == 0);
                step.pitch = (uint8_t) (50 + s);
                step.volume = (uint8_t) (70 + t);
            }
        });
    const auto before = snapshot();

    // Uses a window and mouse events sent through its peer rather than the click helper, because
    // the press and the release have to happen at different places.
    seqtest::ShownOnDesktop window (*panel, defaultArea.getWidth() + 20, defaultArea.getHeight() + 40);
    ctltest::PeerMouse mouse (window.window);
    const auto at = ctltest::centreIn (window.window, *panel->instantButton);
    mouse.press (at);
    // Checked straight after the press, without running the message queue: the temporary pattern
    // must be there while the button is still down.
    EXPECT_GT (changedTracks (before), 0);
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE (track (t).isTemporarilyRandom()) << t;

    // Dragged off the button and let go over the dice: the pattern comes back all the same.
    const auto elsewhere = ctltest::centreIn (window.window, *panel->globalDiceButton);
    mouse.drag (elsewhere);
    mouse.release (elsewhere);
    flushMessages();
    EXPECT_EQ (changedTracks (before), 0);
    for (int t = 0; t < 8; ++t)
        EXPECT_FALSE (track (t).isTemporarilyRandom()) << t;

    // With a track selected only that one changes.
    manager().setSelectedTrack (6);
    mouse.press (at);
    // Selection 6 is track (5). The comparison is expected to be true for the other seven tracks
    // and false for that one.
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (track (t).getPattern() == before[(size_t) t], t != 5) << t;
    mouse.release (at);
    EXPECT_EQ (changedTracks (before), 0);
}

TEST_F (ControlPanel, InstantShowsTheTemporaryStateOfTheShownTrack)
{
    // Reads the state in which the button is drawn, which the tests below change through the
    // tracks and the selection, with no mouse involved.
    auto held = [this] { return panel->instantButton->getState() == juce::Button::buttonDown; };
    // From the host or MIDI learn: with no track selected any track's notice shows.
    track (4).setTemporarilyRandomActiveFlag (true, true);
    EXPECT_TRUE (held());
    track (4).setTemporarilyRandomActiveFlag (false, true);
    EXPECT_FALSE (held());

    manager().setSelectedTrack (2);
    track (4).setTemporarilyRandomActiveFlag (true, true);
    // Selection 2 is track (1), so a flag on track (4) must no longer press the button.
    EXPECT_FALSE (held());
    track (4).setTemporarilyRandomActiveFlag (false, false);
    track (1).setTemporarilyRandomActiveFlag (true, false);
    // Moves the selection to track (0) and back to track (1). The button has to read the flag of
    // the track it now shows, since the selection change is what is expected to press it here.
    manager().setSelectedTrack (1);
    manager().setSelectedTrack (2);
    EXPECT_TRUE (held());
    track (1).setTemporarilyRandomActiveFlag (false, false);
}

TEST_F (ControlPanel, StepLocksAndTheirResetReachEveryTrack)
{
    // One track is selected on purpose: unlike the dice and reset all, the step locks and their
    // reset must still reach all eight.
    manager().setSelectedTrack (4);
    click (*panel->lockStepsButton);
    EXPECT_TRUE (manager().isLockStepsModeActive());
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE (track (t).isLockStepsModeActive()) << t;

    for (int t = 0; t < 8; ++t)
        track (t).setStepLock ((uint8_t) (t + 1), true);
    // Taken after the locks are set, so the single action counted is the reset of all eight tracks
    // together.
    const int head = instrument.head();
    click (*panel->resetLocksButton);
    EXPECT_EQ (instrument.actionsSince (head), 1);
    for (int t = 0; t < 8; ++t)
        for (int s = 0; s < 32; ++s)
            EXPECT_EQ (track (t).getStep (s).lock, 0) << t << " " << s;

    click (*panel->lockStepsButton);
    EXPECT_FALSE (manager().isLockStepsModeActive());
    for (int t = 0; t < 8; ++t)
        EXPECT_FALSE (track (t).isLockStepsModeActive()) << t;
}

TEST_F (ControlPanel, ResetAllResetsTheTargetTracksInOneStep)
{
    // Each track gets both an active step and a locked pitch lane, because reset all has to clear
    // the two of them.
    for (int t = 0; t < 8; ++t)
    {
        editStep (track (t), 3)->active = 1;
        track (t).dice.setLockUnit (BWSequencerMode_Pitch, true);
    }
    manager().setSelectedTrack (2);
    int head = instrument.head();
    click (*panel->resetAllDiceButton);
    EXPECT_EQ (instrument.actionsSince (head), 1);
    EXPECT_EQ (track (1).getStep (3).active, 0);
    EXPECT_FALSE (track (1).dice.isLaneLocked (BWSequencerMode_Pitch));
    // Track (0) stands for the tracks that are not selected and must keep its step and its lock.
    EXPECT_EQ (track (0).getStep (3).active, 1);
    EXPECT_TRUE (track (0).dice.isLaneLocked (BWSequencerMode_Pitch));

    // With 0 selected the reset covers all tracks. Track (1) is already reset by now, and the
    // whole still has to count as one action.
    manager().setSelectedTrack (0);
    head = instrument.head();
    click (*panel->resetAllDiceButton);
    EXPECT_EQ (instrument.actionsSince (head), 1);
    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ (track (t).getStep (3).active, 0) << t;
        EXPECT_FALSE (track (t).dice.isLaneLocked (BWSequencerMode_Pitch)) << t;
    }
}

TEST_F (ControlPanel, PerformanceAndPlaybackLetGoOfHeldKeysFirst)
{
    auto& perf = manager().getPerformanceManager();
    // With hold on, key 14 stays held after its note-off. Without it the key would already be up,
    // and the click would have nothing to let go of.
    perf.setHoldSolo (true);
    perf.performNoteOn (14, 1.0f);
    perf.performNoteOff (14, false);
    ASSERT_TRUE (perf.isKeyHeld (14));

    click (*panel->performanceButton);
    EXPECT_TRUE (manager().transport().performanceMode);
    EXPECT_FALSE (perf.isKeyHeld (14));
    EXPECT_EQ (perf.getNumHeldKeys(), 0);
    EXPECT_TRUE (panel->performanceButton->getToggleState());
    EXPECT_FALSE (panel->playbackButton->getToggleState());

    click (*panel->playbackButton);
    EXPECT_FALSE (manager().transport().performanceMode);
    EXPECT_TRUE (panel->playbackButton->getToggleState());
    // Turns hold off again, so that the manager isn't left in the held mode.
    perf.setHoldSolo (false);
}

TEST_F (ControlPanel, MixerAndLaneTabsCloseWhatIsOpen)
{
    click (*panel->mixerButton);
    EXPECT_EQ (manager().getCurrentEditorPanel(), BWEditorPanel_Mixer);

    // As the editor does: the mixer toggle on while the mixer shows, effects and export open.
    panel->mixerButton->setToggleState (true, juce::dontSendNotification);
    // Set without notification: this puts the toggles into the wanted state but runs no click
    // handlers, so what changes later comes from the tab click.
    panel->effectsButton->setToggleState (true, juce::dontSendNotification);
    panel->exportButton->setToggleState (true, juce::dontSendNotification);
    int exportClicks = 0;
    // Replaces the button's own handler with a counter, which shows that the panel closes an open
    // export by clicking its button, exactly once.
    panel->exportButton->onClick = [&exportClicks] { ++exportClicks; };

    auto& tabs = *panel->modeSwitch;
    // The centre of the five equal tabs lies in the third one: the tabs span 995 pixels, the click
    // lands at 497.5, and the third tab runs from 398 to 597. That is the pitch lane expected
    // below.
    seqtest::click (tabs, { tabs.getWidth() * 0.5f, tabs.getHeight() * 0.5f });
    flushMessages();
    EXPECT_EQ (manager().getCurrentEditorPanel(), BWEditorPanel_None);
    EXPECT_EQ (manager().getSequencerMode(), BWSequencerMode_Pitch);
    EXPECT_EQ (exportClicks, 1);

    // The mixer's click also turns the effects view off.
    panel->mixerButton->setToggleState (false, juce::dontSendNotification);
    click (*panel->mixerButton);
    flushMessages();
    EXPECT_EQ (manager().getCurrentEditorPanel(), BWEditorPanel_Mixer);
    EXPECT_FALSE (panel->effectsButton->getToggleState());
}

TEST_F (ControlPanel, ComplexityStartsAtTheManagersValue)
{
    // Before the posted value arrives the label shows the slider's own start.
    panel = std::make_unique<BWControlPanel> (manager(), animator, gradient);
    // This panel was made without build, so the message queue has not run yet and the posted value
    // is still waiting.
    EXPECT_EQ (panel->complexitySlider->valueLabel->getText(), "0%");
    flushMessages();
    EXPECT_EQ (panel->complexitySlider->valueLabel->getText(), "40%");
    EXPECT_EQ (manager().complexityPercentage(), 40);
}

// Destroys the panel while a fade of its tabs is running and a slider value is still posted.
// Neither may touch the deleted components when the queue runs again.
TEST_F (ControlPanel, DestroyedWithAFadeAndAPostedValuePendingNothingRunsLate)
{
    seqtest::ShownOnDesktop window (*panel, defaultArea.getWidth() + 20, defaultArea.getHeight() + 40);
    manager().setSequencerMode (BWSequencerMode_Volume);
    // Makes sure the fade has really begun; without it the destruction below would prove nothing.
    ASSERT_TRUE (animator.isAnimating (panel->modeSwitch.get()));
    manager().setGlobalComplexityPercentage (90, false, true); // posts the slider's value
    // A SafePointer turns null when its component is deleted, so it shows that the switch went
    // with the panel and that the animator didn't keep it alive.
    juce::Component::SafePointer<juce::Component> tabs (panel->modeSwitch.get());

    window.window.removeChildComponent (panel.get());
    panel.reset();
    EXPECT_EQ (tabs, nullptr);
    // The fade of the gone switch ends at the animator's next tick, however late that runs.
    EXPECT_TRUE (pumpUntil ([&] { return animator.getNumEntries() == 0u; }, 5000));
    // The queue has run by now, and the value set before the destruction is still the manager's.
    EXPECT_EQ (manager().complexityPercentage(), 90);
}

TEST_F (ControlPanel, DrawsTheBarInEachModeForTheGallery)
{
    // A preset marked Smart, so that SMART is drawn lit rather than dim.
    writePresets (1);
    presets().setSmart ("Upreset0", true);
    for (auto area : { defaultArea, largeArea })
    {
        build (area);
        const int W = area.getWidth();
        for (auto mode : { BWDiceMode_Random, BWDiceMode_Remix, BWDiceMode_Smart })
        {
            manager().setDiceMode (mode);
            flushMessages();
            const auto image = kittest::render (*panel);
            // The dice is a red disc; the rows stand on the dark bar.
            const auto dice = panel->globalDiceButton->getBounds();
            EXPECT_TRUE (kittest::near (kittest::pixel (image, dice.getCentreX(), dice.getCentreY()),
                                        juce::Colour (0xffff6e81), 40));
            // Looks at the free pixel row between the top row and the middle band, which is y 123
            // at the default height. The background is flat there, so a tolerance of 2 is enough,
            // against 40 for the dice.
            EXPECT_TRUE (kittest::near (kittest::pixel (image, W / 2, panel->getMiddleBandTop() - 1),
                                        juce::Colour (0xff252533), 2));
            // The lit mode's button shows its plate, the others not.
            auto plate = [&] (juce::Button& b) {
                // Counts the pixels close to the plate colour inside the button. The checks
                // compare the count with 0, so they don't depend on the plate's size or on its
                // lettering.
                return kittest::countColour (image, juce::Colour (0xff474963), b.getBounds(), 3);
            };
            EXPECT_EQ (plate (*panel->remixButton) > 0, mode == BWDiceMode_Remix);
            EXPECT_EQ (plate (*panel->randomButton) > 0, mode == BWDiceMode_Random);
            EXPECT_EQ (plate (*panel->smartButton) > 0, mode == BWDiceMode_Smart);
            // Indexed by the value of the mode, so the order must be that of BWDiceMode: random,
            // remix, smart. The width in the name keeps the pictures of the two sizes apart.
            const char* names[] = { "random", "remix", "smart" };
            writeGalleryImage ("control_bar_" + juce::String (names[(int) mode]) + "_" + juce::String (W), image);
        }
    }
}

// SMART with no preset marked Smart changes nothing when the dice is pressed: it
// looks disabled until a preset is marked, and still switches the mode.
TEST_F (ControlPanel, SmartLooksDisabledWhileNoPresetIsMarkedSmart)
{
    writePresets (3);
    flushMessages();
    auto& smart = *panel->smartButton;
    EXPECT_LT (smart.getAlpha(), 0.5f);
    EXPECT_TRUE (smart.getTooltip().contains ("marked as SMART"));
    // The button is dimmed but must still take clicks. Making it a disabled component would give
    // the look and stop the mode from switching.
    click (smart);
    EXPECT_EQ (manager().getDiceMode(), BWDiceMode_Smart);

    presets().setSmart ("Upreset1", true);
    flushMessages();
    EXPECT_FLOAT_EQ (smart.getAlpha(), 1.0f);
    // Taking the mark off the only Smart preset must dim the button again, not just light it when
    // the first one is marked.
    presets().setSmart ("Upreset1", false);
    flushMessages();
    EXPECT_LT (smart.getAlpha(), 0.5f);
    // A panel built while presets are marked starts lit.
    presets().setSmart ("Upreset2", true);
    build (defaultArea);
    EXPECT_FLOAT_EQ (panel->smartButton->getAlpha(), 1.0f);
}

// The dice says which tracks it will change: all, or the selected one only.
TEST_F (ControlPanel, TheDiceNamesTheTrackItWillChange)
{
    // Only the first entry spells out its type, from which the element type of the list is
    // deduced. The last one goes back to 0 to show that the track number leaves the tooltip again.
    for (auto [selected, tip] : { std::pair<uint8_t, const char*> { 0, "Randomize all steps" },
                                  { 3, "Randomize all steps of track 3" },
                                  { 8, "Randomize all steps of track 8" },
                                  { 0, "Randomize all steps" } })
    {
        manager().setSelectedTrack (selected);
        flushMessages();
        EXPECT_EQ (panel->globalDiceButton->getTooltip(), tip) << (int) selected;
    }
    manager().setSelectedTrack (5);
    build (defaultArea);
    EXPECT_EQ (panel->globalDiceButton->getTooltip(), "Randomize all steps of track 5");
}

namespace
{
// Glyphs of a one-line text in an area, counted as runs of ink columns, and how
// many of them are nearly as tall as the tallest ("RST." has three, "R..." one).
int tallGlyphs (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ink, juce::Colour background)
{
    // Sum of the differences in red, green and blue, from 0 for equal colours to 765 for black
    // against white.
    auto distance = [] (juce::Colour a, juce::Colour b) {
        return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
            + std::abs ((int) a.getBlue() - (int) b.getBlue());
    };
    // Keeps the pixel reads inside the image when the area reaches beyond it.
    area = area.getIntersection (image.getBounds());
    std::vector<int> heights;
    // Start values for an empty run: any real row is smaller than this top and larger than this
    // bottom, so the first ink column replaces both.
    int top = 1 << 20, bottom = -1;
    bool inRun = false;
    // Goes one column past the area on purpose. That column is never read and counts as blank,
    // which closes a run that touches the right edge; otherwise its glyph would be lost.
    for (int x = area.getX(); x <= area.getRight(); ++x)
    {
        int colTop = 1 << 20, colBottom = -1;
        if (x < area.getRight())
            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                const auto p = image.getPixelAt (x, y);
                // A pixel is ink when it is nearer to the ink colour than to the background, so
                // that the blended edges of letters fall on one side or the other. A tie counts as
                // background.
                if (distance (p, ink) < distance (p, background))
                {
                    colTop = std::min (colTop, y);
                    colBottom = std::max (colBottom, y);
                }
            }
        if (colBottom >= 0)
        {
            top = std::min (top, colTop);
            bottom = std::max (bottom, colBottom);
            inRun = true;
        }
        else if (inRun)
        {
            // The first blank column after ink ends the glyph. Its height spans all of its
            // columns: ink from row 10 to row 17 gives 8. Letters that touch have no blank column
            // between them and count as one glyph.
            heights.push_back (bottom - top + 1);
            top = 1 << 20;
            bottom = -1;
            inRun = false;
        }
    }
    const int tallest = heights.empty() ? 0 : *std::max_element (heights.begin(), heights.end());
    // At least 60 percent of the tallest, in whole numbers: with a tallest of 10, a height of 6
    // counts and 5 does not. This leaves out the full stops. Without ink the result is 0.
    return (int) std::count_if (heights.begin(), heights.end(), [tallest] (int h) { return h * 10 >= tallest * 6; });
}
} // namespace

// At every font size the settings offer, "RST." is read whole (never "R..."); pictures
// of the bar at each size.
TEST_F (ControlPanel, TheBarsWordsStayWholeAtEveryFontSize)
{
    for (int extra : { 0, 10, 20 })
    {
        // Must come before build, so that the panel is both laid out and drawn at this font size.
        // It ends with the loop body, before the next size is set.
        const kittest::ScopedExtraFontHeight size (extra);
        build (defaultArea);
        const auto image = kittest::render (*panel);
        writeGalleryImage ("control_bar_font_" + juce::String (extra), image);
        auto& rst = *panel->resetLocksButton;
        const auto area = rst.getBounds();
        // The background is sampled one pixel in from the button's corner, clear of the text.
        // Three tall glyphs are R, S and T; a shortened "R..." would give one.
        EXPECT_EQ (tallGlyphs (image, area, rst.textColour, kittest::pixel (image, area.getX() + 1, area.getY() + 1)), 3)
            << extra;
    }
}
