// MIDI learn on the editor: the boxes over the learnable controls, learning
// through the processor's MIDI input, removing, and the file written when learn
// mode ends or the editor goes; pictures of the overlay over each view.

#include "../EditorTestSupport.h"

#include "manager/BWMidiLearnManager.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWUiColours.h"
#include "ui/editor/BWMidiMappingPanel.h"
#include "ui/sequencer/BWControlPanel.h"
#include "ui/sequencer/BWHeaderPanel.h"
#include "ui/sequencer/BWRowButtons.h"
#include "ui/sequencer/BWSequencerPanel.h"

using edittest::click;
using tamborix::test::pumpFor;
using tamborix::test::writeGalleryImage;

namespace
{
// Plays the user's part in MIDI learn: switch learn mode on, click a box to make its command the
// target, send a MIDI message through the processor, and see the box and the mapping change. The
// index found by a command's name ties this together, as it picks the box in the overlay, the
// entry in the manager's mappings and the row in the saved table. The overlay goes with the
// editor, while the learn manager can still be asked after close(). Boxes catch up on the message
// loop, so the helpers that toggle and send also pump it.
int indexOf (const juce::String& name)
{
    for (int i = 0; i < numMidiCommands; ++i)
        if (midiCommands[(size_t) i].name == name)
            return i;
    // Not a usable index, so a test must spell a name just as the command table does, down to the
    // space that ends "Volume Master ".
    return -1;
}

struct MappingTest : edittest::EditorFixture
{
    // With the file gone, finding one later shows that the test itself caused it to be written.
    MappingTest() { BWMidiLearnManager::getDefaultMappingFile().deleteFile(); }

    // This and box() need an open editor; learn() does not.
    BWMidiMappingPanel& overlay() { return *editor().midiMappingPanel; }
    BWMidiLearnManager& learn() { return manager().getMidiLearnManager(); }
    BWMidiMappingBox& box (const juce::String& name) { return overlay().getBox (indexOf (name)); }

    // The same button switches learn mode on and off, so the caller has to know which state it is
    // in.
    void toggleLearnMode()
    {
        click (editor().header->getMidiLearnButton());
        pumpFor (20);
    }

    // One block through the processor's MIDI input, then the queued notices.
    void send (const juce::MidiMessage& message)
    {
        juce::AudioBuffer<float> buffer (std::max (2, processor->getTotalNumOutputChannels()), 512);
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        processor->processBlock (buffer, midi);
        pumpFor (30);
    }

    // Reads the file with a second manager instead of asking the live one, so the result shows
    // what is on disk and not what is in memory.
    static BWMidiLearnManager::Table fileTable()
    {
        return BWMidiLearnManager (BWMidiLearnManager::getDefaultMappingFile(), nullptr).getTable();
    }
};
} // namespace

// Follows one controller: number 74 is learned for one command, taken over by another and then
// saved. The value sent does not matter, as 100 and 0 are learned alike.
TEST_F (MappingTest, AControllerMovedAfterAClickIsLearnedAndMovesBetweenCommands)
{
    open();
    learn().removeAllMappings();
    toggleLearnMode();
    ASSERT_TRUE (overlay().isVisible());
    EXPECT_TRUE (learn().learnModeActive.load());
    EXPECT_EQ (editor().getCurrentOverlay(), BWEditor::Overlay::midiLearn);

    auto& dice = box ("Global Dice");
    ASSERT_NE (dice.control, nullptr);
    click (dice);
    EXPECT_TRUE (dice.getToggleState());
    EXPECT_EQ (learn().learnTarget.load(), indexOf ("Global Dice"));
    EXPECT_EQ (learn().assignState.load(), midiLearnWaitingForController);

    send (juce::MidiMessage::controllerEvent (1, 74, 100));
    EXPECT_TRUE (dice.assigned);
    EXPECT_TRUE (dice.caption.isVisible());
    EXPECT_EQ (dice.caption.getText(), "74");
    EXPECT_TRUE (dice.removeButton.isVisible());
    EXPECT_EQ (learn().mappings[(size_t) indexOf ("Global Dice")].cc.load(), 74);

    // The same controller for another command leaves the first; a second click on
    // the other box switches the first one off.
    auto& reset = box ("Reset All");
    click (reset);
    EXPECT_FALSE (dice.getToggleState());
    send (juce::MidiMessage::controllerEvent (1, 74, 0));
    EXPECT_FALSE (dice.assigned);
    EXPECT_FALSE (dice.caption.isVisible());
    EXPECT_EQ (reset.caption.getText(), "74");
    // 255 means no controller; real controller numbers end at 127.
    EXPECT_EQ (learn().mappings[(size_t) indexOf ("Global Dice")].cc.load(), 255);

    // Nothing on disk until learn mode ends.
    EXPECT_FALSE (BWMidiLearnManager::getDefaultMappingFile().existsAsFile());
    // Leaving learn mode is what writes the file, which must hold the result of the takeover and
    // not both assignments.
    toggleLearnMode();
    EXPECT_FALSE (overlay().isVisible());
    EXPECT_FALSE (learn().learnModeActive.load());
    EXPECT_EQ (fileTable()[(size_t) indexOf ("Reset All")].cc, 74);
    EXPECT_EQ (fileTable()[(size_t) indexOf ("Global Dice")].cc, 255);
}

// A command waits for one kind of message, a controller or a key, as useCC says. Messages of the
// other kind, and notes that play the performance zones, pass without ending the wait.
TEST_F (MappingTest, KeysAreLearnedOutsideThePerformanceZonesAndRemovedByTheirButton)
{
    open();
    learn().removeAllMappings();
    const int target = indexOf ("Mixer");
    learn().mappings[(size_t) target].useCC = false;
    toggleLearnMode();
    auto& mixer = box ("Mixer");
    EXPECT_FALSE (mixer.useCC);
    click (mixer);
    EXPECT_EQ (learn().assignState.load(), midiLearnWaitingForKey);

    // Note 60 lies in the third zone's octave: it plays the performance keyboard.
    send (juce::MidiMessage::noteOn (1, 60, (uint8_t) 100));
    send (juce::MidiMessage::noteOff (1, 60));
    EXPECT_FALSE (mixer.assigned);
    // A controller is of the other kind: ignored.
    send (juce::MidiMessage::controllerEvent (1, 10, 1));
    EXPECT_FALSE (mixer.assigned);
    send (juce::MidiMessage::noteOn (1, 22, (uint8_t) 100));
    EXPECT_TRUE (mixer.assigned);
    // 22 = 1 * 12 + 10: ten semitones above C is A#, and octaves are counted from -2, so the
    // octave is 1 - 2 = -1.
    EXPECT_EQ (mixer.caption.getText(), "A#-1");
    EXPECT_EQ (learn().mappings[(size_t) target].note.load(), 22);

    // Removing clears the mapping and also ends the wait, so a key pressed next is not learned.
    click (mixer.removeButton);
    EXPECT_FALSE (mixer.assigned);
    EXPECT_FALSE (mixer.caption.isVisible());
    EXPECT_EQ (learn().assignState.load(), midiLearnIdle);
    EXPECT_EQ (learn().mappings[(size_t) target].note.load(), 255);
    EXPECT_FALSE (BWMidiLearnManager::getDefaultMappingFile().existsAsFile());

    // A click beside every box ends the selection.
    click (mixer);
    edittest::clickAt (overlay(), { 1, overlay().getHeight() - 2 });
    EXPECT_FALSE (mixer.getToggleState());
    EXPECT_EQ (learn().learnTarget.load(), BWMidiLearnManager::noTarget);
    EXPECT_EQ (learn().assignState.load(), midiLearnIdle);
}

// Learn mode is still on when the editor closes, so close() has to end it and save.
TEST_F (MappingTest, ClosingTheEditorInLearnModeWritesWhatWasLearned)
{
    open();
    learn().removeAllMappings();
    toggleLearnMode();
    click (box ("Shuffle"));
    send (juce::MidiMessage::controllerEvent (1, 5, 64));
    close();
    EXPECT_FALSE (learn().learnModeActive.load());
    EXPECT_EQ (fileTable()[(size_t) indexOf ("Shuffle")].cc, 5);
}

// Goes through the boxes by command index. A box without a control must be empty; the others are
// compared with their control's bounds, carried over into the overlay's coordinates.
TEST_F (MappingTest, BoxesLieOverTheirControlsAndTakeTheClicks)
{
    auto& e = open();
    toggleLearnMode();
    auto& o = overlay();
    int withControl = 0;
    for (int i = 0; i < numMidiCommands; ++i)
    {
        auto& b = o.getBox (i);
        const auto& name = midiCommands[(size_t) i].name;
        if (b.control == nullptr)
        {
            EXPECT_TRUE (b.getBounds().isEmpty()) << name;
            continue;
        }
        ++withControl;
        const auto over = o.getLocalArea (b.control, b.control->getLocalBounds());
        const auto id = b.control->getComponentID();
        // Boxes of the track and master volumes are held to the bottom edge of their control, solo
        // and mute boxes to the left edge, and the rest must cover the control exactly. The choice
        // goes by the text of the ID, so "Solo Hold" falls under the second kind as well, while
        // "Volume Dice" has neither prefix and falls under the last.
        if (id.startsWith ("Volume T") || id.startsWith ("Volume M"))
            EXPECT_EQ (b.getBottom(), over.getBottom()) << name;
        else if (id.contains ("Solo") || id.contains ("Mute"))
            EXPECT_EQ (b.getX(), over.getX()) << name;
        else
            EXPECT_EQ (b.getBounds(), over) << name;
        // The tooltip is the control's ID and not the command's name, so two commands on one arrow
        // of the shift tool show the same text.
        EXPECT_EQ (b.getTooltip(), id) << name;

        // A click at the middle of a shown box reaches the box, not the control below.
        if (b.isVisible() && b.control->isShowing() && ! b.getBounds().isEmpty())
        {
            const auto centre = e.getLocalPoint (&o, b.getBounds().getCentre());
            auto* hit = e.getComponentAt (centre);
            EXPECT_TRUE (hit == &b || (hit != nullptr && hit->getParentComponent() == &b)) << name;
        }
    }
    // The controls on the editor now; the rest join as their views carry the IDs.
    EXPECT_GE (withControl, 60);
    for (const auto* name : { "Global Dice", "Steps Dice", "Pan Reset", "Flam Editor", "First Step", "Last Step",
                              "Shift Left", "Transpose Pitch Up", "Track Solo 1", "Select Track 8", "Shuffle" })
        EXPECT_NE (box (name).control, nullptr) << name;
    // One arrow serves two commands; the lane decides which of the two boxes shows.
    EXPECT_EQ (box ("Transpose Pitch Down").control, box ("Shift Left").control);
    EXPECT_EQ (box ("Next Preset").control, nullptr);
    EXPECT_EQ (box ("Previous Preset").control, nullptr);
}

TEST_F (MappingTest, VisibilityFollowsTheOpenPanelAndTheLane)
{
    open();
    struct Case
    {
        BWEditorPanel panel;
        BWSequencerMode lane;
        const char* name;
        bool shown;
    };
    const Case cases[] {
        { BWEditorPanel_None, BWSequencerMode_Steps, "Shift Left", true },
        { BWEditorPanel_None, BWSequencerMode_Steps, "Transpose Pitch Up", false },
        { BWEditorPanel_None, BWSequencerMode_Pitch, "Shift Right", false },
        { BWEditorPanel_None, BWSequencerMode_Pitch, "Transpose Pitch Down", true },
        { BWEditorPanel_Mixer, BWSequencerMode_Steps, "Track Mute 2", false },
        { BWEditorPanel_Mixer, BWSequencerMode_Steps, "Volume Track 1", true },
        { BWEditorPanel_Mixer, BWSequencerMode_Steps, "Global Dice", true },
        { BWEditorPanel_Mixer, BWSequencerMode_Steps, "Cue Hold", false },
        { BWEditorPanel_None, BWSequencerMode_Steps, "Volume Track 1", false },
        { BWEditorPanel_None, BWSequencerMode_Steps, "Start Sample", false },
        { BWEditorPanel_SampleEditor, BWSequencerMode_Steps, "Start Sample", true },
        { BWEditorPanel_SampleEditor, BWSequencerMode_Steps, "Select All Tracks", true },
        { BWEditorPanel_SampleEditor, BWSequencerMode_Steps, "Cue Hold", true },
        { BWEditorPanel_SampleEditor, BWSequencerMode_Steps, "Reset Mixer", false },
    };
    for (const auto& c : cases)
    {
        // The lane first: choosing a lane closes the lower panel.
        manager().setSequencerMode (c.lane);
        manager().setCurrentEditorPanel (c.panel);
        overlay().updateBoxVisibility();
        EXPECT_EQ (box (c.name).isVisible(), c.shown)
            << c.name << " panel " << (int) c.panel << " lane " << (int) c.lane;
    }
    manager().setSequencerMode (BWSequencerMode_Steps);
    manager().setCurrentEditorPanel (BWEditorPanel_None);
}

// The mappings are set directly, before learn mode starts, so "Global Dice" has its caption
// without any learning. Each view then gets the same checks and a picture of its own.
TEST_F (MappingTest, PicturesOverTheSequencerTheEffectsAndTheMixer)
{
    auto& e = open();
    learn().removeAllMappings();
    learn().mappings[(size_t) indexOf ("Global Dice")].cc = 74;
    learn().mappings[(size_t) indexOf ("Track Solo 2")].useCC = false;
    learn().mappings[(size_t) indexOf ("Track Solo 2")].note = 37;
    toggleLearnMode();
    click (box ("Steps Dice"));

    const auto check = [&] (const juce::String& file) {
        const auto image = kittest::render (e);
        auto& dice = box ("Global Dice");
        // The boxes are placed in the overlay but the picture is of the editor, so their bounds
        // are converted before pixels are read.
        const auto r = e.getLocalArea (&overlay(), dice.getBounds());
        // The caption strip at the bottom of an assigned box.
        EXPECT_TRUE (dice.caption.isVisible());
        EXPECT_GT (kittest::countColour (image, uiColour::learnCaption, r, 40), 0) << file;
        // The selected box is outlined in the caption colour.
        const auto selected = e.getLocalArea (&overlay(), box ("Steps Dice").getBounds());
        EXPECT_TRUE (
            kittest::near (kittest::pixel (image, selected.getCentreX(), selected.getY()), uiColour::learnCaption, 8))
            << file;
        EXPECT_TRUE (writeGalleryImage (file, image));
    };
    check ("midi-learn-sequencer");

    click (e.controlPanel->getEffectsButton());
    pumpFor (50);
    // Learn mode lies over the effects view too; the boxes follow the controls below.
    overlay().toFront (false);
    check ("midi-learn-effects");
    click (e.controlPanel->getEffectsButton());
    pumpFor (50);

    manager().setCurrentEditorPanel (BWEditorPanel_Mixer);
    // Off and on again, now with the mixer open. The box is then clicked once more, as check()
    // needs "Steps Dice" selected.
    toggleLearnMode();
    toggleLearnMode();
    click (box ("Steps Dice"));
    check ("midi-learn-mixer");
    manager().setCurrentEditorPanel (BWEditorPanel_None);
}

// Each learn box sits on its own control, on every panel: never on a strip or
// section that merely carries the same ID above the control.
TEST_F (MappingTest, EveryBoxSitsOnItsOwnControlOnEveryPanel)
{
    open();
    toggleLearnMode();
    // Looks for the control's ID among all components below it. A hit means that the overlay
    // stopped at a container: the master strip carries the ID "Volume Master " just as the slider
    // inside it does, and the slider is the one wanted.
    const auto sameIdBelow = [] (juce::Component& c) {
        std::function<bool (juce::Component&)> below = [&] (juce::Component& p) {
            for (auto* child : p.getChildren())
                if (child->getComponentID() == c.getComponentID() || below (*child))
                    return true;
            return false;
        };
        return below (c);
    };
    struct Case
    {
        BWEditorPanel panel;
        const char* name;
        bool slider; // a slider, else a button
    };
    const Case named[] {
        { BWEditorPanel_Mixer, "Volume Master ", true },    { BWEditorPanel_Mixer, "Volume Track 1", true },
        { BWEditorPanel_Mixer, "Volume Track 8", true },    { BWEditorPanel_Mixer, "Reset Mixer", false },
        { BWEditorPanel_SampleEditor, "Filter Frequency", true }, { BWEditorPanel_SampleEditor, "Filter Type HP", false },
        { BWEditorPanel_None, "Global Dice", false },
    };
    for (auto panel : { BWEditorPanel_None, BWEditorPanel_Mixer, BWEditorPanel_SampleEditor })
    {
        manager().setCurrentEditorPanel (panel);
        overlay().updateBoxVisibility();
        overlay().resized();
        for (int i = 0; i < numMidiCommands; ++i)
        {
            auto& b = overlay().getBox (i);
            const auto& name = midiCommands[(size_t) i].name;
            if (b.control == nullptr || ! b.isVisible())
                continue;
            EXPECT_FALSE (sameIdBelow (*b.control)) << name << " panel " << (int) panel;
            const auto over = overlay().getLocalArea (b.control, b.control->getLocalBounds());
            // Lying inside is enough, as volume, solo and mute boxes need not cover their whole
            // control.
            EXPECT_TRUE (over.contains (b.getBounds())) << name << " panel " << (int) panel;
        }
        for (const auto& c : named)
            if (c.panel == panel)
            {
                auto* control = box (c.name).control;
                ASSERT_NE (control, nullptr) << c.name;
                EXPECT_EQ (dynamic_cast<juce::Slider*> (control) != nullptr, c.slider) << c.name;
                EXPECT_EQ (dynamic_cast<juce::Button*> (control) != nullptr, ! c.slider) << c.name;
            }
    }
    manager().setCurrentEditorPanel (BWEditorPanel_None);
}

// The shift tool's caption stays readable above the caption strips of the two
// learn boxes over its arrows, at every font size the settings offer.
TEST_F (MappingTest, TheShiftCaptionKeepsClearOfTheLearnStripsAtEveryFontSize)
{
    auto& e = open();
    learn().removeAllMappings();
    // Set directly, as learning the same controller for all four would leave it with the last one,
    // and here each of the four boxes needs a caption strip.
    for (const auto* name : { "Shift Left", "Shift Right", "Transpose Pitch Down", "Transpose Pitch Up" })
        learn().mappings[(size_t) indexOf (name)].cc = 120;
    auto& tool = *e.sequencer->shiftTool;
    for (int extra : { 0, 10, 20 })
    {
        // In force before learn mode goes on, so the overlay opens with this font size; it ends
        // with the pass.
        const kittest::ScopedExtraFontHeight size (extra);
        toggleLearnMode();
        for (bool transpose : { false, true })
        {
            tool.transposeMode = transpose;
            // The caption alone: the tool's own paint, without its arrows.
            juce::Image own (juce::Image::ARGB, tool.getWidth(), tool.getHeight(), true);
            {
                juce::Graphics g (own);
                tool.paint (g);
            }
            juce::Rectangle<int> ink;
            // Grows the smallest rectangle around the pixels that differ from the field colour by
            // more than the tolerance. The first such pixel starts it, since an empty rectangle
            // has no place of its own.
            for (int y = 0; y < own.getHeight(); ++y)
                for (int x = 0; x < own.getWidth(); ++x)
                    if (! kittest::near (own.getPixelAt (x, y), uiColour::field, 24))
                        ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                            : ink.getUnion (juce::Rectangle<int> (x, y, 1, 1));
            ASSERT_FALSE (ink.isEmpty()) << extra;
            for (const auto* name : { "Shift Left", "Shift Right" })
            {
                // Both commands of an arrow are tried: the transpose pair while the tool paints
                // its transpose caption, the shift pair otherwise.
                auto& b = box (transpose ? (juce::String (name) == "Shift Left" ? "Transpose Pitch Down" : "Transpose Pitch Up")
                                         : juce::String (name));
                ASSERT_TRUE (b.assigned) << name;
                const auto over = tool.getLocalArea (&overlay(), b.getBounds());
                // The strip's height is the lesser of 35 % of the box's width and 40 % of its
                // height, cut to whole pixels: a box of 30 x 40 gives the lesser of 10.5 and 16,
                // so 10.
                const int s = juce::jmax (0, (int) (juce::jmin ((float) over.getWidth() * 35.0f,
                                                                (float) over.getHeight() * 40.0f) / 100.0f));
                const auto strip = over.withTop (over.getBottom() - s);
                EXPECT_FALSE (strip.intersects (ink))
                    << name << " transpose " << transpose << " +" << extra << "%: ink " << ink.toString()
                    << " strip " << strip.toString();
            }
        }
        tool.transposeMode = false;
        if (extra == 20)
        {
            EXPECT_TRUE (writeGalleryImage ("midi-learn-shift-font-20", kittest::render (e)));
        }
        // Off again, so that the toggle at the top of the next pass switches learn mode on and not
        // off.
        toggleLearnMode();
    }
}
