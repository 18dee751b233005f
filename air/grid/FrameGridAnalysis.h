#pragma once

#include "air/grid/GridTypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// One song, read at its own sample rate, analysed into the two corrections of AIR frames: the
// comb (subtracted during playback) and the buzz (added). Runs on the song loader's thread.

struct AirFramesAnalysis
{
    bool ok = false;      // every pass ran and nothing was cancelled
    juce::String message; // empty on success
    double gridHz = 0.0;  // 0 until found
    std::int32_t channels = 0;
    std::array<std::vector<float>, 2> comb; // per channel at the file rate, to be subtracted
    std::array<std::vector<float>, 2> buzz; // per channel at the file rate, to be added
    std::array<std::int32_t, 2> gridToneCount{};
    std::int32_t parts = 1;
    double combDb = -200.0; // the comb's level relative to the song
    double buzzDb = -200.0;
};

// A progress callback mapped into [offset, offset + scale] of an outer one (at most 1).
struct ScaledProgress
{
    GridProgress inner;
    double offset = 0.0;
    double scale = 1.0;

    void operator() (double p) const
    {
        if (inner)
            inner (std::min (1.0, offset + scale * p));
    }
};

// 10 log10 of the energy of signals over the energy of inputs (channels 0..channelCount-1,
// samples 0..n-1, both with 1e-30 added): finite for a silent correction, 0 dB with no channel.
double energyRatioDb (const std::vector<float>* signals, int channelCount, std::int64_t n,
                      const std::vector<float>* inputs);

// The whole analysis. Samples that are not finite are set to 0 in the channels themselves first
// (one NaN would poison every filter and fold after it), and magnitudes are limited far beyond
// any audio level. Progress runs 0.06 after the rate estimate, 0.12 after the comb tracking,
// 0.12..0.24 with the tone detection, 0.24..0.5 with the tone resynthesis, 0.5..1 with the buzz
// pass, 1 at the end, and never goes back. A set cancel flag ends the run within a block of work
// with "cancelled"; running out of memory frees what the run holds and gives "not enough memory".
AirFramesAnalysis analyseFrameGrid (std::vector<std::vector<float>>& channels, int channelCount, double fs,
                                    GridProgress progress, const std::atomic<bool>* cancel);
