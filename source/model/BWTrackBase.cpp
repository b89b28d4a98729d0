#include "model/BWTrackBase.h"

#include "sound/BWAudioSource.h"
#include "sound/BWSampleBase.h"

#include <algorithm>
#include <cmath>

BWTrackBase::BWTrackBase (BWPlayhead* ph) : playhead (ph) {}

BWTrackBase::~BWTrackBase()
{
    declickBuffer.setSize (0, 0);
    voice.reset();
}

int32_t BWTrackBase::delayToSamples (int32_t delayMs, double sampleRate) noexcept
{
    const int64_t quarterRate = (int64_t) (int) sampleRate / 4;
    const int64_t samples = quarterRate * (int64_t) delayMs / 250;
    return (int32_t) std::clamp<int64_t> (samples, INT32_MIN, INT32_MAX);
}

void BWTrackBase::groupOf (int idx, int& first, int& last) const noexcept
{
    idx = std::clamp (idx, 0, numSteps - 1);
    const auto& s = steps[(size_t) idx];
    if (s.joinStart <= idx && idx <= s.joinEnd && s.joinEnd < numSteps)
    {
        first = s.joinStart;
        last = s.joinEnd;
    }
    else
    {
        first = last = idx;
    }
}

BWTrackRange BWTrackBase::playableRange() const noexcept
{
    const int last = lastGridStep();
    const int s = std::min ((int) range.start, last);
    const int e = std::clamp ((int) range.end, s, last);
    return { (uint8_t) s, (uint8_t) e };
}

bool BWTrackBase::sampleLoaded() const
{
    if (sample == nullptr)
        return false;
    const juce::ScopedLock sl (sample->sampleLock);
    return sample->loaded;
}

int64_t BWTrackBase::sampleRangeLength() const
{
    const auto length = (double) sample->transportSource.getTotalLength();
    const auto s = (int64_t) std::floor (length * sample->startPosition);
    const auto e = (int64_t) std::floor (length * sample->endPosition);
    return e - s;
}

bool BWTrackBase::sampleSounding() const
{
    if (sample == nullptr)
        return false;
    const juce::ScopedLock sl (sample->sampleLock);
    return sample->playing && (int64_t) sample->playPosition < sampleRangeLength();
}

void BWTrackBase::stopVoice()
{
    if (sample != nullptr)
    {
        const juce::ScopedLock sl (sample->sampleLock);
        sample->playing = false;
        sample->playPosition = (int32_t) std::min<int64_t> (sample->lengthInSamples, INT32_MAX);
    }
    if (voice != nullptr)
        voice->flushBuffers();
}

void BWTrackBase::createVoice()
{
    if (voice != nullptr)
    {
        voice->releaseResources();
        voice.reset();
    }
    voice = std::make_unique<BWAudioSource> (sample);
    voice->prepareToPlay (std::max (1, blockSize), outputSampleRate());
    declickBuffer.setSize (2, 16);
    declickBuffer.clear();
}

void BWTrackBase::prepareToPlay (int samplesPerBlock)
{
    blockSize = samplesPerBlock;
    if (sample != nullptr)
    {
        bool needsVoice = false;
        {
            const juce::ScopedLock sl (sample->sampleLock);
            needsVoice = sample->loaded && ! sample->prepared;
        }
        if (needsVoice)
            createVoice();
    }
    declickPosition = 16;
    chokeGain.reset ((int) std::floor (outputSampleRate() * 0.05));
    chokeGain.setCurrentAndTargetValue (chokeGain.getTargetValue());
}

void BWTrackBase::releaseResources()
{
    if (voice != nullptr)
    {
        voice->releaseResources();
        voice.reset();
    }
    declickBuffer.setSize (0, 0);
}

int BWTrackBase::startVoice (const juce::AudioSourceChannelInfo& info, int offset, uint8_t volumeShift,
                             bool preview, uint8_t previewPitch, float previewVolume, bool fadeIn, int chokeFadeFrom)
{
    if (sample == nullptr || voice == nullptr || ! sampleLoaded())
        return -1;

    auto& buffer = *info.buffer;
    const int remaining = info.numSamples - offset;
    if (remaining <= 0 || declickBuffer.getNumChannels() < 2 || declickBuffer.getNumSamples() < 16)
        return -1;
    const int outChannels = std::min (2, buffer.getNumChannels());
    const int at = info.startSample + offset;

    bool wasPlaying = false;
    {
        const juce::ScopedLock sl (sample->sampleLock);
        wasPlaying = sample->playing;
    }

    // Keep the tail of the hit being cut so the new one can cross-fade over it.
    if (wasPlaying)
    {
        const int m = std::min (remaining, 16);
        for (int ch = 0; ch < 2; ++ch)
        {
            if (ch >= outChannels || buffer.hasBeenCleared())
            {
                if (! declickBuffer.hasBeenCleared())
                    declickBuffer.clear (ch, 0, m);
            }
            else
            {
                declickBuffer.copyFrom (ch, 0, buffer, ch, at, m);
            }
        }
        if (remaining < 16)
        {
            juce::AudioSourceChannelInfo tail (&declickBuffer, remaining, 16 - remaining);
            voice->getNextAudioBlock (tail);
        }
        for (int ch = 0; ch < declickBuffer.getNumChannels(); ++ch)
            declickBuffer.applyGainRamp (ch, 0, 16, 1.0f, 0.0f);
        if (chokeFadeFrom >= 0 && ! declickBuffer.hasBeenCleared())
        {
            // The choke fade ends for the new hit only: the tail keeps the gain the
            // fade gives each of its samples (the fade itself advances later in the block).
            auto fade = chokeGain;
            fade.skip (chokeFadeFrom);
            for (int k = 0; k < 16; ++k)
            {
                const float g = fade.getNextValue();
                for (int ch = 0; ch < declickBuffer.getNumChannels(); ++ch)
                    declickBuffer.getWritePointer (ch)[k] *= g;
            }
        }
    }

    const auto& step = steps[(size_t) std::min<int> (currentStep, numSteps - 1)];
    const int pitch = std::min<int> (preview ? previewPitch : step.pitch, 127);
    double fileRate = 44100.0;
    int64_t rangeLength = 0;
    {
        const juce::ScopedLock sl (sample->sampleLock);
        fileRate = sample->fileSampleRate;
        rangeLength = sampleRangeLength();
    }
    double ratio = fileRate / outputSampleRate() * std::pow (2.0, (double) (tune + pitch - 60) / 12.0);
    if (! std::isfinite (ratio))
        ratio = 0.0;

    int result = 0;
    {
        const juce::ScopedLock sl (sample->sampleLock);
        sample->playPosition = 0;
        if (ratio > 0.0)
            result = (int) std::min<double> (std::ceil ((double) std::max<int64_t> (0, rangeLength) / ratio), (double) INT32_MAX);
        sample->gain.setCurrentAndTargetValue (1.0f);
        sample->playing = ratio > 0.0;
    }

    voice->flushBuffers();
    voice->setResamplingRatio (ratio > 0.0 ? ratio : 1.0);

    if (preview)
    {
        voice->gain = previewVolume;
        voice->pan = 0.0f;
    }
    else
    {
        const int v = std::min<int> (step.volume, 127) >> volumeShift;
        const double level = (double) (v - 127) * 24.0 / 127.0;
        voice->gain = level > -24.0 ? (float) std::pow (10.0, level / 20.0) : 0.0f;
        voice->pan = bypassPan ? 0.0f : (float) std::clamp<int> (step.pan, -50, 50) / 50.0f;
    }

    juce::AudioSourceChannelInfo hit (&buffer, at, remaining);
    voice->getNextAudioBlock (hit);

    const int f = std::min (remaining, 16);
    declickPosition = f;
    if (fadeIn)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp (ch, at, f, 0.0f, (float) f / 16.0f);
    }
    else
    {
        declickPosition = 16;
    }

    if (! declickBuffer.hasBeenCleared())
    {
        const int n = (int) std::min<int64_t> (declickPosition, remaining);
        for (int ch = 0; ch < outChannels; ++ch)
            buffer.addFrom (ch, at, declickBuffer, ch, 0, n);
        if (declickPosition >= 16)
            declickBuffer.clear();
    }
    return result;
}
