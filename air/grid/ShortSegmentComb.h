#pragma once

#include "air/grid/GridFft.h"
#include "air/grid/GridFold.h"
#include "air/grid/GridTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The comb of a song part too short for cross-validated band models (fewer than 5 groups of
// blocks): single grid harmonics standing out against the off-grid control build one mean
// waveform per band, scaled block by block.

struct ShortSegmentWaveforms
{
    std::array<std::vector<double>, gridBandEdges.size()> waveforms; // per band, one period (P values)
    std::array<double, gridBandEdges.size()> energies{};             // sum of the squared waveform
    int selected = 0;                                                // harmonics that stood out
};

// From the segment's on-grid fold (P bins) and its control fold (P + 1 bins at the detuned rate),
// over segmentLength samples: every harmonic from 900 Hz up to (not including) 20 kHz whose
// magnitude reaches 4 times the median control magnitude within 10 harmonics of it adds its mean
// waveform to its band.
ShortSegmentWaveforms shortSegmentBandWaveforms (const double* fold, const double* controlFold, int period,
                                                 double gridHz, std::int64_t segmentLength,
                                                 const GridSinCosTable& table, const GridSinCosTable& controlTable);

// One band's block amplitudes, in place: the three-point median (an end block stands in for its
// missing neighbour), then each block's modelled energy (blockLength / P) a^2 waveformEnergy is
// held to 0.3 times the block's band energy.
void smoothAndCapShortAmplitudes (std::vector<double>& amplitudes, const std::vector<int>& blockLengths, int period,
                                  double waveformEnergy, const std::vector<double>& blockBandEnergies);

// Writes the comb of one segment into out[segment.begin .. segment.end) (nothing elsewhere), with
// the channel's band energies per block of the comb geometry. Returns the harmonics selected.
int synthesiseShortSegmentComb (ChannelView channel, double fs, double gridHz, SongSegment segment,
                                const BandBlockEnergies& energies, float* out,
                                const std::atomic<bool>* cancel = nullptr);

// y = n zeros, then each segment's comb inside it. Returns the largest number of selected
// harmonics over the segments. A set cancel flag ends the work at the next block.
int estimateShortSegmentComb (ChannelView channel, double fs, double gridHz, const std::vector<SongSegment>& segments,
                              std::vector<float>& y, const std::atomic<bool>* cancel = nullptr);
