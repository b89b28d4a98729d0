/*
 * Copies a local file or an http(s) resource to a target path in blocks and reports the outcome as
 * a result value. Opening comes first: a local source is opened directly, while a network one goes
 * through a loop that checks, connects and either follows a redirect or settles on a 200 reply.
 * Both then share one copy loop into a replacement file, which is committed only after the length
 * checks. Beside this runs a helper thread that polls the caller's stop function and cancels
 * whichever stream is registered with it, so a blocked connect or read returns early.
 */
#include "foundation/zib_Download.h"

#include "foundation/zib_File.h"
#include "foundation/zib_SafeFile.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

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

// Built on failure(), so ok stays false and error is filled too; callers tell a stop from a fault
// by the cancelled flag.
DownloadResult cancelled (int status)
{
    auto r = failure ("cancelled", status);
    r.cancelled = true;
    return r;
}

// Cancels a network stream from a thread of its own when the caller asks to
// stop: the stream's own calls wait for the server, up to its timeouts.
class StopWatch
{
public:
    explicit StopWatch (const std::function<bool()>& shouldStopToUse) : shouldStop (shouldStopToUse)
    {
        // Without a stop function no thread is started, and wasStopped() stays false.
        if (shouldStop)
            thread = std::thread ([this] { watch(); });
    }

    ~StopWatch()
    {
        {
            // Set under the lock so that the watching thread cannot miss the wake-up between
            // testing finished and starting to wait.
            const std::lock_guard<std::mutex> g (lock);
            finished = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    // The stream to cancel from now on; null before it goes.
    void watchStream (juce::WebInputStream* s)
    {
        const std::lock_guard<std::mutex> g (lock);
        stream = s;
        // A stop noticed while no stream was registered is delivered here, before the new stream
        // starts to connect.
        if (stream != nullptr && stopped)
            stream->cancel();
    }

    bool wasStopped() const { return stopped.load(); }

private:
    void watch()
    {
        std::unique_lock<std::mutex> g (lock);
        while (! finished)
        {
            // Once stopped is set the caller is not asked again; the loop then only waits for the
            // destructor.
            if (! stopped && shouldStop())
            {
                stopped = true;
                // Cancelling under the lock keeps the stream alive meanwhile, since its owner must
                // pass through watchStream (nullptr) before replacing it.
                if (stream != nullptr)
                    stream->cancel();
            }
            wake.wait_for (g, std::chrono::milliseconds (20));
        }
    }

    // A reference, not a copy: the caller's function must outlive this object.
    const std::function<bool()>& shouldStop;
    std::mutex lock;
    std::condition_variable wake;
    juce::WebInputStream* stream = nullptr;
    // Atomic because the downloading thread reads it without the lock.
    std::atomic<bool> stopped { false };
    bool finished = false;
    std::thread thread;
};

bool isNetworkAddress (const juce::URL& url)
{
    const auto scheme = url.getScheme();
    return (scheme == "https" || scheme == "http") && url.getDomain().isNotEmpty();
}

// The value of a response header, matched ignoring case.
juce::String headerValue (const juce::StringPairArray& headers, const juce::String& key)
{
    for (int i = 0; i < headers.size(); ++i)
        if (headers.getAllKeys()[i].trim().equalsIgnoreCase (key))
            return headers.getAllValues()[i].trim();
    return {};
}

// Where a redirect leads: an absolute address, or one relative to the page.
juce::URL resolveLocation (const juce::URL& from, const juce::String& location)
{
    if (location.contains ("://"))
        return juce::URL (location);
    const auto root = from.getScheme() + "://"
        + from.toString (false).fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    if (location.startsWith ("//"))
        return juce::URL (from.getScheme() + ":" + location);
    if (location.startsWithChar ('/'))
        return juce::URL (root + location);
    // The last path segment is replaced: from /a/b.zip, the location c.zip leads to /a/c.zip.
    return juce::URL (from.toString (false).upToLastOccurrenceOf ("/", true, false) + location);
}
} // namespace

DownloadResult downloadToFile (const juce::URL& source, const juce::File& target, const DownloadOptions& options)
{
    std::unique_ptr<juce::InputStream> in;
    std::unique_ptr<juce::WebInputStream> web;
    int status = 0;
    const bool local = source.isLocalFile();
    const auto stopRequested = [&options] { return options.shouldStop && options.shouldStop(); };

    // Declared after the streams it cancels, so that it stops watching before they go.
    StopWatch watch (options.shouldStop);

    if (local)
    {
        in = openRegularFile (source.getLocalFile());
        if (in == nullptr)
            return failure ("no such file: " + source.getLocalFile().getFullPathName());
    }
    else
    {
        auto address = source;
        for (int redirects = 0;; ++redirects)
        {
            if (! isNetworkAddress (address))
                return failure ("unsupported address: " + address.toString (false));
            if (options.isAllowed && ! options.isAllowed (address))
                return failure ("address refused: " + address.toString (false));
            if (stopRequested())
                return cancelled (status);

            if (options.onConnect)
                options.onConnect (address);
            // The assignment below destroys the stream of the previous hop, so the watcher must
            // let go of it first.
            watch.watchStream (nullptr);
            web = std::make_unique<juce::WebInputStream> (address, false);
            // With no redirects followed by JUCE, a 3xx reply comes back to this loop and its
            // target passes the checks above.
            web->withConnectionTimeout (options.connectionTimeoutMs).withNumRedirectsToFollow (0);
            watch.watchStream (web.get());
            const bool connected = web->connect (nullptr);
            // Tested before the connection result, because a cancelled connect would otherwise be
            // reported as a connection failure.
            if (watch.wasStopped())
                return cancelled (status);
            if (! connected || web->isError())
                return failure ("cannot connect", status);
            status = web->getStatusCode();

            if (status >= 300 && status < 400 && status != 304)
            {
                const auto location = headerValue (web->getResponseHeaders(), "Location");
                // With maxRedirects at 5, replies 0 to 4 are followed and a sixth redirect fails.
                if (location.isEmpty() || redirects >= options.maxRedirects)
                    return failure ("redirect not followed", status);
                address = resolveLocation (address, location);
                continue;
            }
            if (status != 200)
                return failure ("HTTP status " + juce::String (status), status);
            break;
        }
    }

    juce::InputStream& stream = web != nullptr ? *web : *in;
    const auto total = stream.getTotalLength();
    // An unknown length is -1 and passes here; the running count in the copy loop enforces the
    // limit then.
    if (total > options.maxBytes)
        return failure ("announced size too large", status);

    if (! target.getParentDirectory().createDirectory())
        return failure ("cannot create " + target.getParentDirectory().getFullPathName(), status);
    FileReplacement replacement (target);
    juce::int64 done = 0;
    {
        // The inner scope closes the output stream before commit() is reached.
        auto out = replacement.createStream (16384);
        if (out == nullptr)
            return failure ("cannot write beside " + target.getFullPathName(), status);

        juce::HeapBlock<char> buffer ((size_t) options.bufferBytes);
        for (;;)
        {
            if (stopRequested() || watch.wasStopped())
                return cancelled (status);
            const auto got = stream.read (buffer.get(), options.bufferBytes);
            // A cancelled read can look like the end of the stream, so the stop is tested before
            // got.
            if (watch.wasStopped())
                return cancelled (status);
            if (got <= 0)
                break;
            done += got;
            // Checked before writing, so no more than maxBytes reaches the disk.
            if (done > options.maxBytes)
                return failure ("download too large", status);
            if (! out->write (buffer.get(), (size_t) got))
                return failure ("write failed", status);
            if (options.progress)
                options.progress (done, total);
        }
        // Buffered bytes may fail only when flushed, hence the status check after it.
        out->flush();
        if (out->getStatus().failed())
            return failure ("write failed: " + out->getStatus().getErrorMessage(), status);
    }

    // A connection that broke off delivers less than it announced.
    if ((total >= 0 && done != total) || (! local && ! stream.isExhausted()))
        return failure ("incomplete download", status);
    // An announced length of 0 satisfies the check above, yet an empty result never replaces the
    // target.
    if (done == 0)
        return failure ("empty download", status);

    if (! replacement.commit())
        return failure ("cannot replace " + target.getFullPathName(), status);

    // Only this path sets ok and bytes; a failure reports 0 bytes even after some blocks were
    // written.
    DownloadResult r;
    r.ok = true;
    r.statusCode = status;
    r.bytes = done;
    return r;
}
} // namespace zib
