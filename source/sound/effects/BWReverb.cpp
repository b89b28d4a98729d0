/*
 * Turns the input into a reverb tail with eight parallel comb filters followed by four all-passes
 * in series for each channel, then blends it with the dry signal. The core loads its delay line
 * positions into local Filters, runs the block and stores them back. Stereo blocks with steady
 * gains go through eight samples at a time where the processor allows it, and the sample by sample
 * loop takes the rest. BWReverb turns a preset number into core parameters when the audio side
 * sees it change, and keeps the dry signal aside before the core overwrites the buffer.
 */
#include "sound/effects/BWReverb.h"

#include "foundation/BWEffectIds.h"
#include "sound/effects/BWVectors.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace ids = effectParameterIds;

namespace
{
// As JUCE_UNDENORMALISE on Intel processors, whatever the platform: the addition and
// subtraction round the value, so they are part of the result.
[[gnu::always_inline]] inline void undenormalise (float& x) noexcept
{
    // Near 0.1 a float's steps are about 7.5e-9, so a value such as 1e-9 is rounded away and comes
    // out as exactly 0. A dying tail therefore ends instead of lingering in very small numbers.
    x += 0.1f;
    x -= 0.1f;
}

[[gnu::always_inline]] inline void advance (int& index, int size) noexcept
{
    if (++index == size)
        index = 0;
}
} // namespace

// A changed size also returns the index to 0, since the old position could lie past the new end.
// The minimum of one element keeps index 0 valid even at a rate so low that the computed length is
// 0.
void BWReverbCore::Line::setSize (int size)
{
    if (size != (int) buffer.size())
    {
        index = 0;
        buffer.assign ((size_t) juce::jmax (1, size), 0.0f);
    }
    clear();
}

// Parameters come first: setSampleRate ends by snapping each smoothed value to its target, so the
// core starts on its default settings without a glide.
BWReverbCore::BWReverbCore()
{
    setParameters ({});
    setSampleRate (44100.0);
}

// Sets new targets that glide over the ramp length given in setSampleRate; only the input gain
// jumps at once.
void BWReverbCore::setParameters (const juce::Reverb::Parameters& p)
{
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    // Width shares the wet signal between a channel's own side and the other. With a wet level of
    // 1, width 1 gives gains of 3 and 0, and width 0 gives 1.5 for both, which makes the two
    // sides' wet parts equal.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));
    const bool frozen = p.freezeMode >= 0.5f;
    // Freezing shuts off new input, and with damping 0 and feedback 1 below the combs repeat what
    // they hold without loss.
    gain = frozen ? 0.0f : 0.015f;
    parameters = p;
    damping.setTargetValue (frozen ? 0.0f : p.damping * 0.4f);
    // Room size sets how slowly the combs fade: 0.25 gives a feedback of 0.77 and 0.95 gives
    // 0.966. Sizes from 0 to 1 stay between 0.7 and 0.98, below the 1 at which the tail would no
    // longer decay.
    feedback.setTargetValue (frozen ? 1.0f : p.roomSize * 0.28f + 0.7f);
}

// Sizes all delay lines for the rate and drops the tail. This may allocate, and it must not run
// while a block is being processed, because Filters holds raw pointers into the lines.
void BWReverbCore::setSampleRate (double sampleRate)
{
    static constexpr short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44100 Hz
    static constexpr short allPassTunings[] = { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;
    const int rate = (int) sampleRate;
    for (int i = 0; i < numCombs; ++i)
    {
        // The lengths scale with the rate and round down: 1116 at 44100 Hz becomes 1214 at 48000
        // Hz. The second channel's lines are longer by the spread, so the two tails differ even
        // for equal input.
        comb[0][i].setSize ((rate * combTunings[i]) / 44100);
        comb[1][i].setSize ((rate * (combTunings[i] + stereoSpread)) / 44100);
        comb[0][i].last = comb[1][i].last = 0.0f;
    }
    for (int i = 0; i < numAllPasses; ++i)
    {
        allPass[0][i].setSize ((rate * allPassTunings[i]) / 44100);
        allPass[1][i].setSize ((rate * (allPassTunings[i] + stereoSpread)) / 44100);
    }
    // processStereo needs this to decide whether eight samples fit in every line. At 44100 Hz the
    // shortest is the last all-pass with 225.
    shortestLine = std::numeric_limits<int>::max();
    for (int c = 0; c < numChannels; ++c)
    {
        for (const auto& f : comb[c])
            shortestLine = juce::jmin (shortestLine, (int) f.buffer.size());
        for (const auto& f : allPass[c])
            shortestLine = juce::jmin (shortestLine, (int) f.buffer.size());
    }
    // Sets ramps of 10 ms, 441 samples at 44100 Hz, and moves each value straight to its target.
    for (auto* v : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        v->reset (sampleRate, 0.01);
}

// Empties the tail but leaves the parameters and any running glide as they are.
void BWReverbCore::reset()
{
    for (int c = 0; c < numChannels; ++c)
    {
        for (auto& f : comb[c])
        {
            f.clear();
            f.last = 0.0f;
        }
        for (auto& f : allPass[c])
            f.clear();
    }
}

// True only if the gains are at rest and every stored sample lies strictly inside the level. It
// reads through all the delay lines, but stops at the first value that is too loud.
bool BWReverbCore::isQuiet (float level) const noexcept
{
    for (const auto* v : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        if (v->isSmoothing())
            return false;
    const auto below = [level] (const std::vector<float>& b) {
        const auto range = juce::FloatVectorOperations::findMinAndMax (b.data(), (int) b.size());
        return range.getStart() > -level && range.getEnd() < level;
    };
    for (int c = 0; c < numChannels; ++c)
    {
        // The comb's filter memory counts as well, since it feeds back into the line on the next
        // sample.
        for (const auto& f : comb[c])
            if (std::abs (f.last) >= level || ! below (f.buffer))
                return false;
        for (const auto& f : allPass[c])
            if (! below (f.buffer))
                return false;
    }
    return true;
}

namespace
{
// One channel's filters for a block: positions and comb memories in locals, where
// no store into a delay line can be taken for a change to them.
struct Filters
{
    static constexpr int numCombs = 8, numAllPasses = 4;

    float* combData[numCombs];
    int combSize[numCombs], combIndex[numCombs];
    float last[numCombs];
    float* allPassData[numAllPasses];
    int allPassSize[numAllPasses], allPassIndex[numAllPasses];

    // Takes over pointers to the delay lines, not copies, so the filters write their samples
    // straight into the core's buffers. Only positions and comb memories have to be returned by
    // store(); without it the next block would start from the old positions.
    template <typename Comb, typename Line>
    void load (Comb* combs, Line* allPasses) noexcept
    {
        for (int j = 0; j < numCombs; ++j)
        {
            combData[j] = combs[j].data();
            combSize[j] = (int) combs[j].buffer.size();
            combIndex[j] = combs[j].index;
            last[j] = combs[j].last;
        }
        for (int j = 0; j < numAllPasses; ++j)
        {
            allPassData[j] = allPasses[j].data();
            allPassSize[j] = (int) allPasses[j].buffer.size();
            allPassIndex[j] = allPasses[j].index;
        }
    }

    template <typename Comb, typename Line>
    void store (Comb* combs, Line* allPasses) const noexcept
    {
        for (int j = 0; j < numCombs; ++j)
        {
            combs[j].index = combIndex[j];
            combs[j].last = last[j];
        }
        for (int j = 0; j < numAllPasses; ++j)
            allPasses[j].index = allPassIndex[j];
    }

    // Returns the sample written one line length ago and puts the new one in its place. What goes
    // back in is smoothed: with damp 0.2, the memory becomes 0.8 of the output plus 0.2 of its
    // previous value, so high frequencies fade faster. The returned value itself is not damped.
    [[gnu::always_inline]] float comb (int j, float input, float damp, float feedbackLevel) noexcept
    {
        float* buffer = combData[j];
        const int index = combIndex[j];
        const float output = buffer[index];
        float l = (output * (1.0f - damp)) + (last[j] * damp);
        undenormalise (l);
        last[j] = l;
        float temp = input + (l * feedbackLevel);
        undenormalise (temp);
        buffer[index] = temp;
        advance (combIndex[j], combSize[j]);
        return output;
    }

    // Spreads each pulse over time. For an input of 1 into an empty line it stores 1 and returns
    // -1; one line length later, with silent input, it returns 1 and stores 0.5 for the round
    // after.
    [[gnu::always_inline]] float allPass (int j, float input) noexcept
    {
        float* buffer = allPassData[j];
        const int index = allPassIndex[j];
        const float buffered = buffer[index];
        float temp = input + (buffered * 0.5f);
        undenormalise (temp);
        buffer[index] = temp;
        advance (allPassIndex[j], allPassSize[j]);
        return buffered - input;
    }
};
} // namespace

namespace
{
// Runs of eight samples while no gain glides, as 256-bit vectors: the same products
// and sums in the same order as the sample by sample form, so the same bits. Within a
// run no line reads a place the run wrote (every line is at least eight long), so
// each comb's eight reads are one load and its eight writes one store, and the
// all-passes run over the eight samples at once, one after the other. The combs'
// memories follow each other in time: for them the eight combs of a channel are the
// lanes, by a transpose of the eight runs there and back.
// Everything that takes or gives a vector is forced inline (see the delay's runs).
using Wide = BWVectors<float, 8>::Value;
using WideLanes = BWVectors<float, 8>::Bits;

// Eight samples from the index on, wrapping at most once, so the line must hold at least eight.
// With size 1116 and index 1112, the lanes come from 1112 to 1115 and then 0 to 3. The index does
// not move here, so that storeRun can write to the same places.
[[gnu::always_inline]] inline Wide loadRun (const float* data, int size, int index) noexcept
{
    if (index + 8 <= size)
        return bwLoadLanes<Wide> (data + index);
    alignas (32) float run[8];
    for (int k = 0; k < 8; ++k)
        run[k] = data[index + k < size ? index + k : index + k - size];
    return bwLoadLanes<Wide> (run);
}

[[gnu::always_inline]] inline void storeRun (float* data, int size, int& index, Wide v) noexcept
{
    if (index + 8 <= size)
    {
        std::memcpy (data + index, &v, sizeof (v));
    }
    else
    {
        alignas (32) float run[8];
        std::memcpy (run, &v, sizeof (v));
        for (int k = 0; k < 8; ++k)
            data[index + k < size ? index + k : index + k - size] = run[k];
    }
    // Continues the example of loadRun: 1112 + 8 is 1120, which wraps to 4. An index that lands
    // exactly on size becomes 0.
    index += 8;
    if (index >= size)
        index -= size;
}

// Rows become columns.
[[gnu::always_inline]] inline void transpose (Wide (&r)[8]) noexcept
{
    // In each shuffle, lane numbers 0 to 7 pick from the first vector and 8 to 15 from the second.
    const WideLanes low { 0, 8, 1, 9, 4, 12, 5, 13 }, high { 2, 10, 3, 11, 6, 14, 7, 15 };
    const WideLanes evenPairs { 0, 1, 8, 9, 4, 5, 12, 13 }, oddPairs { 2, 3, 10, 11, 6, 7, 14, 15 };
    const WideLanes lowHalves { 0, 1, 2, 3, 8, 9, 10, 11 }, highHalves { 4, 5, 6, 7, 12, 13, 14, 15 };
    Wide t[8], s[8];
#pragma GCC unroll 8
    // Three rounds build the columns: single values of neighbouring rows are interleaved, then
    // pairs, then halves. Lane 0 of rows 0 and 1 becomes a pair in t[0], lane 0 of rows 0 to 3
    // becomes the lower half of s[0], and the last round adds rows 4 to 7. Applying the whole
    // twice gives the rows back.
    for (int i = 0; i < 8; i += 2)
    {
        t[i] = __builtin_shuffle (r[i], r[i + 1], low);
        t[i + 1] = __builtin_shuffle (r[i], r[i + 1], high);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 4)
    {
        s[i] = __builtin_shuffle (t[i], t[i + 2], evenPairs);
        s[i + 1] = __builtin_shuffle (t[i], t[i + 2], oddPairs);
        s[i + 2] = __builtin_shuffle (t[i + 1], t[i + 3], evenPairs);
        s[i + 3] = __builtin_shuffle (t[i + 1], t[i + 3], oddPairs);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 4; ++i)
    {
        r[i] = __builtin_shuffle (s[i], s[i + 4], lowHalves);
        r[i + 4] = __builtin_shuffle (s[i], s[i + 4], highHalves);
    }
}

[[gnu::always_inline]] inline Wide undenormalised (Wide x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
    return x;
}

// Both channels' eight combs over a run, the sums of their outputs in `sum`. The two
// channels' memories advance side by side, each waiting only on itself.
[[gnu::always_inline]] inline void combRuns (Filters* const (&f)[2], Wide input, float damp, float feedbackLevel,
                                             Wide (&sum)[2]) noexcept
{
    Wide run[2][8], last[2];
    for (int c = 0; c < 2; ++c)
    {
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
            run[c][j] = loadRun (f[c]->combData[j], f[c]->combSize[j], f[c]->combIndex[j]);
        sum[c] = Wide {};
#pragma GCC unroll 8
        // Summed before the transpose, while each vector is still one comb over time, and in the
        // order of the combs, because float sums depend on their order.
        for (int j = 0; j < 8; ++j)
            sum[c] += run[c][j];
        transpose (run[c]); // run[c][k]: every comb's output at sample k
        last[c] = bwLoadLanes<Wide> (f[c]->last);
    }
#pragma GCC unroll 8
    // This loop cannot run over time in lanes, as each sample's memory needs the one before. Each
    // vector therefore holds the eight combs at one sample, and afterwards run[c][k] keeps the
    // memories at sample k while last[c] ends with those of sample 7.
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 2; ++c)
            run[c][k] = last[c] = undenormalised ((run[c][k] * (1.0f - damp)) + (last[c] * damp));
    for (int c = 0; c < 2; ++c)
    {
        std::memcpy (f[c]->last, &last[c], sizeof (last[c]));
        transpose (run[c]); // run[c][j]: comb j's memory over the run
#pragma GCC unroll 8
        // The indices have not moved since the loads above, so each comb overwrites exactly the
        // eight samples it has just given out.
        for (int j = 0; j < 8; ++j)
            storeRun (f[c]->combData[j], f[c]->combSize[j], f[c]->combIndex[j],
                      undenormalised (input + (run[c][j] * feedbackLevel)));
    }
}

[[gnu::always_inline]] inline Wide allPassRun (Filters& f, Wide x) noexcept
{
#pragma GCC unroll 8
    // Each all-pass finishes its eight samples before the next begins. This equals going sample by
    // sample, because a stage depends only on its input and on values stored at least eight
    // samples earlier.
    for (int j = 0; j < 4; ++j)
    {
        const Wide buffered = loadRun (f.allPassData[j], f.allPassSize[j], f.allPassIndex[j]);
        storeRun (f.allPassData[j], f.allPassSize[j], f.allPassIndex[j], undenormalised (x + (buffered * 0.5f)));
        x = buffered - x;
    }
    return x;
}

// Gains that hold for a whole call. processStereo fills them by position, so the order of the
// fields matters.
struct SteadyGains
{
    float gain, damp, feedback, dry, wet1, wet2;
};

// Handles as many full runs of eight as fit and returns the number of samples done; of 500 it does
// 496 and leaves 4 to the caller. It is compiled for AVX2 and may be called only on a processor
// that has it.
[[gnu::target ("avx2")]] int stereoRunsWide (Filters& l, Filters& r, float* left, float* right, int numSamples,
                                             const SteadyGains& g) noexcept
{
    Filters* const channels[2] { &l, &r };
    int done = 0;
    for (; numSamples - done >= 8; done += 8)
    {
        const Wide inL = bwLoadLanes<Wide> (left + done), inR = bwLoadLanes<Wide> (right + done);
        const Wide input = (inL + inR) * g.gain;
        Wide out[2];
        combRuns (channels, input, g.damp, g.feedback, out);
        const Wide outL = allPassRun (l, out[0]);
        const Wide outR = allPassRun (r, out[1]);
        // Both results are worked out from the loaded inputs before either channel is written
        // back, so the work can be done in place.
        const Wide newL = outL * g.wet1 + outR * g.wet2 + inL * g.dry;
        const Wide newR = outR * g.wet1 + outL * g.wet2 + inR * g.dry;
        std::memcpy (left + done, &newL, sizeof (newL));
        std::memcpy (right + done, &newR, sizeof (newR));
    }
    return done;
}

// Asked once at program start, so the audio path only reads a constant.
const bool wideReverbVectors = bwHasWideVectors();
std::atomic<bool> wideReverbVectorsAllowed { true };
} // namespace

// Applies to all reverbs in the process, from their next stereo block on. Relaxed order is enough,
// since no other data depends on the flag.
void BWReverbCore::allowWideVectors (bool allowed) noexcept
{
    wideReverbVectorsAllowed.store (allowed, std::memory_order_relaxed);
}

void BWReverbCore::processStereo (float* left, float* right, int numSamples) noexcept
{
    // Filters repeats the core's filter counts, and the wide form relies on eight combs filling
    // the eight lanes of a vector.
    static_assert (Filters::numCombs == numCombs && Filters::numAllPasses == numAllPasses && numCombs == 8
                   && numAllPasses == 4);
    Filters l, r;
    l.load (comb[0], allPass[0]);
    r.load (comb[1], allPass[1]);

    int i = 0;
    // Decided once per call: if a glide is running at the start, the whole block goes sample by
    // sample, even if the glide ends partway through.
    const bool gliding = damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing()
        || wetGain1.isSmoothing() || wetGain2.isSmoothing();
    if (! gliding && shortestLine >= 8 && wideReverbVectors
        && wideReverbVectorsAllowed.load (std::memory_order_relaxed))
        i = stereoRunsWide (l, r, left, right, numSamples,
                            { gain, damping.getTargetValue(), feedback.getTargetValue(), dryGain.getTargetValue(),
                              wetGain1.getTargetValue(), wetGain2.getTargetValue() });

    // Takes the whole block or the remainder of the wide runs. Positions and memories in l and r
    // already stand at sample i, so the change of form leaves no seam.
    for (; i < numSamples; ++i)
    {
        const float input = (left[i] + right[i]) * gain;
        float outL = 0, outR = 0;
        const float damp = damping.getNextValue();
        const float feedbackLevel = feedback.getNextValue();

#pragma GCC unroll 8
        for (int j = 0; j < numCombs; ++j) // the combs in parallel
        {
            outL += l.comb (j, input, damp, feedbackLevel);
            outR += r.comb (j, input, damp, feedbackLevel);
        }
#pragma GCC unroll 4
        for (int j = 0; j < numAllPasses; ++j) // the all-passes in series
        {
            outL = l.allPass (j, outL);
            outR = r.allPass (j, outR);
        }

        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();
        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }

    l.store (comb[0], allPass[0]);
    r.store (comb[1], allPass[1]);
}

// Uses the first channel's lines only, and has no cross gain because there is no other side to
// draw from.
void BWReverbCore::processMono (float* samples, int numSamples) noexcept
{
    Filters m;
    m.load (comb[0], allPass[0]);

    for (int i = 0; i < numSamples; ++i)
    {
        const float input = samples[i] * gain;
        float output = 0;
        const float damp = damping.getNextValue();
        const float feedbackLevel = feedback.getNextValue();

#pragma GCC unroll 8
        for (int j = 0; j < numCombs; ++j)
            output += m.comb (j, input, damp, feedbackLevel);
#pragma GCC unroll 4
        for (int j = 0; j < numAllPasses; ++j)
            output = m.allPass (j, output);

        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        samples[i] = output * wet1 + samples[i] * dry;
    }

    m.store (comb[0], allPass[0]);
}

//==============================================================================
BWReverb::BWReverb()
{
    setWetProportion (0.1f);
    parameters = presetParameters (0);
    reverb.setParameters (parameters);
}

BWEffectType BWReverb::getEffectType() const { return (BWEffectType) effectType; }

juce::Reverb::Parameters BWReverb::presetParameters (int presetIndex)
{
    juce::Reverb::Parameters p;
    // Only the lowest eight bits count: 256 selects the same as 0, and -1 becomes 255 and takes
    // the default.
    switch (presetIndex & 0xff)
    {
        case 0:
            p.roomSize = 0.25f;
            p.damping = 0.5f;
            break;
        case 1:
            p.roomSize = 0.55f;
            p.damping = 0.5f;
            break;
        case 2:
            p.roomSize = 0.75f;
            p.damping = 0.65f;
            break;
        case 3:
            p.roomSize = 0.95f;
            p.damping = 0.65f;
            break;
        default:
            p.roomSize = 0.5f;
            p.damping = 0.5f;
            break;
    }
    // The core gives out the wet signal alone, as the dry/wet stage adds the dry part; a dry level
    // here would add it twice.
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    return p;
}

void BWReverb::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    const juce::ScopedLock sl (effectLock);
    // Only the number is stored here. processBlock compares it with appliedPreset and changes the
    // core itself, so the core's parameters are not touched from this method.
    preset.set (bwfx::toInt (readUnclampedParameter (slot, ids::reverb::presetSelected)));
    setWetProportion (readParameter (slot, ids::dryWet));
}

void BWReverb::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    reverb.setSampleRate (sampleRate);
    prepareDryWet (sampleRate, maximumBlockSize);
    // Recording the preset as applied keeps the first block from setting it again. If it differs
    // from the earlier one, the core glides to it during the first 10 ms.
    appliedPreset = preset.get();
    parameters = presetParameters (appliedPreset);
    reverb.setParameters (parameters);
}

void BWReverb::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // A preset change only moves room size and damping; the tail carries on.
    if (const auto p = preset.get(); p != appliedPreset)
    {
        appliedPreset = p;
        parameters = presetParameters (p);
        reverb.setParameters (parameters);
    }

    juce::dsp::AudioBlock<float> block (buffer);
    // Has to come before the core runs, since the core writes its wet signal over the input.
    pushDrySamples (buffer);

    const auto n = buffer.getNumSamples();
    if (buffer.getNumChannels() == 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), n);
    else if (buffer.getNumChannels() == 1)
        reverb.processMono (buffer.getWritePointer (0), n);

    mixWetSamples (buffer);
}

bool BWReverb::isQuiet() const noexcept
{
    // A preset that is still waiting counts as not quiet, because it takes a processed block to
    // apply it.
    return dryWetSettled() && preset.get() == appliedPreset && reverb.isQuiet (quietLevel);
}

void BWReverb::reset()
{
    reverb.reset();
    dryWet.reset();
}
