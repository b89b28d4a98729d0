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

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zib
{
bool isRegularFile (const juce::File& f)
{
    const auto path = f.getFullPathName();
    if (path.isEmpty() || ! fitsPathLimit (path))
        return false;
    struct stat info
    {};
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool fitsPathLimit (const juce::String& path) { return path.getNumBytesAsUTF8() < (size_t) maxPathBytes; }

juce::String shortenForDisplay (const juce::String& line, int maxCharacters)
{
    maxCharacters = juce::jmax (16, maxCharacters);
    const int length = line.length();
    if (length <= maxCharacters)
        return line;

    const juce::String gap ("...");
    // The file name (from the last separator) is kept whole when it fits in half.
    const int separator = juce::jmax (line.lastIndexOfChar ('/'), line.lastIndexOfChar ('\\'));
    int tailLength = separator >= 0 ? length - separator : 0;
    if (tailLength == 0 || tailLength > maxCharacters / 2)
        tailLength = maxCharacters / 2;
    const int headLength = maxCharacters - tailLength - gap.length();
    return line.substring (0, headLength) + gap + line.substring (length - tailLength);
}
}
