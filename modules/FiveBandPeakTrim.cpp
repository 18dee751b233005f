/*
 * Splits a stereo signal into five bands with four crossovers, trims peaks in each band and sums
 * the bands back. prepare sets the crossovers, per-band limiters and smoothing coefficients and
 * then resets. beginBlock is called per block to set each band's amount and the mode, and
 * processSample runs once per sample pair. Outside punch mode, a band's gain follows a soft curve
 * of how far its peak envelope sits above its slow power level. In punch mode, each band's limiter
 * gets a ceiling derived from that power level. bandMetersDb keeps each band's deepest gain change
 * within the block.
 */
#include "modules/FiveBandPeakTrim.h"

#include <algorithm>
#include <cmath>

namespace
{
// Per-band times, lowest band first; higher bands release and fall faster.
constexpr float releaseSeconds[FiveBandPeakTrim::numBands] = { 0.160f, 0.110f, 0.080f, 0.060f, 0.050f };
constexpr float fallSeconds[FiveBandPeakTrim::numBands] = { 0.080f, 0.055f, 0.040f, 0.030f, 0.025f };
constexpr float dbToLogGain = 0.115129255f; // ln(10) / 20

float onePole (double rate, double seconds) { return (float) std::exp (-1.0 / (rate * seconds)); }
} // namespace

FiveBandPeakTrim::FiveBandPeakTrim()
{
    // Bands 2 to 4 run their limiters in slow-only mode; prepare applies the same split again.
    for (size_t b = 2; b < (size_t) numBands; ++b)
        limiters[b].setSlowOnly (true);
}

void FiveBandPeakTrim::prepare (double rate, int maximumBlockSize)
{
    split.prepare ({ rate, (juce::uint32) std::max (1, maximumBlockSize), 2 });
    split.setCrossovers (crossoverHz);

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        limiters[b].prepare (rate);
        limiters[b].setSlowOnly (b >= 2);
        bands[b].releaseCoeff = onePole (rate, releaseSeconds[b]);
        bands[b].fallCoeff = onePole (rate, fallSeconds[b]);
    }
    // Attack takes 1 ms and the power average 2 s.
    attackCoeff = onePole (rate, 0.001);
    powerCoeff = onePole (rate, 2.0);
    reset();
}

void FiveBandPeakTrim::reset()
{
    split.reset();
    for (auto& band : bands)
    {
        band.envelope = 0.0f;
        band.smoothGainDb = 0.0f;
        // power restarts at 1e-6, which reads as -60 dB.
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
    // Entering punch mode clears the limiters unless the previous block was in punch mode too.
    // They are cleared after smooth blocks and after reset, where limitersRanLastBlock is false.
    if (punchMode && !(punch && limitersRanLastBlock))
        for (auto& limiter : limiters)
            limiter.reset();

    punch = punchMode;
    limitersRanLastBlock = punchMode;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const float x = multibandAmount * bandAmounts[b];
        // Non-finite products give 0, and others are clamped to 0..1, e.g. 0.8 × 1.5 = 1.2 becomes
        // 1.
        bands[b].amount = std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : 0.0f;
    }
    bandMetersDb.fill (0.0f);
}

float FiveBandPeakTrim::smoothTargetDb (float envDb, float powDb, float x) noexcept
{
    // over is how far the envelope sits above a threshold of power + 14 − 10x dB; with x = 1 and
    // power at −20 dB, the threshold is −16 dB.
    const float over = envDb - (powDb + 14.0f - 10.0f * x);
    // Above 3 dB over, the target drops 0.75 dB per dB. Between −3 and 3, a quadratic knee joins
    // that line: over 0 gives −0.5625 dB, and over 3 gives −2.25 dB, the same as the line.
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
    std::array<float, numBands> bandL{}, bandR{};
    float remL = left, remR = right;
    // Band k is the low-pass of what is left after k high-passes, and the final remainder becomes
    // band 4.
    for (size_t k = 0; k < 4; ++k)
    {
        float lowL = split.lowPass[k].processSample (0, remL);
        float lowR = split.lowPass[k].processSample (1, remR);
        remL = split.highPass[k].processSample (0, remL);
        remR = split.highPass[k].processSample (1, remR);
        for (size_t l = k + 1; l < 4; ++l)
        {
            lowL = split.allPass[k][l].processSample (0, lowL);
            lowR = split.allPass[k][l].processSample (1, lowR);
        }
        bandL[k] = lowL;
        bandR[k] = lowR;
    }
    bandL[4] = remL;
    bandR[4] = remR;

    float sumL = 0.0f, sumR = 0.0f;
    for (int k = 0; k < numBands; ++k)
    {
        trimBand (k, bandL[(size_t) k], bandR[(size_t) k]);
        sumL += bandL[(size_t) k];
        sumR += bandR[(size_t) k];
    }
    left = sumL;
    right = sumR;
}

float FiveBandPeakTrim::trimBand (int k, float& l, float& r) noexcept
{
    auto& band = bands[(size_t) k];
    // power is a two-second average of the mean square of both channels.
    band.power += ((l * l + r * r) * 0.5f - band.power) * (1.0f - powerCoeff);

    const float pk = std::max (std::abs (l), std::abs (r));
    // The envelope jumps to any new peak, and otherwise falls with the band's fall coefficient.
    band.envelope = pk > band.envelope ? pk : (1.0f - band.fallCoeff) * pk + band.fallCoeff * band.envelope;

    const float envDb = band.envelope > 0.0f ? std::max (-120.0f, 20.0f * std::log10 (band.envelope)) : -120.0f;
    const float powDb = 10.0f * std::log10 (std::max (band.power, 1.0e-12f));
    auto& meter = bandMetersDb[(size_t) k];

    if (!punch)
    {
        const float target = smoothTargetDb (envDb, powDb, band.amount);
        // When the gain is at or below its target it is recovering and uses the band's release;
        // moving down uses the 1 ms attack.
        const float c = band.smoothGainDb <= target ? band.releaseCoeff : attackCoeff;
        band.smoothGainDb += (target - band.smoothGainDb) * (1.0f - c);
        meter = std::min (meter, band.smoothGainDb);

        if (band.smoothGainDb != 0.0f)
        {
            // At −100 dB or below the band is silenced outright; otherwise the gain is exp(dB ×
            // ln10/20), e.g. −6 dB gives about 0.501.
            const float gain = band.smoothGainDb <= -100.0f ? 0.0f : std::exp (band.smoothGainDb * dbToLogGain);
            l *= gain;
            r *= gain;
        }
        return band.smoothGainDb;
    }

    auto& limiter = limiters[(size_t) k];
    // The punch ceiling is power + 10 − 14·amount dB; power at −20 dB with amount 0.5 gives −17
    // dB.
    limiter.setCeilingDb (powDb + 10.0f - 14.0f * band.amount);
    limiter.processSample (l, r, l, r);
    meter = std::min (meter, limiter.getGainChangeDb());
    return limiter.getGainChangeDb();
}
