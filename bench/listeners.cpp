// Cost of raising a notification from a thread other than the message thread:
// time per call and heap allocations per call on the raising thread.
#include "foundation/zib_ListenerList.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
// Allocations counted per thread, so that the message thread's own work (delivery,
// event loop) does not show up in the raising thread's figures.
thread_local long long allocationsOnThisThread = 0;
}

// The counting operators take their memory from malloc, so free is their match;
// GCC cannot see that through the replaced operator new.
#if defined(__GNUC__) && ! defined(__clang__)
#    pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new (std::size_t size)
{
    ++allocationsOnThisThread;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocationsOnThisThread;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept { return operator new (size, t); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
struct Listener
{
    virtual ~Listener() = default;
    virtual void valueChanged (int) {}
    virtual void nameChanged (const juce::String&) {}
};

struct CountingListener : Listener
{
    void valueChanged (int v) override { sum += v; }
    void nameChanged (const juce::String& s) override { sum += s.length(); }
    long long sum = 0;
};

// A message thread of its own, so that the benchmark's thread is a worker.
class MessageThread
{
public:
    MessageThread()
    {
        thread = std::thread ([this] {
            juce::initialiseJuce_GUI();
            auto* mm = juce::MessageManager::getInstance();
            mm->setCurrentThreadAsMessageThread();
            list = std::make_unique<zib::ListenerList<Listener>>();
            list->add (&listener);
            ready = true;
            mm->runDispatchLoop();
            list.reset();
            juce::shutdownJuce_GUI();
        });
        while (! ready)
            std::this_thread::yield();
    }

    ~MessageThread()
    {
        // Stopped from inside its own loop: the thread shuts the toolkit down as soon
        // as the loop ends, so nothing may touch the toolkit from here after that.
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        thread.join();
    }

    std::unique_ptr<zib::ListenerList<Listener>> list;
    CountingListener listener;

private:
    std::thread thread;
    std::atomic<bool> ready { false };
};

MessageThread& messageThread()
{
    static MessageThread t;
    return t;
}

template <class Raise>
void runCalls (benchmark::State& state, Raise&& raise)
{
    auto& list = *messageThread().list;
    // Warm up: let the queue and the event loop reach their usual sizes.
    for (int i = 0; i < 10000; ++i)
        raise (list, i);

    const auto before = allocationsOnThisThread;
    long long calls = 0;
    for (auto _ : state)
    {
        raise (list, (int) calls);
        ++calls;
    }
    state.counters["allocs/call"] = benchmark::Counter ((double) (allocationsOnThisThread - before) / (double) calls);
    state.SetItemsProcessed (calls);
}

// A callable carrying one small value: fits inside the function object.
void BM_CallFromWorker_SmallCapture (benchmark::State& state)
{
    runCalls (state, [] (auto& list, int i) { list.call ([i] (Listener& l) { l.valueChanged (i); }); });
}

// A callable carrying a name, as most model notifications do.
void BM_CallFromWorker_StringCapture (benchmark::State& state)
{
    const juce::String name ("Kick 01.wav");
    runCalls (state, [&name] (auto& list, int) { list.call ([name] (Listener& l) { l.nameChanged (name); }); });
}

// Several values: larger than the function object's inline storage.
void BM_CallFromWorker_LargeCapture (benchmark::State& state)
{
    runCalls (state, [] (auto& list, int i) {
        const double a = i, b = i * 2, c = i * 3;
        list.call ([a, b, c] (Listener& l) { l.valueChanged ((int) (a + b + c)); });
    });
}
}

BENCHMARK (BM_CallFromWorker_SmallCapture);
BENCHMARK (BM_CallFromWorker_StringCapture);
BENCHMARK (BM_CallFromWorker_LargeCapture);

BENCHMARK_MAIN();
