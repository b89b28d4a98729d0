#include "foundation/zib_Download.h"

#include "foundation/zib_File.h"

namespace zib
{
namespace
{
DownloadResult failure (juce::String why, int status = 0)
{
    DownloadResult r;
    r.error = std::move (why);
    r.statusCode = status;
    return r;
}
} // namespace

DownloadResult downloadToFile (const juce::URL& source, const juce::File& target, const DownloadOptions& options)
{
    std::unique_ptr<juce::InputStream> in;
    int status = 0;
    const bool local = source.isLocalFile();

    if (local)
    {
        const auto file = source.getLocalFile();
        if (! isRegularFile (file))
            return failure ("no such file: " + file.getFullPathName());
        in = file.createInputStream();
    }
    else
    {
        const auto scheme = source.getScheme();
        if (scheme != "https" && scheme != "http")
            return failure ("unsupported address: " + source.toString (false));
        in = source.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                           .withConnectionTimeoutMs (options.connectionTimeoutMs)
                                           .withStatusCode (&status));
        if (in != nullptr && status != 200)
            return failure ("HTTP status " + juce::String (status), status);
    }
    if (in == nullptr)
        return failure ("cannot connect", status);

    const auto total = in->getTotalLength();
    if (total > options.maxBytes)
        return failure ("announced size too large", status);

    if (! target.getParentDirectory().createDirectory())
        return failure ("cannot create " + target.getParentDirectory().getFullPathName(), status);

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    juce::int64 done = 0;
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return failure ("cannot write " + temp.getFile().getFullPathName(), status);

        juce::HeapBlock<char> buffer ((size_t) options.bufferBytes);
        for (;;)
        {
            if (options.keepGoing && ! options.keepGoing (done, total))
            {
                DownloadResult r = failure ("cancelled", status);
                r.cancelled = true;
                return r;
            }
            const auto got = in->read (buffer.get(), options.bufferBytes);
            if (got <= 0)
                break;
            done += got;
            if (done > options.maxBytes)
                return failure ("download too large", status);
            if (! out.write (buffer.get(), (size_t) got))
                return failure ("write failed", status);
        }
        out.flush();
        if (out.getStatus().failed())
            return failure ("write failed: " + out.getStatus().getErrorMessage(), status);
    }

    // A connection that broke off delivers less than it announced.
    if ((total >= 0 && done != total) || (! local && ! in->isExhausted()))
        return failure ("incomplete download", status);
    if (done == 0)
        return failure ("empty download", status);

    if (! replaceWithTemporary (temp.getFile(), target))
        return failure ("cannot replace " + target.getFullPathName(), status);

    DownloadResult r;
    r.ok = true;
    r.statusCode = status;
    r.bytes = done;
    return r;
}
} // namespace zib
