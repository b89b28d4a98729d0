#pragma once

#include <JuceHeader.h>

#include "foundation/zib_SafeFile.h"
#include "model/BWPlayhead.h"
#include "sound/BWNoteGate.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class BWManager;
class BWRenderTrack;
class BWTrackBase;
class BWAudioProcessorGraph;

// Renders the loop, the mix or one track, to a 24-bit stereo WAV file on a thread of
// its own while live playback goes on. The tracks are copied under the processor's
// callback lock; the render plays the copies through the same step engine, voices,
// filters and effects as playback, in blocks of at most 128 samples.
//
// The file is written next to the destination and moved over it only when complete.
// The outcome reaches the message thread: onFinished (true on success) and, on any
// failure, the export-failed popup. One render at a time.
class BWOfflineProcessor
    : private juce::Thread
    , private juce::AsyncUpdater
{
public:
    static constexpr int maxBlock = 128;

    BWOfflineProcessor (BWManager& manager, BWPlayhead& playhead);
    ~BWOfflineProcessor() override;

    // Message thread. Track 0 renders the mix (every track with a sample that is not
    // muted and is soloed, or not muted when none is soloed), 1..8 that track alone
    // whatever its mute and solo. Returns at once; false when nothing was started
    // (no track with a sample, a destination that cannot be written, a render
    // already running), which is reported as well.
    bool renderToFile (uint8_t track, const juce::File& destination, std::function<void (bool)> onFinished);

    // Message thread. Cancels a running render: waits for the thread, discards the
    // partial file (the destination is left as it was) and drops onFinished uncalled.
    void cleanUp();

    bool isRendering() const noexcept { return playhead.rendering.load(); }
    // Length of the current render in samples (the longest render track).
    int64_t getRenderLength() const noexcept { return totalLength.load(); }
    // Counts the renders started, so that a caller can tell its own render from a later one.
    uint32_t getRenderNumber() const noexcept { return renderNumber; }

    // Called on the render thread before each block with the position and the length,
    // so that a test can hold a render part-way. Empty unless a test sets it, and set
    // or cleared only while no render runs.
    std::function<void (int64_t position, int64_t length)> beforeBlock;

private:
    void run() override;
    void handleAsyncUpdate() override;
    // Frees what a render used; the thread has stopped.
    void release();
    // Frees what this render built, then reports.
    bool fail (std::function<void (bool)> onFinished);
    // Popup 15, and onFinished (false) posted to the message thread; returns false.
    bool report (std::function<void (bool)> onFinished);

    BWManager& manager;
    BWPlayhead& playhead;
    // The transport the render tracks play from: the live tempo and rate, frozen at
    // the start, with the render position.
    BWPlayhead transport;
    juce::WavAudioFormat format;
    std::unique_ptr<zib::FileReplacement> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    juce::File destination;
    std::vector<std::unique_ptr<BWRenderTrack>> renderTracks;
    std::vector<BWTrackBase*> renderTrackPointers;
    std::unique_ptr<BWAudioProcessorGraph> masterChain;
    std::atomic<int64_t> totalLength { 0 };
    uint32_t renderNumber = 0;
    bool keepTails = false;
    std::function<void (bool)> finishedCallback;
    // Written by the thread before it posts its end.
    std::atomic<bool> done { false };
    std::atomic<bool> writeFailed { false };
    BWNoteGate gate;
    juce::AudioBuffer<float> trackBuffer { 2, maxBlock };
    juce::AudioBuffer<float> mixBuffer { 2, maxBlock };
    juce::MidiBuffer emptyMidi;

    JUCE_DECLARE_NON_COPYABLE (BWOfflineProcessor)
};
