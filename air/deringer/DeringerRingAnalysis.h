#pragma once

#include "air/deringer/DeringerCommon.h"
#include "air/deringer/DeringerLayout.h"

#include <array>
#include <cstdint>
#include <vector>

// The background at each bin of [span]: the 38th percentile of the 2 guard + 1 levels around it,
// followed from bin to bin as the window slides. The first window's storage is reserved once.
class SlidingPercentile
{
public:
    void reserve (std::int32_t largestGuard) { sorted.reserve ((std::size_t) (2 * largestGuard + 2)); }
    void percentileAcrossBins (const float* levels, float* background, BinSpan span, std::int32_t guard) noexcept;

private:
    std::vector<float> sorted;
};

// The heart of the de-ringer: per frame and analysis row it measures every bin against its
// background, finds the ringing tones (far enough above it, steady in level or in phase advance,
// and isolated), keeps a slow memory of where they ring, and turns that into a cut per bin;
// a second detector cuts short, sharp cymbal peaks. The cut is applied per channel, and a bin
// pulled 3 dB or more down is topped up with random-phase noise to 3 dB above its background so
// that no hole is left.
class DeringerRingAnalysis
{
public:
    // Sizes every array for the largest configuration. Allocates.
    void prepare();

    // Everything, ring memory and background included (a new size or overlap).
    void clearAll() noexcept;
    // Everything but the background and the ring memory, which describe the song, not the moment.
    void reset() noexcept;
    void clearRingMemory() noexcept;

    // Levels, phases, background, transient hold, the ring and cymbal cuts and their spread for
    // one row. The frame's ring range must not be empty.
    void analyseRow (std::int32_t row, const DeringerFrame& frame) noexcept;

    // Linked mode: one random rotation per bin cut by 3 dB or more, shared by both channels.
    void drawFloorFillPhases (const DeringerFrame& frame, DeringerRandom& random) noexcept;

    // Cuts one channel by its row's spread cut and refills deep cuts from the floor. `tally` is
    // null while the top fill is off.
    void applyRingCut (std::int32_t channel, DeringerFrame& frame, DeringerRandom& random,
                       const TopFillTally* tally) noexcept;

    // Shared levels of the row analysed last and per-row results for the other stages.
    const float* level() const noexcept { return levels.data(); }
    const float* background (std::int32_t row) const noexcept { return rows[(size_t) row].background.data(); }
    const float* spreadCut (std::int32_t row) const noexcept { return rows[(size_t) row].spreadCut.data(); }
    const float* ringMemory (std::int32_t row) const noexcept { return rows[(size_t) row].ringMemory.data(); }
    float fastPhaseSteadiness (std::int32_t row, std::int32_t k) const noexcept;
    std::int32_t holdCounter (std::int32_t row) const noexcept { return rows[(size_t) row].holdCounter; }

    // The levels the floor fill and the rebuild measure a channel against: its own background in
    // linked mode while the de-ringer runs, the row's otherwise.
    const float* referenceFor (std::int32_t channel, const DeringerFrame& frame) const noexcept;

    void beginFrame() noexcept { ownBackgroundsValid = false; }

private:
    struct Row
    {
        std::vector<float> background, cutState, cut, spreadCut, cymbalCut, persistence, ringMemory;
        std::vector<float> historyRe, historyIm; // one slot of maxHalf per frame of phase lag
        std::vector<float> slowRe, slowIm, fastRe, fastIm;
        double onsetLevel = 0.0;
        std::int32_t holdCounter = 0;
    };

    double measureLevelsAndPhases (std::int32_t row, const DeringerFrame& frame) noexcept;
    void updateTransientHold (Row& r, double onsetSum, const DeringerLayout& layout) noexcept;
    void buildTonalTables (const Row& r, BinSpan ring) noexcept;
    void updateCuts (Row& r, const DeringerFrame& frame) noexcept;

    std::array<Row, 2> rows;
    std::vector<float> levels;
    std::vector<float> leftLevels, rightLevels, leftBackground, rightBackground;
    bool ownBackgroundsValid = false;

    // Over the ring range: tonal bins, tonal run starts and tonal excess, from the previous frame.
    std::vector<std::int32_t> tonalCount, tonalRuns;
    std::vector<double> tonalExcess;

    PhaseTable floorFillPhases;
    SlidingPercentile percentile;
};

// The spread of a cut: at every bin the largest of a bin's cut and its neighbours' cuts
// weighted by the kernel, neighbours outside the span ignored.
void spreadAcrossBins (const float* source, float* destination, BinSpan span, const DeringerLayout& layout) noexcept;
