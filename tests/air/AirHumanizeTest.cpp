#include "air/AirHumanize.h"
#include "air/AirFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
AirHumanize::NoiseState steppedFromSeed (double fs, double upperHz, double lowerHz)
{
    const double twoPi = 6.283185307179586476925286766559;
    const AirHumanize::Coefficients k{ 1.0 - std::exp (-twoPi * upperHz / fs), 1.0 - std::exp (-twoPi * lowerHz / fs) };
    AirHumanize::NoiseState s;
    for (long long i = 0, n = std::llround (2.0 * fs); i < n; ++i)
        AirHumanize::stepNoise (s, k);
    return s;
}

// The change of the delay offset per sample over `seconds` of silence: the pitch ratio minus 1.
std::vector<double> offsetSteps (AirHumanize& h, double fs, double seconds, double& lowest, double& highest)
{
    std::vector<double> steps;
    double previous = h.getOffset();
    lowest = highest = previous;
    for (long long i = 0, n = std::llround (seconds * fs); i < n; ++i)
    {
        float l = 0.0f, r = 0.0f;
        h.processSample (l, r);
        steps.push_back (h.getOffset() - previous);
        previous = h.getOffset();
        lowest = std::min (lowest, previous);
        highest = std::max (highest, previous);
    }
    return steps;
}

// Share of the power of `x` (at rate fs) between lo and hi Hz, from averaged Hann-windowed
// 4096-point spectra.
double powerShare (const std::vector<double>& x, double fs, double lo, double hi)
{
    const int n = 4096;
    AirFftTables t;
    t.build (n);
    std::vector<double> power (n / 2, 0.0);
    std::vector<float> re (n), im (n);
    for (size_t start = 0; start + n <= x.size(); start += n / 2)
    {
        for (int i = 0; i < n; ++i)
        {
            re[(size_t) i] = (float) (x[start + (size_t) i] * t.window[(size_t) i]);
            im[(size_t) i] = 0.0f;
        }
        airFft (re.data(), im.data(), false, t);
        for (int k = 1; k < n / 2; ++k)
            power[(size_t) k] += (double) re[(size_t) k] * re[(size_t) k] + (double) im[(size_t) k] * im[(size_t) k];
    }
    double inside = 0.0, total = 0.0;
    for (int k = 1; k < n / 2; ++k)
    {
        const double f = k * fs / n;
        total += power[(size_t) k];
        if (f >= lo && f <= hi)
            inside += power[(size_t) k];
    }
    return inside / total;
}

std::vector<double> averagedDown (const std::vector<double>& x, int factor)
{
    std::vector<double> out;
    for (size_t i = 0; i + (size_t) factor <= x.size(); i += (size_t) factor)
    {
        double sum = 0.0;
        for (int j = 0; j < factor; ++j)
            sum += x[i + (size_t) j];
        out.push_back (sum / factor);
    }
    return out;
}
} // namespace

TEST (AirHumanize, BaseDelayAndRingPerRate)
{
    struct Case
    {
        double fs;
        int baseDelay, ringSize;
    };
    for (const Case c :
         { Case{ 44100.0, 265, 2048 }, Case{ 48000.0, 288, 2048 }, Case{ 96000.0, 576, 4096 }, Case{ 1000.0, 8, 32 } })
    {
        AirHumanize h;
        h.prepare (c.fs);
        EXPECT_EQ (h.getBaseDelay(), c.baseDelay) << c.fs;
        EXPECT_EQ (AirHumanize::baseDelayFor (c.fs), c.baseDelay) << c.fs;
        EXPECT_EQ (h.getRingSize(), c.ringSize) << c.fs;
    }
}

TEST (AirHumanize, AmountZeroIsAnExactDelayOfTheBaseDelay)
{
    AirHumanize h;
    h.prepare (48000.0);
    h.setSettings (0.0, AirHumanize::fastMicro);
    std::vector<float> in (5000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin (0.1 * (double) i * (double) i) * 0.7f;
    for (size_t i = 0; i < in.size(); ++i)
    {
        float l = in[i], r = -in[i];
        h.processSample (l, r);
        const float expected = i >= 288 ? in[i - 288] : 0.0f;
        ASSERT_EQ (l, expected) << i;
        ASSERT_EQ (r, -expected) << i;
    }
}

// A restart of the noise (prepare, reset, a mode change) leaves the generator exactly where two
// seconds of steps from the seed with that mode's filters would, without running them then.
TEST (AirHumanize, RestartedNoiseIsBitIdenticalToTwoSecondsOfSteps)
{
    for (double fs : { 44100.0, 48000.0, 192000.0 })
    {
        const auto slow = steppedFromSeed (fs, 7.0, 3.0);
        const auto fast = steppedFromSeed (fs, 400.0, 100.0);

        AirHumanize h;
        h.prepare (fs);
        EXPECT_TRUE (h.getNoiseState() == slow) << fs << " after prepare";

        h.setSettings (0.5, AirHumanize::fastMicro);
        EXPECT_TRUE (h.getNoiseState() == fast) << fs << " after a change to fast";

        float l = 0.3f, r = 0.1f;
        for (int i = 0; i < 1000; ++i)
            h.processSample (l, r);
        h.reset();
        EXPECT_TRUE (h.getNoiseState() == fast) << fs << " after reset in fast";

        h.setSettings (0.5, 7); // not a mode: ignored
        EXPECT_EQ (h.getMode(), AirHumanize::fastMicro);
        h.setSettings (0.5, AirHumanize::slowTape);
        EXPECT_TRUE (h.getNoiseState() == slow) << fs << " after a change back to slow";
    }

    // Two instances drift identically.
    AirHumanize a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);
    a.setSettings (1.0, AirHumanize::slowTape);
    b.setSettings (1.0, AirHumanize::slowTape);
    for (int i = 0; i < 48000; ++i)
    {
        float la = 0.5f, ra = 0.5f, lb = 0.5f, rb = 0.5f;
        a.processSample (la, ra);
        b.processSample (lb, rb);
        ASSERT_EQ (a.getOffset(), b.getOffset()) << i;
    }
}

// The drift measured at one rate is kept for a prepare at the same rate and measured again at
// another: after 48, 96 and 48 kHz the instance drifts as a fresh one at 48 kHz, bit for bit.
TEST (AirHumanize, APrepareAtAnotherRateAndBackDriftsAsAFreshOne)
{
    AirHumanize fresh, reused;
    fresh.prepare (48000.0);
    for (double fs : { 48000.0, 96000.0, 48000.0 })
        reused.prepare (fs);
    fresh.setSettings (1.0, AirHumanize::fastMicro);
    reused.setSettings (1.0, AirHumanize::fastMicro);
    for (int i = 0; i < 48000; ++i)
    {
        float lf = 0.5f, rf = -0.25f, lr = 0.5f, rr = -0.25f;
        fresh.processSample (lf, rf);
        reused.processSample (lr, rr);
        ASSERT_EQ (fresh.getOffset(), reused.getOffset()) << i;
        ASSERT_EQ (lf, lr) << i;
    }
}

// At amount 0.5 the RMS pitch deviation is 4 cents in both modes, the drift sits in its mode's
// band, and the delay stays inside 4 .. 2D - 4.
TEST (AirHumanize, PitchDriftHasItsSizeAndBand)
{
    const double fs = 48000.0;
    struct Case
    {
        AirHumanize::Mode mode;
        double lo, hi;
        int decimation;
    };
    for (const Case c :
         { Case{ AirHumanize::slowTape, 3.0, 7.0, 48 }, Case{ AirHumanize::fastMicro, 100.0, 400.0, 1 } })
    {
        AirHumanize h;
        h.prepare (fs);
        h.setSettings (0.5, c.mode);
        double lowest = 0.0, highest = 0.0;
        const auto steps = offsetSteps (h, fs, 60.0, lowest, highest);

        double sum = 0.0;
        for (double s : steps)
        {
            const double cents = 1200.0 * std::log2 (1.0 + s);
            sum += cents * cents;
        }
        EXPECT_NEAR (std::sqrt (sum / (double) steps.size()), 4.0, 0.4) << c.mode;

        const auto drift = averagedDown (steps, c.decimation);
        const double rate = fs / c.decimation;
        EXPECT_GT (powerShare (drift, rate, c.lo, c.hi), 0.4) << c.mode;
        EXPECT_GT (powerShare (drift, rate, c.lo / 2.0, c.hi * 2.0), 0.8) << c.mode;

        EXPECT_GE (lowest, -(288.0 - 4.0)) << c.mode;
        EXPECT_LE (highest, 288.0 - 4.0) << c.mode;
        EXPECT_GT (highest - lowest, 0.5) << c.mode << ": the delay moves";
    }
}
