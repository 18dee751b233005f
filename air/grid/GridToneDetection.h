#pragma once

#include "air/grid/GridTypes.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Grid tones: harmonics of the frame grid between 3.5 and 20 kHz that stand as steady narrow
// peaks through a good part of a song (a glassy layer in the highs), found per channel.

// Per channel, the tone frequencies in Hz (exact multiples of the grid rate), ascending.
using GridToneLists = std::vector<std::vector<double>>;

// The harmonics of gridRate examined: from ceil(3500 / gridRate) up to min(fs / 2 - 200, 20000) Hz.
std::vector<double> gridToneCandidates (double fs, double gridRate);

// Lists, per channel (at most two), the candidates that stand out by about 6 dB above their
// 60 Hz neighbourhood in at least 20 % of the channel's active frames (0.7 s Hann frames at half
// hops). Progress after every 16th frame; a set cancel flag ends the search at the next frame
// with empty lists.
GridToneLists detectGridTones (const ChannelView* channels, int channelCount, double fs, double gridRate,
                               const GridProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);
