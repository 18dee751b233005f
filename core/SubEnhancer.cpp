/*
 * Sets up the 40 Hz crossover and the knee stage's rate-dependent constants. prepare checks the
 * rate, designs both split filters and the knee from it, then calls reset. reset must come after
 * prepareKnee, because it places the write index knee.delay samples ahead of the read index.
 */
#include "core/SubEnhancer.h"

#include <algorithm>
#include <cmath>

void SubEnhancer::prepare (double newSampleRate)
{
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
    writeIndex = knee.delay;
    controlCounter = 0;
}

SubEnhancer::SplitCoefficients SubEnhancer::designSplit (bool lowPassWanted) const noexcept
{
    const double w = 2.0 * 3.141592653589793238462643383 * 40.0 / sampleRate;
    const double q = std::pow (10.0, 0.707 / 20.0);
    const double cosw = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;

    SplitCoefficients c;
    if (lowPassWanted)
    {
        // Cookbook low- and high-pass forms, each divided by a0 so that the leading denominator
        // term is 1.
        c.b0 = c.b2 = (1.0 - cosw) / 2.0 / a0;
        c.b1 = (1.0 - cosw) / a0;
    }
    else
    {
        c.b0 = c.b2 = (1.0 + cosw) / 2.0 / a0;
        c.b1 = -(1.0 + cosw) / a0;
    }
    c.a1 = -2.0 * cosw / a0;
    c.a2 = (1.0 - alpha) / a0;
    return c;
}

void SubEnhancer::prepareKnee (float fs) noexcept
{
    knee.sampleRate = fs;
    // About 6 ms of lookahead, for example 288 samples at 48 kHz, capped so that the write index
    // stays inside the delay buffer.
    knee.delay = std::min ((int) (fs * 0.006f), delayBufferSize - 1);
    knee.threshold = std::pow (10.0f, -0.3f);
    knee.slope = 0.05f;
    knee.thresholdDb = -6.0f;
    knee.levelAtThresholdDb = 20.0f * std::log10 (knee.threshold);

    // The curve's output for a full-scale input sets the makeup.
    const float g1 = std::pow (10.0f, ((0.0f - knee.thresholdDb) * knee.slope + knee.levelAtThresholdDb) / 20.0f);
    // A 0 dB input sits 6 dB over the -6 dB threshold, so g1 is 10^((6 * 0.05 - 6) / 20), about
    // 0.52, and makeup is (1 / 0.52)^0.6, about 1.48.
    knee.makeup = std::pow (1.0f / g1, 0.6f);

    knee.attack = 0.001f * fs;
    knee.release = 0.0025f * fs;

    constexpr float polyBase[5] = { 0.0045f, 0.0002994388f, 0.002520476f, 0.0006327708f, 0.0001869829f };
    for (size_t i = 0; i < knee.poly.size(); ++i)
        knee.poly[i] = polyBase[i] * fs;
}
