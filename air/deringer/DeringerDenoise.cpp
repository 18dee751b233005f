/*
 * Denoises the ring range per row, smoothing each bin's gain toward 1 and spending any cut mostly
 * on bins near their background. update estimates each bin's noise, steered by a presence
 * probability with a fixed 15 dB prior, then forms a decision-directed Wiener gain, weights it by
 * how close the bin is to its background, and smooths it into a gain. apply multiplies by those
 * gains. Both run only while isOn holds, so while off the gains stay as they last were.
 */
#include "air/deringer/DeringerDenoise.h"

#include <algorithm>
#include <cmath>

void DeringerDenoise::prepare()
{
    for (auto& r : rows)
        for (auto* v : { &r.noise, &r.presence, &r.cleanPower, &r.gain })
            v->assign ((size_t) DeringerLayout::maxHalf, 0.0f);
    reset();
}

void DeringerDenoise::reset() noexcept
{
    for (auto& r : rows)
    {
        for (auto* v : { &r.noise, &r.presence, &r.cleanPower })
            std::fill (v->begin(), v->end(), 0.0f);
        std::fill (r.gain.begin(), r.gain.end(), 1.0f);
    }
}

void DeringerDenoise::update (std::int32_t row, const float* level, const float* background,
                              const DeringerFrame& frame) noexcept
{
    if (!isOn (frame.settings))
        return;

    auto& r = rows[(size_t) row];
    const auto& layout = frame.layout;
    const double amount = frame.settings.denoise;
    constexpr double prior = 31.622776601683793;      // 10^1.5: a fixed a-priori SNR of 15 dB
    constexpr double gainFloor = 0.24494897427831781; // sqrt 0.06
    const double presenceStep = layout.coefficient (0.15);
    const double noiseStep = layout.coefficient (0.072);
    const double gainStep = layout.coefficient (0.08);
    const double decisionWeight = std::exp (-layout.framePeriod / 0.79);

    for (std::int32_t k = frame.ring.first; k <= frame.ring.last; ++k)
    {
        const auto i = (size_t) k;
        const double power = dbToPower (level[k]);
        // A zero estimate means none yet, so the first frame starts from the bin's own power.
        double noise = r.noise[i] > 0.0f ? (double) r.noise[i] : power + 1.0e-20;

        // The presence probability from the ratio of power to noise. With power equal to noise,
        // exp(-31.6/32.6) is about 0.38, giving 1/(1 + 32.6 * 0.38), about 0.075.
        double presence = 1.0 / (1.0 + (1.0 + prior) * std::exp (-(power / noise) * prior / (1.0 + prior)));
        moveToward (r.presence[i], presence, presenceStep);
        // Once the smoothed presence passes 0.99, the instant value is held to 0.99, so the noise
        // estimate keeps moving slightly.
        if (r.presence[i] > 0.99f)
            presence = std::min (presence, 0.99);

        // The estimate steps toward the frame's power in proportion to the chance that no signal
        // is present.
        noise += ((1.0 - presence) * power + presence * noise - noise) * noiseStep;
        r.noise[i] = (float) noise;

        // Mixes last frame's clean power over noise, weighted by a 0.79 s time constant, with this
        // frame's ratio less 1, floored at 0.
        const double snr =
            decisionWeight * r.cleanPower[i] / noise + (1.0 - decisionWeight) * std::max (power / noise - 1.0, 0.0);
        const double wiener = std::max (snr / (snr + 1.0), gainFloor);
        r.cleanPower[i] = (float) (wiener * wiener * power);

        // Weight 1 at or below the background, 0 at 8 dB over; 4 dB gives 0.5.
        const double weight = clampTo (1.0 - ((double) level[k] - background[k]) / 8.0, 0.0, 1.0);
        // At full amount, weight 1 and the Wiener gain at its floor, the target is 1 - 0.8 *
        // 0.755, about 0.40.
        moveToward (r.gain[i], 1.0 - weight * 0.8 * amount * (1.0 - wiener), gainStep);
    }
}

void DeringerDenoise::apply (std::int32_t channel, DeringerFrame& frame) const noexcept
{
    if (!isOn (frame.settings))
        return;
    const auto& gains = rows[(size_t) frame.rowOf (channel)].gain;
    auto& x = frame.channels[channel];
    for (std::int32_t k = frame.ring.first; k <= frame.ring.last; ++k)
        if (gains[(size_t) k] <= 0.999f)
            x.scale (k, gains[(size_t) k]);
}
