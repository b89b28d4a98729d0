// Every test program (and benchmark) outlives a window that vanishes while a
// request naming it is on its way, and still stops at any other X error.
#include "support/XServerSetup.h"

#include <cstdlib>
#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xlib.h>

namespace
{
// What a drag image does to a window-tree query: the window is gone by the time
// the server reads the request.
void queryAVanishedWindow (Display* display)
{
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (display, window);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
        XFree (children);
    XSync (display, False);
}
} // namespace

TEST (TestProgramXErrors, AVanishedWindowIsIgnoredAndAnyOtherErrorStillStopsTheProgram)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";
    // A fresh process for each case: Xlib's default handler exits.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            auto* display = XOpenDisplay (nullptr);
            queryAVanishedWindow (display);
            queryAVanishedWindow (display);
            std::_Exit (7);
        },
        testing::ExitedWithCode (7), "");

    // Installed a second time, the filter still hands other errors on, not to itself.
    EXPECT_EXIT (
        {
            tamborix::test::XServerSetup::ignoreVanishedWindows();
            auto* display = XOpenDisplay (nullptr);
            queryAVanishedWindow (display);
            XFree (XGetAtomName (display, (Atom) 0x7ffffff0));
            XSync (display, False);
            std::_Exit (7);
        },
        testing::ExitedWithCode (1), "BadAtom");
}
