// Saving and loading a full host state, and the undo bracket, undo and redo: all
// run under the audio callback lock, so their time is time the audio thread waits.

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "engine/BWProcessor.h"
#include "sound/BWAudioProcessorGraph.h"

#include "BenchHome.h"

#include <benchmark/benchmark.h>

namespace
{
// The order of the members matters: JUCE is initialised before the processor is built and shut
// down after it is destroyed.
struct Setup
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<BWProcessor> processor = std::make_unique<BWProcessor>();

    Setup()
    {
        auto& m = processor->manager;
        for (int t = 0; t < 8; ++t)
        {
            auto& tr = *m.getTrack (t);
            // Activates steps 0, 3, 6 and so on up to 30, eleven per track. BM_UndoRedo edits step
            // 1, which lies outside this pattern.
            for (uint8_t s = 0; s < 32; s += 3)
                tr.setStepActive (s, true);
            tr.effects->setSlotEffectType (0, 1, false);
            tr.effects->setSlotEffectType (1, 4, false);
        }
        // Comes after the tracks are filled, so all 24 snapshots hold the pattern and effects and
        // add their full share to the saved state.
        for (uint8_t slot = 0; slot < 24; ++slot)
            m.getActionManager().saveSnapshot (slot);
    }
};

// One instance serves all benchmarks in the program, so changes made by one are seen by the next.
Setup& setup()
{
    static Setup s;
    return s;
}
} // namespace

static void BM_SaveHostState (benchmark::State& state)
{
    auto& p = *setup().processor;
    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryBlock b;
        p.getStateInformation (b);
        bytes = b.getSize();
        benchmark::DoNotOptimize (b.getData());
    }
    state.counters["bytes"] = (double) bytes;
}
BENCHMARK (BM_SaveHostState)->Unit (benchmark::kMillisecond);

// The state is saved once outside the timing, and every pass loads these same bytes.
static void BM_LoadHostState (benchmark::State& state)
{
    auto& p = *setup().processor;
    juce::MemoryBlock b;
    p.getStateInformation (b);
    for (auto _ : state)
        p.setStateInformation (b.getData(), (int) b.getSize());
    state.counters["bytes"] = (double) b.getSize();
}
BENCHMARK (BM_LoadHostState)->Unit (benchmark::kMillisecond);

// Nothing is edited in between, so this is the bare cost of the bracket.
static void BM_StartEndAction (benchmark::State& state)
{
    auto& am = setup().processor->manager.getActionManager();
    for (auto _ : state)
    {
        am.startAction();
        am.endAction();
    }
}
BENCHMARK (BM_StartEndAction)->Unit (benchmark::kMicrosecond);

static void BM_UndoRedo (benchmark::State& state)
{
    auto& m = setup().processor->manager;
    auto& am = m.getActionManager();
    am.startAction();
    // Inverting the step makes it a real change however often the library calls this function.
    // Each undo is followed by a redo, so every pass starts from the same state.
    m.getTrack (0)->setStepActive (1, ! m.getTrack (0)->getStep (1).active);
    am.endAction();
    for (auto _ : state)
    {
        am.undo();
        am.redo();
    }
}
BENCHMARK (BM_UndoRedo)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
