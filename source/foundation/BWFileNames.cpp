#include "foundation/BWFileNames.h"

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
                                   || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF0F)
                                   || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xFFF0;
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

juce::String makeLegalSingleName (const juce::String& name)
{
    juce::String result;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result += (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) ? juce::String ("_") : juce::String::charToString (c);
    }
    result = result.trim().substring (0, maxNameLength).trim();
    if (result.startsWithChar ('~'))
        result = "_" + result.substring (1);
    if (result == "." || result == "..")
        result = "_";
    jassert (result.isEmpty() || isLegalSingleName (result));
    return result;
}
} // namespace BWFileNames
