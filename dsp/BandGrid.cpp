/*
 * Builds the 21-band grid once and derives moved grids from it. buildGrid steps 20 points evenly
 * on the log scale from 20 Hz to 20 kHz, rounds each one, and adds 8100 Hz after the seventeenth.
 * warpedBandGrid and spreadBandValues work on the log scale, so shifts act evenly across octaves.
 */
#include "dsp/BandGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
BandFrequencies buildGrid()
{
    BandFrequencies grid{};
    int out = 0;

    for (int k = 0; k < 20; ++k)
    {
        const float exponent = (float) k / 19.0f;
        // For example, k = 1 gives 20 * 1000^(1/19), about 28.8, which rounds to 29 Hz.
        const float value = 20.0f * std::pow (1000.0f, exponent);
        grid[(size_t) out++] = std::round (value);

        if (k == 16)
            grid[(size_t) out++] = 8100.0f;
    }

    return grid;
}
} // namespace

const BandFrequencies& bandGridFrequencies()
{
    static const BandFrequencies grid = buildGrid();
    return grid;
}

int nearestBandIndex (float frequencyHz)
{
    const auto& grid = bandGridFrequencies();
    float best = std::numeric_limits<float>::max();
    int result = 0;

    for (int i = 0; i < 21; ++i)
    {
        const float d = std::abs (std::log (grid[(size_t) i] / frequencyHz));

        if (d < best)
        {
            best = d;
            result = i;
        }
    }

    return result;
}

BandFrequencies warpedBandGrid (float low, float high)
{
    const auto& grid = bandGridFrequencies();
    low = std::clamp (low, -1.0f, 1.0f);
    high = std::clamp (high, -1.0f, 1.0f);

    const float e0 = std::log (grid[0]);
    const float e1 = std::log (grid[20]);
    // The low end moves by up to a factor of 1.5 and the high end by up to 1.15; for example, low
    // = 1 puts band 0 at 30 Hz, and the bands between keep their relative log positions.
    const float m = e0 + low * std::log (1.5f);
    const float M = e1 + high * std::log (1.15f);
    const float span = e1 - e0;

    BandFrequencies out{};
    for (size_t i = 0; i < 21; ++i)
    {
        const float t = span > 0.0f ? (std::log (grid[i]) - e0) / span : 0.0f;
        out[i] = std::exp (m + (M - m) * t);
    }

    return out;
}

BandFrequencies spreadBandValues (const BandFrequencies& base, const BandFrequencies& controls)
{
    BandFrequencies out = base;

    for (size_t i = 0; i < 21; ++i)
    {
        const float a = std::clamp (controls[i], -1.0f, 1.0f);
        if (a == 0.0f)
            continue;

        const float b = base[i];
        float c;

        if (a > 0.0f)
            c = i < 20 ? base[i + 1] : b * b / base[19];
        else
            c = i > 0 ? base[i - 1] : b * b / base[1];

        out[i] = b * std::pow (c / b, std::abs (a) * 0.5f);
    }

    return out;
}
