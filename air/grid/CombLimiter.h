#pragma once

#include "air/grid/GridTypes.h"

#include <array>
#include <atomic>
#include <vector>

// Keeps the comb correction from removing more than the song holds: in 11 ms frames and five
// bands, a band of the comb whose power exceeds 15 % of the song's is scaled down to the
// least-squares fit of the song onto it (never above 1, never below 0).

// First bins of bands 1..4 of a K-point frame: nearest(K f / fs) for 2, 4, 8 and 12 kHz, at most
// K / 2. Band 0 starts at bin 1, band 4 ends at K / 2 - 1 (empty where 12 kHz is above Nyquist).
std::array<int, 4> combLimiterBandEdges (int frameSize, double fs) noexcept;

// Limits each channel of comb (n samples, changed in place) against the song's channel. A set
// cancel flag ends the work at the next frame.
void limitCombToSong (const ChannelView* song, int channelCount, std::vector<std::vector<float>>& comb, double fs,
                      const std::atomic<bool>* cancel = nullptr);
