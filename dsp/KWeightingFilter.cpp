/*
 * Works out both K-weighting sections for one sample rate in double precision, with the shelf's
 * coefficients divided by its a0. Only k depends on the rate, so design must run again whenever
 * the rate changes.
 */
#include "dsp/KWeightingFilter.h"

#include <cmath>

void KWeightingFilter::design (double fs) noexcept
{
    {
        const double k = std::tan (5284.078578647628 / fs);
        const double vh = std::pow (10.0, 0.19999219269866736);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double q = 0.7071752369554196;
        const double a0 = 1.0 + k / q + k * k;
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        const double k = std::tan (119.8061151453059 / fs);
        const double q = 0.5003270373238773;
        const double a0 = 1.0 + k / q + k * k;
        // The high-pass numerator stays 1, -2, 1, not divided by a0 as the shelf's is.
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / q + k * k) / a0;
    }
}
