/*
 * Puts a track's effects strip on top of a real instrument and checks that the widgets, the effect
 * chain behind them and the undo history stay in agreement. Input enters through combo boxes,
 * button clicks, drops or hand-made mouse events, reaches the chain, and comes back to the widgets
 * through the message queue. Tests therefore call flushMessages after a posted click or a change
 * made outside the strip, and before they read the result. Step counts come from taking head()
 * just before an action and stepsSince() after it, so any setup that records steps has to be done
 * before head() is read.
 */
#include "FxTestSupport.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"
#include "ui/fx/BWEffectStrips.h"
#include "ui/kit/BWColours.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
struct Strips : Fixture
{
    // Holds one strip at a time: a further openStrip destroys the previous one, and references
    // taken from it dangle. As a member of the derived fixture it is destroyed before the
    // instrument in the base, whose manager it was built with.
    std::unique_ptr<BWLayerEffectsComponent> strip;

    BWLayerEffectsComponent& openStrip (uint8_t t)
    {
        strip = std::make_unique<BWLayerEffectsComponent> (manager(), t);
        strip->setBounds (0, 0, 160, 560);
        return *strip;
    }
    BWEffectSelector& selector (BWEffectsStrip& s, int slot) { return *s.slotStack->selectors[slot]; }
    void chooseType (BWEffectsStrip& s, int slot, BWEffectType type)
    {
        // Item ids are the effect type plus one, because a juce::ComboBox uses id 0 for "nothing
        // selected". The synchronous notification runs the listeners before this returns, so
        // callers can check the chain without flushing messages.
        selector (s, slot).typeComboBox->setSelectedId (type + 1, juce::sendNotificationSync);
    }
    juce::Colour comboText (BWEffectsStrip& s, int slot)
    {
        return selector (s, slot).typeComboBox->findColour (juce::ComboBox::textColourId);
    }
};

// Text colours of a slot's combo box: bright for the selected slot, dim for the other one.
const juce::Colour bright (0xffebebeb), dim (0xff858aab);

TEST_F (Strips, ChoosingATypeSelectsTheSlotAndEmptyingItMovesThePageToTheOther)
{
    auto& s = openStrip (0);
    EXPECT_FALSE (s.parameterPage->isVisible());
    const int before = head();
    // Setting the type also selects slot 1 and opens the page, yet the whole change must count as
    // one undo step.
    chooseType (s, 1, BWEffectCompressor);
    EXPECT_EQ (stepsSince (before), 1);
    EXPECT_EQ (chain (0).getSlotType (1), BWEffectCompressor);
    EXPECT_EQ (chain (0).getSelectedSlot(), 1);
    EXPECT_TRUE (s.parameterPage->isVisible());
    EXPECT_EQ (s.parameterPage->currentType, BWEffectCompressor);
    EXPECT_EQ (comboText (s, 1), bright);

    chooseType (s, 0, BWEffectReverb);
    EXPECT_EQ (chain (0).getSelectedSlot(), 0);
    EXPECT_EQ (s.parameterPage->currentType, BWEffectReverb);
    EXPECT_EQ (comboText (s, 0), bright);
    EXPECT_EQ (comboText (s, 1), dim);

    // Slot 0 is the selected one here. Emptying it has to hand the selection to slot 1, which
    // still holds the compressor, instead of leaving the page on an empty slot.
    chooseType (s, 0, BWEffectEmpty);
    EXPECT_EQ (chain (0).getSelectedSlot(), 1);
    EXPECT_EQ (s.parameterPage->currentType, BWEffectCompressor);
    EXPECT_EQ (comboText (s, 1), bright);
    chooseType (s, 1, BWEffectEmpty);
    EXPECT_FALSE (s.parameterPage->isVisible());
}

TEST_F (Strips, SlotClicksSwapAndToggleAreSingleStepsAndSwapNeedsTwoEffects)
{
    auto& s = openStrip (1);
    chooseType (s, 0, BWEffectDelay);
    int before = head();
    // triggerClick only posts the click, so nothing has happened until the messages are flushed.
    // With slot 1 still empty, the swap must leave the chain and the history alone.
    s.swapButton->triggerClick();
    tamborix::test::flushMessages();
    EXPECT_EQ (stepsSince (before), 0);
    EXPECT_EQ (chain (1).getSlotType (0), BWEffectDelay);

    chooseType (s, 1, BWEffectEQ);
    selector (s, 0).activeToggle->triggerClick();
    tamborix::test::flushMessages();
    EXPECT_TRUE (chain (1).isSlotBypassed (0));
    // Choosing the EQ selected slot 1. Going back to slot 0 makes the swap prove that the
    // selection travels with the delay, from slot 0 to slot 1. The head is read after this call so
    // that the count covers the swap alone.
    chain (1).setSelectedSlot (0);
    before = head();
    s.swapButton->triggerClick();
    tamborix::test::flushMessages();
    EXPECT_EQ (stepsSince (before), 1);
    EXPECT_EQ (chain (1).getSlotType (0), BWEffectEQ);
    EXPECT_EQ (chain (1).getSlotType (1), BWEffectDelay);
    EXPECT_TRUE (chain (1).isSlotBypassed (1));
    EXPECT_EQ (chain (1).getSelectedSlot(), 1);
    EXPECT_EQ (selector (s, 1).typeComboBox->getSelectedId(), BWEffectDelay + 1);
    // The toggle shows "active", the inverse of the chain's bypass flag, so the bypassed delay
    // arrives in slot 1 with its toggle off.
    EXPECT_FALSE (selector (s, 1).activeToggle->getToggleState());

    // A click on the slot already selected still records a step.
    before = head();
    kittest::pressAndRelease (*selector (s, 1).slotButton, kittest::mouseAtCentre (*selector (s, 1).slotButton));
    EXPECT_EQ (stepsSince (before), 1);
    kittest::pressAndRelease (*selector (s, 0).slotButton, kittest::mouseAtCentre (*selector (s, 0).slotButton));
    EXPECT_EQ (chain (1).getSelectedSlot(), 0);
}

TEST_F (Strips, FxOffDisablesTheSlotsHidesThePageAndTheIconSwitchesLikeTheSwitch)
{
    auto& s = openStrip (2);
    chooseType (s, 0, BWEffectChorus);
    const int before = head();
    s.fxSwitch->triggerClick();
    tamborix::test::flushMessages();
    EXPECT_FALSE (chain (2).isStackEffectActive());
    EXPECT_FALSE (s.parameterPage->isVisible());
    EXPECT_FALSE (selector (s, 0).activeToggle->isEnabled());
    // Switching the whole stack off greys the slot's toggle but keeps its state, since the slot
    // itself was not bypassed. That is what lets the slot come back as it was.
    EXPECT_TRUE (selector (s, 0).activeToggle->getToggleState());
    EXPECT_EQ (stepsSince (before), 1);
    s.iconButton->triggerClick();
    tamborix::test::flushMessages();
    EXPECT_TRUE (chain (2).isStackEffectActive());
    EXPECT_TRUE (s.fxSwitch->getToggleState());
    EXPECT_TRUE (s.parameterPage->isVisible());
    // Still counted from before the first click: one step for the switch and one for the icon.
    EXPECT_EQ (stepsSince (before), 2);
}

TEST_F (Strips, SwitchAndSoloFollowUndoAndTheNextClickActsOnTheCurrentValue)
{
    auto& s = openStrip (3);
    s.fxSwitch->triggerClick();
    // Both clicks are queued and handled by the single flush below, giving two steps that the two
    // undo calls take back.
    s.soloButton->triggerClick();
    tamborix::test::flushMessages();
    EXPECT_FALSE (chain (3).isStackEffectActive());
    EXPECT_TRUE (track (3).isSoloed());

    undo().undo();
    undo().undo();
    tamborix::test::flushMessages();
    EXPECT_TRUE (chain (3).isStackEffectActive());
    EXPECT_FALSE (track (3).isSoloed());
    EXPECT_TRUE (s.fxSwitch->getToggleState());
    EXPECT_FALSE (s.soloButton->getToggleState());

    // From elsewhere (host automation, MIDI learn): shown at once.
    track (3).setSolo (true);
    tamborix::test::flushMessages();
    EXPECT_TRUE (s.soloButton->getToggleState());
    // Solo was set on the track, not by the button. A button working from its own stale "off"
    // would solo the track again here; the expected result needs it to start from the track's
    // current value.
    s.soloButton->triggerClick();
    tamborix::test::flushMessages();
    EXPECT_FALSE (track (3).isSoloed());
}

TEST_F (Strips, ColourChangesRecolourOnlyTheIconAndOddIndexesAndIconNamesAreSafe)
{
    auto& s = openStrip (4);
    // Kept from before the colour change, to show that the switch does not take on the track's
    // colour.
    const auto switchColour = s.fxSwitch->ledOnColour;
    track (4).setColourIndex (9);
    tamborix::test::flushMessages();
    EXPECT_EQ (s.fxSwitch->ledOnColour, switchColour);
    auto image = kittest::render (*s.iconButton);
    EXPECT_GT (kittest::countColour (image, trackColours[9], {}, 4), 10);

    // Neither the out-of-range index nor the unknown name may cost the icon its picture: it must
    // still be drawn in trackColours[9].
    track (4).setColourIndex (200);
    track (4).setIconName ("no such icon");
    tamborix::test::flushMessages();
    image = kittest::render (*s.iconButton);
    EXPECT_GT (kittest::countColour (image, trackColours[9], {}, 4), 10);

    // A strip for a colour index out of the tables draws from the clamped one.
    openStrip (5);
    EXPECT_NO_THROW (kittest::render (*strip));
}

TEST_F (Strips, OnlyTheLastTrackStripHasNoSeparator)
{
    const juce::Colour separator (0xff272837);
    auto& s = openStrip (0);
    // The separator is looked for in the last column of the 160 pixel wide strip (x = 159), two
    // pixels below the top. This check has to come before the next openStrip, which destroys the
    // strip s refers to.
    EXPECT_TRUE (kittest::near (kittest::pixel (kittest::render (s), 159, 2), separator));
    auto& last = openStrip (7);
    EXPECT_FALSE (kittest::near (kittest::pixel (kittest::render (last), 159, 2), separator));
}

//==============================================================================
TEST_F (Strips, DroppingASlotCopiesItOntoTheTargetInOneStepAndUndoRestoresIt)
{
    auto& source = openStrip (0);
    chooseType (source, 0, BWEffectReverb);
    chain (0).setEffectParameter (0, ids::dryWet, 0.77f);
    chain (0).setSlotBypassed (0, true);
    // A local strip, because a second openStrip would destroy the source whose button the drag
    // still refers to.
    BWLayerEffectsComponent target (manager(), 4);
    target.setBounds (0, 0, 160, 560);
    // The chain's effects as text, so that the comparison after the undo covers the stored
    // attributes too and not just the slot types.
    const auto before = text (chain (4));
    const int steps = head();

    auto& button = *selector (source, 0).slotButton;
    const auto description = selector (source, 0).dragDescription();
    // The description carries the owner's index and the slot's index, here 0 and 0, and more text
    // after the bar.
    EXPECT_TRUE (description.startsWith ("Effect 0,0|"));
    juce::DragAndDropTarget::SourceDetails details (description, &button, {});
    auto& drop = *selector (target, 1).slotButton;
    // The drop target is called directly, without a real drag session. The assertion stops the
    // test if the button would not have accepted the source in the first place.
    ASSERT_TRUE (drop.isInterestedInDragSource (details));
    drop.itemDropped (details);
    tamborix::test::flushMessages();

    EXPECT_EQ (stepsSince (steps), 1);
    EXPECT_EQ (chain (4).getSlotType (1), BWEffectReverb);
    EXPECT_TRUE (chain (4).isSlotBypassed (1));
    EXPECT_FLOAT_EQ ((float) chain (4).getSlotElement (1)->getDoubleAttribute (ids::dryWet), 0.77f);
    EXPECT_EQ (chain (4).getSelectedSlot(), 1);
    EXPECT_EQ (selector (target, 1).typeComboBox->getSelectedId(), BWEffectReverb + 1);
    EXPECT_EQ (target.parameterPage->currentType, BWEffectReverb);
    EXPECT_FLOAT_EQ ((float) target.parameterPage->reverbWet->getValue(), 0.77f);

    undo().undo();
    tamborix::test::flushMessages();
    EXPECT_EQ (text (chain (4)), before);
    // Id 1 is the empty type, by the "type plus one" rule of the combo box.
    EXPECT_EQ (selector (target, 1).typeComboBox->getSelectedId(), 1);

    // Onto itself: nothing, no step.
    const int again = head();
    // The details still name chain 0, slot 0, which is this very button's slot.
    selector (source, 0).slotButton->itemDropped (details);
    EXPECT_EQ (stepsSince (again), 0);
}

TEST_F (Strips, ASlotFromAnotherInstanceIsRefused)
{
    Instrument other;
    BWLayerEffectsComponent foreign (other.manager(), 0);
    // Fills the foreign slot, so that a refusal cannot be put down to an empty source.
    other.manager().getControlsManager().getEffectChain (0)->setSlotEffectType (0, BWEffectLoFi, true);
    auto& s = openStrip (0);
    // The foreign description also names owner 0, slot 0. With an EQ in that place of this
    // instrument, a target that looked at the indexes alone would copy the EQ into chain 2 and
    // fail the comparison below.
    chooseType (s, 0, BWEffectEQ);
    const auto before = text (chain (2));
    const int steps = head();
    BWLayerEffectsComponent target (manager(), 2);
    const juce::String description = foreign.slotStack->selectors[0]->dragDescription();
    juce::DragAndDropTarget::SourceDetails details (description, foreign.slotStack->selectors[0]->slotButton.get(), {});
    target.slotStack->selectors[0]->slotButton->itemDropped (details);
    // A description without the instance is refused as well.
    target.slotStack->selectors[0]->slotButton->itemDropped ({ juce::String ("Effect 0,0"), nullptr, {} });
    EXPECT_EQ (text (chain (2)), before);
    EXPECT_EQ (stepsSince (steps), 0);
}

TEST_F (Strips, EmptySlotsAndShortMovesStartNoDragAndTheImageShowsTheEffect)
{
    auto& s = openStrip (0);
    ShownOnDesktop shown (s, 200, 600);
    auto& button = *selector (s, 0).slotButton;
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    // A 40 pixel move, so it is the empty slot and not a short distance that has to prevent the
    // drag.
    seqtest::gesture (button, { centre, centre + juce::Point<float> (0.0f, 40.0f) });
    EXPECT_FALSE (button.isDragAndDropActive());

    chooseType (s, 0, BWEffectPhaser);
    button.mouseDown (seqtest::mouse (button, centre, centre));
    // The opposite case: the slot is filled, but the mouse moves by one pixel only.
    button.mouseDrag (seqtest::mouse (button, centre + juce::Point<float> (1.0f, 0.0f), centre));
    EXPECT_FALSE (button.isDragAndDropActive());
    button.mouseUp (seqtest::mouse (button, centre, centre));

    const auto image = button.createDragImage();
    EXPECT_EQ (image.getBounds(), button.getLocalBounds());
    EXPECT_TRUE (kittest::near (image.getPixelAt (image.getWidth() / 2, 2), juce::Colour (0xff3b3c53)));
    // The plate alone would pass the pixel check above; some bright pixels are needed to show that
    // the effect is drawn on it.
    EXPECT_GT (kittest::countColour (image, juce::Colour (0xffebebeb), {}, 30), 5);
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("fx-drag-image", image));
}

TEST_F (Strips, AMarginDragPastThreeQuartersExchangesTheSlotsInOneStep)
{
    auto& s = openStrip (6);
    chooseType (s, 0, BWEffectLimiter);
    chooseType (s, 1, BWEffectNoise);
    chain (6).setSlotBypassed (1, true);
    chain (6).setEffectParameter (1, ids::noise::volume, 0.9f);
    ShownOnDesktop shown (s, 200, 600);
    auto& stack = *s.slotStack;
    // A fixed height of 100 gives two selectors of 50 each, which the positions used below rely
    // on.
    stack.setBounds (0, 0, 160, 100);
    auto& lower = selector (s, 1);
    auto& upper = selector (s, 0);
    ASSERT_EQ (lower.getY(), 50);

    const auto now = juce::Time::getCurrentTime();
    // Builds a left-button event from positions in the stack. Mouse events are relative to their
    // component, so the current point is taken from where the lower selector is now, while the
    // press is taken from its resting place at y = 50. Before anything has moved, stack point (2,
    // 60) with a press at (2, 75) becomes (2, 10) with a press at (2, 25).
    const auto onSelector = [&] (juce::Point<float> stackPos, juce::Point<float> downStackPos) {
        const auto pos = stackPos - lower.getPosition().toFloat();
        const auto down = downStackPos - juce::Point<float> (0.0f, 50.0f);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &lower, &lower, now, down, now, 1, true);
    };
    const juce::Point<float> press (2.0f, 75.0f);
    stack.mouseDown (onSelector (press, press));
    ASSERT_EQ (stack.draggedSelector, &lower);
    // Moving up by 15, from 75 to 60, is enough to exchange the stack positions, though the button
    // is still held.
    stack.mouseDrag (onSelector ({ 2.0f, 60.0f }, press));
    EXPECT_EQ (lower.stackPosition, 0);
    EXPECT_EQ (upper.stackPosition, 1);
    // Runs the sliding animation by hand instead of waiting for it. Ten ticks must bring the upper
    // selector to y = 50, after which the timer has to stop itself.
    for (int i = 0; i < 10; ++i)
        stack.timerCallback();
    EXPECT_EQ (upper.getY(), 50);
    EXPECT_FALSE (stack.isTimerRunning());

    // Read after the drag, so the single step counted is the one recorded on release.
    const int before = head();
    stack.mouseUp (onSelector ({ 2.0f, 60.0f }, press));
    tamborix::test::flushMessages();
    EXPECT_EQ (stepsSince (before), 1);
    EXPECT_EQ (chain (6).getSlotType (0), BWEffectNoise);
    EXPECT_TRUE (chain (6).isSlotBypassed (0));
    EXPECT_FLOAT_EQ ((float) chain (6).getSlotElement (0)->getDoubleAttribute (ids::noise::volume), 0.9f);
    EXPECT_EQ (chain (6).getSlotType (1), BWEffectLimiter);
    EXPECT_EQ (chain (6).getSelectedSlot(), 0);
    // After the release the selectors are back in their own places and show the exchanged
    // contents; the components themselves do not stay swapped.
    EXPECT_EQ (upper.getY(), 0);
    EXPECT_EQ (lower.getY(), 50);

    // A drag that does not cross the line changes nothing.
    const int again = head();
    stack.mouseDown (onSelector (press, press));
    stack.mouseDrag (onSelector ({ 2.0f, 80.0f }, press));
    stack.mouseUp (onSelector ({ 2.0f, 80.0f }, press));
    EXPECT_EQ (stepsSince (again), 0);
    EXPECT_EQ (lower.getY(), 50);
}

TEST_F (Strips, APresetWithAnUnknownIconOpensTheStripWithTheDefaultIcon)
{
    track (1).setIconName ("an icon nobody drew");
    juce::MemoryBlock block;
    {
        // The inner scope matters: a MemoryOutputStream trims the block to the written size when
        // it is destroyed, so the block must not be read before that.
        juce::MemoryOutputStream out (block, false);
        auto root = zib::Writer::startStream (out);
        manager().saveState (root, true);
        root.endElement();
    }
    // Puts a known icon back, so that the unknown name found after loading can only have come from
    // the saved state.
    track (1).setIconName (defaultTrackIcons[0]);
    {
        juce::MemoryInputStream in (block, false);
        zib::Reader reader (in);
        manager().loadState (reader, true, LoadingMode (0));
    }
    tamborix::test::flushMessages();
    ASSERT_EQ (track (1).getIconName(), "an icon nobody drew");
    std::unique_ptr<BWLayerEffectsComponent> s;
    EXPECT_NO_THROW (s = std::make_unique<BWLayerEffectsComponent> (manager(), 1));
    s->setBounds (0, 0, 160, 560);
    EXPECT_GT (kittest::countColour (kittest::render (*s->iconButton),
                                     trackColourAt (trackColours, track (1).getColourIndex()), {}, 4),
               10);
}
} // namespace
