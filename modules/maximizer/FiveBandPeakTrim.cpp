#include "modules/maximizer/FiveBandPeakTrim.h"

#include "dsp/Gain.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float releaseSeconds[FiveBandPeakTrim::numBands] = { 0.160f, 0.110f, 0.080f, 0.060f, 0.050f };
constexpr float fallSeconds[FiveBandPeakTrim::numBands] = { 0.080f, 0.055f, 0.040f, 0.030f, 0.025f };
constexpr float trimDbPerNeper = 4.34294481903f; // 10 / ln(10): dB from the natural log, cheaper than log10

struct SvfOutputs
{
    float high, band, low;
};

// One state-variable section of juce::dsp::LinkwitzRileyFilter, step for step.
inline SvfOutputs svfSection (float x, float& s1, float& s2, float g, float r2, float h) noexcept
{
    const float yH = (x - (r2 + g) * s1 - s2) * h;
    const float yB = g * yH + s1;
    s1 = g * yH + yB;
    const float yL = g * yB + s2;
    s2 = g * yB + yL;
    return { yH, yB, yL };
}

// The state-variable coefficients of juce::dsp::LinkwitzRileyFilter.
void designSection (double rate, double hz, float& g, float& r2, float& h)
{
    const double fc = std::clamp (hz, 1.0, 0.45 * rate);
    g = (float) std::tan (3.14159265358979323846 * fc / rate);
    r2 = (float) std::sqrt (2.0);
    h = (float) (1.0 / (1.0 + r2 * g + g * g));
}
} // namespace

void FiveBandPeakTrim::Crossover::design (double rate, double hz) noexcept { designSection (rate, hz, g, r2, h); }

void FiveBandPeakTrim::Crossover::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
        s1[c] = s2[c] = lowS3[c] = lowS4[c] = highS3[c] = highS4[c] = 0.0f;
}

void FiveBandPeakTrim::Crossover::split (Stereo x, Stereo& low, Stereo& high) noexcept
{
    // Both channels side by side, so the compiler can run them as one vector. The low- and
    // high-pass share their first section, which sees the same input in both.
    for (size_t c = 0; c < 2; ++c)
    {
        const auto first = svfSection (x[c], s1[c], s2[c], g, r2, h);
        low[c] = svfSection (first.low, lowS3[c], lowS4[c], g, r2, h).low;
        high[c] = svfSection (first.high, highS3[c], highS4[c], g, r2, h).high;
    }
}

void FiveBandPeakTrim::AllPass::design (double rate, double hz) noexcept { designSection (rate, hz, g, r2, h); }

void FiveBandPeakTrim::AllPass::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
        s1[c] = s2[c] = 0.0f;
}

void FiveBandPeakTrim::AllPass::process (Stereo& x) noexcept
{
    for (size_t c = 0; c < 2; ++c)
    {
        const auto y = svfSection (x[c], s1[c], s2[c], g, r2, h);
        x[c] = y.low - r2 * y.band + y.high;
    }
}

FiveBandPeakTrim::FiveBandPeakTrim()
{
    for (size_t b = 2; b < (size_t) numBands; ++b)
        limiters[b].setSlowOnly (true);
}

void FiveBandPeakTrim::prepare (double rate, int maximumBlockSize)
{
    (void) maximumBlockSize; // the split works sample by sample
    for (size_t k = 0; k < 4; ++k)
    {
        crossovers[k].design (rate, crossoverHz[k]);
        for (auto& band : allPasses)
            band[k].design (rate, crossoverHz[k]);
    }

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        limiters[b].prepare (rate);
        limiters[b].setSlowOnly (b >= 2);
        bands[b].releaseCoeff = (float) onePoleDecay (rate * releaseSeconds[b]);
        bands[b].fallCoeff = (float) onePoleDecay (rate * fallSeconds[b]);
    }
    attackCoeff = (float) onePoleDecay (rate * 0.001);
    powerCoeff = (float) onePoleDecay (rate * 2.0);
    reset();
}

void FiveBandPeakTrim::reset()
{
    for (auto& crossover : crossovers)
        crossover.reset();
    for (auto& band : allPasses)
        for (auto& allPass : band)
            allPass.reset();
    for (auto& band : bands)
    {
        band.envelope = 0.0f;
        band.smoothGainDb = 0.0f;
        band.power = 1.0e-6f;
    }
    for (auto& limiter : limiters)
        limiter.reset();
    bandMetersDb.fill (0.0f);
    limitersRanLastBlock = false;
}

void FiveBandPeakTrim::beginBlock (float multibandAmount, const std::array<float, numBands>& bandAmounts,
                                   bool punchMode) noexcept
{
    if (punchMode && !(punch && limitersRanLastBlock))
        for (auto& limiter : limiters)
            limiter.reset();

    punch = punchMode;
    limitersRanLastBlock = punchMode;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const float x = multibandAmount * bandAmounts[b];
        auto& band = bands[b];
        band.amount = std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : 0.0f;
        // SMOOTH's knee starts 3 dB under the threshold 14 − 10x dB over the power.
        band.kneeStartCrest = std::pow (10.0f, (11.0f - 10.0f * band.amount) / 10.0f);
        band.punchCeilingOverRms = dbToGainPow (10.0f - 14.0f * band.amount);
    }
    bandMetersDb.fill (0.0f);
}

float FiveBandPeakTrim::smoothTargetDb (float envDb, float powDb, float x) noexcept
{
    return smoothTargetForCrest (envDb - powDb, x);
}

float FiveBandPeakTrim::smoothTargetForCrest (float crestDb, float x) noexcept
{
    const float over = crestDb - (14.0f - 10.0f * x);
    if (over > 3.0f)
        return -0.75f * over;
    if (over > -3.0f)
        return -0.75f * (over + 3.0f) * (over + 3.0f) / 12.0f;
    return 0.0f;
}

void FiveBandPeakTrim::processSample (float& left, float& right) noexcept
{
    // Each band passes the all-passes of the crossovers above it, so the untouched bands sum to
    // an all-pass of the input.
    std::array<Stereo, numBands> split{};
    Stereo rem{ left, right };
    for (size_t k = 0; k < 4; ++k)
    {
        crossovers[k].split (rem, split[k], rem);
        for (size_t l = k + 1; l < 4; ++l)
            allPasses[k][l].process (split[k]);
    }
    split[4] = rem;

    float sumL = 0.0f, sumR = 0.0f;
    for (int k = 0; k < numBands; ++k)
    {
        auto& band = split[(size_t) k];
        trimBand (k, band[0], band[1]);
        sumL += band[0];
        sumR += band[1];
    }
    left = sumL;
    right = sumR;
}

float FiveBandPeakTrim::trimBand (int k, float& l, float& r) noexcept
{
    auto& band = bands[(size_t) k];
    band.power += ((l * l + r * r) * 0.5f - band.power) * (1.0f - powerCoeff);

    const float pk = std::max (std::abs (l), std::abs (r));
    band.envelope = pk > band.envelope ? pk : (1.0f - band.fallCoeff) * pk + band.fallCoeff * band.envelope;

    // envDb = 20·log10(envelope) floored at −120 dB, powDb = 10·log10(power) floored at −120 dB;
    // the logarithms are taken only where the law needs them.
    const float envelope = std::max (band.envelope, 1.0e-6f);
    const float power = std::max (band.power, 1.0e-12f);
    auto& meter = bandMetersDb[(size_t) k];

    if (!punch)
    {
        // Below the knee (crest ≤ 11 − 10x dB) the target is 0.
        const float crest = envelope * envelope / power;
        const float target =
            crest <= band.kneeStartCrest ? 0.0f : smoothTargetForCrest (trimDbPerNeper * std::log (crest), band.amount);
        if (target == 0.0f && band.smoothGainDb == 0.0f)
            return 0.0f;

        const float c = band.smoothGainDb <= target ? band.releaseCoeff : attackCoeff;
        band.smoothGainDb += (target - band.smoothGainDb) * (1.0f - c);
        // A release that has come within a millionth of a dB is done: the idle band skips
        // the gain from here on.
        if (target == 0.0f && band.smoothGainDb > -1.0e-6f)
            band.smoothGainDb = 0.0f;
        meter = std::min (meter, band.smoothGainDb);

        const float gain = band.smoothGainDb <= -100.0f ? 0.0f : dbToGainExp (band.smoothGainDb);
        l *= gain;
        r *= gain;
        return band.smoothGainDb;
    }

    auto& limiter = limiters[(size_t) k];
    // Ceiling powDb + 10 − 14x dB: as a gain, the band's RMS times a per-block factor.
    limiter.setCeiling (trimDbPerNeper * std::log (power) + 10.0f - 14.0f * band.amount,
                        (double) (std::sqrt (power) * band.punchCeilingOverRms));
    limiter.processSample (l, r, l, r);
    meter = std::min (meter, limiter.getGainChangeDb());
    return limiter.getGainChangeDb();
}
