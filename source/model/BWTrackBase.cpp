/*
 * Supplies the parts of a track's playback that do not depend on the step engine's timing: integer
 * and grid arithmetic for the pattern, snapshots of the sample's state, the voice's life cycle,
 * and the start of a hit. The track and its BWSampleBase share the play state, which is touched
 * here under the sample's own lock, while the voice and declick buffer belong to the render state.
 * A hit can start only after createVoice has built both; releasing them makes startVoice refuse
 * with -1.
 */
#include "model/BWTrackBase.h"

#include "sound/BWAudioSource.h"
#include "sound/BWSampleBase.h"

#include <algorithm>
#include <cmath>

BWTrackBase::BWTrackBase (BWPlayhead* ph) : playhead (ph) {}

// Defined here because the header only forward-declares BWAudioSource, and the unique_ptr needs
// the complete type to delete it.
BWTrackBase::~BWTrackBase()
{
    render.declickBuffer.setSize (0, 0);
    render.voice.reset();
}

int32_t BWTrackBase::delayToSamples (int32_t delayMs, double sampleRate) noexcept
{
    // The rate is cut to whole hertz and divided by 4 before the multiplication, so remainders are
    // dropped in this order: 10 ms at 44100 gives 11025 * 10 / 250 = 441, and 10 ms at 22050 gives
    // 5512 * 10 / 250 = 220. Reordering the steps would change some results.
    const int64_t quarterRate = (int64_t) (int) sampleRate / 4;
    const int64_t samples = quarterRate * (int64_t) delayMs / 250;
    return (int32_t) std::clamp<int64_t> (samples, INT32_MIN, INT32_MAX);
}

void BWTrackBase::groupOf (int idx, int& first, int& last) const noexcept
{
    idx = std::clamp (idx, 0, numSteps - 1);
    const auto& s = steps[(size_t) idx];
    // A step with joinStart 4 and joinEnd 7 asked for as idx 5 gives 4 to 7; asked for as idx 9 it
    // would give 9 to 9.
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
    // The start is clamped first because it is the lower bound for the end. On the triplet grid,
    // whose last step is 23, a stored 28 to 30 becomes 23 to 23; a stored 10 to 5 becomes 10 to
    // 10.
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

BWTrackBase::SampleState BWTrackBase::sampleState() const
{
    SampleState state;
    // The default state is neither loaded nor playing, so soundLeft gives 0 for a track without a
    // sample.
    if (sample == nullptr)
        return state;
    const juce::ScopedLock sl (sample->sampleLock);
    state.loaded = sample->loaded;
    state.prepared = sample->prepared;
    state.playing = sample->playing;
    state.played = (int64_t) sample->playPosition;
    state.rangeLength = sample->rangeLengthLocked();
    state.fileRate = sample->fileSampleRate;
    return state;
}

int64_t BWTrackBase::soundLeft (const SampleState& state, int64_t horizon) const
{
    if (! state.playing)
        return 0;
    // A play position beyond the range moves the end along with it, so the subtraction below
    // cannot go negative: range 1000 with 1200 played leaves 0.
    const int64_t inputEnd = std::max (state.rangeLength, state.played);
    // The render.voice reads ahead of its output: it knows how far its sound still goes.
    if (render.voice != nullptr)
        return render.voice->samplesUntilSilent (inputEnd, horizon);
    return inputEnd - state.played;
}

// A horizon of one sample is enough, since only zero or non-zero matters here.
bool BWTrackBase::sampleSounding() const { return soundLeft (1) > 0; }

void BWTrackBase::chokeAt (int64_t time) noexcept
{
    // More than this many chokes in one block cannot be told apart by ear: the
    // first ones are kept.
    if (numChokes < maxChokes)
        chokeTimes[(size_t) numChokes++] = time;
}

void BWTrackBase::reservePlan (int samples)
{
    // At most one hit per sample, and a preview hit.
    const auto wanted = (size_t) std::max (1, samples) + 1;
    // The storage only grows; a smaller block size later keeps the larger capacity.
    if (plannedHits.capacity() < wanted)
        plannedHits.reserve (wanted);
}

void BWTrackBase::stopVoice()
{
    if (sample != nullptr)
    {
        const juce::ScopedLock sl (sample->sampleLock);
        sample->playing = false;
        // The file length is 64-bit but the play position is 32-bit, hence the limit.
        sample->playPosition = (int32_t) std::min<int64_t> (sample->lengthInSamples, INT32_MAX);
        sample->playedFraction.store (-1.0f, std::memory_order_relaxed);
    }
    if (render.voice != nullptr)
        render.voice->flushBuffers();
}

void BWTrackBase::createVoice()
{
    if (render.voice != nullptr)
    {
        render.voice->releaseResources();
        render.voice.reset();
    }
    render.voice = std::make_unique<BWAudioSource> (sample);
    render.voice->prepareToPlay (std::max (1, render.blockSize), outputSampleRate());
    // Two channels of 16 samples are what startVoice checks for before it plays a hit.
    render.declickBuffer.setSize (2, 16);
    render.declickBuffer.clear();
}

void BWTrackBase::prepareToPlay (int samplesPerBlock)
{
    render.blockSize = samplesPerBlock;
    if (sample != nullptr)
    {
        bool needsVoice = false;
        {
            // The lock is held just for the two flags and is released before createVoice runs.
            const juce::ScopedLock sl (sample->sampleLock);
            needsVoice = sample->loaded && ! sample->prepared;
        }
        if (needsVoice)
            createVoice();
    }
    // 16 is the full cross-fade length, so this value means that no fade is waiting to be
    // continued.
    render.declickPosition = 16;
    // The choke fade lasts 50 ms, for example 2400 samples at 48000.
    render.chokeFade.length = (int) std::floor (outputSampleRate() * 0.05);
    // A fade under way completes at once.
    if (render.chokeFade.running())
    {
        // With one sample left, the next call of ChokeFade::next() brings left to 0 and the gain
        // to 0.
        render.chokeFade.left = 1;
        render.chokeFade.step = -render.chokeFade.gain;
    }
    reservePlan (samplesPerBlock);
}

void BWTrackBase::releaseResources()
{
    if (render.voice != nullptr)
    {
        render.voice->releaseResources();
        render.voice.reset();
    }
    render.declickBuffer.setSize (0, 0);
}

int BWTrackBase::startVoice (const juce::AudioSourceChannelInfo& info, const PlannedHit& planned, bool fadeIn,
                             const ChokeFade* chokeTail)
{
    if (sample == nullptr || render.voice == nullptr)
        return -1;
    // The cut hit's tail read below changes only the play position.
    const auto state = sampleState();
    if (! state.loaded)
        return -1;

    auto& buffer = *info.buffer;
    const int offset = planned.offset;
    const int remaining = info.numSamples - offset;
    if (remaining <= 0 || render.declickBuffer.getNumChannels() < 2 || render.declickBuffer.getNumSamples() < 16)
        return -1;
    const int outChannels = std::min (2, buffer.getNumChannels());
    const int at = info.startSample + offset;
    // The hit's first samples, which take the cross-fade; the rest renders later.
    const int f = std::min (remaining, 16);

    // Taken from the snapshot, because the sample's playing flag is overwritten for the new hit
    // further down.
    const bool wasPlaying = state.playing;

    // Keep the tail of the hit being cut so the new one can cross-fade over it.
    if (wasPlaying)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            if (ch >= outChannels || buffer.hasBeenCleared())
            {
                if (! render.declickBuffer.hasBeenCleared())
                    render.declickBuffer.clear (ch, 0, f);
            }
            else
            {
                // These samples are taken before the new hit is rendered over the same place in
                // the buffer.
                render.declickBuffer.copyFrom (ch, 0, buffer, ch, at, f);
            }
        }
        // Near the block's end the buffer holds only part of the tail. With 6 samples remaining,
        // those 6 are copied and the voice renders the other 10 straight into the declick buffer.
        // This has to come before the position reset and the flush below, while the voice is still
        // on the old hit.
        if (remaining < 16)
        {
            juce::AudioSourceChannelInfo tail (&render.declickBuffer, remaining, 16 - remaining);
            render.voice->getNextAudioBlock (tail);
        }
        // Sample k of the tail gets the gain 1 - k/16, which together with the new hit's fade-in
        // of k/16 adds up to 1: at k = 4 the old sound has 0.75 and the new one 0.25.
        for (int ch = 0; ch < render.declickBuffer.getNumChannels(); ++ch)
            render.declickBuffer.applyGainRamp (ch, 0, 16, 1.0f, 0.0f);
        if (chokeTail != nullptr && ! render.declickBuffer.hasBeenCleared())
        {
            // The choke fade ends for the new hit only: the tail keeps the gain the
            // fade gives each of its samples.
            auto fade = *chokeTail;
            // The loop advances a copy, so the caller's fade stays where it was.
            for (int k = 0; k < 16; ++k)
            {
                const float g = fade.next();
                for (int ch = 0; ch < render.declickBuffer.getNumChannels(); ++ch)
                    render.declickBuffer.getWritePointer (ch)[k] *= g;
            }
        }
    }

    const int pitch = std::min<int> (planned.pitch, 127);
    const int64_t rangeLength = state.rangeLength;
    // Pitch 60 with tune 0 leaves just the ratio of the two rates; each 12 semitones above doubles
    // it, so pitch 72 at equal rates gives 2.0.
    double ratio = state.fileRate / outputSampleRate() * std::pow (2.0, (double) (tune + pitch - 60) / 12.0);
    // An infinite or undefined ratio, as from an output rate of 0, becomes 0: the sample is then
    // not marked as playing and the result is 0.
    if (! std::isfinite (ratio))
        ratio = 0.0;

    {
        const juce::ScopedLock sl (sample->sampleLock);
        sample->playPosition = 0;
        sample->gain.setCurrentAndTargetValue (1.0f);
        sample->playing = ratio > 0.0;
    }

    // The voice reads ahead, so input of the old hit has to be dropped before the new one is
    // rendered.
    render.voice->flushBuffers();
    render.voice->setResamplingRatio (ratio > 0.0 ? ratio : 1.0);
    // Asked before the first samples are rendered below, so the count runs from the hit's own
    // start.
    const int result = ratio > 0.0
        ? (int) std::min<int64_t> (render.voice->samplesUntilSilent (std::max<int64_t> (0, rangeLength), remaining), INT32_MAX)
        : 0;

    if (planned.preview)
    {
        render.voice->gain = planned.previewVolume;
        render.voice->pan = 0.0f;
    }
    else
    {
        // Each volume shift halves the step's volume: 127 shifted by 1 is 63.
        const int v = std::min<int> (planned.volume, 127) >> planned.volumeShift;
        // Volumes 0 to 127 map linearly to -24 to 0 dB: 100 gives -27 * 24 / 127, about -5.1 dB or
        // a gain of 0.56. Volume 0 lands exactly on -24 and is made fully silent.
        const double level = (double) (v - 127) * 24.0 / 127.0;
        render.voice->gain = level > -24.0 ? (float) std::pow (10.0, level / 20.0) : 0.0f;
        render.voice->pan = bypassPan ? 0.0f : (float) std::clamp<int> (planned.pan, -50, 50) / 50.0f;
    }

    juce::AudioSourceChannelInfo hit (&buffer, at, f);
    render.voice->getNextAudioBlock (hit);

    // Records how far the 16-sample cross-fade got; a value below 16 means the block ended inside
    // it.
    render.declickPosition = f;
    if (fadeIn)
    {
        // The ramp ends at f / 16 rather than 1, so a fade cut short by the block's end keeps the
        // slope of a full one: with f = 6 it stops at 0.375.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp (ch, at, f, 0.0f, (float) f / 16.0f);
    }
    else
    {
        render.declickPosition = 16;
    }

    if (! render.declickBuffer.hasBeenCleared())
    {
        const int n = (int) std::min<int64_t> (render.declickPosition, f);
        for (int ch = 0; ch < outChannels; ++ch)
            buffer.addFrom (ch, at, render.declickBuffer, ch, 0, n);
        // An unfinished fade keeps the rest of its tail in the buffer. Clearing a finished one
        // also sets the flag that hasBeenCleared() reads, so later checks skip the mixing.
        if (render.declickPosition >= 16)
            render.declickBuffer.clear();
    }
    return result;
}
