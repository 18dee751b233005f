#pragma once

#include <cmath>

// Coefficients of a one-pole filter whose time constant is timeConstantSamples samples (seconds
// times the rate; callers form the product, so each keeps its own rounding).

// The step: the share of the distance to the input closed per sample, as in y += step * (x - y).
inline double onePoleStep (double timeConstantSamples) noexcept { return 1.0 - std::exp (-1.0 / timeConstantSamples); }

// The decay: the share of its value the filter keeps per sample, as in y = decay * y + (1 - decay) * x.
inline double onePoleDecay (double timeConstantSamples) noexcept { return std::exp (-1.0 / timeConstantSamples); }
