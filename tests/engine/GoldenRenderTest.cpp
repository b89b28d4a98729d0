// Golden renders: whole-instrument audio and MIDI, compared bit for bit with what an
// earlier build produced, so that reshaping the code underneath cannot change a
// sample or an event unnoticed.
//
// Each case below sets up a kit, renders it through the processor as a VST3 host
// would (host MIDI out on), in blocks of 1, 17, 64, 512 and 4096 samples, and hashes
// the exact output: every channel of every bus and every MIDI event with its
// position. It also hashes the track's MIDI file export once per case. The expected
// values live in tests/engine/golden/<case>.txt together with a coarse picture of
// the 512-sample render (peaks per window and the MIDI events), which a failing
// case prints against, so the first place that moved is visible without a debugger.
//
// Adding a case: append a row to `goldenCases` and record it. Recording (deliberate,
// after a change that is meant to alter the sound; say why in the commit):
//     TAMBORIX_RECORD_GOLDEN=1 build/tests/test_engine --gtest_filter='GoldenRender*'
// rewrites the files of the cases that run. Without the variable a case whose file
// is missing fails.
#include "EngineTestSupport.h"

#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"
#include "sound/BWEffectType.h"
#include "sound/effects/BWDistortion.h"
#include "sound/effects/BWLoFi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

using namespace tamborix::test;

namespace
{
constexpr int allBlockSizes[] = { 1, 17, 64, 512, 4096 };
constexpr int diagnosisBlockSize = 512;
// A 96000-sample render gives 47 windows, the last one 1792 samples long.
constexpr int diagnosisWindow = 2048;

// Holds only references, so the processor and the folder must outlive it.
struct Kit
{
    BWProcessor& p;
    const juce::File& folder;

    BWTrack& track (int t) { return *p.manager.getTrack (t); }

    // A decaying two-tone sample, different for every seed.
    void load (int t, int length, float level = 0.5f)
    {
        // Seed t + 1 gives each track its own pitch. A failed assertion here returns from load
        // only and the set-up carries on, so the test checks for fatal failures after the render.
        ASSERT_TRUE (loadSample (p, t, writeToneSample (folder, "g" + juce::String (t), length, level, t + 1)));
    }

    void steps (int t, std::initializer_list<int> indices) { activateSteps (p, t, indices); }

    // Effects with noise of their own get a fixed seed, so the chain repeats exactly.
    static void effect (BWAudioProcessorGraph& chain, juce::uint8 slot, int type, juce::int64 seed)
    {
        // The effect has to be in its slot before it can be fetched and seeded. If it is neither
        // of the two classes, both casts give null and the seed goes unused.
        chain.setSlotEffectType (slot, (juce::uint8) type, false);
        if (auto* distortion = dynamic_cast<BWDistortion*> (chain.getSlotEffect (slot)))
            distortion->seedDither (seed);
        if (auto* lofi = dynamic_cast<BWLoFi*> (chain.getSlotEffect (slot)))
            lofi->seedNoise (seed);
    }
};

struct GoldenCase
{
    // Serves as both the golden file's name and the test's suffix, so it must be unique and made
    // of letters and digits.
    const char* name;
    std::function<void (Kit&)> setUp;
    // Two seconds at the default rate, which is four quarter notes at 120 BPM.
    int lengthSamples = 96000;
    double sampleRate = 48000.0;
    // Called before each block with the number of samples already rendered.
    std::function<void (SyntheticPlayHead&, int done)> beforeBlock = {};
};

// Four tracks on common steps: the ground every other case varies.
void basicKit (Kit& k)
{
    // The lengths differ so that tails overlap differently: 3000 samples last 62.5 ms at 48 kHz,
    // 14000 about 292 ms.
    k.load (0, 6000);
    k.load (1, 9000);
    k.load (2, 3000, 0.3f);
    k.load (3, 14000, 0.4f);
    k.steps (0, { 0, 4, 8, 12, 16, 20, 24, 28 });
    k.steps (1, { 4, 12, 20, 28 });
    k.steps (2, { 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30 });
    k.steps (3, { 3, 11, 14, 27 });
}

const std::vector<GoldenCase>& goldenCases()
{
    // Built on the first call and kept, so references to its rows stay valid for the whole run.
    static const std::vector<GoldenCase> cases {
        { "steps", basicKit },
        { "density",
          [] (Kit& k) {
              basicKit (k);
              // Only even steps are active on track 2, so the values that meet a hit are 0, 2 and
              // 4; the odd ones land on silent steps.
              for (int s = 0; s < 32; ++s)
                  k.track (2).setStepDensity ((uint8_t) s, (uint8_t) (s % 6));
              k.track (0).setStepDensity (4, 3);
              // Density is bypassed on track 3 while its active step 3 still carries a value,
              // which pins how the two combine.
              k.track (3).setBypass (BWSequencerMode_Density, true);
              k.track (3).setStepDensity (3, 5);
          } },
        { "flam",
          [] (Kit& k) {
              basicKit (k);
              k.track (0).setStepFlam (0, 30);
              k.track (0).setStepFlam (8, 120);
              k.track (1).setStepFlam (4, 60);
              // Step 6 of track 2 gets a density as well as a flam, so their interplay is recorded
              // too.
              k.track (2).setStepDensity (6, 2);
              k.track (2).setStepFlam (6, 10);
          } },
        { "triplets",
          [] (Kit& k) {
              basicKit (k);
              // Triplets are reached by three routes here: the track's note length, its triplet
              // mode, and the division of single beats.
              k.track (0).setQuantization (BWNoteLength_1_16T);
              k.track (1).setQuantization (BWNoteLength_1_8T);
              k.track (2).setTripletMode (true);
              k.track (3).applyBeatDivision (1, true);
              k.track (3).applyBeatDivision (2, true);
          } },
        { "ranges",
          [] (Kit& k) {
              basicKit (k);
              // Of track 0's active steps only 4 and 8 lie between 2 and 9.
              k.track (0).setRangeStart (2);
              k.track (0).setRangeEnd (9);
              k.track (1).setRangeEnd (5);
              k.track (2).setQuantization (BWNoteLength_1_32);
              k.track (2).setRangeStart (10);
              k.track (3).setQuantization (BWNoteLength_1_8);
              // Step 14 is active on track 3 and sits right on the range end, so the treatment of
              // the boundary step is pinned.
              k.track (3).setRangeEnd (14);
          } },
        { "shuffle",
          [] (Kit& k) {
              basicKit (k);
              // Both signs are covered, and track 1 stays unshuffled beside them.
              k.track (0).setShuffle (60.0);
              k.track (2).setShuffle (-40.0);
              k.track (3).setShuffle (100.0);
          } },
        { "delay",
          [] (Kit& k) {
              basicKit (k);
              // Negative and positive delays run together, with track 3 undelayed as the fixed
              // point.
              k.track (0).setDelay (23.0);
              k.track (1).setDelay (-15.0);
              k.track (2).setDelay (140.0);
          } },
        { "pitch",
          [] (Kit& k) {
              basicKit (k);
              // The formula cycles through five pitches, 48, 53, 58, 63 and 68, since (s * 5) % 25
              // repeats every five steps.
              for (int s = 0; s < 32; ++s)
                  k.track (2).setStepPitch ((uint8_t) s, (uint8_t) (48 + (s * 5) % 25));
              k.track (0).setTune (7);
              k.track (1).setTune (-12);
              k.track (3).setStepPitch (11, 72);
          } },
        { "volumePan",
          [] (Kit& k) {
              basicKit (k);
              // Volumes climb from 20 to 113 and pans from -48 to 45. Only the even steps sound,
              // so the last pair heard is 110 and 42.
              for (int s = 0; s < 32; ++s)
              {
                  k.track (2).setStepVolume ((uint8_t) s, (uint8_t) (20 + s * 3));
                  k.track (2).setStepPan ((uint8_t) s, (int8_t) (s * 3 - 48));
              }
              k.track (0).setVolume (0.5f);
              k.track (1).setPan (-30);
              k.track (3).setPan (50);
              // Step 3 is active and its pan opposes the track's, so a change in how the bypass is
              // applied would move the audio.
              k.track (3).setBypass (BWSequencerMode_Pan, true);
              k.track (3).setStepPan (3, -50);
          } },
        { "sampleEdits",
          [] (Kit& k) {
              basicKit (k);
              k.track (0).sample.setReverse (true);
              k.track (1).sample.setStartPosition (0.25);
              k.track (1).sample.setEndPosition (0.8);
              // Fades together with reverse pin which end of the reversed sample each fade falls
              // on.
              k.track (3).sample.setFadeIn (0.1);
              k.track (3).sample.setFadeOut (0.3);
              k.track (3).sample.setReverse (true);
          } },
        { "chokes",
          [] (Kit& k) {
              basicKit (k);
              k.load (4, 30000);
              k.steps (4, { 2, 10, 18, 26 });
              // Steps 2, 3 and 4 hit tracks 4, 3 and 1 in turn, so members of this group follow
              // each other closely.
              for (int t : { 1, 3, 4 })
                  k.track (t).setChokeGroup (1);
              // Tracks 0 and 2 share steps 0, 4, 8 and so on, which puts simultaneous hits inside
              // one choke group.
              k.track (0).setChokeGroup (2);
              k.track (2).setChokeGroup (2);
          } },
        // Track 4 is choked by tracks 5 and 6, rendered after it, several times within
        // a few blocks: each of its next hits cuts the fade, except after the last
        // choke, whose fade ends within a block before track 4's next hit.
        { "chokesWithinBlocks",
          [] (Kit& k) {
              basicKit (k);
              k.load (4, 30000);
              k.load (5, 9000, 0.4f);
              k.load (6, 9000, 0.3f);
              // A thirty-second note at 120 BPM is 3000 samples at 48 kHz, shorter than the
              // 4096-sample block, so one block can hold more than one hit.
              k.track (4).setQuantization (BWNoteLength_1_32);
              k.steps (4, { 0, 1, 2, 3, 4, 5, 8 });
              k.steps (5, { 0, 2 });
              k.steps (6, { 1, 3 });
              for (int t : { 5, 6 })
                  k.track (t).setDelay (20.0);
              for (int t : { 4, 5, 6 })
                  k.track (t).setChokeGroup (3);
          } },
        { "muteSolo",
          [] (Kit& k) {
              basicKit (k);
              // Track 0 is neither muted nor soloed, so it shows what solo elsewhere does to a
              // plain track.
              k.track (1).setMute (true);
              k.track (2).setSolo (true);
              k.track (3).setSolo (true);
          } },
        { "trackFilter",
          [] (Kit& k) {
              basicKit (k);
              k.track (0).setFilterActive (true);
              k.track (0).setFilterFrequency (900.0f, false, false);
              k.track (0).setFilterResonance (3.0f, false, false);
              // Track 3 gets its type before activation and its frequency after, while track 0
              // keeps its initial type.
              k.track (3).setFilterType (BWFilterType_HighPass);
              k.track (3).setFilterActive (true);
              k.track (3).setFilterFrequency (2000.0f, false, false);
          } },
        { "tempoChanges", basicKit, 144000, 48000.0,
          [] (SyntheticPlayHead& head, int done) { head.bpm = done < 30000 ? 120.0 : (done < 70000 ? 97.5 : 151.0); } },
        { "trackEffects",
          [] (Kit& k) {
              basicKit (k);
              k.load (4, 8000);
              k.load (5, 5000);
              k.load (6, 12000, 0.3f);
              k.load (7, 4000);
              // Each of the added tracks starts one step later than the one before: track 5 gets
              // 1, 9, 17 and 25.
              for (int t = 4; t < 8; ++t)
                  k.steps (t, { t - 4, t + 4, t + 12, t + 20 });
              const int types[8][2] = {
                  { BWEffectReverb, BWEffectDelay },      { BWEffectEQ, BWEffectCompressor },
                  { BWEffectChorus, BWEffectLimiter },    { BWEffectPhaser, BWEffectLoFi },
                  { BWEffectFilter, BWEffectDistortion }, { BWEffectNoise, BWEffectEQ },
                  { BWEffectDelay, BWEffectFilter },      { BWEffectCompressor, BWEffectReverb }
              };
              // Seeds run from 1000 to 1015, one per slot, so no two seeded effects share a noise
              // sequence.
              for (int t = 0; t < 8; ++t)
                  for (juce::uint8 s = 0; s < 2; ++s)
                      Kit::effect (*k.track (t).effects, s, types[t][s], 1000 + t * 2 + s);
          } },
        { "masterEffects",
          [] (Kit& k) {
              basicKit (k);
              // Slot order is part of the case: swapping the two effects would change the recorded
              // sound.
              Kit::effect (*k.p.manager.getMasterChain(), 0, BWEffectDistortion, 77);
              Kit::effect (*k.p.manager.getMasterChain(), 1, BWEffectReverb, 78);
              k.p.manager.setMasterVolume (0.6f, false);
          } },
        { "masterNoiseGate",
          [] (Kit& k) {
              basicKit (k);
              Kit::effect (*k.p.manager.getMasterChain(), 0, BWEffectNoise, 91);
              Kit::effect (*k.p.manager.getMasterChain(), 1, BWEffectLoFi, 92);
          } },
        { "midiChannels",
          [] (Kit& k) {
              basicKit (k);
              // Track 1 is left on its initial channel, and 16 is the highest MIDI channel.
              k.p.manager.getMidiManager().setOutputChannel (0, 10);
              k.p.manager.getMidiManager().setOutputChannel (2, 3);
              k.p.manager.getMidiManager().setOutputChannel (3, 16);
          } },
        { "rate44100",
          [] (Kit& k) {
              basicKit (k);
              // The tone files are written at 48 kHz, so this is the one case whose samples differ
              // in rate from the host. 88200 samples keep the length at two seconds.
              k.track (0).setShuffle (30.0);
              k.track (1).setDelay (11.0);
          },
          88200, 44100.0 },
    };
    return cases;
}

//==============================================================================
struct Fnv
{
    // This start value enters every recorded hash; changing it, or the order of xor and multiply
    // below, invalidates all golden files.
    uint64_t h = 1469598103934665603ull;
    void add (const void* data, size_t size)
    {
        const auto* b = static_cast<const uint8_t*> (data);
        for (size_t i = 0; i < size; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T>
    void add (const T& v)
    {
        // Hashes the object's raw bytes, so pass plain numbers: padding in a struct would make the
        // result vary.
        add (&v, sizeof (v));
    }
    // Padding keeps leading zeros, so every hash is 16 digits wide.
    std::string hex() const { return juce::String::toHexString ((juce::int64) h).paddedLeft ('0', 16).toStdString(); }
};

std::string audioHash (const juce::AudioBuffer<float>& audio)
{
    // Raw float bytes are hashed channel after channel, so even 0.0 against -0.0 counts as a
    // difference.
    Fnv f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        f.add (audio.getReadPointer (c), sizeof (float) * (size_t) audio.getNumSamples());
    return f.hex();
}

std::string midiHash (const std::vector<MidiEvent>& events)
{
    Fnv f;
    for (const auto& e : events)
    {
        // The position goes in as well as the bytes, so an event moved by one sample changes the
        // hash.
        f.add (e.position);
        f.add (e.bytes.data(), e.bytes.size());
    }
    return f.hex();
}

std::string exportHash (BWProcessor& p)
{
    Fnv f;
    // All eight tracks feed one hash in track order, so a mismatch does not tell which track's
    // export changed.
    for (int t = 0; t < 8; ++t)
    {
        juce::MidiMessageSequence sequence;
        p.manager.getTrack (t)->exportMidiSequence (sequence);
        for (int i = 0; i < sequence.getNumEvents(); ++i)
        {
            const auto& m = sequence.getEventPointer (i)->message;
            f.add (m.getTimeStamp());
            f.add (m.getRawData(), (size_t) m.getRawDataSize());
        }
    }
    return f.hex();
}

// The picture kept for diagnosis: main-bus peaks per window and every MIDI event.
std::vector<std::string> describe (const Rendered& r)
{
    std::vector<std::string> lines;
    for (int start = 0; start < r.audio.getNumSamples(); start += diagnosisWindow)
    {
        // The last window is cut to what remains. Peaks keep five decimals, so smaller deviations
        // show in the hashes only.
        const int n = std::min (diagnosisWindow, r.audio.getNumSamples() - start);
        lines.push_back ("peak " + std::to_string (start) + " "
                         + juce::String (r.audio.getMagnitude (0, start, n), 5).toStdString() + " "
                         + juce::String (r.audio.getMagnitude (1, start, n), 5).toStdString());
    }
    for (const auto& e : r.midi)
    {
        // Bytes 90 24 64 at sample 6000 become "midi 6000 90 24 64".
        std::string line = "midi " + std::to_string (e.position);
        for (auto b : e.bytes)
            line += " " + juce::String::toHexString ((int) b).paddedLeft ('0', 2).toStdString();
        lines.push_back (line);
    }
    return lines;
}

struct Record
{
    // The map's sorted keys give the file a stable order, by text rather than by number: "audio
    // 4096" comes before "audio 512".
    std::map<std::string, std::string> hashes; // "audio 512" -> hash
    std::vector<std::string> diagnosis;
};

juce::File goldenFile (const std::string& name)
{
    return juce::File (TAMBORIX_GOLDEN_DIR).getChildFile (juce::String (name) + ".txt");
}

bool readRecord (const juce::File& file, Record& record)
{
    // Only a missing file counts as no record. An empty one reads as a record without hashes, and
    // every comparison then fails.
    if (! file.existsAsFile())
        return false;
    juce::StringArray lines;
    file.readLines (lines);
    for (const auto& l : lines)
    {
        const auto line = l.trim();
        // The last space splits key from hash, so "midi-out 17 <hash>" is stored under "midi-out
        // 17". Outline lines start with "peak " or "midi " and therefore fall through to the
        // branch below.
        if (line.startsWith ("audio ") || line.startsWith ("midi-out ") || line.startsWith ("export"))
            record.hashes[line.upToLastOccurrenceOf (" ", false, false).toStdString()] =
                line.fromLastOccurrenceOf (" ", false, false).toStdString();
        else if (line.isNotEmpty() && ! line.startsWith ("#"))
            record.diagnosis.push_back (line.toStdString());
    }
    return true;
}

void writeRecord (const juce::File& file, const std::string& name, const Record& record)
{
    std::ostringstream out;
    // The leading # makes readRecord skip this line.
    out << "# golden render \"" << name << "\": hashes of the exact output, then the 512-sample render in outline\n";
    for (const auto& [key, hash] : record.hashes)
        out << key << " " << hash << "\n";
    for (const auto& line : record.diagnosis)
        out << line << "\n";
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (out.str()));
}

Rendered renderCase (const GoldenCase& c, int blockSize, const juce::File& folder, std::string* exported)
{
    // Each render gets a new processor, so nothing carries over between block sizes. The loop
    // resembles Host::render but adds the per-block hook and the message flushes.
    Host host;
    host.playHead.bpm = 120.0;
    host.prepare (c.sampleRate, blockSize);
    Kit kit { *host, folder };
    c.setUp (kit);
    // Messages left pending by the set-up are handled before the export and the first block, not
    // partway through the render.
    flushMessages();
    if (exported != nullptr)
        *exported = exportHash (*host);

    const int channels = host->getTotalNumOutputChannels();
    Rendered out;
    // No clearing is needed, because the loop overwrites every sample of every channel.
    out.audio.setSize (channels, c.lengthSamples);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    // Gives 1024 blocks for size 1, 60 for 17, 2 for 512. For 4096 the division yields 0, and the
    // lower bound of 1 keeps the modulo below valid.
    const int blocksPerFlush = std::max (1, 1024 / blockSize);
    for (int done = 0, blocks = 0; done < c.lengthSamples; ++blocks)
    {
        // With 17-sample blocks a 96000-sample case ends in a block of a single sample.
        const int n = std::min (blockSize, c.lengthSamples - done);
        // The hook acts only at block starts, so a tempo change meant for sample 30000 arrives at
        // 30208 with 512-sample blocks and at 32768 with 4096. This is one reason why each block
        // size has its own hashes. The play head recomputes its beat position from the new tempo,
        // so at 30208 it drops from about 1.259 to 1.023.
        if (c.beforeBlock)
            c.beforeBlock (host.playHead, done);
        buffer.setSize (channels, n, false, false, true);
        // A channel the processor left unwritten would keep 0.25 and show up in the hash.
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, n);
        midi.clear();
        {
            const juce::ScopedLock sl (host->getCallbackLock());
            host->processBlock (buffer, midi);
        }
        for (int ch = 0; ch < channels; ++ch)
            out.audio.copyFrom (ch, done, buffer, ch, 0, n);
        for (const auto m : midi)
            out.midi.push_back ({ done + m.samplePosition, std::vector<uint8_t> (m.data, m.data + m.numBytes) });
        // Advances after the block, so the processor sees the position of the block's first
        // sample.
        host.playHead.position += n;
        done += n;
        // The message thread runs between blocks as in a host (every ~20 ms of audio).
        if (blocks % blocksPerFlush == blocksPerFlush - 1)
            flushMessages();
    }
    return out;
}

// Where the stored outline and this render first part.
std::string firstDifference (const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    // Runs to the longer of the two lists, so missing or surplus lines at the end are reported as
    // well.
    for (size_t i = 0; i < std::max (expected.size(), actual.size()); ++i)
    {
        const auto e = i < expected.size() ? expected[i] : std::string ("(nothing)");
        const auto a = i < actual.size() ? actual[i] : std::string ("(nothing)");
        if (e != a)
            return "first difference in the outline: expected \"" + e + "\", rendered \"" + a + "\"";
    }
    return "the outline matches; the difference is finer than it shows";
}

bool recording()
{
    const char* v = std::getenv ("TAMBORIX_RECORD_GOLDEN");
    // Unset, empty and "0" mean off; any other text, even "false", turns recording on.
    return v != nullptr && *v != 0 && std::string (v) != "0";
}

// The parameter is an index into goldenCases().
class GoldenRender : public ::testing::TestWithParam<size_t>
{};
} // namespace

TEST_P (GoldenRender, MatchesTheRecordedOutputAtEveryBlockSize)
{
    const auto& c = goldenCases()[GetParam()];
    const auto file = goldenFile (c.name);
    Record expected;
    // The result matters only when comparing; while recording, a missing file is the normal start
    // for a new case.
    const bool haveRecord = readRecord (file, expected);
    if (! recording())
    {
        ASSERT_TRUE (haveRecord) << "no recorded render in " << file.getFullPathName()
                                 << "; record it with TAMBORIX_RECORD_GOLDEN=1";
    }

    TempDir dir;
    Record actual;
    for (int blockSize : allBlockSizes)
    {
        std::string exported;
        const auto r = renderCase (c, blockSize, dir.dir, blockSize == diagnosisBlockSize ? &exported : nullptr);
        // Leaves before anything is written, so a sample that failed to load cannot end up in a
        // golden file.
        if (HasFatalFailure())
            return;
        const auto sizeText = std::to_string (blockSize);
        actual.hashes["audio " + sizeText] = audioHash (r.audio);
        actual.hashes["midi-out " + sizeText] = midiHash (r.midi);
        if (blockSize == diagnosisBlockSize)
        {
            actual.hashes["export"] = exported;
            // These two checks are non-fatal: when recording, a silent render still writes its
            // file, but the test is marked failed.
            actual.diagnosis = describe (r);
            // A render that makes no sound or no notes would pin nothing down.
            EXPECT_GT (r.audio.getMagnitude (0, 0, r.audio.getNumSamples()), 0.01f) << c.name;
            EXPECT_FALSE (r.midi.empty()) << c.name;
        }
    }

    if (recording())
    {
        writeRecord (file, c.name, actual);
        return;
    }
    // Covers five audio hashes, five MIDI hashes and the export. A key absent from the file reads
    // as an empty string and fails. The outline always comes from the 512-sample render, so a
    // mismatch at another size alone reports that the outline matches.
    for (const auto& [key, hash] : actual.hashes)
        EXPECT_EQ (expected.hashes[key], hash)
            << c.name << ", " << key << ": " << firstDifference (expected.diagnosis, actual.diagnosis);
}

// The range excludes its end and follows the table's size, so an appended row becomes a test
// without further changes.
INSTANTIATE_TEST_SUITE_P (Cases, GoldenRender, ::testing::Range<size_t> (0, goldenCases().size()),
                          [] (const ::testing::TestParamInfo<size_t>& p) {
                              return std::string (goldenCases()[p.param].name);
                          });
