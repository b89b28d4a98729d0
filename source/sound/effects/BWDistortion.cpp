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

void BWDistortion::Shaper::setDrive (float a) noexcept
{
    drive = a;
    outputLevel = 1.0f - 0.65f * a;
    curve = curveFor (a);
}

BWDistortion::Shaper::Curve BWDistortion::Shaper::curveFor (float a) noexcept
{
    const double d = 5.0 * (double) a - 1.0;
    const double s = d * std::abs (d);
    double f = std::abs (d);
    while (f > 1.0)
        f -= 1.0;
    Curve c;
    for (double rounds = s; rounds > 1.0; rounds -= 1.0)
        ++c.rounds;
    c.blend = f;
    c.sineCurve = s > 0.0;
    return c;
}

// Both polynomials take t = angle / (pi / 2) in 0..1: a Taylor series to the
// 15th (sine) and 16th (cosine) power of the angle, whose error at a quarter
// turn is below 1e-11.
double BWDistortion::Shaper::sine (double t) noexcept
{
    const double x = t * halfPi;
    const double x2 = x * x;
    return x * (1.0 + x2 * (-1.0 / 6.0 + x2 * (1.0 / 120.0 + x2 * (-1.0 / 5040.0 + x2 * (1.0 / 362880.0
           + x2 * (-1.0 / 39916800.0 + x2 * (1.0 / 6227020800.0 + x2 * (-1.0 / 1307674368000.0))))))));
}

double BWDistortion::Shaper::cosine (double t) noexcept
{
    const double x = t * halfPi;
    const double x2 = x * x;
    return 1.0 + x2 * (-1.0 / 2.0 + x2 * (1.0 / 24.0 + x2 * (-1.0 / 720.0 + x2 * (1.0 / 40320.0
           + x2 * (-1.0 / 3628800.0 + x2 * (1.0 / 479001600.0 + x2 * (-1.0 / 87178291200.0
           + x2 * (1.0 / 20922789888000.0))))))));
}

double BWDistortion::Shaper::shape (double x, const Curve& c) noexcept
{
    for (int r = 0; r < c.rounds; ++r)
    {
        const double y = sine (std::min (std::abs (x), 1.0));
        x = x > 0.0 ? y : -y;
    }
    const double t = std::min (std::abs (x), 1.0);
    const double shaped = c.sineCurve ? sine (t) : 1.0 - cosine (t);
    const double f = c.blend;
    return x > 0.0 ? x * (1.0 - f) + shaped * f : x * (1.0 - f) - shaped * f;
}

float BWDistortion::Shaper::process (float input, int k) noexcept
{
    double x = input;

    if (std::abs (x) < 1.2e-38)
        x = denormalReplacement (counter[k]);

    x = shape (x, curve);

    if (outputLevel < 1.0f)
        x *= (double) outputLevel;

    // The dither: about one step of the float's last bit, from its binary exponent.
    int e = 0;
    std::frexp ((float) x, &e);
    const double v = (double) ditherRandom.nextInt (32768) / (32767.0 * 77371252455336267181195264.0 /* 2^86 */)
                     * std::ldexp (1.0, e + 62);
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
    shaper.curve = Shaper::curveFor (0.2f);
    shaper.outputLevel = 1.0f;
    shaper.lastDither[0] = shaper.lastDither[1] = 0.0;
}
