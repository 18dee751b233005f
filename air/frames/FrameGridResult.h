#pragma once

#include "air/grid/FrameGridAnalysis.h"

#include <atomic>
#include <functional>
#include <vector>

// The frame-grid analysis the loader runs on one song at the file rate: it may clean the channel
// vectors in place (non-finite samples), reports progress 0..1 and stops early when the cancel
// flag is set. Taking the channels by reference keeps an hour-long song in memory once.
using FrameGridAnalyser =
    std::function<AirFramesAnalysis (std::vector<std::vector<float>>& channels, int channelCount, double fileRate,
                                     GridProgress progress, const std::atomic<bool>* cancel)>;
