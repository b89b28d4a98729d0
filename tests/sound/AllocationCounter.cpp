#include "AllocationCounter.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace
{
thread_local int armedDepth = 0;
thread_local long allocations = 0;

inline void noteAllocation() noexcept
{
    if (armedDepth > 0)
        ++allocations;
}
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime owns malloc here; it reports allocations through hooks.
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

void free (void* p)
{
    __libc_free (p);
}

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
AllocationCounter::AllocationCounter() : startCount (allocations) { ++armedDepth; }
AllocationCounter::~AllocationCounter() { --armedDepth; }
long AllocationCounter::count() const { return allocations - startCount; }
}
