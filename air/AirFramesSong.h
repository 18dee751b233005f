#pragma once

#include <complex>
#include <cstdint>
#include <vector>

// One analysed song at the host rate: the per-channel comb and buzz corrections (16-bit samples
// with one scale per channel) and the features the sync thread searches with. Immutable once
// published.
struct AirFramesSong
{
    double sampleRate = 0.0;
    std::int32_t channels = 0;
    std::int64_t length = 0; // usable samples

    std::vector<std::int16_t> comb[2];
    std::vector<std::int16_t> buzz[2];
    float combScale[2]{};
    float buzzScale[2]{};

    std::vector<float> mono;
    std::vector<float> monoDiff;
    std::vector<float> mono8;
    std::vector<double> mono8Energy;
    std::int32_t mono8FftSize = 0;
    std::vector<std::complex<float>> mono8Fft;
};
