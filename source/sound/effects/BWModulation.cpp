#include "sound/effects/BWModulation.h"

#include "foundation/BWEffectIds.h"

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
    frequency.set (readParameter (slot, ids::phaser::frequency));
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
    phaser.process (juce::dsp::ProcessContextReplacing<float> (block));
    mixWetSamples (buffer);
}

void BWPhaser::reset()
{
    phaser.reset();
}
