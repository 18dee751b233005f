#pragma once

#include "modules/maximizer/SoftLimiter.h"

#include <array>
#include <cstddef>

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
    static float smoothTargetForCrest (float crestDb, float x) noexcept;

    // One crossover of the split: the fourth-order Linkwitz-Riley low- and high-pass (two
    // cascaded state-variable sections each, as juce::dsp::LinkwitzRileyFilter computes them, for
    // both channels at once) and the second-order all-pass that their sum equals.
    using Stereo = std::array<float, 2>;

    struct Crossover
    {
        float g = 0.0f, r2 = 1.41421356f, h = 1.0f;
        // States per channel: first section (shared by the low- and high-pass, which feed it
        // the same input), second low-pass section, second high-pass section.
        float s1[2]{}, s2[2]{}, lowS3[2]{}, lowS4[2]{}, highS3[2]{}, highS4[2]{};

        void design (double sampleRate, double hz) noexcept;
        void reset() noexcept;
        void split (Stereo x, Stereo& low, Stereo& high) noexcept;
    };

    struct AllPass
    {
        float g = 0.0f, r2 = 1.41421356f, h = 1.0f;
        float s1[2]{}, s2[2]{};

        void design (double sampleRate, double hz) noexcept;
        void reset() noexcept;
        void process (Stereo& x) noexcept;
    };

private:
    struct Band
    {
        float envelope = 0.0f;
        float smoothGainDb = 0.0f;
        float power = 1.0e-6f;
        float releaseCoeff = 0.0f;
        float fallCoeff = 0.0f;
        float amount = 0.0f; // clamp(m × band amount, 0, 1) for this block
        // Per block from the amount: the crest (envelope² over power) at which SMOOTH's knee
        // begins, and PUNCH's ceiling over the band's RMS as a gain.
        float kneeStartCrest = 1.0f;
        float punchCeilingOverRms = 1.0f;
    };

    float trimBand (int band, float& left, float& right) noexcept;

    std::array<Crossover, 4> crossovers;
    // allPasses[k][l]: band k's copy of crossover l's all-pass (l > k).
    std::array<std::array<AllPass, 4>, 4> allPasses;
    std::array<SoftLimiter, numBands> limiters;
    std::array<Band, numBands> bands;
    std::array<float, numBands> bandMetersDb{};
    float attackCoeff = 0.0f;
    float powerCoeff = 0.0f;
    bool punch = false;
    bool limitersRanLastBlock = false;
};
