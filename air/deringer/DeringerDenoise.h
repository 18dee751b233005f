#pragma once

#include "air/deringer/DeringerLayout.h"

#include <array>
#include <vector>

// Gentle denoise of the ring range: a per-bin noise estimate steered by a speech-presence
// probability, a decision-directed Wiener gain, and a weight that spares every bin standing
// 8 dB or more above its background. Its deepest cut is 1 - 0.8 (1 - sqrt 0.06), about -8 dB.
class DeringerDenoise
{
public:
    // Allocates.
    void prepare();
    // Noise estimates, presence and clean power to 0, gains to 1.
    void reset() noexcept;

    // One frame of one row; does nothing unless the de-ringer is on with denoise above 0.
    void update (std::int32_t row, const float* level, const float* background, const DeringerFrame& frame) noexcept;

    // Multiplies the channel's bins by its row's gains (only while on, and only gains that cut).
    void apply (std::int32_t channel, DeringerFrame& frame) const noexcept;

    float gain (std::int32_t row, std::int32_t bin) const noexcept { return rows[(size_t) row].gain[(size_t) bin]; }

    static bool isOn (const DeringerSettings& s) noexcept { return s.enabled && s.denoise > 0.0; }

private:
    struct Row
    {
        std::vector<float> noise, presence, cleanPower, gain;
    };
    std::array<Row, 2> rows;
};
