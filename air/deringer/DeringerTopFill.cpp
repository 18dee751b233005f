/*
 * Gives each channel back, per band, the energy its ring cut took and did not return. The ring cut
 * fills removed and returned through the tally, which points into this object's arrays, between
 * beginChannel and balance. balance then sets each bin's target from the channel's floor plus 3
 * dB, caps every band's missing energy and adds noise to the band's bins in proportion to their
 * targets.
 */
#include "air/deringer/DeringerTopFill.h"

#include <algorithm>
#include <cmath>

void DeringerTopFill::prepare (double sampleRate)
{
    const auto bands = (std::size_t) topFillBandCountFor (sampleRate);
    for (auto* v : { &removed, &returned, &target, &ratio })
        v->assign (bands, 0.0);
    bandOfBin.assign ((size_t) DeringerLayout::maxHalf, -1);
    targetPower.assign ((size_t) DeringerLayout::maxHalf, 0.0f);
    phases.allocate ((size_t) DeringerLayout::maxHalf);
    // The tally holds raw pointers into the vectors, so it must be set after they have reached
    // their final size.
    account = { bandOfBin.data(), removed.data(), returned.data() };
    clearFigures();
}

void DeringerTopFill::configure (const DeringerLayout& layout) noexcept
{
    for (std::int32_t k = 0; k < DeringerLayout::maxHalf; ++k)
        bandOfBin[(size_t) k] = k < layout.half ? std::min (layout.topFillBandOf (k), bandCount() - 1) : -1;
    clearFigures();
}

void DeringerTopFill::drawPhases (const DeringerFrame& frame, DeringerRandom& random) noexcept
{
    for (std::int32_t j = frame.ring.first; j <= frame.ring.last; ++j)
        phases.draw (j, random);
}

void DeringerTopFill::beginChannel() noexcept
{
    for (auto* v : { &removed, &returned, &target, &ratio })
        std::fill (v->begin(), v->end(), 0.0);
}

void DeringerTopFill::balance (std::int32_t channel, DeringerFrame& frame, const float* reference,
                               DeringerRandom& random) noexcept
{
    auto& x = frame.channels[channel];
    const BinSpan ring = frame.ring;

    double current = 0.0;
    for (std::int32_t j = ring.first; j <= ring.last; ++j)
    {
        const std::int32_t band = bandOfBin[(size_t) j];
        if (band < 0)
            continue;
        const double p = dbToPower (reference[j] + 3.0);
        targetPower[(size_t) j] = (float) p;
        // target only ever adds up, so beginChannel must already have zeroed it for this channel.
        target[(size_t) band] += p;
        current += x.power (j);
    }

    const double headroom = std::pow (10.0, 0.3) - 1.0;
    double total = 0.0;
    for (std::size_t band = 0; band < removed.size(); ++band)
    {
        // Example: removed 2.0, returned 0.5 and topFill 1 give 1.5; with a target of 1.0 the cap
        // of about 0.995 wins, and ratio is 0.995.
        const double missing =
            std::min ((removed[band] - returned[band]) * frame.settings.topFill, target[band] * headroom);
        ratio[band] = (missing > 0.0 && target[band] > 0.0) ? missing / target[band] : 0.0;
        if (ratio[band] > 0.0)
            total += missing;
    }
    figures[channel] = current > 0.0 ? 10.0 * std::log10 (total / current + 1.0) : 0.0;
    // A NaN total also leaves here.
    if (!(total > 0.0))
        return;

    const double noiseScale = frame.layout.noiseScale;
    for (std::int32_t j = ring.first; j <= ring.last; ++j)
    {
        const std::int32_t band = bandOfBin[(size_t) j];
        if (band < 0 || !(ratio[(size_t) band] > 0.0))
            continue;
        // Mid/side draws a fresh phase per bin and per channel. Otherwise the channel's own phase
        // is turned by the rotation that drawPhases shares between the channels.
        const Phasor direction =
            frame.midSide ? random.nextPhasor()
                          : unitPhasorOf (x, j).rotatedBy (phases.cosine[(size_t) j], phases.sine[(size_t) j]);
        // Each bin gets ratio times its own target power, so a band's bins add up to its missing
        // energy before noiseScale.
        const double amplitude = std::sqrt (targetPower[(size_t) j] * ratio[(size_t) band]) * noiseScale;
        x.add (j, amplitude * direction.re, amplitude * direction.im);
    }
}
