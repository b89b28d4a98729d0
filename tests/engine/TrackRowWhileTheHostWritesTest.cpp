// A host's thread changes a track's steps (its quantisation switched between straight
// and triplet regroups them, a pattern loads) while the message thread lays out and
// draws the track's row: the row reads the steps as a whole under the track's lock.

#include "EngineTestSupport.h"

#include "model/BWTrack.h"
#include "ui/sequencer/BWTrackView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tamborix::test;

TEST (TrackRowWhileTheHostWrites, TheRowLaysOutAndDrawsWhileTheHostRegroupsAndLoadsSteps)
{
    Host host;
    host.prepare (48000.0, 256);
    auto& manager = host->manager;
    auto& track = *manager.getTrack (0);

    std::atomic<bool> stop { false };
    std::atomic<int> writes { 0 };
    std::thread hostThread ([&] {
        juce::Random random (50);
        auto pattern = BWTrackBase::defaultPattern();
        while (! stop.load())
        {
            track.setQuantization (random.nextBool() ? BWNoteLength_1_16T : BWNoteLength_1_16, true, true);
            for (auto& s : pattern)
                s.active = (uint8_t) random.nextInt (2);
            track.loadPattern (pattern, false);
            ++writes;
            // A host's pace: its notices reach the message thread as it goes.
            std::this_thread::sleep_for (std::chrono::microseconds (100 + random.nextInt (300)));
        }
    });

    {
        BWTrackView row (manager, track);
        juce::Image image (juce::Image::ARGB, 801, 40, true);
        for (int i = 0; i < 400; ++i)
        {
            row.setBounds (0, 0, 800 + i % 2, 40);
            juce::Graphics g (image);
            row.paintEntireComponent (g, false);
            pumpFor (i % 2);
        }
    }
    stop = true;
    hostThread.join();
    flushMessages();
    EXPECT_GT (writes.load(), 0);
}
