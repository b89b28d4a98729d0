#pragma once

// The views' colours by role. Each name says where a colour is drawn; names that
// share a value are kept apart where their roles differ, so that one can change
// without the other. Values that the interface palette holds come from it.

#include <JuceHeader.h>

#include "ui/kit/BWColours.h"

namespace uiColour
{
// Surfaces and shades
inline const juce::Colour background { 0xff252533 }; // the editor and its panels
inline const juce::Colour panel { uiColourPalette::panelDark }; // raised plates: header, popups, info
inline const juce::Colour field { uiColourPalette::fieldDark }; // fields, lanes and inputs
inline const juce::Colour libraryBackground { 0xff1c1c26 }; // the library's lists and panels
inline const juce::Colour packHeader { 0xff131321 };
inline const juce::Colour selectorBackground { 0xff1c1c26 };
inline const juce::Colour maskTint { 0xff1a1c30 }; // over the editor while an overlay is open
inline const juce::Colour backdropTop { uiColourPalette::slateBlue }; // the overlay backdrop's gradient
inline const juce::Colour backdropBottom { 0xff4e506c };
inline const juce::Colour dimmer { 0x4c000000 }; // behind an open message
inline const juce::Colour dropShadow { 0x40000000 };
inline const juce::Colour menuShadow { 0x66000000 };
inline const juce::Colour rowShadow { uiColourPalette::shadowBlack };
inline const juce::Colour transparent { 0x00000000 }; // nothing drawn

// Text
inline const juce::Colour text { 0xffebebeb };
inline const juce::Colour textBright { 0xffffffff };
inline const juce::Colour textSoft { uiColourPalette::lavenderGrey }; // labels and unselected rows
inline const juce::Colour textDim { uiColourPalette::steelGrey }; // captions of controls and quiet labels
inline const juce::Colour caption { 0xffc9ccdb }; // control panel captions
inline const juce::Colour caret { 0xffebebeb };
inline const juce::Colour caretDim { uiColourPalette::steelGrey };
inline const juce::Colour textSelection { uiColourPalette::darkPinkAccent };
inline const juce::Colour nameSelection { uiColourPalette::lavenderGrey };
inline const juce::Colour searchSelection { uiColourPalette::steelGrey };
inline const juce::Colour tooltip { 0xff2b2b3b };
inline const juce::Colour tooltipText { 0xffc2c5d4 };
inline const juce::Colour pressed { 0xff8381bd }; // arrows and text while pressed
inline const juce::Colour buttonTextDisabled { uiColourPalette::slateGrey };
inline const juce::Colour stepperTextDisabled { uiColourPalette::steelGrey };
inline const juce::Colour genreText { 0xffacb1d2 };
inline const juce::Colour searchText { 0xffacb1d2 };
inline const juce::Colour searchOutline { uiColourPalette::steelGrey };
inline const juce::Colour current { 0xfff55464 }; // the preset that is loaded
inline const juce::Colour hovered { 0xfff55464 }; // a browser row under the mouse
inline const juce::Colour missingFileText { 0xff62657a };
inline const juce::Colour missingSampleText { uiColourPalette::lavenderGrey };
inline const juce::Colour infoBadge { 0xfff55464 }; // the header's notice label

// The accent: what is on, chosen or playing
inline const juce::Colour accent { uiColourPalette::pinkAccent };
inline const juce::Colour accentDim { uiColourPalette::darkPinkAccent }; // a plate under a lit control
inline const juce::Colour glow { 0xfff55464 }; // behind a lit button

// Buttons, toggles and icons
inline const juce::Colour buttonOff { uiColourPalette::panelDark };
inline const juce::Colour buttonOn { uiColourPalette::darkPinkAccent };
inline const juce::Colour buttonDown { uiColourPalette::panelDark }; // held
inline const juce::Colour buttonDownLight { 0xff4d4f6a }; // held, on a plate
inline const juce::Colour buttonLit { 0xff474963 }; // an image button that is on or held
inline const juce::Colour buttonBorder { uiColourPalette::darkPinkAccent };
inline const juce::Colour chosenFill { 0xff62465c }; // the chosen button or menu item
inline const juce::Colour actionButton { uiColourPalette::slateBlue }; // the save button
inline const juce::Colour panelButton { 0xff4d4f6a };
inline const juce::Colour pillButton { 0xff4e506c };
inline const juce::Colour toggleOff { uiColourPalette::fieldDark };
inline const juce::Colour toggleText { uiColourPalette::lavenderGrey };
inline const juce::Colour soloState { 0xffff3f71 }; // solo on
inline const juce::Colour muteState { 0xfff5de6f }; // mute on
inline const juce::Colour lockOn { 0xff57344d }; // a locked track or sample
inline const juce::Colour iconIdle { uiColourPalette::slateBlue }; // a track icon not chosen
inline const juce::Colour iconSoft { uiColourPalette::lavenderGrey };
inline const juce::Colour iconChosen { uiColourPalette::slateBlue };
inline const juce::Colour trackIconIdle { uiColourPalette::steelGrey }; // tint of the icon grid's images
inline const juce::Colour arrow { uiColourPalette::steelGrey };
inline const juce::Colour arrowShadow { uiColourPalette::fieldDark };
inline const juce::Colour tagOn { 0xff5c3747 };
inline const juce::Colour tagTextDisabled { uiColourPalette::darkPinkAccent };
inline const juce::Colour tagChip { 0xff5d4053 };
inline const juce::Colour tagComboOutline { uiColourPalette::fieldDark };
inline const juce::Colour selectorOn { uiColourPalette::slateBlue };
inline const juce::Colour storeButton { 0xff4e506c };
inline const juce::Colour storeText { 0xffeeeeee };
inline const juce::Colour addFolderHover { 0xff2a2b44 };
inline const juce::Colour browserTabOn { 0xff2d2d3e };
inline const juce::Colour browserTabOff { 0xff343648 };

// Sequencer
inline const juce::Colour stepEmpty { uiColourPalette::fieldDark }; // a step of a track with no sample
inline const juce::Colour stepDivider { 0xff252533 }; // between the thirds of a step in a divided beat
inline const juce::Colour beatFrame { 0xffeeeeee }; // the beat under the mouse
inline const juce::Colour copyColumn { 0xffc9ccdb }; // a beat column in copy mode, see-through
inline const juce::Colour meterWell { 0xff333447 }; // behind the meters
inline const juce::Colour masterMeter { 0xffc9ccdb }; // the master channel's meter
inline const juce::Colour stepper { 0xff4e506c }; // the lanes' steppers
inline const juce::Colour stepperDefault { uiColourPalette::panelDark }; // a stepper without its own colour
inline const juce::Colour pill { 0xff4d4f6a };
inline const juce::Colour pillDivider { uiColourPalette::fieldDark };
inline const juce::Colour valueDotRing { 0xff252533 };
inline const juce::Colour valueDotText { 0xffb3b5c5 };
inline const juce::Colour tab { 0xff4e506c };
inline const juce::Colour tabCurrent { uiColourPalette::fieldDark };
inline const juce::Colour tabPrevious { uiColourPalette::slateBlue }; // the tab left, fading out
inline const juce::Colour tabText { 0xffb3b5c5 };
inline const juce::Colour diceWell { uiColourPalette::slateBlue }; // behind the global dice
inline const juce::Colour diceIdle { 0xff4e506c };
inline const juce::Colour diceRim { 0xff313245 };
inline const juce::Colour diceShine { 0xff999999 }; // the dice's highlight, fading to diceShineEnd
inline const juce::Colour diceShineEnd { 0x00cccccc };
inline const juce::Colour sliderThumb { 0xffc9ccdb };
inline const juce::Colour sliderTrack { 0xff22233c };
inline const juce::Colour genreEdge { 0xff4e506c };

// Library
inline const juce::Colour laneSoloOn { 0xff57344d };
inline const juce::Colour laneSoloText { 0xffe33161 };
inline const juce::Colour laneMuteOn { 0xff61615b };
inline const juce::Colour laneMuteText { 0xffccdb9b };
inline const juce::Colour laneButtonOn { 0xff4d4f6a };
inline const juce::Colour presetRow { uiColourPalette::fieldDark };
inline const juce::Colour renameField { 0xff21233b }; // a preset being renamed
inline const juce::Colour selectedRow { 0xff1c1c26 };
inline const juce::Colour hoverFill { 0xff414367 };
inline const juce::Colour dropTarget { 0xff414367 }; // a sample row under a drag
inline const juce::Colour dragImage { uiColourPalette::panelDark }; // presets being dragged
inline const juce::Colour listScrollThumb { uiColourPalette::lavenderGrey };
inline const juce::Colour progressTrackDark { 0xff252533 };

// Menus, popups, scroll and progress bars
inline const juce::Colour comboBackground { uiColourPalette::panelDark };
inline const juce::Colour comboMenu { uiColourPalette::panelDark }; // the settings combos' menus
inline const juce::Colour pillCombo { 0xff4e506c }; // pill combos (scales, rates, mappings)
inline const juce::Colour menuFill { 0xff252533 };
inline const juce::Colour menuBorder { 0xff313245 };
inline const juce::Colour menuTicked { uiColourPalette::fieldDark };
inline const juce::Colour menuTickedText { 0xffebebeb };
inline const juce::Colour menuText { 0xffb3b5c5 };
inline const juce::Colour menuHighlight { uiColourPalette::fieldDark };
inline const juce::Colour stripMenuFill { uiColourPalette::fieldDark }; // the sequencer strip's combo menus
inline const juce::Colour stripMenuBorder { 0xff4d4f6a };
inline const juce::Colour stripMenuTickedText { uiColourPalette::pinkAccent };
inline const juce::Colour popupInside { 0xff252533 };
inline const juce::Colour popupOuter { 0xff414367 };
inline const juce::Colour popupButton { uiColourPalette::fieldDark };
inline const juce::Colour popupButtonOn { 0xff45303f };
inline const juce::Colour popupButtonDown { 0xff4e506c };
inline const juce::Colour popupScrollTrack { uiColourPalette::fieldDark };
inline const juce::Colour popupScrollThumb { 0xffc9ccdb };
inline const juce::Colour messageFrame { 0xff4d4f6a }; // a message's title bar and frame
inline const juce::Colour progressTrack { uiColourPalette::fieldDark };
inline const juce::Colour scrollThumb { 0xfff5de6f };
inline const juce::Colour scrollThumbBright { 0xffffffff };
inline const juce::Colour scrollTrack { uiColourPalette::panelDark };

// Range bar
inline const juce::Colour rangeTrough { 0xff2c2d3e }; // the whole loop
inline const juce::Colour rangeSpan { uiColourPalette::slateBlue }; // the range played
inline const juce::Colour rangeLine { 0xff252533 }; // the step line under the bar
inline const juce::Colour rangeLineSpan { uiColourPalette::darkPinkAccent };
inline const juce::Colour rangeLineStart { uiColourPalette::pinkAccent }; // the range's first step
inline const juce::Colour rangeButton { uiColourPalette::slateBlue };

// The settings overlay and the MIDI-learn overlay.
inline const juce::Colour selectedTab { 0xff5d4053 };
inline const juce::Colour frameBody { 0xff1c1c26 };
inline const juce::Colour frameTitle { uiColourPalette::steelGrey };
inline const juce::Colour enabledInputDot { 0xfff87d61 };
inline const juce::Colour learnCaption { 0xffff5a50 };
inline const juce::Colour learnControllerBox { 0xff00ff94 };
inline const juce::Colour learnKeyBox { 0xfff55464 };
inline const juce::Colour learnBoxOutline { 0xff22233c };
// Performance keyboard and export panel.
inline const juce::Colour keyIdle { 0xff4e506c }; // caption band and keys at rest
inline const juce::Colour keyHover { 0xff616482 }; // key under the mouse, current snapshot
inline const juce::Colour snapshotUser { 0xff898972 }; // a lit snapshot stored by the user
inline const juce::Colour snapshotGenerated { 0xff8c5a73 }; // a lit generated snapshot
inline const juce::Colour stripUserStored { 0xffaec867 }; // strip under a snapshot stored by the user
inline const juce::Colour captionText { 0xffb3b5c5 };
inline const juce::Colour dividerBlue { 0xff414367 };
inline const juce::Colour pillDark { 0xff292a39 }; // drag buttons' pill
inline const juce::Colour masterGrey { 0xffc9ccdb }; // all-tracks drag buttons
// The sample editor and the mixer.
inline const juce::Colour labelText { 0xff858aab }; // strip numbers
inline const juce::Colour lightGrey { 0xffc9ccdb }; // played waveform, filter bars, master fader
inline const juce::Colour dimWave { 0xff5a5c7c }; // waveform outside the play range
inline const juce::Colour pressedPlum { 0xff523d50 }; // sample editor buttons while on
inline const juce::Colour controlGrey { 0xff474963 }; // mixer buttons and pan at rest
inline const juce::Colour faderTrack { 0xff292a39 }; // fader groove
inline const juce::Colour soloOn { 0xff57344d };
inline const juce::Colour soloTextOn { 0xffd53b67 };
inline const juce::Colour muteOn { 0xff757c6c };
inline const juce::Colour muteTextOn { 0xffecfead };
// The effects view.
inline const juce::Colour fxControlWell { 0xff292a39 }; // slider tracks, selectors, empty slots
inline const juce::Colour fxDeepWell { 0xff22233c }; // unlit dots, LEDs, toggles when off
inline const juce::Colour fxFilledSlot { 0xff474963 }; // a slot holding an effect, its menu
inline const juce::Colour fxRoomOn { 0xff474962 }; // the chosen reverb room
} // namespace uiColour
