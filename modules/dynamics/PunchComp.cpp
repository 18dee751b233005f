#include "modules/dynamics/PunchComp.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double attackXs[] = { 2.0, 13.0, 50.0, 150.0 };
constexpr double attackYs[] = { 1.9674, 13.2933, 57.2021, 165.8884 };
constexpr double releaseXs[] = { 60.0, 150.0, 300.0, 800.0, 1800.0 };
constexpr double releaseYs[] = { 44.4524, 117.1273, 294.1174, 751.2757, 1713.0714 };
constexpr double ratioXs[] = { 1.1, 1.2, 1.5, 1.9, 2.4 };
constexpr double slopeYs[] = { 0.0, 0.0749, 0.3258, 0.9029, 1.6505 };
constexpr double kneeYs[] = { 3.8748, 2.5536, 1.7718, 2.0644, 3.0539 };

// The stereo term: a difference between the channels' outputs compresses both harder.
constexpr double differenceWeight = 0.5732;
// The knee sits this far below the threshold setting, in detector dB.
constexpr double kneeOffsetDb = 18.0;
} // namespace

double punchTableLookup (double x, const double* xs, const double* ys, int count, bool logarithmic) noexcept
{
    if (count <= 0)
        return 0.0;
    if (!(x > xs[0]))
        return ys[0]; // NaN lands here too
    if (x >= xs[count - 1])
        return ys[count - 1];

    int i = 0;
    while (i + 2 < count && x > xs[i + 1])
        ++i;

    if (logarithmic)
    {
        const double f = (std::log (x) - std::log (xs[i])) / (std::log (xs[i + 1]) - std::log (xs[i]));
        return std::exp (std::log (ys[i]) + f * (std::log (ys[i + 1]) - std::log (ys[i])));
    }
    const double f = (x - xs[i]) / (xs[i + 1] - xs[i]);
    return ys[i] + f * (ys[i + 1] - ys[i]);
}

PunchCalibration calibratePunchComp (const PunchCompSettings& s) noexcept
{
    PunchCalibration c{};

    const double attack = s.attack;
    if (!(attack > 0.0))
        c.attackMs = 0.01;
    else if (attack < 2.0)
        c.attackMs = 0.01 + attack * 0.5 * 1.9574;
    else
        c.attackMs = punchTableLookup (attack, attackXs, attackYs, 4, true);

    c.releaseMs = punchTableLookup (s.release, releaseXs, releaseYs, 5, true);

    // Compared as the float setting it is, so a control at 1.1 reads as 1.1.
    const double ratio = s.ratio;
    if (!(s.ratio > 1.1f))
    {
        c.slope = 0.0;
        c.kneeDb = 3.9248;
    }
    else if (s.ratio >= 2.4f)
    {
        c.slope = 1.6505;
        c.kneeDb = 3.1039;
    }
    else
    {
        c.slope = punchTableLookup (ratio, ratioXs, slopeYs, 5, false);
        c.kneeDb = punchTableLookup (ratio, ratioXs, kneeYs, 5, false) + 0.05;
    }
    return c;
}

void PunchComp::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

void PunchComp::reset() noexcept
{
    envelopeL = envelopeR = 0.0;
    previousL = previousR = 0.0;
    gainReductionDb.store (0.0f, std::memory_order_relaxed);
}

void PunchComp::process (juce::AudioBuffer<float>& buffer)
{
    if (!settings.enabled)
    {
        gainReductionDb.store (0.0f, std::memory_order_relaxed);
        return;
    }

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() <= 0 || numSamples <= 0)
        return;

    const auto cal = calibratePunchComp (settings);
    const double attackKeep = std::exp (-1.0 / (cal.attackMs * 0.001 * sampleRate));
    const double releaseKeep = std::exp (-1.0 / (cal.releaseMs * 0.001 * sampleRate));
    const double kneeCentreDb = (double) settings.thresholdDb - kneeOffsetDb;

    // Softplus knee over the detector level; the feedback makes the output, not the input,
    // follow the ratio. The gain ends on a float sample, so single precision is accurate enough
    // for it. In dB it is -depth * ln (1 + e^z) with z = (dB (envelope) - centre) / knee; as a
    // factor that is (1 + C * envelope^p)^-q, two powers where the loop would otherwise wait on
    // four logs and exps.
    constexpr float dbPerNeper = 8.68588963807f; // 20 / ln 10
    const auto kneeCentre = (float) kneeCentreDb, knee = (float) cal.kneeDb;
    const auto depth = (float) (cal.slope * cal.kneeDb);
    const float power = dbPerNeper / knee;
    const float scale = std::exp (-kneeCentre / knee);
    const float exponent = -depth / dbPerNeper;
    const auto gainDb = [=] (double envelope)
    {
        float z = (dbPerNeper * std::log ((float) (envelope + 1.0e-20)) - kneeCentre) / knee;
        if (z <= 30.0f)
            z = std::log1p (std::exp (z));
        return -depth * z;
    };
    const auto gainOf = [=] (double envelope)
    {
        const float level = (float) (envelope + 1.0e-20);
        const float t = scale * std::pow (level, power);
        if (std::isfinite (t))
            return (double) std::pow (1.0f + t, exponent);
        // Far over the knee the softplus is z itself.
        return (double) std::exp (exponent * (power * std::log (level) - kneeCentre / knee));
    };
    const double attackStep = 1.0 - attackKeep, releaseStep = 1.0 - releaseKeep;
    const auto follow = [=] (double& envelope, double target)
    { envelope += (target - envelope) * (target > envelope ? attackStep : releaseStep); };

    const bool stereo = buffer.getNumChannels() >= 2;
    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;
    // The gain falls as the envelope rises, so the block's deepest gain is that of its highest
    // envelope.
    double highest = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double pL = previousL;
        const double pR = stereo ? previousR : previousL;
        const double difference = differenceWeight * std::abs (pL - pR);

        follow (envelopeL, std::abs (pL) + difference);
        follow (envelopeR, std::abs (pR) + difference);

        const double outL = (double) left[i] * gainOf (envelopeL);
        left[i] = (float) outL;
        previousL = outL;

        if (stereo)
        {
            const double outR = (double) right[i] * gainOf (envelopeR);
            right[i] = (float) outR;
            previousR = outR;
        }
        else
        {
            previousR = outL;
        }

        highest = std::max ({ highest, envelopeL, envelopeR });
    }

    // A non-finite block would otherwise hold the detector for good.
    if (!std::isfinite (envelopeL + envelopeR + previousL + previousR))
    {
        reset();
        return;
    }

    gainReductionDb.store (std::min (0.0f, gainDb (highest)), std::memory_order_relaxed);
}
