/*
 * Turns controller and note messages into new bindings while learn mode is on and into command
 * runs while it is off, and keeps the bindings in a file that several instances share. Edits go
 * into the table of atomics under tableLock, and listeners are told once the editing method's own
 * lock scope has ended. fileTable remembers what the disk last held, so comparing it with the live
 * table shows which entries were edited here. Each write first merges the file's current content
 * on that basis, then replaces the whole file. During learn mode single edits are not written;
 * leaving the mode writes them together.
 */
#include "manager/BWMidiLearnManager.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWUserNotifier.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_SafeFile.h"
#include "foundation/zib_Writer.h"
#include "manager/BWManager.h"
#include "manager/BWMidiCommandDispatch.h"
#include "manager/BWMidiManager.h"

using namespace zib::literals;

namespace
{
// These ids mark the elements of the mapping file. The asserts below pin their values, so changing
// a string stops the build instead of making existing files unreadable.
constexpr uint32_t idStateVersion = "stateVersion"_id;
constexpr uint32_t idMidiMappings = "midiMappings"_id;
static_assert (idStateVersion == 0x76D28A1Au);
static_assert (idMidiMappings == 0xD5130583u);

// Written at the head of the file. A file with a higher number is not read at all; lower numbers
// go through the same reading code.
constexpr uint8_t mappingFileVersion = 2;

// The controller is kept in 16 bits and the result has 8, so it is capped rather than cut: a
// stored 300 gives 255, which means none, where a plain cast would give 44.
uint8_t liveNumber (const BWMidiMappingValues& v)
{
    return v.useCC ? (uint8_t) std::min<uint16_t> (v.cc, 255) : v.note;
}
} // namespace

BWMidiLearnManager::BWMidiLearnManager (BWManager& m)
    : BWMidiLearnManager (getDefaultMappingFile(), [&m] (BWPopupType type) { m.userNotifier().addPopupMessage (type); })
{
    manager = &m;
    // The delegated constructor has already loaded the file under the own lock. From here on the
    // table shares the MIDI manager's lock, which therefore has to exist before this constructor
    // runs.
    tableLock = &m.getMidiManager().lock;
    dispatch = std::make_unique<BWMidiCommandDispatch> (m, *this);
    // The handler holds a bare pointer to the object that dispatch owns, so whoever replaces
    // dispatch must set a new handler too.
    commandHandler = [d = dispatch.get()] (int index, const juce::MidiMessage& message) { d->run (index, message); };
}

// Defined here because the unique_ptr member needs the complete BWMidiCommandDispatch to delete
// it, and the header only declares that class.
BWMidiLearnManager::~BWMidiLearnManager() = default;

BWMidiLearnManager::BWMidiLearnManager (const juce::File& mappingFile, std::function<void (BWPopupType)> popup)
    : file (mappingFile), showPopup (std::move (popup))
{
    // Clearing comes first, so entries that the file does not supply start out unassigned and in
    // controller mode.
    removeAllMappings();
    loadStateFromFile();
}

juce::File BWMidiLearnManager::getDefaultMappingFile() { return appDataFolder.getChildFile ("MidiMappings.bwx"); }

//==============================================================================

void BWMidiLearnManager::handleMidiMessage (const juce::MidiMessage& message)
{
    if (! learnModeActive)
    {
        // Outside learn mode the table is only searched. -1 means that no entry matches, and the
        // message is dropped.
        const int index = findMapping (message);
        if (index >= 0 && commandHandler)
            commandHandler (index, message);
        return;
    }

    // Read once, so the checks below use one value. noTarget fails the range check, so nothing is
    // learned until a command has been chosen.
    const uint8_t target = learnTarget;
    if (target >= numMidiCommands)
        return;
    // The entry's kind decides what it can learn: a key pressed while a controller is awaited is
    // ignored and the target stays. JUCE does not count a note-on with velocity 0 as a note-on, so
    // a release teaches nothing.
    const bool targetUsesCC = mappings[target].useCC;
    uint8_t number = 0;
    if (message.isController() && targetUsesCC)
        number = (uint8_t) message.getControllerNumber();
    else if (message.isNoteOn() && ! targetUsesCC)
        number = (uint8_t) message.getNoteNumber();
    else
        return;

    // The order matters: the first call clears the number from the target's own entry as well, so
    // running it second would wipe out what was just learned.
    removeDuplicatedMapping (number);
    setMappingComponent (number);
}

int BWMidiLearnManager::findMapping (const juce::MidiMessage& message) const
{
    // Note-offs match as well, so the handler hears a key's release and not just its press. The
    // MIDI channel is not compared.
    const bool controller = message.isController();
    if (! controller && ! message.isNoteOnOrOff())
        return -1;
    const int number = controller ? message.getControllerNumber() : message.getNoteNumber();
    for (size_t i = 0; i < mappings.size(); ++i)
    {
        const auto& m = mappings[i];
        if (m.useCC != controller)
            continue;
        // Message numbers end at 127, so an unassigned entry, holding 255, cannot match. If two
        // entries share a number, the lower index wins.
        if ((controller ? (int) m.cc.load() : (int) m.note.load()) == number)
            return (int) i;
    }
    return -1;
}

//==============================================================================

void BWMidiLearnManager::setActive (bool active)
{
    // Another instance may have learned since this one last looked at the file.
    if (active)
        refreshFromFile();
    {
        // Target and flag change in one locked step, so the audio thread cannot start learning
        // into a target left over from an earlier session.
        const juce::ScopedLock sl (*tableLock);
        learnTarget = noTarget;
        learnModeActive = active;
    }
    assignState = midiLearnIdle;
    listeners.call ([this] (Listener& l) { l.learnModeChanged (learnModeActive); });
    listeners.call ([this] (Listener& l) { l.assignStateChanged (assignState); });
    // Writes the edits that writeUnlessLearning held back and the numbers learned from MIDI, which
    // are not written when they arrive.
    if (! active)
        writeStateToFile();
}

std::vector<uint8_t> BWMidiLearnManager::clearNumber (uint8_t number, bool byCC, int keep)
{
    std::vector<uint8_t> cleared;
    // 255 would match every empty entry and report them all as cleared.
    if (number == unassigned)
        return cleared;
    for (size_t i = 0; i < mappings.size(); ++i)
    {
        // The entry's own useCC is not consulted: clearing controller 20 also takes it from an
        // entry that currently answers to its key but still carries 20 as its controller.
        auto& m = mappings[i];
        if ((int) i == keep || (byCC ? m.cc != number : m.note != number))
            continue;
        if (byCC)
            m.cc = unassigned;
        else
            m.note = unassigned;
        cleared.push_back ((uint8_t) i);
    }
    return cleared;
}

void BWMidiLearnManager::removeDuplicatedMapping (const uint8_t& number)
{
    const uint8_t target = learnTarget;
    if (target >= numMidiCommands)
        return;
    // Called on the audio thread with the lock already held (recursive).
    std::vector<uint8_t> cleared;
    {
        const juce::ScopedLock sl (*tableLock);
        cleared = clearNumber (number, mappings[target].useCC, -1);
    }
    for (const auto index : cleared)
        listeners.call ([index] (Listener& l) { l.mappingRemoved (index); });
}

// Only the number of the target's current kind is replaced. The target stays selected, so moving
// controller 20 and then 21 leaves the entry on 21.
void BWMidiLearnManager::setMappingComponent (uint8_t number)
{
    const uint8_t target = learnTarget;
    if (target >= numMidiCommands)
        return;
    {
        const juce::ScopedLock sl (*tableLock);
        auto& m = mappings[target];
        if (m.useCC)
            m.cc = number;
        else
            m.note = number;
    }
    listeners.call ([number, target] (Listener& l) { l.mappingAssigned (number, target); });
}

// Nothing is written here. The entry now differs from fileTable, which is how the next write
// recognises the removal as an edit.
void BWMidiLearnManager::removeMapping (uint8_t target)
{
    if (target >= numMidiCommands)
        return;
    {
        const juce::ScopedLock sl (*tableLock);
        mappings[target].cc = unassigned;
        mappings[target].note = unassigned;
    }
    listeners.call ([target] (Listener& l) { l.mappingRemoved (target); });
}

void BWMidiLearnManager::removeAllMappings()
{
    {
        const juce::ScopedLock sl (*tableLock);
        for (auto& m : mappings)
        {
            m.cc = unassigned;
            m.note = unassigned;
            m.useCC = true;
        }
    }
    // Listeners hear of each index, including entries that had no number before.
    for (size_t i = 0; i < mappings.size(); ++i)
    {
        const auto index = (uint8_t) i;
        listeners.call ([index] (Listener& l) { l.mappingRemoved (index); });
    }
}

bool BWMidiLearnManager::resetAllMappings()
{
    // The file is written even in learn mode. If that fails the result is false, but the table in
    // memory is already cleared.
    removeAllMappings();
    return writeStateToFile();
}

void BWMidiLearnManager::setShowAssingState (MidiLearnAssignedState state)
{
    // The exchange stores and compares in one step, so of two threads setting the same new state
    // only one notifies.
    if (assignState.exchange (state) == state)
        return;
    listeners.call ([state] (Listener& l) { l.assignStateChanged (state); });
}

void BWMidiLearnManager::setLearnTarget (uint8_t target)
{
    const juce::ScopedLock sl (*tableLock);
    learnTarget = target < numMidiCommands ? target : noTarget;
}

void BWMidiLearnManager::writeUnlessLearning()
{
    if (! learnModeActive)
        writeStateToFile();
}

void BWMidiLearnManager::assignMapping (uint8_t target, uint8_t number)
{
    if (target >= numMidiCommands)
        return;
    // 128 and above all mean "clear this command". clearNumber then returns an empty list, so no
    // other entry is touched.
    if (number > 127)
        number = unassigned;
    std::vector<uint8_t> cleared;
    {
        const juce::ScopedLock sl (*tableLock);
        // The command also becomes the learn target, so with learn mode on the next matching
        // message goes to it.
        learnTarget = target;
        auto& m = mappings[target];
        const bool byCC = m.useCC;
        // If entry 9 holds controller 20 and command 5 is given 20, the list is {9}: listeners
        // hear mappingRemoved (9), then mappingAssigned (20, 5). Passing the target as keep leaves
        // it out of the list when it already had the number.
        cleared = clearNumber (number, byCC, (int) target);
        if (byCC)
            m.cc = number;
        else
            m.note = number;
    }
    writeUnlessLearning();
    for (const auto index : cleared)
        listeners.call ([index] (Listener& l) { l.mappingRemoved (index); });
    if (number == unassigned)
        listeners.call ([target] (Listener& l) { l.mappingRemoved (target); });
    else
        listeners.call ([number, target] (Listener& l) { l.mappingAssigned (number, target); });
}

void BWMidiLearnManager::setMappingUseCC (uint8_t target, bool useCC)
{
    if (target >= numMidiCommands)
        return;
    {
        const juce::ScopedLock sl (*tableLock);
        // Both numbers stay stored: an entry with controller 20 and key 60 answers to one or the
        // other by this flag alone.
        mappings[target].useCC = useCC;
    }
    writeUnlessLearning();
}

void BWMidiLearnManager::setMappingMode (uint8_t target, bool toggleMode)
{
    if (target >= numMidiCommands)
        return;
    {
        const juce::ScopedLock sl (*tableLock);
        mappings[target].mode = toggleMode;
    }
    writeUnlessLearning();
}

uint8_t BWMidiLearnManager::getLiveNumber (uint8_t target) const
{
    if (target >= numMidiCommands)
        return unassigned;
    const auto& m = mappings[target];
    return m.useCC ? (uint8_t) std::min<uint16_t> (m.cc, 255) : m.note.load();
}

//==============================================================================

BWMidiLearnManager::Table BWMidiLearnManager::getTable() const
{
    Table t;
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = { mappings[i].cc, mappings[i].note, mappings[i].useCC, mappings[i].mode };
    return t;
}

// Tells no listener. mergeWithFile follows it with notifyChanges, while loading at construction
// needs no such call.
void BWMidiLearnManager::setTable (const Table& t)
{
    const juce::ScopedLock sl (*tableLock);
    for (size_t i = 0; i < t.size(); ++i)
    {
        mappings[i].cc = t[i].cc;
        mappings[i].note = t[i].note;
        mappings[i].useCC = t[i].useCC;
        mappings[i].mode = t[i].mode;
    }
}

BWMidiLearnManager::ReadResult BWMidiLearnManager::readFile (Table& table) const
{
    // 119 short records: a file far larger, or a FIFO or device in its place,
    // is no mapping file and never waited on.
    const auto data = zib::readRegularFile (file, 1 << 20);
    if (! data)
        return ReadResult::missing;
    juce::MemoryInputStream in (*data, false);
    try
    {
        zib::Reader reader (in);
        // Returns before any record is read, so the caller's table is untouched.
        if (reader.readUInt8 (idStateVersion) > mappingFileVersion)
            return ReadResult::newerVersion;
        // The caller passes a filled table: a file with 10 records replaces entries 0 to 9 and
        // leaves the others, and records beyond the table's end are ignored.
        reader.readList<uint16_t, uint8_t, bool, bool> (idMidiMappings, [&table] (uint64_t i, const auto& r) {
            if (i < table.size())
                table[i] = { std::get<0> (r), std::get<1> (r), std::get<2> (r), std::get<3> (r) };
        });
    }
    catch (const zib::SerializationError&)
    {
        // A damaged file keeps what was read before the damage; the rest stays as it was.
    }
    return ReadResult::read;
}

void BWMidiLearnManager::loadStateFromFile()
{
    auto table = getTable();
    const auto result = readFile (table);
    if (result == ReadResult::newerVersion)
    {
        if (showPopup)
            showPopup (BWPopupType::newerVersion);
        // Makes the live table the point of comparison, so the bindings held now do not count as
        // edits.
        fileTable = getTable();
        return;
    }
    setTable (table);
    fileTable = table;
}

void BWMidiLearnManager::mergeWithFile()
{
    // Starts from the last known file content, so records lost to damage look unchanged instead of
    // reset.
    Table onDisk = fileTable;
    if (readFile (onDisk) != ReadResult::read)
        return;

    // If fileTable has controller 20 for an entry, the file now has 22 and this instance 21, then
    // 21 stays. Had this instance still held 20, it would take 22.
    const auto current = getTable();
    auto merged = onDisk;
    std::array<bool, numMidiCommands> editedHere {};
    for (size_t i = 0; i < merged.size(); ++i)
        if (current[i] != fileTable[i])
        {
            merged[i] = current[i];
            editedHere[i] = true;
        }

    // A number learned here takes precedence over the same number learned elsewhere.
    for (size_t i = 0; i < merged.size(); ++i)
    {
        if (! editedHere[i])
            continue;
        for (size_t j = 0; j < merged.size(); ++j)
        {
            // Entries edited here do not clear each other; only those taken from the file give
            // way. If entry 3 learned controller 20 here and the file gives 20 to entry 7, entry 7
            // loses it.
            if (j == i || editedHere[j])
                continue;
            if (merged[i].cc != unassigned && merged[j].cc == merged[i].cc)
                merged[j].cc = unassigned;
            if (merged[i].note != unassigned && merged[j].note == merged[i].note)
                merged[j].note = unassigned;
        }
    }

    setTable (merged);
    // The file's content is remembered, not the merged table, so local edits still count as edits
    // until a write succeeds.
    fileTable = onDisk;
    notifyChanges (current);
}

void BWMidiLearnManager::notifyChanges (const Table& before)
{
    const auto now = getTable();
    for (size_t i = 0; i < now.size(); ++i)
    {
        // Only a change in what the entry answers to is reported. A new mode, or a new key number
        // on an entry in controller mode, passes silently.
        if (liveNumber (now[i]) == liveNumber (before[i]) && now[i].useCC == before[i].useCC)
            continue;
        const auto index = (uint8_t) i;
        const auto number = liveNumber (now[i]);
        if (number == unassigned)
            listeners.call ([index] (Listener& l) { l.mappingRemoved (index); });
        else
            listeners.call ([number, index] (Listener& l) { l.mappingAssigned (number, index); });
    }
}

void BWMidiLearnManager::refreshFromFile() { mergeWithFile(); }

bool BWMidiLearnManager::writeStateToFile()
{
    // The whole table is written below, so without this merge it would undo what other instances
    // stored in the meantime.
    mergeWithFile();

    // Only an empty folder in the way is cleared; anything with content is left alone.
    if (file.isDirectory() && ! file.deleteFile())
        return false;
    if (! file.getParentDirectory().createDirectory())
        return false;

    // One copy is both written and remembered. An edit that arrives during the write differs from
    // that copy and goes out with the next one.
    const auto table = getTable();
    const auto result = zib::writeStreamToFile (file, [&table] (zib::Writer& root) {
        root.writeUInt8 (idStateVersion, mappingFileVersion);
        root.writeIndexedList<uint16_t, uint8_t, uint8_t, uint8_t> (
            idMidiMappings, table.size(), [&table] (uint64_t i) {
                const auto& m = table[(size_t) i];
                return std::tuple<uint16_t, uint8_t, uint8_t, uint8_t> { m.cc, m.note, (uint8_t) (m.useCC ? 1 : 0),
                                                                         (uint8_t) (m.mode ? 1 : 0) };
            });
    });
    if (result.failed())
        return false;
    // Reached only after a successful write; after a failure the edits stay pending against the
    // old fileTable.
    fileTable = table;
    return true;
}
