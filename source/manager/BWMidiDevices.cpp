#include "manager/BWMidiDevices.h"

#include <mutex>

namespace
{
class SystemOutput final : public BWMidiOutputDevice
{
public:
    explicit SystemOutput (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}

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
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return juce::MidiInput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return juce::MidiOutput::getAvailableDevices(); }
    std::unique_ptr<BWMidiOutputDevice> openOutput (const juce::String& identifier) override
    {
        if (auto device = juce::MidiOutput::openDevice (identifier))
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
    if (defaultDevices == nullptr)
        defaultDevices = createSystemDevices();
    return defaultDevices;
}

void BWMidiDevices::setDefault (std::shared_ptr<BWMidiDevices> devices)
{
    const std::lock_guard<std::mutex> g (defaultMutex);
    defaultDevices = std::move (devices);
}
