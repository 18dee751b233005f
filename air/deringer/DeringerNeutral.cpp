/*
 * Turns down third-octave bands from 2 to 16 kHz by their long-term excess over a fixed tilt and
 * by sudden jumps, and swaps part of a jumping band's bins for random-phase noise. prepare builds
 * the tilt and buffers, and configure maps each bin to a fractional band for the layout's bin
 * width. Each frame, measure updates the smoothed band levels and gains from both channels and
 * spreads them into per-bin gains and resynth amounts. drawResynthPhases then picks the random
 * phases, and apply uses both on one channel, reading whatever the latest measure wrote.
 */
#include "air/deringer/DeringerNeutral.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double neutralCentres[] = { 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000 };
const double sixthOctaveDown = std::pow (2.0, -1.0 / 6.0);
const double sixthOctaveUp = std::pow (2.0, 1.0 / 6.0);

// The model's power over [f1, f2): flat below 200 Hz, -5 dB per octave above, in 2 Hz steps.
double tiltPower (double f1, double f2) noexcept
{
    double sum = 0.0;
    // Each 2 Hz step adds its density times the step width; the density 10^(-0.5 log2(f/200)) is 5
    // dB down per octave above 200 Hz, about 0.316 at 400 Hz.
    for (double f = f1; f < f2; f += 2.0)
        sum += 2.0 * (f < 200.0 ? 1.0 : std::pow (10.0, -0.5 * std::log2 (f / 200.0)));
    return sum;
}
} // namespace

std::array<double, DeringerNeutral::bands> DeringerNeutral::tiltReference() noexcept
{
    std::array<double, bands> reference{};
    // The model's 500..2000 Hz power is 0 dB, so each band's value is its model level relative to
    // that span.
    const double p0 = tiltPower (500.0, 2000.0);
    for (std::size_t i = 0; i < bands; ++i)
        reference[i] =
            10.0 * std::log10 (tiltPower (neutralCentres[i] * sixthOctaveDown, neutralCentres[i] * sixthOctaveUp) / p0);
    return reference;
}

void DeringerNeutral::prepare()
{
    const auto reference = tiltReference();
    for (std::size_t i = 0; i < bands; ++i)
        tilt[i] = (float) reference[i];
    // Starting the long-term levels on the tilt leaves them 2 dB short of any excess, so the first
    // seconds give no neutral cut.
    longTerm = tilt;
    peakHold = -200.0;

    for (auto* v : { &bandPosition, &neutralGain, &resynthPerBin })
        v->assign ((size_t) DeringerLayout::maxHalf, 0.0f);
    phases.allocate ((size_t) DeringerLayout::maxHalf);
    power.allocate ((size_t) DeringerLayout::maxHalf);
    reset();
}

void DeringerNeutral::configure (const DeringerLayout& layout) noexcept
{
    for (std::int32_t k = 0; k < DeringerLayout::maxHalf; ++k)
        bandPosition[(size_t) k] =
            k < 1 ? -1.0f : (float) clampTo (3.0 * std::log2 (k * layout.binWidth / 2000.0), -1.0, bands - 1.0);
    std::fill (neutralGain.begin(), neutralGain.end(), 1.0f);
    std::fill (resynthPerBin.begin(), resynthPerBin.end(), 0.0f);
    active = false;
}

void DeringerNeutral::reset() noexcept
{
    bandPower.fill (0.0);
    gain.fill (0.0f);
    resynthSmoothed.fill (0.0f);
    referencePower = 0.0;
    active = false;
}

double DeringerNeutral::interpolate (const std::array<float, bands>& perBand, double p) const noexcept
{
    // Below band 0 the value fades linearly to nothing at position -1, so cuts die out over the
    // third octave under 2 kHz.
    if (p < 0.0)
        return (p + 1.0) * perBand[0];
    const auto i = (std::size_t) p;
    // At position 9 the next band is band 9 itself, so the top band's value holds above 16 kHz;
    // position 2.5 gives the mean of bands 2 and 3.
    const std::size_t next = std::min (i + 1, bands - 1);
    return perBand[i] + (perBand[next] - perBand[i]) * (p - (double) i);
}

void DeringerNeutral::measure (const DeringerFrame& frame) noexcept
{
    const auto& s = frame.settings;
    const bool on = isOn (s);
    // Once switched off the stage keeps running until every gain and amount has decayed, so the
    // cut fades rather than stopping.
    if (!on && !active)
        return;

    const auto& layout = frame.layout;
    const auto powerOver = [&frame] (BinSpan span)
    {
        double sum = 0.0;
        for (std::int32_t k = span.first; k <= span.last; ++k)
            sum += frame.channels[0].power (k) + frame.channels[1].power (k);
        return sum;
    };

    const double quick = layout.coefficient (0.3), learn = layout.coefficient (10.0), slow = layout.coefficient (1.0);
    moveToward (referencePower, powerOver (layout.neutralReference), quick);
    const double r = 10.0 * std::log10 (referencePower + 1.0e-30);
    // The hold falls 0.5 dB per second and jumps up to any louder reference level.
    peakHold = std::max (peakHold - 0.5 * layout.framePeriod, r);
    // A passage 45 dB or more under the recent peak teaches nothing.
    const bool gated = r <= peakHold - 45.0;

    bool anyActive = false;
    for (std::size_t i = 0; i < bands; ++i)
    {
        moveToward (bandPower[i], powerOver (layout.neutralBands[i]), quick);
        const double rel = 10.0 * std::log10 ((bandPower[i] + 1.0e-30) / (referencePower + 1.0e-30));
        if (!gated)
            moveToward (longTerm[i], rel, learn);
        const double jump = std::max (0.0, rel - longTerm[i] - 1.5);

        double gainTarget = 0.0, resynthTarget = 0.0;
        if (on && !gated)
        {
            // Example: a long-term level 6 dB over the tilt, no jump and neutral 1 give 0.6 x (6 -
            // 2) = 2.4 dB of cut, capped at 9 dB; a 3 dB jump over the 1.5 dB margin sets a
            // resynth target of 0.5.
            gainTarget =
                std::min (9.0, (0.6 * std::max (0.0, (double) longTerm[i] - tilt[i] - 2.0) + jump) * s.neutral);
            resynthTarget = s.resynth > 0.0 ? std::min (1.0, jump / 6.0) : 0.0;
        }
        // Rises use the 0.3 s step and falls the 1 s one; off or gated, the targets are 0, so
        // gains and amounts only fall.
        moveToward (gain[i], gainTarget, gainTarget > gain[i] ? quick : slow);
        moveToward (resynthSmoothed[i], resynthTarget, resynthTarget > resynthSmoothed[i] ? quick : slow);
        anyActive = anyActive || gain[i] > 0.01f || resynthSmoothed[i] > 0.001f;
    }
    active = anyActive;
    if (!active)
        return;

    for (std::int32_t k = layout.neutralGainStart; k < layout.half; ++k)
    {
        const double p = bandPosition[(size_t) k];
        neutralGain[(size_t) k] = (float) dbToGainExp (-interpolate (gain, p));
        resynthPerBin[(size_t) k] =
            layout.resynth.contains (k) ? (float) (interpolate (resynthSmoothed, p) * s.resynth) : 0.0f;
    }
}

void DeringerNeutral::drawResynthPhases (const DeringerFrame& frame, DeringerRandom& random) noexcept
{
    // Same 0.001 threshold that apply skips on, so every bin apply resynthesises has a phase from
    // the latest draw.
    for (std::int32_t j = frame.layout.resynth.first; j <= frame.layout.resynth.last; ++j)
        if (resynthPerBin[(size_t) j] >= 0.001f)
            phases.draw (j, random);
}

void DeringerNeutral::apply (std::int32_t channel, DeringerFrame& frame) noexcept
{
    const auto& layout = frame.layout;
    auto& x = frame.channels[channel];
    for (std::int32_t k = layout.neutralGainStart; k < layout.half; ++k)
        if (neutralGain[(size_t) k] <= 0.9999f)
            x.scale (k, neutralGain[(size_t) k]);

    const BinSpan range = layout.resynth;
    if (!(frame.settings.resynth > 0.0) || range.isEmpty())
        return;

    // The prefix sums reach a sixth of an octave past each end of the span, within bins 1 ..
    // half-1. They are taken after the neutral gains, so the noise matches the turned-down level.
    const auto first = std::max (1, (std::int32_t) std::floor (range.first * sixthOctaveDown));
    const auto last = std::min ((std::int32_t) std::ceil (range.last * sixthOctaveUp), layout.half - 1);
    power.begin (first);
    for (std::int32_t k = first; k <= last; ++k)
        power.add (x.power (k));

    for (std::int32_t j = range.first; j <= range.last; ++j)
    {
        const double a = resynthPerBin[(size_t) j];
        if (a < 0.001)
            continue;
        const double w = power.meanOver ((std::int32_t) std::floor (j * sixthOctaveDown),
                                         (std::int32_t) std::ceil (j * sixthOctaveUp));
        const auto noise = unitPhasorOf (x, j).rotatedBy (phases.cosine[(size_t) j], phases.sine[(size_t) j]);
        // keep squared plus a is 1: with a = 0.5 the bin keeps 0.71 of its amplitude, and the
        // noise brings half the local mean power. noiseScale makes up for random-phase frames
        // adding in power across the overlap.
        const double keep = std::sqrt (1.0 - a), add = std::sqrt (a * w) * layout.noiseScale;
        x.re[j] = (float) (keep * x.re[j] + add * noise.re);
        x.im[j] = (float) (keep * x.im[j] + add * noise.im);
    }
}
