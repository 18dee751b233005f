/*
 * Provides the log-frequency slope fit and the seven-value median that the stages use to measure
 * dB spectra.
 */
#include "air/deringer/DeringerCommon.h"

#include <algorithm>
#include <array>

SlopeFit fitSlopePerOctave (const float* db, BinSpan span) noexcept
{
    SlopeFit fit;
    // Spans that start at bin 0, where log2 is undefined, or hold fewer than 8 bins give an
    // invalid fit.
    if (span.first < 1 || span.last - span.first + 1 < 8)
        return fit;

    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::int32_t j = span.first; j <= span.last; ++j)
    {
        const double x = std::log2 ((double) j);
        const double y = db[j];
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = (double) (span.last - span.first + 1);
    const double denominator = n * sxx - sx * sx;
    // Written as a negated comparison so a NaN denominator is also rejected.
    if (!(denominator > 1.0e-9))
        return fit;

    fit.valid = true;
    fit.slope = (n * sxy - sx * sy) / denominator;
    fit.intercept = (sy - fit.slope * sx) / n;
    return fit;
}

float medianOfSeven (const float* db, std::int32_t centre) noexcept
{
    // A fixed exchange network that leaves the median in the middle slot.
    std::array<float, 7> p;
    // Reads db[centre - 3] to db[centre + 3], so callers must keep those indices inside the array.
    for (std::int32_t i = 0; i < 7; ++i)
        p[(std::size_t) i] = db[centre - 3 + i];
    const auto order = [&p] (std::size_t a, std::size_t b)
    {
        const float lo = std::min (p[a], p[b]), hi = std::max (p[a], p[b]);
        p[a] = lo;
        p[b] = hi;
    };
    order (0, 5);
    order (0, 3);
    order (1, 6);
    order (2, 4);
    order (0, 1);
    order (3, 5);
    order (2, 6);
    order (2, 3);
    order (3, 6);
    order (4, 5);
    order (1, 4);
    order (1, 3);
    order (3, 4);
    return p[3];
}
