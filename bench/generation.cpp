// Cost of the dice: the global dice over eight tracks in each mode, the lane
// randomisers, and pitch generation with a sparse scale over the full range.

#include "BenchHome.h"

#include <benchmark/benchmark.h>

#include "library/BWPresetManager.h"
#include "manager/BWManager.h"
#include "model/BWDiceGenerators.h"
#include "model/BWPlayhead.h"
#include "model/BWTrack.h"
#include "sound/BWProcessorBase.h"

namespace
{
// The effect base is the least processor a manager can be built on.
using SilentProcessor = BWProcessorBase;

// The program state the benchmarks share. Member order matters: the toolkit is up before the
// manager is built, the playhead and manager are constructed from the members above them, and
// destruction runs the other way round.
struct Instance
{
    juce::ScopedJuceInitialiser_GUI gui;
    SilentProcessor processor;
    BWPlayhead playhead { processor };
    BWManager manager { processor, playhead };

    Instance()
    {
        manager.setGlobalComplexityPercentage (100, false, false);
        // Real presets of every complexity, so generation reads files as it does for users.
        for (int i = 0; i < 16; ++i)
        {
            // The divisor runs from 2 to 6 as i changes. On track 0, i = 0 sets every second step,
            // 16 in all, and i = 4 every sixth, 6 in all. At i = 5 the factor 6 is a multiple of
            // the divisor 2, so even tracks are full and odd ones empty.
            for (int t = 0; t < 8; ++t)
            {
                // A local copy: the edited steps reach the track only through loadPattern, which
                // has to come before savePreset, as that call is handed no pattern.
                auto pattern = manager.getTrack (t)->getPattern();
                for (int s = 0; s < 32; ++s)
                    pattern[(size_t) s].active = (uint8_t) ((s * (i + 1) + t) % (2 + i % 5) == 0);
                manager.getTrack (t)->loadPattern (pattern, false);
            }
            manager.getPresetManager()->savePreset ("Ubench" + juce::String (i), { (uint8_t) (i % 3), 0, 0 }, true);
        }
        // Must be one of the names saved in the loop above.
        manager.getPresetManager()->setSmart ("Ubench1", true);
        for (int t = 0; t < 8; ++t)
        {
            manager.getTrack (t)->randomizeSteps (false);
            // Tracks 4 to 7 are in the linear group and 0 to 3 are not, so the timings cover both.
            manager.getTrack (t)->setLinearGroupActive (t >= 4);
        }
    }
};

// Built when a benchmark first asks for it, by which time BenchHome.h has already redirected HOME.
// Later benchmarks find the tracks as the earlier ones left them.
Instance& instance()
{
    static Instance i;
    return i;
}

void randomizeAllTracks (benchmark::State& state)
{
    auto& m = instance().manager;
    const auto mode = (BWDiceMode) state.range (0);
    for (auto _ : state)
    {
        // Drawn once per pass, ahead of the tracks, and inside the timed loop: the Random figure
        // includes this cost, while the other modes have no such step.
        if (mode == BWDiceMode_Random)
            m.getPresetManager()->generatePresetSelection (8, false, false, 3);
        for (int t = 0; t < 8; ++t)
            m.getTrack (t)->randomizeAll (mode, BWGenerationSelection_Pattern);
    }
    state.SetLabel (mode == BWDiceMode_Random ? "Random" : mode == BWDiceMode_Remix ? "Remix" : "Smart");
}

// One iteration is five randomisers on each of eight tracks, so the figure covers 40 calls.
void randomizeLanesAllTracks (benchmark::State& state)
{
    auto& m = instance().manager;
    for (auto _ : state)
        for (int t = 0; t < 8; ++t)
        {
            auto* track = m.getTrack (t);
            track->randomizeSteps (false);
            track->randomizeDensity (false);
            track->randomizePitch (false);
            track->randomizeVolume (false);
            track->randomizePan (false);
        }
}

// Calls the generator directly, without the shared instance. With only class 6 allowed, a draw of
// 60 lies six semitones from both 54 and 66, the longest walk there is.
void sparseScalePitches (benchmark::State& state)
{
    // One pitch class over 0..127: most draws walk several semitones to snap.
    const std::set<uint8_t> sparse { 6 };
    juce::Random random (1);
    uint8_t out[32];
    for (auto _ : state)
    {
        BWDiceGenerators::generatePitches (out, random, 0, 127, false, 0, sparse, 0);
        benchmark::DoNotOptimize (out);
    }
}

void fitPitchToSparseScale (benchmark::State& state)
{
    auto& m = instance().manager;
    auto* track = m.getTrack (0);
    // Stays set on the shared track afterwards. This benchmark is registered last, so in the usual
    // order the others run before the change.
    track->dice.setPitchScaleId (42); // "Major triad"
    juce::Random random (2);
    for (auto _ : state)
    {
        // Fresh pitches every time, since a pattern already fitted would leave nothing to move.
        // The copy, the draws and loadPattern are therefore part of the measured time.
        auto pattern = track->getPattern();
        for (auto& s : pattern)
            s.pitch = (uint8_t) random.nextInt (128);
        track->loadPattern (pattern, false);
        track->fitPitchToScale();
    }
}
} // namespace

BENCHMARK (randomizeAllTracks)
    ->Arg (BWDiceMode_Random)
    ->Arg (BWDiceMode_Remix)
    ->Arg (BWDiceMode_Smart)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (randomizeLanesAllTracks)->Unit (benchmark::kMicrosecond);
BENCHMARK (sparseScalePitches)->Unit (benchmark::kMicrosecond);
BENCHMARK (fitPitchToSparseScale)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
