/*
 * Keeps the crossover frequencies in range and runs a five-band split either through the
 * framework's Linkwitz-Riley filters or through inline sums on per-channel state. setCrossovers
 * retunes the filters and then rebuilds the inline coefficients from their cutoffs, so both paths
 * share one design. splitBlockStereo packs channels 0 and 1 into vector lanes and writes the state
 * back after the block. prepare must come first, since it sizes the per-channel state.
 */
#include "modules/dynamics/CrossoverBank.h"

#include "dsp/FloatCompare.h"
#include "dsp/Lanes.h"

#include <cmath>

std::array<float, 4> sanitiseCrossovers (const std::array<float, 4>& hz) noexcept
{
    // A third of an octave is about 1.26; base³ is 2, one octave.
    const float base = std::pow (2.0f, 1.0f / 3.0f);
    std::array<float, 4> out = hz;

    // NaN would slip through every comparison below and reach the filter design.
    for (auto& v : out)
        if (!std::isfinite (v))
            v = 0.0f;

    // Below 30 Hz, including a NaN zeroed above, goes to 30. The top is 16000 / 2 = 8000 Hz, so
    // three more thirds of an octave fit under 16 kHz.
    out[0] = out[0] < 30.0f ? 30.0f : std::min (out[0], 16000.0f / (base * base * base));
    for (int i = 1; i < 4; ++i)
    {
        // Each crossover is pushed up to a third of an octave above the one below, or else capped.
        // For {100, 110, 1000, 20000}, 110 becomes 126, 1000 stays and 20000 caps at 16000. A
        // pushed value never passes its cap, since the one below was capped a third lower.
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

    // Any positive frequency differs from -1, so the next setCrossovers designs all four.
    lastHz.fill (-1.0f);
    // Holds one zeroed state per channel; the split methods index it by channel without checks.
    states.assign (spec.numChannels, {});
    designInline();
}

void CrossoverBank::designInline() noexcept
{
    // As the framework filter designs itself from its cutoff and rate.
    for (size_t k = 0; k < 4; ++k)
    {
        auto& c = coefficients[k];
        // g = tan(π fc / rate), so fc 1000 at 48 kHz gives g ≈ 0.0655; h normalises the section
        // with r2 = √2.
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
        // All five bands of sample i are computed before any is written, so in may alias a band
        // buffer.
        splitSample<true> (channel, in[i], out);
        for (size_t b = 0; b < (size_t) numBands; ++b)
            bands[b][i] = out[b];
    }
}

void CrossoverBank::splitBlockStereo (const std::array<const float*, 2>& in,
                                      const std::array<std::array<float*, numBands>, 2>& bands, int numSamples) noexcept
{
    // With fewer than two channel states the lanes would have no right state, so each channel
    // takes the scalar path.
    if (states.size() < 2)
    {
        for (size_t c = 0; c < states.size(); ++c)
            splitBlock ((int) c, in[c], bands[c], numSamples);
        return;
    }

    // Left in lane 0, right in lane 1; lanes 2 and 3 carry zeros through the same sums.
    using lanes::Floats4;
    auto& left = states[0];
    auto& right = states[1];
    const auto gather = [] (float l, float r) { return Floats4{ l, r, 0.0f, 0.0f }; };

    // Both channels' state is copied into lane locals for the block and written back at the end.
    std::array<CrossoverStateOf<Floats4>, 4> crossover;
    std::array<std::array<AllPassStateOf<Floats4>, 4>, 4> allPasses;
    for (size_t k = 0; k < 4; ++k)
    {
        const auto &l = left.crossover[k], &r = right.crossover[k];
        crossover[k] = { gather (l.s1, r.s1),       gather (l.s2, r.s2),         gather (l.lowS3, r.lowS3),
                         gather (l.lowS4, r.lowS4), gather (l.highS3, r.highS3), gather (l.highS4, r.highS4) };
        // Only crossovers above band k carry an all-pass for it, so a starts at k + 1.
        for (size_t a = k + 1; a < 4; ++a)
            allPasses[k][a] = { gather (left.allPass[k][a].s1, right.allPass[k][a].s1),
                                gather (left.allPass[k][a].s2, right.allPass[k][a].s2) };
    }

    for (int i = 0; i < numSamples; ++i)
    {
        Floats4 rest = gather (in[0][i], in[1][i]);
        for (size_t k = 0; k < 4; ++k)
        {
            Floats4 low, high;
            splitSection (coefficients[k], crossover[k], rest, low, high);
            for (size_t a = k + 1; a < 4; ++a)
                low = allPassSection (coefficients[a], allPasses[k][a], low);
            bands[0][k][i] = low[0];
            bands[1][k][i] = low[1];
            rest = high;
        }
        bands[0][4][i] = rest[0];
        bands[1][4][i] = rest[1];
    }

    // Lanes 0 and 1 go back to the left and right states; lanes 2 and 3 are dropped.
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& v = crossover[k];
        left.crossover[k] = { v.s1[0], v.s2[0], v.lowS3[0], v.lowS4[0], v.highS3[0], v.highS4[0] };
        right.crossover[k] = { v.s1[1], v.s2[1], v.lowS3[1], v.lowS4[1], v.highS3[1], v.highS4[1] };
        for (size_t a = k + 1; a < 4; ++a)
        {
            left.allPass[k][a] = { allPasses[k][a].s1[0], allPasses[k][a].s2[0] };
            right.allPass[k][a] = { allPasses[k][a].s1[1], allPasses[k][a].s2[1] };
        }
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
    // Zeroes the inline state too, so both paths restart from silence.
    std::fill (states.begin(), states.end(), ChannelState{});
}

void CrossoverBank::setCrossovers (const std::array<float, 4>& hz)
{
    for (size_t i = 0; i < 4; ++i)
    {
        // A repeated or non-finite value leaves that crossover as designed. lastHz keeps the
        // unclamped value, so a repeat of an out-of-range value is skipped as well.
        if (approximatelyEqualValues (hz[i], lastHz[i]) || !std::isfinite (hz[i]))
            continue;

        lastHz[i] = hz[i];
        // At 48 kHz the clamp range is 1 Hz to 21600 Hz.
        const float fc = std::clamp (hz[i], 1.0f, (float) (0.45 * sampleRate));
        lowPass[i].setCutoffFrequency (fc);
        highPass[i].setCutoffFrequency (fc);
        if (allPassUsed)
            for (auto& band : allPass)
                band[i].setCutoffFrequency (fc);
    }
    // Reruns every call, so the inline coefficients always follow the cutoffs the filters now
    // hold.
    designInline();
}
