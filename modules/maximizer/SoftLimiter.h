#pragma once

#include <vector>

// A stereo lookahead peak limiter with a soft knee, run sample by sample: TRANS LIMIT, the
// maximizer's PUNCH limiter and its five band limiters. Peaks inside the lookahead window are
// caught at once by a fast follower; a slow smoothed reduction (60 ms up, 634 ms down) carries
// sustained overshoot, and a final soft clipper keeps the output 0.1952 dB under the ceiling.
// Its latency is its lookahead.
class SoftLimiter
{
public:
    SoftLimiter();

    // Lookahead = max(1, round(0.000302033 × rate)) samples. Allocates.
    void prepare (double sampleRate);

    // Clears the rings, envelopes and the current gain change.
    void reset() noexcept;

    void setCeilingDb (float ceilingDb) noexcept;

    // The same, for an owner that already has the ceiling as a gain (10^(dB/20)): no exp.
    void setCeiling (float ceilingDb, double ceilingGain) noexcept;

    // When set the gain follows only the smoothed reduction and the soft clipper is skipped.
    void setSlowOnly (bool shouldBeSlowOnly) noexcept { slowOnly = shouldBeSlowOnly; }

    // One stereo sample in, the sample from getLookahead() calls earlier out, limited.
    // A mono owner passes its sample twice and keeps the left result.
    void processSample (float inL, float inR, float& outL, float& outR) noexcept;

    // The gain change of the last sample in dB (0 or negative).
    float getGainChangeDb() const noexcept { return meterDb; }

    int getLookahead() const noexcept { return lookahead; }
    float getCeilingDb() const noexcept { return ceilingDb; }
    double getCeilingGain() const noexcept { return ceilingGain; }
    bool isSlowOnly() const noexcept { return slowOnly; }
    double getSampleRate() const noexcept { return sampleRate; }

    // The level the output never exceeds unless slow-only: 10^((ceiling − 0.1952) / 20).
    double getClipLevel() const noexcept { return clipLevel; }

    static int lookaheadFor (double sampleRate) noexcept;

    // The knee's overshoot in dB for a level o dB over the threshold (0.6403 dB wide).
    static double kneeOvershoot (double overDb) noexcept;

    static constexpr double thresholdBelowCeilingDb = 0.1952;

private:
    double sampleRate = 48000.0;
    double peakFall = 0.0;
    double reductionRise = 0.0;
    double reductionFall = 0.0;
    double peakFollower = 0.0;
    double smoothedReduction = 0.0;
    float ceilingDb = 0.0f;
    double ceilingGain = 1.0;
    float meterDb = 0.0f;
    bool slowOnly = false;
    int lookahead = 14;

    // Derived from the ceiling: the clip level w = 10^(T/20) for the threshold T, and the level
    // below which the knee gives no overshoot, so quiet samples skip the logarithm.
    double clipLevel = 1.0;
    double kneeStartLevel = 1.0;

    int writeIndex = 0;
    std::vector<float> delayedLeft, delayedRight;
    std::vector<double> overshoots;
};
