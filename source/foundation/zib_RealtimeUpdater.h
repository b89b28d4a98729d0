#pragma once

#include <JuceHeader.h>

#include <atomic>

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
    lock-free list; a message-thread timer (or postPending()) then posts the update
    the usual way. Triggered anywhere else it posts at once, like an AsyncUpdater.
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

private:
    friend struct RealtimeUpdaterList;

    std::atomic<bool> wanted { false };
    std::atomic<bool> linked { false };
    RealtimeUpdater* next = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RealtimeUpdater)
};
}
