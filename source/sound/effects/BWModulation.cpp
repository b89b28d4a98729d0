#include "sound/effects/BWModulation.h"

#include "foundation/BWEffectIds.h"
#include "foundation/zib_WrittenMemory.h"

#include <cmath>

namespace ids = effectParameterIds;

//==============================================================================
BWChorus::BWChorus()
{
    setWetProportion (0.3f);
    chorus.setMix (1.0f);
}

BWEffectType BWChorus::getEffectType() const { return (BWEffectType) effectType; }

void BWChorus::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    const juce::ScopedLock sl (effectLock);
    rate.set (readParameter (slot, ids::chorus::rate));
    depth.set (readParameter (slot, ids::chorus::depth));
    setWetProportion (readParameter (slot, ids::dryWet));
}

void BWChorus::applyParameters() noexcept
{
    if (const auto r = rate.get(); r != appliedRate)
        chorus.setRate (appliedRate = r);
    if (const auto d = depth.get(); d != appliedDepth)
        chorus.setDepth (appliedDepth = d);
}

void BWChorus::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    spec = { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) juce::jmax (1, getTotalNumOutputChannels()) };
    chorus.prepare (spec);
    writeChorusMemory();
    chorus.setCentreDelay (10.0f);
    chorus.setFeedback (0.35f);
    appliedRate = appliedDepth = -1.0f;
    applyParameters();
    prepareDryWet (sampleRate, maximumBlockSize);
}

void BWChorus::writeChorusMemory()
{
    // JUCE's chorus sizes its delay line (110 ms at most) and its buffers in prepare
    // and first writes them in its blocks, on the audio thread (see
    // zib::writeEverySample). Silence a little longer than the line writes them all
    // here; the reset then leaves the chorus as its prepare did (positions, phase and
    // smoothers where they started, the line clear).
    juce::AudioBuffer<float> silence ((int) spec.numChannels, (int) spec.maximumBlockSize);
    const int length = (int) std::ceil (0.11 * spec.sampleRate) + 2 * silence.getNumSamples();
    for (int done = 0; done < length; done += silence.getNumSamples())
    {
        silence.clear();
        juce::dsp::AudioBlock<float> block (silence);
        chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
    chorus.reset();
}

void BWChorus::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    applyParameters();

    juce::dsp::AudioBlock<float> block (buffer);
    block = block.getSubsetChannelBlock (0, juce::jmin ((size_t) spec.numChannels, block.getNumChannels()));
    pushDrySamples (buffer);
    chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
    mixWetSamples (buffer);
}

void BWChorus::reset() { chorus.reset(); }

//==============================================================================
BWPhaserCore::BWPhaserCore()
{
    osc.initialise ([] (float x) { return std::sin (x); });
    dryWet.setMixingRule (juce::dsp::DryWetMixingRule::linear);
}

void BWPhaserCore::setRate (float hz)
{
    rate = hz;
    update();
}
void BWPhaserCore::setDepth (float d)
{
    depth = d;
    update();
}
void BWPhaserCore::setFeedback (float f)
{
    feedback = f;
    update();
}
void BWPhaserCore::setMix (float m)
{
    // The mixer smooths its gains over 50 ms from the last proportion.
    if (m != mix)
        mixRampLeft = (int) std::ceil (sampleRate * 0.05) + 1;
    mix = m;
    update();
}

float BWPhaserCore::topFrequency() const noexcept { return (float) juce::jmin (20000.0, 0.49 * sampleRate); }

void BWPhaserCore::setCentreFrequency (float hz)
{
    centreFrequency = hz;
    normCentreFrequency = juce::mapFromLog10 (centreFrequency, 20.0f, topFrequency());
}

void BWPhaserCore::update()
{
    osc.setFrequency (rate);
    oscVolume.setTargetValue (depth * 0.5f);
    dryWet.setWetMixProportion (mix);
    for (auto& v : feedbackVolume)
        v.setTargetValue (feedback);
}

float BWPhaserCore::coefficientFor (float hz) const noexcept
{
    const auto g = (float) std::tan (juce::MathConstants<double>::pi * hz / sampleRate);
    return g / (1 + g);
}

void BWPhaserCore::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    dryWet.prepare (spec);

    auto specDown = spec;
    specDown.sampleRate /= (double) maxUpdateCounter;
    specDown.maximumBlockSize = specDown.maximumBlockSize / (juce::uint32) maxUpdateCounter + 1;
    osc.prepare (specDown);
    bufferFrequency.setSize (1, (int) specDown.maximumBlockSize, false, false, true);
    bufferCoefficient.setSize (1, (int) specDown.maximumBlockSize, false, false, true);
    zib::writeEverySample (bufferFrequency);
    zib::writeEverySample (bufferCoefficient);
    BWProcessorBase::writeMixerMemory (dryWet, (int) spec.numChannels, (int) spec.maximumBlockSize);

    update();
    reset();
}

void BWPhaserCore::reset()
{
    std::fill (std::begin (lastOutput), std::end (lastOutput), 0.0f);
    for (auto& stage : state)
        std::fill (std::begin (stage), std::end (stage), 0.0f);
    osc.reset();
    dryWet.reset();
    mixRampLeft = 0;
    oscVolume.reset (sampleRate / (double) maxUpdateCounter, 0.05);
    for (auto& v : feedbackVolume)
        v.reset (sampleRate, 0.05);
    updateCounter = 0;
}

void BWPhaserCore::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numChannels = juce::jmin ((size_t) maxChannels, block.getNumChannels());
    const auto numSamples = (int) block.getNumSamples();
    block = block.getSubsetChannelBlock (0, numChannels);

    int numSamplesDown = 0;
    for (int i = 0, counter = updateCounter; i < numSamples; ++i, counter = (counter + 1) % maxUpdateCounter)
        if (counter == 0)
            ++numSamplesDown;
    numSamplesDown = juce::jmin (numSamplesDown, bufferFrequency.getNumSamples());

    auto* freq = bufferFrequency.getWritePointer (0);
    auto* coefficient = bufferCoefficient.getWritePointer (0);
    if (numSamplesDown > 0)
    {
        auto freqBlock = juce::dsp::AudioBlock<float> (bufferFrequency).getSubBlock (0, (size_t) numSamplesDown);
        freqBlock.clear();
        osc.process (juce::dsp::ProcessContextReplacing<float> (freqBlock));
        freqBlock.multiplyBy (oscVolume);
    }
    // juce::mapToLog10 (lfo, 20, top), with its logarithms taken once per block.
    const auto logBottom = std::log10 (20.0f), logTop = std::log10 (topFrequency());
    for (int i = 0; i < numSamplesDown; ++i)
    {
        const auto lfo = juce::jlimit (0.0f, 1.0f, freq[i] + normCentreFrequency);
        freq[i] = std::pow (10.0f, lfo * (logTop - logBottom) + logBottom);
        coefficient[i] = coefficientFor (freq[i]);
    }

    const auto startCoefficient = coefficientFor (cutoff);
    // At a mix of 1, settled, the mixer would give the wet signal unchanged.
    const bool mixing = mix != 1.0f || mixRampLeft > 0;
    if (mixing)
        dryWet.pushDrySamples (block);

    float* channels[maxChannels] {};
    for (size_t c = 0; c < numChannels; ++c)
        channels[c] = block.getChannelPointer (c);
    if (numChannels == 2)
        allPassStages<2> (channels, numSamples, startCoefficient, coefficient, numSamplesDown);
    else if (numChannels == 1)
        allPassStages<1> (channels, numSamples, startCoefficient, coefficient, numSamplesDown);
    if (numSamplesDown > 0)
        cutoff = freq[numSamplesDown - 1];

    if (mixing)
    {
        dryWet.mixWetSamples (block);
        mixRampLeft = juce::jmax (0, mixRampLeft - numSamples);
    }
    updateCounter = (updateCounter + numSamples) % maxUpdateCounter;
}

template <int numChannels>
void BWPhaserCore::allPassStages (float* const* samples, int numSamples, float startCoefficient,
                                  const float* coefficient, int numSamplesDown) noexcept
{
    // Each stage is the first-order all-pass y = G (x - s) + s, output 2y - x, state
    // y + G (x - s). The output is written as (2G - 1) x + (2 - 2G) s: a sample waits
    // on one multiplication and one addition per stage instead of five operations in
    // a row, through six stages and the feedback. The state keeps the form
    // s + 2G (x - s), whose rounding stays that of a slow integrator near s.
    // The channels go through the stages side by side.
    struct Gains
    {
        float toOutput, fromState, toState;
        explicit Gains (float g) noexcept : toOutput (2.0f * g - 1.0f), fromState (2.0f - 2.0f * g), toState (2.0f * g)
        {
        }
    };
    Gains G (startCoefficient);
    constexpr auto channels = (size_t) numChannels;
    float s[numStages][channels];
    float last[channels];
    for (int stage = 0; stage < numStages; ++stage)
        for (int c = 0; c < numChannels; ++c)
            s[stage][c] = state[stage][c];
    for (int c = 0; c < numChannels; ++c)
        last[c] = lastOutput[c];

    int k = 0;
    for (int i = 0, counter = updateCounter; i < numSamples; ++i)
    {
        if (counter == 0 && k < numSamplesDown)
            G = Gains (coefficient[k++]);

        float x[channels];
        for (int c = 0; c < numChannels; ++c)
            x[c] = samples[c][i] - last[c];
        for (auto& stage : s)
            for (int c = 0; c < numChannels; ++c)
            {
                const auto held = stage[c];
                stage[c] = held + G.toState * (x[c] - held);
                x[c] = G.toOutput * x[c] + G.fromState * held;
            }
        for (int c = 0; c < numChannels; ++c)
        {
            samples[c][i] = x[c];
            last[c] = x[c] * feedbackVolume[c].getNextValue();
        }

        if (++counter == maxUpdateCounter)
            counter = 0;
    }

    for (int stage = 0; stage < numStages; ++stage)
        for (int c = 0; c < numChannels; ++c)
            state[stage][c] = s[stage][c];
    for (int c = 0; c < numChannels; ++c)
        lastOutput[c] = last[c];
}

//==============================================================================
BWPhaser::BWPhaser() { setWetProportion (0.5f); }

BWEffectType BWPhaser::getEffectType() const { return (BWEffectType) effectType; }

float BWPhaser::centrePosition (float f, double sampleRate) noexcept
{
    const auto top = std::log10 (juce::jmin (0.49 * sampleRate, 20000.0));
    return (float) ((std::log10 ((double) f) - std::log10 (20.0)) / (top - std::log10 (20.0)));
}

void BWPhaser::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    const juce::ScopedLock sl (effectLock);
    rate.set (readParameter (slot, ids::phaser::rate));
    depth.set (readParameter (slot, ids::phaser::depth));
    // Up to 20 kHz and beyond as stored; only a frequency of 0 or below, which has no
    // place on the logarithmic scale, is raised to a thousandth of a hertz.
    frequency.set (juce::jmax (0.001f, readUnclampedParameter (slot, ids::phaser::frequency)));
    feedback.set (readParameter (slot, ids::phaser::feedback));
    mix.set (readParameter (slot, ids::phaser::mix));
    setWetProportion (readParameter (slot, ids::dryWet));
}

void BWPhaser::applyParameters (bool force) noexcept
{
    const Values v { rate.get(), depth.get(), frequency.get(), feedback.get(), mix.get() };
    if (! force && v == applied)
        return;

    // The centre frequency's place on the scale depends on the prepared rate.
    phaser.setRate (v.rate);
    phaser.setDepth (v.depth);
    phaser.setCentreFrequency (v.frequency);
    phaser.setFeedback (juce::jlimit (-1.0f, 1.0f, v.feedback)); // beyond this the loop runs away
    phaser.setMix (v.mix);
    applied = v;
}

void BWPhaser::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    spec = { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) juce::jmax (1, getTotalNumOutputChannels()) };
    phaser.prepare (spec);
    applyParameters (true);
    prepareDryWet (sampleRate, maximumBlockSize);
}

void BWPhaser::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    applyParameters (false);

    juce::dsp::AudioBlock<float> block (buffer);
    block = block.getSubsetChannelBlock (0, juce::jmin ((size_t) spec.numChannels, block.getNumChannels()));
    pushDrySamples (buffer);
    phaser.process (block);
    mixWetSamples (buffer);
}

void BWPhaser::reset() { phaser.reset(); }
