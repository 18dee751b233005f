/*
 * Finds which harmonics of the grid rate stand out per channel as narrow peaks. gridToneCandidates
 * lists the multiples. detectGridTones slides Hann frames through the song, packing channel 0 into
 * the real and channel 1 into the imaginary input of one transform. In each loud enough frame, it
 * counts the candidates whose peak beats standOutRatio times neighbourhoodMedian, and it keeps a
 * candidate once that count reaches 20 % of the channel's active frames.
 */
#include "air/grid/GridToneDetection.h"

#include "air/grid/GridFft.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this the candidate list would be unbounded; the analysis only asks for 21.5..150 Hz.
constexpr double lowestToneGridRate = 1.0;

// About +6 dB: 10^0.6.
const double standOutRatio = std::pow (10.0, 0.6);

// Median (element count / 2 after an ascending sort) of the powers in [from, to] without
// [skipFrom, skipTo].
float neighbourhoodMedian (const std::vector<float>& power, int from, int to, int skipFrom, int skipTo,
                           std::vector<float>& scratch)
{
    // scratch is reused across candidates and frames, and its contents are discarded on each call.
    scratch.clear();
    for (int k = from; k <= to; ++k)
        if (k < skipFrom || k > skipTo)
            scratch.push_back (power[(size_t) k]);
    if (scratch.empty())
        return 0.0f;
    const auto middle = scratch.begin() + (std::ptrdiff_t) (scratch.size() / 2);
    std::nth_element (scratch.begin(), middle, scratch.end());
    return *middle;
}
} // namespace

std::vector<double> gridToneCandidates (double fs, double gridRate)
{
    std::vector<double> candidates;
    if (!(fs > 0.0) || !std::isfinite (fs) || !(gridRate >= lowestToneGridRate) || !std::isfinite (gridRate))
        return candidates;
    // With fs = 44100 and gridRate 43.06640625, k runs from ceil(81.3) = 82 (3531 Hz) to 464
    // (19983 Hz), giving 383 candidates.
    const double top = std::min (fs * 0.5 - 200.0, 20000.0);
    for (auto k = (std::int64_t) std::ceil (3500.0 / gridRate); (double) k * gridRate <= top; ++k)
        candidates.push_back ((double) k * gridRate);
    return candidates;
}

GridToneLists detectGridTones (const ChannelView* channels, int channelCount, double fs, double gridRate,
                               const GridProgress& progress, const std::atomic<bool>* cancel)
{
    // At most two channels are used, because one complex transform carries both.
    channelCount = channels != nullptr ? std::max (0, std::min (channelCount, 2)) : 0;
    GridToneLists tones ((size_t) channelCount);
    const auto candidates = gridToneCandidates (fs, gridRate);
    if (candidates.empty() || channelCount == 0)
        return tones;

    const std::int64_t n = commonChannelLength (channels, channelCount);

    // At fs = 44100 with a size of 32768, binWidth is about 1.346 Hz and q = round(44.6) = 45
    // bins.
    const int size = nearestPowerOfTwoSize (0.7 * fs);
    const int hop = size / 2;
    const double binWidth = fs / size;
    const int q = (int) roundHalfUp (60.0 / binWidth);
    const auto window = makeHannWindow (size, false);
    const GridFft fft (size);

    // Each frame splits only bins lo..hi: the span covering every candidate's neighbourhood plus 4
    // bins of slack, kept clear of DC and the Nyquist bin.
    const int lo = std::max (1, (int) std::floor (candidates.front() / binWidth) - q - 4);
    const int hi = std::min (q + (int) std::ceil (candidates.back() / binWidth) + 4, size / 2 - 1);
    std::vector<int> candidateBins;
    for (const double f : candidates)
        candidateBins.push_back ((int) std::floor (f / binWidth));

    // frameTotal serves only progress. A song shorter than one frame runs no frame and yields
    // empty lists.
    const double frameTotal = std::max (1.0, std::floor ((double) (n - size) / hop) + 1.0);
    std::vector<double> re ((size_t) size), im ((size_t) size);
    std::vector<std::vector<float>> power ((size_t) channelCount, std::vector<float> ((size_t) size / 2, 0.0f));
    std::vector<double> activeFrames ((size_t) channelCount, 0.0);
    std::vector<std::vector<double>> standOut ((size_t) channelCount, std::vector<double> (candidates.size(), 0.0));
    std::vector<float> scratch;
    const float* second = channelCount > 1 ? channels[1].samples : nullptr;

    int framesDone = 0;
    for (std::int64_t start = 0; start + size <= n; start += hop)
    {
        // A cancel discards the partial counts.
        if (isGridPassCancelled (cancel))
            return GridToneLists ((size_t) channelCount);

        double energy[2] = { 0.0, 0.0 };
        for (int i = 0; i < size; ++i)
        {
            const double x0 = channels[0].samples[start + i];
            const double x1 = second != nullptr ? (double) second[start + i] : 0.0;
            energy[0] += x0 * x0;
            energy[1] += x1 * x1;
            re[(size_t) i] = x0 * window[(size_t) i];
            im[(size_t) i] = x1 * window[(size_t) i];
        }
        fft.transform (re.data(), im.data(), false);

        for (int k = lo; k <= hi; ++k)
        {
            const auto bin = splitPackedBin (re.data(), im.data(), size, k);
            power[0][(size_t) k] = (float) (std::norm (bin.first) + 1e-20);
            if (channelCount > 1)
                power[1][(size_t) k] = (float) (std::norm (bin.second) + 1e-20);
        }

        for (int c = 0; c < channelCount; ++c)
        {
            // A frame whose unwindowed mean square is below 1e-7 (about -70 dB) is neither active
            // nor counted; the negated test also skips NaN.
            if (!(energy[c] / size >= 1e-7))
                continue;
            activeFrames[(size_t) c] += 1.0;
            const auto& p = power[(size_t) c];
            for (size_t t = 0; t < candidates.size(); ++t)
            {
                const int g = candidateBins[t];
                // The neighbourhood spans g - q to g + q + 1, clipped to lo..hi, without g - 3..g
                // + 4, so the peak's own leakage does not raise the median. The peak is the larger
                // of bins g and g + 1, between which f lies.
                const float median =
                    neighbourhoodMedian (p, std::max (lo, g - q), std::min (hi, g + q + 1), g - 3, g + 4, scratch);
                const float peak = std::max (p[(size_t) std::min (g, hi)], p[(size_t) std::min (g + 1, hi)]);
                if ((double) peak > (double) median * standOutRatio)
                    standOut[(size_t) c][t] += 1.0;
            }
        }

        ++framesDone;
        if (framesDone % 16 == 0 && progress)
            progress ((double) framesDone / frameTotal);
    }

    // A channel with no active frame gets no tones. For example, 150 active frames need 30
    // stand-out frames. The kept tones stay ascending.
    for (int c = 0; c < channelCount; ++c)
        if (activeFrames[(size_t) c] > 0.0)
            for (size_t t = 0; t < candidates.size(); ++t)
                if (standOut[(size_t) c][t] / activeFrames[(size_t) c] >= 0.2)
                    tones[(size_t) c].push_back (candidates[t]);
    return tones;
}
