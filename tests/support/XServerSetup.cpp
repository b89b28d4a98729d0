/*
 * Filters X errors for the whole process and creates the atoms over a private connection. The
 * filter goes in first and stays even when the display cannot be opened; without DISPLAY neither
 * step happens and the destructor has nothing to close.
 */
#include "XServerSetup.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <initializer_list>

namespace
{
XErrorHandler passedOn = nullptr;

int ignoreBadWindow (Display* display, XErrorEvent* event)
{
    if (event->error_code == BadWindow)
        return 0;
    return passedOn != nullptr ? passedOn (display, event) : 0;
}
} // namespace

namespace tamborix::test
{
void XServerSetup::ignoreVanishedWindows()
{
    auto* previous = XSetErrorHandler (ignoreBadWindow);
    // Installed twice, the filter must not pass errors on to itself.
    if (previous != ignoreBadWindow)
        passedOn = previous;
}

XServerSetup::XServerSetup()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    ignoreVanishedWindows();
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;
    // False creates a missing atom; True would only look it up and return None.
    for (auto* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
        XInternAtom (d, name, False);
    XSync (d, False);
    display = d;
}

XServerSetup::~XServerSetup()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}
} // namespace tamborix::test
