#include "foundation/zib_ListenerList.h"
#include "foundation/zib_NotificationBatch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using tamborix::test::flushMessages;

namespace
{
struct Listener
{
    virtual ~Listener() = default;
    virtual void changed (int) {}
};

struct Log : Listener
{
    explicit Log (std::vector<std::string>& out, std::string tagIn) : entries (out), tag (std::move (tagIn)) {}
    void changed (int v) override
    {
        entries.push_back (tag + std::to_string (v));
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
    std::vector<std::string>& entries;
    std::string tag;
    bool onMessageThread = true;
};

using List = zib::ListenerList<Listener>;

void raise (List& list, int v)
{
    list.call ([v] (Listener& l) { l.changed (v); });
}

// Counts live copies, so that a test sees every held call destroyed once.
struct Tracked
{
    static inline int alive = 0;
    Tracked() { ++alive; }
    Tracked (const Tracked&) { ++alive; }
    Tracked (Tracked&&) noexcept { ++alive; }
    ~Tracked() { --alive; }
};
} // namespace

// Room 0 sends every call to the overflow list, 200 bytes some, the default none:
// the order must be the order of raising whichever way a call was kept.
TEST (NotificationBatch, HoldsListenerCallsAndWorkUntilRaisedThenRunsThemInOrder)
{
    for (const size_t room : { (size_t) 0, (size_t) 200, (size_t) 32 * 1024 })
    {
        SCOPED_TRACE (room);
        std::vector<std::string> entries;
        List a, b;
        Log la (entries, "a"), lb (entries, "b");
        a.add (&la);
        b.add (&lb);

        zib::NotificationBatch batch (room);
        {
            const zib::NotificationBatch::Collect collect (batch);
            EXPECT_EQ (zib::NotificationBatch::collecting(), &batch);
            for (int i = 0; i < 20; ++i)
            {
                raise (i % 2 == 0 ? a : b, i);
                if (i % 5 == 0)
                {
                    EXPECT_TRUE (zib::NotificationBatch::deferIfCollecting (
                        [&entries, i] { entries.push_back ("w" + std::to_string (i)); }));
                }
            }
            // A call bigger than the room left, with state that must survive until raised.
            a.call ([big = std::string (300, 'x'), t = Tracked()] (Listener& l) { l.changed ((int) big.size()); });
        }
        EXPECT_EQ (zib::NotificationBatch::collecting(), nullptr);
        EXPECT_TRUE (entries.empty());
        EXPECT_FALSE (batch.isEmpty());
        EXPECT_EQ (Tracked::alive, 1);

        batch.raise();
        std::vector<std::string> expected;
        for (int i = 0; i < 20; ++i)
        {
            expected.push_back ((i % 2 == 0 ? "a" : "b") + std::to_string (i));
            if (i % 5 == 0)
                expected.push_back ("w" + std::to_string (i));
        }
        expected.push_back ("a300");
        EXPECT_EQ (entries, expected);
        EXPECT_TRUE (batch.isEmpty());
        EXPECT_EQ (Tracked::alive, 0);

        // Not collecting: calls are made at once, and work is left to the caller.
        entries.clear();
        raise (a, 7);
        EXPECT_FALSE (zib::NotificationBatch::deferIfCollecting ([] {}));
        EXPECT_EQ (entries, std::vector<std::string> { "a7" });
    }
}

TEST (NotificationBatch, ScopesNestAndOnlyTheCollectingThreadIsHeldBack)
{
    std::vector<std::string> entries;
    List list;
    Log log (entries, "");
    list.add (&log);

    zib::NotificationBatch outer, inner;
    {
        const zib::NotificationBatch::Collect c1 (outer);
        raise (list, 1);
        {
            const zib::NotificationBatch::Collect c2 (inner);
            raise (list, 2);
        }
        EXPECT_EQ (zib::NotificationBatch::collecting(), &outer);
        raise (list, 3);

        // Another thread's call takes the list's usual path: queued for the message thread.
        std::thread other ([&list] { raise (list, 4); });
        other.join();
    }
    flushMessages();
    EXPECT_EQ (entries, std::vector<std::string> { "4" });

    inner.raise();
    outer.raise();
    EXPECT_EQ (entries, (std::vector<std::string> { "4", "2", "1", "3" }));
}

TEST (NotificationBatch, RaisedOffTheMessageThreadTheCallsAreQueuedThereInOrder)
{
    std::vector<std::string> entries;
    List list;
    Log log (entries, "");
    list.add (&log);

    std::thread worker ([&list] {
        zib::NotificationBatch batch;
        {
            const zib::NotificationBatch::Collect collect (batch);
            for (int i = 0; i < 5; ++i)
                raise (list, i);
        }
        // Destroyed unraised: it raises what it holds.
    });
    worker.join();
    EXPECT_TRUE (entries.empty());
    flushMessages();
    EXPECT_EQ (entries, (std::vector<std::string> { "0", "1", "2", "3", "4" }));
    EXPECT_TRUE (log.onMessageThread);
}
