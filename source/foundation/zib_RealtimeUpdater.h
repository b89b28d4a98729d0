#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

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

    Its owner may go on any thread (a host frees an instance on a thread of its own)
    while the message thread delivers its update: the toolkit's updater is an inner
    object whose delivery calls the owner under a lock, and which is freed on the
    message thread. Destroying the updater waits for a delivery under way (one that
    destroys its owner on the message thread goes on), and none starts after it.
*/
class RealtimeUpdater
{
public:
    RealtimeUpdater();
    virtual ~RealtimeUpdater();

    // Any thread. Inside an AudioThreadScope it never allocates, locks or waits.
    void triggerAsyncUpdate();

    // Drops an update that has been asked for and not delivered yet.
    void cancelPendingUpdate() noexcept;

    // Message thread: delivers an outstanding update now.
    void handleUpdateNowIfNeeded();

    bool isUpdatePending() const noexcept;

    // Called on the message thread with each update.
    virtual void handleAsyncUpdate() = 0;

    // Message thread: posts every update the audio thread has asked for so far, so
    // that a message posted after this call arrives after them.
    static void postPending();

    // Rounds of posts the background poller has made so far (for tests: it makes
    // none while nothing is asked for).
    static std::uint64_t getPollerRounds() noexcept;

protected:
    // Any thread but the audio thread: no update is delivered after it returns (it
    // waits for one under way). An owner destroyed off the message thread calls it
    // first in its destructor, before its members go; the destructor calls it again.
    void stopUpdates();

private:
    friend struct RealtimeUpdaterList;

    // What the delivery and the destructor share; outlives both.
    struct Shared
    {
        std::recursive_mutex mutex;
        RealtimeUpdater* owner = nullptr; // under the mutex; null once the owner goes
    };

    struct Poster : juce::AsyncUpdater
    {
        explicit Poster (std::shared_ptr<Shared> s) : shared (std::move (s)) {}
        void handleAsyncUpdate() override;
        const std::shared_ptr<Shared> shared;
    };

    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::unique_ptr<Poster> poster;
    std::atomic<bool> wanted { false };
    std::atomic<bool> linked { false };
    RealtimeUpdater* next = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RealtimeUpdater)
};
}
