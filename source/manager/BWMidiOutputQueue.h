#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// Track notes on their way from the audio thread to the MIDI output devices. The
// block writes short messages with their due times into a ring of fixed size, with
// neither locks nor allocation; a sender thread of ours takes them out and hands
// each to `deliver` (which talks to the device) when its time has come.
class BWMidiOutputQueue : private juce::Thread
{
public:
    // How many messages may wait; a block that finds the ring full drops the rest.
    static constexpr int capacity = 4096;

    struct Event
    {
        double timeMs = 0.0; // on juce::Time::getMillisecondCounterHiRes's clock
        uint8_t track = 0;
        uint8_t size = 0;
        uint8_t bytes[3] {};
    };

    // Sender thread: delivers one message to the track's device.
    using Deliver = std::function<void (uint8_t track, const juce::MidiMessage&)>;

    explicit BWMidiOutputQueue (Deliver deliver);
    ~BWMidiOutputQueue() override;

    // Message thread: starts the sender once (when the first output opens).
    void startSender();
    // Stops the sender (before the devices it delivers to go away).
    void stopSender() { stopThread (2000); }

    // Audio thread (one writer). Messages longer than three bytes are not sent to
    // devices. False when the ring is full and the message was dropped.
    bool push (uint8_t track, const uint8_t* data, int size, double timeMs) noexcept;

    // How many messages the ring could not take so far.
    int getDropped() const noexcept { return dropped.load(); }

private:
    void run() override;
    void takeArrivals();

    Deliver deliver;
    juce::AbstractFifo fifo { capacity };
    std::array<Event, (size_t) capacity> ring {};
    std::atomic<int> dropped { 0 };
    // Sender thread only: taken from the ring, ordered by due time.
    std::vector<Event> waiting;

    JUCE_DECLARE_NON_COPYABLE (BWMidiOutputQueue)
};
