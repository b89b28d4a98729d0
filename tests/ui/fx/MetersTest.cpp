/*
 * Feeds real blocks of audio, or peaks written by hand, to the level and compressor meters, and
 * checks what they then hold and paint. No timer is awaited: a test calls timerCallback itself,
 * and one call is one tick. For sound, loadLoudTrack goes first and leaves the transport at zero,
 * then renderBlocks moves that transport on while the processor fills the peaks that the next tick
 * reads. The other tests write the track's peaks or the processor's output levels directly, so
 * their expected numbers are exact.
 */
#include "FxTestSupport.h"
#include "support/TrackScenes.h"

#include "ui/fx/BWMeters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fxtest;

namespace
{
// A host transport that plays from the start.
struct PlayingHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (120.0);
        info.setTimeInSamples (position);
        // The position in quarter notes follows from the samples: at 120 BPM two quarters pass per
        // second, so sample 24000 at 48 kHz is quarter 1.0. Tempo, rate and this factor must
        // change together.
        info.setPpqPosition ((double) position / 48000.0 * 2.0);
        return info;
    }
    int64_t position = 0;
    bool playing = true;
};

struct Meters : Fixture
{
    PlayingHead playHead;
    tamborix::test::TempDir temp;

    // Track 0 plays a loud tone on every step.
    void loadLoudTrack()
    {
        // One second at 48 kHz. A step of 0.05 radians per sample gives about 382 Hz, and both
        // channels carry the same wave at a peak of 0.9.
        std::vector<float> left (48000), right (48000);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = 0.9f * std::sin ((float) i * 0.05f);
        const auto file = temp / "tone.wav";
        ASSERT_TRUE (tamborix::test::writeWav (file, { left, right }, 48000.0));
        track (0).sample.setFile (zib::File (file), false, false);
        // The load finishes after setFile returns, so the test pumps until the flag is set. The
        // flag is read under the sample's own lock because another thread may be writing it.
        ASSERT_TRUE (tamborix::test::pumpUntil ([&] {
            const juce::ScopedLock sl (track (0).sample.sampleLock);
            return track (0).sample.loaded;
        }));
        for (uint8_t s = 0; s < 32; ++s)
            track (0).setStepActive (s, true);
        // One stopped block first, as a host does before it starts.
        playHead.playing = false;
        renderBlocks (1);
        playHead.playing = true;
        // The stopped block has already moved the position to 512, so it goes back to 0 and
        // playback begins on the first sample of the pattern.
        playHead.position = 0;
    }

    void renderBlocks (int count)
    {
        auto& p = *instrument.processor;
        p.playhead.setSyncToHost (true);
        p.setPlayHead (&playHead);
        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
        {
            buffer.clear();
            {
                // The callback lock is held around the block as a host wrapper holds it, so code
                // that takes the same lock elsewhere cannot run in the middle of a block.
                const juce::ScopedLock sl (p.getCallbackLock());
                p.processBlock (buffer, midi);
            }
            playHead.position += 512;
        }
        // The processor stores the play head as a bare pointer. Taking it back here keeps that
        // pointer from outliving the fixture's member.
        p.setPlayHead (nullptr);
    }
};

TEST_F (Meters, LevelMetersFollowBlocksOfTheProcessorAndStayIdleWhenNothingChanges)
{
    loadLoudTrack();
    BWHorizontalLevelMeter trackMeter (manager(), 0);
    BWMasterLevelMeter masterMeter (manager());
    trackMeter.setBounds (0, 0, 200, 10);
    masterMeter.setBounds (0, 20, 200, 10);
    trackMeter.barColour = juce::Colour (0xffff0000);
    juce::Component holder;
    holder.addAndMakeVisible (trackMeter);
    holder.addAndMakeVisible (masterMeter);
    ShownOnDesktop shown (holder, 300, 60);
    holder.setBounds (0, 0, 300, 60);

    renderBlocks (8);
    ASSERT_GT (track (0).getPeakLevel (0), 0.05f);
    trackMeter.timerCallback();
    masterMeter.timerCallback();
    // One tick covers half the way to the peak: a peak just above 0.05 already gives more than
    // 0.025, so 0.02 holds without tying the test to the exact level.
    EXPECT_GT (trackMeter.topLevel, 0.02f);
    EXPECT_GT (masterMeter.bottomLevel, 0.02f);
    const auto image = kittest::render (trackMeter);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 1, 1), juce::Colour (0xffff0000)));
    EXPECT_GT (trackMeter.repaintCount, 0);

    // Silence: the bars fall and settle; once settled, no tick repaints.
    track (0).clearPeakLevels();
    for (int i = 0; i < 40; ++i)
        trackMeter.timerCallback();
    const int settled = trackMeter.repaintCount;
    for (int i = 0; i < 10; ++i)
        trackMeter.timerCallback();
    EXPECT_EQ (trackMeter.repaintCount, settled);
    EXPECT_EQ (kittest::countColour (kittest::render (trackMeter), juce::Colour (0xffff0000)), 0);
}

TEST_F (Meters, SmoothingHalvesTheDistanceAndHiddenMetersDoNothing)
{
    BWHorizontalLevelMeter meter (manager(), 3);
    meter.setBounds (0, 0, 100, 10);
    ShownOnDesktop shown (meter);
    // The two numbers are the peaks of channels 0 and 1. The bar that reads 0.8 goes 0.4, 0.6,
    // 0.7, 0.75, while the one at 2.0 has reached 1.875 by the fourth tick and so tests the limit
    // on the drawn width.
    BWTrackPeaks::place (track (3), 0.8f, 2.0f);
    std::vector<float> levels;
    for (int i = 0; i < 4; ++i)
    {
        meter.timerCallback();
        levels.push_back (meter.topLevel);
    }
    const float expected[] = { 0.4f, 0.6f, 0.7f, 0.75f };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (levels[i], expected[i]);
    // A peak above 1 draws no wider than the meter.
    EXPECT_EQ (meter.paintedBottom, 100 * 256);

    meter.setVisible (false);
    const int repaints = meter.repaintCount;
    meter.timerCallback();
    EXPECT_EQ (meter.topLevel, 0.0f);
    EXPECT_EQ (meter.repaintCount, repaints);
}

TEST_F (Meters, MasterMeterShowsChannelOneAboveChannelZero)
{
    BWMasterLevelMeter meter (manager());
    meter.setBounds (0, 0, 100, 10);
    ShownOnDesktop shown (meter);
    // No block is rendered, so these levels stay as written and a single tick halves them from
    // zero: channel 0 gives 0.3 in the bottom bar, channel 1 gives 0.1 in the top one.
    instrument.processor->outputLevels[0] = 0.6f;
    instrument.processor->outputLevels[1] = 0.2f;
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.bottomLevel, 0.3f);
    EXPECT_FLOAT_EQ (meter.topLevel, 0.1f);
}

TEST_F (Meters, CompressorDotsLightFromTheAudioAndDimWhileAnotherTrackSolos)
{
    loadLoudTrack();
    auto& c = chain (0);
    c.setSlotEffectType (0, BWEffectCompressor, true);
    // A low threshold with a high ratio and a short attack makes the loud tone cause a clear gain
    // reduction within the sixteen blocks rendered below.
    c.setEffectParameter (0, ids::compressor::threshold, 0.1f);
    c.setEffectParameter (0, ids::compressor::ratio, 20.0f);
    c.setEffectParameter (0, ids::compressor::attack, 0.1f);

    BWMeter meter (manager(), 0);
    meter.setBounds (0, 0, 120, 10);
    ShownOnDesktop shown (meter);
    meter.timerCallback();
    EXPECT_EQ (meter.value, 0.0f);

    renderBlocks (16);
    meter.timerCallback();
    EXPECT_GT (meter.value, 0.05f);
    // The index counts the unlit dots from the left. Twelve dots share 120 pixels, so pixel 5 lies
    // in the first dot and pixel 115 in the last.
    const int b = meter.boundaryIndex (meter.value);
    EXPECT_LT (b, 12);
    const auto image = kittest::render (meter);
    // The last dot is lit, the first not (unless everything is).
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 115, 5), juce::Colour (0xffebebeb), 8));
    if (b > 0)
    {
        EXPECT_FALSE (kittest::near (kittest::pixel (image, 5, 5), juce::Colour (0xffebebeb), 8));
    }

    // A reduction of 0.45 leaves seven dots unlit; a value of 1 lights them all.
    EXPECT_EQ (meter.boundaryIndex (0.45f), 7);
    EXPECT_EQ (meter.boundaryIndex (1.0f), 0);
    EXPECT_EQ (meter.boundaryIndex (0.0f), 12);

    EXPECT_EQ (meter.opacity(), 1.0f);
    track (1).setSolo (true);
    EXPECT_EQ (meter.opacity(), 0.1f);
    // Index 255 stands for the master, which belongs to no track and therefore keeps its full
    // opacity while track 1 is soloed.
    BWMeter masterMeter (manager(), 255);
    EXPECT_EQ (masterMeter.opacity(), 1.0f);
    track (0).setSolo (true);
    EXPECT_EQ (meter.opacity(), 1.0f);
}

TEST_F (Meters, CompressorDotsRepaintOnlyWhenTheirCountChanges)
{
    BWMeter meter (manager(), 2);
    meter.setBounds (0, 0, 120, 10);
    ShownOnDesktop shown (meter);
    // No compressor in the slot: nothing lit, and ticks change nothing.
    for (int i = 0; i < 5; ++i)
        meter.timerCallback();
    EXPECT_EQ (meter.value, 0.0f);
    EXPECT_EQ (meter.repaintCount, 0);
    EXPECT_EQ (kittest::countColour (kittest::render (meter), juce::Colour (0xffebebeb), {}, 8), 0);

    meter.setVisible (false);
    meter.value = 0.5f;
    meter.timerCallback();
    EXPECT_EQ (meter.value, 0.5f); // hidden: not even read
}
} // namespace
