#include "modules/maximizer/DirtClipper.h"

#include "dsp/Windows.h"
#include "modules/maximizer/DirtTables.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int upRingLength = 22;
constexpr double linearLimit = 0.005;
constexpr double linearSlope = 1.0376967191696167;
constexpr double tailStart = 3.96;
constexpr double tailScale = 0.1180955097079277;
constexpr double tailPower = 1.324589729309082;

// Writes v at index and its mirror, so the newest `length` values always end at index + length.
template <typename Ring>
void writeMirrored (Ring& ring, int length, int index, double v)
{
    ring[(size_t) index] = v;
    ring[(size_t) (index + length)] = v;
}
} // namespace

DirtClipper::DirtClipper() { prepare (48000.0); }

int DirtClipper::halfLengthFor (double rate) noexcept
{
    const double b = rate / 48000.0;
    if (!(b > 0.0) || !std::isfinite (b))
        return dirttables::preFilterCentre;
    // Past 3 MHz the filter only grows: keep it bounded.
    return (int) std::clamp (std::ceil (64.0 * b), 1.0, 4096.0);
}

std::vector<double> DirtClipper::designPreFilter (double rate)
{
    const int m = halfLengthFor (rate);
    std::vector<double> taps ((size_t) (2 * m + 1), 0.0);
    const double b = rate / 48000.0;

    if (!(b > 0.0) || !std::isfinite (b) || std::abs (b - 1.0) < 1.0e-9)
    {
        // The table itself, centred: a rate a hair above 48 kHz still counts M = 65.
        const int offset = m - dirttables::preFilterCentre;
        for (int i = 0; i < dirttables::preFilterLength; ++i)
            if (i + offset >= 0 && i + offset < (int) taps.size())
                taps[(size_t) (i + offset)] = dirttables::preFilter48k[(size_t) i];
        return taps;
    }

    const double g = std::min (b, 1.0);
    for (int i = -m; i <= m; ++i)
    {
        double sum = 0.0;
        for (int j = -dirttables::preFilterCentre; j <= dirttables::preFilterCentre; ++j)
        {
            const double d = i / b - j;
            if (std::abs (d) >= 16.0)
                continue;
            const double window = 0.5 + 0.5 * std::cos (pi * d / 16.0);
            sum += dirttables::preFilter48k[(size_t) (j + dirttables::preFilterCentre)] * g * sinc (g * d) * window;
        }
        taps[(size_t) (i + m)] = sum / b;
    }
    return taps;
}

double DirtClipper::saturate (double f) noexcept
{
    if (f >= tailStart)
        return 1.0 - tailScale / std::pow (f, tailPower);
    if (!(f > linearLimit))
        return f > 0.0 ? linearSlope * f : 0.0; // NaN reads as 0

    const auto& xs = dirttables::curveXs;
    const auto& ys = dirttables::curveYs;
    // Bisection for the segment xs[j] <= f < xs[j + 1].
    int lo = 0, hi = dirttables::curvePoints - 1;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if ((double) xs[(size_t) mid] <= f)
            lo = mid;
        else
            hi = mid;
    }
    const double x0 = xs[(size_t) lo], x1 = xs[(size_t) hi];
    const double y0 = ys[(size_t) lo], y1 = ys[(size_t) hi];
    return y0 + (f - x0) / (x1 - x0) * (y1 - y0);
}

void DirtClipper::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    preFilter = designPreFilter (sampleRate);
    halfLength = (int) preFilter.size() / 2;

    double sum = 0.0;
    for (int i = 0; i < kernelLength; ++i)
    {
        const double u = (i - 40) / 40.0;
        kernel[(size_t) i] =
            sinc ((i - 40) / 4.0) * besselI0 (10.0 * std::sqrt (std::max (0.0, 1.0 - u * u))) / besselI0 (10.0);
        sum += kernel[(size_t) i];
    }
    for (auto& h : kernel)
        h *= factor / sum;

    for (auto& c : channels)
        c.preRing.assign (2 * preFilter.size(), 0.0);
    reset();
}

void DirtClipper::reset() noexcept
{
    for (auto& c : channels)
    {
        std::fill (c.preRing.begin(), c.preRing.end(), 0.0);
        c.preIndex = 0;
        c.upRing.fill (0.0);
        c.upIndex = 0;
        c.overRing.fill (0.0);
        c.overIndex = 0;
    }
}

double DirtClipper::processSample (int channel, double x, double a) noexcept
{
    auto& c = channels[(size_t) std::clamp (channel, 0, numChannels - 1)];
    if (!(a > 0.0) || !std::isfinite (a))
        a = 1.0;

    // Pre-filter: the ring's newest value sits at preIndex + length, the oldest at preIndex + 1.
    const int preLength = (int) preFilter.size();
    writeMirrored (c.preRing, preLength, c.preIndex, x);
    const double* newest = c.preRing.data() + c.preIndex + preLength;
    double filtered = 0.0;
    for (int k = 0; k < preLength; ++k)
        filtered += preFilter[(size_t) k] * newest[-k];
    c.preIndex = c.preIndex + 1 == preLength ? 0 : c.preIndex + 1;

    writeMirrored (c.upRing, upRingLength, c.upIndex, filtered);
    const double* upNewest = c.upRing.data() + c.upIndex + upRingLength;

    double decimated = 0.0;
    for (int phase = 0; phase < factor; ++phase)
    {
        double u = 0.0;
        for (int m = 0; phase + factor * m < kernelLength; ++m)
            u += kernel[(size_t) (phase + factor * m)] * upNewest[-m];

        const double v = u / a;
        const double s = std::copysign (saturate (std::abs (v)), v) * a;
        writeMirrored (c.overRing, kernelLength, c.overIndex, s);

        if (phase == 0)
        {
            const double* overNewest = c.overRing.data() + c.overIndex + kernelLength;
            for (int l = 0; l < kernelLength; ++l)
                decimated += kernel[(size_t) l] * overNewest[-l];
        }
        c.overIndex = c.overIndex + 1 == kernelLength ? 0 : c.overIndex + 1;
    }
    c.upIndex = c.upIndex + 1 == upRingLength ? 0 : c.upIndex + 1;

    return decimated * 0.25;
}
