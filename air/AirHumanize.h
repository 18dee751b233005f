#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Gentle random pitch drift of the whole mix: a delay line read around a base delay D of about
// 6 ms, its offset driven by band-limited noise (3..7 Hz in the slow mode, 100..400 Hz in the
// fast one) scaled to an RMS pitch deviation of amount x 8 cents. With amount 0 the output is
// the input delayed by exactly D samples.
class AirHumanize
{
public:
    enum Mode : std::int32_t
    {
        slowTape = 0,
        fastMicro = 1,
    };

    // The drift generator: an LCG and four one-pole states.
    struct NoiseState
    {
        std::uint32_t generator = seed;
        double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;

        bool operator== (const NoiseState& o) const noexcept
        {
            return generator == o.generator && s1 == o.s1 && s2 == o.s2 && s3 == o.s3 && s4 == o.s4;
        }
    };

    static constexpr std::uint32_t seed = 20903;

    // Sizes the rings and measures both modes' drift RMS (22 s of generator steps per mode) at a
    // rate not measured last. Allocates.
    void prepare (double sampleRate);

    // Empties the rings, centres the delay and restarts the noise from its seed, warmed up.
    void reset() noexcept;

    // Once per enabled block: amount = humanize limited to 0..1; a new mode restarts the noise.
    void setSettings (double humanize, std::int32_t mode) noexcept;

    void processSample (float& left, float& right) noexcept
    {
        const double c = (on && amount > 0.0) ? pitchScale : 0.0;

        leftRing[(size_t) writeIndex] = left;
        rightRing[(size_t) writeIndex] = right;

        offset += stepNoise (noise, coefficients[(size_t) mode]) * c - offset * leak;
        offset = offset < -offsetLimit ? -offsetLimit : (offset > offsetLimit ? offsetLimit : offset);

        if (offset == 0.0)
        {
            // Centred: the interpolation at fraction 0 returns the sample D ago as it is.
            const auto at = (size_t) ((writeIndex - baseDelay) & mask);
            left = leftRing[at];
            right = rightRing[at];
            writeIndex = (writeIndex + 1) & mask;
            return;
        }

        const double p = (double) writeIndex - ((double) baseDelay - offset);
        const double floorP = std::floor (p);
        const auto i = (std::int32_t) floorP;
        const double f = p - floorP;
        left = interpolate (leftRing, i, f);
        right = interpolate (rightRing, i, f);

        writeIndex = (writeIndex + 1) & mask;
    }

    std::int32_t getBaseDelay() const noexcept { return baseDelay; }
    static std::int32_t baseDelayFor (double sampleRate) noexcept
    {
        const auto d = (std::int32_t) std::floor (0.006 * sampleRate + 0.5);
        return d < 8 ? 8 : d;
    }
    std::int32_t getRingSize() const noexcept { return mask + 1; }
    double getOffset() const noexcept { return offset; }
    std::int32_t getMode() const noexcept { return mode; }
    const NoiseState& getNoiseState() const noexcept { return noise; }
    double getDriftRms (std::int32_t forMode) const noexcept { return driftRms[(size_t) forMode]; }

    struct Coefficients
    {
        double k1 = 0.0, k2 = 0.0;
    };

    // One sample of drift noise: two one-poles at the upper corner minus two at the lower one.
    static double stepNoise (NoiseState& s, const Coefficients& k) noexcept
    {
        s.generator = s.generator * 1103515245u + 12345u;
        const double u = (double) s.generator / 4294967296.0 - 0.5;
        s.s1 += (u - s.s1) * k.k1;
        s.s2 += (s.s1 - s.s2) * k.k1;
        s.s3 += (s.s2 - s.s3) * k.k2;
        s.s4 += (s.s3 - s.s4) * k.k2;
        return s.s2 - s.s4;
    }

private:
    // The warmed-up generators and their drift RMS at sampleRate.
    void measureDrift();

    float interpolate (const std::vector<float>& ring, std::int32_t i, double f) const noexcept
    {
        const double ym1 = ring[(size_t) ((i - 1) & mask)];
        const double y0 = ring[(size_t) (i & mask)];
        const double y1 = ring[(size_t) ((i + 1) & mask)];
        const double y2 = ring[(size_t) ((i + 2) & mask)];
        return (float) (y0
                        + 0.5 * f
                              * ((y1 - ym1)
                                 + f * (2.0 * ym1 - 5.0 * y0 + 4.0 * y1 - y2 + f * (3.0 * (y0 - y1) + y2 - ym1))));
    }

    void restartNoise() noexcept;
    void updatePitchScale() noexcept;

    double sampleRate = 48000.0;
    double leak = 0.0;
    double offset = 0.0;
    double amount = 0.0;
    bool on = false;
    std::int32_t mode = slowTape;
    std::int32_t baseDelay = 288;
    double offsetLimit = 284.0;
    std::int32_t mask = 1023;
    std::int32_t writeIndex = 0;
    std::vector<float> leftRing, rightRing;
    Coefficients coefficients[2];
    double driftRms[2] = { 1.0, 1.0 };
    double measuredRate = 0.0; // the rate driftRms and warmedUp were measured at; 0 before the first
    NoiseState noise;

    // Each mode's generator after its two seconds of warm-up from the seed, taken in prepare,
    // so that a restart on the audio thread is a copy instead of hundreds of thousands of steps.
    NoiseState warmedUp[2];
    double pitchScale = 0.0;
};
