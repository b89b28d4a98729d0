// Cost of each effect at its defaults and at its heaviest settings, 48 kHz
// stereo, blocks of 64 and 512 samples: nanoseconds per sample and heap
// allocations per block on the audio thread (which must stay 0).
#include "model/BWPlayhead.h"
#include "sound/effects/BW3BandEQ.h"
#include "sound/effects/BWDelay.h"
#include "sound/effects/BWDistortion.h"
#include "sound/effects/BWDynamics.h"
#include "sound/effects/BWFilter.h"
#include "sound/effects/BWLoFi.h"
#include "sound/effects/BWModulation.h"
#include "sound/effects/BWNoiseSampler.h"
#include "sound/effects/BWReverb.h"

// The counting allocator of the sound tests: counts malloc-level allocations,
// which also catches JUCE's own heap blocks.
#include "../tests/sound/AllocationCounter.cpp"

#include "BenchHome.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace
{
// Builds the XML element an effect takes its settings from: slot number 0, the type number, then
// the given attributes as text. The default cases pass no attributes, so their element names only
// the slot and the type.
juce::XmlElement slot (int type, std::initializer_list<std::pair<const char*, const char*>> attrs = {})
{
    juce::XmlElement e ("S");
    e.setAttribute ("SlotNum", 0);
    e.setAttribute ("type", type);
    for (const auto& [k, v] : attrs)
        e.setAttribute (k, v);
    return e;
}

// One case to measure. It holds a function that makes the effect rather than the effect itself, so
// choosing a case constructs nothing heavy and each run can have a new one.
struct Setting
{
    std::function<std::unique_ptr<BWProcessorBase>()> make;
    juce::XmlElement element;
};

// The playhead both delay cases are built on, made at the first call and kept for the whole run.
// The processor comes first because the playhead is constructed from it; statics are destroyed in
// reverse order, so it also outlives the playhead.
BWPlayhead& transport()
{
    static BWProcessorBase processor;
    static BWPlayhead playhead (processor);
    return playhead;
}

// The pairs follow the order of names, so index / 2 picks the label: 13 gives 6, "lofi", and being
// odd its heavy settings. The number passed to slot is independent of that order: the delay is
// type 2 but comes last, at 20 and 21.
Setting setting (int index)
{
    // Even indexes: defaults; odd: the heaviest settings of the same effect.
    switch (index)
    {
        case 0: return { [] { return std::make_unique<BWReverb>(); }, slot (1) };
        case 1:
            return { [] { return std::make_unique<BWReverb>(); },
                     slot (1, { { "PRESET_SELECTED", "3" }, { "DRY_WET", "0.5" } }) };
        case 2: return { [] { return std::make_unique<BW3BandEQ>(); }, slot (3) };
        case 3:
            return { [] { return std::make_unique<BW3BandEQ>(); },
                     slot (3, { { "HIGH_GAIN", "1.99" }, { "MID_GAIN", "0.07" }, { "LOW_GAIN", "1.99" } }) };
        case 4: return { [] { return std::make_unique<BWFilter>(); }, slot (4) };
        case 5:
            return { [] { return std::make_unique<BWFilter>(); },
                     slot (4, { { "TYPE", "1" }, { "FREQ.", "200" }, { "RESONANCE", "8" } }) };
        case 6: return { [] { return std::make_unique<BWDistortion>(); }, slot (5) };
        case 7:
            return { [] { return std::make_unique<BWDistortion>(); },
                     slot (5, { { "DRIVE", "1" }, { "DRY_WET", "0.5" } }) };
        case 8: return { [] { return std::make_unique<BWChorus>(); }, slot (6) };
        case 9:
            return { [] { return std::make_unique<BWChorus>(); },
                     slot (6, { { "RATE", "8" }, { "DEPTH", "1" }, { "DRY_WET", "0.5" } }) };
        case 10: return { [] { return std::make_unique<BWPhaser>(); }, slot (7) };
        case 11:
            return { [] { return std::make_unique<BWPhaser>(); },
                     slot (7, { { "RATE", "2" }, { "DEPTH", "1" }, { "FEEDBACK", "0.9" } }) };
        case 12: return { [] { return std::make_unique<BWLoFi>(); }, slot (8) };
        case 13:
            return { [] { return std::make_unique<BWLoFi>(); },
                     slot (8, { { "NOISE", "1" }, { "BIT", "2" }, { "RATE", "7" } }) };
        case 14: return { [] { return std::make_unique<BWCompressor>(); }, slot (9) };
        case 15:
            return { [] { return std::make_unique<BWCompressor>(); },
                     slot (9,
                           { { "THRESHOLD", "0.1" }, { "RATIO", "20" }, { "ATTACK", "0.1" }, { "DRY_WET", "0.5" } }) };
        case 16: return { [] { return std::make_unique<BWLimiter>(); }, slot (10) };
        case 17:
            return { [] { return std::make_unique<BWLimiter>(); },
                     slot (10, { { "THRESHOLD", "0.1" }, { "COMPENSATE_GAIN", "0" }, { "DRY_WET", "0.5" } }) };
        case 18: return { [] { return std::make_unique<BWNoiseSampler>(); }, slot (11) };
        case 19:
            return { [] { return std::make_unique<BWNoiseSampler>(); },
                     slot (11, { { "NOISE", "13" }, { "TUNE", "7" }, { "VOLUME", "1" } }) };
        case 20: return { [] { return std::make_unique<BWDelay> (transport()); }, slot (2) };
        // Index 21, the delay's heavy case; any index without a case of its own would land here
        // too, so every path returns a Setting.
        default:
            return {
                [] { return std::make_unique<BWDelay> (transport()); },
                slot (2, { { "RATE_LEFT", "0" }, { "RATE_RIGHT", "2" }, { "FEEDBACK", "0.8" }, { "SPREAD", "0.5" } })
            };
    }
}

// Read at index / 2, so a new effect needs a name here as well as its two cases and a higher upper
// bound in the registration; without the name the lookup would run past the end.
const char* const names[] = { "reverb", "eq",         "filter",  "distortion", "chorus", "phaser",
                              "lofi",   "compressor", "limiter", "noise",      "delay" };

void effectBlock (benchmark::State& state)
{
    const auto index = (int) state.range (0);
    const auto block = (int) state.range (1);
    state.SetLabel (juce::String (names[index / 2]).toStdString() + (index % 2 == 0 ? " default" : " worst"));

    // The library may call this function several times for one case while it looks for a suitable
    // iteration count. Each call builds its own effect, so no tail or filter state carries over
    // from an earlier one.
    auto s = setting (index);
    auto fx = s.make();
    fx->setParameter (s.element);
    fx->setPlayConfigDetails (2, 2, 48000.0, block);
    fx->prepareToPlay (48000.0, block);
    // Given again after prepareToPlay, so the timed blocks start from the case's values even where
    // preparing an effect resets them.
    fx->setParameter (s.element);

    juce::AudioBuffer<float> input (2, block), audio (2, block);
    // A fixed seed gives every effect the same noise at a given block size, between -0.7 and 0.7,
    // so the cases can be compared.
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            input.setSample (c, i, random.nextFloat() * 1.4f - 0.7f);
    juce::MidiBuffer midi;
    auto* noise = dynamic_cast<BWNoiseSampler*> (fx.get());

    long long countedAllocations = 0, blocks = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // processBlock works in place, so the input is restored for each block; otherwise an
        // effect would be fed its own output over and over. The sizes match, so the copy reuses
        // the buffer's memory.
        audio.makeCopyOf (input, true);
        // The noise sampler is driven by positions in a cycle of eight blocks. With 64 samples,
        // block 0 passes (32, -1), block 4 passes (-1, 0) and the others pass (-1, -1).
        if (noise != nullptr)
            noise->setNotePositions (blocks % 8 == 0 ? block / 2 : -1, blocks % 8 == 4 ? 0 : -1);
        state.ResumeTiming();

        // Created after the untimed preparation and read straight after processBlock, so the count
        // is kept to the effect's own work.
        tamborix::test::AllocationCounter counter;
        fx->processBlock (audio, midi);
        countedAllocations += counter.count();
        ++blocks;
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    // The rate flag divides the samples by the elapsed time and the invert flag turns that into
    // seconds per sample: 1000 blocks of 64 in 1.28 ms give 2e-8, which the console prints as 20n.
    state.counters["ns/sample"] = benchmark::Counter ((double) state.iterations() * block,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Kept as a fraction, so that a rare allocation still shows: 3 in 1000 blocks reads 0.003.
    state.counters["allocs/block"] = blocks > 0 ? (double) countedAllocations / (double) blocks : 0.0;
}
} // namespace

// The dense range includes its end, so this is 22 settings at two block sizes, 44 cases.
BENCHMARK (effectBlock)
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, 21, 1), { 64, 512 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
