/*
 * Limits the comb channel by channel in half-overlapping Hann frames. Each frame packs the song
 * and the comb into one complex transform and measures, per band, the comb's power, the song's
 * power and their cross term. Where a band needs a gain other than 1, the windowed inverse of
 * (gain - 1) times the comb's spectrum is added back into the comb.
 */
#include "air/grid/CombLimiter.h"

#include "air/grid/GridFft.h"

#include <algorithm>
#include <cmath>
#include <complex>

// Example: K = 512 at 48 kHz gives 21.33, 42.67, 85.33 and 128, so the edges are 21, 43, 85 and
// 128; at a low rate the cap at K / 2 can leave the top bands empty.
std::array<int, 4> combLimiterBandEdges (int frameSize, double fs) noexcept
{
    std::array<int, 4> edges{};
    const double frequencies[] = { 2000.0, 4000.0, 8000.0, 12000.0 };
    for (size_t i = 0; i < edges.size(); ++i)
        edges[i] = (int) std::min (roundHalfUp ((double) frameSize * frequencies[i] / fs), (double) (frameSize / 2));
    return edges;
}

namespace
{
constexpr int limiterBandCount = 5;

void limitChannel (const float* song, std::vector<float>& comb, std::int64_t n, double fs,
                   const std::atomic<bool>* cancel)
{
    const int size = nearestPowerOfTwoSize (0.011 * fs);
    const int hop = size / 2;
    const auto window = makeHannWindow (size, true);
    const GridFft fft (size);
    const auto edges = combLimiterBandEdges (size, fs);

    // A bin's band is the number of edges at or below it, 0 to 4; bin 0 keeps -1 and is never
    // read.
    std::vector<int> bandOfBin ((size_t) size / 2, -1);
    for (int k = 1; k < size / 2; ++k)
    {
        int band = 0;
        while (band < 4 && k >= edges[(size_t) band])
            ++band;
        bandOfBin[(size_t) k] = band;
    }

    // Frames read the comb as it came in and write their corrections into the channel.
    const std::vector<float> original (comb.begin(), comb.begin() + n);
    std::vector<double> re ((size_t) size), im ((size_t) size);
    std::vector<std::complex<double>> combSpectrum ((size_t) size / 2);

    // Frames start half a frame early so the opening samples are covered by two frames like the
    // rest; samples outside 0..n-1 enter as zeros.
    for (std::int64_t start = -hop; start < n; start += hop)
    {
        if (isGridPassCancelled (cancel))
            return;

        for (int i = 0; i < size; ++i)
        {
            const std::int64_t k = start + i;
            const bool inside = k >= 0 && k < n;
            // The song goes into the real part and the comb into the imaginary part, so one
            // transform gives both spectra, which splitPackedBin separates (first the song, then
            // the comb).
            re[(size_t) i] = inside ? (double) song[k] * window[(size_t) i] : 0.0;
            im[(size_t) i] = inside ? (double) original[(size_t) k] * window[(size_t) i] : 0.0;
        }
        fft.transform (re.data(), im.data(), false);

        std::array<double, limiterBandCount> combPower{}, songPower{}, cross{};
        for (int k = 1; k < size / 2; ++k)
        {
            const auto bin = splitPackedBin (re.data(), im.data(), size, k);
            const auto band = (size_t) bandOfBin[(size_t) k];
            combSpectrum[(size_t) k] = bin.second;
            combPower[band] += std::norm (bin.second);
            songPower[band] += std::norm (bin.first);
            cross[band] += (bin.second * std::conj (bin.first)).real();
        }

        std::array<double, limiterBandCount> gain{};
        bool changes = false;
        for (size_t b = 0; b < gain.size(); ++b)
        {
            // The least-squares g minimising |S - gC|^2 over the band, Re(sum C conj S) / sum
            // |C|^2, clamped to 0..1. Example: comb power 1, song power 2 and cross 0.4 give 0.4.
            gain[b] =
                combPower[b] > 0.15 * songPower[b] ? std::max (0.0, std::min (1.0, cross[b] / combPower[b])) : 1.0;
            changes = changes || gain[b] != 1.0;
        }
        if (!changes)
            continue;

        std::fill (re.begin(), re.end(), 0.0);
        std::fill (im.begin(), im.end(), 0.0);
        for (int k = 1; k < size / 2; ++k)
        {
            const double g = gain[(size_t) bandOfBin[(size_t) k]];
            if (g == 1.0)
                continue;
            // Only the change (g - 1) C is synthesised, mirrored as its conjugate at size - k so
            // the inverse is real; DC and bin size / 2 stay zero.
            const auto d = (g - 1.0) * combSpectrum[(size_t) k];
            re[(size_t) k] = d.real();
            im[(size_t) k] = d.imag();
            re[(size_t) (size - k)] = d.real();
            im[(size_t) (size - k)] = -d.imag();
        }
        fft.transform (re.data(), im.data(), true);

        for (int i = 0; i < size; ++i)
        {
            const std::int64_t k = start + i;
            if (k >= 0 && k < n)
                comb[(size_t) k] = (float) ((double) comb[(size_t) k] + re[(size_t) i] * window[(size_t) i]);
        }
    }
}
} // namespace

void limitCombToSong (const ChannelView* song, int channelCount, std::vector<std::vector<float>>& comb, double fs,
                      const std::atomic<bool>* cancel)
{
    if (song == nullptr || channelCount <= 0 || !(fs > 0.0) || !std::isfinite (fs))
        return;
    // Each channel runs over the shortest of the first channel's count, its own count and its
    // comb's size; channels without samples, or beyond comb.size(), are left as they are.
    const std::int64_t n = std::max (0, song[0].count);
    for (int c = 0; c < channelCount && c < (int) comb.size(); ++c)
    {
        if (song[c].samples == nullptr)
            continue;
        const std::int64_t length =
            std::min<std::int64_t> ({ n, (std::int64_t) song[c].count, (std::int64_t) comb[(size_t) c].size() });
        limitChannel (song[c].samples, comb[(size_t) c], length, fs, cancel);
        if (isGridPassCancelled (cancel))
            return;
    }
}
