#pragma once

// The interface palette (the hues the artwork is drawn in) and the six tables of
// track colours. Each table is defined once here; the other names the views use
// for the same tables are references to these. Colours by role live in the ui
// kit's uiColour, built on these hues.

#include <JuceHeader.h>

#include "model/BWTrackTypes.h"

#include <array>

namespace uiColourPalette
{
inline const juce::Colour pinkAccent { 0xffff6e81 }; // settings overlay, effect page toggles
inline const juce::Colour darkPinkAccent { 0xff6c495f }; // text and image buttons, centred-thumb slider
inline const juce::Colour buttonPink {
    0xffff6e81
}; // buttons, combo boxes, tabs, sample editor, scale grid, effect selector
inline const juce::Colour slateGrey { 0xff585c72 }; // text buttons
inline const juce::Colour lavenderGrey { 0xff9398b7 }; // sample editor buttons, sample list rows
inline const juce::Colour slateBlue { 0xff5a5c7c }; // track icon popup
inline const juce::Colour panelDark { 0xff3b3c53 }; // performance keyboard buttons and white keys
inline const juce::Colour steelGrey { 0xff858aab }; // performance keyboard buttons
inline const juce::Colour keyboardPink { buttonPink }; // performance keyboard buttons
inline const juce::Colour keyboardDarkPink { 0xff6c495f }; // performance keyboard buttons
inline const juce::Colour shadowBlack { 0x80000000 }; // sequencer track rows
// Fields, plates and progress bar backgrounds of the editor shell.
inline const juce::Colour fieldDark { 0xff343548 };
} // namespace uiColourPalette

// Track colours, indexed by a track's colour index: 0 black, 1 the pink accent,
// 2 to 9 the eight track colours (a new track takes its index + 2). The tables
// hold the same colours in the shades of different surfaces.
using TrackColourTable = std::array<juce::Colour, numTrackColours>;

// The track colour itself: icons, buttons, sliders, keys, step values.
inline const TrackColourTable trackColours {
    juce::Colour (0xff000000), juce::Colour (0xffff6e81), juce::Colour (0xffdb5288), juce::Colour (0xffffa374),
    juce::Colour (0xfff8f47c), juce::Colour (0xff74ffac), juce::Colour (0xff5cffe8), juce::Colour (0xff8bc5ff),
    juce::Colour (0xff9f92ff), juce::Colour (0xffd86ce4),
};

// Step views of the sequencer.
inline const TrackColourTable trackColoursSoft {
    juce::Colour (0xff000000), juce::Colour (0xffff6e81), juce::Colour (0xff974168), juce::Colour (0xff926454),
    juce::Colour (0xff8f8d58), juce::Colour (0xff4d9270), juce::Colour (0xff41928e), juce::Colour (0xff587599),
    juce::Colour (0xff625c99), juce::Colour (0xff7f498c),
};

// White keys of the performance keyboard.
inline const TrackColourTable trackColoursMid {
    juce::Colour (0xff000000), juce::Colour (0xffff6e81), juce::Colour (0xff7f5176), juce::Colour (0xff8c6d6f),
    juce::Colour (0xff898972), juce::Colour (0xff5b8d82), juce::Colour (0xff538d97), juce::Colour (0xff63799f),
    juce::Colour (0xff6a679f), juce::Colour (0xff7e5a96),
};

// Sequencer panel, per-track effect strip, the library's sample lanes.
inline const TrackColourTable trackColoursDim {
    juce::Colour (0xff000000), juce::Colour (0xffff6e81), juce::Colour (0xff5b405e), juce::Colour (0xff62515a),
    juce::Colour (0xff61615b), juce::Colour (0xff466365), juce::Colour (0xff426371), juce::Colour (0xff4b5775),
    juce::Colour (0xff4f4d75), juce::Colour (0xff5a4670),
};

// Row and strip backgrounds.
inline const TrackColourTable trackColoursDark {
    juce::Colour (0xff000000), juce::Colour (0xffff6e81), juce::Colour (0xff533048), juce::Colour (0xff5c4543),
    juce::Colour (0xff5a5945), juce::Colour (0xff395c51), juce::Colour (0xff335c60), juce::Colour (0xff3f4d66),
    juce::Colour (0xff444066), juce::Colour (0xff52375f),
};

// Drawn on top of a track colour: white, but the dark shade on the three light
// colours (indexes 4, 5 and 6).
inline const TrackColourTable trackContrastColours {
    juce::Colour (0xff000000), juce::Colour (0xffff6e81), juce::Colour (0xffffffff), juce::Colour (0xffffffff),
    juce::Colour (0xff5a5945), juce::Colour (0xff395c51), juce::Colour (0xff335c60), juce::Colour (0xffffffff),
    juce::Colour (0xffffffff), juce::Colour (0xffffffff),
};

// Other names the views use for the same tables.
inline const TrackColourTable& trackColoursMedium = trackColoursSoft;
inline const TrackColourTable& trackColoursMuted = trackColoursDim;
inline const TrackColourTable& trackTextColours = trackContrastColours;
inline const TrackColourTable& performanceKeyColours = trackColoursMid;

// A colour index read from a damaged state or preset may lie outside the tables:
// it is clamped here, before any lookup.
inline juce::Colour trackColourAt (const TrackColourTable& table, int colourIndex) noexcept
{
    return table[(size_t) juce::jlimit (0, (int) table.size() - 1, colourIndex)];
}

// Named colours of the sample editor, the waveform and the mixer (with the kit's
// `transparent` and `accent`).
