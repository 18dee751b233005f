/*
 * Designs the TRANS filter bank from a fixed list of centres. Every band's Gaussian is first
 * summed on a fine grid, so each band can be divided by that sum. Each normalised band is then
 * turned into a time kernel, cut to ±Kh and tapered, and taken back to the N bins of the frame.
 * For each band only the run of bins that matters is kept, with the size of the short transform
 * that will hold them; the engine multiplies the frame spectrum by those bins to get the band's
 * envelope at a lower rate.
 */
#include "modules/trans/TransBandBank.h"

#include <algorithm>
#include <cmath>
#include <juce_dsp/juce_dsp.h>

std::vector<double> transBandCentres()
{
    std::vector<double> centres;
    for (int n = 0;; ++n)
    {
        const double c = 12.0 * std::pow (2.0, n / 6.0);
        // The loop stops at the first centre above 24 kHz: n = 65 gives about 21894.7 Hz and n =
        // 66 gives 24576 Hz.
        if (c > 24000.0)
            break;
        centres.push_back (c);
    }
    return centres;
}

std::vector<TransBand> designTransBands (double sampleRate, int frameSize, int kernelHalf)
{
    const int n = frameSize;
    const int gridSize = 8 * n;
    const auto centres = transBandCentres();

    // Quarter-octave Gaussians over log-frequency on a grid of 8N bins, and their sum. Beyond
    // three octaves from its centre a weight is below 1e-31 and left out.
    constexpr double reachOctaves = 3.0;
    // Grid index k stands for k · rate / 8N Hz, so k = 4N is half the rate; index 0 is never used
    // because its log would be minus infinity.
    std::vector<double> logFrequency ((size_t) (4 * n + 1), 0.0), total ((size_t) (4 * n + 1), 0.0);
    for (int k = 1; k <= 4 * n; ++k)
        logFrequency[(size_t) k] = std::log2 (k * sampleRate / gridSize);
    const auto binRange = [&] (double centre)
    {
        const double reach = std::exp2 (reachOctaves);
        // The bins within three octaves either side of the centre, clamped to 1..4N.
        const int lo = std::max (1, (int) std::ceil (centre / reach * gridSize / sampleRate));
        const int hi = std::min (4 * n, (int) std::floor (centre * reach * gridSize / sampleRate));
        return std::make_pair (lo, hi);
    };
    const auto weight = [&] (int k, double logCentre)
    {
        // Four times the distance in octaves, so the standard deviation is a quarter octave; at
        // three octaves d = 12 and the weight is exp(−72).
        const double d = 4.0 * (logFrequency[(size_t) k] - logCentre);
        return std::exp (-0.5 * d * d);
    };
    for (double c : centres)
    {
        const auto [lo, hi] = binRange (c);
        for (int k = lo; k <= hi; ++k)
            total[(size_t) k] += weight (k, std::log2 (c));
    }

    // The long transforms run on the framework's FFT; the result is kept in float anyway.
    // Its inverse divides by the size, which is the 1 / 8N of the kernel.
    const juce::dsp::FFT gridFft (log2OfPower (gridSize)), frameFft (log2OfPower (n));
    std::vector<std::complex<float>> grid ((size_t) gridSize), response ((size_t) gridSize), kernel ((size_t) n),
        spectrum ((size_t) n);
    std::vector<TransBand> bands;

    for (double c : centres)
    {
        // Centres rise, so the first one that is too high ends the loop. At 32 kHz the limit is
        // 16800 Hz and the centres from about 17378 Hz up are dropped; at 44.1 kHz and above none
        // are dropped.
        if (c > 0.525 * sampleRate)
            break;

        const double logCentre = std::log2 (c);
        std::fill (grid.begin(), grid.end(), std::complex<float>());
        const auto [lo, hi] = binRange (c);
        for (int k = lo; k <= hi; ++k)
            if (total[(size_t) k] > 1.0e-12)
                grid[(size_t) k] = (float) (2.0 * weight (k, logCentre) / total[(size_t) k]);
        gridFft.perform (grid.data(), response.data(), true);

        // The kernel over t = −Kh..Kh, tapered, centred on sample 0 of the frame.
        std::fill (kernel.begin(), kernel.end(), std::complex<float>());
        for (int t = -kernelHalf; t <= kernelHalf; ++t)
        {
            const double taper = 0.5 + 0.5 * std::cos (3.14159265358979323846 * t / (kernelHalf + 1));
            // Negative times wrap to the end of both circular buffers, at N + t and 8N + t; the
            // raised cosine is 1 at t = 0 and small but nonzero at ±Kh.
            kernel[(size_t) ((t + n) % n)] = response[(size_t) ((t + gridSize) % gridSize)] * (float) taper;
        }
        frameFft.perform (kernel.data(), spectrum.data(), false);

        float peak = 0.0f;
        for (const auto& s : spectrum)
            peak = std::max (peak, std::abs (s));
        int first = -1, last = -1;
        // Only bins 0..N/2 are searched, against a peak taken over every bin.
        for (int k = 0; k <= n / 2; ++k)
        {
            if (std::abs (spectrum[(size_t) k]) > 0.001f * peak)
            {
                if (first < 0)
                    first = k;
                last = k;
            }
        }
        if (first < 0)
            continue;

        TransBand band;
        band.firstBin = first;
        const int bins = last - first + 1;
        band.fftSize = 1;
        // For example, 100 bins give K = 256; a band wider than N/2 bins is held at N by the next
        // line.
        while (band.fftSize < 2 * bins)
            band.fftSize <<= 1;
        band.fftSize = std::min (band.fftSize, n);
        band.response.resize ((size_t) bins);
        for (int l = 0; l < bins; ++l)
            band.response[(size_t) l] = spectrum[(size_t) (first + l)] / (float) n;
        bands.push_back (std::move (band));
    }
    return bands;
}
