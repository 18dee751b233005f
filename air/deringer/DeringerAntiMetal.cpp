/*
 * Finds sharp, phase-steady peaks in the metal range, cuts them, and gives the removed energy back
 * within each third-octave band. For each row, detect turns the peaks it finds into a per-bin cut
 * in dB that rises with an 8 ms time constant and falls with an 80 ms one, spreads that cut into
 * spreadCut, and sets the weights that decide which bins take energy back. For each channel, apply
 * then cuts by its row's spreadCut and hands the removed energy back per band. configure must run
 * after prepare and after every layout change, because bandPosition depends on the bin width.
 */
#include "air/deringer/DeringerAntiMetal.h"

#include "air/deringer/DeringerRingAnalysis.h"

#include <algorithm>
#include <cmath>

void DeringerAntiMetal::prepare()
{
    // Every row vector gets maxHalf entries; reset then sets the weights to 1.
    for (auto& r : rows)
        for (auto* v : { &r.cut, &r.spreadCut, &r.weight })
            v->assign ((size_t) DeringerLayout::maxHalf, 0.0f);
    bandPosition.assign ((size_t) DeringerLayout::maxHalf, 0.0f);
    reset();
}

void DeringerAntiMetal::configure (const DeringerLayout& layout) noexcept
{
    // 3 log2(f / 1600) is the fractional index among bands centred on 1600 * 2^(k/3) Hz; a bin at
    // 3200 Hz gives 3.0. Bin 0 is set to 0 because log2(0) is undefined, and the rest are clamped
    // to the last band.
    const auto last = (double) (DeringerLayout::metalBandCount - 1);
    for (std::int32_t k = 0; k < DeringerLayout::maxHalf; ++k)
        bandPosition[(size_t) k] =
            k < 1 ? 0.0f : (float) clampTo (3.0 * std::log2 (k * layout.binWidth / 1600.0), 0.0, last);
    reset();
}

void DeringerAntiMetal::reset() noexcept
{
    for (auto& r : rows)
    {
        std::fill (r.cut.begin(), r.cut.end(), 0.0f);
        std::fill (r.spreadCut.begin(), r.spreadCut.end(), 0.0f);
        std::fill (r.weight.begin(), r.weight.end(), 1.0f);
    }
    weightedDb.fill (0.0f);
    broadbandDb.fill (0.0f);
    active = false;
}

void DeringerAntiMetal::detect (std::int32_t row, const DeringerRingAnalysis& analysis,
                                const DeringerFrame& frame) noexcept
{
    const auto& layout = frame.layout;
    const BinSpan range = layout.metalCut;
    auto& r = rows[(size_t) row];
    const bool on = isOn (frame.settings);
    // When switched off, work continues only while a cut is left at the range's first bin or the
    // flag is still set, so cuts can fade out.
    if (range.isEmpty() || !(on || r.cut[(size_t) range.first] > 0.0f || active))
        return;

    const float* level = analysis.level();
    const float* background = analysis.background (row);
    const double rise = layout.coefficient (0.008), fall = layout.coefficient (0.08);

    bool anyCut = false;
    for (std::int32_t l = range.first; l <= range.last; ++l)
    {
        const auto i = (size_t) l;
        double y = 0.0;
        if (on)
        {
            const double d = (double) level[l] - background[l];
            const float v = level[l];
            // A peak stands more than 6 dB over its background, is no lower than the bins two to
            // either side, and is at least 6 dB above the louder of the bins three away. metalCut
            // stays four bins inside the guard, so l - 3 and l + 3 stay inside the ring bounds.
            const bool peak = d > 6.0 && v >= level[l - 1] && v >= level[l + 1] && v >= level[l - 2]
                              && v >= level[l + 2] && v >= std::max (level[l - 3], level[l + 3]) + 6.0f;
            if (peak)
                y = clampTo ((analysis.fastPhaseSteadiness (row, l) - 0.6) * 4.0, 0.0, 1.0) * std::min (d - 2.0, 9.0)
                    * 0.6 * frame.settings.metal;
            moveToward (r.cut[i], y, y >= r.cut[i] ? rise : fall);
        }
        else
        {
            // While switched off, every cut only decays at the fall rate.
            moveToward (r.cut[i], 0.0, fall);
        }
        anyCut = anyCut || r.cut[i] > 0.01f;
    }
    spreadAcrossBins (r.cut.data(), r.spreadCut.data(), range, layout);

    // Row 1 adds its state to row 0's of the same frame.
    active = row == 1 ? (anyCut || active) : anyCut;

    if (!on)
        return;
    const std::int32_t first = layout.metalBands.front().first, last = layout.metalBands.back().last;
    // Inside frame.extended, a bin up to 3 dB above its background has weight 1, and the weight
    // falls to 0 at 6 dB (4.5 dB gives 0.5), so peaks themselves take nothing back. Bins outside
    // get 1.
    for (std::int32_t m = std::max (first, 1); m <= last; ++m)
        r.weight[(size_t) m] = frame.extended.contains (m)
                                   ? (float) clampTo ((6.0 - ((double) level[m] - background[m])) / 3.0, 0.0, 1.0)
                                   : 1.0f;
}

void DeringerAntiMetal::apply (std::int32_t channel, DeringerFrame& frame) noexcept
{
    const auto& layout = frame.layout;
    const auto& r = rows[(size_t) frame.rowOf (channel)];
    auto& x = frame.channels[channel];

    const auto bandEnergy = [&x, &layout] (std::size_t b, const float* weight)
    {
        double sum = 0.0;
        const BinSpan s = layout.metalBands[b];
        for (std::int32_t k = s.first; k <= s.last; ++k)
            sum += (weight != nullptr ? weight[k] : 1.0) * x.power (k);
        return sum;
    };

    // Band energies are taken before any cut, so before minus after is exactly what the cut
    // removed.
    for (std::size_t b = 0; b < bands; ++b)
        before[b] = bandEnergy (b, nullptr);

    // Cuts below 0.01 dB are skipped; the others become gains of 10^(-cut/20).
    for (std::int32_t l = layout.metalCut.first; l <= layout.metalCut.last; ++l)
        if (r.spreadCut[(size_t) l] >= 0.01f)
            x.scale (l, dbToGainExp ((double) -r.spreadCut[(size_t) l]));

    // Up to +3 dB back to the weighted bins; what they cannot take goes broadband, up to +4 dB.
    const double weightedLimit = std::pow (10.0, 0.3), broadbandLimit = std::pow (10.0, 0.4);
    // f is the power factor that would return all of the removed energy through the weighted bins.
    // Past +3 dB, m is what those bins give back at the cap, and g spreads the rest over the whole
    // band after that boost. Example: weighted 1, after 10, removed 3 gives f 4, m 0.995, g 1 +
    // 2.005/10.995 = 1.18, so 3.0 dB and 0.73 dB.
    for (std::size_t b = 0; b < bands; ++b)
    {
        after[b] = bandEnergy (b, nullptr);
        weighted[b] = bandEnergy (b, r.weight.data());
        const double removed = std::max (0.0, before[b] - after[b]);
        // The tiny term keeps an empty band finite; a band with nothing removed gets f = 1, that
        // is 0 dB.
        double f = removed / (weighted[b] + 1.0e-30) + 1.0;
        double g = 1.0;
        if (f > weightedLimit)
        {
            const double m = (weightedLimit - 1.0) * weighted[b];
            g = std::min (broadbandLimit, (removed - m) / (m + after[b] + 1.0e-30) + 1.0);
            f = weightedLimit;
        }
        weightedDb[b] = (float) (10.0 * std::log10 (f));
        broadbandDb[b] = (float) (10.0 * std::log10 (g));
    }

    const std::int32_t first = layout.metalBands.front().first, last = layout.metalBands.back().last;
    for (std::int32_t k = std::max (first, 1); k <= last; ++k)
    {
        // Each bin's gains are interpolated between its two nearest bands; next is clamped, so the
        // top band uses its own value.
        const double p = bandPosition[(size_t) k];
        const auto i = (std::size_t) p;
        const std::size_t next = std::min (i + 1, bands - 1);
        const double t = p - (double) i;
        const double u = weightedDb[i] + (weightedDb[next] - weightedDb[i]) * t;
        const double v = broadbandDb[i] + (broadbandDb[next] - broadbandDb[i]) * t;
        if (u < 0.01 && v < 0.01)
            continue;
        // The weighted boost applies in proportion to the bin's weight, so a weight-0 peak bin
        // gets only the broadband gain. The square root turns the power gain into an amplitude
        // gain.
        x.scale (k, std::sqrt (((dbToPower (u) - 1.0) * r.weight[(size_t) k] + 1.0) * dbToPower (v)));
    }
}
