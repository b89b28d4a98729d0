// Every field of a stored record, given a value other than a fresh instance's, comes
// back from a load into a fresh instance and its next save. A field that is read but
// not applied comes back as the fresh instance's value, and the failure names its
// place in the record's table.

#include "ManagerTestSupport.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWStateIds.h"
#include "foundation/zib_FieldTable.h"
#include "library/BWPresetManager.h"
#include "manager/BWManagerStoredState.h"
#include "sound/BWStateText.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

using namespace tamborix::test;

namespace
{
// JUCE hands the wrapper type to the next processor constructed, so it is set before the
// constructor runs and put back to undefined afterwards. Otherwise a later instance meant to be no
// plug-in would become one.
std::unique_ptr<BWProcessor> makeInstance (bool plugin)
{
    if (plugin)
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto p = std::make_unique<BWProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

// Table entries carry an id but no readable name, so index and id identify the field. Index 3 with
// id 0x1f gives "field 3 of the table (id 0x0000001f)"; the index is printed before std::hex takes
// effect.
template <typename Table>
std::string fieldName (const Table& table, size_t i)
{
    std::ostringstream s;
    s << "field " << i << " of the table (id 0x" << std::hex << std::setw (8) << std::setfill ('0') << table[i].id
      << ")";
    return s.str();
}

// Each field a load applies differs from the fresh instance's value in at least one
// fixture; a field added to a table without a fixture value fails here.
template <typename Record, typename Owner>
void expectEveryFieldVaried (const zib::FieldTable<Record, Owner>& table, const Record& fresh,
                             const std::vector<Record>& fixtures)
{
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (table[i].notApplied)
            continue;
        // One differing fixture is enough. Without any, the round trip would prove nothing: a
        // field that the load ignores would still match, since wanted and fresh values are equal.
        bool varied = false;
        for (const auto& f : fixtures)
            varied = varied || ! table[i].same (f, fresh);
        EXPECT_TRUE (varied) << fieldName (table, i) << " keeps the fresh instance's value in every fixture";
    }
}

template <typename Record, typename Owner>
void expectSameFields (const zib::FieldTable<Record, Owner>& table, const Record& want, const Record& got,
                       const char* fixture)
{
    // Uses EXPECT, not ASSERT, so one run lists every field that was lost instead of stopping at
    // the first.
    for (size_t i = 0; i < table.size(); ++i)
        if (! table[i].notApplied)
        {
            EXPECT_TRUE (table[i].same (want, got)) << fixture << ": " << fieldName (table, i) << " did not come back";
        }
}

// Keeps the saved bytes alive for as long as the stream reads them.
struct StateReader
{
    // The members are built in declaration order, which has to stay block, in, reader: the stream
    // reads block's memory without a copy, and the reader reads from the stream.
    explicit StateReader (juce::MemoryBlock b) : block (std::move (b)), in (block, false), reader (in) {}
    juce::MemoryBlock block;
    juce::MemoryInputStream in;
    zib::Reader reader;
};

// Saves the instance and parses the track back out of the bytes. The tests compare these records
// and not live members, so a value has to survive both the load and the next save to match.
BWTrack::StoredState savedTrack (BWProcessor& p, int t)
{
    StateReader r (hostState (p));
    auto tr = r.reader.getChild (BWStateIds::trackElement (t));
    return p.manager.getTrack (t)->readStoredState (tr, LoadingMode_All, BWManager::stateVersion);
}

// The dice element is nested inside its track's element, hence the two getChild steps.
BWDice::StoredState savedDice (BWProcessor& p, int t)
{
    StateReader r (hostState (p));
    auto dice = r.reader.getChild (BWStateIds::trackElement (t)).getChild (BWStateIds::track::dice);
    BWDice::StoredState st;
    zib::readFields (dice, BWDice::storedFields(), st, 0xff);
    return st;
}

// Instance fields sit directly in the root element, so no child is opened first.
BWManager::StoredState savedInstance (BWProcessor& p)
{
    StateReader r (hostState (p));
    BWManager::StoredState st;
    zib::readFields (r.reader, BWManager::storedFields(), st, 0xff);
    return st;
}

BWPerformanceManager::StoredOptions savedOptions (BWProcessor& p)
{
    StateReader r (hostState (p));
    auto perf = r.reader.getChild (BWStateIds::instance::performance);
    BWPerformanceManager::StoredOptions st;
    zib::readFields (perf, BWPerformanceManager::storedFields(), st, 0xff);
    return st;
}
} // namespace

TEST (StoredFieldsApply, EveryTrackFieldComesBackFromALoad)
{
    auto source = makeInstance (false);
    auto& sourceTrack = *source->manager.getTrack (0);
    ASSERT_NE (sourceTrack.effects, nullptr);
    // Gives the chain an effect, so that the text made from it below differs from that of a fresh
    // track.
    sourceTrack.effects->setSlotEffectType (0, 3, false);

    // The baseline goes through the same save and parse as the results, so both sides of a
    // comparison are built alike. The temporary instance lives until the end of this statement.
    const auto fresh = savedTrack (*makeInstance (false), 0);

    // A sample that is missing stays the track's, with its range and fades.
    auto unlocked = fresh;
    unlocked.samplePath =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("gone/kick.wav").getFullPathName();
    unlocked.startPosition = 0.2;
    unlocked.endPosition = 0.8;
    unlocked.fadeIn = 0.1;
    unlocked.fadeOut = 0.15;
    unlocked.reverse = true;
    unlocked.filterFrequency = 2000.0f;
    unlocked.filterResonance = 3.5f;
    unlocked.filterActive = true;
    unlocked.filterType = BWFilterType_HighPass;
    unlocked.tune = 5;
    // Taken from a real chain instead of written by hand, so the text is in the form the program
    // itself produces.
    unlocked.effectsText = BWStateText::chainToText (sourceTrack.effects.get());
    unlocked.mute = true;
    unlocked.quantization = BWNoteLength_1_8;
    unlocked.shuffle = 25.0;
    unlocked.volume = 0.5f;
    unlocked.pan = -20;
    unlocked.linearGroup = true;
    unlocked.delay = 100;
    unlocked.chokeGroup = 3;
    unlocked.infinity = true;
    unlocked.infinityTimes = 5;
    unlocked.bypassDensity = true;
    unlocked.bypassPan = true;
    unlocked.iconName = defaultTrackIcons[3];
    unlocked.colourIndex = 7;
    unlocked.rangeStart = 2;
    unlocked.rangeEnd = 20;
    const uint8_t divisions[16] { 2, 4, 1, 4, 3, 4, 4, 4, 3, 1, 3, 3, 3, 3, 1, 3 };
    std::copy (std::begin (divisions), std::end (divisions), std::begin (unlocked.divisions));

    // The locks hold back the values applied after them, and solo takes mute off, so
    // they get a fixture of their own.
    auto locked = fresh;
    locked.lockTrack = true;
    locked.lockSampleParams = true;
    locked.solo = true;

    const std::vector<std::pair<const char*, BWTrack::StoredState>> fixtures { { "unlocked", unlocked },
                                                                               { "locked", locked } };
    // The two fixtures count together: mute varies in the first, solo and the locks in the second.
    expectEveryFieldVaried (BWTrack::storedFields(), fresh, { unlocked, locked });

    for (const auto& [name, want] : fixtures)
    {
        const auto state = stateWithOverrides (source->manager, [&] (zib::Writer& root) {
            writeTrackWithOverrides (root, sourceTrack, 0,
                                     [&] (zib::Writer& w) { zib::writeFields (w, BWTrack::storedFields(), want); });
        });
        // A new instance for each fixture, so nothing loaded from the previous one can make a
        // field seem to come back.
        auto loaded = makeInstance (false);
        loadHost (*loaded, state);
        expectSameFields (BWTrack::storedFields(), want, savedTrack (*loaded, 0), name);
    }
}

TEST (StoredFieldsApply, EveryDiceFieldComesBackFromALoad)
{
    auto source = makeInstance (false);
    const auto fresh = savedDice (*makeInstance (false), 0);

    auto want = fresh;
    want.lockSteps = want.lockDensity = want.lockPitch = want.lockVolume = want.lockPan = true;
    want.scaleRoot = 5;
    want.scaleId = 3;
    // The id has to belong to a real scale; checking it here makes a changed scale list fail at
    // the fixture and not as a lost field.
    ASSERT_NE (findScaleById (want.scaleId), nullptr);
    want.stepsActive = want.densityActive = want.pitchActive = want.volumeActive = want.panActive = true;
    want.steps = 5;
    want.density = 4;
    want.pitch = 72;
    want.volume = 80;
    want.pan = -10;
    want.pitchRangeActive = true;
    // The pitch of 72 set above lies inside this range of 40 to 80, so the two values do not
    // contradict each other.
    want.pitchRange = { 40, 80 };
    expectEveryFieldVaried (BWDice::storedFields(), fresh, { want });

    // A dice element of the fixture's values ahead of the track's own.
    auto& sourceTrack = *source->manager.getTrack (0);
    const auto state = stateWithOverrides (source->manager, [&] (zib::Writer& root) {
        writeTrackWithOverrides (root, sourceTrack, 0, [&] (zib::Writer& w) {
            auto d = w.beginElement (BWStateIds::track::dice);
            zib::writeFields (d, BWDice::storedFields(), want);
            d.endElement();
        });
    });
    auto loaded = makeInstance (false);
    loadHost (*loaded, state);
    expectSameFields (BWDice::storedFields(), want, savedDice (*loaded, 0), "dice");
}

TEST (StoredFieldsApply, EveryInstanceFieldComesBackFromALoad)
{
    // A plug-in instance on its own tempo writes every group of the table.
    auto source = makeInstance (true);
    ASSERT_NE (source->manager.getMasterChain(), nullptr);
    ASSERT_NE (source->manager.getPresetManager(), nullptr);
    source->manager.getMasterChain()->setSlotEffectType (0, 2, false);
    // The loadedPreset field names this preset, so it is saved before any state that refers to it
    // is loaded.
    ASSERT_TRUE (source->manager.getPresetManager()->savePreset ("UStored", {}, true));

    // Built as a plug-in like the source and the loaded instances, so that the same groups of
    // fields are written on all sides.
    const auto fresh = savedInstance (*makeInstance (true));

    auto aiOn = fresh;
    aiOn.masterEffects = BWStateText::chainToText (source->manager.getMasterChain());
    // Negating the fresh value differs whatever the default is. The fixed values below rely on
    // expectEveryFieldVaried to fail if a default ever becomes equal to one of them.
    aiOn.performanceMode = ! fresh.performanceMode;
    aiOn.masterVolume = 0.5f;
    aiOn.complexity = 70;
    aiOn.lockMidiOutNotes = true;
    aiOn.isSync = false;
    aiOn.tempo = 101.0;
    aiOn.editorHeight = 900;
    aiOn.editorWidth = 1200;
    aiOn.selectedTrack = 3;
    aiOn.sequencerMode = BWSequencerMode_Volume;
    aiOn.aiActive = true;
    aiOn.loadedPreset = "UStored";
    aiOn.generationSelection = BWGenerationSelection_Sounds;
    aiOn.fxPanelVisible = true;

    // A dice mode other than Random switches the A.I. flag off: a fixture of its own.
    auto smart = aiOn;
    smart.aiActive = false;
    smart.diceMode = BWDiceMode_Smart;

    const std::vector<std::pair<const char*, BWManager::StoredState>> fixtures { { "A.I. on", aiOn },
                                                                                 { "smart dice", smart } };
    expectEveryFieldVaried (BWManager::storedFields(), fresh, { aiOn, smart });

    for (const auto& [name, want] : fixtures)
    {
        const auto state = stateWithOverrides (
            source->manager, [&] (zib::Writer& root) { zib::writeFields (root, BWManager::storedFields(), want); });
        auto loaded = makeInstance (true);
        loadHost (*loaded, state);
        expectSameFields (BWManager::storedFields(), want, savedInstance (*loaded), name);
    }
}

TEST (StoredFieldsApply, EveryPerformanceOptionComesBackFromALoad)
{
    auto source = makeInstance (false);
    const auto fresh = savedOptions (*makeInstance (false));

    auto want = fresh;
    want.holdCue = want.holdSolo = want.holdSnapshot = want.quant = want.retrigger = true;
    want.snapshotAction = BWSnapshotAction_Lock;
    // A single fixture is enough here, as it moves all six options off their fresh values at once.
    expectEveryFieldVaried (BWPerformanceManager::storedFields(), fresh, { want });

    const auto state = stateWithOverrides (source->manager, [&] (zib::Writer& root) {
        // The options live in a child element, which is opened and ended inside the callback,
        // before the rest of the root is written.
        auto w = root.beginElement (BWStateIds::instance::performance);
        zib::writeFields (w, BWPerformanceManager::storedFields(), want);
        w.endElement();
    });
    auto loaded = makeInstance (false);
    loadHost (*loaded, state);
    expectSameFields (BWPerformanceManager::storedFields(), want, savedOptions (*loaded), "options");
}

// Looks at the four tables alone, with no instance built and no state loaded, so it does not
// depend on the fixtures above.
TEST (StoredFieldsApply, EveryTableNamesHowEachFieldIsApplied)
{
    EXPECT_TRUE (zib::everyFieldApplied (BWTrack::storedFields()));
    EXPECT_TRUE (zib::everyFieldApplied (BWDice::storedFields()));
    EXPECT_TRUE (zib::everyFieldApplied (BWManager::storedFields()));
    EXPECT_TRUE (zib::everyFieldApplied (BWPerformanceManager::storedFields()));
}
