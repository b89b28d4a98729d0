#include "sound/effects/BWModulation.h"

#include "foundation/BWEffectIds.h"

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
    chorus.setCentreDelay (10.0f);
    chorus.setFeedback (0.35f);
    appliedRate = appliedDepth = -1.0f;
    applyParameters();
    prepareDryWet (sampleRate, maximumBlockSize);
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

void BWChorus::reset()
{
    chorus.reset();
}

//==============================================================================
BWPhaserCore::BWPhaserCore()
{
    osc.initialise ([] (float x) { return std::sin (x); });
    dryWet.setMixingRule (juce::dsp::DryWetMixingRule::linear);
}

void BWPhaserCore::setRate (float hz) { rate = hz; update(); }
void BWPhaserCore::setDepth (float d) { depth = d; update(); }
void BWPhaserCore::setFeedback (float f) { feedback = f; update(); }
void BWPhaserCore::setMix (float m) { mix = m; update(); }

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
    const auto top = topFrequency();
    for (int i = 0; i < numSamplesDown; ++i)
    {
        const auto lfo = juce::jlimit (0.0f, 1.0f, freq[i] + normCentreFrequency);
        freq[i] = juce::mapToLog10 (lfo, 20.0f, top);
        coefficient[i] = coefficientFor (freq[i]);
    }

    const auto startCoefficient = coefficientFor (cutoff);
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

    dryWet.mixWetSamples (block);
    updateCounter = (updateCounter + numSamples) % maxUpdateCounter;
}

template <int numChannels>
void BWPhaserCore::allPassStages (float* const* samples, int numSamples, float startCoefficient, const float* coefficient,
                                  int numSamplesDown) noexcept
{
    // The channels go through the stages side by side: each channel's chain of six
    // dependent stages would otherwise wait on itself sample after sample.
    auto G = startCoefficient;
    int k = 0;
    for (int i = 0, counter = updateCounter; i < numSamples; ++i)
    {
        if (counter == 0 && k < numSamplesDown)
            G = coefficient[k++];

        float output[numChannels];
        for (int c = 0; c < numChannels; ++c)
            output[c] = samples[c][i] - lastOutput[c];
        for (auto& stage : state)
            for (int c = 0; c < numChannels; ++c)
            {
                auto& s = stage[c];
                const auto v = G * (output[c] - s);
                const auto y = v + s;
                s = y + v;
                output[c] = 2 * y - output[c];
            }
        for (int c = 0; c < numChannels; ++c)
        {
            samples[c][i] = output[c];
            lastOutput[c] = output[c] * feedbackVolume[c].getNextValue();
        }

        if (++counter == maxUpdateCounter)
            counter = 0;
    }
}

//==============================================================================
BWPhaser::BWPhaser()
{
    setWetProportion (0.5f);
}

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

void BWPhaser::reset()
{
    phaser.reset();
}
