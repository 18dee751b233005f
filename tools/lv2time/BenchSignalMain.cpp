// The signal side of the peers benchmark:
//   orvel_bench_signal song out.wav [seconds]   writes the benchmark song
//   orvel_bench_signal residual in.wav out.wav  how far out is from a plain gain of in
//
// The song stands in for a mastered track, made from a fixed recipe so every run gets the same
// samples: 120 BPM in 4/4 over Am-F-C-G, kick and snare with noise hats, an eighth-note bass,
// a wide detuned pad and a sixteenth-note arpeggio, brought to -14 LUFS integrated with a soft
// clipper holding the true peak at -0.1 dBTP. Limiters and compressors act on it as on music,
// where plain noise would pass under their thresholds.
//
// residual prints, after the first second (the plug-ins' settling), the part of the output that
// no single gain of the input explains, in dB against the output: a stage that really works on
// the song leaves a clear residual; one that only delays or scales it leaves about -100 dB.
// Both files must be lined up (latency removed).

#include "tools/lv2time/WavFile.h"

#include <ebur128.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;
constexpr double targetLufs = -14.0, targetTruePeakDb = -0.1;

// A fixed linear congruential generator: the same noise on every machine and library.
class Noise
{
public:
    float next() noexcept
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (float) ((double) (state >> 40) / (double) (1ull << 24) * 2.0 - 1.0);
    }

private:
    std::uint64_t state = 0x0123456789abcdefull;
};

double midiHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// A band-limited sawtooth from its first harmonics.
double saw (double phase, int harmonics)
{
    double v = 0.0;
    for (int h = 1; h <= harmonics; ++h)
        v += std::sin (2.0 * pi * h * phase) / h;
    return v * 0.6;
}

void addStereo (WavAudio& song, std::size_t i, double value, double pan) // pan -1 left .. 1 right
{
    if (i >= song.channels[0].size())
        return;
    song.channels[0][i] += (float) (value * std::sqrt (0.5 * (1.0 - pan)));
    song.channels[1][i] += (float) (value * std::sqrt (0.5 * (1.0 + pan)));
}

WavAudio makeSong (double seconds)
{
    const auto length = (std::size_t) std::llround (seconds * rate);
    WavAudio song;
    song.sampleRate = rate;
    song.channels.assign (2, std::vector<float> (length, 0.0f));

    const double beat = 0.5;                          // 120 BPM
    const std::array<int, 4> roots{ 57, 53, 48, 55 }; // A3 F3 C3 G3
    const std::array<std::array<int, 3>, 4> chords{ { { 0, 3, 7 }, { 0, 4, 7 }, { 0, 4, 7 }, { 0, 4, 7 } } };
    Noise noise;

    const auto beats = (int) (seconds / beat);
    for (int b = 0; b < beats; ++b)
    {
        const auto start = (std::size_t) std::llround (b * beat * rate);
        const int bar = b / 4, inBar = b % 4;

        // Kick on 1 and 3, an extra one before 3 every other bar.
        const bool kick = inBar == 0 || inBar == 2;
        const bool pickup = bar % 2 == 1 && inBar == 1;
        for (double at : { 0.0, 0.5 })
        {
            if (!(at == 0.0 ? kick : pickup))
                continue;
            const auto from = start + (std::size_t) (at * beat * rate);
            double phase = 0.0;
            for (std::size_t i = 0; i < (std::size_t) (0.4 * rate); ++i)
            {
                const double t = (double) i / rate;
                phase += (50.0 + 110.0 * std::exp (-t / 0.03)) / rate;
                addStereo (song, from + i, 0.9 * std::exp (-t / 0.22) * std::sin (2.0 * pi * phase), 0.0);
            }
        }

        // Snare on 2 and 4: a tone and high-passed noise.
        if (inBar == 1 || inBar == 3)
        {
            float previous = 0.0f;
            for (std::size_t i = 0; i < (std::size_t) (0.3 * rate); ++i)
            {
                const double t = (double) i / rate;
                const float n = noise.next();
                const double bright = n - 0.7 * previous;
                previous = n;
                addStereo (song, start + i,
                           0.35 * std::exp (-t / 0.09) * bright
                               + 0.3 * std::exp (-t / 0.06) * std::sin (2.0 * pi * 190.0 * t),
                           0.1);
            }
        }

        // Hats on every eighth, alternating sides.
        for (int eighth = 0; eighth < 2; ++eighth)
        {
            float previous = 0.0f;
            const auto from = start + (std::size_t) (eighth * 0.5 * beat * rate);
            const double decay = eighth == 1 && inBar == 3 ? 0.12 : 0.025; // an open hat at the bar's end
            for (std::size_t i = 0; i < (std::size_t) (0.2 * rate); ++i)
            {
                const float n = noise.next();
                const double bright = n - previous;
                previous = n;
                addStereo (song, from + i, 0.12 * std::exp (-(double) i / rate / decay) * bright,
                           eighth == 0 ? -0.5 : 0.5);
            }
        }
    }

    // Bass, pad and arpeggio follow the chord of each bar.
    const double barSeconds = 4.0 * beat;
    double bassLow = 0.0, arpPhase = 0.0;
    std::array<double, 6> padPhase{};
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / rate;
        const int bar = (int) (t / barSeconds);
        const int root = roots[(std::size_t) bar % roots.size()];
        const auto& chord = chords[(std::size_t) bar % chords.size()];

        // Bass: eighth notes an octave and a half below, plucked and low-passed.
        const double eighth = std::fmod (t, 0.5 * beat);
        const double bassPhase = std::fmod (t * midiHz (root - 24), 1.0);
        const double bassRaw = saw (bassPhase, 8) * std::exp (-eighth / 0.18) * std::min (1.0, eighth / 0.004);
        bassLow += 0.08 * (bassRaw - bassLow);
        addStereo (song, i, 0.55 * bassLow, 0.0);

        // Pad: each chord tone from two oscillators detuned apart, left and right.
        const double inBarSeconds = std::fmod (t, barSeconds);
        const double swell =
            std::min (1.0, inBarSeconds / 0.3) * (0.7 + 0.3 * std::cos (2.0 * pi * inBarSeconds / barSeconds));
        double left = 0.0, right = 0.0;
        for (std::size_t v = 0; v < 3; ++v)
        {
            const double hz = midiHz (root + chord[v]);
            padPhase[2 * v] = std::fmod (padPhase[2 * v] + hz * 1.002 / rate, 1.0);
            padPhase[2 * v + 1] = std::fmod (padPhase[2 * v + 1] + hz * 0.998 / rate, 1.0);
            left += saw (padPhase[2 * v], 6);
            right += saw (padPhase[2 * v + 1], 6);
        }
        song.channels[0][i] += (float) (0.06 * swell * left);
        song.channels[1][i] += (float) (0.06 * swell * right);

        // Arpeggio: sixteenths over the chord two octaves up, short and bright.
        const int step = (int) (t / (0.25 * beat));
        const double sixteenth = std::fmod (t, 0.25 * beat);
        const int note = root + 12 + chord[(std::size_t) step % 3] + (step % 6 >= 3 ? 12 : 0);
        arpPhase = std::fmod (arpPhase + midiHz (note) / rate, 1.0);
        addStereo (song, i, 0.12 * std::exp (-sixteenth / 0.05) * saw (arpPhase, 4), step % 2 == 0 ? 0.3 : -0.3);
    }
    return song;
}

// Integrated loudness and true peak from libebur128, the reference meter the tests use too.
struct Measured
{
    double lufs = -HUGE_VAL, truePeakDb = -HUGE_VAL;
};

Measured measure (const WavAudio& audio)
{
    Measured m;
    auto* state = ebur128_init ((unsigned) audio.numChannels(), (unsigned long) audio.sampleRate,
                                EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (state == nullptr)
        return m;
    std::vector<float> frames ((std::size_t) audio.numChannels() * (std::size_t) audio.numSamples());
    for (std::size_t i = 0; i < (std::size_t) audio.numSamples(); ++i)
        for (std::size_t ch = 0; ch < (std::size_t) audio.numChannels(); ++ch)
            frames[i * (std::size_t) audio.numChannels() + ch] = audio.channels[ch][i];
    ebur128_add_frames_float (state, frames.data(), (std::size_t) audio.numSamples());
    ebur128_loudness_global (state, &m.lufs);
    double peak = 0.0;
    for (unsigned ch = 0; ch < (unsigned) audio.numChannels(); ++ch)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, ch, &channelPeak);
        peak = std::max (peak, channelPeak);
    }
    m.truePeakDb = 20.0 * std::log10 (std::max (peak, 1.0e-12));
    ebur128_destroy (&state);
    return m;
}

void scale (WavAudio& audio, double gain)
{
    for (auto& channel : audio.channels)
        for (auto& v : channel)
            v = (float) (v * gain);
}

// Leaves samples below half the ceiling alone and bends those above smoothly toward it.
void softClip (WavAudio& audio, double ceiling)
{
    const double knee = 0.5 * ceiling, room = ceiling - knee;
    for (auto& channel : audio.channels)
        for (auto& v : channel)
        {
            const double magnitude = std::abs ((double) v);
            if (magnitude > knee)
                v = (float) std::copysign (knee + room * std::tanh ((magnitude - knee) / room), (double) v);
        }
}

int song (const std::string& path, double seconds)
{
    const auto raw = makeSong (seconds);
    const auto toTarget = [] (double lufs) { return std::pow (10.0, (targetLufs - lufs) / 20.0); };
    auto mastered = raw;
    double ceiling = std::pow (10.0, targetTruePeakDb / 20.0);
    Measured m;
    for (int pass = 0; pass < 8; ++pass)
    {
        // Clipping takes a little loudness away: the gain before it is found again a few times.
        mastered = raw;
        scale (mastered, toTarget (measure (raw).lufs));
        for (int settle = 0; settle < 3; ++settle)
        {
            auto clipped = mastered;
            softClip (clipped, ceiling);
            scale (mastered, toTarget (measure (clipped).lufs));
        }
        softClip (mastered, ceiling);
        m = measure (mastered);
        if (std::abs (m.truePeakDb - targetTruePeakDb) < 0.05)
            break;
        ceiling *= std::pow (10.0, (targetTruePeakDb - m.truePeakDb) / 20.0);
    }

    std::string error;
    if (!writeWav (path, mastered, error))
    {
        std::cerr << error << "\n";
        return 1;
    }
    std::printf ("{\"song\":\"%s\",\"seconds\":%g,\"lufs\":%.2f,\"truePeakDb\":%.2f}\n", path.c_str(), seconds, m.lufs,
                 m.truePeakDb);
    return 0;
}

int residual (const std::string& inPath, const std::string& outPath)
{
    WavAudio in, out;
    std::string error;
    if (!readWav (inPath, in, error) || !readWav (outPath, out, error))
    {
        std::cerr << error << "\n";
        return 1;
    }

    const auto skip = (std::size_t) std::llround (in.sampleRate);
    const auto length = (std::size_t) std::min (in.numSamples(), out.numSamples());
    double crossed = 0.0, inPower = 0.0, outPower = 0.0;
    for (std::size_t ch = 0; ch < (std::size_t) std::min (in.numChannels(), out.numChannels()); ++ch)
        for (std::size_t i = skip; i < length; ++i)
        {
            const double x = in.channels[ch][i], y = out.channels[ch][i];
            crossed += x * y;
            inPower += x * x;
            outPower += y * y;
        }
    if (!(inPower > 0.0) || !(outPower > 0.0))
    {
        std::printf ("{\"residualDb\":0,\"gainDb\":null,\"outputSilent\":%s}\n", outPower > 0.0 ? "false" : "true");
        return 0;
    }

    // The residual of the best gain: out - g in with g = <in, out> / <in, in>.
    const double gain = crossed / inPower;
    const double residualPower = std::max (0.0, outPower - gain * crossed);
    std::printf ("{\"residualDb\":%.2f,\"gainDb\":%.2f,\"outputSilent\":false}\n",
                 10.0 * std::log10 (std::max (residualPower / outPower, 1.0e-12)),
                 20.0 * std::log10 (std::max (std::abs (gain), 1.0e-12)));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    double seconds = 30.0;
    if (command == "song" && (argc == 3 || argc == 4))
    {
        if (argc == 4)
        {
            char* end = nullptr;
            seconds = std::strtod (argv[3], &end);
            if (end == argv[3] || *end != '\0' || !(seconds >= 1.0 && seconds <= 600.0))
            {
                std::cerr << "seconds must be from 1 to 600\n";
                return 2;
            }
        }
        return song (argv[2], seconds);
    }
    if (command == "residual" && argc == 4)
        return residual (argv[2], argv[3]);

    std::cerr << "usage: orvel_bench_signal song out.wav [seconds]\n"
                 "       orvel_bench_signal residual in.wav out.wav\n";
    return 2;
}
