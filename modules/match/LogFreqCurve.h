#pragma once

#include <vector>

// A level curve in dB on the logarithmic grid that LEARN, MATCH and the graphs share: point i
// stands for 20 * 1000^(i / 479) Hz, 480 points from 20 Hz to 20 kHz (about 48 per octave).
// No frequency table is kept: every tool recomputes the frequency from the index, also for a
// curve of another length. The tools keep no state; they run off the audio thread.
using LogFreqCurve = std::vector<float>;

namespace LogFreqGrid
{
constexpr int points = 480;
constexpr float pointsPerOctave = 48.0f; // the tools' rounded figure (479 / log2 1000 is 48.06)

// The grid frequency of point i, in single precision as every tool computes it.
float frequencyHz (int index) noexcept;
} // namespace LogFreqGrid

// Gaussian smoothing over sigma grid points, the curve's end values repeated beyond its ends;
// an unchanged copy when the curve is empty or sigma is below 0.05.
LogFreqCurve smoothCurveGaussian (const LogFreqCurve& curve, float sigma);

// The codec cliff: the frequency above which the curve falls by 12 dB or more within 800 Hz and
// stays at least 9 dB down, searched from 13 kHz to 0.485 x the sample rate (21.5 kHz at most).
// 0 when there is none or the span is too short (below about 32.3 kHz sample rate).
float findTopHz (const LogFreqCurve& curve, double sampleRate);

// Replaces the points above 0.9 x topHz by a line through the level just below the top, falling
// with the slope measured in the octave and a half below it (-12..-2 dB per octave, -4 when it
// cannot be measured).
void extrapolateAboveTop (LogFreqCurve& curve, float topHz);

// The curve with its top found and extrapolated, then smoothed over 2 points.
LogFreqCurve prepareFineCurve (const LogFreqCurve& curve, double sampleRate);

// A straight line of slopeDbPerOctave through 1 kHz whose mean over lowHz..highHz equals the
// curve's (the line through 1 kHz at 0 dB when no point lies in that range).
LogFreqCurve tiltLineCurve (const LogFreqCurve& curve, float slopeDbPerOctave, float lowHz, float highHz);

// The curve moved so that its mean over lowHz..highHz equals the reference's; all zeros of the
// reference's length when the lengths differ.
LogFreqCurve alignCurveLevel (const LogFreqCurve& reference, const LogFreqCurve& curve, float lowHz, float highHz);

// Subtracts the first curve's mean over 100 Hz..10 kHz from it and from the others given, so
// the first averages 0 dB there and the others keep their level relative to it.
void normaliseCurves (LogFreqCurve& curve, LogFreqCurve* second = nullptr, LogFreqCurve* third = nullptr);
