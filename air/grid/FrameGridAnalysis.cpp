/*
 * Runs the AIR-frames analysis as one chain. The grid rate is estimated on the sanitised channels
 * and may be refined on the longest stitched part, and the tracked comb is subtracted to form a
 * residual. Grid tones found in the residual are resynthesised, added to the tracked comb and
 * limited against the song, and the buzz is built from the same residual. analyseFrameGrid wraps
 * the chain with progress that never goes back and turns allocation failures into a failed result.
 */
#include "air/grid/FrameGridAnalysis.h"

#include "air/grid/BuzzCorrection.h"
#include "air/grid/CombLimiter.h"
#include "air/grid/GridCombTracking.h"
#include "air/grid/GridRateEstimate.h"
#include "air/grid/GridToneDetection.h"
#include "air/grid/GridToneResynthesis.h"
#include "air/grid/StitchSegments.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace
{
// Far above any audio, yet its square summed over the longest song stays finite in double and
// filtered copies stay finite in float.
constexpr float largestAnalysedSample = 1.0e30f;

void sanitise (std::vector<float>& x) noexcept
{
    for (auto& v : x)
        v = std::isfinite (v) ? std::max (-largestAnalysedSample, std::min (v, largestAnalysedSample)) : 0.0f;
}

// Views of channels 0..count-1 from sample begin; length must already fit the 32-bit count, which
// the cap on n in runAnalysis ensures.
std::vector<ChannelView> viewsOf (const std::vector<std::vector<float>>& signals, int count, std::int64_t begin,
                                  std::int64_t length)
{
    std::vector<ChannelView> views;
    for (int c = 0; c < count; ++c)
        views.push_back ({ signals[(size_t) c].data() + begin, (std::int32_t) length });
    return views;
}

// The passes in order; a run that ends early leaves the message of the point where it ended.
void runAnalysis (AirFramesAnalysis& result, std::vector<std::vector<float>>& channels, int channelCount, double fs,
                  const GridProgress& report, const std::atomic<bool>* cancel)
{
    // At most two channels are analysed, matching the result's two-slot arrays; n is the shortest
    // channel's length, capped so every view's 32-bit count can hold it.
    const int nch = std::max (0, std::min ({ channelCount, 2, (int) channels.size() }));
    result.channels = nch;
    std::int64_t n = nch > 0 ? (std::int64_t) channels[0].size() : 0;
    for (int c = 1; c < nch; ++c)
        n = std::min<std::int64_t> (n, (std::int64_t) channels[(size_t) c].size());
    n = std::min<std::int64_t> (n, std::numeric_limits<std::int32_t>::max());

    auto cancelled = [&]
    {
        if (!isGridPassCancelled (cancel))
            return false;
        result.message = "cancelled";
        return true;
    };

    // Example: at 44.1 kHz a file needs at least 352800 samples; this check comes before the
    // sanitising, so a short file's channels are left as they came.
    if (n == 0 || fs * 8.0 > (double) n)
    {
        result.message = "file shorter than 8 s";
        return;
    }
    for (int c = 0; c < nch; ++c)
        sanitise (channels[(size_t) c]);
    const auto input = viewsOf (channels, nch, 0, n);

    double gridHz = estimateGridRate (input.data(), nch, fs, cancel);
    if (!(gridHz > 0.0))
    {
        // A failed estimate reports "cancelled" when the flag was set, and otherwise that no grid
        // was found.
        if (!cancelled())
            result.message = "no frame grid found (not a generated song?)";
        return;
    }
    result.gridHz = gridHz;
    report (0.06);

    // A song generated in parts: the longest part alone may show the grid more truly.
    auto segments = findStitchSegments (input.data(), nch, fs, gridHz, cancel);
    if (segments.size() > 1)
    {
        SongSegment longest = segments.front();
        for (const auto& s : segments)
            if (s.end - s.begin > longest.end - longest.begin)
                longest = s;
        const auto part = viewsOf (channels, nch, longest.begin, longest.end - longest.begin);
        const double partRate = estimateGridRate (part.data(), nch, fs, cancel);
        // Only a different positive rate from the longest part replaces the whole-song rate, and
        // the segments are then found again with it, so they agree with the rate every later pass
        // uses.
        if (partRate > 0.0 && partRate != gridHz)
        {
            segments = findStitchSegments (input.data(), nch, fs, partRate, cancel);
            gridHz = partRate;
        }
    }
    result.gridHz = gridHz;
    result.parts = (std::int32_t) segments.size();
    if (cancelled())
        return;

    std::vector<std::vector<float>> tracked ((size_t) nch), residual ((size_t) nch);
    for (int c = 0; c < nch; ++c)
    {
        trackGridComb (input[(size_t) c], fs, gridHz, segments, tracked[(size_t) c], cancel);
        // A long song's residual takes a while to form; a stopped run need not wait for it.
        if (cancelled())
            return;
        auto& r = residual[(size_t) c];
        r.resize ((size_t) n);
        const float* x = input[(size_t) c].samples;
        const float* t = tracked[(size_t) c].data();
        for (std::int64_t k = 0; k < n; ++k)
            r[(size_t) k] = (float) ((double) x[k] - (double) t[k]);
    }
    report (0.12);
    if (cancelled())
        return;

    const auto residualViews = viewsOf (residual, nch, 0, n);
    const auto tones =
        detectGridTones (residualViews.data(), nch, fs, gridHz, ScaledProgress{ report, 0.12, 0.12 }, cancel);
    for (int c = 0; c < nch && c < (int) tones.size(); ++c)
        result.gridToneCount[(size_t) c] = (std::int32_t) tones[(size_t) c].size();
    if (cancelled())
        return;

    auto comb = resynthesiseGridTones (residualViews.data(), nch, fs, gridHz, tones,
                                       ScaledProgress{ report, 0.24, 0.26 }, cancel);
    for (int c = 0; c < nch; ++c)
    {
        auto& sum = comb[(size_t) c];
        const float* t = tracked[(size_t) c].data();
        for (std::int64_t k = 0; k < n; ++k)
            sum[(size_t) k] = (float) ((double) sum[(size_t) k] + (double) t[k]);
        // Freeing the tracked comb once it is added lowers the memory held through the limiter and
        // the buzz pass.
        tracked[(size_t) c] = {};
    }
    // The comb is limited against the sanitised input, not the residual, so in no band does it
    // take out more than the song itself holds.
    limitCombToSong (input.data(), nch, comb, fs, cancel);
    for (int c = 0; c < nch; ++c)
        result.comb[(size_t) c] = std::move (comb[(size_t) c]);
    comb = {};
    if (cancelled())
        return;

    std::vector<std::vector<float>> buzz;
    buildBuzzCorrection (residualViews.data(), nch, fs, gridHz, buzz, ScaledProgress{ report, 0.5, 0.5 }, cancel);
    residual = {};
    for (int c = 0; c < nch && c < (int) buzz.size(); ++c)
        result.buzz[(size_t) c] = std::move (buzz[(size_t) c]);
    buzz = {};
    // A run cut short in the buzz pass never reports itself complete.
    if (cancelled())
        return;
    // Cancel is checked once more after the final report, so a flag set while the callback runs
    // still gives a failed result.
    report (1.0);
    if (cancelled())
        return;

    result.combDb = energyRatioDb (result.comb.data(), nch, n, channels.data());
    result.buzzDb = energyRatioDb (result.buzz.data(), nch, n, channels.data());
    result.ok = true;
}
} // namespace

double energyRatioDb (const std::vector<float>* signals, int channelCount, std::int64_t n,
                      const std::vector<float>* inputs)
{
    // With no signals, no inputs or no channel the ratio is 0 dB; a channel shorter than n is read
    // only up to its own length.
    if (signals == nullptr || inputs == nullptr || channelCount <= 0)
        return 0.0;
    double signalEnergy = 0.0, inputEnergy = 0.0;
    for (int c = 0; c < channelCount; ++c)
    {
        const std::int64_t s = std::min<std::int64_t> (n, (std::int64_t) signals[c].size());
        const std::int64_t x = std::min<std::int64_t> (n, (std::int64_t) inputs[c].size());
        for (std::int64_t k = 0; k < s; ++k)
            signalEnergy += (double) signals[c][(size_t) k] * (double) signals[c][(size_t) k];
        for (std::int64_t k = 0; k < x; ++k)
            inputEnergy += (double) inputs[c][(size_t) k] * (double) inputs[c][(size_t) k];
    }
    // Example: correction energy 0.01 against song energy 1 gives -20 dB; a silent correction
    // gives 10 log10 (1e-30 / E), very low but finite.
    return 10.0 * std::log10 ((signalEnergy + 1e-30) / (inputEnergy + 1e-30));
}

AirFramesAnalysis analyseFrameGrid (std::vector<std::vector<float>>& channels, int channelCount, double fs,
                                    GridProgress progress, const std::atomic<bool>* cancel)
{
    AirFramesAnalysis result;

    // What the loader sees never goes back, whatever order the passes report in.
    double reported = 0.0;
    // Only values at or above the highest one passed so far reach the caller: after 0.3, a later
    // 0.25 is dropped.
    const GridProgress report = [&progress, &reported] (double p)
    {
        if (progress && p >= reported)
        {
            reported = p;
            progress (p);
        }
    };

    // An allocation failure must not reach the host: the working data is gone with the unwinding,
    // and the corrections already made are freed here.
    bool outOfMemory = false;
    try
    {
        runAnalysis (result, channels, channelCount, fs, report, cancel);
    }
    catch (const std::bad_alloc&)
    {
        outOfMemory = true;
    }
    catch (const std::length_error&)
    {
        // A length_error from a vector too large to allocate is handled like bad_alloc.
        outOfMemory = true;
    }
    if (outOfMemory)
    {
        // Swapping with an empty vector releases the capacity, which clear() would keep.
        for (auto& signal : result.comb)
            std::vector<float>().swap (signal);
        for (auto& signal : result.buzz)
            std::vector<float>().swap (signal);
        result.ok = false;
        result.message = "not enough memory";
    }
    return result;
}
