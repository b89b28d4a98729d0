// The whole instrument as a host runs it: 48 kHz, blocks of 64 and 512 samples,
// eight sampled tracks with every step active, two effects on each track and two on
// the master. Reports the real-time factor (audio time over processing time), the
// worst block time and heap allocations per block on the audio thread (must be 0).
// A second case plays the bare kit: 44.1 kHz samples at 48 kHz, no effects, blocks
// of 128 and 1024; a third the same kit with a three-band EQ and a delay on each
// track and reverb and limiter on the master, which should cost at most twice the
// bare kit. Times are the rendering thread's CPU time, so that other work
// on a shared machine counts as little as it can.
// A fourth case, worstBlocks, runs exactly 10,000 blocks of the dense kit at 64 and
// 128 samples and reports the worst and the median block's CPU time against the
// budget (block length over sample rate), and the worst of the blocks in which the
// thread was not preempted (no involuntary context switch): on a shared machine a
// preempted block's thread time also holds the kernel's work around the switch and
// the cache refill after the other process ran.
// Every 20th round of the message loop swaps the first effect of one track (or of
// the master) for the next type, as a musician does while it plays; the blocks
// right after count apart as well. page-faults counts the page faults the rendering thread took inside
// the 10,000 blocks. TAMBORIX_BENCH_BLOCK_LOG=N prints the N longest blocks with their
// positions, page faults and what came before them, then the first N blocks that took
// a page fault. TAMBORIX_BENCH_FRESH_PAGES=1 takes every block of 4 KiB or more fresh
// from the system, so that any memory first written on the audio thread faults.
// TAMBORIX_BENCH_INTERRUPTS=1 marks the blocks during which the processor served an
// interrupt or softirq (read from /proc between blocks), whose time this kernel
// charges to the thread, and reports the worst block neither preempted nor
// interrupted.
// Like a host's message thread, the message loop runs between blocks (outside what
// is timed and counted), about every 20 ms of audio. TAMBORIX_BENCH_SECONDS sets
// how long each case runs (2 s by default); TAMBORIX_ALLOC_TRACE prints where any
// counted allocation came from.
#include "BenchSmoke.h"
#include "BenchToolkit.h"
#include "engine/BWProcessor.h"
#include "foundation/zib_RealtimeUpdater.h"
#include "model/BWTrack.h"
#include "sound/BWEffectType.h"
#include "sound/BWAudioProcessorGraph.h"

#include "DenseKitSamples.h"

#if defined(__GLIBC__)
#    include <malloc.h> // before the counting allocator's own malloc
#endif

// The counting allocator of the sound tests.
#include "../tests/sound/AllocationCounter.cpp"

#include "BenchHome.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include <sched.h>
#include <sys/resource.h>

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
        if (kit != Kit::bare && m.getMasterChain() != nullptr)
        {
            m.getMasterChain()->setSlotEffectType (0, 1, false); // reverb
            m.getMasterChain()->setSlotEffectType (1, 10, false); // limiter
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

rusage threadUsage()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage;
}

// How many interrupts and softirqs a processor has served since boot. This kernel
// charges the time of those that arrive during a block to the block's thread.
long long interruptsServed (int cpu)
{
    long long total = 0;
    for (const char* path : { "/proc/interrupts", "/proc/softirqs" })
    {
        std::FILE* file = std::fopen (path, "r");
        if (file == nullptr)
            continue;
        char line[4096];
        bool header = true;
        while (std::fgets (line, sizeof (line), file) != nullptr)
        {
            if (std::exchange (header, false))
                continue;
            const char* p = std::strchr (line, ':');
            if (p == nullptr)
                continue;
            ++p;
            for (int column = 0;; ++column)
            {
                char* end = nullptr;
                const long long value = std::strtoll (p, &end, 10);
                if (end == p)
                    break;
                if (column == cpu)
                {
                    total += value;
                    break;
                }
                p = end;
            }
        }
        std::fclose (file);
    }
    return total;
}

struct BlockTime
{
    double seconds;
    int64_t position;
    bool preempted;
    long pageFaults;
    bool afterMessages;
    int swappedTo; // the effect type swapped in just before the block, or -1
    bool interrupted; // the processor served an interrupt during the block (TAMBORIX_BENCH_INTERRUPTS)
};

void runInstance (benchmark::State& state, Instance::Kit kit, double fileRate, bool worstCase = false)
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
    std::vector<BlockTime> blockTimes;
    if (worstCase)
        blockTimes.reserve ((size_t) state.max_iterations);
    const bool countInterrupts = worstCase && std::getenv ("TAMBORIX_BENCH_INTERRUPTS") != nullptr;
    long long pumps = 0, swappedBefore = -1;
    int swappedType = -1;
    double worstAfterSwap = 0.0;
    for (auto _ : state)
    {
        const bool afterMessages = blocks % blocksPerPump == blocksPerPump - 1;
        if (afterMessages)
        {
            state.PauseTiming();
            pumpMessages();
            if (worstCase && ++pumps % 20 == 0)
            {
                // The tracks and the master in turn, each swap to the next type.
                const auto swap = pumps / 20;
                auto* chain = swap % 9 == 8 ? p.manager.getMasterChain() : p.manager.getTrack ((int) (swap % 9))->effects.get();
                swappedType = 1 + (int) (swap % (numEffectTypes - 1));
                if (chain != nullptr)
                    chain->setSlotEffectType (0, (juce::uint8) swappedType, false);
                swappedBefore = blocks;
            }
            state.ResumeTiming();
        }
        const int cpu = countInterrupts ? sched_getcpu() : -1;
        const auto interruptsBefore = countInterrupts ? interruptsServed (cpu) : 0;
        const auto usageBefore = worstCase ? threadUsage() : rusage {};
        const auto position = instance.transport.position;
        const auto start = threadSeconds();
        {
            tamborix::test::AllocationCounter counter;
            runBlock();
            countedAllocations += counter.count();
        }
        const double seconds = threadSeconds() - start;
        if (blocks == swappedBefore)
            worstAfterSwap = std::max (worstAfterSwap, seconds);
        if (worstCase && blockTimes.size() < blockTimes.capacity())
        {
            const auto usage = threadUsage();
            const bool interrupted = countInterrupts && (sched_getcpu() != cpu || interruptsServed (cpu) != interruptsBefore);
            blockTimes.push_back ({ seconds, position, usage.ru_nivcsw != usageBefore.ru_nivcsw,
                                    usage.ru_minflt + usage.ru_majflt - usageBefore.ru_minflt - usageBefore.ru_majflt, afterMessages,
                                    blocks == swappedBefore ? swappedType : -1, interrupted });
        }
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
    if (! blockTimes.empty())
    {
        const auto budget = block / rate;
        double worstUnpreempted = 0.0, worstUndisturbed = 0.0;
        long long preempted = 0, pageFaults = 0, interrupted = 0;
        for (const auto& b : blockTimes)
        {
            preempted += b.preempted ? 1 : 0;
            interrupted += b.interrupted ? 1 : 0;
            pageFaults += b.pageFaults;
            if (! b.preempted)
                worstUnpreempted = std::max (worstUnpreempted, b.seconds);
            if (! b.preempted && ! b.interrupted)
                worstUndisturbed = std::max (worstUndisturbed, b.seconds);
        }
        auto sorted = blockTimes;
        std::sort (sorted.begin(), sorted.end(), [] (const BlockTime& a, const BlockTime& b) { return a.seconds > b.seconds; });
        const auto median = sorted[sorted.size() / 2].seconds;
        state.counters["median-block-us"] = median * 1.0e6;
        state.counters["worst-unpreempted-us"] = worstUnpreempted * 1.0e6;
        state.counters["worst/budget"] = worst / budget;
        state.counters["worst-unpreempted/budget"] = worstUnpreempted / budget;
        state.counters["preempted-blocks"] = (double) preempted;
        state.counters["page-faults"] = (double) pageFaults;
        if (countInterrupts)
        {
            state.counters["interrupted-blocks"] = (double) interrupted;
            state.counters["worst-undisturbed-us"] = worstUndisturbed * 1.0e6;
        }
        state.counters["worst-after-swap-us"] = worstAfterSwap * 1.0e6;
        if (const char* setting = std::getenv ("TAMBORIX_BENCH_BLOCK_LOG"))
        {
            const int shown = std::min ((int) sorted.size(), std::max (1, std::atoi (setting)));
            const double samplesPerStep = 60.0 / 128.0 / 4.0 * rate;
            const auto print = [&] (const BlockTime& b) {
                char swap[64] = "";
                if (b.swappedTo >= 0)
                    std::snprintf (swap, sizeof (swap), ", first after a swap to %s",
                                   getEffectTypeName (b.swappedTo).toRawUTF8());
                std::fprintf (stderr, "block %lld at %lld: %.1f us, step %.2f of the bar, %ld page faults%s%s%s%s\n",
                              (long long) (b.position / block), (long long) b.position, b.seconds * 1.0e6,
                              std::fmod ((double) b.position / samplesPerStep, 16.0), b.pageFaults,
                              b.preempted ? ", preempted" : "", b.interrupted ? ", interrupted" : "",
                              b.afterMessages ? ", after the message loop" : "", swap);
            };
            for (int i = 0; i < shown; ++i)
                print (sorted[(size_t) i]);
            // Then every block that took a page fault, in order.
            int faulting = 0;
            for (const auto& b : blockTimes)
                if (b.pageFaults > 0 && faulting++ < shown)
                {
                    std::fprintf (stderr, "page faults: ");
                    print (b);
                }
        }
    }
    p.releaseResources();
}

void wholeProcessor (benchmark::State& state) { runInstance (state, Instance::Kit::dense, 48000.0); }
void bareKit (benchmark::State& state) { runInstance (state, Instance::Kit::bare, 44100.0); }
void eqAndDelayKit (benchmark::State& state) { runInstance (state, Instance::Kit::eqAndDelay, 44100.0); }
void worstBlocks (benchmark::State& state) { runInstance (state, Instance::Kit::dense, 48000.0, true); }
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
BENCHMARK (worstBlocks)->Arg (64)->Arg (128)->Unit (benchmark::kMicrosecond)->Iterations (tamborix::bench::iterations (10000));

int main (int argc, char** argv)
{
#if defined(__GLIBC__)
    // Every block of 4 KiB or more comes fresh from the system and freed memory goes
    // back to it, so memory first written on the audio thread shows as page faults
    // whatever the heap held before.
    if (std::getenv ("TAMBORIX_BENCH_FRESH_PAGES") != nullptr)
    {
        mallopt (M_MMAP_THRESHOLD, 4096);
        mallopt (M_TRIM_THRESHOLD, 4096);
        mallopt (M_TOP_PAD, 0);
    }
#endif
    return tamborix::bench::runWithToolkit (argc, argv);
}
