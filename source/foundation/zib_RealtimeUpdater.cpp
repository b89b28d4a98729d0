#include "foundation/zib_RealtimeUpdater.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <thread>

namespace
{
thread_local int audioScopeDepth = 0;

// Updaters the audio thread has asked for, pushed lock-free; only the message side
// (under `takeLock`) takes them off, so the list never suffers from reuse races.
std::atomic<zib::RealtimeUpdater*> head { nullptr };
std::mutex takeLock;

// How long the poller gathers updates before it posts them. The updates it carries
// are for display and for work between pattern cycles, which a few milliseconds do
// not hurt.
constexpr int pollIntervalMs = 10;
}

namespace zib
{
AudioThreadScope::AudioThreadScope() noexcept { ++audioScopeDepth; }
AudioThreadScope::~AudioThreadScope() noexcept { --audioScopeDepth; }
bool isAudioThread() noexcept { return audioScopeDepth > 0; }

struct RealtimeUpdaterList
{
    // True when the list was empty before.
    static bool push (RealtimeUpdater* u) noexcept
    {
        auto* h = head.load (std::memory_order_relaxed);
        do
            u->next = h;
        while (! head.compare_exchange_weak (h, u, std::memory_order_release, std::memory_order_relaxed));
        return h == nullptr;
    }

    static void postAll()
    {
        const std::lock_guard<std::mutex> taking (takeLock);
        for (auto* u = head.exchange (nullptr, std::memory_order_acquire); u != nullptr;)
        {
            auto* following = u->next;
            u->linked.store (false);
            if (u->wanted.exchange (false))
                u->poster->triggerAsyncUpdate();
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

    // Hands the audio thread's updates to the message queue. It sleeps until the
    // audio thread links an updater into an empty list, then gathers what comes in
    // over a few milliseconds into one round of posts: with nothing to deliver it
    // never wakes. Made with the first updater and gone with the last.
    // A plain thread, not the toolkit's: one left running at exit (an updater that
    // lives as long as the process) must not be the first to touch the toolkit's
    // per-thread bookkeeping, whose statics go at exit without waiting for it.
    struct Poller
    {
        Poller() { thread = std::thread ([this] { run(); }); }
        ~Poller()
        {
            exiting.store (true);
            wake.release();
            thread.join();
        }

        void run()
        {
            for (;;)
            {
                wake.acquire();
                if (exiting.load())
                    return;
                std::this_thread::sleep_for (std::chrono::milliseconds (pollIntervalMs));
                while (wake.try_acquire())
                {
                }
                if (exiting.load())
                    return;
                rounds.fetch_add (1, std::memory_order_relaxed);
                // Without a toolkit the updates wait in the list for postPending().
                if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
                    postAll();
            }
        }

        // Any thread, lock-free: the audio thread's only call here.
        std::counting_semaphore<> wake { 0 };
        std::atomic<bool> exiting { false };
        std::thread thread;
    };

    static void wakePoller() noexcept
    {
        if (auto* p = poller.load (std::memory_order_acquire))
            p->wake.release();
    }

    static void addUser()
    {
        const std::lock_guard<std::mutex> l (pollerLock);
        if (users++ == 0)
            poller.store (new Poller(), std::memory_order_release);
    }

    static void removeUser()
    {
        const std::lock_guard<std::mutex> l (pollerLock);
        if (--users == 0)
            delete poller.exchange (nullptr, std::memory_order_acq_rel);
    }

    static inline std::mutex pollerLock;
    static inline int users = 0;
    // Not a static object with a destructor: one left at exit must not join its
    // thread after the toolkit's own statics have gone.
    static inline std::atomic<Poller*> poller { nullptr };
    static inline std::atomic<std::uint64_t> rounds { 0 };
};

RealtimeUpdater::RealtimeUpdater() : poster (std::make_unique<Poster> (shared))
{
    shared->owner = this;
    RealtimeUpdaterList::addUser();
}

RealtimeUpdater::~RealtimeUpdater()
{
    stopUpdates();
    wanted.store (false);
    RealtimeUpdaterList::unlink (this);
    poster->cancelPendingUpdate();
    RealtimeUpdaterList::removeUser();

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
        return; // the message thread is not delivering it now: `poster` goes here

    // The message thread may be about to deliver it: it finds no owner, and frees it
    // after that, where the toolkit's message cannot be in the middle of calling it.
    std::shared_ptr<Poster> handedOver (poster.release());
    juce::MessageManager::callAsync ([handedOver] {});
}

void RealtimeUpdater::stopUpdates()
{
    // Waits for the delivery the message thread is making, if any.
    const std::lock_guard<std::recursive_mutex> waitForTheDelivery (shared->mutex);
    shared->owner = nullptr;
}

void RealtimeUpdater::Poster::handleAsyncUpdate()
{
    // Kept here: the delivery may destroy the owner and with it this poster.
    const auto keep = shared;
    const std::lock_guard<std::recursive_mutex> delivering (keep->mutex);
    if (auto* owner = keep->owner)
        owner->handleAsyncUpdate();
}

void RealtimeUpdater::triggerAsyncUpdate()
{
    if (! isAudioThread())
    {
        poster->triggerAsyncUpdate();
        return;
    }
    wanted.store (true);
    if (! linked.exchange (true) && RealtimeUpdaterList::push (this))
        RealtimeUpdaterList::wakePoller();
}

void RealtimeUpdater::cancelPendingUpdate() noexcept
{
    wanted.store (false);
    poster->cancelPendingUpdate();
}

void RealtimeUpdater::handleUpdateNowIfNeeded()
{
    if (wanted.exchange (false))
    {
        poster->cancelPendingUpdate();
        handleAsyncUpdate();
        return;
    }
    poster->handleUpdateNowIfNeeded();
}

bool RealtimeUpdater::isUpdatePending() const noexcept { return wanted.load() || poster->isUpdatePending(); }

void RealtimeUpdater::postPending() { RealtimeUpdaterList::postAll(); }

std::uint64_t RealtimeUpdater::getPollerRounds() noexcept
{
    return RealtimeUpdaterList::rounds.load (std::memory_order_relaxed);
}
}
