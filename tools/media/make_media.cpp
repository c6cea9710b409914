// make_media: synthesises the sounds, the music, the room tone and the intro clip of
// "Gloamfall: Wexmoor" into a game folder's data folder.
//
//   make_media <data folder> <title picture (PNG)>
//
// Everything is made here from sine partials, seeded noise, filters and envelopes; the
// clip's frames are drawn here too, with the game's title picture laid over them. The
// output is the same on every run (fixed seeds, fixed Ogg serial numbers), so the build
// runs it only when the program or the title picture changes. Each file is written
// beside its final name and renamed into place, so a failed run leaves no half file.
#include <SDL_image.h>
#include <ogg/ogg.h>
#include <sndfile.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Samples = std::vector<float>;

struct Stereo {
    Samples l, r;
    explicit Stereo(std::size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    std::size_t size() const { return l.size(); }
};

std::size_t Frames(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kRate)); }

// xorshift32: the same noise on every run and every machine.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : mState(seed ? seed : 1u) {}
    std::uint32_t Next() {
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        return mState;
    }
    double Uniform() { return (Next() >> 8) * (1.0 / 16777216.0); }  // 0..1
    double White() { return Uniform() * 2.0 - 1.0; }

private:
    std::uint32_t mState;
};

double Midi(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// ------------------------------------------------------------------ filters

struct OnePole {  // low pass
    double a = 0.0, z = 0.0;
    void SetCutoff(double hz) { a = 1.0 - std::exp(-kTwoPi * hz / kRate); }
    double Run(double x) { return z += a * (x - z); }
};

// Chamberlin state-variable filter; band and low outputs.
struct Svf {
    double low = 0.0, band = 0.0;
    double Run(double x, double hz, double q, double* bandOut = nullptr) {
        double f = 2.0 * std::sin(kPi * std::min(hz, kRate / 6.0) / kRate);
        low += f * band;
        double high = x - low - band / q;
        band += f * high;
        if (bandOut) *bandOut = band;
        return low;
    }
};

// A small Schroeder reverb: parallel damped combs into series all-passes, one set per
// channel with spread lengths. `circular` runs the buffer twice and keeps the second
// pass, so a loop's tail flows into its own start without a seam.
void Reverb(Stereo& s, double mix, double feedback, double damping, bool circular) {
    static const int kCombs[4] = {1557, 1617, 1491, 1422};
    static const int kAllpasses[2] = {556, 441};
    for (int ch = 0; ch < 2; ++ch) {
        Samples& x = ch ? s.r : s.l;
        const int spread = ch ? 23 : 0;
        std::vector<std::vector<double>> combs, alls;
        std::vector<std::size_t> ci(4, 0), ai(2, 0);
        std::vector<double> store(4, 0.0);
        for (int c : kCombs) combs.emplace_back(static_cast<std::size_t>(c + spread), 0.0);
        for (int a : kAllpasses) alls.emplace_back(static_cast<std::size_t>(a + spread), 0.0);
        Samples wet(x.size(), 0.0f);
        const int passes = circular ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            for (std::size_t n = 0; n < x.size(); ++n) {
                double in = x[n] * 0.25;
                double out = 0.0;
                for (int k = 0; k < 4; ++k) {
                    double y = combs[k][ci[k]];
                    store[k] = y * (1.0 - damping) + store[k] * damping;
                    combs[k][ci[k]] = in + store[k] * feedback;
                    ci[k] = (ci[k] + 1) % combs[k].size();
                    out += y;
                }
                for (int k = 0; k < 2; ++k) {
                    double b = alls[k][ai[k]];
                    alls[k][ai[k]] = out + b * 0.5;
                    out = b - out * 0.5;
                    ai[k] = (ai[k] + 1) % alls[k].size();
                }
                wet[n] = static_cast<float>(out);
            }
        }
        for (std::size_t n = 0; n < x.size(); ++n) x[n] = static_cast<float>(x[n] * (1.0 - mix * 0.5) + wet[n] * mix);
    }
}

// ------------------------------------------------------------------ voices

// Adds a voice of `seconds` starting at `at`; `wrap` folds what runs past the end onto
// the start (for loops).
void AddVoice(Stereo& out, double at, double seconds, double pan, bool wrap,
              const std::function<double(double t)>& voice) {
    const std::size_t start = Frames(at), len = Frames(seconds), n = out.size();
    const double gl = std::cos((pan + 1.0) * kPi / 4.0), gr = std::sin((pan + 1.0) * kPi / 4.0);
    for (std::size_t i = 0; i < len; ++i) {
        std::size_t k = start + i;
        if (k >= n) {
            if (!wrap) break;
            k %= n;
        }
        double v = voice(static_cast<double>(i) / kRate);
        out.l[k] += static_cast<float>(v * gl);
        out.r[k] += static_cast<float>(v * gr);
    }
}

// Attack, then exponential decay; a short release at the voice's end keeps it click-free.
double Env(double t, double attack, double decay, double length) {
    double a = t < attack ? t / attack : 1.0;
    double d = std::exp(-(t - std::min(t, attack)) / decay);
    double r = std::min(1.0, std::max(0.0, (length - t) / 0.02));
    return a * a * (3.0 - 2.0 * a) * d * r;
}

// Slow attack, hold, slow release: pads.
double Swell(double t, double attack, double release, double length) {
    double a = std::min(1.0, t / attack);
    double r = std::min(1.0, std::max(0.0, (length - t) / release));
    return std::sin(a * kPi / 2.0) * std::sin(r * kPi / 2.0);
}

// A bell or chime: inharmonic partials, the high ones dying first.
std::function<double(double)> Bell(double freq, double amp, double decay, double length) {
    return [=](double t) {
        static const double ratio[5] = {1.0, 2.0, 2.76, 4.07, 5.43};
        static const double level[5] = {1.0, 0.45, 0.32, 0.16, 0.08};
        double v = 0.0;
        for (int k = 0; k < 5; ++k)
            v += level[k] * std::sin(kTwoPi * freq * ratio[k] * t) * std::exp(-t * (1.0 + k * 0.9) / decay);
        return amp * v * Env(t, 0.003, 1e9, length) * 0.5;
    };
}

// A soft plucked string: harmonics falling off and decaying faster the higher they are.
std::function<double(double)> Pluck(double freq, double amp, double decay, double length) {
    return [=](double t) {
        double v = 0.0;
        for (int k = 1; k <= 6; ++k)
            v += std::sin(kTwoPi * freq * k * t + k) / std::pow(k, 1.7) * std::exp(-t * (0.7 + 0.6 * k) / decay);
        return amp * v * Env(t, 0.006, 1e9, length) * 0.6;
    };
}

// A warm pad: a few detuned harmonics with a slow, shallow vibrato. The vibrato
// is a phase swing whose frequency swing stays at `kVibrato` of the note at any time.
constexpr double kVibrato = 0.0015;

double Vibrato(double freq, double rate, double t) { return freq * kVibrato / rate * std::sin(kTwoPi * rate * t); }

std::function<double(double)> Pad(double freq, double amp, double attack, double release, double length) {
    return [=](double t) {
        double v = 0.0;
        for (int k = 1; k <= 5; ++k) {
            double f = freq * k;
            double w = 1.0 / (k * k);
            double swing = Vibrato(f, 4.6, t);
            v += w * (std::sin(kTwoPi * f * 1.002 * t + swing) + std::sin(kTwoPi * f * 0.998 * t + swing + 1.3));
        }
        return amp * v * 0.35 * Swell(t, attack, release, length);
    };
}

// A soft brass-like tone for the fanfare: harmonics that open up after the attack.
std::function<double(double)> Horn(double freq, double amp, double length) {
    return [=](double t) {
        double open = std::min(1.0, t / 0.12);
        double v = 0.0;
        for (int k = 1; k <= 8; ++k) {
            double w = std::pow(0.62 + 0.22 * open, k - 1) / k;
            v += w * std::sin(kTwoPi * freq * k * t + Vibrato(freq * k, 5.0, t));
        }
        return amp * v * 0.45 * Swell(t, 0.05, 0.35, length);
    };
}

std::function<double(double)> Bass(double freq, double amp, double length) {
    return [=](double t) {
        double v = std::sin(kTwoPi * freq * t) + 0.25 * std::sin(kTwoPi * 2.0 * freq * t);
        return amp * v * Swell(t, 0.04, 0.4, length) * std::exp(-t * 0.25);
    };
}

void Normalise(Stereo& s, double peak) {
    double m = 1e-9;
    for (std::size_t i = 0; i < s.size(); ++i) m = std::max({m, std::fabs(static_cast<double>(s.l[i])), std::fabs(static_cast<double>(s.r[i]))});
    const double g = peak / m;
    for (std::size_t i = 0; i < s.size(); ++i) {
        s.l[i] = static_cast<float>(s.l[i] * g);
        s.r[i] = static_cast<float>(s.r[i] * g);
    }
}

void Normalise(Samples& s, double peak) {
    double m = 1e-9;
    for (float v : s) m = std::max(m, static_cast<double>(std::fabs(v)));
    for (float& v : s) v = static_cast<float>(v * peak / m);
}

// Fades the first and last milliseconds of a one-shot sound.
void Edges(Samples& s, double in, double out) {
    const std::size_t a = Frames(in), b = Frames(out);
    for (std::size_t i = 0; i < a && i < s.size(); ++i) s[i] *= static_cast<float>(i) / a;
    for (std::size_t i = 0; i < b && i < s.size(); ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / b;
}

// Every sound effect ends the same way: brought to its peak, then faded in and out over
// the given seconds so that it starts and stops without a click.
Samples OneShot(Samples s, double peak, double in, double out) {
    Normalise(s, peak);
    Edges(s, in, out);
    return s;
}

// ------------------------------------------------------------------ sound effects

Samples Click() {
    Samples s(Frames(0.08));
    Rng rng(101);
    Svf f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double band = 0.0;
        f.Run(rng.White(), 2600.0, 3.0, &band);
        double tick = band * std::exp(-t / 0.006) * 0.8;
        double tone = std::sin(kTwoPi * 1650.0 * t) * std::exp(-t / 0.018) * 0.5 +
                      std::sin(kTwoPi * 2470.0 * t) * std::exp(-t / 0.010) * 0.2;
        s[i] = static_cast<float>(tick + tone);
    }
    return OneShot(std::move(s), 0.55, 0.0005, 0.01);
}

Samples Find() {
    Stereo st(Frames(0.6));
    AddVoice(st, 0.0, 0.6, 0.0, false, Bell(Midi(88), 0.7, 0.35, 0.6));    // E6
    AddVoice(st, 0.07, 0.53, 0.0, false, Bell(Midi(95), 0.55, 0.28, 0.53)); // B6
    AddVoice(st, 0.14, 0.46, 0.0, false, Bell(Midi(100), 0.3, 0.22, 0.46)); // E7, a glint
    Reverb(st, 0.18, 0.7, 0.4, false);
    return OneShot(st.l, 0.6, 0.001, 0.08);
}

Samples Miss() {
    Samples s(Frames(0.25));
    Rng rng(103);
    OnePole lp;
    lp.SetCutoff(500.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double f = 95.0 + 70.0 * std::exp(-t / 0.03);  // the pitch drops as a knock on wood does
        phase += kTwoPi * f / kRate;
        double body = std::sin(phase) * std::exp(-t / 0.06);
        double knock = lp.Run(rng.White()) * std::exp(-t / 0.015) * 2.2;
        double ring = std::sin(kTwoPi * 310.0 * t) * std::exp(-t / 0.035) * 0.18;
        s[i] = static_cast<float>(body + knock + ring);
    }
    return OneShot(std::move(s), 0.5, 0.001, 0.05);
}

Samples Pickup() {
    Samples s(Frames(0.3));
    Rng rng(104);
    Svf f;
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double u = t / 0.3;
        double band = 0.0;
        f.Run(rng.White(), 700.0 + 3800.0 * u * u, 1.6, &band);  // the swish sweeps upwards
        double env = std::sin(kPi * std::min(1.0, u * 1.15)) * (1.0 - 0.4 * u);
        phase += kTwoPi * (520.0 + 500.0 * u) / kRate;
        double tone = std::sin(phase) * 0.12 * std::sin(kPi * u);
        s[i] = static_cast<float>(band * env + tone);
    }
    return OneShot(std::move(s), 0.5, 0.002, 0.03);
}

Samples Unlock() {
    Stereo st(Frames(0.6));
    Rng rng(105);
    // Two small clicks of the wards, then the bolt drawing back with a clunk.
    auto metal = [&rng](double freq, double amp, double decay) {
        std::vector<double> noise(Frames(0.2));
        for (double& v : noise) v = rng.White();
        return [=](double t) {
            std::size_t i = std::min(noise.size() - 1, static_cast<std::size_t>(t * kRate));
            double v = noise[i] * std::exp(-t / 0.004) * 0.6;
            v += std::sin(kTwoPi * freq * t) * std::exp(-t / decay) * 0.5;
            v += std::sin(kTwoPi * freq * 1.51 * t) * std::exp(-t / (decay * 0.6)) * 0.3;
            return amp * v;
        };
    };
    AddVoice(st, 0.02, 0.15, 0.0, false, metal(3100.0, 0.45, 0.02));
    AddVoice(st, 0.20, 0.15, 0.0, false, metal(2700.0, 0.55, 0.025));
    AddVoice(st, 0.40, 0.2, 0.0, false, metal(1900.0, 0.7, 0.05));
    AddVoice(st, 0.40, 0.2, 0.0, false, [](double t) {
        return std::sin(kTwoPi * (110.0 + 60.0 * std::exp(-t / 0.02)) * t) * std::exp(-t / 0.05) * 0.8;
    });
    Reverb(st, 0.12, 0.6, 0.5, false);
    return OneShot(st.l, 0.55, 0.001, 0.05);
}

// ------------------------------------------------------------------ music

// A chord as MIDI notes, root first.
using Chord = std::vector<int>;

Stereo CompleteFanfare() {
    Stereo s(Frames(3.0));
    // a rising call on C, E, G and C, then the whole chord held under a shimmer
    const int call[4] = {60, 64, 67, 72};
    for (int i = 0; i < 4; ++i) AddVoice(s, i * 0.16, 0.5, -0.3 + 0.2 * i, false, Horn(Midi(call[i]), 0.5, 0.5));
    for (int n : {48, 60, 64, 67, 72, 76})
        AddVoice(s, 0.64, 2.3, (n % 7 - 3) * 0.1, false, Horn(Midi(n), n < 55 ? 0.45 : 0.32, 2.3));
    for (int i = 0; i < 6; ++i)
        AddVoice(s, 0.7 + i * 0.11, 2.2 - i * 0.11, i % 2 ? 0.5 : -0.5, false,
                 Bell(Midi(84 + (i * 7) % 12), 0.18, 0.5, 2.2 - i * 0.11));
    Reverb(s, 0.3, 0.8, 0.35, false);
    Normalise(s, 0.7);
    // a soft end
    const std::size_t fade = Frames(0.6);
    for (std::size_t i = 0; i < fade; ++i) {
        float g = static_cast<float>(i) / fade;
        s.l[s.size() - 1 - i] *= g;
        s.r[s.size() - 1 - i] *= g;
    }
    return s;
}

// Gentle minor-key loop: pads, an arpeggiated pluck, a soft bass and a sparse bell
// tune over twelve bars in A minor at 90 beats a minute (32 seconds).
Stereo MenuMusic() {
    const double beat = 60.0 / 90.0, bar = 4.0 * beat;
    const std::vector<Chord> chords = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62},
                                       {57, 60, 64}, {53, 57, 60}, {50, 53, 57}, {52, 56, 59},
                                       {57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 56, 59}};
    Stereo s(Frames(bar * chords.size()));
    const int tune[12][4] = {{76, -1, 74, 72}, {72, -1, -1, 69}, {67, -1, 72, -1}, {74, -1, -1, -1},
                             {76, -1, 79, 76}, {77, -1, 76, 72}, {74, -1, 72, 69}, {71, -1, -1, -1},
                             {72, -1, 74, 76}, {77, -1, 76, 74}, {74, -1, 71, 67}, {68, -1, -1, -1}};
    static const int pattern[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    for (std::size_t b = 0; b < chords.size(); ++b) {
        const Chord& c = chords[b];
        const double t0 = b * bar;
        for (std::size_t k = 0; k < c.size(); ++k)
            AddVoice(s, t0, bar + 1.2, -0.4 + 0.4 * k, true, Pad(Midi(c[k]), 0.16, 0.7, 1.1, bar + 1.2));
        AddVoice(s, t0, bar, 0.0, true, Bass(Midi(c[0] - 24), 0.3, bar));
        AddVoice(s, t0 + 2 * beat, 2 * beat, 0.0, true, Bass(Midi(c[0] - 12), 0.12, 2 * beat));
        for (int e = 0; e < 8; ++e) {
            int idx = pattern[e];
            int note = c[idx % 3] + 12 * (idx / 3) + 12;
            AddVoice(s, t0 + e * beat / 2, 1.4, e % 2 ? 0.35 : -0.35, true, Pluck(Midi(note), 0.16, 0.5, 1.4));
        }
        for (int q = 0; q < 4; ++q)
            if (tune[b][q] >= 0) AddVoice(s, t0 + q * beat, 2.0, 0.1, true, Bell(Midi(tune[b][q]), 0.22, 0.6, 2.0));
    }
    Reverb(s, 0.35, 0.82, 0.4, true);
    Normalise(s, 0.6);
    return s;
}

// The level's loop: quieter and sparser, in D minor at 60 beats a minute, eight bars.
Stereo LevelMusic() {
    const double bar = 4.0;
    const std::vector<Chord> chords = {{50, 53, 57}, {46, 50, 53}, {53, 57, 60}, {48, 52, 55},
                                       {50, 53, 57}, {55, 58, 62}, {46, 50, 53}, {45, 49, 52}};
    Stereo s(Frames(bar * chords.size()));
    Rng rng(202);
    for (std::size_t b = 0; b < chords.size(); ++b) {
        const Chord& c = chords[b];
        const double t0 = b * bar;
        for (std::size_t k = 0; k < c.size(); ++k)
            AddVoice(s, t0, bar + 2.0, -0.5 + 0.5 * k, true, Pad(Midi(c[k]), 0.14, 1.6, 2.0, bar + 2.0));
        AddVoice(s, t0, bar + 1.0, 0.0, true, Pad(Midi(c[0] - 12), 0.12, 1.0, 1.5, bar + 1.0));
        // a few celesta notes from the chord, placed by a seeded hand
        int notes = 2 + static_cast<int>(rng.Next() % 2);
        for (int i = 0; i < notes; ++i) {
            double at = t0 + (i * 4 + 1 + static_cast<int>(rng.Next() % 3)) * (bar / 12.0) * 1.0;
            int note = c[rng.Next() % 3] + 24;
            AddVoice(s, at, 2.5, rng.White() * 0.6, true, Bell(Midi(note), 0.12, 0.8, 2.5));
        }
    }
    Reverb(s, 0.45, 0.85, 0.35, true);
    Normalise(s, 0.42);
    return s;
}

// Room tone: wind at the window and a clock ticking once a second; eight seconds that
// join end to start without a seam (the filters run the noise twice round and the
// wind's swells repeat with the loop).
Stereo RoomTone() {
    const double len = 8.0;
    Stereo s(Frames(len));
    const std::size_t n = s.size();
    for (int ch = 0; ch < 2; ++ch) {
        Samples& x = ch ? s.r : s.l;
        Rng rng(ch ? 302 : 301);
        Samples white(n);
        for (float& v : white) v = static_cast<float>(rng.White());
        Svf low, whistle;
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < n; ++i) {
                double t = static_cast<double>(i) / kRate;
                double gust = 0.55 + 0.25 * std::sin(kTwoPi * t / len + ch) + 0.2 * std::sin(kTwoPi * 2.0 * t / len + 2.0);
                double lo = low.Run(white[i], 260.0 + 260.0 * gust, 0.8);
                double band = 0.0;
                whistle.Run(white[i], 700.0 + 200.0 * std::sin(kTwoPi * 3.0 * t / len), 9.0, &band);
                if (pass == 1) x[i] = static_cast<float>((lo * 0.9 + band * 0.05 * gust) * gust);
            }
    }
    Normalise(s, 0.22);
    // tick and tock, the clock a little right of centre
    Rng rng(303);
    for (int k = 0; k < 8; ++k) {
        const double freq = k % 2 ? 1500.0 : 1900.0;
        std::vector<double> noise(Frames(0.06));
        for (double& v : noise) v = rng.White();
        AddVoice(s, k * 1.0 + 0.25, 0.06, 0.3, true, [=](double t) {
            std::size_t i = std::min(noise.size() - 1, static_cast<std::size_t>(t * kRate));
            double v = noise[i] * std::exp(-t / 0.002) * 0.3 + std::sin(kTwoPi * freq * t) * std::exp(-t / 0.012) * 0.5 +
                       std::sin(kTwoPi * freq * 2.3 * t) * std::exp(-t / 0.006) * 0.2;
            return v * 0.32;
        });
    }
    Reverb(s, 0.15, 0.6, 0.5, true);
    return s;
}

// The intro clip's soundtrack: a rising swell and a chime as the title appears.
Stereo IntroSound() {
    Stereo s(Frames(4.0));
    for (int n : {45, 52, 57, 59, 64})
        AddVoice(s, 0.0, 4.0, (n % 5 - 2) * 0.2, false, Pad(Midi(n), 0.16, 1.6, 1.2, 4.0));
    AddVoice(s, 1.0, 3.0, -0.3, false, Bell(Midi(81), 0.3, 0.8, 3.0));
    AddVoice(s, 1.12, 2.88, 0.3, false, Bell(Midi(88), 0.22, 0.7, 2.88));
    Reverb(s, 0.35, 0.8, 0.4, false);
    Normalise(s, 0.6);
    return s;
}

// ------------------------------------------------------------------ writers

void WriteWav(const std::string& path, const Samples& s) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t wrote = sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
    const int err = sf_close(f);
    if (wrote != static_cast<sf_count_t>(s.size()) || err) throw std::runtime_error(path + ": write failed");
}

// Runs its action however the scope is left: an encoder's own state is freed on a throw
// as on a return.
class Finally {
public:
    explicit Finally(std::function<void()> action) : mAction(std::move(action)) {}
    ~Finally() { mAction(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    std::function<void()> mAction;
};

// One logical Ogg stream written to a file: packets go in, and pages go to the file as
// the stream makes them. Close writes the rest and says when the file could not be
// written; a stream left unclosed (on a throw) closes its file quietly.
class OggStream {
public:
    OggStream(const std::string& path, int serial) : mPath(path), mFile(std::fopen(path.c_str(), "wb")) {
        if (!mFile) throw std::runtime_error(path + ": cannot be written");
        ogg_stream_init(&mStream, serial);
    }
    ~OggStream() {
        ogg_stream_clear(&mStream);
        if (mFile) std::fclose(mFile);
    }
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;

    void Packet(ogg_packet& packet) { ogg_stream_packetin(&mStream, &packet); }
    // The pages that are full.
    void PagesOut() {
        ogg_page page;
        while (ogg_stream_pageout(&mStream, &page)) Write(page);
    }
    // Everything put in so far, the last page however short.
    void Flush() {
        ogg_page page;
        while (ogg_stream_flush(&mStream, &page)) Write(page);
    }
    void Close() {
        Flush();
        std::FILE* f = mFile;
        mFile = nullptr;
        if (std::fclose(f) != 0) throw std::runtime_error(mPath + ": write failed");
    }

private:
    void Write(const ogg_page& p) {
        if (std::fwrite(p.header, 1, static_cast<std::size_t>(p.header_len), mFile) !=
                static_cast<std::size_t>(p.header_len) ||
            std::fwrite(p.body, 1, static_cast<std::size_t>(p.body_len), mFile) != static_cast<std::size_t>(p.body_len))
            throw std::runtime_error(mPath + ": write failed");
    }

    std::string mPath;
    std::FILE* mFile;
    ogg_stream_state mStream;
};

void WriteVorbis(const std::string& path, const Stereo& s, float quality, int serial) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, kRate, quality) != 0) {
        vorbis_info_clear(&vi);
        throw std::runtime_error(path + ": the Vorbis encoder refused its settings");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ARTIST", "Karvo Game Studios");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    const Finally freeEncoder([&] {
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
    });
    OggStream out(path, serial);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    out.Packet(header);
    out.Packet(comments);
    out.Packet(codebooks);
    out.Flush();
    const std::size_t chunk = 4096;
    for (std::size_t pos = 0;; pos += chunk) {
        const std::size_t count = pos < s.size() ? std::min(chunk, s.size() - pos) : 0;
        if (count) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(count));
            std::memcpy(buffer[0], s.l.data() + pos, count * sizeof(float));
            std::memcpy(buffer[1], s.r.data() + pos, count * sizeof(float));
        }
        vorbis_analysis_wrote(&vd, static_cast<int>(count));
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                out.Packet(packet);
                out.PagesOut();
            }
        }
        if (!count) break;
    }
    out.Close();
}

// ------------------------------------------------------------------ the intro clip

struct Rgb {
    double r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Smooth(double t) {
    t = std::min(1.0, std::max(0.0, t));
    return t * t * (3.0 - 2.0 * t);
}

// Smooth value noise on a lattice, the same everywhere.
double Lattice(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double ValueNoise(double x, double y) {
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const double fx = Smooth(x - xi), fy = Smooth(y - yi);
    const double a = Lattice(xi, yi), b = Lattice(xi + 1, yi), c = Lattice(xi, yi + 1), d = Lattice(xi + 1, yi + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
};

Picture LoadPicture(const std::string& path) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) throw std::runtime_error(path + ": " + IMG_GetError());
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) throw std::runtime_error(path + ": " + SDL_GetError());
    Picture p;
    p.w = s->w;
    p.h = s->h;
    p.rgba.resize(static_cast<std::size_t>(p.w) * p.h * 4);
    for (int y = 0; y < p.h; ++y)
        std::memcpy(&p.rgba[static_cast<std::size_t>(y) * p.w * 4], static_cast<std::uint8_t*>(s->pixels) + y * s->pitch,
                    static_cast<std::size_t>(p.w) * 4);
    SDL_FreeSurface(s);
    return p;
}

constexpr int kClipW = 640, kClipH = 360, kClipFps = 25, kClipFrames = 100;

// One frame of the intro: a dusk sky whose clouds drift and whose glow warms, three
// bands of moor sliding past at their own depths, a few stars, and the title fading in.
void DrawIntroFrame(int frame, int w, int h, const Picture& title, std::vector<Rgb>& out) {
    const double t = static_cast<double>(frame) / kClipFps;
    const double warm = Smooth(t / 4.0);
    const Rgb top = Mix({16, 14, 40}, {26, 20, 56}, warm);
    const Rgb mid = Mix({70, 40, 92}, {110, 60, 100}, warm);
    const Rgb low = Mix({170, 90, 96}, {236, 150, 104}, warm);
    const Rgb horizon = Mix({220, 140, 110}, {252, 196, 130}, warm);
    const double horizonY = 0.74 * kClipH;
    out.assign(static_cast<std::size_t>(w) * h, Rgb{0, 0, 0});
    for (int y = 0; y < h; ++y) {
        const double v = y / horizonY;
        Rgb sky = v < 0.45 ? Mix(top, mid, Smooth(v / 0.45))
                           : (v < 0.8 ? Mix(mid, low, Smooth((v - 0.45) / 0.35)) : Mix(low, horizon, Smooth((v - 0.8) / 0.2)));
        for (int x = 0; x < w; ++x) {
            Rgb c = sky;
            // clouds: long streaks drifting left, lit from below
            const double band = std::exp(-std::pow((v - 0.62) / 0.16, 2.0));
            if (band > 0.01) {
                double n = ValueNoise(x / 90.0 + t * 0.35, y / 14.0) * 0.65 + ValueNoise(x / 37.0 + t * 0.5, y / 7.0) * 0.35;
                double a = std::max(0.0, n - 0.45) * 1.6 * band;
                c = Mix(c, Mix({200, 120, 130}, {250, 170, 140}, warm), std::min(0.6, a));
            }
            // the glow of the set sun, right of centre
            const double dx = (x - 0.62 * w) / (0.5 * w), dy = (y - horizonY) / (0.35 * h);
            const double g = std::exp(-(dx * dx + dy * dy) * 1.6) * (0.25 + 0.35 * warm);
            c = Mix(c, {255, 200, 140}, g);
            out[static_cast<std::size_t>(y) * w + x] = c;
        }
    }
    // stars in the upper sky, twinkling
    for (int i = 0; i < 60; ++i) {
        const int sx = static_cast<int>(Lattice(i, 1) * w), sy = static_cast<int>(Lattice(i, 2) * h * 0.4);
        const double tw = 0.5 + 0.5 * std::sin(t * (2.0 + Lattice(i, 3) * 3.0) + i);
        const double b = (0.25 + 0.5 * Lattice(i, 4)) * tw * (1.0 - 0.5 * warm);
        Rgb& p = out[static_cast<std::size_t>(sy) * w + sx];
        p = Mix(p, {255, 244, 230}, b);
    }
    // the moor: three bands, the nearer ones darker and faster
    const Rgb moor[3] = {{92, 58, 92}, {58, 38, 70}, {30, 20, 40}};
    for (int layer = 0; layer < 3; ++layer) {
        const double speed = 6.0 + layer * 10.0, base = horizonY - 10 + layer * 26;
        for (int x = 0; x < w; ++x) {
            const double u = (x + t * speed) / w;
            const double ridge = base - 14.0 / (layer + 1) * std::sin(u * kTwoPi * (1.2 + layer * 0.7) + layer * 2.0) -
                                 8.0 * std::sin(u * kTwoPi * (3.1 + layer) + layer);
            for (int y = std::max(0, static_cast<int>(std::floor(ridge))); y < h; ++y) {
                const double cover = std::min(1.0, y + 1 - ridge);  // soft top edge
                Rgb& p = out[static_cast<std::size_t>(y) * w + x];
                Rgb mist = Mix(moor[layer], {190, 130, 150}, 0.25 * std::exp(-(y - ridge) / 16.0) * (2 - layer) / 2.0);
                p = Mix(p, mist, cover);
            }
        }
    }
    // the title, fading in from one second to two and a half, rising a little as it does
    const double fade = Smooth((t - 1.0) / 1.5);
    if (fade > 0.0) {
        const int ox = (w - title.w) / 2;
        const int oy = static_cast<int>(std::lround(0.30 * h - title.h / 2.0 + 8.0 * (1.0 - fade)));
        for (int y = 0; y < title.h; ++y) {
            const int py = oy + y;
            if (py < 0 || py >= h) continue;
            for (int x = 0; x < title.w; ++x) {
                const int px = ox + x;
                if (px < 0 || px >= w) continue;
                const std::uint8_t* s = &title.rgba[(static_cast<std::size_t>(y) * title.w + x) * 4];
                const double a = s[3] / 255.0 * fade;
                if (a <= 0.0) continue;
                Rgb& p = out[static_cast<std::size_t>(py) * w + px];
                p = Mix(p, {static_cast<double>(s[0]), static_cast<double>(s[1]), static_cast<double>(s[2])}, a);
            }
        }
    }
    // out of the dark at the start, a little dimmer at the very end
    const double bright = (0.3 + 0.7 * Smooth(t / 0.6)) * (1.0 - 0.25 * Smooth((t - 3.6) / 0.4));
    for (Rgb& p : out) p = {p.r * bright, p.g * bright, p.b * bright};
}

std::uint8_t Byte(double v) { return static_cast<std::uint8_t>(std::lround(std::min(255.0, std::max(0.0, v)))); }

void WriteIntroClip(const std::string& path, const Picture& title) {
    const int fw = (kClipW + 15) & ~15, fh = (kClipH + 15) & ~15;
    th_info info;
    th_info_init(&info);
    info.frame_width = static_cast<ogg_uint32_t>(fw);
    info.frame_height = static_cast<ogg_uint32_t>(fh);
    info.pic_width = kClipW;
    info.pic_height = kClipH;
    info.pic_x = 0;
    info.pic_y = 0;
    info.fps_numerator = kClipFps;
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_ITU_REC_470BG;
    info.pixel_fmt = TH_PF_420;
    info.target_bitrate = 0;
    info.quality = 48;
    info.keyframe_granule_shift = 6;
    th_enc_ctx* enc = th_encode_alloc(&info);
    th_info_clear(&info);
    if (!enc) throw std::runtime_error(path + ": the Theora encoder refused its settings");
    const Finally freeEncoder([&] { th_encode_free(enc); });
    OggStream out(path, 0x57584d52);  // "WXMR"
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    bool first = true;
    while (th_encode_flushheader(enc, &comment, &packet) > 0) {
        out.Packet(packet);
        if (first) {  // the identification header alone on the first page
            out.Flush();
            first = false;
        }
    }
    th_comment_clear(&comment);
    out.Flush();

    std::vector<std::uint8_t> y(static_cast<std::size_t>(fw) * fh), cb(static_cast<std::size_t>(fw / 2) * (fh / 2)),
        cr(cb.size());
    std::vector<Rgb> rgb;
    for (int n = 0; n < kClipFrames; ++n) {
        // the padding rows below the picture get the picture's own last rows, drawn on
        DrawIntroFrame(n, fw, fh, title, rgb);
        for (int j = 0; j < fh; ++j)
            for (int i = 0; i < fw; ++i) {
                const Rgb& c = rgb[static_cast<std::size_t>(j) * fw + i];
                y[static_cast<std::size_t>(j) * fw + i] = Byte(16.0 + (65.738 * c.r + 129.057 * c.g + 25.064 * c.b) / 256.0);
            }
        for (int j = 0; j < fh / 2; ++j)
            for (int i = 0; i < fw / 2; ++i) {
                Rgb c{0, 0, 0};
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const Rgb& p = rgb[static_cast<std::size_t>(2 * j + dy) * fw + 2 * i + dx];
                        c = {c.r + p.r / 4, c.g + p.g / 4, c.b + p.b / 4};
                    }
                const std::size_t k = static_cast<std::size_t>(j) * (fw / 2) + i;
                cb[k] = Byte(128.0 + (-37.945 * c.r - 74.494 * c.g + 112.439 * c.b) / 256.0);
                cr[k] = Byte(128.0 + (112.439 * c.r - 94.154 * c.g - 18.285 * c.b) / 256.0);
            }
        th_ycbcr_buffer buf;
        buf[0] = {fw, fh, fw, y.data()};
        buf[1] = {fw / 2, fh / 2, fw / 2, cb.data()};
        buf[2] = {fw / 2, fh / 2, fw / 2, cr.data()};
        if (th_encode_ycbcr_in(enc, buf) != 0) throw std::runtime_error(path + ": the Theora encoder refused a frame");
        while (th_encode_packetout(enc, n == kClipFrames - 1, &packet) > 0) {
            out.Packet(packet);
            out.PagesOut();
        }
    }
    out.Close();
}

// ------------------------------------------------------------------ main

// Writes through a temporary name and renames into place.
void Produce(const std::filesystem::path& target, const std::function<void(const std::string&)>& write) {
    std::filesystem::create_directories(target.parent_path());
    const std::filesystem::path temp = target.string() + ".part";
    try {
        write(temp.string());
        std::filesystem::rename(temp, target);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_media <data folder> <title picture>\n");
        return 2;
    }
    const std::filesystem::path data = argv[1];
    const std::string titlePath = argv[2];
    using Job = std::function<void()>;
    std::vector<Job> jobs;
    const struct {
        const char* file;
        Samples (*make)();
    } effects[] = {{"Sound/click.wav", Click},
                   {"Sound/find.wav", Find},
                   {"Sound/miss.wav", Miss},
                   {"Sound/pickup.wav", Pickup},
                   {"Sound/unlock.wav", Unlock}};
    for (const auto& e : effects)
        jobs.push_back([&data, e] { Produce(data / e.file, [&](const std::string& p) { WriteWav(p, e.make()); }); });
    const struct {
        const char* file;
        Stereo (*make)();
        float quality;
        int serial;
    } tracks[] = {{"Sound/complete.ogg", CompleteFanfare, 0.4f, 0x57584d01},
                  {"Music/menu.ogg", MenuMusic, 0.3f, 0x57584d02},
                  {"Music/level.ogg", LevelMusic, 0.3f, 0x57584d03},
                  {"Ambient/room.ogg", RoomTone, 0.3f, 0x57584d04},
                  {"Video/intro.ogg", IntroSound, 0.3f, 0x57584d05}};
    for (const auto& t : tracks)
        jobs.push_back([&data, t] {
            Produce(data / t.file, [&](const std::string& p) { WriteVorbis(p, t.make(), t.quality, t.serial); });
        });
    jobs.push_back([&] {
        const Picture title = LoadPicture(titlePath);
        Produce(data / "Video/intro.ogv", [&](const std::string& p) { WriteIntroClip(p, title); });
    });
    // The pieces are independent: a few threads make them at once.
    std::mutex lock;
    std::vector<std::string> errors;
    std::size_t next = 0;
    auto worker = [&] {
        for (;;) {
            std::size_t i;
            {
                std::lock_guard<std::mutex> g(lock);
                if (next >= jobs.size()) return;
                i = next++;
            }
            try {
                jobs[i]();
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> g(lock);
                errors.push_back(e.what());
            }
        }
    };
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();
    for (const std::string& e : errors) std::fprintf(stderr, "make_media: %s\n", e.c_str());
    return errors.empty() ? 0 : 1;
}
