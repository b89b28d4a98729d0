#include "sound/effects/BWDistortion.h"

#include "foundation/BWEffectIds.h"

#include <cmath>

namespace ids = effectParameterIds;

namespace
{
// 32-bit multiplication that wraps like two's-complement hardware. Done on
// unsigned values (where wrapping is defined) and turned back into a signed value.
inline std::int32_t wrappingSquare (std::int32_t v) noexcept
{
    const auto u = (std::uint32_t) v;
    return (std::int32_t) (u * u);
}

constexpr double halfPi = 1.57079633;
}

BWDistortion::Shaper::Shaper()
    : ditherRandom (juce::Random::getSystemRandom().nextInt64())
{
}

double BWDistortion::Shaper::denormalReplacement (std::int32_t& n) noexcept
{
    // "%" on signed values keeps the sign of the left operand, as required.
    n = (n % 1700021) + 1;
    std::int32_t r = wrappingSquare (n);
    r = r % 170003;
    r = wrappingSquare (r);
    r = r % 17011;
    r = wrappingSquare (r);
    r = r % 1709;
    r = wrappingSquare (r);
    r = r % 173;
    r = wrappingSquare (r);
    r = r % 17;
    return (double) r * 1.0e-8 * 1.0e-8;
}

float BWDistortion::Shaper::process (float input, int k) noexcept
{
    double x = input;

    if (std::abs (x) < 1.2e-38)
        x = denormalReplacement (counter[k]);

    const double d = 5.0 * (double) drive - 1.0;
    const double s = d * std::abs (d);
    double f = std::abs (d);
    while (f > 1.0)
        f -= 1.0;

    for (double rounds = s; rounds > 1.0; rounds -= 1.0)
    {
        const double y = std::sin (std::min (std::abs (x) * halfPi, halfPi));
        x = x > 0.0 ? y : -y;
    }

    const double b = std::min (std::abs (x) * halfPi, halfPi);
    const double shaped = s > 0.0 ? std::sin (b) : 1.0 - std::cos (b);

    x = x > 0.0 ? x * (1.0 - f) + shaped * f
                : x * (1.0 - f) - shaped * f;

    if (outputLevel < 1.0f)
        x *= (double) outputLevel;

    int e = 0;
    std::frexp ((float) x, &e);
    const double v = (double) ditherRandom.nextInt (32768) / (32767.0 * std::ldexp (1.0, 86)) * std::ldexp (1.0, e + 62);
    x = x + v - lastDither[k];
    lastDither[k] = v;

    return (float) x;
}

BWDistortion::BWDistortion()
{
    setWetProportion (0.15f);
}

BWEffectType BWDistortion::getEffectType() const { return (BWEffectType) effectType; }

void BWDistortion::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    const juce::ScopedLock sl (effectLock);
    driveTarget.set (readParameter (slot, ids::distortion::drive));
    setWetProportion (readParameter (slot, ids::dryWet));
}

void BWDistortion::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    shaper.sampleRate = sampleRate;

    // The drive returns to its construction value until the slot element is applied again.
    driveTarget.set (defaultDrive);
    drive.reset ((int) std::floor (sampleRate * 0.05f));
    drive.setCurrentAndTargetValue (defaultDrive);

    prepareDryWet (sampleRate, maximumBlockSize);
}

void BWDistortion::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();
    juce::dsp::AudioBlock<float> block (buffer);
    pushDrySamples (buffer);

    if (const auto t = driveTarget.get(); t != drive.getTargetValue())
        drive.setTargetValue (t);
    shaper.setDrive (drive.skip (n));

    for (int k = 0; k < juce::jmin (2, buffer.getNumChannels()); ++k)
    {
        auto* data = buffer.getWritePointer (k);
        for (int i = 0; i < n; ++i)
            data[i] = shaper.process (data[i], k);
    }

    mixWetSamples (buffer);
}

void BWDistortion::reset()
{
    shaper.drive = 0.2f;
    shaper.outputLevel = 1.0f;
    shaper.lastDither[0] = shaper.lastDither[1] = 0.0;
}
