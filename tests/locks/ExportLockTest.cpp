// The MIDI export copies the pattern under the processor's audio callback lock and
// writes its file after it: on a slow disk, blocks keep running while it writes.

#include "LockProbe.h"

#include "engine/BWProcessor.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tamborix::test;

TEST (ExportOutsideLock, MidiExportWritesItsFileWithoutHoldingTheCallbackLock)
{
    auto processor = std::make_unique<BWProcessor>();
    processor->prepareToPlay (44100.0, 256);
    auto& m = processor->manager;
    for (int t = 0; t < 8; ++t)
        m.getTrack (t)->setStepActive ((uint8_t) t, true);
    flushMessages();

    TempDir tmp;
    const auto folder = tmp / "slow disk";
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("groove.mid");

    lockprobe::watch (&processor->getCallbackLock());
    lockprobe::clearFileLog();
    lockprobe::slowDownOpening ("slow disk", 400);

    // An audio thread renders blocks all along; each needs the callback lock.
    std::atomic<bool> exporting { false }, stop { false };
    std::atomic<int> blocksWhileExporting { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            processor->processBlock (buffer, midi);
            if (exporting.load())
                ++blocksWhileExporting;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    exporting = true;
    const auto started = std::chrono::steady_clock::now();
    const bool written = m.exportMidiFile (file, 0);
    const auto took = std::chrono::steady_clock::now() - started;
    exporting = false;
    stop = true;
    audio.join();
    lockprobe::slowDownOpening ({}, 0);
    lockprobe::watch (nullptr);

    ASSERT_TRUE (written);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_GE (took, std::chrono::milliseconds (400)) << "the slow disk was in the way";
    // At a block per millisecond or two, a write that held the lock would let none through.
    EXPECT_GT (blocksWhileExporting.load(), 20);
    for (const auto& path : lockprobe::filesTouchedUnderLock())
        EXPECT_EQ (juce::String (path).indexOf ("slow disk"), -1) << path;
    flushMessages();
    processor->releaseResources();
}
