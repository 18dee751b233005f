#pragma once

#include "air/deringer/DeringerLayout.h"

#include <array>
#include <vector>

// Contour: above 10 kHz, whatever stands more than 2 dB above the extension of the 4..10 kHz
// slope (never flatter than -3 dB per octave) is cut back to it, up to max(maximum cut, 15) dB,
// which tames resonant or whistling tops. Switched off, its cuts fade over 0.3 s.
class DeringerContour
{
public:
    // Allocates.
    void prepare();
    void reset() noexcept;
    // The row's excess, cuts and maximum to 0 (an empty ring range).
    void clearRow (std::int32_t row) noexcept;

    // Inside the row's analysis, after the spread.
    void update (std::int32_t row, const float* level, const float* background, std::int32_t holdCounter,
                 const DeringerFrame& frame) noexcept;
    void apply (std::int32_t channel, DeringerFrame& frame) const noexcept;

    double maximum (std::int32_t row) const noexcept { return rows[(size_t) row].maximum; }
    float cut (std::int32_t row, std::int32_t bin) const noexcept { return rows[(size_t) row].cut[(size_t) bin]; }

    static bool isOn (const DeringerSettings& s) noexcept { return s.enabled && s.contour > 0.0; }

private:
    struct Row
    {
        std::vector<float> excess, cut;
        double maximum = 0.0;
    };
    std::array<Row, 2> rows;
};
