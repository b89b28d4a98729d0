// The first opening of the library overlay in a new editor window, with the
// factory library's 890 presets installed, and with 10,000 user presets beside
// them: from the click on the preset name to
// the overlay painted on screen, the work the click posted included. Run it
// under a display (xvfb-run) for figures: without one the editor is not on the
// desktop and the window system's share is missing.

#include "BenchHome.h"
#include "../tests/support/XServerSetup.h"

#include "engine/BWProcessor.h"
#include "library/BWPresetManager.h"
#include "ui/editor/BWEditor.h"
#include "ui/sequencer/BWHeaderPanel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int factoryPresets = 890;

bool haveDisplay() { return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty(); }

struct Instance
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<BWProcessor> processor;

    Instance()
    {
        processor = std::make_unique<BWProcessor>();
        processor->prepareToPlay (48000.0, 512);
        auto& presets = *processor->manager.getPresetManager();
        presets.setShouldDownloadFactory (false);
        // Fifty distinct kits under 890 names, tagged across the genres.
        for (int v = 0; v < 50; ++v)
        {
            for (int t = 0; t < 8; ++t)
                for (uint8_t s = 0; s < 32; ++s)
                {
                    auto step = processor->manager.getTrack (t)->getStep (s);
                    step.active = (uint8_t) (s % (1 + v % 5) == 0);
                    processor->manager.getTrack (t)->setStep (s, step);
                }
            kits.push_back (
                presets.createPresetData ({ (uint8_t) (1 + v), (uint8_t) (v % 3 == 0 ? 0 : 51 + v % 16), 0 }));
        }
        presets.getFactoryFolder().createDirectory();
        for (int i = 0; i < factoryPresets; ++i)
        {
            const auto& kit = kits[(size_t) (i % (int) kits.size())];
            presets.getFactoryFolder()
                .getChildFile ("Factory Kit " + juce::String (i + 1) + ".bwp")
                .replaceWithData (kit.getData(), kit.getSize());
        }
        presets.updateContent();
    }

    // Adds user presets (the same kits under more names) up to the count, and scans.
    void setUserPresets (int count)
    {
        auto& presets = *processor->manager.getPresetManager();
        presets.getUserFolder().createDirectory();
        for (; userPresets < count; ++userPresets)
        {
            const auto& kit = kits[(size_t) (userPresets % (int) kits.size())];
            presets.getUserFolder()
                .getChildFile ("User Kit " + juce::String (userPresets + 1) + ".bwp")
                .replaceWithData (kit.getData(), kit.getSize());
        }
        presets.updateContent();
    }

    std::vector<juce::MemoryBlock> kits;
    int userPresets = 0;

    ~Instance() { processor->releaseResources(); }
};

Instance& instance (int userPresets)
{
    static const tamborix::test::XServerSetup xServer;
    static Instance i;
    // The cases run with more user presets each time: files are only added.
    if (userPresets > i.userPresets)
        i.setUserPresets (userPresets);
    return i;
}

// Runs what is queued on the message thread now, and what that queues in turn,
// without waiting for timers.
void runPostedWork()
{
    for (int round = 0; round < 4; ++round)
    {
        bool done = false;
        juce::MessageManager::callAsync ([&done] { done = true; });
        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

void firstLibraryOpening (benchmark::State& state)
{
    auto& in = instance ((int) state.range (0));
    const bool onDesktop = haveDisplay();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<juce::AudioProcessorEditor> window (in.processor->createEditorIfNeeded());
        auto& editor = dynamic_cast<BWEditor&> (*window);
        if (onDesktop)
        {
            editor.addToDesktop (0);
            editor.setVisible (true);
        }
        runPostedWork();
        if (auto* peer = editor.getPeer())
            peer->performAnyPendingRepaintsNow();
        state.ResumeTiming();

        editor.buttonClicked (&editor.header->getPresetNameButton());
        runPostedWork();
        if (auto* peer = editor.getPeer())
            peer->performAnyPendingRepaintsNow();

        state.PauseTiming();
        benchmark::DoNotOptimize (editor.getCurrentOverlay());
        window.reset();
        runPostedWork();
        state.ResumeTiming();
    }
    state.SetLabel (onDesktop ? "on the desktop" : "no display: window system not measured");
}
} // namespace

BENCHMARK (firstLibraryOpening)->Arg (0)->Arg (10000)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
