// Where the MIDI mapping overlay puts each command's box: the control it finds in the
// editor (as the path of IDs from the editor down to it) and the panels and lanes it
// shows on. The table is what the overlay found when it still went by id ranges; the
// panel column of the command table must find the very same.

#include "../EditorTestSupport.h"

#include "foundation/BWMidiCommands.h"
#include "ui/editor/BWMidiMappingPanel.h"
#include "ui/fx/BWSampleEditorPanel.h"
#include "ui/fx/BWVolumeMixerPanel.h"
#include "ui/kit/BWRangeBar.h"
#include "ui/performance/BWKeyboardPanel.h"
#include "ui/sequencer/BWControlPanel.h"
#include "ui/sequencer/BWHeaderPanel.h"
#include "ui/sequencer/BWModeSwitch.h"
#include "ui/sequencer/BWRowButtons.h"
#include "ui/sequencer/BWSequencerPanel.h"

#include <utility>
#include <vector>

using edittest::click;
using tamborix::test::pumpFor;

namespace
{
// A component's place in the editor: the panel and the named parts the overlay looks
// in, then each level's component ID (else its name, else its place among its
// siblings), as "sequencer/shiftTool/Shift Left".
juce::String pathOf (const juce::Component* c, BWEditor& e)
{
    // The components that the path calls by a fixed name, compared by address. A name from here
    // wins over the component's own ID, so the paths in the table below do not change when a
    // panel's ID does. Built anew on each call, because the pointers belong to the editor passed
    // in.
    const std::pair<const juce::Component*, const char*> known[] = {
        { e.controlPanel.get(), "controlPanel" },
        { e.controlPanel->modeSwitch.get(), "modeSwitch" },
        { e.sequencer.get(), "sequencer" },
        { e.sequencer->shiftTool.get(), "shiftTool" },
        { e.sequencer->rangeBar.get(), "rangeBar" },
        { e.mixer.get(), "mixer" },
        { e.sampleEditor.get(), "sampleEditor" },
        { e.keyboard.get(), "keyboard" },
    };
    juce::StringArray parts;
    // Climbs from the control to the editor, which itself is left out. Without a control the loop
    // does not run and the path is empty, as the table expects for "Next Preset". From the left
    // arrow it meets "Shift Left", then shiftTool, then sequencer, and gives
    // "sequencer/shiftTool/Shift Left".
    for (; c != nullptr && c != &e; c = c->getParentComponent())
    {
        juce::String part;
        // No break is needed: the list holds different components, so at most one name fits.
        for (const auto& [component, name] : known)
            if (component == c)
                part = name;
        if (part.isEmpty())
            part = c->getComponentID();
        // The name is a fallback for components without an ID; where there is an ID, a change of
        // name does not alter the path.
        if (part.isEmpty())
            part = c->getName();
        auto* parent = c->getParentComponent();
        // A mixer strip with neither ID nor name is called by its place, counted from 1, so the
        // first child gives "strip 1". The expected paths thus need the eight track strips to be
        // the mixer's first children, in track order.
        if (part.isEmpty() && parent == e.mixer.get())
            part = "strip " + juce::String (parent->getIndexOfChildComponent (c) + 1);
        // The last resort, counted from 0. No expected path holds a "#", so a component that loses
        // its ID and name shows up as a mismatch that still tells where it sits.
        if (part.isEmpty() && parent != nullptr)
            part = "#" + juce::String (parent->getIndexOfChildComponent (c));
        // Put in front, since the climb meets the innermost part first.
        parts.insert (0, part);
    }
    return parts.joinIntoString ("/");
}

// What one command is expected to do, written out as literals and not worked out from the command
// table, so that a wrong entry there cannot make both sides agree.
struct Place
{
    // Must equal the command's name to the letter; "Volume Master " ends in a space.
    const char* name;
    // The four commands without a control still expect "111111", as isVisible() tells the box's
    // own flag and not whether the box covers anything.
    const char* path; // empty: no control
    // Shown (1) or hidden (0) with no panel, the mixer and the sample editor open,
    // each in the Steps lane, then in the Pitch lane.
    const char* shown;
};

// In the command table's order.
const Place places[] {
        { "Global Dice", "controlPanel/Global Dice", "111111" },
        { "Infinity On / Off", "", "111111" },
        { "Infinity Step", "", "111111" },
        { "Reset All", "controlPanel/Reset All", "111111" },
        { "Dice Remix Mode", "controlPanel/Dice Remix Mode", "111111" },
        { "Dice Random Mode", "controlPanel/Dice Random Mode", "111111" },
        { "Mixer", "controlPanel/Mixer", "111111" },
        { "Temporarily Random", "controlPanel/Temporarily Random", "111111" },
        { "Change performance mode", "controlPanel/Change performance mode", "111111" },
        { "Lock", "controlPanel/Lock", "111111" },
        { "Reset Lock", "controlPanel/Reset Lock", "111111" },
        { "Steps Editor", "controlPanel/modeSwitch/Steps Editor", "111111" },
        { "Density Editor", "controlPanel/modeSwitch/Density Editor", "111111" },
        { "Pitch Editor", "controlPanel/modeSwitch/Pitch Editor", "111111" },
        { "Flam Editor", "sequencer/Flam Editor", "111111" },
        { "Volume Editor", "controlPanel/modeSwitch/Volume Editor", "111111" },
        { "Pan Editor", "controlPanel/modeSwitch/Pan Editor", "111111" },
        { "Steps Dice", "controlPanel/modeSwitch/Steps Dice", "111111" },
        { "Steps Active", "controlPanel/modeSwitch/Steps Active", "111111" },
        { "Steps Reset", "controlPanel/modeSwitch/Steps Reset", "111111" },
        { "Density Dice", "controlPanel/modeSwitch/Density Dice", "111111" },
        { "Density Active", "controlPanel/modeSwitch/Density Active", "111111" },
        { "Density Reset", "controlPanel/modeSwitch/Density Reset", "111111" },
        { "Pitch Dice", "controlPanel/modeSwitch/Pitch Dice", "111111" },
        { "Pitch Active", "controlPanel/modeSwitch/Pitch Active", "111111" },
        { "Pitch Reset", "controlPanel/modeSwitch/Pitch Reset", "111111" },
        { "Volume Dice", "controlPanel/modeSwitch/Volume Dice", "111111" },
        { "Volume Active", "controlPanel/modeSwitch/Volume Active", "111111" },
        { "Volume Reset", "controlPanel/modeSwitch/Volume Reset", "111111" },
        { "Pan Dice", "controlPanel/modeSwitch/Pan Dice", "111111" },
        { "Pan Active", "controlPanel/modeSwitch/Pan Active", "111111" },
        { "Pan Reset", "controlPanel/modeSwitch/Pan Reset", "111111" },
        { "Select All Tracks", "sequencer/Select All Tracks", "110011" },
        { "Random Sample", "sequencer/Random Sample", "110011" },
        { "Sample Editor", "sequencer/Sample Editor", "110011" },
        { "Quantization", "sequencer/Quantization", "110011" },
        { "Shift Left", "sequencer/shiftTool/Shift Left", "100010" },
        { "Shift Right", "sequencer/shiftTool/Shift Right", "100010" },
        { "Track Delay", "sequencer/Track Delay", "110011" },
        { "Shuffle", "sequencer/Shuffle", "110011" },
        { "First Step", "sequencer/rangeBar/First Step", "110011" },
        { "Last Step", "sequencer/rangeBar/Last Step", "110011" },
        { "Select Track 1", "sequencer/Select Track 1", "110011" },
        { "Select Track 2", "sequencer/Select Track 2", "110011" },
        { "Select Track 3", "sequencer/Select Track 3", "110011" },
        { "Select Track 4", "sequencer/Select Track 4", "110011" },
        { "Select Track 5", "sequencer/Select Track 5", "110011" },
        { "Select Track 6", "sequencer/Select Track 6", "110011" },
        { "Select Track 7", "sequencer/Select Track 7", "110011" },
        { "Select Track 8", "sequencer/Select Track 8", "110011" },
        { "Track Solo 1", "sequencer/Track Solo 1", "110011" },
        { "Track Solo 2", "sequencer/Track Solo 2", "110011" },
        { "Track Solo 3", "sequencer/Track Solo 3", "110011" },
        { "Track Solo 4", "sequencer/Track Solo 4", "110011" },
        { "Track Solo 5", "sequencer/Track Solo 5", "110011" },
        { "Track Solo 6", "sequencer/Track Solo 6", "110011" },
        { "Track Solo 7", "sequencer/Track Solo 7", "110011" },
        { "Track Solo 8", "sequencer/Track Solo 8", "110011" },
        { "Track Mute 1", "sequencer/Track Mute 1", "110011" },
        { "Track Mute 2", "sequencer/Track Mute 2", "110011" },
        { "Track Mute 3", "sequencer/Track Mute 3", "110011" },
        { "Track Mute 4", "sequencer/Track Mute 4", "110011" },
        { "Track Mute 5", "sequencer/Track Mute 5", "110011" },
        { "Track Mute 6", "sequencer/Track Mute 6", "110011" },
        { "Track Mute 7", "sequencer/Track Mute 7", "110011" },
        { "Track Mute 8", "sequencer/Track Mute 8", "110011" },
        { "Lock Track 1", "sequencer/Lock Track 1", "110011" },
        { "Lock Track 2", "sequencer/Lock Track 2", "110011" },
        { "Lock Track 3", "sequencer/Lock Track 3", "110011" },
        { "Lock Track 4", "sequencer/Lock Track 4", "110011" },
        { "Lock Track 5", "sequencer/Lock Track 5", "110011" },
        { "Lock Track 6", "sequencer/Lock Track 6", "110011" },
        { "Lock Track 7", "sequencer/Lock Track 7", "110011" },
        { "Lock Track 8", "sequencer/Lock Track 8", "110011" },
        { "Erase Track 1", "sequencer/Erase Track 1", "110011" },
        { "Erase Track 2", "sequencer/Erase Track 2", "110011" },
        { "Erase Track 3", "sequencer/Erase Track 3", "110011" },
        { "Erase Track 4", "sequencer/Erase Track 4", "110011" },
        { "Erase Track 5", "sequencer/Erase Track 5", "110011" },
        { "Erase Track 6", "sequencer/Erase Track 6", "110011" },
        { "Erase Track 7", "sequencer/Erase Track 7", "110011" },
        { "Erase Track 8", "sequencer/Erase Track 8", "110011" },
        { "Pan Track 1", "mixer/strip 1/Pan Track 1", "001100" },
        { "Pan Track 2", "mixer/strip 2/Pan Track 2", "001100" },
        { "Pan Track 3", "mixer/strip 3/Pan Track 3", "001100" },
        { "Pan Track 4", "mixer/strip 4/Pan Track 4", "001100" },
        { "Pan Track 5", "mixer/strip 5/Pan Track 5", "001100" },
        { "Pan Track 6", "mixer/strip 6/Pan Track 6", "001100" },
        { "Pan Track 7", "mixer/strip 7/Pan Track 7", "001100" },
        { "Pan Track 8", "mixer/strip 8/Pan Track 8", "001100" },
        { "Volume Track 1", "mixer/strip 1/Volume Track 1", "001100" },
        { "Volume Track 2", "mixer/strip 2/Volume Track 2", "001100" },
        { "Volume Track 3", "mixer/strip 3/Volume Track 3", "001100" },
        { "Volume Track 4", "mixer/strip 4/Volume Track 4", "001100" },
        { "Volume Track 5", "mixer/strip 5/Volume Track 5", "001100" },
        { "Volume Track 6", "mixer/strip 6/Volume Track 6", "001100" },
        { "Volume Track 7", "mixer/strip 7/Volume Track 7", "001100" },
        { "Volume Track 8", "mixer/strip 8/Volume Track 8", "001100" },
        { "Volume Master ", "mixer/Volume Master /Volume Master ", "001100" },
        { "Reset Mixer", "mixer/Reset Mixer", "001100" },
        { "Start Sample", "sampleEditor/Start Sample", "000011" },
        { "End Sample", "sampleEditor/End Sample", "000011" },
        { "Filter Active", "sampleEditor/Filter Active", "000011" },
        { "Filter Frequency", "sampleEditor/Filter Frequency", "000011" },
        { "Filter Resonance", "sampleEditor/Filter Resonance", "000011" },
        { "Filter Type LP", "sampleEditor/Filter Type LP", "000011" },
        { "Filter Type BP", "sampleEditor/Filter Type BP", "000011" },
        { "Filter Type HP", "sampleEditor/Filter Type HP", "000011" },
        { "Cue Hold", "keyboard/Cue Hold", "110011" },
        { "Solo Hold", "keyboard/Solo Hold", "110011" },
        { "Snapshot Generate", "keyboard/Snapshot Generate", "110011" },
        { "Snapshot Clear All", "keyboard/Snapshot Clear All", "110011" },
        { "Snapshot Hold", "keyboard/Snapshot Hold", "110011" },
        { "Performance Quantization", "keyboard/Performance Quantization", "110011" },
        { "Next Preset", "", "111111" },
        { "Previous Preset", "", "111111" },
        { "Complexity", "controlPanel/Complexity", "111111" },
        { "Transpose Pitch Down", "sequencer/shiftTool/Shift Left", "010001" },
        { "Transpose Pitch Up", "sequencer/shiftTool/Shift Right", "010001" },
};

// Adds nothing to the shared fixture; it gives the test its own suite name.
struct ControlsTest : edittest::EditorFixture
{
};
} // namespace

// Gathers first and compares afterwards. Six passes set a panel and a lane and add one digit per
// command, so each string grows in the order the table is written: "100010" for "Shift Left" means
// shown in the Steps lane with no panel and with the sample editor open, and hidden in the other
// four passes.
TEST_F (ControlsTest, EveryCommandFindsTheControlAndShowsWhereItDidBefore)
{
    // The table is read by command index. With a row too few the loop below would read past its
    // end, and a row too many would go unchecked, so a new command does not compile until it has
    // its row here.
    static_assert (std::size (places) == numMidiCommands);
    auto& e = open();
    // Switches learn mode on; the boxes read below belong to its overlay.
    click (e.header->getMidiLearnButton());
    pumpFor (20);
    auto& overlay = *e.midiMappingPanel;
    std::vector<juce::String> shown (numMidiCommands);
    // This order of panels, with the lane as the inner loop, fixes which digit stands for what.
    // With the lane outside, "110011" would come out as "101101".
    for (auto panel : { BWEditorPanel_None, BWEditorPanel_Mixer, BWEditorPanel_SampleEditor })
        for (auto lane : { BWSequencerMode_Steps, BWSequencerMode_Pitch })
        {
            // The lane first: choosing a lane closes the lower panel.
            e.manager.setSequencerMode (lane);
            e.manager.setCurrentEditorPanel (panel);
            // Brings the boxes up to date right here, so the digits can be read without running
            // the message loop first.
            overlay.updateBoxVisibility();
            for (int i = 0; i < numMidiCommands; ++i)
                shown[(size_t) i] << (overlay.getBox (i).isVisible() ? "1" : "0");
        }
    // The control is compared once, after the last pass, while the visibility covers all six.
    for (int i = 0; i < numMidiCommands; ++i)
    {
        const auto& place = places[i];
        // Ties row and command together: with two rows swapped the count would still fit, and the
        // checks below would compare the wrong pair.
        EXPECT_EQ (midiCommands[(size_t) i].name, juce::String (place.name)) << "entry " << i;
        EXPECT_EQ (pathOf (overlay.getBox (i).control, e), juce::String (place.path)) << place.name;
        // Two commands may share a control. The transpose commands expect the same arrows as the
        // shift commands, and their digits, "010001" against "100010", make sure that the boxes of
        // both are not shown in the same pass.
        EXPECT_EQ (shown[(size_t) i], juce::String (place.shown)) << place.name;
    }
    // Puts the Steps lane and the closed panel back before the test ends, the lane first once
    // more.
    e.manager.setSequencerMode (BWSequencerMode_Steps);
    e.manager.setCurrentEditorPanel (BWEditorPanel_None);
}
