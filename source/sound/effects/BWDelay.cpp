#include "sound/effects/BWDelay.h"

#include "foundation/BWEffectIds.h"
#include "foundation/zib_WrittenMemory.h"
#include "sound/effects/BWVectors.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ids = effectParameterIds;

// The thirds are exact fractions.
const std::array<double, BWDelay::numNoteLengths> BWDelay::noteLengths {
    1.5,        1.0,       2.0 / 3.0, 0.75,       0.5,        1.0 / 3.0, 0.375,
    0.25,       1.0 / 6.0, 0.1875,    0.125,      1.0 / 12.0, 0.09375,   0.0625,
    1.0 / 24.0, 0.046875,  0.03125,   1.0 / 48.0, 0.0234375,  0.015625,  1.0 / 96.0,
};

namespace
{
// The steady loop's rule for a loud push: not below the level, or not a number.
bool anyNotBelow (const float* samples, int numSamples, float level) noexcept
{
    bool loud = false;
    for (int i = 0; i < numSamples; ++i)
        loud |= ! (std::abs (samples[i]) < level);
    return loud;
}
} // namespace

void BWLagrangeDelayLine::setMaximumDelayInSamples (int maximum)
{
    totalSize = juce::jmax (4, maximum + 1);
    bufferData.setSize (bufferData.getNumChannels(), totalSize, false, false, true);
    reset();
    zib::writeEverySample (bufferData);
}

void BWLagrangeDelayLine::prepare (const juce::dsp::ProcessSpec& spec)
{
    bufferData.setSize ((int) spec.numChannels, totalSize, false, false, true);
    writePos.resize (spec.numChannels);
    readPos.resize (spec.numChannels);
    reset();
    zib::writeEverySample (bufferData);
}

void BWLagrangeDelayLine::reset()
{
    std::fill (writePos.begin(), writePos.end(), 0);
    std::fill (readPos.begin(), readPos.end(), 0);
    bufferData.clear();
    quietRun = totalSize;
}

void BWLagrangeDelayLine::notePushes (int numChannels, int numSamples, float level) noexcept
{
    numSamples = juce::jmin (numSamples, totalSize);
    bool loud = false;
    for (int c = 0; c < juce::jmin (numChannels, bufferData.getNumChannels()) && ! loud; ++c)
    {
        // Pushes step backwards: the last ones lie just after the write position.
        const auto* samples = bufferData.getReadPointer (c);
        const int from = writePos[(size_t) c] + 1 == totalSize ? 0 : writePos[(size_t) c] + 1;
        const int head = juce::jmin (numSamples, totalSize - from);
        loud = anyNotBelow (samples + from, head, level) || anyNotBelow (samples, numSamples - head, level);
    }
    noteLoudness (loud, numSamples);
}

namespace
{
// The delay as JUCE's line takes it: a whole part at least one short of it, so that
// the four points sit around the fraction, and the four weights. The delay is not
// negative here: truncation is the floor.
struct Lagrange
{
    int whole;
    float frac, c1, c2, c3, c4;

    Lagrange() noexcept : Lagrange (0.0f) {}
    Lagrange (float delay) noexcept : whole ((int) delay), frac (delay - (float) whole)
    {
        if (whole >= 1)
        {
            frac++;
            whole--;
        }
        const auto d1 = frac - 1.f;
        const auto d2 = frac - 2.f;
        const auto d3 = frac - 3.f;
        c1 = -d1 * d2 * d3 / 6.f;
        c2 = d2 * d3 * 0.5f;
        c3 = -d1 * d3 * 0.5f;
        c4 = d1 * d2 / 6.f;
    }

    float operator() (float value1, float value2, float value3, float value4) const noexcept
    {
        return value1 * c1 + frac * (value2 * c2 + value3 * c3 + value4 * c4);
    }
};
} // namespace

float BWLagrangeDelayLine::popSample (int channel, float delayInSamples) noexcept
{
    const Lagrange lagrange (juce::jlimit (0.0f, (float) (totalSize - 1), delayInSamples));

    auto& r = readPos[(size_t) channel];
    int index[4] = { r + lagrange.whole, r + lagrange.whole + 1, r + lagrange.whole + 2, r + lagrange.whole + 3 };
    if (index[3] >= totalSize)
        for (auto& i : index)
            while (i >= totalSize)
                i -= totalSize;

    const auto* samples = bufferData.getReadPointer (channel);
    const auto result = lagrange (samples[index[0]], samples[index[1]], samples[index[2]], samples[index[3]]);

    r = r == 0 ? totalSize - 1 : r - 1;
    return result;
}

namespace
{
using Wide = BWVectors<float, 8>::Value;
using Narrow = BWVectors<float, 4>::Value;

// One line over one channel of a steady block: where its four points start and
// where it writes (both step backwards), and the block's delay, feedback and weight.
struct Cursor
{
    float* samples;
    int size, first, in;
    Lagrange lagrange;
    float feedback, weight;
};

// Everything that takes or gives a vector is forced inline: a call out of the wide
// form into code built without its instruction set would pass 256-bit vectors by
// another convention than the caller's.
template <typename V>
[[gnu::always_inline]] inline V reversedLanes (V v) noexcept
{
    if constexpr (sizeof (V) == 8 * sizeof (float))
        return __builtin_shuffle (v, BWVectors<float, 8>::Bits { 7, 6, 5, 4, 3, 2, 1, 0 });
    else
        return __builtin_shuffle (v, BWVectors<float, 4>::Bits { 3, 2, 1, 0 });
}

// One run through one line: reads its four points, pushes, and gives the signal
// with the line's share added. The position steps are the caller's.
template <typename V, typename Bits>
[[gnu::always_inline]] inline V throughLine (float* samples, int first, int in, const Lagrange& g, float feedback,
                                             float weight, float level, V signal, Bits& loudLanes) noexcept
{
    constexpr int lanes = (int) (sizeof (V) / sizeof (float));
    const auto* p = samples + first - (lanes - 1);
    const V v1 = bwLoadLanes<V> (p), v2 = bwLoadLanes<V> (p + 1), v3 = bwLoadLanes<V> (p + 2),
            v4 = bwLoadLanes<V> (p + 3);
    V y;
    if (g.frac == 1.0f)
    {
        // A whole delay: the second point, or where it is zero, the sum of the
        // weighted points (for the sign of the zero).
        y = v2;
        const auto zero = v2 == 0.0f;
        if (bwAnyLane (zero))
            y = zero ? v1 * g.c1 + g.frac * (v2 * g.c2 + v3 * g.c3 + v4 * g.c4) : v2;
    }
    else
    {
        y = v1 * g.c1 + g.frac * (v2 * g.c2 + v3 * g.c3 + v4 * g.c4);
    }
    const V pushed = feedback * y + signal;
    std::memcpy (samples + in - (lanes - 1), &pushed, sizeof (pushed));
    loudLanes |= ~(bwBitsAs<V> (bwBitsAs<Bits> (pushed) & 0x7fffffff) < level);
    return signal + weight * y;
}

// Runs of `lanes` samples of a steady block through one or two lines in turn (and
// the blend), whose reads never touch a place the block wrote before them, read
// and written as whole vectors while no position wraps round: the same arithmetic
// as the sample by sample form, lane by lane. Positions step backwards, so lane l
// holds the sample (lanes - 1 - l) of the run. Returns how many samples it did; the
// cursors move on by as many. `loud` gains every push that is not below the level.
template <typename V, int passes, bool mix>
[[gnu::always_inline]] inline int steadyRuns (Cursor* cursors, float* x, int numSamples, float wetGain, float dryGain,
                                              float level, bool* loud) noexcept
{
    constexpr int lanes = (int) (sizeof (V) / sizeof (float));
    using Bits = typename BWVectors<float, lanes>::Bits;
    // Copies: the stores into the lines could alias anything left in memory.
    const Cursor a = cursors[0];
    const Cursor b = cursors[passes - 1];
    int firstA = a.first, inA = a.in, firstB = b.first, inB = b.in;
    Bits loudA {}, loudB {};
    // A run's writes lie at in - lanes + 1 .. in, its four points at
    // first - lanes + 1 .. first + 3.
    const auto fits = [lanes] (int first, int in, int size) {
        return in >= lanes - 1 && first >= lanes - 1 && first + 3 < size;
    };
    const auto stepOn = [lanes] (int& first, int& in, int size) {
        first -= lanes;
        in -= lanes;
        if (first < 0)
            first += size;
        if (in < 0)
            in += size;
    };
    int done = 0;
    while (numSamples - done >= lanes && fits (firstA, inA, a.size) && (passes == 1 || fits (firstB, inB, b.size)))
    {
        const V dry = reversedLanes (bwLoadLanes<V> (x + done));
        V signal = throughLine (a.samples, firstA, inA, a.lagrange, a.feedback, a.weight, level, dry, loudA);
        stepOn (firstA, inA, a.size);
        if constexpr (passes == 2)
        {
            signal = throughLine (b.samples, firstB, inB, b.lagrange, b.feedback, b.weight, level, signal, loudB);
            stepOn (firstB, inB, b.size);
        }
        V output = signal;
        if constexpr (mix)
            output = signal * wetGain + dry * dryGain;
        output = reversedLanes (output);
        std::memcpy (x + done, &output, sizeof (output));
        done += lanes;
    }
    cursors[0].first = firstA;
    cursors[0].in = inA;
    loud[0] = loud[0] || bwAnyLane (loudA);
    if constexpr (passes == 2)
    {
        cursors[1].first = firstB;
        cursors[1].in = inB;
        loud[1] = loud[1] || bwAnyLane (loudB);
    }
    return done;
}

template <typename V>
[[gnu::always_inline]] inline int steadyRunsOf (Cursor* cursors, int passes, float* x, int numSamples, bool mix,
                                                float wetGain, float dryGain, float level, bool* loud) noexcept
{
    if (passes == 2)
        return mix ? steadyRuns<V, 2, true> (cursors, x, numSamples, wetGain, dryGain, level, loud)
                   : steadyRuns<V, 2, false> (cursors, x, numSamples, wetGain, dryGain, level, loud);
    return mix ? steadyRuns<V, 1, true> (cursors, x, numSamples, wetGain, dryGain, level, loud)
               : steadyRuns<V, 1, false> (cursors, x, numSamples, wetGain, dryGain, level, loud);
}

int steadyRunsNarrow (Cursor* cursors, int passes, float* x, int numSamples, bool mix, float wetGain, float dryGain,
                      float level, bool* loud) noexcept
{
    return steadyRunsOf<Narrow> (cursors, passes, x, numSamples, mix, wetGain, dryGain, level, loud);
}

// 256-bit vectors where the processor has them (no fused multiply-add: each product
// and sum rounds as in the narrow form).
[[gnu::target ("avx2")]] int steadyRunsWide (Cursor* cursors, int passes, float* x, int numSamples, bool mix,
                                             float wetGain, float dryGain, float level, bool* loud) noexcept
{
    return steadyRunsOf<Wide> (cursors, passes, x, numSamples, mix, wetGain, dryGain, level, loud);
}

// One sample through one line, by itself: near a wrap, in the last few of the
// block, or in a block that reads what it wrote.
inline float steadyStep (Cursor& l, float signal, float level, bool& loud) noexcept
{
    const int size = l.size;
    const auto step = [size] (int i) noexcept { return i == 0 ? size - 1 : i - 1; };
    const auto next = [size] (int i) noexcept { return i + 1 == size ? 0 : i + 1; };
    const auto interpolated = [&l, &next] (int i0) noexcept {
        const auto i1 = next (i0), i2 = next (i1), i3 = next (i2);
        return l.lagrange (l.samples[i0], l.samples[i1], l.samples[i2], l.samples[i3]);
    };
    float y;
    if (l.lagrange.frac == 1.0f)
    {
        // A whole delay: the weights are 0, 1, 0, 0 and the result is the second
        // point itself, except that a zero there takes the sign the sum of the
        // weighted zeros gives.
        y = l.samples[next (l.first)];
        if (y == 0.0f)
            y = interpolated (l.first);
    }
    else
    {
        y = interpolated (l.first);
    }
    const float pushed = l.feedback * y + signal;
    l.samples[l.in] = pushed;
    loud = loud || ! (std::abs (pushed) < level);
    l.in = step (l.in);
    l.first = step (l.first);
    return signal + l.weight * y;
}

const bool wideDelayVectors = bwHasWideVectors();
std::atomic<bool> wideDelayVectorsAllowed { true };
} // namespace

void BWLagrangeDelayLine::allowWideVectors (bool allowed) noexcept
{
    wideDelayVectorsAllowed.store (allowed, std::memory_order_relaxed);
}

void BWLagrangeDelayLine::runSteady (BWLagrangeDelayLine* const* lines, const Steady* steady, int passes, int channel,
                                     float* x, int numSamples, const Blend* blend, float level, bool* loud) noexcept
{
    Cursor cursors[2];
    // Sample i reads places pushed whole + k (k = 0 .. 3) pushes before it: none of
    // them is pushed in this block when whole is at least the block's length and the
    // four points do not wrap round onto the places just pushed. Then runs of
    // samples can be read and written as vectors.
    bool apart = true;
    for (int k = 0; k < passes; ++k)
    {
        auto& line = *lines[k];
        // popSample's split of the delay and its weights, worked out once.
        const Lagrange lagrange (juce::jlimit (0.0f, (float) (line.totalSize - 1), steady[k].delayInSamples));
        const int size = line.totalSize;
        int first = line.readPos[(size_t) channel] + lagrange.whole; // at most twice the size less 3
        if (first >= size)
            first -= size;
        cursors[k] = { line.bufferData.getWritePointer (channel), size, first, line.writePos[(size_t) channel], lagrange,
                       steady[k].feedback, steady[k].weight };
        apart = apart && lagrange.whole >= numSamples && lagrange.whole + 3 <= size;
    }

    const bool mix = blend != nullptr;
    const float wetGain = mix ? blend->wetGain : 1.0f, dryGain = mix ? blend->dryGain : 0.0f;
    const bool wide = wideDelayVectors && wideDelayVectorsAllowed.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples;)
    {
        if (apart)
        {
            i += wide ? steadyRunsWide (cursors, passes, x + i, numSamples - i, mix, wetGain, dryGain, level, loud)
                      : steadyRunsNarrow (cursors, passes, x + i, numSamples - i, mix, wetGain, dryGain, level, loud);
            if (i == numSamples)
                break;
        }
        const float dry = x[i];
        float signal = dry;
        for (int k = 0; k < passes; ++k)
            signal = steadyStep (cursors[k], signal, level, loud[k]);
        x[i] = mix ? signal * wetGain + dry * dryGain : signal;
        ++i;
    }

    for (int k = 0; k < passes; ++k)
    {
        auto& line = *lines[k];
        line.writePos[(size_t) channel] = cursors[k].in;
        auto& r = line.readPos[(size_t) channel];
        r -= numSamples % line.totalSize;
        if (r < 0)
            r += line.totalSize;
    }
}

void BWLagrangeDelayLine::processSteady (int channel, float* x, int numSamples, float delayInSamples, float feedback,
                                         float weight) noexcept
{
    auto* self = this;
    const Steady steady { delayInSamples, feedback, weight };
    bool loud = false;
    runSteady (&self, &steady, 1, channel, x, numSamples, nullptr, 1.0f, &loud);
}

void BWLagrangeDelayLine::processSteadyChain (BWLagrangeDelayLine& first, const Steady& throughFirst,
                                              BWLagrangeDelayLine* second, const Steady& throughSecond, int channel,
                                              float* x, int numSamples, const Blend* blend, float level,
                                              bool loud[2]) noexcept
{
    BWLagrangeDelayLine* lines[2] = { &first, second };
    const Steady steady[2] = { throughFirst, throughSecond };
    runSteady (lines, steady, second != nullptr ? 2 : 1, channel, x, numSamples, blend, level, loud);
}

void BWLagrangeDelayLine::noteLoudness (bool loud, int numSamples) noexcept
{
    quietRun = loud ? 0 : juce::jmin (totalSize, quietRun + juce::jmin (numSamples, totalSize));
}

BWDelay::Lines::Lines (const juce::dsp::ProcessSpec& s, int max) : maximum (max)
{
    for (auto* line : { &first, &second })
    {
        line->setMaximumDelayInSamples (max);
        line->prepare (s);
    }
}

BWDelay::BWDelay (BWTempoSource& t) : tempo (t)
{
    setWetProportion (0.3f);
    tempo.addTempoListener (this);
}

BWDelay::~BWDelay()
{
    tempo.removeTempoListener (this);
    delete pendingLines.exchange (nullptr);
    delete retiredLines.exchange (nullptr);
}

BWEffectType BWDelay::getEffectType() const { return (BWEffectType) effectType; }

int BWDelay::maximumDelayFor (double samplesPerBar) noexcept
{
    return juce::jmax (minimumMaximumDelay, (int) (samplesPerBar * 1.5));
}

void BWDelay::computeLengths() noexcept
{
    if (sync)
    {
        firstLength.set ((float) (tempo.getSamplesPerBar() * noteLengths[(size_t) firstNoteLength]));
        secondLength.set ((float) (tempo.getSamplesPerBar() * noteLengths[(size_t) secondNoteLength]));
    }
    else
    {
        firstLength.set ((float) (firstTime * 0.001 * sampleRate));
        secondLength.set ((float) (secondTime * 0.001 * sampleRate));
    }
}

void BWDelay::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    const juce::ScopedLock sl (effectLock);

    // Times and note lengths keep the meaning stored slots give them: times up to
    // the line's size, note lengths over the whole table.
    const auto noteLength = [&] (const juce::String& id) {
        return juce::jlimit (0, numNoteLengths - 1,
                             juce::roundToInt (juce::jlimit (-1.0e6f, 1.0e6f, readUnclampedParameter (slot, id))));
    };
    firstTime = readUnclampedParameter (slot, ids::delay::timeLeft);
    firstNoteLength = noteLength (ids::delay::rateLeft);
    secondTime = readUnclampedParameter (slot, ids::delay::timeRight);
    secondNoteLength = noteLength (ids::delay::rateRight);
    feedback.set (readParameter (slot, ids::delay::feedback));
    spread.set (readParameter (slot, ids::delay::spread));

    // The standalone program has no host tempo to follow.
    sync = ! juce::JUCEApplicationBase::isStandaloneApp() && readBoolParameter (slot, ids::delay::sync);

    computeLengths();
    setWetProportion (readParameter (slot, ids::dryWet));
    collectRetiredLines();
}

void BWDelay::prepareToPlay (double rate, int maximumBlockSize)
{
    // An export prepares its own chains on its own thread while tempo changes
    // arrive on the message thread: the whole preparation excludes them.
    const juce::ScopedLock sl (effectLock);
    sampleRate = (int) rate;
    spec = { rate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };

    const auto shortRamp = (int) std::floor (rate * 0.01);
    const auto longRamp = (int) std::floor (rate * 0.05f);
    for (int c = 0; c < 2; ++c)
    {
        firstTimes[(size_t) c].reset (shortRamp);
        secondTimes[(size_t) c].reset (shortRamp);
        feedbacks[(size_t) c].reset (longRamp);
        unity[(size_t) c].reset (longRamp);
        spreads[(size_t) c].reset (longRamp);
    }

    tempo.refreshBarLength();

    // Not running while prepared: the lines are built in place, and any pair still
    // on its way to the audio thread is dropped.
    delete pendingLines.exchange (nullptr);
    delete retiredLines.exchange (nullptr);
    maximumDelay = maximumDelayFor (tempo.getSamplesPerBar());
    lines = std::make_unique<Lines> (spec, maximumDelay);

    prepareDryWet (rate, maximumBlockSize);

    computeLengths();
    for (int c = 0; c < 2; ++c)
    {
        firstTimes[(size_t) c].setCurrentAndTargetValue (firstLength.get());
        secondTimes[(size_t) c].setCurrentAndTargetValue (secondLength.get());
        feedbacks[(size_t) c].setCurrentAndTargetValue (feedback.get());
        unity[(size_t) c].setCurrentAndTargetValue (1.0f);
        spreads[(size_t) c].setCurrentAndTargetValue (spread.get());
    }
}

void BWDelay::collectRetiredLines() { delete retiredLines.exchange (nullptr, std::memory_order_acq_rel); }

void BWDelay::resizeLines (int newMaximum)
{
    // Allocated here, on the message thread, with no lock the audio thread takes.
    auto* fresh = new Lines (spec, newMaximum);
    collectRetiredLines();
    delete pendingLines.exchange (fresh, std::memory_order_acq_rel);
}

void BWDelay::takePendingLines() noexcept
{
    // The previous pair goes back to the message thread, which deletes it; until it
    // has done so, a newer pair waits.
    if (retiredLines.load (std::memory_order_acquire) != nullptr)
        return;
    if (auto* fresh = pendingLines.exchange (nullptr, std::memory_order_acq_rel))
    {
        retiredLines.store (lines.release(), std::memory_order_release);
        lines.reset (fresh);
    }
}

void BWDelay::tempoChanged (double)
{
    const juce::ScopedLock sl (effectLock);

    if (const auto newMaximum = maximumDelayFor (tempo.getSamplesPerBar()); newMaximum != maximumDelay)
    {
        maximumDelay = newMaximum;
        if (lines != nullptr || pendingLines.load() != nullptr) // prepared: the lines exist
            resizeLines (newMaximum);
    }

    // A synced delay follows the new tempo at once.
    if (sync)
        computeLengths();
}

void BWDelay::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    takePendingLines();
    if (lines == nullptr)
        return; // not prepared

    const auto n = buffer.getNumSamples();
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const auto maximum = (float) lines->maximum;

    const auto first = firstLength.get(), second = secondLength.get();
    const auto fb = feedback.get(), sp = spread.get();
    for (int c = 0; c < 2; ++c)
    {
        auto& ft = firstTimes[(size_t) c];
        auto& st = secondTimes[(size_t) c];
        if (first != ft.getTargetValue())
            ft.setTargetValue (first);
        if (second != st.getTargetValue())
            st.setTargetValue (second);
        if (fb != feedbacks[(size_t) c].getTargetValue())
            feedbacks[(size_t) c].setTargetValue (fb);
        if (sp != spreads[(size_t) c].getTargetValue())
            spreads[(size_t) c].setTargetValue (sp);
    }

    // Nothing glides and the blend is settled: per channel, both passes and the blend
    // run in one loop, which also finds whether the pushes were loud.
    const bool secondPass = sp > 0.0f;
    bool steady = n <= lines->maximum;
    for (int c = 0; c < channels; ++c)
    {
        const auto i = (size_t) c;
        steady = steady && ! firstTimes[i].isSmoothing() && ! feedbacks[i].isSmoothing()
              && (c == 0 || ! spreads[1].isSmoothing())
              && (! secondPass || (! secondTimes[i].isSmoothing() && (c == 1 || ! spreads[0].isSmoothing())));
    }
    if (SettledBlend blend {}; steady && takeSettledBlend (buffer, blend) && (! blend.mix || blend.channels <= channels))
    {
        const BWLagrangeDelayLine::Blend gains { blend.wetGain, blend.dryGain };
        bool loud[2] = { false, false };
        for (int c = 0; c < channels; ++c)
        {
            const auto i = (size_t) c;
            const auto f = feedbacks[i].getTargetValue();
            BWLagrangeDelayLine::processSteadyChain (
                lines->first, { juce::jlimit (0.0f, maximum, firstTimes[i].getTargetValue()), f, c == 0 ? 1.0f : 1.0f - spreads[1].getTargetValue() },
                secondPass ? &lines->second : nullptr,
                { juce::jlimit (0.0f, maximum, secondTimes[i].getTargetValue()), f, c == 1 ? 1.0f : 1.0f - spreads[0].getTargetValue() },
                c, buffer.getWritePointer (c), n, blend.mix && c < blend.channels ? &gains : nullptr, quietLevel, loud);
        }
        lines->first.noteLoudness (loud[0], n);
        if (secondPass)
            lines->second.noteLoudness (loud[1], n);
        return;
    }

    pushDrySamples (buffer);

    // Pass 1: the first delay, in full on the left, scaled by (1 - spread) on the right.
    // Values that are not gliding stay at their targets for the whole block: the
    // steady loop reads them once.
    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        if (! firstTimes[(size_t) c].isSmoothing() && ! feedbacks[(size_t) c].isSmoothing()
            && (c == 0 || ! spreads[1].isSmoothing()))
        {
            lines->first.processSteady (c, x, n, juce::jlimit (0.0f, maximum, firstTimes[(size_t) c].getTargetValue()),
                                        feedbacks[(size_t) c].getTargetValue(),
                                        c == 0 ? 1.0f : 1.0f - spreads[1].getTargetValue());
            continue;
        }
        for (int i = 0; i < n; ++i)
        {
            const auto t = juce::jlimit (0.0f, maximum, firstTimes[(size_t) c].getNextValue());
            const auto y = lines->first.popSample (c, t);
            const auto f = feedbacks[(size_t) c].getNextValue();
            lines->first.pushSample (c, f * y + x[i]);
            const auto w = c == 0 ? 1.0f : 1.0f - spreads[1].getNextValue();
            x[i] += w * y;
        }
    }

    lines->first.notePushes (channels, n, quietLevel);

    // Pass 2: the second delay over pass 1's output, in full on the right.
    if (sp > 0.0f)
    {
        for (int c = 0; c < channels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            if (! secondTimes[(size_t) c].isSmoothing() && ! feedbacks[(size_t) c].isSmoothing()
                && (c == 1 || ! spreads[0].isSmoothing()))
            {
                lines->second.processSteady (
                    c, x, n, juce::jlimit (0.0f, maximum, secondTimes[(size_t) c].getTargetValue()),
                    feedbacks[(size_t) c].getTargetValue(), c == 1 ? 1.0f : 1.0f - spreads[0].getTargetValue());
                continue;
            }
            for (int i = 0; i < n; ++i)
            {
                const auto t = juce::jlimit (0.0f, maximum, secondTimes[(size_t) c].getNextValue());
                const auto y = lines->second.popSample (c, t);
                const auto f = feedbacks[(size_t) c].getNextValue();
                lines->second.pushSample (c, f * y + x[i]);
                const auto w = c == 1 ? 1.0f : 1.0f - spreads[0].getNextValue();
                x[i] += w * y;
            }
        }
        lines->second.notePushes (channels, n, quietLevel);
    }

    mixWetSamples (buffer);
}

bool BWDelay::isQuiet() const noexcept
{
    // Unprepared it holds nothing; lines still waiting to be taken are new and silent.
    if (lines == nullptr)
        return true;
    if (! dryWetSettled())
        return false;
    for (int c = 0; c < 2; ++c)
        for (const auto* v : { &firstTimes[(size_t) c], &secondTimes[(size_t) c], &feedbacks[(size_t) c],
                               &spreads[(size_t) c] })
            if (v->isSmoothing())
                return false;
    return lines->first.isQuiet() && lines->second.isQuiet();
}

void BWDelay::reset()
{
    if (lines != nullptr)
    {
        lines->first.reset();
        lines->second.reset();
    }
}
