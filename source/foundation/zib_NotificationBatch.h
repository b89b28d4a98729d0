#pragma once

#include <JuceHeader.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace zib
{
/*  Holds back what one thread would announce while it changes many objects under a
    lock that another thread waits for (a restore under the audio callback lock).

    While a Collect scope lives on a thread, every ListenerList::call made on that
    thread, and whatever else asks through deferIfCollecting (host notices, work on
    files and pools that a setter would start), is appended to the batch instead of
    running. raise() then runs it all in the order it was raised, on the same thread,
    once the lock is released; the calls behave as they would have at once (delivered
    there on the message thread, queued for it elsewhere).

    A host raises its state loads on a thread of its own. What the calls change of the
    model is changed there at once, so that the host reads back what it set; what
    belongs to the message thread (listener deliveries, thumbnails, components) each
    call hands to the message thread itself, through a MessageThreadQueue, and never
    touches from the raising thread.

    The calls are stored in room reserved when the batch is made, so collecting does
    not allocate while that room lasts. Everything the calls reach must outlive the
    batch; a batch raises what it still holds when it is destroyed.
*/
class NotificationBatch
{
public:
    explicit NotificationBatch (size_t roomInBytes = 32 * 1024);
    ~NotificationBatch();

    // Makes `batch` collect on the calling thread while it lives; scopes nest.
    class Collect
    {
    public:
        explicit Collect (NotificationBatch& batch) noexcept;
        ~Collect() noexcept;

        Collect (const Collect&) = delete;
        Collect& operator= (const Collect&) = delete;

    private:
        NotificationBatch* previous;
    };

    // The batch collecting on the calling thread, or nullptr.
    static NotificationBatch* collecting() noexcept;

    // Hands `call` to the batch collecting on this thread (true), or leaves it to
    // the caller (false) when none does.
    template <class Callable>
    static bool deferIfCollecting (Callable&& call)
    {
        auto* batch = collecting();
        if (batch == nullptr)
            return false;
        batch->add (std::forward<Callable> (call));
        return true;
    }

    template <class Callable>
    void add (Callable&& call)
    {
        using Stored = std::decay_t<Callable>;
        constexpr size_t align = alignof (std::max_align_t);
        constexpr size_t header = (sizeof (Entry) + align - 1) / align * align;
        constexpr size_t size = header + (sizeof (Stored) + align - 1) / align * align;
        static_assert (alignof (Stored) <= align);

        if (overflow.empty() && used + size <= room)
        {
            auto* at = storage.get() + used;
            auto* entry = new (at) Entry;
            new (at + header) Stored (std::forward<Callable> (call));
            entry->payload = at + header;
            entry->size = size;
            entry->run = [] (void* p) { (*static_cast<Stored*> (p))(); };
            entry->destroy = [] (void* p) { static_cast<Stored*> (p)->~Stored(); };
            used += size;
            ++count;
            return;
        }
        // Out of room: kept in order after the stored ones, at the price of allocating.
        overflow.emplace_back (std::forward<Callable> (call));
    }

    // Runs the held calls in order and empties the batch. Calls raised while it runs
    // are made at once (the batch does not collect here).
    void raise();

    bool isEmpty() const noexcept { return count == 0 && overflow.empty(); }

private:
    struct Entry
    {
        void* payload = nullptr;
        size_t size = 0;
        void (*run) (void*) = nullptr;
        void (*destroy) (void*) = nullptr;
    };

    std::unique_ptr<std::byte[]> storage;
    size_t room = 0;
    size_t used = 0;
    size_t count = 0;
    std::vector<std::function<void()>> overflow;

    JUCE_DECLARE_NON_COPYABLE (NotificationBatch)
};
} // namespace zib
