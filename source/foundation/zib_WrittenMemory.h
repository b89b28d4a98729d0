#pragma once

#include <JuceHeader.h>

namespace zib
{
// Zeroes every sample of a buffer by writing it. Fresh memory (calloc's, or a
// large block straight from the system) sits on zero pages that the system maps
// only when they are first written, and AudioBuffer::clear() skips a buffer it
// knows to be clear. Called where the buffer is sized, on the preparing thread,
// it keeps those page faults (one per 4 KiB) out of the audio thread's first blocks.
inline void writeEverySample (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (c), buffer.getNumSamples());
}
} // namespace zib
