// Snapshot edits made on the keyboard and its panel (store, lock, move, generate,
// clear all) while another thread renders blocks whose MIDI keys queue snapshot
// recalls for the next sixteenth. Run under the thread sanitizer, this shows the
// slots are never read by a recall while an edit writes them.

#include "PerformanceTestSupport.h"

#include "manager/BWMidiManager.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace perftest;

namespace
{
using EditsWhilePlaying = KeyboardFixture;
}

TEST_F (EditsWhilePlaying, KeyboardSnapshotEditsNeverRaceQuantisedRecalls)
{
    auto* processor = instrument.processor.get();
    for (uint8_t s = 0; s < 24; s += 2)
        actions().saveSnapshot (s);
    performance().setQuantMode (true);
    manager().transport().setSyncToHost (false);
    manager().transport().setPlaying (true);
    flushMessages();

    const int octave = manager().getMidiManager().zoneOctaves[2].load();
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 128);
        for (int i = 0; ! stop.load(); ++i)
        {
            // A snapshot key from a MIDI keyboard every few blocks: pressed, then let go.
            juce::MidiBuffer midi;
            const int key = octave * 12 + (i / 8) % 12;
            if (i % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
            else if (i % 8 == 6)
                midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);
            processor->processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    // A number of rounds and of blocks rather than a time, so that a slow build (the
    // sanitizers') overlaps as many edits with recalls as a fast one.
    int rounds = 0;
    while (rounds < 30 || blocks.load() < 150)
    {
        const int s = rounds % 24;
        click (24 + s, ctrl); // store over
        performance().setSnapshotAction (BWSnapshotAction_Lock);
        click (24 + (s + 5) % 24); // lock
        performance().setSnapshotAction (BWSnapshotAction_StoreRecall);
        const juce::DragAndDropTarget::SourceDetails drop ("sk" + juce::String (s), &keyboard(),
                                                           keyCentre (24 + (s + 11) % 24).toInt());
        keyboard().itemDropped (drop); // move
        if (rounds % 5 == 0)
            panel->getButton (BWKeyboardPanel::generateButton).triggerClick();
        if (rounds % 13 == 0)
            panel->getButton (BWKeyboardPanel::clearAllButton).triggerClick();
        flushMessages();
        ++rounds;
    }
    stop = true;
    audio.join();
    manager().transport().setPlaying (false);
    flushMessages();

    // The slots are whole afterwards: a recall of any filled one plays it.
    for (uint8_t s = 0; s < 24; ++s)
        if (actions().isSnapshotFilled (s))
        {
            actions().loadSnapshot (s);
            EXPECT_EQ (actions().getCurrentSnapshot(), s);
        }
}
