#include "EngineTestSupport.h"

#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"
#include "sound/BWEffectType.h"

#include <gtest/gtest.h>

using namespace tamborix::test;

namespace
{
// One track playing through one effect of its chain, prepared for blocks of up to
// 1024 samples and settled with the transport stopped.
struct EffectTrack
{
    EffectTrack (const juce::File& sample, int effectType)
    {
        host->playhead.setSyncToHost (true);
        EXPECT_TRUE (loadSample (*host, 0, sample));
        activateSteps (*host, 0, { 0, 4, 8, 12 });
        host->manager.getTrack (0)->effects->setSlotEffectType (0, (juce::uint8) effectType, false);
        host.prepare (48000.0, 1024);
        flushMessages();
        host.playHead.playing = false;
        host.render (1024, { 1024 });
        host.playHead.playing = true;
        host.playHead.position = 0;
    }

    Host host;
};
}

// A track's effects run over the host's block, not over the prepared maximum: with
// smaller blocks they would otherwise run ahead of time (a delay repeating too soon,
// modulation too fast) and their output would depend on how the host cuts blocks.
TEST (TrackEffects, OutputDoesNotDependOnTheHostsBlockSizes)
{
    TempDir dir;
    const auto sample = writeToneSample (dir.dir, "kick", 3000, 0.8f, 1);
    for (int type : { BWEffectReverb, BWEffectDelay, BWEffectEQ, BWEffectFilter, BWEffectDistortion, BWEffectChorus,
                      BWEffectPhaser, BWEffectCompressor, BWEffectLimiter, BWEffectNoise })
    {
        // (The lo-fi effect adds random noise, so two runs of it never match.)
        EffectTrack whole (sample, type), cut (sample, type);
        const auto a = whole.host.render (48000, { 512 });
        const auto b = cut.host.render (48000, { 64, 1000, 1, 333, 1024, 17 });
        EXPECT_GT (peak (a.audio, 0, 0, 48000), 0.01f) << "effect " << type;
        for (int c = 0; c < 2; ++c)
            EXPECT_LT (maxDifference (a.audio, c, b.audio, c, 0, 48000), 1.0e-4f)
                << "effect " << type << ", channel " << c;
    }
}
