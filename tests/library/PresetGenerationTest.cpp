/*
 * Runs preset generation end to end: presets are saved to disk, a dice roll queues some of them,
 * and the tracks are compared with what the files hold. A test calls writePresets, then
 * clearTracks, then globalRandomDice, and this order matters because writing presets goes through
 * the same tracks that are checked afterwards. Patterns are in place when a roll returns, while
 * sample files arrive later and are polled for through the message loop. Some tests rewrite the
 * preset files between rolls to create a missing sample or a missing pattern.
 */
#include "PresetInstanceFixture.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_TreeReader.h"
#include "foundation/zib_Writer.h"
#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "model/TrackTestSupport.h"

using namespace tamborix::test;
using namespace zib::literals;

namespace
{
struct GenerationTest : PresetInstanceTest
{
    // Sounds of the tests go into the sample library folder, where stored paths lead.
    juce::File kitFolder() const { return manager->getSampleManager()->getLibraryRoot().getChildFile ("Kit"); }
    // This body runs before the members of the base are destroyed, so the manager can still give
    // the library root.
    ~GenerationTest() override { kitFolder().deleteRecursively(); }

    // Saves go through the tracks: each round puts the patterns of preset p on all eight and
    // stores them as "Ugen" plus p, replacing an older file of that name. A sample path is patched
    // into the file afterwards, so no track has to load a sound. A failed ASSERT_TRUE leaves this
    // helper, but not the test that called it.
    void writePresets (int count, const juce::String& samplePath = {})
    {
        for (int p = 0; p < count; ++p)
        {
            for (int t = 0; t < 8; ++t)
                writePresetPattern (track (t), t, p);
            ASSERT_TRUE (presets().savePreset ("Ugen" + juce::String (p), {}, true));
            if (samplePath.isNotEmpty())
                setStoredSample ("Ugen" + juce::String (p), samplePath);
        }
    }

    // Sets the stored sample path of every track of a preset file.
    void setStoredSample (const juce::String& id, const juce::String& path)
    {
        const auto file = presets().getPresetFile (id);
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        // With false the stream reads straight from data instead of keeping a copy, so data has to
        // outlive it.
        juce::MemoryInputStream in (data, false);
        zib::TreeReader tree (in);
        for (int t = 0; t < 8; ++t)
            tree.getChild (zib::fnv1a32 ("track-" + std::to_string (t))).setString ("sample"_id, path);
        juce::MemoryBlock out;
        {
            // The inner scope matters: juce::MemoryOutputStream trims the block to the bytes
            // really written when it is destroyed, and out.getSize() is used right after.
            juce::MemoryOutputStream os (out, false);
            tree.writeStream (os);
        }
        ASSERT_TRUE (file.replaceWithData (out.getData(), out.getSize()));
    }

    // Writes 64 silent mono samples of 16 bits. The writer owns the stream once it is created, and
    // destroying it on return completes the header and closes the file.
    juce::File writeWav (const juce::File& folder, const juce::String& name)
    {
        folder.createDirectory();
        auto file = folder.getChildFile (name + ".wav");
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, 64);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, 64);
        return file;
    }

    void globalRandomDice (BWGenerationSelection selection = BWGenerationSelection_All)
    {
        // Rounding up maps the percentage to a level: 0 gives 0, 1 to 20 give 1, 50 gives 2.5 and
        // so 3, and 100 gives 5. Any percentage above zero therefore reaches at least level 1.
        const auto level = (uint8_t) std::ceil ((float) manager->complexityPercentage() * 5.0f / 100.0f);
        // The queue is filled before any track rolls, with one preset for each of the eight
        // tracks.
        presets().generatePresetSelection (8, false, selection == BWGenerationSelection_Sounds, level);
        // Bracketing the eight rolls makes them one action, so a single undo takes them all back.
        manager->getActionManager().startAction();
        for (int t = 0; t < 8; ++t)
            track (t).randomizeAll (BWDiceMode_Random, selection);
        manager->getActionManager().endAction();
    }

    // Sample loads finish on the worker pool.
    bool waitForSample (int t, const std::function<bool (const juce::File&)>& ok)
    {
        // Waits at most 500 rounds of 10 ms, about five seconds. The test comes before the
        // pumping, so a file already in place returns at once, and running the loop instead of
        // sleeping lets messages for this thread be delivered.
        for (int i = 0; i < 500; ++i)
        {
            if (ok (track (t).sample.getFile().file))
                return true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return false;
    }

    void clearTracks()
    {
        for (int t = 0; t < 8; ++t)
            track (t).loadPattern (BWTrackBase::defaultPattern(), false);
    }
};
} // namespace

TEST_F (GenerationTest, AGlobalRandomDiceTakesEachTrackFromAPresetAsOneUndoStep)
{
    writePresets (6);
    ASSERT_TRUE (presets().isIndexed ("Ugen0"));
    clearTracks();
    const auto before = track (3).getPattern();

    globalRandomDice();
    EXPECT_FALSE (presets().hasFewCandidates());
    for (int t = 0; t < 8; ++t)
    {
        // The pitch of step 0 tells which preset a track drew: six presets were written, and 30 to
        // 35 are six pitches. The same pitch on all 32 steps shows that the pattern came whole
        // from one preset.
        const auto pitch = track (t).getStep (0).pitch;
        EXPECT_GE (pitch, 30);
        EXPECT_LT (pitch, 36);
        for (int s = 0; s < 32; ++s)
        {
            EXPECT_EQ (track (t).getStep (s).active != 0, presetStepActive (t, s)) << t << " " << s;
            EXPECT_EQ (track (t).getStep (s).pitch, pitch);
        }
    }

    manager->getActionManager().undo();
    EXPECT_EQ (track (3).getPattern(), before);
}

TEST_F (GenerationTest, LocksKeepWhatTheyGuard)
{
    writePresets (6);
    clearTracks();
    auto& t1 = track (1);
    // The step is compared as a whole after the roll, so one field taken from a preset is enough
    // to fail.
    const BWTrackBase::Step keep { 1, 3, 99, 7, 55, -20, 1, 6, 6 };
    *editStep (t1, 6) = keep;
    t1.dice.setLockPitch (true);
    // The other steps get pitch 77, outside the 30 to 35 of the presets. Finding 77 after the roll
    // shows the pitch lock at work, while the active flags must still follow the preset.
    for (int s = 0; s < 32; ++s)
        if (s != 6)
            editStep (t1, s)->pitch = 77;

    globalRandomDice (BWGenerationSelection_Pattern);
    EXPECT_EQ (t1.getStep (6), keep);
    for (int s = 0; s < 32; ++s)
    {
        if (s == 6)
            continue;
        EXPECT_EQ (t1.getStep (s).pitch, 77) << s;
        EXPECT_EQ (t1.getStep (s).active != 0, presetStepActive (1, s)) << s;
    }

    // A locked track takes nothing, and leaves its queued preset to the next one.
    track (2).setLockTrack (true);
    const auto lockedTrack = track (2).getPattern();
    // One preset is queued for a track that refuses it. The size expected below is exactly 1, so
    // nothing may be left over from the roll above either.
    presets().generatePresetSelection (1, false, false, 2);
    track (2).randomizeAll (BWDiceMode_Random, BWGenerationSelection_All);
    EXPECT_EQ (track (2).getPattern(), lockedTrack);
    EXPECT_EQ (presets().getGenerationQueueSize(), 1u);
}

TEST_F (GenerationTest, APresetWithoutAPatternLeavesTheTrackAsItWas)
{
    writePresets (6);
    // Every indexed preset loses track 4's pattern.
    for (int p = 0; p < 6; ++p)
    {
        const auto file = presets().getPresetFile ("Ugen" + juce::String (p));
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        juce::MemoryInputStream in (data, false);
        // The old bytes stay in memory while the same path is written again, so the patterns can
        // be copied across from this reader.
        zib::Reader reader (in);
        ASSERT_TRUE (zib::writeStreamToFile (file, [&reader] (zib::Writer& root) {
                         root.writeTrivial ("genreTags"_id, std::array<uint8_t, 3> {});
                         root.writeUInt8 ("complexity"_id, 3);
                         for (int t = 0; t < 8; ++t)
                         {
                             auto w = root.beginElement (zib::fnv1a32 ("track-" + std::to_string (t)));
                             auto src = reader.getChild (zib::fnv1a32 ("track-" + std::to_string (t)));
                             w.writeUInt8 ("quantization"_id, 7);
                             // Track 4 still gets an element with its quantization, so the file
                             // knows the track and lacks only the pattern.
                             if (t != 4)
                             {
                                 auto pattern = src.getChild ("pattern"_id);
                                 BWTrackBase::Pattern steps = BWTrackBase::defaultPattern();
                                 BWTrack::readSteps (pattern, steps);
                                 auto pw = w.beginElement ("pattern"_id);
                                 BWTrack::writeSteps (pw, steps);
                                 pw.endElement();
                             }
                             w.endElement();
                         }
                     }).wasOk());
    }
    clearTracks();
    // Steps 0, 3 and so on up to 30 are switched on, so a track that was reset cannot pass for one
    // that was left alone.
    for (int s = 0; s < 32; s += 3)
        editStep (track (4), s)->active = 1;
    tamborix::test::storeBeatDivision (track (4), 0, 2);
    const auto before = track (4).getPattern();

    globalRandomDice (BWGenerationSelection_Pattern);
    EXPECT_EQ (track (4).getPattern(), before);
    EXPECT_EQ (track (4).getBeatDivision (0), 2);
    EXPECT_EQ (track (5).getStep (5).active, 1); // the others took theirs
}

TEST_F (GenerationTest, SoundsComeFromThePresetOrFromItsFolder)
{
    const auto kit = kitFolder();
    const auto kick = writeWav (kit, "kick");
    // The stored path is relative to the sample library root and leads to the kick just written.
    writePresets (6, "Kit/kick.wav");

    clearTracks();
    globalRandomDice (BWGenerationSelection_Sounds);
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE (waitForSample (t, [&] (const juce::File& f) { return f == kick; })) << t;
    EXPECT_EQ (track (0).getPattern(), BWTrackBase::defaultPattern()); // sounds only: the pattern stays

    // A missing file falls back to another sound of its folder; a locked sample stays.
    const auto snare = writeWav (kit, "snare");
    for (int p = 0; p < 6; ++p)
        setStoredSample ("Ugen" + juce::String (p), "Kit/gone.wav");
    // Clearing comes before the roll because a leftover kick would satisfy the wait below at once.
    // Track 2 keeps its kick as the sample that the lock must protect.
    for (int t = 0; t < 8; ++t)
        if (t != 2)
            track (t).sample.clearFile();
    track (2).setLockSample (true);
    globalRandomDice (BWGenerationSelection_All);
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE (waitForSample (t, [&] (const juce::File& f) { return f == kick || f == snare; })) << t;
    EXPECT_EQ (track (2).sample.getFile().file, kick);

    // Pattern only keeps the sound.
    track (3).sample.setFile (zib::File (snare), false, false);
    ASSERT_TRUE (waitForSample (3, [&] (const juce::File& f) { return f == snare; }));
    // The files now name the kick while track 3 holds the snare, so a roll that touched the sound
    // would show.
    for (int p = 0; p < 6; ++p)
        setStoredSample ("Ugen" + juce::String (p), "Kit/kick.wav");
    globalRandomDice (BWGenerationSelection_Pattern);
    // No change is expected, so there is nothing to wait for; the 100 ms give an unwanted load
    // time to arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (track (3).sample.getFile().file, snare);
}

TEST_F (GenerationTest, ComplexityZeroResetsThePattern)
{
    writePresets (6);
    clearTracks();
    for (int s = 0; s < 32; ++s)
        editStep (track (0), s)->active = 1;
    // Zero percent becomes level 0, and the roll must then leave the default pattern although
    // presets are indexed and all 32 steps were on.
    manager->setGlobalComplexityPercentage (0, false, false);
    globalRandomDice (BWGenerationSelection_All);
    EXPECT_EQ (track (0).getPattern(), BWTrackBase::defaultPattern());
}
