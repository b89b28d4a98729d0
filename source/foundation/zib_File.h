#pragma once

#include <JuceHeader.h>

#include <vector>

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

namespace zib
{
// True only for a regular file (after following links). Devices, FIFOs and folders
// can block a reader for ever or never end, so nothing of ours opens them as samples.
bool isRegularFile (const juce::File&);

// What one stat of a file says (links followed), for telling whether it changed.
struct FileStamp
{
    bool exists = false, isRegular = false, isFolder = false;
    juce::int64 size = 0;
    juce::int64 modifiedNs = 0; // nanoseconds since 1970
    bool operator== (const FileStamp&) const = default;
};
FileStamp stampOf (const juce::File&);

// The entries of a folder with one stat each ("." and ".." left out, hidden
// ones too when asked); empty when the folder cannot be read.
struct FolderEntry
{
    juce::String name;
    FileStamp stamp;
};
std::vector<FolderEntry> listFolder (const juce::File& folder, bool includeHidden = false);

// The longest path the system opens, in bytes; a longer stored path names no file.
constexpr int maxPathBytes = 4096;
bool fitsPathLimit (const juce::String& path);

// A path or message line for display: a long one keeps its start and its file name
// with "..." between, so a text editor never has to lay out kilobytes of one word.
juce::String shortenForDisplay (const juce::String& line, int maxCharacters = 160);
}
