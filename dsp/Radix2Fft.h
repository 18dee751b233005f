#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The in-place iterative radix-2 complex transform behind the song analysis' front end
// (air/grid/GridFft) and TRANS's reference (kept with its tests): bit-reversal, then butterfly
// stages of half-length 1, 2, 4, ..., n / 2, unscaled. Each keeps its own twiddle tables (they
// round their angles differently and their results are pinned by tables and tests) and chooses
// the precision of the butterflies.
//
// AIR's transform (air/AirFft) takes the bit-reversal order and the inverse scaling from here but
// runs its butterflies itself: the same sums in double on float tables, stage by stage in vector
// lanes, equal to this loop bit for bit (its tests compare the two) and about three times as fast
// on AIR's frame sizes, which this generic loop cannot match without knowing the layout.

// The bit-reversal permutation of n entries (n a power of two; 0 and 1 give the identity).
std::vector<std::int32_t> bitReversalOrder (int n);

// One twiddle of a butterfly, already signed for the direction.
template <typename Compute>
struct Twiddle
{
    Compute re, im;
};

// Transforms n complex values held as re[k * stride] and im[k * stride]: stride 1 for separate
// real and imaginary arrays, 2 (with im = re + 1) for interleaved std::complex values. Samples
// are read into Compute, the butterfly runs in Compute and its results are stored back as Sample.
// twiddleAt (half, j) gives the twiddle of position j < half in the stage of half-length half.
template <typename Compute, typename Sample, typename TwiddleAt>
void radix2Transform (Sample* re, Sample* im, std::ptrdiff_t stride, int n, const std::int32_t* bitReverse,
                      TwiddleAt&& twiddleAt) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const int r = bitReverse[i];
        if (i < r)
        {
            std::swap (re[i * stride], re[r * stride]);
            std::swap (im[i * stride], im[r * stride]);
        }
    }

    for (int half = 1; half < n; half *= 2)
        for (int g = 0; g < n; g += 2 * half)
            for (int j = 0; j < half; ++j)
            {
                const Twiddle<Compute> w = twiddleAt (half, j);
                const std::ptrdiff_t top = (g + j) * stride, bottom = (g + j + half) * stride;
                const Compute xr = re[bottom], xi = im[bottom];
                const Compute tr = w.re * xr - w.im * xi;
                const Compute ti = w.re * xi + w.im * xr;
                const Compute ar = re[top], ai = im[top];
                re[bottom] = (Sample) (ar - tr);
                im[bottom] = (Sample) (ai - ti);
                re[top] = (Sample) (ar + tr);
                im[top] = (Sample) (ai + ti);
            }
}

// Divides n values by n in Compute, the scaling of an inverse that returns the input.
template <typename Compute, typename Sample>
void scaleByInverseSize (Sample* re, Sample* im, std::ptrdiff_t stride, int n) noexcept
{
    const Compute scale = (Compute) 1 / (Compute) n;
    for (int i = 0; i < n; ++i)
    {
        re[i * stride] = (Sample) (re[i * stride] * scale);
        im[i * stride] = (Sample) (im[i * stride] * scale);
    }
}
