#include "modules/SoftLimiter.h"

#include <algorithm>
#include <cmath>

SoftLimiter::SoftLimiter() = default;

int SoftLimiter::lookaheadFor (double rate) noexcept
{
    // std::round rounds halves away from zero, as the lookahead rule wants.
    const double n = std::round (rate * 0.0003020333333333333);
    return std::isfinite (n) ? std::max (1, (int) std::min (n, 1.0e6)) : 1;
}

void SoftLimiter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lookahead = lookaheadFor (sampleRate);
    delay.prepare (2, lookahead);
    delay.setDelay (lookahead);

    peakFall = std::exp (-1.0 / (sampleRate * 0.0000275));
    reductionRise = std::exp (-1.0 / (sampleRate * 0.06));
    reductionFall = std::exp (-1.0 / (sampleRate * 0.63397998046875));
    reset();
}

void SoftLimiter::reset() noexcept
{
    delay.reset();
    peakFollower = 0.0;
    smoothedReduction = 0.0;
    meterDb = 0.0f;
}

void SoftLimiter::setCeilingDb (float newCeilingDb) noexcept
{
    ceilingDb = newCeilingDb;
    ceilingGain = std::pow (10.0, (double) newCeilingDb / 20.0);
}

void SoftLimiter::processSample (float inL, float inR, float& outL, float& outR) noexcept
{
    // The limiting curve joins here; until then the pair comes out delayed by the lookahead
    // at unity gain.
    float frame[2] = { inL, inR };
    delay.processFrame (frame, 2);
    outL = frame[0];
    outR = frame[1];
    meterDb = 0.0f;
}
