#include "bproc/BandFillBank.h"

namespace
{
constexpr float amountFrom = 0.01f;
constexpr float silentLevel = 1.0e-6f;
constexpr float detectorQ = 4.0f;
constexpr float levelCap = 0.7f;

float uniformNoise (juce::Random& random) noexcept { return 2.0f * random.nextFloat() - 1.0f; }
} // namespace

BandFillBank::BandFillBank()
{
    qs.fill (bandbank::defaultQ);
    frequencies = bandGridFrequencies();
    designFilters();
}

void BandFillBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    channels = bandbank::channelCount (spec);
    windowLength = std::max (1, (int) std::lround (0.1 * sampleRate));
    monoInput.assign (bandshape::workLength (spec), 0.0f);

    amountsPerBand.fill (0.0f);
    qs.fill (bandbank::defaultQ);
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    designFilters();

    setRelease (releaseTime);
    attackCoef = 1.0f - (float) std::exp (-1.0 / (0.1 * sampleRate));
    reset();
}

void BandFillBank::reset() noexcept
{
    for (auto* row : { &detectors, &commonNoise, &pairLeft, &pairRight })
        for (auto& f : *row)
            f.reset();

    smoothedDecorrelated.fill (0.0f);
    smoothedCommon.fill (0.0f);
    targetDecorrelated.fill (0.0f);
    targetCommon.fill (0.0f);
    windowPeaks.fill (0.0f);
    windowPosition = 0;
    live = {};
}

void BandFillBank::setRelease (float seconds) noexcept
{
    if (std::isnan (seconds))
        return;

    releaseTime = std::clamp (seconds, 0.1f, 2.8f);
    releaseCoef = 1.0f - (float) std::exp (-1.0 / ((double) releaseTime * sampleRate));
}

void BandFillBank::setQs (const bandbank::Values& bandQs)
{
    // The detector keeps its own Q.
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ,
                            [this] (int b) {
                                noiseSections[(size_t) b] =
                                    bandshape::bandPass (sampleRate, frequencies[(size_t) b], qs[(size_t) b]);
                            });
}

void BandFillBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    if (bandbank::storeIfAnyDiffers (frequencies, frequenciesHz))
        designFilters();
}

void BandFillBank::setAmounts (const bandbank::Values& amounts) noexcept
{
    bandshape::storeClamped (amountsPerBand, amounts, -1.0f, 1.0f, 0.0f);
}

void BandFillBank::designFilters()
{
    bandbank::Values detectorQs;
    detectorQs.fill (detectorQ);
    bandshape::designRow (detectorSections, sampleRate, frequencies, detectorQs);
    bandshape::designRow (noiseSections, sampleRate, frequencies, qs);
    updateLowBandBoost();
}

void BandFillBank::updateLowBandBoost() noexcept
{
    const double nyquistLimit = 0.49 * sampleRate;
    for (size_t b = 0; b < lowBoost.size(); ++b)
    {
        const double f = std::clamp ((double) frequencies[b], 20.0, nyquistLimit);
        lowBoost[b] =
            f >= 1000.0 ? 1.0f : (float) std::pow (10.0, std::min (8.0 * std::log2 (1000.0 / f), 30.0) / 20.0);
    }
}

void BandFillBank::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const size_t n = std::min ((size_t) channels, block.getNumChannels());
    const size_t numSamples = block.getNumSamples();
    if (n == 0 || numSamples == 0)
        return;

    const bool anyLive = live.update (
        [this] (size_t b)
        {
            return std::abs (amountsPerBand[b]) >= amountFrom || smoothedDecorrelated[b] > silentLevel
                   || smoothedCommon[b] > silentLevel;
        });

    const auto advanceWindow = [this, numSamples]
    {
        windowPosition += (int) std::min (numSamples, (size_t) windowLength);
        const bool ended = windowPosition >= windowLength;
        if (ended)
            windowPosition = 0;
        return ended;
    };

    if (!anyLive)
    {
        advanceWindow();
        return;
    }

    for (size_t b = 0; b < live.now.size(); ++b)
    {
        if (live.started (b))
        {
            detectors[b].reset();
            commonNoise[b].reset();
            pairLeft[b].reset();
            pairRight[b].reset();
        }
    }

    detect (block, n);

    // The window is tested once per block, so a window lasts whole blocks.
    if (advanceWindow())
        endWindow();

    addNoise (block, n);
}

void BandFillBank::detect (const juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept
{
    const float scale = 1.0f / (float) numChannels;

    bandshape::forEachChunk (block.getNumSamples(), monoInput.size(),
                             [&] (size_t start, size_t length)
                             {
                                 for (size_t i = 0; i < length; ++i)
                                 {
                                     float sum = 0.0f;
                                     for (size_t c = 0; c < numChannels; ++c)
                                         sum += block.getChannelPointer (c)[start + i];
                                     monoInput[i] = sum * scale;
                                 }

                                 for (size_t b = 0; b < live.now.size(); ++b)
                                 {
                                     if (!live.now[b])
                                         continue;

                                     auto& detector = detectors[b];
                                     const auto& section = detectorSections[b];
                                     float peak = windowPeaks[b];
                                     for (size_t i = 0; i < length; ++i)
                                         peak = std::max (peak, std::abs (detector.process (section, monoInput[i])));
                                     windowPeaks[b] = peak;
                                 }
                             });
}

void BandFillBank::endWindow() noexcept
{
    for (size_t b = 0; b < windowPeaks.size(); ++b)
    {
        const float p = windowPeaks[b];
        windowPeaks[b] = 0.0f;

        if (!detectors[b].isFinite())
            detectors[b].reset();

        const float amount = amountsPerBand[b];
        if (std::abs (amount) <= amountFrom)
        {
            targetDecorrelated[b] = targetCommon[b] = 0.0f;
            continue;
        }

        // -30 dBFS and below give nothing, 0 dBFS the full amount.
        const float v = p > 0.00002f ? std::clamp ((20.0f * std::log10 (p) + 30.0f) / 30.0f, 0.0f, 1.0f) : 0.0f;
        const float e = std::min (std::abs (amount) * 0.1f * lowBoost[b] * v, levelCap);
        targetDecorrelated[b] = amount > amountFrom ? e : 0.0f;
        targetCommon[b] = amount < -amountFrom ? e : 0.0f;
    }
}

void BandFillBank::addNoise (juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept
{
    const bool shaped = drive >= 0.005f;
    const float preGain = 19.0f * drive + 1.0f;
    const float shapeGain = 9.0f * drive + 1.0f;
    const float shapeNormaliser = 1.0f / std::tanh (shapeGain);
    const float outputGain = drive > 0.01f ? 0.28f : 1.0f;
    const auto shape = [&] (float s)
    { return std::tanh (std::clamp (preGain * s, -1.0f, 1.0f) * shapeGain) * shapeNormaliser; };

    const auto smooth = [this] (float x, float target)
    {
        x += (target - x) * (target > x ? attackCoef : releaseCoef);
        return x < silentLevel ? 0.0f : x;
    };

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const float noiseA = uniformNoise (randomA);
        const float noiseB = uniformNoise (randomB);
        const float noiseC = uniformNoise (randomC);
        float left = 0.0f, right = 0.0f;

        for (size_t b = 0; b < smoothedDecorrelated.size(); ++b)
        {
            const float d = smoothedDecorrelated[b] = smooth (smoothedDecorrelated[b], targetDecorrelated[b]);
            const float common = smoothedCommon[b] = smooth (smoothedCommon[b], targetCommon[b]);
            const auto& section = noiseSections[b];

            if (d > silentLevel)
            {
                left += pairLeft[b].process (section, noiseA) * d;
                right += pairRight[b].process (section, noiseB) * d;
            }

            if (common > silentLevel)
            {
                const float shared = commonNoise[b].process (section, noiseC) * common;
                left += shared;
                right += shared;
            }
        }

        if (shaped)
        {
            left = shape (left);
            right = shape (right);
        }

        block.getChannelPointer (0)[i] += outputGain * left;
        for (size_t c = 1; c < numChannels; ++c)
            block.getChannelPointer (c)[i] += outputGain * right;
    }
}
