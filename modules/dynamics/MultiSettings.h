#pragma once

#include <array>

// Per-block settings of the MULTI band compressor. Its defaults are also the defaults of
// the mb* parameters, so the layout reads them from here.
struct MultiSettings
{
    bool enabled = false;
    std::array<float, 4> crossoverHz{ 120.0f, 500.0f, 2000.0f, 8000.0f };
    std::array<float, 5> targetDb{ -5.0f, -6.0f, -8.0f, -10.0f, -14.0f };
    std::array<float, 5> range{ 4.0f, 4.0f, 4.0f, 4.0f, 4.0f };
    std::array<float, 5> up{ 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<float, 5> releaseMs{ 200.0f, 200.0f, 200.0f, 200.0f, 200.0f };
    std::array<bool, 5> solo{};
    std::array<bool, 5> bypass{};
    float margin = 1.5f;
    float ratio = 3.0f;
    float attackMs = 20.0f;
};
