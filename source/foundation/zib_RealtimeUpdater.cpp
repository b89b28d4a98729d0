#include "foundation/zib_RealtimeUpdater.h"

#include <mutex>

namespace
{
thread_local int audioScopeDepth = 0;

// Updaters the audio thread has asked for, pushed lock-free; only the message side
// (under `takeLock`) takes them off, so the list never suffers from reuse races.
std::atomic<zib::RealtimeUpdater*> head { nullptr };
std::mutex takeLock;

// How often the message thread looks at the list. The updates it carries are for
// display and for work between pattern cycles, which a few milliseconds do not hurt.
constexpr int pollIntervalMs = 10;
}

namespace zib
{
AudioThreadScope::AudioThreadScope() noexcept { ++audioScopeDepth; }
AudioThreadScope::~AudioThreadScope() noexcept { --audioScopeDepth; }
bool isAudioThread() noexcept { return audioScopeDepth > 0; }

struct RealtimeUpdaterList
{
    static void push (RealtimeUpdater* u) noexcept
    {
        auto* h = head.load (std::memory_order_relaxed);
        do
            u->next = h;
        while (! head.compare_exchange_weak (h, u, std::memory_order_release, std::memory_order_relaxed));
    }

    static void postAll()
    {
        const std::lock_guard<std::mutex> taking (takeLock);
        for (auto* u = head.exchange (nullptr, std::memory_order_acquire); u != nullptr;)
        {
            auto* following = u->next;
            u->linked.store (false);
            if (u->wanted.exchange (false))
                u->juce::AsyncUpdater::triggerAsyncUpdate();
            u = following;
        }
    }

    // Takes `gone` out of the list; the audio thread may push others meanwhile.
    static void unlink (RealtimeUpdater* gone)
    {
        const std::lock_guard<std::mutex> taking (takeLock);
        if (! gone->linked.load())
            return;
        for (auto* u = head.exchange (nullptr, std::memory_order_acquire); u != nullptr;)
        {
            auto* following = u->next;
            if (u != gone)
                push (u);
            u = following;
        }
        gone->linked.store (false);
    }

    // Runs while any updater exists: made with the first, on whatever thread builds
    // it (never the audio thread), and gone with the last, so that a toolkit shut
    // down and started again (a plug-in closed and opened) gets a fresh timer. A
    // timer is only deleted on the message thread (its callback may be running
    // there); a last updater gone elsewhere leaves it to the next first one.
    struct Poller : private juce::Timer
    {
        // Updaters built before the toolkit is up start it with the next one.
        void startIfPossible()
        {
            if (! isTimerRunning() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
                startTimer (pollIntervalMs);
        }
        ~Poller() override { stopTimer(); }
        void timerCallback() override
        {
            if (head.load (std::memory_order_relaxed) != nullptr)
                postAll();
        }
    };

    static void addUser()
    {
        const std::lock_guard<std::mutex> l (pollerLock);
        if (users++ == 0)
        {
            delete poller;
            poller = new Poller();
        }
        poller->startIfPossible();
    }

    static void removeUser()
    {
        const std::lock_guard<std::mutex> l (pollerLock);
        if (--users == 0 && juce::MessageManager::existsAndIsCurrentThread())
        {
            delete poller;
            poller = nullptr;
        }
    }

    static inline std::mutex pollerLock;
    static inline int users = 0;
    // Not a static object with a destructor: one left at exit must not stop its
    // timer after the toolkit's own statics have gone.
    static inline Poller* poller = nullptr;
};

RealtimeUpdater::RealtimeUpdater() { RealtimeUpdaterList::addUser(); }

RealtimeUpdater::~RealtimeUpdater()
{
    wanted.store (false);
    RealtimeUpdaterList::unlink (this);
    RealtimeUpdaterList::removeUser();
}

void RealtimeUpdater::triggerAsyncUpdate()
{
    if (! isAudioThread())
    {
        juce::AsyncUpdater::triggerAsyncUpdate();
        return;
    }
    wanted.store (true);
    if (! linked.exchange (true))
        RealtimeUpdaterList::push (this);
}

void RealtimeUpdater::cancelPendingUpdate() noexcept
{
    wanted.store (false);
    juce::AsyncUpdater::cancelPendingUpdate();
}

void RealtimeUpdater::handleUpdateNowIfNeeded()
{
    if (wanted.exchange (false))
    {
        juce::AsyncUpdater::cancelPendingUpdate();
        handleAsyncUpdate();
        return;
    }
    juce::AsyncUpdater::handleUpdateNowIfNeeded();
}

bool RealtimeUpdater::isUpdatePending() const noexcept
{
    return wanted.load() || juce::AsyncUpdater::isUpdatePending();
}

void RealtimeUpdater::postPending() { RealtimeUpdaterList::postAll(); }
}
