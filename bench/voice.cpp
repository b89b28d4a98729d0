// One pitched voice pulling 512-sample blocks from a loaded sample: nanoseconds
// per output sample and heap allocations per block, at ratios 0.25, 1 and 4,
// forwards and reversed, from a WAV and from a FLAC file.
#include "sound/BWAudioSource.h"
#include "sound/BWSampleBase.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long long> allocations { 0 };
}

// The counting operators take their memory from malloc, so free is their match;
// GCC cannot see that through the replaced operator new.
#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
constexpr int blockSize = 512;

struct Files
{
    juce::File dir =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("voicebench", "");
    juce::File wav, flac;

    Files()
    {
        dir.createDirectory();
        wav = dir.getChildFile ("s.wav");
        flac = dir.getChildFile ("s.flac");
        juce::AudioBuffer<float> audio (2, 88200); // two seconds of stereo
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            audio.setSample (0, i, 0.5f * std::sin ((float) i * 0.031f));
            audio.setSample (1, i, 0.5f * std::sin ((float) i * 0.047f));
        }
        write (juce::WavAudioFormat(), wav, audio);
        write (juce::FlacAudioFormat(), flac, audio);
    }
    ~Files() { dir.deleteRecursively(); }

    static void write (juce::AudioFormat&& format, const juce::File& f, const juce::AudioBuffer<float>& audio)
    {
        auto stream = f.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (stream.get(), 44100.0, 2, 24, {}, 0));
        stream.release();
        w->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
};

const Files& files()
{
    static Files f;
    return f;
}

void voice (benchmark::State& state)
{
    const double ratio = state.range (0) / 100.0;
    const bool reversed = state.range (1) != 0;
    const bool useFlac = state.range (2) != 0;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    BWSampleBase sample (formats);
    sample.installReader (BWSampleBase::openReader (formats, useFlac ? files().flac : files().wav));
    sample.reverse = reversed;
    sample.fadeIn = 0.1;
    sample.fadeOut = 0.2;

    BWAudioSource v (&sample);
    v.prepareToPlay (blockSize, 44100.0);
    juce::AudioBuffer<float> out (2, blockSize);

    auto hit = [&] {
        sample.startHit();
        v.flushBuffers();
        v.setResamplingRatio (ratio);
    };
    hit();
    const auto rangeLength = sample.getRangeLengthInSamples();

    // Warm up: one full hit, so that every buffer has its working size.
    for (int i = 0; i < 2000 && sample.playPosition < rangeLength; ++i)
        v.getNextAudioBlock ({ &out, 0, blockSize });
    hit();

    long long blocks = 0;
    const auto before = allocations.load();
    for (auto _ : state)
    {
        if (sample.playPosition >= rangeLength)
            hit();
        v.getNextAudioBlock ({ &out, 0, blockSize });
        benchmark::DoNotOptimize (out.getReadPointer (0));
        ++blocks;
    }
    const auto allocated = allocations.load() - before;

    state.SetItemsProcessed (blocks * blockSize);
    // Seconds per output sample (shown with an SI prefix, "n" for nanoseconds).
    state.counters["time_per_sample"] =
        benchmark::Counter ((double) blocks * blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_block"] = blocks > 0 ? (double) allocated / (double) blocks : 0.0;
    state.SetLabel ((juce::String (useFlac ? "flac" : "wav") + (reversed ? " reversed" : " forwards") + " ratio "
                     + juce::String (ratio))
                        .toStdString());
}
} // namespace

BENCHMARK (voice)->ArgsProduct ({ { 25, 100, 400 }, { 0, 1 }, { 0, 1 } })->ArgNames ({ "ratio%", "reversed", "flac" });

BENCHMARK_MAIN();
