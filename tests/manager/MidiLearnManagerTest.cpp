#include "ManagerTestSupport.h"

#include "manager/BWMidiLearnManager.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tamborix::test;
using namespace zib::literals;

namespace
{
struct Recorder : BWMidiLearnManager::Listener
{
    std::vector<juce::String> events;
    void learnModeChanged (bool a) override { events.push_back ("mode " + juce::String ((int) a)); }
    void mappingAssigned (uint8_t n, uint8_t t) override
    {
        events.push_back ("assigned " + juce::String (n) + " " + juce::String (t));
    }
    void mappingRemoved (uint8_t t) override { events.push_back ("removed " + juce::String (t)); }
    void assignStateChanged (MidiLearnAssignedState s) override { events.push_back ("state " + juce::String (s)); }
};

juce::MidiMessage cc (int number, int value = 100) { return juce::MidiMessage::controllerEvent (1, number, value); }
juce::MidiMessage noteOn (int note) { return juce::MidiMessage::noteOn (1, note, (uint8_t) 100); }

// The record bytes of a whole table of unassigned controller entries in toggle mode.
juce::MemoryBlock defaultRecords (size_t count)
{
    juce::MemoryBlock b;
    for (size_t i = 0; i < count; ++i)
        b.append ("\xFF\x00\xFF\x01\x01", 5);
    return b;
}

// A mapping file as another writer might leave it: any version, any number of records.
void writeMappingFile (const juce::File& f, uint8_t version, const juce::MemoryBlock& records)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        auto root = zib::Writer::startStream (out);
        root.writeUInt8 ("stateVersion"_id, version);
        const auto count = records.getSize() / 5;
        root.writeIndexedList<uint16_t, uint8_t, uint8_t, uint8_t> ("midiMappings"_id, count, [&records] (uint64_t i) {
            const auto* r = static_cast<const uint8_t*> (records.getData()) + i * 5;
            return std::tuple<uint16_t, uint8_t, uint8_t, uint8_t> { (uint16_t) (r[0] | (r[1] << 8)), r[2], r[3],
                                                                     r[4] };
        });
        root.endElement();
    }
    ASSERT_TRUE (f.replaceWithData (block.getData(), block.getSize()));
}

struct MidiLearn : ::testing::Test
{
    TempDir dir;
    juce::File file = dir / "MidiMappings.bwx";
    std::vector<BWPopupType> popups;

    std::unique_ptr<BWMidiLearnManager> make()
    {
        return std::make_unique<BWMidiLearnManager> (file, [this] (BWPopupType t) { popups.push_back (t); });
    }

    static void learn (BWMidiLearnManager& m, uint8_t target, const juce::MidiMessage& message)
    {
        m.learnTarget = target;
        m.handleMidiMessage (message);
    }
};

TEST_F (MidiLearn, LearningMovesANumberToTheTargetAndTellsListeners)
{
    auto m = make();
    Recorder rec;
    m->addListener (&rec);
    m->setActive (true);
    rec.events.clear();

    learn (*m, 39, cc (20)); // "Shuffle"
    EXPECT_EQ (rec.events, (std::vector<juce::String> { "assigned 20 39" }));

    rec.events.clear();
    learn (*m, 6, cc (20)); // "Mixer" takes it over
    EXPECT_EQ (rec.events, (std::vector<juce::String> { "removed 39", "assigned 20 6" }));
    EXPECT_EQ (m->mappings[39].cc, 255);
    EXPECT_EQ (m->mappings[6].cc, 20);

    // The same entry again: only the second number stays, the first is free.
    learn (*m, 6, cc (21));
    EXPECT_EQ (m->mappings[6].cc, 21);
    learn (*m, 0, cc (20));
    EXPECT_EQ (m->mappings[0].cc, 20);
    EXPECT_EQ (m->mappings[6].cc, 21);

    // Key entries learn from note-ons only; controllers and note-offs are ignored.
    m->mappings[116].useCC = false; // "Complexity"
    rec.events.clear();
    learn (*m, 116, cc (30));
    learn (*m, 116, juce::MidiMessage::noteOff (1, 40));
    learn (*m, 116, juce::MidiMessage::noteOn (1, 40, (uint8_t) 0));
    EXPECT_TRUE (rec.events.empty());
    learn (*m, 116, noteOn (40));
    EXPECT_EQ (m->mappings[116].note, 40);
    EXPECT_EQ (m->mappings[116].cc, 255);

    // A controller entry ignores keys; no target ignores everything.
    learn (*m, 1, noteOn (41));
    m->learnTarget = BWMidiLearnManager::noTarget;
    m->handleMidiMessage (cc (50));
    EXPECT_EQ (m->mappings[1].cc, 255);
    EXPECT_EQ (m->mappings[1].note, 255);
    EXPECT_EQ (rec.events, (std::vector<juce::String> { "assigned 40 116" }));
    m->removeListener (&rec);
}

TEST_F (MidiLearn, OutsideLearnModeTheFirstMatchingEntryRunsAndNothingIsLearned)
{
    auto m = make();
    m->mappings[5].cc = 7;
    m->mappings[9].cc = 7; // a table edited by hand: the first entry wins
    m->mappings[12].useCC = false;
    m->mappings[12].note = 7;
    m->mappings[12].cc = 8; // kept, but not live

    std::vector<std::pair<int, int>> ran;
    m->commandHandler = [&ran] (int index, const juce::MidiMessage& msg) {
        ran.push_back ({ index, msg.getRawData()[0] & 0xF0 });
    };
    m->learnTarget = 3;
    m->handleMidiMessage (cc (7));
    m->handleMidiMessage (noteOn (7));
    m->handleMidiMessage (juce::MidiMessage::noteOff (1, 7));
    m->handleMidiMessage (cc (8));
    m->handleMidiMessage (noteOn (8));
    EXPECT_EQ (ran, (std::vector<std::pair<int, int>> { { 5, 0xB0 }, { 12, 0x90 }, { 12, 0x80 } }));
    EXPECT_EQ (m->mappings[3].cc, 255);
}

TEST_F (MidiLearn, RemovingAllLeavesUnassignedControllersAndKeepsModes)
{
    auto m = make();
    m->mappings[4].useCC = false;
    m->mappings[4].note = 60;
    m->mappings[4].mode = false;
    m->mappings[8].cc = 3;
    Recorder rec;
    m->addListener (&rec);
    m->removeAllMappings();
    ASSERT_EQ (rec.events.size(), 119u);
    for (size_t i = 0; i < 119; ++i)
        EXPECT_EQ (rec.events[i], "removed " + juce::String ((int) i));
    const auto t = m->getTable();
    for (size_t i = 0; i < t.size(); ++i)
    {
        EXPECT_EQ (t[i].cc, 255);
        EXPECT_EQ (t[i].note, 255);
        EXPECT_TRUE (t[i].useCC);
        EXPECT_EQ (t[i].mode, i != 4) << i;
    }
    m->removeListener (&rec);
}

TEST_F (MidiLearn, FileHoldsOneFiveByteRecordPerCommand)
{
    auto m = make();
    EXPECT_FALSE (file.exists());
    m->setActive (true);
    m->setActive (false); // written even though nothing was learned
    ASSERT_TRUE (file.existsAsFile());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* b = static_cast<const uint8_t*> (bytes.getData());
    ASSERT_GT (bytes.getSize(), 4u + 595u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 4), "bwst");

    const juce::MemoryBlock version ("\x1A\x8A\xD2\x76\x10\x01\x02\x02", 8);
    juce::MemoryBlock listHeader ("\x83\x05\x13\xD5\x20\x53\x02\x00\x00\x00\x00\x00\x00", 13);
    auto find = [&bytes] (const juce::MemoryBlock& needle) -> int64_t {
        const auto* h = static_cast<const uint8_t*> (bytes.getData());
        for (size_t i = 0; i + needle.getSize() <= bytes.getSize(); ++i)
            if (std::memcmp (h + i, needle.getData(), needle.getSize()) == 0)
                return (int64_t) i;
        return -1;
    };
    const auto versionAt = find (version);
    const auto listAt = find (listHeader);
    ASSERT_GE (versionAt, 0);
    ASSERT_GT (listAt, versionAt);
    // The records close the stream: 119 unassigned controller entries in toggle mode.
    ASSERT_EQ ((size_t) listAt + 13 + 595, bytes.getSize());
    EXPECT_EQ (std::memcmp (b + listAt + 13, defaultRecords (119).getData(), 595), 0);

    // A learned key entry round-trips through a second instance.
    m->mappings[116].useCC = false;
    m->mappings[116].note = 62;
    m->mappings[116].mode = false;
    m->mappings[3].cc = 127;
    ASSERT_TRUE (m->writeStateToFile());
    auto other = make();
    EXPECT_EQ (other->getTable(), m->getTable());
    EXPECT_TRUE (popups.empty());
}

TEST_F (MidiLearn, ReadingIsForgivingAndRefusesNewerFiles)
{
    // No file: the defaults.
    EXPECT_EQ (make()->getTable(), BWMidiLearnManager::Table {});

    // Too many records: the extra one is ignored; too few: the rest keep their defaults.
    auto records = defaultRecords (120);
    static_cast<uint8_t*> (records.getData())[0] = 11; // entry 0: cc 11
    static_cast<uint8_t*> (records.getData())[5 * 118 + 3] = 0; // entry 118: key entry
    static_cast<uint8_t*> (records.getData())[5 * 119] = 12;
    writeMappingFile (file, 2, records);
    auto t = make()->getTable();
    EXPECT_EQ (t[0].cc, 11);
    EXPECT_FALSE (t[118].useCC);

    records.setSize (100 * 5);
    static_cast<uint8_t*> (records.getData())[5 * 99 + 4] = 7; // any non-zero reads as true
    writeMappingFile (file, 2, records);
    t = make()->getTable();
    EXPECT_EQ (t[0].cc, 11);
    EXPECT_TRUE (t[99].mode);
    EXPECT_TRUE (t[118].useCC);
    EXPECT_TRUE (popups.empty());

    // A newer file: the newer-version popup, defaults kept, and the newer file is not read.
    writeMappingFile (file, 3, records);
    EXPECT_EQ (make()->getTable(), BWMidiLearnManager::Table {});
    EXPECT_EQ (popups, std::vector<BWPopupType> { BWPopupType::newerVersion });

    // Not a "bwst" stream: defaults, no popup.
    ASSERT_TRUE (file.replaceWithText ("MThd not a mapping file"));
    EXPECT_EQ (make()->getTable(), BWMidiLearnManager::Table {});
    EXPECT_EQ (popups.size(), 1u);
}

TEST_F (MidiLearn, WritingReplacesAnEmptyFolderAndKeepsTheOldFileOnFailure)
{
    ASSERT_TRUE (file.createDirectory());
    auto m = make();
    m->mappings[2].cc = 9;
    ASSERT_TRUE (m->writeStateToFile());
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (make()->getTable()[2].cc, 9);

    // A folder that cannot take the temporary file: the write fails and the old file stays.
    const auto before = file.loadFileAsString();
    auto folder = dir.dir;
    ASSERT_TRUE (folder.setReadOnly (true));
    m->mappings[2].cc = 10;
    const bool written = m->writeStateToFile();
    folder.setReadOnly (false);
    if (::geteuid() != 0) // root writes anywhere
    {
        EXPECT_FALSE (written);
        EXPECT_EQ (file.loadFileAsString(), before);
    }
}

TEST_F (MidiLearn, InstancesSharingTheFileKeepEachOthersMappings)
{
    auto a = make();
    auto b = make();

    b->setActive (true);
    learn (*b, 10, cc (40));
    b->setActive (false);

    // a has not seen b's mapping; opening learn mode takes it in.
    Recorder rec;
    a->addListener (&rec);
    EXPECT_EQ (a->mappings[10].cc, 255);
    a->setActive (true);
    EXPECT_EQ (a->mappings[10].cc, 40);
    EXPECT_NE (std::find (rec.events.begin(), rec.events.end(), "assigned 40 10"), rec.events.end());
    learn (*a, 20, cc (41));
    a->removeListener (&rec);

    // b learns again while a is still learning; neither write loses the other's entry.
    b->setActive (true);
    learn (*b, 30, cc (42));
    b->setActive (false);
    a->setActive (false);

    auto t = make()->getTable();
    EXPECT_EQ (t[10].cc, 40);
    EXPECT_EQ (t[20].cc, 41);
    EXPECT_EQ (t[30].cc, 42);

    // Both learn the same controller: the later writer's entry keeps it, the other loses it.
    a->setActive (true);
    b->setActive (true);
    learn (*b, 50, cc (60));
    learn (*a, 51, cc (60));
    b->setActive (false);
    a->setActive (false);
    t = make()->getTable();
    EXPECT_EQ (t[51].cc, 60);
    EXPECT_EQ (t[50].cc, 255);
    EXPECT_EQ (a->getTable(), t);
}

TEST (MidiLearnThroughProcessor, ControllersReachLearningThroughTheMidiInput)
{
    auto processor = std::make_unique<BWProcessor>();
    auto& learnManager = processor->manager.getMidiLearnManager();
    processor->prepareToPlay (44100.0, 256);
    learnManager.setActive (true);
    learnManager.learnTarget = 32; // "Select All Tracks"

    juce::AudioBuffer<float> buffer (std::max (2, processor->getTotalNumOutputChannels()), 256);
    juce::MidiBuffer midi;
    midi.addEvent (cc (33), 10);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (learnManager.mappings[32].cc, 33);

    std::vector<int> ran;
    learnManager.setActive (false);
    learnManager.commandHandler = [&ran] (int index, const juce::MidiMessage&) { ran.push_back (index); };
    midi.clear();
    midi.addEvent (cc (33), 0);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (ran, std::vector<int> { 32 });
    learnManager.commandHandler = nullptr;
    processor->releaseResources();

    EXPECT_EQ (BWMidiLearnManager (BWMidiLearnManager::getDefaultMappingFile(), {}).getTable()[32].cc, 33);
    BWMidiLearnManager::getDefaultMappingFile().deleteFile();
}
} // namespace
