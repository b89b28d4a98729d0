#pragma once

// The effects view's colours, in the interface palette.

#include <JuceHeader.h>

namespace uiColourPalette
{
inline const juce::Colour fxBrightText { 0xffebebeb };    // titles, values, lit meter dots, the selected slot
inline const juce::Colour fxDimText { 0xff858aab };       // unselected slots, switch captions when off
inline const juce::Colour fxBox { 0xff343548 };           // strips, pages, slot stacks, highlighted menu items
inline const juce::Colour fxOffFill { 0xff3b3c53 };       // drag plates, the meters' default bars
inline const juce::Colour fxControlWell { 0xff292a39 };   // slider tracks, selectors, empty slots
inline const juce::Colour fxDeepWell { 0xff22233c };      // unlit dots, LEDs, toggles when off
inline const juce::Colour fxFilledSlot { 0xff474963 };    // a slot holding an effect, its menu
inline const juce::Colour fxRoomOn { 0xff474962 };        // the chosen reverb room
inline const juce::Colour fxAccent { 0xffff6e81 };        // toggles when on, the current type in the menu
inline const juce::Colour fxTransparent { 0x00000000 };   // draws nothing
} // namespace uiColourPalette
