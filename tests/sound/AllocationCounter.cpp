#include "AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__GLIBC__)
#    include <execinfo.h>
#    include <unistd.h>
#    define TAMBORIX_ALLOCATION_TRACES 1
#else
#    define TAMBORIX_ALLOCATION_TRACES 0
#endif

namespace
{
thread_local int armedDepth = 0;
thread_local long allocations = 0;

#if TAMBORIX_ALLOCATION_TRACES
// Where a counted allocation came from, when TAMBORIX_ALLOC_TRACE is set: the call
// stacks go into fixed storage (recording must not allocate itself) and are printed
// to stderr at exit or on request. The variable's value is how many to keep (16 if
// it is not a number).
constexpr int maxTraces = 64;
constexpr int maxFrames = 40;

struct Trace
{
    void* frames[maxFrames];
    int depth;
};

Trace traces[maxTraces];
std::atomic<int> tracesTaken { 0 };
std::atomic<int> tracesPrinted { 0 };
int traceLimit = -1; // -1: not read yet, 0: off
thread_local bool recording = false;

void printTraces()
{
    const int taken = std::min (tracesTaken.load(), traceLimit);
    for (int i = tracesPrinted.exchange (taken); i < taken; ++i)
    {
        char header[64];
        const int length = snprintf (header, sizeof (header), "--- counted allocation %d:\n", i + 1);
        if (length > 0 && write (STDERR_FILENO, header, (size_t) length) < 0)
            return;
        backtrace_symbols_fd (traces[i].frames, traces[i].depth, STDERR_FILENO);
    }
}

// Called while arming, outside the counted scope: reads the setting once and runs
// backtrace() a first time, since that loads the unwinder and allocates.
void prepareTracing()
{
    if (traceLimit >= 0)
        return;
    const char* setting = getenv ("TAMBORIX_ALLOC_TRACE");
    traceLimit = 0;
    if (setting == nullptr || *setting == '\0' || *setting == '0')
        return;
    const long wanted = strtol (setting, nullptr, 10);
    traceLimit = (int) (wanted > 0 ? std::min<long> (wanted, maxTraces) : 16);
    void* warm[4];
    backtrace (warm, 4);
    atexit (printTraces);
}

void recordTrace()
{
    if (traceLimit <= 0 || recording)
        return;
    const int slot = tracesTaken.fetch_add (1);
    if (slot >= traceLimit)
        return;
    recording = true;
    traces[slot].depth = backtrace (traces[slot].frames, maxFrames);
    recording = false;
}
#else
void prepareTracing() {}
void recordTrace() {}
void printTraces() {}
#endif

inline void noteAllocation() noexcept
{
    if (armedDepth > 0)
    {
        ++allocations;
        recordTrace();
    }
}
}
#if defined(__has_feature)
#    if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#        define TAMBORIX_SANITIZER_OWNS_MALLOC 1
#    endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#    define TAMBORIX_SANITIZER_OWNS_MALLOC 1
#endif

#if defined(TAMBORIX_SANITIZER_OWNS_MALLOC)
// The sanitizer runtime (address or thread) owns malloc here: replacing it would
// hand the runtime memory it never saw. It reports allocations through hooks.
// Declared by hand: the compiler does not always ship the sanitizer headers.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
void mallocHook (const volatile void*, size_t) { noteAllocation(); }
void freeHook (const volatile void*) {}
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
}

bool tamborix::test::allocationCountingAvailable() { return hooksInstalled != 0; }

#else

// The C library's own entry points, behind ours.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        noteAllocation();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p) { __libc_free (p); }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        noteAllocation();
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr && size != 0)
            return ENOMEM;
        *out = p;
        return 0;
    }
}

bool tamborix::test::allocationCountingAvailable() { return true; }
#endif

namespace tamborix::test
{
AllocationCounter::AllocationCounter()
{
    prepareTracing();
    startCount = allocations;
    ++armedDepth;
}
AllocationCounter::~AllocationCounter() { --armedDepth; }
long AllocationCounter::count() const { return allocations - startCount; }
}

void tamborix::test::printAllocationTraces() { printTraces(); }
