// The performance keyboard on a real instrument: what a click on a snapshot key does
// in each snapshot action and slot state, drags across keys, drops, MIDI zones
// lighting the same keys as the mouse, quantised recalls shown half-lit, flashes,
// and pictures of the keys in every action.

#include "PerformanceTestSupport.h"

#include "manager/BWMidiManager.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWUiColours.h"

using namespace perftest;
using tamborix::test::pumpUntil;
using tamborix::test::writeGalleryImage;

namespace
{
constexpr int slot = 2, note = 24 + slot; // a white key: its centre lies on no black key
constexpr int otherSlot = 5;

enum class SlotState
{
    empty,
    stored,
    lockedEmpty,
    lockedStored
};

enum class Click
{
    left,
    right,
    ctrl,
    shift
};

juce::ModifierKeys modsOf (Click c)
{
    switch (c)
    {
        case Click::right: return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
        case Click::ctrl:
            return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
        case Click::shift:
            return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
        case Click::left: break;
    }
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
}

struct Flags
{
    bool filled, locked, current;
    bool operator== (const Flags& o) const { return filled == o.filled && locked == o.locked && current == o.current; }
};

std::ostream& operator<< (std::ostream& os, const Flags& f)
{
    return os << "{filled " << f.filled << ", locked " << f.locked << ", current " << f.current << "}";
}

struct Keyboard : KeyboardFixture
{
    void setUpSlot (SlotState state)
    {
        const bool stored = state == SlotState::stored || state == SlotState::lockedStored;
        if (stored)
            actions().generateSnapshot (slot); // generated, so a store shows as user-stored
        actions().saveSnapshot (otherSlot); // the current snapshot is another one
        if (state == SlotState::lockedEmpty || state == SlotState::lockedStored)
            actions().setSnapshotLocked (slot, true);
        flushMessages();
    }
    Flags flags()
    {
        return { actions().isSnapshotFilled (slot), actions().isSnapshotLocked (slot),
                 actions().getCurrentSnapshot() == slot };
    }
};
} // namespace

// Every snapshot action, slot state and kind of click, against the slot flags it leaves.
TEST_F (Keyboard, ClickOnASnapshotKeyInEachActionStateAndClickKind)
{
    using A = BWSnapshotAction;
    const A allActions[] = { BWSnapshotAction_StoreRecall, BWSnapshotAction_Move, BWSnapshotAction_Lock,
                             BWSnapshotAction_Clear };
    struct Expect
    {
        A action;
        SlotState state;
        Flags left;
    };
    // A plain left click; the modified clicks always store (below).
    const Expect table[] = {
        { BWSnapshotAction_StoreRecall, SlotState::empty, { true, false, true } },
        { BWSnapshotAction_StoreRecall, SlotState::stored, { true, false, true } }, // recalled
        { BWSnapshotAction_StoreRecall, SlotState::lockedEmpty, { true, true, true } },
        { BWSnapshotAction_StoreRecall, SlotState::lockedStored, { true, true, true } },
        { BWSnapshotAction_Move, SlotState::empty, { true, false, true } },
        { BWSnapshotAction_Move, SlotState::stored, { true, false, false } }, // a drag starts, nothing changes
        { BWSnapshotAction_Move, SlotState::lockedEmpty, { true, true, true } },
        { BWSnapshotAction_Move, SlotState::lockedStored, { true, true, false } },
        { BWSnapshotAction_Lock, SlotState::empty, { false, true, false } }, // an empty key locks
        { BWSnapshotAction_Lock, SlotState::stored, { true, true, false } },
        { BWSnapshotAction_Lock, SlotState::lockedEmpty, { false, false, false } },
        { BWSnapshotAction_Lock, SlotState::lockedStored, { true, false, false } },
        { BWSnapshotAction_Clear, SlotState::empty, { true, false, true } },
        { BWSnapshotAction_Clear, SlotState::stored, { false, false, false } },
        { BWSnapshotAction_Clear, SlotState::lockedEmpty, { true, true, true } },
        { BWSnapshotAction_Clear, SlotState::lockedStored, { false, false, false } }, // locks go too
    };
    ASSERT_EQ (std::size (table), std::size (allActions) * 4);

    for (const auto& row : table)
    {
        for (const auto click : { Click::left, Click::right, Click::ctrl, Click::shift })
        {
            SCOPED_TRACE (testing::Message() << "action " << (int) row.action << ", state " << (int) row.state
                                             << ", click " << (int) click);
            performance().setSnapshotAction (BWSnapshotAction_StoreRecall);
            panel->getButton (BWKeyboardPanel::clearAllButton).triggerClick();
            flushMessages();
            setUpSlot (row.state);
            performance().setSnapshotAction (row.action);

            this->click (note, modsOf (click));
            flushMessages();

            const bool wasLocked = row.state == SlotState::lockedEmpty || row.state == SlotState::lockedStored;
            const Flags expected = click == Click::left ? row.left : Flags { true, wasLocked, true };
            EXPECT_EQ (flags(), expected);
            if (click != Click::left)
            {
                EXPECT_TRUE (actions().isSnapshotUserStored (slot));
            }
            EXPECT_EQ (keyboard().getPressedSlot(), BWPerformanceKeyboard::noSlot);
            EXPECT_EQ (performance().getCurrentSlot(), -1); // the recalled key was let go
        }
    }
}

TEST_F (Keyboard, ARecallPressHoldsTheSlotUntilReleaseAndLightsTheKey)
{
    actions().generateSnapshot (slot);
    flushMessages();
    press (note);
    EXPECT_EQ (performance().getCurrentSlot(), slot);
    EXPECT_EQ (keyboard().getPressedSlot(), slot);
    EXPECT_EQ (colourOf (note), uiColour::snapshotGenerated);
    release();
    EXPECT_EQ (performance().getCurrentSlot(), -1);
    EXPECT_EQ (keyboard().getPressedSlot(), BWPerformanceKeyboard::noSlot);
    // Current but not playing: the hover shade marks it.
    EXPECT_EQ (colourOf (note), uiColour::keyHover);
}

TEST_F (Keyboard, DragsAcrossSnapshotKeysInEachAction)
{
    // Store/recall: stored keys recall one after the other, empty ones are skipped.
    for (int s : { 0, 2, 5 })
        actions().saveSnapshot ((uint8_t) s);
    flushMessages();
    press (24);
    dragTo (26);
    EXPECT_EQ (performance().getCurrentSlot(), 2);
    dragTo (28); // slot 4 is empty: slot 2 stays pressed
    EXPECT_EQ (performance().getCurrentSlot(), 2);
    EXPECT_EQ (keyboard().getPressedSlot(), 2);
    dragTo (29);
    EXPECT_EQ (performance().getCurrentSlot(), 5);
    release();
    EXPECT_EQ (performance().getCurrentSlot(), -1);

    // Lock: the pressed key's new state goes to every key passed over, stored or not.
    performance().setSnapshotAction (BWSnapshotAction_Lock);
    press (24);
    EXPECT_TRUE (actions().isSnapshotLocked (0));
    dragTo (26);
    dragTo (28);
    release();
    for (int s : { 0, 2, 4 })
        EXPECT_TRUE (actions().isSnapshotLocked ((uint8_t) s)) << s;
    EXPECT_FALSE (actions().isSnapshotLocked (5));

    // Clear: from a stored key, every key passed over is cleared, locked ones too.
    performance().setSnapshotAction (BWSnapshotAction_Clear);
    press (24);
    dragTo (26);
    dragTo (29);
    release();
    for (int s : { 0, 2, 5 })
    {
        EXPECT_FALSE (actions().isSnapshotFilled ((uint8_t) s)) << s;
        EXPECT_FALSE (actions().isSnapshotLocked ((uint8_t) s)) << s;
    }
    EXPECT_TRUE (actions().isSnapshotLocked (4)) << "not passed over by the clear";

    // A press on a snapshot key does not glide onto the cue keys.
    actions().saveSnapshot (0);
    performance().setSnapshotAction (BWSnapshotAction_StoreRecall);
    press (24);
    dragTo (2);
    EXPECT_FALSE (manager().getPerformanceFlags().isCueOn (2));
    release();
}

TEST_F (Keyboard, DroppingASnapshotMovesItAndKeepsTheTargetsLock)
{
    actions().saveSnapshot (3);
    actions().generateSnapshot (7);
    actions().setSnapshotLocked (7, true);
    actions().saveSnapshot (3); // current
    flushMessages();

    auto drop = [this] (const juce::String& what, int toNote) {
        const juce::DragAndDropTarget::SourceDetails details (what, &keyboard(), keyCentre (toNote).toInt());
        ASSERT_TRUE (keyboard().isInterestedInDragSource (details));
        keyboard().itemDropped (details);
    };

    drop ("sk3", 24 + 3); // its own key
    EXPECT_TRUE (actions().isSnapshotFilled (3));
    drop ("sk3", 4); // a cue key
    EXPECT_TRUE (actions().isSnapshotFilled (3));

    drop ("sk3", 24 + 7);
    EXPECT_FALSE (actions().isSnapshotFilled (3));
    EXPECT_TRUE (actions().isSnapshotFilled (7));
    EXPECT_TRUE (actions().isSnapshotLocked (7));
    EXPECT_TRUE (actions().isSnapshotUserStored (7));
    EXPECT_EQ (actions().getCurrentSnapshot(), 7);

    const juce::DragAndDropTarget::SourceDetails other ("track1", &keyboard(), {});
    EXPECT_FALSE (keyboard().isInterestedInDragSource (other));
}

// Notes from the MIDI zones press the same keys as the mouse: cue, solo and snapshot.
TEST_F (Keyboard, MidiZoneNotesLightTheKeysTheMouseLights)
{
    actions().saveSnapshot (1);
    flushMessages();
    auto& midi = manager().getMidiManager();
    auto* processor = instrument.processor.get();
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);

    auto playMidi = [&] (int key, bool on) {
        const int zone = key / 12;
        const int incoming = midi.zoneOctaves[(size_t) zone].load() * 12 + key % 12;
        juce::MidiBuffer events;
        events.addEvent (on ? juce::MidiMessage::noteOn (1, incoming, (juce::uint8) 100)
                            : juce::MidiMessage::noteOff (1, incoming),
                         0);
        buffer.clear();
        processor->processBlock (buffer, events);
        flushMessages();
    };

    for (const int key : { 2, 17, 25 })
    {
        SCOPED_TRACE (key);
        const auto idle = colourOf (key);
        press (key);
        const auto byMouse = colourOf (key);
        release();
        flushMessages();
        EXPECT_EQ (colourOf (key), key == 25 ? uiColour::keyHover : idle);
        EXPECT_NE (byMouse, idle);

        playMidi (key, true);
        EXPECT_EQ (colourOf (key), byMouse);
        playMidi (key, false);
        EXPECT_NE (colourOf (key), byMouse);
    }
    EXPECT_EQ (colourOf (2), uiColour::keyIdle);
}

TEST_F (Keyboard, AQuantisedRecallShowsHalfLitUntilItsBoundary)
{
    actions().generateSnapshot (4);
    actions().saveSnapshot (0);
    flushMessages();
    performance().setQuantMode (true);
    manager().transport().setSyncToHost (false);
    manager().transport().setPlaying (true);
    flushMessages();

    auto* processor = instrument.processor.get();
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 256);
    juce::MidiBuffer none;
    auto untilBoundary = [&] (std::function<bool()> applied) {
        return pumpUntil ([&] {
            processor->processBlock (buffer, none);
            return applied();
        });
    };

    press (28);
    EXPECT_EQ (performance().getPendingSlot(), 4);
    EXPECT_EQ (colourOf (28), uiColour::snapshotGenerated.withAlpha ((juce::uint8) 0x80));
    EXPECT_TRUE (untilBoundary ([&] { return performance().getPendingSlot() == BWPerformanceManager::noPendingSlot; }));
    flushMessages();
    EXPECT_EQ (performance().getCurrentSlot(), 4);
    EXPECT_EQ (colourOf (28), uiColour::snapshotGenerated);
    release();

    // Cue keys queue the same way.
    const auto lit = trackColourAt (performanceKeyColours, manager().getTrack (3)->getColourIndex());
    press (3);
    EXPECT_EQ (colourOf (3), lit.withAlpha ((juce::uint8) 0x80));
    EXPECT_TRUE (untilBoundary ([&] { return manager().getPerformanceFlags().isCueOn (3); }));
    flushMessages();
    EXPECT_EQ (colourOf (3), lit);
    release();
    manager().transport().setPlaying (false);
}

TEST_F (Keyboard, AllLightsWhilePlayingWithoutFlagsAndKeysWithoutRoleNeverLight)
{
    auto& ph = manager().transport();
    ph.setSyncToHost (false);
    EXPECT_EQ (colourOf (12), uiColour::keyIdle);
    ph.setPlaying (true);
    flushMessages();
    EXPECT_EQ (colourOf (12), uiColourPalette::keyboardPink);
    press (4); // a cue flag: "ALL" dims
    EXPECT_EQ (colourOf (12), uiColour::keyIdle);
    release();
    EXPECT_EQ (colourOf (12), uiColourPalette::keyboardPink);
    ph.setPlaying (false);
    flushMessages();
    EXPECT_EQ (colourOf (12), uiColour::keyIdle);

    for (int n : { 8, 9, 10, 11, 21, 22, 23 })
    {
        EXPECT_EQ (keyboard().keyColour (n, true), uiColour::keyIdle) << n;
        press (n);
        EXPECT_EQ (colourOf (n), uiColour::keyIdle) << n;
        release();
    }
    // Hover shows on keys that have a role.
    EXPECT_EQ (keyboard().keyColour (5, true), uiColour::keyHover);
    EXPECT_EQ (keyboard().keyColour (30, true), uiColour::keyHover);
}

TEST_F (Keyboard, FlashesOnlyWhileShowingAndFadesInTenSteps)
{
    panel->setVisible (false);
    keyboard().blink (6);
    EXPECT_EQ (keyboard().getBlinkColour (6).getAlpha(), 0) << "hidden: nothing";

    panel->setVisible (true);
    actions().saveSnapshot (6); // the slot's notice flashes its key
    flushMessages();
    // The animator's timer may already have faded it a step or two on a busy machine.
    EXPECT_GT (keyboard().getBlinkColour (6).getAlpha(), 200);
    EXPECT_TRUE (animator.isAnimating (&keyboard()));
    // From a flash started here (no timer runs until messages are handled), each step
    // takes a tenth of full alpha (rounded), so about ten steps.
    keyboard().blink (6);
    EXPECT_EQ (keyboard().getBlinkColour (6).getAlpha(), 255);
    std::vector<int> alphas;
    while (keyboard().fadeBlinks())
        alphas.push_back (keyboard().getBlinkColour (6).getAlpha());
    ASSERT_FALSE (alphas.empty());
    EXPECT_EQ (alphas.front(), 230);
    EXPECT_TRUE (std::is_sorted (alphas.rbegin(), alphas.rend()));
    EXPECT_GE (alphas.size(), 9u);
    EXPECT_LE (alphas.size(), 10u);
    EXPECT_EQ (keyboard().getBlinkColour (6).getAlpha(), 0);
    // A new flash of a fading key starts again at full alpha.
    keyboard().blink (6);
    keyboard().fadeBlinks();
    keyboard().blink (6);
    EXPECT_EQ (keyboard().getBlinkColour (6).getAlpha(), 255);
}

TEST_F (Keyboard, LabelsFollowTheZoneOctaves)
{
    EXPECT_EQ (keyboard().getWhiteNoteText (0), "C1");
    EXPECT_EQ (keyboard().getWhiteNoteText (36), "C4");
    manager().getMidiManager().zoneOctaves[2] = 7;
    EXPECT_EQ (keyboard().getWhiteNoteText (24), "C5");
}

// Pictures of the keyboard in each snapshot action with stored, generated, locked,
// half-lit (queued) and held keys; each checks the keys it shows.
TEST_F (Keyboard, PicturesInEachSnapshotAction)
{
    actions().saveSnapshot (0);
    actions().generateSnapshot (2);
    actions().saveSnapshot (4);
    actions().setSnapshotLocked (4, true);
    actions().setSnapshotLocked (9, true); // locked while empty
    actions().generateSnapshot (12);
    manager().getTrack (3)->setColourIndex (1);
    flushMessages();
    performance().setQuantMode (true);
    manager().transport().setSyncToHost (false);
    manager().transport().setPlaying (true);
    // Held as from a MIDI keyboard, and queued for the next sixteenth: half-lit.
    auto& keys = performance().keyboardState;
    keys.noteOn (1, 24 + 12, 1.0f);
    keys.noteOn (1, 1, 1.0f);
    flushMessages();

    const char* names[] = { "store", "move", "lock", "clear" };
    for (int a = 0; a < 4; ++a)
    {
        performance().setSnapshotAction ((BWSnapshotAction) a);
        flushMessages();
        while (keyboard().fadeBlinks())
        {
        }
        const auto image = kittest::render (*panel);
        const auto half = keyboard().keyArea (24 + 12).getCentre().toInt();
        EXPECT_TRUE (kittest::near (
            image.getPixelAt (half.x, half.y),
            uiColour::background.overlaidWith (uiColour::snapshotGenerated.withAlpha ((juce::uint8) 0x80)), 6));
        // The strip of a user-stored key, and of a generated one.
        const auto stored = keyboard().keyArea (24);
        EXPECT_TRUE (kittest::near (image.getPixelAt ((int) stored.getCentreX(), (int) stored.getBottom() - 1),
                                    uiColour::stripUserStored, 6));
        const auto generated = keyboard().keyArea (26);
        EXPECT_TRUE (kittest::near (image.getPixelAt ((int) generated.getCentreX(), (int) generated.getBottom() - 1),
                                    uiColourPalette::keyboardPink, 6));
        // The MOVE, LOCK and CLEAR buttons show the action.
        EXPECT_EQ (panel->getButton (BWKeyboardPanel::moveButton).getToggleState(), a == 1);
        EXPECT_EQ (panel->getButton (BWKeyboardPanel::lockButton).getToggleState(), a == 2);
        EXPECT_EQ (panel->getButton (BWKeyboardPanel::clearButton).getToggleState(), a == 3);
        writeGalleryImage ("keyboard_" + juce::String (names[a]), image);
    }
    keys.noteOff (1, 24 + 12, 0.0f);
    keys.noteOff (1, 1, 0.0f);
    manager().transport().setPlaying (false);
}
