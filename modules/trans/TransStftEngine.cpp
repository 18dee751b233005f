#include "modules/trans/TransStftEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
// Applied lift in dB for upward amounts u = 0, 1, …, 47 dB.
constexpr float upwardLiftDb[48] = { 0.0f,    0.981f,  1.965f,  2.927f,  3.854f,  4.782f,  5.685f,  6.542f,
                                     7.41f,   8.247f,  9.039f,  9.848f,  10.614f, 11.347f, 12.09f,  12.793f,
                                     13.461f, 14.135f, 14.78f,  15.371f, 15.986f, 16.523f, 16.987f, 17.439f,
                                     17.816f, 18.151f, 18.469f, 18.716f, 18.934f, 19.148f, 19.313f, 19.47f,
                                     19.615f, 19.731f, 19.842f, 19.939f, 20.023f, 20.101f, 20.169f, 20.224f,
                                     20.27f,  20.31f,  20.343f, 20.367f, 20.388f, 20.402f, 20.408f, 20.41f };

// TRANSIENT e = 0.2, 0.4, …, 1.0: slope, largest boost (dB), threshold (dB).
constexpr TransStftEngine::TransientShape transientRows[5] = { { 0.2545f, 3.8379f, 1.1f },
                                                               { 0.4556f, 6.3478f, 0.9564f },
                                                               { 0.6332f, 7.8223f, 0.8807f },
                                                               { 0.7978f, 8.4407f, 0.8317f },
                                                               { 0.9372f, 8.7617f, 0.7262f } };

constexpr float boostKnee = 4.6432f;
constexpr float envelopeFloor = 1.0e-9f;
// The analysis only needs the envelope's shape; a hostile sample must not overflow it.
constexpr float analysisLimit = 1.0e6f;

} // namespace

TransStftEngine::TransStftEngine() = default;
TransStftEngine::~TransStftEngine() = default;

int TransStftEngine::sizeFactorFor (double rate) noexcept { return rate <= 50000.0 ? 1 : (rate <= 100000.0 ? 2 : 4); }

float TransStftEngine::upwardCurve (float u) noexcept
{
    if (!(u > 0.0f))
        return 0.0f;
    if (u >= 47.0f)
        return upwardLiftDb[47];
    const int i = (int) u;
    return upwardLiftDb[i] + (upwardLiftDb[i + 1] - upwardLiftDb[i]) * (u - (float) i);
}

TransStftEngine::TransientShape TransStftEngine::transientShape (float e) noexcept
{
    e = std::isfinite (e) ? juce::jlimit (0.0f, 1.0f, e) : 0.0f;
    if (e < 0.2f)
        return { e * 0.2545f / 0.2f, transientRows[0].maxBoostDb, transientRows[0].thresholdDb };

    const float q = (e - 0.2f) / 0.2f;
    const int j = std::min ((int) q, 3);
    const float f = q - (float) j;
    const auto& a = transientRows[j];
    const auto& b = transientRows[j + 1];
    return { a.slope + (b.slope - a.slope) * f, a.maxBoostDb + (b.maxBoostDb - a.maxBoostDb) * f,
             a.thresholdDb + (b.thresholdDb - a.thresholdDb) * f };
}

void TransStftEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
    channels = std::max (1, numChannels);
    sizeFactor = sizeFactorFor (sampleRate);
    fftSize = 8192 * sizeFactor;
    kernelHalf = 2048 * sizeFactor;
    hopSize = 1024 * sizeFactor;

    const bool newBank = bands.empty() || bandsRate != sampleRate;
    if (newBank)
    {
        bands = designTransBands (sampleRate, fftSize, kernelHalf);
        bandsRate = sampleRate;
        largestBandSize = 1;
        for (const auto& b : bands)
            largestBandSize = std::max (largestBandSize, b.fftSize);
    }

    if (newBank || preparedReference != reference || (framePlan == nullptr && reference == nullptr))
    {
        preparedReference = reference;
        bandPlans.assign ((size_t) log2OfPower (fftSize) + 1, nullptr);
        framePlan = nullptr;
        if (reference == nullptr)
            framePlan = fftwplans::realForward (fftSize);
        else
            reference->prepare (fftSize);
        for (const auto& b : bands)
        {
            const auto order = (size_t) log2OfPower (b.fftSize);
            if (reference == nullptr && bandPlans[order] == nullptr)
                bandPlans[order] = fftwplans::complexForward (b.fftSize);
            if (reference != nullptr)
                reference->prepare (b.fftSize);
        }
    }

    lineChannels = std::min (channels, maxChannels);
    analysisRing.assign ((size_t) fftSize, 0.0f);
    delayLines.assign ((size_t) lineChannels * (size_t) getLatencySamples(), 0.0f);
    gainCurve.assign ((size_t) hopSize, 1.0f);
    envelopeSum.assign ((size_t) hopSize, 0.0f);
    magnitudes.assign ((size_t) hopSize + 2, 0.0f);
    const bool onFftw = reference == nullptr;
    frameComplex.assign (onFftw ? 0 : (size_t) fftSize, {});
    frameReal.resize (onFftw ? (size_t) fftSize : 0);
    frameSpectrum.resize (onFftw ? (size_t) fftSize / 2 + 1 : 0);
    bandIn.resize ((size_t) largestBandSize);
    bandOut.resize (onFftw ? (size_t) largestBandSize : 0);

    riseCoeff = 1.0 - std::exp (-1.0 / (sampleRate * 0.0637285));
    fallCoeff = 1.0 - std::exp (-1.0 / (sampleRate * 0.0596939));
    reset();
}

void TransStftEngine::reset()
{
    std::fill (analysisRing.begin(), analysisRing.end(), 0.0f);
    std::fill (delayLines.begin(), delayLines.end(), 0.0f);
    std::fill (gainCurve.begin(), gainCurve.end(), 1.0f);
    ringWrite = 0;
    lineIndex = 0;
    hopCounter = 0;
    curveIndex = 0;
    slowEnvelope = 0.0;
}

void TransStftEngine::process (juce::AudioBuffer<float>& buffer)
{
    if (!settings.enabled || analysisRing.empty())
        return;

    const int c = std::min ({ lineChannels, buffer.getNumChannels(), maxChannels });
    const int numSamples = buffer.getNumSamples();
    if (c <= 0 || numSamples <= 0)
        return;

    float* data[maxChannels] = {};
    for (int ch = 0; ch < c; ++ch)
        data[ch] = buffer.getWritePointer (ch);

    const int lineLength = getLatencySamples();
    const int ringMask = fftSize - 1;
    const float channelScale = 1.0f / (float) c;

    for (int i = 0; i < numSamples; ++i)
    {
        float mono = 0.0f;
        for (int ch = 0; ch < c; ++ch)
            mono += data[ch][i];
        mono *= channelScale;
        analysisRing[(size_t) ringWrite] =
            std::isfinite (mono) ? juce::jlimit (-analysisLimit, analysisLimit, mono) : 0.0f;
        ringWrite = (ringWrite + 1) & ringMask;

        const float g = gainCurve[(size_t) std::min (hopSize - 1, curveIndex)];
        ++curveIndex;

        float* line = delayLines.data() + lineIndex;
        for (int ch = 0; ch < c; ++ch, line += lineLength)
        {
            const float delayed = *line;
            *line = data[ch][i];
            data[ch][i] = delayed * g;
        }
        lineIndex = lineIndex + 1 == lineLength ? 0 : lineIndex + 1;

        if (++hopCounter == hopSize)
        {
            hopCounter = 0;
            computeGainCurve();
            curveIndex = 0;
        }
    }
}

void TransStftEngine::accumulateBand (const std::complex<float>* z, int bandSize) noexcept
{
    // Frame times of the samples the next hop will output: Kh clear of the frame's end.
    const int firstPosition = fftSize - hopSize - kernelHalf;
    const auto magnitude = [] (std::complex<float> v) { return std::sqrt (v.real() * v.real() + v.imag() * v.imag()); };
    float* sum = envelopeSum.data();

    if (bandSize == fftSize)
    {
        for (int i = 0; i < hopSize; ++i)
            sum[i] += magnitude (z[firstPosition + i]);
        return;
    }

    // z holds every (N/K)-th frame sample: interpolate linearly in between.
    const int shift = log2OfPower (fftSize / bandSize);
    const int step = 1 << shift;
    const int mask = bandSize - 1;
    const int qFirst = firstPosition >> shift;
    const int qCount = ((firstPosition + hopSize - 1) >> shift) - qFirst + 2;
    float* m = magnitudes.data();
    for (int q = 0; q < qCount; ++q)
        m[q] = magnitude (z[(qFirst + q) & mask]);

    // One run per stored sample, so the inner loop is a plain ramp.
    const float scale = 1.0f / (float) step;
    for (int i = 0; i < hopSize;)
    {
        const int p = firstPosition + i;
        const int q = (p >> shift) - qFirst;
        const int offset = p & (step - 1);
        const int run = std::min (step - offset, hopSize - i);
        const float from = m[q], slope = m[q + 1] - m[q];
        float* out = sum + i;
        for (int r = 0; r < run; ++r)
            out[r] += from + slope * ((float) (offset + r) * scale);
        i += run;
    }
}

void TransStftEngine::sumBandEnvelopes() noexcept
{
    std::fill (envelopeSum.begin(), envelopeSum.end(), 0.0f);

    // The frame in time order, oldest sample first, unwindowed.
    const int olderPart = fftSize - ringWrite;
    const float* ring = analysisRing.data();

    if (preparedReference == nullptr)
    {
        float* frame = frameReal.data();
        std::copy (ring + ringWrite, ring + fftSize, frame);
        std::copy (ring, ring + ringWrite, frame + olderPart);
        fftwplans::executeReal (framePlan, frame, frameSpectrum.data());
        const auto* spectrum = frameSpectrum.data();

        for (const auto& band : bands)
        {
            // |inverse(Y)| = |forward(conj Y)|: one unscaled transform, no scaling pass.
            const int mask = band.fftSize - 1;
            auto* in = bandIn.data();
            const auto* response = band.response.data();
            const int bins = (int) band.response.size();

            // Clear only what the band's bins leave, a cyclic run after them.
            const int gapStart = (band.firstBin + bins) & mask, gap = band.fftSize - bins;
            const int firstPart = std::min (gap, band.fftSize - gapStart);
            std::fill (in + gapStart, in + gapStart + firstPart, std::complex<float>());
            std::fill (in, in + (gap - firstPart), std::complex<float>());
            for (int l = 0; l < bins; ++l)
            {
                const int bin = band.firstBin + l;
                const auto x = spectrum[bin], w = response[l];
                in[bin & mask] = { x.real() * w.real() - x.imag() * w.imag(),
                                   -(x.real() * w.imag() + x.imag() * w.real()) };
            }
            fftwplans::executeComplex (bandPlans[(size_t) log2OfPower (band.fftSize)], in, bandOut.data());
            accumulateBand (bandOut.data(), band.fftSize);
        }
        return;
    }

    for (int j = 0; j < fftSize; ++j)
        frameComplex[(size_t) j] = { ring[(ringWrite + j) & (fftSize - 1)], 0.0f };
    preparedReference->perform (frameComplex.data(), fftSize, false);

    for (const auto& band : bands)
    {
        const int mask = band.fftSize - 1;
        std::fill (bandIn.data(), bandIn.data() + band.fftSize, std::complex<float>());
        for (size_t l = 0; l < band.response.size(); ++l)
        {
            const int bin = band.firstBin + (int) l;
            bandIn[(size_t) (bin & mask)] += frameComplex[(size_t) bin] * band.response[l];
        }
        preparedReference->perform (bandIn.data(), band.fftSize, true);
        accumulateBand (bandIn.data(), band.fftSize);
    }
}

void TransStftEngine::computeGainCurve() noexcept
{
    sumBandEnvelopes();

    const float transient = std::isfinite (settings.transient) ? settings.transient : 50.0f;
    const auto shape = transientShape ((transient - 50.0f) / 50.0f);
    const float ratio =
        std::isfinite (settings.compressionUp) ? juce::jlimit (1.0f, 64.0f, settings.compressionUp) : 1.0f;
    const float upwardSlope = 1.0f - 1.0f / ratio;

    float largestLift = 0.0f, largestBoost = 0.0f;
    for (int i = 0; i < hopSize; ++i)
    {
        const float sum = envelopeSum[(size_t) i];
        const float level = std::isfinite (sum) ? std::max (sum, envelopeFloor) : envelopeFloor;
        const float levelDb = 20.0f * std::log10 (level) - 3.0103f + 0.11f;
        const float lift = upwardCurve (std::max (-3.0f - levelDb, 0.0f) * upwardSlope);

        slowEnvelope += (level - slowEnvelope) * (level > slowEnvelope ? riseCoeff : fallCoeff);

        float boost = 0.0f;
        if (shape.slope > 1.0e-6f)
        {
            const float rise = 20.0f * std::log10 (level / (float) std::max (slowEnvelope, (double) envelopeFloor));
            const float v = std::max (rise - shape.thresholdDb, 0.0f) * shape.slope;
            // Follows v for small values and approaches the largest boost; no rise, no boost.
            if (v > 0.0f)
                boost = v / std::pow (1.0f + std::pow (v / shape.maxBoostDb, boostKnee), 1.0f / boostKnee);
        }

        gainCurve[(size_t) i] = std::pow (10.0f, (lift + boost) / 20.0f);
        largestLift = std::max (largestLift, lift);
        largestBoost = std::max (largestBoost, boost);
    }

    if (largestLift > liftMeterDb.load (std::memory_order_relaxed))
        liftMeterDb.store (largestLift);
    if (largestBoost > boostMeterDb.load (std::memory_order_relaxed))
        boostMeterDb.store (largestBoost);
}
