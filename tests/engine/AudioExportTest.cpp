// Audio export: the rendered WAV file against the processor's own render of the same
// pattern, the length rule and tails, the track choice, and what happens when a
// render cannot finish.
#include "EngineTestSupport.h"
#include "support/Popups.h"

#include "manager/BWOfflineProcessor.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"
#include "ui/kit/BWPopupController.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tamborix::test;

namespace
{
struct ExportResult
{
    bool called = false;
    bool succeeded = false;
};

// Starts an export and waits on the message loop for its outcome.
ExportResult exportAndWait (BWProcessor& p, uint8_t track, const juce::File& file, int timeoutMs = 20000)
{
    auto result = std::make_shared<ExportResult>();
    p.manager.exportAudio (track, file, [result] (bool ok) {
        result->called = true;
        result->succeeded = ok;
    });
    pumpUntil ([&] { return result->called; }, timeoutMs);
    return *result;
}

using tamborix::test::readWav;

int countPopups (BWProcessor& p, BWPopupType type)
{
    int n = 0;
    auto& pc = popupsOf (p.manager);
    for (int i = 0; i < pc.getNumPopups(); ++i)
        if (pc.getPopup (i)->getType() == type)
            ++n;
    return n;
}

// A sample of constant level: its first sample shows where a hit starts.
juce::File writeFlatSample (const juce::File& folder, const juce::String& name, int length, double rate)
{
    std::vector<float> ch ((size_t) length, 0.5f);
    auto file = folder.getChildFile (name + ".wav");
    writeWav (file, { ch, ch }, rate);
    return file;
}

// The 24-bit file against the processor's output: one step of the 24-bit grid
// and a little more for the float sums.
constexpr float fileTolerance = 1.0e-5f;

struct ExportScene
{
    explicit ExportScene (double r = 44100.0, int b = 512) : rate (r), block (b)
    {
        host.playHead.bpm = 120.0;
        host->playhead.setTempo (120.0);
    }

    // Prepared once the pattern stands, so that filters and effects start at their
    // settings in playback as they do in the export.
    void prepare() { host.prepare (rate, block); }

    BWTrack& track (int i) { return *host->manager.getTrack (i); }

    // The processor from a standing start at position 0, the transport having
    // run one stopped block first so that track and master gains sit at their
    // values (a new instance ramps them in over its first block).
    Rendered playFromStart (int total, int blockSize)
    {
        host.playHead.playing = false;
        host.playHead.position = 0;
        host.render (blockSize, { blockSize });
        host.playHead.playing = true;
        return host.render (total, { blockSize });
    }

    double rate;
    int block;
    Host host;
    TempDir temp;
};

// Tracks with the lanes, timing and sounds of a busy pattern: densities, flams,
// pitches, step and track pans, shuffle, delay, a triplet grid, a range, a filter.
void buildBusyPattern (ExportScene& s, bool withChokes)
{
    // Levels that keep the mix below full scale: the file would clip it.
    const auto longSample = writeToneSample (s.temp.dir, "long", 30000, 0.2f, 1);
    const auto shortSample = writeToneSample (s.temp.dir, "short", 3000, 0.25f, 2);
    ASSERT_TRUE (loadSample (*s.host, 0, longSample));
    ASSERT_TRUE (loadSample (*s.host, 1, shortSample));
    ASSERT_TRUE (loadSample (*s.host, 2, longSample));
    ASSERT_TRUE (loadSample (*s.host, 3, shortSample));

    auto& a = s.track (0);
    activateSteps (*s.host, 0, { 0, 2, 5, 8, 11, 12, 14 });
    a.setStepDensity (2, 4);
    a.setStepFlam (5, 12);
    a.setStepPan (8, -30);
    a.setStepVolume (11, 70);
    a.setStepPitch (12, 67);
    a.setShuffle (35);
    a.setPan (20);

    auto& b = s.track (1);
    b.setQuantization (BWNoteLength_1_8T);
    activateSteps (*s.host, 1, { 0, 1, 3, 5 });
    b.setStepDensity (3, 2);
    b.setStepPitch (1, 55);
    b.setDelay (7);
    b.setFilterActive (true);
    b.setFilterFrequency (900.0f, false, false);
    b.setFilterResonance (3.0f, false, false);

    auto& c = s.track (2);
    c.setQuantization (BWNoteLength_1_32);
    c.setRange ({ 3, 13 });
    activateSteps (*s.host, 2, { 3, 4, 6, 9, 10, 13 });
    c.setStepDensity (9, 1);
    c.setVolume (0.6f);
    c.setTune (-3);

    auto& d = s.track (3);
    d.setQuantization (BWNoteLength_1_8);
    activateSteps (*s.host, 3, { 0, 1, 3, 6 });
    d.setStepDensity (1, 5);
    d.setPan (-40);

    if (withChokes)
    {
        a.setChokeGroup (1);
        d.setChokeGroup (1);
    }
}

int64_t loopLength (double stepLength, int steps) { return (int64_t) std::floor (stepLength * steps); }
} // namespace

//==============================================================================
TEST (AudioExport, SixteenStepLoopIsStereo24BitWithItsLengthAndDescription)
{
    ExportScene s (44100.0);
    ASSERT_TRUE (loadSample (*s.host, 0, writeFlatSample (s.temp.dir, "flat", 10000, 44100.0)));
    s.track (0).setRange ({ 0, 15 });
    activateSteps (*s.host, 0, { 0, 4, 8, 12, 15 });
    s.prepare();

    const auto file = s.temp / "loop.wav";
    const auto r = exportAndWait (*s.host, 0, file);
    ASSERT_TRUE (r.called);
    EXPECT_TRUE (r.succeeded);
    EXPECT_FALSE (s.host->manager.getOfflineProcessor()->isRendering());

    const auto w = readWav (file);
    EXPECT_EQ (w.channels, 2);
    EXPECT_EQ (w.bits, 24);
    EXPECT_EQ (w.sampleRate, 44100.0);
    // 16 sixteenths at 120 BPM: 16 x 5512.5.
    EXPECT_EQ (w.audio.getNumSamples(), 88200);
    EXPECT_EQ (w.metadata.getValue (juce::WavAudioFormat::bwavDescription, {}),
               "Sample created with Brindlewood Tamborix 4");
    EXPECT_EQ (w.metadata.getValue (juce::WavAudioFormat::bwavOriginator, "x"), "");
    // The last hit still sounds when the loop ends: the last block (8 samples here)
    // fades it out linearly.
    const int n = w.audio.getNumSamples();
    const int lastBlock = (n - 1) / 128 * 128;
    const float level = w.audio.getSample (0, lastBlock - 1);
    EXPECT_GT (level, 0.1f);
    for (int i = lastBlock; i < n; ++i)
        EXPECT_NEAR (w.audio.getSample (0, i), level * (1.0f - (float) (i - lastBlock) / (float) (n - lastBlock)),
                     1.0e-5f)
            << i;
    // Nothing is left beside it.
    EXPECT_EQ (s.temp.dir.getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
}

// The export plays the same pattern as the processor. The Part's own differences,
// named here: the export applies no master volume (the processor's output is
// divided by it), renders in blocks of 128 (effects and choke fades follow the
// block), and fades the loop's last block out.
TEST (AudioExport, MatchesTheProcessorsRenderOfTheSamePattern)
{
    struct Case
    {
        const char* name;
        int processorBlock;
        bool chokesAndEffects;
    };
    for (const auto& c :
         { Case { "plain, blocks of 512", 512, false }, Case { "plain, blocks of 441", 441, false },
           Case { "plain, blocks of 64", 64, false }, Case { "chokes and effects, blocks of 128", 128, true } })
    {
        SCOPED_TRACE (c.name);
        ExportScene s (48000.0, c.processorBlock);
        buildBusyPattern (s, c.chokesAndEffects);
        if (c.chokesAndEffects)
        {
            // Effects without random parts: the distortion's dither would differ.
            s.track (0).effects->setSlotEffectType (0, 3, false); // EQ
            s.track (3).effects->setSlotEffectType (1, 4, false); // filter
            s.host->manager.getMasterChain()->setSlotEffectType (0, 9, false); // compressor
        }
        s.host->manager.setMasterVolume (0.5f, false);
        s.prepare();

        const auto file = s.temp / "mix.wav";
        ASSERT_TRUE (exportAndWait (*s.host, 0, file).succeeded);
        const auto w = readWav (file);

        // The longest track decides: 8 triplet eighths of track 1 with its delay.
        const double rate = 48000.0;
        const auto& ph = s.host->playhead;
        const int64_t expected = std::max (
            { loopLength (ph.stepLengths[BWNoteLength_1_16], 32),
              loopLength (ph.stepLengths[BWNoteLength_1_8T], 24) + BWTrackBase::delayToSamples (7, rate),
              loopLength (ph.stepLengths[BWNoteLength_1_32], 11), loopLength (ph.stepLengths[BWNoteLength_1_8], 32) });
        ASSERT_EQ (w.audio.getNumSamples(), expected);
        const int total = (int) expected;

        const auto played = s.playFromStart (total, c.processorBlock);
        const auto onsets = noteOnsOf (played.midi);
        ASSERT_GT (onsets.size(), 40u);

        const int lastBlockStart = (total - 1) / 128 * 128;
        float worst = 0.0f;
        int worstAt = -1;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
            {
                float reference = played.audio.getSample (ch, i) / 0.5f;
                if (i >= lastBlockStart)
                    reference *= 1.0f - (float) (i - lastBlockStart) / (float) (total - lastBlockStart);
                const float d = std::abs (w.audio.getSample (ch, i) - reference);
                if (d > worst)
                    worst = d, worstAt = i;
            }
        EXPECT_LT (worst, fileTolerance) << "at sample " << worstAt;
        EXPECT_GT (w.audio.getMagnitude (0, 0, total), 0.05f);
    }
}

// Hits land where the processor sends their notes: a flat sample shows the first
// sample of each hit (the 16-sample fade-in starts at 0, so the hit's sample is the
// last silent one and the next is not).
TEST (AudioExport, HitsLandOnTheSamplesOfTheProcessorsNotes)
{
    ExportScene s (44100.0);
    ASSERT_TRUE (loadSample (*s.host, 0, writeFlatSample (s.temp.dir, "flat", 400, 44100.0)));
    auto& t = s.track (0);
    activateSteps (*s.host, 0, { 0, 3, 6, 7, 13, 22, 31 });
    t.setStepDensity (13, 2);
    t.setShuffle (60);
    t.setDelay (13);
    s.prepare();

    const auto file = s.temp / "hits.wav";
    ASSERT_TRUE (exportAndWait (*s.host, 1, file).succeeded);
    const auto w = readWav (file);
    const auto played = s.playFromStart (w.audio.getNumSamples(), 512);

    std::vector<int64_t> notes, onsets;
    for (const auto& e : noteOnsOf (played.midi))
        notes.push_back (e.position);
    for (int i = 0; i + 1 < w.audio.getNumSamples(); ++i)
        if (w.audio.getSample (0, i) == 0.0f && w.audio.getSample (0, i + 1) != 0.0f)
            onsets.push_back (i);
    ASSERT_EQ (notes.size(), 9u); // six single hits and three for the density step
    EXPECT_EQ (onsets, notes);
}

TEST (AudioExport, TrackChoiceFollowsMuteAndSoloForTheMixOnly)
{
    ExportScene s;
    for (int t = 0; t < 3; ++t)
    {
        ASSERT_TRUE (loadSample (*s.host, t, writeToneSample (s.temp.dir, "t" + juce::String (t), 6000, 0.4f, t)));
        activateSteps (*s.host, t, { t, t + 4, t + 9 });
    }
    s.prepare();
    const auto render = [&] (uint8_t selector, const juce::String& name) {
        const auto file = s.temp / (name + ".wav");
        EXPECT_TRUE (exportAndWait (*s.host, selector, file).succeeded) << name;
        return readWav (file).audio;
    };
    const auto same = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
        return a.getNumSamples() == b.getNumSamples() && maxDifference (a, 0, b, 0, 0, a.getNumSamples()) == 0.0f
            && maxDifference (a, 1, b, 1, 0, a.getNumSamples()) == 0.0f;
    };

    const auto only1 = render (2, "track2");
    const auto only3 = render (3, "track3");
    ASSERT_GT (only1.getMagnitude (0, only1.getNumSamples()), 0.01f);

    // Muted tracks are left out of the mix.
    s.track (0).setMute (true);
    s.track (2).setMute (true);
    EXPECT_TRUE (same (render (0, "mix-muted"), only1));

    // A muted track still exports on its own.
    EXPECT_TRUE (same (render (3, "track3-muted"), only3));

    // With a solo, only soloed tracks that are not muted.
    s.track (0).setMute (false);
    s.track (2).setMute (false);
    s.track (2).setSolo (true);
    EXPECT_TRUE (same (render (0, "mix-solo"), only3));
}

// With tails kept, the pattern plays once and the last active step's sample rings
// to its end, converted to the output rate, past the end of the loop.
TEST (AudioExport, KeptTailsRingPastTheLoopWithoutASecondPass)
{
    ExportScene s (44100.0);
    // 20000 samples at 22050 Hz play for 40000 samples at 44100 Hz.
    ASSERT_TRUE (loadSample (*s.host, 0, writeFlatSample (s.temp.dir, "slow", 20000, 22050.0)));
    auto& t = s.track (0);
    t.setRange ({ 0, 7 });
    activateSteps (*s.host, 0, { 0, 7 });
    t.setDelay (10);
    s.host->manager.setKeepTails (true);
    s.prepare();

    const auto file = s.temp / "tails.wav";
    ASSERT_TRUE (exportAndWait (*s.host, 1, file).succeeded);
    const auto w = readWav (file);

    const double step = 5512.5;
    const int delay = BWTrackBase::delayToSamples (10, 44100.0);
    const auto expected = (int64_t) (7 * step + 40000.0) + delay;
    ASSERT_EQ (w.audio.getNumSamples(), expected);
    const int lastHit = (int) std::ceil (7 * step) + delay;
    // The tail sounds unfaded to the sample's own end (its last 16 samples declick).
    // A second pass over the pattern would have started the sample again at 8 steps,
    // and it would still sound at full level here.
    const float level = w.audio.getSample (0, lastHit + 100);
    EXPECT_GT (level, 0.1f);
    EXPECT_NEAR (w.audio.getSample (0, lastHit + 30000), level, 1.0e-4f);
    EXPECT_NEAR (w.audio.getSample (0, (int) expected - 40), level, 1.0e-4f);
    EXPECT_LT (std::abs (w.audio.getSample (0, (int) expected - 5)), 0.6f * level);
}

// A render that cannot run or cannot finish is reported (the export-failed popup, onFinished false),
// and whatever was at the destination is still there.
TEST (AudioExport, FailuresAreReportedAndKeepTheDestination)
{
    ExportScene s;
    s.prepare();
    auto& pm = s.host->manager;

    // No track with a sample.
    {
        const auto file = s.temp / "none.wav";
        const auto r = exportAndWait (*s.host, 0, file);
        EXPECT_TRUE (r.called);
        EXPECT_FALSE (r.succeeded);
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (countPopups (*s.host, BWPopupType::exportFailed), 1);
    }

    ASSERT_TRUE (loadSample (*s.host, 0, writeToneSample (s.temp.dir, "tone", 9000, 0.5f, 1)));
    activateSteps (*s.host, 0, { 0, 4 });

    // The chosen track has no sample.
    EXPECT_FALSE (exportAndWait (*s.host, 5, s.temp / "empty-track.wav").succeeded);
    EXPECT_FALSE ((s.temp / "empty-track.wav").exists());

    // A folder at the destination, empty or not, is never replaced.
    for (bool withContent : { false, true })
    {
        const auto folder = s.temp / (withContent ? "full.wav" : "empty.wav");
        ASSERT_TRUE (folder.createDirectory());
        if (withContent)
        {
            ASSERT_TRUE (folder.getChildFile ("keep.txt").replaceWithText ("keep"));
        }
        EXPECT_FALSE (exportAndWait (*s.host, 0, folder).succeeded);
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_EQ (folder.getChildFile ("keep.txt").existsAsFile(), withContent);
    }

    // A FIFO at the destination is never turned into a plain file.
    const auto fifo = s.temp / "pipe.wav";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (exportAndWait (*s.host, 0, fifo).succeeded);
    struct stat info
    {};
    EXPECT_TRUE (::lstat (fifo.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode));

    // A destination whose folder cannot exist (its parent is a file).
    const auto blocker = s.temp / "blocker";
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_FALSE (exportAndWait (*s.host, 0, blocker.getChildFile ("out.wav")).succeeded);

    // A write error part way: the file system refuses to grow the file beyond 20000
    // bytes. The earlier file at the destination survives whole.
    const auto existing = s.temp / "existing.wav";
    ASSERT_TRUE (existing.replaceWithText ("an earlier export"));
    {
        rlimit old {};
        getrlimit (RLIMIT_FSIZE, &old);
        const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = old;
        limited.rlim_cur = 20000;
        setrlimit (RLIMIT_FSIZE, &limited);
        const auto r = exportAndWait (*s.host, 0, existing);
        setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, oldHandler);
        EXPECT_TRUE (r.called);
        EXPECT_FALSE (r.succeeded);
    }
    EXPECT_EQ (existing.loadFileAsString(), "an earlier export");

    EXPECT_EQ (countPopups (*s.host, BWPopupType::exportFailed), 7);
    // No temporary file is left behind.
    for (const auto& f : s.temp.dir.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        EXPECT_FALSE (f.getFileName().startsWithChar ('.')) << f.getFullPathName();
    EXPECT_FALSE (pm.getOfflineProcessor()->isRendering());

    // And a good export afterwards replaces the earlier file.
    EXPECT_TRUE (exportAndWait (*s.host, 0, existing).succeeded);
    EXPECT_EQ (readWav (existing).channels, 2);
}

// Cancelling stops the thread before anything it uses is freed: the destination
// keeps what it had, onFinished never runs, and a second export started while one
// runs is refused rather than run over the first.
TEST (AudioExport, CancelAndASecondExportLeaveTheFirstAlone)
{
    ExportScene s (48000.0);
    ASSERT_TRUE (loadSample (*s.host, 0, writeToneSample (s.temp.dir, "long", 48000 * 5, 0.5f, 1)));
    activateSteps (*s.host, 0, { 0, 1, 2, 3 });
    s.host->manager.setKeepTails (true);
    s.prepare();
    auto& offline = *s.host->manager.getOfflineProcessor();

    const auto file = s.temp / "cancelled.wav";
    ASSERT_TRUE (file.replaceWithText ("before"));
    bool called = false;
    s.host->manager.exportAudio (1, file, [&called] (bool) { called = true; });
    // The render ends on the message thread, which this test holds until it cancels.
    ASSERT_TRUE (offline.isRendering());
    EXPECT_EQ (offline.getRenderLength(), (int64_t) (3 * 6000 + 48000 * 5));

    // A second export while the first runs: refused and reported.
    auto second = std::make_shared<ExportResult>();
    s.host->manager.exportAudio (1, s.temp / "second.wav",
                                 [second] (bool ok) { second->called = true, second->succeeded = ok; });
    ASSERT_TRUE (offline.isRendering());

    offline.cleanUp();
    EXPECT_FALSE (offline.isRendering());
    pumpFor (200);
    EXPECT_FALSE (called);
    EXPECT_TRUE (second->called);
    EXPECT_FALSE (second->succeeded);
    EXPECT_FALSE ((s.temp / "second.wav").exists());
    EXPECT_EQ (file.loadFileAsString(), "before");
    EXPECT_EQ (s.temp.dir.getNumberOfChildFiles (juce::File::findFiles, "*"), 2);

    // Cancelling when nothing runs does nothing; a new export runs to its end.
    offline.cleanUp();
    s.host->manager.setKeepTails (false);
    EXPECT_TRUE (exportAndWait (*s.host, 1, file).succeeded);
    EXPECT_EQ (readWav (file).channels, 2);
}

// The instance may go while an export runs: the render stops first.
TEST (AudioExport, InstanceDestroyedWhileRendering)
{
    TempDir temp;
    auto host = std::make_unique<Host>();
    host->prepare (48000.0, 512);
    ASSERT_TRUE (loadSample (**host, 0, writeToneSample (temp.dir, "long", 48000 * 10, 0.5f, 1)));
    activateSteps (**host, 0, { 0, 5 });
    (*host)->manager.setKeepTails (true);
    bool called = false;
    (*host)->manager.exportAudio (0, temp / "gone.wav", [&called] (bool) { called = true; });
    ASSERT_TRUE ((*host)->manager.getOfflineProcessor()->isRendering());
    host.reset();
    pumpFor (100);
    EXPECT_FALSE (called);
    EXPECT_FALSE ((temp / "gone.wav").exists());
}

// Live playback goes on while an export renders, and does not change what it writes.
TEST (AudioExport, LivePlaybackDuringAnExportLeavesTheFileAsIfIdle)
{
    ExportScene s (48000.0);
    buildBusyPattern (s, true);
    s.prepare();
    const auto idle = s.temp / "idle.wav";
    ASSERT_TRUE (exportAndWait (*s.host, 0, idle).succeeded);

    const auto busy = s.temp / "busy.wav";
    auto result = std::make_shared<ExportResult>();
    s.host->manager.exportAudio (0, busy, [result] (bool ok) { result->called = true, result->succeeded = ok; });
    s.host.playHead.playing = true;
    for (int i = 0; i < 400 && ! result->called; ++i)
    {
        s.host.render (512, { 512 });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    pumpUntil ([&] { return result->called; }, 20000);
    ASSERT_TRUE (result->succeeded);

    const auto a = readWav (idle).audio, b = readWav (busy).audio;
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    EXPECT_EQ (maxDifference (a, 0, b, 0, 0, a.getNumSamples()), 0.0f);
    EXPECT_EQ (maxDifference (a, 1, b, 1, 0, a.getNumSamples()), 0.0f);
}
