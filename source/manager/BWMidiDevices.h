#pragma once

#include <JuceHeader.h>

#include <memory>

// One open MIDI output device, as the MIDI manager and the audio block use it.
class BWMidiOutputDevice
{
public:
    virtual ~BWMidiOutputDevice() = default;

    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    // Queues a block for the device's sending thread, timed from the given start.
    virtual void sendBlockOfMessages (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt,
                                      double samplesPerSecondForBuffer) = 0;
    virtual void startBackgroundThread() = 0;
    // May wait for the sending thread (several seconds at worst): never call it
    // while holding a lock the audio thread takes.
    virtual void stopBackgroundThread() = 0;
};

// Access to the machine's MIDI devices. The system's implementation goes through
// JUCE; tests install one that records what is sent.
class BWMidiDevices
{
public:
    virtual ~BWMidiDevices() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() = 0;
    // Null when the device is absent or does not open.
    virtual std::unique_ptr<BWMidiOutputDevice> openOutput (const juce::String& identifier) = 0;

    // The devices new MIDI managers use: the system's unless replaced.
    static std::shared_ptr<BWMidiDevices> getDefault();
    static void setDefault (std::shared_ptr<BWMidiDevices> devices);

    static std::shared_ptr<BWMidiDevices> createSystemDevices();
};
