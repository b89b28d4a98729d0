#pragma once

#include <JuceHeader.h>

#include <functional>

namespace zib
{
/*  Fetches one resource into a local file: https or http through JUCE's URL
    streams (curl on Linux), or a local "file:" address. The content goes to a
    temporary file beside the target and replaces it only when complete, so a
    failed or cancelled download leaves whatever was there. Redirects are
    followed here, one at a time, and each target is checked before anything
    connects to it.
*/
struct DownloadResult
{
    bool ok = false;
    bool cancelled = false;
    int statusCode = 0; // HTTP status; 0 for local files and unreachable hosts
    juce::int64 bytes = 0; // bytes written
    juce::String error; // why it failed, for logs and tests
};

struct DownloadOptions
{
    int connectionTimeoutMs = 20000;
    juce::int64 maxBytes = juce::int64 (32) << 30;
    int bufferBytes = 262144;
    int maxRedirects = 5;
    // Called on the downloading thread after every block with (bytes so far,
    // announced total or -1).
    std::function<void (juce::int64, juce::int64)> progress;
    // Asked from a watching thread every few hundredths of a second, and between
    // blocks: true stops the download, also in the middle of a connection or of a
    // read that waits for a server. Must be safe to call from any thread.
    std::function<bool()> shouldStop;
    // Which network addresses may be fetched, the first and every redirect
    // target; none means any http or https address.
    std::function<bool (const juce::URL&)> isAllowed;
    // Told of every network address just before a connection to it is made.
    std::function<void (const juce::URL&)> onConnect;
};

DownloadResult downloadToFile (const juce::URL& source, const juce::File& target, const DownloadOptions& options);
} // namespace zib
