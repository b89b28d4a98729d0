/*
 * Checks how the MIDI manager routes incoming notes, opens output devices and saves its state,
 * with fake devices standing in for real ports. Most tests share a fixture that joins a manager to
 * a keyboard state and a fake device list; they feed it messages or settings, then look at the key
 * events, the messages given to the learn handler and the devices opened. The state tests write a
 * midi element to a memory stream and load it back into a manager. The last test uses a whole
 * instance instead, because a sounding note can only be ended for a track that has played one.
 */
#include "manager/BWMidiManager.h"
#include "model/TrackTestSupport.h"
#include "support/FakeMidiDevices.h"
#include "support/TestSupport.h"

#include "foundation/zib_NotificationBatch.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace zib::literals;
using tamborix::test::FakeMidiDevices;

namespace
{
// Records what reaches the keyboard state.
struct KeyRecorder : juce::MidiKeyboardState::Listener
{
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back ({ true, channel, note, velocity });
    }
    // The release velocity is dropped and stored as 0, so tests tell a release from a press by the
    // flag alone.
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
    {
        events.push_back ({ false, channel, note, 0.0f });
    }
    struct Event
    {
        bool on;
        int channel, note;
        float velocity;
    };
    std::vector<Event> events;
};

// Sets the wrapper type the MIDI manager reads for the life of the object.
struct ScopedWrapperType
{
    // The initialiser list saves the old value before the body overwrites it. The variable is
    // static and so shared by the whole process; without the restore in the destructor, one test's
    // type would leak into the next. Nested objects unwind correctly because they are destroyed in
    // reverse order.
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType t)
        : previous (juce::PluginHostType::jucePlugInClientCurrentWrapperType)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = t;
    }
    ~ScopedWrapperType() { juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous; }
    juce::AudioProcessor::WrapperType previous;
};

class MidiRouting : public ::testing::Test
{
protected:
    MidiRouting()
    {
        keyboard.addListener (&keys);
        midi.midiLearnHandler = [this] (const juce::MidiMessage& m) { learned.push_back (m); };
    }
    // The keyboard is declared before the recorder and so outlives it. Removing the listener here
    // keeps the keyboard from holding a pointer to a destroyed recorder.
    ~MidiRouting() override { keyboard.removeListener (&keys); }

    // Static, so it can run in a member initialiser and also give a test a second, separate set.
    // The lists are filled before any manager sees the devices.
    static std::shared_ptr<FakeMidiDevices> makeDevices()
    {
        auto d = std::make_shared<FakeMidiDevices>();
        d->setOutputs ({ "Synth A", "Synth B" });
        d->setInputs ({ "Keys" });
        return d;
    }

    std::shared_ptr<FakeMidiDevices> devices = makeDevices();
    juce::MidiKeyboardState keyboard;
    KeyRecorder keys;
    std::vector<juce::MidiMessage> learned;
    // Declared last because its initialiser uses the keyboard and devices, which must already
    // exist. It is also destroyed first, before the vector its learn handler writes to.
    BWMidiManager midi { nullptr, &keyboard, devices };
};
} // namespace

// The expected key is zone * 12 + note % 12, where the octave, note / 12, picks the zone. Note 44
// is octave 3, remainder 8, so zone 0 gives key 8; note 71 is octave 5, remainder 11, so zone 2
// gives 2 * 12 + 11 = 35. Zones 0 and 1 accept only remainders 0 to 8, and whatever no zone
// accepts goes to learn.
TEST_F (MidiRouting, DefaultZonesMapOctavesToKeys)
{
    struct Case
    {
        int channel, note, velocity;
        bool toKeyboard;
        int key;
    };
    const Case cases[] = {
        { 1, 36, 100, true, 0 }, // octave 3, zone 0
        { 5, 44, 64, true, 8 }, // zone 0's ninth note, any channel
        { 1, 45, 100, false, 0 }, // zone 0 note % 12 = 9: learn
        { 2, 48, 100, true, 12 }, // zone 1
        { 1, 57, 100, false, 0 }, // zone 1 note % 12 = 9: learn
        { 1, 60, 127, true, 24 }, // zone 2
        { 1, 71, 127, true, 35 }, // zone 2 takes all twelve
        { 1, 83, 127, true, 47 }, // zone 3
        { 1, 84, 100, false, 0 }, // octave 7: learn
        { 1, 20, 100, false, 0 }, // octave 1: learn
    };
    for (const auto& c : cases)
    {
        keys.events.clear();
        learned.clear();
        midi.handleIncomingMidi (juce::MidiMessage::noteOn (c.channel, c.note, (uint8_t) c.velocity));
        if (c.toKeyboard)
        {
            // Fatal on purpose: the lines below index the first event, which must exist.
            ASSERT_EQ (keys.events.size(), 1u) << c.note;
            EXPECT_TRUE (keys.events[0].on);
            // Keys are played on channel 1 whatever channel the note came in on, as the channel 5
            // and channel 2 rows show.
            EXPECT_EQ (keys.events[0].channel, 1);
            EXPECT_EQ (keys.events[0].note, c.key);
            EXPECT_NEAR (keys.events[0].velocity, c.velocity / 127.0f, 1.0e-6f);
            EXPECT_TRUE (learned.empty());
            // The release has to go through the same zone mapping as the press, or the key would
            // stay held.
            midi.handleIncomingMidi (juce::MidiMessage::noteOff (c.channel, c.note));
            EXPECT_FALSE (keyboard.isNoteOn (1, c.key));
        }
        else
        {
            EXPECT_TRUE (keys.events.empty()) << c.note;
            ASSERT_EQ (learned.size(), 1u) << c.note;
            EXPECT_EQ (learned[0].getNoteNumber(), c.note);
        }
    }
}

TEST_F (MidiRouting, VelocityZeroIsARelease)
{
    midi.handleIncomingMidi (juce::MidiMessage::noteOn (1, 60, (uint8_t) 90));
    EXPECT_TRUE (keyboard.isNoteOn (1, 24));
    // MIDI defines a note-on with velocity 0 as a note-off. Note 60 is the first note of zone 2,
    // key 24, so the same key must be let go.
    midi.handleIncomingMidi (juce::MidiMessage::noteOn (1, 60, (uint8_t) 0));
    EXPECT_FALSE (keyboard.isNoteOn (1, 24));
    ASSERT_EQ (keys.events.size(), 2u);
    EXPECT_FALSE (keys.events[1].on);
}

TEST_F (MidiRouting, ChannelFiltersForZonesAndLearn)
{
    // The input channel filters only what goes to learn: the controller on channel 1 is dropped,
    // while the same one on channel 2 gets through.
    midi.inputChannel = 2;
    midi.handleIncomingMidi (juce::MidiMessage::controllerEvent (1, 7, 100));
    EXPECT_TRUE (learned.empty());
    midi.handleIncomingMidi (juce::MidiMessage::controllerEvent (2, 7, 100));
    EXPECT_EQ (learned.size(), 1u);
    // Zone notes pass whatever the input channel.
    midi.handleIncomingMidi (juce::MidiMessage::noteOn (1, 36, (uint8_t) 100));
    EXPECT_EQ (keys.events.size(), 1u);

    // A zone with its own channel hands other channels' notes to learn (then filtered).
    midi.zoneChannels[2] = 3;
    midi.handleIncomingMidi (juce::MidiMessage::noteOn (2, 61, (uint8_t) 100));
    EXPECT_EQ (keys.events.size(), 1u);
    EXPECT_EQ (learned.size(), 2u);
    midi.handleIncomingMidi (juce::MidiMessage::noteOn (3, 61, (uint8_t) 100));
    ASSERT_EQ (keys.events.size(), 2u);
    EXPECT_EQ (keys.events[1].note, 25);

    // Other kinds never reach learn.
    midi.inputChannel = 0;
    learned.clear();
    midi.handleIncomingMidi (juce::MidiMessage::pitchWheel (1, 100));
    midi.handleIncomingMidi (juce::MidiMessage::programChange (1, 3));
    EXPECT_TRUE (learned.empty());
}

TEST_F (MidiRouting, NoteNameToNumber)
{
    struct Case
    {
        const char* text;
        int number;
    };
    // A name gives (octave + 2) * 12 plus its semitone, so C3 is 5 * 12 = 60 and A#-1 is 12 + 10 =
    // 22. With no octave, 1 is used: G is 36 + 7 = 43. Case and spaces don't matter, a plain
    // number is taken as it is, and the unknown letter H lands one below C2, at 47.
    for (const auto& c :
         { Case { "C3", 60 }, Case { "A#-1", 22 }, Case { "G", 43 }, Case { "C#2", 49 }, Case { "c#2", 49 },
           Case { "64", 64 }, Case { " d 1", 38 }, Case { "Db2", 49 }, Case { "Db3", 61 }, Case { "eb-1", 15 },
           Case { "BB4", 82 }, Case { "Gb", 42 }, Case { "H2", 47 } })
        EXPECT_EQ (BWMidiManager::noteNameToNumber (c.text), c.number) << c.text;
}

TEST_F (MidiRouting, OutputSlotsOpenCloseAndRefuseUnknownDevices)
{
    // Slots count from 0 and channels from 1, so by default slot n sends on channel n + 1.
    EXPECT_EQ (midi.getOutputChannel (0), 1);
    EXPECT_EQ (midi.getOutputChannel (7), 8);

    // The slot counts from 0 but the device number counts from 1, so device 2 is the second name
    // in the list, Synth B.
    midi.setTrackMidiOutput (2, 2);
    ASSERT_EQ (devices->opened().size(), 1u);
    EXPECT_EQ (devices->opened()[0]->identifier, "id-Synth B");
    EXPECT_TRUE (devices->opened()[0]->threadRunning);
    EXPECT_EQ (midi.trackOutputs[2].name, "Synth B");

    midi.setTrackMidiOutput (2, 1);
    // The fake keeps closed devices in its opened list, so index 0 is still the old device and can
    // be checked after the swap.
    ASSERT_EQ (devices->opened().size(), 2u);
    EXPECT_TRUE (devices->opened()[0]->closed);
    EXPECT_FALSE (devices->opened()[0]->threadRunning);
    EXPECT_EQ (midi.trackOutputs[2].name, "Synth A");

    for (uint8_t device : { 0, 3, 200 })
    {
        // Device 1 is opened again on each pass so that there is an output to clear; otherwise the
        // second and third numbers would be tested on a slot that is already empty. With two
        // devices listed, 0 selects none and 3 and 200 are out of range.
        midi.setTrackMidiOutput (2, 1);
        midi.setTrackMidiOutput (2, device);
        EXPECT_EQ (midi.trackOutputs[2].output, nullptr) << (int) device;
        EXPECT_TRUE (midi.trackOutputs[2].name.isEmpty());
    }

    // The device is still listed but cannot be opened. The slot must then stay empty, with no
    // identifier left behind for a device it doesn't hold.
    devices->failingIdentifiers.add ("id-Synth A");
    midi.setTrackMidiOutput (4, 1);
    EXPECT_EQ (midi.trackOutputs[4].output, nullptr);
    EXPECT_TRUE (midi.trackOutputs[4].identifier.isEmpty());
}

// The old device's thread may take seconds to stop; incoming MIDI (audio thread)
// must not wait for it.
TEST_F (MidiRouting, ChangingAnOutputDoesNotHoldTheLockWhileTheOldThreadStops)
{
    midi.setTrackMidiOutput (0, 1);
    devices->stopDelayMs = 1500;

    // Reset before the thread starts, so that the wait below can only be met by the stop this
    // change causes.
    devices->stopBegan.reset();
    std::thread changer ([&] { midi.setTrackMidiOutput (0, 2); });
    // The changer is now inside the old device's stop, which takes 1.5 s.
    EXPECT_TRUE (devices->stopBegan.wait (10000));

    const auto before = std::chrono::steady_clock::now();
    midi.handleIncomingMidi (juce::MidiMessage::noteOn (1, 36, (uint8_t) 100));
    const auto waited = std::chrono::steady_clock::now() - before;
    // Joined before the checks because the other thread writes the slot whose name is read below.
    changer.join();

    // Had the lock been held through the stop, the note would have waited about 1500 ms. The 500
    // ms limit lies well below that and leaves room for a slow machine.
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (waited).count(), 500);
    EXPECT_TRUE (keyboard.isNoteOn (1, 0));
    EXPECT_EQ (midi.trackOutputs[0].name, "Synth B");
}

TEST_F (MidiRouting, ImportNotesNotifyOnlyOnChange)
{
    struct Recorder : BWMidiManager::Listener
    {
        void midiImportNoteChanged (uint8_t t, uint8_t n) override { calls.push_back ({ t, n }); }
        std::vector<std::pair<int, int>> calls;
    } recorder;
    midi.addListener (&recorder);
    // Import notes start at 24 plus the track index, so track 3 has 27. Setting 27 again is no
    // change and must stay silent; only the move to 40 is reported.
    EXPECT_EQ (midi.getImportNote (3), 27);
    midi.setMidiImportNotes (3, 27);
    midi.setMidiImportNotes (3, 40);
    EXPECT_EQ (midi.getImportNote (3), 40);
    EXPECT_EQ (recorder.calls, (std::vector<std::pair<int, int>> { { 3, 40 } }));
    midi.removeListener (&recorder);
}

TEST_F (MidiRouting, DeviceListsIgnoreAnEmptyPoll)
{
    struct Recorder : BWMidiManager::Listener
    {
        void midiOutputDevicesChanged() override { ++outputs; }
        void midiInputDevicesChanged() override { ++inputs; }
        int outputs = 0, inputs = 0;
    } recorder;
    midi.addListener (&recorder);

    devices->setOutputs ({ "Synth A", "Synth B", "Drum Brain" });
    midi.refreshDevices();
    EXPECT_EQ (recorder.outputs, 1);
    EXPECT_EQ (midi.outputs.size(), 3);

    devices->setOutputs ({});
    devices->setInputs ({});
    // Both lists are now empty, yet neither counter moves: an empty poll is neither stored nor
    // reported.
    midi.refreshDevices();
    EXPECT_EQ (recorder.outputs, 1);
    EXPECT_EQ (recorder.inputs, 0);
    EXPECT_EQ (midi.outputs.size(), 3) << "the last non-empty list stays";
    midi.removeListener (&recorder);
}

TEST_F (MidiRouting, StateRoundTripsAndReopensOutputsByName)
{
    // A plug-in type is needed here because a state saved as standalone has no output-track
    // element, and the output track could not make the round trip.
    ScopedWrapperType vst3 (juce::AudioProcessor::wrapperType_VST3);
    midi.setTrackMidiOutput (1, 2);
    midi.setTrackMidiChannel (1, 10);
    midi.inputChannel = 4;
    midi.outputTrack = 5;
    midi.zoneChannels[1] = 9;
    midi.zoneOctaves[3] = 8;
    midi.setMidiImportNotes (6, 50);

    juce::MemoryOutputStream out;
    {
        // The inner block destroys the child writer before the root element is ended, and the
        // outer one finishes the root before the stream is read.
        auto root = zib::Writer::startStream (out);
        {
            auto element = root.beginElement ("midi"_id);
            midi.saveState (element);
        }
        root.endElement();
    }

    // The device now sits at another place in the list: found by name.
    auto otherDevices = std::make_shared<FakeMidiDevices>();
    // Synth B was device 2 when saved and is now device 1. Reopening by number would pick Other.
    otherDevices->setOutputs ({ "Synth B", "Other" });
    juce::MidiKeyboardState otherKeyboard;
    BWMidiManager fresh (nullptr, &otherKeyboard, otherDevices);
    struct Loaded : BWMidiManager::Listener
    {
        void midiStateLoaded() override { ++count; }
        int count = 0;
    } loaded;
    fresh.addListener (&loaded);

    // The false means the stream reads the saved bytes in place without copying them, so the
    // output stream must outlive it.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    zib::Reader reader (in);
    auto element = reader.getChild ("midi"_id);
    fresh.loadState (element);
    EXPECT_EQ (loaded.count, 0) << "told later, on the message thread";
    // The notification arrives asynchronously, so the message loop has to be pumped before the
    // listener is called.
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return loaded.count == 1; }));

    EXPECT_EQ (fresh.trackOutputs[1].name, "Synth B");
    ASSERT_EQ (otherDevices->opened().size(), 1u);
    EXPECT_EQ (otherDevices->opened()[0]->identifier, "id-Synth B");
    EXPECT_EQ (fresh.getOutputChannel (1), 10);
    EXPECT_EQ (fresh.getOutputChannel (0), 1);
    EXPECT_EQ (fresh.inputChannel.load(), 4);
    EXPECT_EQ (fresh.outputTrack.load(), 5);
    EXPECT_EQ (fresh.zoneChannels[1].load(), 9);
    EXPECT_EQ (fresh.zoneOctaves[3].load(), 8);
    EXPECT_EQ (fresh.zoneOctaves[0].load(), 3);
    EXPECT_EQ (fresh.getImportNote (6), 50);
    EXPECT_EQ (fresh.getImportNote (0), 24);
    fresh.removeListener (&loaded);
}

// A host state load reads the routing before the audio callback lock and applies it
// under the lock: opening a device waits for the device, so that is left to the
// notification batch the load raises once the lock is released.
TEST_F (MidiRouting, RoutingAppliedUnderABatchOpensDevicesOnlyWhenTheBatchIsRaised)
{
    ScopedWrapperType vst3 (juce::AudioProcessor::wrapperType_VST3);
    midi.setTrackMidiOutput (1, 2);
    midi.setTrackMidiChannel (1, 10);
    midi.inputChannel = 4;
    juce::MemoryOutputStream out;
    {
        auto root = zib::Writer::startStream (out);
        {
            auto element = root.beginElement ("midi"_id);
            midi.saveState (element);
        }
        root.endElement();
    }

    auto otherDevices = makeDevices();
    juce::MidiKeyboardState otherKeyboard;
    BWMidiManager fresh (nullptr, &otherKeyboard, otherDevices);
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    zib::Reader reader (in);
    auto element = reader.getChild ("midi"_id);
    const auto channelBefore = fresh.getOutputChannel (1);
    const auto inputBefore = fresh.inputChannel.load();
    // These guard the test itself: if the defaults already equalled the stored values, the later
    // checks would pass without anything being applied.
    ASSERT_NE (channelBefore, 10);
    ASSERT_NE (inputBefore, 4);
    const auto routing = fresh.readStoredRouting (element);
    EXPECT_EQ (fresh.getOutputChannel (1), channelBefore) << "reading changes nothing";
    EXPECT_EQ (fresh.inputChannel.load(), inputBefore);

    zib::NotificationBatch batch;
    {
        // While this object lives, the work that applying the routing puts off is collected in the
        // batch. Its scope ends before the checks, which shows that leaving the scope doesn't open
        // the device; raising the batch does.
        const zib::NotificationBatch::Collect collect (batch);
        fresh.applyStoredRouting (routing);
    }
    EXPECT_EQ (fresh.getOutputChannel (1), 10);
    EXPECT_EQ (fresh.inputChannel.load(), 4);
    EXPECT_TRUE (otherDevices->opened().empty());
    EXPECT_FALSE (fresh.trackOutputs[1].hasOutput.load());

    batch.raise();
    ASSERT_EQ (otherDevices->opened().size(), 1u);
    EXPECT_EQ (otherDevices->opened()[0]->identifier, "id-Synth B");
    EXPECT_TRUE (fresh.trackOutputs[1].hasOutput.load());
    EXPECT_EQ (fresh.getOutputChannel (1), 10) << "the device change keeps the channel";
}

TEST_F (MidiRouting, StandaloneStateHasNoOutputTrackAndDamageKeepsWhatWasRead)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    juce::MemoryOutputStream out;
    {
        auto root = zib::Writer::startStream (out);
        {
            auto element = root.beginElement ("midi"_id);
            element.writeUInt8 ("input-channel"_id, 3);
            // A string where a list is expected makes reading fail at this point. The input
            // channel written before it is kept, while the zone octaves stay at their defaults.
            element.writeString ("performanceOctaves"_id, "not a list");
        }
        root.endElement();
    }
    // Set before the load, so a load that put import notes back to their defaults would be
    // noticed.
    midi.setMidiImportNotes (2, 77);
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    zib::Reader reader (in);
    auto element = reader.getChild ("midi"_id);
    midi.loadState (element);
    EXPECT_EQ (midi.inputChannel.load(), 3);
    EXPECT_EQ (midi.zoneOctaves[0].load(), 3);
    EXPECT_EQ (midi.getImportNote (2), 77) << "reading stopped at the damaged element";

    juce::MemoryOutputStream saved;
    {
        auto root = zib::Writer::startStream (saved);
        {
            auto e = root.beginElement ("midi"_id);
            midi.saveState (e);
        }
        root.endElement();
    }
    juce::MemoryInputStream savedIn (saved.getData(), saved.getDataSize(), false);
    zib::Reader savedReader (savedIn);
    auto savedElement = savedReader.getChild ("midi"_id);
    EXPECT_FALSE (savedElement.findElement ("output-track"_id).has_value());
    EXPECT_TRUE (savedElement.findElement (0x38C1AF05u).has_value());
}

// The track plays a hit of `pitch` on its first step, on MIDI channel `channel`, and
// leaves the note sounding (the block ends before its note-off).
void startSoundingNote (tamborix::test::Instance& inst, uint8_t track, uint8_t channel, uint8_t pitch)
{
    auto& midi = inst.manager->getMidiManager();
    auto& t = inst.track (track);
    // Set before the note is played, because changing the channel afterwards would end the note
    // this function is meant to leave sounding.
    midi.setTrackMidiChannel (track, channel);
    t.setStepPitch (0, pitch);
    t.setStepActive (0, true);
    auto& ph = *inst.playhead;
    ph.position = 0;
    ph.setPlaying (true);
    t.restartPattern();
    t.prepareToPlay (64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer out;
    t.planBlock (juce::AudioSourceChannelInfo (buffer), out);
    ph.setPlaying (false);
    // A fatal assertion leaves only this function, not the calling test, which would carry on. It
    // also protects the read of the first event below.
    ASSERT_EQ (out.getNumEvents(), 1);
    ASSERT_TRUE ((*out.begin()).getMessage().isNoteOn());
}

// With real tracks: a note left sounding ends on the channel and device it began on.
TEST (MidiRoutingTracks, ChangingChannelOrOutputEndsTheSoundingNote)
{
    auto devices = std::make_shared<FakeMidiDevices>();
    devices->setOutputs ({ "Synth A", "Synth B" });
    // Installed before the instance is built so that its manager opens these fakes. The inner
    // block destroys the instance before the default is cleared again.
    BWMidiDevices::setDefault (devices);
    ScopedWrapperType vst3 (juce::AudioProcessor::wrapperType_VST3);
    {
        tamborix::test::Instance inst (true);
        auto& midi = inst.manager->getMidiManager();
        auto& track = inst.track (3);
        midi.setTrackMidiOutput (3, 1);
        ASSERT_EQ (devices->opened().size(), 1u);

        startSoundingNote (inst, 3, 4, 62);
        // The note-on went into the buffer filled by the track, not to the device, so the note-off
        // sent by the channel change is the first message the device gets.
        ASSERT_TRUE (devices->sentTo (0).empty());
        midi.setTrackMidiChannel (3, 9);
        auto sent = devices->sentTo (0);
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_TRUE (sent[0].isNoteOff());
        EXPECT_EQ (sent[0].getChannel(), 4);
        EXPECT_EQ (sent[0].getNoteNumber(), 62);
        EXPECT_EQ (midi.getOutputChannel (3), 9);
        // The track holds its channel counted from 0, so channel 9 is index 8.
        EXPECT_EQ (track.midiChannelIndex(), 8);
        // The exchange reads the flag and clears it in one step. The same note-off is staged in
        // the manager as well as sent to the device.
        ASSERT_TRUE (midi.stagedPending.exchange (false));
        EXPECT_TRUE (midi.stagedMessage.isNoteOff());
        EXPECT_EQ (midi.stagedMessage.getNoteNumber(), 62);

        // Nothing sounding: nothing sent.
        midi.setTrackMidiChannel (3, 2);
        EXPECT_EQ (devices->sentTo (0).size(), 1u);

        startSoundingNote (inst, 3, 2, 40);
        ASSERT_EQ (devices->sentTo (0).size(), 1u);
        midi.setTrackMidiOutput (3, 2);
        // The note-off for pitch 40 must go to the old device before it is closed. Sent after the
        // swap, it would reach Synth B, which never had the note.
        ASSERT_EQ (devices->sentTo (0).size(), 2u);
        EXPECT_EQ (devices->sentTo (0)[1].getNoteNumber(), 40);
        EXPECT_TRUE (devices->opened()[0]->closed);
    }
    BWMidiDevices::setDefault (nullptr);
}
