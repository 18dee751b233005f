#pragma once

#include <cmath>

// A level in dB as linear gain, in two forms that differ in the last bit: each caller keeps the
// form its results were pinned with. Both work in the precision of the argument.

// 10^(dB / 20) through std::pow.
template <typename T>
T dbToGainPow (T db) noexcept
{
    return std::pow (T (10), db / T (20));
}

// The same with levels at or below floorDb as silence.
template <typename T>
T dbToGainPow (T db, T floorDb) noexcept
{
    return db <= floorDb ? T (0) : dbToGainPow (db);
}

// e^(dB ln(10) / 20) through std::exp, cheaper where thousands of values a block are converted.
// A float argument takes the float form: cast to double for the double one.
inline float dbToGainExp (float db) noexcept { return std::exp (db * 0.115129255f); }
inline double dbToGainExp (double db) noexcept { return std::exp (db * 0.11512925464970228); }

// A linear gain in dB, 20 log10(gain); zero and below are the caller's to floor.
template <typename T>
T gainToDb (T gain) noexcept
{
    return T (20) * std::log10 (gain);
}
