/*
 * Renders a track's audio and MIDI block by block. A block is first planned: the step engine walks
 * the playhead's samples, sends notes and queues hits and chokes. The plan is then played into the
 * buffer, followed by fades, filter, effects, volume and pan. planBlock may run ahead of
 * getNextAudioBlock, which plans for itself when the plan in hand does not fit its block. Phases
 * and fades live in render state that carries over block edges, and both entry points take the
 * track's lock. Notices counted on the audio thread become listener calls on the message thread.
 */
#include "model/BWTrack.h"

#include "model/BWTrackContext.h"
#include "sound/BWAudioProcessorGraph.h"
#include "sound/BWAudioSource.h"
#include "sound/BWNoteGate.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Remainder that is not negative for a positive m: -1 with m = 32 gives 31, where % alone would
// give -1. This keeps a negative step number inside the pattern.
int64_t floorMod (int64_t a, int64_t m) noexcept
{
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// The gain moves on by num samples even over a cleared buffer, whose samples are left alone;
// otherwise a fade would stand still through silence.
void multiplyBySmoothed (juce::AudioBuffer<float>& buffer, int start, int num, juce::SmoothedValue<float>& gain)
{
    const bool clear = buffer.hasBeenCleared();
    const int channels = buffer.getNumChannels();
    for (int s = 0; s < num; ++s)
    {
        const float g = gain.getNextValue();
        if (! clear)
            for (int ch = 0; ch < channels; ++ch)
                buffer.getWritePointer (ch, start + s)[0] *= g;
    }
}
}

//==============================================================================

void BWTrack::prepareToPlay (int samplesPerBlock)
{
    const juce::ScopedLock sl (lock);
    BWTrackBase::prepareToPlay (samplesPerBlock);
    const auto rate = outputSampleRate();
    const int ramp = (int) std::floor (rate * 0.05);
    render.muteGain.reset (ramp);
    render.muteGain.setCurrentAndTargetValue (mute ? 0.0f : 1.0f);
    previewGain.reset (ramp);
    previewGain.setCurrentAndTargetValue (previewGain.getTargetValue());
    prepareFilter (rate, render.blockSize);
    if (effects != nullptr)
        effects->prepareToPlay (rate, render.blockSize, 2);
    // The delay is kept in milliseconds; its length in samples follows the rate.
    updateDelaySamples();
}

// Notes what sounds before the block changes anything, and builds the voice of a loaded but
// unprepared sample. False means the block cannot be rendered; the plan and the waiting chokes are
// then dropped, so that they cannot sound in a later block.
bool BWTrackBase::beginBlock (const juce::AudioSourceChannelInfo& info, BlockResults& results)
{
    const auto state = sampleState();
    render.soundingAtBlockStart = soundLeft (state, 1) > 0;
    results.cap = info.buffer != nullptr ? info.buffer->getNumSamples() : 0;
    render.firstHitPosition = -1;
    render.firstEndPosition = -1;

    if (state.loaded && ! state.prepared)
        createVoice();

    if (info.numSamples <= 0 || info.buffer == nullptr || playhead == nullptr)
    {
        plannedHits.clear();
        planInHand = false;
        numChokes = 0;
        return false;
    }
    return true;
}

// Opens an empty plan and records which block it is for: its place in the buffer, its length and
// the absolute time of its first sample. planMatches compares these, and playPlan turns choke
// times into offsets with planPosition.
void BWTrackBase::beginPlan (const juce::AudioSourceChannelInfo& info)
{
    plannedHits.clear();
    reservePlan (info.numSamples);
    chokeResetOffset = -1;
    planInHand = true;
    planStart = info.startSample;
    planLength = info.numSamples;
    planPosition = (playhead != nullptr ? playhead->position.load() : 0) + info.startSample;
}

// Start and length alone would accept a plan made for an earlier block of the same size; the
// playhead position tells them apart.
bool BWTrackBase::planMatches (const juce::AudioSourceChannelInfo& info) const noexcept
{
    return planInHand && planStart == info.startSample && planLength == info.numSamples
        && planPosition == (playhead != nullptr ? playhead->position.load() : 0) + info.startSample;
}

void BWTrackBase::planPreviewHit()
{
    PlannedHit h;
    h.offset = 0;
    h.pitch = previewPitch;
    h.previewVolume = previewVolume;
    h.preview = true;
    h.record = true;
    plannedHits.push_back (h);
}

// Copies the step's values into the plan, so a pattern edit between planning and rendering does
// not change a hit already planned. A muted hit is planned too, with record off, so its sound is
// already running if mute is lifted.
void BWTrackBase::planHit (int offset, uint8_t volumeShift, bool record, bool isGroupStart)
{
    const auto& step = steps[(size_t) std::min<int> (currentStep, numSteps - 1)];
    PlannedHit h;
    h.offset = offset;
    h.volumeShift = volumeShift;
    h.pitch = step.pitch;
    h.volume = step.volume;
    h.pan = step.pan;
    h.record = record;
    h.groupStart = isGroupStart;
    plannedHits.push_back (h);
}

// Renders the plan from event to event. Two cursors move forward through the block: rendered for
// the voice's output and faded for the choke fade. They are separate because a hit needs up to 16
// samples of the old sound beyond its own position, while the fade must stop at the hit.
void BWTrackBase::playPlan (const juce::AudioSourceChannelInfo& info, BlockResults& results)
{
    auto& buffer = *info.buffer;
    const int start = info.startSample;
    const int num = info.numSamples;
    const auto state = sampleState();
    const bool loaded = state.loaded && render.voice != nullptr;
    const int channels = buffer.getNumChannels();

    // Chokes from other tracks, as block positions in time order. A choke that came
    // after this track had rendered the block it belongs to takes effect at once.
    int chokes[maxChokes];
    const int numChokesHere = numChokes;
    // Choke times are absolute. With planPosition 1000 and 512 samples, a choke at 1100 lands on
    // 100 and one at 900, already past, on 0.
    for (int c = 0; c < numChokesHere; ++c)
        chokes[c] = (int) std::clamp<int64_t> (chokeTimes[(size_t) c] - planPosition, 0, num - 1);
    std::sort (chokes, chokes + numChokesHere);
    numChokes = 0;
    // Choke fades run while the track plays its pattern.
    const bool fades = started && ! render.previewing;

    // `rendered`: the render.voice's output is in the buffer up to here; `faded`: the choke
    // fade has been applied up to here.
    int rendered = 0, faded = 0;
    // A request behind the cursor does nothing, so the event loop can ask for a position that an
    // earlier hit has already rendered. Without a voice the stretch is cleared, which removes what
    // the buffer held.
    const auto renderTo = [&] (int to) {
        if (to <= rendered)
            return;
        if (loaded)
            render.voice->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, start + rendered, to - rendered));
        else
            buffer.clear (start + rendered, to - rendered);
        rendered = to;
    };
    const auto fadeTo = [&] (int to) {
        if (to <= faded)
            return;
        if (fades && render.chokeFade.running())
        {
            const bool clear = buffer.hasBeenCleared();
            for (int s = faded; s < to; ++s)
            {
                const float g = render.chokeFade.next();
                if (! clear)
                    for (int ch = 0; ch < channels; ++ch)
                        buffer.getWritePointer (ch, start + s)[0] *= g;
            }
        }
        faded = to;
    };

    // The hit already sounding: where it stops, when that is in this block.
    const auto left = loaded ? soundLeft (state, num) : 0;
    int soundEnd = left > num ? INT_MAX : (int) left;
    if (soundEnd > 0 && soundEnd <= num)
        results.offerEnd (start + soundEnd);

    // Finish a cross-fade that the previous block could not complete. The ramp goes on
    // from where the previous block left it, so the result does not depend on where
    // the blocks are cut.
    if (render.declickPosition < 16 && render.declickBuffer.getNumChannels() >= 2)
    {
        // Say the last block held 10 of the 16 samples: d is 10, n is 6 if the block is long
        // enough, the new sound rises from 10/16 to full gain, and samples 10 to 15 of
        // declickBuffer, the old sound's tail, are added to it.
        const int d = (int) std::max<int64_t> (0, render.declickPosition);
        const int n = std::min (16 - d, num);
        renderTo (n);
        for (int ch = 0; ch < channels; ++ch)
            buffer.applyGainRamp (ch, start, n, (float) d / 16.0f, (float) (d + n) / 16.0f);
        if (! render.declickBuffer.hasBeenCleared())
            for (int ch = 0; ch < std::min (2, channels); ++ch)
                buffer.addFrom (ch, start, render.declickBuffer, ch, d, n);
        render.declickPosition = d + n;
        if (render.declickPosition >= 16)
            render.declickBuffer.clear();
    }

    // Hits, chokes and the ends of choke fades, in the order of their samples; at one
    // sample a choke comes before a hit, so that simultaneous hits all sound.
    size_t h = 0;
    int c = 0;
    bool resetDone = chokeResetOffset < 0;
    for (;;)
    {
        enum class Next
        {
            none,
            reset,
            choke,
            complete,
            hit
        };
        auto kind = Next::none;
        // The tests below run from lowest to highest priority, and a later one wins a tie through
        // <=. At one sample the order is therefore end of fade, reset, choke, hit. Starting from
        // num lets a fade that ends exactly on the block's end be completed here.
        int at = num;
        if (h < plannedHits.size())
            at = plannedHits[h].offset, kind = Next::hit;
        if (c < numChokesHere && chokes[c] <= at)
            at = chokes[c], kind = Next::choke;
        if (! resetDone && chokeResetOffset <= at)
            at = chokeResetOffset, kind = Next::reset;
        if (fades && render.chokeFade.running() && faded + render.chokeFade.left <= at)
            at = faded + render.chokeFade.left, kind = Next::complete;
        if (kind == Next::none)
            break;

        switch (kind)
        {
            case Next::reset:
                // The first group start after the transport started: a fade left from
                // before is dropped.
                renderTo (at);
                fadeTo (at);
                render.chokeFade.reset();
                resetDone = true;
                break;

            case Next::choke:
                ++c;
                // A fade under way goes on; a track without sound has nothing to fade.
                if (fades && loaded && ! render.chokeFade.running())
                {
                    // Brings the cursor up to the choke first; otherwise the new fade would begin
                    // at the cursor's older position.
                    fadeTo (at);
                    render.chokeFade.start();
                }
                break;

            case Next::complete:
                renderTo (at);
                fadeTo (at);
                // The render.voice stops here, and whatever a later hit rendered past this
                // point or left for the next block goes with it.
                if (soundEnd > at)
                    results.offerEnd (start + at);
                stopVoice();
                soundEnd = 0;
                if (rendered > at)
                    buffer.clear (start + at, rendered - at);
                render.declickBuffer.clear();
                render.declickPosition = 16;
                render.chokeFade.reset();
                break;

            case Next::hit:
            {
                const auto& planned = plannedHits[h++];
                // The render.voice up to the end of the cross-fade: the tail of the hit it cuts.
                const int crossFadeEnd = std::min (num, at + 16);
                renderTo (crossFadeEnd);
                fadeTo (at);
                // A group start that arrives during a choke fade ends that fade. playHit gets the
                // fade for the tail it cuts, and the reset afterwards keeps the new hit from being
                // faded. An extra hit within a group does not end it and stays under the fade.
                const bool cuts = fades && planned.groupStart && render.chokeFade.running() && loaded;
                soundEnd = playHit (info, planned, cuts, soundEnd, results);
                if (cuts)
                    render.chokeFade.reset();
                break;
            }

            case Next::none: break;
        }
    }
    renderTo (num);
    fadeTo (num);
    plannedHits.clear();
    planInHand = false;
}

// Starts the hit and returns where its sound ends in the block. A negative r from startVoice
// leaves the old end in force. With offset 100 in 512 samples, r = 300 ends at 400; r = 500 passes
// the 412 samples left and gives INT_MAX.
int BWTrackBase::playHit (const juce::AudioSourceChannelInfo& info, const PlannedHit& planned, bool cutsChokeFade,
                          int soundEnd, BlockResults& results)
{
    const int offset = planned.offset;
    const int r = startVoice (info, planned, true, cutsChokeFade ? &render.chokeFade : nullptr);
    if (r < 0)
        return soundEnd;
    if (planned.record)
    {
        const int p = info.startSample + offset;
        if (soundEnd > offset)
            results.offerEnd (p); // the hit cuts the one sounding
        results.offerHit (p);
        if (r <= info.numSamples - offset)
            results.offerEnd (p + r);
    }
    return r <= info.numSamples - offset ? offset + r : INT_MAX;
}

// Walks the block through stepEngine but jumps over samples where nothing can happen. A jump needs
// a known step kind, a running pattern and a passed delay; until then the samples go through one
// by one.
void BWTrackBase::renderSteps (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut, int64_t position)
{
    if (! started)
        render.stepOffset = 0;
    // The pattern may have changed between blocks: the first sample is evaluated whole.
    stepKind = StepKind::unknown;
    const int num = info.numSamples;
    for (int i = 0; i < num;)
    {
        if (stepKind != StepKind::unknown && started && render.samplesSinceStart >= delaySamples)
        {
            const int skipTo = nextStepEvent (info, position, i);
            if (skipTo > i)
            {
                const int64_t skipped = skipTo - i;
                render.samplesSinceStart = render.samplesSinceStart > INT64_MAX - skipped ? INT64_MAX : render.samplesSinceStart + skipped;
                i = skipTo;
                continue;
            }
        }
        stepEngine (info, midiOut, i, position);
        ++i;
    }
}

int BWTrackBase::nextStepEvent (const juce::AudioSourceChannelInfo& info, int64_t position, int from)
{
    const double pairLength = playhead->stepPairLengths[clampNoteLength (quantization)];
    if (! (pairLength > 0.0))
        return from;

    // Whether something may happen on or before sample j, judged against the last
    // evaluated sample. The group phase only grows within a step and fmod is exact, so
    // its remainder grows until the phase passes a multiple of the interval and then
    // falls below where it started, as long as the phase has moved less than one
    // interval (the last test keeps it so). Every test only turns true along the
    // block, so the first such sample is found by bisection, and the samples before it
    // are exactly those the per-sample engine would pass over doing nothing.
    const bool busy = stepKind == StepKind::busy;
    const double lastRemainder = busy ? std::fmod (render.lastGroupPhase, hitInterval) : 0.0;
    const auto mayAct = [&] (int j) {
        const auto p = stepAt (position, info.startSample + j, pairLength);
        if (p.number != (int64_t) render.lastStepNumber)
            return true;
        if (! busy)
            return false;
        const double gp = groupPhaseAt (p, stepGroupSize);
        const double r = std::fmod (gp, hitInterval);
        return r < lastRemainder || (lastRemainder < flamPoint && r >= flamPoint)
            || gp - render.lastGroupPhase >= 0.75 * hitInterval;
    };

    int lo = from, hi = info.numSamples; // the first sample that may act lies in [lo, hi]
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (mayAct (mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo > from)
    {
        // The phases the last skipped sample leaves behind.
        const auto last = stepAt (position, info.startSample + lo - 1, pairLength);
        // stepEngine detects hits by comparing with the previous sample's phases, so they must
        // look as if the skipped samples had run. The step number needs no update, because a
        // sample with another number is not skipped.
        render.lastStepPhase = (last.f - last.s) / last.L;
        render.lastGroupPhase = groupPhaseAt (last, stepGroupSize);
    }
    return lo;
}

// Gives the spacing of hits as a fraction of a step, and the flam's point as milliseconds turned
// into the same fraction. Two hits on a triplet beat become six, 1/6 apart; a flam of 20 at 48 kHz
// with 6000-sample steps falls at 960/6000 = 0.16.
BWTrackBase::HitTiming BWTrackBase::hitTiming (int density, bool tripletBeat, int flam, int q) const noexcept
{
    const int hits = hitsForDensity (density) * (tripletBeat ? 3 : 1);
    return { 1.0 / hits, flam * 0.001 * playhead->sampleRate / playhead->stepLengths[q] };
}

// Locates a sample in the grid of step pairs, where shuffle moves the border between the two steps
// of a pair. With a split of 0.6, x = 3.8 lies in pair 3 beyond the split: number 7, start 0.6,
// length 0.4, so the step phase is (0.8 - 0.6) / 0.4 = 0.5.
BWTrackBase::StepPoint BWTrackBase::stepAt (int64_t position, int pos, double pairLength) const noexcept
{
    StepPoint p;
    p.x = (double) (position - (int64_t) delaySamples + pos) / pairLength;
    if (! started)
    {
        // Before the first step, a position less than 0.001 of a pair short of a pair start counts
        // as on it: 3.9995 becomes 4. Otherwise rounding error could put the start at the very end
        // of the step before.
        const double c = std::ceil (p.x);
        if (c - p.x < 0.001)
            p.x = c;
    }
    const double pairFloor = std::floor (p.x);
    const auto pair = (int64_t) pairFloor;
    p.f = p.x - pairFloor;
    const double split = std::clamp (shuffleSplit, 0.25, 0.75);
    if (p.f > split)
    {
        p.s = split;
        p.L = 1.0 - split;
        p.number = 2 * pair + 1;
    }
    else
    {
        p.s = 0.0;
        p.L = split;
        p.number = 2 * pair;
    }
    return p;
}

void BWTrackBase::finishBlock (juce::AudioBuffer<float>& buffer, BWAudioProcessorGraph* chain,
                               juce::MidiBuffer& emptyMidi, bool runFilter, BlockResults& results)
{
    if (runFilter)
        processFilter (buffer);

    // A noise sampler opens its envelope at the track's first hit and closes it where
    // the sample first stops sounding.
    if (chain != nullptr)
        BWNoteGate::runChain (*chain, buffer, emptyMidi, results.firstHit, results.firstEnd);

    render.firstHitPosition = results.firstHit;
    render.firstEndPosition = results.firstEnd;
}

void BWTrack::planBlock (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut)
{
    const juce::ScopedLock sl (lock);
    planLocked (info, midiOut);
}

// The mute target goes in before planning because the step engine reads it to decide whether notes
// are sent and hits recorded. A block without samples sets the target and leaves the plan in hand
// alone.
void BWTrack::planBlock (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut, float muteTarget)
{
    const juce::ScopedLock sl (lock);
    render.muteGain.setTargetValue (muteTarget);
    if (info.numSamples > 0)
        planLocked (info, midiOut);
}

// The caller must hold the lock. beginPlan runs even for a block that cannot be planned, so no
// hits of an older plan remain.
void BWTrack::planLocked (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut)
{
    beginPlan (info);
    if (info.numSamples <= 0 || info.buffer == nullptr || playhead == nullptr)
        return;

    // previewing is set before the steps are walked, because groupStart plans no pattern hits
    // while it is on.
    if (previewRequested)
    {
        planPreviewHit();
        render.previewing = true;
        previewRequested = false;
    }

    if (! playhead->playing)
        render.samplesSinceStart = 0;
    else
        renderSteps (info, midiOut, playhead->position);
}

// Produces the block in a fixed order: plan if none fits, hits and choke fades, mute fade,
// look-ahead or stop, preview fade, filter and effects, then volume and pan. The notice of a
// finished sample comes last, when the hits and stops of this block are settled.
void BWTrack::getNextAudioBlock (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut)
{
    const juce::ScopedLock sl (lock);

    if (! planMatches (info))
        planLocked (info, midiOut);

    BlockResults results;
    if (! beginBlock (info, results))
        return;

    playPlan (info, results);

    if (started && ! render.previewing)
        muteFade (info, results);

    if (started)
    {
        if (playhead->playing)
            lookAhead();
        else if (! render.previewing)
            stopPlayback (info, midiOut, results);
    }

    if (render.previewing)
        previewFade (info, results);

    finishBlock (*info.buffer, effects.get(), emptyMidi, true, results);

    // How long the track has been quiet, before its volume: a tail that the volume
    // hides still counts.
    if (playhead->playing)
        quietRun = 0;
    else if (info.buffer->hasBeenCleared())
        quietRun += info.numSamples;
    else
    {
        float peak = 0.0f;
        for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
            peak = std::max (peak, info.buffer->getMagnitude (ch, info.startSample, info.numSamples));
        quietRun = peak < BWProcessorBase::quietLevel ? quietRun + info.numSamples : 0;
    }

    if (! render.previewing)
        volumePanAndMeters (info);

    // Only a held cue waits for the end of its sample; without hold the key's own
    // release ends the cue, and a finished sample must not end it early. The cheap
    // flag first: asking the render.voice takes the sample's lock.
    if (render.soundingAtBlockStart && context.holdCueActive() && ! sampleSounding())
    {
        audioNotifier.sampleFinishedEvents.fetch_add (1, std::memory_order_relaxed);
        audioNotifier.post();
    }
}

bool BWTrack::glidesSettled()
{
    // The mute gain is left out: stopped, it waits where it was, and the next start
    // sets it.
    if (previewRequested || volume != lastVolume || previewGain.isSmoothing())
        return false;
    const juce::SpinLock::ScopedLockType fl (filter.spinLock);
    return ! (filter.smoothedMix.isSmoothing() || filter.smoothedCutoff.isSmoothing()
              || filter.smoothedResonance.isSmoothing());
}

// Tells whether the track can be left idle: nothing plays, fades or waits, and the output has been
// quiet for a tenth of a second, 4800 samples at 48 kHz. On success it notes the effects chain and
// its hash for staysAtRest.
bool BWTrack::isAtRest()
{
    const juce::ScopedLock sl (lock);
    if (playhead == nullptr || playhead->playing || started || render.previewing || numChokes > 0 || render.declickPosition < 16
        || render.chokeFade.running() || quietRun < (int64_t) (outputSampleRate() * 0.1) || ! glidesSettled())
        return false;
    const auto state = sampleState();
    if ((state.loaded && ! state.prepared) || soundLeft (state, 1) > 0)
        return false;
    if (effects != nullptr && ! effects->isQuiet())
        return false;
    restChain = effects.get();
    restChainHash = effects != nullptr ? effects->getDescriptionHash() : 0;
    return true;
}

// The cheap follow-up to isAtRest, meaningful after that returned true. It looks at what settings
// can change while the track rests: a glide or another effects chain. It does not test playback
// again, so a start has to be noticed elsewhere.
bool BWTrack::staysAtRest()
{
    const juce::ScopedLock sl (lock);
    return glidesSettled() && effects.get() == restChain
        && (effects == nullptr || effects->getDescriptionHash() == restChainHash);
}

//==============================================================================

void BWTrackBase::stepEngine (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut, int i,
                              int64_t position)
{
    // Judges one sample: finds its step and group, starts a group or plans an extra hit, then
    // stores the phases the next sample is compared with. Events are found by comparing
    // neighbouring phases, so a sample may be left out only through nextStepEvent, which stores
    // the same phases.
    const int pos = info.startSample + i;

    const int64_t before = render.samplesSinceStart;
    if (render.samplesSinceStart < INT64_MAX)
        ++render.samplesSinceStart;
    if (before < delaySamples)
        return;

    const int q = clampNoteLength (quantization);
    const double pairLength = playhead->stepPairLengths[q];
    if (! (pairLength > 0.0))
        return;

    const auto point = stepAt (position, pos, pairLength);
    const double x = point.x, f = point.f, s = point.s, L = point.L;
    const int64_t n = point.number;
    const double stepPhase = (f - s) / L;

    const auto r = playableRange();
    const int len = r.end - r.start + 1;
    // The step number runs on and is wrapped into the playable range: for steps 8 to 15 and no
    // offset, number 19 gives 8 + 19 mod 8 = 11.
    const int idx = r.start + (int) floorMod (n + render.stepOffset, len);

    int gs, ge;
    groupOf (idx, gs, ge);
    const int g = ge - gs + 1;

    const bool stepBegan = n != (int64_t) render.lastStepNumber && render.lastStepPhase > stepPhase;
    // Before the start the place within the group follows from the step index. Afterwards it is
    // counted up as steps begin, and returns to 0 past the group's end or at its first step.
    if (! started)
        render.groupSubStep = (uint8_t) (idx - gs);
    else if (stepBegan)
        render.groupSubStep = (render.groupSubStep >= g - 1 || gs == idx) ? 0 : (uint8_t) (render.groupSubStep + 1);
    if (render.groupSubStep >= g)
        render.groupSubStep = 0;

    const double groupPhase = groupPhaseAt (point, g);
    const bool newGroup = n != (int64_t) render.lastStepNumber && render.lastGroupPhase > groupPhase;

    const bool sounds = n < hitStepLimit;
    const int c = std::min<int> (currentStep, numSteps - 1);
    const int density = bypassDensity ? 0 : steps[(size_t) c].density;
    const int flam = steps[(size_t) c].flam;
    const bool tripletBeat = ! tripletMode && beatDivisions[c / 4] == 3;

    if ((! started && x >= 0.0) || newGroup)
    {
        groupStart (midiOut, i, pos, idx, groupPhase, L, sounds);
    }
    else if (sounds && started && steps[(size_t) c].active != 0 && (density > 0 || tripletBeat || flam != 0)
             && groupPhase < 1.0)
    {
        const auto timing = hitTiming (density, tripletBeat, flam, q);
        // A hit is due when the remainder falls: with an interval of 0.25, a phase going from
        // 0.249 to 0.251 takes it from 0.249 to 0.001. The flam instead is due when the remainder
        // crosses its point upwards.
        const double a = std::fmod (render.lastGroupPhase, timing.interval);
        const double b = std::fmod (groupPhase, timing.interval);
        const bool flamDue = timing.flamPoint > a && b >= timing.flamPoint;
        if (flamDue || (! render.previewing && a > b))
        {
            // On a step with flam the regular hits carry a shift of 1, which halves a velocity of
            // 100 to 50; the flam hits go out unshifted.
            const uint8_t shift = (flam != 0 && ! flamDue) ? 1 : 0;
            const bool unmuted = render.muteGain.getTargetValue() != 0.0f;
            // The last note is ended before the next begins, or its note-off would be lost once
            // lastNoteOn is overwritten.
            if (render.noteOffPending)
            {
                sendNoteOff (midiOut, pos);
                render.noteOffPending = false;
            }
            if (unmuted)
                sendNoteOn (midiOut, pos, shift);
            planHit (i, shift, unmuted, false);
        }
    }

    render.lastGroupPhase = groupPhase;
    render.lastStepPhase = stepPhase;
    render.lastStepNumber = (uint64_t) n;

    // What the samples up to the next step number can do: a step that sounds only at
    // its group start leaves nothing but the phases to move.
    const int now = std::min<int> (currentStep, numSteps - 1);
    const auto& step = steps[(size_t) now];
    const int nowDensity = bypassDensity ? 0 : step.density;
    const bool nowTriplet = ! tripletMode && beatDivisions[now / 4] == 3;
    const bool extraHits = step.active != 0 && (nowDensity > 0 || step.flam != 0 || nowTriplet);
    stepGroupSize = g;
    if (! started)
        stepKind = StepKind::unknown;
    else if (! extraHits)
        stepKind = StepKind::quiet;
    else
    {
        stepKind = StepKind::busy;
        const auto timing = hitTiming (nowDensity, nowTriplet, step.flam, q);
        hitInterval = timing.interval;
        flamPoint = timing.flamPoint;
    }
}

// Begins a group: ends the pending note, makes idx the current step and, if that step may sound,
// sends its note, plans its hit and chokes the other tracks. started turns true in the last line
// because the tests before it tell the first start from later ones.
void BWTrackBase::groupStart (juce::MidiBuffer& midiOut, int i, int pos, int idx, double groupPhase, double partLength,
                              bool sounds)
{
    if (! started)
    {
        // The first start marks where playPlan drops an old choke fade, and the mute gain jumps to
        // its target, so the first hit is not caught in a ramp.
        chokeResetOffset = i;
        render.muteGain.setCurrentAndTargetValue (render.muteGain.getTargetValue());
    }
    render.groupSubStep = 0;
    if (render.noteOffPending)
    {
        sendNoteOff (midiOut, pos);
        render.noteOffPending = false;
    }
    currentStep = (uint8_t) idx;

    if (started && currentStep == playableRange().start)
        cycleStarted();

    const int q = clampNoteLength (quantization);
    // Samples from the start of the group. If playback starts in mid-group, for instance at phase
    // 0.5 of a single 6000-sample step, this is 3000 and the step stays silent rather than
    // sounding late.
    const auto offsetInGroup = (int64_t) (groupPhase * partLength * playhead->stepPairLengths[q]);
    const auto& step = steps[(size_t) currentStep];
    if (sounds && ! render.previewing && step.active != 0 && (started || offsetInGroup == 0))
    {
        const uint8_t shift = step.flam != 0 ? 1 : 0;
        const bool unmuted = render.muteGain.getTargetValue() != 0.0f;
        if (unmuted)
            sendNoteOn (midiOut, pos, shift);
        // A group start ends the track's own choke fade when it renders.
        planHit (i, shift, unmuted, true);
        if (chokeGroup != 0 && unmuted && sampleLoaded())
            chokeOtherTracks (i);
    }
    started = true;
}

void BWTrackBase::sendNoteOn (juce::MidiBuffer& midiOut, int pos, uint8_t volumeShift)
{
    if (! producesMidi)
        return;
    const auto& step = steps[(size_t) std::min<int> (currentStep, numSteps - 1)];
    const int channel = midiChannelIndex();
    const int velocity = std::min (127, (int) step.volume >> volumeShift);
    const juce::MidiMessage m (0x90 | channel, step.pitch & 0x7F, velocity);
    midiOut.addEvent (m, pos);
    // The message is kept because the matching note-off takes its pitch and channel from it, even
    // if the step or channel is changed meanwhile.
    render.lastNoteOn = m;
    render.noteOffPending = true;
}

void BWTrackBase::sendNoteOff (juce::MidiBuffer& midiOut, int pos)
{
    if (! producesMidi)
        return;
    const auto* data = render.lastNoteOn.getRawData();
    const int status = render.lastNoteOn.getRawDataSize() > 0 ? data[0] : 0;
    const int channel = status >= 0xF0 ? 0 : (status & 0x0F);
    const int note = render.lastNoteOn.getRawDataSize() > 1 ? (data[1] & 0x7F) : 0;
    midiOut.addEvent (juce::MidiMessage (0x80 | channel, note, 0), pos);
}

void BWTrack::chokeOtherTracks (int pos) { chokeAmong (context.allTracks(), pos); }

// Counts cycles in infinity mode: with infinityTimes 4 the fourth counted cycle start asks for a
// remix and the count returns to 0. The counter event goes out with the mode off as well.
void BWTrack::cycleStarted()
{
    if (infinity)
    {
        infinityCounter = (uint8_t) (infinityCounter + 1);
        if (infinityCounter >= infinityTimes)
        {
            // The re-randomisation runs with its undo capture on the message thread.
            audioNotifier.infinityDue.fetch_add (1, std::memory_order_relaxed);
            infinityCounter = 0;
            temporarilyRandom = false;
        }
    }
    audioNotifier.infinityCounterEvents.fetch_add (1, std::memory_order_relaxed);
    audioNotifier.post();
}

//==============================================================================

void BWTrackBase::muteFade (const juce::AudioSourceChannelInfo& info, BlockResults& results)
{
    auto& buffer = *info.buffer;
    const int start = info.startSample;
    const int num = info.numSamples;

    // A moving gain is applied sample by sample, a gain settled at 0 clears the block, and one
    // settled elsewhere leaves it as it is. The voice has been rendered beforehand, so unmuting
    // picks the sound up where it would have been.
    if (render.muteGain.isSmoothing())
    {
        multiplyBySmoothed (buffer, start, num, render.muteGain);
    }
    else if (render.muteGain.getTargetValue() == 0.0f)
    {
        if (sampleSounding())
            results.offerEnd (start);
        buffer.clear (start, num);
    }
}

// Works out the step that will be current two block lengths ahead and stores it in nextStep. The
// arithmetic follows stepAt and stepEngine, but on local copies, so the render state is not
// disturbed.
void BWTrack::lookAhead()
{
    const int q = clampNoteLength (quantization);
    const double pairLength = playhead->stepPairLengths[q];
    if (! (pairLength > 0.0))
        return;
    const double x = (double) (playhead->position + 2 * (int64_t) render.blockSize - delaySamples) / pairLength;
    const double pairFloor = std::floor (x);
    const double f = x - pairFloor;
    const double split = std::clamp (shuffleSplit, 0.25, 0.75);
    const bool second = f > split;
    const double s = second ? split : 0.0;
    const double L = second ? 1.0 - split : split;
    const int64_t n = 2 * (int64_t) pairFloor + (second ? 1 : 0);
    const double stepPhase = (f - s) / L;

    int gs, ge;
    groupOf (currentStep, gs, ge);
    const int g = ge - gs + 1;
    int sub = render.groupSubStep;
    if (n != (int64_t) render.lastStepNumber && render.lastStepPhase > stepPhase)
        sub = sub >= g - 1 ? 0 : sub + 1;
    const double groupPhase = (f - s) / ((double) g * L) + (double) sub / (double) g;
    const bool newGroup = n != (int64_t) render.lastStepNumber && render.lastGroupPhase > groupPhase;

    const auto r = playableRange();
    if (newGroup)
        nextStep = (uint8_t) (currentStep + 1 > r.end ? r.start : currentStep + 1);
    else
        nextStep = currentStep;
}

// The stop takes one block: the whole block ramps to silence, then the voice is stopped and the
// pending note ended at the block's last sample.
void BWTrack::stopPlayback (const juce::AudioSourceChannelInfo& info, juce::MidiBuffer& midiOut, BlockResults& results)
{
    auto& buffer = *info.buffer;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.applyGainRamp (ch, info.startSample, info.numSamples, 1.0f, 0.0f);
    if (sampleSounding())
        results.offerEnd (info.startSample + info.numSamples);
    if (sampleLoaded())
        stopVoice();
    if (render.noteOffPending)
    {
        sendNoteOff (midiOut, info.startSample + info.numSamples - 1);
        render.noteOffPending = false;
    }
    infinityCounter = 0;
    started = false;
}

// Ends a cue once its gain has been sent towards 0. Without a sample there is nothing to fade, so
// the preview ends at once.
void BWTrack::previewFade (const juce::AudioSourceChannelInfo& info, BlockResults& results)
{
    if (previewGain.getTargetValue() != 0.0f)
        return;
    const bool loaded = sampleLoaded();
    if (loaded)
    {
        if (previewGain.isSmoothing())
            multiplyBySmoothed (*info.buffer, info.startSample, info.numSamples, previewGain);
        if (! previewGain.isSmoothing())
        {
            if (sampleSounding())
                results.offerEnd (info.startSample + info.numSamples);
            stopVoice();
        }
    }
    if (! previewGain.isSmoothing() || ! loaded)
    {
        previewGain.setCurrentAndTargetValue (1.0f);
        render.previewing = false;
    }
}

void BWTrack::volumePanAndMeters (const juce::AudioSourceChannelInfo& info)
{
    auto& buffer = *info.buffer;
    const int start = info.startSample;
    const int num = info.numSamples;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.applyGainRamp (ch, start, num, lastVolume, volume);
    lastVolume = volume;

    if (buffer.getNumChannels() != 2)
        return;
    // Pan lowers the opposite channel and leaves the other at its level: 25 gives p = 0.5 and
    // halves the left; -50 silences the right.
    const float p = bypassPan ? 0.0f : (float) std::clamp<int> (pan, -50, 50) / 50.0f;
    if (p > 0.0f)
        buffer.applyGain (0, start, num, 1.0f - p);
    if (p < 0.0f)
        buffer.applyGain (1, start, num, 1.0f + p);
    const bool clear = buffer.hasBeenCleared();
    peakLevel[1].exchange (clear ? 0.0f : buffer.getMagnitude (0, start, num));
    peakLevel[0].exchange (clear ? 0.0f : buffer.getMagnitude (1, start, num));
}

//==============================================================================

void BWTrackBase::prepareFilter (double sampleRate, int newBlockSize)
{
    const juce::SpinLock::ScopedLockType fl (filter.spinLock);
    filter.sampleRate = (float) sampleRate;
    filter.blockSize = newBlockSize;
    filter.numChannels = 2;
    filter.prepared = newBlockSize > 0 && sampleRate > 0.0;
    if (! filter.prepared)
        return;

    // The filter works in chunks of at most 16 samples whatever the block size.
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (16, newBlockSize), 2 };
    filter.svf.prepare (spec);
    // 0.005f is slightly less than 0.005 once widened, so 48 kHz gives 239 samples after rounding
    // down, not 240.
    const int ramp = (int) std::floor (sampleRate * (double) 0.005f);
    filter.smoothedCutoff.reset (ramp);
    filter.smoothedResonance.reset (ramp);
    filter.smoothedMix.reset (ramp);
    filter.smoothedCutoff.setCurrentAndTargetValue (filter.clampedCutoff (filter.frequency));
    filter.smoothedResonance.setCurrentAndTargetValue (std::max (filter.resonance.load(), 1.0f));
    filter.smoothedMix.setCurrentAndTargetValue (filter.active ? 1.0f : 0.0f);
    // No real setting equals -1, so the first chunk sends cutoff, resonance and type to the
    // filter.
    filter.appliedCutoff = filter.appliedResonance = -1.0f;
    filter.appliedType = -1;
    filter.idle = false;
    filter.svf.reset();
}

// Filters the first two channels in place, in chunks of up to 16 samples: 40 samples make 16, 16
// and 8. Cutoff, resonance and type change between chunks, while the mix is taken per sample so
// that switching the filter on or off glides.
void BWTrackBase::processFilter (juce::AudioBuffer<float>& buffer)
{
    if (! filter.prepared || buffer.getNumSamples() == 0 || buffer.getNumChannels() == 0)
        return;
    const juce::SpinLock::ScopedLockType fl (filter.spinLock);

    // Off and faded out: the signal passes untouched and the filter costs nothing.
    if (! filter.smoothedMix.isSmoothing() && filter.smoothedMix.getCurrentValue() == 0.0f)
    {
        filter.idle = true;
        return;
    }
    if (filter.idle)
    {
        // Back on: start from silence at the current settings, not from a stale state.
        filter.idle = false;
        filter.smoothedCutoff.setCurrentAndTargetValue (filter.smoothedCutoff.getTargetValue());
        filter.smoothedResonance.setCurrentAndTargetValue (filter.smoothedResonance.getTargetValue());
        filter.svf.reset();
    }

    const juce::ScopedNoDenormals noDenormals;
    const int channels = std::min (buffer.getNumChannels(), 2);
    const int length = buffer.getNumSamples();
    float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    float mix[16];
    for (int off = 0; off < length; off += 16)
    {
        const int k = std::min (16, length - off);
        for (int i = 0; i < k; ++i)
            mix[i] = filter.smoothedMix.getNextValue();
        if (const auto cutoff = filter.smoothedCutoff.getCurrentValue(); cutoff != filter.appliedCutoff)
            filter.svf.setCutoffFrequency (filter.appliedCutoff = cutoff);
        filter.smoothedCutoff.skip (k);
        if (const auto q = filter.smoothedResonance.getCurrentValue(); q != filter.appliedResonance)
            filter.svf.setResonance (filter.appliedResonance = q);
        filter.smoothedResonance.skip (k);
        if (const int type = std::min<int> (filter.type, 2); type != filter.appliedType)
            filter.svf.setType ((juce::dsp::StateVariableTPTFilterType) (filter.appliedType = type));
        // Sample by sample: the block form snaps tiny filter states to zero at the end
        // of every call, which would make the output depend on where blocks are cut.
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* d = data[ch] + off;
            for (int i = 0; i < k; ++i)
            {
                const float dry = d[i];
                const float wet = filter.svf.processSample (ch, dry);
                d[i] = wet * mix[i] + dry * (1.0f - mix[i]);
            }
        }
    }
}

//==============================================================================

void BWTrack::AudioThreadNotifier::handleAsyncUpdate()
{
    // Turns the counts gathered on the audio thread into listener calls. exchange takes a count
    // and zeroes it in one step, so an event arriving meanwhile is not lost and waits for the next
    // update.
    JUCE_ASSERT_MESSAGE_THREAD
    const auto due = infinityDue.exchange (0);
    if (due > 0)
    {
        // The re-randomisation the renderer asked for at the cycle start: a Remix of
        // this track as one undo step, run here rather than on the audio thread.
        track.context.remixAtCycleStart ((uint8_t) (track.index + 1));
        {
            const juce::ScopedLock sl (track.lock);
            track.temporarilyRandom = false;
        }
        track.listeners.call (
            [&t = track] (Listener& l) { l.temporarilyRandomChanged ((uint8_t) (t.index + 1), t.temporarilyRandom); });
    }
    // Each counted event gives one call, but the calls carry the counter's current value, not the
    // one at the time of the event.
    for (auto n = infinityCounterEvents.exchange (0); n > 0; --n)
        track.listeners.call (
            [&t = track] (Listener& l) { l.infinityCounterChanged (t.index, t.infinityCounter.load()); });
    for (auto n = sampleFinishedEvents.exchange (0); n > 0; --n)
        track.listeners.call ([&t = track] (Listener& l) { l.sampleFinished (t.index); });
}
