#include "TrackTestSupport.h"

#include "sound/effects/BWNoiseSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tamborix::test;

namespace
{
struct MidiEvent
{
    int64_t position;
    std::vector<uint8_t> bytes;
    bool operator== (const MidiEvent&) const = default;
};

struct Rendered
{
    std::vector<juce::AudioBuffer<float>> audio; // one per track
    std::vector<std::vector<MidiEvent>> midi; // one per track
};

std::vector<int64_t> noteOns (const std::vector<MidiEvent>& events)
{
    std::vector<int64_t> r;
    for (const auto& e : events)
        if ((e.bytes[0] & 0xF0) == 0x90)
            r.push_back (e.position);
    return r;
}

// Drives the tracks the way the processor does: every track plans the block, then
// every track renders it, in the order of trackIndexes; the transport advances
// after each block.
struct Scene
{
    Instance instance;
    TempDir dir;
    std::vector<int> trackIndexes;
    // Off: each track plans and renders in one call, as a caller that does not plan.
    bool planFirst = true;

    juce::File writeSample (const juce::String& name, int length, float level, int silentTail = 32)
    {
        std::vector<float> ch ((size_t) length, 0.0f);
        juce::Random r (length);
        for (int i = 0; i < length - silentTail; ++i)
            ch[(size_t) i] = level * (0.5f + 0.5f * std::sin ((float) i * 0.05f)) * (0.75f + 0.25f * r.nextFloat());
        auto f = dir / (name + ".wav");
        EXPECT_TRUE (writeWav (f, { ch, ch }, 44100.0));
        return f;
    }

    void useTrack (int i, const juce::File& sampleFile)
    {
        ASSERT_TRUE (loadTrackSample (instance.track (i), sampleFile));
        trackIndexes.push_back (i);
    }

    Rendered render (int total, int blockSize, int warmUp = 4096)
    {
        for (int i : trackIndexes)
            instance.track (i).prepareToPlay (blockSize);
        Rendered out;
        out.audio.resize (trackIndexes.size());
        out.midi.resize (trackIndexes.size());
        for (auto& a : out.audio)
        {
            a.setSize (2, total);
            a.clear();
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        std::vector<juce::MidiBuffer> midis (trackIndexes.size());
        auto& ph = *instance.playhead;
        const auto run = [&] (int length, bool keep) {
            for (int done = 0; done < length;)
            {
                const int n = std::min (blockSize, length - done);
                buffer.setSize (2, n, false, false, true);
                for (auto& m : midis)
                    m.clear();
                if (planFirst)
                    for (size_t t = 0; t < trackIndexes.size(); ++t)
                        instance.track (trackIndexes[t])
                            .planBlock (juce::AudioSourceChannelInfo (&buffer, 0, n), midis[t]);
                for (size_t t = 0; t < trackIndexes.size(); ++t)
                {
                    auto& midi = midis[t];
                    buffer.clear();
                    juce::AudioSourceChannelInfo info (&buffer, 0, n);
                    instance.track (trackIndexes[t]).getNextAudioBlock (info, midi);
                    if (keep)
                    {
                        for (int ch = 0; ch < 2; ++ch)
                            out.audio[t].copyFrom (ch, done, buffer, ch, 0, n);
                        for (const auto m : midi)
                        {
                            const auto* d = m.data;
                            out.midi[t].push_back (
                                { done + m.samplePosition, std::vector<uint8_t> (d, d + m.numBytes) });
                        }
                    }
                }
                if (ph.playing)
                    ph.position += n;
                done += n;
            }
        };
        // A stopped stretch first, so the volume ramp of a first block is behind us.
        ph.setPlaying (false);
        run (warmUp, false);
        ph.setPlaying (true);
        run (total, true);
        return out;
    }
};

void activate (BWTrack& t, std::initializer_list<int> stepList)
{
    for (int s : stepList)
        t.setStepActive ((uint8_t) s, true);
}
}

TEST (TrackRender, SixteenthHitsLandOnTheFirstSampleAtOrAfterEachStep)
{
    Scene scene;
    auto& t = scene.instance.track (0);
    scene.useTrack (0, scene.writeSample ("short", 1000, 0.5f));
    for (int s = 0; s < 16; ++s)
        activate (t, { s });
    const auto r = scene.render (44100, 512);

    const auto ons = noteOns (r.midi[0]);
    ASSERT_GE (ons.size(), 8u);
    EXPECT_EQ (std::vector<int64_t> (ons.begin(), ons.begin() + 5),
               (std::vector<int64_t> { 0, 5513, 11025, 16538, 22050 }));

    // The previous note ends at the same sample, just before the next note-on.
    const auto& m = r.midi[0];
    for (size_t i = 1; i < m.size(); ++i)
        if ((m[i].bytes[0] & 0xF0) == 0x90 && m[i].position > 0)
        {
            EXPECT_EQ (m[i - 1].bytes[0] & 0xF0, 0x80);
            EXPECT_EQ (m[i - 1].position, m[i].position);
        }

    // The audio starts at the hit: silent before, sounding right after the fade-in begins.
    const auto& a = r.audio[0];
    for (int64_t p : { 5513, 11025, 16538 })
    {
        EXPECT_EQ (a.getSample (0, (int) p - 1), 0.0f) << p;
        EXPECT_NE (a.getSample (0, (int) p + 1), 0.0f) << p;
    }
}

TEST (TrackRender, HitPositionsForEveryStepLength)
{
    // 130 bpm keeps every step boundary off whole samples, so each hit is the first
    // sample after its boundary.
    for (int q = 0; q < numNoteLengths; ++q)
    {
        Scene scene;
        scene.instance.playhead->setTempo (130.0);
        auto& t = scene.instance.track (0);
        scene.useTrack (0, scene.writeSample ("s", 400, 0.5f));
        t.setQuantization ((BWNoteLength) q);
        const int last = t.isTripletMode() ? 23 : 31;
        for (int s = 0; s <= last; ++s)
            activate (t, { s });
        const double stepLength = scene.instance.playhead->stepLengths[q];
        const int total = (int) std::min (4.0 * 44100.0, stepLength * 8);
        const auto ons = noteOns (scene.render (total, 441).midi[0]);
        ASSERT_FALSE (ons.empty()) << q;
        for (size_t k = 0; k < ons.size(); ++k)
        {
            const double boundary = (double) k * stepLength;
            EXPECT_EQ (ons[k], k == 0 ? 0 : (int64_t) std::floor (boundary) + 1) << "length " << q << " step " << k;
        }
    }
}

TEST (TrackRender, ShuffleSplitAndDensityAndGroups)
{
    struct Case
    {
        const char* name;
        std::function<void (BWTrack&)> setUp;
        int total;
        std::vector<int64_t> expected;
    };
    const std::vector<Case> cases {
        { "1/8 pair split",
          [] (BWTrack& t) {
              t.setQuantization (BWNoteLength_1_8);
              activate (t, { 0, 1, 2 });
          },
          44101,
          { 0, 11026, 22050 } },
        { "shuffle 100",
          [] (BWTrack& t) {
              t.setShuffle (100);
              activate (t, { 0, 1, 2, 3 });
          },
          22050 + 8270,
          { 0, 8269, 11025, 19294 } },
        // Density 3 (4 hits) on one sixteenth: every 1378.125 samples.
        { "density 3",
          [] (BWTrack& t) {
              activate (t, { 0 });
              t.setStepDensity (0, 3);
          },
          5512,
          { 0, 1379, 2757, 4135 } },
        // A triplet beat: steps 0..3 joined with division 3 play 3 hits over the beat.
        { "triplet beat",
          [] (BWTrack& t) {
              t.applyBeatDivision (0, true);
              t.applyBeatDivision (0, true);
              t.applyBeatDivision (0, true);
              activate (t, { 0 });
          },
          22050,
          { 0, 7350, 14700 } },
        // A group of two sixteenths plays as one long step.
        { "group of two",
          [] (BWTrack& t) {
              t.setJoined (0, 1);
              activate (t, { 0, 2 });
          },
          11026,
          { 0, 11025 } },
        // 10 ms of delay at 44.1 kHz: 441 samples.
        { "delay",
          [] (BWTrack& t) {
              t.setDelay (10);
              activate (t, { 0, 1 });
          },
          6000,
          { 441, 5954 } },
    };
    for (const auto& c : cases)
    {
        Scene scene;
        auto& t = scene.instance.track (0);
        scene.useTrack (0, scene.writeSample ("s", 300, 0.5f));
        c.setUp (t);
        const auto ons = noteOns (scene.render (c.total, 256).midi[0]);
        EXPECT_EQ (ons, c.expected) << c.name;
    }
}

TEST (TrackRender, DensitySixGivesSixHitsPerStep)
{
    Scene scene;
    auto& t = scene.instance.track (0);
    scene.useTrack (0, scene.writeSample ("s", 300, 0.5f));
    activate (t, { 0 });
    t.setStepDensity (0, 4);
    const auto ons = noteOns (scene.render (5512, 128).midi[0]);
    ASSERT_EQ (ons.size(), 6u);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_NEAR ((double) ons[k], k * 5512.5 / 6.0, 1.0) << k;
}

TEST (TrackRender, FlamHalvesTheHitAndFollowsWithAFullOne)
{
    Scene scene;
    auto& t = scene.instance.track (0);
    scene.useTrack (0, scene.writeSample ("s", 300, 0.5f));
    activate (t, { 0 });
    t.setStepFlam (0, 15); // 661.5 samples
    const auto r = scene.render (5000, 64);
    const auto& m = r.midi[0];
    ASSERT_GE (m.size(), 3u);
    EXPECT_EQ (m[0], (MidiEvent { 0, { 0x90, 60, 50 } }));
    EXPECT_EQ (m[1], (MidiEvent { 662, { 0x80, 60, 0 } }));
    EXPECT_EQ (m[2], (MidiEvent { 662, { 0x90, 60, 100 } }));
}

TEST (TrackRender, StartingInsideAStepLeavesItSilent)
{
    Scene scene;
    auto& t = scene.instance.track (0);
    scene.useTrack (0, scene.writeSample ("s", 300, 0.5f));
    activate (t, { 0, 1, 2 });
    scene.instance.playhead->setSyncToHost (true); // the position is the host's
    scene.instance.playhead->position = 2000;
    for (int i : scene.trackIndexes)
        scene.instance.track (i).prepareToPlay (512);
    scene.instance.playhead->setPlaying (true);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::vector<int64_t> ons;
    for (int b = 0; b < 20; ++b)
    {
        buffer.clear();
        midi.clear();
        juce::AudioSourceChannelInfo info (&buffer, 0, 512);
        t.getNextAudioBlock (info, midi);
        for (const auto e : midi)
            if ((e.data[0] & 0xF0) == 0x90)
                ons.push_back (scene.instance.playhead->position + e.samplePosition);
        scene.instance.playhead->position += 512;
    }
    EXPECT_EQ (ons, (std::vector<int64_t> { 5513, 11025 }));
}

// Renders the scene `build` makes once per block size and expects every render to
// give the first one's audio and MIDI, sample for sample; returns the first.
Rendered renderAtBlockSizes (const std::function<void (Scene&)>& build, int total,
                             std::initializer_list<int> blockSizes)
{
    Rendered reference;
    bool first = true;
    for (int blockSize : blockSizes)
    {
        Scene scene;
        build (scene);
        auto r = scene.render (total, blockSize);
        if (first)
        {
            reference = std::move (r);
            first = false;
            continue;
        }
        for (size_t t = 0; t < r.audio.size(); ++t)
        {
            EXPECT_EQ (r.midi[t], reference.midi[t]) << "block " << blockSize << " track " << t;
            int firstDifference = -1;
            for (int ch = 0; ch < 2 && firstDifference < 0; ++ch)
                for (int i = 0; i < total; ++i)
                    if (r.audio[t].getSample (ch, i) != reference.audio[t].getSample (ch, i))
                    {
                        firstDifference = i;
                        break;
                    }
            EXPECT_EQ (firstDifference, -1) << "block " << blockSize << " track " << t;
        }
    }
    return reference;
}

TEST (TrackRender, SameSceneWithAnyBlockSizeGivesTheSameAudioAndMidi)
{
    const auto build = [] (Scene& scene) {
        auto& inst = scene.instance;
        const auto longSample = scene.writeSample ("long", 44100, 0.4f);
        const auto shortSample = scene.writeSample ("short", 2000, 0.6f);

        auto& a = inst.track (0);
        scene.useTrack (0, longSample);
        activate (a, { 0, 2, 3, 5, 8, 11, 12, 14 });
        a.setStepDensity (2, 4);
        a.setStepFlam (5, 12);
        a.setStepPan (8, -30);
        a.setStepVolume (11, 70);
        a.setShuffle (35);
        a.setPan (20);

        auto& b = inst.track (1);
        scene.useTrack (1, shortSample);
        b.setQuantization (BWNoteLength_1_8T);
        activate (b, { 0, 1, 3, 4, 5, 7 });
        b.applyBeatDivision (1, true); // steps 3..5 become one step
        b.setStepDensity (3, 2);
        b.setStepPitch (1, 55);
        b.setDelay (7);
        b.setFilterActive (true);
        b.setFilterFrequency (900.0f, false, false);
        b.setFilterResonance (3.0f, false, false);

        auto& c = inst.track (2);
        scene.useTrack (2, longSample);
        c.setQuantization (BWNoteLength_1_32);
        c.setRange ({ 3, 13 });
        activate (c, { 3, 4, 6, 9, 10, 13 });
        c.applyBeatDivision (2, true);
        c.applyBeatDivision (2, true); // beat 2: two groups of two
        activate (c, { 8 });
        c.setStepFlam (8, 30);
        c.setStepDensity (8, 1);
        c.setVolume (0.6f);
        c.setBypass (BWSequencerMode_Pan, true);
        c.setStepPan (4, 50);

        auto& d = inst.track (3);
        scene.useTrack (3, shortSample);
        d.setQuantization (BWNoteLength_1_4);
        activate (d, { 0, 1, 2, 3 });
        d.setStepDensity (1, 5);
        d.setStepFlam (2, 120); // beyond its interval: never sounds
        d.setStepPitch (0, 48);
    };

    const int total = 2 * 88200 + 777;
    const auto reference = renderAtBlockSizes (build, total, { 1, 17, 64, 441, 512 });
    size_t hits = 0;
    for (const auto& m : reference.midi)
        hits += noteOns (m).size();
    EXPECT_GT (hits, 60u);
    for (const auto& a : reference.audio)
        EXPECT_GT (a.getMagnitude (0, 0, total), 0.01f);
}

// Steps with extra hits at their tightest: the render skips the samples between
// hits, so every hit and flam must still land on the sample a render one sample at
// a time finds.
TEST (TrackRender, BusyStepsHitOnTheSameSamplesInBlocksOfAnySize)
{
    struct Case
    {
        const char* name;
        double bpm;
        BWNoteLength quantization;
        int density, flam;
        double shuffle;
        int beatCycles; // beats 1 and 3 cycled: 1 one group, 2 two groups, 3 triplets
    };
    const Case cases[] = {
        { "densest at 1/32, fast", 300.0, BWNoteLength_1_32, 5, 0, 0.0, 0 },
        { "densest triplets at 1/32", 240.0, BWNoteLength_1_32, 5, 0, 0.0, 3 },
        { "flam on every hit", 170.0, BWNoteLength_1_16, 3, 9, 0.0, 0 },
        { "flam near the next hit", 120.0, BWNoteLength_1_16, 1, 60, 0.0, 0 },
        { "flam alone, shuffled late", 97.0, BWNoteLength_1_8, 0, 40, 100.0, 0 },
        { "density shuffled early in joined beats", 133.0, BWNoteLength_1_16, 4, 5, -100.0, 1 },
        { "slow quarter triplets in pairs", 61.0, BWNoteLength_1_4T, 2, 15, 20.0, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto build = [&c] (Scene& scene) {
            scene.instance.playhead->setTempo (c.bpm);
            scene.useTrack (0, scene.writeSample ("hit", 3000, 0.5f));
            auto& t = scene.instance.track (0);
            t.setQuantization (c.quantization);
            for (int s = 0; s < 16; ++s)
            {
                activate (t, { s });
                t.setStepDensity ((uint8_t) s, (uint8_t) (s % 2 == 0 ? c.density : (c.density + s) % 6));
                t.setStepFlam ((uint8_t) s, (uint8_t) (s % 3 == 2 ? 0 : c.flam));
            }
            t.setShuffle (c.shuffle);
            for (int k = 0; k < c.beatCycles; ++k)
                for (uint8_t beat : { 1, 3 })
                    t.applyBeatDivision (beat, true);
        };
        const auto r = renderAtBlockSizes (build, 3 * 48000 + 555, { 1, 7, 333, 4096 });
        EXPECT_GT (noteOns (r.midi[0]).size(), 30u);
    }
}

TEST (TrackRender, MutedTrackFadesOutSendsNoNotesAndKeepsAdvancing)
{
    Scene scene;
    auto& t = scene.instance.track (0);
    scene.useTrack (0, scene.writeSample ("long", 44100, 0.5f));
    for (int s = 0; s < 32; ++s)
        activate (t, { s });
    t.prepareToPlay (441);
    auto& ph = *scene.instance.playhead;
    ph.setPlaying (true);
    juce::AudioBuffer<float> buffer (2, 441);
    juce::MidiBuffer midi;
    const auto block = [&] {
        buffer.clear();
        midi.clear();
        juce::AudioSourceChannelInfo info (&buffer, 0, 441);
        t.getNextAudioBlock (info, midi);
        ph.position += 441;
    };
    for (int i = 0; i < 10; ++i)
        block();
    t.setMute (true);
    int notes = 0;
    float lastPeak = 1.0f;
    for (int i = 0; i < 10; ++i) // 100 ms: the 50 ms fade and then silence
    {
        block();
        notes += midi.getNumEvents();
        lastPeak = buffer.getMagnitude (0, 0, 441);
    }
    EXPECT_EQ (lastPeak, 0.0f);
    for (const auto e : midi)
        EXPECT_NE (e.data[0] & 0xF0, 0x90);
    const auto stepBefore = t.getCurrentStep();
    for (int i = 0; i < 20; ++i)
        block();
    EXPECT_NE (t.getCurrentStep(), stepBefore);
    (void) notes;
}

// The choked track's output against what it plays unchoked: the same up to the
// choking hit, then fading to silence over 50 ms from exactly that sample, with the
// choking track rendered before or after it and whatever the block size.
TEST (TrackRender, ChokeFadeStartsAtTheChokingHit)
{
    for (bool chokerFirst : { false, true })
        for (int blockSize : { 64, 441, 2048, 4096 })
        {
            std::vector<int64_t> hits;
            const auto play = [&] (bool grouped) {
                Scene scene;
                auto& a = scene.instance.track (0);
                auto& b = scene.instance.track (1);
                const auto longSample = scene.writeSample ("long", 44100, 0.5f);
                for (int t : chokerFirst ? std::vector<int> { 1, 0 } : std::vector<int> { 0, 1 })
                    scene.useTrack (t, longSample);
                if (grouped)
                {
                    a.setChokeGroup (1);
                    b.setChokeGroup (1);
                }
                activate (a, { 0 });
                activate (b, { 4 });
                b.setDelay (3); // 132 samples: off every block grid
                auto r = scene.render (30000, blockSize);
                hits = noteOns (r.midi[chokerFirst ? 0 : 1]);
                return r.audio[chokerFirst ? 1 : 0];
            };
            const auto free = play (false);
            const auto choked = play (true);
            ASSERT_EQ (hits, (std::vector<int64_t> { 22050 + 132 }));
            const int h = (int) hits[0];
            const int fade = 2205; // 50 ms
            const auto where =
                " block " + std::to_string (blockSize) + (chokerFirst ? ", choker first" : ", choker after");
            for (int i = 0; i < h; ++i)
                ASSERT_EQ (choked.getSample (0, i), free.getSample (0, i)) << i << where;
            int checked = 0;
            for (int k = 0; k < fade; ++k)
                if (std::abs (free.getSample (0, h + k)) > 0.01f)
                {
                    const float expected = 1.0f - (float) (k + 1) / (float) fade;
                    ASSERT_NEAR (choked.getSample (0, h + k) / free.getSample (0, h + k), expected, 1e-3f)
                        << k << where;
                    ++checked;
                }
            ASSERT_GT (checked, fade / 2) << where;
            EXPECT_EQ (choked.getMagnitude (0, h + fade, 30000 - h - fade), 0.0f) << where;
            EXPECT_EQ (choked.getMagnitude (1, h + fade, 30000 - h - fade), 0.0f) << where;
        }
}

// Three tracks of one choke group whose hits choke each other several times within
// one block: chokes, own hits cutting a fade under way, and a fade that ends within
// a block followed by a hit in the same block. Every block size and either render
// order gives what blocks of one sample give.
TEST (TrackRender, ChokesInOneBlockMatchBlocksOfOneSample)
{
    const auto build = [] (Scene& scene, bool reversed) {
        const auto longSample = scene.writeSample ("long", 44100, 0.5f);
        const auto midSample = scene.writeSample ("mid", 9000, 0.4f);
        for (int t : reversed ? std::vector<int> { 2, 1, 0 } : std::vector<int> { 0, 1, 2 })
            scene.useTrack (t, t == 0 ? longSample : midSample);
        auto& a = scene.instance.track (0);
        auto& b = scene.instance.track (1);
        auto& c = scene.instance.track (2);
        for (auto* t : { &a, &b, &c })
            t->setChokeGroup (2);
        // a: 1/32 steps at 0, 2757, 5513, 8269, 11025, 13782 and 22050.
        a.setQuantization (BWNoteLength_1_32);
        activate (a, { 0, 1, 2, 3, 4, 5, 8 });
        // b at 882 and 11907, c at 6395 and 17420: each chokes a shortly before a's
        // next hit cuts the fade, except the last one, whose fade ends at 19625.
        activate (b, { 0, 2 });
        b.setDelay (20);
        activate (c, { 1, 3 });
        c.setDelay (20);
    };
    const auto trackAudio = [] (const Rendered& r, bool reversed, int track) -> const juce::AudioBuffer<float>& {
        return r.audio[(size_t) (reversed ? 2 - track : track)];
    };

    const int total = 40000;
    Rendered reference;
    {
        Scene scene;
        build (scene, false);
        reference = scene.render (total, 1);
    }
    EXPECT_EQ (noteOns (reference.midi[0]), (std::vector<int64_t> { 0, 2757, 5513, 8269, 11025, 13782, 22050 }));
    EXPECT_EQ (noteOns (reference.midi[1]), (std::vector<int64_t> { 882, 11907 }));
    EXPECT_EQ (noteOns (reference.midi[2]), (std::vector<int64_t> { 6395, 17420 }));
    // The last fade of a ends at 19625, within a block of 16384: silence until a's
    // next hit in the same block, which sounds at full level.
    const auto& a = reference.audio[0];
    EXPECT_GT (a.getMagnitude (0, 19000, 600), 0.0f);
    EXPECT_EQ (a.getMagnitude (0, 19625, 22050 - 19625), 0.0f);
    EXPECT_GT (a.getMagnitude (0, 22050 + 16, 200), 0.1f);

    for (bool reversed : { false, true })
        for (int blockSize : { 1, 17, 64, 512, 4096, 16384 })
        {
            if (blockSize == 1 && ! reversed)
                continue;
            Scene scene;
            build (scene, reversed);
            const auto r = scene.render (total, blockSize);
            for (int t = 0; t < 3; ++t)
            {
                const auto& x = trackAudio (r, reversed, t);
                const auto& y = reference.audio[(size_t) t];
                int firstDifference = -1;
                for (int ch = 0; ch < 2 && firstDifference < 0; ++ch)
                    for (int i = 0; i < total; ++i)
                        if (x.getSample (ch, i) != y.getSample (ch, i))
                        {
                            firstDifference = i;
                            break;
                        }
                EXPECT_EQ (firstDifference, -1)
                    << "block " << blockSize << (reversed ? " reversed" : "") << " track " << t;
            }
        }
}

// A caller that renders each track in one call without planning them all first
// still chokes: a track rendered before its choker fades from its next block.
TEST (TrackRender, UnplannedChokeTakesEffectInTheNextBlock)
{
    Scene scene;
    scene.planFirst = false;
    auto& a = scene.instance.track (0);
    auto& b = scene.instance.track (1);
    const auto longSample = scene.writeSample ("long", 44100, 0.5f);
    scene.useTrack (0, longSample);
    scene.useTrack (1, longSample);
    a.setChokeGroup (1);
    b.setChokeGroup (1);
    activate (a, { 0 });
    activate (b, { 4 });
    const auto r = scene.render (30000, 441);
    const auto& choked = r.audio[0];
    // b's hit at 22050 is the first sample of a block: a fades from 22491.
    EXPECT_GT (choked.getMagnitude (0, 22050, 441), 0.1f);
    EXPECT_GT (choked.getMagnitude (0, 22491, 441), choked.getMagnitude (0, 22491 + 1764, 441));
    EXPECT_EQ (choked.getMagnitude (0, 22491 + 2205, 30000 - 22491 - 2205), 0.0f);
    EXPECT_FALSE (a.sampleSounding());
}

// A track hit while its own choke fade runs: the new hit sounds at full level and
// the cut hit's tail goes on at the faded level instead of jumping back (a click).
TEST (TrackRender, OwnHitDuringAChokeFadeLeavesNoClick)
{
    for (int blockSize : { 64, 2048 })
    {
        Scene scene;
        auto& a = scene.instance.track (0);
        auto& b = scene.instance.track (1);
        const auto longSample = scene.writeSample ("long", 44100, 0.8f);
        scene.useTrack (0, longSample);
        scene.useTrack (1, longSample);
        a.setChokeGroup (1);
        b.setChokeGroup (1);
        activate (a, { 4 });
        activate (b, { 0, 4 });
        b.setDelay (40); // b's second hit comes 40 ms into the 50 ms fade a starts
        const auto r = scene.render (30000, blockSize);
        const auto hits = noteOns (r.midi[1]);
        ASSERT_EQ (hits.size(), 2u) << blockSize;
        const auto& out = r.audio[1];
        const int h = (int) hits[1];
        // Just before the hit the fade has the old sound at a fifth of its level.
        ASSERT_LT (out.getMagnitude (0, h - 64, 64), 0.25f) << blockSize;
        float largestStep = 0.0f;
        for (int i = h - 64; i < h + 64; ++i)
            largestStep = std::max (largestStep, std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));
        EXPECT_LT (largestStep, 0.2f) << blockSize;
    }
}

// Where a hit's sound ends is handed to the noise samplers' note gates: it must be
// the sample after its last sound, not where the voice's read-ahead has got to,
// whichever way the voice resamples: a copy (pitch 60), the cubic interpolator
// (58), the low-pass before (67) or after (48, 52) the linear interpolation.
TEST (TrackRender, HitEndIsReportedWhereItsSoundStops)
{
    for (int pitch : { 60, 58, 67, 48, 52 })
        for (int block : { 256, 61 })
        {
            Scene scene;
            auto& t = scene.instance.track (0);
            scene.useTrack (0, scene.writeSample ("short", 1000, 0.5f, 0)); // no silent tail
            activate (t, { 0 });
            t.setStepPitch (0, (uint8_t) pitch);
            t.prepareToPlay (block);
            auto& ph = *scene.instance.playhead;
            ph.setPlaying (true);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            int reportedEnd = -1, lastSounding = -1;
            for (int b = 0; b * block < 3000; ++b)
            {
                buffer.clear();
                midi.clear();
                juce::AudioSourceChannelInfo info (&buffer, 0, block);
                t.getNextAudioBlock (info, midi);
                for (int i = 0; i < block; ++i)
                    if (buffer.getSample (0, i) != 0.0f || buffer.getSample (1, i) != 0.0f)
                        lastSounding = b * block + i;
                if (t.lastBlockEvents().firstEnd >= 0 && reportedEnd < 0)
                    reportedEnd = b * block + t.lastBlockEvents().firstEnd;
                ph.position += block;
            }
            ASSERT_GT (lastSounding, 400) << pitch;
            EXPECT_EQ (reportedEnd, lastSounding + 1) << "pitch " << pitch << " block " << block;
            EXPECT_FALSE (t.sampleSounding());
        }
}

TEST (TrackRender, StoppingFadesTheBlockAndSendsTheLastNoteOff)
{
    Scene scene;
    auto& t = scene.instance.track (0);
    scene.useTrack (0, scene.writeSample ("long", 44100, 0.5f));
    activate (t, { 0 });
    t.prepareToPlay (512);
    auto& ph = *scene.instance.playhead;
    ph.setPlaying (true);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        buffer.clear();
        midi.clear();
        juce::AudioSourceChannelInfo info (&buffer, 0, 512);
        t.getNextAudioBlock (info, midi);
        ph.position += 512;
    }
    ph.setPlaying (false);
    buffer.clear();
    midi.clear();
    juce::AudioSourceChannelInfo info (&buffer, 0, 512);
    t.getNextAudioBlock (info, midi);
    // The ramp runs from 1 toward 0 over the block: the last sample is nearly silent.
    EXPECT_LT (std::abs (buffer.getSample (0, 511)), 0.5f / 512.0f + 1e-6f);
    EXPECT_GT (std::abs (buffer.getSample (0, 10)), 0.0f);
    ASSERT_EQ (midi.getNumEvents(), 1);
    const auto e = *midi.begin();
    EXPECT_EQ (e.samplePosition, 511);
    EXPECT_EQ (e.data[0] & 0xF0, 0x80);
    EXPECT_FALSE (t.isStarted());
}

// Values that no setter or load lets through, placed straight into the fields.
struct BWTrackDamage
{
    static void place (BWTrack& t, const BWTrackBase::Pattern& steps, uint8_t quantization, BWTrackRange range,
                       uint8_t firstDivision)
    {
        const auto hold = t.holdLock();
        t.steps = steps;
        t.quantization = quantization;
        t.range = range;
        t.beatDivisions[0] = firstDivision;
    }
};

TEST (TrackRender, DamagedValuesNeverCrashOrStall)
{
    // Values as a damaged file could leave them: every one feeds an index, a divisor
    // or a loop bound of the renderer or the export.
    Scene scene;
    auto& t = scene.instance.track (0);
    scene.useTrack (0, scene.writeSample ("s", 300, 0.5f));
    auto steps = t.getPattern();
    for (int s = 0; s < 32; ++s)
    {
        auto& st = steps[(size_t) s];
        st.active = 1;
        st.density = (uint8_t) (200 + s);
        st.flam = 255;
        st.volume = 255;
        st.pitch = 255;
        st.pan = -128;
        st.joinStart = (uint8_t) (s % 3 == 0 ? 40 : s);
        st.joinEnd = (uint8_t) (s % 4 == 1 ? 0 : 250);
    }
    BWTrackDamage::place (t, steps, 200, { 30, 4 }, 9);
    const auto r = scene.render (44100, 333);
    EXPECT_FALSE (noteOns (r.midi[0]).empty());
    for (int i = 0; i < 44100; ++i)
        ASSERT_TRUE (std::isfinite (r.audio[0].getSample (0, i)));

    juce::MidiMessageSequence seq;
    t.exportMidiSequence (seq);
    EXPECT_GT (seq.getNumEvents(), 0);
}

TEST (TrackRender, MeterPeaksAndPanAreApplied)
{
    Scene scene;
    auto& t = scene.instance.track (0);
    scene.useTrack (0, scene.writeSample ("long", 44100, 0.5f));
    activate (t, { 0 });
    t.setPan (50); // full right: the left channel is silenced
    const auto r = scene.render (4410, 441);
    EXPECT_EQ (r.audio[0].getMagnitude (0, 0, 4410), 0.0f);
    EXPECT_GT (r.audio[0].getMagnitude (1, 0, 4410), 0.01f);
    EXPECT_EQ (t.getPeakLevel (1), 0.0f);
    EXPECT_GT (t.getPeakLevel (0), 0.01f);
}

TEST (TrackRender, CycleNotificationsReachTheMessageThreadInOrder)
{
    Scene scene;
    auto& t = scene.instance.track (0);
    scene.useTrack (0, scene.writeSample ("s", 300, 0.5f));
    RecordingTrackListener l;
    t.addListener (&l);
    t.setRange ({ 0, 1 });
    activate (t, { 0 });
    t.setInfinity (true);
    t.setInfinityTimes (2);
    l.calls.clear();
    std::thread audio ([&] { scene.render (11025 * 3 + 10, 512); });
    audio.join();
    ASSERT_TRUE (pumpUntil ([&] {
        return std::count_if (l.calls.begin(), l.calls.end(),
                              [] (auto& s) { return s.rfind ("infinityCounterChanged", 0) == 0; })
            >= 1;
    }));
    flushMessages();
    // Three returns to the range start; the second is due for re-randomisation, which
    // runs on the message thread (the Remix raises patternChanged) before the flag clears.
    const auto flag = std::find (l.calls.begin(), l.calls.end(), "temporarilyRandomChanged 1 0");
    ASSERT_NE (flag, l.calls.end());
    EXPECT_NE (std::find (l.calls.begin(), flag, "patternChanged 1"), flag);
    EXPECT_EQ (std::count_if (l.calls.begin(), l.calls.end(),
                              [] (auto& s) { return s.rfind ("infinityCounterChanged", 0) == 0; }),
               3);
    t.removeListener (&l);
}

TEST (TrackRender, NoiseSamplerOpensAtTheFirstHitAndClosesAtTheFirstEnd)
{
    Scene scene;
    auto& t = scene.instance.track (0);
    scene.useTrack (0, scene.writeSample ("s", 8000, 0.5f));
    activate (t, { 1 });
    t.prepareToPlay (4096);
    t.effects->setSlotEffectType (0, 11, false);
    flushMessages();
    auto* noise = dynamic_cast<BWNoiseSampler*> (t.effects->getSlotEffect (0));
    ASSERT_NE (noise, nullptr);

    auto& ph = *scene.instance.playhead;
    ph.setPlaying (true);
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    const auto block = [&] {
        buffer.clear();
        juce::AudioSourceChannelInfo info (&buffer, 0, 4096);
        t.getNextAudioBlock (info, midi);
        ph.position += 4096;
    };
    block(); // 0..4095: no hit
    EXPECT_FALSE (noise->isNoteSounding());
    EXPECT_EQ (t.lastBlockEvents().firstHit, -1);
    block(); // the hit at 5513 (1417 here); the sample lasts past the block
    EXPECT_EQ (t.lastBlockEvents().firstHit, 5513 - 4096);
    EXPECT_EQ (t.lastBlockEvents().firstEnd, -1);
    EXPECT_TRUE (noise->isNoteSounding()); // opened at the hit
    block();
    block(); // the sample ends at 13513
    EXPECT_EQ (t.lastBlockEvents().firstHit, -1);
    // The voice reads a few samples ahead of its output, so the end is estimated from
    // the sample position it has reached.
    EXPECT_NEAR (t.lastBlockEvents().firstEnd, 13513 - 3 * 4096, 4);
    EXPECT_FALSE (noise->isNoteSounding());
}

// The renderer keeps the sample's length and reads its state once per block: a hit
// still ends where the sample's current range ends after the range is trimmed or
// the file replaced, whether that happens while a hit sounds or between hits.
TEST (TrackRender, HitEndsFollowATrimmedOrReplacedSample)
{
    enum class Change
    {
        trimWhileSounding,
        trimBetweenHits,
        replaceWhileSounding,
        replaceBetweenHits
    };
    struct Case
    {
        const char* name;
        Change change;
        int changeAt; // samples after the first hit
        int endOfCutHit; // where the first hit must end, from its start
        int laterLength; // the length of every later hit
    };
    constexpr int lengthA = 3000, lengthB = 1200;
    const Case cases[] = {
        { "trim while sounding", Change::trimWhileSounding, 1000, lengthA / 2, lengthA / 2 },
        { "trim between hits", Change::trimBetweenHits, 5000, lengthA, lengthA / 2 },
        { "replace while sounding", Change::replaceWhileSounding, 1000, -1, lengthB },
        { "replace between hits", Change::replaceBetweenHits, 5000, lengthA, lengthB },
    };
    constexpr int block = 100;
    for (const auto& c : cases)
    {
        Scene scene;
        auto& t = scene.instance.track (0);
        auto& ph = *scene.instance.playhead;
        // At the output rate, so a hit lasts exactly its range; no silent tail.
        const auto write = [&] (const char* name, int length) {
            std::vector<float> ch ((size_t) length);
            for (int i = 0; i < length; ++i)
                ch[(size_t) i] = 0.3f + 0.2f * std::sin ((float) i * 0.05f);
            auto f = scene.dir / (juce::String (name) + ".wav");
            EXPECT_TRUE (writeWav (f, { ch, ch }, ph.sampleRate));
            return f;
        };
        scene.useTrack (0, write ("a", lengthA));
        activate (t, { 0, 8, 16, 24 });
        t.prepareToPlay (block);
        ph.setPlaying (true);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<int64_t> hits, ends;
        int64_t lastSounding = -1;
        bool changed = false;
        for (int64_t at = 0; at < 4 * 44100 * 2; at += block)
        {
            if (! changed && ! hits.empty() && at >= hits[0] + c.changeAt)
            {
                changed = true;
                if (c.change == Change::trimWhileSounding || c.change == Change::trimBetweenHits)
                    t.sample.setEndPosition (0.5);
                else
                {
                    ASSERT_TRUE (loadTrackSample (t, write ("b", lengthB))) << c.name;
                    // The load left the voice silent: its hit has ended here.
                    if (c.endOfCutHit < 0)
                    {
                        EXPECT_FALSE (t.sampleSounding()) << c.name;
                    }
                }
            }
            buffer.clear();
            midi.clear();
            juce::AudioSourceChannelInfo info (&buffer, 0, block);
            t.getNextAudioBlock (info, midi);
            for (int i = 0; i < block; ++i)
                if (buffer.getSample (0, i) != 0.0f)
                    lastSounding = at + i;
            if (t.lastBlockEvents().firstHit >= 0)
                hits.push_back (at + t.lastBlockEvents().firstHit);
            if (t.lastBlockEvents().firstEnd >= 0)
                ends.push_back (at + t.lastBlockEvents().firstEnd);
            ph.position += block;
        }

        ASSERT_GE (hits.size(), 3u) << c.name;
        ASSERT_TRUE (changed) << c.name;
        // Each hit's end is reported where its sound stops, at its range's length.
        const auto endAfter = [&] (int64_t hit) {
            for (auto e : ends)
                if (e > hit)
                    return e - hit;
            return (int64_t) -1;
        };
        if (c.endOfCutHit >= 0)
        {
            EXPECT_EQ (endAfter (hits[0]), c.endOfCutHit) << c.name;
        }
        for (size_t h = 1; h < hits.size(); ++h)
            EXPECT_EQ (endAfter (hits[h]), c.laterLength) << c.name << " hit " << h;
        EXPECT_EQ (lastSounding + 1, ends.back()) << c.name;
    }
}
