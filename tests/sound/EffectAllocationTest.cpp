#include "EffectTestSupport.h"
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
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/resource.h>

#if defined(__GLIBC__)
#    include <malloc.h>
#endif

using namespace fxtest;

namespace
{
struct Subject
{
    const char* name;
    std::function<std::unique_ptr<BWProcessorBase>()> make;
    // Parameter sets the message thread switches between while the audio runs.
    std::vector<juce::XmlElement> settings;
};

BWPlayhead& transport()
{
    static BWProcessorBase processor;
    static BWPlayhead playhead (processor);
    return playhead;
}

std::vector<Subject> subjects()
{
    return {
        { "delay",
          [] { return std::make_unique<BWDelay> (transport()); },
          { slot (2),
            slot (2, { { "SYNC", "0" }, { "TIME_LEFT", "1000" }, { "FEEDBACK", "0.8" }, { "SPREAD", "0.3" } }) } },
        { "reverb",
          [] { return std::make_unique<BWReverb>(); },
          { slot (1), slot (1, { { "PRESET_SELECTED", "3" }, { "DRY_WET", "0.7" } }) } },
        { "eq",
          [] { return std::make_unique<BW3BandEQ>(); },
          { slot (3), slot (3, { { "HIGH_GAIN", "1.9" }, { "LOW_GAIN", "0.07" }, { "FREQUENCY_2", "3000" } }) } },
        { "filter",
          [] { return std::make_unique<BWFilter>(); },
          { slot (4), slot (4, { { "TYPE", "1" }, { "FREQ.", "300" }, { "RESONANCE", "6" } }) } },
        { "distortion",
          [] { return std::make_unique<BWDistortion>(); },
          { slot (5), slot (5, { { "DRIVE", "1" }, { "DRY_WET", "1" } }) } },
        { "chorus",
          [] { return std::make_unique<BWChorus>(); },
          { slot (6), slot (6, { { "RATE", "8" }, { "DEPTH", "1" }, { "DRY_WET", "1" } }) } },
        { "phaser",
          [] { return std::make_unique<BWPhaser>(); },
          { slot (7), slot (7, { { "RATE", "2" }, { "FREQ.", "4000" }, { "FEEDBACK", "-0.9" } }) } },
        { "lofi",
          [] { return std::make_unique<BWLoFi>(); },
          { slot (8), slot (8, { { "NOISE", "1" }, { "BIT", "3" }, { "RATE", "7" }, { "DRY_WET", "1" } }) } },
        { "compressor",
          [] { return std::make_unique<BWCompressor>(); },
          { slot (9), slot (9, { { "THRESHOLD", "0.1" }, { "RATIO", "20" }, { "ATTACK", "0.1" } }) } },
        { "limiter",
          [] { return std::make_unique<BWLimiter>(); },
          { slot (10), slot (10, { { "THRESHOLD", "0.3" }, { "COMPENSATE_GAIN", "0" } }) } },
        { "noise",
          [] { return std::make_unique<BWNoiseSampler>(); },
          { slot (11), slot (11, { { "NOISE", "5" }, { "TUNE", "7" }, { "ATTACK", "0" } }) } },
    };
}
}

TEST (EffectAllocations, NoEffectAllocatesWhileProcessing)
{
    ASSERT_TRUE (tamborix::test::allocationCountingAvailable());
    {
        // The counter sees what it should.
        tamborix::test::AllocationCounter probe;
        static void* (*volatile allocate) (size_t) = std::malloc; // not optimised away
        std::free (allocate (64));
        ASSERT_EQ (probe.count(), 1);
    }

    for (int block : { 64, 512 })
        for (int channels : { 2, 1 })
            for (auto& subject : subjects())
            {
                auto fx = subject.make();
                fx->setParameter (subject.settings[0]);
                prepare (*fx, 48000, block, channels);
                fx->setParameter (subject.settings[0]);

                auto input = sine (220, 48000, block, channels, 0.7f);
                juce::AudioBuffer<float> audio (channels, block);
                juce::MidiBuffer midi;
                auto* noise = dynamic_cast<BWNoiseSampler*> (fx.get());

                long allocations = 0;
                for (int i = 0; i < 400; ++i)
                {
                    if (i % 50 == 25) // a control moved on the message thread
                        fx->setParameter (subject.settings[(size_t) (i / 50) % 2]);

                    audio.makeCopyOf (input, true);
                    if (noise != nullptr)
                        noise->setNotePositions (i % 3 == 0 ? block / 2 : -1, i % 5 == 0 ? block / 4 : -1);

                    tamborix::test::AllocationCounter counter;
                    fx->processBlock (audio, midi);
                    allocations += counter.count();
                }
                EXPECT_EQ (allocations, 0)
                    << subject.name << ", blocks of " << block << ", " << channels << " channel(s)";
            }
}

namespace
{
// Every block of 4 KiB or more comes fresh from the system while it lives (and
// what the heap held is handed back first), so that memory an effect sizes but
// does not write shows as page faults where it is first written, whatever the
// heap held before.
struct FreshPagesForLargeBlocks
{
#if defined(__GLIBC__)
    FreshPagesForLargeBlocks()
    {
        mallopt (M_MMAP_THRESHOLD, 4096);
        mallopt (M_TRIM_THRESHOLD, 4096);
        mallopt (M_TOP_PAD, 0);
        malloc_trim (0);
    }
    ~FreshPagesForLargeBlocks()
    {
        mallopt (M_MMAP_THRESHOLD, 128 * 1024);
        mallopt (M_TRIM_THRESHOLD, 128 * 1024);
        mallopt (M_TOP_PAD, 128 * 1024);
    }
#endif
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' runtimes map memory of their own (shadow, traces) as a thread first
// touches it: there the bound is the delay test's, and the plain build keeps the tight one.
constexpr long faultsAllowed = 15;
#else
constexpr long faultsAllowed = 1;
#endif

long threadPageFaults()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}
} // namespace

TEST (EffectAllocations, APreparedEffectTakesNoPageFaultsOnTheAudioThread)
{
    // What an effect sizes in its prepare, the preparing thread writes: otherwise the
    // audio thread's first blocks after a swap take a page fault per 4 KiB (JUCE's
    // chorus line, the dry/wet buffers at long blocks). A control moves while it
    // runs, so the dry/wet mixer glides too.
    const FreshPagesForLargeBlocks freshPages;
    for (int block : { 64, 1024 })
        for (auto& subject : subjects())
            for (int pass = 0; pass < 2; ++pass) // the first runs the code once: its own pages fault once per program
            {
                auto fx = subject.make();
                fx->setParameter (subject.settings[0]);
                prepare (*fx, 48000, block, 2);
                fx->setParameter (subject.settings[0]);

                auto input = sine (220, 48000, block, 2, 0.7f);
                juce::AudioBuffer<float> audio (2, block);
                juce::MidiBuffer midi;
                auto* noise = dynamic_cast<BWNoiseSampler*> (fx.get());

                long faults = 0;
                for (int i = 0; i < 72000 / block; ++i) // 1.5 s, past the chorus's 110 ms line
                {
                    if (i % 50 == 25)
                        fx->setParameter (subject.settings[(size_t) (i / 50 + 1) % 2]);
                    audio.makeCopyOf (input, true);
                    if (noise != nullptr)
                        noise->setNotePositions (i % 3 == 0 ? block / 2 : -1, i % 5 == 0 ? block / 4 : -1);

                    const auto before = threadPageFaults();
                    fx->processBlock (audio, midi);
                    faults += threadPageFaults() - before;
                }
                // Without the writes: 10-15 for the chorus, 2-4 at 1024 for those with a dry/wet stage.
                if (pass == 1)
                {
                    EXPECT_LE (faults, faultsAllowed) << subject.name << ", blocks of " << block;
                }
            }
}
