#pragma once

#include "air/grid/GridTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The buzz: a band's power rising and falling with the frame grid. Per band the power envelope is
// measured over a super-period of a few grid frames in one-second blocks (smoothed over 13
// blocks, keeping only envelope harmonics that stand above an off-grid control), and the
// correction is the band signal times (1 / sqrt(envelope) - 1), which flattens it.

struct BuzzBandEdge
{
    double lowHz;
    double highHz;
};

constexpr std::array<BuzzBandEdge, 12> buzzBandEdges{ { { 500.0, 1000.0 },
                                                        { 1000.0, 1500.0 },
                                                        { 1500.0, 2000.0 },
                                                        { 2000.0, 3000.0 },
                                                        { 3000.0, 4000.0 },
                                                        { 4000.0, 5000.0 },
                                                        { 5000.0, 6500.0 },
                                                        { 6500.0, 8000.0 },
                                                        { 8000.0, 10000.0 },
                                                        { 10000.0, 13000.0 },
                                                        { 13000.0, 16000.0 },
                                                        { 16000.0, 20000.0 } } };

struct BuzzBand
{
    double lowHz = 0.0;
    double highHz = 0.0;
    int harmonics = 0;        // nh: envelope harmonics of the super-period read
    int controlHarmonics = 0; // nq: control harmonics, read at every fourth harmonic
};

// The super-period and blocks of the pass.
struct BuzzGeometry
{
    int period = 0;          // P, samples per grid period
    int framesPerSuper = 0;  // S
    int superLength = 0;     // w = S P, the on-grid bins
    double superInc = 0.0;   // cycles per sample of the super-period
    bool wholeSuper = false; // w bins make exactly one super-period
    double controlInc = 0.0; // of the w + 1 control bins
    int blockLength = 0;     // one second
    int blockCount = 0;
    std::vector<BuzzBand> bands; // the table bands below 0.45 fs

    BuzzGeometry (double fs, double gridHz, std::int64_t n);
    bool usable() const noexcept { return superLength >= 4 && blockLength > 0 && blockCount > 0 && !bands.empty(); }
};

struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// The two sections of a fourth-order Butterworth low-pass at frequency (Q 1.0824 and 0.5412).
std::array<BiquadCoefficients, 2> butterworthLowPass4 (double frequency, double fs) noexcept;

// first, then second, in direct form I from zero state over the samples (last to first when
// backwards); the sections pass double between them and the result replaces each sample as float.
void runBiquadPair (std::vector<float>& samples, const BiquadCoefficients& first, const BiquadCoefficients& second,
                    bool backwards) noexcept;

// buzz[c] = n samples per channel of the correction that flattens the grid-rate power envelope of
// the residual's bands. progress(pairs done / pairs) after each band of each channel. A set
// cancel flag ends the work at the next block or band: a band cut short adds nothing, the bands
// before it stay.
void buildBuzzCorrection (const ChannelView* residual, int channelCount, double fs, double gridHz,
                          std::vector<std::vector<float>>& buzz, const GridProgress& progress = {},
                          const std::atomic<bool>* cancel = nullptr);
