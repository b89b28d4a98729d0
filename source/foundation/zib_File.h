#pragma once

#include <JuceHeader.h>

namespace zib
{
/*  A sample file or folder passed between the library, the views, the tracks and the
    preview player. It carries the item both as a local file and as its "file:" URL,
    built together from one path. A default reference has an empty path and stands
    for "no file".
*/
struct File
{
    File() = default;
    File (const juce::File& localFile);
    File (const juce::String& path);

    File (const File&) = default;
    File (File&&) noexcept = default;
    File& operator= (const File& other);
    File& operator= (File&&) noexcept = default;
    ~File() = default;

    juce::URL url;
    juce::File file;
};
}
