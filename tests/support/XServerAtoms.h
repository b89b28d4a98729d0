#pragma once

// JUCE 7 puts WM_PROTOCOLS on every new window but only looks the atom up,
// never creates it; on an X server without a window manager (Xvfb) the atom
// is missing and the first real window dies with BadAtom. The test programs and
// the benchmarks that open windows create the atoms it needs before JUCE
// starts, on a connection kept open until the program ends so the server keeps
// them.

#include <cstdlib>
#include <dlfcn.h>

namespace tamborix::test
{
class XServerAtoms
{
public:
    XServerAtoms()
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
        closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (lib, "XCloseDisplay"));
        if (openDisplay == nullptr || internAtom == nullptr)
            return;
        display = openDisplay (nullptr);
        if (display == nullptr)
            return;
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
            internAtom (display, name, 0);
    }

    ~XServerAtoms()
    {
        if (closeDisplay != nullptr && display != nullptr)
            closeDisplay (display);
    }

    XServerAtoms (const XServerAtoms&) = delete;
    XServerAtoms& operator= (const XServerAtoms&) = delete;

private:
    using CloseDisplay = int (*) (void*);
    CloseDisplay closeDisplay = nullptr;
    void* display = nullptr;
};
} // namespace tamborix::test
