#include "foundation/BWFileNames.h"

#include <algorithm>
#include <string>

namespace BWFileNames
{
namespace
{
// Letters and digits of any script. The C library's classification follows the
// process locale, which is plain ASCII unless a program sets another, so
// letters beyond ASCII are recognised here: Latin-1 letters, and from U+0100 on
// everything but spacing, punctuation and symbol blocks.
bool isNameLetterOrDigit (juce::juce_wchar c)
{
    if (c < 0x80)
        return juce::CharacterFunctions::isLetterOrDigit ((char) c);
    if (c < 0x100)
        return c >= 0xC0 && c != 0xD7 && c != 0xF7;
    const bool spacingOrPunctuation = (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F)
        || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xFFF0;
    return ! spacingOrPunctuation && ! juce::CharacterFunctions::isWhitespace (c);
}
} // namespace

juce::String filterTypedName (const juce::String& text)
{
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isNameLetterOrDigit (c) || extraTypedCharacters.containsChar (c))
            result += juce::String::charToString (c);
    }
    return result;
}

bool isLegalSingleName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.length() > maxNameLength || name.startsWithChar ('~'))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

juce::String cutToBytes (const juce::String& text, size_t maxBytes)
{
    const auto start = text.getCharPointer();
    auto end = start;
    size_t bytes = 0;
    while (! end.isEmpty())
    {
        const auto n = juce::CharPointer_UTF8::getBytesRequiredFor (*end);
        if (bytes + n > maxBytes)
            break;
        bytes += n;
        ++end;
    }
    return end.isEmpty() ? text : juce::String (start, end);
}

juce::String capNameBytes (const juce::String& name) { return cutToBytes (name, maxNameBytes); }

juce::String makeLegalSingleName (const juce::String& name)
{
    // Built in one buffer: a name from an archive may be long, and appending to
    // a juce::String a character at a time copies it every time.
    std::u32string chars;
    // Kept alive while its characters are read: a cut name is a new string.
    const auto capped = capNameBytes (name);
    for (auto p = capped.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        chars.push_back ((c == '/' || c == '\\' || c < 0x20 || c == 0x7f) ? (char32_t) '_' : (char32_t) c);
    }

    const auto isSpace = [] (char32_t c) { return juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) c); };
    size_t first = 0, last = chars.size();
    while (first < last && isSpace (chars[first]))
        ++first;
    last = std::min (last, first + (size_t) maxNameLength);
    while (last > first && isSpace (chars[last - 1]))
        --last;
    chars = chars.substr (first, last - first);

    if (chars == U"." || chars == U"..")
        return "_";
    // A leading "~" would mean the home folder, a leading dot a hidden file.
    if (! chars.empty() && (chars[0] == '~' || chars[0] == '.'))
        chars[0] = '_';

    juce::String result;
    if (! chars.empty())
    {
        chars.push_back (0);
        result = juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (chars.data())));
    }
    jassert (result.isEmpty() || isLegalSingleName (result));
    return result;
}
} // namespace BWFileNames
