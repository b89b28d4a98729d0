#pragma once

// What a test program or a benchmark that opens windows needs of the X server
// before JUCE starts, for as long as the program runs.
//
// JUCE 7 puts WM_PROTOCOLS on every new window but only looks the atom up, never
// creates it; on an X server without a window manager (Xvfb) the atom is missing
// and the first real window dies with BadAtom. The atoms it needs are created on
// a connection kept open until the end, so the server keeps them.
//
// JUCE installs its forgiving X error handler only in a JUCEApplication; any
// other program keeps Xlib's default, which prints the error and exits. A window
// destroyed between a request that names it and the server's reply (a drag
// image going away) is an ordinary race, so BadWindow is ignored; every other
// error goes on to the handler before, so real faults still stop the program.

namespace tamborix::test
{
class XServerSetup
{
public:
    XServerSetup();
    ~XServerSetup();
    XServerSetup (const XServerSetup&) = delete;
    XServerSetup& operator= (const XServerSetup&) = delete;

    // Puts the BadWindow filter in front of the X error handler in place (done
    // once by the constructor).
    static void ignoreVanishedWindows();

private:
    void* display = nullptr;
};
} // namespace tamborix::test
