#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// AIR at rest is an allpass: the de-exciter's bands put back together are two first-order
// allpasses, at the crossover and at the upper crossover. Their designed response, from the
// formulas, for the unit tests of the module and the end-to-end tests of the plug-in alike.
namespace airresting
{
// The de-exciter's crossovers for a crossover setting: the setting kept between 1000 Hz and
// 500 Hz below Nyquist, and the upper one at twice that, within 11..15 kHz and at least 1500 Hz
// above it.
struct Crossovers
{
    double lower, upper;
};

inline Crossovers crossoversFor (double fs, double setting)
{
    const double a = std::max (1000.0, std::min (setting, fs / 2.0 - 500.0));
    return { a, std::min (fs / 2.0 - 500.0, std::max (a + 1500.0, std::min (15000.0, std::max (11000.0, 2.0 * a)))) };
}

// The first-order allpass coefficient of a crossover at f Hz.
inline double allpassCoefficient (double f, double fs)
{
    const double e = std::tan (3.141592653589793238462643383279502884 * f / fs);
    return (e - 1.0) / (e + 1.0);
}

// The first `length` samples of the two allpasses' impulse response.
inline std::vector<double> allpassResponse (double fs, double crossoverSetting, int length)
{
    const auto x = crossoversFor (fs, crossoverSetting);
    std::vector<double> h ((size_t) length, 0.0);
    h[0] = 1.0;
    for (const double c : { allpassCoefficient (x.lower, fs), allpassCoefficient (x.upper, fs) })
    {
        double x1 = 0.0, y1 = 0.0;
        for (auto& v : h)
        {
            const double y = c * v + x1 - c * y1;
            x1 = v;
            y1 = y;
            v = y;
        }
    }
    return h;
}
} // namespace airresting
