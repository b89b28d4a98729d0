// The lane tabs, the infinity control and the complexity slider on a real
// instrument: tab clicks, the fade, lane dice, reset and locks; infinity's arrows,
// targets and pass counter; complexity's label, ends and host parameter.

#include "ControlTestSupport.h"
#include "support/TrackScenes.h"

#include "ui/kit/zib_Animator.h"
#include "ui/sequencer/BWComplexitySlider.h"
#include "ui/sequencer/BWInfinityComponent.h"
#include "ui/sequencer/BWModeSwitch.h"

using ctltest::ManagerCounter;
using tamborix::test::flushMessages;
using tamborix::test::pumpFor;
using tamborix::test::pumpUntil;

namespace
{
// Drives the tab bar alone, without an editor. Unless a test puts it in a window it is not on
// screen, which decides whether lane changes fade.
struct LaneTabs : seqtest::Fixture
{
    LaneTabs()
    {
        tabs = std::make_unique<BWModeSwitch> (manager(), animator);
        // 994 / 5 gives tabs of 198 px: the second starts at 198, the last at 792, and 4 px remain
        // at the right.
        tabs->setBounds (0, 0, 994, 38);
    }
    void clickTab (float x) { seqtest::click (*tabs, { x, 19.0f }); }
    void click (juce::Button& b) { seqtest::click (b, b.getLocalBounds().getCentre().toFloat()); }

    // Declared before the tabs, which are constructed with it. Members are destroyed in reverse
    // order, so the tabs go first.
    zib::Animator animator;
    std::unique_ptr<BWModeSwitch> tabs;
};
} // namespace

TEST_F (LaneTabs, LaysOutFiveTabsWithTheirButtonsAtTheRight)
{
    // Two widths, because each size is cut to whole pixels and a formula that is slightly off
    // could still match at one of them.
    for (int width : { 994, 1493 })
    {
        tabs->setBounds (0, 0, width, 38);
        const int tab = width / 5;
        for (int k = 0; k < 5; ++k)
        {
            // At width 994: tab 198, d 197, e 37 and f 160, which give buttons of s = 14 and gaps
            // of h = 9. For the first tab the active button is at x 197 - 9 - 14 = 174 and y 12,
            // the reset button ends at 165 and the dice at 142.
            const int d = tab - 1, e = (int) ((float) d * 19.1f / 100.0f), f = d - e;
            const int s = (int) ((float) f * 9.31f / 100.0f), h = (int) ((float) f * 5.67f / 100.0f);
            const int right = k * tab + d;
            EXPECT_EQ (tabs->laneActiveButtons[(size_t) k]->getBounds(),
                       juce::Rectangle<int> (right - h - s, (38 - s) / 2, s, s));
            EXPECT_EQ (tabs->laneResetButtons[(size_t) k]->getRight(), right - 2 * h - s);
            EXPECT_EQ (tabs->laneDiceButtons[(size_t) k]->getRight(), right - 3 * h - 2 * s);
            // The editor areas start hidden and must end within the first e pixels of their tab,
            // clear of the buttons.
            EXPECT_FALSE (tabs->laneEditorAreas[(size_t) k].isVisible());
            EXPECT_LE (tabs->laneEditorAreas[(size_t) k].getRight(), k * tab + e);
        }
    }
    // The index is the lane: 0 Steps, 1 Density, 2 Pitch, 3 Volume, 4 Pan. The id is the lane's
    // name followed by the button's role.
    EXPECT_EQ (tabs->laneDiceButtons[2]->getComponentID(), "Pitch Dice");
    EXPECT_EQ (tabs->laneResetButtons[4]->getComponentID(), "Pan Reset");
    EXPECT_EQ (tabs->laneActiveButtons[0]->getComponentID(), "Steps Active");
    EXPECT_EQ (tabs->laneEditorAreas[1].getComponentID(), "Density Editor");
}

TEST_F (LaneTabs, ATabClickChoosesItsLaneAndClosesTheEditorPanels)
{
    int runs = 0;
    tabs->onModeChange = [&runs] (const juce::MouseEvent&) { ++runs; };
    // Both views are opened first, so that the checks can see the click close them.
    manager().setFlamViewActive (true);
    manager().setCurrentEditorPanel (BWEditorPanel_Mixer);

    // Created after the set-up calls, so it counts only what the clicks cause.
    ManagerCounter count (manager());
    // The five tabs end at 990, so 993 lies in the spare pixels. 993 / 198 would give index 5; the
    // click must still choose the last lane, 4.
    clickTab (993.0f); // the right end of the last tab
    EXPECT_EQ (manager().getSequencerMode(), BWSequencerMode_Pan);
    EXPECT_FALSE (manager().isFlamViewActive());
    EXPECT_EQ (manager().getCurrentEditorPanel(), BWEditorPanel_None);
    EXPECT_EQ (runs, 1);
    EXPECT_EQ (count.lane, 1);

    // The same tab again still tells the listeners; hidden, there is no fade.
    EXPECT_FLOAT_EQ (tabs->highlightProgress, 1.0f);
    clickTab (900.0f);
    EXPECT_EQ (count.lane, 2);
    EXPECT_EQ (runs, 2);
    // A bar that is not on screen goes straight to the end state: full highlight, both lane fields
    // equal and nothing left in the animator.
    EXPECT_FLOAT_EQ (tabs->highlightProgress, 1.0f);
    EXPECT_EQ (tabs->previousLane, tabs->currentLane);
    EXPECT_FALSE (animator.isAnimating (tabs.get()));
}

TEST_F (LaneTabs, ALaneChangeFadesWhileShown)
{
    // Showing the bar in a window is what makes the lane change fade.
    seqtest::ShownOnDesktop window (*tabs, 1000, 60);
    // 250 / 198 gives tab 1, the density lane.
    clickTab (250.0f);
    EXPECT_EQ (tabs->currentLane, 1);
    EXPECT_EQ (tabs->previousLane, 0);
    // Before any message is pumped the fade stands at its start, and previousLane still names the
    // tab that is fading out.
    EXPECT_FLOAT_EQ (tabs->highlightProgress, 0.0f);
    ASSERT_TRUE (animator.isAnimating (tabs.get()));

    // Taken before the fade has advanced, to compare with the settled picture below.
    const auto midway = kittest::render (*tabs);
    ASSERT_TRUE (pumpUntil ([this] { return ! animator.isAnimating (tabs.get()); }, 2000));
    EXPECT_FLOAT_EQ (tabs->highlightProgress, 1.0f);
    // Once the fade is over, previousLane has caught up with currentLane, so the next change
    // starts from the right tab.
    EXPECT_EQ (tabs->previousLane, 1);

    // Settled, the chosen tab is the dark one and the others the light plate.
    const auto image = kittest::render (*tabs);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 198 + 5, 4), juce::Colour (0xff343548), 3));
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 5, 4), juce::Colour (0xff4e506c), 3));
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 400 + 5, 4), juce::Colour (0xff4e506c), 3));
    // In the early picture the old tab must not have the light colour yet. This shows that drawing
    // follows the fade and does not jump to the result.
    EXPECT_FALSE (kittest::near (kittest::pixel (midway, 5, 4), juce::Colour (0xff4e506c), 3));
    tamborix::test::writeGalleryImage ("lane_tabs_density", image);
}

TEST_F (LaneTabs, LaneDiceRandomisesWithoutChangingTheLaneAndResetSwitchesFirst)
{
    for (int t = 0; t < 8; ++t)
        for (int s = 0; s < 32; ++s)
            editStep (track (t), s)->volume = 100;
    manager().setSequencerMode (BWSequencerMode_Steps);
    // Remembers the undo position; actionsSince() counts the actions recorded after it.
    const int head = instrument.head();
    click (*tabs->laneDiceButtons[3]);
    EXPECT_EQ (manager().getSequencerMode(), BWSequencerMode_Steps);
    // One click changes steps on many tracks but must be a single undo step.
    EXPECT_EQ (instrument.actionsSince (head), 1);
    int changed = 0;
    for (int t = 0; t < 8; ++t)
        for (int s = 0; s < 32; ++s)
            changed += track (t).getStep (s).volume != 100 ? 1 : 0;
    // A random value may happen to be 100 again, so only some change is required, not one in each
    // step.
    EXPECT_GT (changed, 0);

    // Reset of the volume lane: the lane is chosen, then put back to 100 on every track.
    click (*tabs->laneResetButtons[3]);
    EXPECT_EQ (manager().getSequencerMode(), BWSequencerMode_Volume);
    for (int t = 0; t < 8; ++t)
        for (int s = 0; s < 32; ++s)
            EXPECT_EQ (track (t).getStep (s).volume, 100) << t << " " << s;
}

TEST_F (LaneTabs, TheActiveButtonsLockLanesAndFollowTheShownTracksLocks)
{
    // No track selected: every track's lane.
    click (*tabs->laneActiveButtons[2]);
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE (track (t).dice.isLaneLocked (BWSequencerMode_Pitch)) << t;

    // One track selected: only its lane, and the buttons show its locks.
    track (4).dice.setLockUnit (BWSequencerMode_Pan, true);
    // Selection counts from 1, with 0 for none, so 5 selects track (4).
    manager().setSelectedTrack (5);
    EXPECT_TRUE (tabs->laneActiveButtons[4]->getToggleState());
    // Still locked from the first click, which reached all eight tracks.
    EXPECT_TRUE (tabs->laneActiveButtons[2]->getToggleState());
    click (*tabs->laneActiveButtons[0]);
    EXPECT_TRUE (track (4).dice.isLaneLocked (BWSequencerMode_Steps));
    EXPECT_FALSE (track (3).dice.isLaneLocked (BWSequencerMode_Steps));

    // A lock from elsewhere (undo, MIDI learn) of the shown track shows; another track's not.
    track (4).dice.setLockUnit (BWSequencerMode_Density, true);
    // No messages are flushed before this check, so the button must follow the lock within the
    // call.
    EXPECT_TRUE (tabs->laneActiveButtons[1]->getToggleState());
    track (0).dice.setLockUnit (BWSequencerMode_Volume, true);
    EXPECT_FALSE (tabs->laneActiveButtons[3]->getToggleState());
}

//==============================================================================
namespace
{
struct Infinity : seqtest::Fixture
{
    Infinity()
    {
        for (int t = 0; t < 8; ++t)
        {
            // Fixed before the view is built, so it opens on known values: infinity off and 4
            // passes.
            track (t).setInfinity (false);
            track (t).setInfinityTimes (4);
        }
        view = std::make_unique<BWInfinityComponent> (manager());
        view->setBounds (0, 0, 190, 40);
    }
    void click (juce::Button& b) { seqtest::click (b, b.getLocalBounds().getCentre().toFloat()); }
    std::unique_ptr<BWInfinityComponent> view;
};
} // namespace

TEST_F (Infinity, ArrowsStepThePassesAndStopAtTheEnds)
{
    // Track number 3 is track (2); track (1) serves as the neighbour that must keep its 4 passes.
    manager().setSelectedTrack (3);
    struct Step
    {
        int start;
        bool up;
        int expect;
    };
    // The passes run from 1 to 32. The cases cover a step in the middle, the step onto each end
    // (31 to 32, 2 to 1) and the click at each end that must do nothing.
    for (auto s : { Step { 4, true, 5 }, Step { 4, false, 3 }, Step { 32, true, 32 }, Step { 1, false, 1 },
                    Step { 31, true, 32 }, Step { 2, false, 1 } })
    {
        track (2).setInfinityTimes ((uint8_t) s.start);
        // Checks that the stepper has taken over the value set on the track, since the arrow has
        // to step from there.
        EXPECT_EQ (view->repeatStepper->getValue(), s.start);
        click (s.up ? *view->upArrow : *view->downArrow);
        EXPECT_EQ (view->repeatStepper->getValue(), s.expect);
        EXPECT_EQ (track (2).getInfinityTimes(), s.expect);
        EXPECT_EQ (track (1).getInfinityTimes(), 4);
    }
}

TEST_F (Infinity, WithNoTrackSelectedItWritesAllAndShowsTheFirst)
{
    // The first track is off with its counter at 3, the seventh is already on with its counter at
    // 2. One click then covers both cases.
    BWTrackPassCount::place (track (0), 3);
    track (6).setInfinity (true);
    BWTrackPassCount::place (track (6), 2);
    click (*view->infinityToggle);
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE (track (t).isInfinityOn()) << t;
    // The counter starts again only where infinity was switched on.
    EXPECT_EQ (track (0).getInfinityCounter(), 0);
    // This track was on already, so switching on again must not lose its place: the counter stays
    // at 2, while the first track's went from 3 to 0.
    EXPECT_EQ (track (6).getInfinityCounter(), 2);

    click (*view->upArrow);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (track (t).getInfinityTimes(), 5) << t;

    // Shown: track 1, whatever another track says.
    track (7).setInfinityTimes (20);
    EXPECT_EQ (view->repeatStepper->getValue(), 5);
    track (0).setInfinityTimes (9);
    EXPECT_EQ (view->repeatStepper->getValue(), 9);
    manager().setSelectedTrack (8);
    // Choosing a track brings up its own number, the 20 that was stored but not shown before.
    EXPECT_EQ (view->repeatStepper->getValue(), 20);
}

TEST_F (Infinity, ThePassesLeftShowOnlyWhilePlayingWithInfinityOn)
{
    track (0).setInfinityTimes (7);
    BWTrackPassCount::place (track (0), 3);
    EXPECT_EQ (view->remainingPassesText(), "");
    track (0).setInfinity (true);
    // Placed again after switching on, because switching infinity on starts the counter from 0.
    BWTrackPassCount::place (track (0), 3);
    EXPECT_EQ (view->remainingPassesText(), "");
    // Taken off host sync so that the test can start and stop the transport itself.
    manager().transport().setSyncToHost (false);
    manager().transport().startOrStopFromTop (true);
    // 7 passes less the 3 already counted leaves 4.
    EXPECT_EQ (view->remainingPassesText(), "4");

    const auto image = kittest::render (*view);
    EXPECT_GT (kittest::countColour (image, juce::Colour (0xffff6e81), { 95, 20, 40, 20 }, 40), 0);
    tamborix::test::writeGalleryImage ("infinity_playing", image);
    manager().transport().startOrStopFromTop (false);
    // The same area must hold none of that colour once stopped, which shows that the number is
    // really erased from the picture.
    EXPECT_EQ (kittest::countColour (kittest::render (*view), juce::Colour (0xffff6e81), { 95, 20, 40, 20 }, 40), 0);
}

//==============================================================================
namespace
{
// JUCE reads this type while a processor is being constructed. The destructor puts it back to
// undefined, so processors made later are not affected, even if the test leaves early.
struct ScopedWrapperType
{
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType t)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (t);
    }
    ~ScopedWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};

// Presses near the left edge at half height and drags to x, which may lie far outside the slider.
void dragSliderTo (juce::Slider& s, float x)
{
    seqtest::gesture (s, { { 2.0f, s.getHeight() * 0.5f }, { x, s.getHeight() * 0.5f } });
}
} // namespace

TEST (Complexity, DragsReachBothEndsAndTellTheHostOnlyInThePlugins)
{
    for (auto kind : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3 })
    {
        std::unique_ptr<seqtest::Instrument> inst;
        {
            // The scope ends right after construction, the only moment at which the type has to be
            // set.
            ScopedWrapperType type (kind);
            inst = std::make_unique<seqtest::Instrument>();
        }
        auto& m = inst->manager();
        BWComplexitySlider view (m);
        view.setBounds (0, 0, 300, 24);
        EXPECT_EQ (view.valueLabel->getText(), "0%");
        EXPECT_EQ (view.getComponentID(), "Complexity");
        auto& slider = *view.slider;
        ManagerCounter count (m);

        // The slider is 300 px wide, so 2000 and -2000 overshoot both ends and must stop at 100
        // and 0. At 100 the exact value is left open; label, manager and host parameter just have
        // to agree.
        for (float x : { 2000.0f, -2000.0f, 100.0f })
        {
            // Each drag starts from 50 and not from the last result. Setting it quietly keeps this
            // from counting as a user's change.
            slider.setValue (50.0, juce::dontSendNotification);
            dragSliderTo (slider, x);
            const int v = m.complexityPercentage();
            EXPECT_LE (v, 100);
            if (x > 1000.0f)
            {
                EXPECT_EQ (v, 100);
            }
            if (x < 0.0f)
            {
                EXPECT_EQ (v, 0);
            }
            EXPECT_EQ (view.valueLabel->getText(), juce::String (v) + "%");
            // The parameter is null for the undefined type, so this part is skipped there. The
            // host sees 0 to 1, so 50 % is 0.5.
            if (auto* p = m.getControlsManager().getParameter (83))
            {
                EXPECT_FLOAT_EQ (p->getHostValue(), (float) v / 100.0f);
            }
        }
        // Stored quietly: the manager's listeners hear nothing of the slider.
        EXPECT_EQ (count.complexity, 0);
        // Makes sure that the check inside the "if" really ran for VST3, and that the other type
        // has no such parameter.
        EXPECT_EQ (m.getControlsManager().getParameter (83) != nullptr, kind == juce::AudioProcessor::wrapperType_VST3);
    }
}
