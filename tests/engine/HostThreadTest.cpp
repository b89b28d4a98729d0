// A host calls the plug-in on threads of its own. On Linux the plug-in runs the
// message loop itself until an editor opens, so a host's state load or parameter
// write arrives on a thread that is neither the message thread nor the audio thread.

#include "EngineTestSupport.h"

#include "model/BWTrack.h"
#include "ui/editor/BWEditor.h"
#include "ui/fx/BWSampleEditorPanel.h"
#include "ui/fx/BWThumbnailView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace tamborix::test;

namespace
{
constexpr int sampledTracks = 8;

struct SavedKit
{
    juce::MemoryBlock state;
    juce::String name; // the sample files are <name>0 .. <name>3
    int length = 0; // of every sample, in samples at 48 kHz
};

// A state whose first tracks play samples of their own, made by a processor of this program.
SavedKit savedKit (const juce::File& folder, const juce::String& name, int length, BWDiceMode diceMode)
{
    Host maker;
    for (int t = 0; t < sampledTracks; ++t)
    {
        EXPECT_TRUE (loadSample (*maker, t, writeToneSample (folder, name + juce::String (t), length, 0.7f, t + 1)));
        activateSteps (*maker, t, { t % 4, t % 4 + 4, t % 4 + 8, t % 4 + 12 });
    }
    maker->manager.setDiceMode (diceMode);
    return { maker.state(), name, length };
}

bool holdsText (const juce::MemoryBlock& block, const juce::String& text)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto* end = bytes + block.getSize();
    const auto* t = text.toRawUTF8();
    return std::search (bytes, end, t, t + std::strlen (t)) != end;
}

// Every sampled track has the kit's file loaded, and the open editor's waveform of it
// is drawn from it.
bool showsKit (BWProcessor& p, BWEditor& editor, const SavedKit& kit)
{
    const auto& thumbnails = editor.sampleEditor->thumbnailView->thumbnails;
    for (int t = 0; t < sampledTracks; ++t)
    {
        auto& sample = p.manager.getTrack (t)->sample;
        if (! sample.isLoaded() || sample.getFile().file.getFileNameWithoutExtension() != kit.name + juce::String (t))
            return false;
        const auto* waveform = thumbnails.of (sample);
        if (waveform == nullptr || ! waveform->isFullyLoaded()
            || std::abs (waveform->getTotalLength() - kit.length / 48000.0) > 1.0e-3)
            return false;
    }
    return true;
}
} // namespace

// The host switches between two projects with different samples, 0 to 30 ms apart,
// and automates parameters (a randomise trigger among them) from the same thread,
// while blocks render on another and the plug-in's own message thread finishes the
// sample loads the earlier states started.
TEST (HostThreads, StateLoadsAndParameterWritesFromTheHostsThreadWhileThePlugInRunsItsOwnMessageLoop)
{
    TempDir dir;
    // Long enough that the waveforms take a while to draw.
    const auto kitA = savedKit (dir.dir, "alpha", 96000, BWDiceMode_Random);
    const auto kitB = savedKit (dir.dir, "bravo", 144000, BWDiceMode_Remix);

    Host host;
    host.prepare (48000.0, 256);
    auto& params = host->getParameters();
    ASSERT_EQ (params.size(), 84);

    // Opened here, on the message thread; its waveforms follow the sample notices that
    // the plug-in's message thread delivers while the host loads.
    std::unique_ptr<BWEditor> editor (dynamic_cast<BWEditor*> (host->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);

    std::atomic<bool> stop { false }, finite { true };
    std::atomic<int> blocks { 0 };
    int loads = 0;
    {
        const PluginMessageThread messageThread;
        std::thread audio ([&] {
            while (! stop.load())
            {
                const auto r = host.render (256, { 256 });
                for (int c = 0; c < r.audio.getNumChannels(); ++c)
                    if (! std::isfinite (r.audio.getMagnitude (c, 0, r.audio.getNumSamples())))
                        finite = false;
                ++blocks;
            }
        });

        juce::Random random (34);
        const auto deadline = juce::Time::getMillisecondCounter() + 25000;
        // At least 100 loads however slow the build (the sanitizers'), more while time lasts.
        for (; loads < 300 && (loads < 100 || juce::Time::getMillisecondCounter() < deadline); ++loads)
        {
            // Automation: faders and switches of the tracks and the master, and now and
            // then the randomise trigger rising across the middle.
            for (int i = 0; i < 4; ++i)
                params[random.nextInt (57)]->setValue (random.nextFloat());
            if (loads % 5 == 4)
            {
                params[57]->setValue (1.0f);
                params[57]->setValue (0.0f);
            }

            const auto& kit = loads % 2 == 0 ? kitA : kitB;
            const auto& other = loads % 2 == 0 ? kitB : kitA;
            host->setStateInformation (kit.state.getData(), (int) kit.state.getSize());

            // The model holds the new state at once; only the message thread's part waits.
            juce::MemoryBlock now;
            host->getStateInformation (now);
            EXPECT_TRUE (holdsText (now, kit.name + "0")) << loads;
            EXPECT_FALSE (holdsText (now, other.name + "0")) << loads;
            juce::Thread::sleep (random.nextInt (31));
        }
        stop = true;
        audio.join();
    }
    EXPECT_GE (loads, 100);
    EXPECT_GT (blocks.load(), loads);
    EXPECT_TRUE (finite.load());

    // Once the message thread has caught up, the last state is what plays and what the
    // waveforms show.
    const auto& last = (loads - 1) % 2 == 0 ? kitA : kitB;
    EXPECT_TRUE (pumpUntil ([&] { return showsKit (*host, *editor, last); }, 20000));
    // Stopped for a block and played from the start, as a host does: automated triplet
    // quantisations moved the tracks' places in their ranges while they played.
    host.playHead.playing = false;
    host.render (256, { 256 });
    host.playHead.playing = true;
    host.playHead.position = 0;
    const auto r = host.render (48000, { 256 });
    EXPECT_GT (r.audio.getMagnitude (0, 0, r.audio.getNumSamples()), 0.01f);
}
