#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <cstdint>

namespace zib
{
// Marks the calling thread as rendering audio while it lives (the processor opens one
// for every block). Nesting is allowed.
class AudioThreadScope
{
public:
    AudioThreadScope() noexcept;
    ~AudioThreadScope() noexcept;

    AudioThreadScope (const AudioThreadScope&) = delete;
    AudioThreadScope& operator= (const AudioThreadScope&) = delete;
};

// True inside an AudioThreadScope on this thread.
bool isAudioThread() noexcept;

/*  An AsyncUpdater that the audio thread may trigger.

    juce's message queue may allocate for every message posted to it (on Linux and
    macOS it frees its storage whenever the message thread drains it), so a plain
    AsyncUpdater triggered from the audio thread allocates now and then. Triggered
    inside an AudioThreadScope, this one only sets a flag and links itself into a
    lock-free list (waking a background poller when the list was empty); the poller
    (or postPending()) then posts the update the usual way. Triggered anywhere else it posts at once, like an AsyncUpdater.
*/
class RealtimeUpdater : private juce::AsyncUpdater
{
public:
    RealtimeUpdater();
    ~RealtimeUpdater() override;

    // Any thread. Inside an AudioThreadScope it never allocates, locks or waits.
    void triggerAsyncUpdate();

    // Drops an update that has been asked for and not delivered yet.
    void cancelPendingUpdate() noexcept;

    // Message thread: delivers an outstanding update now.
    void handleUpdateNowIfNeeded();

    bool isUpdatePending() const noexcept;

    // Called on the message thread with each update.
    void handleAsyncUpdate() override = 0;

    // Message thread: posts every update the audio thread has asked for so far, so
    // that a message posted after this call arrives after them.
    static void postPending();

    // Rounds of posts the background poller has made so far (for tests: it makes
    // none while nothing is asked for).
    static std::uint64_t getPollerRounds() noexcept;

private:
    friend struct RealtimeUpdaterList;

    std::atomic<bool> wanted { false };
    std::atomic<bool> linked { false };
    RealtimeUpdater* next = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RealtimeUpdater)
};
}
