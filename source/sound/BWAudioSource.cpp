#include "sound/BWAudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Output samples per pass of the cubic interpolator; its input never needs more
// than this plus the four points around the last one.
constexpr int cubicChunk = 256;
constexpr int historySize = cubicChunk + 8;

// Four-point, third-order polynomial fitted to keep images of a signal below half
// the input's Nyquist frequency low (it does not pass exactly through the samples).
inline float cubicAt (const float* x, float t) noexcept
{
    const float z = t - 0.5f;
    const float even1 = x[1] + x[0], odd1 = x[1] - x[0];
    const float even2 = x[2] + x[-1], odd2 = x[2] - x[-1];
    const float c0 = even1 * 0.45868970870461956f + even2 * 0.04131401926395584f;
    const float c1 = odd1 * 0.48068024766578432f + odd2 * 0.17577925564495955f;
    const float c2 = even1 * -0.246185007019907091f + even2 * 0.24614027139700284f;
    const float c3 = odd1 * -0.36030925263849456f + odd2 * 0.10174985775982505f;
    return ((c3 * z + c2) * z + c1) * z + c0;
}
} // namespace

BWAudioSource::BWAudioSource (juce::AudioSource* source)
    : input (source), filtered (&counted, false, 2), history (2, historySize)
{
    counted.source = source;
    setResamplingRatio (1.0);
    flushBuffers();
}

void BWAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    filtered.setResamplingRatio (maxPreparedRatio);
    filtered.prepareToPlay (samplesPerBlockExpected, sampleRate);
    filtered.setResamplingRatio (ratio > 0.0 ? ratio : 1.0);
    flushBuffers();
}

void BWAudioSource::releaseResources()
{
    filtered.releaseResources();
}

void BWAudioSource::setResamplingRatio (double samplesInPerOutputSample)
{
    ratio = std::max (0.0, samplesInPerOutputSample);
    if (ratio > 0.0)
        filtered.setResamplingRatio (ratio);
}

void BWAudioSource::flushBuffers()
{
    filtered.flushBuffers();
    counted.read = 0;
    // Before a hit there is silence.
    history.clear();
    available = 1;
    phase = 0.0;
    dropped = 0;
}

int64_t BWAudioSource::samplesUntilSilent (int64_t inputEnd, int64_t horizon) const noexcept
{
    if (ratio <= 0.0)
        return 0;
    switch (modeFor (ratio))
    {
        case Mode::copy:
            return std::max<int64_t> (0, inputEnd - counted.read);

        case Mode::cubic:
        {
            // An output sample is silent once the lowest of its four points lies past
            // the last input sample with sound: that takes `needed` more steps of the
            // read position from the current sample, counted as the renderer moves it.
            const int64_t needed = inputEnd + 1 - dropped;
            if (needed <= 0)
                return 0;
            const double estimate = ((double) needed - phase) / ratio;
            if (estimate > (double) horizon + 2.0)
                return (int64_t) std::ceil (estimate);
            double position = phase;
            int64_t steps = 0, k = 0;
            while (steps < needed)
            {
                if (k > horizon)
                    return k;
                position += ratio;
                while (position >= 1.0)
                {
                    position -= 1.0;
                    ++steps;
                }
                ++k;
            }
            return k;
        }

        case Mode::filtered:
            break;
    }
    const auto left = std::max<int64_t> (0, inputEnd - counted.read);
    return (int64_t) std::ceil ((double) left / ratio);
}

BWAudioSource::Mode BWAudioSource::modeFor (double r) const noexcept
{
    if (r == 1.0)
        return Mode::copy;
    // Where the cubic measures less aliasing than the filtered linear interpolation.
    return r >= minCubicRatio && r < 1.0 ? Mode::cubic : Mode::filtered;
}

void BWAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // A ratio of 0 would hold the first sample forever (a constant offset on the
    // output); such a hit lasts no time at all.
    if (ratio <= 0.0)
    {
        info.clearActiveBufferRegion();
        return;
    }

    switch (modeFor (ratio))
    {
        // JUCE's linear interpolation at a zero offset returns the samples unchanged.
        case Mode::copy:     counted.getNextAudioBlock (info); break;
        case Mode::cubic:    renderCubic (info); break;
        case Mode::filtered: filtered.getNextAudioBlock (info); break;
    }

    auto& buffer = *info.buffer;
    if (buffer.hasBeenCleared())
        return;
    const float left = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
    const float right = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);
    if (buffer.getNumChannels() > 0 && left != 1.0f)
        buffer.applyGain (0, info.startSample, info.numSamples, left);
    if (buffer.getNumChannels() > 1 && right != 1.0f)
        buffer.applyGain (1, info.startSample, info.numSamples, right);
}

void BWAudioSource::renderCubic (const juce::AudioSourceChannelInfo& info)
{
    auto& buffer = *info.buffer;
    const int channels = std::min (2, buffer.getNumChannels());
    for (int done = 0; done < info.numSamples;)
    {
        const int m = std::min (cubicChunk, info.numSamples - done);

        // Read what the chunk's last point needs (index 1 is the current sample).
        const int last = 1 + (int) (phase + (double) m * ratio) + 2;
        if (last + 1 > available)
        {
            const int count = last + 1 - available;
            counted.getNextAudioBlock (juce::AudioSourceChannelInfo (&history, available, count));
            available += count;
        }

        // The position moves as in JUCE's resampler, one sample at a time, so the
        // result does not depend on where the blocks are cut.
        const bool silent = history.hasBeenCleared();
        int index = 1;
        double position = phase;
        float* out[2] = { buffer.getWritePointer (0, info.startSample + done),
                          channels > 1 ? buffer.getWritePointer (1, info.startSample + done) : nullptr };
        const float* in[2] = { history.getReadPointer (0), history.getReadPointer (1) };
        for (int k = 0; k < m; ++k)
        {
            const float t = (float) position;
            if (! silent)
                for (int ch = 0; ch < channels; ++ch)
                    out[ch][k] = cubicAt (in[ch] + index, t);
            position += ratio;
            while (position >= 1.0)
            {
                position -= 1.0;
                ++index;
            }
        }
        if (silent)
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::clear (out[ch], m);

        // Keep the sample before the new current one and everything after it.
        const int drop = index - 1;
        if (drop > 0)
        {
            dropped += drop;
            available -= drop;
            if (! silent)
                for (int ch = 0; ch < 2; ++ch)
                    std::memmove (history.getWritePointer (ch), history.getReadPointer (ch) + drop, sizeof (float) * (size_t) available);
        }
        phase = position;
        done += m;
    }
}
