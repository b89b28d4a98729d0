// Audio export of the dense kit: eight sampled tracks with every step active, at
// 48 kHz, with each track's two effects (and the master's reverb and limiter)
// bypassed, then sounding. Each iteration exports the whole loop to a file and
// waits for it. Reports CPU seconds per second of audio (the process's CPU time,
// nearly all of it the render thread's) and the wall-clock speed.
#include "BenchSmoke.h"
#include "BenchToolkit.h"
#include "engine/BWProcessor.h"
#include "manager/BWOfflineProcessor.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"

#include "DenseKitSamples.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>

namespace
{
double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

struct Kit
{
    explicit Kit (bool effectsSound)
    {
        folder.createDirectory();
        processor = std::make_unique<BWProcessor>();
        auto& m = processor->manager;
        processor->playhead.setTempo (128.0);
        for (int t = 0; t < 8; ++t)
        {
            auto& track = *m.getTrack (t);
            setUpDenseTrack (track, folder, t);
            for (juce::uint8 slot = 0; slot < 2; ++slot)
                track.effects->setSlotBypassed (slot, ! effectsSound);
        }
        m.getMasterChain()->setSlotEffectType (0, 1, false); // reverb
        m.getMasterChain()->setSlotEffectType (1, 10, false); // limiter
        for (juce::uint8 slot = 0; slot < 2; ++slot)
            m.getMasterChain()->setSlotBypassed (slot, ! effectsSound);
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);

        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (juce::Time::getMillisecondCounter() < deadline && ! allLoaded())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    ~Kit()
    {
        processor.reset();
        folder.deleteRecursively();
    }

    bool allLoaded()
    {
        for (int t = 0; t < 8; ++t)
            if (! processor->manager.getTrack (t)->sampleLoaded())
                return false;
        return true;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tamborix-bench-export", "");
    std::unique_ptr<BWProcessor> processor;
};

void exportLoop (benchmark::State& state)
{
    Kit kit (state.range (0) != 0);
    if (! kit.allLoaded())
    {
        state.SkipWithError ("samples did not load");
        return;
    }
    auto& m = kit.processor->manager;
    const auto file = kit.folder.getChildFile ("loop.wav");

    double cpu = 0.0, wall = 0.0, audio = 0.0;
    int failures = 0;
    for (auto _ : state)
    {
        bool finished = false, ok = false;
        const double cpu0 = processCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        m.exportAudio (0, file, [&] (bool result) { finished = true, ok = result; });
        while (! finished)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        wall += std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();
        cpu += processCpuSeconds() - cpu0;
        audio += (double) m.getOfflineProcessor()->getRenderLength() / 48000.0;
        failures += ok ? 0 : 1;
    }
    if (failures > 0)
        state.SkipWithError ("an export failed");
    state.counters["cpu-s-per-audio-s"] = audio > 0.0 ? cpu / audio : 0.0;
    state.counters["realtime-factor"] = wall > 0.0 ? audio / wall : 0.0;
    state.counters["audio-s"] = audio;
}
} // namespace

// 0: effects bypassed, 1: two effects per track and two on the master.
BENCHMARK (exportLoop)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->MinTime (tamborix::bench::minTime (2.0));

// Nothing of the user's: settings and library folders go to a fresh HOME, removed at exit.
namespace
{
struct FreshHome
{
    FreshHome()
    {
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
    }
    ~FreshHome() { home.deleteRecursively(); }
    juce::File home =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tamborix-bench-home", "");
};
const FreshHome freshHome;
}

int main (int argc, char** argv) { return tamborix::bench::runWithToolkit (argc, argv); }
