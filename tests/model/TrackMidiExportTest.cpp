/*
 * Exports tracks as MIDI and checks the tick times, velocities, pitches and channels that come
 * out. Every test goes through a MIDI file held in memory: the track fills a sequence, which is
 * written out, read back and reduced to a list of notes. A straight sixteenth is 240 ticks there,
 * and a note ends one tick before the next position, which keeps neighbours of one pitch apart.
 * Times count from the start of the track's range.
 */
#include "TrackTestSupport.h"

#include <gtest/gtest.h>

using namespace tamborix::test;

namespace
{
// Times are in ticks as read from the file; off is -1 for a note-on that found no note-off.
struct Note
{
    double on, off;
    int note, velocity, channel;
};

// Writes the track's sequence as a MIDI file at 960 ticks per quarter note, reads the
// file back and pairs its note-ons with their note-offs.
std::vector<Note> exportAndParse (BWTrack& track, int* badPairs = nullptr)
{
    juce::MidiMessageSequence seq;
    track.exportMidiSequence (seq);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (seq);
    juce::MemoryOutputStream out;
    EXPECT_TRUE (file.writeTo (out));

    // The false makes the stream read out's memory in place instead of copying it, so out has to
    // outlive in.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    juce::MidiFile back;
    EXPECT_TRUE (back.readFrom (in));
    EXPECT_EQ (back.getTimeFormat(), 960);
    EXPECT_EQ (back.getNumTracks(), 1);
    auto read = *back.getTrack (0);
    read.updateMatchedPairs();

    std::vector<Note> notes;
    int bad = 0;
    for (int i = 0; i < read.getNumEvents(); ++i)
    {
        const auto* e = read.getEventPointer (i);
        if (! e->message.isNoteOn())
            continue;
        // A pair is bad when its note-off is missing or earlier than the note-on. Equal times
        // pass, since a very short note can land on a single tick.
        if (e->noteOffObject == nullptr || e->noteOffObject->message.getTimeStamp() < e->message.getTimeStamp())
            ++bad;
        notes.push_back ({ e->message.getTimeStamp(),
                           e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp() : -1.0,
                           e->message.getNoteNumber(), e->message.getVelocity(), e->message.getChannel() });
    }
    if (badPairs != nullptr)
        *badPairs = bad;
    return notes;
}
}

TEST (TrackMidiExport, SingleSixteenthAtTheRangeStart)
{
    Instance inst;
    auto& t = inst.track (0);
    t.setStepActive (0, true);
    t.setStepActive (1, true);
    const auto notes = exportAndParse (t);
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].on, 0.0);
    EXPECT_EQ (notes[0].off, 239.0);
    EXPECT_EQ (notes[0].velocity, 100);
    EXPECT_EQ (notes[0].note, 60);
    EXPECT_EQ (notes[1].on, 240.0);
}

TEST (TrackMidiExport, ShuffleGroupsDensityDelayAndChannel)
{
    struct Case
    {
        const char* name;
        std::function<void (Instance&, BWTrack&)> setUp;
        std::vector<std::pair<double, double>> expected; // note-on and note-off ticks
    };
    // At 120 bpm a quarter is 960 ticks or 500 ms. Shuffle 100 splits a 480-tick pair of
    // sixteenths into 360 and 120. Density 2 gives three hits, so the joined quarter is cut into
    // 320s. A delay of 100 ms is 960 * 100 / 500 = 192 ticks, added to the step's own 240. With
    // range 4 to 7, step 2 is dropped and step 5 lies one step after the start, at 240. An eighth
    // triplet takes 960 / 3 = 320 ticks.
    const std::vector<Case> cases {
        { "shuffle 100",
          [] (Instance&, BWTrack& t) {
              t.setShuffle (100);
              t.setStepActive (0, true);
              t.setStepActive (1, true);
              t.setStepActive (2, true);
          },
          { { 0, 359 }, { 360, 479 }, { 480, 839 } } },
        { "group of 4 with 3 hits",
          [] (Instance&, BWTrack& t) {
              t.setJoined (0, 3);
              t.setStepActive (0, true);
              t.setStepDensity (0, 2);
          },
          { { 0, 319 }, { 320, 639 }, { 640, 959 } } },
        { "delay 100 ms",
          [] (Instance&, BWTrack& t) {
              t.setDelay (100);
              t.setStepActive (1, true);
          },
          { { 192 + 240, 192 + 479 } } },
        { "range start",
          [] (Instance&, BWTrack& t) {
              t.setRange ({ 4, 7 });
              t.setStepActive (2, true);
              t.setStepActive (5, true);
          },
          { { 240, 479 } } },
        { "eighth triplets",
          [] (Instance&, BWTrack& t) {
              t.setQuantization (BWNoteLength_1_8T);
              t.setStepActive (1, true);
          },
          { { 320, 639 } } },
    };
    for (const auto& c : cases)
    {
        // A new instance per case keeps one case's settings out of the next.
        Instance inst;
        auto& t = inst.track (0);
        c.setUp (inst, t);
        const auto notes = exportAndParse (t);
        std::vector<std::pair<double, double>> got;
        for (const auto& n : notes)
            got.emplace_back (n.on, n.off);
        EXPECT_EQ (got, c.expected) << c.name;
    }
}

TEST (TrackMidiExport, FlamNoteFollowsAHalvedHit)
{
    Instance inst;
    auto& t = inst.track (0);
    t.setStepActive (0, true);
    // The flam is in milliseconds: 20 ms at 120 bpm is 38.4 ticks. The on-grid hit drops to half
    // velocity and ends one tick before the flam note, at 37.4; the flam note has the full
    // velocity and lasts to the end of the step at 239.
    t.setStepFlam (0, 20);

    // The sequence keeps fractional ticks ...
    juce::MidiMessageSequence seq;
    t.exportMidiSequence (seq);
    ASSERT_EQ (seq.getNumEvents(), 4);
    EXPECT_DOUBLE_EQ (seq.getEventTime (0), 0.0);
    EXPECT_NEAR (seq.getEventTime (1), 37.4, 1e-9);
    EXPECT_TRUE (seq.getEventPointer (1)->message.isNoteOff());
    EXPECT_NEAR (seq.getEventTime (2), 38.4, 1e-9);
    EXPECT_DOUBLE_EQ (seq.getEventTime (3), 239.0);

    // ... which the file stores as whole ticks.
    const auto notes = exportAndParse (t);
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].velocity, 50);
    EXPECT_EQ (notes[0].on, 0.0);
    EXPECT_EQ (notes[0].off, 37.0);
    EXPECT_EQ (notes[1].velocity, 100);
    EXPECT_EQ (notes[1].on, 38.0);
    EXPECT_EQ (notes[1].off, 239.0);
}

TEST (TrackMidiExport, FlamAtOrBeyondTheNextHitIsLeftOutAsThePlaybackLeavesItOut)
{
    Instance inst;
    auto& t = inst.track (0);
    t.setQuantization (BWNoteLength_1_32);
    t.setStepActive (0, true);
    t.setStepDensity (0, 5); // 8 hits of 15 ticks
    t.setStepFlam (0, 120); // 230 ticks: far past the next hit
    // Starts at -1, so a 0 can only be the count exportAndParse stored.
    int bad = -1;
    const auto notes = exportAndParse (t, &bad);
    EXPECT_EQ (bad, 0);
    // Eight notes, not sixteen: each hit loses its flam note because 230 ticks reaches past the 15
    // to the next hit.
    ASSERT_EQ (notes.size(), 8u);
    for (const auto& n : notes)
    {
        EXPECT_EQ (n.velocity, 50); // the on-grid hits still sound at half level
        EXPECT_LE (n.on, n.off);
    }
}

TEST (TrackMidiExport, NoNoteOffBeforeItsNoteOnForTinyFlams)
{
    Instance inst;
    auto& t = inst.track (0);
    inst.playhead->setTempo (40.0);
    t.setStepActive (0, true);
    // One millisecond at 40 bpm is 0.64 ticks. Ending the first hit a full tick before the flam
    // would put its note-off at -0.36, ahead of its note-on at 0.
    t.setStepFlam (0, 1); // well under one tick at this tempo
    int bad = -1;
    const auto notes = exportAndParse (t, &bad);
    EXPECT_EQ (bad, 0);
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_GE (notes[0].off, notes[0].on);
}

TEST (TrackMidiExport, ChannelAndLockedPitchAndEmptyRange)
{
    Instance inst;
    auto& t = inst.track (3);
    inst.manager->getMidiManager().setOutputChannel (3, 10);
    t.setStepActive (0, true);
    t.setStepPitch (0, 200); // refused: stays 60
    auto notes = exportAndParse (t);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].channel, 10);
    EXPECT_EQ (notes[0].note, 60);

    inst.manager->getMidiManager().setOutputChannel (3, 0);
    t.setStepActive (0, false);
    // With no active step the file still holds its one track, which exportAndParse checks, but no
    // note-on.
    EXPECT_TRUE (exportAndParse (t).empty());
}
