#pragma once

// Colours shared by the views: the interface palette and the six tables of
// track colours. Each table is defined once here; the other names the views
// use for the same tables are references to these.

#include <JuceHeader.h>

#include <array>

namespace uiColourPalette
{
inline const juce::Colour pinkAccent { 0xffff6e81 };       // settings overlay, effect page toggles
inline const juce::Colour darkPinkAccent { 0xff6c495f };   // text and image buttons, centred-thumb slider
inline const juce::Colour buttonPink { 0xffff6e81 };       // buttons, combo boxes, tabs, sample editor, scale grid, effect selector
inline const juce::Colour slateGrey { 0xff585c72 };        // text buttons
inline const juce::Colour lavenderGrey { 0xff9398b7 };     // sample editor buttons, sample list rows
inline const juce::Colour slateBlue { 0xff5a5c7c };        // track icon popup
inline const juce::Colour panelDark { 0xff3b3c53 };        // performance keyboard buttons and white keys
inline const juce::Colour steelGrey { 0xff858aab };        // performance keyboard buttons
inline const juce::Colour keyboardPink { buttonPink };     // performance keyboard buttons
inline const juce::Colour keyboardDarkPink { 0xff6c495f }; // performance keyboard buttons
inline const juce::Colour shadowBlack { 0x80000000 };      // sequencer track rows
// Fields, plates and progress bar backgrounds of the editor shell.
inline const juce::Colour fieldDark { 0xff343548 };
// The settings overlay and the MIDI-learn overlay.
inline const juce::Colour brightText { 0xffebebeb };
inline const juce::Colour dimText { lavenderGrey };
inline const juce::Colour selectedTab { 0xff5d4053 };
inline const juce::Colour frameBody { 0xff1c1c26 };
inline const juce::Colour frameTitle { steelGrey };
inline const juce::Colour panelBackground { 0xff252533 };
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
} // namespace uiColourPalette

// Track colours, indexed by a track's colour index: 0 black, 1 the pink accent,
// 2 to 9 the eight track colours (a new track takes its index + 2). The tables
// hold the same colours in the shades of different surfaces.
using TrackColourTable = std::array<juce::Colour, 10>;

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
namespace uiColour
{
inline const juce::Colour panelBackground { 0xff252533 }; // page background, empty filter bar
inline const juce::Colour box { 0xff343548 };             // page plate
inline const juce::Colour offFill { 0xff3b3c53 };         // buttons and boxes at rest
inline const juce::Colour brightText { 0xffebebeb };      // values, play line
inline const juce::Colour captionText { 0xffb3b5c5 };     // captions and labels
inline const juce::Colour labelText { 0xff858aab };       // strip numbers
inline const juce::Colour lightGrey { 0xffc9ccdb };       // played waveform, filter bars, master fader
inline const juce::Colour dimWave { 0xff5a5c7c };         // waveform outside the play range
inline const juce::Colour pressedPlum { 0xff523d50 };     // sample editor buttons while on
inline const juce::Colour controlGrey { 0xff474963 };     // mixer buttons and pan at rest
inline const juce::Colour faderTrack { 0xff292a39 };      // fader groove
inline const juce::Colour soloOn { 0xff57344d };
inline const juce::Colour soloTextOn { 0xffd53b67 };
inline const juce::Colour muteOn { 0xff757c6c };
inline const juce::Colour muteTextOn { 0xffecfead };
} // namespace uiColour
