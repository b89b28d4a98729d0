// The whole instrument as a host runs it: 48 kHz, blocks of 64 and 512 samples,
// eight sampled tracks with every step active, two effects on each track and two on
// the master. Reports the real-time factor (audio time over processing time), the
// worst block time and heap allocations per block on the audio thread (must be 0).
// A second case plays the bare kit: 44.1 kHz samples at 48 kHz, no effects, blocks
// of 128 and 1024; a third the same kit with a three-band EQ and a delay on each
// track and reverb and limiter on the master, which should cost at most twice the
// bare kit. Times are the rendering thread's CPU time, so that other work
// on a shared machine counts as little as it can.
// Like a host's message thread, the message loop runs between blocks (outside what
// is timed and counted), about every 20 ms of audio. TAMBORIX_BENCH_SECONDS sets
// how long each case runs (2 s by default); TAMBORIX_ALLOC_TRACE prints where any
// counted allocation came from.
#include "BenchSmoke.h"
#include "BenchToolkit.h"
#include "engine/BWProcessor.h"
#include "foundation/zib_RealtimeUpdater.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"

#include "DenseKitSamples.h"

// The counting allocator of the sound tests.
#include "../tests/sound/AllocationCounter.cpp"

#include "BenchHome.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace
{
struct HostTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (128.0);
        info.setTimeInSamples (position);
        return info;
    }
    int64_t position = 0;
};

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// One fully loaded instance, built once per benchmark run.
struct Instance
{
    enum class Kit
    {
        dense, // two effects per track and reverb and limiter on the master, every step active with varying density
        bare, // no effects and every step active
        eqAndDelay, // the bare kit's steps, EQ and delay on each track, reverb and limiter on the master
    };

    Instance (Kit kit, double fileRate)
    {
        folder.createDirectory();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<BWProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->setPlayHead (&transport);

        auto& m = processor->manager;
        for (int t = 0; t < 8; ++t)
        {
            auto& track = *m.getTrack (t);
            setUpDenseTrack (track, folder, t, kit == Kit::dense, fileRate);
            if (kit == Kit::eqAndDelay && track.effects != nullptr)
            {
                track.effects->setSlotEffectType (0, 3, false); // EQ
                track.effects->setSlotEffectType (1, 2, false); // delay
            }
        }
        if (kit != Kit::bare && m.masterChain != nullptr)
        {
            m.masterChain->setSlotEffectType (0, 1, false); // reverb
            m.masterChain->setSlotEffectType (1, 10, false); // limiter
        }
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (juce::Time::getMillisecondCounter() < deadline && ! allLoaded())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    bool allLoaded()
    {
        for (int t = 0; t < 8; ++t)
        {
            auto& sample = processor->manager.getTrack (t)->sample;
            const juce::ScopedLock sl (sample.sampleLock);
            if (! sample.loaded)
                return false;
        }
        return true;
    }

    ~Instance()
    {
        processor.reset();
        folder.deleteRecursively();
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tamborix-bench-samples", "");
    std::unique_ptr<BWProcessor> processor;
    HostTransport transport;
};

void runInstance (benchmark::State& state, Instance::Kit kit, double fileRate)
{
    const int block = (int) state.range (0);
    constexpr double rate = 48000.0;
    Instance instance (kit, fileRate);
    auto& p = *instance.processor;
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
    if (! instance.allLoaded())
    {
        state.SkipWithError ("samples did not load");
        return;
    }

    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), block);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);

    const auto runBlock = [&] {
        midi.clear();
        const juce::ScopedLock sl (p.getCallbackLock());
        p.processBlock (buffer, midi);
        instance.transport.position += block;
    };
    const int blocksPerPump = std::max (1, (int) (0.02 * rate) / block);
    const auto pumpMessages = [] {
        zib::RealtimeUpdater::postPending();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    };

    // Two bars first, with the message loop running as in a host, so every voice,
    // effect tail and smoother is running.
    pumpMessages();
    for (int i = 0; i < (int) (2 * 4 * 60.0 / 128.0 * rate) / block; ++i)
    {
        runBlock();
        if (i % blocksPerPump == blocksPerPump - 1)
            pumpMessages();
    }
    pumpMessages();

    long long countedAllocations = 0, blocks = 0;
    double worst = 0.0, total = 0.0;
    for (auto _ : state)
    {
        if (blocks % blocksPerPump == blocksPerPump - 1)
        {
            state.PauseTiming();
            pumpMessages();
            state.ResumeTiming();
        }
        const auto start = threadSeconds();
        {
            tamborix::test::AllocationCounter counter;
            runBlock();
            countedAllocations += counter.count();
        }
        const double seconds = threadSeconds() - start;
        worst = std::max (worst, seconds);
        total += seconds;
        ++blocks;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double audioSeconds = (double) blocks * block / rate;
    state.counters["realtime-factor"] = total > 0.0 ? audioSeconds / total : 0.0;
    state.counters["worst-block-us"] = worst * 1.0e6;
    state.counters["block-budget-us"] = block / rate * 1.0e6;
    state.counters["allocs/block"] = blocks > 0 ? (double) countedAllocations / (double) blocks : 0.0;
    p.releaseResources();
}

void wholeProcessor (benchmark::State& state) { runInstance (state, Instance::Kit::dense, 48000.0); }
void bareKit (benchmark::State& state) { runInstance (state, Instance::Kit::bare, 44100.0); }
void eqAndDelayKit (benchmark::State& state) { runInstance (state, Instance::Kit::eqAndDelay, 44100.0); }
} // namespace

namespace
{
double secondsPerCase()
{
    const char* setting = std::getenv ("TAMBORIX_BENCH_SECONDS");
    const double seconds = setting != nullptr ? std::atof (setting) : 0.0;
    return seconds > 0.0 ? seconds : tamborix::bench::minTime (2.0);
}
} // namespace

BENCHMARK (wholeProcessor)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond)->MinTime (secondsPerCase());
BENCHMARK (bareKit)->Arg (128)->Arg (1024)->Unit (benchmark::kMicrosecond)->MinTime (secondsPerCase());
BENCHMARK (eqAndDelayKit)->Arg (128)->Arg (1024)->Unit (benchmark::kMicrosecond)->MinTime (secondsPerCase());

int main (int argc, char** argv) { return tamborix::bench::runWithToolkit (argc, argv); }
