#include "foundation/BWFileNames.h"

namespace BWFileNames
{
juce::String filterTypedName (const juce::String& text)
{
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (juce::CharacterFunctions::isLetterOrDigit (c) || extraTypedCharacters.containsChar (c))
            result += juce::String::charToString (c);
    }
    return result;
}

bool isLegalSingleName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.length() > maxNameLength)
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}
} // namespace BWFileNames
