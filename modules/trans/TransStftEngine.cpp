/*
 * Shapes transients and lifts quiet passages of delayed audio, steered by an analysis of the mono
 * mix. Each sample goes into an N-sample analysis ring and into per-channel delay lines. Every hop
 * the ring is transformed once as one frame, and each band's bins are multiplied out and
 * inverse-transformed at the band's short size K. The magnitude of that result is the band's
 * envelope, which is interpolated back to full rate and summed over all bands. computeGainCurve
 * turns the summed envelope into one gain per sample, which process applies to the delayed audio
 * until the next hop. prepare must run before process, and reset starts the curve at unity.
 */
#include "modules/trans/TransStftEngine.h"

#include "dsp/Gain.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE__)
    #include <xmmintrin.h>
#endif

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

// Exponent of the soft knee in computeGainCurve. When v equals the largest boost, the result is
// that boost divided by 2^(1/4.6432), about 0.86 of it.
constexpr float boostKnee = 4.6432f;
// Lowest level used, so the dB value and the ratio to the slow envelope stay finite in silence.
constexpr float envelopeFloor = 1.0e-9f;
// The analysis only needs the envelope's shape; a hostile sample must not overflow it.
constexpr float analysisLimit = 1.0e6f;

// Four floats side by side. Each lane takes the sums the scalar loops took, in their order, so
// the vector loops below give the same bits.
using lanes::Floats4;

Floats4 squareRoot4 (Floats4 v) noexcept
{
#if defined(__SSE__)
    return (Floats4) _mm_sqrt_ps ((__m128) v);
#else
    return Floats4{ std::sqrt (v[0]), std::sqrt (v[1]), std::sqrt (v[2]), std::sqrt (v[3]) };
#endif
}

float magnitude (std::complex<float> v) noexcept { return std::sqrt (v.real() * v.real() + v.imag() * v.imag()); }

// out[i] = |z[i]| for count values.
void writeMagnitudes (const std::complex<float>* z, int count, float* out) noexcept
{
    // std::complex<float> is laid out as real then imaginary, so z can be read as interleaved
    // floats; two vector loads cover four values.
    const auto* f = reinterpret_cast<const float*> (z);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const Floats4 a = lanes::load<Floats4> (f + 2 * i), b = lanes::load<Floats4> (f + 2 * i + 4);
        const Floats4 aa = a * a, bb = b * b;
        // After squaring, even lanes hold real parts and odd lanes imaginary parts; regathering
        // them lets one square root give four magnitudes.
        const Floats4 realSquares{ aa[0], aa[2], bb[0], bb[2] }, imagSquares{ aa[1], aa[3], bb[1], bb[3] };
        lanes::store (out + i, squareRoot4 (realSquares + imagSquares));
    }
    for (; i < count; ++i)
        out[i] = magnitude (z[i]);
}

// out[l] = conj (x[l] * w[l]) for count values, written out as the scalar sums.
void conjugateProducts (const std::complex<float>* x, const std::complex<float>* w, int count,
                        std::complex<float>* out) noexcept
{
    const auto* xf = reinterpret_cast<const float*> (x);
    const auto* wf = reinterpret_cast<const float*> (w);
    auto* of = reinterpret_cast<float*> (out);
    const Floats4 negateOdd{ 1.0f, -1.0f, 1.0f, -1.0f };
    int l = 0;
    for (; l + 2 <= count; l += 2)
    {
        // Lanes (re, im) of two values: re = xr wr - xi wi, im = -(xr wi + xi wr).
        const Floats4 a = lanes::load<Floats4> (xf + 2 * l), b = lanes::load<Floats4> (wf + 2 * l);
        const Floats4 realOfW{ b[0], b[0], b[2], b[2] }, imagOfW{ b[1], b[1], b[3], b[3] };
        const Floats4 swapped{ a[1], a[0], a[3], a[2] };
        const Floats4 byReal = a * realOfW;       // xr wr, xi wr
        const Floats4 byImag = swapped * imagOfW; // xi wi, xr wi
        // byImag × −negateOdd is (−xi wi, xr wi), so the sum is (xr wr − xi wi, xi wr + xr wi);
        // the last multiply negates the imaginary lane.
        lanes::store (of + 2 * l, (byReal + byImag * -negateOdd) * negateOdd);
    }
    for (; l < count; ++l)
        out[l] = { x[l].real() * w[l].real() - x[l].imag() * w[l].imag(),
                   -(x[l].real() * w[l].imag() + x[l].imag() * w[l].real()) };
}

} // namespace

TransStftEngine::TransStftEngine() = default;
TransStftEngine::~TransStftEngine() = default;

// 44.1 and 48 kHz give 1, 88.2 and 96 kHz give 2, and anything above 100 kHz gives 4, so every
// length in samples scales with the rate.
int TransStftEngine::sizeFactorFor (double rate) noexcept { return rate <= 50000.0 ? 1 : (rate <= 100000.0 ? 2 : 4); }

float TransStftEngine::upwardCurve (float u) noexcept
{
    // Zero, negative and NaN amounts give no lift.
    if (!(u > 0.0f))
        return 0.0f;
    if (u >= 47.0f)
        return upwardLiftDb[47];
    const int i = (int) u;
    // Linear between whole-dB entries: u = 2.5 gives 1.965 + 0.962 × 0.5 ≈ 2.446 dB.
    return upwardLiftDb[i] + (upwardLiftDb[i + 1] - upwardLiftDb[i]) * (u - (float) i);
}

TransStftEngine::TransientShape TransStftEngine::transientShape (float e) noexcept
{
    // A NaN or infinite amount counts as 0.
    e = std::isfinite (e) ? juce::jlimit (0.0f, 1.0f, e) : 0.0f;
    if (e < 0.2f)
        return { e * 0.2545f / 0.2f, transientRows[0].maxBoostDb, transientRows[0].thresholdDb };

    const float q = (e - 0.2f) / 0.2f;
    // Capping j at 3 lets e = 1 (q = 4) use rows 3 and 4 with f = 1 without reading past the
    // table. For example, e = 0.5 gives q = 1.5 and a slope halfway between 0.4556 and 0.6332.
    const int j = std::min ((int) q, 3);
    const float f = q - (float) j;
    const auto& a = transientRows[j];
    const auto& b = transientRows[j + 1];
    return { a.slope + (b.slope - a.slope) * f, a.maxBoostDb + (b.maxBoostDb - a.maxBoostDb) * f,
             a.thresholdDb + (b.thresholdDb - a.thresholdDb) * f };
}

void TransStftEngine::prepare (double newSampleRate, int numChannels)
{
    // A zero, negative or non-finite rate falls back to 48 kHz.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
    channels = std::max (1, numChannels);
    sizeFactor = sizeFactorFor (sampleRate);
    fftSize = 8192 * sizeFactor;
    kernelHalf = 2048 * sizeFactor;
    hopSize = 1024 * sizeFactor;

    // Frame and kernel sizes follow the rate, so the bank depends only on the rate and is
    // redesigned only when the rate changes.
    const bool newBank = bands.empty() || bandsRate != sampleRate;
    if (newBank)
    {
        bands = designTransBands (sampleRate, fftSize, kernelHalf);
        bandsRate = sampleRate;
        largestBandSize = 1;
        for (const auto& b : bands)
            largestBandSize = std::max (largestBandSize, b.fftSize);
    }

    // Plans are rebuilt for a new bank, for a changed reference transform, or when neither path
    // has anything ready; bandPlans holds one plan per band size, indexed by its log2.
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
    // One delay line per processed channel, placed back to back, each getLatencySamples long.
    delayLines.assign ((size_t) lineChannels * (size_t) getLatencySamples(), 0.0f);
    gainCurve.assign ((size_t) hopSize, 1.0f);
    envelopeSum.assign ((size_t) hopSize, 0.0f);
    // hop + 2 entries hold every stored band sample that accumulateBand reads for one hop,
    // including the one after the last.
    magnitudes.assign ((size_t) hopSize + 2, 0.0f);
    const bool onFftw = reference == nullptr;
    // Only the frame buffers of the path in use get room.
    frameComplex.assign (onFftw ? 0 : (size_t) fftSize, {});
    frameReal.resize (onFftw ? (size_t) fftSize : 0);
    frameSpectrum.resize (onFftw ? (size_t) fftSize / 2 + 1 : 0);
    bandIn.resize ((size_t) largestBandSize);
    bandOut.resize (onFftw ? (size_t) largestBandSize : 0);

    // One-pole coefficients with time constants of about 63.7 ms when rising and 59.7 ms when
    // falling.
    riseCoeff = 1.0 - std::exp (-1.0 / (sampleRate * 0.0637285));
    fallCoeff = 1.0 - std::exp (-1.0 / (sampleRate * 0.0596939));
    reset();
}

void TransStftEngine::reset()
{
    std::fill (analysisRing.begin(), analysisRing.end(), 0.0f);
    std::fill (delayLines.begin(), delayLines.end(), 0.0f);
    // A curve of ones passes the delayed audio unchanged until the first hop has been analysed.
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

    // Capped by the number of prepared channels, because delay lines exist only for those.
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
        // The mono average is clamped and non-finite values become 0, so one bad sample cannot
        // spoil every frame that still contains it.
        analysisRing[(size_t) ringWrite] =
            std::isfinite (mono) ? juce::jlimit (-analysisLimit, analysisLimit, mono) : 0.0f;
        // fftSize is a power of two, so the mask wraps the ring index.
        ringWrite = (ringWrite + 1) & ringMask;

        // curveIndex returns to 0 at each hop, and the min keeps the read inside the curve.
        const float g = gainCurve[(size_t) std::min (hopSize - 1, curveIndex)];
        ++curveIndex;

        float* line = delayLines.data() + lineIndex;
        for (int ch = 0; ch < c; ++ch, line += lineLength)
        {
            // Read before write, so the slot still holds the input from lineLength samples ago.
            const float delayed = *line;
            *line = data[ch][i];
            data[ch][i] = delayed * g;
        }
        lineIndex = lineIndex + 1 == lineLength ? 0 : lineIndex + 1;

        // The ring already holds this sample, so the new curve comes from a frame ending on it and
        // applies from the next sample on.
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
    float* sum = envelopeSum.data();
    float* m = magnitudes.data();

    if (bandSize == fftSize)
    {
        writeMagnitudes (z + firstPosition, hopSize, m);
        for (int i = 0; i < hopSize; ++i)
            sum[i] += m[i];
        return;
    }

    // z holds every (N/K)-th frame sample: interpolate linearly in between.
    const int shift = log2OfPower (fftSize / bandSize);
    const int step = 1 << shift;
    const int mask = bandSize - 1;
    const int qFirst = firstPosition >> shift;
    // Counts the stored samples that span the hop, plus one for the end of the last ramp. With K =
    // 256 at 48 kHz: step 32, qFirst 160, qCount = 191 − 160 + 2 = 33.
    const int qCount = ((firstPosition + hopSize - 1) >> shift) - qFirst + 2;
    // Stored samples are read cyclically from qFirst mod K. With K = 2 (step 4096), qFirst = 1, so
    // z[1] and then z[0] are read, the second standing for frame position 8192.
    for (int done = 0, from = qFirst & mask; done < qCount; from = 0)
    {
        const int run = std::min (qCount - done, bandSize - from);
        writeMagnitudes (z + from, run, m + done);
        done += run;
    }

    // The ramp's fraction at each place of a stored sample's run.
    const float scale = 1.0f / (float) step;
    // When the hop starts and ends on stored samples, m[q] sits exactly at offset q × step and
    // whole ramps can be written; every power-of-two step above 2 is a multiple of 4.
    if ((firstPosition & (step - 1)) == 0 && (hopSize & (step - 1)) == 0)
    {
        // Every run starts on a stored sample and is whole.
        if (step == 2)
        {
            const Floats4 fraction{ 0.0f, 1.0f * scale, 0.0f, 1.0f * scale };
            int q = 0;
            for (; 2 * q + 4 <= hopSize; q += 2)
            {
                // Two stored samples give four outputs: m[q] at fractions 0 and 0.5 toward m[q+1],
                // then m[q+1] likewise toward m[q+2].
                const Floats4 from{ m[q], m[q], m[q + 1], m[q + 1] };
                const Floats4 to{ m[q + 1], m[q + 1], m[q + 2], m[q + 2] };
                lanes::store (sum + 2 * q, lanes::load<Floats4> (sum + 2 * q) + (from + (to - from) * fraction));
            }
            for (; 2 * q < hopSize; ++q)
                for (int r = 0; r < 2; ++r)
                    sum[2 * q + r] += m[q] + (m[q + 1] - m[q]) * ((float) r * scale);
            return;
        }
        if (step % 4 == 0)
        {
            for (int q = 0; q * step < hopSize; ++q)
            {
                const float from = m[q], slope = m[q + 1] - m[q];
                float* out = sum + q * step;
                Floats4 place{ 0.0f, 1.0f, 2.0f, 3.0f }; // whole numbers: exact as they count up
                for (int r = 0; r < step; r += 4, place += 4.0f)
                    lanes::store (out + r, lanes::load<Floats4> (out + r) + (from + slope * (place * scale)));
            }
            return;
        }
    }

    // One run per stored sample, so the inner loop is a plain ramp.
    for (int i = 0; i < hopSize;)
    {
        // Here runs may start partway through a step, as when the step is longer than the hop;
        // offset is the place within the current stored sample's step.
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
            // The bins land cyclically from firstBin mod K: in at most two runs.
            for (int done = 0, to = band.firstBin & mask; done < bins; to = 0)
            {
                const int run = std::min (bins - done, band.fftSize - to);
                // The last bin is at most N/2, inside the N/2 + 1 bins of the real transform.
                conjugateProducts (spectrum + band.firstBin + done, response + done, run, in + to);
                done += run;
            }
            fftwplans::executeComplex (bandPlans[(size_t) log2OfPower (band.fftSize)], in, bandOut.data());
            accumulateBand (bandOut.data(), band.fftSize);
        }
        return;
    }

    // The reference path builds the same oldest-first frame as complex values and transforms it in
    // place.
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
            // += adds together bins that land on the same place mod K.
            bandIn[(size_t) (bin & mask)] += frameComplex[(size_t) bin] * band.response[l];
        }
        preparedReference->perform (bandIn.data(), band.fftSize, true);
        accumulateBand (bandIn.data(), band.fftSize);
    }
}

void TransStftEngine::computeGainCurve() noexcept
{
    sumBandEnvelopes();

    // A non-finite TRANSIENT counts as 50. Values of 50 or less give e ≤ 0, a zero slope and no
    // boost; 100 gives e = 1.
    const float transient = std::isfinite (settings.transient) ? settings.transient : 50.0f;
    const auto shape = transientShape ((transient - 50.0f) / 50.0f);
    const float ratio =
        std::isfinite (settings.compressionUp) ? juce::jlimit (1.0f, 64.0f, settings.compressionUp) : 1.0f;
    // For example, ratio 4 turns 0.75 of the dB below −3 into the upward amount.
    const float upwardSlope = 1.0f - 1.0f / ratio;

    float largestLift = 0.0f, largestBoost = 0.0f;
    for (int i = 0; i < hopSize; ++i)
    {
        const float sum = envelopeSum[(size_t) i];
        const float level = std::isfinite (sum) ? std::max (sum, envelopeFloor) : envelopeFloor;
        const float levelDb = gainToDb (level) - 3.0103f + 0.11f;
        // For example, levelDb −23 with ratio 4 gives u = 20 × 0.75 = 15 and a lift of 12.793 dB;
        // levels at or above −3 dB get none.
        const float lift = upwardCurve (std::max (-3.0f - levelDb, 0.0f) * upwardSlope);

        // Updated once per output sample, so the time constants hold at the sample rate.
        slowEnvelope += (level - slowEnvelope) * (level > slowEnvelope ? riseCoeff : fallCoeff);

        float boost = 0.0f;
        if (shape.slope > 1.0e-6f)
        {
            // The dB of the instant envelope over the slow one, so only a rise above the threshold
            // drives a boost.
            const float rise = gainToDb (level / (float) std::max (slowEnvelope, (double) envelopeFloor));
            const float v = std::max (rise - shape.thresholdDb, 0.0f) * shape.slope;
            // Follows v for small values and approaches the largest boost; no rise, no boost.
            if (v > 0.0f)
                boost = v / std::pow (1.0f + std::pow (v / shape.maxBoostDb, boostKnee), 1.0f / boostKnee);
        }

        gainCurve[(size_t) i] = dbToGainPow (lift + boost);
        largestLift = std::max (largestLift, lift);
        largestBoost = std::max (largestBoost, boost);
    }

    // The meters only take larger values here; nothing in this method lowers them.
    if (largestLift > liftMeterDb.load (std::memory_order_relaxed))
        liftMeterDb.store (largestLift);
    if (largestBoost > boostMeterDb.load (std::memory_order_relaxed))
        boostMeterDb.store (largestBoost);
}
