#pragma once

#include "dsp/Lanes.h"

#include <array>
#include <cstdint>
#include <vector>

// The maximizer's CLEAN limiter: a true-peak lookahead brickwall. Each channel's peak is the
// larger of the new sample and three points interpolated between the samples 4 and 3 steps
// back; the gain that holds them under the true-peak ceiling is the minimum over the last
// L + 5 samples (monotonic queue), released by a one-pole, averaged over L samples, and applied
// to the audio delayed by L + 4 samples, so it has settled when the peak leaves the delay.
class CleanLimiter
{
public:
    static constexpr int historyLength = 8;
    static constexpr int numFractions = 3; // 0.25, 0.5, 0.75

    CleanLimiter();

    // L = max(16, round(0.0015 × rate)) and rings for it. Allocates.
    void prepare (double sampleRate);

    // Empties the delay, history and window; the released gain and the average back to 1.
    void reset() noexcept;

    // Per block: the true-peak ceiling Ct, the output clamp C and the release coefficient.
    void setLevels (float truePeakCeiling, float outputLimit, double releaseCoefficient) noexcept;

    // One stereo sample in, the pair from L + 4 calls earlier out; returns the applied gain.
    float processSample (float inL, float inR, float& outL, float& outR) noexcept;

    int getLookahead() const noexcept { return lookahead; }
    int getLatency() const noexcept { return lookahead + 4; }

    static int lookaheadFor (double sampleRate) noexcept;

    // Tap k (0..7) of the interpolation kernel for the fraction 0.25 × m (m = 1..3), estimating
    // the signal at history position 3 + 0.25 × m (0 = oldest).
    static const std::array<std::array<double, historyLength>, numFractions>& kernels() noexcept;

private:
    // Both channels' samples as doubles, left in lane 0 and right in lane 1: each lane takes the
    // sums a single channel would, in the same order, so the figures are the same bit for bit.
    using Pair = lanes::Doubles2;

    // Takes the new pair into the history and gives each channel's peak.
    void peaksOf (float inL, float inR, float& peakL, float& peakR) noexcept;
    float windowMinimum (float g) noexcept;

    int lookahead = 72;
    float truePeakCeiling = 1.0f;
    float outputLimit = 1.0f;
    double releaseCoefficient = 0.0;

    // The last historyLength pairs twice over: the window oldest first always starts at
    // historyStart + 1 and runs on without wrapping.
    std::array<Pair, 2 * historyLength> history{};
    int historyStart = 0;

    std::vector<float> delayL, delayR; // L + 5 each
    int writeIndex = 0;

    // Monotonic queue of required gains over the last L + 5 samples.
    std::vector<float> queueValues;        // L + 6
    std::vector<std::int64_t> queueStamps; // L + 6
    std::int64_t head = 0, tail = 0, counter = 0;

    float releasedGain = 1.0f;
    std::vector<float> averageRing; // L
    double averageSum = 0.0;
    int averageIndex = 0;
};
