/*
 * Runs a stereo true-peak lookahead limiter one sample at a time. peaksOf estimates each channel's
 * peak from an 8-sample history. The gain that keeps that peak under the ceiling goes through
 * windowMinimum, a one-pole release and a moving average over L samples. The result is applied to
 * audio delayed through a ring. prepare sizes every ring from L and calls reset, so it must run
 * before processSample whenever the rate changes.
 */
#include "modules/maximizer/CleanLimiter.h"

#include "dsp/PiConstants.h"

#include <algorithm>
#include <cmath>

CleanLimiter::CleanLimiter() { prepare (48000.0); }

int CleanLimiter::lookaheadFor (double rate) noexcept
{
    // At 48 kHz this gives 72. Below about 10.7 kHz the floor of 16 takes over: at 8 kHz it gives
    // 12, so 16.
    const double n = std::round (rate * 0.0015);
    return std::isfinite (n) ? std::max (16, (int) std::min (n, 1.0e6)) : 16;
}

const std::array<std::array<double, CleanLimiter::historyLength>, CleanLimiter::numFractions>&
CleanLimiter::kernels() noexcept
{
    // Built once, on the first call. d is never an integer, because 0.25 × m is a fraction, so the
    // sinc never divides 0 by 0.
    static const auto table = []
    {
        std::array<std::array<double, historyLength>, numFractions> k{};
        for (int m = 1; m <= numFractions; ++m)
        {
            auto& taps = k[(size_t) m - 1];
            double sum = 0.0;
            for (int tap = 0; tap < historyLength; ++tap)
            {
                const double d = tap - 3 - 0.25 * m;
                const double sinc = std::sin (pi * d) / (pi * d);
                // |d| stays under 4.5 on all taps, so the window is positive.
                taps[(size_t) tap] = sinc * (0.5 + 0.5 * std::cos (pi * d / 4.5));
                sum += taps[(size_t) tap];
            }
            // Dividing by the sum gives each kernel a DC gain of 1.
            for (auto& t : taps)
                t /= sum;
        }
        return k;
    }();
    return table;
}

void CleanLimiter::prepare (double rate)
{
    lookahead = lookaheadFor (rate);
    // The delay rings hold L + 5 samples, so reading the slot after the one just written returns
    // the sample from L + 4 calls earlier.
    delayL.assign ((size_t) lookahead + 5, 0.0f);
    delayR.assign ((size_t) lookahead + 5, 0.0f);
    queueValues.assign ((size_t) lookahead + 6, 1.0f);
    queueStamps.assign ((size_t) lookahead + 6, 0);
    averageRing.assign ((size_t) lookahead, 1.0f);
    reset();
}

void CleanLimiter::reset() noexcept
{
    history.fill (Pair{});
    historyStart = 0;
    std::fill (delayL.begin(), delayL.end(), 0.0f);
    std::fill (delayR.begin(), delayR.end(), 0.0f);
    writeIndex = 0;
    std::fill (queueValues.begin(), queueValues.end(), 1.0f);
    std::fill (queueStamps.begin(), queueStamps.end(), 0);
    head = tail = counter = 0;
    releasedGain = 1.0f;
    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    // This matches a ring filled with L gains of 1, so the first average is exactly 1.
    averageSum = (double) lookahead;
    averageIndex = 0;
}

void CleanLimiter::setLevels (float ceiling, float limit, double release) noexcept
{
    truePeakCeiling = ceiling;
    outputLimit = limit;
    releaseCoefficient = release;
}

void CleanLimiter::peaksOf (float inL, float inR, float& peakL, float& peakR) noexcept
{
    historyStart = (historyStart + 1) % historyLength;
    const Pair newest = { (double) inL, (double) inR };
    history[(size_t) historyStart] = newest;
    // The mirror copy at historyStart + 8 keeps the window from historyStart + 1 contiguous.
    history[(size_t) (historyStart + historyLength)] = newest;
    const Pair* window = history.data() + historyStart + 1;

    peakL = std::abs (inL);
    peakR = std::abs (inR);
    for (const auto& kernel : kernels())
    {
        Pair v = {};
        for (size_t k = 0; k < (size_t) historyLength; ++k)
            v += kernel[k] * window[k];
        peakL = std::max (peakL, (float) std::abs (v[0]));
        peakR = std::max (peakR, (float) std::abs (v[1]));
    }
}

float CleanLimiter::windowMinimum (float g) noexcept
{
    // A monotonic queue in a ring, head and tail its wrapped positions: stepping by comparison
    // costs far less than a 64-bit division per access. It holds at most L + 5 gains before the
    // push, one less than its room, so equal positions mean empty.
    const auto capacity = (std::int64_t) queueValues.size();
    const auto previous = [capacity] (std::int64_t i) { return i == 0 ? capacity - 1 : i - 1; };
    const auto next = [capacity] (std::int64_t i) { return i + 1 == capacity ? 0 : i + 1; };

    // A queued gain at or above g can never be the minimum again while g is in the window, so it
    // is dropped.
    while (tail != head && queueValues[(size_t) previous (tail)] >= g)
        tail = previous (tail);
    queueValues[(size_t) tail] = g;
    queueStamps[(size_t) tail] = counter;
    tail = next (tail);
    // Stops at the gain just pushed at the latest.
    while (queueStamps[(size_t) head] <= counter - (lookahead + 5))
        head = next (head);
    ++counter;
    return queueValues[(size_t) head];
}

float CleanLimiter::processSample (float inL, float inR, float& outL, float& outR) noexcept
{
    float peakL, peakR;
    peaksOf (inL, inR, peakL, peakR);
    float required = 1.0f;
    // For example, a ceiling of 0.9 and a peak of 1.2 require 0.75. Peaks under the ceiling leave
    // the gain at 1.
    for (float peak : { peakL, peakR })
        if (peak > truePeakCeiling)
            required = std::min (required, truePeakCeiling / peak);

    delayL[(size_t) writeIndex] = inL;
    delayR[(size_t) writeIndex] = inR;

    const float w = windowMinimum (required);
    // A rising gain moves by 1 − releaseCoefficient of the gap each sample. A falling gain drops
    // at once.
    if (w >= releasedGain)
        releasedGain += (w - releasedGain) * (float) (1.0 - releaseCoefficient);
    else
        releasedGain = w;

    // The running sum swaps the oldest gain for the newest, which avoids summing all L gains each
    // sample.
    averageSum += (double) releasedGain - (double) averageRing[(size_t) averageIndex];
    averageRing[(size_t) averageIndex] = releasedGain;
    averageIndex = averageIndex + 1 == lookahead ? 0 : averageIndex + 1;
    const float gain = std::min ((float) (averageSum / lookahead), 1.0f);

    const int readIndex = writeIndex + 1 == (int) delayL.size() ? 0 : writeIndex + 1;
    outL = std::clamp (gain * delayL[(size_t) readIndex], -outputLimit, outputLimit);
    outR = std::clamp (gain * delayR[(size_t) readIndex], -outputLimit, outputLimit);
    writeIndex = readIndex;
    return gain;
}
