#include "air/AirExciter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (AirExciter, ShaperEndsAndCentre)
{
    AirExciter e;
    e.prepare (64);
    struct Case
    {
        float in;
        double expect, tolerance;
    };
    const Case cases[] = {
        // 0 lies half-way between tanh(-1.8 / 1024) and tanh(0): about -0.00088.
        { 0.0f, 0.5 * std::tanh (-1.8 / 1024.0), 1.0e-9 },
        { -1.0f, std::tanh (-1.8), 1.0e-7 },
        { -7.5f, std::tanh (-1.8), 1.0e-7 },
        { 1.0f, std::tanh (1.8 * 1023.0 / 1024.0), 1.0e-7 },
        { 1.0e6f, std::tanh (1.8 * 1023.0 / 1024.0), 1.0e-7 },
        // In between, tanh of the table position (x + 1) 1023.5 / 1024 - 1, interpolated.
        { 0.5f, std::tanh (1.8 * (1.5 * 1023.5 / 1024.0 - 1.0)), 1.0e-5 },
        { -0.25f, std::tanh (1.8 * (0.75 * 1023.5 / 1024.0 - 1.0)), 1.0e-5 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (e.shape (c.in), c.expect, c.tolerance) << c.in;
    EXPECT_NEAR (e.shape (-1.0f), -0.94681, 1.0e-5);
    EXPECT_NEAR (e.shape (1.0f), 0.94662, 1.0e-5);
}

// The exciter signal of a sine is the sine's highs, saturated: a 7 kHz tone gains its third
// harmonic; a 200 Hz tone is mostly removed by the 6 kHz high-pass first.
TEST (AirExciter, PrePassSaturatesTheHighs)
{
    const double fs = 48000.0;
    const int n = 4800;
    const auto levelAt = [&] (const AirExciter& e, double f)
    {
        double re = 0.0, im = 0.0;
        for (int i = 2400; i < n; ++i)
        {
            re += e.sample (0, i) * std::cos (2.0 * M_PI * f * i / fs);
            im += e.sample (0, i) * std::sin (2.0 * M_PI * f * i / fs);
        }
        return 2.0 * std::hypot (re, im) / (n - 2400);
    };

    for (double f : { 7000.0, 200.0 })
    {
        AirExciter e;
        e.prepare (n);
        AirBiquad highPass;
        designAirBiquad (highPass, AirBiquadType::highPass, fs, 6000.0, 0.7, 0.0);
        std::vector<float> x (n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = 0.9f * (float) std::sin (2.0 * M_PI * f * i / fs);
        e.prePass (x.data(), x.data(), n, highPass);

        if (f == 7000.0)
        {
            const double fundamental = levelAt (e, f), third = levelAt (e, 3.0 * f);
            EXPECT_GT (fundamental, 0.5);
            EXPECT_GT (20.0 * std::log10 (third / fundamental), -30.0);
        }
        else
        {
            EXPECT_LT (levelAt (e, f), 0.01);
        }
    }
}
