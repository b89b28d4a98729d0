// The MIDI zones press the performance keys on the audio thread while the editor, and
// with it the on-screen keyboard, opens and closes on the message thread: the keys
// pressed there must never reach a keyboard view that is being made or freed.

#include "EngineTestSupport.h"

#include "ui/kit/zib_Animator.h"
#include "ui/performance/BWPerformanceKeyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tamborix::test;

TEST (OnScreenKeyboard, ComesAndGoesWhileTheAudioThreadPlaysZoneNotes)
{
    Host host;
    host.prepare (48000.0, 64);
    auto& manager = host->manager;

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (host->getTotalNumOutputChannels(), 64);
        juce::MidiBuffer midi;
        for (int i = 0; ! stop.load(); ++i)
        {
            // Cue keys 0..7 of the first zone, pressed and let go in every block.
            const int incoming = manager.getMidiManager().zoneOctaves[0].load() * 12 + i % 8;
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, incoming, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, incoming), 32);
            {
                const juce::ScopedLock sl (host->getCallbackLock());
                host->processBlock (buffer, midi);
            }
            ++blocks;
        }
    });

    zib::Animator animator;
    for (int round = 0; round < 300; ++round)
    {
        auto keyboard = std::make_unique<BWPerformanceKeyboard> (manager, animator);
        pumpFor (round % 3);
        keyboard.reset();
    }
    stop = true;
    audio.join();
    flushMessages();
    EXPECT_GT (blocks.load(), 0);
}
