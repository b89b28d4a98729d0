#pragma once

#include <gtest/gtest.h>

#include "manager/BWManager.h"
#include "model/BWPlayhead.h"
#include "model/BWTrack.h"
#include "support/TrackScenes.h"
#include "sound/BWProcessorBase.h"

#include <memory>

namespace tamborix::test
{
// The least processor a manager can be built on: the effect base answers every
// processor question neutrally and owns the callback lock.
struct SilentProcessor : BWProcessorBase
{};

// A manager with its eight tracks, and helpers to set up patterns.
struct ManagerFixture : ::testing::Test
{
    SilentProcessor processor;
    BWPlayhead playhead { processor };
    std::unique_ptr<BWManager> manager = std::make_unique<BWManager> (processor, playhead);

    BWTrack& track (int i) { return *manager->getTrack (i); }
    BWDice& dice (int i) { return track (i).dice; }

    // Small seeds give a linear congruential generator tiny first outputs;
    // spreading them makes every seed of a loop a different pattern.
    static juce::int64 spread (juce::int64 s) { return (juce::int64) ((juce::uint64) s * 0x9E3779B97F4A7C15ull); }
    void seed (juce::int64 s) { manager->sharedRandom().setSeed (spread (s)); }
    void setComplexity (int percent) { manager->setGlobalComplexityPercentage ((uint8_t) percent, false, false); }

    // Every step of a track set to distinct values, so that any change shows.
    void fillDistinct (int t)
    {
        editPattern (track (t), [] (BWTrackBase::Pattern& steps) {
            for (int i = 0; i < 32; ++i)
            {
                auto& s = steps[(size_t) i];
                s.active = (uint8_t) (i % 3 == 0);
                s.density = (uint8_t) (i % 6);
                s.pitch = (uint8_t) (40 + i);
                s.volume = (uint8_t) (60 + i);
                s.pan = (int8_t) (i - 16);
                s.flam = (uint8_t) i;
            }
        });
    }
};

// Counts track notifications.
struct TrackRecorder : BWTrack::Listener
{
    int layout = 0, values = 0, steps = 0, density = 0, pitch = 0, volume = 0, pan = 0;
    void patternChanged (bool layoutChanged) override { ++(layoutChanged ? layout : values); }
    void stepsRandomized (uint8_t) override { ++steps; }
    void densityRandomized (uint8_t) override { ++density; }
    void pitchRandomized (uint8_t) override { ++pitch; }
    void volumeRandomized (uint8_t) override { ++volume; }
    void panRandomized (uint8_t) override { ++pan; }
    int total() const { return layout + values + steps + density + pitch + volume + pan; }
    // Counts from here on, once a scene is set up.
    void reset() { layout = values = steps = density = pitch = volume = pan = 0; }
};
} // namespace tamborix::test
