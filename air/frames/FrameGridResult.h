#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// What the loader needs from the frame-grid analysis of one song at the file rate.
struct FrameGridResult
{
    bool ok = false;
    juce::String message; // why it failed; empty on success
    double gridHz = 0.0;
    std::int32_t channels = 0;
    std::vector<float> comb[2]; // to be subtracted
    std::vector<float> buzz[2]; // to be added
    std::int32_t gridToneCount[2]{};
    std::int32_t parts = 1;
    double combDb = -200.0;
    double buzzDb = -200.0;
};

// Runs the analysis on the channel vectors (file rate); reports progress 0..1 and stops early
// when the cancel flag is set.
using FrameGridAnalyser =
    std::function<FrameGridResult (const std::vector<std::vector<float>>& channels, double fileRate,
                                   std::function<void (double)> progress, const std::atomic<bool>* cancel)>;
