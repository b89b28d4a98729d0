// Builds the factory soundset pack "Tamborix 4 - Factory Soundset.txpack":
// synthesised drum one-shots and 889 presets that play them, spread over the
// genres and the five complexity levels.
//
//   generate_factory_soundset <output file>
//
// Everything comes from fixed seeds and every archive entry carries one fixed
// time, so each build writes the same bytes. The presets are written by the
// instrument itself (a headless instance with its own HOME in a temporary
// folder), so they always have the current preset form.

#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_ZipWriter.h"
#include "library/BWPackFormat.h"
#include "library/BWPresetManager.h"
#include "manager/BWManager.h"
#include "model/BWPlayhead.h"
#include "model/BWTrack.h"
#include "sound/BWProcessorBase.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
// The synths turn a sample index into seconds with this rate and toWav writes it into the WAV
// header, so both must use the same value or every pitch and length would shift.
constexpr double sampleRate = 44100.0;
constexpr double pi = 3.14159265358979323846;
// Also goes into the manifest as a uint16_t, so it must stay below 65536.
constexpr int presetCount = 889;
// 2026-01-01 00:00 UTC: the time of every entry.
constexpr juce::int64 entryTime = 1767225600000;

struct Rng
{
    // Must not be zero: shifts and exclusive ors of zero give zero, and the sequence would stay
    // there. Seed 0 still starts at the added constant.
    uint64_t state;
    explicit Rng (uint64_t seed) : state (seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    // An xorshift step. The results depend on the order of calls, so one extra draw anywhere
    // changes everything drawn after it from the same Rng.
    uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Takes the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
    // runs from 0 up to but not including 1.
    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }
    double bipolar() { return uniform() * 2.0 - 1.0; }
    // Gives 0 to n - 1; n must be above zero, since it is the divisor. below (7) - 3, for example,
    // spans -3 to 3.
    int below (int n) { return (int) (next() % (uint64_t) n); }
};

using Signal = std::vector<float>;

Signal make (double seconds) { return Signal ((size_t) (seconds * sampleRate), 0.0f); }

// One-pole filters on a running value.
struct OnePole
{
    // a is the share of the distance to the input covered per sample, z the last low-pass output.
    // effect() rewrites a while it runs and leaves z alone, so a moving cutoff causes no jump.
    double a = 0, z = 0;
    explicit OnePole (double hz) { a = 1.0 - std::exp (-2.0 * pi * hz / sampleRate); }
    double lp (double x) { return z += a * (x - z); }
    // What the low-pass leaves over. It advances the same z as lp, so one object serves as either
    // a low-pass or a high-pass within a sample; the synths keep one object per filter.
    double hp (double x) { return x - lp (x); }
};

// One-shots peak at -8 dBFS and below: eight tracks of a kit that hit together
// still leave the mix its headroom.
constexpr float oneShotPeak = 0.4f;

// Scales the loudest sample to oneShotPeak times share, so the hats' 0.9 gives a peak of 0.36. The
// fade comes after the scaling.
void normalise (Signal& s, float share = 1.0f)
{
    float m = 0;
    for (auto v : s)
        m = std::max (m, std::abs (v));
    // A silent signal has no peak to divide by and stays as it is.
    if (m > 0)
        for (auto& v : s)
            v *= oneShotPeak * share / m;
    // A short fade at the end so no one-shot clicks when it stops.
    const size_t fade = std::min<size_t> (s.size(), 256);
    // i counts back from the end: the last sample is multiplied by 0 and the gain rises over 256
    // samples, about 6 ms. A shorter signal is ramped over its whole length.
    for (size_t i = 0; i < fade; ++i)
        s[s.size() - 1 - i] *= (float) i / (float) fade;
}

// A sine whose pitch falls from startHz to endHz, plus a burst of noise as the click. With 140 and
// 45 Hz it has dropped to about 80 Hz after 36 ms. The length is four decays, where the body is
// down to about 2 percent.
Signal kick (double startHz, double endHz, double decay, double click, uint64_t seed)
{
    Rng rng (seed);
    auto s = make (decay * 4.0);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        const double hz = endHz + (startHz - endHz) * std::exp (-t * 28.0);
        // The phase is summed sample by sample because the frequency moves; sin (2 * pi * hz * t)
        // with a changing hz would give a wrong pitch.
        phase += 2.0 * pi * hz / sampleRate;
        const double body = std::sin (phase) * std::exp (-t / decay);
        const double tick = click * rng.bipolar() * std::exp (-t * 900.0);
        // tanh rounds the driven body off and keeps body and click together inside -1 to 1.
        s[i] = (float) std::tanh (1.6 * body + tick);
    }
    normalise (s);
    return s;
}

// A short tone that starts at 1.5 times toneHz, under noise limited to the band from brightness to
// six times brightness. The tone's decay is fixed; noiseDecay sets the noise and the total length.
Signal snare (double toneHz, double noiseDecay, double brightness, uint64_t seed)
{
    Rng rng (seed);
    auto s = make (noiseDecay * 5.0);
    OnePole hp (brightness), lp (brightness * 6.0);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        phase += 2.0 * pi * toneHz * (1.0 + 0.5 * std::exp (-t * 60.0)) / sampleRate;
        const double tone = std::sin (phase) * std::exp (-t * 30.0);
        const double noise = lp.lp (hp.hp (rng.bipolar())) * std::exp (-t / noiseDecay);
        s[i] = (float) (0.6 * tone + 1.2 * noise);
    }
    normalise (s);
    return s;
}

// Noise under several quick envelopes, one every spread seconds. clap (3, 0.011, 0.06, ...) starts
// bursts at 0, 11 and 22 ms; the first two die within a few milliseconds and the last rings with
// the 60 ms decay.
Signal clap (int bursts, double spread, double decay, uint64_t seed)
{
    Rng rng (seed);
    // The added spread leaves room for the last burst, which starts late, to fade out.
    auto s = make (decay * 5.0 + spread * bursts);
    OnePole hp (900.0), lp (5000.0);
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        double env = 0;
        for (int b = 0; b < bursts; ++b)
        {
            const double start = spread * b;
            // The loudest envelope wins instead of their sum, so overlapping bursts do not raise
            // the level above 1.
            if (t >= start)
                env = std::max (env, std::exp (-(t - start) / (b == bursts - 1 ? decay : 0.006)));
        }
        s[i] = (float) (lp.lp (hp.hp (rng.bipolar())) * env);
    }
    normalise (s);
    return s;
}

// Six detuned square waves through a high-pass: the metallic body of a hat.
Signal hat (double decay, double cutoff, uint64_t seed)
{
    Rng rng (seed);
    auto s = make (decay * 5.0);
    static constexpr double ratios[] = { 1.0, 1.342, 1.2312, 1.6532, 1.9523, 2.1523 };
    // The seed moves the base pitch between 310 and 390 Hz, which sets the hats apart beyond their
    // decay and cutoff.
    const double base = 310.0 + rng.uniform() * 80.0;
    std::array<double, 6> phases {};
    OnePole hp1 (cutoff), hp2 (cutoff);
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        double sum = 0;
        for (size_t k = 0; k < 6; ++k)
        {
            phases[k] += base * ratios[k] / sampleRate;
            // phases counts cycles, so its fractional part says which half of the square wave is
            // due.
            sum += (phases[k] - std::floor (phases[k])) < 0.5 ? 1.0 : -1.0;
        }
        const double x = sum / 6.0 * 0.7 + rng.bipolar() * 0.3;
        // Two one-pole stages in a row double the slope. Each needs its own object, since each
        // keeps its own z.
        s[i] = (float) (hp2.hp (hp1.hp (x)) * std::exp (-t / decay));
    }
    normalise (s, 0.9f);
    return s;
}

// The pitch starts 35 percent above hz and settles on it: tom (90, ...) begins near 121.5 Hz. A
// little noise marks the attack.
Signal tom (double hz, double decay, uint64_t seed)
{
    Rng rng (seed);
    auto s = make (decay * 4.0);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        phase += 2.0 * pi * hz * (1.0 + 0.35 * std::exp (-t * 18.0)) / sampleRate;
        s[i] = (float) ((std::sin (phase) + 0.05 * rng.bipolar() * std::exp (-t * 200.0)) * std::exp (-t / decay));
    }
    normalise (s);
    return s;
}

// Two partials with their own decays: rims, cowbells, blocks, congas.
Signal partials (double hz1, double hz2, double decay1, double decay2, double noise, uint64_t seed)
{
    Rng rng (seed);
    // The longer of the two decays sets the length, so neither partial is cut off.
    auto s = make (std::max (decay1, decay2) * 5.0);
    OnePole hp (2000.0);
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        s[i] = (float) (std::sin (2 * pi * hz1 * t) * std::exp (-t / decay1)
                        + 0.6 * std::sin (2 * pi * hz2 * t) * std::exp (-t / decay2)
                        + noise * hp.hp (rng.bipolar()) * std::exp (-t * 60.0));
    }
    normalise (s);
    return s;
}

// Here length is the whole duration, not a decay: a squared sine over it swells from silence to
// the middle and back.
Signal shaker (double length, double cutoff, uint64_t seed)
{
    Rng rng (seed);
    auto s = make (length);
    OnePole hp (cutoff);
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / (double) s.size();
        s[i] = (float) (hp.hp (rng.bipolar()) * std::sin (pi * t) * std::sin (pi * t));
    }
    normalise (s, 0.8f);
    return s;
}

// Kinds 0 to 4 have their own case and any other value gives the crash. t is in seconds and u is
// the share of the length passed, which drives the sweeps of kinds 1 and 2.
Signal effect (int kind, uint64_t seed)
{
    Rng rng (seed);
    auto s = make (kind == 1 ? 1.2 : 0.6);
    double phase = 0;
    OnePole lp (400.0);
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / sampleRate, u = (double) i / (double) s.size();
        double x = 0;
        switch (kind)
        {
            case 0:
                phase += 2 * pi * (2400.0 * std::exp (-t * 25.0) + 60.0) / sampleRate;
                x = std::sin (phase) * std::exp (-t * 6.0);
                break; // zap
            case 1:
                // The cutoff climbs from 200 to 9200 Hz with the square of u, so most of the rise
                // comes late.
                lp.a = 1.0 - std::exp (-2.0 * pi * (200.0 + 9000.0 * u * u) / sampleRate);
                x = lp.lp (rng.bipolar()) * u;
                break; // riser
            case 2:
                lp.a = 1.0 - std::exp (-2.0 * pi * (8000.0 * (1.0 - u) + 100.0) / sampleRate);
                x = lp.lp (rng.bipolar()) * (1.0 - u);
                break; // sweep down
            case 3:
                phase += 2 * pi * 1760.0 / sampleRate;
                x = std::sin (phase) * std::exp (-t * 30.0);
                break; // blip
            case 4:
                // The frequency swings between -900 and 1500 Hz. Below zero the phase simply runs
                // backwards, which the running sum allows.
                phase += 2 * pi * (300.0 + 1200.0 * std::sin (2 * pi * 9.0 * t)) / sampleRate;
                x = std::sin (phase) * std::exp (-t * 5.0);
                break; // laser
            default:
                x = (rng.bipolar() * 0.7 + std::sin (2 * pi * 480.0 * t) * 0.3) * std::exp (-t * 3.0);
                break; // crash
        }
        s[i] = (float) x;
    }
    normalise (s);
    return s;
}

juce::MemoryBlock toWav (const Signal& s)
{
    juce::MemoryBlock block;
    {
        // The inner scope ends the writer before block is returned: its destructor completes the
        // WAV header, and the stream it owns trims the block to the bytes written.
        juce::AudioBuffer<float> buffer (1, (int) s.size());
        buffer.copyFrom (0, 0, s.data(), (int) s.size());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (block, false), sampleRate, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return block;
}

// Sample categories, in the order of the tracks that play them.
enum Category
{
    kicks,
    snares,
    closedHats,
    openHats,
    toms,
    percussion,
    effects,
    claps,
    // Sizes byCategory, so it must stay last. The values above double as track numbers, which
    // writePattern takes as role and trackVolumes uses as index.
    numCategories
};

struct Sample
{
    juce::String name;
    Category category;
    Signal signal;
};

// A sample's position here becomes its number in the pack, so inserting one in the middle
// renumbers those after it. Every category needs at least one sample, because a pick from an empty
// pool would divide by zero.
std::vector<Sample> makeSamples()
{
    std::vector<Sample> out;
    const auto add = [&out] (const char* name, Category c, Signal s) { out.push_back ({ name, c, std::move (s) }); };
    add ("Kick Deep.wav", kicks, kick (140, 45, 0.45, 0.3, 1));
    add ("Kick Punch.wav", kicks, kick (220, 55, 0.22, 0.6, 2));
    add ("Kick Short.wav", kicks, kick (180, 60, 0.12, 0.5, 3));
    add ("Kick Boom.wav", kicks, kick (110, 38, 0.8, 0.2, 4));
    add ("Kick Click.wav", kicks, kick (300, 70, 0.15, 1.0, 5));
    add ("Kick Soft.wav", kicks, kick (120, 50, 0.3, 0.1, 6));
    add ("Snare Tight.wav", snares, snare (220, 0.08, 1800, 11));
    add ("Snare Fat.wav", snares, snare (180, 0.18, 900, 12));
    add ("Snare Bright.wav", snares, snare (260, 0.12, 3000, 13));
    add ("Snare Brush.wav", snares, snare (200, 0.25, 2500, 14));
    add ("Snare Rim Shot.wav", snares, snare (330, 0.06, 1200, 15));
    add ("Clap Dry.wav", claps, clap (3, 0.011, 0.06, 21));
    add ("Clap Wide.wav", claps, clap (4, 0.014, 0.14, 22));
    add ("Clap Snap.wav", claps, clap (2, 0.008, 0.04, 23));
    add ("Clap Room.wav", claps, clap (4, 0.012, 0.3, 24));
    add ("Hat Closed.wav", closedHats, hat (0.035, 7000, 31));
    add ("Hat Tick.wav", closedHats, hat (0.018, 9000, 32));
    add ("Hat Soft.wav", closedHats, hat (0.05, 5000, 33));
    add ("Hat Pedal.wav", closedHats, hat (0.07, 6000, 34));
    add ("Hat Open.wav", openHats, hat (0.3, 6500, 41));
    add ("Hat Open Long.wav", openHats, hat (0.55, 7000, 42));
    add ("Ride.wav", openHats, hat (0.9, 4500, 43));
    add ("Tom Low.wav", toms, tom (90, 0.35, 51));
    add ("Tom Mid.wav", toms, tom (140, 0.3, 52));
    add ("Tom High.wav", toms, tom (210, 0.25, 53));
    add ("Tom Electro.wav", toms, tom (120, 0.5, 54));
    add ("Rim.wav", percussion, partials (1700, 800, 0.012, 0.02, 0.6, 61));
    add ("Cowbell.wav", percussion, partials (562, 845, 0.12, 0.08, 0.1, 62));
    add ("Wood Block.wav", percussion, partials (1250, 2100, 0.03, 0.015, 0.2, 63));
    add ("Conga High.wav", percussion, partials (330, 660, 0.12, 0.04, 0.15, 64));
    add ("Conga Low.wav", percussion, partials (220, 440, 0.16, 0.05, 0.15, 65));
    add ("Clave.wav", percussion, partials (2500, 5000, 0.04, 0.01, 0.05, 66));
    add ("Shaker.wav", percussion, shaker (0.12, 4000, 67));
    add ("Tambourine.wav", percussion, shaker (0.2, 7000, 68));
    add ("FX Zap.wav", effects, effect (0, 71));
    add ("FX Riser.wav", effects, effect (1, 72));
    add ("FX Sweep.wav", effects, effect (2, 73));
    add ("FX Blip.wav", effects, effect (3, 74));
    add ("FX Laser.wav", effects, effect (4, 75));
    add ("FX Crash.wav", effects, effect (5, 76));
    return out;
}

// The number of words enters the random pick, so adding one renames presets but leaves their
// patterns as they are.
const char* styleWords[] = { "Groove", "Beat", "Kit", "Pulse", "Drive", "Shuffle", "Roll", "Step" };

// One track's pattern for a complexity level 1..5.
void writePattern (BWTrack& track, int role, int level, Rng& rng)
{
    auto pattern = track.getPattern();
    for (int s = 0; s < 32; ++s)
    {
        auto& step = pattern[(size_t) s];
        // The same eight tracks serve every preset, so each step is reset first or it would keep
        // values from the preset before.
        step = BWTrackBase::Step::defaultFor (s);
        bool on = false;
        // The chance of extra hits, from 0.06 at level 1 to 0.30 at level 5. In the cases below a
        // number is drawn only when the fixed part has not already decided, so changing a fixed
        // condition also shifts the later draws.
        const double extra = 0.06 * level;
        switch (role)
        {
            case 0: on = s % 8 == 0 || (level >= 2 && s % 16 == 10) || rng.uniform() < extra * 0.6; break; // kick
            case 1: on = s % 16 == 8 || (level >= 3 && rng.uniform() < extra * 0.5); break; // snare
            case 2: on = s % (level >= 3 ? 2 : 4) == 0 || rng.uniform() < extra; break; // closed hat
            case 3: on = s % 8 == 4 && (level >= 2 || s % 16 == 12); break; // open hat
            case 4: on = level >= 3 && (s >= 26 ? rng.uniform() < 0.5 : rng.uniform() < extra * 0.3); break; // toms
            case 5: on = level >= 2 && rng.uniform() < 0.1 + extra; break; // percussion
            case 6: on = s == 0 ? level >= 4 : (level >= 5 && rng.uniform() < 0.05); break; // effect
            default: on = level >= 2 && s % 16 == 8 && rng.uniform() < 0.7; break; // clap
        }
        step.active = on ? 1 : 0;
        if (! on)
            continue;
        // Steps on a multiple of four start at 100, the others 12 to 31 lower. Levels 4 and 5 add
        // up to 15.
        step.volume = (uint8_t) juce::jlimit (
            40, 127, 100 - (s % 4 != 0 ? 12 + rng.below (20) : 0) + (level >= 4 ? rng.below (16) : 0));
        // 60 is the unshifted pitch. Toms move by up to 3 either way; other roles move by up to 2,
        // on a fifth of their hits from level 4.
        step.pitch =
            (uint8_t) (60
                       + (role == 4 ? rng.below (7) - 3 : (level >= 4 && rng.uniform() < 0.2 ? rng.below (5) - 2 : 0)));
        step.pan = (int8_t) (role >= 4 ? rng.below (61) - 30 : 0);
        step.density = (uint8_t) (level >= 3 && role == 2 && rng.uniform() < 0.1 * level ? 1 + rng.below (2) : 0);
    }
    track.loadPattern (pattern, false);
}

// The generated kits' track volumes, by role (the tracks' order): the kick and the
// backbeat lead, the hats, percussion and effects sit under them.
constexpr std::array<float, 8> trackVolumes { 0.9f, 0.8f, 0.6f, 0.6f, 0.7f, 0.6f, 0.55f, 0.75f };

struct Processor : BWProcessorBase
{};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: generate_factory_soundset <output file>\n";
        return 2;
    }
    const auto output =
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[1])));

    // The instance keeps its library under a HOME of its own, never the builder's.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tamborix-soundset", {}, false);
    // The folder and both environment changes must come before the manager exists. By the XDG
    // convention a set XDG_CONFIG_HOME would win over HOME.
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    // A failed write sets this instead of returning, so the temporary folder is still removed.
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        Processor processor;
        BWPlayhead playhead (processor);
        auto manager = std::make_unique<BWManager> (processor, playhead);

        const auto samples = makeSamples();
        // Sample numbers count from 1 here while sampleEntryName counts from 0: the first kick is
        // number 1 and entry 0.
        std::array<std::vector<uint16_t>, numCategories> byCategory;
        for (size_t j = 0; j < samples.size(); ++j)
            byCategory[(size_t) samples[j].category].push_back ((uint16_t) (j + 1));

        BWPackFormat::Manifest manifest;
        manifest.name = packConstants::factorySoundsetName;
        manifest.author = BWPackFormat::factoryAuthor;
        manifest.description = "Synthesised drums and " + juce::String (presetCount) + " presets over every genre.";
        manifest.numOfPresets = (uint16_t) presetCount;

        zib::ZipWriter zip;
        // The entry's data is asked for through a callback. The shared block keeps the bytes alive
        // for it, because the stream reads them in place without a copy.
        const auto add = [&zip] (const juce::String& name, juce::MemoryBlock data) {
            auto shared = std::make_shared<juce::MemoryBlock> (std::move (data));
            zip.addEntry ([shared] { return std::make_unique<juce::MemoryInputStream> (*shared, false); }, name,
                          entryTime);
        };
        for (size_t j = 0; j < samples.size(); ++j)
        {
            manifest.samples.push_back (samples[j].name);
            add (BWPackFormat::sampleEntryName (j), toWav (samples[j].signal));
        }

        std::set<juce::String> names;
        for (int p = 0; p < presetCount; ++p)
        {
            Rng rng ((uint64_t) p + 1000);
            // Walks the genres in turn and skips number 0, which the tags use for no genre.
            const auto genre = (uint8_t) (1 + p % (numGenres - 1));
            const auto second = (uint8_t) (rng.uniform() < 0.4 ? 1 + rng.below (numGenres - 1) : 0);
            // The round number is added so that a genre does not meet one level again and again.
            // With 20 genres in the cycle, p = 0, 20 and 40 give the same genre levels 1, 2 and 3.
            const int level = 1 + (p / (numGenres - 1) + p) % 5;

            BWPackFormat::PresetEntry entry;
            for (int t = 0; t < 8; ++t)
            {
                auto& track = *manager->getTrack (t);
                track.sample.clearFile();
                track.setVolume (trackVolumes[(size_t) t], false);
                writePattern (track, t, level, rng);
                const auto& pool = byCategory[(size_t) t];
                entry.samples[(size_t) t] = pool[(size_t) rng.below ((int) pool.size())];
            }

            auto name = genreNames[genre] + " " + styleWords[rng.below ((int) std::size (styleWords))] + " "
                + juce::String (p / (numGenres - 1) + 1);
            // Ends for certain, since each pass makes the name longer.
            while (names.count (name) != 0)
                name << " B";
            names.insert (name);
            entry.name = name;
            manifest.presets.push_back (entry);

            // A second genre equal to the first is dropped to 0. createPresetData runs after the
            // track loop because it has to find all eight tracks set.
            const BWPresetManager::Tags tags { genre, second != genre ? second : (uint8_t) 0, 0 };
            add (BWPackFormat::presetEntryName ((size_t) p), manager->getPresetManager()->createPresetData (tags));
        }
        // Written last, once both loops have filled the manifest.
        add (BWPackFormat::manifestEntry, BWPackFormat::writeManifest (manifest));

        if (! output.getParentDirectory().createDirectory().wasOk() || ! zip.writeToFile (output))
        {
            std::cerr << "cannot write " << output.getFullPathName() << "\n";
            result = 1;
        }
        else
        {
            // One fixed time, whatever the clock said while it was written.
            output.setLastModificationTime (juce::Time (entryTime));
        }
        manager.reset();
    }
    home.deleteRecursively();
    return result;
}
