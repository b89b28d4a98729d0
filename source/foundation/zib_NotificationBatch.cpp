/*
 * Keeps, in one pointer per thread, the batch that collects there, and has a batch replay its held
 * calls in order when it is raised or destroyed.
 */
#include "foundation/zib_NotificationBatch.h"

namespace zib
{
namespace
{
thread_local NotificationBatch* collectingBatch = nullptr;
}

NotificationBatch::NotificationBatch (size_t roomInBytes)
    : storage (roomInBytes > 0 ? new std::byte[roomInBytes] : nullptr), room (roomInBytes)
{
}

NotificationBatch::~NotificationBatch() { raise(); }

NotificationBatch::Collect::Collect (NotificationBatch& batch) noexcept : previous (collectingBatch)
{
    collectingBatch = &batch;
}

NotificationBatch::Collect::~Collect() noexcept { collectingBatch = previous; }

NotificationBatch* NotificationBatch::collecting() noexcept { return collectingBatch; }

void NotificationBatch::raise()
{
    // Raised while this batch collects, the calls would only be collected again.
    jassert (collectingBatch != this);

    for (size_t offset = 0; offset < used;)
    {
        auto* entry = reinterpret_cast<Entry*> (storage.get() + offset);
        entry->run (entry->payload);
        entry->destroy (entry->payload);
        offset += entry->size;
    }
    used = 0;
    count = 0;
    // add() turns to the overflow once a call no longer fits and stays with it until it is
    // emptied, so these calls are younger than the stored ones.
    for (size_t i = 0; i < overflow.size(); ++i)
    {
        auto call = std::move (overflow[i]);
        call();
    }
    overflow.clear();
}
} // namespace zib
