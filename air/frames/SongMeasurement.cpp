/*
 * Measures a whole song in 4096-sample frames. Frames within 45 dB of the loudest are
 * Hann-windowed, split into Mid and Side, transformed by fft4096, and their power spectra summed.
 * From these sums it derives the 8-16 kHz over 500-2000 Hz ratio relative to a 5 dB-per-octave
 * slope, the Side over Mid ratio in 6-16 kHz for stereo input, and the codec cliff of the averaged
 * dB spectrum. Bin k sits at k times the bin width throughout.
 */
#include "air/frames/SongMeasurement.h"

#include "dsp/PiConstants.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr int frameLength = 4096;
constexpr int powerBins = 2048;

// Halves round up, negative ones too: 2.5 gives 3, and -2.5 gives -2.
int roundHalfUpToInt (double x) noexcept { return (int) std::floor (x + 0.5); }

} // namespace

// Sampled every 5 Hz.
double neutralTopOverMidDb()
{
    // q makes power fall 5 dB per octave, since 10 log10 (2^q) = -5, so q is about -1.661. The 200
    // Hz base cancels in the ratio.
    const double q = -5.0 / (10.0 * std::log10 (2.0));
    double hf = 0.0, mf = 0.0;
    for (int f = 8000; f < 16000; f += 5)
        hf += std::pow (f / 200.0, q);
    for (int f = 500; f < 2000; f += 5)
        mf += std::pow (f / 200.0, q);
    return 10.0 * std::log10 (hf / mf);
}
void fft4096 (float* re, float* im) noexcept
{
    for (int i = 0; i < frameLength; ++i)
    {
        int r = 0;
        for (int b = 0; b < 12; ++b)
            r |= ((i >> b) & 1) << (11 - b);
        // Swapping only when r > i stops each pair from being swapped back.
        if (r > i)
        {
            std::swap (re[i], re[r]);
            std::swap (im[i], im[r]);
        }
    }

    for (int length = 2; length <= frameLength; length <<= 1)
    {
        const double angle = -2.0 * pi / length;
        const double stepRe = std::cos (angle), stepIm = std::sin (angle);
        const int half = length / 2;
        for (int start = 0; start < frameLength; start += length)
        {
            double wRe = 1.0, wIm = 0.0;
            for (int j = start; j < start + half; ++j)
            {
                const float tRe = (float) (wRe * re[j + half] - wIm * im[j + half]);
                const float tIm = (float) (wRe * im[j + half] + wIm * re[j + half]);
                re[j + half] = re[j] - tRe;
                im[j + half] = im[j] - tIm;
                re[j] += tRe;
                im[j] += tIm;
                // The twiddle advances by complex multiplication with the step, in double, with no
                // cos or sin call per butterfly.
                const double nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
}

double bandPowerSum (const double* power2048, double binWidth, double loHz, double hiHz) noexcept
{
    // hi is exclusive. At 48 kHz binWidth is 11.71875, so 8000-16000 Hz covers bins 683 to 1364.
    const int lo = std::max (1, roundHalfUpToInt (loHz / binWidth));
    const int hi = std::min (roundHalfUpToInt (hiHz / binWidth), powerBins);
    double sum = 0.0;
    for (int k = lo; k < hi; ++k)
        sum += power2048[k];
    return sum;
}

double findCodecCliff (const float* spectrumDb, std::int32_t bins, double nyquist)
{
    if (bins < 2)
        return 0.0;
    const double b = nyquist / bins;
    const int lo = std::max (1, roundHalfUpToInt (13000.0 / b));
    const int hi = std::min (roundHalfUpToInt (21500.0 / b), bins - 2);
    // At least 25 bins must lie between 13 and 21.5 kHz.
    if (hi - lo < 24)
        return 0.0;

    const int count = hi - lo + 1;
    std::vector<float> s ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        std::array<float, 9> around{};
        for (int d = -4; d <= 4; ++d)
        {
            // A 9-bin median smooths out single-bin peaks and dips. Indices clamp at the edges,
            // and non-finite values count as -140 dB.
            const float v = spectrumDb[std::clamp (lo + i + d, 0, bins - 1)];
            around[(size_t) (d + 4)] = std::isfinite (v) ? v : -140.0f;
        }
        std::nth_element (around.begin(), around.begin() + 4, around.end());
        s[(size_t) i] = around[4];
    }

    // w spans about 800 Hz: at a 24 kHz Nyquist over 2048 bins, b is 11.71875, lo is 1109 and w is
    // 68.
    const int w = std::max (2, roundHalfUpToInt (800.0 / b));
    std::vector<double> suffix ((size_t) count + 1, 0.0);
    for (int i = count - 1; i >= 0; --i)
        suffix[(size_t) i] = suffix[(size_t) i + 1] + s[(size_t) i];

    double bestDrop = 12.0;
    int choice = -1;
    for (int k = 0; k + w < count; ++k)
    {
        const double drop = (double) s[(size_t) k] - s[(size_t) (k + w)];
        const double tailMean = suffix[(size_t) (k + w)] / (count - (k + w));
        // A candidate must fall at least 12 dB over w bins, and by at least as much as the best
        // drop so far, so ties go to the higher k. The whole tail beyond it, read from the suffix
        // sums, must sit 9 dB or more below it.
        if (drop >= bestDrop && tailMean <= (double) s[(size_t) k] - 9.0)
        {
            bestDrop = drop;
            choice = k;
        }
    }
    if (choice < 0)
        return 0.0;

    int j = choice;
    double steepest = 0.0;
    // Within the chosen drop, the single steepest step marks the cliff. It is returned at the
    // boundary between bins lo + j and lo + j + 1.
    for (int t = choice; t < choice + w && t + 1 < count; ++t)
    {
        const double step = (double) s[(size_t) t] - s[(size_t) t + 1];
        if (step > steepest)
        {
            steepest = step;
            j = t;
        }
    }
    return (lo + j + 0.5) * b;
}

AirSongMeasurement measureSong (const float* channel0, const float* channel1, std::int32_t n, double fileRate)
{
    AirSongMeasurement result;
    const float* left = channel0;
    const float* right = channel1 != nullptr ? channel1 : channel0;
    if (left == nullptr || n < frameLength || !(fileRate > 0.0))
        return result;

    // A partial last frame is dropped.
    const int frames = n / frameLength;
    std::vector<double> energies ((size_t) frames);
    double maxEnergy = 0.0;
    for (int f = 0; f < frames; ++f)
    {
        double e = 0.0;
        for (int j = f * frameLength; j < (f + 1) * frameLength; j += 4)
            e += (double) left[j] * left[j] + (double) right[j] * right[j];
        energies[(size_t) f] = e;
        maxEnergy = std::max (maxEnergy, e);
    }
    // The gate skips frames more than 45 dB below the loudest; every 4th sample is enough for it.
    // In an all-silent song the threshold is 0, so no frame passes.
    const double threshold = std::pow (10.0, -4.5) * maxEnergy;

    std::vector<double> window ((size_t) frameLength);
    for (int i = 0; i < frameLength; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * pi * i / (frameLength - 1));

    std::vector<float> midRe ((size_t) frameLength), midIm ((size_t) frameLength);
    std::vector<float> sideRe ((size_t) frameLength), sideIm ((size_t) frameLength);
    std::vector<double> midPower ((size_t) powerBins, 0.0), sidePower ((size_t) powerBins, 0.0);

    for (int f = 0; f < frames; ++f)
    {
        if (!(energies[(size_t) f] > threshold))
            continue;
        const int start = f * frameLength;
        for (int i = 0; i < frameLength; ++i)
        {
            const double l = left[start + i], r = right[start + i];
            // A mono file gives an all-zero Side.
            midRe[(size_t) i] = (float) ((l + r) * 0.5 * window[(size_t) i]);
            sideRe[(size_t) i] = (float) ((l - r) * 0.5 * window[(size_t) i]);
        }
        std::fill (midIm.begin(), midIm.end(), 0.0f);
        std::fill (sideIm.begin(), sideIm.end(), 0.0f);
        fft4096 (midRe.data(), midIm.data());
        fft4096 (sideRe.data(), sideIm.data());
        for (int k = 1; k < powerBins; ++k)
        {
            midPower[(size_t) k] +=
                (double) midRe[(size_t) k] * midRe[(size_t) k] + (double) midIm[(size_t) k] * midIm[(size_t) k];
            sidePower[(size_t) k] +=
                (double) sideRe[(size_t) k] * sideRe[(size_t) k] + (double) sideIm[(size_t) k] * sideIm[(size_t) k];
        }
        ++result.framesUsed;
    }

    if (result.framesUsed == 0)
        return AirSongMeasurement{};

    const double binWidth = fileRate / frameLength;
    const double hf = bandPowerSum (midPower.data(), binWidth, 8000.0, 16000.0)
                      + bandPowerSum (sidePower.data(), binWidth, 8000.0, 16000.0);
    const double mf = bandPowerSum (midPower.data(), binWidth, 500.0, 2000.0)
                      + bandPowerSum (sidePower.data(), binWidth, 500.0, 2000.0);
    // The 1e-30 terms keep the division and the log finite when a band is empty.
    const double measured = 10.0 * std::log10 (hf / (mf + 1e-30) + 1e-30);
    result.topOverNeutralDb = measured - neutralTopOverMidDb();

    if (channel1 != nullptr)
    {
        const double side = bandPowerSum (sidePower.data(), binWidth, 6000.0, 16000.0);
        const double mid = bandPowerSum (midPower.data(), binWidth, 6000.0, 16000.0);
        result.sideMidDb = 10.0 * std::log10 ((side + 1e-30) / (mid + 1e-30));
    }

    std::vector<float> spectrum ((size_t) powerBins);
    for (int k = 0; k < powerBins; ++k)
        spectrum[(size_t) k] =
            (float) (10.0 * std::log10 ((midPower[(size_t) k] + sidePower[(size_t) k]) / result.framesUsed + 1e-30));
    // A Nyquist of fileRate / 2 over 2048 bins gives the same bin width as binWidth above.
    result.cliffHz = findCodecCliff (spectrum.data(), powerBins, fileRate / 2.0);
    result.valid = true;
    return result;
}
