/*
 * Runs a tempo-synced flanger and phaser in series over each channel, in place. `prepare` must
 * come first: it resamples the 48 kHz tone tables to the session rate, sizes the power-of-two
 * delay line, builds the fractional-delay kernel and allocates per-channel state; `process`
 * returns untouched audio until then. `setTransport` supplies the beat position, which drives the
 * LFO tables through `cyclePhase` and `readShape`. `process` splits each block into sub-blocks,
 * computes one set of delay, filter and all-pass coefficients at each sub-block's midpoint, and
 * runs every channel with that set. It clears any channel whose recursive state has gone
 * non-finite.
 */
#include "modules/sweep/SweepEngine.h"

#include "dsp/PiConstants.h"
#include "dsp/Windows.h"
#include "modules/sweep/SweepTables.h"

#include <algorithm>
#include <cmath>

namespace
{
// Entries in each LFO shape table; `readShape` interpolates from the last entry back to the first.
constexpr int lfoLength = 200;

// Flanger: the delay at the LFO's rest, the filter corners over the delay time and the SVF
// dampings; phaser: the corner at the LFO's rest. Phase offsets place bar 1 at the start.
constexpr double restDelaySeconds = 0.0002;
constexpr double flangerCorner1 = 22.985229957508704, flangerCorner2 = 59.2680014256652;
constexpr float svfDamping1 = 1.9772087266936516f, svfDamping2 = 1.4491303701858171f;
constexpr double phaserRestHz = 357.6;
constexpr double flangerPhaseOffset = 0.002883, phaserPhaseOffset = 0.00208;
constexpr double flangerDepthScale = 0.01 * 1.0039, phaserDepthScale = 0.01 * 0.9402;

// Position within a cycle in table entries, 0..200. x − floor(x) keeps negative positions
// (pre-roll, count-in) inside the cycle.
double cyclePhase (double position, double cycle, double offset) noexcept
{
    // Example: position 5 beats, cycle 4, offset 0.002883 gives x = 1.247117 and phase 49.42.
    // Rounding can make the fraction come out as exactly 1, and a NaN position fails both tests;
    // either way the result is 0.
    const double x = position / cycle - offset;
    const double phase = (x - std::floor (x)) * lfoLength;
    return phase >= 0.0 && phase < lfoLength ? phase : 0.0;
}

// Linear interpolation between neighbouring entries. Phase 49.42 gives entry 49 plus 0.42 of the
// step to entry 50; phase 199.5 blends entry 199 with entry 0.
double readShape (const std::array<float, lfoLength>& shape, double phase) noexcept
{
    const int i = std::min ((int) phase, lfoLength - 1);
    const double frac = phase - i;
    const int next = i + 1 == lfoLength ? 0 : i + 1;
    return shape[(size_t) i] + (shape[(size_t) next] - shape[(size_t) i]) * frac;
}

// Sized twice the taps: each sample is written at index and index + taps, so the last
// `taps` samples are always one contiguous run.
float pushAndFilter (std::vector<float>& ring, int& index, const std::vector<float>& reversedTaps, float x) noexcept
{
    const int taps = (int) reversedTaps.size();
    // The index advances before the write, so it always marks the newest sample. With 3 taps,
    // after pushes at indices 1, 2 and 0, the window ring[1..3] holds the samples from two pushes
    // ago, one push ago and now, oldest first. Reversed taps pair the last tap with the oldest
    // sample, as convolution needs.
    index = index + 1 == taps ? 0 : index + 1;
    ring[(size_t) index] = x;
    ring[(size_t) (index + taps)] = x;

    const float* window = ring.data() + index + 1;
    const float* h = reversedTaps.data();
    // Four independent sums shorten the dependency chain; the tail loop handles tap counts that
    // are not a multiple of four.
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    int j = 0;
    for (; j + 4 <= taps; j += 4)
    {
        a0 += h[j] * window[j];
        a1 += h[j + 1] * window[j + 1];
        a2 += h[j + 2] * window[j + 2];
        a3 += h[j + 3] * window[j + 3];
    }
    for (; j < taps; ++j)
        a0 += h[j] * window[j];
    return (a0 + a1) + (a2 + a3);
}

// Topology-preserving state-variable low-pass.
float svfLowPass (float x, float g, float k, float h, float& s1, float& s2) noexcept
{
    // The caller passes h = 1 / (1 + g·k + g²), computed once per sub-block. s1 and s2 are the two
    // integrator states and carry across calls.
    const float hp = (x - (g + k) * s1 - s2) * h;
    const float bp = g * hp + s1;
    s1 = g * hp + bp;
    const float lp = g * bp + s2;
    s2 = g * bp + lp;
    return lp;
}

// First-order all-pass with coefficient a = (tan − 1) / (tan + 1) from `lfoCoefficients`.
float allPass (float in, float a, float& state) noexcept
{
    const float y = a * in + state;
    state = in - a * y;
    return y;
}
} // namespace

// Cycle length in beats. The first three choices scale with the bar: in 4/4, index 0 gives 16
// beats. The rest are fixed. Out-of-range indices clamp, so 9 reads as 2/3 beat.
double sweepDivisionBeats (int index, double bar) noexcept
{
    switch (juce::jlimit (0, 7, index))
    {
        case 0: return 4.0 * bar;
        case 1: return 2.0 * bar;
        case 2: return bar;
        case 3: return 8.0 / 3.0;
        case 4: return 2.0;
        case 5: return 1.5;
        case 6: return 1.0;
        default: return 2.0 / 3.0;
    }
}

double phaserCornerRatio (double hz) noexcept
{
    static constexpr double x[] = { 29.1, 107.6, 357.6, 1069.6, 3455.9 };
    static constexpr double r[] = { 3.381443298969072, 7.628252788104089, 9.180648769574944, 7.645381451009724,
                                    3.3172834862119855 };
    // Written as a negated test so a NaN frequency also takes the first ratio.
    if (!(hz > x[0]))
        return r[0];
    if (hz >= x[4])
        return r[4];

    // Finds the segment whose upper breakpoint is at least hz. At hz = 357.6, k stops at 1 and t =
    // 1, which returns exactly r[2].
    int k = 0;
    while (hz > x[k + 1])
        ++k;
    // ln R is linear in ln X between the breakpoints.
    const double t = std::log (std::max (hz, 1.0) / x[k]) / std::log (x[k + 1] / x[k]);
    return std::exp (std::log (r[k]) + t * (std::log (r[k + 1]) - std::log (r[k])));
}

std::vector<float> resampleToneTable (const float* table, int count, int start, double sampleRate)
{
    // An exact 48 kHz rate returns the table from `start` unchanged.
    const double r = sampleRate / 48000.0;
    if (std::abs (r - 1.0) < 1.0e-9)
        return std::vector<float> (table + start, table + count);

    // The tap count scales with the rate: at 96 kHz, r = 2, so the table doubles in length and
    // output tap i reads input position i/2 + start.
    const int taps = (int) std::ceil ((count - start) * r);
    // Below 48 kHz the sinc's cutoff drops to r, so the table is low-passed as it is shortened.
    const double g = std::min (r, 1.0);
    std::vector<float> out ((size_t) std::max (1, taps), 0.0f);
    for (int i = 0; i < taps; ++i)
    {
        double sum = 0.0;
        // Every input entry is visited, including those before `start`, so the skipped head still
        // feeds the window near the new start.
        for (int j = 0; j < count; ++j)
        {
            const double d = i / r + start - j;
            if (std::abs (d) < 16.0)
                sum += table[j] * g * sinc (g * d) * (0.5 + 0.5 * std::cos (pi * d / 16.0));
        }
        // Dividing by r keeps the taps' sum, and so the FIR's gain, near its 48 kHz value.
        out[(size_t) i] = (float) (sum / r);
    }
    return out;
}

void SweepEngine::prepare (double newSampleRate, int numChannels)
{
    // Non-positive or non-finite rates fall back to 48 kHz.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
    channels = std::max (1, numChannels);

    flangerTone =
        resampleToneTable (flangerToneTable.data(), (int) flangerToneTable.size(), flangerToneSkip, sampleRate);
    phaserTone = resampleToneTable (phaserToneTable.data(), (int) phaserToneTable.size(), 0, sampleRate);
    // Reversed copies are what `pushAndFilter` expects.
    flangerToneReversed.assign (flangerTone.rbegin(), flangerTone.rend());
    phaserToneReversed.assign (phaserTone.rbegin(), phaserTone.rend());

    // First-order high-pass at 16.188 Hz.
    const double k = std::tan (50.85610187631157 / sampleRate);
    highPassC1 = (float) (1.0 / (k + 1.0));
    highPassC2 = (float) ((k - 1.0) / (k + 1.0));

    // Rounded up to a power of two so indices wrap with a mask. At 48 kHz, 192 + 64 = 256 samples.
    flangerBufferLength = juce::nextPowerOfTwo ((int) std::ceil (sampleRate * 0.004) + 64);

    // Fractional-delay kernel: a Kaiser-windowed sinc (β = 7) per 1/512 of a sample.
    kernel.assign ((size_t) kernelRows * kernelTaps, 0.0f);
    const double i0Beta = besselI0 (7.0);
    for (int p = 0; p < kernelRows; ++p)
        for (int j = 0; j < kernelTaps; ++j)
        {
            // u runs from −1 to 1 across the taps for the Kaiser window. The sinc peaks at tap 5
            // plus p/512, which is why delays carry a 5-sample offset.
            const double u = 2.0 * j / (kernelTaps - 1) - 1.0;
            kernel[(size_t) (p * kernelTaps + j)] =
                (float) (sinc (j - 5 - p / 512.0) * besselI0 (7.0 * std::sqrt (std::max (0.0, 1.0 - u * u))) / i0Beta);
        }

    // Rebuilt on every prepare so ring lengths match the new tone lengths; `reset` then zeroes
    // them and the internal clock.
    states.assign ((size_t) channels, ChannelState{});
    for (auto& s : states)
    {
        s.flangerToneRing.assign (2 * flangerTone.size(), 0.0f);
        s.phaserToneRing.assign (2 * phaserTone.size(), 0.0f);
        s.delayBuffer.assign ((size_t) flangerBufferLength, 0.0f);
    }
    prepared = true;
    reset();
}

// The host position is left alone; only the free-running clock restarts at beat 0.
void SweepEngine::reset()
{
    clearHeldAudio();
    internalPosition = 0.0;
}

void SweepEngine::clearHeldAudio() noexcept
{
    for (auto& s : states)
        clearChannel (s);
}

void SweepEngine::clearChannel (ChannelState& s) noexcept
{
    clearFlanger (s);
    clearPhaser (s);
}

void SweepEngine::clearFlanger (ChannelState& s) noexcept
{
    std::fill (s.flangerToneRing.begin(), s.flangerToneRing.end(), 0.0f);
    std::fill (s.delayBuffer.begin(), s.delayBuffer.end(), 0.0f);
    s.flangerToneIndex = s.delayWrite = 0;
    s.highPassIn1 = s.highPassOut1 = s.highPassIn2 = s.highPassOut2 = 0.0f;
    s.svf1State1 = s.svf1State2 = s.svf2State1 = s.svf2State2 = 0.0f;
}

void SweepEngine::clearPhaser (ChannelState& s) noexcept
{
    std::fill (s.phaserToneRing.begin(), s.phaserToneRing.end(), 0.0f);
    s.phaserToneIndex = 0;
    s.allPassState.fill (0.0f);
}

void SweepEngine::setSettings (const SweepSettings& newSettings) noexcept
{
    // Each part's filters and lines stand still while it is off.
    const bool flangerBack = newSettings.enabled && newSettings.flangerOn && !(settings.enabled && settings.flangerOn);
    const bool phaserBack = newSettings.enabled && newSettings.phaserOn && !(settings.enabled && settings.phaserOn);
    settings = newSettings;
    for (auto& s : states)
    {
        if (flangerBack)
            clearFlanger (s);
        if (phaserBack)
            clearPhaser (s);
    }
}

void SweepEngine::setTransport (bool isPlaying, bool hasPpqPosition, double ppqPosition, double bpm, int numerator,
                                int denominator) noexcept
{
    // Host positions only drive the LFO when the host also reports a PPQ position.
    playing = isPlaying && hasPpqPosition;
    hostPosition = std::isfinite (ppqPosition) ? ppqPosition : 0.0;
    // Invalid tempos keep the last valid one.
    if (bpm > 1.0 && std::isfinite (bpm))
        tempo = bpm;
    // Bar length in quarter notes: 6/8 gives 3 beats.
    if (numerator > 0 && denominator > 0)
        beatsPerBar = numerator * 4.0 / denominator;
}

void SweepEngine::process (juce::AudioBuffer<float>& buffer)
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

// Called once per sub-block. It also records the phases, the delay and the phaser corner of that
// sub-block in members.
SweepEngine::SubBlockCoefficients SweepEngine::lfoCoefficients (double t, double flangerCycle, double phaserCycle,
                                                                double flangerDepth, double phaserDepth) noexcept
{
    SubBlockCoefficients k;

    lastFlangerPhase = cyclePhase (t, flangerCycle, flangerPhaseOffset);
    // Delay grows exponentially with the shape value. A shape of 0 leaves tau at rest, giving a
    // delay of 5 samples: whole part 5, kernel row 0.
    const double tau = restDelaySeconds * std::exp (readShape (flangerLfoShape, lastFlangerPhase) * flangerDepth);
    lastDelaySamples = (tau - restDelaySeconds) * sampleRate + 5.0;
    // Never past the buffer, whatever the rate.
    const double delay = juce::jlimit (0.0, (double) (flangerBufferLength - kernelTaps - 1), lastDelaySamples);
    k.delayWhole = (int) std::floor (delay);
    // The fractional part selects one of the 1/512-sample kernel rows, rounded to the nearest.
    k.kernelRow = kernel.data() + (size_t) std::lround ((delay - k.delayWhole) * 512.0) * kernelTaps;

    const double nyquistGuard = 0.49 * sampleRate;
    // Both corners fall as the delay grows. At rest, corner 1 is 22.985 / 0.0002 ≈ 114,926 Hz, so
    // at 48 kHz it is held to 23,520 Hz, keeping tan finite.
    k.svfGain1 = (float) std::tan (pi * std::min (flangerCorner1 / tau, nyquistGuard) / sampleRate);
    k.svfGain2 = (float) std::tan (pi * std::min (flangerCorner2 / tau, nyquistGuard) / sampleRate);

    lastPhaserPhase = cyclePhase (t, phaserCycle, phaserPhaseOffset);
    const double cornerLimit = 0.4999 * sampleRate;
    // The lower phaser corner. The second corner is the ratio times it, and both stay under
    // Nyquist; four stages use the first and two use the second.
    const double x =
        std::min (phaserRestHz * std::exp (readShape (phaserLfoShape, lastPhaserPhase) * phaserDepth), cornerLimit);
    const double y = std::min (phaserCornerRatio (x) * x, cornerLimit);
    lastPhaserCornerHz = x;
    const double tx = std::tan (pi * x / sampleRate), ty = std::tan (pi * y / sampleRate);
    k.allPass1 = (float) ((tx - 1.0) / (tx + 1.0));
    k.allPass2 = (float) ((ty - 1.0) / (ty + 1.0));
    return k;
}

// Coefficients are fixed for the whole sub-block. The flanger filters its input through the tone
// FIR first, while the phaser applies its tone FIR after mixing.
void SweepEngine::processChannel (ChannelState& s, float* data, int numSamples, const SubBlockCoefficients& k,
                                  float flangerDry, float flangerWet, float phaserDry, float phaserWet) noexcept
{
    const bool flangerOn = settings.flangerOn, phaserOn = settings.phaserOn;
    const int mask = flangerBufferLength - 1;
    const float h1 = 1.0f / (1.0f + k.svfGain1 * svfDamping1 + k.svfGain1 * k.svfGain1);
    const float h2 = 1.0f / (1.0f + k.svfGain2 * svfDamping2 + k.svfGain2 * k.svfGain2);
    const float* row = k.kernelRow;
    float* line = s.delayBuffer.data();

    for (int n = 0; n < numSamples; ++n)
    {
        float x = data[n];

        if (flangerOn)
        {
            const float u = pushAndFilter (s.flangerToneRing, s.flangerToneIndex, flangerToneReversed, x);
            // Two identical first-order high-passes in series share c1 and c2. A constant input
            // makes (u − previous input) zero, so the output decays to 0.
            const float hp1 = (u - s.highPassIn1) * highPassC1 - s.highPassOut1 * highPassC2;
            s.highPassIn1 = u;
            s.highPassOut1 = hp1;
            const float hp2 = (hp1 - s.highPassIn2) * highPassC1 - s.highPassOut2 * highPassC2;
            s.highPassIn2 = hp1;
            s.highPassOut2 = hp2;

            line[s.delayWrite] = hp2;
            // Tap j reads a sample delayWhole − 5 + j samples old, so the sinc peak lands
            // delayWhole + fraction samples back. The write happens first, so the newest sample
            // can be read in the same step.
            const int base = s.delayWrite - k.delayWhole + 5;
            float delayed = 0.0f;
            for (int j = 0; j < kernelTaps; ++j)
                delayed += line[(base - j) & mask] * row[j];
            s.delayWrite = (s.delayWrite + 1) & mask;

            const float lp1 = svfLowPass (delayed, k.svfGain1, svfDamping1, h1, s.svf1State1, s.svf1State2);
            const float wet = svfLowPass (lp1, k.svfGain2, svfDamping2, h2, s.svf2State1, s.svf2State2);
            x = wet * flangerWet + x * flangerDry;
        }

        if (phaserOn)
        {
            float y = x;
            for (size_t stage = 0; stage < 4; ++stage)
                y = allPass (y, k.allPass1, s.allPassState[stage]);
            for (size_t stage = 4; stage < 6; ++stage)
                y = allPass (y, k.allPass2, s.allPassState[stage]);
            const float v = y * phaserWet + x * phaserDry;
            x = pushAndFilter (s.phaserToneRing, s.phaserToneIndex, phaserToneReversed, v);
        }

        data[n] = x;
    }
}

void SweepEngine::process (float* const* data, int numChannels, int numSamples)
{
    // Beat position comes from the host while it plays; otherwise it comes from the engine's own
    // clock.
    const double base = playing ? hostPosition : internalPosition;
    const int n = std::max (0, numSamples);
    const double beatsPerSample = tempo / 60.0 / sampleRate;
    // Advanced before any early return, so the LFO keeps time while bypassed and carries on from
    // the host's last position after playback stops. At 120 bpm and 48 kHz, a 512-sample block
    // adds about 0.0213 beats.
    internalPosition = base + n * beatsPerSample;

    const int c = std::min (channels, numChannels);
    if (!prepared || !settings.enabled || c <= 0 || n == 0 || data == nullptr
        || !(settings.flangerOn || settings.phaserOn))
        return;

    const double flangerCycle = sweepDivisionBeats (settings.flangerBars, beatsPerBar);
    const double phaserCycle = sweepDivisionBeats (settings.phaserBars, beatsPerBar);

    // Equal dry and wet of 0.75 at 50 %, dry only at 0 %, wet only at 100 %.
    const double f = juce::jlimit (0.0f, 100.0f, settings.flangerMix) / 100.0;
    const double p = juce::jlimit (0.0f, 100.0f, settings.phaserMix) / 100.0;
    // At 25 % mix, wet is 0.4375 and dry is 0.9375.
    const auto flangerWet = (float) (1.0 - (1.0 - f) * (1.0 - f)), flangerDry = (float) (1.0 - f * f);
    const auto phaserWet = (float) (1.0 - (1.0 - p) * (1.0 - p)), phaserDry = (float) (1.0 - p * p);
    const double flangerDepth = juce::jlimit (0.0f, 100.0f, settings.flangerSweep) * flangerDepthScale;
    const double phaserDepth = juce::jlimit (0.0f, 100.0f, settings.phaserSweep) * phaserDepthScale;

    // The last sub-block may be shorter. Channels beyond the prepared count, and null channel
    // pointers, are left as they are.
    for (int offset = 0; offset < n; offset += subBlockLength)
    {
        const int m = std::min (subBlockLength, n - offset);
        // LFO time is taken at the sub-block's midpoint.
        const double t = base + (offset + 0.5 * m) * beatsPerSample;
        const auto k = lfoCoefficients (t, flangerCycle, phaserCycle, flangerDepth, phaserDepth);
        for (int ch = 0; ch < c; ++ch)
            if (data[ch] != nullptr)
                processChannel (states[(size_t) ch], data[ch] + offset, m, k, flangerDry, flangerWet, phaserDry,
                                phaserWet);
    }

    // The recursive filters would hold a non-finite input for good.
    for (int ch = 0; ch < c; ++ch)
    {
        auto& s = states[(size_t) ch];
        // A NaN or infinity in any recursive state makes the sum non-finite, and the whole
        // channel, including its rings and delay line, is then cleared.
        float probe = s.highPassOut1 + s.highPassOut2 + s.svf1State1 + s.svf1State2 + s.svf2State1 + s.svf2State2;
        for (float a : s.allPassState)
            probe += a;
        if (!std::isfinite (probe))
            clearChannel (s);
    }
}
