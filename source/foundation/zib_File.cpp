#include "foundation/zib_File.h"

namespace zib
{
namespace
{
juce::URL urlOf (const juce::File& f)
{
    // An empty path stays empty rather than becoming a bare "file://".
    return f.getFullPathName().isEmpty() ? juce::URL() : juce::URL (f);
}
}

File::File (const juce::File& localFile) : url (urlOf (localFile)), file (localFile) {}

File::File (const juce::String& path) : File (path.isEmpty() ? juce::File() : juce::File (path)) {}

File& File::operator= (const File& other)
{
    if (this != &other)
    {
        // Copy, then move in: juce::URL's copy assignment hands memcpy a null pointer
        // for an empty body, which the sanitizer build rightly stops on.
        url = juce::URL (other.url);
        file = other.file;
    }
    return *this;
}
}
