/*
 * Turns embedded SVG and PNG files into drawables and hands them out by name. The first
 * getInstance call builds the one shared instance, whose constructor fills a map for each of the
 * three image groups; later requests only search those maps. The strict getters go through find,
 * which throws on a missing name, while findTrackIcon tries a second name and may return null. The
 * phrases are kept apart in a static list that is built on first use and needs no instance.
 */
#include "ui/kit/BWResources.h"

#include "foundation/BWLibraryConstants.h"

#include "ui/kit/BWButtons.h"

#include <BWGenreImages.h>
#include <BWInterfaceImages.h>
#include <BWTextData.h>
#include <BWTrackIconImages.h>

BWResources& BWResources::getInstance()
{
    static BWResources instance;
    return instance;
}

BWResources::BWResources()
{
    loadDrawables (images, BWInterfaceImages::namedResourceList, BWInterfaceImages::namedResourceListSize,
                   BWInterfaceImages::getNamedResource);
    loadDrawables (trackIcons, BWTrackIconImages::namedResourceList, BWTrackIconImages::namedResourceListSize,
                   BWTrackIconImages::getNamedResource);
    loadDrawables (genreImages, BWGenreImages::namedResourceList, BWGenreImages::namedResourceListSize,
                   BWGenreImages::getNamedResource);
}

void BWResources::loadDrawables (DrawableMap& map, const char* const* names, int count, Lookup lookup)
{
    for (int i = 0; i < count; ++i)
    {
        const juce::String name (names[i]);
        const bool svg = name.endsWithIgnoreCase ("_svg");
        if (! svg && ! name.endsWithIgnoreCase ("_png"))
            continue;
        int size = 0;
        const char* data = lookup (names[i], size);
        if (data == nullptr)
            continue;
        // The key is the name without its four-character suffix, so "squircle_svg" is stored as
        // "squircle". A bare "_svg" gets the empty key.
        const auto key = name.length() < 5 ? juce::String() : name.dropLastCharacters (4);

        std::unique_ptr<juce::Drawable> drawable;
        if (svg)
        {
            if (auto xml = juce::parseXML (juce::String::fromUTF8 (data, size)))
                drawable = juce::Drawable::createFromSVG (*xml);
        }
        else if (size >= 5)
        {
            auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
            if (image.isValid())
            {
                auto d = std::make_unique<juce::DrawableImage>();
                d->setImage (image);
                drawable = std::move (d);
            }
        }
        // A file that fails to parse or decode leaves the pointer null, so nothing is stored and
        // an earlier entry under the same key survives.
        if (drawable != nullptr)
            map[key] = std::move (drawable);
    }
}

namespace
{
juce::Drawable* find (const BWResources::DrawableMap& map, const juce::String& name, const char* group)
{
    auto it = map.find (name);
    if (it == map.end() || it->second == nullptr)
        throw BWResources::MissingResourceError (
            (juce::String (group) + " \"" + name + "\" is not embedded").toStdString());
    // The map keeps ownership, so callers must not delete the result, and it is valid only while
    // its entry stays in place.
    return it->second.get();
}
} // namespace

juce::Drawable* BWResources::getDrawable (const juce::String& name) const { return find (images, name, "image"); }

juce::Drawable* BWResources::getTrackIcon (const juce::String& iconName) const
{
    return find (trackIcons, iconName, "track icon");
}

juce::Drawable* BWResources::findTrackIcon (const juce::String& iconName, uint8_t trackIndex) const
{
    // The mask keeps the row within 0..7, so track index 9 uses the default icon of row 1.
    for (const auto& name : { iconName, defaultTrackIcons[(size_t) (trackIndex & 7)] })
    {
        const auto it = trackIcons.find (name);
        if (it != trackIcons.end() && it->second != nullptr)
            return it->second.get();
    }
    return nullptr;
}

juce::Drawable* BWResources::getGenreImage (const juce::String& key) const
{
    return find (genreImages, key, "genre image");
}

const juce::StringArray& BWResources::getPhrases()
{
    // The lambda runs on the first call only; later calls share the finished list.
    static const juce::StringArray phrases = [] {
        juce::StringArray lines;
        lines.addLines (
            juce::String::fromUTF8 (BWTextData::_5000_random_phrases_txt, BWTextData::_5000_random_phrases_txtSize));
        // Blank lines go here, so a random pick cannot return one.
        lines.removeEmptyStrings();
        return lines;
    }();
    return phrases;
}

juce::String BWResources::getRandomPhrase()
{
    const auto& phrases = getPhrases();
    // nextInt needs a positive limit, so an empty list has to leave before the draw. With n lines
    // the index runs from 0 to n - 1.
    if (phrases.isEmpty())
        return {};
    juce::Random random;
    random.setSeedRandomly();
    return phrases[random.nextInt (phrases.size())];
}

void BWResources::fillDrawable (juce::Graphics& g, const juce::Drawable& drawable, juce::Rectangle<float> area,
                                juce::Colour colour, juce::RectanglePlacement placement)
{
    fillDrawableOutline (g, drawable, area, colour, placement);
}
