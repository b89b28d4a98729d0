#pragma once

#include <JuceHeader.h>

#include <benchmark/benchmark.h>

namespace tamborix::bench
{
// Runs the benchmarks with the toolkit up, and shuts it down once they are done on
// the thread that started it: a toolkit left for the exit to tear down keeps its
// timer thread running past the static lock that thread still takes.
inline int runWithToolkit (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI toolkit;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace tamborix::bench
