#pragma once

#include <JuceHeader.h>

#include <functional>

namespace zib
{
/*  Fetches one resource into a local file: https or http through JUCE's URL
    streams (curl on Linux), or a local "file:" address. The content goes to a
    temporary file beside the target and replaces it only when complete, so a
    failed or cancelled download leaves whatever was there.
*/
struct DownloadResult
{
    bool ok = false;
    bool cancelled = false;
    int statusCode = 0;        // HTTP status; 0 for local files and unreachable hosts
    juce::int64 bytes = 0;     // bytes written
    juce::String error;        // why it failed, for logs and tests
};

struct DownloadOptions
{
    int connectionTimeoutMs = 20000;
    juce::int64 maxBytes = juce::int64 (32) << 30;
    int bufferBytes = 262144;
    // Called after every block with (bytes so far, announced total or -1);
    // answering false cancels the download.
    std::function<bool (juce::int64, juce::int64)> keepGoing;
};

DownloadResult downloadToFile (const juce::URL& source, const juce::File& target, const DownloadOptions& options);
} // namespace zib
