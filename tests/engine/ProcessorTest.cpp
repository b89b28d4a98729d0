/*
 * Drives the whole processor the way a host does and checks the audio, MIDI and saved state that
 * come out. Most tests build a Kit, call prepareAndSettle, change the play head or the model,
 * render some samples and measure peaks or note positions per output channel. A test that needs
 * the start of the pattern again sets the play head back to 0 before it renders. TailKit extends
 * Kit with effects whose tails have to die away, for the tests of the processor's rest.
 */
#include "EngineTestSupport.h"

#include "manager/BWMidiManager.h"
#include "model/BWTrack.h"

#include <gtest/gtest.h>

// The mute switch set as it stands, whatever the solo switch says (the mute fade's
// target is left alone, as a damaged state would leave it).
struct BWTrackMuteAndSolo
{
    static void placeMute (BWTrack& t, bool muted) { t.mute = muted; }
};

using namespace tamborix::test;

namespace
{
// A beat is 48000 * 60 / 120 = 24000 samples and a step a quarter of that. A bar of sixteen steps
// is therefore 96000 samples, written below as 16 * sixteenth or 4 * sixteenth * 4.
constexpr int sixteenth = 6000; // 120 bpm at 48 kHz

// The order is the processor's bus order: the main output first, then the tracks. The input side
// stays empty.
juce::AudioProcessor::BusesLayout layoutOf (std::initializer_list<juce::AudioChannelSet> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& s : outputs)
        layout.outputBuses.add (s);
    return layout;
}

// Two tracks with different samples and patterns, the transport stopped for one
// block first so the master and track gain ramps of a fresh instance are behind.
struct Kit
{
    // The type goes to the host's constructor because a processor takes its wrapper type while it
    // is being built; it cannot be set afterwards.
    explicit Kit (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3) : host (type)
    {
        host->playhead.setSyncToHost (true);
        EXPECT_TRUE (loadSample (*host, 0, writeToneSample (dir.dir, "kick", 3000, 0.8f, 1)));
        EXPECT_TRUE (loadSample (*host, 1, writeToneSample (dir.dir, "hat", 1500, 0.5f, 4)));
        activateSteps (*host, 0, { 0, 4, 8, 12 });
        activateSteps (*host, 1, { 2, 6, 10, 14 });
    }

    // Call this before the first render, and after any change of bus layout. It leaves the host
    // playing at position 0, so tempo, position or play state a test wants different must be set
    // after it.
    void prepareAndSettle (int maxBlock = 1024)
    {
        host.prepare (48000.0, maxBlock);
        host.playHead.playing = false;
        // Length and block size are equal, so this is a single block.
        host.render (maxBlock, { maxBlock });
        host.playHead.playing = true;
        host.playHead.position = 0;
    }

    // Declared before host and so destroyed after it: the directory object outlives the processor
    // that loaded its samples from there.
    TempDir dir;
    Host host;
};

// Channel numbers while all nine buses are stereo: main on 0 and 1, track 0 on 2 and 3, track 1 on
// 4 and 5. They do not hold once a bus is mono or off.
int mainLeft = 0, mainRight = 1;
int trackLeft (int t) { return 2 + 2 * t; }
int trackRight (int t) { return 3 + 2 * t; }
}

//==============================================================================
TEST (Processor, DeclaresTheOutputAndEightTrackBusesAndItsFixedAnswers)
{
    Host host;
    auto& p = *host;
    ASSERT_EQ (p.getBusCount (false), 9);
    EXPECT_EQ (p.getBusCount (true), 0);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    for (int t = 1; t <= 8; ++t)
    {
        EXPECT_EQ (p.getBus (false, t)->getName(), "Track " + juce::String (t));
        EXPECT_EQ (p.getBus (false, t)->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (p.getBus (false, t)->isEnabledByDefault());
    }
    // Nine stereo buses, 9 * 2.
    EXPECT_EQ (p.getTotalNumOutputChannels(), 18);
    EXPECT_EQ (p.getName(), "Tamborix 4");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_FALSE (p.supportsMPE());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), juce::String());
    // The editor window; the processor knows it as its active editor until it goes.
    EXPECT_TRUE (p.hasEditor());
    {
        // The caller owns the editor, so the end of this scope deletes it before the last check.
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (p.getActiveEditor(), editor.get());
    }
    EXPECT_EQ (p.getActiveEditor(), nullptr);
}

TEST (Processor, AcceptsMonoOrStereoMainAndMonoStereoOrOffTrackBuses)
{
    Host host;
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo(),
               off = juce::AudioChannelSet::disabled(), lcr = juce::AudioChannelSet::createLCR();
    // The setBusesLayout checks at the end pick rows by index: 3 is the one with the main bus off,
    // 1 the mono main with the tracks off. Add new rows at the end, or adjust those indices.
    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    } cases[] = {
        { "all stereo", layoutOf ({ stereo, stereo, stereo, stereo, stereo, stereo, stereo, stereo, stereo }), true },
        { "mono main, tracks off", layoutOf ({ mono, off, off, off, off, off, off, off, off }), true },
        { "mixed tracks", layoutOf ({ stereo, mono, off, stereo, mono, off, stereo, mono, off }), true },
        { "main off", layoutOf ({ off, stereo, stereo, stereo, stereo, stereo, stereo, stereo, stereo }), false },
        { "three-channel main", layoutOf ({ lcr, stereo, stereo, stereo, stereo, stereo, stereo, stereo, stereo }),
          false },
        { "three-channel track", layoutOf ({ stereo, stereo, stereo, lcr, stereo, stereo, stereo, stereo, stereo }),
          false },
        { "quad track",
          layoutOf ({ stereo, stereo, stereo, stereo, stereo, stereo, stereo, stereo,
                      juce::AudioChannelSet::quadraphonic() }),
          false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (host->isBusesLayoutSupported (c.layout), c.accepted) << c.what;

    // The host's side of the same question: a refused layout is not applied.
    EXPECT_FALSE (host->setBusesLayout (cases[3].layout));
    EXPECT_TRUE (host->setBusesLayout (cases[1].layout));
    // One mono main channel, and none from the eight disabled buses.
    EXPECT_EQ (host->getTotalNumOutputChannels(), 1);
}

TEST (Processor, PrepareKeepsTheScratchSizeAndFollowsTheRate)
{
    Host host;
    host.prepare (48000.0, 256);
    EXPECT_EQ (host->playhead.sampleRate, 48000.0);
    // Four beats of 24000 samples at the default 120 bpm. At 96 kHz the same bar takes twice as
    // many, 192000.
    EXPECT_DOUBLE_EQ (host->playhead.samplesPerBar, 96000.0);
    EXPECT_EQ (host->manager.getMidiManager().sampleRate, 48000.0);
    host.prepare (96000.0, 256);
    EXPECT_DOUBLE_EQ (host->playhead.samplesPerBar, 192000.0);
    EXPECT_EQ (host->manager.getMidiManager().sampleRate, 96000.0);
    // Blocks up to the prepared size and past it both render without fault.
    host.playHead.sampleRate = 96000.0;
    const auto r = host.render (2048, { 256, 777 });
    EXPECT_EQ (r.audio.getNumSamples(), 2048);
}

//==============================================================================
TEST (ProcessorRender, TracksReachTheirOwnBusesAndTheMainMixUnderTheMasterVolume)
{
    Kit kit;
    kit.prepareAndSettle();
    const auto r = kit.host.render (4 * sixteenth * 4, { 512 });

    const int n = r.audio.getNumSamples();
    EXPECT_GT (peak (r.audio, trackLeft (0), 0, n), 0.1f);
    EXPECT_GT (peak (r.audio, trackLeft (1), 0, n), 0.05f);
    // The tracks without a sample must be exactly silent, not just quiet.
    for (int t = 2; t < 8; ++t)
        EXPECT_EQ (peak (r.audio, trackLeft (t), 0, n), 0.0f) << t;

    // Track 1 alone before its first hit on step 2, both sounding after.
    EXPECT_EQ (peak (r.audio, trackLeft (1), 0, 2 * sixteenth), 0.0f);
    EXPECT_GT (peak (r.audio, trackLeft (0), 0, 3000), 0.05f);

    // Main = master volume (0.9 by default) x the sum of the track buses.
    float worst = 0.0f;
    // The fixed factor of 0.9 holds from the first sample only because prepareAndSettle has put
    // the gain ramps behind; with a ramp still running, the start of the render would miss the
    // tolerance.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const float expected =
                0.9f * (r.audio.getSample (trackLeft (0) + ch, i) + r.audio.getSample (trackLeft (1) + ch, i));
            worst = std::max (worst, std::abs (r.audio.getSample (ch, i) - expected));
        }
    EXPECT_LT (worst, 1.0e-5f);
    // Left and right differ: the buses are really stereo.
    EXPECT_GT (maxDifference (r.audio, mainLeft, r.audio, mainRight, 0, n), 0.01f);
}

TEST (ProcessorRender, OutputDoesNotDependOnTheHostsBlockSizes)
{
    // Both kits settle with the same block size, so that they enter the comparison in the same
    // state and only the block sizes below differ.
    Kit a, b;
    a.prepareAndSettle (1024);
    b.prepareAndSettle (1024);
    // 72000 samples, or twelve steps. In blocks of 512 the first hat, at 12000, falls 224 samples
    // into its block; the other list cuts time at different places, down to a single sample and up
    // to the prepared 1024.
    const auto ra = a.host.render (3 * 16 * sixteenth / 4, { 512 });
    const auto rb = b.host.render (3 * 16 * sixteenth / 4, { 64, 1000, 1, 333, 1024, 17 });
    for (int c = 0; c < ra.audio.getNumChannels(); ++c)
        EXPECT_LT (maxDifference (ra.audio, c, rb.audio, c, 0, ra.audio.getNumSamples()), 1.0e-4f) << "channel " << c;
    EXPECT_EQ (noteOnsOf (ra.midi), noteOnsOf (rb.midi));
}

TEST (ProcessorRender, FollowsTheHostsPlayStateTempoAndPosition)
{
    Kit kit;
    kit.prepareAndSettle();
    kit.host.playHead.bpm = 90.0;
    kit.host.playHead.position = 123456;
    // A single block, so the position read back below is the one that block started with.
    kit.host.render (512, { 512 });
    EXPECT_TRUE (kit.host->playhead.playing);
    EXPECT_EQ (kit.host->playhead.bpm, 90.0);
    // The position is the host's, not advanced again on top.
    EXPECT_EQ (kit.host->playhead.position, 123456);

    kit.host.playHead.playing = false;
    kit.host.render (512, { 512 });
    EXPECT_FALSE (kit.host->playhead.playing);

    // Stopped while the kick sounds, the kit fades out and stays silent over the steps
    // where the hat and the next kick would have played.
    kit.host.playHead.playing = true;
    kit.host.playHead.position = 0;
    kit.host.render (1024, { 512 });
    kit.host.playHead.playing = false;
    // 30000 samples would run past the hat at 12000 and the kick at 24000 if the transport were
    // still moving.
    const auto r = kit.host.render (5 * sixteenth, { 512 });
    EXPECT_GT (peak (r.audio, mainLeft, 0, 512), 0.01f);
    // The silence is checked from 4800 samples, or 100 ms, on, which leaves the fade room to
    // finish. The last argument of peak is a length, not an end.
    EXPECT_EQ (peak (r.audio, mainLeft, 4800, r.audio.getNumSamples() - 4800), 0.0f);
}

TEST (ProcessorRender, ANegativeHostPositionRendersOnlyFromWhereThePatternStarts)
{
    Kit kit;
    kit.prepareAndSettle (512);
    // The block covers positions -100 to 411, so the pattern's sample 0 lands on sample 100 of the
    // block. The audio and the first note-on must both start there.
    kit.host.playHead.position = -100;
    const auto r = kit.host.render (512, { 512 });
    EXPECT_EQ (peak (r.audio, mainLeft, 0, 100), 0.0f);
    EXPECT_EQ (peak (r.audio, trackLeft (0), 0, 100), 0.0f);
    EXPECT_GT (peak (r.audio, trackLeft (0), 100, 412), 0.0f);
    const auto ons = noteOnsOf (r.midi);
    ASSERT_FALSE (ons.empty());
    EXPECT_EQ (ons.front().position, 100);
}

TEST (ProcessorRender, AHostWithoutAPositionLeavesTheTransportOnItsOwnClock)
{
    Kit kit;
    kit.prepareAndSettle();
    kit.host.playHead.givesTime = false;
    // With no time from the host, the block length is added to the processor's own position: 1000
    // + 512 = 1512, and 1512 + 512 = 2024 after the second block.
    kit.host->playhead.position = 1000;
    kit.host.render (512, { 512 });
    EXPECT_EQ (kit.host->playhead.position, 1512);
    kit.host.playHead.answers = false;
    kit.host.render (512, { 512 });
    EXPECT_EQ (kit.host->playhead.position, 2024);
}

TEST (ProcessorRender, SoloAndMuteDecideWhatSoundsWithA50msFade)
{
    Kit kit;
    kit.prepareAndSettle();
    // One step is played with both tracks open first, so the solo has a track to fade out rather
    // than one that never sounded.
    kit.host.render (sixteenth, { 480 });
    kit.host->manager.getTrack (1)->setSolo (true);
    const auto r = kit.host.render (4 * sixteenth * 4, { 480 });
    const int n = r.audio.getNumSamples();
    // 0.05 * 48000. With blocks of 480 the fade spans exactly five of them, so the checks start on
    // a block boundary.
    const int fade = 2400; // 50 ms
    EXPECT_EQ (peak (r.audio, trackLeft (0), fade, n - fade), 0.0f);
    EXPECT_GT (peak (r.audio, trackLeft (1), 0, n), 0.05f);

    // A muted soloed track stays silent, and the others stay faded. (The setters and
    // a load never leave both set: setSolo unmutes, setMute unsolos.)
    BWTrackMuteAndSolo::placeMute (*kit.host->manager.getTrack (1), true);
    const auto m = kit.host.render (4 * sixteenth * 4, { 480 });
    EXPECT_EQ (peak (m.audio, mainLeft, fade, n - fade), 0.0f);

    // Back to all playing.
    BWTrackMuteAndSolo::placeMute (*kit.host->manager.getTrack (1), false);
    kit.host->manager.getTrack (1)->setSolo (false);
    // From the top again; the checks skip the first 2400 samples, in which the tracks fade back
    // in, and still catch the later hits.
    kit.host.playHead.position = 0;
    const auto all = kit.host.render (4 * sixteenth * 4, { 480 });
    EXPECT_GT (peak (all.audio, trackLeft (0), fade, n - fade), 0.1f);
    EXPECT_GT (peak (all.audio, trackLeft (1), fade, n - fade), 0.05f);
}

// These flags are separate from a track's own solo switch. One set flag is enough to fade out
// tracks that are not flagged, and the index is shifted by one: entry 2 lets track 1 through.
TEST (ProcessorRender, PerformanceSoloFlagsGateTheTracks)
{
    Kit kit;
    kit.prepareAndSettle();
    const int n = 4 * sixteenth * 4, fade = 2400;
    {
        const juce::ScopedLock sl (kit.host->manager.getPerformanceFlags().flagLock);
        kit.host->manager.getPerformanceFlags().soloFlags[2] = 1; // track 1 only
    }
    auto r = kit.host.render (n, { 512 });
    EXPECT_EQ (peak (r.audio, trackLeft (0), fade, n - fade), 0.0f);
    EXPECT_GT (peak (r.audio, trackLeft (1), fade, n - fade), 0.05f);

    {
        const juce::ScopedLock sl (kit.host->manager.getPerformanceFlags().flagLock);
        // Flag 2 is still set here, so this also shows that flag 0 wins over a flag for a single
        // track.
        kit.host->manager.getPerformanceFlags().soloFlags[0] = 1; // flag 0 lets every track through
    }
    kit.host.playHead.position = 0;
    r = kit.host.render (n, { 512 });
    EXPECT_GT (peak (r.audio, trackLeft (0), fade, n - fade), 0.1f);

    // The cue flags do not enter the rendering.
    {
        const juce::ScopedLock sl (kit.host->manager.getPerformanceFlags().flagLock);
        // The solo flags are cleared first. With flag 0 still set, track 0 would sound whatever
        // the cue flag did, and the check would show nothing.
        for (auto& f : kit.host->manager.getPerformanceFlags().soloFlags)
            f = 0;
        kit.host->manager.getPerformanceFlags().cueFlags[0] = 1;
    }
    kit.host.playHead.position = 0;
    r = kit.host.render (n, { 512 });
    EXPECT_GT (peak (r.audio, trackLeft (0), fade, n - fade), 0.1f);
}

// Two kits with the same samples and pattern are rendered, one all stereo as the reference.
// Wherever the other has a mono bus, its channel must equal 0.5 * (left + right) of the reference,
// sample by sample.
TEST (ProcessorRender, AMonoMainBusGetsHalfOfLeftPlusRight)
{
    Kit stereoKit, monoKit;
    auto layout = monoKit.host->getBusesLayout();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    // Bus 0 is the main output, so bus 2 belongs to track 1 and bus 3 to track 2.
    layout.outputBuses.getReference (2) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (3) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (monoKit.host->setBusesLayout (layout));
    stereoKit.prepareAndSettle();
    monoKit.prepareAndSettle();
    const auto s = stereoKit.host.render (4 * sixteenth, { 512 });
    const auto m = monoKit.host.render (4 * sixteenth, { 512 });
    // Mono main, stereo track 0, mono track 1, track 2 off and five stereo tracks make 14
    // channels. Track 1 is then on channel 3, after 1 + 2 others, where the all-stereo numbering
    // would have 4.
    ASSERT_EQ (m.audio.getNumChannels(), 1 + 2 + 1 + 0 + 5 * 2);
    float worstMain = 0.0f, worstTrack = 0.0f;
    for (int i = 0; i < s.audio.getNumSamples(); ++i)
    {
        worstMain = std::max (
            worstMain,
            std::abs (m.audio.getSample (0, i) - 0.5f * (s.audio.getSample (0, i) + s.audio.getSample (1, i))));
        // Bus 2 (track 1) is mono: it follows bus 1's two channels.
        worstTrack = std::max (
            worstTrack,
            std::abs (m.audio.getSample (3, i)
                      - 0.5f * (s.audio.getSample (trackLeft (1), i) + s.audio.getSample (trackRight (1), i))));
    }
    EXPECT_LT (worstMain, 1.0e-5f);
    EXPECT_LT (worstTrack, 1.0e-5f);
    // Two silent signals would also agree, so make sure that the mono track sounded.
    EXPECT_GT (peak (m.audio, 3, 0, m.audio.getNumSamples()), 0.05f);
}

TEST (ProcessorRender, OutputLevelsHoldThePeaksOfTheLastBlock)
{
    Kit kit;
    kit.prepareAndSettle();
    // Rendered as one block, so the peak of the whole result is the peak of the last block.
    const auto r = kit.host.render (512, { 512 });
    EXPECT_FLOAT_EQ (kit.host->outputLevels[0].load(), peak (r.audio, 0, 0, 512));
    EXPECT_FLOAT_EQ (kit.host->outputLevels[1].load(), peak (r.audio, 1, 0, 512));
    EXPECT_GT (kit.host->outputLevels[0].load(), 0.0f);

    // A zero-length block leaves the levels alone and still advances nothing.
    const auto before = kit.host->playhead.position.load();
    juce::AudioBuffer<float> empty (18, 0);
    juce::MidiBuffer midi;
    kit.host.playHead.playing = false;
    // Eighteen channels of no samples. Levels taken from this buffer would drop to 0, so the
    // values of the block before must stay, while the position is still read from the host.
    kit.host->processBlock (empty, midi);
    EXPECT_FLOAT_EQ (kit.host->outputLevels[0].load(), peak (r.audio, 0, 0, 512));
    EXPECT_EQ (kit.host->playhead.position, kit.host.playHead.position);
    (void) before;
}

TEST (ProcessorRender, MasterVolumeRampsFromTheLastBlocksGain)
{
    Kit kit;
    kit.prepareAndSettle();
    // Into the second step, so that going back to 0 starts the pattern again.
    const auto before = kit.host.render (sixteenth + 2000, { 512 });
    kit.host->manager.setMasterVolume (0.0f, false);
    kit.host.playHead.position = 0;
    // Two blocks: the gain glides down over the first and is exactly 0 from sample 512 on.
    const auto r = kit.host.render (1024, { 512 });
    // First block ramps from 0.9 to 0: the start still sounds, the second block is silent.
    EXPECT_GT (peak (r.audio, mainLeft, 0, 64), 0.0f);
    EXPECT_EQ (peak (r.audio, mainLeft, 512, 512), 0.0f);
    // The track bus is taken before the master volume and still sounds here, so the silent main
    // bus is due to the gain and not to the end of the kick.
    EXPECT_GT (peak (r.audio, trackLeft (0), 512, 512), 0.0f);
    (void) before;
}

//==============================================================================
TEST (ProcessorMidi, PluginBuildsSendTrackNotesToTheHostAndPassIncomingMidiExceptSysex)
{
    Kit kit (juce::AudioProcessor::wrapperType_VST3);
    ASSERT_TRUE (kit.host->isMidiOutBuild());
    kit.prepareAndSettle();
    // A controller, a sysex message and a pitch bend. There are no notes among them, so the notes
    // in the output can only come from the tracks.
    const std::vector<MidiEvent> in = {
        { 10, { 0xB0, 7, 100 } },
        { 20, { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 } },
        { 30, { 0xE1, 0, 64 } },
    };
    const auto r = kit.host.render (4 * sixteenth * 4, { 512 }, in);

    std::vector<MidiEvent> passed;
    // Only note messages are dropped. A sysex message that slipped through would have 0xF0 here,
    // stay in the list and fail the comparison.
    for (const auto& e : r.midi)
        if ((e.bytes[0] & 0xF0) != 0x90 && (e.bytes[0] & 0xF0) != 0x80)
            passed.push_back (e);
    EXPECT_EQ (passed, (std::vector<MidiEvent> { in[0], in[2] }));

    const auto ons = noteOnsOf (r.midi);
    // Track 0 on steps 0, 4, 8, 12 and track 1 on 2, 6, 10, 14 of each bar.
    std::vector<int64_t> positions;
    for (const auto& e : ons)
        positions.push_back (e.position);
    ASSERT_GE (positions.size(), 8u);
    EXPECT_EQ (std::vector<int64_t> (positions.begin(), positions.begin() + 4),
               (std::vector<int64_t> { 0, 2 * sixteenth, 4 * sixteenth, 6 * sixteenth }));
    // Every note-on is matched by a note-off of the same note.
    int ons_ = 0, offs = 0;
    for (const auto& e : r.midi)
    {
        // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
        ons_ += (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0;
        offs += (e.bytes[0] & 0xF0) == 0x80 || ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] == 0);
    }
    // Up to two note-offs may be missing, one for each of the two tracks, since a note can still
    // be held when the render ends.
    EXPECT_GE (offs, ons_ - 2);
}

TEST (ProcessorMidi, OnlyTheChosenOutputTrackGoesToTheHost)
{
    Kit kit (juce::AudioProcessor::wrapperType_VST3);
    kit.prepareAndSettle();
    kit.host->manager.getMidiManager().outputTrack = 1;
    const auto r = kit.host.render (16 * sixteenth, { 512 });
    const auto ons = noteOnsOf (r.midi);
    ASSERT_FALSE (ons.empty());
    // Track 1 plays steps 2, 6, 10 and 14, which all leave 2 when divided by 4: 36000 / 6000 = 6,
    // and 6 % 4 = 2. A note from track 0 would leave 0.
    for (const auto& e : ons)
        EXPECT_EQ ((e.position / sixteenth) % 4, 2) << e.position;
}

TEST (ProcessorMidi, BuildsWithoutMidiOutKeepTrackNotesFromTheHost)
{
    for (auto type : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_AudioUnit })
    {
        Kit kit (type);
        EXPECT_FALSE (kit.host->isMidiOutBuild());
        kit.prepareAndSettle();
        // The render lasts a full bar, so both tracks play all their steps while the host still
        // gets back just its own event, with position and bytes unchanged.
        const auto r = kit.host.render (16 * sixteenth, { 512 }, { { 5, { 0x90, 70, 10 } } });
        // Only the incoming note passes through.
        EXPECT_EQ (r.midi, (std::vector<MidiEvent> { { 5, { 0x90, 70, 10 } } }));
    }
}

TEST (ProcessorMidi, PanicAddsAllNotesOffOnEveryChannelAtTheLastSample)
{
    Kit kit (juce::AudioProcessor::wrapperType_VST3);
    kit.prepareAndSettle();
    // Stopped, so that no track notes mix with the sixteen messages counted below.
    kit.host.playHead.playing = false;
    kit.host->manager.getMidiManager().requestPanic();
    const auto r = kit.host.render (300, { 300 });
    ASSERT_EQ (r.midi.size(), 16u);
    // The events come in channel order, from status 0xB0 for channel 1 to 0xBF for channel 16, all
    // on sample 299 of the 300 in the block.
    for (int ch = 1; ch <= 16; ++ch)
        EXPECT_EQ (r.midi[(size_t) ch - 1], (MidiEvent { 299, { (uint8_t) (0xB0 + ch - 1), 123, 0 } }));
    EXPECT_FALSE (kit.host->manager.getMidiManager().isPanicRequested());
    // The request is used up by the block that answers it; a second block must not repeat the
    // messages.
    const auto next = kit.host.render (300, { 300 });
    EXPECT_TRUE (next.midi.empty());
}

TEST (ProcessorMidi, AStagedNoteOffReachesTheHostOnce)
{
    Kit kit (juce::AudioProcessor::wrapperType_VST3);
    kit.prepareAndSettle();
    kit.host.playHead.playing = false;
    kit.host->manager.getMidiManager().stagedMessage = juce::MidiMessage::noteOff (3, 40);
    kit.host->manager.getMidiManager().stagedPending = true;
    // Two blocks of 128 samples, so a message that was not cleared after the first would turn up
    // twice. Channel 3 gives status 0x80 + 2 = 0x82.
    const auto r = kit.host.render (256, { 128 });
    ASSERT_EQ (r.midi.size(), 1u);
    EXPECT_EQ (r.midi[0], (MidiEvent { 0, { 0x82, 40, 0 } }));
}

//==============================================================================
TEST (ProcessorState, AFreshProcessorGivenTheStatePlaysTheSame)
{
    Kit a;
    a.host->manager.getTrack (0)->setVolume (0.5f);
    a.host->manager.getTrack (1)->setPan ((int8_t) -30);
    a.host->manager.setMasterVolume (0.7f, false);
    const auto state = a.host.state();
    ASSERT_GT (state.getSize(), 4u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) state.getData(), 4), "bwst");

    // A bare host with no samples or steps of its own: what it plays has to come out of the state.
    Host b;
    b->setStateInformation (state.getData(), (int) state.getSize());
    // Wait for both samples before rendering, or the comparison could set b's silence against a's
    // sound.
    ASSERT_TRUE (waitForSample (*b, 0));
    ASSERT_TRUE (waitForSample (*b, 1));
    EXPECT_FLOAT_EQ (b->manager.getMasterVolume(), 0.7f);

    a.prepareAndSettle();
    // The same steps as Kit::prepareAndSettle, written out because b is a plain Host. Both sides
    // need the same settled start for the samples to match.
    b.prepare (48000.0, 1024);
    b.playHead.playing = false;
    b.render (1024, { 1024 });
    b.playHead.playing = true;
    b.playHead.position = 0;

    const auto ra = a.host.render (16 * sixteenth, { 512 });
    const auto rb = b.render (16 * sixteenth, { 512 });
    EXPECT_GT (peak (ra.audio, mainLeft, 0, ra.audio.getNumSamples()), 0.05f);
    for (int c = 0; c < ra.audio.getNumChannels(); ++c)
        EXPECT_LT (maxDifference (ra.audio, c, rb.audio, c, 0, ra.audio.getNumSamples()), 1.0e-6f) << c;
    EXPECT_EQ (ra.midi, rb.midi);

    // And it saves back to the same bytes.
    const auto again = b.state();
    EXPECT_EQ (again, state);
}

TEST (ProcessorState, UnreadableStatesChangeNothingAndNeverThrow)
{
    Kit kit;
    kit.host->manager.setMasterVolume (0.4f, false);
    const auto good = kit.host.state();

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back ("abcd-not-a-state", 16);
    // Half of a real state keeps the right tag at the front, so it gets past a check of the tag
    // alone and has to be refused further in.
    bad.emplace_back (good.getData(), good.getSize() / 2);
    {
        juce::MemoryBlock flipped (good);
        static_cast<uint8_t*> (flipped.getData())[9] ^= 0x5a; // the root element's length
        bad.push_back (flipped);
    }
    {
        juce::MemoryBlock wrongTag (good);
        static_cast<char*> (wrongTag.getData())[0] = 'x';
        bad.push_back (wrongTag);
    }
    // Saving twice must give the same bytes, because the loop below takes byte equality as proof
    // that nothing has changed.
    EXPECT_EQ (kit.host.state(), good);
    for (size_t i = 0; i < bad.size(); ++i)
    {
        SCOPED_TRACE (i);
        // Nothing may reach the host: a throw would end the test here.
        kit.host->setStateInformation (bad[i].getData(), (int) bad[i].getSize());
        EXPECT_FLOAT_EQ (kit.host->manager.getMasterVolume(), 0.4f) << i;
        EXPECT_TRUE (kit.host->manager.getTrack (0)->getStep (4).active) << i;
        EXPECT_EQ (kit.host.state(), good);
    }
    kit.host->setStateInformation (nullptr, 0);
    EXPECT_EQ (kit.host.state(), good);
    // A valid pointer with a negative size must be refused by the size alone.
    kit.host->setStateInformation (good.getData(), -5);
    EXPECT_EQ (kit.host.state(), good);
    EXPECT_FLOAT_EQ (kit.host->manager.getMasterVolume(), 0.4f);
}

TEST (ProcessorState, TheStateIsAppendedToWhatTheHostHandsOver)
{
    Host host;
    juce::MemoryBlock block ("HDR!", 4);
    host->getStateInformation (block);
    // More than the 4 bytes already there plus the 4 of the tag. A save that replaced the block
    // would start with the tag and lose the host's header.
    ASSERT_GT (block.getSize(), 8u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) block.getData(), 8), "HDR!bwst");
}

//==============================================================================
namespace
{
// The kit with a delay and a reverb after the first track and a reverb and a
// limiter on the master, played for a bar and then stopped.
struct TailKit : Kit
{
    // With mayRest false the kit never rests but is otherwise set up alike, which makes it the
    // reference for what a resting kit should have played.
    explicit TailKit (bool mayRest)
    {
        host->restAllowed = mayRest;
        prepareAndSettle (512);
        auto& m = host->manager;
        // The effects go in after the settling block and before the bar that fills them, so two
        // TailKits reach the stop with the same tails.
        m.getTrack (0)->effects->setSlotEffectType (0, BWEffectDelay, false);
        m.getTrack (0)->effects->setSlotEffectType (1, BWEffectReverb, false);
        m.getMasterChain()->setSlotEffectType (0, BWEffectReverb, false);
        m.getMasterChain()->setSlotEffectType (1, BWEffectLimiter, false);
        host.render (4 * 4 * sixteenth, { 512 });
        host.playHead.playing = false;
    }

    // One block; the peak of every output channel goes to `peak`.
    juce::AudioBuffer<float> block (float& peakOut)
    {
        auto out = host.render (512, { 512 }).audio;
        peakOut = 0.0f;
        for (int c = 0; c < out.getNumChannels(); ++c)
            peakOut = std::max (peakOut, out.getMagnitude (c, 0, out.getNumSamples()));
        return out;
    }

    bool isResting() { return host->isResting(); }
};

// Channel count and length are taken from a, so b must have at least as many of both.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float d = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        d = std::max (d, maxDifference (a, c, b, c, 0, a.getNumSamples()));
    return d;
}
} // namespace

// Both kits render the same blocks side by side. The reference goes on computing its tail, so it
// shows how loud the sound was at the moment the other kit decided to rest, and what it should
// play once woken.
TEST (ProcessorRest, RestsOnlyOnceEveryTailIsBelow120dBAndWakesOnTheSampleThatSounds)
{
    TailKit resting (true), reference (false);
    float peakA = 0.0f, peakB = 0.0f, largest = 0.0f;
    int restingBlocks = 0, blocks = 0;
    bool tailHeard = false;
    // The delay's echoes take about half a minute to fall below -120 dB.
    for (; blocks < 48000 * 90 / 512 && restingBlocks < 100; ++blocks)
    {
        const auto a = resting.block (peakA);
        const auto b = reference.block (peakB);
        largest = std::max (largest, largestDifference (a, b));
        // Guards against a pass without any tail: the reference must have been above 0.001 at
        // least once.
        tailHeard = tailHeard || peakB > 0.001f;
        if (resting.isResting())
        {
            ++restingBlocks;
            ASSERT_EQ (peakA, 0.0f) << "block " << blocks; // the host's garbage is cleared
            // 1.0e-6 is -120 dB relative to full scale, since 20 * log10 (1.0e-6) = -120.
            ASSERT_LT (peakB, 1.0e-6f) << "rested while the tail was at " << peakB << " in block " << blocks;
        }
        EXPECT_FALSE (reference.isResting());
    }
    EXPECT_TRUE (tailHeard);
    ASSERT_EQ (restingBlocks, 100) << "never rested";
    // 468 blocks, or about five seconds.
    EXPECT_GT (blocks, 48000 * 5 / 512) << "rested before the echoes had died away";

    // A preview wakes it in its block, and a new bar plays as it does without rests.
    for (auto* kit : { &resting, &reference })
        kit->host->manager.getTrack (0)->setPreviewed (true, 60, 1.0f);
    // The preview starts on both kits before the same block. If the rested one woke even slightly
    // late, its samples would be shifted against the reference and the difference would exceed the
    // limit at the end.
    auto a = resting.block (peakA);
    auto b = reference.block (peakB);
    EXPECT_FALSE (resting.isResting());
    EXPECT_GT (peakA, 0.1f);
    largest = std::max (largest, largestDifference (a, b));
    for (auto* kit : { &resting, &reference })
    {
        kit->host->manager.getTrack (0)->setPreviewed (false, 60, 1.0f);
        kit->host.playHead.playing = true;
        kit->host.playHead.position = 0;
    }
    for (int i = 0; i < 4 * 4 * sixteenth / 512; ++i)
    {
        a = resting.block (peakA);
        b = reference.block (peakB);
        largest = std::max (largest, largestDifference (a, b));
    }
    EXPECT_GT (peakB, 0.01f);
    // The largest difference over the dying tail, the preview and the new bar together, so one
    // check covers going to rest and coming back.
    EXPECT_LT (largest, 1.0e-6f);
}

TEST (ProcessorRest, AnythingThatMaySoundOrGlideEndsTheRest)
{
    // act runs between two blocks and midi goes into the block after it; a case uses one or the
    // other. Tracks 3 and 5 have no sample in this kit, so the rest must end for a change that
    // might be heard, not only for one that is.
    struct Case
    {
        const char* what;
        std::function<void (TailKit&)> act;
        std::vector<MidiEvent> midi;
    } cases[] = {
        { "the host plays", [] (TailKit& k) { k.host.playHead.playing = true; }, {} },
        { "a MIDI note comes in", [] (TailKit&) {}, { { 10, { 0x90, 36, 100 } } } },
        { "a track is previewed",
          [] (TailKit& k) { k.host->manager.getTrack (3)->setPreviewed (true, 60, 1.0f); },
          {} },
        { "the master volume moves", [] (TailKit& k) { k.host->manager.setMasterVolume (0.5f, false); }, {} },
        { "a track's volume moves", [] (TailKit& k) { k.host->manager.getTrack (5)->setVolume (0.3f); }, {} },
        { "a track's filter is switched on",
          [] (TailKit& k) { k.host->manager.getTrack (0)->setFilterActive (true); },
          {} },
        { "a track effect's parameter moves",
          [] (TailKit& k) { k.host->manager.getTrack (0)->effects->setEffectParameter (0, "DRY_WET", 0.8f); },
          {} },
        { "a master effect's parameter moves",
          [] (TailKit& k) { k.host->manager.getMasterChain()->setEffectParameter (0, "DRY_WET", 0.8f); },
          {} },
        { "a panic is asked for", [] (TailKit& k) { k.host->manager.getMidiManager().requestPanic(); }, {} },
    };
    for (const auto& c : cases)
    {
        // A fresh kit per case, because act leaves its changes behind and a woken kit would have
        // to run down its tails again anyway.
        TailKit kit (true);
        float peak = 0.0f;
        // At most 8437 blocks, about 90 seconds of audio. If the kit has not come to rest by then,
        // the loop ends and the assertion below reports the case.
        for (int i = 0; i < 48000 * 90 / 512 && ! kit.isResting(); ++i)
            kit.block (peak);
        ASSERT_TRUE (kit.isResting()) << c.what;
        c.act (kit);
        // A single block: the rest has to end in the very block that brings the change, not in the
        // one after it.
        kit.host.render (512, { 512 }, c.midi);
        EXPECT_FALSE (kit.isResting()) << c.what;
    }
}
