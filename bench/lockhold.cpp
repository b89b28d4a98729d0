// How long a full-instance state load, an undo and a redo keep the audio thread out:
// the longest single stretch for which they hold the processor's audio callback
// lock, in wall time (a waiting audio callback waits in wall time). The lock is
// timed where it is taken and released: this program puts its own pthread mutex
// functions in front of the C library's and watches the one mutex of that lock.
// Every case runs five times and reports the median and the spread.

#include <JuceHeader.h>

#include "BenchSmoke.h"
#include "engine/BWProcessor.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"

#include "BenchHome.h"
#include "DenseKitSamples.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
using Clock = std::chrono::steady_clock;

std::atomic<const void*> watchedMutex { nullptr };
// The watched lock is taken and released on one thread at a time in this program
// (there is no audio thread), so plain counters do.
thread_local int depth = 0;
Clock::time_point heldSince;
std::atomic<int64_t> longestNs { 0 };

using MutexFn = int (*) (pthread_mutex_t*);
MutexFn realFunction (const char* name) { return reinterpret_cast<MutexFn> (dlsym (RTLD_NEXT, name)); }

void taken (pthread_mutex_t* m)
{
    if (m == watchedMutex.load (std::memory_order_relaxed) && depth++ == 0)
        heldSince = Clock::now();
}

void released (pthread_mutex_t* m)
{
    if (m != watchedMutex.load (std::memory_order_relaxed) || depth <= 0 || --depth != 0)
        return;
    const auto ns = (int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - heldSince).count();
    if (ns > longestNs.load())
        longestNs.store (ns);
}

// The longest hold since the last call, in milliseconds.
double takeLongestMs() { return (double) longestNs.exchange (0) / 1.0e6; }
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    static const auto real = realFunction ("pthread_mutex_lock");
    const int result = real (m);
    if (result == 0)
        taken (m);
    return result;
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static const auto real = realFunction ("pthread_mutex_trylock");
    const int result = real (m);
    if (result == 0)
        taken (m);
    return result;
}

extern "C" int pthread_mutex_unlock (pthread_mutex_t* m)
{
    static const auto real = realFunction ("pthread_mutex_unlock");
    released (m);
    return real (m);
}

namespace
{
// A prepared instance with a sample and two effects on every track, two on the
// master, 24 stored snapshots, and two host states (A and B) that differ in every
// track's effects and pattern, so that each load changes the whole kit.
struct Setup
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder = tamborix::bench::benchHome().getChildFile ("lockhold");
    std::unique_ptr<BWProcessor> processor = std::make_unique<BWProcessor>();
    juce::MemoryBlock stateA, stateB;

    Setup()
    {
        folder.createDirectory();
        auto& m = processor->manager;
        processor->prepareToPlay (48000.0, 512);
        for (int t = 0; t < 8; ++t)
            setUpDenseTrack (*m.getTrack (t), folder, t);
        m.getMasterChain()->setSlotEffectType (0, 1, false);
        m.getMasterChain()->setSlotEffectType (1, 9, false);
        waitForSamples();
        for (uint8_t slot = 0; slot < 24; ++slot)
            m.getActionManager().saveSnapshot (slot);
        processor->getStateInformation (stateA);

        for (int t = 0; t < 8; ++t)
        {
            auto& track = *m.getTrack (t);
            track.effects->setSlotEffectType (0, (juce::uint8) (3 + (t + 4) % 8), false);
            track.effects->setSlotEffectType (1, (juce::uint8) (3 + (t + 1) % 8), false);
            for (uint8_t s = 0; s < 32; s += 2)
                track.setStepActive (s, false);
        }
        m.getMasterChain()->setSlotEffectType (0, 6, false);
        processor->getStateInformation (stateB);
    }

    void waitForSamples()
    {
        for (int i = 0; i < 500; ++i)
        {
            bool all = true;
            for (int t = 0; t < 8; ++t)
                all = all && processor->manager.getTrack (t)->sample.isLoaded();
            if (all)
                return;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}
} // namespace

static void BM_LockHold_LoadHostState (benchmark::State& state)
{
    auto& s = setup();
    auto& p = *s.processor;
    watchedMutex = &p.getCallbackLock();
    takeLongestMs();
    double longest = 0.0;
    bool useA = true;
    for (auto _ : state)
    {
        const auto& block = useA ? s.stateA : s.stateB;
        useA = ! useA;
        p.setStateInformation (block.getData(), (int) block.getSize());
        longest = std::max (longest, takeLongestMs());
    }
    state.counters["lockHoldMs"] = longest;
}
BENCHMARK (BM_LockHold_LoadHostState)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (tamborix::bench::iterations (40))
    ->Repetitions (tamborix::bench::repetitions (5));

namespace
{
void undoAndRedo (benchmark::State& state)
{
    auto& s = setup();
    auto& p = *s.processor;
    auto& m = p.manager;
    p.setStateInformation (s.stateA.getData(), (int) s.stateA.getSize());
    // One edit that changes the effects of every track, so that both directions
    // restore every chain.
    m.getActionManager().startAction();
    for (int t = 0; t < 8; ++t)
        m.getTrack (t)->effects->setSlotEffectType (0, (juce::uint8) (3 + (t + 2) % 8), false);
    m.getActionManager().endAction();

    watchedMutex = &p.getCallbackLock();
    double undoLongest = 0.0, redoLongest = 0.0;
    for (auto _ : state)
    {
        takeLongestMs();
        m.getActionManager().undo();
        undoLongest = std::max (undoLongest, takeLongestMs());
        m.getActionManager().redo();
        redoLongest = std::max (redoLongest, takeLongestMs());
    }
    state.counters["undoLockHoldMs"] = undoLongest;
    state.counters["redoLockHoldMs"] = redoLongest;
}
} // namespace

static void BM_LockHold_UndoRedo (benchmark::State& state) { undoAndRedo (state); }
BENCHMARK (BM_LockHold_UndoRedo)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (tamborix::bench::iterations (40))
    ->Repetitions (tamborix::bench::repetitions (5));

// The same with the editor open: its views listen to the tracks, samples and chains,
// and whatever they do on a notice raised under the lock keeps the audio thread out.
static void BM_LockHold_UndoRedoWithEditor (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("the editor needs a display (run under xvfb-run)");
        return;
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor (setup().processor->createEditor());
    undoAndRedo (state);
    editor = nullptr;
}
BENCHMARK (BM_LockHold_UndoRedoWithEditor)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (tamborix::bench::iterations (40))
    ->Repetitions (tamborix::bench::repetitions (5));

BENCHMARK_MAIN();
