// Synthesises the fifteen noise loops that the noise sampler embeds and writes
// them as stereo 48 kHz 24-bit FLAC files NOISE01.flac ... NOISE15.flac.
//
//   generate_noise_loops <output folder>
//
// Everything is computed from fixed seeds, so the output is the same on every
// build. Each loop is made seamless by cross-fading a short continuation past
// its end into its start, and every tone has a whole number of cycles in its
// loop. The samples sit on a 16-bit grid inside the 24-bit words: FLAC strips
// the unused low bits, which keeps the embedded data small.

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int sampleRate = 48000;
constexpr double pi = 3.14159265358979323846;

// The loop lengths in samples are fixed: stored slots and their timing rely on them.
constexpr std::array<int, 15> loopLengths { 42480,  60076,  30038,  21240,  23040,  16292,  108000, 216000,
                                            322050, 216000, 288000, 264000, 168000, 610941, 426000 };

// Xorshift generator. The state must never be zero, because the shifts and XORs would then return
// zero for ever; the multiply and add spread neighbouring seeds such as 1000 and 1001 far apart.
struct Rng
{
    uint64_t state;
    explicit Rng (uint64_t seed) : state (seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}

    uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so 0 can
    // occur but 1 cannot. Code that casts a scaled result to int relies on that upper limit.
    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); } // 0..1
    double bipolar() { return uniform() * 2.0 - 1.0; }
    // Box-Muller transform: two uniform draws give one normal value with unit deviation. The floor
    // on u1 keeps the logarithm finite when uniform() returns 0.
    double gauss()
    {
        double u1 = std::max (uniform(), 1e-300), u2 = uniform();
        return std::sqrt (-2.0 * std::log (u1)) * std::cos (2.0 * pi * u2);
    }
};

struct OnePole // simple low-pass; high-pass as x - lp(x)
{
    double a = 0, z = 0;
    // Turns a cutoff in Hz into the share of the remaining distance covered per sample: 3000 Hz
    // gives 1 - exp(-0.393), about 0.325. Until this is called a is 0 and lp() returns 0.
    void setCutoff (double hz) { a = 1.0 - std::exp (-2.0 * pi * hz / sampleRate); }
    double lp (double x)
    {
        z += a * (x - z);
        return z;
    }
    // Advances the same z as lp(), so one object must serve one channel and one role, with a
    // single call per sample.
    double hp (double x) { return x - lp (x); }
};

struct Biquad // band-pass (constant peak gain)
{
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // Replaces only the coefficients and leaves the sample history alone, so wind() can retune a
    // running filter without restarting it.
    void setBandPass (double hz, double q)
    {
        double w = 2.0 * pi * hz / sampleRate, alpha = std::sin (w) / (2.0 * q), a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b1 = 0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos (w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double process (double x)
    {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older slot is overwritten first; swapping these lines would put the newest sample in
        // both.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Sums three low-passes with different decay rates plus some direct white noise. The running sums
// are the filter's memory, so each channel needs its own object.
struct Pink // Paul Kellet's economy pink filter over white noise
{
    double b0 = 0, b1 = 0, b2 = 0;
    double process (double w)
    {
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        return (b0 + b1 + b2 + w * 0.1848) * 0.25;
    }
};

// A frequency with a whole number of cycles in the loop, near the one asked for.
double loopFrequency (double hz, int length)
{
    // One cycle per loop is the smallest usable step. For 0.5 Hz in 216000 samples the step is
    // 0.2222 Hz, 2.25 cycles round to 2, and the result is 0.4444 Hz. The floor of one cycle stops
    // a slow request from becoming 0 Hz.
    double unit = (double) sampleRate / length;
    return std::max (1.0, std::round (hz / unit)) * unit;
}

using Stereo = std::array<std::vector<double>, 2>;
using Generator = std::function<void (Stereo&, int total, int loopLength, Rng&)>;

// A decaying click of a few samples, added at position p.
void addClick (Stereo& out, int p, double amp, double pan, int len, Rng& rng)
{
    int n = (int) out[0].size();
    // Equal-power panning: the squares of both gains add up to amp squared. A pan of 0.5 gives
    // each side about 0.707 of amp, and 0 puts everything on the left.
    double l = amp * std::sqrt (1.0 - pan), r = amp * std::sqrt (pan);
    for (int i = 0; i < len && p + i < n; ++i)
    {
        // Falls from 1 to nearly exp(-5), about 0.007, so the click ends without an audible step.
        // The result is added to the buffer, so the background must be written before any clicks.
        double env = std::exp (-5.0 * i / len);
        double v = rng.bipolar() * env;
        out[0][(size_t) (p + i)] += v * l;
        out[1][(size_t) (p + i)] += v * r;
    }
}

void vinylCrackle (Stereo& out, int total, int, Rng& rng)
{
    OnePole hl, hr;
    hl.setCutoff (3000);
    hr.setCutoff (3000);
    for (int i = 0; i < total; ++i)
    {
        // The shared part c is five times stronger than each side's own noise, which keeps the
        // hiss close to the centre.
        double c = rng.gauss() * 0.01;
        out[0][(size_t) i] = hl.lp (c + rng.gauss() * 0.002);
        out[1][(size_t) i] = hr.lp (c + rng.gauss() * 0.002);
    }
    // Each sample is a chance of a click: about 12 loud ones a second, and about 90 faint ones
    // from the second test, which is drawn only when the first fails.
    for (int i = 0; i < total; ++i)
        if (rng.uniform() < 12.0 / sampleRate)
            addClick (out, i, 0.15 + 0.35 * rng.uniform(), rng.uniform(), 8 + (int) (rng.uniform() * 24), rng);
        else if (rng.uniform() < 90.0 / sampleRate)
            addClick (out, i, 0.02 + 0.05 * rng.uniform(), rng.uniform(), 3 + (int) (rng.uniform() * 6), rng);
}

void tapeHiss (Stereo& out, int total, int, Rng& rng)
{
    OnePole hl, hr, sl, sr;
    hl.setCutoff (1500);
    hr.setCutoff (1500);
    sl.setCutoff (12000);
    sr.setCutoff (12000);
    for (int i = 0; i < total; ++i)
    {
        out[0][(size_t) i] = sl.lp (hl.hp (rng.gauss())) * 0.05;
        out[1][(size_t) i] = sr.lp (hr.hp (rng.gauss())) * 0.05;
    }
}

void whiteNoise (Stereo& out, int total, int, Rng& rng)
{
    for (int i = 0; i < total; ++i)
    {
        // Mixing 0.8 shared with 0.2 separate noise gives a left-right correlation of 0.64 / 0.68,
        // about 0.94, so the result is nearly mono with a little width.
        double common = rng.gauss();
        out[0][(size_t) i] = (common * 0.8 + rng.gauss() * 0.2) * 0.06;
        out[1][(size_t) i] = (common * 0.8 + rng.gauss() * 0.2) * 0.06;
    }
}

void pinkNoise (Stereo& out, int total, int, Rng& rng)
{
    Pink pl, pr;
    for (int i = 0; i < total; ++i)
    {
        out[0][(size_t) i] = pl.process (rng.gauss()) * 0.12;
        out[1][(size_t) i] = pr.process (rng.gauss()) * 0.12;
    }
}

void brownRumble (Stereo& out, int total, int, Rng& rng)
{
    double bl = 0, br = 0;
    OnePole dl, dr;
    dl.setCutoff (15);
    dr.setCutoff (15);
    for (int i = 0; i < total; ++i)
    {
        // Leaky sum of white noise: the 0.998 factor forgets old input over about 500 samples, so
        // the level settles near 0.32 instead of drifting without limit. The 15 Hz high-pass then
        // takes out the slowest wander.
        bl = bl * 0.998 + rng.gauss() * 0.02;
        br = br * 0.998 + rng.gauss() * 0.02;
        out[0][(size_t) i] = dl.hp (bl) * 0.5;
        out[1][(size_t) i] = dr.hp (br) * 0.5;
    }
}

void bitStatic (Stereo& out, int total, int, Rng& rng)
{
    // Sample-and-hold digital noise in short bursts.
    double hl = 0, hr = 0, gate = 0;
    int hold = 0, burst = 0;
    for (int i = 0; i < total; ++i)
    {
        // The test reads the counter before lowering it, so a stored hold of 2 lasts 3 samples.
        // Stored values of 2 to 21 thus keep a level for 3 to 22 samples.
        if (hold-- <= 0)
        {
            hold = 2 + (int) (rng.uniform() * 20);
            // Rounds to quarter steps, giving nine levels from -1 to 1; the coarse steps make the
            // digital character.
            hl = std::round (rng.bipolar() * 4) / 4;
            hr = std::round (rng.bipolar() * 4) / 4;
        }
        if (burst-- <= 0)
        {
            burst = 400 + (int) (rng.uniform() * 3000);
            // Six times in ten the burst has a gain of 0.05 to 0.13; otherwise it drops to 0.01,
            // so the static becomes faint but is not switched off.
            gate = rng.uniform() < 0.6 ? 0.05 + 0.08 * rng.uniform() : 0.01;
        }
        out[0][(size_t) i] = hl * gate;
        out[1][(size_t) i] = hr * gate;
    }
}

// Shared by mainsHum and buzzHum. Harmonics are multiples of the rounded base, so they also close
// at the loop end. Odd ones weigh 1/h and even ones buzz/h: the second harmonic gets 0.15 with a
// buzz of 0.3, and 0.75 with 1.5.
void hum (Stereo& out, int total, int length, Rng& rng, double base, double buzz)
{
    double f = loopFrequency (base, length);
    OnePole nl;
    nl.setCutoff (400);
    for (int i = 0; i < total; ++i)
    {
        double t = (double) i / sampleRate, v = 0;
        for (int h = 1; h <= 9; ++h)
            v += std::sin (2.0 * pi * f * h * t + h * 0.7) / (h * (h % 2 == 1 ? 1.0 : 1.0 / buzz));
        double n = nl.lp (rng.gauss()) * 0.02;
        out[0][(size_t) i] = v * 0.05 + n;
        out[1][(size_t) i] = v * 0.045 + n;
    }
}

void mainsHum (Stereo& out, int total, int length, Rng& rng) { hum (out, total, length, rng, 50.0, 0.3); }
void buzzHum (Stereo& out, int total, int length, Rng& rng) { hum (out, total, length, rng, 60.0, 1.5); }

void rain (Stereo& out, int total, int, Rng& rng)
{
    OnePole bl, br;
    bl.setCutoff (900);
    br.setCutoff (900);
    for (int i = 0; i < total; ++i)
    {
        out[0][(size_t) i] = bl.lp (rng.gauss()) * 0.08;
        out[1][(size_t) i] = br.lp (rng.gauss()) * 0.08;
    }
    // Droplets are added on top of the finished rain bed, on average 60 a second, and may overlap.
    Biquad drop;
    for (int i = 0; i < total; ++i)
    {
        if (rng.uniform() >= 60.0 / sampleRate)
            continue;
        // A droplet: a short decaying resonance.
        drop = Biquad();
        // The assignment above clears the previous droplet's ringing; this call then picks a new
        // pitch between 1500 and 5500 Hz.
        drop.setBandPass (1500 + rng.uniform() * 4000, 8);
        double amp = 0.05 + 0.2 * rng.uniform(), pan = rng.uniform();
        int len = 200 + (int) (rng.uniform() * 600);
        for (int k = 0; k < len && i + k < total; ++k)
        {
            // Only the first four samples feed noise into the filter; after that it rings on
            // silence while the envelope fades it towards exp(-4), about 0.02.
            double v = drop.process (k < 4 ? rng.bipolar() : 0.0) * amp * std::exp (-4.0 * k / len);
            out[0][(size_t) (i + k)] += v * (1.0 - pan);
            out[1][(size_t) (i + k)] += v * pan;
        }
    }
}

void wind (Stereo& out, int total, int length, Rng& rng)
{
    Biquad fl, fr;
    double gustF = loopFrequency (0.3, length), sweepF = loopFrequency (0.15, length);
    for (int i = 0; i < total; ++i)
    {
        double t = (double) i / sampleRate;
        // Retunes every 64 samples to save work. Sample 0 is included, so the filters have
        // coefficients before their first use. The centre moves between 100 and 600 Hz, with the
        // right side 10% higher for width.
        if (i % 64 == 0)
        {
            double centre = 350 + 250 * std::sin (2 * pi * sweepF * t);
            fl.setBandPass (centre, 2.5);
            fr.setBandPass (centre * 1.1, 2.5);
        }
        // Gain stays between 0.1 and 1.0. The inner sine makes the gusts uneven, yet both rates
        // fit the loop, so the pattern still repeats at the seam.
        double gust = 0.55 + 0.45 * std::sin (2 * pi * gustF * t + std::sin (2 * pi * sweepF * t));
        out[0][(size_t) i] = fl.process (rng.gauss()) * 0.25 * gust;
        out[1][(size_t) i] = fr.process (rng.gauss()) * 0.25 * gust;
    }
}

void radioStatic (Stereo& out, int total, int length, Rng& rng)
{
    OnePole bl;
    bl.setCutoff (5000);
    double whistleF = loopFrequency (1200, length), wobbleF = loopFrequency (0.5, length);
    double phase = 0;
    for (int i = 0; i < total; ++i)
    {
        double t = (double) i / sampleRate;
        double f = whistleF + 40 * std::sin (2 * pi * wobbleF * t);
        // The pitch varies, so phase is summed step by step; sin(2 pi f t) would swing wider as t
        // grows. Over whole wobble cycles the deviation cancels, leaving whole whistle cycles per
        // loop.
        phase += 2 * pi * f / sampleRate;
        double crackle = rng.uniform() < 0.002 ? rng.bipolar() * 0.2 : 0.0;
        double v = bl.lp (rng.gauss()) * 0.05 + std::sin (phase) * 0.01 + crackle;
        out[0][(size_t) i] = v;
        out[1][(size_t) i] = v;
    }
}

void surf (Stereo& out, int total, int length, Rng& rng)
{
    OnePole ll, lr;
    ll.setCutoff (700);
    lr.setCutoff (700);
    double waveF = loopFrequency (1.0 / 6.0, length);
    for (int i = 0; i < total; ++i)
    {
        double t = (double) i / sampleRate;
        double swell = std::pow (0.5 + 0.5 * std::sin (2 * pi * waveF * t), 2.0);
        // The right side lags by 0.6 radians, about 0.57 s of the 6 s wave, so each swell moves
        // from left to right. Squaring makes the quiet stretches longer than the peaks.
        double swellR = std::pow (0.5 + 0.5 * std::sin (2 * pi * waveF * t - 0.6), 2.0);
        out[0][(size_t) i] = ll.lp (rng.gauss()) * (0.03 + 0.25 * swell);
        out[1][(size_t) i] = lr.lp (rng.gauss()) * (0.03 + 0.25 * swellR);
    }
}

void fire (Stereo& out, int total, int, Rng& rng)
{
    double bl = 0, br = 0;
    OnePole hl, hr;
    hl.setCutoff (30);
    hr.setCutoff (30);
    for (int i = 0; i < total; ++i)
    {
        bl = bl * 0.999 + rng.gauss() * 0.01;
        br = br * 0.999 + rng.gauss() * 0.01;
        out[0][(size_t) i] = hl.hp (bl) * 0.5;
        out[1][(size_t) i] = hr.hp (br) * 0.5;
    }
    // About 25 crackles a second, each 30 to 149 samples long, so they are duller and heavier than
    // the vinyl clicks.
    for (int i = 0; i < total; ++i)
        if (rng.uniform() < 25.0 / sampleRate)
            addClick (out, i, 0.1 + 0.4 * rng.uniform(), rng.uniform(), 30 + (int) (rng.uniform() * 120), rng);
}

void roomTone (Stereo& out, int total, int length, Rng& rng)
{
    OnePole ll, lr;
    ll.setCutoff (250);
    lr.setCutoff (250);
    double fanF = loopFrequency (118, length), beatF = loopFrequency (0.7, length);
    for (int i = 0; i < total; ++i)
    {
        double t = (double) i / sampleRate;
        // The fan tone's level beats between 0.008 and 0.016 while its octave stays steady.
        double fan = std::sin (2 * pi * fanF * t) * (0.012 + 0.004 * std::sin (2 * pi * beatF * t))
            + std::sin (2 * pi * fanF * 2 * t) * 0.004;
        out[0][(size_t) i] = ll.lp (rng.gauss()) * 0.04 + fan;
        out[1][(size_t) i] = lr.lp (rng.gauss()) * 0.04 + fan * 0.9;
    }
}

void vinylSurface (Stereo& out, int total, int length, Rng& rng)
{
    // Surface rumble, a tick once per turn at 33 1/3 rpm, and light crackle.
    OnePole rl, rr;
    rl.setCutoff (120);
    rr.setCutoff (120);
    double wobbleF = loopFrequency (0.5556, length);
    for (int i = 0; i < total; ++i)
    {
        double t = (double) i / sampleRate, w = 1.0 + 0.3 * std::sin (2 * pi * wobbleF * t);
        out[0][(size_t) i] = rl.lp (rng.gauss()) * 0.04 * w;
        out[1][(size_t) i] = rr.lp (rng.gauss()) * 0.04 * w;
    }
    int turn = length / 5; // five turns per loop, about 1.8 s each
    // With 426000 samples a turn is 85200, so ticks fall at 28400 to 369200. The gap across the
    // seam is also 85200, and the first tick lies beyond the 2400-sample fade.
    for (int p = turn / 3; p < total; p += turn)
        addClick (out, p, 0.35, 0.5, 40, rng);
    for (int i = 0; i < total; ++i)
        if (rng.uniform() < 20.0 / sampleRate)
            addClick (out, i, 0.03 + 0.1 * rng.uniform(), rng.uniform(), 4 + (int) (rng.uniform() * 10), rng);
}

// Position ties each generator to its loop length, its seed and its file number, so reordering
// changes which sound a numbered file holds.
const std::array<Generator, 15> generators { vinylCrackle, tapeHiss, whiteNoise, pinkNoise, brownRumble,
                                             bitStatic,    mainsHum, rain,       wind,      radioStatic,
                                             surf,         fire,     buzzHum,    roomTone,  vinylSurface };

struct Encoded
{
    FILE* file = nullptr;
};

// Expects two values per frame in interleaved. The settings must come before init, and the &&
// chain skips the remaining steps after a failure.
bool writeFlac (const std::string& path, const std::vector<int32_t>& interleaved, int frames)
{
    FLAC__StreamEncoder* enc = FLAC__stream_encoder_new();
    if (enc == nullptr)
        return false;
    bool ok = FLAC__stream_encoder_set_channels (enc, 2) && FLAC__stream_encoder_set_bits_per_sample (enc, 24)
        && FLAC__stream_encoder_set_sample_rate (enc, sampleRate) && FLAC__stream_encoder_set_compression_level (enc, 8)
        && FLAC__stream_encoder_set_total_samples_estimate (enc, (FLAC__uint64) frames);
    ok = ok
        && FLAC__stream_encoder_init_file (enc, path.c_str(), nullptr, nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    ok = ok && FLAC__stream_encoder_process_interleaved (enc, interleaved.data(), (unsigned) frames);
    // Finish stands first so that it runs even after an earlier failure. Its result counts too,
    // because the last buffered audio is written here.
    ok = FLAC__stream_encoder_finish (enc) && ok;
    FLAC__stream_encoder_delete (enc);
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    for (size_t n = 0; n < loopLengths.size(); ++n)
    {
        const int length = loopLengths[n];
        // 2400 samples is 50 ms. Only the shortest loop falls below that: 16292 / 8 gives 2036.
        const int fade = std::min (2400, length / 8);
        const int total = length + fade;
        Stereo audio { std::vector<double> ((size_t) total, 0.0), std::vector<double> ((size_t) total, 0.0) };
        // A fresh generator per loop means that changing how one sound draws its numbers leaves
        // the others untouched.
        Rng rng (1000 + n);
        // The generator fills total samples but fits its tones to length, so the extra part
        // continues them in phase.
        generators[n](audio, total, length, rng);

        // Seamless loop: fade the continuation past the end into the start.
        for (auto& ch : audio)
            for (int i = 0; i < fade; ++i)
            {
                double w = (double) i / fade;
                // At i = 0 the output is wholly the sample at length, the natural successor of the
                // loop's last sample. A tone that fits the loop has equal values at both places
                // and passes through unchanged.
                ch[(size_t) i] = ch[(size_t) i] * w + ch[(size_t) (length + i)] * (1.0 - w);
            }

        // 16-bit grid inside 24-bit words, with headroom.
        std::vector<int32_t> interleaved ((size_t) length * 2);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
            {
                double v = std::clamp (audio[(size_t) c][(size_t) i], -0.98, 0.98);
                // The limit of 0.98 becomes 32112 and then 8220672, inside the 24-bit maximum of
                // 8388607. Multiplying by 256 leaves the low eight bits zero, for negative values
                // as well.
                interleaved[(size_t) i * 2 + (size_t) c] = (int32_t) std::lround (v * 32767.0) * 256;
            }

        char name[32];
        std::snprintf (name, sizeof (name), "/NOISE%02d.flac", (int) n + 1);
        // Stops at the first failure; files already written stay in place. The folder must exist
        // beforehand, as nothing here creates it.
        if (! writeFlac (folder + name, interleaved, length))
        {
            std::fprintf (stderr, "could not write %s%s\n", folder.c_str(), name);
            return 1;
        }
    }
    return 0;
}
