#include "modules/maximizer/DirtClipper.h"

#include "dsp/CpuClones.h"
#include "dsp/Lanes.h"
#include "dsp/PiConstants.h"
#include "dsp/Windows.h"
#include "modules/maximizer/DirtTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int upRingLength = 22;
constexpr double linearLimit = 0.005;
constexpr double linearSlope = 1.0376967191696167;
constexpr double tailStart = 3.96;
constexpr double tailScale = 0.1180955097079277;
constexpr double tailPower = 1.324589729309082;

// The curve in double, and where its segment search starts: for each step of curveStep above the
// first point, the last point at or below that step. The step is under half the closest spacing
// of the points, so the segment is the start's, the one before or the one after.
constexpr double curveStep = 0.005;
constexpr int curveBuckets = 800;

struct CurveIndex
{
    std::array<double, dirttables::curvePoints> xs{}, ys{};
    std::array<unsigned char, curveBuckets> startSegment{};

    CurveIndex() noexcept
    {
        for (size_t i = 0; i < (size_t) dirttables::curvePoints; ++i)
        {
            xs[i] = dirttables::curveXs[i];
            ys[i] = dirttables::curveYs[i];
        }
        int j = 0;
        for (int b = 0; b < curveBuckets; ++b)
        {
            const double start = xs[0] + b * curveStep;
            while (j + 2 < dirttables::curvePoints && xs[(size_t) j + 1] <= start)
                ++j;
            startSegment[(size_t) b] = (unsigned char) j;
        }
    }
};
const CurveIndex curveIndex;

// Sum of a[k] · b[k] in four running sums, so the additions do not wait on each other.
inline double dot (const double* a, const double* b, int n) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
        s2 += a[k + 2] * b[k + 2];
        s3 += a[k + 3] * b[k + 3];
    }
    for (; k < n; ++k)
        s0 += a[k] * b[k];
    return (s0 + s1) + (s2 + s3);
}

using lanes::Doubles4;

// results[w] = dot (a, windows + w * stride, n) for w = 0..3, each window's four running sums in
// the lanes of one vector: the same sums in the same order, four windows' worth of them in flight.
ORVEL_CPU_CLONES void dotsOfFourWindows (const double* a, const double* windows, int stride, int n,
                                         double* results) noexcept
{
    const double* b0 = windows;
    const double* b1 = windows + stride;
    const double* b2 = windows + 2 * stride;
    const double* b3 = windows + 3 * stride;
    Doubles4 s0{}, s1{}, s2{}, s3{};
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        Doubles4 h, x0, x1, x2, x3;
        lanes::load (h, a + k);
        lanes::load (x0, b0 + k);
        lanes::load (x1, b1 + k);
        lanes::load (x2, b2 + k);
        lanes::load (x3, b3 + k);
        s0 += h * x0;
        s1 += h * x1;
        s2 += h * x2;
        s3 += h * x3;
    }
    for (; k < n; ++k)
    {
        s0[0] += a[k] * b0[k];
        s1[0] += a[k] * b1[k];
        s2[0] += a[k] * b2[k];
        s3[0] += a[k] * b3[k];
    }
    results[0] = (s0[0] + s0[1]) + (s0[2] + s0[3]);
    results[1] = (s1[0] + s1[1]) + (s1[2] + s1[3]);
    results[2] = (s2[0] + s2[1]) + (s2[2] + s2[3]);
    results[3] = (s3[0] + s3[1]) + (s3[2] + s3[3]);
}

// results[w] = dot (a, windows + w * stride, n) for w = 0..count - 1.
void dotsOfWindows (const double* a, const double* windows, int stride, int n, int count, double* results) noexcept
{
    int w = 0;
    for (; w + 4 <= count; w += 4)
        dotsOfFourWindows (a, windows + w * stride, stride, n, results + w);
    for (; w < count; ++w)
        results[w] = dot (a, windows + w * stride, n);
}

// Steps a ring's index back and writes v there and at its mirror, so the newest `length` values
// always run newest first from the index: each filter then reads its window forward.
template <typename Ring>
int pushNewestFirst (Ring& ring, int length, int index, double v)
{
    index = index == 0 ? length - 1 : index - 1;
    ring[(size_t) index] = v;
    ring[(size_t) (index + length)] = v;
    return index;
}

// The oversampling kernel: an 81-tap Kaiser-windowed sinc (beta 10) summing to the factor. It
// does not depend on the rate.
std::array<double, DirtClipper::kernelLength> designKernel()
{
    std::array<double, DirtClipper::kernelLength> k{};
    double sum = 0.0;
    for (int i = 0; i < DirtClipper::kernelLength; ++i)
    {
        const double u = (i - 40) / 40.0;
        k[(size_t) i] =
            sinc ((i - 40) / 4.0) * besselI0 (10.0 * std::sqrt (std::max (0.0, 1.0 - u * u))) / besselI0 (10.0);
        sum += k[(size_t) i];
    }
    for (auto& h : k)
        h *= DirtClipper::factor / sum;
    return k;
}

// The kernel's polyphase branches, each contiguous: branch p holds taps p, p + 4, p + 8, ...
constexpr int branchTaps (int phase) noexcept
{
    return (DirtClipper::kernelLength - 1 - phase) / DirtClipper::factor + 1;
}

struct PolyphaseKernel
{
    std::array<std::array<double, branchTaps (0)>, DirtClipper::factor> branches{};

    PolyphaseKernel()
    {
        const auto k = designKernel();
        for (int phase = 0; phase < DirtClipper::factor; ++phase)
            for (int m = 0; m < branchTaps (phase); ++m)
                branches[(size_t) phase][(size_t) m] = k[(size_t) (phase + DirtClipper::factor * m)];
    }
};
const PolyphaseKernel polyphaseKernel;
} // namespace

DirtClipper::DirtClipper() { prepare (48000.0); }

int DirtClipper::halfLengthFor (double rate) noexcept
{
    const double b = rate / 48000.0;
    if (!(b > 0.0) || !std::isfinite (b))
        return dirttables::preFilterCentre;
    // Past 3 MHz the filter only grows: keep it bounded.
    return (int) std::clamp (std::ceil (64.0 * b), 1.0, 4096.0);
}

std::vector<double> DirtClipper::designPreFilter (double rate)
{
    const int m = halfLengthFor (rate);
    std::vector<double> taps ((size_t) (2 * m + 1), 0.0);
    const double b = rate / 48000.0;

    if (!(b > 0.0) || !std::isfinite (b) || std::abs (b - 1.0) < 1.0e-9)
    {
        // The table itself, centred: a rate a hair above 48 kHz still counts M = 65.
        const int offset = m - dirttables::preFilterCentre;
        for (int i = 0; i < dirttables::preFilterLength; ++i)
            if (i + offset >= 0 && i + offset < (int) taps.size())
                taps[(size_t) (i + offset)] = dirttables::preFilter48k[(size_t) i];
        return taps;
    }

    const double g = std::min (b, 1.0);
    for (int i = -m; i <= m; ++i)
    {
        double sum = 0.0;
        for (int j = -dirttables::preFilterCentre; j <= dirttables::preFilterCentre; ++j)
        {
            const double d = i / b - j;
            if (std::abs (d) >= 16.0)
                continue;
            const double window = 0.5 + 0.5 * std::cos (pi * d / 16.0);
            sum += dirttables::preFilter48k[(size_t) (j + dirttables::preFilterCentre)] * g * sinc (g * d) * window;
        }
        taps[(size_t) (i + m)] = sum / b;
    }
    return taps;
}

double DirtClipper::saturate (double f) noexcept
{
    if (f >= tailStart)
        return 1.0 - tailScale / std::pow (f, tailPower);
    if (!(f > linearLimit))
        return f > 0.0 ? linearSlope * f : 0.0; // NaN reads as 0

    const auto& xs = curveIndex.xs;
    const auto& ys = curveIndex.ys;
    // The segment xs[lo] <= f < xs[lo + 1], by comparisons rather than branches: which way it
    // moves follows the signal. At the ends the moves cannot happen (xs[0] < f < xs[last]).
    const int bucket = std::clamp ((int) ((f - xs[0]) * (1.0 / curveStep)), 0, curveBuckets - 1);
    const int start = curveIndex.startSegment[(size_t) bucket];
    const int lo = start - (xs[(size_t) start] > f ? 1 : 0) + (xs[(size_t) start + 1] <= f ? 1 : 0);
    const int hi = lo + 1;
    const double x0 = xs[(size_t) lo], x1 = xs[(size_t) hi];
    const double y0 = ys[(size_t) lo], y1 = ys[(size_t) hi];
    return y0 + (f - x0) / (x1 - x0) * (y1 - y0);
}

void DirtClipper::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    preFilter = designPreFilter (sampleRate);
    halfLength = (int) preFilter.size() / 2;

    kernel = designKernel();

    for (auto& c : channels)
        c.preRing.assign (2 * preFilter.size(), 0.0);
    pieceInput.assign (blockPiece + preFilter.size() - 1, 0.0);
    reset();
}

void DirtClipper::reset() noexcept
{
    for (auto& c : channels)
    {
        std::fill (c.preRing.begin(), c.preRing.end(), 0.0);
        c.preIndex = 0;
        c.upRing.fill (0.0);
        c.upIndex = 0;
        c.overRing.fill (0.0);
        c.overIndex = 0;
    }
}

double DirtClipper::processSample (int channel, double x, double a) noexcept
{
    auto& c = channels[(size_t) std::clamp (channel, 0, numChannels - 1)];
    if (!(a > 0.0) || !std::isfinite (a))
        a = 1.0;

    const int preLength = (int) preFilter.size();
    c.preIndex = pushNewestFirst (c.preRing, preLength, c.preIndex, x);
    const double filtered = dot (preFilter.data(), c.preRing.data() + c.preIndex, preLength);

    c.upIndex = pushNewestFirst (c.upRing, upRingLength, c.upIndex, filtered);
    const double* up = c.upRing.data() + c.upIndex;

    double decimated = 0.0;
    for (int phase = 0; phase < factor; ++phase)
    {
        const double u = dot (polyphaseKernel.branches[(size_t) phase].data(), up, branchTaps (phase));

        const double v = u / a;
        const double s = std::copysign (saturate (std::abs (v)), v) * a;
        c.overIndex = pushNewestFirst (c.overRing, kernelLength, c.overIndex, s);

        // Only the first phase's output survives decimation.
        if (phase == 0)
            decimated = dot (kernel.data(), c.overRing.data() + c.overIndex, kernelLength);
    }

    return decimated * 0.25;
}

void DirtClipper::processBlock (int channel, float* samples, int numSamples, double a) noexcept
{
    auto& c = channels[(size_t) std::clamp (channel, 0, numChannels - 1)];
    if (!(a > 0.0) || !std::isfinite (a))
        a = 1.0;

    for (int start = 0; start < numSamples; start += blockPiece)
        processPiece (c, samples + start, std::min (blockPiece, numSamples - start), a);
}

void DirtClipper::processPiece (Channel& c, float* samples, int n, double a) noexcept
{
    // Newest first, as the rings hold them, so each output's window reads forward from its
    // newest value: index w stands for the piece's sample n - 1 - w.
    const int preLength = (int) preFilter.size();
    double* input = pieceInput.data();
    for (int j = 0; j < n; ++j)
        input[n - 1 - j] = (double) samples[j];
    std::copy_n (c.preRing.data() + c.preIndex, preLength - 1, input + n);

    double* filtered = pieceFiltered.data();
    dotsOfWindows (preFilter.data(), input, 1, preLength, n, filtered);
    std::copy_n (c.upRing.data() + c.upIndex, upRingLength - 1, filtered + n);

    // The four phases of sample w land at 4w + 3 - phase, the oversampled signal newest first.
    double* over = pieceOversampled.data();
    std::array<double, blockPiece> branchOutputs{};
    for (int phase = 0; phase < factor; ++phase)
    {
        dotsOfWindows (polyphaseKernel.branches[(size_t) phase].data(), filtered, 1, branchTaps (phase), n,
                       branchOutputs.data());
        for (int w = 0; w < n; ++w)
        {
            const double v = branchOutputs[(size_t) w] / a;
            over[factor * w + 3 - phase] = std::copysign (saturate (std::abs (v)), v) * a;
        }
    }
    std::copy_n (c.overRing.data() + c.overIndex, kernelLength - 1, over + factor * n);

    // Only phase 0 survives decimation: sample w's window starts at its phase 0.
    std::array<double, blockPiece> decimated{};
    dotsOfWindows (kernel.data(), over + 3, factor, kernelLength, n, decimated.data());
    for (int w = 0; w < n; ++w)
        samples[n - 1 - w] = (float) (decimated[(size_t) w] * 0.25);

    // The rings take the newest values from index 0, mirrored, as processSample leaves them.
    const auto keep = [] (auto& ring, int length, const double* newestFirst)
    {
        std::copy_n (newestFirst, length, ring.data());
        std::copy_n (newestFirst, length, ring.data() + length);
    };
    keep (c.preRing, preLength, input);
    c.preIndex = 0;
    keep (c.upRing, upRingLength, filtered);
    c.upIndex = 0;
    keep (c.overRing, kernelLength, over);
    c.overIndex = 0;
}
