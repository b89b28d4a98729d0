// Damaged and hostile host states, built from a rich valid state: whatever a
// project holds, the instance keeps working, renders finite audio and saves a
// state that loads again.

#include "RichState.h"
#include "support/Popups.h"

#include "sound/BWStateText.h"
#include "manager/ManagerTestSupport.h"
#include "ui/kit/BWPopupController.h"

#include "foundation/BWStateIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace tamborix::test;
using namespace zib::literals;

namespace
{
// Casting these to float keeps them NaN and infinite, so the same constants serve the float and
// the double fields.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

// The elements are opened and never closed: a depth of 3 gives "<a><a><a>". Such text is therefore
// malformed as well as deep.
juce::String nestedText (int depth) { return juce::String::repeatedString ("<a>", depth); }

juce::String storedSamplePath (const juce::MemoryBlock& state, int track)
{
    // The stream reads the block in place without copying it, which is enough because the reader
    // does not outlive this call.
    juce::MemoryInputStream in (state, false);
    zib::Reader reader (in);
    return reader.getChild (zib::fnv1a32 ("track-" + std::to_string (track))).readString ("sample"_id, {});
}

bool popupListsLine (BWManager& m, const juce::String& line)
{
    // A popup counts when one of its lines equals the text exactly; a longer line that merely
    // contains it does not match.
    for (int i = 0; i < popupsOf (m).getNumPopups(); ++i)
    {
        juce::StringArray lines;
        lines.addLines (popupsOf (m).getPopup (i)->getListText());
        if (lines.contains (line))
            return true;
    }
    return false;
}

// rich supplies the valid values that each damaged state is built from, and the expected values
// afterwards. victim takes the damaged states one after another within a test, so a case also
// starts from whatever the previous one left behind. The three files end in .wav but none can be
// played.
struct HostileStates : ::testing::Test
{
    void SetUp() override
    {
        rich.prepare (48000.0, 1024);
        makeRichInstance (rich, samples.dir);
        victim.prepare (48000.0, 1024);
        fifo = samples / "pipe.wav";
        // Opening a FIFO for reading blocks until something opens it for writing, and nothing here
        // does. A loader that simply opened this file would hang.
        ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        folder = samples / "folder.wav";
        ASSERT_TRUE (folder.createDirectory());
        garbage = samples / "garbage.wav";
        ASSERT_TRUE (garbage.replaceWithText (juce::String::repeatedString ("not audio ", 100)));
    }

    // The rich state with `extra` in track t's element, ahead of its own values.
    juce::MemoryBlock withTrackValues (int t, const std::function<void (zib::Writer&)>& extra)
    {
        auto& m = rich->manager;
        // The state is built from the rich instance's manager, so the tests can compare the
        // untouched tracks and values with rich afterwards.
        return stateWithOverrides (
            m, [&] (zib::Writer& root) { writeTrackWithOverrides (root, *m.getTrack (t), t, extra); });
    }

    juce::MemoryBlock withSamplePath (int t, const juce::String& path)
    {
        return withTrackValues (t, [&] (zib::Writer& w) { w.writeString ("sample"_id, path); });
    }

    juce::MemoryBlock withRootValues (const std::function<void (zib::Writer&)>& extra)
    {
        return stateWithOverrides (rich->manager, extra);
    }

    // Loads, renders and saves; the saved state loads into a fresh instance and
    // saves the same again.
    LoadOutcome loadChecked (const juce::MemoryBlock& state, const char* name)
    {
        auto outcome = loadRenderSave (victim, state.getData(), state.getSize());
        EXPECT_TRUE (outcome.finite) << name;
        EXPECT_GT (outcome.saved.getSize(), 0u) << name;

        // A new instance has nothing left over from earlier loads that could hide a value missing
        // from the saved state.
        Host again;
        again.prepare (48000.0, 512);
        const auto reloaded = loadRenderSave (again, outcome.saved.getData(), outcome.saved.getSize(), 512);
        EXPECT_TRUE (reloaded.finite) << name;
        // The comparison is byte for byte, so a value corrected while loading has to be saved
        // corrected and must not shift again on the second load.
        EXPECT_EQ (reloaded.saved, outcome.saved) << name << ": the saved state does not load back to itself";
        return outcome;
    }

    TempDir samples;
    Host rich, victim;
    juce::File fifo, folder, garbage;
};
} // namespace

// Each bad text costs the instance the one chain it stands in. The neighbouring track's effect and
// the same track's volume have to come through as they are in rich.
TEST_F (HostileStates, EffectTextTooDeepTooLargeOrWithDeclarationsLoadsWithoutThatChain)
{
    const struct
    {
        const char* name;
        juce::String text;
    } cases[] = {
        { "30000 nested elements", nestedText (30000) },
        { "nested just past the limit", nestedText (BWStateText::maxChainTextNesting + 1) },
        { "larger than any chain", "<Effects>" + juce::String::repeatedString ("<x v=\"1\"/>", 200000) + "</Effects>" },
        { "entity definitions", "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><Effects>&e;</Effects>" },
        { "not XML at all", juce::String::repeatedString ("<<<>>>", 1000) },
    };
    for (const auto& c : cases)
    {
        // The same text in a track's chain and in the master chain.
        auto state = withTrackValues (2, [&] (zib::Writer& w) { w.writeString ("Effects"_id, c.text); });
        loadChecked (state, c.name);
        auto& m = victim->manager;
        EXPECT_EQ (m.getTrack (2)->effects->getSlotType (0), BWEffectEmpty) << c.name;
        EXPECT_EQ (m.getTrack (3)->effects->getSlotType (0), rich->manager.getTrack (3)->effects->getSlotType (0))
            << c.name;
        EXPECT_EQ (m.getTrack (2)->getVolume(), rich->manager.getTrack (2)->getVolume()) << c.name;

        // This state has the bad text at the root and a good track 2. The track's first slot must
        // therefore return to the rich effect after the load above emptied it, which also shows
        // that a good chain replaces an empty one.
        loadChecked (withRootValues ([&] (zib::Writer& w) { w.writeString ("MasterEffects"_id, c.text); }), c.name);
        EXPECT_EQ (m.getMasterChain()->getSlotType (0), BWEffectEmpty) << c.name;
        EXPECT_EQ (m.getTrack (2)->effects->getSlotType (0), rich->manager.getTrack (2)->effects->getSlotType (0))
            << c.name;
    }
}

TEST_F (HostileStates, OwnChainTextPassesTheCheck)
{
    // The limits must not turn away what the instance writes itself. Multiplying by 16 demands
    // room to spare: the text of a real chain has to stay below a sixteenth of the size limit.
    for (int t = 0; t < 8; ++t)
    {
        const auto text = BWStateText::chainToText (rich->manager.getTrack (t)->effects.get());
        EXPECT_TRUE (BWStateText::isPlausibleChainText (text)) << t;
        EXPECT_LT (text.getNumBytesAsUTF8() * 16, (size_t) BWStateText::maxChainTextBytes)
            << "the size limit is not far above a real chain";
    }
    // Quoted '>' and "/>" inside attribute values do not nest or close anything.
    EXPECT_TRUE (BWStateText::isPlausibleChainText ("<a v=\"/>\"><b w='>'/></a>"));
    // Together with the next line this shows that depth is what counts: one level past the limit
    // is refused, while 1000 closed siblings never go deeper than one level and pass.
    EXPECT_FALSE (BWStateText::isPlausibleChainText (nestedText (BWStateText::maxChainTextNesting + 1)));
    EXPECT_TRUE (BWStateText::isPlausibleChainText (juce::String::repeatedString ("<a/>", 1000)));
}

// Values are written straight into the state, past any setter, so the load itself has to bring
// them into range. After each load the model is checked first and then the parameters as a host
// reads them.
TEST_F (HostileStates, NonNumbersAndAbsurdValuesAreBroughtIntoRange)
{
    const struct
    {
        const char* name;
        // A function instead of a finished block, so each state is built just before it is loaded
        // and no two are held at once by the table.
        std::function<juce::MemoryBlock()> state;
    } cases[] = {
        { "track values not finite",
          [&] {
              return withTrackValues (1, [] (zib::Writer& w) {
                  w.writeFloat ("volume"_id, (float) notANumber);
                  w.writeDouble ("shuffle"_id, infinite);
                  w.writeFloat ("filterFrequency"_id, (float) -infinite);
                  w.writeFloat ("filterResonance"_id, (float) notANumber);
                  w.writeDouble ("start-position"_id, notANumber);
                  w.writeDouble ("end-position"_id, -infinite);
                  w.writeDouble ("fadeIn"_id, infinite);
                  w.writeDouble ("fadeOut"_id, notANumber);
              });
          } },
        { "filter values far outside their ranges",
          [&] {
              // These are finite, so a check for NaN and infinity alone would let them through;
              // they need a range check.
              return withTrackValues (6, [] (zib::Writer& w) {
                  w.writeFloat ("filterResonance"_id, -1e30f);
                  w.writeFloat ("filterFrequency"_id, 1e30f);
              });
          } },
        { "filter values just below their ranges",
          [&] {
              return withTrackValues (7, [] (zib::Writer& w) {
                  w.writeFloat ("filterResonance"_id, 0.5f);
                  w.writeFloat ("filterFrequency"_id, 1.0f);
              });
          } },
        { "instance values not finite",
          [&] {
              return withRootValues ([] (zib::Writer& w) {
                  w.writeFloat ("master-Volume"_id, (float) notANumber);
                  w.writeDouble ("tempo"_id, infinite);
              });
          } },
        { "absurd counts and indexes",
          [&] {
              return withTrackValues (4, [] (zib::Writer& w) {
                  w.writeUInt8 ("infinity-times"_id, 255);
                  w.writeUInt8 ("chokeGroup"_id, 255);
                  w.writeUInt8 ("colour"_id, 255);
                  // The start lies above the end, and both lie beyond 31, the highest end the
                  // checks below accept. Limiting each one separately is not enough to show they
                  // were wrong in order too.
                  w.writeUInt8 ("start"_id, 255);
                  w.writeUInt8 ("end"_id, 200);
                  // The smallest 32-bit integer has no positive counterpart, so negating it or
                  // taking its absolute value overflows.
                  w.writeInt ("transpose"_id, std::numeric_limits<int32_t>::min());
                  w.writeInt ("delay"_id, std::numeric_limits<int32_t>::max());
                  const uint8_t divisions[16] = { 255, 0, 9, 255, 255, 255, 255, 255, 7, 7, 7, 7, 7, 7, 7, 7 };
                  w.writeTrivial (BWStateIds::track::beatDivisions, divisions);
                  auto p = w.beginElement ("pattern"_id);
                  // With a count of zero the callback never runs: the pattern element is there,
                  // but it holds no steps.
                  p.writeRecordArray ("steps"_id, 0, [] (uint64_t, zib::Writer::RecordWriter&) {});
                  p.endElement();
              });
          } },
        { "a pattern of ten thousand steps",
          [&] {
              return withTrackValues (5, [] (zib::Writer& w) {
                  auto p = w.beginElement ("pattern"_id);
                  // The join starts wrap at 256, so they jump about: step 36 gives 252 and step 37
                  // gives 3. With every join end at 255, the joins overlap and run past the
                  // pattern.
                  p.writeRecordArray ("steps"_id, 10000, [] (uint64_t i, zib::Writer::RecordWriter& r) {
                      r.writeUInt8 ("density"_id, 250);
                      r.writeUInt8 ("joinStart"_id, (uint8_t) (i * 7));
                      r.writeUInt8 ("joinEnd"_id, 255);
                  });
                  p.endElement();
              });
          } },
        { "instance indexes out of range",
          [&] {
              return withRootValues ([] (zib::Writer& w) {
                  w.writeUInt8 ("selected-track"_id, 255);
                  w.writeInt ("editor-width"_id, std::numeric_limits<int32_t>::max());
                  w.writeInt ("editor-height"_id, -5);
                  w.writeUInt8 ("global-complexity-percentage"_id, 255);
                  // Far more entries than a list of tags would need, each with the highest value a
                  // byte can hold.
                  std::vector<uint8_t> genres (5000, 255);
                  w.writeIndexedList<uint8_t> ("selectedGenreRandomTags"_id, genres.size(), [&genres] (uint64_t i) {
                      return std::tuple<uint8_t> (genres[(size_t) i]);
                  });
              });
          } },
    };
    for (const auto& c : cases)
    {
        loadChecked (c.state(), c.name);
        auto& m = victim->manager;
        EXPECT_TRUE (std::isfinite (m.getMasterVolume())) << c.name;
        EXPECT_TRUE (std::isfinite (m.transport().bpm.load())) << c.name;
        EXPECT_LE (m.getSelectedTrack(), 8) << c.name;
        for (auto* t : m.getTracks())
        {
            EXPECT_TRUE (std::isfinite (t->getVolume()) && t->getVolume() >= 0.0f && t->getVolume() <= 1.0f) << c.name;
            EXPECT_TRUE (std::isfinite (t->getShuffle())) << c.name;
            // The end of 200 written above has to come down to 31 or less, and the joins of the
            // ten thousand steps must agree with each other once the pattern has been cut to size.
            EXPECT_LE (t->getRange().end, 31) << c.name;
            EXPECT_TRUE (BWTrack::joinsAreConsistent (t->getPattern())) << c.name;
        }
        // Whatever the model accepted, a host reads normalised values only.
        for (auto* p : victim->getParameters())
        {
            // NaN fails both comparisons, so this catches it without a separate check.
            const auto v = p->getValue();
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << c.name << ": " << p->getName (64) << " reads " << v;
        }
    }
}

// Loading the state and recalling the snapshot are two separate steps. The damaged values sit in
// the stored snapshot and reach the mixer and the chains at the recall, so the checks after it
// cover a path that loading alone does not.
TEST_F (HostileStates, HostileSnapshotIsRecalledSafely)
{
    auto state = withRootValues ([] (zib::Writer& root) {
        auto snapshots = root.beginElement ("snapshots"_id);
        for (int n = 0; n < 24; ++n)
        {
            auto s = snapshots.beginElement (zib::fnv1a32 ("S-" + std::to_string (n)));
            // Slot 0 is marked as filled and carries the damage; the other 23 are written with the
            // flag off and nothing else.
            s.writeBool ("initialized"_id, n == 0);
            if (n == 0)
            {
                s.writeFloat ("masterVolume"_id, (float) notANumber);
                s.writeBool ("masterEffectsStatePresent"_id, true);
                s.writeString ("masterEffects"_id, nestedText (30000));
                for (int t = 0; t < 8; ++t)
                {
                    auto tw = s.beginElement (zib::fnv1a32 ("track-" + std::to_string (t)));
                    tw.writeFloat ("volume"_id, (float) infinite);
                    tw.writeDouble ("shuffle"_id, notANumber);
                    tw.writeBool ("effectsStatePresent"_id, true);
                    tw.writeString ("Effects"_id, nestedText (30000));
                    auto pw = tw.beginElement ("pattern"_id);
                    // The steps are the default ones, which keeps the damage to the volume, the
                    // shuffle and the chain text.
                    BWTrack::writeSteps (pw, BWTrackBase::defaultPattern());
                    pw.endElement();
                    tw.endElement();
                }
            }
            s.endElement();
        }
        snapshots.endElement();
    });
    loadChecked (state, "hostile snapshot");
    auto& m = victim->manager;
    // If the load had dropped the snapshot, the recall below would have nothing damaged to apply
    // and the remaining checks would prove little.
    ASSERT_TRUE (m.getActionManager().isSnapshotFilled (0));
    m.getActionManager().loadSnapshot (0);
    EXPECT_TRUE (std::isfinite (m.getMasterVolume()));
    const auto rendered = victim.render (4096, { 512 });
    // Every sample of every channel is looked at. The assertion ends the test at the first bad
    // one, where an expectation could report thousands.
    for (int c = 0; c < rendered.audio.getNumChannels(); ++c)
        for (int i = 0; i < rendered.audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (rendered.audio.getSample (c, i)));
    EXPECT_GT (victim.state().getSize(), 0u);
}

// Paths that name no playable file. The track stays silent; a path the system
// could open later is kept for the next save, one it never could is refused.
TEST_F (HostileStates, HostileSamplePathsLeaveTheTrackSilentAndTheRestLoaded)
{
    // Two ways of being too long for Linux, which allows 4096 bytes in a path and 255 in a name on
    // common file systems. This one has short names but 16393 characters in all; the next is a
    // single name of 65540.
    const auto longPath = "/" + juce::String::repeatedString ("d/", 8192) + "kick.wav";
    const auto longWord = "/" + juce::String::repeatedString ("k", 65536) + ".wav";
    const struct
    {
        const char* name;
        juce::String path;
        // Whether the path is still in the state saved after the load. A refused path is saved as
        // empty text.
        bool kept;
    } cases[] = {
        { "FIFO", fifo.getFullPathName(), true },
        { "folder", folder.getFullPathName(), true },
        { "not audio", garbage.getFullPathName(), true },
        { "missing", (samples / "gone.wav").getFullPathName(), true },
        { "zero device", "/dev/zero", true },
        { "random device", "/dev/urandom", true },
        { "null device", "/dev/null", true },
        { "16 KiB path", longPath, false },
        { "64 KiB name", longWord, false },
        { "out of the library", "../../../../../../../../etc/passwd", false },
        { "out of the library, other separator", "..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd", false },
    };
    for (const auto& c : cases)
    {
        const auto outcome = loadChecked (withSamplePath (6, c.path), c.name);
        auto& m = victim->manager;
        EXPECT_FALSE (m.getTrack (6)->sample.isLoaded()) << c.name;
        EXPECT_EQ (storedSamplePath (outcome.saved, 6), c.kept ? c.path : juce::String()) << c.name;
        EXPECT_EQ (storedSamplePath (outcome.saved, 5), storedSamplePath (hostState (*rich), 5)) << c.name;
        // Samples load in the background, so the neighbour is waited for. Its arrival shows that
        // the bad path on track 6 does not keep other tracks from loading.
        EXPECT_TRUE (waitForSample (*victim, 5)) << c.name;
        EXPECT_EQ (m.getTrack (6)->getVolume(), rich->manager.getTrack (6)->getVolume()) << c.name;
        // A job that opened the FIFO would wait for a writer, and one that read /dev/zero to its
        // end would never finish. Either would keep the count above zero until the wait runs out.
        EXPECT_TRUE (pumpUntil ([&m] { return m.workerPool()->getNumJobs() == 0; }))
            << c.name << ": a load job is held up";
        // The user is told about refused and kept paths alike. The popup shows a shortened path,
        // so the expected line goes through the same shortening; the long paths would not match
        // otherwise.
        EXPECT_TRUE (pumpUntil ([&] { return popupListsLine (m, BWPopupController::shortenForDisplay (c.path)); }))
            << c.name;
    }
}
