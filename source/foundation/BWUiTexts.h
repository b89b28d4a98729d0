/*
 * Builds the interface's wording once as constant strings during static initialisation and offers
 * three ways to reach it. Code that knows which text it wants uses the variable; inOrder lists
 * pointers to those same variables for code that walks or numbers them; laneControlText() picks a
 * control name by lane and column from a table. That table holds copies made from the strings
 * declared before it, so the declarations have to stay above it. No text is changed after
 * start-up, so readers need no lock.
 */
#pragma once

// Texts of the interface: help texts and tooltips, short control names and the
// names of the commands that MIDI learn offers (their ids and table are in
// BWMidiCommands.h).
//
// The short names double as component IDs of the controls that MIDI learn
// finds. Texts are kept exactly as shipped, typos, missing blanks after
// full stops and trailing blanks included: changing one breaks a lookup.

#include <JuceHeader.h>

#include <array>
#include <cstdint>
#include <optional>

namespace uiTexts
{
// Help texts and tooltips of the control panel, the sequencer tools and the settings.
inline const juce::String aiToggleHelp {
    "Enable or Disable the A.I.Randomization.While disabled Tamborix will generate patterns randomly and when enabled Tamborix will generate Patterns based on your selected genres(up to 3)"
};
// The inline keyword gives the whole program one object per text, so its address is the same in
// each source file that includes this header. With plain const every including file would own a
// copy, and a pointer taken from inOrder in one file could not be compared with
// &randomizeAllStepsHelp in another.
inline const juce::String randomizeAllStepsHelp { "Randomize all steps" };
inline const juce::String remixModeHelp {
    "Remix mode. This will create a new variation of the currently loaded pattern each time you click on the main randomization button"
};
inline const juce::String smartModeHelp {
    "SMART mode. This will create a new pattern based on your other presets that you have marked as SMART each time you click on the main randomization button"
};
inline const juce::String fullRandomModeHelp {
    "Full Random mode. This will generate a completely new pattern each time you click on the main randomization button"
};
// The declarations and inOrder run in the same sequence, so a text's place here, counted from
// zero, is its index there: undo is the sixth declaration and inOrder[5]. Insert or move a line in
// both places or in neither, since an insertion shifts the index of every later text.
inline const juce::String undo { "Undo" };
inline const juce::String randomizeSamplesHelp { "This will randomize all the loaded samples." };
inline const juce::String temporarilyRandomHelp {
    "This will create a new pattern for as long as the button is pressed, then return to the previous state.This can be combined with the Full Random mode or the Remix mode."
};
// Differs from lockTrackPrefix only by the blank at the end of the prefix. Trimming texts before
// comparing them would make the two equal.
inline const juce::String lockTrack { "Lock Track" };
// Has the same characters as quantization further down but is a separate object. A search of
// inOrder by content stops here, at index 9, and does not reach the control name at index 59;
// comparing addresses keeps the two apart.
inline const juce::String quantizationTooltip { "Quantization" };
inline const juce::String infinityHelp {
    "Activating the infinity mode will cause a new pattern variation to be created each time the sequencer completes a loop.You can set the number of passes before a new variation is generated."
};
inline const juce::String clearTrack { "Clear Track" };
inline const juce::String copyTrack { "Copy Track" };
inline const juce::String swapTrack { "Swap Track" };
// The numbered counterpart, trackMutePrefix, has its words the other way round. Appending a number
// to this text gives "Mute Track3", whereas the per-track name is "Track Mute 3", so neither can
// be derived from the other. The solo pair behaves the same way.
inline const juce::String muteTrack { "Mute Track" };
inline const juce::String soloTrack { "Solo Track" };
inline const juce::String showGenrePanel { "Show genre panel" };
inline const juce::String generationSelectionHelp {
    "With these controls you can choose what Tamborix will generate for you next . A new pattern, a new set of sounds, or a pattern + sounds.This can be combined with our A.I.mode."
};
// The wording speaks of the selected tab and names no lane, so one text serves whichever lane is
// showing. The names that do tell the lanes apart are stepsDice to panDice.
inline const juce::String laneDiceHelp {
    "This randomizes all setting for the selected tab. The amount of randomization by default is determied by the main complexity slider, or can be set to custom value(s) from the controls inside the tab"
};
inline const juce::String complexityHelp {
    "This slider allows you to adjust the complexity of the pattern Tamborix will generate next. Moving it to the left will result in a simpler pattern with fewer notes, while shifting it to the right will create a busier, more complex pattern."
};
inline const juce::String lockStepsHelp {
    "Engaging the lock icon will allow you to select the steps that will be locked when a new pattern is generated.Reset will clear all locked steps."
};
// Limited to the selected tab, while resetAllHelp below covers all tabs. Swapping the two would
// tell the user that the other tabs are kept when they are about to be reset.
inline const juce::String laneResetHelp { "This resets to default all setting for the selected tab" };
inline const juce::String resetAllHelp { "This resets to default all setting for all tabs." };
inline const juce::String flamHelp {
    "This activates the flam controls, allowing you to set a flam amount for each step."
};
inline const juce::String copyPasteHelp {
    "This enables copy/paste mode, allowing you to copy any section to another within the pattern once activated."
};
// The choices 1 to 4 are written into the sentence rather than filled in from a constant. Nothing
// in this header ties them to the code that merges notes, so a different range there leaves this
// text as it is.
inline const juce::String mergeNotesHelp {
    "Activating this feature allows you to merge notes within a specific section. You can tap repeatedly to cycle through options for 1, 2, 3, or 4 notes."
};
inline const juce::String sampleEditorHelp { "This will open the audio editor for the selected sequencer" };
inline const juce::String playbackTriggerHelp {
    "These controls let you choose whether Tamborix will start and stop automatically along with your DAW or triggered manually from MIDI or your MIDI keyboard(Sequencers section on the bottom keyboard). You can trigger the whole engine or each sequencer individually."
};
inline const juce::String retriggerHelp {
    "Retrigger mode ensures that all play heads restart from step 1 whenever a new key is pressed, making it particularly useful for patterns with sequences of varying step lengths."
};
inline const juce::String midiImportMappingHelp {
    "Here you can configure the MIDI mapping for importing MIDI files into the Tamborix sequencer. Assign each note from your MIDI file to its corresponding track in Tamborix. This mapping will be applied to all imported MIDI files until you modify this configuraiton."
};

// Names of controls and commands.
inline const juce::String nextPreset { "Next Preset" };
inline const juce::String previousPreset { "Previous Preset" };
inline const juce::String globalDice { "Global Dice" };
// From here the names are grouped by column, with five lanes in each group, while laneControlTexts
// groups them by lane. For dice, reset and active the index in inOrder is therefore 33 + 5 *
// column + lane: Volume Reset has column 1 and lane 3, which gives 41.
inline const juce::String stepsDice { "Steps Dice" };
inline const juce::String densityDice { "Density Dice" };
inline const juce::String pitchDice { "Pitch Dice" };
inline const juce::String volumeDice { "Volume Dice" };
inline const juce::String panDice { "Pan Dice" };
inline const juce::String stepsReset { "Steps Reset" };
inline const juce::String densityReset { "Density Reset" };
inline const juce::String pitchReset { "Pitch Reset" };
inline const juce::String volumeReset { "Volume Reset" };
inline const juce::String panReset { "Pan Reset" };
inline const juce::String stepsActive { "Steps Active" };
inline const juce::String densityActive { "Density Active" };
inline const juce::String pitchActive { "Pitch Active" };
inline const juce::String volumeActive { "Volume Active" };
inline const juce::String panActive { "Pan Active" };
inline const juce::String stepsEditor { "Steps Editor" };
inline const juce::String densityEditor { "Density Editor" };
inline const juce::String pitchEditor { "Pitch Editor" };
// Flam has an editor but no row in laneControlTexts. It also ends the regular spacing of inOrder:
// Pitch Editor is at 50, this name at 51, and Volume Editor at 52, one further than column and
// lane alone would give.
inline const juce::String flamEditor { "Flam Editor" };
inline const juce::String volumeEditor { "Volume Editor" };
inline const juce::String panEditor { "Pan Editor" };
inline const juce::String densityBypass { "Density Bypass" };
inline const juce::String panBypass { "Pan Bypass" };
inline const juce::String infinityOnOff { "Infinity On / Off" };
inline const juce::String infinityStep { "Infinity Step" };
inline const juce::String shuffle { "Shuffle" };
inline const juce::String quantization { "Quantization" };
inline const juce::String firstStep { "First Step" };
inline const juce::String lastStep { "Last Step" };
inline const juce::String resetAll { "Reset All" };
inline const juce::String diceRandomMode { "Dice Random Mode" };
inline const juce::String diceRemixMode { "Dice Remix Mode" };
inline const juce::String shiftLeft { "Shift Left" };
inline const juce::String shiftRight { "Shift Right" };
inline const juce::String trackDelay { "Track Delay" };
inline const juce::String selectAllTracks { "Select All Tracks" };
inline const juce::String mixer { "Mixer" };
inline const juce::String sampleEditor { "Sample Editor" };
inline const juce::String randomSample { "Random Sample" };
inline const juce::String lock { "Lock" };
inline const juce::String resetLock { "Reset Lock" };
inline const juce::String temporarilyRandom { "Temporarily Random" };
inline const juce::String changePerformanceMode { "Change performance mode" };
inline const juce::String toggleCopyColumns { "Toggle Copy Columns" };
inline const juce::String transposePitchUp { "Transpose Pitch Up" };
inline const juce::String transposePitchDown { "Transpose Pitch Down" };
inline const juce::String complexity { "Complexity" };
inline const juce::String fxPanelButton { "FX Panel Button" };

// Prefixes of per-track names; the track number 1 to 8 follows the blank.
inline const juce::String selectTrackPrefix { "Select Track " };
// A zero-based track index needs one added before it is appended: index 2 gives "Track Solo 3".
// inOrder holds only the bare prefix, so looking there for a complete name such as "Track Solo 3"
// by equality finds nothing.
inline const juce::String trackSoloPrefix { "Track Solo " };
inline const juce::String trackMutePrefix { "Track Mute " };
inline const juce::String lockTrackPrefix { "Lock Track " };
inline const juce::String eraseTrackPrefix { "Erase Track " };
inline const juce::String volumeTrackPrefix { "Volume Track " };
// Stands among the prefixes but is already a complete name, with no number to follow. Code that
// goes through this group and appends track numbers has to leave it out.
inline const juce::String volumeMaster { "Volume Master " }; // the trailing blank is part of the name
inline const juce::String panTrackPrefix { "Pan Track " };
inline const juce::String resetMixer { "Reset Mixer" };
inline const juce::String startSample { "Start Sample" };
inline const juce::String endSample { "End Sample" };
inline const juce::String filterActive { "Filter Active" };
// The sequence LP, BP, HP orders the names only. No filter type values are defined here, so a type
// number should not be worked out from a name's position.
inline const juce::String filterTypeLP { "Filter Type LP" };
inline const juce::String filterTypeBP { "Filter Type BP" };
inline const juce::String filterTypeHP { "Filter Type HP" };
inline const juce::String filterFrequency { "Filter Frequency" };
inline const juce::String filterResonance { "Filter Resonance" };
inline const juce::String cueHold { "Cue Hold" };
inline const juce::String soloHold { "Solo Hold" };
inline const juce::String snapshotGenerate { "Snapshot Generate" };
inline const juce::String snapshotClearAll { "Snapshot Clear All" };
inline const juce::String snapshotHold { "Snapshot Hold" };
inline const juce::String performanceQuantization { "Performance Quantization" };
// A text added after this one also needs a pointer in inOrder and a larger array size. An extra
// pointer without the larger size does not compile, but a larger size without the pointer does,
// and leaves a null entry at the end for readers to dereference.
inline const juce::String performanceRetrigger { "Performance Retrigger" };

// Every text above, in its fixed order.
inline const std::array<const juce::String*, 105> inOrder {
    &aiToggleHelp,
    &randomizeAllStepsHelp,
    &remixModeHelp,
    &smartModeHelp,
    &fullRandomModeHelp,
    &undo,
    &randomizeSamplesHelp,
    &temporarilyRandomHelp,
    &lockTrack,
    &quantizationTooltip,
    &infinityHelp,
    &clearTrack,
    &copyTrack,
    &swapTrack,
    &muteTrack,
    &soloTrack,
    &showGenrePanel,
    &generationSelectionHelp,
    &laneDiceHelp,
    &complexityHelp,
    &lockStepsHelp,
    &laneResetHelp,
    &resetAllHelp,
    &flamHelp,
    &copyPasteHelp,
    &mergeNotesHelp,
    &sampleEditorHelp,
    &playbackTriggerHelp,
    &retriggerHelp,
    &midiImportMappingHelp,
    &nextPreset,
    &previousPreset,
    &globalDice,
    &stepsDice,
    &densityDice,
    &pitchDice,
    &volumeDice,
    &panDice,
    &stepsReset,
    &densityReset,
    &pitchReset,
    &volumeReset,
    &panReset,
    &stepsActive,
    &densityActive,
    &pitchActive,
    &volumeActive,
    &panActive,
    &stepsEditor,
    &densityEditor,
    &pitchEditor,
    &flamEditor,
    &volumeEditor,
    &panEditor,
    &densityBypass,
    &panBypass,
    &infinityOnOff,
    &infinityStep,
    &shuffle,
    &quantization,
    &firstStep,
    &lastStep,
    &resetAll,
    &diceRandomMode,
    &diceRemixMode,
    &shiftLeft,
    &shiftRight,
    &trackDelay,
    &selectAllTracks,
    &mixer,
    &sampleEditor,
    &randomSample,
    &lock,
    &resetLock,
    &temporarilyRandom,
    &changePerformanceMode,
    &toggleCopyColumns,
    &transposePitchUp,
    &transposePitchDown,
    &complexity,
    &fxPanelButton,
    &selectTrackPrefix,
    &trackSoloPrefix,
    &trackMutePrefix,
    &lockTrackPrefix,
    &eraseTrackPrefix,
    &volumeTrackPrefix,
    &volumeMaster,
    &panTrackPrefix,
    &resetMixer,
    &startSample,
    &endSample,
    &filterActive,
    &filterTypeLP,
    &filterTypeBP,
    &filterTypeHP,
    &filterFrequency,
    &filterResonance,
    &cueHold,
    &soloHold,
    &snapshotGenerate,
    &snapshotClearAll,
    &snapshotHold,
    &performanceQuantization,
    &performanceRetrigger,
};
} // namespace uiTexts

// Control names of each lane, in lane order (Steps, Density, Pitch, Volume,
// Pan), each row in the order Dice, Reset, Active, Editor, Bypass. Only Density
// and Pan have a bypass; the other rows hold an empty text there.
namespace laneControl
{
// The enumerators serve directly as indices into a row of laneControlTexts, so their order has to
// match the order of the texts in each row. Reordering only one side still compiles and returns
// the wrong names.
enum class Column : size_t
{
    dice = 0,
    reset,
    active,
    editor,
    bypass,
    // Not a column but the row length, 5 at present. A new column belongs before it; the rows then
    // grow by one, and a row that is given no text for the new column gets an empty string there.
    numColumns
};
}

// The elements are copies, so the address of an entry differs from that of the uiTexts variable it
// came from: compare by content. The copying happens during static initialisation and relies on
// the source strings being declared earlier in this header, and so constructed first.
inline const std::array<std::array<juce::String, (size_t) laneControl::Column::numColumns>, 5> laneControlTexts { {
    { uiTexts::stepsDice, uiTexts::stepsReset, uiTexts::stepsActive, uiTexts::stepsEditor, juce::String() },
    { uiTexts::densityDice, uiTexts::densityReset, uiTexts::densityActive, uiTexts::densityEditor,
      uiTexts::densityBypass },
    { uiTexts::pitchDice, uiTexts::pitchReset, uiTexts::pitchActive, uiTexts::pitchEditor, juce::String() },
    { uiTexts::volumeDice, uiTexts::volumeReset, uiTexts::volumeActive, uiTexts::volumeEditor, juce::String() },
    { uiTexts::panDice, uiTexts::panReset, uiTexts::panActive, uiTexts::panEditor, uiTexts::panBypass },
} };

// Returns a reference into the table, valid as long as the table exists, so nothing is copied.
// Lane 1 with bypass gives "Density Bypass"; lane 2 with bypass gives an empty string, which a
// caller has to take as "no such control".
inline const juce::String& laneControlText (size_t lane, laneControl::Column column)
{
    // Neither index is checked: lane must be below 5, and column must be a real column, not
    // numColumns.
    return laneControlTexts[lane][(size_t) column];
}
