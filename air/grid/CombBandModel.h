#pragma once

#include "air/grid/GridFft.h"

#include <array>
#include <atomic>
#include <vector>

// The grid-locked waveform of one comb band in one song segment, as principal components of
// per-group harmonic vectors. Each group of blocks is modelled by components trained without it
// (four hold-out classes), so a block's own noise never shapes the waveform subtracted from it.

constexpr int combHoldOutClasses = 4;

// One shape of the grid waveform in a band.
struct CombComponent
{
    std::vector<double> w;    // per harmonic lo..hi: the cosine, then the sine coefficient
    std::vector<double> q;    // one period of the shape (P samples)
    double energy = 0.0;      // sum of q squared
    std::vector<double> ysyn; // q with every harmonic weighted by its gain: the waveform synthesised
};

struct CombBandModel
{
    bool valid = false;
    std::array<std::vector<CombComponent>, combHoldOutClasses> components; // per hold-out class
    std::vector<std::vector<double>> amplitudes; // per segment block, one per component of its class
    std::vector<double> harmonicGains;           // per harmonic lo..hi, 0..1
};

// The segment as the band model reads it. Rows are period bins.
struct CombSegmentView
{
    int period = 0;
    int blockCount = 0;
    int blocksPerGroup = 4;
    int groupCount = 0;
    const double* blockFolds = nullptr; // blockCount rows: each block folded on the grid phase
    const double* groupFolds = nullptr; // groupCount rows: the sum of the group's block folds
    const int* blockLengths = nullptr;  // samples per block

    const double* blockFold (int j) const noexcept { return blockFolds + (size_t) j * (size_t) period; }
    const double* groupFold (int q) const noexcept { return groupFolds + (size_t) q * (size_t) period; }
    int classOfBlock (int j) const noexcept { return (j / blocksPerGroup) % combHoldOutClasses; }
};

struct EigenPair
{
    std::vector<double> vector; // unit length
    double value = 0.0;
};

// Up to min(size, count) leading eigenpairs of the symmetric size x size matrix (row-major), by
// power iteration with deflation, in the order found. The search ends early when a product
// vanishes, and after the first pair whose eigenvalue is not above stopAtOrBelow (that pair is
// still returned).
std::vector<EigenPair> leadingEigenvectors (const std::vector<double>& matrix, int size, int count,
                                            double stopAtOrBelow = -1.0);

// Components sought per hold-out class from its number of training groups: V / 4, 1 to 8.
int combComponentLimit (int trainingGroups) noexcept;

// Of pairs in search order, how many lie strictly above the noise edge before the first that does
// not.
int countComponentsAboveNoise (const std::vector<EigenPair>& pairs, double noiseEdge) noexcept;

// One block's component amplitudes, in place: a_0 is held at 0 or more, then the whole set is
// gated by how far the block's own fold agrees with it (ownDots[m] = q_m . own fold), then capped so
// the modelled energy (periods x sum a_m^2 E_m) stays within 30 % of the block's band energy.
void gateBlockAmplitudes (std::vector<double>& amplitudes, const std::vector<CombComponent>& list,
                          const std::vector<double>& ownDots, double periods, double bandEnergy) noexcept;

// The band of harmonics lo..hi (1 <= lo <= hi < P / 2). blockEnergies holds the band's energy per
// segment block, control[h] the off-grid reference magnitude of harmonic h (indexed from 0).
// A set cancel flag gives an invalid model.
CombBandModel buildCombBandModel (const CombSegmentView& segment, int lo, int hi, const double* blockEnergies,
                                  const double* control, const GridSinCosTable& table,
                                  const std::atomic<bool>* cancel = nullptr);
