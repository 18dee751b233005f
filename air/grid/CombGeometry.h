#pragma once

#include "air/grid/GridFold.h"
#include "air/grid/GridTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// The block geometry shared by the comb tracking and the short-segment comb: whole grid periods
// per block (about half a second), and the harmonics of each comb band.
struct CombGeometry
{
    int period = 0;      // samples per grid period, and the bins of every on-grid fold
    int maxHarmonic = 0; // the highest harmonic read: period / 2 - 1
    double inc = 0.0;    // grid phase per sample, in cycles
    bool wholePeriod = false;
    int framesPerBlock = 0;
    int blockLength = 0;
    int blockCount = 0;

    // False when the rate gives fewer than 4 samples per period: nothing can be measured then.
    bool usable() const noexcept { return period >= 4 && blockLength > 0 && blockCount > 0; }

    CombGeometry (double fs, double gridHz, std::int64_t n) noexcept
    {
        if (!(fs > 0.0) || !(gridHz > 0.0) || !std::isfinite (fs) || !std::isfinite (gridHz) || n <= 0)
            return;
        const double periodSamples = roundHalfUp (fs / gridHz);
        if (!(periodSamples >= 4.0 && periodSamples < 1.0e7))
            return;
        period = (int) periodSamples;
        maxHarmonic = period / 2 - 1;
        inc = gridHz / fs;
        wholePeriod = isWholePeriod (inc, period);
        framesPerBlock = std::max (4, (int) std::min (1.0e6, roundHalfUp (0.5 * gridHz)));
        const std::int64_t length = (std::int64_t) period * framesPerBlock;
        if (length > (std::int64_t) 1 << 30)
            return;
        blockLength = (int) length;
        blockCount = (int) ((n + blockLength - 1) / blockLength);
    }

    // The phase bin of sample l for synthesis: l mod P for a whole period, else the nearest bin.
    int phaseIndex (std::int64_t l, double gridHz, double fs) const noexcept
    {
        return wholePeriod ? (int) (l % period) : roundedFractionBin ((double) l * gridHz / fs, period);
    }
};

// Harmonics lo..hi of a comb band (count hi - lo + 1; none when that is 0 or less).
struct CombBandHarmonics
{
    int lo = 0;
    int hi = -1;

    int count() const noexcept { return hi - lo + 1; }
};

inline std::array<CombBandHarmonics, gridBandEdges.size()> combBandHarmonics (double gridHz, int period) noexcept
{
    std::array<CombBandHarmonics, gridBandEdges.size()> bands{};
    if (!(gridHz > 0.0) || period < 4)
        return bands;
    for (size_t k = 0; k < bands.size(); ++k)
    {
        // Limited in double first, so that a tiny rate cannot overflow the int.
        const double half = (double) (period / 2);
        bands[k].lo = (int) std::max (1.0, std::min (std::ceil (gridBandEdges[k].lowHz / gridHz), half));
        bands[k].hi = (int) std::min (std::ceil (gridBandEdges[k].highHz / gridHz), half) - 1;
    }
    return bands;
}
