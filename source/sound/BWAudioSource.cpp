#include "sound/BWAudioSource.h"

#include "foundation/zib_WrittenMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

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

// The same points eight at a time, gathered from their indices: the same operations in
// the same order (no fused multiply-add), so the same values as the scalar form.
[[gnu::target ("avx2")]] int cubicPointsWide (const float* src, const int* indices, const float* fractions, float* dst,
                                              int count) noexcept
{
    const __m256 half = _mm256_set1_ps (0.5f);
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const __m256i i = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (indices + k));
        const __m256 xm1 = _mm256_i32gather_ps (src - 1, i, 4);
        const __m256 x0 = _mm256_i32gather_ps (src, i, 4);
        const __m256 x1 = _mm256_i32gather_ps (src + 1, i, 4);
        const __m256 x2 = _mm256_i32gather_ps (src + 2, i, 4);
        const __m256 z = _mm256_loadu_ps (fractions + k) - half;
        const __m256 even1 = x1 + x0, odd1 = x1 - x0;
        const __m256 even2 = x2 + xm1, odd2 = x2 - xm1;
        const __m256 c0 = even1 * _mm256_set1_ps (0.45868970870461956f) + even2 * _mm256_set1_ps (0.04131401926395584f);
        const __m256 c1 = odd1 * _mm256_set1_ps (0.48068024766578432f) + odd2 * _mm256_set1_ps (0.17577925564495955f);
        const __m256 c2 =
            even1 * _mm256_set1_ps (-0.246185007019907091f) + even2 * _mm256_set1_ps (0.24614027139700284f);
        const __m256 c3 = odd1 * _mm256_set1_ps (-0.36030925263849456f) + odd2 * _mm256_set1_ps (0.10174985775982505f);
        _mm256_storeu_ps (dst + k, ((c3 * z + c2) * z + c1) * z + c0);
    }
    return k;
}

bool hasWideCubic() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}
} // namespace

BWAudioSource::BWAudioSource (juce::AudioSource* source) : input (source), history (2, historySize)
{
    counted.source = source;
    setResamplingRatio (1.0);
    flushBuffers();
}

void BWAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    input->prepareToPlay (juce::roundToInt (samplesPerBlockExpected * maxPreparedRatio), sampleRate * maxPreparedRatio);
    filtered.prepare (samplesPerBlockExpected);
    flushBuffers();
}

void BWAudioSource::releaseResources() { input->releaseResources(); }

void BWAudioSource::setResamplingRatio (double samplesInPerOutputSample)
{
    ratio = std::max (0.0, samplesInPerOutputSample);
    if (ratio > 0.0)
        filtered.setRatio (ratio);
}

void BWAudioSource::flushBuffers()
{
    filtered.flush();
    counted.read = 0;
    // Before a hit there is silence.
    history.clear();
    available = 1;
    phase = 0.0;
    dropped = 0;
}

int64_t BWAudioSource::samplesUntilSilent (int64_t inputEnd, int64_t horizon)
{
    if (ratio <= 0.0)
        return 0;
    switch (modeFor (ratio))
    {
        case Mode::copy: return std::max<int64_t> (0, inputEnd - counted.read);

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

        case Mode::filtered: break;
    }
    return filtered.samplesUntilSilent (counted, inputEnd, horizon);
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
        case Mode::copy: counted.getNextAudioBlock (info); break;
        case Mode::cubic: renderCubic (info); break;
        case Mode::filtered: filtered.render (counted, info); break;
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
        // The positions first, then the points: the points do not wait on each other.
        // Below a ratio of 1 the index moves by at most one per output sample.
        int indices[cubicChunk];
        float fractions[cubicChunk];
        for (int k = 0; k < m; ++k)
        {
            indices[k] = index;
            fractions[k] = (float) position;
            position += ratio;
            const bool wraps = position >= 1.0;
            position -= wraps ? 1.0 : 0.0;
            index += wraps ? 1 : 0;
        }
        for (int ch = 0; ch < channels; ++ch)
        {
            if (silent)
            {
                juce::FloatVectorOperations::clear (out[ch], m);
                continue;
            }
            const float* src = in[ch];
            float* dst = out[ch];
            static const bool wide = hasWideCubic();
            int k = wide ? cubicPointsWide (src, indices, fractions, dst, m) : 0;
            for (; k < m; ++k)
                dst[k] = cubicAt (src + indices[k], fractions[k]);
        }

        // Keep the sample before the new current one and everything after it.
        const int drop = index - 1;
        if (drop > 0)
        {
            dropped += drop;
            available -= drop;
            if (! silent)
                for (int ch = 0; ch < 2; ++ch)
                    std::memmove (history.getWritePointer (ch), history.getReadPointer (ch) + drop,
                                  sizeof (float) * (size_t) available);
        }
        phase = position;
        done += m;
    }
}

//==============================================================================
void BWAudioSource::Linear::prepare (int maxOutput)
{
    // Room for a block at the highest prepared ratio, and for reading ahead to the
    // end of the input and the pre-filter's tail when that end is near.
    const int size = juce::roundToInt (std::max (1, maxOutput) * maxPreparedRatio) + 32 + 2048;
    buffer.setSize (2, size);
    zib::writeEverySample (buffer); // clear() skips a buffer that was clear before
    flush();
}

void BWAudioSource::Linear::flush() noexcept
{
    buffer.clear();
    bufferPos = 0;
    sampsInBuffer = 0;
    subSampleOffset = 0.0;
    states[0] = states[1] = {};
    consumed = 0;
    lastSound = -1;
}

void BWAudioSource::Linear::setRatio (double r) noexcept
{
    ratio = r;
    if (coefficientsRatio == r)
        return;
    coefficientsRatio = r;
    // A second-order Butterworth low-pass at the lower of the two Nyquist frequencies.
    const double proportionalRate = r > 1.0 ? 0.5 / r : 0.5 * r;
    const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * std::max (0.001, proportionalRate));
    const double nSquared = n * n;
    const double c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + nSquared);
    coefficients[0] = c1;
    coefficients[1] = c1 * 2.0f;
    coefficients[2] = c1;
    coefficients[3] = 1.0;
    coefficients[4] = c1 * 2.0 * (1.0 - nSquared);
    coefficients[5] = c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + nSquared);
}

double BWAudioSource::Linear::filterSample (double in, FilterState& fs) const noexcept
{
    double out = coefficients[0] * in + coefficients[1] * fs.x1 + coefficients[2] * fs.x2 - coefficients[4] * fs.y1
        - coefficients[5] * fs.y2;
    // Tiny values become 0, so a tail ends.
    if (! (out < -1.0e-8 || out > 1.0e-8))
        out = 0;
    fs.x2 = fs.x1;
    fs.x1 = in;
    fs.y2 = fs.y1;
    fs.y1 = out;
    return out;
}

void BWAudioSource::Linear::grow (int size)
{
    // Unwrapped, so that what is buffered stays in order.
    juce::AudioBuffer<float> larger (2, size);
    larger.clear();
    const int old = buffer.getNumSamples();
    for (int k = 0; k < sampsInBuffer; ++k)
        for (int ch = 0; ch < 2; ++ch)
            larger.setSample (ch, k, buffer.getSample (ch, (bufferPos + k) % old));
    buffer = std::move (larger);
    bufferPos = 0;
}

void BWAudioSource::Linear::readUpTo (juce::AudioSource& input, int64_t total)
{
    const auto wanted = (int) std::min<int64_t> (total - consumed, INT32_MAX / 2);
    if (wanted <= sampsInBuffer)
        return;
    if (buffer.getNumSamples() < wanted + 8)
        grow (wanted + 32);
    const int bufferSize = buffer.getNumSamples();
    int end = (bufferPos + sampsInBuffer) % bufferSize;
    while (wanted > sampsInBuffer)
    {
        const int numToDo = std::min (wanted - sampsInBuffer, bufferSize - end);
        input.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, end, numToDo));
        if (ratio > 1.0001)
        {
            // Pitching up: the low-pass runs on the input before the interpolation.
            for (int ch = 0; ch < 2; ++ch)
            {
                auto* d = buffer.getWritePointer (ch, end);
                for (int k = 0; k < numToDo; ++k)
                {
                    d[k] = (float) filterSample ((double) d[k], states[ch]);
                    if (d[k] != 0.0f)
                        lastSound = std::max (lastSound, consumed + sampsInBuffer + k);
                }
            }
        }
        sampsInBuffer += numToDo;
        end = (end + numToDo) % bufferSize;
    }
}

void BWAudioSource::Linear::render (juce::AudioSource& input, const juce::AudioSourceChannelInfo& info)
{
    const double localRatio = ratio;
    const int sampsNeeded = juce::roundToInt (info.numSamples * localRatio) + 3;
    readUpTo (input, consumed + sampsNeeded);

    const int bufferSize = buffer.getNumSamples();
    const int channels = std::min (2, info.buffer->getNumChannels());
    float* dest[2] = { info.buffer->getWritePointer (0, info.startSample),
                       channels > 1 ? info.buffer->getWritePointer (1, info.startSample) : nullptr };
    const float* src[2] = { buffer.getReadPointer (0), buffer.getReadPointer (1) };

    int nextPos = (bufferPos + 1) % bufferSize;
    for (int m = 0; m < info.numSamples; ++m)
    {
        const float alpha = (float) subSampleOffset;
        for (int ch = 0; ch < channels; ++ch)
            dest[ch][m] = src[ch][bufferPos] + alpha * (src[ch][nextPos] - src[ch][bufferPos]);
        subSampleOffset += localRatio;
        while (subSampleOffset >= 1.0)
        {
            if (++bufferPos >= bufferSize)
                bufferPos = 0;
            --sampsInBuffer;
            ++consumed;
            nextPos = (bufferPos + 1) % bufferSize;
            subSampleOffset -= 1.0;
        }
    }

    if (localRatio < 0.9999)
    {
        // Pitching down: the low-pass runs on the output.
        for (int ch = 0; ch < channels; ++ch)
            for (int m = 0; m < info.numSamples; ++m)
                dest[ch][m] = (float) filterSample ((double) dest[ch][m], states[ch]);
    }
}

int64_t BWAudioSource::Linear::stepsTo (int64_t target, int64_t limit) const noexcept
{
    double position = subSampleOffset;
    int64_t at = consumed, k = 0;
    while (at < target && k <= limit)
    {
        position += ratio;
        while (position >= 1.0)
        {
            position -= 1.0;
            ++at;
        }
        ++k;
    }
    return k;
}

int64_t BWAudioSource::Linear::samplesUntilSilent (juce::AudioSource& input, int64_t inputEnd, int64_t horizon)
{
    // The output is silent from where the read position has passed the last input
    // sample with sound (the one after it only counts with a non-zero fraction, and
    // is silent there). That is at least where it passes the input's end.
    const double estimate = ((double) (inputEnd - consumed) - subSampleOffset) / ratio;
    if (estimate > (double) horizon + 2.0)
        return (int64_t) std::ceil (estimate);

    constexpr int maxTail = 1024;
    if (ratio > 1.0001)
    {
        // The pre-filter rings on past the input's end: read on until it is quiet.
        for (int64_t total = inputEnd + 2; total <= inputEnd + maxTail; total += 16)
        {
            readUpTo (input, total);
            if (states[0].settled() && states[1].settled())
                break;
        }
        const auto last = std::max (inputEnd - 1, lastSound);
        return stepsTo (last + 1, horizon + maxTail);
    }

    const auto structural = stepsTo (inputEnd, horizon + 4);
    if (ratio >= 0.9999)
        return structural;

    // The post-filter rings on past the interpolation's end: run it on a copy of its
    // state over the output still to come, then over silence until it is quiet.
    readUpTo (input, inputEnd + 2);
    const int bufferSize = buffer.getNumSamples();
    int64_t lastLoud = -1;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto fs = states[ch];
        const float* src = buffer.getReadPointer (ch);
        int pos = bufferPos;
        double offset = subSampleOffset;
        int64_t k = 0;
        for (; k < structural; ++k)
        {
            const int next = (pos + 1) % bufferSize;
            const float alpha = (float) offset;
            const float v = src[pos] + alpha * (src[next] - src[pos]);
            if ((float) filterSample ((double) v, fs) != 0.0f)
                lastLoud = std::max (lastLoud, k);
            offset += ratio;
            while (offset >= 1.0)
            {
                pos = (pos + 1) % bufferSize;
                offset -= 1.0;
            }
        }
        for (; ! fs.settled() && k < structural + maxTail; ++k)
            if ((float) filterSample (0.0, fs) != 0.0f)
                lastLoud = std::max (lastLoud, k);
    }
    return std::max (structural, lastLoud + 1);
}
