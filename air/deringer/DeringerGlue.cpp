/*
 * Adds a quiet random-phase bed over the glue range that follows each channel's own local
 * spectrum. drawPhases must run once per frame before apply, so both channels rotate by the same
 * phases. Each channel smooths its own local power, the mean over plus and minus a third octave,
 * taken from prefix sums. It then adds a vector sized from that power along the bin's direction,
 * turned by the frame's phase.
 */
#include "air/deringer/DeringerGlue.h"

#include <algorithm>
#include <cmath>

namespace
{
const double thirdOctaveDown = std::pow (2.0, -1.0 / 3.0);
const double thirdOctaveUp = std::pow (2.0, 1.0 / 3.0);
} // namespace

void DeringerGlue::prepare()
{
    for (auto& v : localPower)
        v.assign ((size_t) DeringerLayout::maxHalf, 0.0f);
    phases.allocate ((size_t) DeringerLayout::maxHalf);
    power.allocate ((size_t) DeringerLayout::maxHalf);
    reset();
}

void DeringerGlue::reset() noexcept
{
    for (auto& v : localPower)
        std::fill (v.begin(), v.end(), 0.0f);
}

void DeringerGlue::drawPhases (const DeringerFrame& frame, DeringerRandom& random) noexcept
{
    for (std::int32_t j = frame.layout.glue.first; j <= frame.layout.glue.last; ++j)
        phases.draw (j, random);
}

void DeringerGlue::apply (std::int32_t channel, DeringerFrame& frame) noexcept
{
    const auto& layout = frame.layout;
    const BinSpan range = layout.glue;
    if (range.isEmpty())
        return;

    auto& x = frame.channels[channel];
    auto& local = localPower[(size_t) channel];

    // The prefix window is widened by a third octave on both sides, so every bin's own window fits
    // inside it, clipped to bins 1 .. half - 1; meanOver clips the windows again.
    const auto first = std::max (1, (std::int32_t) std::floor (range.first * thirdOctaveDown));
    const auto last = std::min ((std::int32_t) std::ceil (range.last * thirdOctaveUp), layout.half - 1);
    power.begin (first);
    for (std::int32_t k = first; k <= last; ++k)
        power.add (x.power (k));

    const double rise = layout.coefficient (0.02), fall = layout.coefficient (0.008);
    // 10^-0.845 is about -16.9 dB in amplitude, scaled by the glue amount and by sqrt(overlap).
    const double scale = std::pow (10.0, -0.845) * frame.settings.glue * layout.noiseScale;
    for (std::int32_t j = range.first; j <= range.last; ++j)
    {
        const double mean = power.meanOver ((std::int32_t) std::floor (j * thirdOctaveDown),
                                            (std::int32_t) std::ceil (j * thirdOctaveUp));
        auto& p = local[(size_t) j];
        moveToward (p, mean, mean > p ? rise : fall);
        const double amplitude = scale * std::sqrt ((double) p);
        // Nothing is added when glue is 0 or the local power is still 0.
        if (amplitude <= 0.0)
            continue;
        // unitPhasorOf gives 1 for empty bins, so they get the noise at the random phase alone.
        const auto direction = unitPhasorOf (x, j).rotatedBy (phases.cosine[(size_t) j], phases.sine[(size_t) j]);
        x.add (j, amplitude * direction.re, amplitude * direction.im);
    }
}
