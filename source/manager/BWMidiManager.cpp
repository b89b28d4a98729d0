/*
 * Routes incoming MIDI to the performance keyboard or to MIDI learn, holds an output device and
 * channel for each of the eight tracks, and saves and restores this routing. The lock guards the
 * device lists, the output slots and the routing values against the audio thread, so opening a
 * device and stopping its thread happen outside it. A timer on the message thread refreshes the
 * device lists every two seconds. Loading has two stages: stored values are read into a
 * StoredRouting without touching the live ones, then applied. Its listeners are told of a load
 * later, on the message thread.
 */
#include "manager/BWMidiManager.h"

#include "foundation/BWMusicalTables.h"
#include "foundation/zib_NotificationBatch.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"

#include <algorithm>

using namespace zib::literals;

namespace
{
constexpr uint32_t idInputChannel = "input-channel"_id;
constexpr uint32_t idOutputTrack = "output-track"_id;
constexpr uint32_t idPerformanceOctaves = "performanceOctaves"_id;
// The per-track outputs: only the id is fixed.
constexpr uint32_t idTrackOutputs = 0x38C1AF05u;
constexpr uint32_t idImportNotes = "midiImportNotes"_id;

// The ids go into saved states. Pinning their values makes a changed string stop the build instead
// of leaving stored settings that are no longer found.
static_assert (idInputChannel == 0xA7456C25u);
static_assert (idOutputTrack == 0x2AF7578Au);
static_assert (idPerformanceOctaves == 0xEF52C88Au);
static_assert (idImportNotes == 0x27D614F6u);

} // namespace

// Tracks and keyboard state are passed on as pointers to the manager's own objects, so both have
// to exist before this runs and stay alive as long as this object uses them.
BWMidiManager::BWMidiManager (BWManager& m) : BWMidiManager (&m.getTracks(), &m.getPerformanceManager().keyboardState)
{
    manager = &m;
}

// Tracks and keyboard may be null, and the code that uses them checks for it. Without devices of
// its own, the object takes the default ones.
BWMidiManager::BWMidiManager (const std::array<BWTrack*, 8>* t, juce::MidiKeyboardState* keyboard,
                              std::shared_ptr<BWMidiDevices> d)
    : tracks (t), keyboardState (keyboard), devices (d != nullptr ? std::move (d) : BWMidiDevices::getDefault())
{
    const uint8_t octaves[4] { 3, 4, 5, 6 };
    for (size_t z = 0; z < 4; ++z)
    {
        // Channel 0 lets a zone take notes from any channel. The octaves are note number divided
        // by 12, so octave 3 covers notes 36 to 47.
        zoneChannels[z] = 0;
        zoneOctaves[z] = octaves[z];
    }
    for (size_t i = 0; i < 8; ++i)
    {
        // Track 0 sends on channel 1 and track 7 on channel 16 at most by later choice, 8 by
        // default; the import notes run from 24 to 31.
        trackOutputs[i].channel = (uint8_t) (i + 1);
        importNotes[i] = (uint8_t) (24 + i);
    }
    inputs = devices->getAvailableInputs();
    outputs = devices->getAvailableOutputs();
    devicePoll = std::make_unique<zib::MessageThreadTimer> ([this] {
        JUCE_ASSERT_MESSAGE_THREAD
        refreshDevices();
    });
    // Started last, when the lists that the poll compares against are filled.
    devicePoll->startTimer (2000);
}

BWMidiManager::~BWMidiManager()
{
    // Drops a midiStateLoaded notice that is still waiting, so it cannot arrive at a
    // half-destroyed object.
    cancelPendingUpdate();
    // First: a poll under way on the message thread finishes before the members go.
    devicePoll.reset();
    outputQueue.stopSender();
    for (auto& slot : trackOutputs)
    {
        // Only the move out of the slot is locked. Stopping the device's thread can take seconds,
        // and the audio thread takes the same lock.
        std::unique_ptr<BWMidiOutputDevice> old;
        {
            const juce::ScopedLock sl (lock);
            old = std::move (slot.output);
        }
        if (old != nullptr)
            old->stopBackgroundThread();
    }
}

// Decided at run time from the plug-in wrapper, not at build time. The answer controls whether
// note-offs are staged for the host and whether the output track is part of the state.
bool BWMidiManager::isMidiOutBuild()
{
    switch (juce::PluginHostType::jucePlugInClientCurrentWrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST:
        case juce::AudioProcessor::wrapperType_VST3:
        case juce::AudioProcessor::wrapperType_AudioUnitv3:
        case juce::AudioProcessor::wrapperType_AAX: return true;
        case juce::AudioProcessor::wrapperType_Undefined:
        case juce::AudioProcessor::wrapperType_AudioUnit:
        case juce::AudioProcessor::wrapperType_Standalone:
        case juce::AudioProcessor::wrapperType_Unity:
        case juce::AudioProcessor::wrapperType_LV2:
        default: return false;
    }
}

//==============================================================================

void BWMidiManager::handleIncomingMidi (const juce::MidiMessage& message)
{
    // Held to the end, including the call to midiLearnHandler. The learn manager takes this same
    // lock again further in, which works because a CriticalSection is recursive.
    const juce::ScopedLock sl (lock);
    const auto* raw = message.getRawData();
    // An empty message gets status 0, which is neither note nor controller, so it falls through
    // without effect.
    const int status = message.getRawDataSize() > 0 ? raw[0] : 0;
    const bool isNote = (status & 0xF0) == 0x90 || (status & 0xF0) == 0x80;
    const bool isSystem = status >= 0xF0;
    // Channels count from 1, so 0x90 gives 1 and 0x9F gives 16. System messages carry no channel
    // and get 0.
    const int channel = isSystem ? 0 : (status & 0x0F) + 1;

    if (isNote && message.getRawDataSize() >= 3)
    {
        const int note = raw[1] & 0x7F;
        const int octave = note / 12;
        for (size_t z = 0; z < 4; ++z)
        {
            if (zoneOctaves[z] != octave)
                continue;
            // The first zone of that octave decides; a refused note goes to learn.
            const int wanted = zoneChannels[z];
            const int pitchClass = note % 12;
            // The first two zones accept only the lowest nine notes of their octave. With the
            // default octaves, note 44 (pitch class 8) plays in zone 0, while note 45 is refused
            // and goes on to the filter below.
            if ((wanted == 0 || wanted == channel) && (z >= 2 || pitchClass <= 8))
            {
                // Each zone owns twelve keys: note 65 is octave 5, pitch class 5, which by default
                // is zone 2 and so key 2 * 12 + 5 = 29.
                const int key = (int) z * 12 + pitchClass;
                const int velocity = raw[2] & 0x7F;
                // Straight into the state: no event history is kept and no lock of
                // the keyboard taken on the audio thread.
                if (keyboardState != nullptr)
                {
                    // A note-on with velocity 0 is a release by MIDI convention and is passed on
                    // as a note-off.
                    if ((status & 0xF0) == 0x90 && velocity > 0)
                        keyboardState->processNextMidiEvent (juce::MidiMessage::noteOn (1, key, (uint8_t) velocity));
                    else
                        keyboardState->processNextMidiEvent (juce::MidiMessage::noteOff (1, key));
                }
                // A note that a zone has taken goes neither through the input channel filter nor
                // to MIDI learn.
                return;
            }
            break;
        }
    }

    // 0 accepts every channel. With 5, a controller on channel 6 stops here. Zone notes were
    // already checked above against their zone's own channel.
    const int filter = inputChannel;
    if (filter != 0 && (isSystem || channel != filter))
        return;
    const bool learnable = isNote || (status & 0xF0) == 0xB0;
    if (learnable && midiLearnHandler)
        midiLearnHandler (message);
}

//==============================================================================

// Under the MIDI lock: the note a track left sounding is ended on its device and,
// in MIDI-out builds, staged for the host.
void BWMidiManager::sendSoundingNoteOff (uint8_t track)
{
    if (tracks == nullptr || (*tracks)[track] == nullptr)
        return;
    juce::MidiMessage on;
    if (! (*tracks)[track]->takeSoundingNote (on))
        return;
    // Built from the note-on's channel, not from the slot's current setting, so it ends the note
    // that was really started.
    const auto off = juce::MidiMessage (0x80 | (on.getChannel() - 1), on.getNoteNumber() & 0x7F, 0);
    auto& slot = trackOutputs[track];
    if (slot.output != nullptr)
        slot.output->sendMessageNow (off);
    if (isMidiOutBuild())
    {
        stagedMessage = off;
        stagedMessage.setTimeStamp (0);
        stagedPending = true;
    }
}

// Device counts from 1 in the output list: 2 picks outputs[1]. 0 or a number past the end leaves
// the track without a device.
void BWMidiManager::setTrackMidiOutput (uint8_t track, uint8_t device)
{
    if (track >= 8)
        return;
    auto& slot = trackOutputs[track];

    // The old device leaves the slot under the lock; its thread is stopped and the
    // device closed after the lock is released, so the audio thread never waits
    // for it. Opening the new one also happens outside the lock.
    std::unique_ptr<BWMidiOutputDevice> old;
    juce::MidiDeviceInfo wanted;
    bool inRange = false;
    {
        const juce::ScopedLock sl (lock);
        // Has to come before the move, while the slot still holds the device on which the note is
        // sounding.
        sendSoundingNoteOff (track);
        old = std::move (slot.output);
        slot.hasOutput = false;
        inRange = device >= 1 && device <= outputs.size();
        // Copied under the lock because a poll can replace the list before the device is opened.
        if (inRange)
            wanted = outputs[device - 1];
    }
    if (old != nullptr)
        old->stopBackgroundThread();
    // The old device is closed before the new one is opened, which also holds when the same device
    // is chosen again.
    old.reset();

    std::unique_ptr<BWMidiOutputDevice> opened;
    if (inRange)
        opened = devices->openOutput (wanted.identifier);
    // The sending thread is running before the device enters the slot, where the audio thread can
    // reach it straight away.
    if (opened != nullptr)
        opened->startBackgroundThread();

    const juce::ScopedLock sl (lock);
    if (opened != nullptr)
    {
        slot.name = wanted.name;
        slot.identifier = wanted.identifier;
        slot.output = std::move (opened);
        slot.hasOutput = true;
        outputQueue.startSender();
    }
    else
    {
        // Also reached when the device did not open. saveState stores this name, so such a track
        // is saved with an empty one.
        slot.name = {};
        slot.identifier = {};
    }
}

void BWMidiManager::deliverToOutput (uint8_t track, const juce::MidiMessage& message)
{
    // Held while sending, so the device cannot be taken from the slot and destroyed in the middle
    // of the call.
    const juce::ScopedLock sl (lock);
    if (track < trackOutputs.size())
        if (auto* output = trackOutputs[track].output.get())
            output->sendMessageNow (message);
}

void BWMidiManager::setTrackMidiChannel (uint8_t track, uint8_t channel)
{
    if (track >= 8)
        return;
    const juce::ScopedLock sl (lock);
    sendSoundingNoteOff (track); // the note ends on the channel it started on
    // 0 becomes 1 and anything above 16 becomes 16.
    trackOutputs[track].channel = std::clamp<uint8_t> (channel, 1, 16);
}

void BWMidiManager::setOutputChannel (int track, uint8_t v)
{
    if (track < 0 || track >= 8)
        return;
    const juce::ScopedLock sl (lock);
    sendSoundingNoteOff ((uint8_t) track);
    // Unlike setTrackMidiChannel this keeps 0 as a value of its own; only the upper end is
    // limited.
    trackOutputs[(size_t) track].channel = std::min<uint8_t> (v, 16);
}

uint8_t BWMidiManager::getOutputChannel (int track) const
{
    return (track >= 0 && track < 8) ? trackOutputs[(size_t) track].channel.load() : 0;
}

// Turns the stored channel into the range 0 to 15: 1 gives 0 and 16 gives 15. A stored 0 also
// gives 0, where a plain subtraction would go below the range.
uint8_t BWMidiManager::getChannelIndex (int track) const
{
    const auto v = getOutputChannel (track);
    return v == 0 ? 0 : (uint8_t) std::min (v - 1, 15);
}

void BWMidiManager::setMidiImportNotes (uint8_t track, uint8_t note)
{
    if (track >= 8)
        return;
    // Keeps the low seven bits, so 130 becomes 2 rather than 127.
    note &= 0x7F;
    {
        const juce::ScopedLock sl (lock);
        if (importNotes[track] == note)
            return;
        importNotes[track] = note;
    }
    // Called after the lock is released, and only when the note really changed.
    listeners.call ([track, note] (Listener& l) { l.midiImportNoteChanged (track, note); });
}

bool BWMidiManager::setInputChannel (uint8_t channel)
{
    channel = std::min<uint8_t> (channel, 16);
    const juce::ScopedLock sl (lock);
    if (inputChannel == channel)
        return false;
    inputChannel = channel;
    // Runs with the lock held, so a handler that waits for something would hold up the audio
    // thread. It is not called when the channel stays the same.
    if (onInputChannelChanged)
        onInputChannelChanged();
    return true;
}

void BWMidiManager::setZoneChannel (uint8_t zone, uint8_t channel)
{
    if (zone >= zoneChannels.size())
        return;
    const juce::ScopedLock sl (lock);
    zoneChannels[zone] = std::min<uint8_t> (channel, 16);
}

void BWMidiManager::setZoneOctave (uint8_t zone, uint8_t octave)
{
    if (zone >= zoneOctaves.size())
        return;
    const juce::ScopedLock sl (lock);
    zoneOctaves[zone] = std::min<uint8_t> (octave, 9);
    // Called under the lock, and also when the octave was already this value.
    if (onZoneChanged)
        onZoneChanged();
}

uint8_t BWMidiManager::getImportNote (int track) const
{
    return (track >= 0 && track < 8) ? importNotes[(size_t) track].load() : 0;
}

//==============================================================================

int BWMidiManager::noteNameToNumber (const juce::String& text)
{
    // Finds where the octave number begins. Text that starts with a digit or a minus sign is taken
    // as a plain number, so "60" gives 60.
    const int i = text.indexOfAnyOf ("01234567890-");
    if (i == 0)
        return text.getIntValue();

    int octaveBase = 3;
    auto name = text;
    if (i > 0)
    {
        // The written octave is shifted by two: a name at table index 1 followed by 2 gives 1 + 12
        // * 4 = 49. Without an octave the base stays 3, the same as writing 1.
        octaveBase = text.substring (i).getIntValue() + 2;
        name = text.substring (0, i);
    }
    name = name.trim();
    // The shared table holds the flats beside the sharps, so "Db" lands where "C#"
    // does; its empty places stand for no name at all.
    int index = -1;
    for (int n = 0; n < noteNames.size() && name.isNotEmpty(); ++n)
    {
        if (name.equalsIgnoreCase (noteNames[n]))
        {
            index = n;
            break;
        }
    }
    return index % 12 + 12 * octaveBase;
}

//==============================================================================

void BWMidiManager::refreshDevices()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto newInputs = devices->getAvailableInputs();
    // Both lists are fetched before the lock is taken, so the audio thread does not wait for the
    // device query.
    auto newOutputs = devices->getAvailableOutputs();
    bool inputsChanged = false, outputsChanged = false;
    {
        const juce::ScopedLock sl (lock);
        // An empty list (everything unplugged, or a failed poll) is never stored.
        if (! newInputs.isEmpty() && newInputs != inputs)
        {
            inputs = std::move (newInputs);
            inputsChanged = true;
        }
        if (! newOutputs.isEmpty() && newOutputs != outputs)
        {
            // Only the list changes. A device already open in a slot stays there, even if it is
            // missing from the new list.
            outputs = std::move (newOutputs);
            outputsChanged = true;
        }
    }
    // The listeners are called without the lock, so they may choose a new output from here without
    // holding up the audio thread.
    if (inputsChanged)
        listeners.call ([] (Listener& l) { l.midiInputDevicesChanged(); });
    if (outputsChanged)
        listeners.call ([] (Listener& l) { l.midiOutputDevicesChanged(); });
}

//==============================================================================

void BWMidiManager::saveState (zib::Writer& w) const
{
    uint8_t channel = 0, track = allTracks;
    std::array<std::pair<uint8_t, uint8_t>, 4> zones {};
    std::array<std::pair<juce::String, uint8_t>, 8> slots;
    std::array<uint8_t, 8> notes {};
    {
        // Everything is copied in one locked step and written afterwards, so the saved values
        // belong together and the writer does not work under the lock. The cast is needed because
        // the method is const and taking the lock is not.
        const juce::ScopedLock sl (const_cast<juce::CriticalSection&> (lock));
        channel = inputChannel;
        track = outputTrack;
        for (size_t z = 0; z < 4; ++z)
            zones[z] = { zoneChannels[z].load(), zoneOctaves[z].load() };
        for (size_t t = 0; t < 8; ++t)
        {
            slots[t] = { trackOutputs[t].name, trackOutputs[t].channel.load() };
            notes[t] = importNotes[t];
        }
    }

    w.writeUInt8 (idInputChannel, channel);
    if (isMidiOutBuild())
        w.writeUInt8 (idOutputTrack, track);
    w.writeIndexedList<uint8_t, uint8_t> (idPerformanceOctaves, 4, [&zones] (uint64_t i) {
        return std::tuple<uint8_t, uint8_t> { zones[i].first, zones[i].second };
    });
    // Devices are stored by name, not by list position, because positions shift as devices come
    // and go.
    w.writeIndexedList<juce::String, uint8_t> (idTrackOutputs, 8, [&slots] (uint64_t i) {
        return std::tuple<juce::String, uint8_t> { slots[i].first, slots[i].second };
    });
    w.writeTrivial (idImportNotes, notes);
}

// Reading leaves the live routing untouched, so a caller can also read first and apply at another
// moment.
void BWMidiManager::loadState (zib::Reader& r) { applyStoredRouting (readStoredRouting (r)); }

BWMidiManager::StoredRouting BWMidiManager::readStoredRouting (zib::Reader& r) const
{
    // Each part is optional and is set only once it has been read, which tells applyStoredRouting
    // what to leave alone.
    StoredRouting st;
    try
    {
        // A state written without outputs (or by an older version) keeps the
        // devices as they are and goes on with the rest.
        if (r.findElement (idTrackOutputs))
        {
            std::array<std::pair<juce::String, uint8_t>, 8> stored;
            r.readList<juce::String, uint8_t> (idTrackOutputs,
                                               [&stored] (uint64_t i, const std::tuple<juce::String, uint8_t>& e) {
                                                   if (i < 8)
                                                       stored[i] = { std::get<0> (e), std::get<1> (e) };
                                               });
            // Set only after the full list was read. Damage in the middle of it leaves outputs
            // empty, and the current ones are kept.
            st.outputs = std::move (stored);
        }

        // A state without this value resets the filter to 0, which accepts every channel.
        st.inputChannel = std::min<uint8_t> (r.readUInt8 (idInputChannel, 0), 16);

        if (r.findElement (idPerformanceOctaves))
        {
            // Each zone is optional by itself, so a list with two entries changes zones 0 and 1
            // and leaves the other two.
            StoredRouting::Zones zones;
            r.readList<uint8_t, uint8_t> (
                idPerformanceOctaves, [&zones] (uint64_t i, const std::tuple<uint8_t, uint8_t>& e) {
                    if (i < 4)
                        zones[i] = std::pair<uint8_t, uint8_t> { std::min<uint8_t> (std::get<0> (e), 16),
                                                                 std::min<uint8_t> (std::get<1> (e), 10) };
                });
            st.zones = zones;
        }

        {
            std::array<uint8_t, 8> notes { 24, 25, 26, 27, 28, 29, 30, 31 };
            r.tryReadTrivial (idImportNotes, notes);
            // Set whether or not stored notes were found, so applying replaces the current notes
            // instead of keeping them.
            st.importNotes = notes;
        }

        // A state written without it (by the standalone) sends every track to the host.
        if (isMidiOutBuild())
            st.outputTrack = std::min<uint8_t> (r.readUInt8 (idOutputTrack, allTracks), allTracks);
    }
    catch (const zib::SerializationError&)
    {
        // What was read before the damage is applied.
    }
    return st;
}

void BWMidiManager::applyStoredRouting (const StoredRouting& st)
{
    if (st.outputs.has_value())
    {
        for (uint8_t t = 0; t < 8; ++t)
        {
            const auto& [name, channel] = (*st.outputs)[t];
            int device = 0;
            {
                const juce::ScopedLock sl (lock);
                // The first device with the stored name wins. An empty or unknown name leaves
                // device at 0, so the track keeps its present device and takes over only the
                // channel.
                for (int d = 0; d < outputs.size() && name.isNotEmpty(); ++d)
                    if (outputs[d].name == name)
                    {
                        device = d + 1;
                        break;
                    }
            }
            if (device > 0)
            {
                // Opening and closing devices waits for them: after a load's lock.
                const auto open = [this, t, device] { setTrackMidiOutput (t, (uint8_t) device); };
                // While a batch is collecting, the opening runs after this loop has moved on,
                // which is why track and device number are captured by value.
                if (! zib::NotificationBatch::deferIfCollecting (open))
                    open();
            }
            const juce::ScopedLock sl (lock);
            trackOutputs[t].channel = std::clamp<uint8_t> (channel, 1, 16);
        }
    }

    // The values from here on are set directly instead of through the setters, so
    // onInputChannelChanged, onZoneChanged and midiImportNoteChanged stay silent; midiStateLoaded
    // covers them all.
    if (st.inputChannel.has_value())
    {
        const juce::ScopedLock sl (lock);
        inputChannel = *st.inputChannel;
    }

    if (st.zones.has_value())
    {
        const juce::ScopedLock sl (lock);
        for (size_t z = 0; z < 4; ++z)
            if (const auto& zone = (*st.zones)[z]; zone.has_value())
            {
                zoneChannels[z] = zone->first;
                zoneOctaves[z] = zone->second;
            }
    }

    if (st.importNotes.has_value())
    {
        const juce::ScopedLock sl (lock);
        for (size_t t = 0; t < 8; ++t)
            importNotes[t] = (uint8_t) ((*st.importNotes)[t] & 0x7F);
    }

    // Present only if the state was read in a MIDI-out wrapper; elsewhere outputTrack keeps its
    // value.
    if (st.outputTrack.has_value())
    {
        const juce::ScopedLock sl (lock);
        outputTrack = *st.outputTrack;
    }

    // Always told, and always later on the message thread.
    const auto tell = [this] { triggerAsyncUpdate(); };
    // Deferred like the device openings when a batch is collecting. JUCE merges repeated triggers,
    // so several loads in a row can end in a single notice.
    if (! zib::NotificationBatch::deferIfCollecting (tell))
        tell();
}

// Runs without the MIDI lock, so listeners can read the new routing or call the setters.
void BWMidiManager::handleAsyncUpdate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.call ([] (Listener& l) { l.midiStateLoaded(); });
}
