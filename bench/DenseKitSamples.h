#pragma once

// The samples of the dense benchmark kit: eight decaying stereo tones, one per
// track, each longer than the one before.
#include <JuceHeader.h>

#include "foundation/zib_File.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"

#include <cmath>
#include <memory>

namespace
{
juce::File writeSample (const juce::File& folder, int index, double fileRate = 48000.0)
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
        if (std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor (out.get(), fileRate, 2, 24, {}, 0) })
        {
            out.release();
            writer->writeFromAudioSampleBuffer (audio, 0, length);
        }
    return file;
}
// One track of the dense kit: its own sample, every step active with densities
// 0, 1 and 2 in turn, and two effects in its chain. The bare kit (withEffects false)
// has every step active with no density and no effects.
void setUpDenseTrack (BWTrack& track, const juce::File& folder, int index, bool withEffects = true,
                      double fileRate = 48000.0)
{
    static constexpr juce::uint8 effects[8][2] = { { 4, 9 }, { 3, 5 }, { 4, 10 }, { 6, 9 },
                                                   { 7, 3 }, { 8, 4 }, { 5, 10 }, { 3, 9 } };
    track.sample.setFile (zib::File (writeSample (folder, index, fileRate)), false, false);
    for (int s = 0; s < 32; ++s)
    {
        track.setStepActive ((uint8_t) s, true);
        if (withEffects)
            track.setStepDensity ((uint8_t) s, (uint8_t) (s % 3));
    }
    if (withEffects && track.effects != nullptr)
        for (juce::uint8 slot = 0; slot < 2; ++slot)
            track.effects->setSlotEffectType (slot, effects[index][slot], false);
}
} // namespace
