/*
 * Gives the program its MIDI devices through an interface, with the system's own devices as the
 * default. Listing, opening and closing share one lock, while sending goes straight to the opened
 * output. The default set is created on first request and can be replaced, under a lock of its
 * own.
 */
#include "manager/BWMidiDevices.h"

#include <mutex>

namespace
{
// The toolkit's ALSA client behind device lists and opened outputs is one shared
// object it creates and frees without a lock; instances a host builds on its own
// thread list devices there while another instance polls on the message thread.
std::mutex systemMidiMutex;

class SystemOutput final : public BWMidiOutputDevice
{
public:
    explicit SystemOutput (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}
    ~SystemOutput() override
    {
        // The output is closed by hand under the lock; left to the member's own destruction, it
        // would close after the guard had let go.
        const std::lock_guard<std::mutex> g (systemMidiMutex);
        output.reset();
    }

    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }
    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double start, double rate) override
    {
        output->sendBlockOfMessages (buffer, start, rate);
    }
    void startBackgroundThread() override { output->startBackgroundThread(); }
    void stopBackgroundThread() override { output->stopBackgroundThread(); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

class SystemDevices final : public BWMidiDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override
    {
        const std::lock_guard<std::mutex> g (systemMidiMutex);
        return juce::MidiInput::getAvailableDevices();
    }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override
    {
        const std::lock_guard<std::mutex> g (systemMidiMutex);
        return juce::MidiOutput::getAvailableDevices();
    }
    std::unique_ptr<BWMidiOutputDevice> openOutput (const juce::String& identifier) override
    {
        std::unique_ptr<juce::MidiOutput> device;
        {
            const std::lock_guard<std::mutex> g (systemMidiMutex);
            device = juce::MidiOutput::openDevice (identifier);
        }
        // The lock is already released here, as wrapping the device needs none. A failed open
        // gives null.
        if (device != nullptr)
            return std::make_unique<SystemOutput> (std::move (device));
        return nullptr;
    }
};

std::mutex defaultMutex;
std::shared_ptr<BWMidiDevices> defaultDevices;
} // namespace

std::shared_ptr<BWMidiDevices> BWMidiDevices::createSystemDevices() { return std::make_shared<SystemDevices>(); }

std::shared_ptr<BWMidiDevices> BWMidiDevices::getDefault()
{
    const std::lock_guard<std::mutex> g (defaultMutex);
    // Also true after setDefault was given null, which brings the system devices back.
    if (defaultDevices == nullptr)
        defaultDevices = createSystemDevices();
    // The caller shares ownership, so its devices outlive a later setDefault.
    return defaultDevices;
}

void BWMidiDevices::setDefault (std::shared_ptr<BWMidiDevices> devices)
{
    const std::lock_guard<std::mutex> g (defaultMutex);
    defaultDevices = std::move (devices);
}
