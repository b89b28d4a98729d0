// The chain on the audio thread: nothing allocated whatever block sizes the host
// hands over, slot changes from the message thread while audio runs, and output
// that does not depend on how a run is cut into blocks.
#include "AllocationCounter.h"
#include "ChainTestSupport.h"
#include "EffectTestSupport.h"
#include "model/BWPlayhead.h"
#include "sound/BWAudioProcessorGraph.h"
#include "sound/effects/BWDelay.h"
#include "sound/effects/BWNoiseSampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace fxtest;

namespace
{
std::unique_ptr<BWProcessorBase> realEffect (int type, BWTempoSource& m)
{
    if (type == BWEffectDelay)
        return std::make_unique<BWDelay> (testPlayhead());
    return createEffect (type, m);
}

std::unique_ptr<BWAudioProcessorGraph> makeChain (int channels, int maxBlock, std::pair<int, int> types)
{
    auto chain = std::make_unique<BWAudioProcessorGraph> (testPlayhead(), (juce::uint8) 0);
    chain->setEffectFactory (realEffect);
    chain->prepareToPlay (48000.0, maxBlock, channels);
    chain->setSlotEffectType (0, (juce::uint8) types.first, false);
    chain->setSlotEffectType (1, (juce::uint8) types.second, false);
    // Away from the neutral defaults, so that both slots change the sound.
    for (juce::uint8 s : { (juce::uint8) 0, (juce::uint8) 1 })
    {
        chain->setEffectParameter (s, "DRY_WET", 0.7f);
        chain->setEffectParameter (s, "HIGH_GAIN", 1.8f);
        chain->setEffectParameter (s, "FREQ.", 900.0f);
        chain->setEffectParameter (s, "THRESHOLD", 0.2f);
        chain->setEffectParameter (s, "DRIVE", 0.8f);
        chain->setEffectParameter (s, "SYNC", 0.0f);
        chain->setEffectParameter (s, "TIME_LEFT", 90.0f);
    }
    return chain;
}

// Runs the input through the chain in blocks whose sizes cycle through the list.
juce::AudioBuffer<float> runInBlocks (BWAudioProcessorGraph& chain, const juce::AudioBuffer<float>& input,
                                      const std::vector<int>& sizes)
{
    auto audio = input;
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int start = 0; start < audio.getNumSamples();)
    {
        const int n = juce::jmin (sizes[next++ % sizes.size()], audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        chain.process (view, midi);
        start += n;
    }
    return audio;
}

const std::vector<std::pair<int, int>> typePairs {
    { BWEffectDelay, BWEffectReverb },  { BWEffectEQ, BWEffectCompressor },     { BWEffectChorus, BWEffectLimiter },
    { BWEffectPhaser, BWEffectLoFi },   { BWEffectFilter, BWEffectDistortion }, { BWEffectNoise, BWEffectDelay },
    { BWEffectReverb, BWEffectFilter },
};
} // namespace

TEST (EffectChainRealtime, NoAllocationWhenTheBlockSizeChangesEveryBlock)
{
    ASSERT_TRUE (tamborix::test::allocationCountingAvailable());
    // 1000 is past the prepared 512: the chain runs it in two pieces.
    const std::vector<int> sizes { 1, 17, 64, 441, 512, 100, 7, 1000 };
    const auto input = sine (220, 48000, 1000, 2, 0.6f);

    for (int channels : { 2, 1 })
        for (const auto& pair : typePairs)
        {
            auto chain = makeChain (channels, 512, pair);
            juce::AudioBuffer<float> audio (channels, 1000);
            juce::MidiBuffer midi;
            long allocations = 0;
            float change = 0.0f;
            for (int i = 0; i < 400; ++i)
            {
                const int n = sizes[(size_t) i % sizes.size()];
                for (int c = 0; c < channels; ++c)
                    audio.copyFrom (c, 0, input, c, 0, n);
                juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), channels, 0, n);
                for (juce::uint8 s = 0; s < 2; ++s)
                    if (auto* noise = dynamic_cast<BWNoiseSampler*> (chain->getSlotEffect (s)))
                        noise->setNotePositions (i % 3 == 0 ? n / 2 : -1, i % 5 == 0 ? n / 4 : -1);

                tamborix::test::AllocationCounter counter;
                chain->process (view, midi);
                if (i >= 2 * (int) sizes.size()) // after two rounds of every size
                    allocations += counter.count();
                for (int c = 0; c < channels; ++c)
                    for (int k = 0; k < n; ++k)
                        change = juce::jmax (change, std::abs (view.getSample (c, k) - input.getSample (c, k)));
            }
            EXPECT_EQ (allocations, 0) << getEffectTypeName (pair.first) << " + " << getEffectTypeName (pair.second)
                                       << ", " << channels << " channel(s)";
            EXPECT_GT (change, 1.0e-3f) << getEffectTypeName (pair.first) << " + " << getEffectTypeName (pair.second);
        }
}

TEST (EffectChainRealtime, OutputDoesNotDependOnHowTheRunIsCut)
{
    const auto input = sine (330, 48000, 48000, 2, 0.5f);
    for (int channels : { 2, 1 })
        for (const auto& pair : typePairs)
        {
            // The lo-fi effect's noise is random by design, and the noise sampler
            // follows the note positions of each block.
            if (pair.first == BWEffectLoFi || pair.second == BWEffectLoFi || pair.first == BWEffectNoise)
                continue;
            juce::AudioBuffer<float> in (channels, input.getNumSamples());
            for (int c = 0; c < channels; ++c)
                in.copyFrom (c, 0, input, c, 0, input.getNumSamples());
            auto whole = makeChain (channels, 512, pair);
            auto cut = makeChain (channels, 512, pair);
            // Parameters set after preparing glide in block by block; let them settle
            // and clear what the glide left behind.
            juce::AudioBuffer<float> silence (channels, 9600);
            silence.clear();
            for (auto* chain : { whole.get(), cut.get() })
            {
                runInBlocks (*chain, silence, { 480 });
                chain->resetEffects();
            }
            const auto a = runInBlocks (*whole, in, { 4096 });
            const auto b = runInBlocks (*cut, in, { 1, 17, 64, 441, 512, 100, 7, 1000 });
            EXPECT_GT (maxDifference (a, in), 1.0e-3f)
                << getEffectTypeName (pair.first) << " + " << getEffectTypeName (pair.second);
            EXPECT_LT (maxDifference (a, b), 1.0e-4f)
                << getEffectTypeName (pair.first) << " + " << getEffectTypeName (pair.second) << ", " << channels
                << " channel(s)";
        }
}

namespace
{
// Triples the audio, so that the chain's final state is plain to hear.
struct Tripler : BWProcessorBase
{
    BWEffectType getEffectType() const override { return BWEffectLimiter; }
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            b.applyGain (c, 0, b.getNumSamples(), 3.0f);
    }
};
} // namespace

// The message thread rebuilds, bypasses, swaps, reloads and prepares the chain
// while another thread renders through it without pause, as a host's audio
// thread would; the render never meets a destroyed or half-built effect (the
// sanitizer build checks that), and the last change is what sounds in the end.
TEST (EffectChainRealtime, SlotChangesWhileAudioRunsEndWithTheNewEffectSounding)
{
    for (int channels : { 2, 1 })
    {
        BWAudioProcessorGraph chain (testPlayhead(), 0);
        chain.setEffectFactory ([] (int type, BWTempoSource& m) -> std::unique_ptr<BWProcessorBase> {
            if (type == BWEffectLimiter)
                return std::make_unique<Tripler>();
            return realEffect (type, m);
        });
        chain.prepareToPlay (48000.0, 256, channels);

        std::atomic<bool> stop { false };
        std::atomic<bool> nonFinite { false };
        std::atomic<long> blocks { 0 };
        std::atomic<float> lastDeviation { -1.0f }; // from three times the input

        std::thread audio ([&] {
            const int sizes[] = { 256, 1, 97, 300, 64, 13 };
            juce::AudioBuffer<float> buffer (channels, 300);
            juce::MidiBuffer midi;
            for (long i = 0; ! stop.load(); ++i)
            {
                const int n = sizes[i % 6];
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, n);
                for (int c = 0; c < channels; ++c)
                    juce::FloatVectorOperations::fill (view.getWritePointer (c), 0.25f, n);
                {
                    // As the track does: the noise positions only while the slots hold still.
                    const juce::ScopedTryLock sl (chain.getLock());
                    if (sl.isLocked())
                        for (juce::uint8 s = 0; s < 2; ++s)
                            if (auto* noise = dynamic_cast<BWNoiseSampler*> (chain.getSlotEffect (s)))
                                noise->setNotePositions (0, -1);
                }
                chain.process (view, midi);
                float deviation = 0.0f;
                for (int c = 0; c < channels; ++c)
                    for (int k = 0; k < n; ++k)
                    {
                        const float v = view.getSample (c, k);
                        if (! std::isfinite (v))
                            nonFinite = true;
                        deviation = juce::jmax (deviation, std::abs (v - 0.75f));
                    }
                lastDeviation = deviation;
                ++blocks;
            }
        });

        while (blocks.load() == 0)
            std::this_thread::yield();
        juce::Random random (11);
        for (int round = 0; round < 300; ++round)
        {
            const auto slot = (juce::uint8) random.nextInt (2);
            switch (random.nextInt (7))
            {
                case 0:
                case 1:
                    chain.setSlotEffectType (slot, (juce::uint8) random.nextInt (numEffectTypes), random.nextBool());
                    break;
                case 2: chain.setSlotBypassed (slot, random.nextBool()); break;
                case 3: chain.swapSlots(); break;
                case 4: chain.setEffectParameter (slot, "DRY_WET", random.nextFloat()); break;
                case 5: chain.setStackEffectActive (random.nextInt (4) != 0); break;
                default:
                {
                    juce::XmlElement state ("T");
                    auto* effects = state.createNewChildElement ("Effects");
                    for (int s = 0; s < 2; ++s)
                    {
                        auto* e = effects->createNewChildElement ("S");
                        e->setAttribute ("SlotNum", s);
                        e->setAttribute ("type", random.nextInt (numEffectTypes));
                    }
                    chain.loadState (&state);
                    break;
                }
            }
            if (round % 60 == 59)
                chain.prepareToPlay (round % 120 == 59 ? 44100.0 : 48000.0, 128 + round, channels);
        }

        chain.setSlotEffectType (1, 0, false);
        chain.setSlotEffectType (0, BWEffectLimiter, true);
        chain.setSlotBypassed (0, false);
        chain.setStackEffectActive (true);
        const long mark = blocks.load();
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (blocks.load() < mark + 3 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        const float deviation = lastDeviation.load();
        stop = true;
        audio.join();

        EXPECT_GE (blocks.load(), mark + 3) << "the render thread stalled";
        EXPECT_FALSE (nonFinite.load());
        EXPECT_EQ (deviation, 0.0f) << channels << " channel(s)";
        ASSERT_NE (dynamic_cast<Tripler*> (chain.getSlotEffect (0)), nullptr);
        EXPECT_EQ (chain.getSlotEffect (1), nullptr);
    }
}

namespace
{
// An effect whose preparation takes a while, as a delay's or a reverb's does while it
// allocates its lines; it remembers the longest block it was prepared for and says
// when it is handed a longer one.
struct SlowToPrepare : BWProcessorBase
{
    explicit SlowToPrepare (int t) : type ((BWEffectType) t) {}
    BWEffectType getEffectType() const override { return type; }
    void prepareToPlay (double, int maximumBlockSize) override
    {
        std::this_thread::sleep_for (std::chrono::microseconds (600));
        preparedFor = maximumBlockSize;
    }
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        if (b.getNumSamples() > preparedFor)
            handedTooMuch = true;
    }

    const BWEffectType type;
    int preparedFor = 0;
    static inline std::atomic<bool> handedTooMuch { false };
};
} // namespace

// A host prepares the chain on a thread of its own (as a VST3 host's setActive does on
// Linux, beside the plug-in's message thread) while the message thread builds effects
// for it: a slot type, a load. Every effect the chain ends up with must be prepared for
// the chain's settings, or the next block hands it more samples than it has room for.
TEST (EffectChainRealtime, AHostPreparingOnItsThreadWhileEffectsAreBuiltLeavesEveryEffectPreparedForTheChain)
{
    BWAudioProcessorGraph chain (testPlayhead(), 0);
    chain.setEffectFactory ([] (int type, BWTempoSource&) -> std::unique_ptr<BWProcessorBase> {
        return std::make_unique<SlowToPrepare> (type);
    });
    chain.prepareToPlay (44100.0, 64, 2);
    const int types[] = { BWEffectDelay, BWEffectReverb, BWEffectChorus, BWEffectLoFi, BWEffectDistortion };
    juce::Random random (17);
    int mismatches = 0;
    SlowToPrepare::handedTooMuch = false;

    for (int round = 0; round < 200 && mismatches < 3; ++round)
    {
        const int block = round % 2 == 0 ? 1024 : 64;
        const double rate = round % 4 < 2 ? 48000.0 : 44100.0;
        const int type = types[round % 5];
        // The host comes in at a random moment of the build.
        const auto wait = std::chrono::microseconds (random.nextInt (900));
        std::atomic<bool> go { false };

        std::thread host ([&] {
            while (! go.load())
                std::this_thread::yield();
            const auto until = std::chrono::steady_clock::now() + wait;
            while (std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            chain.prepareToPlay (rate, block, 2);
        });
        go = true;
        if (round % 3 == 2)
        {
            // A load built and swapped in while the host prepares.
            juce::XmlElement state ("T");
            auto* e = state.createNewChildElement ("Effects")->createNewChildElement ("S");
            e->setAttribute ("SlotNum", 0);
            e->setAttribute ("type", type);
            auto load = chain.prepareLoad (&state);
            chain.applyLoad (*load);
        }
        else
        {
            chain.setSlotEffectType (0, (juce::uint8) type, false);
        }
        host.join();

        if (auto* effect = chain.getSlotEffect (0))
            if (effect->getBlockSize() != chain.getBlockSize() || effect->getSampleRate() != chain.getSampleRate())
            {
                ++mismatches;
                ADD_FAILURE() << "round " << round << ": the effect is prepared for " << effect->getBlockSize()
                              << " samples at " << effect->getSampleRate() << " Hz, the chain for "
                              << chain.getBlockSize() << " at " << chain.getSampleRate();
            }

        // A whole block of the chain's size goes through it.
        juce::AudioBuffer<float> audio (2, chain.getBlockSize());
        audio.clear();
        juce::MidiBuffer midi;
        chain.process (audio, midi);
    }
    EXPECT_EQ (mismatches, 0);
    EXPECT_FALSE (SlowToPrepare::handedTooMuch.load()) << "an effect was handed a block longer than it was prepared for";
}

// A slot's copy of the same type on the message thread while a host's thread loads
// whole chains and frees what they replaced: the copy hands its values over from the
// chain's own list, never from an element the load took away (the sanitizer runs see
// the access itself).
TEST (EffectChainRealtime, ASlotCopyWhileAHostLoadsChainsReadsOnlyTheChainsOwnList)
{
    BWAudioProcessorGraph chain (testPlayhead(), 0);
    chain.prepareToPlay (44100.0, 64, 2);
    chain.setSlotEffectType (0, BWEffectEQ, false);

    std::atomic<bool> stop { false };
    std::thread host ([&] {
        juce::Random random (29);
        while (! stop.load())
        {
            juce::XmlElement state ("T");
            auto* e = state.createNewChildElement ("Effects")->createNewChildElement ("S");
            e->setAttribute ("SlotNum", 0);
            e->setAttribute ("type", BWEffectEQ);
            e->setAttribute ("HIGH_GAIN", 0.5 + random.nextDouble());
            auto load = chain.prepareLoad (&state);
            chain.applyLoad (*load);
        }
    });

    juce::XmlElement copy ("S");
    copy.setAttribute ("type", BWEffectEQ);
    for (int i = 0; i < 3000; ++i)
    {
        copy.setAttribute ("LOW_GAIN", 0.5 + (i % 10) * 0.1);
        chain.loadSlotState (&copy, 0);
    }
    stop = true;
    host.join();
    ASSERT_EQ (chain.getSlotType (0), BWEffectEQ);
    ASSERT_NE (chain.getSlotEffect (0), nullptr);
}

// A tempo-synced delay put into a slot on the message thread brings the transport's
// bar and step lengths up to date while blocks read them on the audio thread: the
// audio thread must only ever see whole values (the thread sanitizer run checks the
// access itself).
TEST (EffectChainRealtime, ADelayInsertedWhileBlocksReadTheStepLengthsLeavesThemWhole)
{
    auto& playhead = testPlayhead();
    const double bar = playhead.samplesPerBar;
    const double sixteenth = playhead.stepLengths[BWNoteLength_1_16];
    ASSERT_GT (bar, 0.0);

    BWAudioProcessorGraph chain (playhead, 0);
    chain.setEffectFactory (realEffect);
    chain.prepareToPlay (48000.0, 256, 2);

    std::atomic<bool> stop { false };
    std::atomic<long> reads { 0 }, torn { 0 };
    std::thread audio ([&] {
        while (! stop.load())
        {
            const double b = playhead.samplesPerBar;
            const double s = playhead.stepLengths[BWNoteLength_1_16];
            const double p = playhead.stepPairLengths[BWNoteLength_1_16];
            if (b != bar || s != sixteenth || p != 2.0 * sixteenth)
                ++torn;
            ++reads;
        }
    });
    while (reads.load() == 0)
        std::this_thread::yield();
    for (int round = 0; round < 200; ++round)
        chain.setSlotEffectType ((juce::uint8) (round % 2), (juce::uint8) (round % 3 == 0 ? 0 : BWEffectDelay), false);
    stop = true;
    audio.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_NE (dynamic_cast<BWDelay*> (chain.getSlotEffect (1)), nullptr);
}
