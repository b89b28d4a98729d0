#include "sound/BWProcessorBase.h"

#include "foundation/zib_WrittenMemory.h"
#include "sound/effects/BWVectors.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

BWProcessorBase::BWProcessorBase()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    dryWet.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    dryWet.setWetLatency (0.0f);
    dryWet.setWetMixProportion (appliedWetProportion);
}

BWProcessorBase::~BWProcessorBase() = default;

void BWProcessorBase::setParameter (const juce::XmlElement&) {}

const juce::String BWProcessorBase::getName() const
{
    const auto type = getEffectType();
    return type == BWEffectEmpty ? juce::String() : getEffectTypeName (type);
}

void BWProcessorBase::prepareToPlay (double, int) {}
void BWProcessorBase::releaseResources() {}
void BWProcessorBase::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
void BWProcessorBase::reset() {}

bool BWProcessorBase::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The chain runs its effects with as many inputs as outputs, one or two.
    const auto in = layouts.getMainInputChannels(), out = layouts.getMainOutputChannels();
    return in == out && in >= 1 && in <= 2;
}

int BWProcessorBase::readElementType (const juce::XmlElement& slotElement)
{
    return slotElement.getIntAttribute ("type", 0);
}

bool BWProcessorBase::isOwnElement (const juce::XmlElement& slotElement) const
{
    return getEffectType() != BWEffectEmpty && readElementType (slotElement) == (int) getEffectType();
}

float BWProcessorBase::readUnclampedParameter (const juce::XmlElement& slotElement, const juce::String& id) const
{
    const auto* p = findEffectParameter (getEffectType(), id);
    if (p == nullptr)
        return 0.0f;
    if (! slotElement.hasAttribute (id))
        return p->defaultValue;

    const auto text = slotElement.getStringAttribute (id);
    double value = 0.0;
    switch (p->kind)
    {
        case BWEffectParameter::Kind::number: value = text.getDoubleValue(); break;
        case BWEffectParameter::Kind::integer: value = (double) std::atoi (text.toRawUTF8()); break;
        case BWEffectParameter::Kind::boolean: value = slotElement.getBoolAttribute (id) ? 1.0 : 0.0; break;
    }
    const auto f = (float) value;
    return std::isfinite (f) ? f : p->defaultValue;
}

float BWProcessorBase::readParameter (const juce::XmlElement& slotElement, const juce::String& id) const
{
    const auto value = readUnclampedParameter (slotElement, id);
    if (const auto* p = findEffectParameter (getEffectType(), id))
        return juce::jlimit (p->minValue, p->maxValue, value);
    return value;
}

int BWProcessorBase::readIntParameter (const juce::XmlElement& slotElement, const juce::String& id) const
{
    return juce::roundToInt (readParameter (slotElement, id));
}

bool BWProcessorBase::readBoolParameter (const juce::XmlElement& slotElement, const juce::String& id) const
{
    return readParameter (slotElement, id) != 0.0f;
}

void BWProcessorBase::prepareDryWet (double sampleRate, int maximumBlockSize)
{
    const auto channels = (juce::uint32) juce::jmax (1, getTotalNumOutputChannels());
    appliedWetProportion = getWetProportion();
    dryWet.setWetMixProportion (appliedWetProportion);
    dryWet.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), channels });
    drySamples.setSize ((int) channels, juce::jmax (1, maximumBlockSize), false, false, true);
    zib::writeEverySample (drySamples);
    writeMixerMemory (dryWet, (int) channels, maximumBlockSize);
    // The mixer smooths its gains over 50 ms; prepared, it stands at its target.
    dryWetRampSamples = (int) std::ceil (sampleRate * 0.05) + 1;
    dryWetRampLeft = 0;
}

void BWProcessorBase::writeMixerMemory (juce::dsp::DryWetMixer<float>& mixer, int channels, int maximumBlockSize)
{
    // The mixer's dry buffer (a power of two at least the block long) is first
    // written in a gliding block, on the audio thread (see zib::writeEverySample). A
    // push of silence that fills it writes it here, and the reset that ends the
    // mixer's prepare leaves it as prepared again.
    juce::AudioBuffer<float> silence (juce::jmax (1, channels), juce::nextPowerOfTwo (juce::jmax (1, maximumBlockSize)));
    silence.clear();
    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (silence));
    mixer.reset();
}

void BWProcessorBase::setWetProportion (float proportion)
{
    wetProportion.store (std::isfinite (proportion) ? juce::jlimit (0.0f, 1.0f, proportion) : 1.0f,
                         std::memory_order_relaxed);
}

int BWProcessorBase::mixedChannels (const juce::AudioBuffer<float>& buffer) const noexcept
{
    return juce::jmin (buffer.getNumChannels(), juce::jmax (1, getTotalNumOutputChannels()));
}

void BWProcessorBase::applyWetProportion() noexcept
{
    if (const auto wet = getWetProportion(); wet != appliedWetProportion)
    {
        appliedWetProportion = wet;
        dryWet.setWetMixProportion (wet);
        dryWetRampLeft = dryWetRampSamples;
    }
}

bool BWProcessorBase::takeSettledBlend (const juce::AudioBuffer<float>& buffer, SettledBlend& blend) noexcept
{
    applyWetProportion();
    if (dryWetRampLeft > 0)
        return false;
    blend.mix = appliedWetProportion != 1.0f;
    blend.channels = mixedChannels (buffer);
    // Where pushDrySamples would hand a block to the mixer, so does the effect.
    if (blend.mix && (buffer.getNumSamples() > drySamples.getNumSamples() || blend.channels > drySamples.getNumChannels()))
        return false;
    blend.wetGain = appliedWetProportion;
    blend.dryGain = 1.0f - appliedWetProportion;
    return true;
}

void BWProcessorBase::pushDrySamples (juce::AudioBuffer<float>& buffer)
{
    applyWetProportion();

    // Fully wet and settled, the mix would give the wet signal unchanged: no dry copy.
    mixingDry = ! (appliedWetProportion == 1.0f && dryWetRampLeft <= 0);
    if (! mixingDry)
        return;

    const auto channels = mixedChannels (buffer);
    // Settled, the mixer's gains stand at their targets and it would scale and add
    // the two signals whole: this block mixes them itself, in one pass.
    mixingSettled = dryWetRampLeft <= 0 && buffer.getNumSamples() <= drySamples.getNumSamples()
                 && channels <= drySamples.getNumChannels();
    if (mixingSettled)
    {
        for (int c = 0; c < channels; ++c)
            drySamples.copyFrom (c, 0, buffer, c, 0, buffer.getNumSamples());
        return;
    }
    juce::dsp::AudioBlock<float> block (buffer);
    dryWet.pushDrySamples (block.getSubsetChannelBlock (0, (size_t) channels));
}

void BWProcessorBase::mixWetSamples (juce::AudioBuffer<float>& buffer)
{
    if (! mixingDry)
        return;
    dryWetRampLeft = juce::jmax (0, dryWetRampLeft - buffer.getNumSamples());
    const auto channels = mixedChannels (buffer);
    if (mixingSettled)
    {
        // The linear rule's gains, and the mixer's roundings: each signal scaled, then
        // the sum.
        const float wetGain = appliedWetProportion, dryGain = 1.0f - appliedWetProportion;
        const int n = buffer.getNumSamples();
        for (int c = 0; c < channels; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            const auto* dry = drySamples.getReadPointer (c);
            using V = BWVectors<float, 4>::Value;
            int i = 0;
            for (; i + 4 <= n; i += 4)
            {
                V wet, d;
                std::memcpy (&wet, x + i, sizeof (wet));
                std::memcpy (&d, dry + i, sizeof (d));
                const V mixed = wet * wetGain + d * dryGain;
                std::memcpy (x + i, &mixed, sizeof (mixed));
            }
            for (; i < n; ++i)
                x[i] = x[i] * wetGain + dry[i] * dryGain;
        }
        return;
    }
    juce::dsp::AudioBlock<float> block (buffer);
    dryWet.mixWetSamples (block.getSubsetChannelBlock (0, (size_t) channels));
}
