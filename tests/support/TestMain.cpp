// Test main: every test program runs with a fresh HOME so that nothing touches
// the real user's files, and with JUCE's message manager on the main thread.
#include "support/TestSupport.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace
{
void (*closeXServerConnection)() = nullptr;
void* xServerConnection = nullptr;

// JUCE 7 puts WM_PROTOCOLS on every new window but only looks the atom up,
// never creates it; on an X server without a window manager (Xvfb) the atom
// is missing and the first real window dies with BadAtom. Create the atoms it
// needs before JUCE starts, on a connection kept open until the end so the
// server keeps them.
void prepareXServer()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    auto* lib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (lib == nullptr)
        return;
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (lib, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (::dlsym (lib, "XInternAtom"));
    if (openDisplay == nullptr || internAtom == nullptr)
        return;
    using CloseDisplay = int (*) (void*);
    static CloseDisplay closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (lib, "XCloseDisplay"));

    if (auto* display = openDisplay (nullptr))
    {
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
            internAtom (display, name, 0);
        xServerConnection = display;
        closeXServerConnection = [] {
            if (closeDisplay != nullptr && xServerConnection != nullptr)
                closeDisplay (xServerConnection);
            xServerConnection = nullptr;
        };
    }
}
} // namespace

int main (int argc, char** argv)
{
    char templ[] = "/tmp/tamborix-home-XXXXXX";
    const char* home = ::mkdtemp (templ);
    if (home == nullptr)
        return 2;
    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_DATA_HOME");
    ::unsetenv ("XDG_DOCUMENTS_DIR");

    prepareXServer();
    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
        tamborix::test::flushMessages();
    }
    if (closeXServerConnection != nullptr)
        closeXServerConnection();
    juce::File (home).deleteRecursively();
    return result;
}
