// Feeds arbitrary bytes to both element stream readers and the tree reader.
// Damage must end in a serialization error: a crash, a sanitizer report, a
// foreign exception, a hang or an out-of-memory is a finding.

#include "support/SerializationExercise.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tamborix::test::exerciseSerializationReaders (data, size);
    return 0;
}
