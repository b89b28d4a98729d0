#pragma once

// The samples of the dense benchmark kit: eight decaying stereo tones, one per
// track, each longer than the one before.
#include <JuceHeader.h>

#include <cmath>
#include <memory>

namespace
{
juce::File writeSample (const juce::File& folder, int index)
{
    const int length = 9000 + 4000 * index;
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        const float env = std::exp (-4.0f * (float) i / (float) length);
        audio.setSample (0, i, 0.6f * env * std::sin ((float) i * (0.01f + 0.013f * (float) index)));
        audio.setSample (1, i, 0.6f * env * std::sin ((float) i * (0.012f + 0.011f * (float) index)));
    }
    auto file = folder.getChildFile ("bench" + juce::String (index) + ".wav");
    file.deleteFile();
    juce::WavAudioFormat wav;
    if (auto out = file.createOutputStream())
        if (std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor (out.get(), 48000.0, 2, 24, {}, 0) })
        {
            out.release();
            writer->writeFromAudioSampleBuffer (audio, 0, length);
        }
    return file;
}
} // namespace
