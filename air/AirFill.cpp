/*
 * Places and plays the fill's noise bands. setSettings derives the band positions through
 * computeFillBands and redesigns the four biquads only when the key changes. process feeds each
 * dry pair to the band analysis. When a period completes, the tracker sets new gain targets, and
 * the gains glide towards them. Noise from a common generator and one generator per channel, mixed
 * by width, runs through two band-passes and a high-then-low-pass top band, each scaled by its
 * gain. prepare must precede process, because it sets the rate, the glides and the period.
 */
#include "air/AirFill.h"

#include "dsp/PiConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double noiseScale = 4.8;

// The top band's corners: Q 0.7, kept between 20 Hz and 80 Hz below Nyquist.
void designTopSection (AirBiquad& s, bool highPass, double fs, double freq) noexcept
{
    // At 48 kHz the frequency is clamped to 20..23920 Hz.
    const double f = std::max (20.0, std::min (freq, fs / 2.0 - 80.0));
    const double w = twoPi * f / fs;
    const double cs = std::cos (w);
    // This is sin w / (2Q) with Q fixed at 0.7.
    const double alpha = std::sin (w) / 1.4;
    const double a0 = 1.0 + alpha;
    const double edge = highPass ? 1.0 + cs : 1.0 - cs;
    s.b0 = s.b2 = edge / 2.0 / a0;
    s.b1 = (highPass ? -edge : edge) / a0;
    s.a1 = -2.0 * cs / a0;
    s.a2 = (1.0 - alpha) / a0;
}
} // namespace

AirFillBands computeFillBands (double ringHz, double fillQ, double safeGap) noexcept
{
    AirFillBands b;
    const double qf = std::max (1.0, fillQ);
    // Example: ring 10000 Hz, fillQ 5, gap 350. Bandwidth is 2000 and offset 900, so lower is 8750
    // Hz (Q 4.375), upper is 11250 Hz (Q 5.625), and the top corner is max(11500, 10350) = 11500
    // Hz.
    b.bandwidth = std::max (260.0, ringHz / qf);
    const double offset = 0.45 * b.bandwidth;
    b.lowerHz = std::max (1200.0, ringHz - safeGap - offset);
    b.upperHz = std::min (18500.0, ringHz + safeGap + offset);
    b.lowerQ = std::clamp (b.lowerHz / b.bandwidth, 0.7, 24.0);
    b.upperQ = std::clamp (b.upperHz / b.bandwidth, 0.7, 24.0);
    b.topCornerHz = std::max (11500.0, ringHz + safeGap);
    // The key is a weighted sum of the five derived values. update compares it with designKey to
    // tell whether a redesign is needed.
    b.key = 7.1 * b.lowerQ + 1.3 * b.lowerHz + 2.9 * b.upperHz + 11.3 * b.upperQ + 5.7 * b.topCornerHz + 18000.0;
    return b;
}

void designFillBandPass (AirBiquad& s, int type, double fs, double freq, double q) noexcept
{
    const double f = std::max (20.0, std::min (freq, fs / 2.0 - 80.0));
    const double w = twoPi * f / fs;
    const double cs = std::cos (w);
    // Flooring q at 0.001 keeps the division finite.
    const double alpha = std::sin (w) / (2.0 * std::max (q, 0.001));
    const double a0 = 1.0 + alpha;
    s.a1 = -2.0 * cs / a0;
    s.a2 = (1.0 - alpha) / a0;
    switch (type)
    {
        case 0:
            // Setting b0 to alpha / a0 gives the constant 0 dB peak form.
            s.b0 = alpha / a0;
            s.b1 = 0.0;
            s.b2 = -alpha / a0;
            break;
        case 1:
            s.b0 = s.b2 = (1.0 + cs) / 2.0 / a0;
            s.b1 = -(1.0 + cs) / a0;
            break;
        default:
            s.b0 = s.b2 = (1.0 - cs) / 2.0 / a0;
            s.b1 = (1.0 - cs) / a0;
            break;
    }
}

std::int32_t AirFill::periodFor (double fs) noexcept
{
    // 0.0106667 s is 512 samples at 48 kHz, and the period never falls below 128 samples.
    return std::max<std::int32_t> (128, (std::int32_t) std::lround (fs * 0.010666666666666666));
}

void AirFill::prepare (double fs)
{
    sampleRate = fs;
    analysis.prepare (periodFor (fs));
    // These are one-pole coefficients for 60 ms and 40 ms time constants; at 48 kHz, bandGlide is
    // about 1 - exp(-1/2880), roughly 0.000347.
    bandGlide = 1.0 - std::exp (-1.0 / (0.06 * fs));
    topGlide = 1.0 - std::exp (-1.0 / (0.04 * fs));
    reset();
    // The bands sit at the same frequencies in Hz at the new rate.
    designKey = -1.0;
}

void AirFill::reset() noexcept
{
    // The generators go back to their seeds, so the noise sequence repeats after every reset.
    tracker = AirTrackerState{};
    analysis.reset();
    for (auto& s : sections)
        s.clearState();
    gains = targets = Gains{};
    generators = Generators{};
}

void AirFill::setSettings (const AirSettings& s) noexcept
{
    fillOn = !s.bandSolo;
    ringFreq = s.cutFreq;
    fillQ = s.fillQ;
    amount = s.fill;
    boost = s.boost;
    safeGap = s.safeGap;
    gloss = s.gloss;
    transient = s.transient;
    width = s.width;
    const double m = std::clamp (width, 0.0, 1.0);
    // The squares of ownScale and sharedScale sum to 1. For example, width 0.25 gives own 0.5 and
    // shared about 0.866.
    ownScale = std::sqrt (m);
    sharedScale = std::sqrt (1.0 - m);
    update();
}

void AirFill::update() noexcept
{
    const auto bands = computeFillBands (ringFreq, fillQ, safeGap);
    if (bands.key == designKey)
        return;
    designKey = bands.key;

    designFillBandPass (sections[lowerBandPass], 0, sampleRate, bands.lowerHz, bands.lowerQ);
    designFillBandPass (sections[upperBandPass], 0, sampleRate, bands.upperHz, bands.upperQ);
    designTopSection (sections[topHighPass], true, sampleRate, bands.topCornerHz);
    designTopSection (sections[topLowPass], false, sampleRate, 18000.0);
}

void AirFill::process (float left, float right, float out[2]) noexcept
{
    // push reports true once per analysis period, and only then does the tracker run.
    if (analysis.push (left, right))
    {
        AirTrackerSettings s;
        s.fillAmount = amount;
        s.boost = boost;
        s.transientLift = transient;
        s.gloss = gloss;
        s.fillOn = fillOn; // the notch's part stays at 0 dB, Q 8, fixed
        const auto result = updateAirTracker (tracker, analysis.analyse (sampleRate, ringFreq), s);
        targets = { result.lowGain, result.highGain, result.topGain };
    }

    gains.lower += bandGlide * (targets.lower - gains.lower);
    gains.upper += bandGlide * (targets.upper - gains.upper);
    gains.top += topGlide * (targets.top - gains.top);

    // The common generator advances every sample, even with band solo or while the bands are not
    // heard.
    const double common = (2.0 * mulberry32 (generators.common) - 1.0) * noiseScale;
    const double shared = sharedScale * common;

    // At fill 0, with every gain at 0 and aimed at 0, the bands are not heard: the generators run
    // on, the filters stand still and start from silence when the fill is heard again.
    const bool heard = amount != 0.0 || gains.lower != 0.0 || gains.upper != 0.0 || gains.top != 0.0
                       || targets.lower != 0.0 || targets.upper != 0.0 || targets.top != 0.0;
    // The filters are cleared on the switch to heard, so they start from silence rather than from
    // the state they held before.
    if (heard && !filtersHeard)
        for (auto& section : sections)
            section.clearState();
    filtersHeard = heard;

    std::uint32_t* channelGenerators[2] = { &generators.left, &generators.right };
    for (int c = 0; c < 2; ++c)
    {
        // With band solo the channel generator is not stepped.
        if (!fillOn)
        {
            out[c] = 0.0f;
            continue;
        }
        // Uniform noise in -4.8..4.8, weighted by ownScale, plus the shared part.
        const auto noise = (float) ((2.0 * mulberry32 (*channelGenerators[c]) - 1.0) * noiseScale * ownScale + shared);
        if (!heard)
        {
            out[c] = 0.0f;
            continue;
        }
        const auto lower = (float) sections[lowerBandPass].process (noise, c);
        const auto upper = (float) sections[upperBandPass].process (noise, c);
        // The top band is a high-pass at the corner followed by a low-pass at 18 kHz.
        const auto top = (float) sections[topLowPass].process ((float) sections[topHighPass].process (noise, c), c);
        out[c] = (float) (top * gains.top + (upper * gains.upper + lower * gains.lower));
    }
}
