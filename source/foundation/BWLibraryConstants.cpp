#include "foundation/BWLibraryConstants.h"

#include <mutex>

namespace packConstants
{
namespace
{
std::mutex urlLock;
juce::String urlOverride; // empty: the default

// This machine: "localhost", ::1 and the whole of 127.0.0.0/8.
bool isLoopbackHost (const juce::String& host)
{
    if (host.equalsIgnoreCase ("localhost") || host == "[::1]" || host == "::1")
        return true;
    const auto parts = juce::StringArray::fromTokens (host, ".", {});
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}
}

bool isAcceptableFactorySoundsetUrl (const juce::String& url)
{
    if (url.isEmpty() || url.containsAnyOf ("\t\r\n"))
        return false;

    // A local copy of the soundset, by its own file name.
    if (url.startsWithIgnoreCase ("file:"))
    {
        const juce::URL parsed (url);
        const auto file = parsed.getLocalFile();
        return parsed.isLocalFile() && juce::File::isAbsolutePath (file.getFullPathName())
            && file.getFileName() == factorySoundsetName + "." + packExtension;
    }
    if (url.containsChar (' '))
        return false;

    // An address that carries user information ("user@host") is refused: it
    // would hide where the download really goes.
    const auto authority = url.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    if (authority.isEmpty() || authority.containsChar ('@'))
        return false;

    return isAllowedDownloadAddress (juce::URL (url));
}

bool isAllowedDownloadAddress (const juce::URL& url)
{
    const auto text = url.toString (false);
    const auto authority = text.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    if (authority.isEmpty() || authority.containsChar ('@') || text.containsAnyOf (" \t\r\n"))
        return false;
    const auto scheme = url.getScheme();
    const auto domain = url.getDomain();
    if (domain.isEmpty())
        return false;
    if (scheme == "https")
        return true;
    return scheme == "http" && isLoopbackHost (domain);
}

juce::File findShippedFactorySoundset()
{
    // The program's file: the standalone executable, or the plug-in's shared
    // library inside its bundle (Contents/<arch>/ beside Contents/Resources/).
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto fileName = factorySoundsetName + "." + packExtension;
    for (const auto& candidate : { self.getSiblingFile (fileName),
                                   self.getParentDirectory().getSiblingFile ("Resources").getChildFile (fileName) })
        if (candidate.existsAsFile())
            return candidate;
    return {};
}

juce::URL getFactorySoundsetUrl()
{
    {
        const std::lock_guard<std::mutex> guard (urlLock);
        if (urlOverride.isNotEmpty())
            return juce::URL (urlOverride);
    }
    // The copy shipped with the program installs without any network.
    static const juce::File shipped = findShippedFactorySoundset();
    return shipped != juce::File() ? juce::URL (shipped) : juce::URL (defaultFactorySoundsetUrl);
}

bool setFactorySoundsetUrl (const juce::String& url)
{
    const auto trimmed = url.trim();
    if (trimmed.isNotEmpty() && ! isAcceptableFactorySoundsetUrl (trimmed))
        return false;

    const std::lock_guard<std::mutex> guard (urlLock);
    urlOverride = trimmed;
    return true;
}
} // namespace packConstants

const juce::File& AppDataFolder::get() const
{
    static const juce::File folder = [] {
        auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
        // No usable per-user folder: fall back to the home folder's usual place,
        // and only then to the temporary folder, so files still have a home.
        if (base == juce::File() || ! juce::File::isAbsolutePath (base.getFullPathName()))
            base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
        if (base == juce::File() || ! juce::File::isAbsolutePath (base.getFullPathName()))
            base = juce::File::getSpecialLocation (juce::File::tempDirectory);
        return base.getChildFile ("Brindlewood").getChildFile (packConstants::productName);
    }();
    return folder;
}
