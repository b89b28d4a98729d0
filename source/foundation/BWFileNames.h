#pragma once

// The one rule for names that become file or folder names (presets, packs,
// sample folders), whether the user typed them or a file brought them.

#include <JuceHeader.h>

namespace BWFileNames
{
// Characters that typed names may hold besides letters and digits.
inline const juce::String extraTypedCharacters { " -_()" };

// Longest name, in characters; with an extension it stays well inside the
// 255 bytes file systems allow for one name, even in multi-byte UTF-8.
inline constexpr int maxNameLength = 100;

// What the name fields let through of typed or pasted text: letters, digits
// and the extra characters above.
juce::String filterTypedName (const juce::String& text);

// A name that stands for exactly one file or folder inside its parent: not
// empty, no path separator, not "." or "..", no control characters, at most
// maxNameLength characters, and no leading "~" (a path starting with it means
// the home folder to juce::File).
bool isLegalSingleName (const juce::String& name);

// The longest name a file system keeps, in UTF-8 bytes: a longer name from an
// archive cannot name a file anyway.
inline constexpr size_t maxNameBytes = 255;

// The text cut to at most maxBytes of UTF-8, whole characters only.
juce::String cutToBytes (const juce::String& text, size_t maxBytes);

// The name cut to maxNameBytes (whole characters); every name read from an
// archive passes here before anything else looks at it.
juce::String capNameBytes (const juce::String& name);

// The legal single name closest to a name that came from outside (a pack, an
// archive): only its first maxNameBytes count; separators, control characters
// and a leading "~" or "." become "_" (no hidden files), surrounding spaces go,
// "." and ".." become "_", and it is cut to maxNameLength. Empty only for an
// empty or all-space name. Linear in the length of the name.
juce::String makeLegalSingleName (const juce::String& name);
} // namespace BWFileNames
