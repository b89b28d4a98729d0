#pragma once

#include <cstdlib>

// The test script runs every benchmark once as a smoke, with TAMBORIX_BENCH_SMOKE=1:
// a few hundredths of a second per case, so that they keep building and running.
// Without it the cases run their full timed lengths.
namespace tamborix::bench
{
inline bool smokeRun()
{
    const char* setting = std::getenv ("TAMBORIX_BENCH_SMOKE");
    return setting != nullptr && setting[0] != '\0' && setting[0] != '0';
}

inline double minTime (double timedSeconds) { return smokeRun() ? 0.01 : timedSeconds; }
inline int iterations (int timed) { return smokeRun() ? 2 : timed; }
inline int repetitions (int timed) { return smokeRun() ? 1 : timed; }
}
