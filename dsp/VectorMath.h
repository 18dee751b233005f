#pragma once

// Natural and common logs and powers of ten of whole float arrays, four values at a time. Each
// is worked out in double precision and rounded once to float, so it is the correctly rounded
// result but for the rarest ties. The C library's single-precision log and pow round about one
// input in a thousand the other way and its log10 about one in twenty-five (by up to two units
// in the last place), so the two agree on the rest and differ at the last place there. Inputs
// outside the fast range (zero, negative, subnormal, infinite or not a number for the logs;
// beyond 10^+-37 or not a number for the power) take the library's own function, edge cases
// included. `in` and `out` may be the same array.
void naturalLogs (const float* in, float* out, int count) noexcept;
void commonLogs (const float* in, float* out, int count) noexcept;
void powersOfTen (const float* exponents, float* out, int count) noexcept;
