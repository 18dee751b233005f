/*
 * Cuts whatever stands above the predicted top-end level, per row. The prediction extends a line
 * fitted to the background over contourFit, anchored at that span's last bin, upward through the
 * top span. update smooths each bin's excess and turns it into a capped cut, or fades everything
 * while off. It also keeps each row's largest cut so that apply can skip rows with nothing to do.
 */
#include "air/deringer/DeringerContour.h"

#include <algorithm>
#include <cmath>

void DeringerContour::prepare()
{
    for (auto& r : rows)
    {
        r.excess.assign ((size_t) DeringerLayout::maxHalf, 0.0f);
        r.cut.assign ((size_t) DeringerLayout::maxHalf, 0.0f);
    }
    reset();
}

void DeringerContour::reset() noexcept
{
    clearRow (0);
    clearRow (1);
}

void DeringerContour::clearRow (std::int32_t row) noexcept
{
    auto& r = rows[(size_t) row];
    std::fill (r.excess.begin(), r.excess.end(), 0.0f);
    std::fill (r.cut.begin(), r.cut.end(), 0.0f);
    r.maximum = 0.0;
}

void DeringerContour::update (std::int32_t row, const float* level, const float* background, std::int32_t holdCounter,
                              const DeringerFrame& frame) noexcept
{
    const auto& layout = frame.layout;
    const BinSpan top = layout.top;
    // The top span needs at least two bins.
    if (top.first >= top.last)
        return;

    auto& r = rows[(size_t) row];
    const auto& s = frame.settings;

    if (!isOn (s))
    {
        // A maximum of exactly 0 means a cleared row with nothing left to fade; at 0.01 dB or
        // below the row is zeroed so the fade ends.
        if (r.maximum == 0.0)
            return;
        if (r.maximum <= 0.01)
        {
            clearRow (row);
            return;
        }
        // The per-frame factor for a 0.3 s time constant. Excess decays as well, so switching back
        // on starts from the faded state.
        const double decay = std::exp (-layout.framePeriod / 0.3);
        r.maximum = 0.0;
        for (std::int32_t i = top.first; i <= top.last; ++i)
        {
            r.excess[(size_t) i] = (float) (r.excess[(size_t) i] * decay);
            r.cut[(size_t) i] = (float) (r.cut[(size_t) i] * decay);
            r.maximum = std::max (r.maximum, (double) r.cut[(size_t) i]);
        }
        return;
    }

    const auto fit = fitSlopePerOctave (background, layout.contourFit);
    if (!fit.valid)
        return;

    const double atTen = std::log2 ((double) layout.contourFit.last);
    const double levelAtTen = fit.intercept + fit.slope * atTen;
    // Flatter or rising fits are replaced by -3 dB per octave: with a -1 fit, one octave above the
    // anchor the prediction is 3 dB lower, plus the 2 dB allowance.
    const double slope = std::min (fit.slope, -3.0);
    const double rise = layout.coefficient (0.7), fall = layout.coefficient (0.3);
    // The cap never drops below 15 dB, even when maxCut is lower.
    const double limit = std::max (s.maxCut, 15.0);

    r.maximum = 0.0;
    for (std::int32_t i = top.first; i <= top.last; ++i)
    {
        const auto k = (size_t) i;
        const double predicted = (std::log2 ((double) i) - atTen) * slope + levelAtTen + 2.0;
        // The seven-bin median ignores an isolated peak; it reads i ± 3, which the top span's
        // guard margin keeps in range.
        double u = std::max (0.0, (double) medianOfSeven (level, i) - predicted);
        // While the hold counter runs, the excess target cannot grow, only stay or fall.
        if (holdCounter > 0)
            u = std::min (u, (double) r.excess[k]);
        moveToward (r.excess[k], u, u > r.excess[k] ? rise : fall);
        r.cut[k] = (float) std::min (r.excess[k] * s.contour, limit);
        r.maximum = std::max (r.maximum, (double) r.cut[k]);
    }
}

void DeringerContour::apply (std::int32_t channel, DeringerFrame& frame) const noexcept
{
    const auto& r = rows[(size_t) frame.rowOf (channel)];
    // The negated test also skips a NaN maximum.
    if (!(r.maximum > 0.01))
        return;
    auto& x = frame.channels[channel];
    for (std::int32_t i = frame.layout.top.first; i <= frame.layout.top.last; ++i)
        if (r.cut[(size_t) i] >= 0.01f)
            x.scale (i, dbToGainExp ((double) -r.cut[(size_t) i]));
}
