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
#include <dirent.h>
#include <cstdio>
#include <cstring>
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

namespace
{
FileStamp stampFrom (const struct stat& info)
{
    FileStamp s;
    s.exists = true;
    s.isRegular = S_ISREG (info.st_mode);
    s.isFolder = S_ISDIR (info.st_mode);
    s.size = (juce::int64) info.st_size;
    s.modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;
    return s;
}
} // namespace

FileStamp stampOf (const juce::File& f)
{
    const auto path = f.getFullPathName();
    struct stat info
    {};
    if (path.isEmpty() || ! fitsPathLimit (path) || ::stat (path.toRawUTF8(), &info) != 0)
        return {};
    return stampFrom (info);
}

std::vector<FolderEntry> listFolder (const juce::File& folder, bool includeHidden)
{
    std::vector<FolderEntry> entries;
    const auto path = folder.getFullPathName();
    if (path.isEmpty() || ! fitsPathLimit (path))
        return entries;
    DIR* dir = ::opendir (path.toRawUTF8());
    if (dir == nullptr)
        return entries;
    const int dirFd = ::dirfd (dir);
    while (const auto* e = ::readdir (dir))
    {
        const char* name = e->d_name;
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0 || (! includeHidden && name[0] == '.'))
            continue;
        struct stat info
        {};
        // Links are followed, as opening the file would; a dangling one is left out.
        if (::fstatat (dirFd, name, &info, 0) != 0)
            continue;
        entries.push_back ({ juce::String::fromUTF8 (name), stampFrom (info) });
    }
    ::closedir (dir);
    return entries;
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
