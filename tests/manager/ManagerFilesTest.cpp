/*
 * Drives BWManager's MIDI export, MIDI drop import, listener callbacks and track swaps through a
 * complete BWProcessor. Exported files are read back by a Python script with mido and, in one
 * test, byte by byte, while files to import are built with JUCE's MIDI writer. The fixture gives
 * each test its own processor and temporary folder. Tests set up steps or locks first, call the
 * manager, then compare tracks, saved state or the callbacks logged by ManagerRecorder. Track
 * indexes here start at 0, but export and selection count tracks from 1 and use 0 for no single
 * track.
 */
#include "ManagerTestSupport.h"
#include "support/Notices.h"

#include <gtest/gtest.h>

using namespace tamborix::test;

namespace
{
struct ManagerFiles : ::testing::Test
{
    std::unique_ptr<BWProcessor> processor = std::make_unique<BWProcessor>();
    // Members are initialised in declaration order, so processor must stay above this reference,
    // which binds to its manager.
    BWManager& m = processor->manager;
    // Looks the track up on each call, so after a swap it returns whichever track now sits at that
    // position. The index is not checked.
    BWTrack& track (int i) { return *m.getTrack (i); }
    TempDir tmp;

    // Clears all 32 steps before setting the listed ones, so the active steps are exactly that
    // list. It sets no volumes or pitches.
    void setPattern (int t, std::initializer_list<int> active)
    {
        for (uint8_t s = 0; s < 32; ++s)
            track (t).setStepActive (s, false);
        for (int s : active)
            track (t).setStepActive ((uint8_t) s, true);
    }

    // Parses a MIDI file with the mido package: the header's format, division
    // and the first track's tempo and note-on count.
    juce::StringArray parseWithMido (const juce::File& f)
    {
        // A note-on with velocity 0 means note-off in MIDI, so the script leaves it out of the
        // count. A missing tempo is printed as -1.
        const juce::String script =
            "import sys, mido\n"
            "m = mido.MidiFile(sys.argv[1])\n"
            "tempo = [x.tempo for x in m.tracks[0] if x.type == 'set_tempo']\n"
            "notes = [x for t in m.tracks for x in t if x.type == 'note_on' and x.velocity > 0]\n"
            "print(m.type, m.ticks_per_beat, len(m.tracks), tempo[0] if tempo else -1, len(notes), sorted(set(x.channel for x in notes)))\n";
        const auto scriptFile = tmp / "parse.py";
        scriptFile.replaceWithText (script);
        const auto r = runProcess ({ findTool ("python3"), scriptFile.getFullPathName(), f.getFullPathName() });
        // ASSERT macros need a function returning void, so a failed run is only recorded here and
        // parsing goes on.
        EXPECT_EQ (r.exitCode, 0) << r.output;
        // The channel list is printed last and may hold spaces itself, so it is cut off at the
        // bracket before splitting. What is left reads like "1 960 1 500000 12".
        return juce::StringArray::fromTokens (r.output.trim().upToFirstOccurrenceOf ("[", false, false), " ", "");
    }

    // Writes a one-track MIDI file with the given division and notes (tick, note, velocity, length).
    juce::File writeMidi (int division, const std::vector<std::array<int, 4>>& notes,
                          const juce::String& name = "drop.mid")
    {
        juce::MidiMessageSequence seq;
        for (const auto& n : notes)
        {
            seq.addEvent (juce::MidiMessage::noteOn (1, n[1], (juce::uint8) n[2]), n[0]);
            // Length 0 writes a note-on without a note-off.
            if (n[3] > 0)
                seq.addEvent (juce::MidiMessage::noteOff (1, n[1]), n[0] + n[3]);
        }
        seq.updateMatchedPairs();
        juce::MidiFile mf;
        mf.setTicksPerQuarterNote (division);
        mf.addTrack (seq);
        const auto f = tmp / name;
        // FileOutputStream appends to an existing file, so an old one of the same name has to go
        // first.
        f.deleteFile();
        // The stream is flushed when it is destroyed at return, before the caller can open the
        // file.
        juce::FileOutputStream out (f);
        mf.writeTo (out);
        return f;
    }
};
} // namespace

TEST_F (ManagerFiles, ExportAllTracksSkipsMutedOnesAndParsesBack)
{
    for (int t = 0; t < 8; ++t)
        setPattern (t, { 0, 4 });
    track (2).setMute (true);
    track (5).setMute (true);
    m.transport().setTempo (120.0);
    const auto f = tmp / "all.mid";
    ASSERT_TRUE (m.exportMidiFile (f, 0));

    const auto fields = parseWithMido (f);
    ASSERT_GE (fields.size(), 5);
    EXPECT_EQ (fields[0], "1"); // format 1
    EXPECT_EQ (fields[1], "960"); // ticks per quarter
    EXPECT_EQ (fields[2], "1"); // one track chunk
    // 60,000,000 microseconds per minute / 120 beats = 500,000 per quarter.
    EXPECT_EQ (fields[3], "500000"); // 120 bpm
    // Eight tracks less the two muted ones, with two active steps each: 12 notes.
    EXPECT_EQ (fields[4], juce::String (6 * 2));

    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    const auto* b = static_cast<const uint8_t*> (bytes.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 4), "MThd");
    // The division follows the tag (4 bytes), length (4), format (2) and track count (2), so it
    // sits big-endian at bytes 12 and 13.
    EXPECT_EQ (b[12], 0x03); // 960 = 0x03C0
    EXPECT_EQ (b[13], 0xC0);
    // FF 51 03 starts a tempo event with three data bytes, and 07 A1 20 is 500,000.
    const uint8_t tempoEvent[] { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 };
    EXPECT_NE (std::search (b, b + bytes.getSize(), std::begin (tempoEvent), std::end (tempoEvent)),
               b + bytes.getSize());
}

TEST_F (ManagerFiles, ExportOneTrackWritesFormatZero)
{
    setPattern (2, { 0, 3, 8 });
    setPattern (0, { 1 });
    const auto f = tmp / "one.mid";
    // The track number is one-based, so 3 exports index 2 with its three active steps.
    ASSERT_TRUE (m.exportMidiFile (f, 3));
    const auto fields = parseWithMido (f);
    ASSERT_GE (fields.size(), 5);
    EXPECT_EQ (fields[0], "0");
    EXPECT_EQ (fields[4], "3");
}

TEST_F (ManagerFiles, FailedExportIsReportedAndKeepsTheOldFile)
{
    const auto f = tmp / "keep.mid";
    f.replaceWithText ("old");
    EXPECT_FALSE (m.exportMidiFile ((tmp / "missing-folder").getChildFile ("x.mid"), 0));
    EXPECT_FALSE (m.exportMidiFile (tmp.dir, 0)); // a folder is no file
    EXPECT_FALSE (m.exportMidiFile (f, 9)); // no such track
    flushMessages();
    std::vector<BWPopupType> told;
    for (const auto& n : noticesOf (m))
        told.push_back (n.type);
    EXPECT_EQ (told, std::vector<BWPopupType> (3, BWPopupType::exportFailed)); // each failure is told
    EXPECT_EQ (f.loadFileAsString(), "old");
    // The same path now exports well, which shows that the bad track number alone stopped the
    // earlier call.
    EXPECT_TRUE (m.exportMidiFile (f, 0));
    EXPECT_NE (f.loadFileAsString(), "old");
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary file left
}

TEST_F (ManagerFiles, DroppedFileSetsStepsFromImportNotes)
{
    // These old steps must disappear, because the file holds a usable note for track 1.
    setPattern (1, { 7, 9 });
    track (6).setStepActive (0, true);
    track (6).setLockTrack (true);
    const auto lockedSteps = track (6).getPattern();

    // Division 96: a sixteenth is 24 ticks.
    const auto f = writeMidi (96,
                              { { 48, 24, 90, 10 }, // track 0, step 2
                                { 0, 25, 70, 10 }, // track 1, step 0
                                { 24 * 32, 25, 80, 10 }, // past the pattern: ignored
                                { 96, 26, 60, 0 }, // no note-off: ignored
                                { 48, 30, 100, 5 } }); // track 6, locked
    // The note number less 24 gives the track and the tick divided by 24 the step: note 24 at tick
    // 48 lands on track 0, step 2. The late note falls on step 768 / 24 = 32, one past the last.
    ASSERT_TRUE (m.importDroppedFile (f));
    EXPECT_EQ (track (0).getStep (2).active, 1);
    EXPECT_EQ (track (0).getStep (2).volume, 90);
    for (int s = 0; s < 32; ++s)
        EXPECT_EQ (track (1).getStep (s).active, s == 0 ? 1 : 0) << s;
    EXPECT_EQ (track (1).getStep (0).volume, 70);
    EXPECT_EQ (track (2).getStep (4).active, 0);
    EXPECT_EQ (track (6).getPattern(), lockedSteps);
}

TEST_F (ManagerFiles, DroppedFileIsOneUndoStep)
{
    setPattern (3, { 1, 2, 3 });
    // Reset comes after the setup and before the state is taken, so the single undo below is
    // measured against the drop alone.
    m.getActionManager().reset();
    const auto before = hostState (*processor);
    ASSERT_TRUE (m.importDroppedFile (writeMidi (96, { { 0, 24, 100, 10 } })));
    // Without this check, an import that changed nothing would also pass the undo comparison.
    EXPECT_NE (hostState (*processor), before);
    m.getActionManager().undo();
    EXPECT_EQ (hostState (*processor), before);
}

TEST_F (ManagerFiles, TinyDivisionAndUnreadableFilesAreSafe)
{
    // One tick per quarter: a sixteenth has no whole number of ticks.
    ASSERT_TRUE (m.importDroppedFile (writeMidi (1, { { 2, 24, 100, 1 } }, "tiny.mid")));
    // A sixteenth is a quarter of a tick here, so tick 2 is 2 * 4 = step 8. Dividing by a
    // whole-number step length would mean dividing by 0.
    EXPECT_EQ (track (0).getStep (8).active, 1);

    setPattern (0, { 5 });
    const auto before = track (0).getPattern();
    const auto junk = tmp / "junk.mid";
    // Starts with the right tag, so checking the first four bytes alone would not reject it.
    junk.replaceWithText ("MThd this is no midi file");
    EXPECT_FALSE (m.importDroppedFile (junk));
    EXPECT_FALSE (m.importDroppedFile (tmp / "absent.mid"));
    EXPECT_EQ (track (0).getPattern(), before);
}

TEST_F (ManagerFiles, LockedMidiNotesKeepTheFixedPitch)
{
    track (0).dice.storeFixedValue (BWSequencerMode_Pitch, 50);
    m.setLockMidiOutputNotes (true);
    ASSERT_TRUE (m.importDroppedFile (writeMidi (96, { { 0, 24, 100, 10 } })));
    // Every step must hold the fixed pitch, not just step 0, which the note sets.
    for (const auto& s : track (0).getPattern())
        EXPECT_EQ (s.pitch, 50);
}

//==============================================================================
struct ManagerRecorder : BWManager::Listener
{
    // Entries keep their order of arrival, so comparing the whole list checks order, number and
    // the absence of other logged callbacks.
    juce::StringArray calls;
    void generationSelectionChanged (BWGenerationSelection s) override
    {
        calls.add ("selection " + juce::String ((int) s));
    }
    void aiActiveChanged (bool a) override { calls.add ("ai " + juce::String ((int) a)); }
    void diceModeChanged (BWDiceMode d) override { calls.add ("dice " + juce::String ((int) d)); }
    void selectedTrackChanged (uint8_t t) override { calls.add ("selected " + juce::String ((int) t)); }
    void tracksSwapped (uint8_t a, uint8_t b) override
    {
        calls.add ("swapped " + juce::String ((int) a) + " " + juce::String ((int) b));
    }
    // The last four callbacks log only that they came, since the tests don't compare their values.
    void sequencerModeChanged (BWSequencerMode) override { calls.add ("lane"); }
    void flamViewActiveChanged (bool) override { calls.add ("flam"); }
    void currentEditorPanelChanged (BWEditorPanel) override { calls.add ("panel"); }
    void masterVolumeChanged (float) override { calls.add ("volume"); }
};

TEST_F (ManagerFiles, DiceModeSelectionAndAiInterlocks)
{
    ManagerRecorder rec;
    m.addListener (&rec);
    m.setAiActive (true);
    rec.calls.clear();
    m.setDiceMode (BWDiceMode_Remix);
    // Remix first moves the selection to Pattern and switches AI off, and only then is the new
    // dice mode told.
    EXPECT_EQ (rec.calls, juce::StringArray ({ "selection 1", "ai 0", "dice 1" }));
    EXPECT_EQ (m.getGenerationSelection(), BWGenerationSelection_Pattern);

    m.setGenerationSelection (BWGenerationSelection_Sounds);
    // Remix does not survive selecting Sounds: the mode falls back to Random.
    EXPECT_EQ (m.getDiceMode(), BWDiceMode_Random);

    m.setDiceMode (BWDiceMode_Smart);
    rec.calls.clear();
    m.setAiActive (true);
    // The interlock works the other way too: turning AI on resets the dice mode first.
    EXPECT_EQ (rec.calls, juce::StringArray ({ "dice 0", "ai 1" }));

    rec.calls.clear();
    m.setFlamViewActive (true);
    m.setCurrentEditorPanel (BWEditorPanel_Mixer);
    rec.calls.clear();
    // Setting the mode it already has still notifies, and also affects the open flam view and
    // mixer panel.
    m.setSequencerMode (m.getSequencerMode());
    EXPECT_EQ (rec.calls, juce::StringArray ({ "flam", "panel", "lane" }));

    rec.calls.clear();
    m.setMasterVolume (m.getMasterVolume(), false);
    EXPECT_TRUE (rec.calls.isEmpty());
    // The recorder is a local that dies before the fixture's manager, so it must be unregistered
    // first.
    m.removeListener (&rec);
}

TEST_F (ManagerFiles, SwapTracksMovesRowsAndFollowsSelection)
{
    ManagerRecorder rec;
    m.addListener (&rec);
    setPattern (0, { 1 });
    setPattern (3, { 2 });
    // Addresses are kept to prove that the track objects themselves change places, not just their
    // contents.
    auto* t0 = &track (0);
    auto* t3 = &track (3);
    const auto colour0 = t0->getColourIndex(), colour3 = t3->getColourIndex();

    m.setSelectedTrack (1);
    rec.calls.clear();
    m.swapTracks (0, 3);
    EXPECT_EQ (&track (3), t0);
    EXPECT_EQ (&track (0), t3);
    EXPECT_EQ (track (3).getIndex(), 3);
    EXPECT_EQ (track (0).getColourIndex(), colour0); // each row keeps its colour
    EXPECT_EQ (track (3).getColourIndex(), colour3);
    // Selection 1 means index 0. That track moved to index 3, so the selection becomes 4.
    EXPECT_EQ (m.getSelectedTrack(), 4);
    EXPECT_EQ (rec.calls, juce::StringArray ({ "swapped 0 3", "selected 4" }));

    m.setSelectedTrack (0);
    rec.calls.clear();
    m.swapTracks (0, 3);
    // With 0 there is no track to follow: the selection stays 0 but is still announced.
    EXPECT_EQ (rec.calls, juce::StringArray ({ "swapped 0 3", "selected 0" }));
    m.removeListener (&rec);
}

TEST_F (ManagerFiles, SwapWithLockedNotesKeepsPitchesAtTheirPositions)
{
    // Step pitches and fixed pitches get different numbers, so the checks below can tell the two
    // apart.
    track (0).setStepPitch (0, 40);
    track (1).setStepPitch (0, 70);
    track (0).dice.storeFixedValue (BWSequencerMode_Pitch, 36);
    track (1).dice.storeFixedValue (BWSequencerMode_Pitch, 38);
    track (0).setStepActive (5, true);
    m.setLockMidiOutputNotes (true);
    m.swapTracks (0, 1);
    // Position 0 keeps step pitch 40 and fixed pitch 36, although its active step 5 moves to
    // position 1.
    EXPECT_EQ (track (0).getStep (0).pitch, 40);
    EXPECT_EQ (track (1).getStep (0).pitch, 70);
    EXPECT_EQ (track (0).dice.getFixedValue (BWSequencerMode_Pitch), 36);
    EXPECT_EQ (track (1).dice.getFixedValue (BWSequencerMode_Pitch), 38);
    EXPECT_EQ (track (1).getStep (5).active, 1); // the pattern moved
}
