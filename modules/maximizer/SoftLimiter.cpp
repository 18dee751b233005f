#include "modules/maximizer/SoftLimiter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kneeHalfWidthDb = 0.32015;
constexpr double kneeDivisor = 1.2806;
constexpr double dbToLogGain = 0.11512925464970229; // ln(10) / 20
constexpr double dbPerNeper = 8.6858896380650366;   // 20 / ln(10): dB from the natural log, cheaper than log10

// y = 0.972·x + 0.028·w·tanh(x / w), held within ±w. tanh(u) as 1 − 2 / (e^(2u) + 1): one exp,
// where the library's tanh costs several; the cancellation near u = 0 stays far under the
// float output's resolution once scaled by 0.028·w.
double softClip (double x, double w) noexcept
{
    const double tanhU = 1.0 - 2.0 / ((double) std::exp ((float) (2.0 * x / w)) + 1.0);
    return std::clamp (0.972 * x + 0.028 * w * tanhU, -w, w);
}

// 10^(−0.1952/20): the threshold under the ceiling; 10^(−0.32015/20): the knee's start under it.
const double thresholdFactor = std::exp (-SoftLimiter::thresholdBelowCeilingDb * dbToLogGain);
const double kneeStartFactor = std::exp (-kneeHalfWidthDb * dbToLogGain);
} // namespace

SoftLimiter::SoftLimiter()
    : delayedLeft ((size_t) lookahead + 1, 0.0f)
    , delayedRight ((size_t) lookahead + 1, 0.0f)
    , overshoots ((size_t) lookahead + 1, 0.0)
{
    setCeiling (0.0f, 1.0);
}

int SoftLimiter::lookaheadFor (double rate) noexcept
{
    // std::round rounds halves away from zero, as the lookahead rule wants.
    const double n = std::round (rate * 0.0003020333333333333);
    return std::isfinite (n) ? std::max (1, (int) std::min (n, 1.0e6)) : 1;
}

double SoftLimiter::kneeOvershoot (double o) noexcept
{
    if (o > kneeHalfWidthDb)
        return o;
    if (o > -kneeHalfWidthDb)
        return (o + kneeHalfWidthDb) * (o + kneeHalfWidthDb) / kneeDivisor;
    return 0.0;
}

void SoftLimiter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lookahead = lookaheadFor (sampleRate);
    delayedLeft.assign ((size_t) lookahead + 1, 0.0f);
    delayedRight.assign ((size_t) lookahead + 1, 0.0f);
    overshoots.assign ((size_t) lookahead + 1, 0.0);

    peakFall = std::exp (-1.0 / (sampleRate * 0.0000275));
    reductionRise = std::exp (-1.0 / (sampleRate * 0.06));
    reductionFall = std::exp (-1.0 / (sampleRate * 0.63397998046875));
    reset();
}

void SoftLimiter::reset() noexcept
{
    std::fill (delayedLeft.begin(), delayedLeft.end(), 0.0f);
    std::fill (delayedRight.begin(), delayedRight.end(), 0.0f);
    std::fill (overshoots.begin(), overshoots.end(), 0.0);
    writeIndex = 0;
    peakFollower = 0.0;
    smoothedReduction = 0.0;
    meterDb = 0.0f;
}

void SoftLimiter::setCeilingDb (float newCeilingDb) noexcept
{
    setCeiling (newCeilingDb, std::exp ((double) newCeilingDb * dbToLogGain));
}

void SoftLimiter::setCeiling (float newCeilingDb, double newCeilingGain) noexcept
{
    ceilingDb = newCeilingDb;
    ceilingGain = newCeilingGain;
    clipLevel = ceilingGain * thresholdFactor;
    kneeStartLevel = clipLevel * kneeStartFactor;
}

void SoftLimiter::processSample (float inL, float inR, float& outL, float& outR) noexcept
{
    const double peak = (double) std::max (std::abs (inL), std::abs (inR)) + 1.0e-12;
    // NaN fails the comparison and takes the logarithm, which leaves it NaN: the knee then
    // gives 0, so a bad sample cannot pin the reduction.
    // An infinite sample counts as 200 dB over, so the envelopes stay finite and recover.
    const double overshoot =
        peak <= kneeStartLevel ? 0.0 : std::min (kneeOvershoot (dbPerNeper * std::log (peak / clipLevel)), 200.0);

    const int ringSize = lookahead + 1;
    overshoots[(size_t) writeIndex] = overshoot;
    delayedLeft[(size_t) writeIndex] = inL;
    delayedRight[(size_t) writeIndex] = inR;

    double g = 0.0;
    for (int i = 0; i < ringSize; ++i)
        g = std::max (g, overshoots[(size_t) i]);

    peakFollower = g > peakFollower ? g : (peakFollower - g) * peakFall + g;
    smoothedReduction = (smoothedReduction - g) * (g > smoothedReduction ? reductionRise : reductionFall) + g;

    const double reduction = slowOnly ? smoothedReduction : std::max (smoothedReduction, peakFollower);
    meterDb = (float) -reduction;
    const double gain = reduction > 0.0 ? (double) std::exp ((float) (-reduction * dbToLogGain)) : 1.0;

    const int readIndex = writeIndex + 1 == ringSize ? 0 : writeIndex + 1;
    double left = (double) delayedLeft[(size_t) readIndex] * gain;
    double right = (double) delayedRight[(size_t) readIndex] * gain;

    if (!slowOnly)
    {
        left = softClip (left, clipLevel);
        right = softClip (right, clipLevel);
    }

    outL = (float) left;
    outR = (float) right;
    writeIndex = readIndex;
}
