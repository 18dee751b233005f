#pragma once

#include "air/AirSettings.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The AIR module's dynamic top-band attenuator, seen from the module: settings once per block,
// a reset, and a per-sample pair whose audio runs through a lookahead of L = round(0.005 fs)
// samples. Until its band gains join, the pair comes out exactly L samples late and otherwise
// unchanged.
class AirDeExciter
{
public:
    // Allocates.
    void prepare (double sampleRate);

    // Once per enabled block; a change of the mid/side mode resets.
    void setSettings (const AirSettings& settings) noexcept;

    void reset() noexcept;

    void processSample (float& left, float& right) noexcept
    {
        if (lookahead <= 0)
            return;
        const auto index = (size_t) lookaheadIndex;
        const float delayedLeft = lines[0][index];
        const float delayedRight = lines[1][index];
        lines[0][index] = left;
        lines[1][index] = right;
        left = delayedLeft;
        right = delayedRight;
        lookaheadIndex = lookaheadIndex + 1 == lookahead ? 0 : lookaheadIndex + 1;
    }

    // L, half away from zero.
    std::int32_t getLookahead() const noexcept { return lookahead; }

    static std::int32_t lookaheadFor (double sampleRate) noexcept;

private:
    double sampleRate = 48000.0;
    bool midSide = false;
    std::int32_t lookahead = 240;
    std::int32_t lookaheadIndex = 0;
    std::vector<float> lines[2];
};
