#pragma once

#include <JuceHeader.h>

#include "foundation/BWMidiCommands.h"
#include "foundation/BWUserNotifier.h"
#include "foundation/zib_ListenerList.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BWManager;
class BWMidiCommandDispatch;

// What the header panel hints at while the overlay waits for MIDI.
using MidiLearnAssignedState = uint8_t;
inline constexpr MidiLearnAssignedState midiLearnIdle = 0;
inline constexpr MidiLearnAssignedState midiLearnWaitingForController = 1;
inline constexpr MidiLearnAssignedState midiLearnWaitingForKey = 2;

// One learnable command's binding. Each field is read by the audio thread while the
// views edit it, so each is an atomic of its own.
struct BWMidiMapping
{
    std::atomic<uint16_t> cc { 255 }; // 0..127, 255 = none
    std::atomic<uint8_t> note { 255 }; // 0..127, 255 = none
    std::atomic<bool> useCC { true }; // false: the entry answers to its key
    std::atomic<bool> mode { true }; // key entries of on/off commands: toggle, else momentary
};

// A plain copy of one binding, as stored in the mapping file.
struct BWMidiMappingValues
{
    uint16_t cc = 255;
    uint8_t note = 255;
    bool useCC = true;
    bool mode = true;
    bool operator== (const BWMidiMappingValues&) const = default;
};

// Binds the learnable commands (midiCommands order) to controllers or keys, keeps
// the bindings in "MidiMappings.bwx" in the per-user folder, shared by every
// instance, and hands matched MIDI to the command dispatch.
class BWMidiLearnManager
{
public:
    using Table = std::array<BWMidiMappingValues, numMidiCommands>;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void learnModeChanged (bool /*active*/) {}
        virtual void mappingAssigned (uint8_t /*number*/, uint8_t /*target*/) {}
        virtual void mappingRemoved (uint8_t /*target*/) {}
        virtual void assignStateChanged (MidiLearnAssignedState) {}
    };

    static constexpr uint8_t noTarget = 255;
    static constexpr uint8_t unassigned = 255;

    // Runs the bound commands on the manager's model.
    explicit BWMidiLearnManager (BWManager& manager);
    // Over a mapping file of the caller's choosing; showPopup (may be empty) raises a popup of a type.
    BWMidiLearnManager (const juce::File& mappingFile, std::function<void (BWPopupType)> showPopup);
    ~BWMidiLearnManager();

    static juce::File getDefaultMappingFile();

    // Audio thread, under the MIDI lock: learns in learn mode, else runs the bound command.
    void handleMidiMessage (const juce::MidiMessage& message);

    // The first entry whose live number matches a controller or note message, or -1.
    int findMapping (const juce::MidiMessage& message) const;

    void setActive (bool active);
    // Under the table lock: every entry holding the number in the learn target's kind
    // loses it (one mappingRemoved each), then the target takes it (mappingAssigned).
    void removeDuplicatedMapping (const uint8_t& number);
    void setMappingComponent (uint8_t number);
    // The entry's numbers become none (its kind and mode stay); mappingRemoved.
    void removeMapping (uint8_t target);
    void removeAllMappings();
    // Stores the hint state; listeners hear of it only when it changed.
    void setShowAssingState (MidiLearnAssignedState state);

    // The operations of the settings list and the mapping overlay. Each takes the
    // table lock itself; none opens an undo step (mappings are no part of the state).
    void setLearnTarget (uint8_t target);
    // A number chosen in the list for a command (255 clears it): it leaves every other
    // command of the same kind; the file is written unless learn mode is on.
    void assignMapping (uint8_t target, uint8_t number);
    void setMappingUseCC (uint8_t target, bool useCC);
    void setMappingMode (uint8_t target, bool toggleMode);
    // The settings panel's "Reset": every entry unassigned and in controller mode,
    // each keeping its mode; mappingRemoved for all, then the file is written.
    bool resetAllMappings();
    // The number the entry answers to now (its controller or its key), 255 for none.
    uint8_t getLiveNumber (uint8_t target) const;

    // Writes the whole table through a temporary file, first taking in what other
    // instances wrote since this one last read or wrote the file. False (and the
    // old file kept) when it cannot be written.
    bool writeStateToFile();
    void loadStateFromFile();
    // Takes in entries another instance changed on disk; entries edited here and not
    // yet written keep their values.
    void refreshFromFile();

    Table getTable() const;
    void setTable (const Table& table);

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    // Runs the command at a mapping index for a matched message (the manager's dispatch
    // by default; tests may put their own in).
    std::function<void (int index, const juce::MidiMessage&)> commandHandler;
    // The manager's commands; null without a manager.
    std::unique_ptr<BWMidiCommandDispatch> dispatch;

    BWManager* manager = nullptr;
    // Guards the table, the target and the flag against the audio thread's learning:
    // the MIDI manager's lock in an instance, an own one without.
    juce::CriticalSection ownTableLock;
    juce::CriticalSection* tableLock = &ownTableLock;
    std::vector<BWMidiMapping> mappings = std::vector<BWMidiMapping> (numMidiCommands);
    std::atomic<uint8_t> learnTarget { noTarget };
    std::atomic<bool> learnModeActive { false };
    std::atomic<MidiLearnAssignedState> assignState { midiLearnIdle };
    // Room for what learning on the audio thread queues while the message thread is busy.
    zib::ListenerList<Listener> listeners { 256 };

private:
    enum class ReadResult
    {
        missing,
        read,
        newerVersion,
    };
    ReadResult readFile (Table& table) const;
    // Our edits since the last read or write laid over what the file holds now.
    void mergeWithFile();
    void notifyChanges (const Table& before);
    // Under the table lock: clears the number from every entry of the kind, except
    // keep; the cleared indexes in order.
    std::vector<uint8_t> clearNumber (uint8_t number, bool byCC, int keep);
    void writeUnlessLearning();

    juce::File file;
    std::function<void (BWPopupType)> showPopup;
    // The table as this instance last read or wrote it; what differs from it was edited here.
    Table fileTable {};

    JUCE_DECLARE_NON_COPYABLE (BWMidiLearnManager)
};
