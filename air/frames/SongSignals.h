#pragma once

#include <cstdint>
#include <vector>

// Turning the analysis' float signals at the file rate into the song's host-rate, 16-bit form.

// Resamples input by a speed ratio (input samples per output sample) into floor(size / ratio)
// output samples through a windowed-sinc interpolator; past the input's end it reads zeros. Its
// latency is left in: every signal of a song passes the same interpolator, so they stay aligned.
void resampleWindowedSinc (const std::vector<float>& input, double ratio, std::vector<float>& output);

// Packs input into int16 with one scale per signal (peak / 32767, the peak at least 1e-9),
// rounding to nearest, ties to even.
void packInt16 (const std::vector<float>& input, std::vector<std::int16_t>& output, float& scale);
