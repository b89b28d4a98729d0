/*
 * Sends the host a close for the old overlay before any call that opens the next. The open member
 * changes between the two, so current(), asked inside a host call, names the overlay that call is
 * about.
 */
#include "ui/editor/BWOverlaySwitch.h"

namespace
{
BWOverlaySwitch::Overlay overlayOf (BWOverlaySwitch::Press p)
{
    using Press = BWOverlaySwitch::Press;
    using Overlay = BWOverlaySwitch::Overlay;
    switch (p)
    {
        case Press::info: return Overlay::info;
        case Press::settings: return Overlay::settings;
        case Press::library:
        case Press::librarySamples:
        case Press::savePreset: return Overlay::library;
        case Press::midiLearn: return Overlay::midiLearn;
        case Press::exporting: return Overlay::exporting;
        case Press::genre: return Overlay::genre;
        case Press::close: break;
    }
    return Overlay::none;
}
} // namespace

void BWOverlaySwitch::press (Press p)
{
    if (p == Press::close)
    {
        host.closePressed();
        host.closeOverlay (open);
        open = Overlay::none;
        return;
    }
    if (p == Press::savePreset)
    {
        // The library stays open and only its save panel changes.
        if (open == Overlay::library)
        {
            host.toggleSavePanel();
            return;
        }
        host.closeOverlay (open);
        open = Overlay::library;
        host.openLibraryToSave();
        return;
    }

    const auto target = overlayOf (p);
    host.closeOverlay (open);
    // open still names the overlay just closed: settings pressed over settings ends at none, over
    // info it goes on to settings. Both library presses share one target, so either closes an open
    // library.
    if (open == target)
    {
        open = Overlay::none;
        return;
    }
    open = target;
    host.openOverlay (target, p == Press::librarySamples);
}
