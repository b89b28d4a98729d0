#include "sound/effects/BWReverb.h"

#include "foundation/BWEffectIds.h"

namespace ids = effectParameterIds;

namespace
{
// As JUCE_UNDENORMALISE on Intel processors, whatever the platform: the addition and
// subtraction round the value, so they are part of the result.
[[gnu::always_inline]] inline void undenormalise (float& x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
}

[[gnu::always_inline]] inline void advance (int& index, int size) noexcept
{
    if (++index == size)
        index = 0;
}
} // namespace

void BWReverbCore::Line::setSize (int size)
{
    if (size != (int) buffer.size())
    {
        index = 0;
        buffer.assign ((size_t) juce::jmax (1, size), 0.0f);
    }
    clear();
}

BWReverbCore::BWReverbCore()
{
    setParameters ({});
    setSampleRate (44100.0);
}

void BWReverbCore::setParameters (const juce::Reverb::Parameters& p)
{
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));
    const bool frozen = p.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    parameters = p;
    damping.setTargetValue (frozen ? 0.0f : p.damping * 0.4f);
    feedback.setTargetValue (frozen ? 1.0f : p.roomSize * 0.28f + 0.7f);
}

void BWReverbCore::setSampleRate (double sampleRate)
{
    static constexpr short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44100 Hz
    static constexpr short allPassTunings[] = { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;
    const int rate = (int) sampleRate;
    for (int i = 0; i < numCombs; ++i)
    {
        comb[0][i].setSize ((rate * combTunings[i]) / 44100);
        comb[1][i].setSize ((rate * (combTunings[i] + stereoSpread)) / 44100);
        comb[0][i].last = comb[1][i].last = 0.0f;
    }
    for (int i = 0; i < numAllPasses; ++i)
    {
        allPass[0][i].setSize ((rate * allPassTunings[i]) / 44100);
        allPass[1][i].setSize ((rate * (allPassTunings[i] + stereoSpread)) / 44100);
    }
    for (auto* v : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        v->reset (sampleRate, 0.01);
}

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

void BWReverbCore::processStereo (float* left, float* right, int numSamples) noexcept
{
    static_assert (Filters::numCombs == numCombs && Filters::numAllPasses == numAllPasses);
    Filters l, r;
    l.load (comb[0], allPass[0]);
    r.load (comb[1], allPass[1]);

    for (int i = 0; i < numSamples; ++i)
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
    preset.set (bwfx::toInt (readUnclampedParameter (slot, ids::reverb::presetSelected)));
    setWetProportion (readParameter (slot, ids::dryWet));
}

void BWReverb::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    reverb.setSampleRate (sampleRate);
    prepareDryWet (sampleRate, maximumBlockSize);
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
    return dryWetSettled() && preset.get() == appliedPreset && reverb.isQuiet (quietLevel);
}

void BWReverb::reset()
{
    reverb.reset();
    dryWet.reset();
}
