#pragma once

#include "air/AirSettings.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// A third-order Butterworth crossover for one signal, built of a first-order allpass A1 and a
// second-order allpass A2: low = (A1 + A2) / 2, high = (A1 - A2) / 2. The two parts are power
// complementary and sum to A1, so a split that is put back together is an allpass.
struct AirCrossover3
{
    double c1 = 0.0, c2 = 0.0, c3 = 0.0;
    double x1 = 0.0, y1 = 0.0;                         // first-order state
    double sx1 = 0.0, sx2 = 0.0, sy1 = 0.0, sy2 = 0.0; // second-order state
    double low = 0.0, high = 0.0;                      // the last outputs

    void design (double frequency, double sampleRate) noexcept;

    void process (double x) noexcept
    {
        const double ap1 = c1 * x + x1 - c1 * y1;
        x1 = x;
        y1 = ap1;
        const double ap2 = c3 * x + c2 * sx1 + sx2 - c2 * sy1 - c3 * sy2;
        sx2 = sx1;
        sx1 = x;
        sy2 = sy1;
        sy1 = ap2;
        low = (ap1 + ap2) / 2.0;
        high = (ap1 - ap2) / 2.0;
    }

    void clearState() noexcept;
};

// The first-order allpass that keeps the low band in phase with the two bands split above it.
struct AirFirstOrderAllpass
{
    double c = 0.0, x1 = 0.0, y1 = 0.0;

    double process (double x) noexcept
    {
        const double y = c * x + x1 - c * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

// Dynamic attenuation of the top octaves, to undo the static exciter sound of generated songs.
// The signal is split into a low band (left alone), band 1 (crossover to upper crossover) and
// band 2 (above), and the two upper bands are lowered by gains from five detectors: density,
// breath, transients, side HF and expand. The audio runs through a 5 ms lookahead so the gains,
// computed every 16 samples from the undelayed detectors, act ahead of the events. With every
// gain at 1 the output is the input L samples late through two first-order allpasses.
class AirDeExciter
{
public:
    // Sizes the lookahead and the gain histories. Allocates.
    void prepare (double sampleRate);

    // Once per enabled block; a change of the mid/side mode resets.
    void setSettings (const AirSettings& settings) noexcept;

    // Envelopes, gains, histories, filter states, the lookahead and the update cycles to their
    // starting values; settings and coefficients stay.
    void reset() noexcept;

    void processSample (float& left, float& right) noexcept;

    // L, half away from zero.
    std::int32_t getLookahead() const noexcept { return lookahead; }
    static std::int32_t lookaheadFor (double sampleRate) noexcept;

    // The gain reduction in dB (0 or more) for the AIR page; safe to read from another thread.
    float getMeterDb() const noexcept { return deExciterMeter.load (std::memory_order_relaxed); }

    // The crossovers of the last design.
    double getCrossover() const noexcept { return designedCrossover; }
    double getUpperCrossover() const noexcept { return designedUpper; }

    std::int32_t getHistoryLength() const noexcept { return historyLength; }

    // A detector row's working values (row 1 only counts in mid/side mode).
    struct Row
    {
        double level = 0.0; // energy above 500 Hz
        double band1Env = 0.0, band2Env = 0.0;
        double referenceDb = -66.0;
        double band1Gain = 1.0, band2Gain = 1.0, band1Target = 1.0, band2Target = 1.0;
        double fastTopEnv = 0.0, slowTopEnv = 0.0, fastAboveEnv = 0.0, slowAboveEnv = 0.0;
        double transientGain = 1.0, transientTarget = 1.0;
        double expandEnv = 0.0;
        double expandFloorDb = 0.0;
        bool expandFloorSet = false;
        double expandElapsed = 0.0; // seconds
        double expandGain = 1.0, expandTarget = 1.0;
        std::vector<float> band1History, band2History, transientHistory, expandHistory;
        std::int32_t historyIndex = 0;
    };

    const Row& getRow (int row) const noexcept { return rows[(size_t) row]; }
    double getSideHfGain() const noexcept { return sideHfGain; }

private:
    enum CrossoverSlot
    {
        audioMid,
        audioSide,
        audioMidUpper,
        audioSideUpper,
        detectRow0,
        detectRow1,
        detectRow0Upper,
        detectRow1Upper,
        detectRow0At500,
        detectRow1At500,
        detectSide,
        numCrossovers
    };

    // One-pole coefficients, refreshed every 128 samples.
    struct Coefficients
    {
        double attack = 0.0, release = 0.0;
        double bandFall = 0.0, bandRise = 0.0, level = 0.0;
        double fastRise = 0.0, fastFall = 0.0, slow = 0.0;
        double transientRise = 0.0, stereoTop = 0.0;
        double sideHfFall = 0.0, sideHfRise = 0.0;
        double expandEnv = 0.0, expandFall = 0.0;
        double referenceRise = 0.0, referenceFall = 0.0; // per 16-sample update
    };

    void updateCrossovers() noexcept;
    void updateTimeConstants() noexcept;
    void detect (int row, double d) noexcept;
    void computeGains (int row) noexcept;
    void glideGains (int row) noexcept;
    double applyBands (int part, double x, int row, double extraGain) noexcept;

    double sampleRate = 48000.0;

    bool on = false, delta = false, midSide = false;
    double amount = 0.6, breath = 0.7, density = 0.5;
    double crossover = 6000.0;
    double maxCutDb = 9.0;
    double releaseSeconds = 0.25;
    double transient = 0.0, sideHf = 0.0, expand = 0.0;

    std::array<AirCrossover3, numCrossovers> crossovers{};
    std::array<AirFirstOrderAllpass, 2> lowAllpasses{}; // mid, side
    double designedCrossover = 0.0, designedUpper = 0.0;

    std::int32_t lookahead = 240;
    std::int32_t lookaheadIndex = 0;
    std::int32_t historyLength = 1;
    std::int32_t gainCounter = 0;   // 16 samples
    std::int32_t updateCounter = 0; // 128 samples
    double attackSeconds = 0.0017;

    std::array<std::vector<float>, 2> lines; // the lookahead, left and right
    std::array<Row, 2> rows;

    double midTopEnv = 0.0, sideTopEnv = 0.0;
    double sideHfGain = 1.0, sideHfTarget = 1.0;

    Coefficients k;
    bool transientActive = false, sideHfActive = false, expandActive = false, sideDetection = false;

    std::atomic<float> deExciterMeter{ 0.0f };
};
