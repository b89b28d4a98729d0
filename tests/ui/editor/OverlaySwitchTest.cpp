// The editor's overlay switch on its own: which overlay a press leaves open and what
// it asks the editor to do, in order.
#include "ui/editor/BWOverlaySwitch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Overlay = BWOverlaySwitch::Overlay;
using Press = BWOverlaySwitch::Press;

// These names end up inside the recorded call strings, so the expected lists in the table below
// have to spell them exactly the same way, midiLearn with its capital included.
const char* nameOf (Overlay o)
{
    switch (o)
    {
        case Overlay::none: return "none";
        case Overlay::info: return "info";
        case Overlay::library: return "library";
        case Overlay::settings: return "settings";
        case Overlay::midiLearn: return "midiLearn";
        case Overlay::exporting: return "exporting";
        case Overlay::genre: return "genre";
    }
    // Reached only by a value that matches no enumerator; a question mark then shows up in the
    // failure text.
    return "?";
}

// Turns each request from the switch into one string, in arrival order. Comparing the whole vector
// therefore catches a wrong order, a missing request and an extra one alike.
struct RecordingHost : BWOverlaySwitch::Host
{
    // A close with nothing open is recorded as "close none", and the tables expect it: the switch
    // sends this request even from the empty state.
    void closeOverlay (Overlay open) override { calls.push_back (std::string ("close ") + nameOf (open)); }
    void openOverlay (Overlay o, bool showSamples) override
    {
        calls.push_back (std::string ("open ") + nameOf (o) + (showSamples ? " samples" : ""));
    }
    void openLibraryToSave() override { calls.push_back ("open library to save"); }
    void toggleSavePanel() override { calls.push_back ("toggle save panel"); }
    // This text shares the "close " prefix with closeOverlay's strings, so the prefix test in the
    // long run below has to leave it out.
    void closePressed() override { calls.push_back ("close pressed"); }
    std::vector<std::string> calls;
};

// One row of the table: a starting state reached through real presses, the press under test, and
// both of its results.
struct Case
{
    const char* name;
    std::vector<Press> before; // brings the switch to its state first
    Press press;
    Overlay after;
    // Holds only the requests of the press under test, not those made while reaching the starting
    // state.
    std::vector<std::string> calls;
};
} // namespace

TEST (OverlaySwitch, EachPressLeavesTheRightOverlayOpenAndAsksForTheRightSteps)
{
    const std::vector<Case> cases {
        { "info opens", {}, Press::info, Overlay::info, { "close none", "open info" } },
        { "info again closes", { Press::info }, Press::info, Overlay::none, { "close info" } },
        { "settings opens", {}, Press::settings, Overlay::settings, { "close none", "open settings" } },
        { "settings again closes", { Press::settings }, Press::settings, Overlay::none, { "close settings" } },
        { "midi learn opens", {}, Press::midiLearn, Overlay::midiLearn, { "close none", "open midiLearn" } },
        { "midi learn again closes", { Press::midiLearn }, Press::midiLearn, Overlay::none, { "close midiLearn" } },
        { "export opens", {}, Press::exporting, Overlay::exporting, { "close none", "open exporting" } },
        { "export again closes", { Press::exporting }, Press::exporting, Overlay::none, { "close exporting" } },
        { "genre opens", {}, Press::genre, Overlay::genre, { "close none", "open genre" } },
        { "genre again closes", { Press::genre }, Press::genre, Overlay::none, { "close genre" } },
        // Another overlay's button closes the open one first.
        { "info to settings", { Press::info }, Press::settings, Overlay::settings, { "close info", "open settings" } },
        { "genre to export", { Press::genre }, Press::exporting, Overlay::exporting, { "close genre", "open exporting" } },
        { "library to midi learn", { Press::library }, Press::midiLearn, Overlay::midiLearn,
          { "close library", "open midiLearn" } },
        // The preset name shows the presets, a sample button the samples; either one
        // closes the library whichever opened it.
        { "preset name opens presets", {}, Press::library, Overlay::library, { "close none", "open library" } },
        { "sample button opens samples", {}, Press::librarySamples, Overlay::library,
          { "close none", "open library samples" } },
        { "sample button closes presets", { Press::library }, Press::librarySamples, Overlay::none,
          { "close library" } },
        { "preset name closes samples", { Press::librarySamples }, Press::library, Overlay::none, { "close library" } },
        // Save: in an open library only its save panel changes; elsewhere the library
        // opens to save.
        { "save opens the library to save", {}, Press::savePreset, Overlay::library,
          { "close none", "open library to save" } },
        { "save over settings", { Press::settings }, Press::savePreset, Overlay::library,
          { "close settings", "open library to save" } },
        { "save in the library", { Press::library }, Press::savePreset, Overlay::library, { "toggle save panel" } },
        { "save twice", { Press::savePreset }, Press::savePreset, Overlay::library, { "toggle save panel" } },
        // An overlay's own close.
        { "close info", { Press::info }, Press::close, Overlay::none, { "close pressed", "close info" } },
        { "close export", { Press::exporting }, Press::close, Overlay::none, { "close pressed", "close exporting" } },
        { "close library", { Press::library }, Press::close, Overlay::none, { "close pressed", "close library" } },
        { "close with none open", {}, Press::close, Overlay::none, { "close pressed", "close none" } },
    };
    for (const auto& c : cases)
    {
        // A fresh host and switch per row keep rows independent. The host comes first because the
        // switch calls it on each press, so it must outlive the switch.
        RecordingHost host;
        BWOverlaySwitch overlays (host);
        for (auto p : c.before)
            overlays.press (p);
        // Drops what the setup presses recorded. In "info again closes" the setup leaves "close
        // none" and "open info", and without this line they would stand before the expected "close
        // info".
        host.calls.clear();
        overlays.press (c.press);
        EXPECT_EQ (overlays.current(), c.after) << c.name << ": " << nameOf (overlays.current());
        EXPECT_EQ (host.calls, c.calls) << c.name;
    }
}

TEST (OverlaySwitch, AtMostOneOverlayIsOpenAlongAnyRunOfPresses)
{
    // Every press that opens something closes what was open first, so the editor is
    // never asked to show a second overlay over the first.
    const Press all[] = { Press::info,        Press::settings,  Press::library, Press::librarySamples, Press::savePreset,
                          Press::midiLearn,   Press::exporting, Press::genre,   Press::close };
    RecordingHost host;
    BWOverlaySwitch overlays (host);
    EXPECT_EQ (overlays.current(), Overlay::none);
    // The overlay an editor would be showing, followed through the recorded requests and compared
    // with the switch's own state after every press.
    Overlay shown = Overlay::none;
    // A fixed seed gives the same 2000 presses on each run, so a failure can be repeated.
    unsigned state = 7;
    for (int i = 0; i < 2000; ++i)
    {
        // Unsigned overflow wraps, which the generator relies on. With 32 bits the first state is
        // 3429651764; shifted right by 16 it is 52332, and modulo 9 that picks index 6, exporting.
        state = state * 1103515245u + 12345u;
        // The upper bits are used because the lowest bit of such a generator merely alternates
        // between 0 and 1.
        const auto p = all[(state >> 16) % std::size (all)];
        host.calls.clear();
        overlays.press (p);
        for (const auto& call : host.calls)
        {
            // Searching backwards from position 0 can match only at the start, which makes rfind a
            // prefix test. "close pressed" reports the button and closes no overlay by itself, so
            // it must not change the mirror.
            if (call.rfind ("close ", 0) == 0 && call != "close pressed")
            {
                // The close must name the overlay that is really showing, or "none" when there is
                // none.
                EXPECT_EQ (call, std::string ("close ") + nameOf (shown));
                shown = Overlay::none;
            }
            else if (call.rfind ("open ", 0) == 0)
            {
                EXPECT_EQ (shown, Overlay::none) << call;
                // The library has three opening texts, plain, " samples" and " to save", and one
                // prefix covers them. For the others the press has already returned, so current()
                // gives the overlay.
                shown = call.rfind ("open library", 0) == 0 ? Overlay::library : overlays.current();
            }
        }
        // Also covers presses that open and close nothing, such as a save in an open library,
        // where both sides must stay at library.
        EXPECT_EQ (shown, overlays.current()) << "press " << (int) p;
    }
}
