/*
 * Adds a band-limited, saturated copy of the signal back in place of its clean band, in up to two
 * bands. prepare maps each band's 48 kHz sections to the running rate and resets the state.
 * setParams turns drive and level percentages into pre and post gains through crushBandGains, and
 * process glides toward those gains per sample. For each band that is on, process runs a clean
 * band filter and a drive filter on the input. The drive output, scaled by the smoothed drive, is
 * saturated, filtered again, DC-blocked and scaled by the smoothed level. process does nothing
 * until prepare has run.
 */
#include "modules/dynamics/Crusher.h"

#include <algorithm>
#include <cmath>

namespace
{
const CrushBandConstants hiMidConstants{
    { 0.0386512562, 0.02660555569, -0.06564251578, 1.0, -1.713892753, 0.7365871956 },
    { 0.1122334035, -0.002138764759, -0.1101713353, 1.0, -1.720313333, 0.7430264779 },
    { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 },
    0.9019913659,
    0.6171491949,
    { 2.051697054, 4.484585785, 6.630203931, 11.91883239, 28.72724321 },
    { 8.061746948, 8.061746948, 6.630203931, 6.012786024, 6.012786024 },
    { 0.06894214408, 0.2442143463, 0.2781462152, 0.303898829, 0.3574557498 },
    { 0.0, 0.1107245983, 0.2781462152, 0.8284197931, 1.337701652 },
};

const CrushBandConstants highConstants{
    { 0.3588367603, -0.7219253221, 0.3627286146, 1.0, -1.757784622, 0.7799577703 },
    { 1.881424763, -3.772851805, 1.891267759, 1.0, -1.764958504, 0.7861334593 },
    { 0.5688529308, 0.0, 0.0, 1.0, 0.0, 0.0 },
    0.9019913659,
    0.6171491949,
    { 0.3202887021, 1.860638903, 2.750848342, 4.484585785, 11.91883239 },
    { 3.344790516, 3.344790516, 2.750848342, 2.262373851, 2.262373851 },
    { 0.2288059421, 0.4393105002, 0.4996118092, 0.5595823074, 0.6615333798 },
    { 0.0, 0.1853416591, 0.4996118092, 1.581462638, 2.575495076 },
};

constexpr double dcBlockerHz = 1.555360133;
} // namespace

// Any band at or below 0 selects the HIMID record; every other value, 1 or above, selects HIGH.
const CrushBandConstants& crushBandConstants (int band) noexcept { return band <= 0 ? hiMidConstants : highConstants; }

double crushTableLookup (const std::array<double, 5>& table, double percent, bool geometric) noexcept
{
    // NaN reads as 0 % rather than indexing with garbage.
    const double p = (std::isfinite (percent) ? juce::jlimit (0.0, 100.0, percent) : 0.0) / 25.0;
    // The clamp to 3 keeps 100 % inside the table: p = 4 gives i = 3 and f = 1, so the result is
    // table[4]. For 60 %, p = 2.4, i = 2 and f = 0.4, blending table[2] and table[3].
    const int i = std::min ((int) p, 3);
    const double f = p - i;
    const auto lo = table[(size_t) i];
    const auto hi = table[(size_t) i + 1];

    // Geometric mode gives lo^(1 - f) * hi^f. The 1e-6 floor keeps the logarithms finite on zero
    // or negative entries.
    if (geometric)
        return std::exp (std::log (std::max (hi, 1.0e-6)) * f + std::log (std::max (lo, 1.0e-6)) * (1.0 - f));
    return lo * (1.0 - f) + hi * f;
}

CrushBandGains crushBandGains (int band, double drivePercent, double levelPercent) noexcept
{
    // Each table's middle entry normalises the cross term.
    const auto& k = crushBandConstants (band);
    // Both cross terms divide by their table's 50 % entry. At a level of 50 % the pre gain is
    // therefore driveByDrive alone, and at a drive of 50 % the post gain is levelByLevel alone.
    return { crushTableLookup (k.driveByDrive, drivePercent, true)
                 * crushTableLookup (k.driveByLevel, levelPercent, true) / k.driveByLevel[2],
             crushTableLookup (k.levelByLevel, levelPercent, false)
                 * crushTableLookup (k.levelByDrive, drivePercent, false) / k.levelByDrive[2] };
}

std::array<double, 5> mapCrushSection (const std::array<double, 6>& s, double sampleRate) noexcept
{
    // r is the rate relative to 48 kHz. At 48 kHz r = 1, and each of the five sums reduces to four
    // times a single coefficient, so the result is the section itself divided by A0.
    const double r = sampleRate / 48000.0;
    const double p0 = s[0] + s[1] + s[2];
    const double p1 = 2.0 * (s[0] - s[2]) * r;
    const double p2 = (s[0] - s[1] + s[2]) * r * r;
    const double q0 = s[3] + s[4] + s[5];
    const double q1 = 2.0 * (s[3] - s[5]) * r;
    const double q2 = (s[3] - s[4] + s[5]) * r * r;
    // d is the new a0, and all five outputs are divided by it.
    const double d = q0 + q1 + q2;

    return { (p0 + p1 + p2) / d, (2.0 * p0 - 2.0 * p2) / d, (p0 - p1 + p2) / d, (2.0 * q0 - 2.0 * q2) / d,
             (q0 - q1 + q2) / d };
}

// Bands stay off with zero targets until the first setParams.
Crusher::Crusher() = default;

void Crusher::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    channels = juce::jlimit (1, 2, numChannels);
    // A one-pole step with a 20 ms time constant, shared by drive and level in every band.
    smoothing = 1.0 - std::exp (-1.0 / (0.02 * sampleRate));
    prepared = true;

    for (int i = 0; i < numBands; ++i)
    {
        const auto& k = crushBandConstants (i);
        auto& b = bands[(size_t) i];
        b.bandSection = mapCrushSection (k.bandSection, sampleRate);
        b.driveSection = mapCrushSection (k.driveSection, sampleRate);
        b.outputSection = mapCrushSection (k.outputSection, sampleRate);
        // The pole of the one-pole DC blocker. At 48 kHz it is exp(-2π·1.555/48000), about
        // 0.999796.
        b.dcCoefficient = std::exp (-juce::MathConstants<double>::twoPi * dcBlockerHz / sampleRate);
        b.knee = k.knee;
        b.negativeGain = k.negativeGain;
    }

    // reset also sets the smoothed gains to the targets any earlier setParams left, so the first
    // block starts without a glide.
    reset();
}

void Crusher::reset() noexcept
{
    for (auto& b : bands)
    {
        for (auto& s : b.state)
            s.fill (0.0);
        b.smoothedDrive = b.driveTarget;
        b.smoothedLevel = b.levelTarget;
    }
}

void Crusher::setParams (const CrushSettings& newSettings) noexcept
{
    settings = newSettings;

    const bool on[numBands] = { settings.hiMidOn, settings.highOn };
    const float drive[numBands] = { settings.hiMidDrive, settings.highDrive };
    const float level[numBands] = { settings.hiMidLevel, settings.highLevel };

    for (int i = 0; i < numBands; ++i)
    {
        auto& b = bands[(size_t) i];

        // A band going from off to on starts from zeroed filters, not from the state it had when
        // it was switched off.
        if (on[i] && !b.on)
            for (auto& s : b.state)
                s.fill (0.0);
        b.on = on[i];

        // Four logarithms and two exponentials a block, even while off: only when a knob moved.
        if (b.targetsKnown && b.targetsDrive == drive[i] && b.targetsLevel == level[i])
            continue;
        // The first call always gets here because targetsKnown starts false. Only the targets
        // change; the smoothed values glide toward them in process.
        const auto gains = crushBandGains (i, drive[i], level[i]);
        b.driveTarget = gains.pre;
        b.levelTarget = gains.post;
        b.targetsDrive = drive[i];
        b.targetsLevel = level[i];
        b.targetsKnown = true;
    }
}

namespace
{
// One second-order section in transposed direct form II; s1, s2 its two states.
inline double runSection (const std::array<double, 5>& c, double& s1, double& s2, double x) noexcept
{
    // c holds {b0, b1, b2, a1, a2} as mapCrushSection returns them, with a0 already divided out.
    const double y = c[0] * x + s1;
    s1 = c[1] * x - c[3] * y + s2;
    s2 = c[2] * x - c[4] * y;
    return y;
}

// crushSaturate with tanh(u) as 1 - 2 / (e^(2|u|) + 1), signed: one exp, half the library
// tanh's cost per sample, within 3e-16 of it.
inline double tanhByExp (double u) noexcept
{
    // For large |u| the exponential overflows to infinity and the result is exactly ±1. At u = 0
    // it gives 0 with u's sign.
    return std::copysign (1.0 - 2.0 / (std::exp (2.0 * std::abs (u)) + 1.0), u);
}

inline double saturateByExp (double v, double knee, double negativeGain) noexcept
{
    // Below zero, dividing by the knee and multiplying back keeps the slope at the origin equal to
    // negativeGain, and the output tends to -knee·negativeGain. For HIMID that limit is about
    // -0.557, against +1 above zero.
    return v >= 0.0 ? tanhByExp (v) : tanhByExp (v / knee) * knee * negativeGain;
}

// State slots per channel of a band.
enum StateSlot : size_t
{
    bandS1,
    bandS2,
    driveS1,
    driveS2,
    outputS1,
    outputS2,
    // The DC blocker's previous input and output, the last two of the eight per-channel slots.
    dcPreviousIn,
    dcPreviousOut
};
} // namespace

void Crusher::process (juce::AudioBuffer<float>& buffer)
{
    // Disabled, nothing advances: a band switched on later starts where it was left.
    if (!settings.enabled || !prepared)
        return;

    // State exists for two channels only; prepare clamps channels to 1..2.
    const int n = std::min (channels, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (n <= 0 || numSamples <= 0)
        return;

    std::array<float*, 2> channelData{};
    for (int c = 0; c < n; ++c)
        channelData[(size_t) c] = buffer.getWritePointer (c);

    const bool solo = settings.solo;
    for (int i = 0; i < numSamples; ++i)
    {
        // Drive and level glide whether or not the band is on, once per sample for all channels.
        for (auto& b : bands)
        {
            // The smoothing runs even for bands that are off, so a band switched on later starts
            // near its current targets.
            b.smoothedDrive += (b.driveTarget - b.smoothedDrive) * smoothing;
            b.smoothedLevel += (b.levelTarget - b.smoothedLevel) * smoothing;
        }

        for (int c = 0; c < n; ++c)
        {
            float* data = channelData[(size_t) c];
            const double x = data[i];
            // In solo the dry signal is dropped, and only the bands that are on are heard.
            double out = solo ? 0.0 : x;

            for (auto& b : bands)
            {
                if (!b.on)
                    continue;

                auto& s = b.state[(size_t) c];
                const double clean = runSection (b.bandSection, s[bandS1], s[bandS2], x);
                const double v = runSection (b.driveSection, s[driveS1], s[driveS2], x) * b.smoothedDrive;

                const double h = saturateByExp (v, b.knee, b.negativeGain);
                const double o = runSection (b.outputSection, s[outputS1], s[outputS2], h);

                const double a = b.dcCoefficient;
                // A one-pole high-pass: the difference of successive inputs, scaled by (a + 1) /
                // 2, plus a times the last output.
                const double y = (a + 1.0) * 0.5 * (o - s[dcPreviousIn]) + a * s[dcPreviousOut];
                s[dcPreviousIn] = o;
                s[dcPreviousOut] = y;

                // The crushed copy replaces the clean part of the band; solo plays the copy alone.
                const double crushed = y * b.smoothedLevel;
                // Outside solo the output is the input plus, for each band that is on, the crushed
                // copy minus the clean band.
                out += solo ? crushed : crushed - clean;
            }

            data[i] = (float) out;
        }
    }

    // A non-finite block would otherwise hold a band's filters for good.
    for (auto& b : bands)
        for (auto& s : b.state)
            if (!std::all_of (s.begin(), s.end(), [] (double v) { return std::isfinite (v); }))
                s.fill (0.0);
}
