#include "library/BWSampleManager.h"

#include "foundation/BWLibraryConstants.h"

BWSampleManager::BWSampleManager (BWManager& m)
    : manager (m),
      libraryRoot (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Brindlewood").getChildFile ("Tamborix 4"))
{
}

juce::File BWSampleManager::getLibraryRoot() const { return libraryRoot; }

void BWSampleManager::setLibraryRoot (const juce::File& root) { libraryRoot = root; }

zib::File BWSampleManager::resolveSamplePath (const juce::String& storedPath, uint8_t) const
{
    if (storedPath.isEmpty())
        return {};
    const auto native = storedPath.replaceCharacter ('\\', '/').replaceCharacter ('/', juce::File::getSeparatorChar());
    if (juce::File::isAbsolutePath (native))
        return zib::File (native);
    return zib::File (libraryRoot.getChildFile (native).getFullPathName());
}

juce::String BWSampleManager::getStoredPath (const juce::File& file) const
{
    if (file.isAChildOf (libraryRoot))
        return file.getRelativePathFrom (libraryRoot).replaceCharacter ('\\', '/');
    return file.getFullPathName();
}
