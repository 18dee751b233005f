#include "modules/dynamics/CrossoverBank.h"

#include "dsp/FloatCompare.h"

#include <cmath>

std::array<float, 4> sanitiseCrossovers (const std::array<float, 4>& hz) noexcept
{
    const float base = std::pow (2.0f, 1.0f / 3.0f);
    std::array<float, 4> out = hz;

    // NaN would slip through every comparison below and reach the filter design.
    for (auto& v : out)
        if (!std::isfinite (v))
            v = 0.0f;

    out[0] = out[0] < 30.0f ? 30.0f : std::min (out[0], 16000.0f / (base * base * base));
    for (int i = 1; i < 4; ++i)
    {
        if (base * out[(size_t) i - 1] > out[(size_t) i])
            out[(size_t) i] = base * out[(size_t) i - 1];
        else
            out[(size_t) i] = std::min (out[(size_t) i], 16000.0f / std::pow (base, (float) (3 - i)));
    }
    return out;
}

CrossoverBank::CrossoverBank()
{
    for (auto& f : lowPass)
        f.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    for (auto& f : highPass)
        f.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    for (auto& band : allPass)
        for (auto& f : band)
            f.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
}

void CrossoverBank::prepare (const juce::dsp::ProcessSpec& spec, bool withAllPass)
{
    sampleRate = spec.sampleRate;
    allPassUsed = withAllPass;

    for (auto& f : lowPass)
        f.prepare (spec);
    for (auto& f : highPass)
        f.prepare (spec);
    if (allPassUsed)
        for (auto& band : allPass)
            for (auto& f : band)
                f.prepare (spec);

    lastHz.fill (-1.0f);
    states.assign (spec.numChannels, {});
    designInline();
}

void CrossoverBank::designInline() noexcept
{
    // As the framework filter designs itself from its cutoff and rate.
    for (size_t k = 0; k < 4; ++k)
    {
        auto& c = coefficients[k];
        c.g = (float) std::tan (juce::MathConstants<double>::pi * lowPass[k].getCutoffFrequency() / sampleRate);
        c.r2 = (float) std::sqrt (2.0);
        c.h = (float) (1.0 / (1.0 + c.r2 * c.g + c.g * c.g));
    }
}

void CrossoverBank::splitBlock (int channel, const float* in, const std::array<float*, numBands>& bands,
                                int numSamples) noexcept
{
    std::array<float, numBands> out;
    for (int i = 0; i < numSamples; ++i)
    {
        splitSample<true> (channel, in[i], out);
        for (size_t b = 0; b < (size_t) numBands; ++b)
            bands[b][i] = out[b];
    }
}

void CrossoverBank::reset()
{
    for (auto& f : lowPass)
        f.reset();
    for (auto& f : highPass)
        f.reset();
    if (allPassUsed)
        for (auto& band : allPass)
            for (auto& f : band)
                f.reset();
    std::fill (states.begin(), states.end(), ChannelState{});
}

void CrossoverBank::setCrossovers (const std::array<float, 4>& hz)
{
    for (size_t i = 0; i < 4; ++i)
    {
        if (approximatelyEqualValues (hz[i], lastHz[i]) || !std::isfinite (hz[i]))
            continue;

        lastHz[i] = hz[i];
        const float fc = std::clamp (hz[i], 1.0f, (float) (0.45 * sampleRate));
        lowPass[i].setCutoffFrequency (fc);
        highPass[i].setCutoffFrequency (fc);
        if (allPassUsed)
            for (auto& band : allPass)
                band[i].setCutoffFrequency (fc);
    }
    designInline();
}
