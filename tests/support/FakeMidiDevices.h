/*
 * Replaces the machine's MIDI ports in tests: a test sets the port lists, the code under test
 * opens outputs by identifier, and each successful opening adds a record the test can look at. The
 * output and the list share ownership of the record, so what was sent stays readable after the
 * output is destroyed. One mutex guards the port lists and the writes to the records. Outputs
 * borrow that mutex from the object that opened them, so they must be destroyed before it.
 */
#pragma once

#include "manager/BWMidiDevices.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tamborix::test
{
// MIDI devices for tests: a settable list of inputs and outputs, and outputs that
// record what is sent to them. An output's thread can be made slow to stop.
class FakeMidiDevices : public BWMidiDevices
{
public:
    struct Record
    {
        juce::String identifier;
        std::vector<juce::MidiMessage> sent;
        bool threadRunning = false;
        int threadStarts = 0;
        bool closed = false;
    };

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override
    {
        const std::lock_guard<std::mutex> g (mutex);
        return inputs;
    }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override
    {
        const std::lock_guard<std::mutex> g (mutex);
        return outputs;
    }
    // Unknown or failing identifiers give null and leave no record, so indices count successful
    // openings only. Opening one identifier twice gives two separate records.
    std::unique_ptr<BWMidiOutputDevice> openOutput (const juce::String& identifier) override
    {
        const std::lock_guard<std::mutex> g (mutex);
        bool known = false;
        for (auto& o : outputs)
            known = known || o.identifier == identifier;
        if (! known || failingIdentifiers.contains (identifier))
            return nullptr;
        records.push_back (std::make_shared<Record>());
        records.back()->identifier = identifier;
        return std::make_unique<Output> (*this, records.back());
    }

    void setOutputs (std::initializer_list<const char*> names)
    {
        const std::lock_guard<std::mutex> g (mutex);
        outputs.clear();
        // A name "A" becomes the identifier "id-A" here and "in-A" among the inputs, so a port
        // listed on both sides never shares an identifier.
        for (auto* n : names)
            outputs.add ({ n, juce::String ("id-") + n });
    }
    void setInputs (std::initializer_list<const char*> names)
    {
        const std::lock_guard<std::mutex> g (mutex);
        inputs.clear();
        for (auto* n : names)
            inputs.add ({ n, juce::String ("in-") + n });
    }

    // Every device opened so far, in order of opening.
    std::vector<std::shared_ptr<Record>> opened()
    {
        const std::lock_guard<std::mutex> g (mutex);
        return records;
    }
    std::vector<juce::MidiMessage> sentTo (size_t openIndex)
    {
        const std::lock_guard<std::mutex> g (mutex);
        return openIndex < records.size() ? records[openIndex]->sent : std::vector<juce::MidiMessage> {};
    }

    // Holds identifiers such as "id-A", not the names given to setOutputs.
    juce::StringArray failingIdentifiers;
    std::atomic<int> stopDelayMs { 0 };
    // Signalled when an output's thread begins to stop (before the delay above).
    juce::WaitableEvent stopBegan { true };

private:
    class Output : public BWMidiOutputDevice
    {
    public:
        Output (FakeMidiDevices& d, std::shared_ptr<Record> r) : devices (d), record (std::move (r)) {}
        ~Output() override
        {
            // The record is marked, not removed, so later indices keep their meaning.
            const std::lock_guard<std::mutex> g (devices.mutex);
            record->closed = true;
        }
        void sendMessageNow (const juce::MidiMessage& m) override
        {
            const std::lock_guard<std::mutex> g (devices.mutex);
            record->sent.push_back (m);
        }
        void sendBlockOfMessages (const juce::MidiBuffer& buffer, double, double) override
        {
            const std::lock_guard<std::mutex> g (devices.mutex);
            // Both timing arguments are ignored: messages are recorded at once, in buffer order,
            // with their sample position as timestamp.
            for (const auto meta : buffer)
                record->sent.push_back (meta.getMessage());
        }
        void startBackgroundThread() override
        {
            const std::lock_guard<std::mutex> g (devices.mutex);
            record->threadRunning = true;
            ++record->threadStarts;
        }
        void stopBackgroundThread() override
        {
            // The signal and the delay come before the lock. Sleeping with the mutex held would
            // block every other call on these devices for the whole delay, and a test could not
            // look at them during a slow stop.
            devices.stopBegan.signal();
            std::this_thread::sleep_for (std::chrono::milliseconds (devices.stopDelayMs.load()));
            const std::lock_guard<std::mutex> g (devices.mutex);
            record->threadRunning = false;
        }

    private:
        FakeMidiDevices& devices;
        std::shared_ptr<Record> record;
    };

    std::mutex mutex;
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    std::vector<std::shared_ptr<Record>> records;
};
}
