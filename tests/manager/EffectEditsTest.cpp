/*
 * Edits the two-slot effect chains of tracks and master through the controls manager and checks
 * both the result and its cost in undo history. A test first fills a chain directly, then makes
 * its edits through the controls and reads back slot types, bypass states, selection and stored
 * attributes. Where steps are counted, the history head is noted after the setup and compared
 * afterwards. Owners 0 to 7 name track chains and 255 the master chain. After an undo the messages
 * are flushed before the chain is read again.
 */
#include "ManagerTestSupport.h"

#include "foundation/BWEffectIds.h"

#include <gtest/gtest.h>

using namespace tamborix::test;

namespace
{
namespace ids = effectParameterIds;

// The references are initialised from processor and then from m, so the declaration order has to
// stay as it is.
struct EffectEdits : ::testing::Test
{
    std::unique_ptr<BWProcessor> processor = std::make_unique<BWProcessor>();
    BWManager& m = processor->manager;
    BWControlsManager& controls = m.getControlsManager();
    BWActionManager& am = m.getActionManager();

    EffectEdits() { processor->prepareToPlay (44100.0, 256); }
    ~EffectEdits() override
    {
        // The members are destroyed only after this body, so pending messages are handled while
        // the processor still exists.
        flushMessages();
        processor->releaseResources();
    }

    BWAudioProcessorGraph& chain (uint8_t owner) { return *controls.getEffectChain (owner); }
    int steps (int before) const
    {
        // The head is an index into a ring of historySize entries; adding historySize keeps the
        // difference from going negative after a wrap. With before at historySize - 1 and the head
        // now at 1 the result is 2. A full turn of historySize steps would read as 0.
        return (am.getHead() - before + BWActionManager::historySize) % BWActionManager::historySize;
    }
    static juce::String text (const BWAudioProcessorGraph& c) { return c.getEffectsElement().toString(); }

    // A reverb with values of its own in a slot, switched off.
    void reverbWithValues (uint8_t owner, uint8_t slot)
    {
        auto& c = chain (owner);
        c.setSlotEffectType (slot, BWEffectReverb, true);
        c.setEffectParameter (slot, ids::dryWet, 0.42f);
        c.setEffectParameter (slot, ids::reverb::presetSelected, 2.0f);
        c.setSlotBypassed (slot, true);
    }
};

TEST_F (EffectEdits, CopyingASlotCarriesValuesAndStateSelectsItAndUndoesInOneStep)
{
    reverbWithValues (0, 0);
    // The target slot begins with another effect and a value of its own, so the undo below has
    // real contents to bring back.
    chain (4).setSlotEffectType (1, BWEffectDelay, false);
    chain (4).setEffectParameter (1, ids::delay::feedback, 0.2f);
    const auto sourceBefore = text (chain (0));
    const auto targetBefore = text (chain (4));
    const int head = am.getHead();

    ASSERT_TRUE (controls.copySlot (0, 0, 4, 1));

    EXPECT_EQ (steps (head), 1);
    auto& target = chain (4);
    EXPECT_EQ (target.getSlotType (1), BWEffectReverb);
    EXPECT_TRUE (target.isSlotBypassed (1));
    EXPECT_EQ (target.getSelectedSlot(), 1);
    const auto* e = target.getSlotElement (1);
    ASSERT_NE (e, nullptr);
    EXPECT_FLOAT_EQ ((float) e->getDoubleAttribute (ids::dryWet), 0.42f);
    EXPECT_EQ (e->getIntAttribute (ids::reverb::presetSelected), 2);
    EXPECT_EQ (text (chain (0)), sourceBefore);

    am.undo();
    flushMessages();
    EXPECT_EQ (text (chain (4)), targetBefore);
    EXPECT_EQ (chain (4).getSlotType (1), BWEffectDelay);
    EXPECT_FALSE (chain (4).isSlotBypassed (1));
}

TEST_F (EffectEdits, CopiesBetweenMasterAndTracksAndOntoTheOtherSlotOfTheSameChain)
{
    reverbWithValues (255, 0);
    ASSERT_TRUE (controls.copySlot (255, 0, 2, 0));
    EXPECT_EQ (chain (2).getSlotType (0), BWEffectReverb);
    EXPECT_FLOAT_EQ ((float) chain (2).getSlotElement (0)->getDoubleAttribute (ids::dryWet), 0.42f);

    // The source is now the copy made above, so a value lost in one copy would also be missing
    // from the next.
    ASSERT_TRUE (controls.copySlot (2, 0, 2, 1));
    EXPECT_EQ (chain (2).getSlotType (1), BWEffectReverb);
    EXPECT_EQ (chain (2).getSlotElement (1)->getIntAttribute (ids::reverb::presetSelected), 2);
    // The slot number belongs to the position and not to the contents: copying slot 0 onto slot 1
    // must leave the source numbered 0.
    EXPECT_EQ (chain (2).getSlotElement (0)->getIntAttribute ("SlotNum"), 0);

    ASSERT_TRUE (controls.copySlot (2, 1, 255, 1));
    EXPECT_EQ (chain (255).getSlotType (1), BWEffectReverb);
}

TEST_F (EffectEdits, CopiesThatNameNothingRecordNoStep)
{
    reverbWithValues (3, 0);
    const int head = am.getHead();
    struct Case
    {
        uint8_t sourceOwner, sourceSlot, targetOwner, targetSlot;
    };
    for (const auto& c : { Case { 3, 0, 3, 0 }, // the slot itself
                           Case { 3, 1, 5, 0 }, // an empty source
                           Case { 255, 0, 255, 0 }, // the master onto itself
                           Case { 3, 0, 9, 0 }, // no such chain
                           Case { 3, 2, 5, 0 } }) // no such slot
        EXPECT_FALSE (controls.copySlot (c.sourceOwner, c.sourceSlot, c.targetOwner, c.targetSlot));
    // One count covers all five refusals. Chain 5 was the target of two of them, so its slot must
    // still be empty.
    EXPECT_EQ (steps (head), 0);
    EXPECT_EQ (chain (5).getSlotType (0), BWEffectEmpty);
}

TEST_F (EffectEdits, ExchangingSlotsMovesContentsAndStatesAndSelectsInOneStep)
{
    reverbWithValues (1, 1);
    const int head = am.getHead();
    // Slot 0 is empty at this point: an exchange works with one occupied side, while swapSlots
    // refuses a chain with a single effect.
    controls.exchangeSlots (1, 0);
    EXPECT_EQ (steps (head), 1);
    EXPECT_EQ (chain (1).getSlotType (0), BWEffectReverb);
    EXPECT_TRUE (chain (1).isSlotBypassed (0));
    EXPECT_EQ (chain (1).getSlotType (1), BWEffectEmpty);
    EXPECT_FALSE (chain (1).isSlotBypassed (1));
    EXPECT_EQ (chain (1).getSelectedSlot(), 0);
    EXPECT_FLOAT_EQ ((float) chain (1).getSlotElement (0)->getDoubleAttribute (ids::dryWet), 0.42f);

    am.undo();
    flushMessages();
    EXPECT_EQ (chain (1).getSlotType (1), BWEffectReverb);
    EXPECT_EQ (chain (1).getSlotType (0), BWEffectEmpty);
}

TEST_F (EffectEdits, SwapNeedsTwoEffectsAndSelectionFollows)
{
    reverbWithValues (6, 0);
    const int head = am.getHead();
    EXPECT_FALSE (controls.swapSlots (6));
    EXPECT_EQ (steps (head), 0);

    // These two edits go to the chain itself after head was taken; the count of 1 below holds only
    // because direct chain edits record no step.
    chain (6).setSlotEffectType (1, BWEffectChorus, false);
    chain (6).setSelectedSlot (0);
    EXPECT_TRUE (controls.swapSlots (6));
    EXPECT_EQ (steps (head), 1);
    EXPECT_EQ (chain (6).getSlotType (0), BWEffectChorus);
    EXPECT_EQ (chain (6).getSlotType (1), BWEffectReverb);
    EXPECT_TRUE (chain (6).isSlotBypassed (1));
    // The reverb was selected in slot 0 and now sits in slot 1, so the selection moved along with
    // the effect.
    EXPECT_EQ (chain (6).getSelectedSlot(), 1);
}

TEST_F (EffectEdits, ParametersGoToTheSelectedSlotAndItsEffect)
{
    auto& c = chain (0);
    c.setSlotEffectType (0, BWEffectDistortion, false);
    c.setSlotEffectType (1, BWEffectCompressor, true);
    const int head = am.getHead();
    // The call names an owner but no slot; the value must land in slot 1, the compressor, and
    // leave the distortion in slot 0 without that attribute.
    controls.setEffectParameter (0, ids::compressor::ratio, 7.5f);
    EXPECT_EQ (steps (head), 1);
    EXPECT_FLOAT_EQ ((float) c.getSlotElement (1)->getDoubleAttribute (ids::compressor::ratio), 7.5f);
    EXPECT_FALSE (c.getSlotElement (0)->hasAttribute (ids::compressor::ratio));

    // Inside an open step (a drag) the writes join it.
    am.startAction();
    for (int i = 0; i < 10; ++i)
        controls.setEffectParameter (0, ids::compressor::ratio, 2.0f + (float) i);
    am.endAction();
    // The single write made the first step; the ten writes from 2.0 to 11.0 share the second.
    EXPECT_EQ (steps (head), 2);
}

TEST_F (EffectEdits, SlotEditsAreOneStepEachAndASelectionClickCountsToo)
{
    const int head = am.getHead();
    controls.setSlotEffectType (7, 1, BWEffectPhaser);
    EXPECT_EQ (chain (7).getSelectedSlot(), 1);
    controls.setSlotBypassed (7, 1, true);
    EXPECT_TRUE (chain (7).isSlotBypassed (1));
    // Slot 1 is already selected, yet this call still adds one of the four steps counted below.
    controls.selectSlot (7, 1);
    controls.setStackEffectActive (7, false);
    EXPECT_FALSE (chain (7).isStackEffectActive());
    EXPECT_EQ (steps (head), 4);
}
} // namespace
