/*
 * Filters audio in place with a state-variable filter whose type, cutoff and resonance come from a
 * slot element. setParameter only stores the values as atomic targets; processBlock limits them,
 * moves the glides on by one block, recomputes the coefficients and then filters. The coefficients
 * hold for a whole block, while two memories per channel carry the signal into the next one.
 * prepareToPlay has to come first, since the coefficients and the cutoff limit depend on the
 * sample rate.
 */
#include "sound/effects/BWFilter.h"

#include "foundation/BWEffectIds.h"

namespace ids = effectParameterIds;

namespace
{
juce::dsp::StateVariableTPTFilterType filterTypeFor (int type)
{
    switch (type)
    {
        case 1: return juce::dsp::StateVariableTPTFilterType::bandpass;
        case 2: return juce::dsp::StateVariableTPTFilterType::highpass;
        default: return juce::dsp::StateVariableTPTFilterType::lowpass; // any other value too
    }
}

// A resonance of 0 or below (an unreadable attribute) would divide by zero.
constexpr float minimumResonance = 0.01f;
// The cutoff glides by multiplication, which can neither reach nor leave zero, so this limit must
// stay above it.
constexpr float minimumCutoff = 1.0f;
}

void BWStateVariableFilter::setCutoffFrequency (float hz) noexcept
{
    cutoffFrequency = hz;
    update();
}

void BWStateVariableFilter::setResonance (float r) noexcept
{
    resonance = r;
    update();
}

void BWStateVariableFilter::update() noexcept
{
    // At 48000 Hz a cutoff of 12000 gives g = tan (pi / 4) = 1; with a resonance of 0.707, R2 is
    // about 1.414 and h about 1 / 3.414 = 0.293.
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
    R2 = static_cast<float> (1.0 / resonance);
    h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
}

void BWStateVariableFilter::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    numChannels = (int) juce::jmin ((juce::uint32) maxChannels, spec.numChannels);
    reset();
    update();
}

void BWStateVariableFilter::reset() noexcept
{
    std::fill (std::begin (s1), std::end (s1), 0.0f);
    std::fill (std::begin (s2), std::end (s2), 0.0f);
}

// `x` already starts at the group's first channel but the memories do not, hence `first`; first +
// channels must not exceed maxChannels.
template <BWStateVariableFilter::Type filterType, int channels>
void BWStateVariableFilter::run (float* const* x, int first, int n) noexcept
{
    float ls1[(size_t) channels], ls2[(size_t) channels];
    for (int c = 0; c < channels; ++c)
        ls1[c] = s1[first + c], ls2[c] = s2[first + c];
    const float gR = g + R2;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
        {
            // The high-pass is x - R2 * yBP - yLP, yet both of those depend on the high-pass of
            // the same sample. Solved for yHP, only the old memories remain, scaled by h.
            const auto yHP = h * (x[c][i] - ls1[c] * gR - ls2[c]);
            const auto yBP = yHP * g + ls1[c];
            // Each memory changes only after its own output has used the old value.
            ls1[c] = yHP * g + yBP;
            const auto yLP = yBP * g + ls2[c];
            ls2[c] = yBP * g + yLP;
            x[c][i] = filterType == Type::bandpass ? yBP : (filterType == Type::highpass ? yHP : yLP);
        }
    for (int c = 0; c < channels; ++c)
        s1[first + c] = ls1[c], s2[first + c] = ls2[c];
}

void BWStateVariableFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = juce::jmin (numChannels, (int) block.getNumChannels());
    const auto n = (int) block.getNumSamples();
    float* x[maxChannels] {};
    for (int c = 0; c < channels; ++c)
        x[c] = block.getChannelPointer ((size_t) c);

    const auto runType = [&] (auto typeConstant) {
        constexpr Type t = decltype (typeConstant)::value;
        int c = 0;
        // Three channels run as one pair (0 and 1) and one single (2).
        for (; c + 2 <= channels; c += 2)
            run<t, 2> (x + c, c, n);
        if (c < channels)
            run<t, 1> (x + c, c, n);
    };
    switch (type)
    {
        case Type::bandpass: runType (std::integral_constant<Type, Type::bandpass> {}); break;
        case Type::highpass: runType (std::integral_constant<Type, Type::highpass> {}); break;
        case Type::lowpass:
        default: runType (std::integral_constant<Type, Type::lowpass> {}); break;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        juce::dsp::util::snapToZero (s1[c]);
        juce::dsp::util::snapToZero (s2[c]);
    }
}

//==============================================================================
BWFilter::BWFilter() { filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass); }

BWEffectType BWFilter::getEffectType() const { return (BWEffectType) effectType; }

void BWFilter::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    // Keeps these writes apart from those in prepareToPlay; processBlock reads the targets without
    // the lock.
    const juce::ScopedLock sl (filterLock);
    typeTarget.set (bwfx::toInt (readUnclampedParameter (slot, ids::filter::type)));
    // Stored values keep their meaning beyond the editor's ranges; processBlock keeps
    // only what the filter needs to stay stable (a cutoff below Nyquist, a resonance above 0).
    cutoffTarget.set (readUnclampedParameter (slot, ids::filter::frequency));
    resonanceTarget.set (readUnclampedParameter (slot, ids::filter::resonance));
}

void BWFilter::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    spec = { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) juce::jmax (1, getTotalNumOutputChannels()) };

    // Cutoff and resonance go back to their construction values until the slot
    // element is handed over again; the type stays.
    const juce::ScopedLock sl (filterLock);
    cutoffTarget.set (defaultCutoff);
    resonanceTarget.set (defaultResonance);

    // 50 ms in samples: 2205 at 44100 Hz.
    const auto ramp = (int) std::floor (sampleRate * 0.05f);
    cutoff.reset (ramp);
    resonance.reset (ramp);
    // Jumps without a glide. At 22050 Hz the default of 15000 is cut to 10804.5.
    cutoff.setCurrentAndTargetValue (juce::jlimit (minimumCutoff, maximumCutoff (sampleRate), defaultCutoff));
    resonance.setCurrentAndTargetValue (defaultResonance);

    filter.setType (filterTypeFor (typeTarget.get()));
    filter.prepare (spec);
    filter.setCutoffFrequency (cutoff.getCurrentValue());
    filter.setResonance (resonance.getCurrentValue());
}

void BWFilter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = buffer.getNumSamples();

    // At 48000 Hz a stored 30000 becomes 23520. Comparing the limited value leaves a running glide
    // alone until the target really changes.
    const auto c = juce::jlimit (minimumCutoff, maximumCutoff (spec.sampleRate), cutoffTarget.get());
    if (c != cutoff.getTargetValue())
        cutoff.setTargetValue (c);
    const auto r = juce::jmax (minimumResonance, resonanceTarget.get());
    if (r != resonance.getTargetValue())
        resonance.setTargetValue (r);

    filter.setType (filterTypeFor (typeTarget.get()));
    // skip returns the value n samples on, so the whole block runs at the glide's end-of-block
    // value.
    filter.setCutoffFrequency (cutoff.skip (n));
    filter.setResonance (resonance.skip (n));

    juce::dsp::AudioBlock<float> block (buffer);
    // Channels beyond the prepared count pass through unfiltered.
    block = block.getSubsetChannelBlock (0, juce::jmin ((size_t) spec.numChannels, block.getNumChannels()));
    filter.process (block);
}

// Clears only the memories; targets and glides carry on.
void BWFilter::reset() { filter.reset(); }
