#pragma once

#include <JuceHeader.h>

#include <memory>
#include <stdexcept>
#include <unordered_map>

// The embedded images by name, in three groups, and the name phrases. Every
// drawable is built once, on the first getInstance, so painting never parses
// SVG or decodes PNG. Views draw the shared drawables (or copies), never change them.
class BWResources
{
public:
    // Asking for a name that is not embedded.
    struct MissingResourceError : public std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    using DrawableMap = std::unordered_map<juce::String, std::unique_ptr<juce::Drawable>>;
    // name of an embedded file ("squircle_svg") -> its data, null when not in the group.
    using Lookup = const char* (*) (const char* resourceNameUTF8, int& dataSizeInBytes);

    static BWResources& getInstance();

    // Interface images. Throws MissingResourceError for a name that is not there.
    juce::Drawable* getDrawable (const juce::String& name) const;
    // Track icons, by a track's icon name. Throws MissingResourceError likewise.
    juce::Drawable* getTrackIcon (const juce::String& iconName) const;
    // The track icon of that name, else the default icon of the track's row (0..7);
    // null only when neither is embedded. Never throws: names come from presets.
    juce::Drawable* findTrackIcon (const juce::String& iconName, uint8_t trackIndex) const;
    // Genre pictures, keyed by the genre name without spaces, "-" and "&". Throws likewise.
    juce::Drawable* getGenreImage (const juce::String& key) const;

    // One line of the embedded phrase list, chosen uniformly.
    static juce::String getRandomPhrase();
    static const juce::StringArray& getPhrases();

    // The drawable as a one-colour silhouette: its outline fitted into the area.
    static void fillDrawable (juce::Graphics&, const juce::Drawable&, juce::Rectangle<float> area, juce::Colour,
                              juce::RectanglePlacement = juce::RectanglePlacement::centred);

    // Fills the map from embedded files named in names: "_svg" files are parsed,
    // "_png" files decoded; other suffixes and names the lookup does not know are
    // skipped. A later file with the same key replaces the earlier one.
    static void loadDrawables (DrawableMap&, const char* const* names, int count, Lookup);

    DrawableMap images;
    DrawableMap trackIcons;
    DrawableMap genreImages;

private:
    BWResources();
};
