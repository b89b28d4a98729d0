#pragma once

// Names the content library and the state code share: pack and preset file
// names, the genre tags, the tracks' default icons, and the per-user folder in
// which every instance keeps its files.

#include <JuceHeader.h>

#include <array>

namespace packConstants
{
// Extension of pack files, without the dot; choosers filter "*." + it.
inline const juce::String packExtension { "txpack" };
inline const juce::String productName { "Tamborix 4" };
// Name of the factory soundset pack; its downloaded file is this name with the
// pack extension, in the application data folder.
inline const juce::String factorySoundsetName { productName + " - Factory Soundset" };
// The factory preset written from the initial state: file "Empty.bwp", id "FEmpty".
inline const juce::String emptyPresetName { "Empty" };
// Extension of preset files, with the dot.
inline const juce::String presetExtension { ".bwp" };
// Tag names of the previous major version's XML presets and pack manifests.
inline const juce::String legacyIdentifier { "Brindlewood.Tamborix3" };
inline const juce::String legacyPresetTag { legacyIdentifier + "_Preset" };
inline const juce::String legacyPackTag { legacyIdentifier + "_Pack" };

// Where the factory soundset is downloaded from unless the settings say otherwise.
inline const juce::String defaultFactorySoundsetUrl {
    "https://downloads.brindlewood.com/Tamborix_4/Tamborix+4+-+Factory+Soundset.txpack"
};

// The download address in use: the one the settings gave, else the copy of
// the soundset shipped beside the program (or in the plug-in bundle's
// Resources folder), else the default. Safe from any thread.
juce::URL getFactorySoundsetUrl();
juce::File findShippedFactorySoundset();

// Replaces the download address (an empty text restores the default). Only
// https addresses are taken, plain http only for this machine (127.0.0.0/8,
// ::1, localhost), so a settings file cannot send the download over the open
// network unencrypted, and "file:" only for a local file of the soundset's own
// name. Returns false, changing nothing, for any other address.
bool setFactorySoundsetUrl (const juce::String& url);

// Whether an address would be accepted by setFactorySoundsetUrl.
bool isAcceptableFactorySoundsetUrl (const juce::String& url);

// The rule for every network address a download reaches, redirect targets
// included: https anywhere, plain http only to this machine (localhost, ::1,
// 127.0.0.0/8), never with user information before the host.
bool isAllowedDownloadAddress (const juce::URL& url);
} // namespace packConstants

inline constexpr int numGenres = 68;

// Genre names indexed by the genre tag byte stored with presets, filters and the
// genre choice; 0 means no genre. The order is fixed by the stored bytes, which
// is why "Dubstep" comes before "Disco".
inline const juce::StringArray genreNames {
    "-",        "Afro",       "Ambient",     "Americana",    "Balkan Music", "Bass",      "Bit Music",   "Bluegrass",
    "Blues",    "Bossa Nova", "Breakbeat",   "Breaks",       "Broken Beat",  "Caribbean", "Chill Out",   "Classical",
    "Country",  "Dance",      "Dubstep",     "Disco",        "Downtempo",    "Drone",     "Drum & Bass", "Dub",
    "EDM",      "Electro",    "Electronica", "Experimental", "Flamenco",     "Folk",      "Funk",        "Future",
    "Garage",   "Glitch",     "Gospel",      "Grime",        "Hardcore",     "Hip Hop",   "House",       "IDM",
    "Indie",    "Industrial", "Jazz",        "Jungle",       "Latin",        "Lo-Fi",     "Metal",       "Minimal",
    "Neuro",    "New Age",    "Pop",         "Progressive",  "Psytrance",    "Punk",      "R&B",         "Reggae",
    "Rock",     "Ska",        "Soul",        "Soundtrack",   "Techno",       "Trance",    "Trap",        "Tribal",
    "Trip Hop", "Tropical",   "Urban",       "World"
};

// Embedded image names of each track's default icon, by track index. Tracks 2
// and 3 share the hi-hat.
inline const std::array<juce::String, 8> defaultTrackIcons {
    "nounbassdrum1201764", "nounsnare1917617",      "nounhihatcymbal393108",         "nounhihatcymbal393108",
    "noundrum886859",      "nountambourine2600570", "nounmusicsoundwaveline1309232", "nounspark667684",
};

// The per-user folder shared by every deliverable and instance: settings,
// MIDI-learn mappings, library indexes, presets, the downloaded factory pack
// and the standalone state. It is the user application data folder +
// "Brindlewood" + "Tamborix 4", worked out once, on first use (not while
// globals are built, so that a process can still choose its HOME first), and
// never created here.
struct AppDataFolder
{
    const juce::File& get() const;
    operator const juce::File&() const { return get(); }
    const juce::File* operator->() const { return &get(); }
    juce::File getChildFile (juce::StringRef relativePath) const { return get().getChildFile (relativePath); }
    juce::String getFullPathName() const { return get().getFullPathName(); }
};

inline constexpr AppDataFolder appDataFolder {};
