// The counting allocator of the sound tests, linked into this program as well.
#include "sound/AllocationCounter.cpp"
