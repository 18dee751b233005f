#pragma once

#include "air/deringer/DeringerLayout.h"

#include <array>
#include <vector>

class DeringerRingAnalysis;

// Anti-metal: sharp, phase-steady peaks between 2 and 12 kHz, the metallic sheen of generated
// cymbals and voices, are cut, and the energy taken is given back per third octave to the bins
// near their background (up to +3 dB), the rest broadband (up to +4 dB), so each band keeps its
// level without the metal. It keeps running after being switched off until its cuts have faded.
class DeringerAntiMetal
{
public:
    // Allocates.
    void prepare();
    // Band positions for the new bin width; clears everything.
    void configure (const DeringerLayout& layout) noexcept;
    // Cuts to 0, weights to 1, the flag cleared.
    void reset() noexcept;

    // After a row's main loop: the cut per bin of the metal range, its spread, and the weights
    // that decide which bins take the energy back.
    void detect (std::int32_t row, const DeringerRingAnalysis& analysis, const DeringerFrame& frame) noexcept;

    // Still acting: some cut above 0.01 dB in the last frame.
    bool isActive() const noexcept { return active; }

    // Cuts one channel and returns the energy per band.
    void apply (std::int32_t channel, DeringerFrame& frame) noexcept;

    static bool isOn (const DeringerSettings& s) noexcept { return s.enabled && s.metal > 0.0; }

    // Per band of the last apply: the gain on the weighted bins and the broadband gain, in dB.
    float weightedGainDb (std::int32_t band) const noexcept { return weightedDb[(size_t) band]; }
    float broadbandGainDb (std::int32_t band) const noexcept { return broadbandDb[(size_t) band]; }
    float spreadCut (std::int32_t row, std::int32_t bin) const noexcept
    {
        return rows[(size_t) row].spreadCut[(size_t) bin];
    }

private:
    struct Row
    {
        std::vector<float> cut, spreadCut, weight;
    };
    static constexpr auto bands = (std::size_t) DeringerLayout::metalBandCount;

    std::array<Row, 2> rows;
    std::vector<float> bandPosition;
    std::array<double, bands> before{}, after{}, weighted{};
    std::array<float, bands> weightedDb{}, broadbandDb{};
    bool active = false;
};
