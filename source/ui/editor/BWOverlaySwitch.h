#pragma once

#include <cstdint>

// Which of the editor's overlays is open (at most one) and what a press of one of
// their buttons does: the open overlay's own button closes it, another's closes it
// and opens that one. The editor turns its buttons into presses and shows and hides
// the components through its Host.
class BWOverlaySwitch
{
public:
    enum class Overlay : uint8_t
    {
        none,
        info,
        library,
        settings,
        midiLearn,
        exporting,
        genre,
    };

    enum class Press : uint8_t
    {
        info,
        settings,
        library, // the preset name: the library with its presets in front
        librarySamples, // a sample button: the library with its samples in front
        savePreset,
        midiLearn,
        exporting,
        genre,
        close, // an overlay's own close button, the info panel, the export mask
    };

    class Host
    {
    public:
        virtual ~Host() = default;
        // Puts the open overlay away with its button off (none: nothing to put away),
        // and the effects view with it.
        virtual void closeOverlay (Overlay open) = 0;
        // Shows an overlay with its button on; the library with its samples or its
        // presets in front.
        virtual void openOverlay (Overlay, bool showSamples) = 0;
        // The library with its save panel, ready for a name.
        virtual void openLibraryToSave() = 0;
        // Save pressed while the library is open: its save panel shows or goes.
        virtual void toggleSavePanel() = 0;
        // An overlay's own close was pressed, before it closes.
        virtual void closePressed() = 0;
    };

    explicit BWOverlaySwitch (Host& h) : host (h) {}

    Overlay current() const noexcept { return open; }
    void press (Press);

private:
    Host& host;
    Overlay open = Overlay::none;
};
