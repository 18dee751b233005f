#pragma once

#include "air/grid/GridToneDetection.h"
#include "air/grid/GridTypes.h"

#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

// The detected grid tones rebuilt as they sound in the song: each tone's amplitude and phase are
// measured block by block (blocks of about a quarter second of whole grid periods), kept only
// where a short-time spectrum shows the tone steadily present, and crossfaded between blocks.

// One tone of a channel followed through the short-time spectrum of the resynthesis.
struct GridToneTrack
{
    int harmonic = 0;                 // nearest(f / gridRate)
    int bin = 0;                      // floor(f / bin width)
    std::vector<std::uint8_t> active; // per frame: present in it and in the frame before
};

// Stage one of the resynthesis: per channel, a track per usable tone with its frame activity, from
// a quarter-hop square-root Hann spectrum of about 0.37 s. Digital silence counts as present
// (0 >= 2 x 0). Progress 0.7 z / F after every 32nd frame z.
std::vector<std::vector<GridToneTrack>> trackGridToneActivity (const ChannelView* channels, int channelCount, double fs,
                                                               double gridRate, const GridToneLists& tones,
                                                               const GridProgress& progress = {},
                                                               const std::atomic<bool>* cancel = nullptr);

// A tone's amplitude in one block, corrected against its neighbours' mean M: the mean scaled by
// how far the block's own measurement agrees with it (0..1) and by the share of active frames.
std::complex<double> correctToneAmplitude (std::complex<double> neighbourMean, std::complex<double> measured,
                                           double activity) noexcept;

// Crossfade between the block waveforms around a sample: position = sample / blockLength - 0.5.
struct BlockBlend
{
    int first = 0;
    int second = 0;
    double weight = 0.0; // of the second
};
BlockBlend blockBlendAt (double position, int blockCount) noexcept;

// The detected tones rebuilt per channel (n samples each; zeros where nothing is rebuilt), from
// each tone's block-by-block amplitude and phase in quarter-second blocks of whole grid periods.
// A set cancel flag ends the work at the next frame or block.
std::vector<std::vector<float>> resynthesiseGridTones (const ChannelView* channels, int channelCount, double fs,
                                                       double gridRate, const GridToneLists& tones,
                                                       const GridProgress& progress = {},
                                                       const std::atomic<bool>* cancel = nullptr);
