/*
 * Splits each channel at 40 Hz into a low and a high band with direct-form-one sections, rides the
 * low band's gain and mixes the result back against the dry signal by the amount. prepare must run
 * first to set the rate, both sections and the knee. In process, each sample runs the four
 * sections, then updateControl (every 32nd sample) sets the envelope's target t and step h,
 * updateRider moves the rider gain g, and the envelope e steps toward t. sin(e·π/2) times makeup
 * then scales the low band written delay samples earlier.
 */
#include "modules/post/SubEnhancer.h"

#include "dsp/Gain.h"

#include <algorithm>
#include <cmath>

void SubEnhancer::prepare (double newSampleRate)
{
    resetDone = false;
    // A rate that is not a positive finite number falls back to 48 kHz, so the filters and knee
    // still get a usable design.
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    lowPass = designSplit (true);
    highPass = designSplit (false);
    prepareKnee ((float) sampleRate);
    reset();
}

void SubEnhancer::reset() noexcept
{
    lowLeft = lowRight = highLeft = highRight = {};
    knee.g = 0.0f;
    knee.e = 1.0f;
    knee.p = -1.0f;
    delayLeft.fill (0.0f);
    delayRight.fill (0.0f);
    readIndex = 0;
    // The write index leads the read index by knee.delay, so each read returns the low sample
    // written that many samples earlier; at 48 kHz that is 0.006 × 48000 = 288.
    writeIndex = knee.delay;
    controlCounter = 0;
}

SubEnhancer::SplitCoefficients SubEnhancer::designSplit (bool lowPassWanted) const noexcept
{
    const double w = 2.0 * 3.141592653589793238462643383 * 40.0 / sampleRate;
    const double q = dbToGainPow (0.707);
    const double cosw = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;

    SplitCoefficients c;
    if (lowPassWanted)
    {
        c.b0 = c.b2 = (1.0 - cosw) / 2.0 / a0;
        c.b1 = (1.0 - cosw) / a0;
    }
    else
    {
        c.b0 = c.b2 = (1.0 + cosw) / 2.0 / a0;
        c.b1 = -(1.0 + cosw) / a0;
    }
    // Both sections share a1 and a2, so the low and high bands have the same poles and split at
    // the same frequency.
    c.a1 = -2.0 * cosw / a0;
    c.a2 = (1.0 - alpha) / a0;
    return c;
}

void SubEnhancer::prepareKnee (float fs) noexcept
{
    knee.sampleRate = fs;
    // Clamped below the ring size so the write position never reaches the read position.
    knee.delay = std::min ((int) (fs * 0.006f), delayBufferSize - 1);
    knee.threshold = std::pow (10.0f, -0.3f);
    knee.slope = 0.05f;
    knee.thresholdDb = -6.0f;
    knee.levelAtThresholdDb = gainToDb (knee.threshold);

    // The curve's output for a full-scale input sets the makeup.
    const float g1 = dbToGainPow ((0.0f - knee.thresholdDb) * knee.slope + knee.levelAtThresholdDb);
    // In dB, raising 1/g1 to 0.6 makes up 60 % of the level the curve takes off a full-scale
    // input.
    knee.makeup = std::pow (1.0f / g1, 0.6f);

    knee.attack = 0.001f * fs;
    knee.release = 0.0025f * fs;

    constexpr float polyBase[5] = { 0.0045f, 0.0002994388f, 0.002520476f, 0.0006327708f, 0.0001869829f };
    for (size_t i = 0; i < knee.poly.size(); ++i)
        knee.poly[i] = polyBase[i] * fs;

    knee.riseAtUnity = dbToGainPow (2.0f / knee.release) - 1.0f;
}

double SubEnhancer::runSection (const SplitCoefficients& c, DirectFormOneState& s, double x) noexcept
{
    const double y = c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2;
    if (!std::isfinite (y)) // a non-finite sample would stay in the state for good
    {
        s = {};
        return 0.0;
    }
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// Every 32nd sample: the envelope's step toward the rider gain, mapped through asin so that
// the sin-shaped envelope lands on it. Rising is slow (5 dB per P(u) samples, slower for
// smaller gaps); falling is fast and faster for larger gaps.
void SubEnhancer::updateControl() noexcept
{
    constexpr float halfPi = juce::MathConstants<float>::halfPi;
    auto& k = knee;

    if (!std::isfinite (k.g))
        k.g = 1.0f;
    // Since the output gain is sin(e·π/2), t = asin(g)/(π/2) is the envelope value at which the
    // output gain equals g.
    k.t = std::asin (k.g) / halfPi;
    float r = gainToDb (k.e / k.t);

    if (k.t > k.e)
    {
        k.p = -1.0f;
        if (!std::isfinite (r))
            r = -1.0f;
        // u maps a gap of −12..0 dB onto 0..3 (−6 dB gives 1.5); the polynomial in u gives the
        // samples for a 5 dB rise, and h > 1 is applied multiplicatively, capped at 1.
        const float u = (std::clamp (r, -12.0f, 0.0f) + 12.0f) * 0.25f;
        const float samples = k.poly[0] + u * (k.poly[1] + u * (k.poly[2] + u * (k.poly[3] + u * k.poly[4])));
        k.h = dbToGainPow (5.0f / samples);
    }
    else
    {
        if (!std::isfinite (r))
            r = 1.0f;
        // p keeps the largest ratio seen during the current fall and restarts at −1 when the
        // envelope rises again.
        if (k.p == -1.0f || r > k.p)
            k.p = r;
        // After attack samples the remaining gap is (0.25/p) of itself, so a larger p falls
        // faster; the floor at 0.5 keeps that fraction at most one half.
        k.h = 1.0f - std::pow (0.25f / std::max (k.p, 0.5f), 1.0f / k.attack);
    }
}

// The curve passes levels below -6 dB and compresses 20:1 above; the rider drops to a lower
// target at once and rises toward a higher one gradually.
void SubEnhancer::updateRider (float lowL, float lowR) noexcept
{
    auto& k = knee;
    const float level = std::max (std::abs (lowL), std::abs (lowR));
    float target = 1.0f;
    if (level > 0.0001f && level >= k.threshold)
    {
        const float levelDb = gainToDb (level);
        target = dbToGainPow ((levelDb - k.thresholdDb) * k.slope + k.levelAtThresholdDb) / level;
    }

    if (target > k.g)
    {
        // The per-sample rise fraction comes from the target's attenuation in dB, at least 2,
        // spread over release samples.
        const float rise = target == 1.0f
                               ? k.riseAtUnity
                               : dbToGainPow (std::max (-20.0f * std::log10 (target), 2.0f) / k.release) - 1.0f;
        k.g += (target - k.g) * rise;
    }
    else
    {
        k.g = target;
    }

    k.g = std::min (k.g, 1.0f);
    if (!std::isfinite (k.g))
        k.g = 1.0f;
}

void SubEnhancer::process (float* const* channels, int numChannels, int numSamples, float subAmountPercent) noexcept
{
    // A NaN amount counts as 0; 250 % clamps to 1.
    const float amount = std::isnan (subAmountPercent) ? 0.0f : std::clamp (subAmountPercent / 100.0f, 0.0f, 1.0f);
    if (amount <= 0.0f)
    {
        resetDone = false;
        return;
    }
    if (!resetDone)
    {
        reset();
        resetDone = true;
    }
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;

    constexpr float halfPi = juce::MathConstants<float>::halfPi;
    float* left = channels[0];
    float* right = numChannels > 1 ? channels[1] : nullptr;
    auto& k = knee;

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : inL;

        const float lowL = (float) runSection (lowPass, lowLeft, inL);
        const float highL = (float) runSection (highPass, highLeft, inL);
        float lowR = lowL, highR = highL;
        if (right != nullptr)
        {
            lowR = (float) runSection (lowPass, lowRight, inR);
            highR = (float) runSection (highPass, highRight, inR);
        }

        if (controlCounter == 0)
            updateControl();
        // The mask wraps the counter at 32, so updateControl runs on samples 0, 32, 64 and so on.
        controlCounter = (controlCounter + 1) & 31;

        delayLeft[(size_t) writeIndex] = lowL;
        delayRight[(size_t) writeIndex] = lowR;

        // The gain follows the current low band but multiplies the low band of D samples ago:
        // the rider sees D samples ahead of what it shapes.
        updateRider (lowL, lowR);
        k.e = k.h < 1.0f ? k.e + (k.t - k.e) * k.h : std::min (k.e * k.h, 1.0f);
        const float shaped = k.makeup * std::sin (k.e * halfPi);

        const float delayedL = delayLeft[(size_t) readIndex];
        const float delayedR = delayRight[(size_t) readIndex];
        // The mask wraps both indices because delayBufferSize is a power of two.
        readIndex = (readIndex + 1) & (delayBufferSize - 1);
        writeIndex = (writeIndex + 1) & (delayBufferSize - 1);

        // A linear crossfade: amount 1 gives only the processed bands, 0.5 lies halfway between
        // dry and processed.
        left[i] = inL + amount * ((shaped * delayedL * lowBandTrim + highL) - inL);
        if (right != nullptr)
            right[i] = inR + amount * ((shaped * delayedR * lowBandTrim + highR) - inR);
    }
}

void SubEnhancer::process (juce::AudioBuffer<float>& buffer, float subAmountPercent) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), subAmountPercent);
}
