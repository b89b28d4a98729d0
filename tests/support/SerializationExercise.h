#pragma once

#include <cstddef>
#include <cstdint>

namespace tamborix::test
{
// Reads every element of a "bwst" stream in every way the readers offer
// (both reader indexings, every typed read, lists, record arrays, the tree
// reader and its rewrite). Serialization errors are the expected answer to
// damage and are swallowed; anything else (another exception, a crash, a
// sanitizer report) escapes. Returns how many reads raised a serialization error.
int exerciseSerializationReaders (const uint8_t* data, size_t size);
} // namespace tamborix::test
