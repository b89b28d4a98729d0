/*
 * Stands in for the program around BWPerformanceManager, so the engine can be tested without audio
 * or real snapshots. The engine reads and writes the flag arrays through the pointers handed out
 * here, and its other calls are answered from plain public members. Tests set those members to
 * stage a situation, send keys, then read the flags and the recorded lists.
 */
#pragma once

#include "manager/BWPerformanceManager.h"

#include <thread>
#include <vector>

namespace tamborix::test
{
// A performance context that records what the engine does: flags, their
// notifications, transport calls, previews and snapshot operations. Snapshot
// captures copy the current cue and solo flags into the slot, as a real capture does.
struct PerformanceTestContext : BWPerformanceManager::Context
{
    struct SnapshotCall
    {
        char op; // 's' save, 'l' load, 'r' reset
        int slot;
        std::thread::id thread;
    };
    // A default Slot is empty and unlocked, and resetSnapshot assigns exactly that, so a reset
    // also removes a lock.
    struct Slot
    {
        bool filled = false;
        bool locked = false;
        uint8_t cue[8] {};
        uint8_t solo[9] {};
    };

    juce::CriticalSection& callbackLock() override { return callback; }
    juce::CriticalSection& flagLock() override { return flags; }
    uint8_t* cueFlags() override { return cue; }
    uint8_t* soloFlags() override { return solo; }
    void soundKeyStateChanged (uint8_t key, bool value) override { keyEvents.push_back ({ 'c', key, value }); }
    void sequencerKeyStateChanged (uint8_t index, bool value) override { keyEvents.push_back ({ 's', index, value }); }

    bool isPlaying() override { return playing; }
    bool isPerformanceMode() override { return performanceMode; }
    bool isSyncedToHost() override { return syncedToHost; }
    // Records the call even when the state does not change, so tests can count redundant calls
    // too.
    void setPlaying (bool p) override
    {
        playCalls.push_back (p);
        playing = p;
    }

    bool isSampleLoaded (int track) override { return sampleLoaded[track]; }
    void setPreviewed (int track, bool previewed, uint8_t pitch, float gain) override
    {
        previews.push_back ({ track, previewed, pitch, gain });
    }
    void restartPatterns() override { ++restarts; }

    bool isSnapshotFilled (int s) override { return slots[s].filled; }
    bool isSnapshotLocked (int s) override { return slots[s].locked; }
    // The array references fix the sizes at 8 cues and 9 solos at compile time; s must be 0 to 23.
    void getSnapshotFlags (int s, uint8_t (&c)[8], uint8_t (&so)[9]) override
    {
        std::copy (std::begin (slots[s].cue), std::end (slots[s].cue), c);
        std::copy (std::begin (slots[s].solo), std::end (slots[s].solo), so);
    }
    void saveSnapshot (int s) override
    {
        snapshotCalls.push_back ({ 's', s, std::this_thread::get_id() });
        slots[s].filled = true;
        std::copy (std::begin (cue), std::end (cue), slots[s].cue);
        std::copy (std::begin (solo), std::end (solo), slots[s].solo);
        modified = false;
    }
    // Leaves the live flags alone: the engine fetches them through getSnapshotFlags and sets them
    // itself. Clearing modified means a test has to stage an edit after the recall.
    void loadSnapshot (int s) override
    {
        snapshotCalls.push_back ({ 'l', s, std::this_thread::get_id() });
        modified = false;
    }
    void resetSnapshot (int s) override
    {
        snapshotCalls.push_back ({ 'r', s, std::this_thread::get_id() });
        slots[s] = {};
    }
    bool wasModifiedSinceRecall() override { return modified; }

    int countCalls (char op) const
    {
        int n = 0;
        for (auto& c : snapshotCalls)
            n += c.op == op ? 1 : 0;
        return n;
    }

    struct KeyEvent
    {
        char kind;
        int index;
        bool value;
    };
    struct Preview
    {
        int track;
        bool previewed;
        uint8_t pitch;
        float gain;
    };

    juce::CriticalSection callback, flags;
    uint8_t cue[8] {};
    uint8_t solo[9] {};
    std::vector<KeyEvent> keyEvents;
    // Host sync is on by default, so a test of the engine's own clock has to switch it off.
    bool playing = false, performanceMode = false, syncedToHost = true;
    std::vector<bool> playCalls;
    bool sampleLoaded[8] { true, true, true, true, true, true, true, true };
    std::vector<Preview> previews;
    int restarts = 0;
    Slot slots[24];
    bool modified = false;
    std::vector<SnapshotCall> snapshotCalls;
};
}
