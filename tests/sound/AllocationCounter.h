#pragma once

#include <cstddef>

namespace tamborix::test
{
// Counts heap allocations (malloc, calloc, realloc, aligned allocations and
// therefore operator new) made on the calling thread while an object of this
// type is alive. Used to show that audio code allocates nothing in steady state.
//
// Linking this file into a test program puts its counting allocator in front of
// the C library's for the whole program; outside an armed scope it only forwards.
// It lives with the sound tests so that other test programs keep the plain allocator.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    long count() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    long startCount;
};

// True when the counter can see allocations in this build.
bool allocationCountingAvailable();

// With TAMBORIX_ALLOC_TRACE set in the environment (to how many to keep), the call
// stacks of counted allocations are recorded; this prints those not printed yet to
// stderr. Whatever is left is printed at exit.
void printAllocationTraces();
}
