// Eight tracks rendering a dense pattern at 48 kHz: time per block, real-time factor
// and heap allocations per block.

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "model/BWPlayhead.h"
#include "model/BWTrack.h"
#include "sound/BWProcessorBase.h"

#include "BenchHome.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>

namespace
{
// Stays off during setup and warm-up, so only the timed loop is counted. Both variables are atomic
// because operator new can run on any thread.
std::atomic<bool> countAllocations { false };
std::atomic<long long> allocations { 0 };
}

// The counting operators take their memory from malloc, so free is their match;
// GCC cannot see that through the replaced operator new.
#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Replaces the global operator for the whole program, so JUCE and library code compiled into it is
// counted too. It must not allocate through new itself, or it would recurse.
void* operator new (std::size_t n)
{
    if (countAllocations.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    // malloc may return null for zero bytes, which would look like a failure here, so at least one
    // byte is requested.
    if (void* p = std::malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
// Forwards to the single form, so an array allocation is counted once.
void* operator new[] (std::size_t n) { return operator new (n); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
// The effect base is the least processor the tracks can be built on.
using BenchProcessor = BWProcessorBase;

// Writes a decaying tone with some noise. The peak cannot exceed 0.6 + 0.1 = 0.7, so nothing
// clips, and the seed depends only on the index, so every run renders the same sound. At 48 kHz
// index 0 gives about 76 Hz.
juce::File writeSample (const juce::File& dir, int index, double rate)
{
    const int length = (int) rate; // one second
    juce::AudioBuffer<float> b (2, length);
    juce::Random r (index + 1);
    for (int i = 0; i < length; ++i)
    {
        const float env = std::exp (-6.0f * (float) i / (float) length);
        const float v =
            env * (0.6f * std::sin ((float) i * 0.01f * (float) (index + 1)) + 0.2f * (r.nextFloat() - 0.5f));
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    auto file = dir.getChildFile ("s" + juce::String (index) + ".wav");
    // A file output stream appends to an existing file, so a leftover from an earlier run has to
    // go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the stream. It is destroyed on return, which completes the file before
    // the caller loads it.
    std::unique_ptr<juce::AudioFormatWriter> w (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
    w->writeFromAudioSampleBuffer (b, 0, length);
    return file;
}

void renderTracks (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = (int) state.range (0);
    const double rate = 48000.0;

    BenchProcessor processor;
    BWPlayhead playhead (processor);
    playhead.setSyncToHost (false);
    playhead.setSampleRate (rate);
    BWManager manager (processor, playhead);

    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tamborix-bench-tracks");
    dir.createDirectory();
    for (int t = 0; t < 8; ++t)
    {
        auto& track = *manager.getTrack (t);
        track.sample.setFile (zib::File (writeSample (dir, t, rate)), false, false);
        // Loading finishes while the message loop runs, so this polls for at most 2000 * 5 ms,
        // about ten seconds. The lock is held only for the check and released before dispatching,
        // so the loader can take it.
        for (int i = 0; i < 2000; ++i)
        {
            {
                const juce::ScopedLock sl (track.sample.sampleLock);
                if (track.sample.loaded)
                    break;
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        for (uint8_t s = 0; s < 32; ++s)
        {
            track.setStepActive (s, true);
            track.setStepDensity (s, 5);
            track.setStepFlam (s, 8);
            // Pitches cycle through 52 to 63, shifted by one from track to track.
            track.setStepPitch (s, (uint8_t) (52 + (s + t) % 12));
        }
        track.setShuffle (40);
        track.setFilterActive (true);
        track.setFilterFrequency (2000.0f + 500.0f * (float) t, false, false);
        track.setChokeGroup (t < 4 ? 1 : 2);
        track.setQuantization (t % 2 == 0 ? BWNoteLength_1_16 : BWNoteLength_1_16T);
        track.prepareToPlay (blockSize);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    playhead.setPlaying (true);

    // The buffer is cleared for each track, so the tracks are not mixed. The position moves once
    // after all eight, so they all render the same stretch of time.
    const auto renderBlock = [&] {
        for (auto* track : manager.getTracks())
        {
            buffer.clear();
            midi.clear();
            juce::AudioSourceChannelInfo info (&buffer, 0, blockSize);
            track->getNextAudioBlock (info, midi);
        }
        playhead.position += blockSize;
    };

    // Two seconds first: buffers reach their working sizes, every step has sounded.
    for (int i = 0; i < (int) (2 * rate) / blockSize; ++i)
        renderBlock();

    double total = 0.0, worst = 0.0;
    long long blocks = 0;
    // Zeroed after the warm-up and before counting is switched on, so first-time buffer growth is
    // left out.
    allocations = 0;
    countAllocations = true;
    for (auto _ : state)
    {
        // Timed by hand as well, because the library reports averages and the slowest single block
        // is wanted too.
        const auto start = std::chrono::steady_clock::now();
        renderBlock();
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        total += seconds;
        worst = std::max (worst, seconds);
        ++blocks;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    countAllocations = false;

    const double mean = total / (double) std::max (1LL, blocks);
    // The time the block lasts when played. For 128 samples it is 2.67 ms, so a mean of 100 us
    // gives a real-time factor of about 26.7 for all eight tracks together.
    const double blockDuration = blockSize / rate;
    state.counters["mean_us"] = mean * 1e6;
    state.counters["worst_us"] = worst * 1e6;
    state.counters["realtime_factor"] = blockDuration / mean;
    state.counters["allocs_per_block"] = (double) allocations.load() / (double) std::max (1LL, blocks);
    dir.deleteRecursively();
}
}

BENCHMARK (renderTracks)->Arg (32)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
