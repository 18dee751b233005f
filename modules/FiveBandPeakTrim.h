#pragma once

#include "modules/CrossoverBank.h"
#include "modules/SoftLimiter.h"

#include <array>

// The maximizer's multiband stage: splits the driven signal at 120, 500, 2000 and 7000 Hz,
// trims each band's peaks relative to that band's own 2 s power, and sums the bands again.
// SMOOTH is a 4:1 soft-knee compressor per band; PUNCH is a SoftLimiter per band, complete on
// the two lowest bands and slow-only on the three upper ones, which delays the sum by the band
// limiters' lookahead.
class FiveBandPeakTrim
{
public:
    static constexpr int numBands = 5;
    static constexpr std::array<float, 4> crossoverHz{ 120.0f, 500.0f, 2000.0f, 7000.0f };

    FiveBandPeakTrim();

    // Crossovers for {rate, max(1, block), 2}, band limiters and time constants. Allocates.
    void prepare (double sampleRate, int maximumBlockSize);

    // Crossover states, envelopes and band gains to 0, band powers to 1e-6, band limiters.
    void reset();

    // Per block: the multiband amount m (0..1), the band amounts (0..1) and the mode. Band meters
    // start again from 0. Band limiters that did not run in the previous block start from
    // silence rather than replay what they held.
    void beginBlock (float multibandAmount, const std::array<float, numBands>& bandAmounts, bool punchMode) noexcept;

    // One stereo sample through the split, the per-band trim and the sum, in place.
    void processSample (float& left, float& right) noexcept;

    // Call when a block skips the stage: the band limiters then hold stale audio.
    void skipBlock() noexcept { limitersRanLastBlock = false; }

    // The lowest band gain of the current block per band, dB (0 or less).
    const std::array<float, numBands>& getBandMetersDb() const noexcept { return bandMetersDb; }

    int getLookahead() const noexcept { return limiters[0].getLookahead(); }
    const SoftLimiter& getBandLimiter (int band) const noexcept { return limiters[(size_t) band]; }
    float getBandGainDb (int band) const noexcept { return bands[(size_t) band].smoothGainDb; }
    float getBandPower (int band) const noexcept { return bands[(size_t) band].power; }

    // The SMOOTH target gain for a crest of envDb over powDb at trim amount x (0..1).
    static float smoothTargetDb (float envDb, float powDb, float x) noexcept;

private:
    struct Band
    {
        float envelope = 0.0f;
        float smoothGainDb = 0.0f;
        float power = 1.0e-6f;
        float releaseCoeff = 0.0f;
        float fallCoeff = 0.0f;
        float amount = 0.0f; // clamp(m × band amount, 0, 1) for this block
    };

    float trimBand (int band, float& left, float& right) noexcept;

    CrossoverBank split;
    std::array<SoftLimiter, numBands> limiters;
    std::array<Band, numBands> bands;
    std::array<float, numBands> bandMetersDb{};
    float attackCoeff = 0.0f;
    float powerCoeff = 0.0f;
    bool punch = false;
    bool limitersRanLastBlock = false;
};
